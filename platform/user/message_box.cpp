/*
 * Answers message boxes from a shared script instead of showing them, and logs each accepted call.
 * Both box functions first turn the style into a list of buttons, fill a record and let Ask pick
 * the result: a queued answer, else the fallback, else the default button. SHMessageBoxCheckW
 * wraps this in a registry check, which can skip the question before it and store a tick after it.
 * The functions in qz set, read and clear the script under the same lock.
 */
#include "platform/user/message_box.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/base/lasterror.h"
#include "platform/registry/registry.h"
#include "platform/user/message_box_seams.h"

namespace {

constexpr char16_t kDontShowAgainKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";
// The text kept for a ticked box: only its presence is ever read.
constexpr char16_t kTickedText[] = u"NO";

struct Script {
    std::mutex lock;
    // Each entry answers one box and is then gone, whereas fallback answers any number of boxes
    // until it is replaced or reset.
    std::deque<qz::MessageBoxAnswer> answers;
    std::optional<qz::MessageBoxAnswer> fallback;
    std::vector<qz::MessageBoxRecord> log;
};

Script& TheScript() {
    static Script script;
    return script;
}

// The buttons of a button set, left to right; empty for an unknown set.
std::vector<int> ButtonsOf(UINT style) {
    // The mask drops the icon, default button and modality bits. Values 7 to 15 name no set, and
    // both callers treat the empty list as a bad parameter.
    switch (style & MB_TYPEMASK) {
        case MB_OK:
            return {IDOK};
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE:
            return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default:
            return {};
    }
}

// The default button; a MB_DEFBUTTONn past the last button means the first.
int DefaultButtonOf(const std::vector<int>& buttons, UINT style) {
    // The shift turns the flag into an index: MB_YESNO with MB_DEFBUTTON2 gives 0x100 >> 8 = 1, so
    // IDNO, while MB_DEFBUTTON3 gives 2, past the end, so IDYES. The list must not be empty, as
    // front() needs an element.
    const size_t index = (style & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

// Only a null pointer brings in the replacement; an empty string stays empty.
std::u16string TextOf(LPCWSTR text, const char16_t* none) {
    return text != nullptr ? std::u16string(text) : std::u16string(none);
}

// Takes the next answer (the script, the host's fallback, else the default
// button) and logs the box; the registry is not touched here.
qz::MessageBoxRecord Ask(qz::MessageBoxRecord record, int defaultButton) {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    qz::MessageBoxAnswer answer{defaultButton, false};
    if (!s.answers.empty()) {
        answer = s.answers.front();
        s.answers.pop_front();
    } else if (s.fallback) {
        answer = *s.fallback;
    }
    record.result = answer.result;
    // A scripted tick counts only for a box that has a check box, so one answer can serve both
    // kinds.
    record.ticked = record.withCheckBox && answer.tickCheckBox;
    s.log.push_back(record);
    return record;
}

// Records a box that was not asked, leaving the queued answers for later boxes.
void Log(const qz::MessageBoxRecord& record) {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    s.log.push_back(record);
}

bool TickIsKept(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDontShowAgainKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // With a null data pointer the query only tests whether the value exists, so its type and
    // content do not matter. A missing key counts as no tick.
    const bool present =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
}

void KeepTick(const std::u16string& name) {
    HKEY key = nullptr;
    // Creates the key on first use and opens it afterwards. On failure the tick is dropped without
    // an error, so the box is asked again next time.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDontShowAgainKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // REG_SZ with its terminating NUL, as the shell writes it.
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kTickedText),
                   sizeof(kTickedText));
    RegCloseKey(key);
}

}  // namespace

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    const std::vector<int> buttons = ButtonsOf(uType);
    if (buttons.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // No button has the value 0, so a caller can tell this from an answer.
        return 0;
    }
    qz::MessageBoxRecord record;
    record.owner = hWnd;
    record.caption = TextOf(lpCaption, u"Error");
    record.text = TextOf(lpText, u"");
    record.style = uType;
    return Ask(std::move(record), DefaultButtonOf(buttons, uType)).result;
}

int WINAPI SHMessageBoxCheckW(HWND hwnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType,
                              int iDefault, LPCWSTR pszRegVal) {
    const std::vector<int> buttons = ButtonsOf(uType);
    if (buttons.empty() || pszRegVal == nullptr || *pszRegVal == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    qz::MessageBoxRecord record;
    record.owner = hwnd;
    record.caption = TextOf(pszCaption, u"Error");
    record.text = TextOf(pszText, u"");
    record.style = uType;
    record.withCheckBox = true;
    record.valueName = pszRegVal;
    // Looked up on each call, so deleting the value brings the box back at once. The suppressed
    // box returns iDefault, which need not be the default button in uType.
    if (TickIsKept(record.valueName)) {
        record.result = iDefault;
        record.suppressed = true;
        Log(record);
        return iDefault;
    }
    // iDefault plays no part once the box is asked; an unscripted box falls back to the button
    // chosen by uType.
    record = Ask(std::move(record), DefaultButtonOf(buttons, uType));
    if (record.ticked && record.result != IDCANCEL) KeepTick(record.valueName);
    return record.result;
}

namespace qz {

void PushMessageBoxAnswer(MessageBoxAnswer answer) {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    s.answers.push_back(answer);
}

// Drops the queued answers only; the fallback and the log stay.
void ClearMessageBoxAnswers() {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    s.answers.clear();
}

// Lets a test find answers that no box has used.
size_t PendingMessageBoxAnswers() {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    return s.answers.size();
}

// An empty optional removes the fallback, so unscripted boxes take their default button again.
void SetMessageBoxDefaultAnswer(std::optional<MessageBoxAnswer> answer) {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    s.fallback = answer;
}

// Returns a copy and keeps the log, while TakeMessageBoxLog empties it so that the next call sees
// only newer boxes.
std::vector<MessageBoxRecord> GetMessageBoxLog() {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    return s.log;
}

std::vector<MessageBoxRecord> TakeMessageBoxLog() {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    return std::exchange(s.log, {});
}

// Clears the script and the log but not ticks in the registry, which go on suppressing their
// boxes.
void ResetMessageBoxes() {
    Script& s = TheScript();
    std::lock_guard guard(s.lock);
    s.answers.clear();
    s.fallback.reset();
    s.log.clear();
}

}  // namespace qz
