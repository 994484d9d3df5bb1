/*
 * Shows the open and save file dialogs and hands back the chosen folder and file name as two
 * strings. The setters only store texts, filters and flags; Show reads them, picks the shell's
 * item dialog from system version 6.0 on and the classic common dialog below that. Both ways
 * settle the initial folder first, then configure, run modally and split the chosen path. A false
 * result covers cancel and failure alike and leaves the caller's strings unchanged. The item
 * dialogs are COM objects, so the calling thread must have COM initialised.
 */
#include "config/ui/controls/file_dialog.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "config/ui/display/dsp_tab.h"
#include "framework/model/data_mgr.h"
#include "framework/model/default_doc_folder.h"
#include "framework/model/os_helpers.h"
#include "platform/base/text.h"
#include "platform/com/combase.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

bool IsFolder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a missing path must
    // be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string CurrentFolder() {
    WCHAR folder[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
    // A folder too long for the buffer makes the call return the size it needs, not a length, so
    // only a smaller n may be used. A failed call returns 0 and gives an empty text.
    return n < MAX_PATH ? std::u16string(folder, n) : std::u16string();
}

// Creates every level of the folder up to each "\" and the whole folder;
// false when a missing level cannot be made.
bool CreateFolderLevels(std::u16string_view folder) {
    // "C:\a\b" is checked as "C:", "C:\a" and "C:\a\b". The last round has at == npos, which makes
    // substr take the whole text; the return must come before the loop step, since npos + 1 wraps
    // to 0 and would start over.
    for (size_t at = folder.find(u'\\');; at = folder.find(u'\\', at + 1)) {
        const std::u16string level(folder.substr(0, at));
        if (!IsFolder(level) && !CreateDirectoryW(level.c_str(), nullptr)) return false;
        if (at == std::u16string_view::npos) return true;
    }
}

// Copies text into a buffer of the work area, cut to fit with its NUL.
void CopyBounded(WCHAR (&buffer)[kFileDialogTextUnits], std::u16string_view text) {
    const size_t n = std::min(text.size(), kFileDialogTextUnits - 1);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
}

// A function of the common-dialog library, bound when called, inside the
// plug-in's manifest context.
template <typename F>
class CCommDlgCall {
  public:
    explicit CCommDlgCall(const char* name) : module_(LoadLibraryW(u"comdlg32.dll")) {
        if (module_)
            function_ =
                reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    // Drops the reference taken by the constructor; the pointer from get() must not be used after
    // this object is gone.
    ~CCommDlgCall() {
        if (module_) FreeLibrary(module_);
    }
    // A copy would release the same module a second time.
    CCommDlgCall(const CCommDlgCall&) = delete;
    CCommDlgCall& operator=(const CCommDlgCall&) = delete;
    // Null when the library or the export is missing, so callers test it before the call.
    F* get() const { return function_; }

  private:
    // Must stay the first member: it is then set up before module_ loads the library and torn down
    // only after the destructor has freed it.
    CManifestScope manifest_;
    HMODULE module_;
    F* function_ = nullptr;
};

// Runs GetOpenFileNameW or GetSaveFileNameW over a filled area; on success
// the chosen file's folder and its name from the title buffer.
bool RunClassicDialog(const char* name, FileDialogArea& area, std::u16string& folder,
                      std::u16string& fileName) {
    CCommDlgCall<BOOL WINAPI(LPOPENFILENAMEW)> call(name);
    if (!call.get()) return false;
    if (!call.get()(&area.ofn)) {
        // Cancel and errors alike: the extended error tells them apart for a trace.
        CCommDlgCall<DWORD WINAPI()> error("CommDlgExtendedError");
        // The first call object is still in scope here, so the library stays loaded between the
        // dialog and this query.
        if (error.get()) error.get()();
        return false;
    }
    std::u16string ignored;
    // Only the folder is taken from the full path; the name part goes to a throwaway string
    // because the title buffer supplies it.
    SplitChosenPath(qz::WView(area.file), folder, ignored);
    fileName = qz::WView(area.fileTitle);
    return true;
}

// The record's fields common to both classic dialogs, over an area whose
// title and initial folder are set.
bool FillClassicRecord(FileDialogArea& area, HWND owner, DWORD flags, const FileFilterList& filters,
                       size_t filterUnits) {
    // Fails before any field of the record is set when the filters do not fit in filterUnits.
    if (!BuildFilterText(filters, area.filter, filterUnits)) return false;
    OPENFILENAMEW& ofn = area.ofn;
    ofn.lStructSize = sizeof(OPENFILENAMEW);
    ofn.hwndOwner = owner;
    ofn.Flags = flags;
    // The record points into its own area, so the area must stay in place until the dialog has
    // closed. An empty file buffer means no proposed name.
    ofn.lpstrFile = area.file;
    // Counted in UTF-16 units, not bytes, as is nMaxFileTitle.
    ofn.nMaxFile = kFileDialogTextUnits;
    ofn.lpstrFileTitle = area.fileTitle;
    ofn.nMaxFileTitle = kFileDialogTextUnits;
    ofn.lpstrTitle = area.title;
    ofn.lpstrInitialDir = area.initialFolder;
    ofn.lpstrFilter = area.filter;
    // Filters count from 1, so the first one added is preselected.
    ofn.nFilterIndex = 1;
    return true;
}

// A shell item for a path, through the shell's own export.
HRESULT CreateShellItem(const std::u16string& path, IShellItem** item) {
    *item = nullptr;
    // The export exists only from Windows Vista on. Looking it up at run time lets the module load
    // on older systems, where Show uses the classic dialog.
    HMODULE shell = LoadLibraryW(u"Shell32.dll");
    if (!shell) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    using Create = HRESULT WINAPI(LPCWSTR, IBindCtx*, REFIID, void**);
    auto* create = reinterpret_cast<Create*>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHCreateItemFromParsingName")));
    const HRESULT hr =
        create ? create(path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(item))
               : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    FreeLibrary(shell);
    // A success without an item becomes a failure, so callers may use the item whenever the result
    // is a success.
    return SUCCEEDED(hr) && !*item ? E_FAIL : hr;
}

// Takes over the caller's reference and releases it on failure too, so the caller must not touch
// the item afterwards.
HRESULT SetFolderItem(IFileDialog* dialog, IShellItem* item) {
    const HRESULT hr = dialog->SetFolder(item);
    item->Release();
    return hr;
}

HRESULT SetFileTypes(IFileDialog* dialog, const FileFilterList& filters) {
    std::vector<COMDLG_FILTERSPEC> specs;
    // Bound by reference because specs keeps only the c_str pointers; those of a copy would dangle
    // before the call below.
    for (const auto& [description, pattern] : filters)
        specs.push_back({description.c_str(), pattern.c_str()});
    return dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
}

// Shows a configured item dialog; on a choice the file's folder and name.
bool ShowItemDialog(IFileDialog* dialog, HWND owner, std::u16string& folder,
                    std::u16string& fileName) {
    // Cancel comes back as a failed HRESULT as well, so it ends here just like an error.
    if (FAILED(dialog->Show(owner))) return false;
    IShellItem* result = nullptr;
    if (FAILED(dialog->GetResult(&result)) || !result) return false;
    LPWSTR path = nullptr;
    // Asks for a file system path; an item that has none fails here and counts as no choice.
    const HRESULT hr = result->GetDisplayName(SIGDN_FILESYSPATH, &path);
    result->Release();
    if (FAILED(hr) || !path) return false;
    // The parts are copied into the caller's strings, so this must come before the path is freed.
    SplitChosenPath(qz::WView(path), folder, fileName);
    CoTaskMemFree(path);
    return true;
}

// The iid must be the one of Interface: the pointer arrives as void* and the cast cannot check it.
// The caller owns the returned reference and releases it.
template <typename Interface>
Interface* CreateItemDialog(const CLSID& clsid, const IID& iid) {
    void* dialog = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &dialog)))
        return nullptr;
    return static_cast<Interface*>(dialog);
}

}  // namespace

bool BuildFilterText(const FileFilterList& filters, WCHAR* text, size_t capacity) {
    // The layout is description, NUL, pattern, NUL for each filter and one more NUL at the end,
    // which is the 1 counted here. "Text" with "*.txt" needs 1 + 5 + 6 = 12 units.
    size_t units = 1;
    for (const auto& [description, pattern] : filters)
        units += description.size() + 1 + pattern.size() + 1;
    // Checked before anything is written, so a refused buffer stays untouched.
    if (!text || units > capacity) return false;
    WCHAR* out = text;
    for (const auto& [description, pattern] : filters) {
        out = std::copy(description.begin(), description.end(), out);
        *out++ = 0;
        out = std::copy(pattern.begin(), pattern.end(), out);
        *out++ = 0;
    }
    *out = 0;
    return true;
}

void SplitChosenPath(std::u16string_view path, std::u16string& folder, std::u16string& fileName) {
    // For "C:name" without a slash the split falls behind the colon, giving "C:" and "name".
    const size_t driveEnd = path.size() >= 2 && path[1] == u':' ? 2 : 0;
    const size_t slash = path.find_last_of(u"\\/");
    const size_t nameAt =
        slash == std::u16string_view::npos || slash < driveEnd ? driveEnd : slash + 1;
    // The folder keeps its closing separator: "C:\a\b.txt" gives "C:\a\" and "b.txt". A path that
    // ends in a separator gives an empty name.
    folder = path.substr(0, nameAt);
    fileName = path.substr(nameAt);
}

std::u16string MakeFolderAbsolute(std::u16string_view folder) {
    std::u16string path(folder);
    // PathCombineW recognises a rooted path by its backslash, so a leading "/" is turned first.
    if (!path.empty() && path[0] == u'/') path[0] = u'\\';
    const std::u16string current = CurrentFolder();
    WCHAR joined[MAX_PATH] = {};
    if (!PathCombineW(joined, current.c_str(), path.c_str())) return current;
    const std::u16string_view combined = qz::WView(joined);
    const bool network = combined.size() >= 2 && combined[0] == u'\\' && combined[1] == u'\\';
    auto separator = [&](size_t i) { return combined[i] == u'\\' || combined[i] == u'/'; };
    // The two backslashes that open a network path are copied before the loop, which would
    // otherwise shrink them to one.
    path.assign(combined.substr(0, network ? 2 : 0));
    for (size_t i = path.size(); i < combined.size();) {
        if (!separator(i)) {
            path += combined[i++];
            continue;
        }
        size_t end = i;
        while (end < combined.size() && separator(end)) ++end;
        // A run of separators becomes a single backslash, while a lone one is kept as it is, even
        // a "/".
        path += end - i > 1 ? u'\\' : combined[i];
        i = end;
    }
    // The result is used only if the folder exists; otherwise the current folder stands in for it.
    return IsFolder(path) ? path : current;
}

// ---- CCommOpenFileDlg --------------------------------------------------------------------------

CCommOpenFileDlg::CCommOpenFileDlg(HWND owner, IDataMgr* dataMgr, bool createMissingFolders)
    : owner_(owner), dataMgr_(dataMgr), createMissingFolders_(createMissingFolders) {}

CCommOpenFileDlg::~CCommOpenFileDlg() = default;

void CCommOpenFileDlg::SetTitle(std::u16string_view title) {
    title_ = title;
}

void CCommOpenFileDlg::SetInitialFolder(std::u16string_view folder) {
    initialFolder_ = folder;
}

// The same bits go into the classic record's Flags and into SetOptions of the item dialog, so pass
// only bits that mean the same to both.
void CCommOpenFileDlg::SetFlags(DWORD flags) {
    flags_ = flags;
}

void CCommOpenFileDlg::AddFilter(std::u16string_view description, std::u16string_view pattern) {
    filters_.emplace_back(description, pattern);
}

bool CCommOpenFileDlg::Show(std::u16string& folder, std::u16string& fileName) {
    return IsSystemVersionAtLeast(6, 0) ? ShowShellDialog(folder, fileName)
                                        : ShowClassicDialog(folder, fileName);
}

// An existing folder is kept. A missing one is replaced by the current folder, or, with
// createMissingFolders_, created; if that fails, the personal folder is used.
void CCommOpenFileDlg::PrepareInitialFolder(std::u16string& folder) {
    if (IsFolder(folder)) return;
    if (!createMissingFolders_)
        folder = CurrentFolder();
    else if (!CreateFolderLevels(folder))
        folder = GetPersonalFolderPath();
}

bool CCommOpenFileDlg::ShowClassicDialog(std::u16string& folder, std::u16string& fileName) {
    auto area = std::make_unique<FileDialogArea>();
    // The dialog relies on zeros here: record fields that are not set later must be null, and the
    // file buffer must start as an empty text.
    std::memset(area.get(), 0, sizeof(FileDialogArea));
    // Works on a copy, so a replaced folder does not overwrite the one the caller set and the next
    // Show tries that one again.
    std::u16string initial = initialFolder_;
    PrepareInitialFolder(initial);
    CopyBounded(area->title, title_);
    CopyBounded(area->initialFolder, initial);
    if (!FillOpenFileName(*area)) return false;
    return RunClassicDialog("GetOpenFileNameW", *area, folder, fileName);
}

bool CCommOpenFileDlg::FillOpenFileName(FileDialogArea& area) {
    return FillClassicRecord(area, owner_, flags_, filters_, kOpenFilterUnits);
}

bool CCommOpenFileDlg::ShowShellDialog(std::u16string& folder, std::u16string& fileName) {
    IFileDialog* dialog = CreateItemDialog<IFileDialog>(CLSID_FileOpenDialog, IID_IFileDialog);
    if (!dialog) return false;
    const bool chosen =
        SUCCEEDED(ConfigureShellDialog(dialog)) && ShowItemDialog(dialog, owner_, folder, fileName);
    // Reached whether configuring failed, the user cancelled or a file was chosen, so the
    // reference is dropped once in each case.
    dialog->Release();
    return chosen;
}

HRESULT CCommOpenFileDlg::ConfigureShellDialog(IFileDialog* dialog) {
    HRESULT hr = SetFileTypes(dialog, filters_);
    if (FAILED(hr)) return hr;
    std::u16string initial = initialFolder_;
    PrepareInitialFolder(initial);
    // The shell needs an absolute path, and one without a colon has no drive. Network paths take
    // this way too and keep their leading backslashes.
    if (initial.find(u':') == std::u16string::npos) initial = MakeFolderAbsolute(initial);
    IShellItem* item = nullptr;
    hr = CreateShellItem(initial, &item);
    // A folder the shell cannot turn into an item is replaced by the current folder before the
    // dialog is given up.
    if (FAILED(hr)) hr = CreateShellItem(CurrentFolder(), &item);
    if (FAILED(hr)) return hr;
    hr = SetFolderItem(dialog, item);
    if (FAILED(hr)) return hr;
    hr = dialog->SetTitle(title_.c_str());
    if (FAILED(hr)) return hr;
    return dialog->SetOptions(flags_);
}

// ---- CCommOpenFileDlg_SubmitForm ---------------------------------------------------------------

std::u16string CCommOpenFileDlg_SubmitForm::OkLabel() {
    std::u16string label;
    // An empty label, from a missing data manager or a failed load, tells both callers to keep the
    // dialog's own button text.
    if (!dataMgr_ || !dataMgr_->LoadDefaultString(kOkLabelStringId, label)) return {};
    return label;
}

UINT_PTR CALLBACK CCommOpenFileDlg_SubmitForm::HookProc(HWND dialog, UINT message, WPARAM,
                                                        LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        // FillOpenFileName put the object's address in lCustData; it is kept with the window so
        // that the later notification can find the object.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, ofn ? ofn->lCustData : 0);
        return TRUE;
    }
    // CDN_INITDONE arrives once the dialog has arranged its controls, so the label set now is not
    // overwritten by that setup.
    if (message == WM_NOTIFY && lParam &&
        reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
        auto* self = reinterpret_cast<CCommOpenFileDlg_SubmitForm*>(
            GetWindowLongPtrW(dialog, GWLP_USERDATA));
        const std::u16string label = self ? self->OkLabel() : std::u16string();
        // An Explorer-style dialog runs the hook on a child window; the OK button belongs to its
        // parent.
        if (!label.empty()) SetDlgItemTextW(GetParent(dialog), IDOK, label.c_str());
    }
    return FALSE;
}

bool CCommOpenFileDlg_SubmitForm::FillOpenFileName(FileDialogArea& area) {
    if (!CCommOpenFileDlg::FillOpenFileName(area)) return false;
    // Must follow the base call, which assigns Flags and would wipe these bits. OFN_ENABLEHOOK
    // makes the dialog use lpfnHook, and OFN_EXPLORER brings the CDN notifications that HookProc
    // waits for.
    area.ofn.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
    area.ofn.lpfnHook = &HookProc;
    // The object must outlive the dialog, which holds while the modal call runs inside its own
    // method.
    area.ofn.lCustData = reinterpret_cast<LPARAM>(this);
    return true;
}

HRESULT CCommOpenFileDlg_SubmitForm::ConfigureShellDialog(IFileDialog* dialog) {
    const HRESULT hr = CCommOpenFileDlg::ConfigureShellDialog(dialog);
    if (FAILED(hr)) return hr;
    const std::u16string label = OkLabel();
    // Without a label the base result, a success, is passed on and the dialog still opens.
    return label.empty() ? hr : dialog->SetOkButtonLabel(label.c_str());
}

// ---- CCommSaveFileDlg --------------------------------------------------------------------------

CCommSaveFileDlg::CCommSaveFileDlg(HWND owner, IDataMgr* dataMgr)
    : owner_(owner), dataMgr_(dataMgr) {}

CCommSaveFileDlg::~CCommSaveFileDlg() = default;

void CCommSaveFileDlg::SetTitle(std::u16string_view title) {
    title_ = title;
}

void CCommSaveFileDlg::SetFileName(std::u16string_view fileName) {
    fileName_ = fileName;
}

void CCommSaveFileDlg::SetInitialFolder(std::u16string_view folder) {
    initialFolder_ = folder;
}

void CCommSaveFileDlg::SetFlags(DWORD flags) {
    flags_ = flags;
}

void CCommSaveFileDlg::AddFilter(std::u16string_view description, std::u16string_view pattern) {
    filters_.emplace_back(description, pattern);
}

void CCommSaveFileDlg::SetDefaultExtension(std::u16string_view extension) {
    defaultExtension_ = extension;
}

bool CCommSaveFileDlg::Show(std::u16string& folder, std::u16string& fileName) {
    return IsSystemVersionAtLeast(6, 0) ? ShowShellDialog(folder, fileName)
                                        : ShowClassicDialog(folder, fileName);
}

void CCommSaveFileDlg::PrepareInitialFolder(std::u16string& folder) {
    // Missing folders are created here without any option, and the personal folder is the fallback
    // when that fails.
    if (!IsFolder(folder) && !CreateFolderLevels(folder)) folder = GetPersonalFolderPath();
}

bool CCommSaveFileDlg::ShowClassicDialog(std::u16string& folder, std::u16string& fileName) {
    auto area = std::make_unique<FileDialogArea>();
    std::memset(area.get(), 0, sizeof(FileDialogArea));
    std::u16string initial = initialFolder_;
    PrepareInitialFolder(initial);
    CopyBounded(area->title, title_);
    CopyBounded(area->initialFolder, initial);
    if (!FillClassicRecord(*area, owner_, flags_, filters_, kSaveFilterUnits)) return false;
    // The record's lpstrFile points at this buffer, so the name copied here is the one proposed;
    // it has to be there before the dialog runs.
    CopyBounded(area->file, fileName_);
    // Borrowed, not copied: defaultExtension_ must not change while the dialog is open. Left null
    // when no extension was set.
    if (!defaultExtension_.empty()) area->ofn.lpstrDefExt = defaultExtension_.c_str();
    return RunClassicDialog("GetSaveFileNameW", *area, folder, fileName);
}

bool CCommSaveFileDlg::ShowShellDialog(std::u16string& folder, std::u16string& fileName) {
    IFileSaveDialog* dialog =
        CreateItemDialog<IFileSaveDialog>(CLSID_FileSaveDialog, IID_IFileSaveDialog);
    if (!dialog) return false;
    // As a lambda, each failed step can end the setup early while the Release below still runs.
    auto configure = [&]() -> HRESULT {
        HRESULT hr = SetFileTypes(dialog, filters_);
        if (SUCCEEDED(hr) && !defaultExtension_.empty())
            hr = dialog->SetDefaultExtension(defaultExtension_.c_str());
        if (FAILED(hr)) return hr;
        std::u16string initial = initialFolder_;
        PrepareInitialFolder(initial);
        IShellItem* item = nullptr;
        hr = CreateShellItem(initial, &item);
        // From here on the item belongs to SetFolderItem, so the later steps have nothing to
        // release when they fail.
        if (SUCCEEDED(hr)) hr = SetFolderItem(dialog, item);
        if (SUCCEEDED(hr)) hr = dialog->SetTitle(title_.c_str());
        if (SUCCEEDED(hr) && !fileName_.empty()) hr = dialog->SetFileName(fileName_.c_str());
        return hr;
    };
    const bool chosen = SUCCEEDED(configure()) && ShowItemDialog(dialog, owner_, folder, fileName);
    dialog->Release();
    return chosen;
}

}  // namespace Qzpf
