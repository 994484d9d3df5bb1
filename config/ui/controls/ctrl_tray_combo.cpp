/*
 * Fills the paper source list and draws its rows in columns of name, size, type and colour.
 * Initialize writes the usable trays to "ValidTray" and reads them back into `validTrays_`; a
 * tray's place there gives the number that selects its settings, such as "PaperSize_Tray2".
 * ApplyUpdate rebuilds the rows, stores the paper texts in `trays_` and measures the columns.
 * DrawItemText and GetCurrentOptionDisplayName work from those stored texts and widths, so they
 * reflect the last rebuild. Hidden options get no row, so a row number must pass through
 * ShownToIndex before it serves as an option index.
 */
#include "config/ui/controls/ctrl_tray_combo.h"

#include <algorithm>
#include <cmath>

#include "config/options/paper_texts.h"
#include "framework/constraints/cst_handler.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/modules/resource.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The constraint state of a tray the rules take out of the automatic sequence.
constexpr LONG kStateUnavailable = 10;
// Feed-direction icons of the "Layout" resource DLL.
constexpr UINT kFeedIconA = 22720;
constexpr UINT kFeedIconB = 22721;

bool IsAuto(const std::string& option) {
    return option == "Auto" || option == "Auto_Type_Color";
}

}  // namespace

// Runs of "#" count as one separator, so no empty name is returned. For "Tray1##Tray2" the first
// name ends at 5, the search resumes at 6, skips the second "#" and takes "Tray2" from 7 to the
// end.
std::vector<std::string> ParseValidTrays(const std::string& text) {
    std::vector<std::string> trays;
    size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of('#', at);
        if (at == std::string::npos) break;
        const size_t end = text.find('#', at);
        // A last name without its closing "#" is a tray as well.
        trays.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return trays;
}

CComboBox_InputBinAndPaperInfo::CComboBox_InputBinAndPaperInfo(CSystemUIInfo* owner, IDataMgr* data,
                                                               HWND dialog, std::string name,
                                                               bool showAutoPaper)
    : CComboBox(owner, data, dialog, std::move(name)), showAutoPaper_(showAutoPaper) {}

CComboBox_InputBinAndPaperInfo::~CComboBox_InputBinAndPaperInfo() = default;

// The tool tip passed in is ignored; the list hands its own member to the base class.
// RefreshValidTrays must come before ParseValidTrayList, which reads the setting it writes. The
// result is that of the base class alone.
bool CComboBox_InputBinAndPaperInfo::Initialize(CToolTip*) {
    const bool ok = CComboBox::Initialize(&ownToolTip_);
    RefreshValidTrays();
    ParseValidTrayList();
    return ok;
}

void CComboBox_InputBinAndPaperInfo::SetToolTip(CToolTip* toolTip) {
    // A null tool tip skips the creation but is still handed on to the base class.
    if (toolTip) toolTip->Create(window_, 0x7FFFFFFF);
    CComboBox::SetToolTip(toolTip);
}

void CComboBox_InputBinAndPaperInfo::RefreshValidTrays() {
    std::vector<std::string> unavailable;
    CCstOptionsInfo states;
    // If this query fails, `unavailable` stays empty and the whole sequence is kept.
    if (SUCCEEDED(data_->GetConstrainedOptions(0, 0, "InputBin", states)))
        for (const CstOptionState& entry : states.GetList())
            if (entry.state == kStateUnavailable) unavailable.push_back(entry.option);
    CstOptionSet sequence;
    data_->EvaluateMacro("@CM_InputBin_ADCSequence", "InputBin", sequence);
    std::string joined;
    // The order of the sequence is preserved, since tray numbers are derived from it. With Tray1,
    // Tray2 and Tray3 in the sequence and Tray2 unavailable, the setting becomes "Tray1#Tray3#".
    for (const std::string& tray : sequence)
        if (std::find(unavailable.begin(), unavailable.end(), tray) == unavailable.end())
            joined += tray + "#";
    data_->SetOption("ValidTray", joined);
}

void CComboBox_InputBinAndPaperInfo::ParseValidTrayList() {
    std::string text;
    // An unreadable setting counts as an empty list, and TrayNumberOf then returns -1 for every
    // option.
    if (FAILED(data_->GetOption("ValidTray", text))) text.clear();
    validTrays_ = ParseValidTrays(text);
}

// "ValidTray" need not name the bypass tray, yet a shown bypass still takes up a number, so trays
// at or after its position move up by one. With Tray1, Bypass and Tray2 shown and "Tray1#Tray2#"
// valid, `bypass` is 2: Tray1 keeps 1, and Tray2 goes from 2 to 3.
int CComboBox_InputBinAndPaperInfo::TrayNumberOf(const std::string& option) {
    int bypass = -1, position = 0;
    if (info_) {
        for (int i = 0; i < info_->GetOptionCount(); ++i) {
            const std::string& name = info_->GetOptionName(i);
            // Hidden and automatic options take no number, so they must not advance the position.
            if (info_->GetOptionState(i) == kStateHidden || IsAuto(name)) continue;
            ++position;
            if (name == "Bypass") {
                bypass = position;
                break;
            }
        }
    }
    const auto it = std::find(validTrays_.begin(), validTrays_.end(), option);
    if (it == validTrays_.end()) return -1;
    const int n = static_cast<int>(it - validTrays_.begin()) + 1;
    return n >= bypass ? n + 1 : n;
}

// Returns null for an option that has had no row yet. Entries are reused by later rebuilds, so the
// returned object stays in place while its texts are overwritten.
const CTrayInfo* CComboBox_InputBinAndPaperInfo::GetTrayInfo(const std::string& option) const {
    auto it = trays_.find(option);
    return it == trays_.end() ? nullptr : it->second.get();
}

void CComboBox_InputBinAndPaperInfo::ReadTrayTexts(const std::string& option, CTrayInfo& tray) {
    // Clearing first means that each early return below leaves blank texts instead of those from
    // the previous rebuild.
    tray = CTrayInfo();
    std::u16string text;
    if (IsAuto(option)) {
        if (!showAutoPaper_) return;
        std::string type;
        // A paper type of "None" leaves the type column blank; the colour is still read.
        if (SUCCEEDED(data_->GetOption("PaperType", type)) && type != "None") {
            if (type == "OHP")
                data_->GetFeatureDisplayName("OHPPaperTypeDisplayName", tray.typeText);
            else
                GetPaperTypeSummaryText(data_, "PaperType", tray.typeText);
        }
        std::string color;
        if (SUCCEEDED(data_->GetOption("PaperColor", color)))
            data_->GetOptionDisplayName("PaperColor", color, tray.colorText);
        return;
    }
    if (option == "Bypass") {
        std::string pdl;
        if (FAILED(data_->GetOption("PDLKind", pdl))) return;
        std::string feature = "BypassPaperType";
        // This one list, with "PS" as the PDLKind, takes the bypass type from "PaperType" while
        // the bypass is the chosen source and from "OHPPaperType" otherwise. In other cases
        // "BypassPaperType" is used.
        if (name_ == "CMB_D009_OHPPaperTray" && pdl == "PS") {
            std::string bin;
            if (FAILED(data_->GetOption("InputBin", bin))) return;
            feature = bin == "Bypass" ? "PaperType" : "OHPPaperType";
        }
        std::string value;
        if (FAILED(data_->GetOption(feature, value))) return;
        if (value == "OHP")
            data_->GetFeatureDisplayName("OHPPaperTypeDisplayName", tray.typeText);
        else if (data_->GetOptionDisplayName(feature, value, tray.typeText))
            CutBracketedPart(tray.typeText, kStringTypeBrackets, data_);
        return;
    }
    if (option == "Interposer") return;
    const int number = TrayNumberOf(option);
    if (number < 0) return;
    const std::string n = std::to_string(number);
    std::u16string size, direction;
    const bool hasSize = GetTrayPaperSizeText("PaperSize_Tray" + n, size, severalTrays_, data_);
    const bool hasDirection = GetTrayFeedDirectionText("PaperDirection_Tray" + n, direction, data_);
    // A direction is shown only together with a size: "A4" and "Long Edge" give "A4 Long Edge",
    // while a direction alone leaves the column blank.
    if (hasSize && hasDirection)
        tray.sizeText = size + u" " + direction;
    else if (hasSize)
        tray.sizeText = size;
    std::string type;
    if (SUCCEEDED(data_->GetOption("PaperType_Tray" + n, type)) && type == "OHP")
        data_->GetFeatureDisplayName("OHPPaperTypeDisplayName", tray.typeText);
    else
        GetPaperTypeSummaryText(data_, "PaperType_Tray" + n, tray.typeText);
    GetPaperColorSummaryText("PaperColor_Tray" + n, tray.colorText, data_);
}

// MapDialogRect converts the rectangle in place using the dialog's font, so columns given in
// dialog units scale with that font.
int CComboBox_InputBinAndPaperInfo::DialogUnitsX(int units) {
    RECT rect{0, 0, units, 0};
    MapDialogRect(dialog_, &rect);
    return rect.right;
}

void CComboBox_InputBinAndPaperInfo::ApplyUpdate(int flags, bool valueChanged) {
    // Texts and widths are renewed only for a binding or option state change. With other flags the
    // existing rows stay, and only the selection and the base state are updated.
    if (window_ && info_ && (flags & (kUpdateBinding | kUpdateOptionStates))) {
        SendMessageW(window_, CB_RESETCONTENT, 0, 0);
        // This must run before the loop, because ReadTrayTexts passes `severalTrays_` on when it
        // builds the size text.
        ListPaperSizesOnSeveralTrays(severalTrays_, data_);
        nameWidth_ = typeWidth_ = sizeWidth_ = colorWidth_ = 0;
        for (int i = 0; i < info_->GetOptionCount(); ++i) {
            if (info_->GetOptionState(i) == kStateHidden) continue;
            const std::string& option = info_->GetOptionName(i);
            const std::u16string name = SelectVariant(info_->GetOptionText(i));
            SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            auto& tray = trays_[option];
            if (!tray) tray = std::make_unique<CTrayInfo>();
            ReadTrayTexts(option, *tray);
            nameWidth_ = std::max(nameWidth_, MeasureTextWidth(name));
            sizeWidth_ = std::max(sizeWidth_, MeasureTextWidth(tray->sizeText));
            typeWidth_ = std::max(typeWidth_, MeasureTextWidth(tray->typeText));
            colorWidth_ = std::max(colorWidth_, MeasureTextWidth(tray->colorText));
        }
        // The margin is added after the loop so that it counts once per column. A column with no
        // text still gets this width.
        const int margin = DialogUnitsX(8);
        nameWidth_ += margin;
        sizeWidth_ += margin;
        typeWidth_ += margin;
        colorWidth_ += margin;
        // The sum must match the layout in DrawItemText, where the colour column ends at
        // `totalWidth_`. With a room of 14, an icon of 16 and name, type, size and colour widths
        // of 60, 50, 90 and 40, the total is 274; there size starts at 94, type at 184 and colour
        // at 234, which leaves 40.
        totalWidth_ = ScaleX(14) + GetSystemMetrics(SM_CXSMICON) + nameWidth_ + typeWidth_ +
                      sizeWidth_ + colorWidth_ + 4;
        if (SettingIsOn("pfsst_UseComboBoxExtension")) {
            COMBOBOXINFO box{};
            // GetComboBoxInfo requires the structure size to be set before the call.
            box.cbSize = sizeof box;
            GetComboBoxInfo(window_, &box);
            const int closed = box.rcButton.right - box.rcItem.left;
            // The dropped list never gets narrower than the closed box. For a total of 274, a
            // closed width of 200 is marked truncated and drops to 274, while one of 300 stays at
            // 300.
            truncated_ = closed < totalWidth_;
            droppedWidth_ = truncated_ ? totalWidth_ : closed;
        }
    }
    // Clearing the content also drops the selection, so it is set again after the rows exist. Its
    // option index is converted to a row number.
    if (window_ && info_)
        SendMessageW(window_, CB_SETCURSEL,
                     static_cast<WPARAM>(info_->IndexToShown(info_->GetCurrentIndex())), 0);
    CCtrlBase::ApplyUpdate(flags, valueChanged);
    UpdateToolTipText();
}

int CComboBox_InputBinAndPaperInfo::UpdateDisplay() {
    CComboBox::UpdateDisplay();
    if (window_) {
        // Invalidating the whole box and updating at once repaints the drawn columns even when the
        // selection is unchanged.
        InvalidateRect(window_, nullptr, TRUE);
        UpdateWindow(window_);
    }
    return 0;
}

HICON CComboBox_InputBinAndPaperInfo::LoadFeedIcon(int trayNumber) {
    std::string direction, feed;
    if (FAILED(data_->GetOption("PaperDirection_Tray" + std::to_string(trayNumber), direction)))
        return nullptr;
    // A failed read counts as not swapped. "SEF" gives icon A and "LEF" icon B, and the feed
    // setting "FB" exchanges the two; with another direction `id` stays 0 and no icon is returned.
    const bool swapped = SUCCEEDED(data_->GetOption("pfsst_FeedDirection", feed)) && feed == "FB";
    UINT id = 0;
    if (direction == "SEF") id = swapped ? kFeedIconB : kFeedIconA;
    if (direction == "LEF") id = swapped ? kFeedIconA : kFeedIconB;
    std::u16string dlls;
    if (!id || !data_->GetDefaultDll("Layout", dlls)) return nullptr;
    HMODULE module = data_->GetResourceModule(dlls, id, RT_GROUP_ICON, 0);
    if (!module) return nullptr;
    return static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_SHARED));
}

void CComboBox_InputBinAndPaperInfo::DrawItemIcons(DRAWITEMSTRUCT* item) {
    DrawItem(item);
    const std::string& option =
        info_->GetOptionName(info_->ShownToIndex(static_cast<int>(item->itemID)));
    if (IsAuto(option) || option == "Bypass" || option == "Interposer") return;
    const int number = TrayNumberOf(option);
    if (number < 0) return;
    if (HICON icon = LoadFeedIcon(number)) {
        // The icon goes into the gap that DrawItemText leaves before the size text, so both
        // methods must use the same column start.
        const int x = SettingIsOn("pfsst_UseComboBoxExtension")
                          ? GetSystemMetrics(SM_CXSMICON) + 4 + nameWidth_
                          : DialogUnitsX(71);
        DrawIcon(item->hDC, x, item->rcItem.top, icon);
        DestroyIcon(icon);
    }
}

void CComboBox_InputBinAndPaperInfo::DrawItemText(DRAWITEMSTRUCT* item) {
    CComboBox::DrawItemText(item);
    const std::string& option =
        info_->GetOptionName(info_->ShownToIndex(static_cast<int>(item->itemID)));
    const CTrayInfo* tray = GetTrayInfo(option);
    if (!tray) return;
    const int room = ScaleX(14);
    const bool extension = SettingIsOn("pfsst_UseComboBoxExtension");
    int sizeLeft, typeLeft, colorLeft, end = item->rcItem.right;
    if (extension) {
        // Each column starts where the previous one ends, using the measured widths. The other
        // branch has fixed positions in dialog units and ends at the row's right edge.
        sizeLeft = room + GetSystemMetrics(SM_CXSMICON) + 4 + nameWidth_;
        typeLeft = sizeLeft + sizeWidth_;
        colorLeft = typeLeft + typeWidth_;
        end = totalWidth_;
    } else {
        sizeLeft = DialogUnitsX(71) + room;
        typeLeft = DialogUnitsX(123);
        colorLeft = DialogUnitsX(164);
    }
    auto draw = [&](const std::u16string& text, int left, int right) {
        if (text.empty()) return;
        RECT rect{left, item->rcItem.top, right, item->rcItem.bottom};
        // A transparent background keeps the row's fill visible behind the text. Text too wide for
        // its column is cut with an ellipsis.
        SetBkMode(item->hDC, TRANSPARENT);
        DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
                  DT_WORD_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
    };
    if (IsAuto(option)) {
        draw(tray->typeText, typeLeft, colorLeft);
        draw(tray->colorText, colorLeft, end);
    } else if (option == "Bypass") {
        draw(tray->typeText, typeLeft, end);
    } else {
        draw(tray->sizeText, sizeLeft, typeLeft);
        // With fixed columns, a tray without a colour text lets its type run on into the unused
        // colour column.
        const bool typeToEnd = !extension && tray->colorText.empty();
        draw(tray->typeText, typeLeft, typeToEnd ? end : colorLeft);
        draw(tray->colorText, colorLeft, end);
    }
}

// Builds one line in the column order of the drawn row, imitating the columns with spaces. An
// option without stored texts yields its padded name alone.
std::u16string CComboBox_InputBinAndPaperInfo::GetCurrentOptionDisplayName() {
    if (!info_) return {};
    const int current = info_->GetCurrentIndex();
    const CTrayInfo* tray = GetTrayInfo(info_->GetOptionName(current));
    // The lower limit of 1 prevents a division by zero if the blank measures as nothing.
    const int blank = std::max(1, MeasureTextWidth(u" "));
    auto padded = [&](const std::u16string& text, int column) {
        // Rounds the free width to whole blanks: a column of 60, a text of 34 and a blank of 4
        // give 26 / 4 = 6.5, hence 7 spaces. A text wider than its column gives a negative count,
        // which is raised to 0.
        const int spaces = static_cast<int>(
            std::lround(static_cast<double>(column - MeasureTextWidth(text)) / blank));
        return text + std::u16string(static_cast<size_t>(std::max(0, spaces)), u' ');
    };
    std::u16string text = padded(SelectVariant(info_->GetOptionText(current)), nameWidth_);
    if (tray)
        text += padded(tray->sizeText, sizeWidth_) + padded(tray->typeText, typeWidth_) +
                padded(tray->colorText, colorWidth_);
    return text;
}

}  // namespace Qzpf
