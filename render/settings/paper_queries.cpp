/*
 * Reads the job's paper settings as option names from the device model manager and turns each
 * option's attributes into paper codes, sizes and margins. Each paper query starts by getting the
 * manager from the PDEV object and answers a fixed fallback when it has none. The selected and
 * output papers share one code lookup under "PaperSize", and the size queries share one number
 * reader. Nothing is kept between calls, so each answer follows the settings current at that
 * moment. The colour query stands apart: it builds its own pre-configuration from a printer
 * handle.
 */
#include "render/settings/paper_queries.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/preconfig.h"
#include "framework/util/number_parse.h"
#include "platform/base/text.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/settings_bridge.h"

namespace {

// A null object gives a null manager, so one pointer test in each query covers both cases.
Qzpf::CDeviceModelMgrDdm* ManagerOf(COemPDEV* pdev) {
    return pdev ? pdev->GetDeviceModelMgr() : nullptr;
}

// The terminator must fit too: "A4" needs a size of 3. On failure the buffer is left as it was.
bool CopyWhole(const std::string& text, char* buffer, DWORD size) {
    if (!buffer || text.size() + 1 > size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The code of a "PaperSize" option by its "*DdmMap:": 256 without one, 0
// when it does not parse.
int CodeOfOption(Qzpf::CDeviceModelMgrDdm* manager, const std::string& option) {
    std::vector<std::string> values;
    if (manager->GetOptionAttributeValues("PaperSize", option, "*DdmMap:", values) != S_OK ||
        values.empty())
        return kPaperCodeUser;
    LONG code = 0;
    // Hexadecimal is accepted beside decimal: "9" gives 9 and "0x1" gives 1, while "x9" gives 0.
    return Qzpf::ParseSignedNumber(values.front().c_str(), &code) ? static_cast<int>(code) : 0;
}

// Takes the first count values and ignores further ones. A text that does not parse can leave out
// partly filled, so callers pass a local array and copy from it only after success.
bool ReadValues(Qzpf::CDeviceModelMgrDdm* manager, const char* feature, const char* option,
                const char* keyword, size_t count, int32_t* out) {
    std::vector<std::string> values;
    if (manager->GetOptionAttributeValues(feature, option, keyword, values) != S_OK ||
        values.size() < count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        LONG n = 0;
        if (!Qzpf::ParseSignedDecimal(values[i].c_str(), &n)) return false;
        out[i] = n;
    }
    return true;
}

// On failure the target keeps its old value.
bool ReadInt(Qzpf::CDeviceModelMgrDdm* manager, const std::string& feature, int32_t* value) {
    LONG n = 0;
    if (manager->GetOptionInt(feature, &n) != S_OK) return false;
    *value = n;
    return true;
}

}  // namespace

int GetDdmPaperSizeCode(COemPDEV* pdev) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    std::string option;
    if (!manager || manager->GetOption("PaperSize", option) != S_OK) return 0;
    // Decided by name, before any "*DdmMap:" is looked up.
    if (option == "SpecifySize") return kPaperCodeUser;
    return CodeOfOption(manager, option);
}

int GetDdmOutputPaperSizeCode(COemPDEV* pdev) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    std::string option;
    if (!manager || manager->GetOption("OutputPaperSize", option) != S_OK) return 0;
    // The answer is a marker, not the input paper's code; the caller has to ask for that
    // separately.
    if (option == "INITIAL") return kPaperCodeSameAsInput;
    if (option == "SpecifySize") return kPaperCodeUser;
    // Output names are looked up under "PaperSize" as well, so an output paper with no map there
    // counts as user-defined (256).
    return CodeOfOption(manager, option);
}

int GetDefaultPaperSizeCode(COemPDEV* pdev, char* buffer, DWORD size) {
    // Filled before anything can fail, so the early returns of 9 leave the matching name behind.
    if (buffer && size >= 3) std::memcpy(buffer, "A4", 3);
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager) return kPaperCodeA4;
    std::vector<std::string> defaults;
    if (manager->GetFeatureAttributeValues("PaperSize", "*DefaultOption:", defaults) != S_OK ||
        defaults.empty())
        return kPaperCodeA4;
    std::vector<std::string> codes;
    if (manager->GetOptionAttributeValues("PaperSize", defaults.front(), "*DdmMap:", codes) !=
            S_OK ||
        codes.empty())
        return kPaperCodeA4;
    // Strictly smaller leaves room for the terminator: "Letter" needs a size of 7. A name that
    // does not fit leaves the buffer alone, and the code is still returned.
    if (buffer && defaults.front().size() < size)
        std::memcpy(buffer, defaults.front().c_str(), defaults.front().size() + 1);
    // A plain decimal number here: a hexadecimal text reads as 0.
    return static_cast<int>(std::strtol(codes.front().c_str(), nullptr, 10));
}

// Tries the options in the manager's order and skips those whose size or code cannot be read, so
// one incomplete paper does not end the search.
int FindPaperCodeBySize(COemPDEV* pdev, int32_t width, int32_t length) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    std::vector<std::string> options;
    if (!manager || manager->GetOptionNames("PaperSize", options, 0) != S_OK) return 0;
    for (const std::string& option : options) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (manager->GetOptionAttribute("PaperSize", option.c_str(), "PaperDimension", &type, &data,
                                        &size) != S_OK ||
            !data || size < 8)
            continue;
        int32_t w = 0, l = 0;
        // The attribute is raw bytes, width first and length after it. Copying avoids relying on
        // the alignment of the pointer.
        std::memcpy(&w, data, 4);
        std::memcpy(&l, data + 4, 4);
        // The comparison is done in 64 bits because adding or subtracting 1000 near the 32-bit
        // limits would overflow.
        const int64_t gw = width, gl = length;
        // Both bounds are exclusive: for a width of 210000, 210999 matches and 211000 does not.
        if (!(int64_t{w} - 1000 < gw && gw < int64_t{w} + 1000 && int64_t{l} - 1000 < gl &&
              gl < int64_t{l} + 1000))
            continue;
        std::vector<std::string> codes;
        LONG code = 0;
        if (manager->GetOptionAttributeValues("PaperSize", option, "*DdmMap:", codes) != S_OK ||
            codes.empty() || !Qzpf::ParseSignedNumber(codes.front().c_str(), &code))
            continue;
        // Neither 0 nor 256 identifies a particular paper, so the search goes on to a later option
        // of the same size.
        if (code != 0 && code != kPaperCodeUser) return static_cast<int>(code);
    }
    return 0;
}

int GetPaperSizeOptionA(COemPDEV* pdev, char* buffer, DWORD size) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    std::string option;
    if (!manager || !buffer || manager->GetOption("PaperSize", option) != S_OK) return 0;
    return CopyWhole(option, buffer, size) ? 1 : 0;
}

int GetOutputPaperSizeOptionA(COemPDEV* pdev, char* buffer, DWORD size) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    std::string option;
    if (!manager || !buffer || manager->GetOption("OutputPaperSize", option) != S_OK) return 0;
    // "INITIAL" is replaced by the input paper's name, so the caller gets a real paper and not the
    // marker.
    if (option == "INITIAL" && manager->GetOption("PaperSize", option) != S_OK) return 0;
    return CopyWhole(option, buffer, size) ? 1 : 0;
}

int GetPaperFormName(COemPDEV* pdev, const char* option, WCHAR* buffer) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !option || !buffer) return 0;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager->GetOptionAttribute("PaperSize", option, "FormType", &type, &data, &size) != S_OK ||
        !data || size < 4)
        return 0;
    int32_t kind = 0;
    std::memcpy(&kind, data, 4);
    // Only form types 0 and 1 give a name; for another type the name is not even read.
    if (kind != 0 && kind != 1) return 0;
    if (manager->GetOptionAttribute("PaperSize", option, "FormName", &type, &data, &size) != S_OK ||
        !data)
        return 0;
    // The length comes from the byte count, so a text without a terminator is not read past its
    // end; the next step cuts at the first null.
    std::u16string name(reinterpret_cast<const WCHAR*>(data), size / sizeof(WCHAR));
    if (const size_t end = name.find(u'\0'); end != std::u16string::npos) name.resize(end);
    // At most 31 characters pass, which leaves one place for the terminator.
    if (name.empty() || name.size() >= kPaperFormNameChars) return 0;
    return qz::CopyToBuffer(name, buffer, kPaperFormNameChars) ? 1 : 0;
}

int GetPaperDimensionByName(COemPDEV* pdev, const char* option, int32_t* width, int32_t* length) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    int32_t v[2] = {};
    if (!manager || !option || !width || !length ||
        !ReadValues(manager, "PaperSize", option, "PaperDimension", 2, v))
        return 0;
    *width = v[0];
    *length = v[1];
    return 1;
}

int GetOutputPaperDimensionByName(COemPDEV* pdev, const char* option, int32_t* width,
                                  int32_t* length) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    int32_t v[2] = {};
    if (!manager || !option || !width || !length) return 0;
    // An output paper's own size comes first. If that read fails, the second one has to fill both
    // values, so the two sources are never mixed in a result.
    if (!ReadValues(manager, "OutputPaperSize", option, "PaperDimension", 2, v) &&
        !ReadValues(manager, "PaperSize", option, "PaperDimension", 2, v))
        return 0;
    *width = v[0];
    *length = v[1];
    return 1;
}

int GetImageableAreaByName(COemPDEV* pdev, const char* option, int32_t* left, int32_t* top,
                           int32_t* right, int32_t* bottom) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    // The values arrive as top, bottom, right, left, and are reordered for the caller below.
    int32_t v[4] = {};
    if (!manager || !option || !left || !top || !right || !bottom ||
        !ReadValues(manager, "PaperSize", option, "ImageableArea", 4, v))
        return 0;
    *left = v[3];
    *top = v[0];
    *right = v[2];
    *bottom = v[1];
    return 1;
}

int GetMarginSet(COemPDEV* pdev, PAPER_MARGIN_SET* margins) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !margins) return 0;
    std::string on;
    if (manager->GetOption("SpecifyMargins", on) != S_OK || on != "On") return 0;
    int32_t devmodePaper = 0;
    // A missing "dmPaperSize" is recorded as 0 and does not fail the query, unlike a missing
    // margin.
    if (!ReadInt(manager, "dmPaperSize", &devmodePaper)) devmodePaper = 0;
    const int code = GetDdmPaperSizeCode(pdev);
    std::string paper;
    manager->GetOption("PaperSize", paper);

    // The general margins with code 256 apply unless a per-paper entry is found.
    std::string prefix = "Margins_";
    int chosenCode = kPaperCodeUser;
    std::string perPaper;
    if (manager->GetOption("SpecifyMarginsPaperSize", perPaper) == S_OK && perPaper == "On") {
        for (int n = 1; n <= 6; ++n) {
            const std::string entry = "MarginsEntry" + std::to_string(n) + "_";
            std::string named;
            if (manager->GetOption(entry + "PaperSize", named) != S_OK || named == "NotDefined" ||
                named != paper)
                continue;
            prefix = entry;
            // The entry's margins belong to this paper, so its own code replaces 256.
            chosenCode = code;
            break;
        }
    }
    int32_t sides[4] = {};
    const char* names[4] = {"Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        // The set is all or nothing: one unreadable side clears the codes and the other sides too.
        // There is no fall back from an entry to the general margins.
        if (!ReadInt(manager, prefix + names[i], &sides[i])) {
            *margins = PAPER_MARGIN_SET{};
            return 0;
        }
    }
    margins->devmodePaperSize = static_cast<int16_t>(devmodePaper);
    margins->paperCode = static_cast<int16_t>(chosenCode);
    margins->left = static_cast<int16_t>(sides[0]);
    margins->right = static_cast<int16_t>(sides[1]);
    margins->top = static_cast<int16_t>(sides[2]);
    margins->bottom = static_cast<int16_t>(sides[3]);
    return 1;
}

int IsOutputColorEnforced(HANDLE printer) {
    // An exception while the pre-configuration is built or read counts as not enforced.
    try {
        Qzpf::CPreConfigInfo config(printer, nullptr);
        std::string value;
        return config.GetEnforcedValue("OutputColor", value) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}
