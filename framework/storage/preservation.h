// The base of every settings store: the features of one storage class, their
// 32-byte records (cached in printer data), their places in the store's data
// block, lazy loading per storage mode, and the generic readers and writers of
// printer data, the per-user printer key and the per-document settings file.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/storage/feature_on_devmode.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// Storage modes: where unread values come from.
inline constexpr int kModePrinterData = 0;
inline constexpr int kModeUser = 1;
inline constexpr int kModeSavedSet = 2;
inline constexpr int kModeDocumentFile = 4;
inline constexpr int kModeNewerCopy = 6;
inline constexpr int kModeNowhere = 7;
inline constexpr int kModeDefaults = 8;
inline constexpr int kModeUnchanged = 9;

// Load states of a store.
inline constexpr int kLoadDefaultsUsed = 0;
inline constexpr int kLoadFromStorage = 1;
inline constexpr int kLoadNothing = 3;

// What a store kind did with one value of a save.
enum class StoredWrite {
    kNotKept,  // the kind keeps nothing in this mode (or never this value)
    kWritten,
    kFailed,  // the place refused the value
};

inline constexpr DWORD kInitialDataSize = 65536;
// Largest data block a store accepts from a cached or migrated layout.
inline constexpr DWORD kMaxDataSize = 65536;

class CPreservation {
  public:
    using Block = std::span<BYTE>;

    CPreservation() = default;
    CPreservation(const CPreservation&) = delete;
    CPreservation& operator=(const CPreservation&) = delete;
    virtual ~CPreservation();

    virtual void SetPrinter(HANDLE printer) { printer_ = printer; }
    // Builds the entries from the cached records, else from the description.
    virtual bool Initialize(CDeviceDescription_PlugIn* description, HANDLE printer,
                            const char* dataType, const char* featureType,
                            const char* featureProperty, bool writeCache);
    virtual void CreateEntries(const StoredFeatureRecord* records, size_t count);
    virtual void OnFeaturesCollected(HANDLE, const std::vector<StoredFeatureRecord>&) {}
    // Entries for the layout an old package was written with; false when the
    // names and records do not pair up or a record is unusable.
    virtual bool BuildMigratedEntries(CDeviceDescription_PlugIn* description,
                                      const std::vector<std::u16string>& names, const BYTE* records,
                                      DWORD byteSize);
    virtual bool CollectFeatures(CDeviceDescription_PlugIn* description, const char* dataType,
                                 const char* featureType, const char* featureProperty,
                                 std::vector<DqdNodeRef>& found);
    virtual bool ReadFeatureRecord(const DqdNodeRef& node, StoredFeatureRecord& record);
    // The printer-data value name of the store's record cache (empty: none).
    virtual std::u16string GetCacheKey(const char* dataType, const char* featureType,
                                       const char* featureProperty);
    virtual bool LoadFeatures(CDeviceDescription_PlugIn* description, const char* dataType,
                              const char* featureType, const char* featureProperty,
                              std::vector<StoredFeatureRecord>& records);
    virtual void SetStorageMode(int mode);
    virtual void ClearEntries();
    virtual DWORD GetDataSize() const { return dataSize_; }
    virtual DWORD GetMigratedDataSize() const { return migratedDataSize_; }
    // False for a null block or one smaller than the data size.
    virtual bool AttachBuffer(BYTE* block, DWORD size);
    // Forgets the attached block: values are then read from a given block only.
    void DetachBuffer();
    // True while a block is attached (a read without a block of its own
    // needs one).
    bool HasAttachedBlock() const { return block_ != nullptr; }

    // `block` empty: the attached block. A given block (a DEVMODE's data
    // area) may be shorter than the layout: a feature it does not hold
    // whole is neither read nor written.
    // Both answer only names the store keeps an entry for (FindEntry); a
    // store kind that overrides them keeps to that.
    virtual HRESULT SetValue(Block block, std::string_view name, std::string_view text);
    virtual HRESULT GetValue(Block block, std::string_view name, std::string& text);
    // Writes every value in `mode`; false when a place refused a value (the
    // other values are still written).
    virtual bool SaveAll(HANDLE printer, int mode);
    virtual void Reload(HANDLE printer, int mode, int storageKind);
    virtual void SetKind(int kind) { kind_ = kind; }
    virtual int GetKind() const { return kind_; }
    virtual int GetEntryState(std::string_view name) const;
    virtual int GetLoadState() const { return loadState_; }
    virtual void ApplyMigratedValues() {}
    virtual void MarkAllUnread();
    virtual void SetAllEntryStates(int state);

    int GetStorageMode() const { return mode_; }
    CFeatureOnDevmode* FindEntry(std::string_view name) const;
    // Changes each time any store of the process makes or drops its entries,
    // or attaches or detaches a block: what a reader learnt of which store
    // can answer which name holds while it answers the same.
    static uint64_t PlacesNumber() { return placesNumber_.load(std::memory_order_relaxed); }
    bool GetContextValue(std::u16string_view name, std::u16string& text) const;
    void SetContextValue(std::u16string_view name, std::u16string_view text);
    size_t EntryCount() const { return entries_.size(); }
    // The records in the store's order (offset order).
    std::vector<StoredFeatureRecord> Records() const;

  protected:
    // What a store kind reads and writes in each mode (UTF-8 names and texts).
    virtual StoredWrite WriteStoredValue(int mode, std::string_view name, std::string_view text);
    virtual bool ReadStoredValue(int mode, std::string_view name, std::string& text);
    virtual void SortEntries(std::vector<StoredFeatureRecord>&) {}

    // Generic readers and writers (UTF-16); true when a value was found or written.
    virtual bool ReadDocumentFileValue(std::u16string_view subKey, std::u16string_view name,
                                       std::u16string& text);
    virtual bool ReadUserValue(std::u16string_view subKey, std::u16string_view name,
                               std::u16string& text);
    bool ReadUserOnlyValue(std::u16string_view subKey, std::u16string_view name,
                           std::u16string& text);
    bool ReadPrinterDataValue(std::u16string_view subKey, std::u16string_view name,
                              std::u16string& text);
    bool ReadDefaultValue(std::u16string_view name, std::u16string& text);
    bool WriteDocumentFileValue(std::u16string_view subKey, std::u16string_view name,
                                std::u16string_view text);
    bool WriteUserValue(std::u16string_view subKey, std::u16string_view name,
                        std::u16string_view text);
    bool WritePrinterDataValue(std::u16string_view subKey, std::u16string_view name,
                               std::u16string_view text);
    bool WriteScrambledPrinterData(std::u16string_view subKey, std::u16string_view name,
                                   const BYTE* bytes, DWORD count);
    // Reads exactly `count` bytes (a value of another size is not read).
    bool ReadScrambledPrinterData(std::u16string_view subKey, std::u16string_view name, DWORD count,
                                  BYTE* bytes);

    // The text an entry keeps in the store's block for the value `text`, and
    // the value of a text read from the block. The value itself by default;
    // the DEVMODE store keeps secrets there in protected form. False when
    // the value cannot be kept (it is then not written).
    virtual bool ToBlockText(const CFeatureOnDevmode& entry, std::string_view text,
                             std::string& kept);
    virtual void FromBlockText(const CFeatureOnDevmode& entry, std::string& text);

    bool LoadEntry(int mode, std::string_view name, CFeatureOnDevmode& entry);
    HRESULT WriteValueText(Block block, CFeatureOnDevmode* entry, std::string_view text);
    void LoadAllFromValues(const std::map<std::u16string, std::u16string>& values);
    // The text of a migrated entry read from an old package.
    bool GetMigratedText(std::string_view name, std::span<const BYTE> oldBlock,
                         std::string& text) const;
    const std::map<std::string, std::unique_ptr<CFeatureOnDevmode>, std::less<>>& MigratedEntries()
        const {
        return migrated_;
    }

    std::unique_ptr<CFeatureOnDevmode> MakeEntry(const StoredFeatureRecord& record) const;
    // The attached block, empty when none.
    Block Attached() const { return {block_, block_ ? blockSize_ : 0}; }

    HANDLE printer_ = nullptr;
    CDeviceDescription_PlugIn* description_ = nullptr;
    int loadState_ = kLoadNothing;
    std::map<std::string, std::unique_ptr<CFeatureOnDevmode>, std::less<>> entries_;

  private:
    // Counts a change of places: any store's entries made or dropped, a
    // block attached or detached.
    static void PlacesChanged();
    inline static std::atomic<uint64_t> placesNumber_{1};

    // True when the cached records describe this description and a layout
    // that starts at 0, runs without gaps and stays within kMaxDataSize.
    bool AreRecordsValid(const StoredFeatureRecord* records, size_t count) const;
    void AssignOffsets(std::vector<StoredFeatureRecord>& records);

    int mode_ = kModeNowhere;
    std::map<std::string, std::unique_ptr<CFeatureOnDevmode>, std::less<>> migrated_;
    DWORD blockSize_ = 0;
    BYTE* block_ = nullptr;
    DWORD migratedDataSize_ = kInitialDataSize;
    DWORD dataSize_ = kInitialDataSize;
    std::map<std::u16string, std::u16string> context_;
    int kind_ = 10;
};

// Reads a feature attribute through the process-wide attribute cache.
const char* GetFeatureAttribute(CDeviceDescription_PlugIn* description, const DqdNodeRef& node,
                                const char* keyword);

}  // namespace Qzpf
