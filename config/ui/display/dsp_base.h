// The base of every display of a sheet run (tabs, dialogs, property pages):
// the UI context it belongs to, the data manager, its layout element, the
// permission it was made with, its parent window and page handle, and the
// messages queued at the first opening to be shown once the page is up.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CDataMgr;
class CSystemUIInfo;

// A message queued by the first-open rules; shown (and its changes applied)
// when the page receives WM_APP+2.
class CDeferredMessage {
  public:
    virtual ~CDeferredMessage() = default;
    virtual void Show() = 0;
};

// The framework's private window messages.
inline constexpr UINT kMsgSettingsChanged = 0x8000 + 1;  // WM_APP+1: refresh every control
inline constexpr UINT kMsgShowDeferred = 0x8000 + 2;     // WM_APP+2: show the deferred messages
inline constexpr UINT kMsgSaveHotKeys = 0x8000 + 4;      // WM_APP+4: store the hot-key table

class CDspBase {
  public:
    CDspBase(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    virtual ~CDspBase();
    CDspBase(const CDspBase&) = delete;
    CDspBase& operator=(const CDspBase&) = delete;

    // Adds the display's page to the core's sheet; the page handle, 0 when
    // the core refused it. Displays that are no page (dialogs, and this base)
    // add nothing: 0 is a clean "no page", never a stop of the process.
    virtual LONG_PTR CreatePage() { return 0; }
    virtual void SetParentWindow(HWND window) { parent_ = window; }
    virtual const std::string& GetName() const { return name_; }
    virtual CSystemUIInfo* GetOwner() const { return owner_; }
    virtual CDataMgr* GetDataMgr() const { return data_; }
    virtual HWND GetParentWindow() const { return parent_; }
    virtual BYTE GetPermission() const { return permission_; }
    virtual LONG_PTR GetPageHandle() const { return pageHandle_; }
    virtual void SetPageHandle(LONG_PTR handle) { pageHandle_ = handle; }

    // The first-open work of a sheet run: stored settings for the caller kind,
    // then the opening rules. With `firstOpen` set it runs once per run.
    virtual void LoadDisplaySettings(bool firstOpen, HWND window);
    // True unless the setting "pfsst_UseToolTip" reads "Off".
    virtual bool UseToolTip();
    // Deletes the deferred messages.
    virtual void DeleteChildren();
    void AddDeferredMessage(std::unique_ptr<CDeferredMessage> message);
    size_t DeferredMessageCount() const { return deferred_.size(); }

  protected:
    void ShowDeferredMessages();
    // The opening rules.
    void ApplyOpenConstraints();
    void ApplyDecimalSeparator();
    // Document settings that the printer's constraints no longer allow go
    // back to the printer's default.
    void RevertInvalidDocumentSettings();
    // The printer's default of a feature: the customized default when the
    // driver's customization has one, else the value in the printer's own
    // DEVMODE when it has one, else the description's "DefaultOption".
    bool GetPrinterDefault(const std::string& feature, std::string& value);
    // A held or sample job the device cannot take as it stands: a message is
    // queued that tells the user and makes it a normal job once the page is up.
    void QueueJobTypeMessage();
    bool IsOneCopySamplePrint();
    bool NeedsUserIdForHeldJob();
    bool IsOption(const char* feature, const char* option);
    // A user who may not administer the printer (or a device-configured
    // model) may change headers and footers only within the limit.
    void CheckHeaderFooterLimit();
    // A secure job whose passcode is shorter than the minimum prints normally.
    void CheckSecurePasscode();
    // Output paper sizes and paper sizes the device cannot take go back to
    // their defaults.
    void CheckOutputPaperSize();
    void CheckPaperTraySelection();
    // Margins entries that leave no printable area are removed.
    void CheckPrintMargins();
    void CheckPosterSettings();
    // True when a constraint on `feature`'s current value involves a
    // printer property the user cannot change here.
    bool TouchesPrinterProperty(const std::string& feature);
    // Document-properties file records of the printer that no longer belong.
    void TidyDocPropFile();
    void LoadMarkingInfo(int caller);
    void RunDeviceConfiguration();
    void SyncPublicDevmode();

    CSystemUIInfo* owner_;
    CDataMgr* data_;
    std::string name_;
    BYTE permission_;
    HWND parent_ = nullptr;
    LONG_PTR pageHandle_ = 0;
    std::list<std::unique_ptr<CDeferredMessage>> deferred_;
};

}  // namespace Qzpf
