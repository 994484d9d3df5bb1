/*
 * Opens a printer's device database, holds its customisation settings next to it, and hands out
 * spooler data and font tables. ddd_Open finds the path, opens the pair into a fresh handle and
 * then reads the ".cfg" file; ddd_Close closes the pair and frees the handle even when closing
 * reports an error. GetFontSubstitutionTable asks ReadPrinterDataBlock first and opens a database
 * handle of its own only when no non-zero stored size is found. Blocks returned to callers come
 * from NewBlock, so they start zeroed.
 */
#include "render/devicedb/ddd_handle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/winspool.h"
#include "render/devicedb/customisation.h"
#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_locate.h"
#include "render/devicedb/ddd_services.h"

namespace {

// GPTR gives fixed, zero-filled memory. NewText relies on the zeros for its terminator, and
// GrowBlock for the bytes past the old contents.
BYTE* NewBlock(size_t bytes) {
    return static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
}

WCHAR* NewText(std::u16string_view text) {
    auto* block = reinterpret_cast<WCHAR*>(NewBlock((text.size() + 1) * sizeof(WCHAR)));
    if (block) std::copy(text.begin(), text.end(), block);
    return block;
}

// The section's "key=value" lines.
std::vector<std::pair<std::u16string, std::u16string>> ReadSection(const std::u16string& file,
                                                                   const char16_t* section) {
    std::vector<WCHAR> buffer(8192);
    DWORD n = 0;
    for (;;) {
        n = GetPrivateProfileSectionW(section, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      file.c_str());
        // A section that does not fit is cut and reported as the buffer size minus 2, so a smaller
        // count means it is complete. The buffer doubles from 8192 up to 1048576 characters; at
        // that size whatever was read is used.
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 20)) break;
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    // The lines lie one after another, each with its own terminator: "a=1" and "b=2" give n = 8,
    // and at runs 0, 4, 8.
    for (size_t at = 0; at < n && buffer[at] != 0;) {
        const std::u16string_view line = qz::WView(buffer.data() + at);
        at += line.size() + 1;
        // Splits at the first '=', so a value may itself contain '='. Lines without one are
        // dropped.
        const size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos) continue;
        lines.emplace_back(std::u16string(line.substr(0, equals)),
                           std::u16string(line.substr(equals + 1)));
    }
    return lines;
}

// The customisation file is the database's companion name with the
// extension ".cfg", in the plug-in's folder (the folder of the database when
// no folder is known).
void ReadCustomisation(DDD_HANDLE* handle, const std::u16string& databasePath) {
    const std::u16string& name = handle->ddd->fileName;
    const size_t dot = name.rfind(u'.');
    if (name.empty() || dot == std::u16string::npos) return;
    std::u16string folder;
    DeviceDatabaseServices* services = GetDeviceDatabaseServices();
    // The fallback keeps the trailing backslash of the database path. The folder is joined to the
    // file name without a separator, so it has to end in one.
    if (!services || !services->GetModuleDirectory(folder) || folder.empty())
        folder = databasePath.substr(0, databasePath.rfind(u'\\') + 1);
    const std::u16string file = folder + name.substr(0, dot) + u".cfg";

    static constexpr std::u16string_view kKeys[] = {u"merge", u"mode", u"default", u"WindowsValue"};
    std::vector<DDD_EMULATION_ROW> rows;
    for (auto& [key, value] : ReadSection(file, u"DME,1")) {
        // "collate.merge=0x2" becomes item "collate", key "merge", value "0x2". A key with no dot,
        // or with nothing before it, is skipped.
        const size_t dotAt = key.find(u'.');
        if (dotAt == std::u16string::npos || dotAt == 0) continue;
        const std::u16string item = key.substr(0, dotAt);
        const std::u16string which = key.substr(dotAt + 1);
        // "formdb" entries never become emulation rows: its mode goes to the handle, and its other
        // keys are ignored.
        if (qz::EqualsNoCase(item, u"formdb")) {
            if (qz::EqualsNoCase(which, u"mode")) handle->formDbMode = value;
            continue;
        }
        // The match ignores case but the row keeps the spelling of the file, so code that looks up
        // a row's key has to allow for "MERGE" as well as "merge".
        if (std::any_of(std::begin(kKeys), std::end(kKeys),
                        [&](std::u16string_view k) { return qz::EqualsNoCase(k, which); }))
            rows.push_back({item, which, value});
    }
    // The pointer stays null both when there are no rows and when the allocation fails, so null
    // does not tell the two apart.
    if (!rows.empty())
        handle->emulation = new (std::nothrow) std::vector<DDD_EMULATION_ROW>(std::move(rows));

    const auto special = ReadSection(file, u"Special1");
    // The switch value must be exactly "1"; a missing line or another value leaves specialFiles
    // null.
    const bool on = std::any_of(special.begin(), special.end(), [](const auto& line) {
        return qz::EqualsNoCase(line.first, u"USE_SPECIAL1") && line.second == u"1";
    });
    if (!on) return;
    std::vector<std::u16string> files;
    for (const auto& [key, value] : special)
        if (!qz::EqualsNoCase(key, u"USE_SPECIAL1") && !value.empty()) files.push_back(value);
    if (!files.empty())
        handle->specialFiles = new (std::nothrow) std::vector<std::u16string>(std::move(files));
}

struct BlockNames {
    const char16_t* size;
    const char16_t* data;
};
// Indexed by the kind argument of ReadPrinterDataBlock, so the order is part of its contract;
// GetFontSubstitutionTable depends on entry 0.
constexpr BlockNames kBlocks[] = {
    {u"FontSubTableSize", u"FontSubTable"},         {u"SysTTFontListSize", u"SysTTFontList"},
    {u"PrinterDataSize", u"PrinterData"},           {u"UserSettingInfoSize", u"UserSettingInfo"},
    {u"PaperMarginArraySize", u"PaperMarginArray"},
};

}  // namespace

DDD_HANDLE* ddd_AllocHandle() {
    auto* handle = new (std::nothrow) DDD_HANDLE;
    if (!handle) return nullptr;
    handle->ddd = new (std::nothrow) DDD_FILE;
    handle->cdd = new (std::nothrow) DDD_FILE;
    // Either allocation may have failed alone; ddd_FreeHandle copes because deleting a null
    // pointer does nothing.
    if (!handle->ddd || !handle->cdd) {
        ddd_FreeHandle(handle);
        return nullptr;
    }
    return handle;
}

// Releases memory without calling ddd_CloseFiles, so an opened handle goes through ddd_Close
// instead. The handle's header only forward-declares DDD_FORM_LIST; its full definition must be
// visible here for delete to run its destructor.
void ddd_FreeHandle(DDD_HANDLE* handle) {
    if (!handle) return;
    delete handle->ddd;
    delete handle->cdd;
    delete handle->specialFiles;
    delete handle->emulation;
    delete handle->forms;
    delete handle;
}

DDD_HANDLE* ddd_Open(HANDLE printer) {
    DDD_HANDLE* handle = ddd_AllocHandle();
    if (!handle) return nullptr;
    const std::u16string path = FindDeviceDatabasePath(printer);
    if (path.empty() || ddd_OpenFiles(path.c_str(), handle->ddd, handle->cdd) != DDD_OK) {
        ddd_FreeHandle(handle);
        return nullptr;
    }
    // Has to follow the open, since it works from handle->ddd->fileName. It reports nothing back:
    // a database without a ".cfg" still opens.
    ReadCustomisation(handle, path);
    return handle;
}

int ddd_Close(DDD_HANDLE* handle) {
    if (!handle) return 0;
    const uint16_t status = ddd_CloseFiles(handle->ddd, handle->cdd);
    ddd_FreeHandle(handle);
    return status == DDD_OK ? 1 : 0;
}

WCHAR* FindDddFileName(HANDLE printer) {
    const std::u16string path = FindDeviceDatabasePath(printer);
    return path.empty() ? nullptr : NewText(path);
}

// Meant for failures only: DDD_OK would also fall into the default and come out as 1, so callers
// test for success first.
uint16_t MapDatabaseStatus(uint16_t status) {
    switch (status) {
        case DDD_NOT_FOUND:
            return 2;
        case DDD_NO_MEMORY:
            return 3;
        default:
            return 1;
    }
}

WCHAR* GetDatabaseDeviceName(DDD_HANDLE* handle, uint16_t* status) {
    uint16_t local = 0;
    // Points a null status at a local so that the later writes need no checks.
    if (!status) status = &local;
    if (!handle || !handle->ddd) {
        *status = 1;
        return nullptr;
    }
    DDD_HEADER_RECORD* header = nullptr;
    const uint16_t read = ddd_ReadHeaderRecord(handle->ddd, &header);
    if (read != DDD_OK) {
        *status = MapDatabaseStatus(read);
        return nullptr;
    }
    // The name is copied before the record that holds it is freed.
    WCHAR* name = NewText(header->firstName);
    DDD_RECORD* record = header;
    ddd_FreeRecord(&record, 1);
    *status = name ? 0 : 3;
    return name;
}

namespace {

// Runs a spooler query twice, first for the size and then for the data. A first call that
// succeeds, or fails for another reason than a short buffer, counts as failure. If the data
// outgrows the block between the calls, the second call fails and the block is released.
template <typename Call>
BYTE* QueryAlloc(Call call) {
    DWORD needed = 0;
    if (call(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return nullptr;
    BYTE* block = NewBlock(needed);
    if (!block) return nullptr;
    if (!call(block, needed, &needed)) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

}  // namespace

// The texts that the returned structure points to lie in the same block, so one GlobalFree
// releases them all and the pointers end with it.
BYTE* GetPrinterInfoAlloc(HANDLE printer, DWORD level) {
    return QueryAlloc([&](BYTE* buffer, DWORD size, DWORD* needed) {
        return GetPrinterW(printer, level, buffer, size, needed);
    });
}

BYTE* GetDriverInfoAlloc(HANDLE printer, DWORD level) {
    return QueryAlloc([&](BYTE* buffer, DWORD size, DWORD* needed) {
        // A null environment asks for the driver of the caller's own platform.
        return GetPrinterDriverW(printer, nullptr, level, buffer, size, needed);
    });
}

// With a buffer, *size is the capacity on entry and the byte count on return, so it must be set
// again before each call. An invalid kind returns 0 and leaves *size as it was.
int ReadPrinterDataBlock(HANDLE printer, int kind, BYTE* buffer, DWORD* size) {
    if (!size || kind < 0 || kind >= static_cast<int>(std::size(kBlocks))) return 0;
    const BlockNames& names = kBlocks[kind];
    DWORD stored = 0, type = 0, needed = 0;
    // GetPrinterDataW takes a writable name pointer, hence the copy of the constant.
    std::u16string sizeName(names.size);
    if (GetPrinterDataW(printer, sizeName.data(), &type, reinterpret_cast<BYTE*>(&stored),
                        sizeof(stored), &needed) != ERROR_SUCCESS ||
        needed != sizeof(stored)) {
        *size = 0;
        return 0;
    }
    if (!buffer) {
        *size = stored;
        return stored != 0 ? 1 : 0;
    }
    if (stored == 0 || *size < stored) {
        *size = 0;
        return 0;
    }
    std::u16string dataName(names.data);
    needed = 0;
    // The limit passed is the stored size, not the buffer's capacity. With a stored size of 4 and
    // a data value of 6 bytes the read fails, even if the buffer holds 8.
    if (GetPrinterDataW(printer, dataName.data(), &type, buffer, stored, &needed) !=
        ERROR_SUCCESS) {
        *size = 0;
        return 0;
    }
    *size = needed;
    return 1;
}

namespace {

constexpr DWORD kFirstTableSize = 1279;
constexpr DWORD kTableGrowth = 1280;

// Appends one wide text with its terminator, growing the block as needed.
bool AppendText(BYTE** block, DWORD* capacity, DWORD* used, std::u16string_view text) {
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    // "Gothic" takes 14 bytes with its terminator; at 1270 used that makes 1284, so a capacity of
    // 1279 grows to 2559. A long text may need several rounds.
    while (*used + bytes > *capacity) {
        BYTE* grown = GrowBlock(*block, *capacity, *capacity + kTableGrowth);
        // GrowBlock leaves the old block alive on failure and *block still points to it, so the
        // caller can free it.
        if (!grown) return false;
        *block = grown;
        *capacity += kTableGrowth;
    }
    std::memcpy(*block + *used, text.data(), text.size() * sizeof(WCHAR));
    std::memset(*block + *used + text.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
    *used += bytes;
    return true;
}

BYTE* BuildTableFromDatabase(HANDLE printer, DWORD* size) {
    DDD_HANDLE* handle = ddd_Open(printer);
    if (!handle) return nullptr;
    DWORD capacity = kFirstTableSize, used = 0;
    BYTE* block = NewBlock(capacity);
    bool ok = block != nullptr;
    // Font records (type 11) are numbered from 1 without gaps as far as this loop is concerned:
    // the first number not found ends it.
    for (uint16_t n = 1; ok; ++n) {
        DDD_RECORD* record = nullptr;
        const uint16_t status = ddd_OpenRecord(false, handle->ddd, handle->cdd, 11, n, &record);
        if (status == DDD_NOT_FOUND) break;  // no further font record
        if (status != DDD_OK) {
            ok = false;
            break;
        }
        const auto* font = static_cast<const DDD_FONT_RECORD*>(record);
        for (const DDD_STRING& sub : font->strings1) {
            if (!AppendText(&block, &capacity, &used, sub.text) ||
                !AppendText(&block, &capacity, &used, font->name.text)) {
                ok = false;
                // Leaves only the inner loop, so the record is still freed below; the false ok
                // then ends the outer one.
                break;
            }
        }
        ddd_FreeRecord(&record, 11);
        // Without this stop the 16-bit counter would wrap to 0 and the loop would start over.
        if (n == 0xFFFF) break;
    }
    // Added even when there were no font records, which makes the smallest table 2 bytes long.
    if (ok) ok = AppendText(&block, &capacity, &used, u"");
    ddd_Close(handle);
    if (!ok) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    if (size) *size = used;
    return block;
}

}  // namespace

BYTE* GetFontSubstitutionTable(HANDLE printer, DWORD* size) {
    DWORD stored = 0;
    // A non-zero stored size commits to printer data: if the read then fails the result is null,
    // with no fall back to the database.
    if (ReadPrinterDataBlock(printer, 0, nullptr, &stored) && stored != 0) {
        BYTE* block = NewBlock(stored);
        if (!block) return nullptr;
        DWORD got = stored;
        if (!ReadPrinterDataBlock(printer, 0, block, &got)) {
            GlobalFree(block);
            return nullptr;
        }
        if (size) *size = got;
        return block;
    }
    return BuildTableFromDatabase(printer, size);
}

// Writes only as many bytes as the type has and leaves the rest of out alone, so a caller reading
// a wider variable clears it first. For type 6 out needs room for a pointer, and the source text
// must outlive its use.
int ConvertItemValueByType(uint16_t type, void* out, const void* source) {
    if (!out || !source) return 0;
    switch (type) {
        case 1:
        case 4:
        case 5:
        case 10:
            std::memcpy(out, source, 4);
            return 1;
        case 2:
        case 3:
            std::memcpy(out, source, 2);
            return 1;
        case 8:
            std::memcpy(out, source, 1);
            return 1;
        case 6:
            std::memcpy(out, &source, sizeof(source));
            return 1;
        default:
            return 0;
    }
}

// The old pointer is dead after success, also when shrinking. A null block is accepted and simply
// yields a zeroed one.
BYTE* GrowBlock(BYTE* block, DWORD oldSize, DWORD newSize) {
    BYTE* grown = NewBlock(newSize);
    if (!grown) return nullptr;
    if (block) {
        std::memcpy(grown, block, std::min(oldSize, newSize));
        GlobalFree(block);
    }
    return grown;
}
