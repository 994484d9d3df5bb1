// A data manager for tests of code that reads settings, layout elements and
// constraint states through the facade: options, option lists, attributes,
// constraint states and the layout tree come from plain maps that the test
// fills; every other operation gives a neutral answer (E_FAIL, false, 0 or
// nothing). Calls of SetOption are recorded in order and change the option.
// Options missing from the map come from the device model manager when one
// is set, resource strings from the resource handler when one is set.
#pragma once

#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"

namespace qztest {

// Most of the facade's overloads narrow down to two methods: reads to GetOption and writes to
// SetOption, so the text, wide and integer forms all see the same `options` map and all writes are
// recorded. The test fills the public members directly and can inspect them afterwards. The
// handler pointers are borrowed and must outlive their use here.
class FakeDataMgr : public Qzpf::IDataMgr {
  public:
    // Current options by feature.
    std::map<std::string, std::string> options;
    // Option lists by feature (any filter).
    std::map<std::string, std::vector<std::string>> optionLists;
    // Attribute values: {feature, keyword} and {feature, option, keyword}.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> featureAttributes;
    // The key is a vector of exactly three texts in the order feature, option, keyword; another
    // order or length does not match.
    std::map<std::vector<std::string>, std::vector<std::string>> optionAttributes;
    // Global attribute texts by keyword.
    std::map<std::string, std::string> globals;
    // Option constraint states by feature: {option, state}.
    std::map<std::string, std::vector<std::pair<std::string, LONG>>> optionStates;
    // Feature constraint states.
    std::map<std::string, LONG> featureStates;
    // Layout: the children of an element and the features an element uses.
    std::map<std::string, std::vector<std::string>> layoutChildren;
    // Read only by EnumLayoutFeatures; GetLayoutFeature does not use it.
    std::map<std::string, std::vector<std::string>> layoutFeatures;
    // Elements whose EnumLayout throws, as the layout handler does for unknown names.
    std::vector<std::string> unknownElements;
    // Features whose SetOption fails.
    std::vector<std::string> refusedFeatures;
    // Every SetOption call, in order.
    std::vector<std::pair<std::string, std::string>> setCalls;

    // Consulted only by GetOption for features missing from `options`. The other lookups here do
    // not fall back to it.
    Qzpf::IDeviceModelMgr* manager = nullptr;
    Qzpf::ILayoutHandler* layoutHandler = nullptr;
    Qzpf::ICstHandler* cstHandler = nullptr;
    Qzpf::IResourceHandler* resourceHandler = nullptr;
    HANDLE printer = nullptr;
    DEVMODEW* publicDevmode = nullptr;
    // Set by the test or by LoadSettings with markLoaded.
    bool settingsLoaded = false;

    void SetDeviceModelMgr(Qzpf::IDeviceModelMgr* m) override { manager = m; }
    void SetLayoutHandler(Qzpf::ILayoutHandler* h) override { layoutHandler = h; }
    void SetCstHandler(Qzpf::ICstHandler* h) override { cstHandler = h; }
    void SetResourceHandler(Qzpf::IResourceHandler* h) override { resourceHandler = h; }
    // The core helpers, plug-in description and private DEVMODE are dropped, since no answer of
    // this fake depends on them.
    void SetCoreHelperPS(IPrintCoreHelperPS*) override {}
    void SetCoreUIHelper(IPrintCoreUI2*, POEMUIOBJ) override {}
    void SetCoreHelperUni(IPrintCoreHelperUni*) override {}
    void SetPlugInDescription(Qzpf::CDeviceDescription_PlugIn*) override {}
    void SetPublicDevmode(DEVMODEW* dm) override { publicDevmode = dm; }
    void SetPrivateDevmode(std::span<BYTE>) override {}

    // The raw byte form fails even for a feature that is in `options`; only the text and integer
    // forms are backed by data.
    HRESULT GetFeatureValue(const std::string&, BYTE*, DWORD*) override { return E_FAIL; }
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string text;
        // A result other than S_OK from the manager is reported as E_FAIL too, and `option` is
        // left as the caller had it.
        if (GetOption(feature, text) != S_OK) return E_FAIL;
        option = qz::ToUtf16(text);
        return S_OK;
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        std::string text;
        *value = 0;
        // `value` was set to 0 just before, so it is defined even on failure; the pointer itself
        // must not be null.
        if (GetOption(feature, text) != S_OK) return E_FAIL;
        *value = static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
        // strtol reads leading digits and gives 0 when there are none: "12pt" becomes 12, and
        // "Off" becomes 0, still with S_OK.
        return S_OK;
    }
    // The map wins over the manager, so a test can override single features of a real model.
    // Without either source the output is cleared and the call fails.
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        auto it = options.find(feature);
        if (it == options.end()) {
            // Not in the map: the device model manager, when one is set, answers.
            if (manager != nullptr) return manager->GetOption(feature, option);
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    // Reads the map only; the DEVMODE and the manager play no part. The text returned is borrowed
    // and lasts until that option is changed or removed.
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, PCSTR feature, PCSTR* option) override {
        if (feature == nullptr || option == nullptr) return E_FAIL;
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    // Applies the first pair alone and ignores the rest: three pairs lead to one SetOption call
    // and a written count of 1. The conflict result is not written.
    HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD count,
                       DWORD* written, DWORD*) override {
        if (count == 0 || pairs == nullptr) return E_FAIL;
        // Both texts of the first pair must be non-null, because they are converted to
        // std::string.
        HRESULT hr = SetOption(pairs[0].pszFeature, pairs[0].pszOption);
        if (written != nullptr) *written = hr == S_OK ? 1 : 0;
        return hr;
    }
    HRESULT SetFeatureValue(const std::string&, const BYTE*, DWORD) override { return E_FAIL; }
    // The wide text is stored and recorded as UTF-8, so setCalls holds the same form whichever
    // overload was used.
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override {
        return SetOption(feature, qz::ToUtf8(option));
    }
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        // A value of 5 is recorded in setCalls as "5".
        return SetOption(feature, std::to_string(value));
    }
    HRESULT SetOption(const std::string& feature, const std::string& option) override {
        // Recorded before the refusal check, so refused attempts show up in setCalls while
        // `options` keeps its old value.
        setCalls.emplace_back(feature, option);
        for (const std::string& f : refusedFeatures)
            if (f == feature) return E_FAIL;
        // The option is not compared with optionLists, and an unknown feature gets a new entry.
        // From then on the map answers for it instead of the manager.
        options[feature] = option;
        return S_OK;
    }
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION* pair, DWORD*) override {
        // The pair and both its texts must be non-null.
        return SetOption(pair->pszFeature, pair->pszOption);
    }
    HRESULT SetOptionSz(PCSTR feature, PCSTR option, DWORD*) override {
        return SetOption(feature, option);
    }
    // The change forms ignore the constraint handler and any message target. They succeed exactly
    // when SetOption does, so a test makes them fail through refusedFeatures.
    bool ChangeOptionIntWithCaption(const std::string& feature, LONG value, Qzpf::ICstHandler*,
                                    HWND) override {
        return SetOptionInt(feature, value) == S_OK;
    }
    bool ChangeOptionInt(const std::string& feature, LONG value, Qzpf::ICstHandler*,
                         Qzpf::CCstMessageCreator*) override {
        return SetOptionInt(feature, value) == S_OK;
    }
    bool ChangeOptionWithCaption(const std::string& feature, const std::string& option,
                                 Qzpf::ICstHandler*, HWND) override {
        return SetOption(feature, option) == S_OK;
    }
    bool ChangeOption(const std::string& feature, const std::string& option, Qzpf::ICstHandler*,
                      Qzpf::CCstMessageCreator*) override {
        return SetOption(feature, option) == S_OK;
    }
    // Despite the trial in its name, this makes the change for good and records it.
    bool TryChangeOption(const std::string& feature, const std::string& option,
                         Qzpf::ICstHandler*) override {
        return SetOption(feature, option) == S_OK;
    }
    // Names are appended without clearing the list first, in the sorted order of the map. Features
    // known only to the manager are not listed.
    HRESULT GetFeatureNames(std::vector<std::string>& names) override {
        for (const auto& [name, value] : options) names.push_back(name);
        return S_OK;
    }
    HRESULT GetFeatureNameList(std::list<std::string>& names) override {
        for (const auto& [name, value] : options) names.push_back(name);
        return S_OK;
    }
    HRESULT EnumFeatures(const PCSTR**, DWORD*) override { return E_FAIL; }
    // Appends to `out` and ignores the filter. A feature with an empty list succeeds and adds
    // nothing; one without an entry fails.
    HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& out,
                           DWORD) override {
        auto it = optionLists.find(feature);
        if (it == optionLists.end()) return E_FAIL;
        out.insert(out.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetOptionNameList(const std::string& feature, std::list<std::string>& out,
                              DWORD filter) override {
        // The values pass through a vector so that both forms share one lookup; on failure it is
        // empty and `out` stays unchanged.
        std::vector<std::string> v;
        HRESULT hr = GetOptionNames(feature, v, filter);
        out.insert(out.end(), v.begin(), v.end());
        return hr;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        auto it = globals.find(keyword);
        // A failure leaves `text` untouched, unlike GetOption, which may clear its output.
        if (it == globals.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }
    HRESULT GetGlobalAttribute(PCSTR, DWORD*, const BYTE**, DWORD*) override { return E_FAIL; }
    HRESULT GetGlobalAttributes(PCSTR, Qzpf::CDDAttribute*) override { return E_FAIL; }
    HRESULT GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                      std::vector<std::string>& values) override {
        // The keyword has to match exactly, including any punctuation such as the colon in
        // "*InputType:".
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
        // The braces build the three-part vector key in the order used by the table.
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
    // For the list {"Off", "On"}, "On" gives 1 and the unlisted "Auto" gives 2, the list's size. A
    // feature without a list gives 0, the same as its first option would, so a test that cares has
    // to fill the list.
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
    // A copy owned by the caller: later changes to the options do not reach it, and values that
    // only the manager knows are absent.
    std::unique_ptr<Qzpf::SettingsMap> GetCurrentSettings() override {
        return std::make_unique<Qzpf::SettingsMap>(options.begin(), options.end());
    }
    void ApplySettings(const Qzpf::SettingsMap& settings) override {
        // Goes through SetOption, so each setting is recorded in setCalls. A refused feature is
        // skipped over and the remaining ones are still applied.
        for (const auto& [feature, option] : settings) SetOption(feature, option);
    }
    // Reports success without storing anything, so a later LoadSettings does not bring options
    // back.
    bool SaveSettings(HANDLE, int) override { return true; }
    bool LoadSettings(HANDLE, int, bool markLoaded, bool) override {
        // Once true the flag stays true: a later load with markLoaded false does not reset it. The
        // options themselves are not touched.
        settingsLoaded = settingsLoaded || markLoaded;
        return true;
    }
    void SetPrinterHandle(HANDLE p) override { printer = p; }
    HANDLE GetPrinterHandle() override { return printer; }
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
    bool EnumResourceDlls(std::list<std::string>&) override { return false; }
    bool GetDefaultDll(const char*, std::u16string&) override { return false; }
    bool EnumTopLevels(const char*, std::list<std::string>&) override { return false; }
    bool EnumTabs(const char*, std::list<std::string>&) override { return false; }
    bool EnumDescendants(const char*, std::list<std::string>&, bool) override { return false; }
    bool EnumLayout(const char* name, std::list<std::string>& names, bool) override {
        // The unknown names are checked first, so a name that is also in layoutChildren still
        // throws.
        for (const std::string& u : unknownElements)
            if (u == name) throw std::invalid_argument("CLayoutHandler::GetInterpreter()");
        auto it = layoutChildren.find(name);
        // False means the element has no entry. An entry with an empty list returns true and adds
        // nothing.
        if (it == layoutChildren.end()) return false;
        names.insert(names.end(), it->second.begin(), it->second.end());
        return true;
    }
    bool GetLayoutResource(const char*, const char*, std::u16string&, UINT&) override {
        return false;
    }
    bool GetLayoutFeature(const char*, std::string&) override { return false; }
    // Succeeds for an element without an entry too, adding nothing; only EnumLayout tells such
    // elements apart.
    bool EnumLayoutFeatures(const char* name, std::vector<std::string>& features) override {
        auto it = layoutFeatures.find(name);
        if (it != layoutFeatures.end())
            features.insert(features.end(), it->second.begin(), it->second.end());
        return true;
    }
    int GetLayoutTypeID(const char*) override { return 0; }
    bool GetLayoutAttrID(std::string& text, const char*, const char*) override {
        // Clears the caller's text along with the failure, so an old value cannot be taken for an
        // answer.
        text.clear();
        return false;
    }
    int GetLayoutLevel(const char*) override { return 0; }
    HRESULT GetConstrainedFeatures(DWORD, DWORD, Qzpf::CCstFeaturesInfo& features) override {
        // Passes on each entry as the test stored it, normal states included, without evaluating
        // any constraint.
        for (const auto& [feature, state] : featureStates) features.Add(feature, state);
        return S_OK;
    }
    HRESULT GetConstrainedOptions(DWORD, DWORD, const char* feature,
                                  Qzpf::CCstOptionsInfo& states) override {
        auto it = optionStates.find(feature);
        // A feature without states counts as unconstrained, which is a success with nothing added.
        if (it == optionStates.end()) return S_OK;
        // The last argument is left empty, so the states come without further details.
        for (const auto& [option, state] : it->second) states.Add(option, state, {});
        return S_OK;
    }
    // The check methods do not look at optionStates or featureStates. A test that sets a state
    // there sees it through the query methods, not through these checks.
    LONG CheckConstraintDefault(DWORD, DWORD, const char*, const char*,
                                Qzpf::CWhyCstInfo&) override {
        return Qzpf::kCstNormal;
    }
    LONG CheckAllConstraints(DWORD, DWORD, const char*, const char*, Qzpf::CWhyCstInfo&) override {
        return Qzpf::kCstNormal;
    }
    // Reports that no solution was found, and leaves the solutions object as it was.
    bool SolveConstraintFor(DWORD, DWORD, const char*, const char*,
                            Qzpf::CFinalSolutionsInfo&) override {
        return false;
    }
    void RefreshConstraintState() override {}
    LONG GetFeatureConstraintState(const char* feature) override {
        auto it = featureStates.find(feature);
        // The same table feeds GetConstrainedFeatures, so the two agree; a feature without an
        // entry is normal here and simply not listed there.
        return it == featureStates.end() ? Qzpf::kCstNormal : it->second;
    }
    bool EvaluateMacro(const char*, const char*, Qzpf::CstOptionSet&) override { return false; }
    HMODULE GetResourceModule(std::u16string_view, UINT, LPCWSTR, DWORD) override {
        return nullptr;
    }
    void SetResourceDirectory(std::u16string_view) override {}
    bool LoadDefaultString(UINT, std::u16string&) override { return false; }
    bool LoadDefaultStringFrom(Qzpf::CDeviceDescription_PlugIn*, UINT, std::u16string&) override {
        return false;
    }
    bool LoadResourceString(std::u16string_view dllList, UINT id, std::u16string& text) override {
        // The null test comes first, so without a handler this returns false and leaves `text`
        // unchanged. With one, its result is passed on as it is.
        return resourceHandler != nullptr && resourceHandler->LoadString(dllList, id, text);
    }
    // These return the borrowed pointers as they were set, null included, so code under test can
    // reach a real handler through the fake.
    Qzpf::IDeviceModelMgr* GetDeviceModelMgr() override { return manager; }
    Qzpf::ICstHandler* GetCstHandler() override { return cstHandler; }
    Qzpf::ILayoutHandler* GetLayoutHandler() override { return layoutHandler; }
    Qzpf::IResourceHandler* GetResourceHandler() override { return resourceHandler; }
};

}  // namespace qztest
