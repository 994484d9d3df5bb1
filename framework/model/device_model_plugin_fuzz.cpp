// Fuzz target: arbitrary bytes as the plug-in's description, asked for every
// feature, option and device font through the plug-in's device model (names,
// keyword texts, option and resource references). Answers must match their
// data types and sizes; nothing may read past a value.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "framework/model/device_model_plugin.h"
#include "platform/kernel/machine.h"
#include "testing/fuzz_work_dir.h"

namespace {

// Set once by LLVMFuzzerInitialize before the first input runs; later inputs share the same
// directory.
std::filesystem::path machineDir;
// Its folder must stay the one LLVMFuzzerInitialize creates and puts strings.rc in, since the
// description takes its directory from this path.
constexpr char16_t kPath[] = u"C:\\Drivers\\QZ\\model.dqd";

// Plain attribute names and raw "*...:" keywords are mixed on purpose: each one is asked of
// features and options alike, so names that do not fit the node are tried too.
constexpr const char* kAttributes[] = {
    "DisplayName", "DefaultOption",  "*Bitmap:",           "*Bitmap2:",   "*Icon:",
    "*Name:",      "*rcNameID:",     "*rcRegisterNameID:", "*Text:",      "ImageableArea",
    "HWMargins",   "PaperDimension", "MaxMediaWidth",      "*InputType:", "*DefaultOption:"};

// An answer's size must fit its type and data.
void Check(HRESULT hr, DWORD type, const BYTE* data, DWORD size) {
    // A lookup that finds nothing is a valid outcome, so only S_OK answers are held to the rules
    // below.
    if (hr != S_OK) return;
    if (!data) std::abort();
    switch (type) {
        case kADT_BOOL:
            if (size != 1) std::abort();
            break;
        case kADT_ASCII:
            // The zero test must come first, or size - 1 would wrap around. The strlen comparison
            // also rejects a NUL inside the text: "ab" has to come with size 3.
            if (size == 0 || data[size - 1] != 0 ||
                std::strlen(reinterpret_cast<const char*>(data)) != size - 1)
                std::abort();
            break;
        case kADT_UNICODE:
            // Size counts bytes, not characters: "A" is 4 bytes, and the last two form the UTF-16
            // terminator.
            if (size < 2 || size % 2 || data[size - 1] != 0 || data[size - 2] != 0) std::abort();
            break;
        case kADT_BINARY:
            // Reads one byte beyond the reported size, so the answer must still have its NUL
            // there; an empty text with size 0 passes.
            if (data[size] != 0) std::abort();  // a text less its NUL
            break;
        case kADT_DWORD:
            if (size != 4) std::abort();
            break;
        case kADT_SIZE:
            if (size != 8) std::abort();
            break;
        case kADT_RECT:
            if (size != 16) std::abort();
            break;
        default:
            std::abort();
    }
}

void Exercise(Qzpf::CDeviceModel_PlugIn& model) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    for (const char* global : {"ColorDevice", "Product", "*Product:"})
        Check(model.GetGlobalAttribute(global, &type, &data, &size), type, data, size);
    std::vector<Qzpf::DqdNodeRef> features;
    model.EnumFeatureNodes(features);
    for (const Qzpf::DqdNodeRef& feature : features) {
        for (const char* a : kAttributes)
            Check(model.GetFeatureNodeAttribute(&feature, a, &type, &data, &size), type, data,
                  size);
        const PCSTR* options = nullptr;
        DWORD count = 0;
        // Also skips the "*Option:" attribute check further down for this feature.
        if (model.EnumOptionsOfNode(&feature, &options, &count) != S_OK) continue;
        // The cap bounds the work per input: at most 8 options times 15 attributes times 2 calls,
        // 240 calls a feature.
        for (DWORD i = 0; i < count && i < 8; ++i) {
            for (const char* a : kAttributes) {
                Check(model.GetOptionNodeAttribute(&feature, options[i], a, &type, &data, &size),
                      type, data, size);
                Check(model.GetOptionDisplayItem(&feature, options[i], a, &type, &data, &size),
                      type, data, size);
            }
        }
        Qzpf::CDDAttribute attribute;
        if (model.GetNodeKeywordAttribute(&feature, "*Option:", &attribute) == S_OK) {
            // The texts are thrown away; the call is made only to walk the string references.
            std::vector<std::string> texts;
            attribute.GetResourceStrings("*rcNameID:", texts);
        }
    }
    const PCSTR* fonts = nullptr;
    DWORD count = 0;
    if (model.EnumDeviceFonts(&fonts, &count) == S_OK) {
        for (DWORD i = 0; i < count && i < 8; ++i)
            Check(model.GetDeviceFontAttribute(fonts[i], "DisplayName", &type, &data, &size), type,
                  data, size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machineDir = qztest::MakeFuzzWorkDir("plugin-model");
    if (machineDir.empty()) std::abort();
    qz::SetMachineRoot(machineDir / "machine");
    const std::filesystem::path folder = qz::NativePath(u"C:\\Drivers\\QZ\\");
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // input runs. String 100 has the "F.O.rest" form, which splits into feature A, option B and
    // rest C.
    std::ofstream(folder / "strings.rc")
        << "STRINGTABLE\nBEGIN\n    1, \"One\"\n    100, \"A.B.C\"\nEND\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Qzpf::CDqdTree tree;
    try {
        tree.LoadText(std::span<const uint8_t>(data, size), qz::NativePath(kPath).u16string());
    } catch (const std::invalid_argument&) {
        // A partial tree is still a description.
    }
    auto image = std::make_unique<Qzpf::BinaryDescription>();
    // A tree that gives no image leaves nothing to ask, so the input ends here normally.
    if (!image->BuildFromTree(tree)) return 0;
    Qzpf::CDeviceDescription_PlugIn_bin description(std::move(image));
    description.SetDirectoryFromPath(kPath);
    // Declared after the description, which it does not own, so it is destroyed first. The empty
    // block and null printer leave the model without a private DEVMODE or a device.
    Qzpf::CDeviceModel_PlugIn model(&description, {}, nullptr);
    Exercise(model);
    return 0;
}
