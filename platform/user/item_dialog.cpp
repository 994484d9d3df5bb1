/*
 * Implements scripted open and save dialogs as COM objects, together with the shell items that
 * carry their paths. The setters collect a request in the dialog's record; Show completes a copy
 * of it with the next scripted answer, keeps the outcome and logs the copy, and GetResult wraps
 * the kept path in a new item. Objects start with one reference, owned by their creator, and
 * delete themselves on the last Release. Two static tables at the end offer the dialog factories
 * and the shell function to the rest of the platform.
 */
#include "platform/user/item_dialog.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/text.h"
#include "platform/com/combase.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/builtin_modules.h"
#include "platform/user/user_internal.h"

namespace {

using qz::WView;

// The buffer has room for the closing zero: 5 characters take 6 units. The caller frees it with
// CoTaskMemFree.
HRESULT CopyOut(const std::u16string& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), *out);
    (*out)[text.size()] = 0;
    return S_OK;
}

// A null text is stored as an empty one, so a setter given null clears its field.
std::u16string TextOrEmpty(LPCWSTR text) {
    return text ? std::u16string(WView(text)) : std::u16string();
}

class ShellItem final : public IShellItem {
  public:
    explicit ShellItem(std::u16string path) : path_(std::move(path)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IShellItem) return E_NOINTERFACE;
        // The pointer handed out carries its own reference, which the receiver must release.
        AddRef();
        *object = static_cast<IShellItem*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count is kept in a local because the object may be gone after the delete, and
        // because a second read could see another thread's change.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetDisplayName(SIGDN name, LPWSTR* out) override {
        // Cleared first, so that a refused kind of name also leaves null behind.
        if (out) *out = nullptr;
        if (name != SIGDN_FILESYSPATH && name != SIGDN_NORMALDISPLAY) return E_INVALIDARG;
        return CopyOut(path_, out);
    }

    const std::u16string& path() const { return path_; }

  private:
    // Private, so that an item can't live on the stack or be deleted past its reference count.
    ~ShellItem() = default;

    std::atomic<ULONG> references_{1};
    std::u16string path_;
};

// The path of an item made by this layer (the only kind there is here).
std::u16string PathOf(IShellItem* item) {
    LPWSTR text = nullptr;
    // No item, or one that gives no path, yields an empty string, which SetFolder then stores as
    // no folder.
    if (!item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &text))) return {};
    std::u16string path(WView(text));
    CoTaskMemFree(text);
    return path;
}

// `Save` must agree with `Interface`: it picks the one specific IID answered besides the common
// ones, and it turns off the check that the file exists. An open dialog thus refuses
// IID_IFileSaveDialog.
template <typename Interface, bool Save>
class ItemDialog final : public Interface {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        const IID& own = Save ? IID_IFileSaveDialog : IID_IFileOpenDialog;
        if (iid != IID_IUnknown && iid != IID_IModalWindow && iid != IID_IFileDialog && iid != own)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* specs) override {
        if (count && !specs) return E_INVALIDARG;
        // Gathered apart from the record, so that a null text halfway through leaves the earlier
        // filter whole. Two pairs become four strings, description and pattern in turn; a count of
        // zero empties the filter.
        std::vector<std::u16string> texts;
        for (UINT i = 0; i < count; ++i) {
            if (!specs[i].pszName || !specs[i].pszSpec) return E_INVALIDARG;
            texts.emplace_back(WView(specs[i].pszName));
            texts.emplace_back(WView(specs[i].pszSpec));
        }
        record_.filter = std::move(texts);
        return S_OK;
    }
    HRESULT SetFileTypeIndex(UINT index) override {
        typeIndex_ = index;
        return S_OK;
    }
    HRESULT GetFileTypeIndex(UINT* index) override {
        if (!index) return E_POINTER;
        *index = typeIndex_;
        return S_OK;
    }
    HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) override {
        record_.flags = options;
        return S_OK;
    }
    HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override {
        if (!options) return E_POINTER;
        *options = record_.flags;
        return S_OK;
    }
    HRESULT SetFolder(IShellItem* folder) override {
        if (!folder) return E_INVALIDARG;
        record_.initialDir = PathOf(folder);
        return S_OK;
    }
    HRESULT SetFileName(LPCWSTR name) override {
        record_.fileName = TextOrEmpty(name);
        return S_OK;
    }
    HRESULT SetTitle(LPCWSTR title) override {
        record_.title = TextOrEmpty(title);
        return S_OK;
    }
    HRESULT SetOkButtonLabel(LPCWSTR label) override {
        record_.okLabel = TextOrEmpty(label);
        return S_OK;
    }
    HRESULT SetDefaultExtension(LPCWSTR extension) override {
        record_.defaultExt = TextOrEmpty(extension);
        return S_OK;
    }
    HRESULT GetResult(IShellItem** result) override {
        if (!result) return E_POINTER;
        *result = nullptr;
        // Holds before the first Show and also after a cancelled or refused one.
        if (!record_.result) return E_UNEXPECTED;
        *result = new ShellItem(*record_.result);
        return S_OK;
    }

    // Works on a copy, so the settings stay for another Show; only the outcome and the type index
    // are written back.
    HRESULT Show(HWND owner) override {
        FileDialogRecord record = record_;
        record.save = Save;
        record.shell = true;
        record.owner = owner;
        // The copy still holds the result of an earlier Show, which must not pass for this one's
        // if the answer is Cancel.
        record.result.reset();
        const qz::FileDialogAnswer answer = qz::detail::NextFileDialogAnswer();
        if (answer.path) {
            // The extension comes first, so that the check sees the final name: "office" with the
            // default "qzf" is judged as "office.qzf".
            std::u16string path = qz::detail::WithDefaultExtension(*answer.path, record.defaultExt);
            record.refused =
                qz::detail::FileDialogRefusal(path, !Save && (record.flags & FOS_FILEMUSTEXIST));
            if (record.refused.empty()) record.result = std::move(path);
            // Zero leaves the index alone. A refused path still changes it.
            if (answer.filterIndex) typeIndex_ = answer.filterIndex;
        }
        // Must come before the log call, which moves the record away.
        record_.result = record.result;
        qz::detail::LogFileDialog(std::move(record));
        return record_.result ? S_OK : HRESULT_FROM_WIN32(ERROR_CANCELLED);
    }

  private:
    using FileDialogRecord = qz::FileDialogRecord;
    ~ItemDialog() = default;

    std::atomic<ULONG> references_{1};
    UINT typeIndex_ = 1;
    FileDialogRecord record_;
};

template <typename Interface, bool Save>
HRESULT MakeDialog(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    auto* dialog = new ItemDialog<Interface, Save>;
    // The count goes from 1 to 2 here and back to 1 below, leaving the caller's reference. If the
    // interface is refused it stays at 1, and the Release deletes the dialog.
    const HRESULT hr = dialog->QueryInterface(iid, object);
    dialog->Release();
    return hr;
}

// Accepts "C:\x", "C:/x" and "\\server"; refuses "C:", "C:x" and "\Windows". The sizes are tested
// before the characters are read.
bool IsAbsolute(std::u16string_view p) {
    return (p.size() >= 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/')) ||
           (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\');
}

}  // namespace

std::span<const qz::detail::SystemClassRecord> qz::detail::ShellSystemClasses() {
    // Static, because the span returned only points at the table.
    static constexpr SystemClassRecord kClasses[] = {
        {&CLSID_FileOpenDialog, &MakeDialog<IFileOpenDialog, false>},
        {&CLSID_FileSaveDialog, &MakeDialog<IFileSaveDialog, true>},
    };
    return kClasses;
}

std::span<const qz::detail::BuiltinExportRecord> qz::detail::Shell32Exports() {
    static constexpr BuiltinExportRecord kExports[] = {
        {"SHCreateItemFromParsingName", &ExportAddress<&SHCreateItemFromParsingName>},
    };
    return kExports;
}

HRESULT WINAPI SHCreateItemFromParsingName(LPCWSTR pszPath, IBindCtx*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!pszPath) return E_INVALIDARG;
    const std::u16string_view path = WView(pszPath);
    // A relative name is refused before the file system is asked, so it can't match by way of the
    // current folder.
    if (!IsAbsolute(path) || GetFileAttributesW(pszPath) == INVALID_FILE_ATTRIBUTES)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    auto* item = new ShellItem(std::u16string(path));
    const HRESULT hr = item->QueryInterface(riid, ppv);
    item->Release();
    return hr;
}
