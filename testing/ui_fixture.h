// Test support for the headless window system: a fixture with a fresh machine
// and a clean desktop, a resource module written from a script, and a
// recorder of what dialog and window procedures receive (with answers a test
// chooses), for checking message orders.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/messages.h"
#include "testing/machine_fixture.h"

namespace qztest {

// One message as a procedure saw it; for WM_NOTIFY, the notification code
// and its sender, for WM_COMMAND the control id and code.
struct SeenMessage {
    HWND window = nullptr;
    UINT message = 0;
    UINT code = 0;  // WM_NOTIFY: NMHDR::code; WM_COMMAND: HIWORD(wParam)
    int id = 0;     // WM_COMMAND: LOWORD(wParam); WM_NOTIFY: idFrom
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string name;  // the message's or notification's name, taken when it arrived
};

// Records messages of the windows it serves. The answers: for WM_NOTIFY, an
// answer set for (window, code) is stored in DWLP_MSGRESULT and TRUE is
// returned; `onMessage` runs first for anything else a test wants to do.
class MessageRecorder {
  public:
    MessageRecorder();
    ~MessageRecorder();

    // The dialog procedure that records into the current recorder.
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    // A window procedure (for subclassing) that records and calls on.
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

    void answerNotify(HWND window, UINT code, LONG_PTR result);
    void answerNotifyAnyWindow(UINT code, LONG_PTR result);
    void clear() { seen_.clear(); }
    const std::vector<SeenMessage>& seen() const { return seen_; }
    // Names of the WM_NOTIFY codes and WM_COMMAND codes seen, in order (for
    // order tables), optionally only those sent to `window`.
    std::vector<std::string> notifications(HWND window = nullptr) const;
    // Only the messages in `which`, by name (e.g. "WM_INITDIALOG").
    std::vector<std::string> names(const std::vector<UINT>& which, HWND window = nullptr) const;

    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> onMessage;
    // The procedure WindowProc hands messages on to, per window.
    std::map<HWND, WNDPROC> previous;

  private:
    std::vector<SeenMessage> seen_;
    std::map<std::pair<HWND, UINT>, LONG_PTR> answers_;
};

// The short name of a notification (PSN_APPLY, CBN_SELENDOK, ...), or its number.
std::string NotificationName(UINT message, UINT code, HWND from = nullptr);
std::string MessageName(UINT message);

class UiTest : public MachineTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes `script` as the driver folder's resource module `name`.rc and loads it.
    HINSTANCE LoadResources(std::string_view script, std::string_view name = "qzui");

  private:
    std::vector<HMODULE> modules_;
};

}  // namespace qztest
