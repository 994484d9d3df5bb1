// A function-ID device model manager whose answers by name come from maps
// the test fills (current options, option lists, attribute values and raw
// attributes), for the render code that reads paper and margin settings.
// Names not in the maps answer as unknown features do.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "render/settings/oem_pdev.h"

namespace rendertest {

// Tests fill the public maps directly or through AddFont and AddPaper, and the overrides look
// names up by exact match. Names and value lists are copied out, while raw bytes and ID texts are
// handed back as pointers into the maps, so those entries must not be changed or erased while a
// caller still uses them.
class TableManager : public Qzpf::CDeviceModelMgrDdm {
  public:
    // Shared by reads and writes: SetOption stores here, so a later GetOption or GetOptionInt sees
    // the new option.
    std::map<std::string, std::string> options;
    std::map<std::string, std::vector<std::string>> optionLists;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> featureValues;
    // {feature, option, keyword} -> values as texts.
    std::map<std::vector<std::string>, std::vector<std::string>> optionValues;
    // {feature, option, keyword} -> raw bytes.
    std::map<std::vector<std::string>, std::vector<BYTE>> rawAttributes;
    // Global keywords ("*RMUserPaperUnit:") -> their texts.
    std::map<std::string, std::string> globals;
    // Values and texts by function ID; IDs in `refusedIds` refuse writes.
    std::map<WORD, LONG> ids;
    std::map<WORD, std::u16string> textIds;
    // Checked by DdmSetValue alone; a refused ID can still be read if `ids` holds it.
    std::vector<WORD> refusedIds;
    // Counts DdmGetValue and DdmGetStringPtr calls, found or not; writes are not counted.
    int idReads = 0;
    // Display names by feature and by {feature, option}.
    std::map<std::string, std::u16string> featureNames;
    std::map<std::pair<std::string, std::string>, std::u16string> optionNames;
    // Device fonts and their attributes' raw bytes by {font, keyword}.
    std::vector<std::string> deviceFonts;
    std::map<std::pair<std::string, std::string>, std::vector<BYTE>> fontAttributes;

    bool GetFeatureDisplayName(const std::string& feature, std::u16string& name) override {
        const auto it = featureNames.find(feature);
        if (it == featureNames.end()) return false;
        name = it->second;
        return true;
    }
    bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                              std::u16string& name) override {
        const auto it = optionNames.find({feature, option});
        if (it == optionNames.end()) return false;
        name = it->second;
        return true;
    }
    HRESULT GetDeviceFontNames(std::vector<std::string>& names) override {
        // An empty list is a failure here, not a success with no names.
        if (deviceFonts.empty()) return E_FAIL;
        names = deviceFonts;
        return S_OK;
    }
    // The type is reported as 0 for each attribute found, and the size is the stored byte count.
    // On a miss the three outputs keep their old values, so callers must go by the result.
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR keyword, DWORD* type, const BYTE** data,
                                   DWORD* size) override {
        const auto it = fontAttributes.find({font, keyword});
        if (it == fontAttributes.end()) return E_FAIL;
        *type = 0;
        *data = it->second.data();
        *size = static_cast<DWORD>(it->second.size());
        return S_OK;
    }
    // A font with its display name (wide) and family and metrics names (UTF-8).
    void AddFont(const std::string& font, std::u16string_view display, std::string_view family,
                 std::string_view metrics) {
        deviceFonts.push_back(font);
        // One extra UTF-16 unit is zeroed, so the wide name ends in a terminator that its size
        // includes: a name of 2 units gives 6 bytes.
        std::vector<BYTE> wide((display.size() + 1) * 2, 0);
        std::memcpy(wide.data(), display.data(), display.size() * 2);
        fontAttributes[{font, "DisplayName"}] = wide;
        // The UTF-8 names are stored without a terminator, so a reader must go by the size.
        fontAttributes[{font, "*FamilyName:"}] = std::vector<BYTE>(family.begin(), family.end());
        fontAttributes[{font, "*KFMName:"}] = std::vector<BYTE>(metrics.begin(), metrics.end());
    }

    HRESULT DdmGetValue(DEVMODEW*, DWORD, WORD id, LONG* value) override {
        ++idReads;
        const auto it = ids.find(id);
        if (it == ids.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    HRESULT DdmSetValue(DEVMODEW*, DWORD, WORD id, LONG value) override {
        // The refusal comes before the store, so a refused write leaves the old value in `ids`.
        for (WORD refused : refusedIds)
            if (refused == id) return E_FAIL;
        ids[id] = value;
        return S_OK;
    }
    HRESULT DdmGetStringPtr(DEVMODEW*, DWORD, WORD id, PCWSTR* text) override {
        ++idReads;
        const auto it = textIds.find(id);
        if (it == textIds.end()) return E_FAIL;
        *text = it->second.c_str();
        return S_OK;
    }

    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        const auto it = globals.find(keyword);
        if (it == globals.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }

    using Qzpf::CDeviceModelMgrDdm::GetOption;
    // A miss also empties the output, so no earlier option is left behind. The using-declaration
    // above keeps other GetOption overloads of the base visible, which this override would
    // otherwise hide.
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        const auto it = options.find(feature);
        if (it == options.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        std::string text;
        // Goes through GetOption, so both read the same map. Text that is present but not a number
        // gives 0 with S_OK, and "12mm" gives 12, since atoi stops at the first character that
        // does not fit.
        if (GetOption(feature, text) != S_OK) {
            *value = 0;
            return E_FAIL;
        }
        *value = std::atoi(text.c_str());
        return S_OK;
    }
    // The option is not checked against `optionLists`; a name outside the list is stored as well.
    HRESULT SetOption(const std::string& feature, const std::string& option) override {
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& out,
                           DWORD) override {
        const auto it = optionLists.find(feature);
        if (it == optionLists.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }
    HRESULT GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                      std::vector<std::string>& values) override {
        const auto it = featureValues.find({feature, keyword});
        if (it == featureValues.end()) return E_FAIL;
        values = it->second;
        return S_OK;
    }
    HRESULT GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                     const std::string& keyword,
                                     std::vector<std::string>& values) override {
        const auto it = optionValues.find({feature, option, keyword});
        if (it == optionValues.end()) return E_FAIL;
        values = it->second;
        return S_OK;
    }
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override {
        const auto it = rawAttributes.find({feature, option, keyword});
        if (it == rawAttributes.end()) return E_FAIL;
        *type = 0;
        *data = it->second.data();
        *size = static_cast<DWORD>(it->second.size());
        return S_OK;
    }

    // A paper option with its code text and size (micrometres).
    void AddPaper(const std::string& option, const std::string& code, int32_t width,
                  int32_t length) {
        optionLists["PaperSize"].push_back(option);
        // With an empty code no entry is made, so asking for "*DdmMap:" of this paper fails.
        if (!code.empty()) optionValues[{"PaperSize", option, "*DdmMap:"}] = {code};
        optionValues[{"PaperSize", option, "PaperDimension"}] = {std::to_string(width),
                                                                 std::to_string(length)};
        // The raw form holds the same numbers as the text form, width first, as two 4-byte
        // integers in the machine's byte order. On a little-endian machine a width of 210000
        // (0x33450) is stored as 50 34 03 00.
        std::vector<BYTE> raw(8);
        std::memcpy(raw.data(), &width, 4);
        std::memcpy(raw.data() + 4, &length, 4);
        rawAttributes[{"PaperSize", option, "PaperDimension"}] = raw;
    }
};

// A PDEV object over a table manager.
class TablePdev : public COemPDEV {
  public:
    // Hands out the member itself, so what a test changes in `manager` shows at the next call, and
    // the pointer lives as long as this object.
    Qzpf::CDeviceModelMgrDdm* GetDeviceModelMgr() override { return &manager; }
    TableManager manager;
};

}  // namespace rendertest
