/*
 * Owns nine settings stores and the data blocks they work on, and sends each read or write by
 * feature name to the first store that accepts it. Construction creates the stores, lets each
 * build its layout, gives stores 1 to 8 zeroed blocks of their own and finally points store 0 at
 * the caller's private DEVMODE block. Saving and loading look up a mode per store in two tables
 * indexed by storage kind. Before either, values held in the temporary and DEVMODE stores are
 * passed to the stores that need them to find their places.
 */
#include "framework/storage/printer_driver_settings.h"

#include <cstring>
#include <typeinfo>

#include "framework/description/feature_data_cache.h"
#include "framework/devmode/private_devmode.h"
#include "framework/model/core_kind.h"
#include "framework/storage/packaged_stores.h"
#include "framework/storage/preservation_kinds.h"
#include "framework/util/hex_text.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

// The words given to a store's Initialize, null where a store class does not use one.
struct StoreWords {
    const char* dataType;
    const char* featureType;
    const char* featureProperty;
};
// Row order is the store index. The "EXTERNAL" rows differ only in feature type and the
// "EXTERNAL_PRINTERDATA" rows only in feature property, so those words must stay distinct.
constexpr StoreWords kWords[kStoreCount] = {
    {"OEMDM_MUST", nullptr, nullptr},
    {"PRINTERDATA", nullptr, nullptr},
    {"EXTERNAL", "DOC_PROPERTY", nullptr},
    {"EXTERNAL", "PRINTER_PROPERTY", nullptr},
    {"EXTERNAL", "POPUP", nullptr},
    {"OEMDM", nullptr, nullptr},
    {"TEMPORARY", nullptr, nullptr},
    {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_OPTIONS"},
    {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_COMMUNICATION"},
};

// Rows are storage kinds and columns are store indexes. Kind 3, for example, saves store 2 in mode
// 1 (per-user key), store 5 in mode 4 (document file), stores 7 and 8 in mode 6, and the rest in
// mode 7, which writes nothing.
constexpr int kSaveModes[10][kStoreCount] = {
    {7, 0, 7, 1, 7, 7, 7, 6, 6}, {7, 7, 0, 7, 7, 0, 7, 6, 6}, {7, 7, 1, 7, 7, 1, 7, 6, 6},
    {7, 7, 1, 7, 7, 4, 7, 6, 6}, {7, 7, 7, 7, 1, 7, 7, 6, 6}, {2, 7, 7, 7, 7, 2, 7, 7, 7},
    {7, 7, 7, 7, 7, 4, 7, 7, 7}, {7, 0, 0, 0, 0, 0, 7, 0, 0}, {7, 0, 0, 0, 0, 0, 7, 0, 0},
    {7, 7, 7, 7, 7, 7, 7, 0, 0},
};
// Not a mirror of the save table: kind 7 saves store 1 in mode 0 (printer data) but loads it in
// mode 8 (defaults). There is no row for kind 9, which can only be saved.
constexpr int kLoadModes[9][kStoreCount] = {
    {7, 0, 1, 1, 1, 7, 7, 6, 6}, {7, 0, 0, 1, 1, 0, 7, 6, 6}, {7, 0, 1, 1, 1, 1, 7, 6, 6},
    {7, 0, 1, 1, 1, 4, 7, 6, 6}, {7, 0, 1, 1, 1, 4, 7, 6, 6}, {2, 7, 7, 7, 7, 2, 7, 7, 7},
    {9, 9, 9, 9, 9, 4, 9, 9, 9}, {7, 8, 8, 8, 8, 8, 7, 8, 8}, {7, 0, 0, 0, 0, 0, 7, 0, 0},
};

int CoreKindForDevmode() {
    // Any core kind other than PostScript is treated as Unidrv.
    return GetProcessCoreKind() == kCoreKindPostScript ? kCorePostScript : kCoreUnidrv;
}

}  // namespace

int SaveModeFor(int storageKind, int storeIndex) {
    if (storeIndex < 0 || storeIndex >= kStoreCount) return kModeNowhere;
    // The limit follows the row count of kSaveModes and must change with it; the load table is one
    // row shorter.
    if (storageKind < 0 || storageKind > 9) return kModeNowhere;
    return kSaveModes[storageKind][storeIndex];
}

int LoadModeFor(int storageKind, int storeIndex) {
    if (storeIndex < 0 || storeIndex >= kStoreCount) return kModeNowhere;
    if (storageKind < 0 || storageKind > 8) return kModeNowhere;
    return kLoadModes[storageKind][storeIndex];
}

// ---- CPreservingMemory ------------------------------------------------------------

void CPreservingMemory::Release() {
    // A borrowed block is left to its owner. Clearing owned_ below makes a repeated call harmless,
    // as the destructor may follow an explicit Release.
    if (owned_) delete[] block_;
    block_ = nullptr;
    size_ = 0;
    owned_ = false;
}

void CPreservingMemory::AllocateZeroed(DWORD size) {
    Release();
    // At least one byte, so that a store without features still has a block.
    block_ = new BYTE[size ? size : 1]();
    // Keeps the size asked for, so an empty store reports 0 although one byte was allocated.
    size_ = size;
    owned_ = true;
}

// Release has cleared owned_, so the new block counts as borrowed: it is never deleted here, and
// its owner must keep it alive while attached.
void CPreservingMemory::Attach(BYTE* block, DWORD size) {
    Release();
    block_ = block;
    size_ = size;
}

// ---- CPrinterDriverSettings -----------------------------------------------------

CPrinterDriverSettings::CPrinterDriverSettings(CDeviceDescription_PlugIn* description,
                                               HANDLE printer, std::span<BYTE> privateBlock) {
    // Every slot must be filled before InitializeStores, which uses all nine without checking for
    // null.
    stores_[kStoreTemp] = std::make_unique<CPreservation_Temp>();
    stores_[kStoreDevmode] = std::make_unique<CPreservation_Devmode>();
    stores_[kStoreNonDev] = std::make_unique<CPreservation_NonDev>();
    stores_[kStorePrinterData] = std::make_unique<CPreservation_PrinterData_PS>();
    stores_[kStoreUserInfoDocProp] = std::make_unique<CPreservation_UserInfo_DocProp>();
    stores_[kStoreUserInfoPrnProp] = std::make_unique<CPreservation_UserInfo_UserOnly>();
    stores_[kStoreUserInfoPopUp] = std::make_unique<CPreservation_UserInfo_UserOnly>();
    // Both packaged device stores share one class; the flag is true for device options and false
    // for device communication.
    stores_[kStoreDeviceOptions] = std::make_unique<CPreservation_UserDriverSettings>(true);
    stores_[kStoreDeviceCommunication] = std::make_unique<CPreservation_UserDriverSettings>(false);
    // Has to come before the DEVMODE is attached, because the size check there needs store 0's
    // finished layout. The result does not tell whether a private block was attached.
    initialized_ = InitializeStores(description, printer);
    AttachPrivateDevmode(privateBlock);
}

CPrinterDriverSettings::~CPrinterDriverSettings() {
    // The order is deliberate: entries are cleared while all stores and blocks exist, then the
    // stores go, then the blocks they point into. Left to the compiler, memory_ would go first, as
    // it is declared after stores_.
    for (auto& s : stores_) s->ClearEntries();
    for (auto& s : stores_) s.reset();
    for (auto& m : memory_) m.Release();
}

bool CPrinterDriverSettings::InitializeStores(CDeviceDescription_PlugIn* description,
                                              HANDLE printer) {
    for (int i = 0; i < kStoreCount; ++i) {
        // Initialize comes first because GetDataSize below gives the size of the layout it builds.
        stores_[i]->Initialize(description, printer, kWords[i].dataType, kWords[i].featureType,
                               kWords[i].featureProperty, true);
        // Store 0 works in the caller's DEVMODE and gets no block of its own; AttachPrivateDevmode
        // supplies it.
        if (i == kStoreDevmode) continue;
        memory_[i].AllocateZeroed(stores_[i]->GetDataSize());
        stores_[i]->AttachBuffer(memory_[i].Data(), memory_[i].Size());
    }
    // On this failure the stores keep their layouts and blocks, but no migrated values are applied
    // and Initialized() reports false.
    if (!description ||
        !SetFeatureDataCacheId(printer, FeatureDataCacheIdFor(description->GetSignature())))
        return false;
    stores_[kStorePrinterData]->ApplyMigratedValues();
    stores_[kStoreDeviceOptions]->ApplyMigratedValues();
    stores_[kStoreDeviceCommunication]->ApplyMigratedValues();
    return true;
}

void CPrinterDriverSettings::AttachPrivateDevmode(std::span<BYTE> privateBlock) {
    // The least the block may hold after its header. For a layout of 100 bytes, the block needs
    // the header size plus 100.
    const DWORD need = stores_[kStoreDevmode]->GetDataSize();
    if (!privateBlock.data() || privateBlock.size() < kPrivateDevmodeHeaderSize + size_t(need)) {
        // The block attached before may be gone by now (its DEVMODE freed):
        // without a usable block store 0 has none.
        memory_[kStoreDevmode].Release();
        stores_[kStoreDevmode]->DetachBuffer();
        return;
    }
    const auto data = privateBlock.subspan(kPrivateDevmodeHeaderSize);
    // Everything after the header is attached, which may be more than the layout needs. The holder
    // only borrows it.
    memory_[kStoreDevmode].Attach(data.data(), static_cast<DWORD>(data.size()));
    stores_[kStoreDevmode]->AttachBuffer(data.data(), static_cast<DWORD>(data.size()));
}

bool CPrinterDriverSettings::LocateBuffer(std::span<BYTE> devmode, int storeIndex,
                                          std::span<BYTE>& block) {
    // True with an untouched block tells the caller to let the store use its own block.
    if (!devmode.data() || storeIndex != kStoreDevmode) return true;
    const std::span<BYTE> found = FindPrivateDevmodeBytes(devmode, CoreKindForDevmode());
    // The sum is formed in size_t so that a large layout size cannot wrap around in 32 bits.
    const size_t need = kPrivateDevmodeHeaderSize + size_t(stores_[kStoreDevmode]->GetDataSize());
    // The block found is bounded by the DEVMODE's real extent; its data area
    // must hold the whole layout, header and all.
    if (found.empty() || found.size() < need || devmode.size() <= need) return false;
    block = found.subspan(kPrivateDevmodeHeaderSize);
    return true;
}

HRESULT CPrinterDriverSettings::GetValue(std::span<BYTE> devmode, std::string_view name,
                                         std::string& text) {
    for (int i = 0; i < kStoreCount; ++i) {
        std::span<BYTE> block;
        // A DEVMODE without a usable private block skips store 0 only; the others still answer
        // from their own blocks.
        if (!LocateBuffer(devmode, i, block)) continue;
        // Any result but S_OK moves on to the next store, so the caller sees only E_FAIL and not
        // the reason. If two stores hold a name, the lower index wins.
        if (stores_[i]->GetValue(block, name, text) == S_OK) return S_OK;
    }
    return E_FAIL;
}

bool CPrinterDriverSettings::MayHold(std::string_view name) const {
    // typeid gives the object's real class. A derived class can override GetValue, so the entries
    // below would not settle the question for it.
    if (typeid(*this) != typeid(CPrinterDriverSettings)) return true;
    // A store answers a read without a DEVMODE from its attached block.
    for (const auto& store : stores_)
        if (store->HasAttachedBlock() && store->FindEntry(name) != nullptr) return true;
    return false;
}

HRESULT CPrinterDriverSettings::SetValue(std::span<BYTE> devmode, std::string_view name,
                                         std::string_view text) {
    for (int i = 0; i < kStoreCount; ++i) {
        std::span<BYTE> block;
        if (!LocateBuffer(devmode, i, block)) continue;
        // Stops at the first store that accepts the value, so one call changes one store at most.
        if (stores_[i]->SetValue(block, name, text) == S_OK) return S_OK;
    }
    return E_FAIL;
}

HRESULT CPrinterDriverSettings::GetValueBytes(std::string_view name, BYTE* bytes, DWORD* size) {
    std::string text;
    if (GetValue({}, name, text) != S_OK) return E_FAIL;
    // size carries the buffer's room in and the needed count out: room for 1 byte with a 92-byte
    // value gives E_OUTOFMEMORY and sets size to 92.
    return HexPairsToBytes(text.c_str(), bytes, size);
}

HRESULT CPrinterDriverSettings::SetValueBytes(std::string_view name, const BYTE* bytes,
                                              DWORD count) {
    // A null pointer is accepted with a count of 0 and stores an empty text.
    if (!bytes && count) return E_INVALIDARG;
    return SetValue({}, name, BytesToHexString(bytes, count));
}

// Must run before any store is saved or reloaded, so the names used are those in force before the
// load. A value that cannot be read leaves the earlier context value in place.
void CPrinterDriverSettings::SetContextValues(bool load) {
    std::string text;
    // Both stores that use mode 2, the saved set, need its name.
    if (stores_[kStoreTemp]->GetValue({}, "SettingName", text) == S_OK) {
        stores_[kStoreDevmode]->SetContextValue(u"SettingName", Utf8ToWide(text));
        stores_[kStoreNonDev]->SetContextValue(u"SettingName", Utf8ToWide(text));
    }
    if (stores_[kStoreDevmode]->GetValue({}, "DocPropFileName", text) == S_OK)
        stores_[kStoreNonDev]->SetContextValue(u"DocPropFileName", Utf8ToWide(text));
    // Passed on only for loading, since the preference affects where "NonDev" values are read and
    // not where they are written.
    if (load && stores_[kStoreDevmode]->GetValue({}, "PrinterPreference", text) == S_OK)
        stores_[kStoreNonDev]->SetContextValue(u"PrinterPreference", Utf8ToWide(text));
}

bool CPrinterDriverSettings::SaveSettings(HANDLE printer, int storageKind) {
    SetContextValues(false);
    bool saved = true;
    for (int i = 0; i < kStoreCount; ++i) {
        // The mode alone is not enough for the packaged device stores: in mode 6, kind 0 writes
        // both printer data and the per-user key, kind 2 only the latter.
        if (i >= kStoreDeviceOptions) stores_[i]->SetKind(storageKind);
        // SaveAll stands on the left of && so that it runs even after an earlier store has failed.
        saved = stores_[i]->SaveAll(printer, SaveModeFor(storageKind, i)) && saved;
    }
    return saved;
}

bool CPrinterDriverSettings::LoadSettings(HANDLE printer, int storageKind) {
    SetContextValues(true);
    for (int i = 0; i < kStoreCount; ++i) {
        if (i >= kStoreDeviceOptions) stores_[i]->SetKind(storageKind);
        // The kind goes along with the mode because a store may act on it, as CPreservation_NonDev
        // does for kind 6.
        stores_[i]->Reload(printer, LoadModeFor(storageKind, i), storageKind);
    }
    // Values that could not be read are not reported here; GetEntryState tells the state of a
    // single entry.
    return true;
}

int CPrinterDriverSettings::GetEntryState(int storeIndex, std::string_view name) const {
    // An index outside the stores gives the same answer as an entry that was not read.
    if (storeIndex < 0 || storeIndex >= kStoreCount) return kEntryUnread;
    return stores_[storeIndex]->GetEntryState(name);
}

}  // namespace Qzpf
