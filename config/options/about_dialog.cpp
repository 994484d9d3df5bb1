/*
 * Composes the about dialog's texts from version resources, global attributes and default strings,
 * then shows them and a logo. BuildAboutText picks the recipe by a static's name;
 * CStaticText_VersionInfo calls it once, in its constructor, and UpdateDisplay later puts the
 * stored text and a scaled font into the window. CBitmapCtrl_CorporationLogo loads its bitmap on
 * the first showing, resizes the dialog around it, and draws the same comment line over the
 * picture. Resource formats pass through FormatWithCheckedPlaceholders, so a string that does not
 * match its arguments is refused before it reaches snprintf.
 */
#include "config/options/about_dialog.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "config/core/prop_sheet.h"
#include "framework/model/data_mgr.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/base/muldiv.h"
#include "platform/modules/module.h"
#include "platform/modules/version_info.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// FormatVersionLine cuts at one less than this, so a line holds at most 127 units of text.
constexpr size_t kVersionLineUnits = 128;  // with the terminator

// A feature that cannot be read counts as off, and the comparison is exact: "on" or "ON" would be
// off too.
bool IsOn(IDataMgr* data, const char* feature) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == "On";
}

// The value is cleared on failure so that nothing a failed call may have written reaches the
// caller; a missing option and an empty one look the same.
std::string OptionOf(IDataMgr* data, const char* feature) {
    std::string value;
    if (FAILED(data->GetOption(feature, value))) value.clear();
    return value;
}

std::u16string DefaultString(IDataMgr* data, UINT id) {
    std::u16string text;
    if (!data->LoadDefaultString(id, text)) text.clear();
    return text;
}

bool GlobalText(IDataMgr* data, const char* keyword, std::string& text) {
    return SUCCEEDED(data->GetGlobalAttributeString(keyword, text));
}

// An attribute that is present but empty counts as no product id, which hides both the note and
// the comment line.
bool HasProductId(IDataMgr* data) {
    std::string id;
    return GlobalText(data, "*PDCTID:", id) && !id.empty();
}

// One conversion of a format: flags and width as written, and its kind.
struct Conversion {
    std::string spec;  // "%" flags width
    char kind = 0;     // 'd', 'i', 'u', 'x', 'X' or 's'
};

// Reads one conversion, with i just after the '%', and leaves i after the kind letter. On failure
// i has already moved and out is half filled, so the caller must give up on the whole format.
// Precision, '*', %n and %p fail because their characters are neither flag, digit nor accepted
// kind.
bool ParseConversion(std::u16string_view format, size_t& i, Conversion& out) {
    out.spec = "%";
    while (i < format.size() &&
           std::u16string_view(u"-+ #0").find(format[i]) != std::u16string_view::npos)
        out.spec += static_cast<char>(format[i++]);
    size_t digits = 0;
    while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        // The limit also bounds the output: 999 columns fit the 1100-byte buffer in Convert.
        if (++digits > 3) return false;  // a width of at most 999
        out.spec += static_cast<char>(format[i++]);
    }
    // One 'l' is accepted and dropped, since Convert adds its own length modifier. "%ld" passes,
    // while "%lld" fails on the second 'l'.
    if (i < format.size() && format[i] == u'l') ++i;
    if (i >= format.size()) return false;
    const char16_t c = format[i++];
    if (c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X' || c == u's') {
        out.kind = static_cast<char>(c);
        return true;
    }
    return false;
}

// The argument must already hold the kind that c.kind asks for; std::get throws otherwise.
// FormatWithCheckedPlaceholders tests this before calling.
std::u16string Convert(const Conversion& c, const FormatArgument& argument) {
    if (c.kind == 's') {
        const std::u16string& text = std::get<std::u16string>(argument);
        const bool left = c.spec.find('-') != std::string::npos;
        size_t width = 0;
        // Picks the width out of the flags: a '0' counts only after a nonzero digit. "%-05" gives
        // 5 and "%10" gives 10. Text is padded with spaces even under the '0' flag.
        for (char ch : c.spec)
            if (ch >= '1' && ch <= '9' ? true : (ch == '0' && width > 0))
                width = width * 10 + static_cast<size_t>(ch - '0');
        // A width is a minimum, so longer text is kept whole.
        if (text.size() >= width) return text;
        const std::u16string pad(width - text.size(), u' ');
        return left ? text + pad : pad + text;
    }
    const long long value = std::get<long long>(argument);
    // The value is passed as long long, so the modifier has to be "ll" whatever the format said:
    // "%02u" becomes "%02llu", and 7 prints as "07".
    const std::string spec = c.spec + "ll" + c.kind;
    char buffer[1100];
    std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    return Utf8ToWide(buffer);
}

std::u16string VersionDigits(DWORD ms, DWORD ls) {
    return Utf8ToWide(std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
                      std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls)));
}

// The version block of a module file, empty when it has none.
std::vector<BYTE> VersionBlock(std::u16string_view path) {
    // The view need not end in a terminator, which the version functions require, hence the copy.
    const std::u16string file(path);
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};
    return block;
}

// A text of the first translation's string table.
bool VersionString(const std::vector<BYTE>& block, const char* name, std::u16string& text) {
    LPVOID value = nullptr;
    UINT length = 0;
    // The first entry is two WORDs, language then code page, so fewer than four bytes cannot hold
    // one. The returned pointer points into block and is valid only as long as block is.
    if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return false;
    const auto* pair = static_cast<const WORD*>(value);
    char query[80];
    // The string table is named by both numbers as four hex digits each: 0x409 and 1200 give
    // "040904b0".
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", pair[0], pair[1], name);
    if (!VerQueryValueW(block.data(), Utf8ToWide(query).c_str(), &value, &length) || length == 0)
        return false;
    const auto* units = static_cast<const char16_t*>(value);
    // For strings the length counts characters and normally includes the terminator, which must
    // not end up inside the text. The text is assigned only on success; a failed lookup leaves it
    // as it was.
    text.assign(units, units[length - 1] == u'\0' ? length - 1 : length);
    return true;
}

}  // namespace

bool FormatWithCheckedPlaceholders(std::u16string_view format,
                                   const std::vector<FormatArgument>& arguments,
                                   std::u16string& out) {
    // Cleared first, so each refusal below returns with an empty out. The result is built apart
    // and moved in only when the whole format has passed.
    out.clear();
    std::u16string result;
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        const char16_t c = format[i++];
        if (c != u'%') {
            result += c;
            continue;
        }
        if (i < format.size() && format[i] == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        Conversion conversion;
        // Running out of arguments is a refusal, but arguments left over are not: four
        // placeholders against six values simply leave the last two unused.
        if (!ParseConversion(format, i, conversion) || next >= arguments.size()) return false;
        const bool wantsText = conversion.kind == 's';
        // Without this check a "%s" in a resource string could be paired with a number.
        if (wantsText != std::holds_alternative<std::u16string>(arguments[next])) return false;
        result += Convert(conversion, arguments[next++]);
    }
    out = std::move(result);
    return true;
}

std::u16string CutModelName(std::string_view modelName, std::string_view pdl) {
    std::string_view word;
    if (pdl == "PCL")
        word = " PCL";
    else if (pdl == "PS")
        word = " PS";
    // The search word includes the leading space but no end of word, so " PCL" also matches inside
    // " PCLX". For another pdl the word stays empty and the name is kept whole.
    if (!word.empty())
        if (const size_t at = modelName.find(word); at != std::string_view::npos)
            modelName = modelName.substr(0, at);
    return Utf8ToWide(modelName);
}

std::u16string DoubleAmpersands(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        out += c;
        if (c == u'&') out += u'&';
    }
    return out;
}

bool ReadModuleVersionInfo(std::u16string_view modulePath, DWORD& productMS, DWORD& productLS,
                           std::u16string& legalCopyright) {
    legalCopyright.clear();
    const std::vector<BYTE> block = VersionBlock(modulePath);
    if (block.empty()) return false;
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), u"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof fixed);
    // The numbers are stored before the legal notice is looked up, so a false result can still
    // come with valid numbers. When the fixed block is missing they keep the caller's values.
    productMS = fixed.dwProductVersionMS;
    productLS = fixed.dwProductVersionLS;
    return VersionString(block, "LegalCopyRight", legalCopyright);
}

std::u16string BuildCoreDriverVersionText(IDataMgr* data, HANDLE printer) {
    CDriverInfo3 driver(printer);
    const DRIVER_INFO_3W* info = driver.GetInfo();
    if (!info || !info->pDriverPath) return {};
    const std::vector<BYTE> block =
        VersionBlock(reinterpret_cast<const char16_t*>(info->pDriverPath));
    if (block.empty()) return {};
    std::u16string version, legal;
    // Both results are ignored on purpose of the layout: a missing string stays empty and the
    // title and line break are still returned.
    VersionString(block, "ProductVersion", version);
    VersionString(block, "LegalCopyRight", legal);
    return DefaultString(data, kAboutCoreVersionTitle) + version + u"\n" + legal;
}

std::u16string FormatVersionLine(IDataMgr* data, DWORD productMS, DWORD productLS, int detail) {
    const std::u16string format = DefaultString(data, kAboutVersionFormat);
    std::u16string line;
    const std::vector<FormatArgument> arguments = {
        static_cast<long long>(HIWORD(productMS)), static_cast<long long>(LOWORD(productMS)),
        static_cast<long long>(HIWORD(productLS)), static_cast<long long>(LOWORD(productLS)),
        DefaultString(data, kAboutVersionDetail),  static_cast<long long>(detail)};
    // The format must take these values in this order: four numbers, a text, a number. "Version
    // %s" asks for a text first, so it falls back to the bare digits. An empty format asks for
    // nothing, is accepted, and gives an empty line.
    if (!FormatWithCheckedPlaceholders(format, arguments, line))
        line = VersionDigits(productMS, productLS);
    if (line.size() > kVersionLineUnits - 1) line.resize(kVersionLineUnits - 1);
    return line;
}

std::u16string BuildAdditionalVersionComment(IDataMgr* data) {
    if (!HasProductId(data)) return {};
    std::u16string comment = DefaultString(data, kAboutCommentTitle);
    std::string extra;
    if (GlobalText(data, "*AdditionalVersionComment:", extra))
        comment += DoubleAmpersands(Utf8ToWide(extra));
    return comment;
}

std::u16string BuildAboutText(IDataMgr* data, CSystemUIInfo* owner, HWND dialog,
                              const std::string& name, std::u16string_view pluginModule) {
    const std::string pdl = OptionOf(data, "PDLKind");
    if (name == "TXT_D029_AboutModelName") {
        std::string model;
        // Returns before the module's version block is read, as the name does not need it.
        return GlobalText(data, "*ModelName:", model) ? CutModelName(model, pdl) : u"";
    }
    DWORD ms = 0, ls = 0;
    std::u16string legal;
    // The result is ignored: without version information the numbers stay 0 and the notice empty,
    // and the text is still composed.
    ReadModuleVersionInfo(pluginModule, ms, ls, legal);
    if (name == "TXT_D029_VersionInfo") {
        int detail = 0;
        // Without an owner the detail stays 0.
        if (owner) owner->GetCallerKind(dialog, &detail);
        std::u16string text = DefaultString(data, kAboutVersionTitle) + u"\n" +
                              FormatVersionLine(data, ms, ls, detail) + u" " +
                              DefaultString(data, kAboutVersionSuffix);
        if (HasProductId(data)) text += u" " + DefaultString(data, kAboutProductIdNote);
        return text;
    }
    if (name == "TXT_D029_CommentInfo") return BuildAdditionalVersionComment(data);
    if (name == "TXT_D029_CopyRightInfo") {
        std::u16string text;
        // One OEM value leaves out the plug-in's notice; the line breaks and the core driver's
        // part below are added regardless.
        if (OptionOf(data, "pfsst_OEM") != "Pellor") text = legal;
        // On "PS" the core driver's block follows the notice after a line break. Otherwise two
        // line breaks go in front, so a notice "N" becomes "\n\nN".
        if (pdl == "PS")
            text += u"\n" + BuildCoreDriverVersionText(data, data->GetPrinterHandle());
        else
            text = u"\n\n" + text;
        return text;
    }
    return {};
}

std::u16string OwnModulePath() {
    HMODULE module = nullptr;
    // Its address lies inside this module, which lets the system find the module even when it is a
    // DLL and not the executable.
    static const int anchor = 0;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&anchor), &module))
        return {};
    WCHAR path[1024] = {};
    const DWORD length = GetModuleFileNameW(module, path, 1024);
    return std::u16string(reinterpret_cast<const char16_t*>(path), length);
}

// ---- the dialog ------------------------------------------------------------------------------

INT_PTR CDlgAbout::SetInitialFocus(int argument) {
    // Hiding comes before the base class chooses the focus. A hidden item is still found and
    // measured, so the logo can go on using it as its mark.
    if (IsOn(GetDataMgr(), "pfsst_NewCI"))
        if (HWND bottom = GetDlgItem(GetWindow(), kAboutBottomItem)) ShowWindow(bottom, SW_HIDE);
    return CDspDlg::SetInitialFocus(argument);
}

// ---- the texts -------------------------------------------------------------------------------

CStaticText_VersionInfo::CStaticText_VersionInfo(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                                 std::string name, std::string textKey)
    : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {
    // The template: Arial, 10 points, normal weight.
    const char16_t face[] = u"Arial";
    std::memcpy(logFont_.lfFaceName, face, sizeof face);
    // Heights in logFont_ are points, not pixels; UpdateDisplay converts them on a copy.
    logFont_.lfHeight = 10;
    logFont_.lfWeight = FW_NORMAL;
    // The member is tested, not the parameter, because name was moved from in the initializer
    // list. A name that matches no branch keeps the 10-point template.
    if (name_ == "TXT_D029_AboutModelName") {
        logFont_.lfHeight = 18;
        logFont_.lfWeight = FW_BOLD;
    } else if (name_ == "TXT_D029_VersionInfo" || name_ == "TXT_D029_CommentInfo") {
        logFont_.lfHeight = 14;
    } else if (name_ == "TXT_D029_CopyRightInfo") {
        logFont_.lfHeight = 9;
    }
    text_ = BuildAboutText(data_, owner_, dialog_, name_, OwnModulePath());
}

CStaticText_VersionInfo::~CStaticText_VersionInfo() {
    // WM_SETFONT does not hand the font over to the window, so this object deletes what it
    // created.
    if (font_) DeleteObject(font_);
}

int CStaticText_VersionInfo::UpdateDisplay() {
    // The first call with a window always fills it, whatever the update flags say. Without a
    // window shown_ stays false, so a later call tries again.
    if ((GetUpdateFlags() != 0 || !shown_) && window_) {
        if (!font_) {
            int dpi = 96;
            // With "pfsst_NewCI" on, the font is sized for 96 dots per inch whatever the screen;
            // otherwise the screen's own value is used.
            if (!IsOn(data_, "pfsst_NewCI")) {
                HDC screen = GetDC(nullptr);
                dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
                if (screen) ReleaseDC(nullptr, screen);
            }
            LOGFONTW font = logFont_;
            // A negative height asks for the character height without internal leading. 18 points
            // at 96 dots per inch give -24, and 9 points at 144 give -18.
            font.lfHeight = -MulDiv(logFont_.lfHeight, dpi, 72);
            font_ = CreateFontIndirectW(&font);
        }
        SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        SetWindowTextW(window_, text_.c_str());
        shown_ = true;
    }
    UpdateState();
    return 0;
}

INT_PTR CStaticText_VersionInfo::OnCtlColorStatic(CMsgInfo& message) {
    // Returning 0 supplies no brush, and the message's device context is not touched. The option
    // is read on each message, so a change takes effect at the next painting.
    if (!IsOn(data_, "pfsst_NewCI")) return 0;
    HDC dc = reinterpret_cast<HDC>(message.WParam());
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // A hollow brush with transparent text lets the dialog's background show through. Stock
    // objects must not be deleted.
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

int CStaticText_VersionInfo::GetState() {
    return info_ ? info_->GetState() : kStateNormal;
}

// ---- the logo ----------------------------------------------------------------------------------

CBitmapCtrl_CorporationLogo::CBitmapCtrl_CorporationLogo(CSystemUIInfo* owner, IDataMgr* data,
                                                         HWND dialog, std::string name)
    : CBitmapCtrl(owner, data, dialog, std::move(name)),
      comment_(BuildAdditionalVersionComment(data)) {}

RECT CBitmapCtrl_CorporationLogo::GetRectInParent() {
    return GetItemRectInParent(window_);
}

RECT CBitmapCtrl_CorporationLogo::GetItemRectInParent(HWND window) {
    RECT rect{};
    if (!window) return rect;
    GetWindowRect(window, &rect);
    // A RECT is laid out as two POINTs, so both corners are converted at once, from screen to
    // dialog client coordinates, the ones MoveWindow expects for a child.
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void CBitmapCtrl_CorporationLogo::OffsetControl(int item, int dx, int dy) {
    HWND window = GetDlgItem(dialog_, item);
    if (!window) return;
    const RECT r = GetItemRectInParent(window);
    MoveWindow(window, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, FALSE);
}

void CBitmapCtrl_CorporationLogo::ScaleControl(int item, double sx, double sy) {
    HWND window = GetDlgItem(dialog_, item);
    if (!window) return;
    const RECT r = GetItemRectInParent(window);
    // The edges are scaled, not the size, and truncated toward zero. With a factor of 1.5, edges 5
    // and 100 become 7 and 150, a width of 143. Items that share an edge still share it
    // afterwards.
    const int left = static_cast<int>(r.left * sx), right = static_cast<int>(r.right * sx);
    const int top = static_cast<int>(r.top * sy), bottom = static_cast<int>(r.bottom * sy);
    MoveWindow(window, left, top, right - left, bottom - top, FALSE);
}

void CBitmapCtrl_CorporationLogo::OnShowDisplay(int argument) {
    CBitmapCtrl::OnShowDisplay(argument);
    // A loaded logo ends the call here; otherwise each showing would resize the dialog and move
    // its items again. A failed load leaves logo_ null, so the next showing retries.
    if (logo_ || !window_) return;
    const int id = GetBitmapId();
    logo_ = LoadBitmapImage(GetBitmapModule(id), id);
    if (!logo_) return;
    // This has to come before measuring: a plain SS_BITMAP static takes the size of its bitmap,
    // and the rectangle read below must be the grown one.
    SendMessageW(window_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
    // The dialog grows to hold the logo.
    HWND bottomItem = GetDlgItem(dialog_, kAboutBottomItem);
    if (!bottomItem) return;
    const RECT logo = GetRectInParent();
    const RECT bottom = GetItemRectInParent(bottomItem);
    RECT client{}, frame{};
    GetClientRect(dialog_, &client);
    GetWindowRect(dialog_, &frame);
    // Width is measured to the client's right edge, height to the bottom mark. A logo that ends
    // short of either gives a negative value and makes the dialog smaller.
    const int dx = logo.right - client.right;
    const int dy = logo.bottom - bottom.bottom;
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Both are divisors below.
    if (width <= 0 || height <= 0) return;
    MoveWindow(dialog_, frame.left, frame.top, width + dx, height + dy, FALSE);
    // A frame 200 wide with dx 100 gives a factor of 1.5.
    const double sx = static_cast<double>(width + dx) / width;
    const double sy = static_cast<double>(height + dy) / height;
    // The texts stretch with the dialog, while item 3803 and the OK button, id 1, keep their size
    // and move with the lower right corner.
    for (int item : {3801, 3802, 3807, 3805}) ScaleControl(item, sx, sy);
    for (int item : {3803, 1}) OffsetControl(item, dx, dy);
}

bool CBitmapCtrl_CorporationLogo::OnPaint() {
    PAINTSTRUCT paint{};
    // BeginPaint also validates the update region, so it must be paired with EndPaint or WM_PAINT
    // would keep coming.
    HDC dc = BeginPaint(window_, &paint);
    if (!dc) return false;
    PaintBitmap(dc);
    EndPaint(window_, &paint);
    return true;
}

void CBitmapCtrl_CorporationLogo::PaintBitmap(HDC dc) {
    RECT client{};
    GetClientRect(window_, &client);
    if (logo_) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory) {
            HGDIOBJ old = SelectObject(memory, logo_);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
            // The bitmap is selected out again before the context goes, so logo_ stays free for
            // the static control and the next painting.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
    }
    HWND commentItem = GetDlgItem(dialog_, 3807);
    if (!commentItem || comment_.empty()) return;
    RECT rect = GetItemRectInParent(commentItem);
    // The comment is drawn where item 3807 lies, converted to this window's coordinates. Whatever
    // falls outside the window is clipped.
    MapWindowPoints(dialog_, window_, reinterpret_cast<POINT*>(&rect), 2);
    HGDIOBJ oldFont = nullptr;
    // The font belongs to the comment item and is only borrowed. A null answer means the system
    // font, and the context keeps its own.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(commentItem, WM_GETFONT, 0, 0)))
        oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // DrawTextW treats '&' as a prefix too, so the doubled "Sales && Service" in comment_ is drawn
    // as "Sales & Service".
    DrawTextW(dc, comment_.c_str(), static_cast<int>(comment_.size()), &rect,
              DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS);
    if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace Qzpf
