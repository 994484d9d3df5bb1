// The buttons and pictures around the special-pages list (covers, inserts and
// exception pages) on the special-pages tab and dialog: add, edit, delete,
// delete all, move up and down, undo and help. They act on the process-wide
// list of special pages, which they look up each time they need it, and
// record what they did in it so that undo can take it back.
#pragma once

#include <functional>
#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_picture.h"

namespace Qzpf {

// What the controls ask of the list of special pages. Element kinds: 1 and
// 2 covers, 3 insert, 4 exception, 5 no selection or mixed kinds.
class ISpecialPagesList {
  public:
    // The last actions the list records (undo works from them).
    enum Action : LONG {
        kNone = 0,
        kAddCovers = 1,
        kAddInserts = 2,
        kAddExceptions = 3,
        kEdit = 4,
        kDelete = 5,
        kDeleteAll = 6,
        kUndo = 7,
        kMove = 8
    };
    virtual ~ISpecialPagesList() = default;
    // The add/edit dialog open: 1 covers, 2 inserts, 3 exceptions, 4 edit, 0 none.
    virtual LONG GetLastAction() = 0;
    virtual void SetLastAction(LONG action) = 0;
    virtual void SetOpenDialogKind(LONG kind) = 0;
    virtual bool DeleteSelected(IDataMgr* data) = 0;
    virtual bool DeleteAll(IDataMgr* data) = 0;
    virtual bool Undo(IDataMgr* data) = 0;
    virtual bool MoveSelectedUp() = 0;
    virtual bool MoveSelectedDown() = 0;
    virtual bool CanEdit() = 0;
    virtual bool CanMoveUp(IDataMgr* data) = 0;
    virtual bool CanMoveDown(IDataMgr* data) = 0;
    virtual bool CanUndo(IDataMgr* data) = 0;
    virtual bool HasSelection() = 0;
    virtual bool HasElements() = 0;
    virtual bool CanAddInserts() = 0;
    virtual bool CanAddExceptions() = 0;
    virtual LONG GetSelectedKind(LONG& count) = 0;
    virtual bool IsChanged() = 0;
    // The "SpecialPagesSummary" value of the list.
    virtual const BYTE* SpecialPagesSummaryBlock(DWORD& size) = 0;
};

// The sheet's list of special pages (the special-pages model's list of key
// 0), for the moment of one call; null without one. Tests put a source of
// their own.
ISpecialPagesList* FindSpecialPagesList(IDataMgr* data);
using SpecialPagesListSource = ISpecialPagesList* (*)(IDataMgr* data);
// Sets the source; returns the one before.
SpecialPagesListSource SetSpecialPagesListSource(SpecialPagesListSource source);

// Stores the list as the raw value of "SpecialPagesSummary".
void StoreSpecialPagesSummary(IDataMgr* data, ISpecialPagesList& list);

// The dialog that edits the selected elements: covers, inserts or exception
// pages; empty for no selection or mixed kinds.
std::string SpecialPagesEditDialog(ISpecialPagesList& list);

// Opens `dialogName` by `open` as the list of `data`'s dialog of `kind` and records
// the action: `action` when it was accepted (and, with `onlyWhenChanged`, the
// list changed), else the action recorded before. The dialog's result; 0
// without a list or a name.
using DialogOpener = std::function<INT_PTR(const std::string& dialogName)>;
INT_PTR OpenSpecialPagesDialog(IDataMgr* data, const DialogOpener& open,
                               const std::string& dialogName, LONG kind, LONG action,
                               bool onlyWhenChanged);

// Buttons greyed while the list says no; `Allowed` answers for the button.
class CButton_SP : public CButton {
  public:
    CButton_SP(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
               std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void UpdateState() override;

  protected:
    virtual bool Allowed(ISpecialPagesList&) { return true; }
    // The Yes/No question of the string IDs; true for Yes.
    bool AskYesNo(UINT captionId, UINT textId);
};

class CButton_SP_Delete : public CButton_SP {
  public:
    using CButton_SP::CButton_SP;
    INT_PTR OnCommand(CMsgInfo& message) override;

  protected:
    bool Allowed(ISpecialPagesList& list) override { return list.HasSelection(); }
};

class CButton_SP_DeleteAll : public CButton_SP {
  public:
    using CButton_SP::CButton_SP;
    INT_PTR OnCommand(CMsgInfo& message) override;

  protected:
    bool Allowed(ISpecialPagesList& list) override { return list.HasElements(); }
};

class CButton_SP_Undo : public CButton_SP {
  public:
    using CButton_SP::CButton_SP;
    // Also takes the focus after a delete that emptied the list, or a delete all.
    void UpdateState() override;
    INT_PTR OnCommand(CMsgInfo& message) override;

  protected:
    bool Allowed(ISpecialPagesList& list) override { return list.CanUndo(data_); }
};

// The add buttons open only their own dialog.
class CButton_SP_AddCovers : public CButton_SP {
  public:
    using CButton_SP::CButton_SP;
    INT_PTR OpenActionDialog(const std::string& dialogName) override;
};
class CButton_SP_AddInserts : public CButton_SP {
  public:
    using CButton_SP::CButton_SP;
    INT_PTR OpenActionDialog(const std::string& dialogName) override;

  protected:
    bool Allowed(ISpecialPagesList& list) override { return list.CanAddInserts(); }
};
class CButton_SP_AddExceptions : public CButton_SP {
  public:
    using CButton_SP::CButton_SP;
    INT_PTR OpenActionDialog(const std::string& dialogName) override;

  protected:
    bool Allowed(ISpecialPagesList& list) override { return list.CanAddExceptions(); }
};

// Edit: the dialog of the selected kind; the focus comes back to the button.
class CButton_SP_Edit : public CButton_DOT {
  public:
    using CButton_DOT::CButton_DOT;
    void UpdateState() override;
    INT_PTR OnCommand(CMsgInfo& message) override;
};

// Help takes the focus once after an undo.
class CButton_SP_Help : public CButton {
  public:
    CButton_SP_Help(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                    std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void UpdateState() override;

  protected:
    BYTE shown_ = 0;
};

// The add pictures: the inserts' and exceptions' act only while one more fits.
class CActionBitmap_Covers : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    INT_PTR OpenDialog(const std::string& dialogName) override;
};
class CActionBitmap_Inserts : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    INT_PTR OnPictureClick(CMsgInfo& message) override;
    // The hand only while one more insert fits.
    void OnSetCursor() override;
    INT_PTR OpenDialog(const std::string& dialogName) override;
};
class CActionBitmap_Exceptions : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    INT_PTR OnPictureClick(CMsgInfo& message) override;
    void OnSetCursor() override;
    INT_PTR OpenDialog(const std::string& dialogName) override;
};

// A move button lost its use while it had the focus: the other one takes it.
bool& SpecialPagesMoveFocusFlag();

}  // namespace Qzpf
