/*
 * Answers three read-only questions as driver features: which Windows version class runs, which
 * processor class, and which kind of core driver is loaded. A plain read goes from GetOptionImpl
 * to the subclass's devmode read, which ignores the devmode. There the version and processor
 * features turn a 1-based class into an entry of a constant table, while the plug-in type asks the
 * container. The setters and attribute hooks of the shared base fail with E_FAIL. The version
 * class is kept in one atomic for the process until the test seam resets it.
 */
#include <array>
#include <atomic>

#include "framework/features/feature.h"
#include "framework/features/feature_seams.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/os_helpers.h"
#include "framework/model/os_helpers_seams.h"

namespace Qzpf {
namespace {

// Indexed by version class minus 1, so the order is part of the contract: class 2 gives
// "WindowsXP".
constexpr std::array<PCSTR, 5> kOSTypeOptions = {"Windows2000", "WindowsXP", "Windows2003",
                                                 "WindowsVista", "Windows10OrLater"};
constexpr std::array<PCSTR, 2> kCPUTypeOptions = {"Intelx86", "AMD64"};
constexpr std::array<PCSTR, 2> kPluginTypeOptions = {"PScript", "UniDrv"};

// -1 until computed.
std::atomic<int> gVersionClass{-1};

}  // namespace

namespace seams {

void ResetSystemVersionClass() {
    gVersionClass.store(-1);
    ForgetKeptVersionAnswers();
}

}  // namespace seams

int GetSystemVersionClass() {
    int versionClass = gVersionClass.load();
    // Only a negative value means not computed. An unknown version has class 0, which is kept like
    // any other and not looked up again. Threads that both find -1 each compute and store, without
    // a lock.
    if (versionClass < 0) {
        versionClass = GetWindowsVersionClass();
        gVersionClass.store(versionClass);
    }
    return versionClass;
}

// ---- read-only system features ------------------------------------------------

CFeature_System::CFeature_System(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                 PCSTR name)
    : CFeature(manager, container, name, kModelKeyPlugIn) {}

HRESULT CFeature_System::GetOptionAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}

DWORD CFeature_System::GetInputType() {
    return kInputTypeNone;
}

HRESULT CFeature_System::GetAttributeImpl(PCSTR, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}

HRESULT CFeature_System::GetOptionImpl(PCSTR* option) {
    // The overrides ignore devmode and size, so null and 0 are enough here.
    return GetOptionFromDevmodeImpl(nullptr, 0, option);
}

HRESULT CFeature_System::SetOptionsImpl(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD,
                                        DWORD*, DWORD*) {
    return E_FAIL;
}

HRESULT CFeature_System::SetOptionImpl(PCSTR, DWORD*) {
    return E_FAIL;
}

// Hands out the table itself, not a copy. The spans passed in this file view constant arrays of
// static lifetime, so the pointer stays valid and the caller has nothing to free.
HRESULT CFeature_System::BuildOptionListFrom(std::span<const PCSTR> options, const PCSTR** out,
                                             DWORD* count) {
    if (out == nullptr || count == nullptr) return E_INVALIDARG;
    *out = options.data();
    *count = static_cast<DWORD>(options.size());
    return S_OK;
}

CFeature_OSType::CFeature_OSType(IDeviceModelMgr* manager, CDeviceModelContainer* container)
    : CFeature_System(manager, container, "OSType") {}

HRESULT CFeature_OSType::BuildOptionList(const PCSTR** options, DWORD* count) {
    return BuildOptionListFrom(kOSTypeOptions, options, count);
}

HRESULT CFeature_OSType::GetOptionFromDevmodeImpl(DEVMODEW*, DWORD, PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    const int versionClass = GetSystemVersionClass();
    // Class 0 would index entry -1, so it fails here; class 5 is the last one accepted and reads
    // entry 4.
    if (versionClass < 1 || versionClass > static_cast<int>(kOSTypeOptions.size())) return E_FAIL;
    *option = kOSTypeOptions[versionClass - 1];
    return S_OK;
}

CFeature_CPUType::CFeature_CPUType(IDeviceModelMgr* manager, CDeviceModelContainer* container)
    : CFeature_System(manager, container, "CPUType") {}

HRESULT CFeature_CPUType::BuildOptionList(const PCSTR** options, DWORD* count) {
    return BuildOptionListFrom(kCPUTypeOptions, options, count);
}

HRESULT CFeature_CPUType::GetOptionFromDevmodeImpl(DEVMODEW*, DWORD, PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    const int processorClass = GetProcessorClass();
    if (processorClass < 1 || processorClass > static_cast<int>(kCPUTypeOptions.size()))
        return E_FAIL;
    *option = kCPUTypeOptions[processorClass - 1];
    return S_OK;
}

CFeature_PluginType::CFeature_PluginType(IDeviceModelMgr* manager, CDeviceModelContainer* container)
    : CFeature_System(manager, container, "PluginType") {}

// Overrides the enumeration itself rather than BuildOptionList, so a constraint macro for this
// feature has no effect on the list.
HRESULT CFeature_PluginType::EnumOptions(const PCSTR** options, DWORD* count, DWORD) {
    return BuildOptionListFrom(kPluginTypeOptions, options, count);
}

HRESULT CFeature_PluginType::GetOptionFromDevmodeImpl(DEVMODEW*, DWORD, PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    // A missing container counts as "PScript", as does one whose core is not GPD.
    const bool unidrv = container_ != nullptr && container_->IsGpd();
    *option = unidrv ? kPluginTypeOptions[1] : kPluginTypeOptions[0];
    return S_OK;
}

}  // namespace Qzpf
