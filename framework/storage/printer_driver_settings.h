// The driver settings container: one settings store of each of the nine
// storage classes, the data block of each, routing of reads and writes by
// feature name, and saving and loading every store for a storage kind.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/storage/preservation.h"

namespace Qzpf {

// Holder of one data block, owned or borrowed.
class CPreservingMemory {
  public:
    CPreservingMemory() = default;
    CPreservingMemory(const CPreservingMemory&) = delete;
    CPreservingMemory& operator=(const CPreservingMemory&) = delete;
    virtual ~CPreservingMemory() { Release(); }
    virtual void Release();
    void AllocateZeroed(DWORD size);
    void Attach(BYTE* block, DWORD size);
    BYTE* Data() const { return block_; }
    DWORD Size() const { return size_; }

  private:
    BYTE* block_ = nullptr;
    DWORD size_ = 0;
    bool owned_ = false;
};

// Store indexes.
inline constexpr int kStoreDevmode = 0;
inline constexpr int kStorePrinterData = 1;
inline constexpr int kStoreUserInfoDocProp = 2;
inline constexpr int kStoreUserInfoPrnProp = 3;
inline constexpr int kStoreUserInfoPopUp = 4;
inline constexpr int kStoreNonDev = 5;
inline constexpr int kStoreTemp = 6;
inline constexpr int kStoreDeviceOptions = 7;
inline constexpr int kStoreDeviceCommunication = 8;
inline constexpr int kStoreCount = 9;

// The storage mode of each store when saving / loading a storage kind
// (kinds above the tables give mode 7 everywhere).
int SaveModeFor(int storageKind, int storeIndex);
int LoadModeFor(int storageKind, int storeIndex);

class CPrinterDriverSettings {
  public:
    // `privateBlock`: the whole private DEVMODE block (header included), or empty.
    CPrinterDriverSettings(CDeviceDescription_PlugIn* description, HANDLE printer,
                           std::span<BYTE> privateBlock);
    virtual ~CPrinterDriverSettings();
    CPrinterDriverSettings(const CPrinterDriverSettings&) = delete;
    CPrinterDriverSettings& operator=(const CPrinterDriverSettings&) = delete;

    // Store 0 works on the block's data area; no block, or one too short for
    // store 0's layout, detaches the block attached before (store 0 then
    // answers nothing without a DEVMODE).
    virtual void AttachPrivateDevmode(std::span<BYTE> privateBlock);
    // Byte values as lower-case hexadecimal text.
    virtual HRESULT GetValueBytes(std::string_view name, BYTE* bytes, DWORD* size);
    virtual HRESULT SetValueBytes(std::string_view name, const BYTE* bytes, DWORD count);
    // `devmode`: a whole DEVMODE (public part, core part, private block) or
    // empty. The first store that holds the feature answers.
    virtual HRESULT GetValue(std::span<BYTE> devmode, std::string_view name, std::string& text);
    virtual HRESULT SetValue(std::span<BYTE> devmode, std::string_view name, std::string_view text);
    // False when no store with a block attached keeps an entry for `name`:
    // GetValue without a DEVMODE then answers E_FAIL for it, until a store
    // makes its entries or attaches a block again (CPreservation::PlacesNumber).
    // True for a container of a derived kind, which may answer otherwise.
    bool MayHold(std::string_view name) const;
    // False when a place refused a value (a user without the right to change
    // the printer saving to printer data, say); every store is still saved.
    virtual bool SaveSettings(HANDLE printer, int storageKind);
    virtual bool LoadSettings(HANDLE printer, int storageKind);
    virtual int GetEntryState(int storeIndex, std::string_view name) const;
    // The block store `storeIndex` works on for `devmode`: true with `block`
    // untouched (the store's own) without a DEVMODE or for stores 1 to 8; for
    // store 0 the private block's data area, which must hold store 0's layout.
    virtual bool LocateBuffer(std::span<BYTE> devmode, int storeIndex, std::span<BYTE>& block);

    CPreservation& Store(int index) { return *stores_[index]; }
    bool Initialized() const { return initialized_; }

  private:
    bool InitializeStores(CDeviceDescription_PlugIn* description, HANDLE printer);
    void SetContextValues(bool load);

    std::array<std::unique_ptr<CPreservation>, kStoreCount> stores_;
    std::array<CPreservingMemory, kStoreCount> memory_;
    bool initialized_ = false;
};

}  // namespace Qzpf
