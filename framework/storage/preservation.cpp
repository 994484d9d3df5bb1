/*
 * Keeps the settings of one storage class as named entries, each with a fixed place in a data
 * block, and moves their texts between that block and the place chosen by the storage mode.
 * Initialize must come first, since it lays out the entries and so fixes the size AttachBuffer
 * demands. GetValue then fills an unread entry through LoadEntry on demand, SetValue marks an
 * entry changed, and SaveAll writes the texts out again. Derived stores choose the places by
 * overriding ReadStoredValue and WriteStoredValue; the generic readers they can build on fall back
 * step by step to the feature's default.
 */
#include "framework/storage/preservation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <tuple>

#include "framework/description/feature_data_cache.h"
#include "framework/model/core_kind.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/document_settings_file.h"
#include "framework/storage/preservation_seams.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/file_helpers.h"
#include "framework/util/hex_text.h"
#include "framework/util/number_parse.h"
#include "framework/util/printer_data.h"
#include "framework/util/text_convert.h"
#include "platform/kernel/profile.h"

namespace Qzpf {
namespace {

// Attributes under these keywords are answered from copies in the cache. Texts of other keywords
// are the description's own pointers, so how long a result of GetFeatureAttribute lives depends on
// the keyword.
constexpr const char* kCachedKeywords[] = {
    "*OEMDataType:", "*Featuretype:", "*GPDKeywordMap:", "*PPDKeywordMap:",
    "*InputType:",   "*Security:",    "*DataType:",      "*FeatureProperty:",
};
// Largest per-document file read whole into memory.
constexpr DWORD kMaxDocumentFileChars = 1u << 20;

// The process-wide cache of the attributes the stores ask for most. It keeps
// copies of the texts, keyed by description, its signature and the record
// index, so that neither a second description in the process (a printer of
// another driver) nor a description made later at the same address ever sees
// another one's texts or a text of a freed image.
class CAttributeCache_Singleton {
  public:
    using Key = std::tuple<const void*, DWORD, DWORD, std::string>;

    static CAttributeCache_Singleton& Instance() {
        static CAttributeCache_Singleton cache;
        return cache;
    }
    // The returned pointer belongs to the map and outlives the lock. It holds until Clear runs or
    // the same key is put again, so callers must not keep it across ClearAttributeCache.
    const char* Put(const Key& key, const char* text) {
        std::lock_guard hold(lock_);
        return map_.insert_or_assign(key, std::string(text)).first->second.c_str();
    }
    const char* Get(const Key& key) {
        std::lock_guard hold(lock_);
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : it->second.c_str();
    }
    void Clear() {
        std::lock_guard hold(lock_);
        map_.clear();
    }

  private:
    std::mutex lock_;
    std::map<Key, std::string> map_;
};

bool IsCachedKeyword(std::string_view keyword) {
    return std::any_of(std::begin(kCachedKeywords), std::end(kCachedKeywords),
                       [&](const char* k) { return keyword == k; });
}

// Null equals nothing, not even null, so a feature that lacks an attribute fails the comparison
// instead of matching by accident.
bool Equals(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

}  // namespace

// Returns the value of the node's first child with this keyword, or null. Index 0 counts as not
// found, even when the lookup succeeds. A missing attribute is not cached, so asking for it again
// searches the description again.
const char* GetFeatureAttribute(CDeviceDescription_PlugIn* description, const DqdNodeRef& node,
                                const char* keyword) {
    if (!description || !keyword) return nullptr;
    const bool cached = IsCachedKeyword(keyword);
    auto& cache = CAttributeCache_Singleton::Instance();
    const CAttributeCache_Singleton::Key key{description, description->GetSignature(), node.index,
                                             keyword};
    if (cached) {
        if (const char* t = cache.Get(key)) return t;
    }
    DqdNodeRef child;
    if (description->FindNthChild(&node, &child, keyword, 0) != S_OK || child.index == 0)
        return nullptr;
    const char* text = description->GetNodeValue(&child);
    if (text && cached) return cache.Put(key, text);
    return text;
}

void ClearAttributeCache() {
    CAttributeCache_Singleton::Instance().Clear();
}

CPreservation::~CPreservation() {
    ClearEntries();
}

// ---- building the entries ---------------------------------------------------------

std::u16string CPreservation::GetCacheKey(const char* dataType, const char* featureType,
                                          const char* featureProperty) {
    // Null arguments become empty texts, which match none of the names below. A combination
    // without a name gives an empty key, and Initialize then neither reads nor writes a record
    // cache.
    const std::string_view d = dataType ? dataType : "";
    const std::string_view t = featureType ? featureType : "";
    const std::string_view p = featureProperty ? featureProperty : "";
    if (d == "OEMDM_MUST") return u"FeatureDataCache_Devmode";
    if (d == "PRINTERDATA") return u"FeatureDataCache_PrinterData";
    if (d == "OEMDM") return u"FeatureDataCache_NonDev";
    if (d == "TEMPORARY") return u"FeatureDataCache_Temp";
    // The two external types need a second attribute to tell their caches apart: the feature type
    // here, the feature property for EXTERNAL_PRINTERDATA. An unknown second attribute falls
    // through to the empty key.
    if (d == "EXTERNAL") {
        if (t == "DOC_PROPERTY") return u"FeatureDataCache_UserInfoDocProp";
        if (t == "PRINTER_PROPERTY") return u"FeatureDataCache_UserInfoPrnProp";
        if (t == "POPUP") return u"FeatureDataCache_UserInfoPopUp";
    }
    if (d == "EXTERNAL_PRINTERDATA") {
        if (p == "DEVICE_OPTIONS") return u"FeatureDataCache_UserDeviceOptions";
        if (p == "DEVICE_COMMUNICATION") return u"FeatureDataCache_UserDeviceCommunication";
    }
    return {};
}

// Selects features by data type and then by one more filter at most: a given featureProperty wins
// and featureType is then ignored. A feature without the filtered attribute counts as
// DEVICE_OPTIONS or DOC_PROPERTY, so asking for those also finds the unmarked ones. Finding
// nothing is still success, with an empty list.
bool CPreservation::CollectFeatures(CDeviceDescription_PlugIn* description, const char* dataType,
                                    const char* featureType, const char* featureProperty,
                                    std::vector<DqdNodeRef>& found) {
    found.clear();
    if (!description || !dataType) return false;
    const char* mapKeyword =
        GetProcessCoreKind() == kCoreKindUnidrv ? "*GPDKeywordMap:" : "*PPDKeywordMap:";
    std::vector<DqdNodeRef> all;
    if (FAILED(description->FindAllByKeyword(nullptr, all, "*Feature:"))) return false;
    const bool temporary = std::strcmp(dataType, "TEMPORARY") == 0;
    for (const auto& node : all) {
        if (!Equals(GetFeatureAttribute(description, node, "*OEMDataType:"), dataType)) continue;
        if (featureProperty) {
            const char* p = GetFeatureAttribute(description, node, "*FeatureProperty:");
            if (!Equals(p ? p : "DEVICE_OPTIONS", featureProperty)) continue;
        } else if (featureType) {
            const char* t = GetFeatureAttribute(description, node, "*Featuretype:");
            if (!Equals(t ? t : "DOC_PROPERTY", featureType)) continue;
        }
        // A feature mapped to a keyword of the running core is left out, except in the TEMPORARY
        // class, which takes mapped ones too.
        if (!temporary && GetFeatureAttribute(description, node, mapKeyword)) continue;
        found.push_back(node);
    }
    return true;
}

// Fills a record except for its offset, which AssignOffsets sets later. False means an unknown
// data type or a feature without options; LoadFeatures then drops that feature and goes on with
// the rest. It reads through description_, so that must be set before.
bool CPreservation::ReadFeatureRecord(const DqdNodeRef& node, StoredFeatureRecord& record) {
    record = {};
    record.feature = node.index;
    // Data type and count: "TYPE" or "TYPE(count)"; none is one DWORD.
    std::string typeName = "DWORD";
    DWORD count = 1;
    if (const char* dt = GetFeatureAttribute(description_, node, "*DataType:")) {
        std::list<std::string> items;
        description_->SplitList(dt, items);
        if (items.empty()) return false;
        typeName = items.front();
        if (items.size() > 1) {
            DWORD n = 0;
            // A count that does not parse leaves the single element set above, so the feature is
            // kept with one element.
            if (ParseUnsignedDecimal(std::next(items.begin())->c_str(), &n)) count = n;
        }
    }
    const auto type = LookupDataType(typeName);
    if (!type) return false;
    record.dataType = type->code;
    record.elementSize = type->elementSize;
    record.elementCount = count;
    record.pickOne = Equals(GetFeatureAttribute(description_, node, "*InputType:"), "PickOne");
    record.encrypt = Equals(GetFeatureAttribute(description_, node, "*Security:"), "Encrypt");
    DqdNodeRef child;
    // The declared default wins, else the first option stands in for it. Without either there is
    // no default text to fall back on, so the feature is refused.
    if (description_->FindNthChild(&node, &child, "*DefaultOption:", 0) == S_OK && child.index)
        record.defaultNode = child.index;
    else if (description_->FindNthChild(&node, &child, "*Option:", 0) == S_OK && child.index)
        record.defaultNode = child.index;
    else
        return false;
    // Keeps the index of the order record, not its value; a derived SortEntries can look the value
    // up from it.
    if (description_->FindNthChild(&node, &child, "*DMOrder:", 0) == S_OK)
        record.order = child.index;
    return true;
}

// Packs the records one after another from the current dataSize_, so a further Initialize appends
// behind the features already laid out. A record that would pass kMaxDataSize is dropped and takes
// no room: from 0, sizes 4, 70000 and 8 give offsets 0 and 4 and a data size of 12. The sums are
// 64-bit because a large element count would wrap a DWORD and slip under the limit.
void CPreservation::AssignOffsets(std::vector<StoredFeatureRecord>& records) {
    uint64_t running = dataSize_;
    std::vector<StoredFeatureRecord> kept;
    for (auto& r : records) {
        const uint64_t size = uint64_t(r.elementSize) * r.elementCount;
        if (running + size > kMaxDataSize) continue;  // a layout the block cannot hold
        r.offset = static_cast<DWORD>(running);
        running += size;
        kept.push_back(r);
    }
    records = std::move(kept);
    dataSize_ = static_cast<DWORD>(running);
}

bool CPreservation::LoadFeatures(CDeviceDescription_PlugIn* description, const char* dataType,
                                 const char* featureType, const char* featureProperty,
                                 std::vector<StoredFeatureRecord>& records) {
    std::vector<DqdNodeRef> nodes;
    if (!CollectFeatures(description, dataType, featureType, featureProperty, nodes)) return false;
    records.clear();
    for (const auto& node : nodes) {
        StoredFeatureRecord r;
        if (ReadFeatureRecord(node, r)) records.push_back(r);
    }
    // Sorting has to come before the offsets are given out, since a record's place in the block
    // follows from its position in the list.
    SortEntries(records);
    AssignOffsets(records);
    return true;
}

bool CPreservation::AreRecordsValid(const StoredFeatureRecord* records, size_t count) const {
    uint64_t running = 0;
    for (size_t i = 0; i < count; ++i) {
        const StoredFeatureRecord& r = records[i];
        const auto size = ElementSizeOf(r.dataType);
        // Each offset must equal the sum of the sizes before it: after records of 4 and 8 bytes
        // the third has to start at 12. The element count has no check of its own and is bounded
        // through that sum.
        if (!size || *size != r.elementSize || r.offset != running || r.pickOne > 1 ||
            r.encrypt > 1)
            return false;
        running += uint64_t(r.elementSize) * r.elementCount;
        if (running > kMaxDataSize) return false;
        // Looking the feature up by its name must lead back to the same index. Indexes left from a
        // description with another record order fail here, and Initialize then builds the records
        // anew.
        const char* name = description_->GetValueByIndex(r.feature);
        DqdNodeRef feature;
        if (!name || description_->FindChild(nullptr, &feature, "*Feature:", name) != S_OK ||
            feature.index != r.feature || !description_->GetValueByIndex(r.defaultNode))
            return false;
    }
    return true;
}

bool CPreservation::Initialize(CDeviceDescription_PlugIn* description, HANDLE printer,
                               const char* dataType, const char* featureType,
                               const char* featureProperty, bool writeCache) {
    // The first description stays in use until ClearEntries; a later call adds features from it
    // and ignores its own argument. Setting the size to 0 is needed because the initial value
    // equals the limit, which would leave AssignOffsets no room.
    if (!description_) {
        description_ = description;
        dataSize_ = 0;
    }
    if (!description_) return false;
    SetPrinter(printer);
    const std::u16string key = GetCacheKey(dataType, featureType, featureProperty);
    if (!key.empty()) {
        DWORD size = 0;
        auto cached = GetFeatureDataCacheValue(printer, key.c_str(), &size,
                                               FeatureDataCacheIdFor(description_->GetSignature()));
        const size_t count = size / sizeof(StoredFeatureRecord);
        // Cached offsets start at 0, so the cache serves only while nothing is laid out yet. A
        // size that is not a whole number of records is refused before anything is copied.
        if (cached && count > 0 && size % sizeof(StoredFeatureRecord) == 0 && dataSize_ == 0) {
            std::vector<StoredFeatureRecord> records(count);
            std::memcpy(records.data(), cached.get(), count * sizeof(StoredFeatureRecord));
            if (AreRecordsValid(records.data(), count)) {
                CreateEntries(records.data(), count);
                // The records are gapless and in offset order, so the end of the last one is the
                // size of the block: offset 12 with 8 bytes gives 20.
                dataSize_ = records.back().offset + records.back().ByteSize();
                return true;
            }
        }
    }
    std::vector<StoredFeatureRecord> records;
    if (!LoadFeatures(description_, dataType, featureType, featureProperty, records)) return false;
    if (writeCache && !key.empty() && !records.empty())
        WriteDriverDataBinary(printer, key.c_str(), reinterpret_cast<const BYTE*>(records.data()),
                              static_cast<DWORD>(records.size() * sizeof(StoredFeatureRecord)));
    CreateEntries(records.data(), records.size());
    // Runs only when the records were built from the description. A store filled from the cache
    // returns earlier, so an override cannot count on being called for each Initialize.
    OnFeaturesCollected(printer, records);
    return true;
}

std::unique_ptr<CFeatureOnDevmode> CPreservation::MakeEntry(
    const StoredFeatureRecord& record) const {
    if (record.pickOne) return std::make_unique<CFeatureOnDevmode_pickOne>(description_, record);
    return std::make_unique<CFeatureOnDevmode_any>(description_, record);
}

void CPreservation::PlacesChanged() {
    placesNumber_.fetch_add(1, std::memory_order_relaxed);
}

// Adds to the entries already there. The first record of a name wins and later ones are skipped,
// as are records whose feature index has no name, which without a description means all of them.
void CPreservation::CreateEntries(const StoredFeatureRecord* records, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char* name =
            description_ ? description_->GetValueByIndex(records[i].feature) : nullptr;
        if (!name || entries_.count(name)) continue;
        entries_.emplace(name, MakeEntry(records[i]));
    }
    PlacesChanged();
}

bool CPreservation::BuildMigratedEntries(CDeviceDescription_PlugIn* description,
                                         const std::vector<std::u16string>& names,
                                         const BYTE* records, DWORD byteSize) {
    // Names and records pair up by position. Bytes after the last whole record are ignored by the
    // division: 70 bytes hold two 32-byte records and need two names.
    if (!description || !records || byteSize < sizeof(StoredFeatureRecord) ||
        names.size() != byteSize / sizeof(StoredFeatureRecord))
        return false;
    uint64_t end = 0;
    std::map<std::string, std::unique_ptr<CFeatureOnDevmode>, std::less<>> built;
    for (size_t i = 0; i < names.size(); ++i) {
        StoredFeatureRecord r;
        std::memcpy(&r, records + i * sizeof(r), sizeof(r));
        const auto size = ElementSizeOf(r.dataType);
        const uint64_t last = uint64_t(r.offset) + uint64_t(r.elementSize) * r.elementCount;
        if (!size || *size != r.elementSize || last > kMaxDataSize || r.pickOne > 1)
            return false;  // not a layout this driver ever wrote
        // Counted before the name is looked up, so features the current description no longer has
        // still add to the old block's size. With 4 bytes at offset 0 and an unknown feature of 8
        // bytes at offset 4, the size is 12 with one entry built.
        end = std::max(end, last);
        const std::string name = DecodeProtectedValue(WideToUtf8(names[i]));
        DqdNodeRef feature;
        if (name.empty() ||
            description->FindChild(nullptr, &feature, "*Feature:", name.c_str()) != S_OK ||
            feature.index == 0)
            continue;
        // Only the references into the description are renewed. Offset, type and count stay those
        // of the old layout, because the entry is used to read the old block.
        r.feature = feature.index;
        // The default comes from the feature as the current description has it.
        DqdNodeRef child;
        if (description->FindNthChild(&feature, &child, "*DefaultOption:", 0) == S_OK &&
            child.index)
            r.defaultNode = child.index;
        else if (description->FindNthChild(&feature, &child, "*Option:", 0) == S_OK)
            r.defaultNode = child.index;
        if (!built.count(name)) {
            // MakeEntry would bind the entry to description_, while these belong to the
            // description passed in.
            std::unique_ptr<CFeatureOnDevmode> e;
            if (r.pickOne)
                e = std::make_unique<CFeatureOnDevmode_pickOne>(description, r);
            else
                e = std::make_unique<CFeatureOnDevmode_any>(description, r);
            built.emplace(name, std::move(e));
        }
    }
    // Taken over only after all records passed, so a refused package leaves the earlier migrated
    // entries and size as they were.
    migrated_ = std::move(built);
    migratedDataSize_ = static_cast<DWORD>(end);
    return true;
}

// The entries were built on the description, so they go before the pointer is dropped. With
// description_ null the next Initialize accepts another description and starts the layout at 0
// again. An attached block stays attached.
void CPreservation::ClearEntries() {
    entries_.clear();
    migrated_.clear();
    PlacesChanged();
    description_ = nullptr;
}

std::vector<StoredFeatureRecord> CPreservation::Records() const {
    std::vector<StoredFeatureRecord> out;
    for (const auto& [name, e] : entries_) out.push_back(e->Record());
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.offset < b.offset; });
    return out;
}

// ---- values ------------------------------------------------------------------------

bool CPreservation::AttachBuffer(BYTE* block, DWORD size) {
    // A refused block leaves the earlier one attached. Just the pointer is kept: the caller owns
    // the memory and must keep it alive until DetachBuffer or the next successful attach.
    if (!block || size < dataSize_) return false;
    block_ = block;
    blockSize_ = size;
    PlacesChanged();
    return true;
}

void CPreservation::DetachBuffer() {
    block_ = nullptr;
    blockSize_ = 0;
    PlacesChanged();
}

// The pointer belongs to the store and is valid until ClearEntries.
CFeatureOnDevmode* CPreservation::FindEntry(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.get();
}

bool CPreservation::ToBlockText(const CFeatureOnDevmode&, std::string_view text,
                                std::string& kept) {
    kept = text;
    return true;
}

void CPreservation::FromBlockText(const CFeatureOnDevmode&, std::string&) {}

// Leaves the entry's state alone, so each caller decides what the write means: SetValue marks a
// change, LoadEntry a load.
HRESULT CPreservation::WriteValueText(Block block, CFeatureOnDevmode* entry,
                                      std::string_view text) {
    if (!entry) return E_FAIL;
    Block target = block.data() ? block : Attached();
    if (!target.data()) return E_FAIL;
    std::string kept;
    if (!ToBlockText(*entry, text, kept)) return E_FAIL;
    return entry->SetValueText(target, kept) ? S_OK : E_FAIL;
}

HRESULT CPreservation::SetValue(Block block, std::string_view name, std::string_view text) {
    CFeatureOnDevmode* entry = FindEntry(name);
    if (!entry || FAILED(WriteValueText(block, entry, text))) return E_FAIL;
    entry->SetState(kEntryChanged);
    return S_OK;
}

HRESULT CPreservation::GetValue(Block block, std::string_view name, std::string& text) {
    if (name.empty()) return E_FAIL;
    Block source = block.data() ? block : Attached();
    if (!source.data()) return E_FAIL;
    CFeatureOnDevmode* entry = FindEntry(name);
    if (!entry) return E_FAIL;
    // Loading writes into the attached block, even when the caller gave a block of its own; the
    // text returned is then still the one in the given block. The result is ignored on purpose of
    // the flow: with nothing stored, the block's present content answers. Without an attached
    // block the entry stays unread and is tried again at the next call.
    if (entry->GetState() == kEntryUnread) LoadEntry(mode_, name, *entry);
    if (!entry->GetValueText(source, text)) return E_FAIL;
    FromBlockText(*entry, text);
    return S_OK;
}

bool CPreservation::LoadEntry(int mode, std::string_view name, CFeatureOnDevmode& entry) {
    std::string text;
    if (!ReadStoredValue(mode, name, text)) return false;
    // ReadStoredValue may have ended in ReadDefaultValue, which sets kLoadDefaultsUsed. That state
    // must survive here, so one value taken from the defaults marks the whole store, not just its
    // own entry.
    if (loadState_ != kLoadDefaultsUsed) loadState_ = kLoadFromStorage;
    if (entry.IsEncrypted()) text = DecodeProtectedValue(text);
    if (WriteValueText({}, &entry, text) == S_OK) entry.SetState(loadState_);
    return true;
}

// `mode` chooses where values go, while GetValue still loads unread ones from mode_. With mode_ at
// 0 and `mode` at 1, unread values come from printer data and are written to the user's place. A
// value that cannot be read is skipped and does not count as a failure, so without an attached
// block the base GetValue yields nothing to save and the result is still true.
bool CPreservation::SaveAll(HANDLE printer, int mode) {
    SetPrinter(printer);
    bool saved = true;
    for (const auto& [name, entry] : entries_) {
        std::string text;
        if (GetValue({}, name, text) != S_OK) continue;
        if (entry->IsEncrypted()) text = EncodeProtectedValue(text);
        if (WriteStoredValue(mode, name, text) == StoredWrite::kFailed) saved = false;
    }
    return saved;
}

void CPreservation::SetStorageMode(int mode) {
    if (mode == kModeUnchanged) return;
    // Values loaded under another mode must not answer for the new one, so they are read again on
    // demand. The saved set is read afresh each time it is chosen, even when it was already the
    // mode.
    if (mode != mode_ || mode == kModeSavedSet) MarkAllUnread();
    mode_ = mode;
}

void CPreservation::Reload(HANDLE printer, int mode, int storageKind) {
    // Kind 8 forgets what was loaded even if the mode stays the same, and lifts the lasting
    // kLoadDefaultsUsed mark.
    if (storageKind == 8) {
        MarkAllUnread();
        loadState_ = kLoadNothing;
    }
    SetPrinter(printer);
    SetStorageMode(mode);
}

int CPreservation::GetEntryState(std::string_view name) const {
    const CFeatureOnDevmode* e = FindEntry(name);
    // An unknown name reports the same state as an entry not read yet; FindEntry tells the two
    // apart.
    return e ? e->GetState() : kEntryUnread;
}

void CPreservation::MarkAllUnread() {
    for (auto& [name, e] : entries_) e->MarkUnread();
}

void CPreservation::SetAllEntryStates(int state) {
    for (auto& [name, e] : entries_) e->SetState(state);
}

bool CPreservation::GetContextValue(std::u16string_view name, std::u16string& text) const {
    auto it = context_.find(std::u16string(name));
    if (it == context_.end()) return false;
    text = it->second;
    return true;
}

void CPreservation::SetContextValue(std::u16string_view name, std::u16string_view text) {
    context_[std::u16string(name)] = std::u16string(text);
}

// Fills the attached block from the given values, taking the default for a name they lack; with
// neither, the block keeps its content. Entry states do not change, so an entry still unread is
// loaded over by the next GetValue unless the caller sets its state.
void CPreservation::LoadAllFromValues(const std::map<std::u16string, std::u16string>& values) {
    for (const auto& [name, entry] : entries_) {
        const std::u16string wide = Utf8ToWide(name);
        std::u16string text;
        auto it = values.find(wide);
        if (it != values.end())
            text = it->second;
        else if (!ReadDefaultValue(wide, text))
            continue;
        std::string narrow = WideToUtf8(text);
        if (entry->IsEncrypted()) narrow = DecodeProtectedValue(narrow);
        WriteValueText({}, entry.get(), narrow);
    }
}

bool CPreservation::GetMigratedText(std::string_view name, std::span<const BYTE> oldBlock,
                                    std::string& text) const {
    auto it = migrated_.find(name);
    // The entry carries the old layout's offset, so oldBlock must be the block saved with those
    // records, not the current one.
    return it != migrated_.end() && it->second->GetValueText(oldBlock, text);
}

// ---- readers and writers ---------------------------------------------------------

StoredWrite CPreservation::WriteStoredValue(int, std::string_view, std::string_view) {
    // A store that overrides neither this nor ReadStoredValue lives in its block alone: saving
    // reports success and reading shows what the block holds.
    return StoredWrite::kNotKept;
}
bool CPreservation::ReadStoredValue(int, std::string_view, std::string&) {
    return false;
}

bool CPreservation::ReadPrinterDataValue(std::u16string_view subKey, std::u16string_view name,
                                         std::u16string& text) {
    if (GetPrinterDataString(printer_, subKey, name, text)) return true;
    return ReadDefaultValue(name, text);
}

// The user's own value hides the printer's, and the printer's hides the default.
bool CPreservation::ReadUserValue(std::u16string_view subKey, std::u16string_view name,
                                  std::u16string& text) {
    if (ReadPrinterUserRegString(printer_, subKey, name, text)) return true;
    return ReadPrinterDataValue(subKey, name, text);
}

// Skips printer data, so a value set there for the printer does not show through when the user has
// none.
bool CPreservation::ReadUserOnlyValue(std::u16string_view subKey, std::u16string_view name,
                                      std::u16string& text) {
    if (ReadPrinterUserRegString(printer_, subKey, name, text)) return true;
    return ReadDefaultValue(name, text);
}

// Answers only for names with an entry. Besides giving the text it sets the store's load state,
// which LoadEntry relies on to know where the value came from.
bool CPreservation::ReadDefaultValue(std::u16string_view name, std::u16string& text) {
    CFeatureOnDevmode* entry = FindEntry(WideToUtf8(name));
    if (!entry) return false;
    std::string value;
    if (!entry->GetDefaultText(value)) return false;
    text = Utf8ToWide(value);
    loadState_ = kLoadDefaultsUsed;
    return true;
}

bool CPreservation::ReadDocumentFileValue(std::u16string_view subKey, std::u16string_view name,
                                          std::u16string& text) {
    std::u16string path;
    // Without a usable file or without the key in it, the search goes on with the user's value
    // below.
    if (GetContextValue(u"DocPropFileName", path) && !path.empty() &&
        IsAllowedDocumentSettingsPath(path)) {
        const DWORD size = GetFileSizeByFind(path.c_str());
        if (size != 0 && size <= kMaxDocumentFileChars) {
            std::vector<char16_t> buffer(size + 1, 0);
            const std::u16string section(subKey);
            // Names are written in hex, so characters with a meaning in an INI file, such as "=",
            // cannot split or hide a key.
            const std::u16string key = WideToHexString(name);
            const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), u"NoData",
                                                     buffer.data(), size + 1, path.c_str());
            const std::u16string value(buffer.data(), std::min<DWORD>(n, size));
            // The marker is what the call returns for an absent key. Hex text cannot equal it, as
            // "N", "o" and "t" are no hex digits. An empty value differs from it and counts as
            // found.
            if (value != u"NoData") {
                CFeatureOnDevmode* entry = FindEntry(WideToUtf8(name));
                text = entry && entry->IsPlainInFile() ? value : HexStringToWide(value);
                return true;
            }
        }
    }
    return ReadUserValue(subKey, name, text);
}

// Unlike the reader it has no fallback: without an allowed path nothing is written and the result
// is false. The choice between plain and hex text must stay the same as in ReadDocumentFileValue,
// or written values are read back wrongly.
bool CPreservation::WriteDocumentFileValue(std::u16string_view subKey, std::u16string_view name,
                                           std::u16string_view text) {
    std::u16string path;
    if (!GetContextValue(u"DocPropFileName", path) || path.empty() ||
        !IsAllowedDocumentSettingsPath(path))
        return false;
    CFeatureOnDevmode* entry = FindEntry(WideToUtf8(name));
    const std::u16string value =
        entry && entry->IsPlainInFile() ? std::u16string(text) : WideToHexString(text);
    const std::u16string section(subKey);
    const std::u16string key = WideToHexString(name);
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str());
}

bool CPreservation::WriteUserValue(std::u16string_view subKey, std::u16string_view name,
                                   std::u16string_view text) {
    return WritePrinterUserRegString(printer_, subKey, name, text);
}

bool CPreservation::WritePrinterDataValue(std::u16string_view subKey, std::u16string_view name,
                                          std::u16string_view text) {
    return SetPrinterDataString(printer_, subKey, name, text);
}

bool CPreservation::WriteScrambledPrinterData(std::u16string_view subKey, std::u16string_view name,
                                              const BYTE* bytes, DWORD count) {
    if (!bytes || count == 0) return false;
    std::vector<BYTE> scrambled(count);
    DWORD outCount = 0;
    // The scrambler reports the length to store. ReadScrambledPrinterData accepts a value only at
    // the exact length it asks for, so both sides must agree on the count.
    if (!ScrambleBytesForStorage(bytes, count, scrambled.data(), &outCount)) return false;
    return SetPrinterDataBytes(printer_, subKey, name, scrambled.data(), outCount);
}

bool CPreservation::ReadScrambledPrinterData(std::u16string_view subKey, std::u16string_view name,
                                             DWORD count, BYTE* bytes) {
    if (!bytes || count == 0) return false;
    std::vector<BYTE> stored(count);
    DWORD size = count;
    // `size` goes in as the room in the buffer and comes back as the stored length; a shorter
    // value is refused instead of being padded.
    if (!GetPrinterDataBinary(printer_, subKey, name, &size, stored.data()) || size != count)
        return false;
    DWORD outCount = 0;
    // The same routine serves both directions, so reading back relies on it being its own inverse.
    return ScrambleBytesForStorage(stored.data(), count, bytes, &outCount);
}

}  // namespace Qzpf
