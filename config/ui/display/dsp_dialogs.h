// The dialog and property-page displays that the factories make by name.
// Their construction and destruction keep the settings that tell the
// constraint rules which dialog is open ("IsOpen...Dialog": "True" from the
// dialog's own initialisation, "False" once the display is destroyed); the
// favourites dialogs own their context object; the watermark dialog
// remembers the watermark name it opened with. Everything else they do lies
// with their controls.
#pragma once

#include <memory>
#include <string>

#include "config/finishing/custom_size_dialogs.h"
#include "config/finishing/mixed_size_pictures.h"
#include "config/finishing/tovrel_dialog.h"
#include "config/forms/custom_form_dialog.h"
#include "config/options/about_dialog.h"
#include "config/options/profile_settings.h"
#include "config/options/small_dialogs.h"
#include "config/specialpages/sp_dialogs.h"
#include "config/ui/display/dsp_dlg.h"

namespace Qzpf {

class CDspFavoriteInfo;
class CFavoriteDataCache;
class CWaterMarkList;

// A dialog whose open-dialog setting goes back to "False" when it is destroyed.
class CDlgWithOpenSetting : public CDspDlg {
  public:
    CDlgWithOpenSetting(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission,
                        const char* openSetting);
    ~CDlgWithOpenSetting() override;
    // Marks the dialog open, then the modal dialog's initialisation.
    INT_PTR OnInitDialog() override;
    const char* GetOpenSetting() const { return openSetting_; }

  private:
    const char* openSetting_;
};

#define QZ_OPEN_SETTING_DIALOG(Class, setting)                                          \
    class Class : public CDlgWithOpenSetting {                                          \
      public:                                                                           \
        Class(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)  \
            : CDlgWithOpenSetting(owner, data, std::move(name), permission, setting) {} \
    };
QZ_OPEN_SETTING_DIALOG(CDlgBookletCreation, "IsOpenBookletCreationDialog")
QZ_OPEN_SETTING_DIALOG(CDlgFolding, "IsOpenFoldingDialog")
QZ_OPEN_SETTING_DIALOG(CDlgPosterBooklet, "IsOpenPosterBookletDialog")
QZ_OPEN_SETTING_DIALOG(CDlgAdvancedTraySelection, "IsOpenAdvancedTraySelection")
#undef QZ_OPEN_SETTING_DIALOG

// The separators and covers dialog: with separators on, OK needs at least
// one separator page.
class CDlgSeparatorsCovers : public CDlgWithOpenSetting {
  public:
    CDlgSeparatorsCovers(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
        : CDlgWithOpenSetting(owner, data, std::move(name), permission,
                              "IsOpenSeparatorsCoversDialog") {}
    INT_PTR OnOK() override;
};

// The transparency separators dialog: tool tips always on "ZLT" models.
class CDlgTransparencySeparators : public CDlgWithOpenSetting {
  public:
    CDlgTransparencySeparators(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                               BYTE permission)
        : CDlgWithOpenSetting(owner, data, std::move(name), permission,
                              "IsOpenTransparencySeparatorsDialog") {}
    bool UseToolTip() override;
};

// The held-job dialogs keep the user ID they opened with.
class CDlgHeldJob : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    const std::u16string& GetText() const { return text_; }
    // The opening user ID; the dialog stays uninitialised without the setting.
    INT_PTR OnInitDialog() override;

  protected:
    std::u16string text_;
};

// Secure and sample print: OK on a "ZLT" model needs a user ID; Cancel of a
// dialog opened without one announces the return to normal printing.
class CDlgSecurePrint : public CDlgHeldJob {
  public:
    using CDlgHeldJob::CDlgHeldJob;
    INT_PTR OnOK() override;
    INT_PTR OnCancel() override;

  protected:
    virtual const char* JobType() const { return "SecurePrint"; }
    virtual const char* UserIdControl() const { return "EDT_D002_SecurePrintUserID"; }
    // The controls hear of the cancel after the message (sample print: before).
    virtual bool NotifyBeforeMessage() const { return false; }
};
class CDlgSamplePrint : public CDlgSecurePrint {
  public:
    using CDlgSecurePrint::CDlgSecurePrint;

  protected:
    const char* JobType() const override { return "SamplePrint"; }
    const char* UserIdControl() const override { return "EDT_D003_SecurePrintUserID"; }
    bool NotifyBeforeMessage() const override { return true; }
};
class CDlgPrivateMailbox : public CDlgHeldJob {
  public:
    using CDlgHeldJob::CDlgHeldJob;
};
class CDlgPublicMailbox : public CDlgHeldJob {
  public:
    using CDlgHeldJob::CDlgHeldJob;
};

// The accounting dialog: an enabled owner name must not be empty on OK.
class CDlgAccounting : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnOK() override;
};

// The user-details pop-up: its settings start at their defaults unless the
// previous ones are shown, and the account ID kind follows the selection.
class CDlgEnterUserDetails : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnInitDialog() override;
};

// The favourites save dialog: makes its context object (the display
// context) and deletes it before the dialog goes. OK saves the current
// settings under "SettingName" (config/favorites/favorite_save_dialogs.cpp).
class CDlgSaveSetting : public CDspDlg {
  public:
    CDlgSaveSetting(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDlgSaveSetting() override;
    CDspFavoriteInfo* GetFavoriteInfo() const { return favorites_.get(); }
    void DeleteAttachedObject();
    INT_PTR OnOK() override;

  protected:
    void Setup();
    // The focus back to the name box.
    void FocusNameBox();

    std::unique_ptr<CDspFavoriteInfo> favorites_;
};

// The favourites load dialog: OK replaces the current settings by the
// favourite named by "SettingName".
class CDlgLoadSetting : public CDlgSaveSetting {
  public:
    using CDlgSaveSetting::CDlgSaveSetting;
    INT_PTR OnOK() override;
};

// The favourites edit dialog: its controls work on the data cache it owns;
// OK (every control accepting, no two favourites of one name) marks the
// list to be written back into the store when the window goes.
class CDlgEditSetting : public CDspDlg {
  public:
    CDlgEditSetting(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDlgEditSetting() override;
    CFavoriteDataCache* GetDataCache() const { return cache_.get(); }
    // OK was pressed and the list is not written back yet.
    bool IsChanged() const { return changed_; }
    INT_PTR OnOK() override;
    INT_PTR OnDestroy() override;

  protected:
    bool changed_ = false;
    std::unique_ptr<CFavoriteDataCache> cache_;
};

// The favourite save dialog of the PCL and ZLT models: OK writes the
// current settings as the favourite "FavoriteNameSelect" with the comment
// "FavoriteCommentSave" (config/favorites/favorite_save_dialogs.cpp).
class CDlgFavoriteSaveSetting : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    DWORD GetSelection() const { return selection_; }
    bool IsCommitted() const { return committed_; }
    INT_PTR OnOK() override;

  protected:
    DWORD selection_ = 0;
    bool committed_ = false;
};

// The watermark dialog: "wmOldName" keeps the "wmName" it opened with, and
// "IsOpenWatermarkDialog" is "True" while it exists.
class CDlgEditWatermark : public CDspDlg {
  public:
    CDlgEditWatermark(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDlgEditWatermark() override;
    CWaterMarkList* GetWaterMarkList() const { return list_; }
    // A new watermark starts from the defaults; the preview settings follow
    // the paper (config/watermarks/watermark_edit_dialog.cpp).
    INT_PTR OnInitDialog() override;
    // The name, list and bitmap rules, then the watermark is stored.
    INT_PTR OnOK() override;
    // OK stored the watermark.
    bool Saved() const { return saved_; }

  protected:
    CWaterMarkList* list_;
    bool saved_ = false;
};

// Pages of nested property sheets.
#define QZ_PAGE(Class)                    \
    class Class : public CDspPropPage {   \
      public:                             \
        using CDspPropPage::CDspPropPage; \
    };
#undef QZ_PAGE

}  // namespace Qzpf
