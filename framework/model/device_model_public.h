// The public-DEVMODE device model: 18 fields of the public DEVMODE presented
// as features with option texts, so that the rest of the framework reads and
// writes them like any other feature. DEVMODEs come from applications, so a
// field is touched only when it lies inside the DEVMODE's own extent: its
// dmSize, and the size the caller gives. Older, shorter DEVMODEs answer E_FAIL
// for the fields they lack.
#pragma once

#include <list>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "framework/model/device_model.h"

namespace Qzpf {

// The pseudo-feature names, in their fixed order.
std::span<const PCSTR> PublicPseudoFeatureNames();
bool IsPublicPseudoFeature(std::string_view name);

class CDeviceModel_public : public CDeviceModel {
  public:
    explicit CDeviceModel_public(DEVMODEW* devmode = nullptr) : devmode_(devmode) {}
    ~CDeviceModel_public() override;

    HRESULT EnumFeatures(const PCSTR** names, DWORD* count) override;
    // Option names of the choice features; E_FAIL (null list, count 0) for the others.
    HRESULT EnumOptions(PCSTR feature, const PCSTR** names, DWORD* count) override;
    HRESULT GetOption(PCSTR feature, PCSTR* option) override;
    // `devmode` null: the stored DEVMODE, and `size` is not used. Otherwise
    // `size` (0: not given) bounds the DEVMODE together with its dmSize.
    // A choice field holding a value no option has: S_OK, `option` unchanged.
    // Number and text answers stay valid until the same feature is read again.
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    // Number fields take a whole decimal number in the field's range;
    // anything else answers E_FAIL and writes nothing. An option name a
    // choice feature does not list writes nothing and answers S_OK.
    // "dmFormName" keeps at most 31 characters and its terminator.
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const PRINT_FEATURE_OPTION* pair,
                               DWORD* result) override;
    // Only the first pair is written; with `resolveConflicts` only one pair is taken.
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type, const BYTE** data,
                                DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    void SetPublicDevmode(DEVMODEW* devmode) override;
    void SaveOptionsToFavorite(HANDLE printer, PCWSTR setName) override;
    void LoadOptionsFromFavorite(HANDLE printer, PCWSTR setName) override;

  private:
    // Keeps `text` (UTF-16, NUL-terminated) for the model's lifetime.
    const std::u16string& KeepText(std::u16string text);

    DEVMODEW* devmode_;
    // The last number or text read per feature.
    std::map<std::string, std::string, std::less<>> lastRead_;
    std::list<std::u16string> texts_;
};

}  // namespace Qzpf
