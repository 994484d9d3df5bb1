// The shell's item dialogs for choosing a file to open or a name to save
// under, and the shell items they deal in. As with the classic dialogs nobody
// browses: Show takes its answer from the same script
// (qz::PushFileDialogAnswer) and the request is logged (qz::TakeFileDialogLog,
// with `shell` set; `initialDir` is the folder item's path). The dialogs are
// classes of the system: CoCreateInstance makes them, in process, on a thread
// that called CoInitialize. "Shell32.dll" exports SHCreateItemFromParsingName
// for callers that bind it at run time.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"
#include "platform/user/file_dialog.h"

struct COMDLG_FILTERSPEC {
    LPCWSTR pszName;
    LPCWSTR pszSpec;
};

enum SIGDN : int {
    SIGDN_NORMALDISPLAY = 0,
    SIGDN_FILESYSPATH = static_cast<int>(0x80058000u),
};

using FILEOPENDIALOGOPTIONS = DWORD;
constexpr FILEOPENDIALOGOPTIONS FOS_OVERWRITEPROMPT = 0x00000002;
constexpr FILEOPENDIALOGOPTIONS FOS_STRICTFILETYPES = 0x00000004;
constexpr FILEOPENDIALOGOPTIONS FOS_NOCHANGEDIR = 0x00000008;
constexpr FILEOPENDIALOGOPTIONS FOS_PICKFOLDERS = 0x00000020;
constexpr FILEOPENDIALOGOPTIONS FOS_FORCEFILESYSTEM = 0x00000040;
constexpr FILEOPENDIALOGOPTIONS FOS_PATHMUSTEXIST = 0x00000800;
constexpr FILEOPENDIALOGOPTIONS FOS_FILEMUSTEXIST = 0x00001000;

struct IShellItem : IUnknown {
    // SIGDN_FILESYSPATH and SIGDN_NORMALDISPLAY: the path in memory from
    // CoTaskMemAlloc, which the caller frees with CoTaskMemFree.
    virtual HRESULT GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) = 0;

  protected:
    ~IShellItem() = default;
};

struct IModalWindow : IUnknown {
    // S_OK when the user chose, HRESULT_FROM_WIN32(ERROR_CANCELLED) for Cancel.
    virtual HRESULT Show(HWND hwndOwner) = 0;

  protected:
    ~IModalWindow() = default;
};

struct IFileDialog : IModalWindow {
    // The (description, pattern) pairs are copied; zero pairs is allowed.
    virtual HRESULT SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) = 0;
    virtual HRESULT SetFileTypeIndex(UINT iFileType) = 0;
    virtual HRESULT GetFileTypeIndex(UINT* piFileType) = 0;
    virtual HRESULT SetOptions(FILEOPENDIALOGOPTIONS fos) = 0;
    virtual HRESULT GetOptions(FILEOPENDIALOGOPTIONS* pfos) = 0;
    virtual HRESULT SetFolder(IShellItem* psi) = 0;
    virtual HRESULT SetFileName(LPCWSTR pszName) = 0;
    virtual HRESULT SetTitle(LPCWSTR pszTitle) = 0;
    virtual HRESULT SetOkButtonLabel(LPCWSTR pszText) = 0;
    // The chosen item after a successful Show, else E_UNEXPECTED.
    virtual HRESULT GetResult(IShellItem** ppsi) = 0;
    // Added (after a ".") to a chosen name without an extension.
    virtual HRESULT SetDefaultExtension(LPCWSTR pszDefaultExtension) = 0;

  protected:
    ~IFileDialog() = default;
};

struct IFileOpenDialog : IFileDialog {
  protected:
    ~IFileOpenDialog() = default;
};

struct IFileSaveDialog : IFileDialog {
  protected:
    ~IFileSaveDialog() = default;
};

inline constexpr IID IID_IShellItem = {
    0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
inline constexpr IID IID_IModalWindow = {
    0xB4DB1657, 0x70D7, 0x485E, {0x8E, 0x3E, 0x6F, 0xCB, 0x5A, 0x5C, 0x18, 0x02}};
inline constexpr IID IID_IFileDialog = {
    0x42F85136, 0xDB7E, 0x439C, {0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13, 0x5F, 0xC8}};
inline constexpr IID IID_IFileOpenDialog = {
    0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};
inline constexpr IID IID_IFileSaveDialog = {
    0x84BCCD23, 0x5FDE, 0x4CDB, {0xAE, 0xA4, 0xAF, 0x64, 0xB8, 0x3D, 0x78, 0xAB}};
inline constexpr CLSID CLSID_FileOpenDialog = {
    0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
inline constexpr CLSID CLSID_FileSaveDialog = {
    0xC0B4E2F3, 0xBA21, 0x4773, {0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46, 0xEB, 0x8B}};

struct IBindCtx;

// A shell item for an existing file or folder named by an absolute Windows
// path; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for anything else (relative
// names included), E_NOINTERFACE for an interface other than IShellItem.
HRESULT WINAPI SHCreateItemFromParsingName(LPCWSTR pszPath, IBindCtx* pbc, REFIID riid, void** ppv);
