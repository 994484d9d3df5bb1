// Popup menus built from the layout: a menu element lists item and separator
// elements. Every entry is a control bound to its feature; it owns a range of
// command IDs (from its first up to, not including, its next) and the menu
// item records it contributes to the popup menu.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"
#include "platform/user/menu.h"

namespace Qzpf {

class CMenuEntry : public CCtrlBase {
  public:
    CMenuEntry(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
               WORD firstCommandId);

    // Fills the entry's records (and a menu's child entries); once, after
    // construction.
    virtual void Prepare();
    virtual WORD GetNextCommandID() const { return nextCommandId_; }
    // Inserts the entry's records at the end of the popup menu.
    virtual void AppendTo(HMENU menu);
    // True when the entry owns the command ID (and acted on it).
    virtual bool OnMenuCommand(WORD commandId);
    virtual void AddItem(UINT mask, UINT type, UINT state, LPCWSTR text);
    virtual UINT StateToMenuFlags(int state) const;
    // Pads the first record's text with blanks so that the menu is about as
    // wide as `width` pixels; false for an entry without records.
    virtual bool PadToWidth(HWND window, int width);
    virtual void BuildItems() {}

    WORD GetFirstCommandID() const { return firstCommandId_; }
    const std::vector<MENUITEMINFOW>& GetItems() const { return items_; }

  protected:
    // The state the entry is drawn in: the control's state when its element
    // names a feature, else its binding's (a menu that only has a caption).
    int DisplayState();
    bool OwnsCommand(WORD commandId) const {
        return commandId >= firstCommandId_ && commandId < nextCommandId_;
    }
    // Texts the records point to, kept while the menu lives.
    LPCWSTR KeepText(std::u16string text);

    WORD firstCommandId_;
    WORD nextCommandId_;
    std::vector<MENUITEMINFOW> items_;
    std::list<std::u16string> texts_;
    std::u16string paddedCaption_;
};

// A popup menu or submenu: owns its child entries.
class CMenu : public CMenuEntry {
  public:
    using CMenuEntry::CMenuEntry;

    void Prepare() override;
    void BuildItems() override;
    void AppendTo(HMENU menu) override;
    bool OnMenuCommand(WORD commandId) override;
    virtual void BuildEntries();
    virtual void DeleteEntries();
    virtual std::u16string GetCaption();
    virtual const std::vector<std::unique_ptr<CMenuEntry>>& GetEntries() const { return entries_; }
    virtual void AddEntry(std::unique_ptr<CMenuEntry> entry);
    // Shows the entries as a popup menu at `point` (screen coordinates) and
    // runs the chosen command; true when an entry handled it.
    virtual bool TrackAt(POINT point);
    // Shows the menu below `window`; a menu without a caption is padded to
    // the window's width.
    virtual bool TrackBelow(HWND window);

  protected:
    std::vector<std::unique_ptr<CMenuEntry>> entries_;
    std::u16string caption_;
};

// One item that runs its feature's "*Action:".
class CMenuAction : public CMenuEntry {
  public:
    using CMenuEntry::CMenuEntry;
    void BuildItems() override;
    // Opens the dialog of an "OpenDialog" action.
    bool OnMenuCommand(WORD commandId) override;
    virtual std::u16string GetItemText() { return itemText_; }
    virtual UINT GetMenuFlags() { return StateToMenuFlags(DisplayState()); }

  protected:
    std::u16string itemText_;
};

// The version-information item: runs its feature's action like any action
// item; its text gets no "..." mark.
class CMenuAction_OpenVersions : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    void BuildItems() override;
};

class CMenuSeparator : public CMenuEntry {
  public:
    using CMenuEntry::CMenuEntry;
    void BuildItems() override;
};

// One item per shown option of the feature; the current one checked.
class CMenuItems : public CMenuEntry {
  public:
    using CMenuEntry::CMenuEntry;
    void BuildItems() override;
    // Picks the option through the constraint engine and runs its action.
    bool OnMenuCommand(WORD commandId) override;
    virtual std::u16string GetOptionItemText(int option);
    virtual bool HasSeparatorAfter(int) { return false; }
    // The shown position a command ID stands for.
    virtual int IndexFromCommandID(WORD commandId) const { return commandId - firstCommandId_; }
};

}  // namespace Qzpf
