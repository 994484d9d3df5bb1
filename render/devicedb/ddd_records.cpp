// Record readers and free routines of the device database, one per type.
#include <new>
#include <type_traits>

#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_seams.h"

namespace {

// Number of coming NewRecord calls that must fail. It is a plain global shared by all reads, and
// the nested type 17 reads count too.
int g_failAllocations = 0;

// What one read needs. The body comes from `file`, which is either of the two, but both stay at
// hand because a body may refer to a type 17 record found through the index in `ddd`. `full` asks
// for the bulky parts as well.
struct ReadContext {
    bool full;
    DDD_FILE* ddd;
    DDD_FILE* cdd;
    DDD_FILE* file;  // the file the record is read from
};

template <typename R>
R* NewRecord(const ReadContext& c, uint16_t type) {
    // A simulated failure returns null just like a real one, so the caller handles both in the
    // same place.
    if (g_failAllocations > 0) {
        --g_failAllocations;
        return nullptr;
    }
    R* r = new (std::nothrow) R;
    if (!r) return nullptr;
    r->type = type;
    r->file = c.file;
    r->selector = c.file->selector;
    // The level is copied before the body is read, because the readers use it to decide which
    // fields are stored at all.
    r->level = c.file->level;
    return r;
}

// Leaves the enclosing function with the failing status, so that function must return a status and
// must hold nothing that needs releasing by hand. The do/while makes it one statement, which is
// what allows it under an unbraced if or for.
#define TRY(expr)                              \
    do {                                       \
        const uint16_t status_ = (expr);       \
        if (status_ != DDD_OK) return status_; \
    } while (0)

uint16_t U8(DDD_FILE* f, uint8_t* v) {
    return ddd_ReadU8(f, v);
}
uint16_t U16(DDD_FILE* f, uint16_t* v) {
    return ddd_ReadU16(f, v);
}
uint16_t I16(DDD_FILE* f, int16_t* v) {
    // Stored as 16 unsigned bits and reinterpreted as signed, so 0xFFFE is read as -2.
    uint16_t u = 0;
    TRY(ddd_ReadU16(f, &u));
    *v = static_cast<int16_t>(u);
    return DDD_OK;
}
uint16_t Str(DDD_FILE* f, DDD_STRING* s) {
    return ddd_ReadString(f, s);
}

// Takes at least 8 bytes: 2, 1 and 2 for the fields and 3 for the smallest typed value. The
// smallest sizes passed to List rest on this sum.
uint16_t Element517(DDD_FILE* f, DDD_ELEMENT_517* e) {
    TRY(U16(f, &e->a));
    TRY(U8(f, &e->b));
    TRY(U16(f, &e->c));
    TRY(ddd_ReadTypedValue(f, &e->value));
    e->hasValue = e->value.size != 0;
    return DDD_OK;
}
// One byte more than the element it contains, hence 9 as its smallest size.
uint16_t Element521(DDD_FILE* f, DDD_ELEMENT_521* e) {
    TRY(Element517(f, &e->head));
    return U8(f, &e->extra);
}
uint16_t Element518(DDD_FILE* f, DDD_ELEMENT_518* e) {
    TRY(U16(f, &e->a));
    TRY(U16(f, &e->b));
    return U16(f, &e->c);
}

// A list: u32 byte length (skipped), u16 count, elements. `minSize` is the
// smallest stored size of one element, so a count can be checked against
// the bytes before anything is allocated.
template <typename T, typename F>
uint16_t List(DDD_FILE* f, std::vector<T>* out, uint32_t minSize, F element) {
    out->clear();
    uint16_t count = 0;
    TRY(ddd_Skip(f, 4));
    TRY(U16(f, &count));
    if (count == 0) return DDD_OK;
    // With 100 elements of at least 9 bytes, 900 bytes must remain; if 500 do, the list is refused
    // before the resize. The subtraction is unsigned and relies on the position never being past
    // the size.
    if (static_cast<uint64_t>(count) * minSize > f->size - f->position) return DDD_BAD;
    out->resize(count);
    for (T& e : *out) {
        const uint16_t status = element(f, &e);
        if (status != DDD_OK) {
            // A list is either complete or empty; elements read before the failure are dropped.
            out->clear();
            return status;
        }
    }
    return DDD_OK;
}
uint16_t List515(DDD_FILE* f, std::vector<uint16_t>* out) {
    return List(f, out, 2, U16);
}
// Jumps by the stored byte length, which List ignores. That length must cover the 2-byte count and
// the elements, 8 for three 16-bit values, or a light read would end at another place than a full
// one.
uint16_t SkipList(DDD_FILE* f) {
    uint32_t length = 0;
    TRY(ddd_ReadU32(f, &length));
    return ddd_Skip(f, length);
}

uint16_t Bytes(DDD_FILE* f, std::vector<uint8_t>* out, uint32_t size) {
    // Compares with the bytes left instead of adding size to the position, since that sum could
    // overflow for a large stored size.
    if (size > f->size - f->position) return DDD_BAD;
    out->assign(f->bytes.data() + f->position, f->bytes.data() + f->position + size);
    f->position += size;
    return DDD_OK;
}

// Reads the type-17 record `key` into a pair block; the files' read positions
// are kept, since the referencing record is read on.
uint16_t ResolvePairs(const ReadContext& c, uint16_t key, DDD_PAIR_BLOCK* out) {
    // Both positions are saved because the type 17 record may lie in the very file being read, and
    // looking it up moves that file's position.
    const uint32_t dddAt = c.ddd->position;
    const uint32_t cddAt = c.cdd ? c.cdd->position : 0;
    DDD_RECORD* record = nullptr;
    // The nesting stops here: a type 17 body is four numbers and refers to no further record.
    const uint16_t status = ddd_ReadRecord(false, c.ddd, c.cdd, 17, key, 0, &record);
    // Restored before the status is checked, so the positions are right after a failure too.
    c.ddd->position = dddAt;
    if (c.cdd) c.cdd->position = cddAt;
    if (status != DDD_OK) return status;
    *out = static_cast<DDD_PAIR_RECORD*>(record)->pairs;
    ddd_FreeRecord(&record, 17);
    return DDD_OK;
}

// Key 0 gets no special treatment and goes to the lookup like any other, unlike the extra block in
// ReadPaper, where 0 means there is none.
uint16_t PairRef(const ReadContext& c, DDD_PAIR_BLOCK* out) {
    uint16_t key = 0;
    TRY(U16(c.file, &key));
    return ResolvePairs(c, key, out);
}

// The lengths are stored together ahead of the texts: for two strings the count, both lengths,
// then both bodies. They must therefore be collected before the first body can be read.
uint16_t StringArray(DDD_FILE* f, std::vector<DDD_STRING>* out) {
    uint16_t count = 0;
    TRY(U16(f, &count));
    if (static_cast<uint64_t>(count) * 2 > f->size - f->position) return DDD_BAD;
    std::vector<uint16_t> lengths(count);
    for (uint16_t& n : lengths) TRY(U16(f, &n));
    out->assign(count, DDD_STRING{});
    for (uint16_t i = 0; i < count; ++i) TRY(ddd_ReadStringBody(f, lengths[i], &(*out)[i]));
    return DDD_OK;
}

// ---- readers, one per record type; each reads the body after the key ----

uint16_t ReadItem(const ReadContext& c, DDD_ITEM_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(Str(f, &r->name));
    TRY(U8(f, &r->flags));
    TRY(U16(f, &r->defaultOption));
    TRY(U16(f, &r->word));
    // ddd_ReadRecord walks this layout by hand up to the option list, so a change to the fields
    // before it must be made there as well.
    TRY(List515(f, &r->options));
    TRY(List515(f, &r->list2));
    TRY(List515(f, &r->list3));
    TRY(U16(f, &r->dataRef));
    // Absent below level 1024. Reading it anyway would run into the bytes after the record.
    if (r->level >= 1024) TRY(Str(f, &r->name2));
    return DDD_OK;
}

uint16_t ReadList(const ReadContext& c, DDD_LIST_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(Str(f, &r->name));
    // The pairs are not stored here, just the key of a type 17 record. A reference that cannot be
    // resolved fails the whole list record.
    TRY(PairRef(c, &r->pairs));
    TRY(U16(f, &r->word));
    TRY(List515(f, &r->entries));
    TRY(List515(f, &r->values));
    if (r->level >= 512) TRY(U8(f, &r->byte));
    if (r->level >= 1024) TRY(Str(f, &r->name2));
    return DDD_OK;
}

uint16_t ReadType7(const ReadContext& c, DDD_TYPE7_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(Element517(f, &r->head));
    TRY(U16(f, &r->word));
    TRY(Str(f, &r->text));
    // 9 and 8 are the smallest stored sizes of the two element types. Too large a number would
    // refuse valid short lists, too small a one would weaken the check before allocation.
    TRY(List(f, &r->list1, 9, Element521));
    return List(f, &r->list2, 8, Element517);
}

uint16_t ReadType9(const ReadContext& c, DDD_TYPE9_RECORD* r) {
    TRY(List(c.file, &r->list, 9, Element521));
    return Element518(c.file, &r->tail);
}

uint16_t ReadPaper(const ReadContext& c, DDD_PAPER_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(Str(f, &r->name));
    TRY(U8(f, &r->flags));
    TRY(PairRef(c, &r->size));
    TRY(PairRef(c, &r->bound));
    TRY(PairRef(c, &r->margin));
    TRY(U16(f, &r->word1));
    TRY(U16(f, &r->word2));
    if (r->level >= 512) {
        uint16_t key = 0;
        TRY(U8(f, &r->extraByte));
        TRY(U16(f, &key));
        // 0 means there is no extra block, and r->extra then keeps its initial value.
        if (key != 0) TRY(ResolvePairs(c, key, &r->extra));
    }
    if (r->level >= 1280) TRY(U16(f, &r->word3));
    return DDD_OK;
}

uint16_t ReadFont(const ReadContext& c, DDD_FONT_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(Str(f, &r->name));
    TRY(Str(f, &r->name2));
    TRY(StringArray(f, &r->strings1));
    TRY(StringArray(f, &r->strings2));
    uint16_t skip = 0;
    TRY(U16(f, &skip));
    TRY(ddd_Skip(f, skip));
    // The size is kept even when the data is not read, so a light record can have a nonzero
    // dataSize and empty data.
    TRY(ddd_ReadU32(f, &r->dataSize));
    if (c.full) {
        TRY(Bytes(f, &r->data, r->dataSize));
    } else {
        // The data still has to be stepped over, because the word and the typed values are stored
        // behind it.
        TRY(ddd_Skip(f, r->dataSize));
    }
    TRY(U16(f, &r->word));
    if (r->level >= 1024) {
        uint16_t count = 0;
        TRY(U16(f, &count));
        // A typed value takes at least 3 bytes, so the count is checked against the bytes left
        // before the resize.
        if (static_cast<uint64_t>(count) * 3 > f->size - f->position) return DDD_BAD;
        r->values.resize(count);
        for (DDD_TYPED_VALUE& v : r->values) TRY(ddd_ReadTypedValue(f, &v));
    }
    return DDD_OK;
}

uint16_t ReadType12(const ReadContext& c, DDD_TYPE12_RECORD* r) {
    DDD_FILE* f = c.file;
    uint16_t skip = 0;
    TRY(U8(f, &r->kind));
    TRY(U16(f, &r->word1));
    TRY(U16(f, &r->word2));
    TRY(U16(f, &skip));
    TRY(ddd_Skip(f, skip));
    // A light read can stop here since the rest is needed only for the data. The kind is thus
    // checked in a full read alone, and a light one accepts other kinds.
    if (!c.full) return DDD_OK;
    uint32_t total = 0;
    TRY(ddd_ReadU32(f, &total));
    if (r->kind != 1 && r->kind != 2) return DDD_BAD;
    // The total includes 14 bytes that are skipped, so a total of 20 leaves 6 bytes of data.
    // Without this check a smaller total would wrap in the unsigned subtraction below.
    if (total < 14) return DDD_BAD;
    TRY(ddd_Skip(f, 14));
    return Bytes(f, &r->data, total - 14);
}

uint16_t ReadOption(const ReadContext& c, DDD_OPTION_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(Str(f, &r->name));
    TRY(U16(f, &r->linkedType));
    TRY(U16(f, &r->linkedKey));
    if (c.full) {
        TRY(U16(f, &r->word));
        TRY(List515(f, &r->list1));
        TRY(List515(f, &r->list2));
    } else {
        // These three skips mirror the three reads above. Both branches must end at the same byte,
        // since the value and the data reference follow and are wanted in either mode.
        TRY(ddd_Skip(f, 2));
        TRY(SkipList(f));
        TRY(SkipList(f));
    }
    TRY(ddd_ReadTypedValue(f, &r->value));
    return U16(f, &r->dataRef);
}

uint16_t ReadType15(const ReadContext& c, DDD_TYPE15_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(U16(f, &r->word));
    TRY(List(f, &r->list, 9, Element521));
    TRY(Str(f, &r->text1));
    TRY(Str(f, &r->text2));
    if (r->level >= 1280) TRY(U16(f, &r->word2));
    return DDD_OK;
}

uint16_t ReadType16(const ReadContext& c, DDD_TYPE16_RECORD* r) {
    DDD_FILE* f = c.file;
    uint16_t size = 0;
    TRY(List(f, &r->list, 9, Element521));
    TRY(U8(f, &r->b1));
    TRY(U8(f, &r->b2));
    TRY(U16(f, &size));
    return Bytes(f, &r->data, size);
}

uint16_t ReadPairs(const ReadContext& c, DDD_PAIR_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(I16(f, &r->pairs.a.first));
    TRY(I16(f, &r->pairs.a.second));
    TRY(I16(f, &r->pairs.b.first));
    return I16(f, &r->pairs.b.second);
}

uint16_t ReadData(const ReadContext& c, DDD_DATA_RECORD* r) {
    uint16_t size = 0;
    TRY(U16(c.file, &size));
    return Bytes(c.file, &r->data, size);
}

uint16_t ReadType19(const ReadContext& c, DDD_TYPE19_RECORD* r) {
    // Refused before any field is read: below level 512 this type is not accepted at all.
    if (r->level < 512) return DDD_BAD;
    TRY(Str(c.file, &r->name));
    TRY(U8(c.file, &r->flags));
    if (r->level >= 1024) TRY(Str(c.file, &r->name2));
    return DDD_OK;
}

uint16_t ReadTable(const ReadContext& c, DDD_TABLE_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(U16(f, &r->word));
    TRY(U8(f, &r->flags));
    TRY(U16(f, &r->factorA));
    TRY(ddd_Skip(f, 4));
    TRY(U16(f, &r->factorB));
    // The table is used in place: it must lie wholly inside the file copy.
    const uint32_t size = static_cast<uint32_t>(r->factorA) * r->factorB;
    // The product cannot overflow: 65535 times 65535 is 4294836225, which still fits in 32 bits.
    if (size > f->size - f->position) return DDD_BAD;
    // This points into the file's own bytes, so the record must not be used once the file is
    // closed or its bytes are replaced.
    r->table = f->bytes.data() + f->position;
    r->tableSize = size;
    f->position += size;
    return DDD_OK;
}

uint16_t ReadKeyedList(const ReadContext& c, DDD_KEYED_LIST_RECORD* r) {
    DDD_FILE* f = c.file;
    uint16_t count = 0;
    TRY(Str(f, &r->name));
    TRY(ddd_Skip(f, 4));
    TRY(U16(f, &count));
    // 2 bytes of key and at least 3 of typed value make 5 per entry.
    if (static_cast<uint64_t>(count) * 5 > f->size - f->position) return DDD_BAD;
    r->entries.resize(count);
    for (DDD_KEYED_VALUE& e : r->entries) {
        TRY(U16(f, &e.key));
        TRY(ddd_ReadTypedValue(f, &e.value));
    }
    return DDD_OK;
}

uint16_t ReadType22(const ReadContext& c, DDD_TYPE22_RECORD* r) {
    DDD_FILE* f = c.file;
    TRY(U16(f, &r->w1));
    TRY(U16(f, &r->w2));
    TRY(U8(f, &r->kind));
    TRY(U16(f, &r->size));
    TRY(U8(f, &r->b));
    TRY(U16(f, &r->w3));
    TRY(U16(f, &r->w4));
    // An empty string still stores its 2-byte length, hence 2 here and 3 for the typed values.
    TRY(List(f, &r->strings, 2, Str));
    return List(f, &r->values, 3, ddd_ReadTypedValue);
}

uint16_t ReadType23(const ReadContext& c, DDD_TYPE23_RECORD* r) {
    TRY(List(c.file, &r->list, 9, Element521));
    return List(c.file, &r->list2, 6, Element518);
}

uint16_t ReadType25(const ReadContext& c, DDD_TYPE25_RECORD* r) {
    if (r->level < 8192) return DDD_BAD;
    TRY(Str(c.file, &r->name));
    return Str(c.file, &r->name2);
}

// Common frame for the readers: it creates the record, reads the key, lets the reader fill in the
// body and hands the record over only when all of that worked. On failure the record is deleted
// and *out is left as it was.
template <typename R>
uint16_t Read(const ReadContext& c, uint16_t type, uint16_t (*reader)(const ReadContext&, R*),
              DDD_RECORD** out) {
    R* r = NewRecord<R>(c, type);
    if (!r) return DDD_NO_MEMORY;
    uint16_t status = DDD_OK;
    // The vectors in the records can throw when they grow. Catching here turns that into a status
    // and lets the raw pointer be deleted below.
    try {
        // 4 skipped bytes and the 2-byte key form the 6-byte head that ddd_ReadRecord also steps
        // over.
        status = ddd_Skip(c.file, 4);
        if (status == DDD_OK) status = ddd_ReadU16(c.file, &r->key);
        if (status == DDD_OK) status = reader(c, r);
    } catch (const std::bad_alloc&) {
        status = DDD_NO_MEMORY;
    } catch (const std::length_error&) {
        status = DDD_NO_MEMORY;
    }
    if (status != DDD_OK) {
        delete r;
        return status;
    }
    *out = r;
    return DDD_OK;
}

// Reads the record of `type` at the file's position.
uint16_t ReadBody(const ReadContext& c, uint16_t type, DDD_RECORD** out) {
    // Types that share a layout share a reader, and the record keeps the type it was asked for.
    // Types 1 and 2 have no reader here and end in the default case.
    switch (type) {
        case 3:
        case 4:
            return Read<DDD_ITEM_RECORD>(c, type, ReadItem, out);
        case 5:
        case 6:
            return Read<DDD_LIST_RECORD>(c, type, ReadList, out);
        case 7:
        case 8:
            return Read<DDD_TYPE7_RECORD>(c, type, ReadType7, out);
        case 9:
            return Read<DDD_TYPE9_RECORD>(c, type, ReadType9, out);
        case 10:
            return Read<DDD_PAPER_RECORD>(c, type, ReadPaper, out);
        case 11:
            return Read<DDD_FONT_RECORD>(c, type, ReadFont, out);
        case 12:
            return Read<DDD_TYPE12_RECORD>(c, type, ReadType12, out);
        case 13:
        case 14:
            return Read<DDD_OPTION_RECORD>(c, type, ReadOption, out);
        case 15:
            return Read<DDD_TYPE15_RECORD>(c, type, ReadType15, out);
        case 16:
            return Read<DDD_TYPE16_RECORD>(c, type, ReadType16, out);
        case 17:
            return Read<DDD_PAIR_RECORD>(c, type, ReadPairs, out);
        case 18:
            return Read<DDD_DATA_RECORD>(c, type, ReadData, out);
        case 19:
            return Read<DDD_TYPE19_RECORD>(c, type, ReadType19, out);
        case 20:
            return Read<DDD_TABLE_RECORD>(c, type, ReadTable, out);
        case 21:
        case 24:
            return Read<DDD_KEYED_LIST_RECORD>(c, type, ReadKeyedList, out);
        case 22:
            return Read<DDD_TYPE22_RECORD>(c, type, ReadType22, out);
        case 23:
            return Read<DDD_TYPE23_RECORD>(c, type, ReadType23, out);
        case 25:
            return Read<DDD_TYPE25_RECORD>(c, type, ReadType25, out);
        default:
            return DDD_BAD;
    }
}

DDD_FILE* FileOf(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t selector) {
    // Any selector other than DDD_SELECTOR_DDD means the second file. A file that is missing or
    // not open gives null, so `cdd` may be null as long as no record in it is wanted.
    DDD_FILE* f = selector == DDD_SELECTOR_DDD ? ddd : cdd;
    return f && f->view ? f : nullptr;
}

uint16_t ReadAt(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t type, uint16_t selector,
                uint32_t offset, DDD_RECORD** out) {
    DDD_FILE* file = FileOf(ddd, cdd, selector);
    if (!file) return DDD_BAD;
    TRY(ddd_Seek(file, offset));
    return ReadBody(ReadContext{full, ddd, cdd, file}, type, out);
}

}  // namespace

void ddd_FailRecordAllocations(int count) {
    // The count replaces what was left of an earlier one, and 0 turns the simulated failures off.
    g_failAllocations = count;
}

// Finds the record through the index in `ddd` and reads it from whichever file the index names. A
// subIndex above 0 on a type 3 or 4 item reads the option at that position instead, counted from
// 1; for other types it has no effect.
uint16_t ddd_ReadRecord(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t type, uint16_t key,
                        uint16_t subIndex, DDD_RECORD** out) {
    if (!out) return DDD_BAD;
    *out = nullptr;
    // *out is already null here, so a caller sees no stale pointer after any later failure.
    if (!ddd || !ddd->view) return DDD_BAD;
    uint16_t selector = 0;
    uint32_t offset = 0;
    TRY(ddd_LocateRecord(ddd, type, key, &selector, &offset));
    if (subIndex > 0 && (type == 3 || type == 4)) {
        DDD_FILE* itemFile = FileOf(ddd, cdd, selector);
        if (!itemFile) return DDD_BAD;
        uint16_t nameLength = 0, count = 0, optionKey = 0;
        TRY(ddd_Seek(itemFile, offset));
        TRY(ddd_Skip(itemFile, 6));
        TRY(ddd_ReadU16(itemFile, &nameLength));
        // The 9 bytes after the name are the flags (1), default option (2), word (2) and the byte
        // length of the option list (4). A 12-byte name thus skips 21 bytes and ends at the count.
        TRY(ddd_Skip(itemFile, nameLength + 9u));
        TRY(ddd_ReadU16(itemFile, &count));
        if (count < subIndex) return DDD_NOT_FOUND;
        // Each key takes 2 bytes, so position 3 skips the 4 bytes of the first two.
        TRY(ddd_Skip(itemFile, 2u * (subIndex - 1)));
        TRY(ddd_ReadU16(itemFile, &optionKey));
        // Options of type 3 items are type 13 and those of type 4 items type 14; the type changes
        // here because the read below uses it.
        type = type == 3 ? 13 : 14;
        TRY(ddd_LocateRecord(itemFile, type, optionKey, &selector, &offset));
    }
    // Type, selector and offset now describe the option if one was asked for, otherwise the record
    // itself.
    TRY(ReadAt(full, ddd, cdd, type, selector, offset, out));
    (*out)->selector = selector;
    return DDD_OK;
}

uint16_t ddd_ReadRecordForward(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t type, uint16_t key,
                               uint16_t subIndex, DDD_RECORD** out) {
    return ddd_ReadRecord(full, ddd, cdd, type, key, subIndex, out);
}

// Here n is the position of the record among those of its type, counted from 1, and not its key.
// This lets a caller walk a type without knowing any keys.
uint16_t ddd_OpenRecord(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t type, uint16_t n,
                        DDD_RECORD** out) {
    if (!out) return DDD_BAD;
    *out = nullptr;
    if (n == 0 || !ddd || !ddd->view) return DDD_BAD;
    uint16_t selector = 0;
    uint32_t offset = 0;
    TRY(ddd_LocateRecordByOrdinal(ddd, type, n, &selector, &offset));
    TRY(ReadAt(full, ddd, cdd, type, selector, offset, out));
    (*out)->selector = selector;
    return DDD_OK;
}

uint16_t ddd_ReadSubRecord(bool full, DDD_FILE* ddd, DDD_FILE* cdd, const DDD_RECORD* option,
                           uint16_t* outType, DDD_RECORD** out) {
    // On this refusal neither outType nor *out is touched, so the caller should initialise both.
    if (!option || !outType || !out || (option->type != 13 && option->type != 14)) return DDD_BAD;
    const auto* o = static_cast<const DDD_OPTION_RECORD*>(option);
    *outType = o->linkedType;
    // outType is set before the read, so it holds the linked type even when the linked record
    // cannot be read.
    return ddd_ReadRecord(full, ddd, cdd, o->linkedType, o->linkedKey, 0, out);
}

// The result points into the record and ends with it. Null can mean a null record, a type not
// listed here or a name that is not present.
const DDD_STRING* ddd_GetRecordName(const DDD_RECORD* record) {
    if (!record) return nullptr;
    const DDD_STRING* name = nullptr;
    switch (record->type) {
        case 3:
        case 4:
            name = &static_cast<const DDD_ITEM_RECORD*>(record)->name;
            break;
        case 5:
        case 6:
            name = &static_cast<const DDD_LIST_RECORD*>(record)->name;
            break;
        case 10:
            name = &static_cast<const DDD_PAPER_RECORD*>(record)->name;
            break;
        case 11:
            name = &static_cast<const DDD_FONT_RECORD*>(record)->name;
            break;
        case 13:
        case 14:
            name = &static_cast<const DDD_OPTION_RECORD*>(record)->name;
            break;
        default:
            return nullptr;
    }
    return name->present ? name : nullptr;
}

namespace {

// The routine of a type frees records of its own group of types only.
int FreeGroup(uint16_t type) {
    // Types with the same record structure form a group, named by its lowest type: 4 gives 3, and
    // 14 gives 13. Other types stand alone.
    switch (type) {
        case 3:
        case 4:
            return 3;
        case 5:
        case 6:
            return 5;
        case 7:
        case 8:
            return 7;
        case 13:
        case 14:
            return 13;
        default:
            return type;
    }
}

bool HasFreeRoutine(uint16_t type) {
    // Besides the file's types 1 to 25 there are three more numbers that can be freed, among them
    // 523, the type of item descriptions.
    return (type >= 1 && type <= 25) || type == 517 || type == 522 || type == 523;
}

}  // namespace

uint16_t ddd_FreeRecord(DDD_RECORD** record, uint16_t type) {
    if (!record || !*record) return DDD_BAD;
    DDD_RECORD* r = *record;
    if (type == DDD_OWN_TYPE) type = r->type;
    // Freeing a type 4 record as type 3 works, while freeing it as type 5 is refused and leaves
    // the record alive. A type without a routine, such as 600, skips this comparison and the
    // record is deleted.
    if (HasFreeRoutine(type) && FreeGroup(type) != FreeGroup(r->type)) return DDD_BAD;
    // Deleted through the base type, so DDD_RECORD needs a virtual destructor for the vectors in
    // the derived records to be released. The caller's pointer is then nulled, and a second call
    // returns DDD_BAD.
    delete r;
    *record = nullptr;
    return DDD_OK;
}
