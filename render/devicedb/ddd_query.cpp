/*
 * Answers queries in two steps: a setting item ID is mapped to a record type and key, then that
 * record is read from the ddd and cdd pair. Item records (types 3 and 4) list option keys, so a
 * query by value or index reads the item first, picks a key from it and reads the option record.
 * Item records read on the way are freed here, while a record handed out through `out` is the
 * caller's to free. The accessors at the end check the type before they cast, and the pointers
 * they return last only as long as the record.
 */
#include "render/devicedb/ddd_query.h"

#include <cstring>
#include <new>

#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_services.h"

// Leaves the enclosing function on any status but DDD_OK, so whatever was acquired before a TRY
// must already be freed or handed to the caller.
#define TRY(expr)                              \
    do {                                       \
        const uint16_t status_ = (expr);       \
        if (status_ != DDD_OK) return status_; \
    } while (0)

int MapSettingItemType(uint16_t itemId, const void* value, uint16_t* key, uint16_t* type) {
    // An ID that no branch below matches keeps these values: type 4 with the ID itself as key.
    uint16_t k = itemId, t = 4;
    // The key is copied bytewise, so `value` needs no alignment; a null pointer gives key 0.
    auto valueKey = [&] {
        uint16_t v = 0;
        if (value) std::memcpy(&v, value, 2);
        return v;
    };
    if (itemId == 1 || itemId == 259) {
        t = 1;
    } else if (itemId >= 274 && itemId <= 277) {
        // Four neighbouring IDs share the record of the first, so 276 is looked up under key 274.
        // The next two ranges work the same way.
        k = 274;
    } else if (itemId >= 278 && itemId <= 281) {
        k = 278;
    } else if (itemId >= 282 && itemId <= 285) {
        k = 282;
    } else if (itemId == 4129 || (itemId >= 4363 && itemId <= 4365)) {
        // These IDs lie inside the range tested next, so this branch must come first: 4364 stays
        // type 4, while 4362 becomes type 3.
        t = 4;
    } else if (itemId >= 4097 && itemId <= 4371) {
        t = 3;
    } else if (itemId == 0x8001) {
        t = 10, k = valueKey();
    } else if (itemId == 0x8002) {
        t = 5, k = valueKey();
    } else if (itemId == 0x8003) {
        t = 6, k = valueKey();
    } else if (itemId == 0x800B) {
        t = 19, k = valueKey();
    }
    if (key) *key = k;
    if (type) *type = t;
    return 1;
}

namespace {

// Gives null for a null record as well as for a wrong type, so callers need a single test. The two
// helpers below do the same.
const DDD_ITEM_RECORD* AsItem(const DDD_RECORD* r) {
    return r && (r->type == 3 || r->type == 4) ? static_cast<const DDD_ITEM_RECORD*>(r) : nullptr;
}
const DDD_LIST_RECORD* AsList(const DDD_RECORD* r) {
    return r && (r->type == 5 || r->type == 6) ? static_cast<const DDD_LIST_RECORD*>(r) : nullptr;
}
const DDD_PAPER_RECORD* AsPaper(const DDD_RECORD* r) {
    return r && r->type == 10 ? static_cast<const DDD_PAPER_RECORD*>(r) : nullptr;
}

// Whether the option's value equals the caller's, by the option's value kind.
bool ValueMatches(const DDD_TYPED_VALUE& v, const void* value, uint16_t position) {
    auto same = [&](size_t width) {
        // A stored value shorter than the width does not match; stored bytes past the width are
        // ignored.
        return v.bytes.size() >= width && std::memcmp(v.bytes.data(), value, width) == 0;
    };
    switch (v.kind) {
        case 1:
        case 4:
        case 5:
        case 10:
            return same(4);
        case 2:
        case 3:
            return same(2);
        case 6: {
            // Size 0 means that no text is stored, so it does not match even an empty string from
            // the caller.
            if (v.size == 0) return false;
            const auto* text = static_cast<const char16_t*>(value);
            return v.text == std::u16string_view(text);
        }
        case 7: {
            if (v.bytes.size() < 4) return false;
            float a = 0, b = 0;
            std::memcpy(&a, v.bytes.data(), 4);
            std::memcpy(&b, value, 4);
            // Compared as floats, not as bytes, so 0.0 matches -0.0 and a NaN matches nothing.
            return a == b;
        }
        case 8:
            return same(1);
        default:
            // Positions count from 1, so an item whose first option has such a kind yields that
            // option whatever the caller's value is.
            return position == 1;  // 0, 9 and above 10: no comparable value
    }
}

}  // namespace

// Reads the options one by one in list order, so the first match wins when several hold the same
// value. A failed read ends the search with that status. `full` affects only how the options are
// read.
uint16_t ddd_FindOptionByValue(const DDD_RECORD* item, const void* value, bool full, DDD_FILE* ddd,
                               DDD_FILE* cdd, uint16_t* outType, DDD_RECORD** out) {
    if (!out || !outType) return DDD_BAD;
    *out = nullptr;
    *outType = 0;
    const DDD_ITEM_RECORD* it = AsItem(item);
    if (!it || !value) return DDD_BAD;
    if (it->options.empty()) return DDD_NOT_FOUND;
    // Options of a type 3 item are type 13 records, those of a type 4 item type 14.
    const uint16_t optionType = it->type == 3 ? 13 : 14;
    for (size_t k = 0; k < it->options.size(); ++k) {
        // The list holds option keys, as for every other option lookup.
        DDD_RECORD* option = nullptr;
        TRY(ddd_ReadRecord(full, ddd, cdd, optionType, it->options[k], 0, &option));
        if (ValueMatches(static_cast<DDD_OPTION_RECORD*>(option)->value, value,
                         static_cast<uint16_t>(k + 1))) {
            *out = option;
            *outType = optionType;
            return DDD_OK;
        }
        // Freed before the next read, so one option at most is held and an early return from TRY
        // leaks none.
        ddd_FreeRecord(&option, DDD_OWN_TYPE);
    }
    return DDD_NOT_FOUND;
}

// `n` counts from 1; with `useDefault` the item's own default position replaces it. With three
// options, n = 3 reads options[2] and n = 4 gives DDD_NOT_FOUND.
uint16_t ddd_ReadOptionByIndex(bool full, bool useDefault, DDD_FILE* ddd, DDD_FILE* cdd,
                               const DDD_RECORD* item, uint16_t n, uint16_t* outType,
                               DDD_RECORD** out) {
    if (!out || !outType) return DDD_BAD;
    *out = nullptr;
    *outType = 0;
    const DDD_ITEM_RECORD* it = AsItem(item);
    if (!it) return DDD_BAD;
    if (useDefault)
        n = it->defaultOption;
    else if (n == 0)
        return DDD_BAD;
    // A zero can get here only as the item's default position, so it means that there is no
    // default and not a bad argument.
    if (n == 0 || n > it->options.size()) return DDD_NOT_FOUND;
    const uint16_t optionType = it->type == 3 ? 13 : 14;
    TRY(ddd_ReadRecord(full, ddd, cdd, optionType, it->options[n - 1], 0, out));
    *outType = optionType;
    return DDD_OK;
}

// With a value, an ID of type 3 or 4 leads to the matching option; without one, to the item record
// itself. For the keyed IDs from 0x8001 the value has already served as the key.
uint16_t ddd_QueryRecord(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t itemId,
                         const void* value, uint16_t* outType, DDD_RECORD** out) {
    if (!out || !outType) return DDD_BAD;
    *out = nullptr;
    *outType = 0;
    uint16_t key = 0, type = 0;
    MapSettingItemType(itemId, value, &key, &type);
    if (type == 1) {
        DDD_HEADER_RECORD* header = nullptr;
        // The header is read from `ddd` alone; `cdd` and `full` play no part.
        TRY(ddd_ReadHeaderRecord(ddd, &header));
        *out = header;
        *outType = 1;
        return DDD_OK;
    }
    if ((type == 3 || type == 4) && value) {
        DDD_RECORD* item = nullptr;
        // The item is read in full whatever the caller asked for; the caller's `full` goes to the
        // option read.
        TRY(ddd_ReadRecord(true, ddd, cdd, type, key, 0, &item));
        // The status is kept rather than passed to TRY, so the item is freed on failure too.
        const uint16_t status = ddd_FindOptionByValue(item, value, full, ddd, cdd, outType, out);
        ddd_FreeRecord(&item, DDD_OWN_TYPE);
        return status;
    }
    // `outType` is set here even when the read fails, so callers must go by the status.
    const uint16_t status = ddd_ReadRecord(full, ddd, cdd, type, key, 0, out);
    *outType = type;
    return status;
}

// For types 3 and 4, `n` picks an option of the item; for types 5, 6 and 10 it picks the record
// itself. Any other type, such as the header, gives DDD_NOT_FOUND.
uint16_t ddd_QueryRecordByIndex(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t itemId,
                                uint16_t n, uint16_t* outType, DDD_RECORD** out) {
    if (!out || !outType) return DDD_BAD;
    *out = nullptr;
    *outType = 0;
    if (n == 0) return DDD_BAD;
    uint16_t key = 0, type = 0;
    MapSettingItemType(itemId, nullptr, &key, &type);
    if (type == 3 || type == 4) {
        DDD_RECORD* item = nullptr;
        TRY(ddd_ReadRecord(true, ddd, cdd, type, key, 0, &item));
        const uint16_t status = ddd_ReadOptionByIndex(full, false, ddd, cdd, item, n, outType, out);
        ddd_FreeRecord(&item, DDD_OWN_TYPE);
        return status;
    }
    // These IDs take their key from a value, and none was passed above, so the key is 0 and goes
    // unused; `n` goes to ddd_OpenRecord instead.
    if (type == 5 || type == 6 || type == 10) {
        TRY(ddd_OpenRecord(full, ddd, cdd, type, n, out));
        *outType = type;
        return DDD_OK;
    }
    return DDD_NOT_FOUND;
}

// Walks the stored bytes of the item and then of its default option, without building either
// record. The skips below must therefore follow the stored field order exactly.
uint16_t ddd_ReadDefaultOptionValue(uint16_t itemId, DDD_FILE* ddd, DDD_FILE* cdd,
                                    std::vector<uint8_t>* data, uint16_t* kind) {
    if (!data || !kind) return DDD_BAD;
    data->clear();
    *kind = 0;
    uint16_t key = 0, type = 0;
    MapSettingItemType(itemId, nullptr, &key, &type);
    if (type != 3 && type != 4) return DDD_BAD;
    if (key == 0) return DDD_NOT_FOUND;
    if (!ddd || !ddd->view) return DDD_BAD;
    // The selector from ddd_LocateRecord tells which file holds the record. A null `cdd` is
    // therefore an error only when a record lies in it.
    auto fileOf = [&](uint16_t selector) -> DDD_FILE* {
        DDD_FILE* f = selector == DDD_SELECTOR_DDD ? ddd : cdd;
        return f && f->view ? f : nullptr;
    };
    uint16_t selector = 0;
    uint32_t offset = 0;
    TRY(ddd_LocateRecord(ddd, type, key, &selector, &offset));
    DDD_FILE* f = fileOf(selector);
    if (!f) return DDD_BAD;
    uint16_t h = 0, d = 0, c = 0, optionKey = 0;
    // In the item, 6 bytes are passed, then a length `h` and h + 1 bytes. Next come the default
    // position `d`, 6 more bytes, the option count `c` and the option keys.
    TRY(ddd_Seek(f, offset));
    TRY(ddd_Skip(f, 6));
    TRY(ddd_ReadU16(f, &h));
    TRY(ddd_Skip(f, h + 1u));
    TRY(ddd_ReadU16(f, &d));
    TRY(ddd_Skip(f, 6));
    TRY(ddd_ReadU16(f, &c));
    // Zero must be refused here, since d - 1 would wrap to a huge unsigned skip below.
    if (d == 0 || d > c) return DDD_BAD;
    // Keys are 2 bytes each: d = 3 skips 4 bytes and lands on the third key.
    TRY(ddd_Skip(f, 2u * (d - 1)));
    TRY(ddd_ReadU16(f, &optionKey));
    // The option may lie in the other file than its item, so selector and offset are replaced and
    // the file is chosen again.
    TRY(ddd_LocateRecord(ddd, type == 3 ? 13 : 14, optionKey, &selector, &offset));
    f = fileOf(selector);
    if (!f) return DDD_BAD;
    TRY(ddd_Seek(f, offset));
    TRY(ddd_Skip(f, 6));
    TRY(ddd_ReadU16(f, &h));
    // An option has 6 bytes after its `h` bytes, where the item has 1.
    TRY(ddd_Skip(f, h + 6u));
    // Two blocks, each led by its 32-bit length, stand before the value and are passed over.
    for (int i = 0; i < 2; ++i) {
        uint32_t length = 0;
        TRY(ddd_ReadU32(f, &length));
        TRY(ddd_Skip(f, length));
    }
    DDD_TYPED_VALUE value;
    TRY(ddd_ReadTypedValue(f, &value));
    *kind = value.kind;
    // `kind` is already set at this point, so an empty value still reports its kind.
    if (value.size == 0) return DDD_OK;
    try {
        if (value.kind == 6) {
            // c_str() guarantees the terminator that the extra unit copies: a text of one unit
            // gives 4 bytes.
            const auto* p = reinterpret_cast<const uint8_t*>(value.text.c_str());
            data->assign(p, p + (value.text.size() + 1) * 2);
        } else {
            *data = std::move(value.bytes);
        }
    } catch (const std::bad_alloc&) {
        return DDD_NO_MEMORY;
    }
    return DDD_OK;
}

// Reads the stored default first and then, for a few IDs, overwrites its leading bytes in place;
// `kind` and the length stay as read.
uint16_t ddd_GetRegionalItemDefault(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t itemId,
                                    std::vector<uint8_t>* data, uint16_t* kind) {
    const uint16_t status = ddd_ReadDefaultOptionValue(itemId, ddd, cdd, data, kind);
    // Returning on empty data also makes the write to the first byte further down valid.
    if (status != DDD_OK || data->empty()) return status;
    DeviceDatabaseServices* services = GetDeviceDatabaseServices();
    if (itemId == 8 || itemId == 1824 || itemId == 327) {
        // Bit 22 of the entry value becomes the 0 or 1 passed to the service: 0x00400000 gives 1.
        const uint32_t flags = ddd_ReadEntryValue(ddd, 26, 4, 0);
        const int regional = (flags >> 22) & 1;
        // The replacement is a 16-bit number stored low byte first, so at least two bytes must be
        // there; later bytes are kept.
        if (data->size() >= 2 && services && services->GetRegionalPaperDefault(regional) == 1) {
            const uint16_t letter = itemId == 327 ? 3 : 1;
            (*data)[0] = static_cast<uint8_t>(letter);
            (*data)[1] = 0;
        }
    } else if (itemId == 1804) {
        uint16_t lang = 0;
        // 0x411 is the Japanese language ID. Any other language sets the first byte to 1; with no
        // service or no language the stored default stands.
        if (services && services->GetResourceLangId(lang) && lang != 0x411) (*data)[0] = 1;
    }
    return status;
}

// Follows the data reference of an item or option to its type 18 record and hands the bytes to a
// new block, which the caller owns.
uint16_t ddd_ReadItemDataBlock(DDD_FILE* ddd, DDD_FILE* cdd, const DDD_RECORD* record,
                               DDD_DATA_BLOCK** out) {
    if (!out) return DDD_BAD;
    *out = nullptr;
    uint16_t ref = 0;
    if (const DDD_ITEM_RECORD* item = AsItem(record)) {
        ref = item->dataRef;
    } else if (record && (record->type == 13 || record->type == 14)) {
        ref = static_cast<const DDD_OPTION_RECORD*>(record)->dataRef;
    } else {
        return DDD_BAD;
    }
    // Reference 0 means that the record has no data. ddd_QueryItemDescription relies on this
    // status to tell that case from a real failure.
    if (ref == 0) return DDD_NOT_FOUND;
    DDD_RECORD* data = nullptr;
    TRY(ddd_ReadRecord(true, ddd, cdd, 18, ref, 0, &data));
    auto* block = new (std::nothrow) DDD_DATA_BLOCK;
    if (!block) {
        ddd_FreeRecord(&data, 18);
        return DDD_NO_MEMORY;
    }
    block->type = 522;
    // The bytes are moved out before the record is freed, and the size is taken from the block
    // because the record's vector has given them up.
    block->bytes = std::move(static_cast<DDD_DATA_RECORD*>(data)->data);
    block->size = static_cast<uint16_t>(block->bytes.size());
    ddd_FreeRecord(&data, 18);
    *out = block;
    return DDD_OK;
}

// Builds a description the caller owns: n = 0 describes the item's own record, a higher `n` the
// option or record at that position. The source record is freed on every path, so names and values
// are copied.
uint16_t ddd_QueryItemDescription(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t itemId, uint16_t n,
                                  DDD_ITEM_DESCRIPTION** out) {
    if (!out) return DDD_BAD;
    *out = nullptr;
    uint16_t type = 0;
    DDD_RECORD* record = nullptr;
    TRY(n > 0 ? ddd_QueryRecordByIndex(true, ddd, cdd, itemId, n, &type, &record)
              : ddd_QueryRecord(true, ddd, cdd, itemId, nullptr, &type, &record));
    uint16_t status = DDD_OK;
    auto* d = new (std::nothrow) DDD_ITEM_DESCRIPTION;
    if (!d) {
        ddd_FreeRecord(&record, DDD_OWN_TYPE);
        return DDD_NO_MEMORY;
    }
    d->type = 523;
    try {
        if (const DDD_STRING* name = ddd_GetRecordName(record)) {
            d->name = name->text;
            d->hasName = true;
        }
        switch (record->type) {
            // An item has no value of its own, only a name and perhaps a data block.
            case 3:
            case 4:
                break;
            case 5:
            case 6:
            case 10:
                // The record's key serves as the value, low byte first: key 0x0102 is stored as 02
                // 01. Kind 3 is compared as two bytes in ValueMatches, which fits.
                d->value = {static_cast<uint8_t>(record->key),
                            static_cast<uint8_t>(record->key >> 8)};
                d->valueKind = 3;
                break;
            case 13:
            case 14: {
                const DDD_TYPED_VALUE& v = static_cast<DDD_OPTION_RECORD*>(record)->value;
                d->valueKind = v.kind;
                if (v.size != 0) {
                    const auto* p = static_cast<const uint8_t*>(v.Data());
                    // Text is copied with its terminator, other kinds as their stored bytes.
                    d->value.assign(p,
                                    p + (v.kind == 6 ? (v.text.size() + 1) * 2 : v.bytes.size()));
                }
                break;
            }
            default:
                // Header records, among others, end here, and the description is deleted below.
                status = DDD_BAD;
                break;
        }
        // ddd_ReadItemDataBlock refuses other types with DDD_BAD, which would turn a good list or
        // paper description into a failure.
        if (status == DDD_OK &&
            (record->type == 3 || record->type == 4 || record->type == 13 || record->type == 14)) {
            DDD_DATA_BLOCK* block = nullptr;
            const uint16_t s = ddd_ReadItemDataBlock(ddd, cdd, record, &block);
            if (s == DDD_OK)
                d->data.reset(block);
            else if (s != DDD_NOT_FOUND)
                status = s;
        }
    } catch (const std::bad_alloc&) {
        status = DDD_NO_MEMORY;
    }
    ddd_FreeRecord(&record, DDD_OWN_TYPE);
    if (status != DDD_OK) {
        delete d;
        return status;
    }
    *out = d;
    return DDD_OK;
}

// ---- accessors ----

const DDD_PAIR* ddd_GetListRecordFirstPair(const DDD_RECORD* record) {
    const DDD_LIST_RECORD* r = AsList(record);
    return r ? &r->pairs.a : nullptr;
}
const DDD_PAIR* ddd_GetListRecordSecondPair(const DDD_RECORD* record) {
    const DDD_LIST_RECORD* r = AsList(record);
    return r ? &r->pairs.b : nullptr;
}

namespace {
// The member pointer selects which list to read, so both callers share the checks. `n` counts from
// 1: a zero is a bad argument, one past the end is DDD_NOT_FOUND.
uint16_t NthOf(const DDD_RECORD* record, const std::vector<uint16_t> DDD_LIST_RECORD::*list,
               uint16_t n, uint16_t* out) {
    const DDD_LIST_RECORD* r = AsList(record);
    if (!r || n == 0 || !out) return DDD_BAD;
    const std::vector<uint16_t>& v = r->*list;
    if (n > v.size()) return DDD_NOT_FOUND;
    *out = v[n - 1];
    return DDD_OK;
}
}  // namespace

uint16_t ddd_GetListRecordEntry(const DDD_RECORD* record, uint16_t n, uint16_t* out) {
    return NthOf(record, &DDD_LIST_RECORD::entries, n, out);
}
uint16_t ddd_GetListRecordValue(const DDD_RECORD* record, uint16_t n, uint16_t* out) {
    return NthOf(record, &DDD_LIST_RECORD::values, n, out);
}
uint16_t ddd_GetListRecordWord(const DDD_RECORD* record, uint16_t* out) {
    // Stricter than AsList: a type 6 record is refused here.
    if (!record || record->type != 5 || !out) return DDD_BAD;
    *out = static_cast<const DDD_LIST_RECORD*>(record)->word;
    return DDD_OK;
}
uint16_t ddd_GetListRecordByte(const DDD_RECORD* record, uint8_t* out) {
    const DDD_LIST_RECORD* r = AsList(record);
    // The byte is available only from level 512 up; lower levels count as a bad argument.
    if (!r || !out || r->level <= 511) return DDD_BAD;
    *out = r->byte;
    return DDD_OK;
}
const DDD_PAIR* ddd_GetPaperSizeBlock(const DDD_RECORD* record) {
    const DDD_PAPER_RECORD* r = AsPaper(record);
    return r ? &r->size.a : nullptr;
}
const DDD_PAIR* ddd_GetPaperSecondSizeBlock(const DDD_RECORD* record) {
    const DDD_PAPER_RECORD* r = AsPaper(record);
    return r ? &r->size.b : nullptr;
}
uint16_t ddd_GetPaperMarginBlocks(const DDD_RECORD* record, const DDD_PAIR** first,
                                  const DDD_PAIR** second) {
    const DDD_PAPER_RECORD* r = AsPaper(record);
    if (!r || !first || !second) return DDD_BAD;
    *first = &r->margin.a;
    *second = &r->margin.b;
    return DDD_OK;
}
const DDD_PAIR* ddd_GetPaperLowerBound(const DDD_RECORD* record) {
    const DDD_PAPER_RECORD* r = AsPaper(record);
    return r ? &r->bound.a : nullptr;
}
const DDD_PAIR* ddd_GetPaperSecondBoundBlock(const DDD_RECORD* record) {
    const DDD_PAPER_RECORD* r = AsPaper(record);
    return r ? &r->bound.b : nullptr;
}
// Returns 0 for a wrong record type too, so 0 alone does not show that the record is a paper.
uint16_t ddd_GetPaperWord(const DDD_RECORD* record) {
    const DDD_PAPER_RECORD* r = AsPaper(record);
    return r ? r->word1 : 0;
}
// Mind the argument order: the second block comes before the first. Like the list byte, these
// fields need level 512 or higher.
uint16_t ddd_GetPaperExtraBlocks(const DDD_RECORD* record, uint8_t* byte, const DDD_PAIR** second,
                                 const DDD_PAIR** first) {
    const DDD_PAPER_RECORD* r = AsPaper(record);
    if (!r || !byte || !second || !first || r->level <= 511) return DDD_BAD;
    *byte = r->extraByte;
    *second = &r->extra.b;
    *first = &r->extra.a;
    return DDD_OK;
}
uint16_t ddd_GetBinaryRecordEntry(const DDD_RECORD* record, uint16_t n, const DDD_STRING** out) {
    if (!record || record->type != 11 || n == 0 || !out) return DDD_BAD;
    const auto* r = static_cast<const DDD_FONT_RECORD*>(record);
    if (n > r->strings1.size()) return DDD_NOT_FOUND;
    *out = &r->strings1[n - 1];
    return DDD_OK;
}
// Size 0 covers both a wrong type and an empty record; ddd_GetBinaryRecordData returns null in the
// same cases.
uint32_t ddd_GetBinaryRecordSize(const DDD_RECORD* record) {
    if (!record || record->type != 11) return 0;
    return static_cast<uint32_t>(static_cast<const DDD_FONT_RECORD*>(record)->data.size());
}
const uint8_t* ddd_GetBinaryRecordData(const DDD_RECORD* record) {
    if (!record || record->type != 11) return nullptr;
    const auto& data = static_cast<const DDD_FONT_RECORD*>(record)->data;
    // data() of an empty vector need not be null, so the empty case is spelled out.
    return data.empty() ? nullptr : data.data();
}

namespace {
// Record types 11 and 22 both carry a typed value list, so the two getters below work on either.
const std::vector<DDD_TYPED_VALUE>* TypedValues(const DDD_RECORD* record) {
    if (!record) return nullptr;
    if (record->type == 11) return &static_cast<const DDD_FONT_RECORD*>(record)->values;
    if (record->type == 22) return &static_cast<const DDD_TYPE22_RECORD*>(record)->values;
    return nullptr;
}
}  // namespace

uint16_t ddd_GetTypedValueCount(const DDD_RECORD* record, uint16_t* out) {
    const auto* values = TypedValues(record);
    if (!values || !out) return DDD_BAD;
    *out = static_cast<uint16_t>(values->size());
    return DDD_OK;
}

// `n` runs from 1 to the count from ddd_GetTypedValueCount. `value` is not a copy made for the
// caller, so the record must outlive its use.
uint16_t ddd_GetTypedValueEntry(const DDD_RECORD* record, uint16_t n, uint16_t* size,
                                uint16_t* kind, const void** value) {
    const auto* values = TypedValues(record);
    if (!values || n == 0 || !size || !kind || !value) return DDD_BAD;
    if (n > values->size()) return DDD_NOT_FOUND;
    const DDD_TYPED_VALUE& v = (*values)[n - 1];
    *size = v.size;
    *kind = v.kind;
    *value = v.Data();
    return DDD_OK;
}
