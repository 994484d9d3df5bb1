// "PaperSize" on the PostScript core: sizes, imageable areas, form names and
// hardware margins come from the PPD attributes of the mapped "PageSize"
// option; a custom size is sent to the core in points.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/features/paper_size.h"

namespace Qzpf {

class CFeature_PaperSize_PS : public CFeature_PaperSize {
  public:
    CFeature_PaperSize_PS(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name,
                          const DqdNodeRef& node);

    // Sets "PageSize" "CustomPageSize" and "%CustomPageSize" "<w> <l> 0 0 ShortEdge"
    // (points) in the core-driver model, and the public fields' custom size
    // (paper number GetCustomPaperId, width and length).
    HRESULT SetCustomPaperSize(DEVMODEW* devmode, DWORD size, DWORD width, DWORD length,
                               DWORD flags) override;
    bool GetPaperDimensions(PCSTR option, DWORD& width, DWORD& length) override;
    // The PPD "DisplayName" of the mapped option.
    bool GetRegisteredFormName(PCSTR option, std::u16string& name) override;
    DWORD FindFormIndex(PCSTR option, const std::vector<SpoolerForm>& forms) override;
    bool LoadCustomMargins() override;
    bool GetCustomImageableArea(FormEntry& entry) override;
    bool GetImageableArea(FormEntry& entry) override;
    DWORD GetCustomPaperId() override;

  private:
    // The core-driver attribute of the option mapped from `option`.
    bool CoreAttribute(PCSTR option, PCSTR keyword, DWORD& type, std::vector<BYTE>& bytes);
    std::optional<std::vector<LONG>> CoreLongs(PCSTR option, PCSTR keyword, size_t count);
};

}  // namespace Qzpf
