/*
 * Answers the open and save dialog calls from a queue of scripted answers instead of a user. Run
 * checks the caller's structure, takes the next answer, builds a frame window for the caller's
 * hook to work on, then judges the path and writes it back. The queue, the log and the last error
 * share one process-wide object behind a mutex, which is not held while the hook runs. An answer
 * has to be queued before the call that should use it, since an empty queue means Cancel.
 */
#include "platform/user/file_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/builtin_modules.h"
#include "platform/user/dialog.h"
#include "platform/user/user_internal.h"

namespace qz {
namespace {

// The mutex guards the three members below it. It is not recursive, so code that holds it must not
// call a helper that locks it again.
struct FileDialogs {
    std::mutex lock;
    std::deque<FileDialogAnswer> answers;
    std::vector<FileDialogRecord> log;
    DWORD lastError = 0;
};

// Created on first use and never deleted, so it stays usable while other static objects are being
// destroyed.
FileDialogs& Dialogs() {
    static auto* d = new FileDialogs;
    return *d;
}

// The filter texts, read to their double NUL (at most 64 entries of 4096 units).
std::vector<std::u16string> FilterTexts(LPCWSTR filter) {
    std::vector<std::u16string> out;
    if (!filter) return out;
    const WCHAR* p = filter;
    // An empty text ends the list. For "A\0*.a\0\0" p moves on by 2 and then 4 units, and two
    // texts are kept. An overlong text drops itself and what follows, not the texts before it.
    for (int n = 0; n < 64 && *p; ++n) {
        std::u16string_view text = WView(p);
        if (text.size() > 4096) break;
        out.emplace_back(text);
        p += text.size() + 1;
    }
    return out;
}

// Sends one WM_NOTIFY to the hook and returns its verdict. The verdict is the window's
// DWLP_MSGRESULT, read only when the hook returned nonzero; otherwise it is 0, which lets the
// dialog go on.
LRESULT NotifyHook(HWND hookDialog, const OPENFILENAMEW& ofn, UINT code, LPWSTR file) {
    OFNOTIFYW nm{};
    nm.hdr.hwndFrom = GetParent(hookDialog);
    nm.hdr.code = code;
    nm.lpOFN = const_cast<LPOPENFILENAMEW>(&ofn);
    nm.pszFile = file;
    // Cleared first, so that a value left from an earlier notification is not taken for the answer
    // to this one.
    SetWindowLongPtrW(hookDialog, DWLP_MSGRESULT, 0);
    const LRESULT handled = ofn.lpfnHook(hookDialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    return handled ? GetWindowLongPtrW(hookDialog, DWLP_MSGRESULT) : 0;
}

BOOL Run(LPOPENFILENAMEW ofn, bool save) {
    FileDialogs& d = Dialogs();
    {
        // The scope ends before fail can run, because fail takes the same lock. Clearing the error
        // here is what makes a plain Cancel read as 0 afterwards.
        std::lock_guard lock(d.lock);
        d.lastError = 0;
    }
    auto fail = [&](DWORD error) {
        std::lock_guard lock(d.lock);
        d.lastError = error;
        return FALSE;
    };
    // Both structure sizes will do, since nothing past the end of the older form is read here.
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEW) &&
                 ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W))
        return fail(CDERR_STRUCTSIZE);
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) return fail(CDERR_INITIALIZATION);
    FileDialogRecord record;
    record.save = save;
    record.owner = ofn->hwndOwner;
    if (ofn->lpstrTitle) record.title = WView(ofn->lpstrTitle);
    record.filter = FilterTexts(ofn->lpstrFilter);
    if (ofn->lpstrInitialDir) record.initialDir = WView(ofn->lpstrInitialDir);
    if (ofn->lpstrDefExt) record.defaultExt = WView(ofn->lpstrDefExt);
    record.fileName =
        std::u16string_view(ofn->lpstrFile, ofn->nMaxFile)
            .substr(0, std::u16string_view(ofn->lpstrFile, ofn->nMaxFile).find(u'\0'));
    record.flags = ofn->Flags;

    // Taken only after the checks above, so a call with a bad structure leaves the queue as it
    // was.
    const FileDialogAnswer answer = detail::NextFileDialogAnswer();
    // The dialog with its buttons, and the caller's hook dialog inside it.
    HWND frame = CreateWindowExW(0, u"#32770", record.title.c_str(), WS_POPUP, 0, 0, 500, 400,
                                 ofn->hwndOwner, nullptr, nullptr, nullptr);
    if (frame) {
        CreateWindowExW(0, u"Button", u"&Open", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 320, 360,
                        80, 24, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), nullptr,
                        nullptr);
        CreateWindowExW(0, u"Button", u"Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 410, 360,
                        80, 24, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)),
                        nullptr, nullptr);
        if (save) SetDlgItemTextW(frame, IDOK, u"&Save");
    }
    HWND hook = nullptr;
    // The hook dialog is a child of the frame, so the hook reaches the OK and Cancel buttons
    // through GetParent.
    if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook && frame) {
        hook = CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, 0, 0, 500, 60, frame,
                               nullptr, ofn->hInstance, nullptr);
        ofn->lpfnHook(hook, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
        // The hook may have destroyed its own window during WM_INITDIALOG.
        if (IsWindow(hook)) NotifyHook(hook, *ofn, CDN_INITDONE, nullptr);
    }
    // Reads the OK label as late as possible, to catch a rename by the hook. It fills in the
    // record, so it has to run before the record is logged.
    auto closeFrame = [&] {
        if (!frame || !IsWindow(frame)) return;
        WCHAR label[128] = {};
        GetDlgItemTextW(frame, IDOK, label, 128);
        record.okLabel = label;
        DestroyWindow(frame);
    };
    BOOL result = FALSE;
    if (answer.path) {
        // Set before the path is judged, so a path refused later still changes the caller's index.
        if (answer.filterIndex) ofn->nFilterIndex = answer.filterIndex;
        // The extension is added first, so the existence check, the size check and the hook all
        // see the final name.
        const std::u16string path = detail::WithDefaultExtension(
            *answer.path, ofn->lpstrDefExt ? WView(ofn->lpstrDefExt) : std::u16string_view());
        const size_t slash = path.find_last_of(u"\\/");
        const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
        // A file that must exist and does not: the dialog would say so and stay; nobody answers, so
        // it is cancelled.
        record.refused = detail::FileDialogRefusal(path, !save && (ofn->Flags & OFN_FILEMUSTEXIST));
        // A refused path ends as FALSE with error 0, the same as Cancel for the caller; only the
        // log gives the reason.
        bool accepted = record.refused.empty();
        // The extra unit is the closing NUL. This comes before CDN_FILEOK, so the hook is not
        // asked about a path that cannot be returned.
        if (accepted && path.size() + 1 > ofn->nMaxFile) {
            // Too small: the size needed goes in the first two bytes, as Windows does.
            ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
            closeFrame();
            record.result = std::nullopt;
            detail::LogFileDialog(record);
            return fail(FNERR_BUFFERTOOSMALL);
        }
        if (accepted && hook && IsWindow(hook)) {
            // The hook gets a writable copy, so whatever it writes there does not change the path
            // returned.
            std::u16string copy = path;
            if (NotifyHook(hook, *ofn, CDN_FILEOK, copy.data()))
                accepted = false;  // the hook refuses
        }
        if (accepted) {
            std::copy(path.begin(), path.end(), ofn->lpstrFile);
            ofn->lpstrFile[path.size()] = 0;
            ofn->nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
            const size_t dot = path.find_last_of(u'.');
            // The extension offset is that of the unit after the dot, or 0 without one. A dot in a
            // folder name does not count: in C:\a.b\file the dot is at 4 and the name starts at 7.
            ofn->nFileExtension = dot != std::u16string::npos && dot >= nameAt
                                      ? static_cast<WORD>(std::min<size_t>(dot + 1, 0xFFFF))
                                      : static_cast<WORD>(0);
            if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
                const std::u16string title = path.substr(nameAt);
                // Cut to fit rather than failed: with room for 5 units, office.qzs becomes "offi"
                // and a NUL.
                const size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
                std::copy_n(title.begin(), n, ofn->lpstrFileTitle);
                ofn->lpstrFileTitle[n] = 0;
            }
            record.result = path;
            result = TRUE;
        }
    }
    closeFrame();
    detail::LogFileDialog(std::move(record));
    return result;
}

}  // namespace

namespace detail {

std::span<const BuiltinExportRecord> FileDialogExports() {
    // Static, because the returned span only points at the array.
    static constexpr BuiltinExportRecord kExports[] = {
        {"GetOpenFileNameW", &ExportAddress<&GetOpenFileNameW>},
        {"GetSaveFileNameW", &ExportAddress<&GetSaveFileNameW>},
        {"CommDlgExtendedError", &ExportAddress<&CommDlgExtendedError>},
    };
    return kExports;
}

FileDialogAnswer NextFileDialogAnswer() {
    FileDialogs& d = Dialogs();
    std::lock_guard lock(d.lock);
    // The default answer has no path, which Run treats as Cancel.
    if (d.answers.empty()) return {};
    FileDialogAnswer answer = std::move(d.answers.front());
    d.answers.pop_front();
    return answer;
}

// Adds the extension only when the part after the last separator has no dot at all: C:\a.b\file
// with "qzs" becomes C:\a.b\file.qzs, while "name." stays as it is.
std::u16string WithDefaultExtension(std::u16string path, std::u16string_view defaultExt) {
    const size_t slash = path.find_last_of(u"\\/");
    const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    if (!defaultExt.empty() && path.find(u'.', nameAt) == std::u16string::npos)
        path += u"." + std::u16string(defaultExt);
    return path;
}

// Returns why the dialog would not take the path, or an empty string when it would. mustExist
// matters only when the lookup fails; a folder or a device is refused either way.
std::string FileDialogRefusal(const std::u16string& path, bool mustExist) {
    if (path.empty()) return "no path";
    // Only the machine's drives: "X:\..." or "\\server\share\..."; a relative path or one of
    // the host ("/...") names nothing a dialog of the machine shows.
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // The separator is required, so a drive-relative path such as C:file is refused.
    const bool drive =
        path.size() >= 3 &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
        path[1] == u':' && separator(path[2]);
    const bool share = path.size() > 2 && separator(path[0]) && separator(path[1]) &&
                       !separator(path[2]) && path[2] != u'?' && path[2] != u'.';
    if (!drive && !share)
        return "it is not a path on the machine's drives (a file dialog shows only those, as "
               "C:\\Folder\\file)";
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder (the dialog opens it, it takes files only)";
        if (!S_ISREG(st.st_mode)) return "it is not a file (a pipe, socket or device)";
        return {};
    }
    return mustExist ? "the machine has no such file" : "";
}

// The value lasts until the next dialog call, which clears it at its start.
void SetCommDlgError(DWORD error) {
    std::lock_guard lock(Dialogs().lock);
    Dialogs().lastError = error;
}

void LogFileDialog(FileDialogRecord record) {
    std::lock_guard lock(Dialogs().lock);
    Dialogs().log.push_back(std::move(record));
}

}  // namespace detail

void PushFileDialogAnswer(FileDialogAnswer answer) {
    std::lock_guard lock(Dialogs().lock);
    Dialogs().answers.push_back(std::move(answer));
}

std::vector<FileDialogRecord> TakeFileDialogLog() {
    std::lock_guard lock(Dialogs().lock);
    // Hands the records over and leaves an empty log, so each record is returned once.
    return std::exchange(Dialogs().log, {});
}

void ResetFileDialogs() {
    std::lock_guard lock(Dialogs().lock);
    Dialogs().answers.clear();
    Dialogs().log.clear();
    Dialogs().lastError = 0;
}

}  // namespace qz

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) {
    return qz::Run(lpofn, false);
}

BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn) {
    return qz::Run(lpofn, true);
}

DWORD WINAPI CommDlgExtendedError() {
    // Reading does not clear the error; repeated calls give the same value.
    std::lock_guard lock(qz::Dialogs().lock);
    return qz::Dialogs().lastError;
}
