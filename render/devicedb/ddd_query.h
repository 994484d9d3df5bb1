// Queries of the device database by render setting item ID: an item's record
// and its options, an option matched by value, the default option's value
// (also with the regional rules), a compact item description, and accessors
// that read single fields out of the records the queries return.
#pragma once

#include <cstdint>
#include <vector>

#include "render/devicedb/ddd_types.h"

// Maps a setting item ID to a record type and key; always 1. `value` is the
// 16-bit key of the ID kinds 0x8001-0x800B (0 without one).
int MapSettingItemType(uint16_t itemId, const void* value, uint16_t* key, uint16_t* type);

// Type 1 (IDs 1 and 259) answers the ".ddd" header record, whose second name
// is the answer. Types 3/4 with a value: the option matching it (13/14).
uint16_t ddd_QueryRecord(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t itemId,
                         const void* value, uint16_t* outType, DDD_RECORD** out);
uint16_t ddd_QueryRecordByIndex(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t itemId,
                                uint16_t n, uint16_t* outType, DDD_RECORD** out);
uint16_t ddd_ReadOptionByIndex(bool full, bool useDefault, DDD_FILE* ddd, DDD_FILE* cdd,
                               const DDD_RECORD* item, uint16_t n, uint16_t* outType,
                               DDD_RECORD** out);
uint16_t ddd_FindOptionByValue(const DDD_RECORD* item, const void* value, bool full, DDD_FILE* ddd,
                               DDD_FILE* cdd, uint16_t* outType, DDD_RECORD** out);

// The default option's value read straight from the files: kinds 1, 6 and 10
// decoded (6 as UTF-16 with its terminator), others the stored bytes. A value
// of size 0 gives status 0 and an empty block.
uint16_t ddd_ReadDefaultOptionValue(uint16_t itemId, DDD_FILE* ddd, DDD_FILE* cdd,
                                    std::vector<uint8_t>* data, uint16_t* kind);
uint16_t ddd_GetRegionalItemDefault(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t itemId,
                                    std::vector<uint8_t>* data, uint16_t* kind);
uint16_t ddd_QueryItemDescription(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t itemId, uint16_t n,
                                  DDD_ITEM_DESCRIPTION** out);
uint16_t ddd_ReadItemDataBlock(DDD_FILE* ddd, DDD_FILE* cdd, const DDD_RECORD* record,
                               DDD_DATA_BLOCK** out);

// Accessors (no reading); each tests the record type first.
const DDD_PAIR* ddd_GetListRecordFirstPair(const DDD_RECORD* record);
const DDD_PAIR* ddd_GetListRecordSecondPair(const DDD_RECORD* record);
uint16_t ddd_GetListRecordEntry(const DDD_RECORD* record, uint16_t n, uint16_t* out);
uint16_t ddd_GetListRecordValue(const DDD_RECORD* record, uint16_t n, uint16_t* out);
uint16_t ddd_GetListRecordWord(const DDD_RECORD* record, uint16_t* out);
uint16_t ddd_GetListRecordByte(const DDD_RECORD* record, uint8_t* out);
const DDD_PAIR* ddd_GetPaperSizeBlock(const DDD_RECORD* record);
const DDD_PAIR* ddd_GetPaperSecondSizeBlock(const DDD_RECORD* record);
uint16_t ddd_GetPaperMarginBlocks(const DDD_RECORD* record, const DDD_PAIR** first,
                                  const DDD_PAIR** second);
const DDD_PAIR* ddd_GetPaperLowerBound(const DDD_RECORD* record);
const DDD_PAIR* ddd_GetPaperSecondBoundBlock(const DDD_RECORD* record);
uint16_t ddd_GetPaperWord(const DDD_RECORD* record);
uint16_t ddd_GetPaperExtraBlocks(const DDD_RECORD* record, uint8_t* byte, const DDD_PAIR** second,
                                 const DDD_PAIR** first);
uint16_t ddd_GetBinaryRecordEntry(const DDD_RECORD* record, uint16_t n, const DDD_STRING** out);
uint32_t ddd_GetBinaryRecordSize(const DDD_RECORD* record);
const uint8_t* ddd_GetBinaryRecordData(const DDD_RECORD* record);
uint16_t ddd_GetTypedValueCount(const DDD_RECORD* record, uint16_t* out);
uint16_t ddd_GetTypedValueEntry(const DDD_RECORD* record, uint16_t n, uint16_t* size,
                                uint16_t* kind, const void** value);
