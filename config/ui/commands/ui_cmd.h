// The UI commands that open a dialog so that Cancel undoes every change made
// inside it: a snapshot of the settings is taken before the dialog opens and
// put back when the user cancels. Commands are made on the stack by the
// control that runs them, executed once and destroyed.
#pragma once

#include <memory>
#include <string>

#include "framework/model/data_mgr.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDspDlg;

class CUICommand {
  public:
    virtual ~CUICommand() = default;
    virtual INT_PTR Execute() = 0;
};

// A snapshot of every feature's current option.
class CUICmd_SettingsBackup : public CUICommand {
  public:
    explicit CUICmd_SettingsBackup(IDataMgr* data) : data_(data) {}

    // Takes the snapshot; 1.
    INT_PTR Execute() override;
    // Puts the snapshot back (features whose option differs); 1.
    virtual INT_PTR Restore();
    // Drops the snapshot.
    void Clear() { snapshot_.reset(); }
    bool HasSnapshot() const { return snapshot_ != nullptr; }

  private:
    IDataMgr* data_;
    std::unique_ptr<SettingsMap> snapshot_;
};

// Opens a dialog modally; Cancel restores the settings of before.
class CUICmd_OpenDlg : public CUICommand {
  public:
    CUICmd_OpenDlg(CDspDlg* dialog, IDataMgr* data) : dialog_(dialog), backup_(data), data_(data) {}

    // The dialog's result (IDOK, IDCANCEL); 0 without a dialog.
    INT_PTR Execute() override;

  protected:
    // What a cancelled dialog does after the settings are restored.
    virtual void OnCancelled() {}

    CDspDlg* dialog_;
    CUICmd_SettingsBackup backup_;
    IDataMgr* data_;
};

// The job-type dialogs: a cancelled dialog without the identity it asks for
// falls back to normal printing.
class CUICmd_OpenDlg_JobType : public CUICmd_OpenDlg {
  public:
    CUICmd_OpenDlg_JobType(CDspDlg* dialog, IDataMgr* data, std::string dialogName)
        : CUICmd_OpenDlg(dialog, data), dialogName_(std::move(dialogName)) {}

  protected:
    void OnCancelled() override;

  private:
    std::string dialogName_;
};

// The custom paper-size dialogs: a cancelled dialog runs the paper sizes
// through the constraints again, with their messages owned by `owner`.
class CUICmd_OpenDlg_CustomPaperSize : public CUICmd_OpenDlg {
  public:
    CUICmd_OpenDlg_CustomPaperSize(CDspDlg* dialog, IDataMgr* data, HWND owner)
        : CUICmd_OpenDlg(dialog, data), owner_(owner) {}

  protected:
    void OnCancelled() override;

  private:
    HWND owner_;
};

}  // namespace Qzpf
