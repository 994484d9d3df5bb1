/*
 * Loads an outside helper DLL on demand and passes requests for owner and host texts to it. Bind
 * takes the file name from the model manager, joins it to the folder of the module holding this
 * code, loads the file and looks up the entry points. The wrappers around those entries call Bind
 * first, so callers need no set-up order. GetJobOwnerString picks a wrapper from the settings and
 * turns the helper's number into a bool.
 */
#include "framework/jobheader/job_owner_helper.h"

#include <string>

#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"

namespace Qzpf {

namespace {

// A missing export gives null, which callers must test before calling. The cast is unchecked, so F
// has to match the DLL's real signature.
template <typename F>
F Bound(HMODULE module, const char* name) {
    FARPROC p = GetProcAddress(module, name);
    return p ? reinterpret_cast<F>(reinterpret_cast<void*>(p)) : nullptr;
}

// The full path of the module this code was linked into.
std::u16string OwnModulePath() {
    HMODULE self = nullptr;
    // The address of this very function picks out the module it is linked into, where a null
    // module name would give the host program. The reference count is left alone, so self must not
    // be freed.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&OwnModulePath), &self))
        return {};
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    // A path that does not fit is cut and reported as MAX_PATH characters, so that count means
    // failure just as 0 does.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::u16string(path, n);
}

}  // namespace

CJobOwnerHelper::CJobOwnerHelper(IDeviceModelMgr* manager) : manager_(manager) {}

CJobOwnerHelper::~CJobOwnerHelper() {
    if (module_) FreeLibrary(module_);
}

bool CJobOwnerHelper::Bind() {
    if (module_) return true;
    if (!manager_) return false;
    std::string name;
    if (FAILED(manager_->GetGlobalAttributeString("*DHDLL:", name)) || name.empty()) return false;
    const std::u16string file = qz::ToUtf16(name);
    // The description names a file beside the plug-in, never another folder.
    if (file.find_first_of(u"\\/:") != std::u16string::npos) return false;
    std::u16string path = OwnModulePath();
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos) return false;
    // The slash is kept: C:\Program Files\QZ\qzhost.exe and QZDH.DLL give C:\Program
    // Files\QZ\QZDH.DLL.
    path.resize(slash + 1);
    path += file;
    if (path.size() >= MAX_PATH) return false;
    // With a full path, this flag starts the search for the DLL's own dependencies in its folder
    // rather than the program's.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    module_ = module;
    isValidOwner_ = Bound<OtherFn>(module, "DHIsValidJobOwnerStringCodeAndLengthW");
    ownerFromInput_ = Bound<FromInputFn>(module, "DHGetQJCLStringOfJobOwnerFromInputW");
    ownerFromUserHost_ =
        Bound<FromUserHostFn>(module, "DHGetQJCLStringOfJobOwnerStringFromUserHostName");
    hostAddress_ = Bound<HostAddressFn>(module, "DHGetQJCLStringOfHostAddress");
    nup_ = Bound<OtherFn>(module, "DHGetQJCLStringOfNup");
    return true;
}

int CJobOwnerHelper::GetOwnerStringFromUserHost(int mode, int a, int b, char* out, uint32_t* size,
                                                uint32_t* extra) {
    if (!Bind() || !ownerFromUserHost_) return 0;
    return ownerFromUserHost_(mode, a, b, out, size, extra);
}

int CJobOwnerHelper::GetOwnerStringFromInput(int mode, const WCHAR* owner, int a, int b, char* out,
                                             uint32_t* size, uint32_t* extra) {
    if (!Bind() || !ownerFromInput_) return 0;
    return ownerFromInput_(mode, owner, a, b, out, size, extra);
}

int CJobOwnerHelper::GetHostAddressString(char* out, uint32_t* size, uint32_t* extra) {
    if (!Bind() || !hostAddress_) return 0;
    return hostAddress_(out, size, extra);
}

bool CJobOwnerHelper::GetJobOwnerString(char* out, WORD size) {
    if (!manager_) return false;
    std::string choice;
    // The user's choice is read only if reading the administrator's fails. An administrator value
    // that is read but empty still wins and leads to the last branch below.
    if (FAILED(manager_->GetOption("SpecifyJobOwnerName_Admin", choice)) &&
        FAILED(manager_->GetOption("SpecifyJobOwnerName_User", choice)))
        choice.clear();
    constexpr int kMode = 5;
    uint32_t bytes = size;
    uint32_t unread = 0;
    int result = 0;
    if (choice == "LoginName") {
        result = GetOwnerStringFromUserHost(kMode, 1, 0, out, &bytes, &unread);
    } else if (choice == "EnterName") {
        std::u16string owner;
        if (SUCCEEDED(manager_->GetOptionW("JobOwnerName_User", owner)))
            result = GetOwnerStringFromInput(kMode, owner.c_str(), 1, 0, out, &bytes, &unread);
    } else if (out && size > 0) {
        out[0] = '\0';
    }
    return result != 0;
}

bool CJobOwnerHelper::GetHostAddress(char* out, WORD size) {
    uint32_t bytes = size;
    uint32_t extra = 0;
    return GetHostAddressString(out, &bytes, &extra) != 0;
}

}  // namespace Qzpf
