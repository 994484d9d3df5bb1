// A device model manager for tests of code that reads and writes settings by
// name: options, option lists and attribute values come from plain maps that
// the test fills; every other operation answers as for an unknown feature.
// Calls of SetOption are recorded in order.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"

namespace qztest {

// Nearly every read and write of a setting meets in the `options` map. The text, UTF-16, integer,
// pair and DEVMODE write variants all end in SetOption, which logs the call, checks
// `refusedFeatures` and then updates `options`, so a later read sees what was written. Option
// lists and attributes sit in separate maps that SetOption never consults, so a test can store an
// option that no list names. The remaining state is plain fields that setters fill and getters
// hand back, and no call has to come before another.
class FakeDeviceModelMgr : public Qzpf::IDeviceModelMgr {
  public:
    // Current options by feature.
    std::map<std::string, std::string> options;
    // Option lists by feature (any filter).
    std::map<std::string, std::vector<std::string>> optionLists;
    // Option lists by {feature, filter}; asked before `optionLists`.
    std::map<std::pair<std::string, DWORD>, std::vector<std::string>> filteredOptionLists;
    // Attribute values: {feature, keyword} and {feature, option, keyword}.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> featureAttributes;
    // The key holds exactly three strings in the order feature, option, keyword. A key of another
    // length or order compiles but is never found by GetOptionAttributeValues.
    std::map<std::vector<std::string>, std::vector<std::string>> optionAttributes;
    // Global attribute texts by keyword.
    std::map<std::string, std::string> globals;
    // Features whose SetOption fails.
    std::vector<std::string> refusedFeatures;
    // Every SetOption call, in order.
    std::vector<std::pair<std::string, std::string>> setCalls;
    HANDLE printer = nullptr;
    // Borrowed, like `printer` and `publicDevmode`: the class releases none of them, so the test
    // keeps them alive while they are in use.
    Qzpf::CDeviceDescription_PlugIn* description = nullptr;
    DEVMODEW* publicDevmode = nullptr;
    int lastLoadedStorageKind = Qzpf::kNoStorageKindLoaded;
    BYTE mode = 1;
    // No method here changes this flag or `emulationActive`; a test sets them directly to steer
    // IsCustomizedDriver and IsDevmodeEmulationActive.
    bool customized = false;
    bool emulationActive = false;
    bool settingsLoaded = false;

    void SetCoreHelperPS(IPrintCoreHelperPS*) override {}
    void SetCoreHelperUni(IPrintCoreHelperUni*) override {}
    void SetPlugInDescription(Qzpf::CDeviceDescription_PlugIn* d) override { description = d; }
    void SetPublicDevmode(DEVMODEW* dm) override { publicDevmode = dm; }
    void SetPrivateDevmode(std::span<BYTE>) override {}
    HRESULT Initialize(BYTE m) override {
        mode = m;
        return S_OK;
    }
    HRESULT GetFeatureValue(const std::string&, BYTE*, DWORD*) override { return E_FAIL; }
    // On failure `option` keeps its old content, unlike GetOption, which clears it.
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string text;
        if (GetOption(feature, text) != S_OK) return E_FAIL;
        option = qz::ToUtf16(text);
        return S_OK;
    }
    // `value` must not be null, since it is zeroed before the lookup. Text is parsed as leading
    // decimal digits: "12abc" gives 12, and "abc" gives 0 with S_OK, so only the result code tells
    // a missing feature from a zero.
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        std::string text;
        *value = 0;
        if (GetOption(feature, text) != S_OK) return E_FAIL;
        *value = static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
        return S_OK;
    }
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        auto it = options.find(feature);
        if (it == options.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    // The returned pointer aims into the string held by `options`. Adding other features leaves it
    // valid, but writing or erasing the same feature can invalidate it.
    HRESULT GetOptionSz(PCSTR feature, PCSTR* option) override {
        if (feature == nullptr || option == nullptr) return E_FAIL;
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    // The DEVMODE is ignored, so the answer is the same for whichever one is passed and reflects
    // the latest SetOption.
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, PCSTR feature, PCSTR* option) override {
        return GetOptionSz(feature, option);
    }
    // Only the first pair is applied: a call with three pairs makes one entry in `setCalls` and
    // reports 1 written, or 0 when that feature is refused. The early failure leaves `written`
    // untouched.
    HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD count,
                       DWORD* written, DWORD*) override {
        if (count == 0 || pairs == nullptr) return E_FAIL;
        HRESULT hr = SetOption(pairs[0].pszFeature, pairs[0].pszOption);
        if (written != nullptr) *written = hr == S_OK ? 1 : 0;
        return hr;
    }
    HRESULT SetFeatureValue(const std::string&, const BYTE*, DWORD) override { return E_FAIL; }
    // The option is converted to UTF-8 first, so `setCalls` and `options` hold the same form
    // whichever variant was called.
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override {
        return SetOption(feature, qz::ToUtf8(option));
    }
    // Decimal text makes the value survive a round trip: -5 is stored as "-5" and GetOptionInt
    // reads -5 back.
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        return SetOption(feature, std::to_string(value));
    }
    HRESULT SetOption(const std::string& feature, const std::string& option) override {
        // Logged before the refusal check, so a refused call still appears in `setCalls` while
        // `options` keeps its former value.
        setCalls.emplace_back(feature, option);
        for (const std::string& f : refusedFeatures)
            if (f == feature) return E_FAIL;
        options[feature] = option;
        return S_OK;
    }
    // The pair and both of its strings must be non-null, because they are turned into std::string
    // without a check.
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION* pair, DWORD*) override {
        return SetOption(pair->pszFeature, pair->pszOption);
    }
    HRESULT SetOptionSz(PCSTR feature, PCSTR option, DWORD*) override {
        return SetOption(feature, option);
    }
    HRESULT SetOptionInDevmode(DEVMODEW*, DWORD, PCSTR feature, PCSTR option) override {
        return SetOption(feature, option);
    }
    // Names are appended in the map's sorted order, without clearing `names`. A feature that has
    // only an option list or attributes is not reported.
    HRESULT GetFeatureNames(std::vector<std::string>& names) override {
        for (const auto& [name, value] : options) names.push_back(name);
        return S_OK;
    }
    HRESULT GetFeatureNameList(std::list<std::string>& names) override {
        for (const auto& [name, value] : options) names.push_back(name);
        return S_OK;
    }
    HRESULT EnumFeatures(const PCSTR**, DWORD*) override { return E_FAIL; }
    HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& out,
                           DWORD filter) override {
        // An entry for the exact filter wins even when its list is empty, which lets a test model
        // a filter that leaves no options. Without such an entry the unfiltered list answers.
        auto filtered = filteredOptionLists.find({feature, filter});
        if (filtered != filteredOptionLists.end()) {
            out.insert(out.end(), filtered->second.begin(), filtered->second.end());
            return S_OK;
        }
        auto it = optionLists.find(feature);
        if (it == optionLists.end()) return E_FAIL;
        out.insert(out.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    // Collecting into a temporary vector reuses the filter precedence of GetOptionNames; on
    // failure that vector is empty and `out` stays as it was.
    HRESULT GetOptionNameList(const std::string& feature, std::list<std::string>& out,
                              DWORD filter) override {
        std::vector<std::string> v;
        HRESULT hr = GetOptionNames(feature, v, filter);
        out.insert(out.end(), v.begin(), v.end());
        return hr;
    }
    HRESULT EnumOptions(PCSTR, const PCSTR**, DWORD*, DWORD) override { return E_FAIL; }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        auto it = globals.find(keyword);
        if (it == globals.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }
    // The data points into the string held by `globals`, so it lasts only while that entry is
    // unchanged. The size counts the terminating null: "ABC" gives 4.
    HRESULT GetGlobalAttribute(PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override {
        auto it = globals.find(keyword);
        if (it == globals.end()) return E_FAIL;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(it->second.c_str());
        *size = static_cast<DWORD>(it->second.size() + 1);
        return S_OK;
    }
    HRESULT GetGlobalAttributes(PCSTR, Qzpf::CDDAttribute*) override { return E_FAIL; }
    // Values are appended, so a caller reusing a vector keeps its earlier content; a miss adds
    // nothing.
    HRESULT GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                      std::vector<std::string>& values) override {
        auto it = featureAttributes.find({feature, keyword});
        if (it == featureAttributes.end()) return E_FAIL;
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetFeatureAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) override {
        return E_FAIL;
    }
    HRESULT GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                     const std::string& keyword,
                                     std::vector<std::string>& values) override {
        auto it = optionAttributes.find({feature, option, keyword});
        if (it == optionAttributes.end()) return E_FAIL;
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetOptionAttribute(PCSTR, PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) override {
        return E_FAIL;
    }
    DWORD GetFeatureType(const std::string&) override { return Qzpf::kFeatureTypeNone; }
    DWORD GetFeatureTypeSz(PCSTR) override { return Qzpf::kFeatureTypeNone; }
    DWORD GetInputType(const std::string&) override { return Qzpf::kInputTypeNone; }
    DWORD GetInputTypeSz(PCSTR) override { return Qzpf::kInputTypeNone; }
    // Positions come from `optionLists` alone, never from the filtered lists. With A, B, C listed,
    // B gives 1 and an unlisted option gives 3, the list's size; a feature without a list gives 0,
    // the same as a first option.
    DWORD GetOptionIndex(const std::string& feature, const std::string& option) override {
        auto it = optionLists.find(feature);
        if (it == optionLists.end()) return 0;
        DWORD i = 0;
        for (; i < it->second.size() && it->second[i] != option; ++i) {
        }
        return i;
    }
    DWORD GetOptionIndexSz(PCSTR feature, PCSTR option) override {
        return GetOptionIndex(feature, option);
    }
    bool GetFeatureDisplayName(const std::string&, std::u16string&) override { return false; }
    HRESULT GetFeatureDisplayNameSz(PCSTR, const BYTE**) override { return E_FAIL; }
    bool GetOptionDisplayName(const std::string&, const std::string&, std::u16string&) override {
        return false;
    }
    HRESULT GetOptionDisplayNameSz(PCSTR, PCSTR, const BYTE**) override { return E_FAIL; }
    // The caller owns the new map, and later SetOption calls do not alter it.
    std::unique_ptr<Qzpf::SettingsMap> GetCurrentSettings() override {
        return std::make_unique<Qzpf::SettingsMap>(options.begin(), options.end());
    }
    // Each pair passes through SetOption, so it is logged and can be refused; a refusal does not
    // stop the rest, and features absent from `settings` keep their options.
    void ApplySettings(const Qzpf::SettingsMap& settings) override {
        for (const auto& [feature, option] : settings) SetOption(feature, option);
    }
    bool SaveSettings(HANDLE, int) override { return true; }
    // Nothing is read into `options`; only the kind and the flag are kept. The flag is sticky:
    // once a call passes `markLoaded` as true, a later call with false leaves it true.
    bool LoadSettings(HANDLE, int kind, bool markLoaded, bool) override {
        lastLoadedStorageKind = kind;
        settingsLoaded = settingsLoaded || markLoaded;
        return true;
    }
    void SetPrinterHandle(HANDLE p) override { printer = p; }
    HANDLE GetPrinterHandle() override { return printer; }
    Qzpf::CDeviceDescription_PlugIn* GetPlugInDescription() override { return description; }
    bool IsSettingsLoaded() override { return settingsLoaded; }
    HRESULT GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_FAIL; }
    HRESULT SetFontSubstitution(PCWSTR, PCWSTR) override { return E_FAIL; }
    DEVMODEW* GetPublicDevmode() override { return publicDevmode; }
    HRESULT GetDeviceFontNames(std::vector<std::string>&) override { return E_FAIL; }
    HRESULT GetSubstituteFontNames(const std::string&, std::vector<std::string>&) override {
        return E_FAIL;
    }
    HRESULT GetDeviceFontAttributeValues(const std::string&, const std::string&,
                                         std::vector<std::string>&) override {
        return E_FAIL;
    }
    HRESULT GetDeviceFontAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) override {
        return E_FAIL;
    }
    int GetLastLoadedStorageKind() override { return lastLoadedStorageKind; }
    BYTE GetMode() override { return mode; }
    bool IsDevmodeEmulationActive() override { return emulationActive; }
    Qzpf::CVtgInfo* GetVtgInfo() override { return nullptr; }
    bool IsCustomizedDriver() override { return customized; }
};

}  // namespace qztest
