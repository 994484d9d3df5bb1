// The owner of adapters under test: a function-ID manager whose settings come
// from a map-backed fake (options, option lists, attributes) and whose
// function IDs outside its adapters come from a map the test fills, so that
// each adapter can be driven alone. Options read or written with a DEVMODE
// use that DEVMODE's own option map when the test gave it one.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/model/testing/fake_device_model_mgr.h"

namespace qztest {

class DdmTestOwner : public Qzpf::CDeviceModelMgrDdm {
  public:
    using CDeviceModelMgrDdm::GetOption;

    FakeDeviceModelMgr settings;
    // Options of a caller's DEVMODE, by DEVMODE.
    std::map<const DEVMODEW*, std::map<std::string, std::string>> devmodeOptions;
    // Values of function IDs that no registered adapter is asked for.
    std::map<WORD, LONG> idValues;
    std::map<WORD, std::u16string> idTexts;
    // IDs whose reads and writes fail.
    std::set<WORD> failingIds;
    // Every write of a function ID through the manager, in order.
    std::vector<std::pair<WORD, LONG>> idWrites;
    // Raw feature values (SetFeatureValue / GetFeatureValue).
    std::map<std::string, std::vector<BYTE>> featureValues;
    // Features whose DEVMODE writes fail.
    std::set<std::string> refusedDevmodeFeatures;

    HRESULT GetOption(const std::string& feature, std::string& option) override {
        return settings.GetOption(feature, option);
    }
    HRESULT GetOptionSz(PCSTR feature, PCSTR* option) override {
        return settings.GetOptionSz(feature, option);
    }
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) override {
        auto dm = devmodeOptions.find(devmode);
        if (devmode == nullptr || dm == devmodeOptions.end())
            return settings.GetOptionFromDevmode(devmode, size, feature, option);
        auto it = dm->second.find(feature);
        if (it == dm->second.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                               PCSTR option) override {
        if (refusedDevmodeFeatures.count(feature)) return E_FAIL;
        auto dm = devmodeOptions.find(devmode);
        if (devmode == nullptr || dm == devmodeOptions.end())
            return settings.SetOptionInDevmode(devmode, size, feature, option);
        dm->second[feature] = option;
        return S_OK;
    }
    HRESULT SetOption(const std::string& feature, const std::string& option) override {
        return settings.SetOption(feature, option);
    }
    HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& options,
                           DWORD filter) override {
        return settings.GetOptionNames(feature, options, filter);
    }
    HRESULT GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                      std::vector<std::string>& values) override {
        return settings.GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                     const std::string& keyword,
                                     std::vector<std::string>& values) override {
        return settings.GetOptionAttributeValues(feature, option, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        return settings.GetGlobalAttributeString(keyword, text);
    }
    HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) override {
        auto it = featureValues.find(feature);
        if (it == featureValues.end() || buffer == nullptr || size == nullptr) return E_FAIL;
        const DWORD n = std::min<DWORD>(*size, static_cast<DWORD>(it->second.size()));
        std::copy(it->second.begin(), it->second.begin() + n, buffer);
        *size = static_cast<DWORD>(it->second.size());
        return S_OK;
    }
    HRESULT SetFeatureValue(const std::string& feature, const BYTE* data, DWORD length) override {
        if (refusedDevmodeFeatures.count(feature)) return E_FAIL;
        featureValues[feature].assign(data, data + length);
        return S_OK;
    }
    DEVMODEW* GetPublicDevmode() override { return settings.publicDevmode; }
    HANDLE GetPrinterHandle() override { return settings.printer; }
    Qzpf::CDeviceDescription_PlugIn* GetPlugInDescription() override {
        return settings.description;
    }

    HRESULT DdmGetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override {
        if (failingIds.count(id)) return E_FAIL;
        auto it = idValues.find(id);
        if (it == idValues.end()) return CDeviceModelMgrDdm::DdmGetValue(devmode, size, id, value);
        *value = it->second;
        return S_OK;
    }
    HRESULT DdmSetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override {
        if (failingIds.count(id)) return E_FAIL;
        auto it = idValues.find(id);
        if (it == idValues.end()) return CDeviceModelMgrDdm::DdmSetValue(devmode, size, id, value);
        idWrites.emplace_back(id, value);
        it->second = value;
        return S_OK;
    }
    HRESULT DdmGetStringPtr(DEVMODEW* devmode, DWORD size, WORD id, PCWSTR* text) override {
        if (failingIds.count(id)) return E_FAIL;
        auto it = idTexts.find(id);
        if (it == idTexts.end())
            return CDeviceModelMgrDdm::DdmGetStringPtr(devmode, size, id, text);
        *text = it->second.c_str();
        return S_OK;
    }
    HRESULT DdmSetStringA(DEVMODEW* devmode, DWORD size, WORD id, PCSTR text,
                          DWORD length) override {
        if (failingIds.count(id)) return E_FAIL;
        auto it = idTexts.find(id);
        if (it == idTexts.end())
            return CDeviceModelMgrDdm::DdmSetStringA(devmode, size, id, text, length);
        it->second = std::u16string(text, text + length);
        return S_OK;
    }

    // The option as the fake holds it, "<none>" when absent.
    std::string Option(const std::string& feature) {
        auto it = settings.options.find(feature);
        return it == settings.options.end() ? "<none>" : it->second;
    }
};

}  // namespace qztest
