// The device database of one printer as the render core holds it: the handle
// over the ".ddd" file and its ".cdd" companion, the spooler queries for
// printer and driver information, the printer-data blocks the render code
// reads, and the font substitution table (from printer data, else built from
// the database's font records). Blocks handed out are GlobalAlloc'ed: the
// caller frees them with GlobalFree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "render/devicedb/ddd_types.h"

// One value the database's customisation file gives for a setting item.
struct DDD_EMULATION_ROW {
    std::u16string item;  // the item name before the dot
    std::u16string key;   // "merge", "mode", "default" or "WindowsValue"
    std::u16string value;
};

struct DDD_FORM_LIST;

struct DDD_HANDLE {
    DDD_FILE* ddd = nullptr;  // the ".ddd" file
    DDD_FILE* cdd = nullptr;  // its ".cdd" companion
    // The special customisation files (null when none are switched on).
    std::vector<std::u16string>* specialFiles = nullptr;
    // The DEVMODE-emulation rows of the customisation file (null when none).
    std::vector<DDD_EMULATION_ROW>* emulation = nullptr;
    std::u16string formDbMode;  // "formdb.mode"
    // The forms held with the open database (customisation.h); null when none.
    DDD_FORM_LIST* forms = nullptr;
};

// Allocates the handle and its two empty file records; null when out of memory.
DDD_HANDLE* ddd_AllocHandle();
// Frees the records, the customisation data and the handle (null is ignored).
void ddd_FreeHandle(DDD_HANDLE* handle);
// Opens the printer's database pair and reads its customisation data; null
// when the driver has no ".ddd" file or the pair cannot be opened.
DDD_HANDLE* ddd_Open(HANDLE printer);
// Closes both files and frees the handle; 1 when both closed cleanly.
int ddd_Close(DDD_HANDLE* handle);

// The first dependent file of the driver whose extension is ".ddd" (without
// regard to case), as a new wide text; null when none.
WCHAR* FindDddFileName(HANDLE printer);
// The database header's device name as a new wide text; *status 0, or the
// mapped status (1 failure, 2 not found, 3 out of memory).
WCHAR* GetDatabaseDeviceName(DDD_HANDLE* handle, uint16_t* status);
// A database status as the render callers see it: 1 -> 1, 2 -> 2, 4 -> 3, else 1.
uint16_t MapDatabaseStatus(uint16_t status);

// GetPrinterW / GetPrinterDriverW into a new block of the size the first call
// reports (that call must fail with ERROR_INSUFFICIENT_BUFFER); null on failure.
BYTE* GetPrinterInfoAlloc(HANDLE printer, DWORD level);
BYTE* GetDriverInfoAlloc(HANDLE printer, DWORD level);

// Printer-data blocks: 0 font substitution table, 1 system TrueType font
// list, 2 printer data, 3 user setting information, 4 paper margin array.
// Without a buffer: *size = the stored size, 1 when it is not 0. With a
// buffer of at least that size the data is read; *size = the size read (0
// after a failed read). 1 on success, 0 otherwise.
int ReadPrinterDataBlock(HANDLE printer, int kind, BYTE* buffer, DWORD* size);

// The font substitution table: pairs of wide texts (device font name, then
// the font record's name), ended by an empty text. From printer data when it
// holds one, else built from the database. Null on failure.
BYTE* GetFontSubstitutionTable(HANDLE printer, DWORD* size = nullptr);

// Copies a value of a setting-item type out of its source: types 1, 4, 5,
// 10 32 bits, 2 and 3 16 bits, 8 one byte, 6 the text pointer itself. 1, or
// 0 for another type or a null argument.
int ConvertItemValueByType(uint16_t type, void* out, const void* source);

// A new block of newSize bytes holding the old block's first min(old, new)
// bytes; the old block is freed. Null (the old block kept) when out of memory.
BYTE* GrowBlock(BYTE* block, DWORD oldSize, DWORD newSize);
