/*
 * Owns the function-ID adapters and routes each numeric request to one of them. Loading settings
 * builds the list once: the mappings object is made first, then each adapter is handed to
 * AddAdapter, which stores it and enters its IDs in a lookup map. A request looks its ID up in
 * that map and calls the adapter inside a guard that turns standard exceptions into the
 * operation's failure value. Until the list is built the map is empty, so requests by ID fail.
 */
#include "framework/adapters/device_model_mgr_ddm.h"

#include <exception>

#include "framework/adapters/adapter_lists.h"

namespace Qzpf {

namespace {

// Runs an adapter call; nothing thrown inside leaves the manager.
template <class Result, class Call>
Result Guarded(Result failure, Call call) {
    // The failure value also fixes the return type, so callers pass one of the exact type the call
    // yields, such as DWORD{0}. What is caught is anything derived from std::exception.
    try {
        return call();
    } catch (const std::exception&) {
        return failure;
    }
}

}  // namespace

CDeviceModelMgrDdm::CDeviceModelMgrDdm() = default;

CDeviceModelMgrDdm::~CDeviceModelMgrDdm() {
    ddmFeature_.reset();
    idMap_.clear();
    adapters_.clear();
}

bool CDeviceModelMgrDdm::LoadSettings(HANDLE printer, int storageKind, bool markLoaded, bool) {
    // The settings are loaded before the adapters are built, since the list depends on them. The
    // caller's reset flag is ignored and false passed on.
    const bool loaded = CDeviceModelMgr::LoadSettings(printer, storageKind, markLoaded, false);
    // A failed build does not change the result: the caller still learns only whether the settings
    // loaded.
    Guarded(0, [&] {
        EnsureAdapters();
        return 0;
    });
    return loaded;
}

void CDeviceModelMgrDdm::EnsureAdapters() {
    if (built_) return;
    // Must exist before BuildAdapterList, which hands the raw pointer on. A retry after a failed
    // build reuses the same object.
    if (!ddmFeature_) ddmFeature_ = std::make_unique<CDdmFeature>(this);
    BuildAdapterList();
    // Set last, so that a build that throws is tried again at the next load.
    built_ = true;
}

void CDeviceModelMgrDdm::AddAdapter(std::unique_ptr<CDdmAdapter> adapter) {
    if (!adapter) return;
    // Taken before the move empties the pointer. It stays valid as the vector grows, because only
    // the owning pointers are relocated, not the adapters.
    CDdmAdapter* raw = adapter.get();
    adapters_.push_back(std::move(adapter));
    std::vector<WORD> ids;
    raw->GetFunctionIds(ids);
    // try_emplace keeps an existing entry: if two adapters both list ID 7, the one added first
    // goes on serving it. ID 0 means no ID and is not mapped.
    for (WORD id : ids)
        if (id != 0) idMap_.try_emplace(id, raw);
}

CDdmAdapter* CDeviceModelMgrDdm::FindAdapter(WORD id) const {
    auto it = idMap_.find(id);
    return it == idMap_.end() ? nullptr : it->second;
}

// The order in which the builder calls back decides precedence, because AddAdapter lets the first
// adapter keep an ID.
void CDeviceModelMgrDdm::BuildAdapterList() {
    BuildDdmAdapterList(
        this, ddmFeature_.get(), AdapterListKind::kManager,
        [this](std::unique_ptr<CDdmAdapter> adapter) { AddAdapter(std::move(adapter)); });
}

// As in the other requests by ID, an unmapped ID fails without any adapter being called, and
// E_FAIL also stands for an exception thrown inside the adapter.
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

// The narrow record is passed on as it is; any conversion is left to the adapter.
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

// Walks the adapter list rather than the map, which keeps the order stable. It appends to the
// caller's vector, and if an adapter throws, the IDs gathered so far remain.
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
    // Adapters append, and some skip values already present, so leftovers from an earlier call
    // would mix with or hide this ID's values. Clearing before the lookup also leaves the vector
    // empty for an unmapped ID.
    values.clear();
    CDdmAdapter* adapter = FindAdapter(id);
    if (adapter == nullptr) return false;
    return Guarded(false, [&] { return adapter->EnumValues(id, values); });
}

}  // namespace Qzpf
