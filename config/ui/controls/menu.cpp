/*
 * Turns layout elements into Win32 popup menus and routes the chosen command back to the entry
 * that produced it. Preparing an entry fills its item records and advances its next command ID;
 * showing a menu inserts those records into a new popup. A menu numbers its children one after
 * another from its own counter, so the ranges of siblings do not overlap and the menu's range
 * spans them. A chosen ID is offered to the entries in turn until one claims it. Records hold
 * plain pointers to their text, so the strings must outlive them.
 */
#include "config/ui/controls/menu.h"

#include <list>

#include "config/core/prop_sheet.h"
#include "config/ui/creation/ctrl_creator.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr UINT kItemMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;  // 19
constexpr UINT kSubMenuMask = kItemMask | MIIM_SUBMENU;       // 23

}  // namespace

// ---- CMenuEntry -------------------------------------------------------------------------------

CMenuEntry::CMenuEntry(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                       WORD firstCommandId)
    : CCtrlBase(owner, data, dialog, std::move(name), 0),
      firstCommandId_(firstCommandId),
      nextCommandId_(firstCommandId) {
    CCtrlBase::Initialize(nullptr);
    CCtrlBase::GetUpdateFlags();
    if (CDspInfo* info = GetDspInfo()) info->ReadValue();
}

void CMenuEntry::Prepare() {
    BuildItems();
}

int CMenuEntry::DisplayState() {
    std::string feature;
    if (data_->GetLayoutFeature(name_.c_str(), feature)) return GetState();
    return GetFeatureState();
}

// A list does not move its nodes, so pointers given out earlier stay valid as texts are added; a
// vector could relocate short strings together with their characters.
LPCWSTR CMenuEntry::KeepText(std::u16string text) {
    texts_.push_back(std::move(text));
    return texts_.back().c_str();
}

// Each record takes the next command ID, separators included, so record i of an entry has the ID
// first + i. The text pointer is stored as it is, without a copy.
void CMenuEntry::AddItem(UINT mask, UINT type, UINT state, LPCWSTR text) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = mask;
    item.fType = type;
    item.fState = state;
    item.wID = nextCommandId_++;
    item.dwTypeData = const_cast<LPWSTR>(text);
    items_.push_back(item);
}

UINT CMenuEntry::StateToMenuFlags(int state) const {
    if (state == kStateGreyed) return MFS_GRAYED;
    if (state == kStateChecked) return MFS_CHECKED;
    return 0;
}

void CMenuEntry::AppendTo(HMENU menu) {
    for (const MENUITEMINFOW& item : items_)
        InsertMenuItemW(menu, static_cast<UINT>(-1), TRUE, &item);
}

bool CMenuEntry::OnMenuCommand(WORD commandId) {
    return OwnsCommand(commandId);
}

// Measures the first text in the menu font and appends as many blanks as fit. With width 200 and a
// check mark 15 wide, 125 pixels are available; a 65-pixel text and 4-pixel blanks give (125 - 65)
// / 4 = 15 blanks. Without a device context it still returns true, so TrackBelow tries no further
// entry.
bool CMenuEntry::PadToWidth(HWND, int width) {
    if (items_.empty()) return false;
    HWND dialog = GetDialog();
    HDC dc = GetWindowDC(dialog);
    if (!dc) return true;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
        (font = CreateFontIndirectW(&metrics.lfMenuFont)))
        old = SelectObject(dc, font);
    const LPCWSTR first = items_.front().dwTypeData;
    paddedCaption_ = first ? std::u16string(first) : std::u16string();
    RECT blank{0, 0, 0, 0}, text{0, 0, 0, 0};
    DrawTextW(dc, u" ", 1, &blank, DT_CALCRECT);
    DrawTextW(dc, paddedCaption_.c_str(), static_cast<int>(paddedCaption_.size()), &text,
              DT_CALCRECT);
    const int available = width - 5 * GetSystemMetrics(SM_CXMENUCHECK);
    const int textWidth = text.right - text.left, blankWidth = blank.right - blank.left;
    if (textWidth <= available && blankWidth > 0) {
        paddedCaption_.append(static_cast<size_t>((available - textWidth) / blankWidth), u' ');
        items_.front().dwTypeData = paddedCaption_.data();
    }
    // A font must not be deleted while it is selected, so the old one goes back first.
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    ReleaseDC(dialog, dc);
    return true;
}

// ---- CMenu ------------------------------------------------------------------------------------

void CMenu::Prepare() {
    if (DisplayState() == kStateHidden) return;
    // The caption record comes first and takes the menu's first ID: a menu starting at 100 numbers
    // its children from 101.
    BuildItems();
    BuildEntries();
}

std::u16string CMenu::GetCaption() {
    std::string feature;
    if (data_->GetLayoutFeature(name_.c_str(), feature))
        return RemoveMnemonics(SelectVariant(GetFeatureDisplayName()));
    std::u16string dlls, text;
    UINT id = 0;
    if (!data_->GetLayoutResource(name_.c_str(), "Name", dlls, id) ||
        !data_->LoadResourceString(dlls, id, text))
        return {};
    return RemoveMnemonics(SelectVariant(text));
}

void CMenu::BuildItems() {
    caption_ = GetCaption();
    AddItem(kSubMenuMask, MFT_STRING, StateToMenuFlags(DisplayState()), caption_.c_str());
}

// A separator is kept only after an entry that took IDs, which drops leading and doubled ones. For
// separator, A, separator, separator, B with one record each and the counter at 101, A gets 101,
// one separator gets 102 and B gets 103.
void CMenu::BuildEntries() {
    std::list<std::string> children;
    if (!data_->EnumLayout(name_.c_str(), children, true)) return;
    CCtrCreator creator(owner_, data_);
    bool separatorAllowed = false;
    WORD beforeLastSeparator = nextCommandId_;
    for (const std::string& child : children) {
        const int type = data_->GetLayoutTypeID(child.c_str());
        const bool separator = type == kLayoutMenuSeparator;
        if (separator && !separatorAllowed) continue;
        const WORD before = nextCommandId_;
        std::unique_ptr<CMenuEntry> entry =
            creator.CreateMenuEntry(dialog_, type, child, nextCommandId_);
        if (!entry) continue;
        if (separator) {
            separatorAllowed = false;
            beforeLastSeparator = before;
        } else if (entry->GetNextCommandID() != entry->GetFirstCommandID()) {
            separatorAllowed = true;
        }
        // The end of this child's range is the start of the next one's, so the creator has to
        // return an entry whose records are already built.
        nextCommandId_ = entry->GetNextCommandID();
        AddEntry(std::move(entry));
    }
    // No separator at the end.
    if (!entries_.empty() && dynamic_cast<CMenuSeparator*>(entries_.back().get())) {
        entries_.pop_back();
        // Gives the removed separator's ID back: after A at 101 and a separator at 102, the
        // counter returns from 103 to 102.
        nextCommandId_ = beforeLastSeparator;
    }
}

void CMenu::AddEntry(std::unique_ptr<CMenuEntry> entry) {
    if (entry) entries_.push_back(std::move(entry));
}

void CMenu::DeleteEntries() {
    entries_.clear();
}

void CMenu::AppendTo(HMENU menu) {
    if (items_.empty()) {
        for (const auto& entry : entries_) entry->AppendTo(menu);
        return;
    }
    HMENU popup = CreatePopupMenu();
    for (const auto& entry : entries_) entry->AppendTo(popup);
    // The popup handle goes into a copy, because the popup is destroyed with its parent menu while
    // the stored record lives on.
    MENUITEMINFOW item = items_.front();
    item.hSubMenu = popup;
    InsertMenuItemW(menu, static_cast<UINT>(-1), TRUE, &item);
}

bool CMenu::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    for (const auto& entry : entries_)
        if (entry->OnMenuCommand(commandId)) return true;
    return false;
}

bool CMenu::TrackAt(POINT point) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return false;
    for (const auto& entry : entries_) entry->AppendTo(popup);
    // TPM_RETURNCMD makes the call return the chosen ID instead of posting WM_COMMAND; 0 means
    // that nothing was picked.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, point.x, point.y, 0, dialog_, nullptr));
    bool handled = false;
    if (chosen != 0 && chosen <= 0xFFFF) {
        for (const auto& entry : entries_)
            if (entry->OnMenuCommand(static_cast<WORD>(chosen))) {
                handled = true;
                break;
            }
    }
    // Also destroys the submenus that AppendTo attached.
    DestroyMenu(popup);
    return handled;
}

bool CMenu::TrackBelow(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // Padding has to come before TrackAt, which inserts the records into the popup. The loop ends
    // at the first entry that has records.
    if (caption_.empty())
        for (const auto& entry : entries_)
            if (entry->PadToWidth(window, rect.right - rect.left)) break;
    return TrackAt({rect.left, rect.bottom});
}

// ---- Items ------------------------------------------------------------------------------------

void CMenuAction::BuildItems() {
    if (HasDialogOrMenuAction()) SetTextID(4);
    itemText_ = BuildDisplayText();
    AddItem(kItemMask, MFT_STRING, GetMenuFlags(), itemText_.c_str());
}

// Claims an ID in its range even when there is no dialog to open, so that the menu stops
// searching.
bool CMenuAction::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    std::vector<std::string> values;
    if (SUCCEEDED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Action:", values)) &&
        values.size() > 1 && values[0] == "OpenDialog")
        OpenDialog(values[1]);
    return true;
}

void CMenuAction_OpenVersions::BuildItems() {
    SetTextID(0);
    itemText_ = BuildDisplayText();
    AddItem(kItemMask, MFT_STRING, GetMenuFlags(), itemText_.c_str());
}

void CMenuSeparator::BuildItems() {
    AddItem(kItemMask, MFT_SEPARATOR, 0, nullptr);
}

std::u16string CMenuItems::GetOptionItemText(int option) {
    CDspInfo* info = GetDspInfo();
    return info ? SelectVariant(info->GetOptionText(option)) : std::u16string();
}

bool CMenuItems::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    CDspInfo* info = GetDspInfo();
    if (!info) return true;
    const int shown = IndexFromCommandID(commandId);
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    CCstMessageCreator creator(data_, dlls, dialog_);
    info->ChangeSelection(&creator, shown);
    // The value is read back after the change, so the option's action runs only if that option
    // really became current.
    info->ReadValue();
    const int option = info->ShownToIndex(shown);
    if (option == info->GetCurrentIndex()) OnSelectAction(option);
    return true;
}

void CMenuItems::BuildItems() {
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    const bool greyed = DisplayState() == kStateGreyed;
    const bool permitted = !owner_ || owner_->Permission();
    for (int i = 0; i < info->GetOptionCount(); ++i) {
        // Hidden options get no record, so IDs count shown options: with option 1 hidden, first +
        // 1 stands for option 2, and OnMenuCommand has to convert through ShownToIndex.
        if (info->GetOptionState(i) == kStateHidden) continue;
        int state = info->GetOptionState(i);
        if (i == info->GetCurrentIndex())
            state = kStateChecked;
        else if (!permitted)
            state = kStateGreyed;
        UINT flags = StateToMenuFlags(state);
        if (greyed) flags |= MFS_GRAYED;
        AddItem(kItemMask, MFT_STRING, flags, KeepText(GetOptionItemText(i)));
        // A separator takes an ID too: one after shown position 0 moves position 1 to first + 2,
        // so a class that returns true here must also override IndexFromCommandID.
        if (HasSeparatorAfter(i)) AddItem(kItemMask, MFT_SEPARATOR, 0, nullptr);
    }
}

}  // namespace Qzpf
