// The device model manager that also serves settings by numeric function ID:
// it owns the function-ID adapters, built once from the description and the
// settings current at the first load, and forwards each function-ID
// operation to the adapter registered first for that ID.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/adapters/ddm_adapter.h"
#include "framework/adapters/ddm_feature.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {

class CDeviceModelMgrDdm : public CDeviceModelMgr {
  public:
    CDeviceModelMgrDdm();
    ~CDeviceModelMgrDdm() override;

    // The base load without reset, then EnsureAdapters.
    bool LoadSettings(HANDLE printer, int storageKind, bool markLoaded, bool reset) override;

    HRESULT DdmSetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    HRESULT DdmGetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT DdmSetStringA(DEVMODEW* devmode, DWORD size, WORD id, PCSTR text,
                          DWORD length) override;
    HRESULT DdmGetStringPtr(DEVMODEW* devmode, DWORD size, WORD id, PCWSTR* text) override;
    HRESULT DdmGetBytes(DEVMODEW* devmode, DWORD size, WORD id, BYTE* buffer,
                        DWORD* length) override;
    HRESULT DdmSetLogFontW(WORD id, LOGFONTW font) override;
    HRESULT DdmSetLogFontA(WORD id, LOGFONTA font) override;
    HRESULT DdmGetLogFontW(WORD id, LOGFONTW* font) override;
    HRESULT DdmGetLogFontA(WORD id, LOGFONTA* font) override;
    // Every adapter's IDs in list order; an ID served twice is listed twice.
    void DdmEnumFunctionIds(std::vector<WORD>& ids) override;
    DWORD DdmGetSize(WORD id, DWORD* valueKind) override;
    // Empties `values` first.
    bool DdmEnumValues(WORD id, std::vector<LONG>& values) override;

    // Builds the adapter list the first time; later calls do nothing.
    virtual void EnsureAdapters();

    // Takes the adapter into the list; its IDs that no earlier adapter serves
    // are mapped to it.
    void AddAdapter(std::unique_ptr<CDdmAdapter> adapter);
    // The adapter mapped to the ID, or null.
    CDdmAdapter* FindAdapter(WORD id) const;
    // The manager's adapters in their order of precedence.
    void BuildAdapterList();
    // The description's mappings (made by EnsureAdapters).
    CDdmFeature* GetDdmFeature() const { return ddmFeature_.get(); }

  private:
    std::unique_ptr<CDdmFeature> ddmFeature_;
    std::vector<std::unique_ptr<CDdmAdapter>> adapters_;
    std::unordered_map<WORD, CDdmAdapter*> idMap_;
    bool built_ = false;
};

}  // namespace Qzpf
