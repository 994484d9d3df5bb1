/*
 * Records the messages that test dialogs and windows receive and turns them into names that order
 * checks can compare. The static procedures find their recorder through one file-level pointer,
 * store each message with its decoded code and name, and then answer it or pass it on. Names are
 * worked out on arrival, while the notification header and the sending control can still be read.
 * The fixture part resets the desktop around each test and keeps the resource modules it loaded
 * until teardown.
 */
#include "testing/ui_fixture.h"

#include "platform/gdi/dc_seams.h"
#include "platform/modules/module.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/prsht.h"
#include "platform/user/user_seams.h"

namespace qztest {
namespace {

// The procedures are plain callbacks with no object of their own, so they reach the recorder
// through this pointer. The recorder constructed last takes it over.
MessageRecorder* current = nullptr;

// A WM_COMMAND with wParam 0x03000065 gives code 0x0300, and its low word 0x65 is the control id.
// A WM_NOTIFY without a header gives 0 instead of reading through null.
UINT CodeOf(UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NOTIFY && l) return reinterpret_cast<const NMHDR*>(l)->code;
    if (message == WM_COMMAND) return HIWORD(w);
    return 0;
}

// For WM_COMMAND lParam is the sending control, which NotificationName needs because the same code
// means different things in different control classes.
std::string NameOf(UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NOTIFY || m == WM_COMMAND)
        return NotificationName(m, CodeOf(m, w, l),
                                m == WM_COMMAND ? reinterpret_cast<HWND>(l) : nullptr);
    return MessageName(m);
}

}  // namespace

MessageRecorder::MessageRecorder() {
    current = this;
}

MessageRecorder::~MessageRecorder() {
    // An older recorder that dies after a newer one was made must not unhook the newer one. An
    // earlier recorder is not put back.
    if (current == this) current = nullptr;
}

void MessageRecorder::answerNotify(HWND window, UINT code, LONG_PTR result) {
    answers_[{window, code}] = result;
}

void MessageRecorder::answerNotifyAnyWindow(UINT code, LONG_PTR result) {
    // A null window in the key stands for any window; DialogProc tries it after the exact window.
    answers_[{nullptr, code}] = result;
}

INT_PTR CALLBACK MessageRecorder::DialogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    MessageRecorder* r = current;
    if (!r) return FALSE;
    SeenMessage s{h, m, CodeOf(m, w, l), 0, w, l, {}};
    if (m == WM_COMMAND) s.id = LOWORD(w);
    if (m == WM_NOTIFY && l) s.id = static_cast<int>(reinterpret_cast<const NMHDR*>(l)->idFrom);
    s.name = NameOf(m, w, l);
    // Stored before onMessage runs, so the hook finds its own message in seen(), and messages it
    // triggers come later in the list.
    r->seen_.push_back(s);
    if (r->onMessage) {
        // A non-zero result from the hook is final: the prepared answers are then not looked up.
        if (INT_PTR handled = r->onMessage(h, m, w, l)) return handled;
    }
    if (m == WM_NOTIFY && l) {
        const UINT code = reinterpret_cast<const NMHDR*>(l)->code;
        auto it = r->answers_.find({h, code});
        // An answer for this very window wins over the one for any window.
        if (it == r->answers_.end()) it = r->answers_.find({nullptr, code});
        if (it != r->answers_.end()) {
            // A dialog procedure's return value only says that the message was handled; the value
            // the sender gets back travels in DWLP_MSGRESULT.
            SetWindowLongPtrW(h, DWLP_MSGRESULT, it->second);
            return TRUE;
        }
    }
    // TRUE for WM_INITDIALOG lets the dialog manager set the default focus; FALSE for the rest
    // leaves them to its default handling.
    return m == WM_INITDIALOG ? TRUE : FALSE;
}

LRESULT CALLBACK MessageRecorder::WindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    MessageRecorder* r = current;
    WNDPROC next = nullptr;
    if (r) {
        r->seen_.push_back(SeenMessage{h, m, CodeOf(m, w, l), m == WM_COMMAND ? LOWORD(w) : 0, w, l,
                                       NameOf(m, w, l)});
        auto it = r->previous.find(h);
        // A window without an entry in previous leaves next null, so a test has to store the old
        // procedure there when it subclasses.
        if (it != r->previous.end()) next = it->second;
    }
    return CallWindowProcW(next, h, m, w, l);
}

std::vector<std::string> MessageRecorder::notifications(HWND window) const {
    std::vector<std::string> out;
    for (const SeenMessage& s : seen_) {
        if (window && s.window != window) continue;
        if (s.message == WM_NOTIFY || s.message == WM_COMMAND) out.push_back(s.name);
    }
    return out;
}

std::vector<std::string> MessageRecorder::names(const std::vector<UINT>& which, HWND window) const {
    std::vector<std::string> out;
    for (const SeenMessage& s : seen_) {
        if (window && s.window != window) continue;
        for (UINT m : which)
            if (s.message == m) {
                out.push_back(s.name);
                // Stops at the first match, so a message listed twice in which is still reported
                // once.
                break;
            }
    }
    return out;
}

std::string MessageName(UINT message) {
    static const std::map<UINT, std::string> names = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_INITDIALOG, "WM_INITDIALOG"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_NOTIFY, "WM_NOTIFY"},
        {WM_SETFONT, "WM_SETFONT"},
        {WM_DRAWITEM, "WM_DRAWITEM"},
        {WM_MEASUREITEM, "WM_MEASUREITEM"},
        {WM_HSCROLL, "WM_HSCROLL"},
        {WM_VSCROLL, "WM_VSCROLL"},
        {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
        {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_PAINT, "WM_PAINT"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_TIMER, "WM_TIMER"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_HELP, "WM_HELP"},
        {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
    };
    auto it = names.find(message);
    return it != names.end() ? it->second : std::to_string(message);
}

std::string NotificationName(UINT message, UINT code, HWND from) {
    if (message == WM_NOTIFY) {
        static const std::map<UINT, std::string> names = {
            {PSN_SETACTIVE, "PSN_SETACTIVE"},
            {PSN_KILLACTIVE, "PSN_KILLACTIVE"},
            {PSN_APPLY, "PSN_APPLY"},
            {PSN_RESET, "PSN_RESET"},
            {PSN_QUERYCANCEL, "PSN_QUERYCANCEL"},
            {PSN_HELP, "PSN_HELP"},
            {NM_CLICK, "NM_CLICK"},
            {NM_DBLCLK, "NM_DBLCLK"},
            {LVN_ITEMCHANGED, "LVN_ITEMCHANGED"},
            {LVN_KEYDOWN, "LVN_KEYDOWN"},
            {TTN_GETDISPINFOW, "TTN_GETDISPINFOW"},
            {TTN_SHOW, "TTN_SHOW"},
            {UDN_DELTAPOS, "UDN_DELTAPOS"},
            {DTN_DATETIMECHANGE, "DTN_DATETIMECHANGE"},
            {TVN_SELCHANGINGW, "TVN_SELCHANGINGW"},
            {TVN_SELCHANGEDW, "TVN_SELCHANGEDW"},
            {TVN_DELETEITEMW, "TVN_DELETEITEMW"},
        };
        auto it = names.find(code);
        // Common notification codes are negative numbers held in an unsigned type, so the cast
        // prints 4294967196 as -100.
        return it != names.end() ? it->second
                                 : "WM_NOTIFY(" + std::to_string(static_cast<int>(code)) + ")";
    }
    // CBN_SELCHANGE and LBN_SELCHANGE are both 1, so the lookup key needs the sender's class as
    // well. The zeroed buffer leaves the class empty when there is no sender, as with a menu
    // command, and the result is then the numeric form, such as "WM_COMMAND(0)".
    WCHAR cls[32] = {};
    if (from) GetClassNameW(from, cls, 32);
    const std::u16string c = cls;
    static const std::map<std::pair<std::u16string, UINT>, std::string> commands = {
        {{u"Button", BN_CLICKED}, "BN_CLICKED"},
        {{u"Button", BN_DOUBLECLICKED}, "BN_DOUBLECLICKED"},
        {{u"Button", BN_SETFOCUS}, "BN_SETFOCUS"},
        {{u"Button", BN_KILLFOCUS}, "BN_KILLFOCUS"},
        {{u"Edit", EN_UPDATE}, "EN_UPDATE"},
        {{u"Edit", EN_CHANGE}, "EN_CHANGE"},
        {{u"Edit", EN_SETFOCUS}, "EN_SETFOCUS"},
        {{u"Edit", EN_KILLFOCUS}, "EN_KILLFOCUS"},
        {{u"Edit", EN_MAXTEXT}, "EN_MAXTEXT"},
        {{u"ComboBox", CBN_SELCHANGE}, "CBN_SELCHANGE"},
        {{u"ComboBox", CBN_SETFOCUS}, "CBN_SETFOCUS"},
        {{u"ComboBox", CBN_KILLFOCUS}, "CBN_KILLFOCUS"},
        {{u"ComboBox", CBN_EDITCHANGE}, "CBN_EDITCHANGE"},
        {{u"ComboBox", CBN_EDITUPDATE}, "CBN_EDITUPDATE"},
        {{u"ComboBox", CBN_DROPDOWN}, "CBN_DROPDOWN"},
        {{u"ComboBox", CBN_CLOSEUP}, "CBN_CLOSEUP"},
        {{u"ComboBox", CBN_SELENDOK}, "CBN_SELENDOK"},
        {{u"ComboBox", CBN_SELENDCANCEL}, "CBN_SELENDCANCEL"},
        {{u"ListBox", LBN_SELCHANGE}, "LBN_SELCHANGE"},
        {{u"ListBox", LBN_DBLCLK}, "LBN_DBLCLK"},
        {{u"ListBox", LBN_SETFOCUS}, "LBN_SETFOCUS"},
        {{u"ListBox", LBN_KILLFOCUS}, "LBN_KILLFOCUS"},
        {{u"Static", STN_CLICKED}, "STN_CLICKED"},
    };
    auto it = commands.find({c, code});
    return it != commands.end() ? it->second : "WM_COMMAND(" + std::to_string(code) + ")";
}

void UiTest::SetUp() {
    MachineTest::SetUp();
    qz::ResetUserInterface();
}

void UiTest::TearDown() {
    // The desktop is cleared while the resource modules are still loaded, and the modules are
    // freed before the base class takes the machine down.
    qz::ResetUserInterface();
    qz::ResetScreenDeviceCaps();
    for (HMODULE m : modules_) FreeLibrary(m);
    modules_.clear();
    MachineTest::TearDown();
}

HINSTANCE UiTest::LoadResources(std::string_view script, std::string_view name) {
    const std::u16string folder = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";
    std::u16string file = folder;
    // Widens byte by byte, which is right for ASCII names only.
    for (char c : name) file += static_cast<char16_t>(c);
    // The script is stored as .rc but loaded under the .dll name beside it: the default name
    // writes qzui.rc and asks for qzui.dll. The file has to exist before the load.
    writeFile(file + u".rc", script);
    HMODULE m = LoadLibraryExW((file + u".dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A failed load returns null to the test and is not kept, so TearDown frees only real modules.
    if (m) modules_.push_back(m);
    return m;
}

}  // namespace qztest
