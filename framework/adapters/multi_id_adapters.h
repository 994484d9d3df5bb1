// The table-driven settings adapters: offset stacking, separator sheets,
// centring, input profiles, accounting, folding and watermark placement.
// Reads and enumerations follow the table; each set has its own rule in
// front of the table.
#pragma once

#include "framework/adapters/ddm_multi_ids.h"

namespace Qzpf {

class CDdmAdpt_OffsetCatch : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_OffsetCatch(CDeviceModelMgr* owner);
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

class CDdmAdpt_SeparatorOptions : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_SeparatorOptions(CDeviceModelMgr* owner);
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

class CDdmAdpt_CenterMargin : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_CenterMargin(CDeviceModelMgr* owner);
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

class CDdmAdpt_ProfileInputImage : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_ProfileInputImage(CDeviceModelMgr* owner);
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

class CDdmAdpt_EnableRBQ : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_EnableRBQ(CDeviceModelMgr* owner);
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

// ID 448 is the fold type, ID 450 inside (0) or outside (1).
class CDdmAdpt_FoldingType : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_FoldingType(CDeviceModelMgr* owner);
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;

  private:
    // The row `side` rows below the first row of fold type `type`; E_FAIL
    // for a side other than inside or outside.
    HRESULT SetFold(DEVMODEW* devmode, DWORD size, LONG type, LONG side);
};

class CDdmAdpt_WatermarkOptions : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_WatermarkOptions(CDeviceModelMgr* owner);
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

}  // namespace Qzpf
