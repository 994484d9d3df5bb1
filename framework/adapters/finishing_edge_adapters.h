// Settings adapters for finishing positions and the colour-adjustment
// summary: punch position, staple count and position, the margin edge (over
// a layout position code) and which adjustment groups are in use.
#pragma once

#include "framework/adapters/ddm_fixed_ids.h"

namespace Qzpf {

#define QZ_DDM_EDGE_ADAPTER(Name)                                                       \
    class Name : public CDdmAdpt_FixedIds {                                             \
      public:                                                                           \
        explicit Name(CDeviceModelMgr* owner);                                          \
        HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override; \
        HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;  \
        bool EnumValues(WORD id, std::vector<LONG>& values) override;                   \
    }

QZ_DDM_EDGE_ADAPTER(CDdmAdpt_PunchEdge);
QZ_DDM_EDGE_ADAPTER(CDdmAdpt_StapleEdge);
QZ_DDM_EDGE_ADAPTER(CDdmAdpt_MarginEdge);
// Read-only: sets are accepted and ignored.
QZ_DDM_EDGE_ADAPTER(CDdmAdpt_AdjustObject);

#undef QZ_DDM_EDGE_ADAPTER

}  // namespace Qzpf
