// Fuzz target: arbitrary bytes as a feature-data cache value from printer data
// and as the private block of a DEVMODE. Accepted cache records must name a
// feature of the description and lie inside the largest block; reading and
// writing settings over the block must stay inside it (the input is copied to
// a buffer of exactly its size).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "framework/model/dm_lite_access.h"
#include "framework/util/settings_queries.h"
#include "platform/kernel/machine.h"
#include "testing/fuzz_work_dir.h"

namespace {

constexpr char kDescription[] = R"(
*Feature: Quality
{
    *OEMDataType: OEMDM_MUST
    *DataType: DWORD
    *DMOrder: 10
    *Option: Normal { *Value: 0 }
    *Option: Fine { *Value: 1 }
}
*Feature: Density
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD
    *DMOrder: 9
    *Option: Light { *Value: 0 }
    *Option: Dark { *Value: 7 }
}
*Feature: Toner
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DMOrder: 11
    *Option: Off { *Value: 0 }
    *Option: On { *Value: 255 }
}
*Feature: Name
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(16)
    *DMOrder: 12
    *Option: Any
}
*Feature: Owner
{
    *OEMDataType: PRINTERDATA
    *DefaultOption: Guest
    *Option: Guest
}
)";

std::unique_ptr<Qzpf::CDeviceDescription_PlugIn_bin> description;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path dir = qztest::MakeFuzzWorkDir("lite-access");
    if (dir.empty()) std::abort();
    qz::SetMachineRoot(dir / "machine");
    Qzpf::CDqdTree tree;
    tree.LoadText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kDescription),
                                           sizeof kDescription - 1),
                  qz::NativePath(u"C:\\Drivers\\QZ\\model.dqd").u16string());
    auto image = std::make_unique<Qzpf::BinaryDescription>();
    if (!image->BuildFromTree(tree)) std::abort();
    description = std::make_unique<Qzpf::CDeviceDescription_PlugIn_bin>(std::move(image));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> bytes(data, data + size);

    std::vector<Qzpf::LiteFeatureRecord> records;
    if (Qzpf::ParseFeatureDataCacheRecords(description.get(), bytes, records)) {
        for (const Qzpf::LiteFeatureRecord& r : records) {
            if (r.name.empty() || uint64_t(r.offset) + r.size > Qzpf::kMaxDataTypeSize)
                std::abort();
        }
    } else if (!records.empty()) {
        std::abort();
    }

    Qzpf::CDMLiteAccess lite(nullptr, description.get(), nullptr, bytes, nullptr);
    lite.LoadFeatureLists(false);
    std::string option;
    for (const char* feature : {"Quality", "Density", "Toner", "Name"}) {
        lite.GetOption(feature, option);
        lite.SetOptionInt(feature, 0x7FFFFFFF);
    }
    return 0;
}
