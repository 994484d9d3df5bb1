/*
 * Loads a fax DLL named by the device description from the folder of the plug-in's own module and
 * runs its dialogs on behalf of the driver settings. The proxy turns settings into flag bits and a
 * start path, puts the path in a large buffer, and reads the chosen destinations back from the
 * same buffer. A dialog opens only after the help file has been handed over with a nonzero answer.
 * One process-wide slot, guarded by a mutex, links the DLL's address callback to the proxy that
 * registered last.
 */
#include "config/printtime/fax_handler_proxy.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "config/core/bidi_exe.h"
#include "config/core/module_state.h"
#include "config/core/prop_sheet.h"
#include "config/printtime/adc_control.h"
#include "framework/model/data_mgr.h"
#include "framework/model/default_doc_folder.h"
#include "framework/model/device_model_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/text_convert.h"
#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"

namespace Qzpf {
namespace {

// The data manager the address callback asks through, with the proxy that
// registered it: the proxy clears the slot when it goes, so a later call of
// the DLL finds no manager instead of one that is gone.
struct CallbackSlot {
    std::mutex lock;
    IDataMgr* data = nullptr;
    // Only compared with `this`, never followed, so it need not point to a living proxy.
    const CDFaxHandlerProxy* owner = nullptr;
};

CallbackSlot& Slot() {
    // Never deleted, so the mutex is still there for a callback or proxy destructor that runs
    // during process exit.
    static auto* slot = new CallbackSlot;
    return *slot;
}

// The device's address for the DLL: the flag 0 for a locally connected
// printer, else 1 with the address (at most 255 characters, the retrieval's
// own limit) in the buffer.
BOOL AddressCallback(WORD* flag, WCHAR* buffer) {
    if (!flag || !buffer) return FALSE;
    // Held until the retrieval is over: the proxy's destructor takes the same lock and so cannot
    // finish while the data manager is in use here.
    std::lock_guard lock(Slot().lock);
    if (!Slot().data) return FALSE;
    CADCInfomationControl control(nullptr, Slot().data);
    if (control.IsLocalConnection()) {
        *flag = 0;
        return TRUE;
    }
    std::string address;
    // On failure neither the flag nor the buffer has been written; the DLL has only the FALSE to
    // go by.
    if (control.Retrieve(kAdcModeAddress, address) != kAdcOk) return FALSE;
    *flag = 1;
    const std::u16string wide = AnsiToWide(address);
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

// The destination buffer with room for a terminator past its 25712 bytes:
// the DLL is told no size and may fill all of them.
class DestinationBuffer {
  public:
    explicit DestinationBuffer(const std::u16string& text)
        : bytes_(kFaxDestinationBufferSize + sizeof(WCHAR), 0) {
        // At most 12855 units (25712 / 2 - 1) go in. The vector starts zeroed, so even a text cut
        // here stays terminated.
        const size_t units = std::min(text.size(), kFaxDestinationBufferSize / sizeof(WCHAR) - 1);
        std::memcpy(bytes_.data(), text.data(), units * sizeof(WCHAR));
    }
    void* data() { return bytes_.data(); }
    // The DLL's narrow text, up to its terminator or the buffer's end.
    std::string Text() const {
        // The same bytes go in as wide text and come back as narrow text, so this is meaningful
        // only after the DLL has answered with destinations.
        const char* text = reinterpret_cast<const char*>(bytes_.data());
        return std::string(text, strnlen(text, kFaxDestinationBufferSize));
    }

  private:
    std::vector<BYTE> bytes_;
};

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
    // A missing export gives null, which is why callers test each pointer before use.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

FaxDllBinding::~FaxDllBinding() {
    // Runs as a member's destructor, after the body of the proxy's own: the callback slot is
    // cleared before the DLL can be unloaded.
    if (module) FreeLibrary(module);
}

CDFaxHandlerProxy::CDFaxHandlerProxy(CSystemUIInfo* info, IDataMgr* data)
    : info_(info), data_(data) {
    WCHAR own[261] = {};
    const DWORD length = GetModuleFileNameW(ModuleState().module.load(), own, 260);
    IDeviceModelMgr* manager = data_ ? data_->GetDeviceModelMgr() : nullptr;
    std::string name;
    // A length of 260 means the path was cut off to fit. Each early return leaves `bound` false,
    // and the calls into the DLL then answer 0.
    if (length == 0 || length >= 260 || !manager ||
        FAILED(manager->GetGlobalAttributeString("*DFaxDLL:", name)) || !IsPlainFileName(name))
        return;
    std::u16string path(own, length);
    const size_t cut = path.find_last_of(u'\\');
    if (cut == std::u16string::npos) return;
    // Keeps the backslash: a module at "C:\drv\own.dll" and the name "QZFAX.dll" give
    // "C:\drv\QZFAX.dll".
    path = path.substr(0, cut + 1) + Utf8ToWide(name);
    // With a full path, this flag makes Windows look for the DLL's own dependencies in the DLL's
    // folder first.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return;
    binding_.module = module;
    binding_.setHelpFax = Entry<FaxDllBinding::SetHelpFaxFn>(module, "SetHelpFax");
    binding_.uiPhonebook = Entry<FaxDllBinding::PhonebookFn>(module, "uiPhonebook");
    binding_.startDocFax = Entry<FaxDllBinding::StartDocFaxFn>(module, "StartDocFax");
    binding_.startDocFaxEx = Entry<FaxDllBinding::StartDocFaxExFn>(module, "StartDocFaxEx");
    binding_.startDocFaxAio = Entry<FaxDllBinding::StartDocFaxAioFn>(module, "StartDocFaxAio");
    binding_.freeAllocatedMemory =
        Entry<FaxDllBinding::FreeMemoryFn>(module, "FreeAllocatedMemory_Fax");
    binding_.setupCallback = Entry<FaxDllBinding::SetupCallbackFn>(module, "SetupGDPCallbackAio");
    // Says only that the module is loaded; single entry points may still be null.
    binding_.bound = true;
}

CDFaxHandlerProxy::~CDFaxHandlerProxy() {
    std::lock_guard lock(Slot().lock);
    // A proxy that registered later owns the slot by now, and its callback must survive the end of
    // this one.
    if (Slot().owner == this) {
        Slot().data = nullptr;
        Slot().owner = nullptr;
    }
}

bool CDFaxHandlerProxy::Is(const char* feature, const char* option) {
    std::string value;
    // A setting that cannot be read counts as no match, so its flag bit stays clear.
    return data_ && SUCCEEDED(data_->GetOption(feature, value)) && value == option;
}

// PostScript with the address book gives 0x20 + 0x10 + 0x80000 + 0x100000 = 0x180030.
DWORD CDFaxHandlerProxy::GetFaxFlags() {
    DWORD flags = kFaxFlagBase;
    if (Is("PDLKind", "PS")) flags |= kFaxFlagPostScript;
    if (Is("PhonebookExpansion", "True")) flags |= kFaxFlagPhonebookExpansion;
    if (Is("ReentryFaxAddress", "On")) flags |= kFaxFlagReentry;
    if (Is("RestrictMultiaddressSend", "On")) flags |= kFaxFlagRestrictMultiaddress;
    if (Is("AddressSpecifyingMethod", "Speeddial")) flags |= kFaxFlagSpeeddial;
    if (Is("AddressSpecifyingMethod", "Addressbook")) flags |= kFaxFlagAddressbook;
    return flags | kFaxFlagAlways;
}

DWORD CDFaxHandlerProxy::GetFaxFlagsEx() {
    DWORD flags = GetFaxFlags() | kFaxFlagCoverSheet;
    std::vector<std::string> paper;
    // Only the first default value counts; Letter there adds 0x8 to the 0x4 already set.
    if (data_ && SUCCEEDED(data_->GetFeatureAttributeValues("PaperSize", "DefaultOption", paper)) &&
        !paper.empty() && paper.front() == "Letter")
        flags |= kFaxFlagCoverSheet | kFaxFlagLetter;
    return flags;
}

std::u16string CDFaxHandlerProxy::GetFaxDataFolder() {
    IDeviceModelMgr* manager = data_ ? data_->GetDeviceModelMgr() : nullptr;
    std::u16string folder =
        DefaultDocFolder(manager ? manager->GetPlugInDescription() : nullptr, kFaxDataFolderString)
            .BuildPath();
    if (folder.empty()) return folder;
    const int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // A folder that already exists is as good as a new one. Any other result empties the path,
    // which in turn leaves GetPhonebookKey without a key.
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS) folder.clear();
    return folder;
}

std::u16string CDFaxHandlerProxy::GetPhonebookKey() {
    const std::u16string folder = GetFaxDataFolder();
    std::u16string key;
    if (folder.empty() || !data_->LoadDefaultString(kFaxPhonebookKeyString, key) || key.empty())
        return {};
    // The key is handed out only once the folder is stored under it, since the DLL receives the
    // key and not the folder.
    return CCurrentUserRegAccess(key).WriteString(u"", folder) ? key : std::u16string();
}

std::u16string CDFaxHandlerProxy::GetAddressBookPath() {
    if (!data_) return {};
    std::string model;
    const char* keyword =
        Is("pfsst_DevicePF", "Brillen") ? "*ModelNameForAdressBook:" : "*BaseModelName:";
    std::u16string base;
    if (FAILED(data_->GetGlobalAttributeString(keyword, model)) || model.empty() ||
        !data_->LoadDefaultString(kFaxAddressBookString, base))
        return {};
    return base + u"\\" + Utf8ToWide(model);
}

int CDFaxHandlerProxy::RegisterAddressCallback() {
    if (!binding_.bound || !binding_.setupCallback) return 0;
    {
        // The block ends the lock before the DLL is called: the mutex is not recursive, and a DLL
        // calling back at once would otherwise block on it.
        std::lock_guard lock(Slot().lock);
        Slot().data = data_;
        Slot().owner = this;
    }
    return binding_.setupCallback(&AddressCallback);
}

int CDFaxHandlerProxy::SetHelp() {
    std::u16string help;
    if (!binding_.bound || !binding_.setHelpFax || !info_ || !info_->GetHelpFile(help) ||
        help.empty())
        return 0;
    return binding_.setHelpFax(help.c_str());
}

int CDFaxHandlerProxy::StartDocFax(HWND owner, std::string& destinations, bool& cancelled) {
    if (!binding_.bound || !binding_.startDocFax || SetHelp() == 0) return 0;
    DestinationBuffer buffer(GetPhonebookKey());
    const int result = binding_.startDocFax(0, owner, buffer.data(), GetFaxFlags());
    // Set only when the dialog itself answered 0. The early returns also give 0 but leave
    // `cancelled` alone, so a caller tells them apart by clearing it beforehand.
    if (result == 0) cancelled = true;
    if (result == 1) destinations = buffer.Text();
    return result;
}

int CDFaxHandlerProxy::StartDocFaxAio(HWND owner, std::string& destinations, bool& cancelled) {
    if (!binding_.bound || !binding_.startDocFaxAio || SetHelp() == 0) return 0;
    const std::u16string path = GetAddressBookPath();
    if (path.empty()) return 0;
    DestinationBuffer buffer(path);
    const int result = binding_.startDocFaxAio(0, owner, buffer.data());
    if (result == 0) cancelled = true;
    if (result == 1) destinations = buffer.Text();
    return result;
}

int CDFaxHandlerProxy::StartDocFaxEx(HWND owner, std::string& destinations,
                                     FaxCoverSheetData& coverSheet, bool& cancelled) {
    if (!binding_.bound || !binding_.startDocFaxEx || SetHelp() == 0) return 0;
    const std::u16string key = GetPhonebookKey();
    if (key.empty()) return 0;
    DestinationBuffer buffer(key);
    // Zeroed, so fields the DLL leaves unfilled read as zero or null.
    FaxCoverSheetRecord record{};
    void* plugIn = info_ && info_->CoreParameters() ? info_->CoreParameters()->poemuiobj : nullptr;
    const int result =
        binding_.startDocFaxEx(0, owner, buffer.data(), GetFaxFlagsEx(), plugIn, &record);
    if (result == 0) cancelled = true;
    if (result == 1) {
        // Must precede the release below, which hands the record's memory back to the DLL.
        coverSheet.Take(&record);
        if (binding_.freeAllocatedMemory) binding_.freeAllocatedMemory(&record);
        destinations = buffer.Text();
    }
    return result;
}

int CDFaxHandlerProxy::ShowPhonebook(HWND owner) {
    if (!binding_.bound || !binding_.uiPhonebook) return 0;
    const bool brillen = Is("pfsst_DevicePF", "Brillen");
    // Registered before the phone book opens, because the DLL may ask for the address while its
    // window is up.
    if (brillen && RegisterAddressCallback() == 0) return 0;
    if (SetHelp() == 0) return 0;
    // The one path argument carries either an address book path or a registry key, depending on
    // the device family.
    const std::u16string path = brillen ? GetAddressBookPath() : GetPhonebookKey();
    if (path.empty()) return 0;
    return binding_.uiPhonebook(owner, path.c_str());
}

}  // namespace Qzpf
