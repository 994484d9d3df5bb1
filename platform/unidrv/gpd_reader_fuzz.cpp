// Fuzzes the GPD reader and the Unidrv helper over what it read: any text is
// either refused with a line and a message or gives a helper whose every option
// can be set in, and read back from, a DEVMODE it built.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/machine.h"
#include "platform/unidrv/gpd_reader.h"
#include "platform/unidrv/unidrv_helper.h"
#include "testing/fuzz_work_dir.h"

namespace {

std::filesystem::path machineDir;

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machineDir = qztest::MakeFuzzWorkDir("gpd");
    if (!machineDir.empty()) qz::SetMachineRoot(machineDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = qz::unidrv::ReadGpd(text);
    IPrintCoreHelperUni* helper = nullptr;
    std::string error;
    HRESULT hr = qz::unidrv::CreateUnidrvCoreHelper(text, &helper, &error);
    Require(SUCCEEDED(hr) == std::holds_alternative<qz::unidrv::GpdFile>(read));
    if (FAILED(hr)) {
        Require(!error.empty());
        return 0;
    }
    std::vector<BYTE> dm = qz::unidrv::BuildDefaultDevMode(helper, u"F");
    auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
    const PCSTR* features = nullptr;
    DWORD count = 0;
    Require(helper->EnumFeatures(&features, &count) == S_OK);
    for (DWORD f = 0; f < count; ++f) {
        const PCSTR* options = nullptr;
        DWORD optionCount = 0;
        Require(helper->EnumOptions(features[f], &options, &optionCount) == S_OK);
        PCSTR chosen = nullptr;
        Require(helper->GetOption(nullptr, 0, features[f], &chosen) == S_OK);
        for (DWORD o = 0; o < optionCount; ++o) {
            PRINT_FEATURE_OPTION pair{features[f], options[o]};
            DWORD written = 0;
            Require(helper->SetOptions(devmode, static_cast<DWORD>(dm.size()), TRUE, &pair, 1,
                                       &written, nullptr) == S_OK &&
                    written == 1);
            Require(helper->GetOption(devmode, static_cast<DWORD>(dm.size()), features[f],
                                      &chosen) == S_OK &&
                    std::string_view(chosen) == options[o]);
        }
    }
    helper->Release();
    return 0;
}
