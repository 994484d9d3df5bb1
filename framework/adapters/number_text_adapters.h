// Settings adapters for numbers that a feature keeps as option text: the
// default font size (tenths), the header and footer font size, the stamp
// scale (tenths), the delayed-print hour and minute, and the twelve colour
// density levels.
#pragma once

#include "framework/adapters/ddm_fixed_ids.h"

namespace Qzpf {

#define QZ_DDM_NUMBER_ADAPTER(Name)                                                     \
    class Name : public CDdmAdpt_FixedIds {                                             \
      public:                                                                           \
        explicit Name(CDeviceModelMgr* owner);                                          \
        HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override; \
        HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;  \
    }

QZ_DDM_NUMBER_ADAPTER(CDdmAdpt_DefaultFontSize);
QZ_DDM_NUMBER_ADAPTER(CDdmAdpt_HeaderLFHeight);
QZ_DDM_NUMBER_ADAPTER(CDdmAdpt_StampScale);
// ID 451 the hour, ID 452 the minute of one option (hour × 256 + minute).
QZ_DDM_NUMBER_ADAPTER(CDdmAdpt_DelayedPrintTime);

#undef QZ_DDM_NUMBER_ADAPTER

// Each ID a density feature and a bit shift; a level "-3" to "3" is one bit.
class CDdmAdpt_FixedQuality : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_FixedQuality(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;
};

}  // namespace Qzpf
