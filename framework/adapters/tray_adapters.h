// Function-ID adapters of the paper source: the tray composition and the
// installed memory as option positions, the tray composition of the models
// with fixed compositions, and the properties (paper size, feed direction,
// paper type, width, length, colour) of up to twenty input trays.
#pragma once

#include "framework/adapters/ddm_fixed_ids.h"

namespace Qzpf {

// The value is the position of the current option in the feature's option list.
class CDdmAdpt_OptionIndex : public CDdmAdpt_FixedIds {
  public:
    CDdmAdpt_OptionIndex(CDeviceModelMgr* owner, std::span<const WORD> ids, const char* feature);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;

  private:
    const char* feature_;
};

// ID 4357: "TrayComposition".
class CDdmAdpt_TrayModuleSelect : public CDdmAdpt_OptionIndex {
  public:
    explicit CDdmAdpt_TrayModuleSelect(CDeviceModelMgr* owner);
};

// ID 4355: "InstalledMemory".
class CDdmAdpt_MemorySelect : public CDdmAdpt_OptionIndex {
  public:
    explicit CDdmAdpt_MemorySelect(CDeviceModelMgr* owner);
};

// ID 4357 of the models whose compositions are fixed: 1 four trays, 2 four
// trays with the high-capacity feeder (not offered by some model groups).
class CDdmAdpt_TrayModuleSelect_Zezed : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_TrayModuleSelect_Zezed(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;

  private:
    bool FourTraysOnly(DEVMODEW* devmode, DWORD size);
};

// IDs 6145 to 6314: six properties of each of twenty tray positions.
class CDdmAdpt_PaperInDevice : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PaperInDevice(CDeviceModelMgr* owner);
    void GetFunctionIds(std::vector<WORD>& ids) override;
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;

    // Property kinds.
    enum Kind { kPaperSize = 1, kDirection, kPaperType, kWidth, kLength, kColor };
    // The ID of a property of a position (0 to 19); 0 for anything else.
    static WORD IdOf(int position, int kind);
    // Position and kind of an ID; false when the ID is not a tray property.
    static bool Locate(WORD id, int* position, int* kind);
    // The tray number (1 to 8) behind a position, 0 for a position without feature.
    static int TrayNumber(int position);

  private:
    struct Context;
    // Reads the feeder options and the composition; swaps `id` for the
    // high-capacity feeder.
    WORD Remap(DEVMODEW* devmode, DWORD size, WORD id, Context& context);
    HRESULT GetPaperSize(DEVMODEW* devmode, DWORD size, const Context& context, int position,
                         WORD id, LONG* value);
    HRESULT SetPaperSize(DEVMODEW* devmode, DWORD size, int position, WORD original, LONG value);
};

}  // namespace Qzpf
