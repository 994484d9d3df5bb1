// The device database files of a printer model: opening the ".ddd" file with
// its ".cdd" companion, the entry area, locating and reading records by type
// and key, and freeing them. Every count, offset and size read from a file is
// checked against the file's bytes first; a bad file gives status 1.
#pragma once

#include <cstdint>

#include "render/devicedb/ddd_types.h"

uint16_t ddd_OpenFiles(const WCHAR* path, DDD_FILE* ddd, DDD_FILE* cdd);
uint16_t ddd_CloseFiles(DDD_FILE* ddd, DDD_FILE* cdd);
uint16_t ddd_CloseFile(DDD_FILE* file);

// "label:major.minor.build" -> the three numbers.
uint16_t ddd_ParseVersionText(const char* text, size_t length, uint16_t* major, uint16_t* minor,
                              uint16_t* build);
uint16_t ddd_ReadHeaderRecord(DDD_FILE* file, DDD_HEADER_RECORD** out);

uint16_t ddd_ReadEntry(DDD_FILE* file, uint16_t key, uint16_t size, uint16_t index, void* out);
uint32_t ddd_ReadEntryValue(DDD_FILE* file, uint16_t key, uint16_t size, uint16_t index);
// A new wide string (null on failure) of element `index` of a text entry.
uint16_t ddd_ReadEntryString(DDD_FILE* file, uint16_t key, uint16_t index, DDD_STRING* out);
uint16_t ddd_GetEntryString(DDD_FILE* file, uint16_t key, uint16_t index, DDD_STRING* out);

uint16_t ddd_GetRecordCount(DDD_FILE* file, uint16_t type);
uint16_t ddd_ReadRecord(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t type, uint16_t key,
                        uint16_t subIndex, DDD_RECORD** out);
uint16_t ddd_ReadRecordForward(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t type, uint16_t key,
                               uint16_t subIndex, DDD_RECORD** out);
uint16_t ddd_OpenRecord(bool full, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t type, uint16_t n,
                        DDD_RECORD** out);
uint16_t ddd_ReadSubRecord(bool full, DDD_FILE* ddd, DDD_FILE* cdd, const DDD_RECORD* option,
                           uint16_t* outType, DDD_RECORD** out);
const DDD_STRING* ddd_GetRecordName(const DDD_RECORD* record);
uint16_t ddd_FreeRecord(DDD_RECORD** record, uint16_t type);

// Reads one string value at the file's position (used by the queries too).
uint16_t ddd_ReadString(DDD_FILE* file, DDD_STRING* out);
// The body of a string value whose length was stored elsewhere.
uint16_t ddd_ReadStringBody(DDD_FILE* file, uint16_t length, DDD_STRING* out);
uint16_t ddd_ReadTypedValue(DDD_FILE* file, DDD_TYPED_VALUE* out);

// Positioning inside one file, for the queries that walk raw bytes.
uint16_t ddd_LocateRecord(DDD_FILE* file, uint16_t type, uint16_t key, uint16_t* selector,
                          uint32_t* offset);
uint16_t ddd_LocateRecordByOrdinal(DDD_FILE* file, uint16_t type, uint16_t n, uint16_t* selector,
                                   uint32_t* offset);
uint16_t ddd_Seek(DDD_FILE* file, uint32_t offset);
uint16_t ddd_Skip(DDD_FILE* file, uint32_t count);
uint16_t ddd_ReadU8(DDD_FILE* file, uint8_t* out);
uint16_t ddd_ReadU16(DDD_FILE* file, uint16_t* out);
uint16_t ddd_ReadU32(DDD_FILE* file, uint32_t* out);
uint16_t ddd_ReadBytes(DDD_FILE* file, void* out, uint32_t count);
