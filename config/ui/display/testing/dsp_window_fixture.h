// Test support for the displays: the sample printer with a few layout
// elements of its own (a dialog, a nested property sheet with two pages, the
// UI-state settings the displays write), a settings session over it, a UI
// context whose core callback hands the pages to a real property sheet of the
// window system, and a control that records what the display asks of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/testing/config_fixture.h"
#include "config/ui/controls/ctrl_base.h"
#include "config/ui/display/dsp_tab.h"
#include "framework/description/dqd_singleton.h"
#include "framework/model/testing/settings_session.h"
#include "platform/user/prsht.h"

namespace qztest {

// Calls the display made of its controls, in order: "<name>.<operation>".
using CallLog = std::vector<std::string>;

// A control that answers what the test sets and logs every call.
class RecordingControl : public Qzpf::CCtrlBase {
  public:
    RecordingControl(CallLog& log, std::string name, HWND dialog, int id);

    bool Initialize(Qzpf::CToolTip* toolTip) override;
    bool UseToolTip() override { return wantsToolTip; }
    bool Validate() override;
    void OnCloseDisplay(int) override;
    void OnShowDisplay(int) override;
    int UpdateDisplay() override;
    INT_PTR OnCommand(Qzpf::CMsgInfo& message) override;
    INT_PTR OnHScroll(Qzpf::CMsgInfo&) override { return Log("OnHScroll"); }
    INT_PTR OnGetToolTipText(Qzpf::CMsgInfo&) override { return Log("OnGetToolTipText"); }
    INT_PTR OnDateTimeChange(Qzpf::CMsgInfo&) override { return Log("OnDateTimeChange"); }
    INT_PTR OnDeltaPos(Qzpf::CMsgInfo&) override { return Log("OnDeltaPos"); }
    INT_PTR OnDrawItem(DRAWITEMSTRUCT*) override { return Log("OnDrawItem"); }
    INT_PTR OnCtlColorStatic(Qzpf::CMsgInfo&) override { return Log("OnCtlColorStatic"); }
    INT_PTR OnClick(Qzpf::CMsgInfo&) override { return Log("OnClick"); }
    INT_PTR OnDblClk(Qzpf::CMsgInfo&) override { return Log("OnDblClk"); }
    INT_PTR OnItemChanged(Qzpf::CMsgInfo&) override { return Log("OnItemChanged"); }
    INT_PTR OnKeyDown(Qzpf::CMsgInfo&) override { return Log("OnKeyDown"); }
    INT_PTR OnContextMenu(Qzpf::CMsgInfo&) override { return Log("OnContextMenu"); }
    INT_PTR OnHelpRequest(Qzpf::CMsgInfo&) override { return Log("OnHelpRequest"); }
    bool HasTitleWindow(HWND window) const override { return window && window == title; }
    void GetHotKeys(std::string& keys) override { keys = hotKeys; }

    // What the control answers.
    bool initializes = true;
    bool wantsToolTip = true;
    bool valid = true;
    int updateResult = 1;  // UpdateDisplay's answer
    int changes = 0;       // WM_COMMAND: the settings it changes (each posts a refresh)
    std::string hotKeys;
    HWND title = nullptr;
    static constexpr INT_PTR kHandled = 7;

    Qzpf::CToolTip* givenToolTip = nullptr;

  private:
    INT_PTR Log(const char* operation);
    CallLog& log_;
};

// The UI context of the tests: the core's callback adds each page to a list
// and records the page results; the help file is the test's choice.
class TestUIInfo : public Qzpf::CSystemUIInfo {
  public:
    TestUIInfo(int uiKind, OEMUIPSPARAM* core);
    ~TestUIInfo() override;
    bool GetHelpFile(std::u16string& name) override;

    std::u16string helpFile;
    std::vector<HPROPSHEETPAGE> pages;
    // The page descriptions as the displays filled them (copies).
    std::vector<PROPSHEETPAGEW> described;
    std::vector<LPARAM> results;  // the page handles of CPSFUNC_SET_RESULT

  private:
    static LONG_PTR Callback(HANDLE sheet, UINT function, LPARAM first, LPARAM second);
};

class DisplayWindowTest : public ConfigTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Description text a test adds to the printer's site description.
    virtual std::string ExtraSite() const { return {}; }
    // Resource script text added to the test's own resource module (its
    // dialog templates and strings, under the "DSP" resource key).
    virtual std::string ExtraResources() const { return {}; }

    Qzpf::CDataMgr& Data() { return session_.Data(); }
    std::string Option(const std::string& feature);
    // The captions of the message boxes shown since the last call.
    static std::vector<std::u16string> TakeMessageCaptions();
    // A UI context of `uiKind` over the test printer.
    TestUIInfo& Owner(int uiKind = Qzpf::kUIKindDocument);
    // A modeless property sheet of the pages the core callback received
    // (which then belong to the sheet).
    HWND ShowSheet(TestUIInfo& owner);
    // A recording control on `display`'s window, added through AddControl.
    RecordingControl* AddRecorder(Qzpf::CDspBasic& display, const std::string& name, int id);

    CallLog log_;
    SettingsSession session_;

  private:
    std::unique_ptr<Qzpf::CDQDSingleton> cache_;
    OEMUIPSPARAM core_{};
    std::u16string printerName_;
    std::vector<std::unique_ptr<TestUIInfo>> owners_;
    HANDLE variant_ = nullptr;
};

// Template IDs of the test's own layout elements.
inline constexpr int kTestDialogTemplate = 2900;
inline constexpr int kTestFocusControl = 2903;
inline constexpr int kTestSheetPageOne = 2930;
inline constexpr int kTestSheetPageTwo = 2940;

}  // namespace qztest
