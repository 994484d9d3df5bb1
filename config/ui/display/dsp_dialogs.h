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
QZ_OPEN_SETTING_DIALOG(CDlgSeparatorsCovers, "IsOpenSeparatorsCoversDialog")
QZ_OPEN_SETTING_DIALOG(CDlgTransparencySeparators, "IsOpenTransparencySeparatorsDialog")
QZ_OPEN_SETTING_DIALOG(CDlgFolding, "IsOpenFoldingDialog")
QZ_OPEN_SETTING_DIALOG(CDlgTrimmerSquareFold, "IsOpenTrimmerSquareFoldDialog")
QZ_OPEN_SETTING_DIALOG(CDlgPosterBooklet, "IsOpenPosterBookletDialog")
QZ_OPEN_SETTING_DIALOG(CDlgAdvancedTraySelection, "IsOpenAdvancedTraySelection")
#undef QZ_OPEN_SETTING_DIALOG

// Dialogs that add nothing to the modal dialog.
#define QZ_PLAIN_DIALOG(Class)     \
    class Class : public CDspDlg { \
      public:                      \
        using CDspDlg::CDspDlg;    \
    };
QZ_PLAIN_DIALOG(CDlgAbout)
QZ_PLAIN_DIALOG(CDlgEnterUserDetails)
QZ_PLAIN_DIALOG(CDlgAddCovers)
QZ_PLAIN_DIALOG(CDlgAddInserts)
QZ_PLAIN_DIALOG(CDlgAddExceptions)
QZ_PLAIN_DIALOG(CDlgSpecifyPaperSize)
QZ_PLAIN_DIALOG(CDlgMixedSizeSettings)
QZ_PLAIN_DIALOG(CDlgSepcialPage)
QZ_PLAIN_DIALOG(CDlgSPSpecifyPaperSize)
QZ_PLAIN_DIALOG(CDlgSPSpecifyPaperSize2nd)
QZ_PLAIN_DIALOG(CDlgCustomForm)
QZ_PLAIN_DIALOG(CDlgAccounting)
QZ_PLAIN_DIALOG(CDlgTovrel)
QZ_PLAIN_DIALOG(CDlgCACPassword)
#undef QZ_PLAIN_DIALOG

// Job dialogs that keep one text of their own.
#define QZ_TEXT_DIALOG(Class)                                   \
    class Class : public CDspDlg {                              \
      public:                                                   \
        using CDspDlg::CDspDlg;                                 \
        const std::u16string& GetText() const { return text_; } \
                                                                \
      protected:                                                \
        std::u16string text_;                                   \
    };
QZ_TEXT_DIALOG(CDlgSecurePrint)
QZ_TEXT_DIALOG(CDlgSamplePrint)
QZ_TEXT_DIALOG(CDlgPrivateMailbox)
QZ_TEXT_DIALOG(CDlgPublicMailbox)
#undef QZ_TEXT_DIALOG

// The favourites save dialog: makes its context object (the display
// context) and deletes it before the dialog goes.
class CDlgSaveSetting : public CDspDlg {
  public:
    CDlgSaveSetting(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDlgSaveSetting() override;
    CDspFavoriteInfo* GetFavoriteInfo() const { return favorites_.get(); }
    void DeleteAttachedObject();

  protected:
    void Setup();

    std::unique_ptr<CDspFavoriteInfo> favorites_;
};

class CDlgLoadSetting : public CDlgSaveSetting {
  public:
    using CDlgSaveSetting::CDlgSaveSetting;
};

class CDlgEditSetting : public CDspDlg {
  public:
    CDlgEditSetting(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDlgEditSetting() override;
    CFavoriteDataCache* GetDataCache() const { return cache_.get(); }
    bool IsChanged() const { return changed_; }

  protected:
    bool changed_ = false;
    std::unique_ptr<CFavoriteDataCache> cache_;
};

class CDlgFavoriteSaveSetting : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    DWORD GetSelection() const { return selection_; }

  protected:
    DWORD selection_ = 0;
};

// The watermark dialog: "wmOldName" keeps the "wmName" it opened with, and
// "IsOpenWatermarkDialog" is "True" while it exists.
class CDlgEditWatermark : public CDspDlg {
  public:
    CDlgEditWatermark(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDlgEditWatermark() override;
    CWaterMarkList* GetWaterMarkList() const { return list_; }

  protected:
    CWaterMarkList* list_;
};

// Pages of nested property sheets.
#define QZ_PAGE(Class)                    \
    class Class : public CDspPropPage {   \
      public:                             \
        using CDspPropPage::CDspPropPage; \
    };
QZ_PAGE(CDlgProFileSettings)
QZ_PAGE(CPropPageEdgeErase)
QZ_PAGE(CDlgBodyFinishingSettings)
#undef QZ_PAGE

}  // namespace Qzpf
