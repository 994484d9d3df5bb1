// "PaperSize" on the Unidrv core: sizes, imageable areas and custom-size
// margins come from the GPD keywords of the options, in the GPD's master units.
#pragma once

#include <optional>
#include <string>

#include "framework/features/paper_size.h"

namespace Qzpf {

class CFeature_PaperSize_Uni : public CFeature_PaperSize {
  public:
    CFeature_PaperSize_Uni(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name,
                           const DqdNodeRef& node);

    HRESULT SetCustomPaperSize(DEVMODEW* devmode, DWORD size, DWORD width, DWORD length,
                               DWORD flags) override;
    bool GetPaperDimensions(PCSTR option, DWORD& width, DWORD& length) override;
    bool GetRegisteredFormName(PCSTR option, std::u16string& name) override;
    // "*dmPaperSize:" n gives n - 1; otherwise the registered name among the
    // forms from 118 on, then 0 to 117; the form count when none matches.
    DWORD FindFormIndex(PCSTR option, const std::vector<SpoolerForm>& forms) override;
    // "SpecifySize" when the DEVMODE's paper number is the custom one.
    HRESULT GetOptionFromDevmodeRaw(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
    bool LoadCustomMargins() override;
    bool GetCustomImageableArea(FormEntry& entry) override;
    bool GetImageableArea(FormEntry& entry) override;
    bool ApplyNoMargins(FormEntry& entry) override;
    bool ApplySpecifiedMargins(FormEntry& entry) override;
    DWORD GetCustomPaperId() override;

    virtual bool GetCustPrintableOriginX(LONG& value);
    virtual bool GetCustPrintableOriginY(LONG& value);
    virtual bool GetMaxPrintableWidth(LONG& value);
    // The keyword's value for "SpecifySize" in micrometres, 0 when missing.
    virtual LONG GetSpecifySizeValue(PCSTR keyword);
    // "Margins", or "MarginsEntry<n>" whose paper size is the entry's option.
    virtual std::string GetMarginsPrefix(const FormEntry& entry);

    // The first master unit ("*MasterUnits:"), 1200 when missing; read once.
    DWORD MasterUnits();
    // A GPD length in micrometres; nullopt for master units below 100.
    std::optional<LONG> FromMasterUnits(LONG value);

  private:
    std::optional<LONG> SpecifySizeValue(PCSTR keyword);
    // The two numbers of "(a, b)" in micrometres.
    std::optional<std::pair<LONG, LONG>> OptionPair(PCSTR option, PCSTR keyword);

    DWORD masterUnits_ = 0;
};

// "(a,b)": the text between "(" and "," and between that "," and ")" as numbers.
bool ParseGpdPair(std::string_view text, LONG& first, LONG& second);

}  // namespace Qzpf
