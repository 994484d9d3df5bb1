// One stored feature of a settings store: where its bytes lie in the store's
// data block, how they are typed, and how they turn into and from the option
// texts the framework uses. Every accessor takes the block with its size and
// refuses a block that does not hold the feature's whole range, so a short
// DEVMODE block from an application is never read or written past its end.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "framework/description/description_plugin.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// Data type codes of "*DataType:".
enum StoredDataType : DWORD {
    kTypeChar = 0,
    kTypeShort = 1,
    kTypeLong = 2,
    kTypeFloat = 3,
    kTypeDouble = 4,
    kTypeBool = 5,
    kTypeBit = 6,
    kTypeByte = 7,
    kTypeWord = 8,
    kTypeDword = 9,
    kTypeStr = 10,
};

// Code and element size of a type name ("STR" -> 10, 2); nullopt for an unknown name.
struct DataTypeInfo {
    DWORD code;
    DWORD elementSize;
};
std::optional<DataTypeInfo> LookupDataType(std::string_view name);
// Element size of a code; nullopt above 10.
std::optional<DWORD> ElementSizeOf(DWORD code);

// The 32-byte stored-feature record, kept per entry and persisted as an
// array in the feature-data caches of printer data.
#pragma pack(push, 1)
struct StoredFeatureRecord {
    DWORD feature = 0;      // record index of the "*Feature:" entry
    DWORD defaultNode = 0;  // first "*DefaultOption:", else first "*Option:"
    DWORD order = 0;        // first "*DMOrder:", 0 when none
    DWORD dataType = 0;     // StoredDataType
    DWORD elementSize = 0;
    DWORD elementCount = 0;
    DWORD offset = 0;  // in the store's data block
    BYTE pickOne = 0;
    BYTE encrypt = 0;
    WORD reserved = 0;

    DWORD ByteSize() const { return elementSize * elementCount; }
};
#pragma pack(pop)
static_assert(sizeof(StoredFeatureRecord) == 32);
static_assert(offsetof(StoredFeatureRecord, offset) == 24);
static_assert(offsetof(StoredFeatureRecord, pickOne) == 28);
static_assert(offsetof(StoredFeatureRecord, encrypt) == 29);

// Entry states.
inline constexpr int kEntryDefault = 0;
inline constexpr int kEntryStored = 1;
inline constexpr int kEntryChanged = 2;
inline constexpr int kEntryUnread = 3;

class CFeatureOnDevmode {
  public:
    using Block = std::span<BYTE>;
    using ConstBlock = std::span<const BYTE>;

    CFeatureOnDevmode(CDeviceDescription_PlugIn* description, const StoredFeatureRecord& record)
        : record_(record), description_(description) {}
    virtual ~CFeatureOnDevmode() = default;
    CFeatureOnDevmode(const CFeatureOnDevmode&) = delete;
    CFeatureOnDevmode& operator=(const CFeatureOnDevmode&) = delete;

    virtual bool IsPickOne() const = 0;
    virtual bool SetValueText(Block block, std::string_view text) = 0;
    virtual bool GetValueText(ConstBlock block, std::string& text) = 0;

    // Typed access; false when the type or count does not fit or the block
    // does not hold the feature.
    bool SetString(Block block, const char16_t* text, size_t byteLength);
    bool SetReal(Block block, double value);
    bool SetDword(Block block, DWORD value);
    bool SetInt(Block block, LONG value);
    // Clears the feature's range, then copies min(byte size, length) bytes in.
    bool WriteRaw(Block block, const BYTE* bytes, size_t length);
    bool GetString(ConstBlock block, char16_t* out, size_t byteLength);
    bool GetReal(ConstBlock block, double& value);
    bool GetDword(ConstBlock block, DWORD& value);
    bool GetInt(ConstBlock block, LONG& value);
    // Clears `length` bytes of `out`, then copies min(byte size, length) bytes out.
    bool ReadRaw(ConstBlock block, BYTE* out, size_t length);

    void SetDefaultText(std::string text) { defaultText_ = std::move(text); }
    // The stored default, else the value of the record's default node.
    bool GetDefaultText(std::string& text);

    virtual bool IsEncrypted() const { return false; }
    // Byte arrays go into files as their hexadecimal text unchanged.
    bool IsPlainInFile() const { return record_.dataType == kTypeByte && record_.elementCount > 1; }

    void SetState(int state) { state_ = state; }
    int GetState() const { return state_; }
    bool IsLoaded() const { return state_ != kEntryUnread; }
    void MarkUnread() { state_ = kEntryUnread; }
    DWORD GetCount() const { return record_.elementCount; }
    DWORD GetByteSize() const { return record_.ByteSize(); }
    DWORD GetOffset() const { return record_.offset; }
    DWORD GetDataType() const { return record_.dataType; }
    const StoredFeatureRecord& Record() const { return record_; }
    // The block holds the whole range of this feature.
    bool Fits(size_t blockSize) const {
        return static_cast<size_t>(record_.offset) + record_.ByteSize() <= blockSize;
    }

  protected:
    StoredFeatureRecord record_;
    CDeviceDescription_PlugIn* description_;

  private:
    int state_ = kEntryUnread;
    std::optional<std::string> defaultText_;
};

// A typed value (number, text, byte array).
class CFeatureOnDevmode_any : public CFeatureOnDevmode {
  public:
    using CFeatureOnDevmode::CFeatureOnDevmode;
    bool IsPickOne() const override { return false; }
    bool SetValueText(Block block, std::string_view text) override;
    bool GetValueText(ConstBlock block, std::string& text) override;
    bool IsEncrypted() const override { return record_.encrypt != 0; }
};

// An option number, shown as the option's name.
class CFeatureOnDevmode_pickOne : public CFeatureOnDevmode {
  public:
    using CFeatureOnDevmode::CFeatureOnDevmode;
    bool IsPickOne() const override { return true; }
    bool SetValueText(Block block, std::string_view text) override;
    bool GetValueText(ConstBlock block, std::string& text) override;

    // Option number -> name: 1, 2, 3 ... in description order, where an
    // option's "*Value:" sets the running number.
    const std::map<LONG, std::string>& Options();

  private:
    std::optional<std::map<LONG, std::string>> options_;
};

}  // namespace Qzpf
