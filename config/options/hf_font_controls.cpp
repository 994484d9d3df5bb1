/*
 * Implements the header and footer controls: the list of printed items, the font, colour and style
 * choices, and the size boxes. The list builds its rows from options at drawing time, so a double
 * click only changes an option and asks for a repaint. The font list identifies a face by its text
 * and writes that text to the option. The size boxes turn typed text into a normalized form before
 * storing it, and share the range limits and one flag that keeps their error messages from
 * nesting.
 */
#include "config/options/hf_font_controls.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "config/core/prop_sheet.h"
#include "config/ui/controls/edit_text.h"
#include "config/ui/controls/tool_tip.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/constraints/cst_messages.h"
#include "framework/features/font_substitute.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/base/muldiv.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/logfont.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr int kPositionStrings = 6;
// The order is fixed: HFPositionStringId adds the index to 20521, so "LeftTop" is 20521 and
// "RightBottom" is 20526.
constexpr const char* kPositions[kPositionStrings] = {"LeftTop",    "Top",    "RightTop",
                                                      "LeftBottom", "Bottom", "RightBottom"};

bool IsDigit(char16_t c) {
    // ASCII digits only, so that subtracting u'0' gives the digit's value; full-width digits are
    // refused.
    return c >= u'0' && c <= u'9';
}

// The first value of a feature attribute as an integer; false when absent.
bool FeatureInteger(IDataMgr* data, const std::string& feature, const char* keyword, LONG& value) {
    std::vector<std::string> values;
    if (!data || FAILED(data->GetFeatureAttributeValues(feature, keyword, values)) ||
        values.empty())
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(values.front().c_str(), &end, 10);
    // Text without a leading number counts as absent, and the caller's value stays untouched. A
    // number followed by other text is taken up to that text.
    if (end == values.front().c_str()) return false;
    // Where long has 64 bits the parsed number may not fit a LONG, so it is clamped before the
    // cast.
    value = static_cast<LONG>(std::clamp<long>(parsed, -2147483647L, 2147483647L));
    return true;
}

}  // namespace

// ---- tables and texts -------------------------------------------------------------------------

UINT HFPositionStringId(std::string_view position) {
    for (int i = 0; i < kPositionStrings; ++i)
        if (position == kPositions[i]) return 20521 + static_cast<UINT>(i);
    // Zero means an unknown position, and RowColumns then loads no string.
    return 0;
}

COLORREF HFFontColorOf(std::string_view option) {
    if (option == "Red") return RGB(255, 51, 0);
    if (option == "Orange") return RGB(255, 153, 51);
    if (option == "Yellow") return RGB(255, 204, 0);
    if (option == "Green") return RGB(99, 137, 101);
    if (option == "Blue") return RGB(51, 102, 204);
    if (option == "Purple") return RGB(141, 81, 147);
    // An option name that isn't listed falls back to black.
    return RGB(0, 0, 0);
}

bool ParseWholePointSize(std::u16string_view text, int minLength, int maxLength, LONG minimum,
                         LONG maximum, LONG& value) {
    const auto length = static_cast<int>(text.size());
    if (text.empty() || length < minLength || length > maxLength) return false;
    long long number = 0;
    for (char16_t c : text) {
        if (!IsDigit(c)) return false;
        // The cap of 2^40 stops a long run of digits from overflowing, yet stays above any 32-bit
        // maximum, so such a number still fails the range check.
        number = std::min<long long>(number * 10 + (c - u'0'), 1LL << 40);
    }
    if (number < minimum || number > maximum) return false;
    // Written only on success; a refused text leaves the caller's value as it was.
    value = static_cast<LONG>(number);
    return true;
}

// Collects the number in tenths, so no floating point is involved. With "." as separator "10.5"
// gives 105, "10" and "10." give 100, and ".5" gives 5. A second separator or a second decimal
// refuses the text, and an empty separator allows whole numbers only.
bool ParseHalfPointSize(std::u16string_view text, std::u16string_view separator, LONG minimum,
                        LONG maximum, LONG& tenths) {
    long long whole = 0;
    int decimals = -1;  // -1: no separator seen yet
    int digits = 0;
    bool lastDecimal = false;
    for (size_t i = 0; i < text.size();) {
        // Compared as a substring because the separator is a string and may be longer than one
        // character.
        if (!separator.empty() && text.substr(i, separator.size()) == separator) {
            if (decimals >= 0) return false;
            decimals = 0;
            i += separator.size();
            continue;
        }
        const char16_t c = text[i++];
        if (!IsDigit(c)) return false;
        ++digits;
        if (decimals >= 0) {
            // The counter goes from 0 to 1 at the first decimal; "10.55" would bring it to 2 and
            // is refused.
            if (++decimals > 1) return false;
            lastDecimal = true;
            whole = whole * 10 + (c - u'0');
        } else {
            whole = std::min<long long>(whole * 10 + (c - u'0'), 1LL << 40);
        }
    }
    // A separator alone, like an empty text, holds no digit.
    if (digits == 0) return false;
    // Without a decimal the number still counts whole points and is scaled here, so that both
    // forms reach the range check in tenths.
    if (!lastDecimal) whole *= 10;
    // The limits are whole points and are multiplied in 64 bits, where a large maximum can't
    // overflow.
    if (whole < int64_t{minimum} * 10 || whole > int64_t{maximum} * 10) return false;
    tenths = static_cast<LONG>(whole);
    return true;
}

LONG SnapToHalfPoint(LONG tenths) {
    // Tenths of a point: the last digit snaps down to 0 or 5.
    return RoundToHalfStep(tenths, 10, 1);
}

// One decimal is always written: 105 becomes "10.5" and 100 becomes "10.0". The sign is added by
// hand because -5 has a whole part of zero.
std::u16string FormatHalfPointSize(LONG tenths, std::u16string_view separator) {
    const LONG magnitude = tenths < 0 ? -tenths : tenths;
    std::u16string text = tenths < 0 ? u"-" : u"";
    text += qz::ToUtf16(std::to_string(magnitude / 10));
    text += separator;
    text += static_cast<char16_t>(u'0' + magnitude % 10);
    return text;
}

// ---- printed items ----------------------------------------------------------------------------

std::vector<std::u16string> CListBox_HFPrintedItems::RowColumns(int shown) {
    // Three entries exist from the start and every return hands back all of them, so the callers
    // can index the columns even when a lookup fails.
    std::vector<std::u16string> columns(3);
    if (!info_) return columns;
    const int index = info_->ShownToIndex(shown);
    if (index >= info_->GetOptionCount()) return columns;
    const std::string item = info_->GetOptionName(index);
    columns[0] = info_->GetOptionText(index);
    // The row's option name is put into the names of two features: an item X is read from
    // "HFXToPrint" and "HFXPosition".
    const std::string toPrint = "HF" + item + "ToPrint";
    std::string printed;
    if (FAILED(data_->GetOption(toPrint, printed))) return columns;
    if (!data_->GetOptionDisplayName(toPrint, printed, columns[1])) columns[1].clear();
    // An item that isn't printed shows its state but no position.
    if (printed == "Off") return columns;
    std::string position;
    if (FAILED(data_->GetOption("HF" + item + "Position", position))) return columns;
    const UINT id = HFPositionStringId(position);
    std::u16string text;
    if (id != 0 && data_->LoadDefaultString(id, text)) columns[2] = SelectVariant(text);
    return columns;
}

std::u16string CListBox_HFPrintedItems::GetItemText(int shown) {
    const std::vector<std::u16string> columns = RowColumns(shown);
    std::u16string text = columns[0];
    // Two tabs are written even when a column is empty, so the number of fields stays the same.
    for (size_t i = 1; i < columns.size(); ++i) text += u"\t" + columns[i];
    return text;
}

void CListBox_HFPrintedItems::DrawItemText(DRAWITEMSTRUCT* item) {
    SetBkMode(item->hDC, TRANSPARENT);
    const std::vector<std::u16string> columns = RowColumns(static_cast<int>(item->itemID));
    const LONG w = item->rcItem.right;
    // The columns take a half, a sixth and a third of the row. With a right edge of 300 they span
    // 1 to 150, 151 to 200 and 201 to 300.
    const LONG lefts[3] = {1, w / 2 + 1, 2 * w / 3 + 1};
    const LONG rights[3] = {w / 2, 2 * w / 3, item->rcItem.right};
    for (size_t i = 0; i < 3; ++i) {
        RECT rect = item->rcItem;
        rect.left = lefts[i];
        rect.right = rights[i];
        // Each text is drawn into its own rectangle and ends in an ellipsis when too long, so it
        // can't run into the next column.
        DrawTextW(item->hDC, columns[i].c_str(), static_cast<int>(columns[i].size()), &rect,
                  DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
    }
}

INT_PTR CListBox_HFPrintedItems::OnCommand(CMsgInfo& message) {
    if (message.Message() == WM_COMMAND && HIWORD(message.WParam()) == LBN_DBLCLK)
        return OnItemDoubleClick(message);
    return CListBox::OnCommand(message);
}

INT_PTR CListBox_HFPrintedItems::OnItemDoubleClick(CMsgInfo& message) {
    // Without permission the double click counts as handled but changes nothing.
    if (!owner_ || !owner_->Permission()) return 1;
    if (!info_ || !window_) return 0;
    const LRESULT shown = SendMessageW(window_, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL returns a negative value when no row is selected.
    if (shown < 0) return 0;
    const int index = info_->ShownToIndex(static_cast<int>(shown));
    if (index >= info_->GetOptionCount()) return 0;
    const std::string feature = "HF" + info_->GetOptionName(index) + "ToPrint";
    // The row's on/off feature has no control of its own, so a temporary display info stands for
    // it during this one change. It must be refreshed and read before its state and next option
    // mean anything.
    std::unique_ptr<CDspInfo> row = CreateDspInfo(data_, feature, nullptr);
    if (!row) return 0;
    row->Refresh(feature);
    row->ReadValue();
    if (row->GetState() == kStateGreyed) return 0;
    const int next = row->NextSelectableIndex();
    // When no other option can be selected the next index equals the current one, and there is
    // nothing to switch.
    if (next == row->GetCurrentIndex()) return 0;
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    // A change that is refused leaves without the notification and the repaint.
    if (!row->ChangeSelection(&creator, row->IndexToShown(next))) return 0;
    message.PostSettingsChanged();
    // DrawItemText reads the options afresh, so a repaint is enough to show the new state.
    InvalidateRect(window_, nullptr, TRUE);
    return 1;
}

// ---- fonts ------------------------------------------------------------------------------------

std::u16string CDspInfo_HFFont::CurrentFont() {
    // Reading has a side effect: when no font is stored, the default face from the string table is
    // written to the option, so later reads find it there. Without a default either, the result is
    // empty.
    std::u16string font;
    if (FAILED(data_->GetOptionW(feature_, font))) font.clear();
    if (font.empty() && data_->LoadDefaultString(kStringDefaultHFFont, font) && !font.empty())
        data_->SetOptionW(feature_, font);
    return font;
}

std::unique_ptr<CFontSubstitute> CDspInfo_HFFont::MakeFontTable() {
    return CreateFontSubstitute(data_, data_->GetPrinterHandle());
}

bool CDspInfo_HFFont::BuildOptionList(std::vector<Option>& list) {
    std::unique_ptr<CFontSubstitute> table = MakeFontTable();
    // Without a table the list stays empty, and that still counts as success.
    if (!table) return true;
    std::vector<std::u16string> names;
    if (FAILED(table->GetSubstituteChoices(names))) names.clear();
    // The first substitute choice is left out. This has to happen before the TrueType faces are
    // requested, or with no substitutes at all one of those would be dropped instead.
    if (!names.empty()) names.erase(names.begin());
    table->GetTrueTypeFonts(names);
    // The options carry no name, only the face as text, which is why reading and writing below
    // work with the text.
    for (const std::u16string& name : names) list.push_back(Option{std::string(), name, 0});
    // Called only for its side effect of storing the default face when the option is empty.
    CurrentFont();
    return true;
}

// Finds the stored face among the listed ones and reports whether the selection moved. A face that
// isn't in the list selects entry 0, without changing the stored option.
bool CDspInfo_HFFont::ReadValue() {
    const std::u16string font = CurrentFont();
    int index = 0;
    for (int i = 0; i < GetOptionCount(); ++i)
        if (options_[static_cast<size_t>(i)].text == font) {
            index = i;
            break;
        }
    if (index == current_) return false;
    current_ = index;
    return true;
}

bool CDspInfo_HFFont::WriteValue() {
    // Covers the empty list as well, where no index is valid.
    if (current_ < 0 || current_ >= GetOptionCount()) return false;
    return SUCCEEDED(data_->SetOptionW(feature_, options_[static_cast<size_t>(current_)].text));
}

// The message creator goes unused: a face is stored directly, with no constraint dialog. Choosing
// the current entry again returns false and writes nothing.
bool CDspInfo_HFFont::ChangeSelection(CCstMessageCreator*, int shown) {
    const int index = ShownOption(shown);
    if (index < 0 || index == current_) return false;
    current_ = index;
    return SUCCEEDED(data_->SetOptionW(feature_, options_[static_cast<size_t>(index)].text));
}

bool CComboBox_HFFont::Initialize(CToolTip* toolTip) {
    // A second call keeps the existing binding and its list.
    if (HasDspInfo()) return true;
    std::string feature;
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    SetDspInfo(std::make_unique<CDspInfo_HFFont>(data_, nullptr));
    info_->Refresh(feature);
    if (toolTip && window_) SetToolTip(toolTip);
    // An unavailable font feature hides the control, and the false result tells the caller.
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    // The binding above is the first: the display's first refresh sees no
    // change and would leave the list empty, so the faces are listed here.
    if (window_) SetDroppedWidth(FillList());
    return true;
}

std::u16string CComboBox_HFFont::GetCurrentOptionDisplayName() {
    // Read from the option and not from the list, so a stored face that isn't listed still appears
    // under its own name.
    std::u16string font;
    if (FAILED(data_->GetOptionW(GetFeatureName(), font))) font.clear();
    return font;
}

void CComboBox_HFFontColor::DrawItemIcons(DRAWITEMSTRUCT* item) {
    // A negative item id means that no entry is being drawn, as in an empty combo box.
    if (!item || !info_ || static_cast<int>(item->itemID) < 0) return;
    const int index = info_->ShownToIndex(static_cast<int>(item->itemID));
    const COLORREF colour = HFFontColorOf(info_->GetOptionName(index));
    TEXTMETRICW metrics{};
    GetTextMetricsW(item->hDC, &metrics);
    // The colour square is as high as the text and centred in the row: in a row 20 high with text
    // of 16 it starts 2 below the top.
    const int th = metrics.tmHeight;
    const int top = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - th) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldPen = SelectObject(item->hDC, pen);
    HGDIOBJ oldBrush = SelectObject(item->hDC, brush);
    Rectangle(item->hDC, item->rcItem.left, top, item->rcItem.left + th, top + th);
    // The old pen and brush go back first, since a GDI object must not be deleted while it is
    // selected into a device context.
    SelectObject(item->hDC, oldPen);
    SelectObject(item->hDC, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

CCheckBox_HFFontBoldItalic::~CCheckBox_HFFontBoldItalic() {
    // The window only uses the font it was given by WM_SETFONT, so the control has to delete it.
    if (font_) DeleteObject(font_);
}

void CCheckBox_HFFontBoldItalic::OnShowDisplay(int argument) {
    // The font is made once, at the first display with a window, and is kept for later calls.
    if (!font_ && window_) {
        std::string feature;
        if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
        LOGFONTW font{};
        HDC dc = GetDC(dialog_);
        // Ten points in pixels: at 96 dpi 96 * 10 / 72 rounds to 13. The minus sign asks for the
        // character height without internal leading.
        font.lfHeight = -MulDiv(dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96, 10, 72);
        if (dc) ReleaseDC(dialog_, dc);
        font.lfWeight = FW_BOLD;
        // Both check boxes are drawn bold; only the one bound to "HFFontItalic" is slanted too.
        font.lfItalic = feature == "HFFontItalic" ? 1 : 0;
        font.lfCharSet = ANSI_CHARSET;
        std::u16string face;
        // At most LF_FACESIZE - 1 characters are copied, so the last element of the zeroed
        // structure stays as terminator.
        if (data_->LoadDefaultString(kStringHFCheckBoxFace, face))
            std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1),
                        font.lfFaceName);
        font_ = CreateFontIndirectW(&font);
        if (font_) SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
    CCtrlBase::UpdateDisplay();
    (void)argument;
}

// ---- sizes ------------------------------------------------------------------------------------

void CEditComboBox_HFFontSize::ReadLimits() {
    // A limit that can't be read keeps its previous value, because FeatureInteger writes only on
    // success.
    const std::string feature = GetFeatureName();
    FeatureInteger(data_, feature, "*MinValue:", minimum_);
    FeatureInteger(data_, feature, "*MaxValue:", maximum_);
}

// The extra characters are for sizes typed with a decimal, which need more room than the
// description's maximum length.
void CEditComboBox_HFFontSize::LimitText(int extra) {
    if (info_ && window_)
        SendMessageW(window_, CB_LIMITTEXT, static_cast<WPARAM>(info_->GetMaxLength() + extra), 0);
}

void CEditComboBox_HFFontSize::InitInput() {
    LimitText(0);
    ReadLimits();
}

int CEditComboBox_HFFontSize::UpdateDisplay() {
    // The list's refresh rewrites the edit text from the display info, which
    // holds no text for a size: the box shows the stored size, or, while the
    // user is in it, what the user has typed so far.
    HWND focus = GetFocus();
    // While the user types, the focus is normally in the combo box's inner edit window, so both
    // windows are compared.
    const bool typing = window_ && (focus == window_ || (edit_ && focus == edit_));
    // Has to be fetched before the base class refreshes, which overwrites the edit text.
    const std::u16string typed = typing ? GetEditText() : std::u16string();
    CEditComboBox::UpdateDisplay();
    if (window_)
        SetDlgItemTextW(dialog_, controlId_, typing ? typed.c_str() : StoredText().c_str());
    return 0;
}

void CEditComboBox_HFFontSize::OnShowDisplay(int argument) {
    CEditComboBox::OnShowDisplay(argument);
    // The limits are read after the base class has shown the control, and the stored size is
    // written last so that it replaces whatever the base class put into the box.
    InitInput();
    SetDlgItemTextW(dialog_, controlId_, StoredText().c_str());
}

std::u16string CEditComboBox_HFFontSize::StoredText() {
    std::u16string text;
    if (FAILED(data_->GetOptionW(GetFeatureName(), text))) text.clear();
    return text;
}

bool CEditComboBox_HFFontSize::ParseTyped(const std::u16string& text, std::u16string& stored) {
    LONG value = 0;
    // At least one character is allowed, even when the description gives a length of zero or there
    // is no display info.
    const int maxLength = info_ ? std::max(info_->GetMaxLength(), 1) : 1;
    const int minLength = info_ ? info_->GetMinLength() : 0;
    if (!ParseWholePointSize(text, minLength, maxLength, minimum_, maximum_, value)) return false;
    // Storing the number and not the typed text normalizes it: "012" is stored as "12" where three
    // characters are allowed.
    stored = qz::ToUtf16(std::to_string(value));
    return true;
}

void CEditComboBox_HFFontSize::ShowRangeMessage() {
    CCstMessage_01(data_, StringDlls(data_), dialog_)
        .ShowMessage(RemoveMnemonics(GetDisplayText()), qz::ToUtf16(std::to_string(minimum_)),
                     qz::ToUtf16(std::to_string(maximum_)));
}

// A valid size is stored and written back in its normalized form, and a change is posted only if
// it differs from the stored one. An invalid size brings the range message, then the stored text
// and the focus return.
INT_PTR CEditComboBox_HFFontSize::OnKillFocus(CMsgInfo& message) {
    std::u16string stored;
    if (ParseTyped(GetEditText(), stored)) {
        // Taken before the option is written, otherwise the comparison below could never find a
        // change.
        const std::u16string before = StoredText();
        if (info_) info_->SetText(stored);
        SetDlgItemTextW(dialog_, controlId_, stored.c_str());
        data_->SetOptionW(GetFeatureName(), stored);
        if (stored != before) message.PostSettingsChanged();
    } else if (!reporting_ && ShouldValidate(&message)) {
        // The message box and SetFocus can themselves cause another loss of focus; the flag stops
        // that one from reporting again.
        reporting_ = true;
        ShowRangeMessage();
        SetDlgItemTextW(dialog_, controlId_, StoredText().c_str());
        SetFocus(window_);
        reporting_ = false;
    }
    return 1;
}

bool CEditComboBox_HFFontSize::Validate() {
    // A control that is greyed or hidden can't be corrected by the user, so it must not block the
    // page.
    if (GetState() != kStateNormal) return true;
    std::u16string stored;
    // This only checks; the storing is left to OnKillFocus.
    if (ParseTyped(GetEditText(), stored)) return true;
    reporting_ = true;
    // The stored size is put back before the message appears, so a loss of focus caused by the box
    // finds the old text and not the refused one.
    SetDlgItemTextW(dialog_, controlId_, StoredText().c_str());
    ShowRangeMessage();
    SetFocus(window_);
    reporting_ = false;
    return false;
}

void CEditComboBox_FontSize::ReadSeparator() {
    std::u16string separator;
    // A missing or empty setting keeps the separator known so far.
    if (SUCCEEDED(data_->GetOptionW("DecimalComma", separator)) && !separator.empty())
        separator_ = separator;
}

// The separator must be read before the text limit is set, since its length is part of it. With
// "." the limit grows by 2, so a maximum length of 3 leaves room for "999.5".
void CEditComboBox_FontSize::InitInput() {
    ReadLimits();
    ReadSeparator();
    // Room for the separator and the one decimal after the whole points.
    LimitText(static_cast<int>(separator_.empty() ? 1 : separator_.size()) + 1);
}

std::u16string CEditComboBox_FontSize::SelectVariant(const std::u16string& text) {
    std::u16string variant = CEditComboBox_HFFontSize::SelectVariant(text);
    // Texts can be requested before InitInput has run, so the separator is fetched here when still
    // unknown.
    if (separator_.empty()) ReadSeparator();
    if (separator_.empty() || separator_ == u".") return variant;
    std::u16string replaced;
    // The list's texts are written with a point; with a comma as separator "10.5" is shown as
    // "10,5".
    for (char16_t c : variant) {
        if (c == u'.')
            replaced += separator_;
        else
            replaced += c;
    }
    return replaced;
}

bool CEditComboBox_FontSize::ParseTyped(const std::u16string& text, std::u16string& stored) {
    LONG tenths = 0;
    // The same fallback to a point is used for parsing and for formatting, so a stored size can be
    // parsed again.
    if (!ParseHalfPointSize(text, separator_.empty() ? u"." : separator_, minimum_, maximum_,
                            tenths))
        return false;
    // A typed "10.7" is 107 tenths and is stored as "10.5". Snapping after the range check can't
    // drop below the minimum, since that is a whole number of points.
    stored = FormatHalfPointSize(SnapToHalfPoint(tenths), separator_.empty() ? u"." : separator_);
    return true;
}

std::u16string CEditComboBox_FontSize::StoredText() {
    return CEditComboBox_HFFontSize::StoredText();
}

}  // namespace Qzpf
