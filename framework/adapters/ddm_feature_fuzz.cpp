// Fuzz target: reads arbitrary bytes as a description text, maps its
// function IDs as the manager does, and drives every mapped ID through the
// mapping adapter with values taken from the input: codes both ways,
// integers, texts through the narrow callers and LOGFONT records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/adapters/ddm_feature.h"
#include "framework/adapters/ddm_simple_map.h"
#include "framework/adapters/testing/ddm_test_owner.h"
#include "framework/adapters/testing/description_settings.h"
#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"

using namespace Qzpf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDqdTree tree;
    try {
        tree.LoadText(std::span<const uint8_t>(data, size), u"C:\\fuzz\\ddm.dqd");
    } catch (const std::invalid_argument&) {
        // The part read so far is used.
    }
    auto image = std::make_unique<BinaryDescription>();
    if (!image->BuildFromTree(tree)) return 0;
    CDeviceDescription_PlugIn_bin description(std::move(image));

    qztest::DdmTestOwner owner;
    qztest::FillFromDescription(owner.settings, &description);
    owner.settings.optionLists["PaperSize"];  // asked for its forms
    CDdmFeature feature(&owner);
    CDdmAdapter_SimpleMap map(&owner, &feature);

    std::vector<WORD> ids;
    map.GetFunctionIds(ids);
    // Values from the input's first bytes, so that codes of the text can meet.
    LONG seed = 0;
    std::memcpy(&seed, data, std::min<size_t>(size, sizeof seed));
    const LONG probes[] = {0, -1, 1, seed, INT32_MIN, INT32_MAX};
    for (WORD id : ids) {
        std::string name;
        DWORD kind = 0, bytes = 0, valueKind = 0;
        if (!map.GetDataType(id, name, &kind, &bytes)) __builtin_trap();
        map.GetSize(id, &valueKind);
        std::vector<LONG> values;
        map.EnumValues(id, values);
        for (LONG v : values) {
            std::string option;
            if (feature.OptionForValue(id, v, option)) {
                LONG back = 0;
                if (kind == kDdmInputPickOne && !feature.ValueForOption(id, option, &back))
                    __builtin_trap();
            }
        }
        for (LONG v : probes) {
            map.SetValue(nullptr, 0, id, v);
            LONG out = 0;
            map.GetValue(nullptr, 0, id, &out);
        }
        const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 80));
        map.SetStringA(nullptr, 0, id, text.data(), static_cast<DWORD>(text.size()));
        PCWSTR pointer = nullptr;
        map.GetStringPtr(nullptr, 0, id, &pointer);
        for (DWORD length : {DWORD{0}, DWORD{1}, bytes / 2, bytes / 2 + 1}) {
            std::vector<BYTE> buffer(length + 1, 0xAB);
            DWORD inOut = length;
            map.GetBytes(nullptr, 0, id, buffer.data(), &inOut);
            if (buffer.back() != 0xAB) __builtin_trap();  // written past the length
        }
        LOGFONTA narrow;
        std::memset(&narrow, 0, sizeof narrow);
        std::memcpy(&narrow, data, std::min(size, sizeof narrow));
        map.SetLogFontA(id, narrow);
        LOGFONTW wide;
        map.GetLogFontW(id, &wide);
        map.GetLogFontA(id, &narrow);
    }
    return 0;
}
