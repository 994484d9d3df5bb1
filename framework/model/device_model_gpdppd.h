// The core-driver device models: every feature question goes to the core
// driver's helper interface (Unidrv for the GPD kind, PostScript for the PPD
// kind). The helper is not owned and may be re-pointed or null; without one
// every operation answers E_FAIL.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/model/device_model.h"

namespace Qzpf {

class CDeviceModel_GpdPpd : public CDeviceModel {
  public:
    explicit CDeviceModel_GpdPpd(IPrintCoreHelper* helper) : helper_(helper) {}
    ~CDeviceModel_GpdPpd() override;

    HRESULT EnumFeatures(const PCSTR** names, DWORD* count) override;
    HRESULT EnumOptions(PCSTR feature, const PCSTR** names, DWORD* count) override;
    HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) override;
    // The two GetOption forms, SetOption and SetOptions answer E_FAIL when the
    // helper call throws.
    HRESULT GetOption(PCSTR feature, PCSTR* option) override;
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) override;
    HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) override;
    // Resolves conflicts in the helper's current settings.
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result) override;
    void SaveOptionsToFavorite(HANDLE printer, PCWSTR setName) override;
    void LoadOptionsFromFavorite(HANDLE printer, PCWSTR setName) override;

    // The core features a saved settings set keeps: all but the public
    // DEVMODE pseudo-features and the installable options. False when the
    // helper cannot list its features.
    virtual bool EnumFavoriteFeatures(std::vector<std::string>& names);

  protected:
    IPrintCoreHelper* Helper() const { return helper_; }
    void SetHelper(IPrintCoreHelper* helper) { helper_ = helper; }
    // Keeps `text` (UTF-16, NUL-terminated) for the model's lifetime.
    const std::u16string& KeepText(std::u16string text);

  private:
    IPrintCoreHelper* helper_;
    // std::list: handed-out pointers stay valid as texts are added.
    std::list<std::u16string> texts_;
};

// The Unidrv core's model. Its helper has no attribute queries.
class CDeviceModel_Gpd : public CDeviceModel_GpdPpd {
  public:
    explicit CDeviceModel_Gpd(IPrintCoreHelperUni* helper) : CDeviceModel_GpdPpd(helper) {}

    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type, const BYTE** data,
                                DWORD* size) override;
    HRESULT GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override;
};

// The PostScript core's model. The "DisplayName" of a feature whose name
// begins with "%" (and of its options) is the name itself: the core has no
// display text for the driver's own "%" features.
class CDeviceModel_Ppd : public CDeviceModel_GpdPpd {
  public:
    explicit CDeviceModel_Ppd(IPrintCoreHelperPS* helper)
        : CDeviceModel_GpdPpd(helper), ps_(helper) {}

    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type, const BYTE** data,
                                DWORD* size) override;
    HRESULT GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override;

  private:
    // The name as a UTF-16 "DisplayName" answer of type kADT_UNICODE.
    HRESULT AnswerOwnName(PCSTR name, DWORD* type, const BYTE** data, DWORD* size);

    IPrintCoreHelperPS* ps_;
};

}  // namespace Qzpf
