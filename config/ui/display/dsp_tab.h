// CDspTab: a page of the core's property sheet, with the dialog procedure
// that hands every message of a page to its display object. A page answers
// the sheet's notifications (activation, leaving, apply, reset, cancel),
// tells the sheet when a setting changed, and shows the messages queued at
// the first opening once it is up.
#pragma once

#include <memory>
#include <string>

#include "config/ui/display/dsp_basic.h"
#include "platform/base/wintypes.h"

struct PROPSHEETPAGEW;

namespace Qzpf {

class CVtgHandler;

// An activation context of the plug-in module's manifest (resource 2 of its
// own file); INVALID_HANDLE_VALUE when none can be made. The caller releases it.
HANDLE CreateManifestContext();

// The plug-in's manifest context, active for the lifetime of the object
// (nothing when the module has none).
class CManifestScope {
  public:
    CManifestScope();
    ~CManifestScope();
    CManifestScope(const CManifestScope&) = delete;
    CManifestScope& operator=(const CManifestScope&) = delete;

  private:
    HANDLE context_;
    ULONG_PTR cookie_ = 0;
};

class CDspTab : public CDspBasic {
  public:
    CDspTab(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspTab() override;

    // Adds the page to the core's sheet (inside the module's manifest
    // context when one can be made); the page handle, 0 when refused.
    LONG_PTR CreatePage() override;
    INT_PTR DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // First-open settings load, then the controls; TRUE.
    INT_PTR OnInitDialog() override;
    // WM_APP+1 on a page of the core's sheet: records "CurrentDisplay",
    // tells the sheet (PSM_CHANGED), then the base routing refreshes the
    // controls. A slot of its own, not an override of the refresh: the
    // palette messages refresh through the base alone.
    virtual INT_PTR OnTabSettingsChanged(UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnSetActive();
    virtual INT_PTR OnApply();
    virtual INT_PTR OnKillActive();
    virtual INT_PTR OnReset() { return 0; }
    virtual INT_PTR OnQueryCancel();
    // WM_APP+2: shows the deferred messages, then the job-type check; the
    // page refreshes once after both.
    virtual INT_PTR OnRebuild();

    // The page's activation context (INVALID_HANDLE_VALUE: none).
    HANDLE GetActivationContext() const { return actCtx_; }

  protected:
    // The marking handler of the apply check (over the owner's printer and
    // the device model manager).
    virtual std::unique_ptr<CVtgHandler> CreateMarkingHandler();
    // Printer properties always pass; otherwise the check fails only when the
    // marking interaction is on and its conflict check refuses.
    bool PassesMarkingCheck();
    // The job-type check after the deferred messages: true when the job type
    // has the values it needs; otherwise its dialog was opened.
    virtual bool CheckMailboxJob();
    // The module's manifest context, made on first use; INVALID_HANDLE_VALUE
    // when the module has none.
    HANDLE EnsureActivationContext();
    // A page description for `module`: template, title, this display.
    void FillPage(PROPSHEETPAGEW& page, HMODULE module);

    HANDLE actCtx_ = INVALID_HANDLE_VALUE;
    bool actCtxTried_ = false;
};

// The dialog procedure of pages: on WM_INITDIALOG the display is the lParam
// of the PROPSHEETPAGEW that lParam points to; afterwards the window's DWLP_USER.
INT_PTR CALLBACK DspPropPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace Qzpf
