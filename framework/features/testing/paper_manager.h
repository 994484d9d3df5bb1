// A fake manager for the paper-size feature tests: the public-DEVMODE pseudo
// features ("dmPaperSize", "DMFields", ...) go to a real public-DEVMODE model,
// "PaperSize" option keywords come from a map, everything else from the
// plain fake's maps.
#pragma once

#include <list>
#include <map>
#include <string>
#include <utility>

#include "framework/model/device_model.h"
#include "framework/model/device_model_public.h"
#include "framework/model/testing/fake_device_model_mgr.h"

namespace Qzpf::formstest {

// Each DEVMODE or option call first asks Public() where to go, which lets a feature under test
// read and write a real DEVMODE while its other settings stay in the fake's maps.
class PaperManager : public qztest::FakeDeviceModelMgr {
  public:
    // Set by the test and not deleted here, so it must outlive the calls made through this
    // manager. While it is null, public features go to the plain fake as well.
    CDeviceModel* publicModel = nullptr;
    // {option, keyword} of "PaperSize" -> text.
    std::map<std::pair<std::string, std::string>, std::string> paperKeywords;

    HRESULT GetOption(const std::string& feature, std::string& option) override {
        if (!Public(feature)) return FakeDeviceModelMgr::GetOption(feature, option);
        PCSTR text = nullptr;
        // No DEVMODE is passed, in contrast to GetOptionFromDevmode below. The null test matters
        // because a std::string cannot be assigned from a null pointer.
        if (publicModel->GetOptionFromDevmode(nullptr, 0, feature.c_str(), &text) != S_OK ||
            text == nullptr)
            return E_FAIL;
        option = text;
        return S_OK;
    }
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) override {
        if (!Public(feature))
            return FakeDeviceModelMgr::GetOptionFromDevmode(devmode, size, feature, option);
        return publicModel->GetOptionFromDevmode(devmode, size, feature, option);
    }
    HRESULT SetOption(const std::string& feature, const std::string& option) override {
        if (!Public(feature)) return FakeDeviceModelMgr::SetOption(feature, option);
        // The base class is bypassed on this path, so the call is recorded here, before the model
        // answers; a refused option is therefore listed too.
        setCalls.emplace_back(feature, option);
        const PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
        DWORD result = 0;
        return publicModel->SetOption(&pair, &result);
    }
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                               PCSTR option) override {
        // The fake's maps have no per-DEVMODE values, so the given DEVMODE is ignored for ordinary
        // features. The public path below adds nothing to setCalls.
        if (!Public(feature)) return FakeDeviceModelMgr::SetOption(feature, option);
        const PRINT_FEATURE_OPTION pair{feature, option};
        DWORD result = 0;
        return publicModel->SetOptionInDevmode(devmode, size, &pair, &result);
    }
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override {
        if (feature == nullptr || option == nullptr || keyword == nullptr ||
            std::string(feature) != "PaperSize")
            return E_FAIL;
        // Keys must match exactly, including the star and colon, as in "*PageDimensions:". The
        // returned pointer refers to the map's own string and stays valid only until that entry is
        // changed or removed; the size counts the terminating zero.
        auto it = paperKeywords.find({option, keyword});
        if (it == paperKeywords.end()) return E_FAIL;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(it->second.c_str());
        *size = static_cast<DWORD>(it->second.size() + 1);
        return S_OK;
    }

  private:
    bool Public(std::string_view feature) const {
        return publicModel != nullptr && IsPublicPseudoFeature(feature);
    }
};

}  // namespace Qzpf::formstest
