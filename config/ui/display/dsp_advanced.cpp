// The advanced tree tabs' own behaviour on the tree page.
#include "config/ui/display/dsp_advanced.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/controls/context_menu.h"
#include "config/ui/controls/edit_text.h"
#include "config/ui/controls/msg_info.h"
#include "framework/features/font_substitute.h"
#include "framework/jobheader/dokvis_client.h"
#include "framework/model/data_mgr.h"
#include "framework/util/devmode_emulation.h"
#include "framework/util/display_text.h"
#include "framework/util/spooler_info.h"
#include "platform/gdi/gdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/compstui.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/prsht.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// A null manager or a failed read counts as no match, so callers can't tell an unreadable feature
// from one with another value.
bool Is(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return data && SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

// The layout names that element; false for an unknown name.
bool HasElement(IDataMgr* data, const char* name) {
    // Only whether the lookup throws matters; the returned ID is dropped.
    try {
        data->GetLayoutTypeID(name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Pixels of 1000 dialog units of `page` across and down.
SIZE ThousandUnits(HWND page) {
    // Measuring 1000 units at once keeps the fraction that mapping one unit would round away. The
    // fallback stands for 1.5 pixels across and 1.625 down per unit, and it also keeps the divisor
    // of ToDialogUnits above zero.
    RECT rect{0, 0, 1000, 1000};
    if (!MapDialogRect(page, &rect) || rect.right <= 0 || rect.bottom <= 0) return {1500, 1625};
    return {rect.right, rect.bottom};
}

// Adding half the divisor rounds to the nearest unit: at 1500 pixels per 1000 units, 301 pixels
// give (301000 + 750) / 1500 = 201. The product is taken in 64 bits so that it cannot overflow,
// and perThousand must be positive.
int ToDialogUnits(int pixels, LONG perThousand) {
    return static_cast<int>((int64_t{pixels} * 1000 + perThousand / 2) / perThousand);
}

// Takes a position and a size but returns edges: right is mapped from x + cx, so callers subtract
// left to get the width back.
RECT DialogUnitsToPixels(HWND page, int x, int y, int cx, int cy) {
    RECT rect{x, y, x + cx, y + cy};
    MapDialogRect(page, &rect);
    return rect;
}

}  // namespace

// ---- the page subclasses ------------------------------------------------------------------------

void CTreeTabSubClass::ShowTabContextMenu() {
    // The help topic is optional: a lookup that returns false or throws leaves it empty and the
    // menu still opens. Without a page handle the subclassed window itself serves as the menu's
    // dialog.
    if (!data_) return;
    std::string topic;
    try {
        if (!data_->GetLayoutAttrID(topic, "*HelpTopic:", tabName_.c_str())) topic.clear();
    } catch (const std::exception&) {
        topic.clear();
    }
    CContextMenu menu(owner_, data_, page_ ? page_ : window_, "MN_AdvancedContextMenu", 1, topic);
    menu.Prepare();
    POINT cursor{};
    GetCursorPos(&cursor);
    menu.TrackAt(cursor);
}

// The button already exists when its control is made, so the window and ID are set here directly,
// and the same pair serves as the title's. AddButton calls Initialize only after this.
CButton_Advanced::CButton_Advanced(CSystemUIInfo* owner, IDataMgr* data, HWND page,
                                   std::string name, std::string tabName, HWND window, int id)
    : CButton(owner, data, page, std::move(name), std::move(tabName), 0) {
    window_ = window;
    controlId_ = id;
    titleWindow_ = window;
    titleId_ = id;
}

// PS and PCL go through the numbered routine; another PDLKind, or one that can't be read, takes
// the ordinary default of CButton.
void CButton_Advanced::ExecuteDefault() {
    if (Is(data_, "PDLKind", "PS") || Is(data_, "PDLKind", "PCL"))
        ExecuteDefaultFuncID1646();
    else
        CButton::ExecuteDefault();
}

// The buttons are made at once, so the page handle must already be valid here; with a null page
// AddButtons does nothing. CDspAdvanced::OnActivate therefore stores pageWindow_ before it creates
// this object.
CAdvancedTabSubClass::CAdvancedTabSubClass(CSystemUIInfo* owner, IDataMgr* data,
                                           std::string tabName, HWND page)
    : CTreeTabSubClass(owner, data, std::move(tabName), page) {
    AddButtons();
}

CAdvancedTabSubClass::~CAdvancedTabSubClass() {
    // Each control is released while its window still exists, and only then is the window
    // destroyed. Buttons that got no control are not in this map; as child windows they go with
    // the page.
    for (auto& [window, button] : buttons_) {
        button.reset();
        DestroyWindow(window);
    }
    buttons_.clear();
}

// Null for a window without a control, which is how WindowProc tells its own buttons from the
// page's other children.
CButton_Advanced* CAdvancedTabSubClass::ButtonOf(HWND window) const {
    auto it = buttons_.find(window);
    return it == buttons_.end() ? nullptr : it->second.get();
}

// Makes the window first and then, if the layout knows the name, a control that drives it. The
// result is null only when the window could not be created; a button without a layout element is
// still returned, but its commands go to the page's previous procedure.
HWND CAdvancedTabSubClass::AddButton(const char* name, const std::u16string& text, RECT rect,
                                     int id) {
    // For a child window the menu argument carries the control ID, hence the casts.
    HWND window = CreateWindowExW(
        WS_EX_NOPARENTNOTIFY, u"Button", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, page_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!window) return nullptr;
    // A new button starts with the system font, so it is given the page's font to match the other
    // controls.
    SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(page_, WM_GETFONT, 0, 0)),
                 FALSE);
    if (!data_ || !HasElement(data_, name)) return window;
    auto button =
        std::make_unique<CButton_Advanced>(owner_, data_, page_, name, tabName_, window, id);
    // A control whose Initialize fails is not refreshed but is still kept, so its commands still
    // reach it.
    if (button->Initialize()) button->UpdateDisplay();
    buttons_[window] = std::move(button);
    return window;
}

// Places the button row along the bottom edge. The client size is turned into dialog units,
// positions are worked out there and then mapped back to pixels, so the row follows the page's
// font. At 1500 per 1000 a client 450 pixels wide is 300 units, which puts the defaults button at
// 123 and the help button at 210.
void CAdvancedTabSubClass::AddButtons() {
    if (!page_) return;
    const SIZE perThousand = ThousandUnits(page_);
    RECT client{};
    GetClientRect(page_, &client);
    const int width = ToDialogUnits(client.right, perThousand.cx);
    const int top = ToDialogUnits(client.bottom, perThousand.cy) - kButtonRowHeight;
    // The buttons take the IDs after the highest of the page's children.
    std::vector<int> ids;
    for (HWND child = ::GetWindow(page_, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ids.push_back(GetDlgCtrlID(child));
    // Sorting brings the highest ID to the back: children 3, 1 and 7 give first = 8, and the three
    // buttons get 8, 9 and 10. A page without children starts at 1.
    std::sort(ids.begin(), ids.end());
    const int first = (ids.empty() ? 0 : ids.back()) + 1;

    std::u16string versions;
    if (data_ && data_->GetFeatureDisplayName("OpenVersions", versions))
        versions = SelectTextVariant(versions, "BTN_T007_Versions");
    else
        versions.clear();
    RECT rect = DialogUnitsToPixels(page_, 7, top, kButtonWidth, kButtonHeight);
    // Only the versions button grows with its text.
    if (HDC dc = GetDC(page_)) {
        // DrawTextW measures with the font selected into the DC, so the page's font has to go in
        // first; the old one is put back before the DC is released.
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(page_, WM_GETFONT, 0, 0)));
        RECT measured{0, 0, 0, 0};
        DrawTextW(dc, versions.c_str(), static_cast<int>(versions.size()), &measured,
                  DT_CALCRECT | DT_SINGLELINE);
        if (old) SelectObject(dc, old);
        ReleaseDC(page_, dc);
        // The width only grows: with a button of 120 pixels, a text of 150 widens it to 150 and a
        // text of 80 leaves it at 120.
        rect.right = rect.left + std::max(rect.right - rect.left, measured.right - measured.left);
    }
    AddButton("BTN_T007_Versions", versions, rect, first);
    HWND defaults = AddButton(
        "BTN_T007_Defaults", u"",
        DialogUnitsToPixels(page_, width - 177, top, kButtonWidth, kButtonHeight), first + 1);
    // This comes after AddButton because that call already runs the control's UpdateDisplay.
    // Without permission the button stays visible but can't be pressed.
    if (defaults && owner_ && !owner_->Permission()) EnableWindow(defaults, FALSE);
    AddButton("BTN_T007_Help", u"",
              DialogUnitsToPixels(page_, width - 90, top, kButtonWidth, kButtonHeight), first + 2);
}

LRESULT CAdvancedTabSubClass::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU) {
        // For this message wParam is the window that was clicked. A click on one of the subclass's
        // own windows is swallowed without opening the tab's menu.
        if (OwnsWindow(reinterpret_cast<HWND>(wParam))) return 1;
        ShowTabContextMenu();
        return 1;
    }
    if (message == WM_COMMAND) {
        auto* from = reinterpret_cast<HWND>(lParam);
        // lParam holds the control's window handle. It is null for menu and accelerator commands,
        // which find no button and pass on to the previous procedure.
        if (CButton_Advanced* button = ButtonOf(from)) {
            CMsgInfo info(message, wParam, lParam, window);
            const INT_PTR result = button->OnCommand(info);
            if (button->GetName() == "BTN_T007_Defaults") {
                // The page reloads every item, as when it becomes active.
                NMHDR header{};
                header.hwndFrom = window;
                header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
                header.code = PSN_SETACTIVE;
                // The notification goes straight to the previous procedure, so it does not run
                // through this WindowProc again. The button's own result, taken before the reload,
                // is still what the caller gets.
                CallPrevWndProc(window, WM_NOTIFY, header.idFrom,
                                reinterpret_cast<LPARAM>(&header));
            }
            return result;
        }
    }
    return CallPrevWndProc(window, message, wParam, lParam);
}

// This tab adds no buttons of its own, so a context menu request is answered wherever it was made
// and other messages pass through.
LRESULT CAdvancedConfigurationTabSubClass::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
    if (message == WM_CONTEXTMENU) {
        ShowTabContextMenu();
        return 1;
    }
    return CallPrevWndProc(window, message, wParam, lParam);
}

// ---- constraint handler and operators -----------------------------------------------------------

CCstHandler_Corvexa::CCstHandler_Corvexa(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr) {
    // The session is opened only to learn whether one can be had and is closed at once. The answer
    // is kept in dokvis_, so state queries don't have to open another.
    const uintptr_t session = InitializeDokvis(0);
    dokvis_ = session != 0;
    if (session) UnInitializeDokvis(session);
}

// Adds forced hiding on top of the wrapped handler: two features are hidden in every case, and
// UseDocumentMonitor when no session could be opened. A null name is compared as empty text but
// handed on unchanged.
LONG CCstHandler_Corvexa::GetFeatureConstraintState(const char* feature) {
    const std::string name = feature ? feature : "";
    if (name == "RESDLL" || name == "PageRegion") return kCstHide;
    if (name == "UseDocumentMonitor" && !dokvis_) return kCstHide;
    return CCstHandler_Override::GetFeatureConstraintState(feature);
}

// The value stands on the left of the operator, although the limit comes first in the arguments:
// ("<=", 10, 8) asks whether 8 <= 10 and is true. An unknown operator sets no limit and gives
// true.
bool CompareByOperator(const std::string& op, LONG limit, LONG value) {
    if (op == "<=") return value <= limit;
    if (op == ">=") return value >= limit;
    if (op == "<") return value < limit;
    if (op == ">") return value > limit;
    return true;
}

// ---- the advanced tab ---------------------------------------------------------------------------

namespace {

constexpr ULONG_PTR kDocumentOptionIcon = 64066;
constexpr UINT kCopiesUnitString = 8235;

}  // namespace

bool CDspAdvanced::InitTab() {
    ++inits_;
    // The new handler wraps the one the data manager returns. handler_ owns it and
    // SetConstraintHandler is given only a raw pointer, so it must live as long as the tab uses
    // it. It is installed before the base builds the items.
    handler_ = std::make_unique<CCstHandler_Corvexa>(data_->GetCstHandler(), data_);
    SetConstraintHandler(handler_.get());
    // The unit is known before the items are made, so that "Copies" shows it.
    if (!data_->LoadDefaultString(kCopiesUnitString, text_)) text_.clear();
    return CDspTreeTab::InitTab();
}

POPTTYPE CDspAdvanced::CreateRangeOptType(const std::string& feature) {
    POPTTYPE type = CDspTreeTab::CreateRangeOptType(feature);
    // The row points into text_ instead of holding a copy, so text_ must not be changed or
    // reassigned while the rows are in use.
    if (type && feature == "Copies" && type->pOptParam) type->pOptParam[0].pData = text_.data();
    return type;
}

// The row count taken before the base call is the index of the first row it adds. The base may
// succeed without adding one, so the index is checked before use.
bool CDspAdvanced::AddOptItem(const std::string& element, bool force) {
    const size_t before = items_.size();
    if (!CDspTreeTab::AddOptItem(element, force)) return false;
    if (element == "ND_T007_DocumentOption" && before < items_.size())
        items_[before].Sel = static_cast<LONG_PTR>(kDocumentOptionIcon);
    if (element == kDetailNode) {
        // Once the detail node is in, the features that the tree has not placed are collected and
        // added as its rows.
        std::vector<std::string> unplaced;
        CollectTreeFeatures(unplaced);
        AddDetailItems(unplaced);
    }
    return true;
}

// Null means that the option has no dialog, and callers then skip opening one.
const char* CDspAdvanced::OffsetStackingDialog(const std::string& option) {
    if (option == "OffsetPerPage") return "DLG_D043_SpecifyPage";
    if (option == "OffsetPerCollate") return "DLG_D044_SpecifyCollate";
    return nullptr;
}

// Applies only to non-PS output and to pages opened by a document caller. InputBin becomes Auto
// when the source follows the form and tray selection is left to the application; either condition
// alone changes nothing.
void CDspAdvanced::ApplyTrayRule(HWND page) {
    if (Is(data_, "PDLKind", "PS") || !owner_ || owner_->GetCallerKind(page) != kCallerDocument)
        return;
    if (Is(data_, "DefaultSource", "FormSource") &&
        Is(data_, "PaperTraySelectionMethod", "Application"))
        data_->SetOption("InputBin", "Auto");
}

LONG CDspAdvanced::OnItemValueChanged(PCPSUICBPARAM param) {
    OPTITEM* item = param ? param->pCurItem : nullptr;
    CTreeItemInfo* info = item ? InfoOf(*item) : nullptr;
    // The feature name is copied out before the base call, so nothing after it relies on the row
    // or its info. With a null param the name stays empty, and neither branch below touches param.
    const std::string feature = info ? info->feature : std::string();
    CDspTreeTab::OnItemValueChanged(param);
    if (feature == "OffsetStacking") {
        std::string option;
        // The base has already handled the change, so the option read here is the newly chosen one
        // and decides which dialog opens.
        const char* dialog =
            SUCCEEDED(data_->GetOption(feature, option)) ? OffsetStackingDialog(option) : nullptr;
        if (dialog && OpenDialogByName(dialog, param->hDlg) == IDCANCEL) {
            // Cancel takes the choice back.
            std::vector<std::string> options;
            data_->GetOptionNames(feature, options, 0);
            // OldSel is used as an index into the feature's option names: 1 restores options[1]. A
            // value outside the list restores nothing, but the rows are refreshed either way.
            if (param->OldSel >= 0 && static_cast<size_t>(param->OldSel) < options.size())
                data_->SetOption(feature, options[static_cast<size_t>(param->OldSel)]);
            RefreshItems();
        }
    } else if (feature == "PaperTraySelectionMethod") {
        ApplyTrayRule(param->hDlg);
        RefreshItems();
    }
    return CPSUICB_ACTION_REINIT_ITEMS;
}

// Lets the user open the dialog of the stacking option already chosen, without choosing the option
// again.
LONG CDspAdvanced::OnExtPush(PCPSUICBPARAM param) {
    OPTITEM* item = param ? param->pCurItem : nullptr;
    CTreeItemInfo* info = item ? InfoOf(*item) : nullptr;
    std::string option;
    if (info && info->feature == "OffsetStacking" &&
        SUCCEEDED(data_->GetOption(info->feature, option)))
        if (const char* dialog = OffsetStackingDialog(option);
            dialog && OpenDialogByName(dialog, param->hDlg) == IDOK) {
            // The property sheet is the page's parent; this message tells it that the page has
            // changes, which enables its Apply button.
            SendMessageW(GetParent(param->hDlg), PSM_CHANGED, reinterpret_cast<WPARAM>(param->hDlg),
                         0);
            return CPSUICB_ACTION_NONE;
        }
    return CDspTreeTab::OnExtPush(param);
}

LONG CDspAdvanced::OnActivate(PCPSUICBPARAM param) {
    if (!param) return CPSUICB_ACTION_NONE;
    // Stored first because CreateTabSubClass passes it on as the parent of the button row.
    pageWindow_ = param->hDlg;
    tree_ = FindWindowExW(param->hDlg, nullptr, u"SysTreeView32", nullptr);
    if (tree_) {
        SetupTreeView(tree_);
        RECT client{}, rect{};
        GetClientRect(param->hDlg, &client);
        GetWindowRect(tree_, &rect);
        // The window rectangle is in screen coordinates; mapping its two corners makes it relative
        // to the page, as MoveWindow needs for a child.
        MapWindowPoints(nullptr, param->hDlg, reinterpret_cast<POINT*>(&rect), 2);
        // Room for the button row below the tree.
        RECT row{0, 0, 0, CAdvancedTabSubClass::kButtonRowHeight};
        MapDialogRect(param->hDlg, &row);
        // The left and top margins are repeated at the right and bottom. With left and top 10, a
        // client of 400 by 500 and a row of 30, the tree becomes 380 by 450. Only the unchanged
        // left and top of the old rectangle are used, so a repeated activation gives the same
        // size.
        MoveWindow(tree_, rect.left, rect.top, client.right - 2 * rect.left,
                   client.bottom - 2 * rect.top - row.bottom, TRUE);
    }
    // Made on the first activation only; later ones keep the subclass and its buttons.
    if (!tabSubClass_) {
        SetTabSubClass(CreateTabSubClass());
        if (tabSubClass_) tabSubClass_->Attach(param->hDlg);
    }
    const bool changed = RefreshItems();
    if (changed && tree_ && Is(data_, "pfsst_DevicePF", "Brillen")) {
        // Selected again once the refreshed rows are up.
        const LRESULT selected = SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0);
        SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, 0);
        // Posted rather than sent, so it is handled only after this callback has returned.
        // Clearing the selection first makes the later message a real change of selection.
        PostMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, selected);
    }
    return changed ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

LONG CDspAdvanced::UpdateActionButtonText(PCPSUICBPARAM param) {
    OPTITEM* item = param ? param->pCurItem : nullptr;
    CTreeItemInfo* info = item ? InfoOf(*item) : nullptr;
    HWND button = param ? FindWindowExW(param->hDlg, nullptr, u"Button", nullptr) : nullptr;
    // Attached once, on the first call that finds the button; the caption is cleared each time so
    // that no earlier row's text remains.
    if (button && !buttonSubClass_.GetWindow()) buttonSubClass_.Attach(button);
    buttonSubClass_.SetCaption(u"");
    // Rows that are not push buttons leave the action button blank. A null param also ends here,
    // so the code below can rely on param, item and info.
    if (!info || !item->pOptType || item->pOptType->Type != TVOT_PUSHBUTTON) {
        if (button) SetWindowTextW(button, u"");
        return CPSUICB_ACTION_NONE;
    }
    static constexpr const char* kSetupActions[] = {
        "OpenMargins",       "OpenMarginShift",         "OpenVeritagSettings",
        "OpenTabStockSetup", "OpenTabStockSetupMargin", "OpenSpecifyFont",
        "OpenOutputOption",  "OpenSeparatorsCovers"};
    std::u16string text = info->displayName;
    // These features share one general setup caption in place of their own names; if that text
    // can't be read, the row's display name is used.
    if (std::find(std::begin(kSetupActions), std::end(kSetupActions), info->feature) !=
        std::end(kSetupActions)) {
        if (!data_->GetFeatureDisplayName("ActSetup", text)) text = info->displayName;
        buttonSubClass_.SetCaption(text);
        if (button) SetWindowTextW(button, text.c_str());
        return CPSUICB_ACTION_NONE;
    }
    buttonSubClass_.SetCaption(text);
    if (button) SetWindowTextW(button, text.c_str());
    // Help keeps the caption just set and skips the base; the remaining push buttons go on to it.
    if (info->feature == "Help") return CPSUICB_ACTION_NONE;
    return CDspTreeTab::UpdateActionButtonText(param);
}

std::unique_ptr<CSubClassBase> CDspAdvanced::CreateTabSubClass() {
    return std::make_unique<CAdvancedTabSubClass>(owner_, data_, name_, pageWindow_);
}

}  // namespace Qzpf

// ---- the advanced configuration tab -------------------------------------------------------------

namespace Qzpf {
namespace {

// Settings of the account control that Defaults leaves as they are.
constexpr const char* kKeptByDefaults[] = {"CACMode", "CACVisible", "CACPassword", "CACPasswordUI",
                                           "CACPasswordInfo"};

bool IsKeptByDefaults(const std::string& feature) {
    return std::find(std::begin(kKeptByDefaults), std::end(kKeptByDefaults), feature) !=
           std::end(kKeptByDefaults);
}

}  // namespace

bool CDspAdvancedConfiguration::InitTab() {
    // The unit texts, the emulation switch and the font substitution are all prepared before
    // CDspTreeTab::InitTab, because the overrides it reaches read them while rows are made. The
    // cached lists are emptied so that a second initialisation does not mix in old fonts or row
    // indexes.
    ++inits_;
    units_.clear();
    substitutes_.clear();
    trueTypeFonts_.clear();
    fontRows_.clear();
    HANDLE printer = owner_ ? owner_->Printer() : nullptr;
    // The DEVMODE-emulation definition of the driver's ".cfg" file.
    bool emulation = false;
    if (printer) {
        const std::u16string cfg = FindDependentFileByExtension(printer, u".cfg");
        // The switch is True only if there is a printer, its .cfg file is found and the header
        // word is 1; anything else gives False.
        if (!cfg.empty()) emulation = CDevmodeEmulation(cfg.c_str(), 1).GetHeaderWord() == 1;
    }
    data_->SetOption("DevmodeEmulationDisplaySwitch", emulation ? "True" : "False");
    const struct {
        UINT id;
        const char* features[2];
    } units[] = {{35230, {"UsedPSMemory", nullptr}},
                 {35231, {"JobTimeOut", "WaitTimeOut"}},
                 {35232, {"MinFontSizeAsOutline", "MaxFontSizeAsBitmap"}}};
    for (const auto& unit : units) {
        std::u16string text;
        // A text that can't be loaded leaves its features out of units_, and their rows keep what
        // the base set.
        if (!data_->LoadDefaultString(unit.id, text)) continue;
        for (const char* feature : unit.features)
            if (feature) units_[feature] = text;
    }
    fontSubstitute_ = CreateFontSubstitute(data_, printer);
    if (fontSubstitute_) fontSubstitute_->Load();
    const bool built = CDspTreeTab::InitTab();
    // The caption names the printer: the layout's text is only a format
    // when its placeholders are what one printer name fills.
    if (owner_) tabName_ = FormatWide(tabName_, {owner_->PrinterName()}, 256);
    return built;
}

POPTTYPE CDspAdvancedConfiguration::CreateRangeOptType(const std::string& feature) {
    POPTTYPE type = CDspTreeTab::CreateRangeOptType(feature);
    auto unit = units_.find(feature);
    if (type && type->pOptParam && unit != units_.end())
        type->pOptParam[0].pData = unit->second.data();
    return type;
}

bool CDspAdvancedConfiguration::AddOptItem(const std::string& element, bool force) {
    const size_t at = items_.size();
    if (!CDspTreeTab::AddOptItem(element, force)) return false;
    if (element == "ND_T008_TrueTypeFontTable" && at < items_.size()) {
        // The node starts folded. Its font rows are appended straight after it, since the order
        // and level of the rows are what place them beneath it.
        items_[at].Flags |= OPTIF_COLLAPSE;
        AddFontItems();
    }
    return true;
}

POPTTYPE CDspAdvancedConfiguration::CreateFontListOptType() {
    // The choices are loaded once and shared: each font row gets its own parameter array, but all
    // point to the same strings. Changing substitutes_ later would leave those pointers dangling.
    if (substitutes_.empty() && fontSubstitute_)
        fontSubstitute_->GetSubstituteChoices(substitutes_);
    std::vector<OPTPARAM>& params = params_.emplace_back(substitutes_.size());
    for (size_t i = 0; i < substitutes_.size(); ++i) {
        params[i].cbSize = sizeof(OPTPARAM);
        params[i].pData = substitutes_[i].data();
    }
    return MakeComboOptType(params);
}

// Gives the position of the font's substitute in substitutes_, so the third entry gives 2. A
// failed lookup or a substitute that is not listed gives 0, the choice without substitution.
LONG_PTR CDspAdvancedConfiguration::SubstituteIndex(const std::u16string& font) {
    std::u16string choice;
    if (!fontSubstitute_ || FAILED(fontSubstitute_->GetSubstitution(font, choice))) return 0;
    auto it = std::find(substitutes_.begin(), substitutes_.end(), choice);
    return it == substitutes_.end() ? 0 : it - substitutes_.begin();
}

void CDspAdvancedConfiguration::AddFontItems() {
    if (trueTypeFonts_.empty() && fontSubstitute_)
        fontSubstitute_->GetTrueTypeFonts(trueTypeFonts_);
    int level = 0;
    try {
        // The layout's level is lowered by one and later held at 0 or above: 2 becomes 1, and 0
        // would be -1 but ends as 0.
        level = data_->GetLayoutLevel("ND_T008_TrueTypeFontTable") - 1;
    } catch (const std::exception&) {
        level = 0;
    }
    for (const std::u16string& font : trueTypeFonts_) {
        // The row's name points into this stored copy, so texts_ has to keep it for as long as the
        // row lives.
        std::u16string& name = texts_.emplace_back(font);
        OPTITEM item{};
        item.cbSize = sizeof item;
        item.Level = static_cast<BYTE>(std::max(0, level));
        item.Flags = OPTIF_CALLBACK;
        item.UserItemID = static_cast<BYTE>(kFontRow);
        item.pName = name.data();
        // Must come before SubstituteIndex: the first call fills substitutes_, and an index looked
        // up in an empty list would be 0.
        item.pOptType = CreateFontListOptType();
        item.Sel = SubstituteIndex(font);
        // The current row count is the index the row is about to get, so it is recorded before
        // AppendItem. Applying and resetting find the font's row through it.
        fontRows_[items_.size()] = font;
        AppendItem(item);
    }
}

LONG CDspAdvancedConfiguration::OnItemValueChanged(PCPSUICBPARAM param) {
    OPTITEM* item = param ? param->pCurItem : nullptr;
    if (!item) return CPSUICB_ACTION_NONE;
    // Font rows don't stand for a feature; their choice stays in the row until OnApplyNow writes
    // it.
    if (item->UserItemID == kFontRow) return CPSUICB_ACTION_NONE;
    CTreeItemInfo* info = InfoOf(*item);
    if (info && info->feature == "UsedPSMemory")
        data_->SetOption(info->feature, std::to_string(item->Sel));
    return CDspTreeTab::OnItemValueChanged(param);
}

LONG CDspAdvancedConfiguration::OnApplyNow(PCPSUICBPARAM param) {
    if (fontSubstitute_) {
        for (const auto& [index, font] : fontRows_) {
            if (index >= items_.size()) continue;
            const OPTITEM& item = items_[index];
            // Only rows the user has changed at least once are written; the other fonts keep their
            // stored substitution.
            if (!(item.Flags & OPTIF_CHANGEONCE)) continue;
            // The first choice is no substitution.
            const size_t choice = item.Sel > 0 ? static_cast<size_t>(item.Sel) : 0;
            fontSubstitute_->SetSubstitution(
                font, choice > 0 && choice < substitutes_.size() ? substitutes_[choice] : u"");
        }
        // Saved once after all rows are written, and before the base applies the ordinary
        // features.
        fontSubstitute_->Save();
    }
    return CDspTreeTab::OnApplyNow(param);
}

LONG CDspAdvancedConfiguration::ResetToDefaults() {
    if (fontSubstitute_) {
        fontSubstitute_->ResetToDefaults();
        // Loaded again after the reset, so that SubstituteIndex below finds the default
        // substitutions.
        fontSubstitute_->Load();
        for (const auto& [index, font] : fontRows_) {
            if (index >= items_.size()) continue;
            items_[index].Sel = SubstituteIndex(font);
            // The flag marks the row as changed from code, so that the page redraws it.
            items_[index].Flags |= OPTIF_CHANGED;
        }
    }
    // Sets a feature to its first DefaultOption value. Features without a name, without a default
    // or kept by Defaults are left alone.
    auto reset = [&](const std::string& feature) {
        if (feature.empty() || IsKeptByDefaults(feature)) return;
        std::vector<std::string> values;
        if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "DefaultOption", values)) &&
            !values.empty())
            data_->SetOption(feature, values.front());
    };
    for (const OPTITEM& item : items_) {
        CTreeItemInfo* info = item.UserItemID == kFontRow ? nullptr : InfoOf(item);
        if (!info) continue;
        reset(info->feature);
        // A row with an extra check box or button carries a second feature, which is reset along
        // with the first.
        if (item.pExtChkBox || item.pExtPush) reset(info->subFeature);
    }
    RefreshItems();
    return CPSUICB_ACTION_REINIT_ITEMS;
}

DWORD CDspAdvancedConfiguration::GetLockedItemFlags(const std::string& feature, LONG action,
                                                    BYTE type) {
    // Settings kept outside the printer's description stay the user's.
    std::vector<std::string> kind;
    // Features of the EXTERNAL data type get no lock flags for actions below 8. Other features,
    // higher actions and failed reads are decided by the base.
    if (action < 8 && !feature.empty() &&
        SUCCEEDED(data_->GetFeatureAttributeValues(feature, "*OEMDataType:", kind)) &&
        !kind.empty() && kind.front() == "EXTERNAL")
        return 0;
    return CDspTreeTab::GetLockedItemFlags(feature, action, type);
}

std::unique_ptr<CSubClassBase> CDspAdvancedConfiguration::CreateTabSubClass() {
    return std::make_unique<CAdvancedConfigurationTabSubClass>(owner_, data_, name_, nullptr);
}

}  // namespace Qzpf
