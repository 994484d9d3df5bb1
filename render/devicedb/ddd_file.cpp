/*
 * Holds a database pair as in-memory copies and reads them through a cursor, file->position, that
 * cannot pass file->size. Opening copies the bytes, sets view and parses the header; only then do
 * the readers work. Entries and index sections are found by walking from DDD_ENTRY_AREA on each
 * call, so a reader need not care where the last one left the cursor. The companion points at its
 * primary and shares its string cache, so the primary record must stay in place while the
 * companion is in use.
 */
#include "render/devicedb/ddd_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/modules/resource.h"
#include "render/devicedb/ddd_seams.h"
#include "render/devicedb/ddd_services.h"

namespace {

// Not owned: whoever sets it keeps it alive while strings are read. While it is null, no string
// DLL can be located.
DeviceDatabaseServices* g_services = nullptr;

// Files above this size are refused before anything is allocated.
constexpr DWORD kMaxFileBytes = 64u << 20;

// Shape of the entries 0-41: element count and size, 0 meaning "stored".
struct EntryShape {
    // With 0 here a 16-bit count precedes the elements: shape {0, 2} with a stored count of 3
    // takes 2 + 3 * 2 = 8 bytes.
    uint8_t count;
    // With 0 here each element has its own 16-bit length in front: shape {1, 0} with length 5
    // takes 7 bytes.
    uint8_t size;
};
constexpr uint16_t kEntryCount = 42;
// Indexed by entry key. Entries have no offsets of their own, so a wrong row here shifts the start
// of each later entry.
constexpr std::array<EntryShape, kEntryCount> kEntryShapes = {{
    {1, 4}, {1, 2}, {1, 4}, {0, 2}, {1, 2}, {1, 1}, {1, 4}, {1, 1}, {1, 4}, {1, 4},  // 0-9
    {1, 2}, {1, 4}, {1, 4}, {1, 0}, {0, 1}, {1, 4}, {1, 2}, {1, 0}, {1, 0}, {1, 0},  // 10-19
    {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 2}, {1, 4}, {0, 2}, {0, 0}, {1, 0},  // 20-29
    {1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 2}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 4},  // 30-39
    {1, 2}, {1, 2},                                                                  // 40-41
}};

// Order of the record types in the type directory.
constexpr std::array<uint16_t, 23> kTypeOrder = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12, 13,
                                                 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};

// Stops at the first NUL or at length, so a fixed-width field that fills its whole width needs no
// terminator.
std::u16string FromAnsi(const char* text, size_t length) {
    size_t n = 0;
    while (n < length && text[n] != '\0') ++n;
    return qz::FromCodePage(std::string_view(text, n), CP_ACP);
}

uint16_t ReadWholeFile(const std::u16string& path, std::vector<uint8_t>& bytes) {
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return DDD_BAD;
    uint16_t status = DDD_OK;
    DWORD high = 0;
    const DWORD size = GetFileSize(h, &high);
    // INVALID_FILE_SIZE can also be the low half of a real size, but such a size is over the limit
    // anyway, so GetLastError need not be asked.
    if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxFileBytes) {
        status = DDD_BAD;
    } else {
        try {
            bytes.assign(size, 0);
            DWORD got = 0;
            // An empty file passes here and is refused later by the header's size check; a short
            // read counts as a failure.
            if (size > 0 && (!ReadFile(h, bytes.data(), size, &got, nullptr) || got != size))
                status = DDD_BAD;
        } catch (const std::bad_alloc&) {
            // Caught here so that CloseHandle below still runs.
            status = DDD_NO_MEMORY;
        }
    }
    CloseHandle(h);
    return status;
}

// Resets the record and gives it a string cache. The primary must be prepared first, because the
// companion takes a share of its cache; a loaded string DLL and the resolveReferences switch then
// hold for both files.
void Prepare(DDD_FILE* file, DDD_FILE* primary) {
    *file = DDD_FILE{};
    if (primary) {
        file->primary = primary;
        file->strings = primary->strings;
    } else {
        file->strings = std::make_shared<DDD_STRING_CACHE>();
    }
}

// Call once bytes is filled, because view points into it. A non-null view is the mark of an open
// file, and an empty vector may have null data, so the record's own address stands in for it then.
void MarkOpen(DDD_FILE* file) {
    file->size = static_cast<uint32_t>(file->bytes.size());
    file->view = file->bytes.data() ? static_cast<const void*>(file->bytes.data())
                                    : static_cast<const void*>(file);
}

// Reads the file into the record; `primary` is the ".ddd" record for the companion.
uint16_t MapFileCopy(const std::u16string& path, DDD_FILE* file, DDD_FILE* primary) {
    Prepare(file, primary);
    const uint16_t status = ReadWholeFile(path, file->bytes);
    if (status != DDD_OK) {
        ddd_CloseFile(file);
        return status;
    }
    MarkOpen(file);
    return DDD_OK;
}

// Needs an open file. The header record is only a carrier here: its version and level are copied
// to the file and it is deleted.
uint16_t ReadFileHeader(DDD_FILE* file) {
    DDD_HEADER_RECORD* header = nullptr;
    const uint16_t status = ddd_ReadHeaderRecord(file, &header);
    if (status != DDD_OK) return status;
    file->version = header->version;
    file->level = header->formatLevel;
    delete header;
    // Every parsed version lies in 0.0.0-255.255.65535; the test stays for
    // the stored number.
    if (file->version > ((255u << 8 | 255u) << 16 | 65535u)) return DDD_BAD_VERSION;
    return DDD_OK;
}

// Leaves the position at the start of entry key, which is its count where the shape stores one, by
// stepping over entries 1 to key - 1. The caller must have checked key against kEntryCount.
// areaEnd receives the offset just past the area, counted from behind its 4-byte length.
bool EntryStart(DDD_FILE* file, uint16_t key, uint32_t* areaEnd) {
    uint32_t length = 0;
    if (ddd_Seek(file, DDD_ENTRY_AREA) || ddd_ReadU32(file, &length)) return false;
    if (length > file->size - file->position) return false;
    *areaEnd = file->position + length;
    // Entry 0 is the area's length itself, so the cursor goes back in front of it.
    if (key == 0) return ddd_Seek(file, DDD_ENTRY_AREA) == DDD_OK;
    for (uint16_t k = 1; k < key; ++k) {
        const EntryShape shape = kEntryShapes[k];
        uint16_t count = shape.count;
        if (count == 0 && ddd_ReadU16(file, &count)) return false;
        if (shape.size != 0) {
            // At most 65535 * 4, so the product cannot overflow 32 bits.
            if (ddd_Skip(file, static_cast<uint32_t>(count) * shape.size)) return false;
        } else {
            for (uint16_t i = 0; i < count; ++i) {
                uint16_t n = 0;
                if (ddd_ReadU16(file, &n) || ddd_Skip(file, n)) return false;
            }
        }
        // ddd_Skip stops only at the end of the file; this keeps the walk inside the entry area.
        if (file->position > *areaEnd) return false;
    }
    return true;
}

// Reads the name of string DLL `index` from entry 35 (never itself a reference).
bool StringDllPath(DDD_FILE* file, uint16_t index, std::u16string& path) {
    DeviceDatabaseServices* services = GetDeviceDatabaseServices();
    std::u16string directory;
    if (!services || !services->GetModuleDirectory(directory)) return false;
    DDD_STRING_CACHE& cache = *file->strings;
    const bool resolve = cache.resolveReferences;
    // Reading the name with references on could lead through ResolveStringReference back into this
    // function. The old setting is restored before the status is looked at.
    cache.resolveReferences = false;
    DDD_STRING name;
    const uint16_t status = ddd_ReadEntryString(file, 35, index, &name);
    cache.resolveReferences = resolve;
    if (status != DDD_OK || !name.present || name.text.empty()) return false;
    // A data file must not choose a module outside the plug-in's folder.
    if (name.text.find_first_of(u"\\/:") != std::u16string::npos || name.text.find(u"..") == 0)
        return false;
    // Joined as they are, so the services must return a directory that ends in a separator.
    path = directory + name.text;
    return path.size() < MAX_PATH;
}

// LoadStringW returns the length without the terminator, and 0 when there is no such string. The
// buffer takes 512 characters, so longer texts are cut. size is in bytes with the terminator:
// "Paper Size" gives (10 + 1) * 2 = 22.
bool LoadReferencedString(HMODULE module, uint16_t id, DDD_STRING* out) {
    std::array<WCHAR, 513> buffer{};
    const int n = LoadStringW(module, id, buffer.data(), 513);
    if (n <= 0) return false;
    out->text.assign(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(n));
    out->present = true;
    out->size = static_cast<uint16_t>((n + 1) * 2);
    return true;
}

// dll counts from 1 into the names of entry 35. Number 1 is looked up in the primary and stays
// loaded in the cache; any other is looked up in the file being read, loaded for this one string
// and released. False tells the caller to treat the bytes as inline text.
bool ResolveStringReference(DDD_FILE* file, uint16_t dll, uint16_t id, DDD_STRING* out) {
    DDD_STRING_CACHE& cache = *file->strings;
    const uint32_t saved = file->position;
    bool done = false;
    if (dll == 1) {
        DDD_FILE* primary = file->primary ? file->primary : file;
        if (!cache.ownDllTried) {
            // Set before the attempt, so a DLL that fails to load is not tried again for each
            // string.
            cache.ownDllTried = true;
            const uint32_t primarySaved = primary->position;
            std::u16string path;
            if (StringDllPath(primary, 0, path))
                cache.ownStringDll =
                    LoadLibraryExW(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr, 9);
            primary->position = primarySaved;
            // Turns references off for the whole pair, those to other DLLs included; later strings
            // are then decoded as inline text.
            if (!cache.ownStringDll) cache.resolveReferences = false;
        }
        if (cache.ownStringDll) done = LoadReferencedString(cache.ownStringDll, id, out);
    } else {
        std::u16string path;
        if (StringDllPath(file, static_cast<uint16_t>(dll - 1), path)) {
            if (HMODULE module =
                    LoadLibraryExW(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr, 9)) {
                done = LoadReferencedString(module, id, out);
                // The text has already been copied into out, so the module is no longer needed.
                FreeLibrary(module);
            }
        }
    }
    // Looking up the DLL name moved the cursor into the entry area; the caller expects it behind
    // the string body.
    file->position = saved;
    return done;
}

}  // namespace

// Runs when the last holder of the shared cache lets go, so closing one file of a pair leaves the
// DLL loaded for the other.
DDD_STRING_CACHE::~DDD_STRING_CACHE() {
    if (ownStringDll) FreeLibrary(ownStringDll);
}

void SetDeviceDatabaseServices(DeviceDatabaseServices* services) {
    g_services = services;
}
DeviceDatabaseServices* GetDeviceDatabaseServices() {
    return g_services;
}

// Offset equal to size is allowed and means the end. Keeping position at or below size is what
// makes the subtractions in ddd_Skip and ddd_ReadBytes valid.
uint16_t ddd_Seek(DDD_FILE* file, uint32_t offset) {
    if (!file || !file->view || offset > file->size) return DDD_BAD;
    file->position = offset;
    return DDD_OK;
}

// Compares with the bytes left instead of adding first: at position 100 of 120, a count of
// 0xFFFFFFFF would wrap the sum to 99, but it is plainly more than 20.
uint16_t ddd_Skip(DDD_FILE* file, uint32_t count) {
    if (!file || !file->view || count > file->size - file->position) return DDD_BAD;
    file->position += count;
    return DDD_OK;
}

// All or nothing: on failure neither out nor the position changes.
uint16_t ddd_ReadBytes(DDD_FILE* file, void* out, uint32_t count) {
    if (!file || !file->view || count > file->size - file->position) return DDD_BAD;
    if (count) std::memcpy(out, file->bytes.data() + file->position, count);
    file->position += count;
    return DDD_OK;
}

uint16_t ddd_ReadU8(DDD_FILE* file, uint8_t* out) {
    return ddd_ReadBytes(file, out, 1);
}

uint16_t ddd_ReadU16(DDD_FILE* file, uint16_t* out) {
    uint8_t b[2];
    if (ddd_ReadBytes(file, b, 2)) return DDD_BAD;
    *out = static_cast<uint16_t>(b[0] | b[1] << 8);
    return DDD_OK;
}

// Little-endian, put together byte by byte, so host byte order and alignment do not matter: 00 05
// 00 00 gives 1280.
uint16_t ddd_ReadU32(DDD_FILE* file, uint32_t* out) {
    uint8_t b[4];
    if (ddd_ReadBytes(file, b, 4)) return DDD_BAD;
    *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return DDD_OK;
}

// Takes the numbers after the first colon, with any one character between them. The outputs are
// written only on success.
uint16_t ddd_ParseVersionText(const char* text, size_t length, uint16_t* major, uint16_t* minor,
                              uint16_t* build) {
    size_t i = 0;
    while (i < length && text[i] != '\0' && text[i] != ':') ++i;
    if (i >= length || text[i] != ':') return DDD_BAD;
    ++i;
    auto at_end = [&] { return i >= length || text[i] == '\0'; };
    auto digits = [&](uint32_t limit, uint16_t* out) {
        uint32_t value = 0;
        bool over = false;
        while (!at_end() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            // Pinning the value at limit + 1 keeps a long run of digits from wrapping round to a
            // small number; over stays set. No digits at all counts as 0.
            if (value > limit) over = true, value = limit + 1;
            ++i;
        }
        *out = static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF));
        return !over;
    };
    uint16_t a = 0, b = 0, c = 0;
    const bool okA = digits(255, &a);
    if (at_end()) return DDD_BAD;
    ++i;
    const bool okB = digits(255, &b);
    if (at_end()) return DDD_BAD;
    ++i;
    // At least one character must follow the second separator, so "X:1.2." fails instead of giving
    // build 0.
    if (at_end()) return DDD_BAD;
    const bool okC = digits(65535, &c);
    if (!okA || !okB || !okC) return DDD_BAD;
    *major = a, *minor = b, *build = c;
    return DDD_OK;
}

// The caller owns the record and frees it. Fixed layout: first name at 0 (64 bytes), version text
// at 64 (24), level at 92 (4), second name at 96 (64).
uint16_t ddd_ReadHeaderRecord(DDD_FILE* file, DDD_HEADER_RECORD** out) {
    if (!out) return DDD_BAD;
    *out = nullptr;
    if (!file || !file->view || file->size < DDD_HEADER_SIZE) return DDD_BAD;
    const char* base = reinterpret_cast<const char*>(file->bytes.data());
    uint16_t major = 0, minor = 0, build = 0;
    if (ddd_ParseVersionText(base + 64, 24, &major, &minor, &build)) return DDD_BAD;
    auto* header = new (std::nothrow) DDD_HEADER_RECORD;
    if (!header) return DDD_NO_MEMORY;
    header->type = 1;
    header->file = file;
    header->selector = file->selector;
    header->firstName = FromAnsi(base, 64);
    header->secondName = FromAnsi(base + 96, 64);
    header->major = major, header->minor = minor, header->build = build;
    // 1.4.200 becomes 0x010400C8, so versions compare as plain numbers.
    header->version = (static_cast<uint32_t>(major) << 8 | minor) << 16 | build;
    // The level is big-endian, unlike the values ddd_ReadU32 reads: 00 00 05 00 is 1280.
    const auto* level = file->bytes.data() + 92;
    header->formatLevel = static_cast<uint32_t>(level[0]) << 24 |
                          static_cast<uint32_t>(level[1]) << 16 |
                          static_cast<uint32_t>(level[2]) << 8 | level[3];
    header->level = file->level;
    // Still empty while the files are being opened, because ddd_OpenFiles sets the names last.
    header->fileName = file->fileName;
    *out = header;
    return DDD_OK;
}

// Opens the primary, then the companion, each with its header checked. On a failure whatever was
// opened is closed again, so the caller has nothing to close.
uint16_t ddd_OpenFiles(const WCHAR* path, DDD_FILE* ddd, DDD_FILE* cdd) {
    if (!path || !ddd || !cdd) return DDD_BAD;
    const std::u16string full(qz::WView(path));
    const size_t dot = full.rfind(u'.');
    if (dot == std::u16string::npos || !qz::EqualsNoCase(full.substr(dot + 1), u"DDD"))
        return DDD_BAD;
    uint16_t status = MapFileCopy(full, ddd, nullptr);
    if (status != DDD_OK) return status;
    ddd->selector = DDD_SELECTOR_DDD;
    status = ReadFileHeader(ddd);
    if (status == DDD_OK) {
        const std::u16string companion = full.substr(0, dot) + u".cdd";
        status = MapFileCopy(companion, cdd, ddd);
        if (status == DDD_OK) {
            cdd->selector = DDD_SELECTOR_CDD;
            status = ReadFileHeader(cdd);
        }
        if (status == DDD_OK) {
            const size_t slash = companion.rfind(u'\\');
            const std::u16string name =
                slash == std::u16string::npos ? companion : companion.substr(slash + 1);
            // Both records carry the companion's name without its folder.
            ddd->fileName = name;
            cdd->fileName = name;
            return DDD_OK;
        }
        // MapFileCopy may have closed it already; a second close only returns DDD_BAD, which is
        // ignored.
        ddd_CloseFile(cdd);
    }
    ddd_CloseFile(ddd);
    return status;
}

// Same steps as ddd_OpenFiles on copies of the caller's bytes, which may go away after the call.
// fileName stays empty.
uint16_t ddd_OpenBytes(std::span<const uint8_t> dddBytes, std::span<const uint8_t> cddBytes,
                       DDD_FILE* ddd, DDD_FILE* cdd) {
    if (!ddd || !cdd || dddBytes.size() > kMaxFileBytes || cddBytes.size() > kMaxFileBytes)
        return DDD_BAD;
    Prepare(ddd, nullptr);
    ddd->bytes.assign(dddBytes.begin(), dddBytes.end());
    MarkOpen(ddd);
    ddd->selector = DDD_SELECTOR_DDD;
    uint16_t status = ReadFileHeader(ddd);
    if (status == DDD_OK) {
        Prepare(cdd, ddd);
        cdd->bytes.assign(cddBytes.begin(), cddBytes.end());
        MarkOpen(cdd);
        cdd->selector = DDD_SELECTOR_CDD;
        status = ReadFileHeader(cdd);
        if (status == DDD_OK) return DDD_OK;
        ddd_CloseFile(cdd);
    }
    ddd_CloseFile(ddd);
    return status;
}

uint16_t ddd_CloseFile(DDD_FILE* file) {
    if (!file) return DDD_BAD;
    // The result tells whether the file was open, but the rest is released either way, as after a
    // read that failed before MarkOpen.
    const bool wasOpen = file->view != nullptr;
    file->bytes.clear();
    file->bytes.shrink_to_fit();
    file->view = nullptr;
    file->size = 0;
    file->position = 0;
    // The primary owns the cache; the companion only drops its share.
    file->strings.reset();
    file->primary = nullptr;
    file->fileName.clear();
    return wasOpen ? DDD_OK : DDD_BAD;
}

// Companion first, as it points at the primary. The statuses are combined, so one file that was
// not open is enough for a nonzero result.
uint16_t ddd_CloseFiles(DDD_FILE* ddd, DDD_FILE* cdd) {
    const uint16_t a = ddd_CloseFile(cdd);
    const uint16_t b = ddd_CloseFile(ddd);
    return static_cast<uint16_t>(a | b);
}

// size is both the bytes to copy and the step between elements, so it must match the entry's
// shape.
uint16_t ddd_ReadEntry(DDD_FILE* file, uint16_t key, uint16_t size, uint16_t index, void* out) {
    if (!file || !file->view || !out || key >= kEntryCount) return DDD_BAD;
    uint32_t end = 0;
    if (!EntryStart(file, key, &end)) return DDD_BAD;
    const EntryShape shape = kEntryShapes[key];
    uint16_t count = shape.count;
    uint16_t status = DDD_OK;
    if (count == 0) status |= ddd_ReadU16(file, &count);
    // An index at or above the count is not an error here: no skip is made and the first element
    // is read.
    if (index > 0 && index < count) status |= ddd_Skip(file, static_cast<uint32_t>(index) * size);
    if (status == DDD_OK && (file->position > end || size > end - file->position)) return DDD_BAD;
    status |= ddd_ReadBytes(file, out, size);
    return status;
}

// Unread bytes stay 0, so 1- and 2-byte entries widen correctly. A failure also gives 0, which the
// caller cannot tell from a stored 0.
uint32_t ddd_ReadEntryValue(DDD_FILE* file, uint16_t key, uint16_t size, uint16_t index) {
    uint8_t bytes[4] = {};
    if (size > 4 || ddd_ReadEntry(file, key, size, index, bytes)) return 0;
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Unlike ddd_ReadEntry, an index at or above the count fails. Elements vary in length, so the
// earlier ones are stepped over one by one.
uint16_t ddd_ReadEntryString(DDD_FILE* file, uint16_t key, uint16_t index, DDD_STRING* out) {
    if (!out) return DDD_BAD;
    *out = DDD_STRING{};
    if (!file || !file->view || key >= kEntryCount || kEntryShapes[key].size != 0) return DDD_BAD;
    uint32_t end = 0;
    if (!EntryStart(file, key, &end)) return DDD_BAD;
    uint16_t count = kEntryShapes[key].count;
    if (count == 0 && ddd_ReadU16(file, &count)) return DDD_BAD;
    if (index >= count) return DDD_BAD;
    for (uint16_t i = 0; i < index; ++i) {
        uint16_t n = 0;
        if (ddd_ReadU16(file, &n) || ddd_Skip(file, n)) return DDD_BAD;
    }
    if (file->position > end) return DDD_BAD;
    const uint16_t status = ddd_ReadString(file, out);
    // A text that runs past the entry area is dropped even when it decoded well, because its bytes
    // belong to whatever follows the area.
    if (status != DDD_OK || file->position > end) {
        *out = DDD_STRING{};
        return status ? status : DDD_BAD;
    }
    return DDD_OK;
}

uint16_t ddd_GetEntryString(DDD_FILE* file, uint16_t key, uint16_t index, DDD_STRING* out) {
    return ddd_ReadEntryString(file, key, index, out);
}

namespace {

// Decodes the n bytes of a string value body at the file's position.
uint16_t DecodeStringBody(DDD_FILE* file, uint16_t n, DDD_STRING* out) {
    *out = DDD_STRING{};
    // Length 0 means no string: success with present left false, not an empty text.
    if (n == 0) return DDD_OK;
    if (n > file->size - file->position || !file->strings) return DDD_BAD;
    const uint8_t* bytes = file->bytes.data() + file->position;
    // Moved before decoding, so the cursor is behind the body whether the text is inline or a
    // reference.
    file->position += n;
    DDD_STRING_CACHE& cache = *file->strings;
    try {
        // A reference is held in the last five bytes: DLL number, string id, then 0. A tail of 01
        // 00 E9 03 00 means DLL 1, string 1001. A body of exactly five bytes is inline text.
        if (cache.resolveReferences && n > 5 && bytes[n - 1] == 0) {
            const uint16_t dll = static_cast<uint16_t>(bytes[n - 5] | bytes[n - 4] << 8);
            const uint16_t id = static_cast<uint16_t>(bytes[n - 3] | bytes[n - 2] << 8);
            // An unresolved reference falls through, and the same bytes are decoded as inline
            // text.
            if (dll != 0 && id != 0 && ResolveStringReference(file, dll, id, out)) return DDD_OK;
        }
        // One buffer for both files, so strings of one pair must not be decoded on two threads at
        // once.
        std::string& text = cache.scratch;
        text.assign(reinterpret_cast<const char*>(bytes), n);
        // Inline text is stored with each bit inverted: 'A' (0x41) is the byte 0xBE. A stored 0xFF
        // becomes NUL and ends the text.
        for (char& c : text) c = static_cast<char>(~static_cast<unsigned char>(c));
        out->text = FromAnsi(text.data(), text.size());
        out->present = true;
        // size has 16 bits; 40000 characters would need 80002 bytes, so it is capped at 0xFFFF.
        out->size = static_cast<uint16_t>(std::min<size_t>((out->text.size() + 1) * 2, 0xFFFF));
    } catch (const std::bad_alloc&) {
        *out = DDD_STRING{};
        return DDD_NO_MEMORY;
    }
    return DDD_OK;
}

}  // namespace

uint16_t ddd_ReadStringBody(DDD_FILE* file, uint16_t length, DDD_STRING* out) {
    return DecodeStringBody(file, length, out);
}

uint16_t ddd_ReadString(DDD_FILE* file, DDD_STRING* out) {
    *out = DDD_STRING{};
    uint16_t n = 0;
    if (ddd_ReadU16(file, &n)) return DDD_BAD;
    return DecodeStringBody(file, n, out);
}

// The layout is a kind byte, a 16-bit size and the value. Size 0 leaves only kind set.
uint16_t ddd_ReadTypedValue(DDD_FILE* file, DDD_TYPED_VALUE* out) {
    *out = DDD_TYPED_VALUE{};
    uint8_t kind = 0;
    uint16_t size = 0;
    if (ddd_ReadU8(file, &kind) || ddd_ReadU16(file, &size)) return DDD_BAD;
    out->kind = kind;
    if (size == 0) return DDD_OK;
    if (kind == 1) {
        uint8_t b = 0;
        if (ddd_ReadU8(file, &b)) return DDD_BAD;
        // Kind 1 takes one byte whatever the stored size, and widens it to a 4-byte 0 or 1.
        const uint32_t v = b != 0 ? 1 : 0;
        out->bytes.assign(reinterpret_cast<const uint8_t*>(&v),
                          reinterpret_cast<const uint8_t*>(&v) + 4);
        out->size = 4;
        return DDD_OK;
    }
    if (kind == 6) {
        DDD_STRING text;
        // Text goes to out->text and leaves bytes empty; size becomes that of the decoded text,
        // not the stored one.
        const uint16_t status = DecodeStringBody(file, size, &text);
        if (status) return status;
        out->text = std::move(text.text);
        out->size = text.size;
        return DDD_OK;
    }
    if (kind == 10) {
        // Kind 10 takes four bytes whatever the stored size.
        uint32_t v = 0;
        if (ddd_ReadU32(file, &v)) return DDD_BAD;
        out->bytes.assign(reinterpret_cast<const uint8_t*>(&v),
                          reinterpret_cast<const uint8_t*>(&v) + 4);
        out->size = 4;
        return DDD_OK;
    }
    if (size > file->size - file->position) return DDD_BAD;
    out->bytes.assign(file->bytes.data() + file->position,
                      file->bytes.data() + file->position + size);
    file->position += size;
    out->size = size;
    return DDD_OK;
}

namespace {

// Positions at the count of the type's index section.
uint16_t SeekIndexSection(DDD_FILE* file, uint16_t type) {
    uint32_t length = 0;
    if (ddd_Seek(file, DDD_ENTRY_AREA) || ddd_ReadU32(file, &length)) return DDD_BAD;
    if (length > file->size - file->position) return DDD_BAD;
    const auto it = std::find(kTypeOrder.begin(), kTypeOrder.end(), type);
    if (it == kTypeOrder.end()) return DDD_NOT_FOUND;
    const auto i = static_cast<uint32_t>(it - kTypeOrder.begin());
    uint32_t offset = 0;
    // Behind the entry area come 6 bytes, then 7-byte items with the offset at byte 3. Type 10 is
    // slot 8 in kTypeOrder, so its offset lies 6 + 8 * 7 + 3 = 65 bytes on.
    if (ddd_Skip(file, length) || ddd_Skip(file, 6 + i * 7 + 3) || ddd_ReadU32(file, &offset))
        return DDD_BAD;
    // The offset counts from the start of the file; 4 bytes come before the section's count.
    if (offset > file->size || ddd_Seek(file, offset) || ddd_Skip(file, 4)) return DDD_BAD;
    return DDD_OK;
}

// An item is 7 bytes: selector, 2-byte key, 4-byte offset. The offset belongs to the file the
// selector names, so it is not checked against this one.
uint16_t ReadIndexItem(DDD_FILE* file, uint16_t* selector, uint32_t* offset) {
    uint8_t sel = 0;
    if (ddd_ReadU8(file, &sel) || ddd_Skip(file, 2) || ddd_ReadU32(file, offset)) return DDD_BAD;
    *selector = sel == DDD_SELECTOR_DDD ? DDD_SELECTOR_DDD : DDD_SELECTOR_CDD;
    return DDD_OK;
}

}  // namespace

// Searches the items in stored order, so of several with the same key the first wins.
uint16_t ddd_LocateRecord(DDD_FILE* file, uint16_t type, uint16_t key, uint16_t* selector,
                          uint32_t* offset) {
    if (!file || !file->view) return DDD_BAD;
    const uint16_t status = SeekIndexSection(file, type);
    if (status) return status;
    uint16_t count = 0;
    if (ddd_ReadU16(file, &count)) return DDD_BAD;
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t start = file->position;
        uint16_t itemKey = 0;
        if (ddd_Skip(file, 1) || ddd_ReadU16(file, &itemKey)) return DDD_BAD;
        if (itemKey == key) {
            // ReadIndexItem reads a whole item, so the cursor goes back over the selector and key.
            file->position = start;
            return ReadIndexItem(file, selector, offset);
        }
        if (ddd_Skip(file, 4)) return DDD_BAD;
    }
    return DDD_NOT_FOUND;
}

// n counts from 1: item 3 lies (3 - 1) * 7 = 14 bytes behind the count.
uint16_t ddd_LocateRecordByOrdinal(DDD_FILE* file, uint16_t type, uint16_t n, uint16_t* selector,
                                   uint32_t* offset) {
    if (!file || !file->view || n == 0) return DDD_BAD;
    const uint16_t status = SeekIndexSection(file, type);
    if (status) return status;
    uint16_t count = 0;
    if (ddd_ReadU16(file, &count)) return DDD_BAD;
    if (n > count) return DDD_NOT_FOUND;
    if (ddd_Skip(file, static_cast<uint32_t>(n - 1) * 7)) return DDD_BAD;
    return ReadIndexItem(file, selector, offset);
}

// Gives 0 for an unknown type or an unreadable section as well as for an empty one.
uint16_t ddd_GetRecordCount(DDD_FILE* file, uint16_t type) {
    if (!file || !file->view || SeekIndexSection(file, type) != DDD_OK) return 0;
    uint16_t count = 0;
    if (ddd_ReadU16(file, &count)) return 0;
    return count;
}
