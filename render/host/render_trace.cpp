/*
 * Gathers trace lines from any thread and sends them to a file or the debugger, steered by one
 * process-wide TraceState under a recursive lock. LoadTraceSettings fills the mask and item list;
 * a query made before it finds no path and leaves tracing off. The dump functions format through
 * TracePrintf, which ends in WriteTraceLine, and that opens and closes the file around a line
 * unless a caller holds it open. A timed call runs TraceIn, TraceOut, then TraceTime, which share
 * the start and end counts; TraceTime clears them for the next call.
 */
#include "render/host/render_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "framework/devmode/job_info_file.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/winspool.h"
#include "render/host/render_pdev.h"
#include "render/host/render_trace_seams.h"

namespace {

struct TraceState {
    std::u16string cfgPath;
    DWORD mask = 0;
    // Tells a mask that was read as 0 from one not read yet.
    bool maskLoaded = false;
    std::vector<uint16_t> items;
    std::u16string filePath;
    HANDLE file = nullptr;
    // Opens beyond the first one; the handle is closed by the CloseTraceLog call that finds 0
    // here.
    int nesting = 0;
    int ddiSwitch = -1;  // -1 undecided
    int64_t frequency = 0;
    // 0 means that no call is being timed, so the next TraceIn takes the count.
    int64_t start = 0;
    int64_t end = 0;
    TraceItemReader reader = nullptr;
};

TraceState& State() {
    static TraceState state;
    return state;
}

// The state is process-wide and every device context of the process traces
// into it: each reader and writer holds this lock, so a PDEV that loads its
// settings never changes them under another one's dump, and opens and closes
// of the file never cross. Recursive: the operations call one another.
std::recursive_mutex& StateLock() {
    static std::recursive_mutex lock;
    return lock;
}

using Guard = std::lock_guard<std::recursive_mutex>;

bool EndsWithCfg(std::u16string_view name) {
    // A dot in a folder name does no harm: "C:\a.b\file" yields ".b\file", which does not match.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) return false;
    std::u16string ext(name.substr(dot));
    for (auto& c : ext)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return ext == u".cfg";
}

std::u16string FindCfgFile(HANDLE printer) {
    if (!printer) return {};
    DWORD needed = 0;
    // The first call has no buffer and serves only to learn the size.
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed == 0) return {};
    // The strings that the DRIVER_INFO_3W points to lie in this same buffer, so it has to outlive
    // the walk, and the found name is returned as a copy.
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    // The list is a run of NUL-terminated names closed by an empty one; a null list gives no name.
    for (const WCHAR* p = info->pDependentFiles; p && *p;) {
        std::u16string_view name = qz::WView(p);
        // The first ".cfg" name decides. If it has 260 characters or more the result is empty, and
        // later names are not tried.
        if (EndsWithCfg(name)) return name.size() < 260 ? std::u16string(name) : std::u16string();
        p += name.size() + 1;
    }
    return {};
}

}  // namespace

// On failure *out keeps its old value, so callers must look at the result first.
bool ParseTraceNumber(std::u16string_view text, DWORD* out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    // A bare "0x" has only two characters, goes to the decimal branch and fails there at the "x".
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        for (char16_t c : text.substr(2)) {
            int d = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : -1;
            if (d < 0) return false;
            value = (value << 4) | static_cast<uint64_t>(d);
            // Checking after each digit keeps the 64-bit value from overflowing: it is at most
            // 0xFFFFFFFF before the next shift. Leading zeros cost nothing here.
            if (value > 0xFFFFFFFFu) return false;
        }
    } else {
        for (char16_t c : text) {
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + static_cast<uint64_t>(c - u'0');
            if (value > 0xFFFFFFFFu) return false;
        }
    }
    *out = static_cast<DWORD>(value);
    return true;
}

DWORD ParseTraceMask(std::u16string_view value) {
    DWORD mask = 0;
    // The size test comes first because the subtraction is unsigned and would wrap for a single
    // character. The limit holds for decimal text too: ten characters such as "4294967295" pass,
    // eleven do not.
    if (value.empty() || (value.size() > 2 && value.size() - 2 > 8)) return 0;
    return ParseTraceNumber(value, &mask) ? mask : 0;
}

std::vector<uint16_t> ParseTraceItemList(std::u16string_view section) {
    constexpr std::u16string_view kPrefix = u"LOGOUT.DDMID=";
    std::vector<uint16_t> items;
    size_t lines = 0;
    // An empty line ends the section, as does the end of the text.
    for (size_t i = 0; i < section.size() && section[i] && lines < kTraceMaxItems;) {
        // The last line may lack its NUL; find then returns npos, which is cut to the section's
        // size.
        const size_t end = std::min(section.find(u'\0', i), section.size());
        std::u16string_view line = section.substr(i, end - i);
        i = end + 1;
        if (line.size() < kPrefix.size()) continue;
        bool match = true;
        // Only the line is folded to upper case, so kPrefix itself must stay in upper case.
        for (size_t k = 0; k < kPrefix.size(); ++k) {
            char16_t c = line[k];
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
            if (c != kPrefix[k]) match = false;
        }
        if (!match) continue;
        // Counted before the number is parsed: lines with a bad or repeated number use up the
        // limit as well.
        ++lines;
        DWORD item = 0;
        if (!ParseTraceNumber(line.substr(kPrefix.size()), &item) || item > 0xFFFF) continue;
        // Compared by value, so "0x1B" and "27" are the same item.
        if (std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(static_cast<uint16_t>(item));
    }
    return items;
}

namespace {

// Marks the settings as loaded before touching the file, so a missing path or file leaves tracing
// off and EnsureLoaded does not try again.
void ReadSettings(TraceState& s) {
    s.mask = 0;
    s.items.clear();
    s.maskLoaded = true;
    if (s.cfgPath.empty()) return;
    WCHAR value[261] = {};
    const DWORD n = GetPrivateProfileStringW(u"LOG", u"Log", u"0", value, 261, s.cfgPath.c_str());
    s.mask = ParseTraceMask(std::u16string_view(value, n));
    // The section, sized from the file.
    HANDLE f = CreateFileW(s.cfgPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD size = 0;
    if (f != INVALID_HANDLE_VALUE) {
        size = GetFileSize(f, nullptr);
        CloseHandle(f);
    }
    if (size == 0 || size == INVALID_FILE_SIZE) return;
    // The file size counts bytes and the buffer counts characters. A character takes at least one
    // byte in the file, so the section fits, and two more places hold the closing NULs.
    std::vector<WCHAR> section(static_cast<size_t>(size) + 2, 0);
    const DWORD got = GetPrivateProfileSectionW(
        u"LOG", section.data(), static_cast<DWORD>(section.size()), s.cfgPath.c_str());
    s.items = ParseTraceItemList(
        std::u16string_view(section.data(), std::min<size_t>(got, section.size())));
}

// The caller must hold StateLock.
void EnsureLoaded() {
    auto& s = State();
    if (!s.maskLoaded) ReadSettings(s);
}

// The trace file lives in the user's own temporary folder (as the
// job-information file), not in a folder every user of the machine can write
// to: nobody else can put a file or link there for the trace to write into,
// replace the file or read the job texts it dumps. Empty when the user has no
// temporary folder.
const std::u16string& TraceFilePath() {
    auto& s = State();
    std::u16string temp;
    // A failed folder lookup is not remembered and is tried again at the next open. A path once
    // built stays, even if the environment changes later.
    if (s.filePath.empty() && Qzpf::GetJobInfoFolder(temp))
        s.filePath = temp + u"DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt";
    return s.filePath;
}

// Returns a string of one NUL for text that is too long or fails to format. An empty string cannot
// be the mark, because an empty line is valid output.
std::string VFormat(const char* format, va_list args) {
    char buffer[520];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // vsnprintf returns the full length even when it cuts the text. Results up to 513 fit the
    // 520-byte buffer whole, so a cut text is never returned.
    if (n < 0 || n >= 514) return std::string(1, '\0');  // marks "too long"
    return std::string(buffer, static_cast<size_t>(n));
}

bool TooLong(const std::string& text) {
    return text.size() == 1 && text[0] == '\0';
}

int64_t Counter() {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

}  // namespace

void LoadTraceSettings(HANDLE printer) {
    // The ".cfg" file is found and read before the lock: a spooler call does
    // not hold up the traces of other device contexts.
    TraceState loaded;
    loaded.cfgPath = FindCfgFile(printer);
    ReadSettings(loaded);
    Guard guard(StateLock());
    auto& s = State();
    // Only the path, mask and item list are replaced. An open file, its nesting count, the running
    // call's timing, the DDI switch and the item reader stay as they are.
    s.cfgPath = std::move(loaded.cfgPath);
    s.mask = loaded.mask;
    s.items = std::move(loaded.items);
    s.maskLoaded = true;
}

bool IsTraceOn() {
    Guard guard(StateLock());
    EnsureLoaded();
    return (State().mask & kTraceOn) != 0;
}

DWORD GetTraceMask() {
    Guard guard(StateLock());
    EnsureLoaded();
    return State().mask;
}

size_t GetTraceItemCount() {
    Guard guard(StateLock());
    EnsureLoaded();
    return State().items.size();
}

// The lock is released between GetTraceItemCount and this call, so the list may have shrunk
// meanwhile; an index past the end gives 0.
uint16_t GetTraceItem(size_t n) {
    Guard guard(StateLock());
    EnsureLoaded();
    return n < State().items.size() ? State().items[n] : 0;
}

int OpenTraceLog() {
    Guard guard(StateLock());
    // With the top bit set, lines go to the debugger and no file is wanted.
    if (!IsTraceOn() || (State().mask & 0x80000000u)) return 0;
    auto& s = State();
    if (s.file) {
        ++s.nesting;
        return 1;
    }
    const std::u16string& path = TraceFilePath();
    if (path.empty()) return 0;
    // The folders are made again when a machine lost them since the path was built.
    const size_t last = path.rfind(u'\\');
    const size_t middle = path.rfind(u'\\', last - 1);
    // CreateDirectoryW makes one level at a time, so "DEBUG_LOG" comes before "WIN2000". The
    // results are ignored because an existing folder also reports failure; a folder that is really
    // missing shows up when the file is opened.
    CreateDirectoryW(path.substr(0, middle).c_str(), nullptr);
    CreateDirectoryW(path.substr(0, last).c_str(), nullptr);
    // Others may read along, but nobody writes, renames or deletes the file
    // while a line is written.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    // OPEN_ALWAYS keeps earlier content but starts at offset 0, so without this move new lines
    // would overwrite old ones.
    SetFilePointer(f, 0, nullptr, FILE_END);
    s.file = f;
    s.nesting = 0;
    return 1;
}

void CloseTraceLog() {
    Guard guard(StateLock());
    auto& s = State();
    if (!s.file) return;
    // Pairs with the count in OpenTraceLog: after two opens nesting is 1, the first close lowers
    // it to 0 and the second closes the handle.
    if (s.nesting > 0) {
        --s.nesting;
        return;
    }
    CloseHandle(s.file);
    s.file = nullptr;
}

int WriteTraceLine(std::u16string_view text) {
    if (text.size() > kTraceMaxLine) return 0;
    Guard guard(StateLock());
    auto& s = State();
    if (s.mask & kTraceToDebugger) {
        std::u16string line(text);
        line += u'\n';
        OutputDebugStringW(line.c_str());
        return 1;
    }
    std::string bytes = qz::ToCodePage(text, CP_ACP);
    bytes += '\n';
    // Remembers whether this call opened the file itself. Inside a caller's OpenTraceLog the line
    // uses that handle and leaves the nesting count alone.
    const bool opened = s.file == nullptr;
    if (opened && !OpenTraceLog()) return 0;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(s.file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (opened) CloseTraceLog();
    // A partly written line counts as a failure.
    return ok && written == bytes.size() ? 1 : 0;
}

int TracePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    if (TooLong(text) || !IsTraceOn()) return 0;
    return WriteTraceLine(qz::ToUtf16(text));
}

bool IsDdiTraceOn() {
    Guard guard(StateLock());
    if (!IsTraceOn()) return false;
    auto& s = State();
    // Decided once, at the first call made while tracing is on. Loading other settings later does
    // not change it, though the on bit is still checked at each call.
    if (s.ddiSwitch < 0) s.ddiSwitch = (s.mask & kTraceDdiCalls) ? 1 : 0;
    return s.ddiSwitch == 1;
}

void TraceIn(const char* format, ...) {
    if (!IsDdiTraceOn()) return;
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    Guard guard(StateLock());
    auto& s = State();
    if (s.frequency == 0) {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        s.frequency = f.QuadPart;
    }
    // A TraceIn inside a call already being timed keeps the outer start. The count is taken even
    // if the text is too long to be written.
    if (s.start == 0) s.start = Counter();
    if (!TooLong(text)) WriteTraceLine(u"IN <<" + qz::ToUtf16(text));
}

void TraceOut(const char* format, ...) {
    if (!IsDdiTraceOn()) return;
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    Guard guard(StateLock());
    // Taken before the OUT line is written, so the cost of writing that line is not timed.
    State().end = Counter();
    if (!TooLong(text)) WriteTraceLine(u"OUT>>" + qz::ToUtf16(text));
}

void TraceTime(const char* name) {
    Guard guard(StateLock());
    if (!IsDdiTraceOn()) return;
    auto& s = State();
    // No frequency means that no TraceIn has got this far, so there is nothing to time.
    if (s.frequency == 0) return;
    const int64_t ticks = s.end - s.start;
    const long double ns =
        static_cast<long double>(ticks) * 1e9L / static_cast<long double>(s.frequency);
    // With 15000 ticks at 10000000 per second this gives 1500000. Equal counts, or an end before
    // the start, give 0 and the "less than" text.
    const int64_t nanoseconds = ticks > 0 ? static_cast<int64_t>(ns) : 0;
    s.start = 0;
    s.end = 0;
    char line[600];
    if (nanoseconds == 0)
        std::snprintf(line, sizeof line, "OUT>>%s -> Calling Time is less than 1 nanosecond.",
                      name);
    else
        std::snprintf(line, sizeof line, "OUT>>%s -> Calling Time is %d nanoseconds.", name,
                      static_cast<int>(nanoseconds));
    if (std::string_view(line).size() > kTraceMaxLine) return;
    WriteTraceLine(qz::ToUtf16(line));
    // The blank line sets the finished call apart from the next one.
    WriteTraceLine(u"");
}

namespace {

struct FieldName {
    DWORD bit;
    const char* name;
};
// Rows are printed in this order and the names are log text, spelling included. Bit 0x8000000 has
// no row.
constexpr FieldName kDmFieldNames[] = {
    {0x1, "dmOrientation"},
    {0x2, "dmPaperSize"},
    {0x4, "dmPaperLength"},
    {0x8, "dmPaperWidth"},
    {0x10, "dmScale"},
    {0x20, "dmPosition"},
    {0x40, "dmNup"},
    {0x80, "dmDisplayOrientation"},
    {0x100, "dmCopies"},
    {0x200, "dmDefaultSource"},
    {0x400, "dmPrintQuality"},
    {0x800, "dmColor"},
    {0x1000, "dmDuplex"},
    {0x2000, "dmYResolution"},
    {0x4000, "dmTTOption"},
    {0x8000, "dmCollate"},
    {0x10000, "dmFormName"},
    {0x20000, "dmLogPixels"},
    {0x40000, "dmBitsPerPel"},
    {0x80000, "dmPelsWidth"},
    {0x100000, "dmPelsheight"},
    {0x200000, "dmDisplayFlags"},
    {0x400000, "dmDisplayFrequen"},
    {0x800000, "dmICMMetHod"},
    {0x1000000, "dmICMintent"},
    {0x2000000, "dmMediaType"},
    {0x4000000, "dmDitherType"},
    {0x10000000, "dmPanningHeight"},
    {0x20000000, "dmDisplayFixedOutPut"},
};
static_assert(std::size(kDmFieldNames) == 29);

bool DefaultItemReader(RENDER_PDEV* pdev, uint16_t item, uint16_t* type, int32_t* value,
                       std::u16string*) {
    // Without a record or its core services the item counts as unreadable, and DumpItem writes
    // nothing.
    if (!pdev || !pdev->core) return false;
    *type = 1;
    return pdev->core->GetSettingItem(item, value) == 0;
}

}  // namespace

void DumpDmFields(const char* title, const DEVMODEW* devmode) {
    // Tests only the dmFields bit; TracePrintf checks the on bit for each line.
    if (!(GetTraceMask() & kTraceDmFields)) return;
    if (!devmode) {
        TracePrintf("lpDevmode = NULL");
        return;
    }
    // The title goes through "%s", so a percent sign in it is plain text.
    TracePrintf("%s", title ? title : "\n<dmFields>");
    for (const auto& row : kDmFieldNames)
        TracePrintf("%s = %s", row.name, (devmode->dmFields & row.bit) ? "ON" : "OFF");
}

// Null brings back DefaultItemReader.
void SetTraceItemReader(TraceItemReader reader) {
    Guard guard(StateLock());
    State().reader = reader;
}

void DumpItem(uint16_t item, RENDER_PDEV* pdev) {
    uint16_t type = 0;
    int32_t value = 0;
    std::u16string text;
    TraceItemReader reader = nullptr;
    {
        // Only the pointer is copied under the lock; the reader itself runs without it and may
        // take its time or trace.
        Guard guard(StateLock());
        reader = State().reader;
    }
    if (!reader) reader = DefaultItemReader;
    if (!reader(pdev, item, &type, &value, &text)) return;
    // The type picks the print form: 42 becomes [42] for type 1, [0x2a] for type 3 and [0x002a]
    // for type 5.
    switch (type) {
        case 1:
        case 2:
        case 10:
            TracePrintf("[0x%04x] = [%d]", item, value);
            break;
        case 3:
            TracePrintf("[0x%04x] = [0x%02x]", item, static_cast<unsigned>(value));
            break;
        case 4:
            TracePrintf("[0x%04x] = [%ld]", item, static_cast<long>(value));
            break;
        case 5:
            TracePrintf("[0x%04x] = [0x%04x]", item, static_cast<unsigned>(value));
            break;
        case 6: {
            std::string narrow = qz::ToUtf8(text);
            // The frame "[0x0006] = [" and "]" adds 13 characters, so 480 bytes of text stay well
            // below the line limit of 513.
            if (narrow.size() > 480) narrow.resize(480);
            TracePrintf("[0x%04x] = [%s]", item, narrow.c_str());
            break;
        }
        case 8:
            TracePrintf("[0x%04x] = [0x%x]", item, static_cast<unsigned>(value));
            break;
        default:
            TracePrintf("???");
    }
}

void DumpRenderDevmode(DWORD dumpMask, const char* title, RENDER_PDEV* pdev) {
    if (!pdev) return;
    // One consistent view of the settings for the whole dump; the items are
    // read (through the settings) without holding the lock.
    DWORD mask = 0;
    std::vector<uint16_t> items;
    {
        Guard guard(StateLock());
        if (!IsTraceOn()) return;
        mask = State().mask;
        items = State().items;
    }
    // 0x3C joins the four content bits: all items, dmFields, low items and high items. With none
    // of them and no listed items, not even the title is written.
    if (!(mask & 0x3C) && items.empty()) return;
    // If no dump bit is set, every dump passes. Mask 0x10011 with dumpMask 0x20000 stops here,
    // while mask 0x11 goes on.
    if ((mask & kTraceDumpMasks) && !(mask & dumpMask & kTraceDumpMasks)) return;
    const std::string dashes(69, '-');
    TracePrintf("%s", title);
    TracePrintf("%s", dashes.c_str());
    auto range = [&](uint16_t first, uint16_t last) {
        for (uint32_t i = first; i <= last; ++i) DumpItem(static_cast<uint16_t>(i), pdev);
    };
    if (mask & (kTraceItemsAll | kTraceItemsLow)) range(1, 25);
    if (mask & (kTraceItemsAll | kTraceItemsHigh)) range(257, 483);
    if (mask & kTraceDmFields)
        DumpDmFields("\nDEVMODE(dmFields)", reinterpret_cast<const DEVMODEW*>(pdev->devmodeArea));
    // Listed items follow the ranges, so one that also lies in a chosen range is written twice.
    for (uint16_t item : items) DumpItem(item, pdev);
    TracePrintf("%s", dashes.c_str());
}

void ResetTraceStateForTest() {
    Guard guard(StateLock());
    auto& s = State();
    // The handle has to be closed first, since the assignment below would lose it.
    if (s.file) CloseHandle(s.file);
    s = TraceState{};
}

void SetTraceTimingForTest(int64_t frequency, int64_t start, int64_t end) {
    Guard guard(StateLock());
    auto& s = State();
    s.frequency = frequency;
    s.start = start;
    s.end = end;
}
