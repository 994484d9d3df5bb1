// Fuzz target: a device database pair from arbitrary bytes (a 4-byte length
// of the ".ddd" part, the ".ddd" bytes, then the ".cdd" bytes), opened and
// walked by every record type, query and accessor.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_query.h"
#include "render/devicedb/ddd_seams.h"

namespace {

// Runs on records of any type and ignores the results, because the accessors themselves have to
// turn down a record that does not fit.
void Accessors(const DDD_RECORD* r) {
    uint16_t v = 0, size = 0, kind = 0;
    uint8_t b = 0;
    const void* value = nullptr;
    const DDD_PAIR *first = nullptr, *second = nullptr;
    const DDD_STRING* s = nullptr;
    ddd_GetRecordName(r);
    ddd_GetListRecordFirstPair(r);
    ddd_GetListRecordSecondPair(r);
    ddd_GetListRecordEntry(r, 1, &v);
    ddd_GetListRecordValue(r, 2, &v);
    ddd_GetListRecordWord(r, &v);
    ddd_GetListRecordByte(r, &b);
    ddd_GetPaperSizeBlock(r);
    ddd_GetPaperMarginBlocks(r, &first, &second);
    ddd_GetPaperExtraBlocks(r, &b, &second, &first);
    ddd_GetBinaryRecordEntry(r, 1, &s);
    ddd_GetBinaryRecordSize(r);
    uint16_t count = 0;
    // Entries count from 1, so the count is also the index of the last entry. With a count of 0
    // there is none to ask for.
    if (ddd_GetTypedValueCount(r, &count) == 0 && count > 0)
        ddd_GetTypedValueEntry(r, count, &size, &kind, &value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t split = 0;
    // Copied bytewise because the input need not be aligned for a 32-bit read.
    std::memcpy(&split, data, 4);
    const std::span<const uint8_t> rest(data + 4, size - 4);
    // Keeps the split between 0 and the number of bytes left, both included. With 10 bytes left,
    // 10 stays 10 and 11 becomes 0; adding 1 also avoids a division by zero when nothing follows
    // the length.
    split = static_cast<uint32_t>(split % (rest.size() + 1));
    DDD_FILE ddd, cdd;
    if (ddd_OpenBytes(rest.first(split), rest.subspan(split), &ddd, &cdd) != 0) return 0;
    static const uint16_t kTypes[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    for (uint16_t type : kTypes) {
        // A count taken from the input can be large, so at most 64 records per type are visited.
        const uint16_t n = std::min<uint16_t>(ddd_GetRecordCount(&ddd, type), 64);
        for (uint16_t i = 1; i <= n; ++i) {
            // The light read skips fields that the full read copies, so the two take different
            // paths through the same bytes.
            for (bool full : {false, true}) {
                DDD_RECORD* r = nullptr;
                if (ddd_OpenRecord(full, &ddd, &cdd, type, i, &r) != 0) continue;
                Accessors(r);
                // Types 3 and 4 are the items, the records that list options. The link sits in the
                // option, so the option is freed after the linked record was read.
                if (type == 3 || type == 4) {
                    uint16_t t = 0;
                    DDD_RECORD* option = nullptr;
                    if (ddd_ReadOptionByIndex(full, true, &ddd, &cdd, r, 0, &t, &option) == 0) {
                        DDD_RECORD* linked = nullptr;
                        if (ddd_ReadSubRecord(false, &ddd, &cdd, option, &t, &linked) == 0)
                            ddd_FreeRecord(&linked, DDD_OWN_TYPE);
                        ddd_FreeRecord(&option, DDD_OWN_TYPE);
                    }
                    // As UTF-16 on a little-endian machine these four bytes are one character and
                    // a terminator.
                    const uint32_t probe = 1;
                    if (ddd_FindOptionByValue(r, &probe, full, &ddd, &cdd, &t, &option) == 0)
                        ddd_FreeRecord(&option, DDD_OWN_TYPE);
                }
                ddd_FreeRecord(&r, DDD_OWN_TYPE);
            }
        }
    }
    static const uint16_t kItems[] = {1,    8,    274,    327,    1804,   1824,  4097,
                                      4100, 4101, 0x8001, 0x8002, 0x8003, 0x800B};
    for (uint16_t id : kItems) {
        std::vector<uint8_t> value;
        uint16_t kind = 0;
        ddd_GetRegionalItemDefault(&ddd, &cdd, id, &value, &kind);
        // 0 describes the item itself, 1 and 2 its first two options or records.
        for (uint16_t n : {0, 1, 2}) {
            DDD_ITEM_DESCRIPTION* d = nullptr;
            if (ddd_QueryItemDescription(&ddd, &cdd, id, n, &d) == 0) {
                DDD_RECORD* r = d;
                ddd_FreeRecord(&r, DDD_OWN_TYPE);
            }
        }
    }
    for (uint16_t key = 0; key < 42; ++key) {
        ddd_ReadEntryValue(&ddd, key, 4, 1);
        DDD_STRING s;
        ddd_ReadEntryString(&ddd, key, 0, &s);
        ddd_ReadEntryString(&cdd, key, 1, &s);
    }
    // Closing comes last because a type 20 record points into the file's bytes; the records read
    // above are already freed.
    ddd_CloseFiles(&ddd, &cdd);
    return 0;
}
