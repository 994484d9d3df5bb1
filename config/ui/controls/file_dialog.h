// The dialogs that ask the user for a file to open or a name to save under:
// the shell's item dialogs on Windows 6.0 and later, the classic common
// dialogs before. Both hand back the chosen file as its folder and its name,
// and prepare the folder they start in (creating it when asked). The host's
// current folder is left as it was.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/user/file_dialog.h"
#include "platform/user/item_dialog.h"

namespace Qzpf {

class IDataMgr;

// (description, pattern) pairs in the order added.
using FileFilterList = std::vector<std::pair<std::u16string, std::u16string>>;

// Units of the classic dialogs' buffers: file name, file title, title and
// initial folder; the filter text of the open and of the save dialog.
constexpr size_t kFileDialogTextUnits = 260;
constexpr size_t kOpenFilterUnits = 520;
constexpr size_t kSaveFilterUnits = 260;

// The classic dialogs' filter text: every description and pattern followed by
// a NUL, in order, and one closing NUL (a lone NUL for no pairs). False, with
// nothing written, when it does not fit `capacity` units.
bool BuildFilterText(const FileFilterList& filters, WCHAR* text, size_t capacity);

// A chosen path as folder (drive and directory with its last separator) and
// file name (name and extension).
void SplitChosenPath(std::u16string_view path, std::u16string& folder, std::u16string& fileName);

// The current folder joined with a folder that names no drive: a leading "/"
// counts as "\", and every run of "/" and "\" becomes one "\" (the leading
// pair of a network path stays). The current folder when the result is not
// an existing folder.
std::u16string MakeFolderAbsolute(std::u16string_view folder);

// The classic dialogs' work area, zeroed before use.
struct FileDialogArea {
    WCHAR file[kFileDialogTextUnits];
    WCHAR fileTitle[kFileDialogTextUnits];
    WCHAR title[kFileDialogTextUnits];
    WCHAR initialFolder[kFileDialogTextUnits];
    WCHAR filter[kOpenFilterUnits];
    OPENFILENAMEW ofn;
};

class CCommOpenFileDlg {
  public:
    // Flags until SetFlags: OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY.
    static constexpr DWORD kDefaultFlags = 0x1804;

    CCommOpenFileDlg(HWND owner, IDataMgr* dataMgr, bool createMissingFolders);
    virtual ~CCommOpenFileDlg();
    CCommOpenFileDlg(const CCommOpenFileDlg&) = delete;
    CCommOpenFileDlg& operator=(const CCommOpenFileDlg&) = delete;

    virtual void SetTitle(std::u16string_view title);
    virtual void SetInitialFolder(std::u16string_view folder);
    // The classic dialog's Flags and the item dialog's options.
    virtual void SetFlags(DWORD flags);
    virtual void AddFilter(std::u16string_view description, std::u16string_view pattern);
    // True when the user chose a file: its folder and name. False for Cancel,
    // and for a filter list too long for the classic dialog.
    virtual bool Show(std::u16string& folder, std::u16string& fileName);

  protected:
    // An existing folder stays; otherwise the current folder, or, when
    // missing folders are created, the folder after creating its levels (the
    // user's documents folder when one cannot be made).
    virtual void PrepareInitialFolder(std::u16string& folder);
    virtual bool ShowClassicDialog(std::u16string& folder, std::u16string& fileName);
    virtual bool ShowShellDialog(std::u16string& folder, std::u16string& fileName);
    // Fills the record of the area, whose title and initial folder are set;
    // false when the filter text does not fit.
    virtual bool FillOpenFileName(FileDialogArea& area);
    virtual HRESULT ConfigureShellDialog(IFileDialog* dialog);

    HWND owner_;
    IDataMgr* dataMgr_;
    std::u16string title_;
    std::u16string initialFolder_;
    FileFilterList filters_;
    DWORD flags_ = kDefaultFlags;
    bool createMissingFolders_;
};

// The open dialog whose OK button reads string 23083 of the driver's
// strings ("Submit"), when that string is not empty.
class CCommOpenFileDlg_SubmitForm : public CCommOpenFileDlg {
  public:
    static constexpr UINT kOkLabelStringId = 23083;

    using CCommOpenFileDlg::CCommOpenFileDlg;

  protected:
    bool FillOpenFileName(FileDialogArea& area) override;
    HRESULT ConfigureShellDialog(IFileDialog* dialog) override;

  private:
    static UINT_PTR CALLBACK HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    std::u16string OkLabel();
};

class CCommSaveFileDlg {
  public:
    // Flags until SetFlags: OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT.
    static constexpr DWORD kDefaultFlags = 0x802;

    CCommSaveFileDlg(HWND owner, IDataMgr* dataMgr);
    virtual ~CCommSaveFileDlg();
    CCommSaveFileDlg(const CCommSaveFileDlg&) = delete;
    CCommSaveFileDlg& operator=(const CCommSaveFileDlg&) = delete;

    virtual void SetTitle(std::u16string_view title);
    virtual void SetFileName(std::u16string_view fileName);
    virtual void SetInitialFolder(std::u16string_view folder);
    // The classic dialog's Flags (the item dialog keeps its own options).
    virtual void SetFlags(DWORD flags);
    virtual void AddFilter(std::u16string_view description, std::u16string_view pattern);
    virtual void SetDefaultExtension(std::u16string_view extension);
    virtual bool Show(std::u16string& folder, std::u16string& fileName);

  protected:
    // Creates the folder's missing levels; the user's documents folder when
    // one cannot be made.
    virtual void PrepareInitialFolder(std::u16string& folder);
    virtual bool ShowClassicDialog(std::u16string& folder, std::u16string& fileName);
    virtual bool ShowShellDialog(std::u16string& folder, std::u16string& fileName);

    HWND owner_;
    IDataMgr* dataMgr_;
    std::u16string title_;
    std::u16string fileName_;
    std::u16string initialFolder_;
    std::u16string defaultExtension_;
    FileFilterList filters_;
    DWORD flags_ = kDefaultFlags;
};

}  // namespace Qzpf
