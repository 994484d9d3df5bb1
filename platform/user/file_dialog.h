// The classic common file dialogs. Nobody browses: each dialog takes its
// answer from a script (a path, or Cancel), runs the caller's hook as Windows
// would (WM_INITDIALOG, CDN_INITDONE, CDN_FILEOK; the hook's parent is the
// dialog with its OK (1) and Cancel (2) buttons), writes the path into the
// caller's buffer within its size, and is logged. "comdlg32.dll" exports the
// three calls for callers that bind them at run time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/user/messages.h"

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;  // pairs of texts, each NUL-terminated, ending with an empty text
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;
// The older form without the last three fields.
constexpr DWORD OPENFILENAME_SIZE_VERSION_400W = offsetof(OPENFILENAMEW, pvReserved);

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

constexpr UINT CDN_FIRST = static_cast<UINT>(-601);
constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

struct OFNOTIFYW {
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    LPWSTR pszFile;
};
using LPOFNOTIFYW = OFNOTIFYW*;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE with the chosen path in lpstrFile; FALSE for Cancel (CommDlgExtendedError
// 0) or an error: CDERR_STRUCTSIZE, FNERR_BUFFERTOOSMALL (the first unit of
// lpstrFile then holds the size needed).
BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn);
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn);
DWORD WINAPI CommDlgExtendedError();

namespace qz {

// One answer: a Windows path, or nullopt for Cancel; the filter chosen (1-based, 0 keeps the
// caller's).
struct FileDialogAnswer {
    std::optional<std::u16string> path;
    DWORD filterIndex = 0;
};
void PushFileDialogAnswer(FileDialogAnswer answer);

// One dialog shown: by the classic calls, or by the shell's item dialogs
// (`shell`, see item_dialog.h).
struct FileDialogRecord {
    bool save = false;
    bool shell = false;
    HWND owner = nullptr;
    std::u16string title;
    std::vector<std::u16string> filter;  // the filter texts in order
    std::u16string initialDir;
    std::u16string defaultExt;
    std::u16string fileName;  // the name offered at first
    std::u16string okLabel;   // the OK button's text when the dialog closed
    DWORD flags = 0;          // the classic Flags, or the item dialog's options
    std::optional<std::u16string> result;
    // Why the dialog did not take the path it was answered (empty when it
    // took it or was cancelled): a dialog sees only the machine's drives,
    // opens a folder rather than taking it, and takes only files.
    std::string refused;
};
std::vector<FileDialogRecord> TakeFileDialogLog();
void ResetFileDialogs();

}  // namespace qz
