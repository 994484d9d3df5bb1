#include "framework/adapters/device_model_mgr_ddm.h"

#include <exception>

#include "framework/adapters/ddm_simple_map.h"
#include "framework/adapters/devmode_field_adapters.h"
#include "framework/adapters/finishing_edge_adapters.h"
#include "framework/adapters/multi_id_adapters.h"
#include "framework/adapters/number_text_adapters.h"
#include "framework/adapters/option_code_adapters.h"
#include "framework/adapters/requisite_features.h"
#include "framework/adapters/text_option_adapters.h"

namespace Qzpf {

namespace {

// Runs an adapter call; nothing thrown inside leaves the manager.
template <class Result, class Call>
Result Guarded(Result failure, Call call) {
    try {
        return call();
    } catch (const std::exception&) {
        return failure;
    }
}

// Registers one adapter of each kind, in the order given.
template <class... Adapters>
void Register(CDeviceModelMgrDdm& manager) {
    (manager.AddAdapter(std::make_unique<Adapters>(&manager)), ...);
}

}  // namespace

CDeviceModelMgrDdm::CDeviceModelMgrDdm() = default;

CDeviceModelMgrDdm::~CDeviceModelMgrDdm() {
    ddmFeature_.reset();
    idMap_.clear();
    adapters_.clear();
}

bool CDeviceModelMgrDdm::LoadSettings(HANDLE printer, int storageKind, bool markLoaded, bool) {
    const bool loaded = CDeviceModelMgr::LoadSettings(printer, storageKind, markLoaded, false);
    Guarded(0, [&] {
        EnsureAdapters();
        return 0;
    });
    return loaded;
}

void CDeviceModelMgrDdm::EnsureAdapters() {
    if (built_) return;
    if (!ddmFeature_) ddmFeature_ = std::make_unique<CDdmFeature>(this);
    BuildAdapterList();
    built_ = true;
}

void CDeviceModelMgrDdm::AddAdapter(std::unique_ptr<CDdmAdapter> adapter) {
    if (!adapter) return;
    CDdmAdapter* raw = adapter.get();
    adapters_.push_back(std::move(adapter));
    std::vector<WORD> ids;
    raw->GetFunctionIds(ids);
    for (WORD id : ids)
        if (id != 0) idMap_.try_emplace(id, raw);
}

CDdmAdapter* CDeviceModelMgrDdm::FindAdapter(WORD id) const {
    auto it = idMap_.find(id);
    return it == idMap_.end() ? nullptr : it->second;
}

void CDeviceModelMgrDdm::BuildAdapterList() {
    std::string pdl;
    if (GetOption("PDLKind", pdl) != S_OK) pdl.clear();
    const bool ps = pdl == "PS";

    AddAdapter(std::make_unique<CDdmAdapter_SimpleMap>(this, ddmFeature_.get()));

    Register<CDdmAdpt_OffsetCatch, CDdmAdpt_WatermarkOptions, CDdmAdpt_EnableRBQ, CDdmAdpt_NupType,
             CDdmAdpt_DMFields, CDdmAdpt_FormName, CDdmAdpt_PunchHoleSetting, CDdmAdpt_FoldingType,
             CDdmAdpt_ResolutionPQYR, CDdmAdpt_PrintQuality, CDdmAdpt_PaperWidthLength,
             CDdmAdpt_DriverVersion, CDdmAdpt_DMDriverVersion, CDdmAdpt_DMStructVersion,
             CDdmAdpt_ModelName, CDdmAdpt_StampNameList, CDdmAdpt_StampColor, CDdmAdpt_MixStaple,
             CDdmAdpt_MixPunch, CDdmAdpt_Password, CDdmAdpt_NetworkAddress, CDdmAdpt_ModelID,
             CDdmAdpt_DelayedPrintTime, CDdmAdpt_UseTabCoatPaper, CDdmAdpt_DeviceName,
             CDdmAdpt_SpecVersion, CDdmAdpt_PunchEdge, CDdmAdpt_StapleEdge, CDdmAdpt_MarginEdge,
             CDdmAdpt_KnowledgeBoxNo, CDdmAdpt_PasswordWithEncrypting, CDdmAdpt_ConfigEnableBidi,
             CDdmAdpt_TonerSave, CDdmAdpt_ColorTemperature, CDdmAdpt_GammaCorrection>(*this);

    // The paper and tray adapters (tray composition by model group, tray
    // properties, user forms, output and perfect-binding sizes, memory) join
    // the list here and in the steps below, in the same order, once they exist.

    Register<CDdmAdpt_FixedQuality, CDdmAdpt_StampScale, CDdmAdpt_PageComposeType,
             CDdmAdpt_MixPageOrientation>(*this);

    if (!ps) {
        Register<CDdmAdpt_ProfileInputImage, CDdmAdpt_FewColorPrint, CDdmAdpt_PrintType,
                 CDdmAdpt_AdjustObject, CDdmAdpt_DefaultFontSize, CDdmAdpt_HeaderLFHeight,
                 CDdmAdpt_GradationEnhance>(*this);
    }
    if (ps || pdl == "PCL" || pdl == "RXPL") {
        Register<CDdmAdpt_SeparatorOptions, CDdmAdpt_CenterMargin>(*this);
    }
    if (ps) Register<CDdmAdpt_NegativeImage>(*this);
    if (pdl == "ZLT") Register<CDdmAdpt_ICMMode>(*this);
    if (!ps) {
        auto requisite = std::make_unique<CDdmAdpt_RequisiteFeatures>(this);
        if (requisite->HasFunctionIds()) AddAdapter(std::move(requisite));
    }
}

HRESULT CDeviceModelMgrDdm::DdmSetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->SetValue(devmode, size, id, value); });
}

HRESULT CDeviceModelMgrDdm::DdmGetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->GetValue(devmode, size, id, value); });
}

HRESULT CDeviceModelMgrDdm::DdmSetStringA(DEVMODEW* devmode, DWORD size, WORD id, PCSTR text,
                                          DWORD length) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->SetStringA(devmode, size, id, text, length); });
}

HRESULT CDeviceModelMgrDdm::DdmGetStringPtr(DEVMODEW* devmode, DWORD size, WORD id, PCWSTR* text) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->GetStringPtr(devmode, size, id, text); });
}

HRESULT CDeviceModelMgrDdm::DdmGetBytes(DEVMODEW* devmode, DWORD size, WORD id, BYTE* buffer,
                                        DWORD* length) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->GetBytes(devmode, size, id, buffer, length); });
}

HRESULT CDeviceModelMgrDdm::DdmSetLogFontW(WORD id, LOGFONTW font) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->SetLogFontW(id, font); });
}

HRESULT CDeviceModelMgrDdm::DdmSetLogFontA(WORD id, LOGFONTA font) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->SetLogFontA(id, font); });
}

HRESULT CDeviceModelMgrDdm::DdmGetLogFontW(WORD id, LOGFONTW* font) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->GetLogFontW(id, font); });
}

HRESULT CDeviceModelMgrDdm::DdmGetLogFontA(WORD id, LOGFONTA* font) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return E_FAIL;
    return Guarded(E_FAIL, [&] { return adapter->GetLogFontA(id, font); });
}

void CDeviceModelMgrDdm::DdmEnumFunctionIds(std::vector<WORD>& ids) {
    Guarded(0, [&] {
        for (const auto& adapter : adapters_) adapter->GetFunctionIds(ids);
        return 0;
    });
}

DWORD CDeviceModelMgrDdm::DdmGetSize(WORD id, DWORD* valueKind) {
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return 0;
    return Guarded(DWORD{0}, [&] { return adapter->GetSize(id, valueKind); });
}

bool CDeviceModelMgrDdm::DdmEnumValues(WORD id, std::vector<LONG>& values) {
    values.clear();
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return false;
    return Guarded(false, [&] { return adapter->EnumValues(id, values); });
}

}  // namespace Qzpf
