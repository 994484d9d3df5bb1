// A recording stand-in for the outside marking plug-in library. Every call
// appends one line to the file named by the environment variable
// QZ_FAKE_VTG_LOG ("Name(arguments) -> result"), so a test reads the calls
// even after the driver has unloaded the library. Answers come from the
// environment variable QZ_FAKE_VTG, read at each call: "Key=value" items
// separated by ';':
//   CreateHandle=0            no handle
//   NumOfIDs=n                the count QZVTG_GetNumOfIDs answers (default: IDs listed)
//   IDs=8,262,...             the function numbers QZVTG_GetIDList fills in
//   GetIDList=0, SetDriverSettings=0, SetVTGSettings=0   failure answers
//   SizeOfSettings=n          (default 8)
//   DisplayUI=n, Enabled=0|1  the dialog's answer and its marking flag
//   CheckConflict=n, NumOfOutputs=n
//   SetJobInfo=0, AddVT=0     failure answers
// The dialog fills the caller's buffer with the bytes 'V', 'T', 'G', 1, 2, ...
// With QZ_FAKE_VTG_ROOT naming the machine's root folder, a successful
// QZVTG_AddVT writes its output file ("X:\a\b" is <root>/x/a/b): the line
// "MARK <index> <text D of the last job information>" and the source's bytes.
// Built a second time with QZ_FAKE_VTG_MINIMAL: only the handle calls exist.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One entry of the list the caller owns. The caller sets size, QZVTG_GetIDList fills in functionId
// and value, and the driver's own value is read back in Records.
struct IdRecord {
    uint32_t size;
    int32_t value;
    uint16_t functionId;
    uint16_t reserved;
};
// The list is indexed straight in the caller's memory, so a change in this size would make every
// record after the first land in the wrong place.
static_assert(sizeof(IdRecord) == 12);

// Goes up by one for each handle given out, so handles differ from one another. No entry point
// looks a handle up again.
uintptr_t g_nextHandle = 0x5100;
// Carried from QZVTG_SetJobInfo to the MARK line of a later QZVTG_AddVT. It is shared by all
// handles, so the latest job information wins.
std::string g_lastTextD;

// A Windows path on the machine's root folder; empty without one.
[[maybe_unused]] std::string NativeFile(const char* path) {
    const char* root = std::getenv("QZ_FAKE_VTG_ROOT");
    // Requires at least a drive letter, a colon and one more character, which also keeps the reads
    // below inside the text.
    if (root == nullptr || path == nullptr || std::strlen(path) < 3 || path[1] != ':') return {};
    // Only the drive letter is lowered; the rest keeps its case. With root "/r", "C:\Out\a.prn"
    // becomes "/r/c/Out/a.prn".
    std::string native = std::string(root) + "/" +
                         static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    for (const char* c = path + 2; *c; ++c) native += *c == '\\' ? '/' : *c;
    return native;
}

// Reads the whole source before it opens the output, so both may name the same file. The output is
// replaced if it exists, and its folder must already be there. A source that cannot be opened
// leaves just the MARK line.
[[maybe_unused]] void WriteMarkedCopy(const char* source, const char* output, int32_t index) {
    const std::string from = NativeFile(source), to = NativeFile(output);
    if (from.empty() || to.empty()) return;
    std::string bytes = "MARK " + std::to_string(index) + " " + g_lastTextD + "\n";
    if (FILE* in = std::fopen(from.c_str(), "rb")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
        std::fclose(in);
    }
    if (FILE* out = std::fopen(to.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

// Finds the first item whose start is "key=" and returns the rest of it. Matching at the item's
// start keeps "IDs" from being found inside "NumOfIDs=3". Blanks are not trimmed, so a space after
// ';' hides the item that follows.
std::string Script(const char* key, const char* fallback) {
    const char* env = std::getenv("QZ_FAKE_VTG");
    const std::string script = env ? env : "";
    const std::string wanted = std::string(key) + "=";
    size_t at = 0;
    // The last item has no ';', so end becomes the script's size and at then moves one past it,
    // which ends the loop. An empty script makes one pass and falls through to the fallback.
    while (at <= script.size()) {
        size_t end = script.find(';', at);
        if (end == std::string::npos) end = script.size();
        const std::string item = script.substr(at, end - at);
        if (item.compare(0, wanted.size(), wanted) == 0) return item.substr(wanted.size());
        at = end + 1;
    }
    return fallback;
}

// A missing key and a key with nothing after '=' both give the fallback. Base 0 also accepts
// hexadecimal such as 0x10, and text that is no number counts as 0.
long Number(const char* key, long fallback) {
    const std::string text = Script(key, "");
    return text.empty() ? fallback : std::strtol(text.c_str(), nullptr, 0);
}

// Splits the list at commas: "8,262" gives 8 and 262. An empty item between two commas becomes 0,
// while a comma at the very end adds nothing.
std::vector<uint16_t> Ids() {
    std::vector<uint16_t> ids;
    const std::string text = Script("IDs", "");
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        ids.push_back(
            static_cast<uint16_t>(std::strtoul(text.substr(at, end - at).c_str(), nullptr, 0)));
        at = end + 1;
    }
    return ids;
}

void Log(const std::string& line) {
    const char* path = std::getenv("QZ_FAKE_VTG_LOG");
    if (path == nullptr) return;
    // Opening in append mode and closing after each line pushes it out at once and keeps the calls
    // in order.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Two lowercase digits per byte, unseparated: 1 and 171 give "01ab". A null pointer reads "null",
// which differs from the empty text for a size of 0.
[[maybe_unused]] std::string Hex(const uint8_t* bytes, int32_t size) {
    if (bytes == nullptr) return "null";
    std::string text;
    char digits[3];
    for (int32_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// The records the driver filled, as "id=value" items.
[[maybe_unused]] std::string Records(const IdRecord* records) {
    std::string text;
    // The caller passes no length, so the count comes from the script again, just as
    // QZVTG_GetNumOfIDs reports it. The list must hold that many records, up to the cap of 64.
    const long count = Number("NumOfIDs", static_cast<long>(Ids().size()));
    for (long i = 0; records != nullptr && i < count && i < 64; ++i) {
        if (!text.empty()) text += ",";
        text += std::to_string(records[i].functionId) + "=" + std::to_string(records[i].value);
    }
    return text;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uintptr_t QZVTG_CreateHandle(const char* printer,
                                                                    const char* driver,
                                                                    const char* language,
                                                                    int32_t number) {
    // The counter moves only when a handle is given out.
    const uintptr_t handle = Number("CreateHandle", 1) == 0 ? 0 : g_nextHandle++;
    // The log says "handle" instead of the number, so expected text does not depend on how many
    // handles came before.
    Log(std::string("CreateHandle(") + (printer ? printer : "null") + "," +
        (driver ? driver : "null") + "," + (language ? language : "null") + "," +
        std::to_string(number) + ") -> " + (handle ? "handle" : "0"));
    return handle;
}

__attribute__((visibility("default"))) void QZVTG_ReleaseHandle(uintptr_t) {
    Log("ReleaseHandle()");
}

#ifndef QZ_FAKE_VTG_MINIMAL

// The job information record: its size, then texts A-D at 8, 24, 280, 540.
__attribute__((visibility("default"))) int32_t QZVTG_SetJobInfo(uintptr_t, const uint8_t* record) {
    const long result = Number("SetJobInfo", 1);
    if (record == nullptr) {
        Log("SetJobInfo(null) -> " + std::to_string(result));
        return static_cast<int32_t>(result);
    }
    uint32_t size = 0;
    // Copied rather than read through a cast, since the record's address need not be aligned for a
    // 32-bit value.
    std::memcpy(&size, record, 4);
    // Reads one text field, stopping at its terminator or at the field's full width. The four
    // fields adjoin, the last running from 540 to 800, so an unterminated text cannot spill into
    // the next.
    auto text = [&](size_t at, size_t field) {
        return std::string(reinterpret_cast<const char*>(record + at),
                           strnlen(reinterpret_cast<const char*>(record + at), field));
    };
    // Stored whatever the scripted answer is, so a failed call also changes the text used by the
    // next MARK line.
    g_lastTextD = text(540, 260);
    Log("SetJobInfo(" + std::to_string(size) + "," + text(8, 16) + "," + text(24, 256) + "," +
        text(280, 260) + "," + text(540, 260) + ") -> " + std::to_string(result));
    return static_cast<int32_t>(result);
}

__attribute__((visibility("default"))) int32_t QZVTG_AddVT(uintptr_t, const char* source,
                                                           const char* output, int32_t value,
                                                           int32_t index) {
    const long result = Number("AddVT", 1);
    // A scripted failure leaves the output untouched. The job information must have been set
    // before this, or the MARK line ends with an empty text.
    if (result != 0) WriteMarkedCopy(source, output, index);
    Log(std::string("AddVT(") + (source ? source : "null") + "," + (output ? output : "null") +
        "," + std::to_string(value) + "," + std::to_string(index) + ") -> " +
        std::to_string(result));
    return static_cast<int32_t>(result);
}

__attribute__((visibility("default"))) int32_t QZVTG_GetNumOfIDs(uintptr_t) {
    const long count = Number("NumOfIDs", static_cast<long>(Ids().size()));
    Log("GetNumOfIDs() -> " + std::to_string(count));
    return static_cast<int32_t>(count);
}

__attribute__((visibility("default"))) int32_t QZVTG_GetIDList(uintptr_t, void* list) {
    auto* records = static_cast<IdRecord*>(list);
    const long result = Number("GetIDList", 1);
    const std::vector<uint16_t> ids = Ids();
    const long count = Number("NumOfIDs", static_cast<long>(ids.size()));
    std::string sizes;
    for (long i = 0; i < count && i < 64; ++i) {
        // Logs the size the caller put in each record, which shows whether it prepared the list.
        // This function does not change that field.
        sizes += std::to_string(records[i].size) + (i + 1 < count ? "," : "");
        // The count may be scripted higher than the ids listed. With "NumOfIDs=3;IDs=8,262" the
        // records get 8, 262 and 0. They are filled even when the answer is a failure.
        records[i].functionId = static_cast<size_t>(i) < ids.size() ? ids[i] : 0;
        records[i].value = -7;  // what the driver must overwrite
    }
    Log("GetIDList(sizes " + sizes + ") -> " + std::to_string(result));
    return static_cast<int32_t>(result);
}

__attribute__((visibility("default"))) int32_t QZVTG_SetDriverSettings(uintptr_t, void* list) {
    const long result = Number("SetDriverSettings", 1);
    // A record the driver did not set still carries the -7 from QZVTG_GetIDList, so it shows in
    // the log as "8=-7".
    Log("SetDriverSettings(" + Records(static_cast<IdRecord*>(list)) + ") -> " +
        std::to_string(result));
    return static_cast<int32_t>(result);
}

__attribute__((visibility("default"))) int32_t QZVTG_SetVTGSettings(
    uintptr_t, const uint8_t* settings, int32_t size, const uint8_t* extra, int32_t extraSize) {
    const long result = Number("SetVTGSettings", 1);
    // Both byte runs are logged in full with their sizes, so the bytes from QZVTG_DisplayUI can be
    // compared with what comes back here.
    Log("SetVTGSettings(" + Hex(settings, size) + "," + std::to_string(size) + "," +
        Hex(extra, extraSize) + "," + std::to_string(extraSize) + ") -> " + std::to_string(result));
    return static_cast<int32_t>(result);
}

__attribute__((visibility("default"))) int32_t QZVTG_GetSizeOfSettings(uintptr_t) {
    // The size offered to the caller. QZVTG_DisplayUI does not consult it and fills as many bytes
    // as it is told.
    const long size = Number("SizeOfSettings", 8);
    Log("GetSizeOfSettings() -> " + std::to_string(size));
    return static_cast<int32_t>(size);
}

__attribute__((visibility("default"))) int32_t QZVTG_DisplayUI(uintptr_t, void* window,
                                                               uint8_t* buffer, int32_t size,
                                                               int32_t* enabled) {
    const long result = Number("DisplayUI", 1);
    bool zeroed = true;
    // Must run before the fill below, which destroys what the caller passed in. One nonzero byte
    // turns the logged word from "zeroed" to "dirty".
    for (int32_t i = 0; i < size; ++i) zeroed = zeroed && buffer[i] == 0;
    // For size 8 the bytes are 'V', 'T', 'G', 1, 2, 3, 4, 5, since index 3 gives 3 - 2. Larger
    // sizes wrap at a byte. The fill does not depend on the dialog's answer.
    for (int32_t i = 0; i < size; ++i) buffer[i] = i < 3 ? "VTG"[i] : static_cast<uint8_t>(i - 2);
    // The flag is independent of the returned answer, so a script can combine an accepted dialog
    // with marking switched off.
    if (enabled != nullptr) *enabled = static_cast<int32_t>(Number("Enabled", 1));
    Log(std::string("DisplayUI(") + (window ? "window" : "null") + "," + std::to_string(size) +
        (zeroed ? ",zeroed" : ",dirty") + ") -> " + std::to_string(result));
    return static_cast<int32_t>(result);
}

__attribute__((visibility("default"))) int32_t QZVTG_CheckConflict(uintptr_t, void* list,
                                                                   const uint8_t* settings,
                                                                   int32_t size, void* window) {
    const long result = Number("CheckConflict", 1);
    // Nothing is compared here: the conflict answer is the scripted number, and the list and
    // settings are only written to the log.
    Log("CheckConflict(" + Records(static_cast<IdRecord*>(list)) + "," + Hex(settings, size) + "," +
        (window ? "window" : "null") + ") -> " + std::to_string(result));
    return static_cast<int32_t>(result);
}

__attribute__((visibility("default"))) int32_t QZVTG_GetNumOfOutputs(uintptr_t) {
    // Without a scripted value the caller is told there are two outputs.
    const long count = Number("NumOfOutputs", 2);
    Log("GetNumOfOutputs() -> " + std::to_string(count));
    return static_cast<int32_t>(count);
}

#endif  // QZ_FAKE_VTG_MINIMAL

}  // extern "C"
