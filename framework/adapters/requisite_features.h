// Fixed answers for the function IDs of six basic features when the
// description does not map them itself.
#pragma once

#include "framework/adapters/ddm_adapter.h"

namespace Qzpf {

class CDdmAdpt_RequisiteFeatures : public CDdmAdapter {
  public:
    explicit CDdmAdpt_RequisiteFeatures(CDeviceModelMgr* owner);

    // The IDs of the features without a feature-level "*DdmMap:".
    void GetFunctionIds(std::vector<WORD>& ids) override;
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;
    virtual bool HasFunctionIds();
};

}  // namespace Qzpf
