// Fuzz target: the colour-profile check over a file of the input's bytes.
// The status is one the check knows, agrees with the header rule over the
// bytes as read, and only a valid profile is taken.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/options/profile_settings.h"
#include "testing/fuzz_work_dir.h"

namespace {
std::filesystem::path gProfile;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path dir = qztest::MakeFuzzWorkDir("profile-header");
    if (dir.empty()) std::abort();
    gProfile = dir / "profile.icc";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(gProfile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Qzpf::CCommCheckICCProFile check("MonitorICCSetting", gProfile.u16string(), nullptr);
    const bool usable = check.CheckProfile();
    const LONG status = check.GetStatus();
    switch (status) {
        case 1:
        case 2:
        case -3:
        case -5:
        case -6:
        case -7:
            break;
        default:
            std::abort();  // the file exists and its path is short
    }
    if (usable != (status > 0)) std::abort();
    if (status != Qzpf::CheckIccProfileHeader(data, size)) std::abort();
    if (size < Qzpf::kIccHeaderSize && status != -3) std::abort();
    return 0;
}
