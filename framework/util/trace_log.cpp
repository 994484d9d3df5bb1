/*
 * Writes log text and DEVMODE dumps to one log file shared by the whole process. A switch number,
 * read once from an INI file, decides whether the file is opened and which dumps are written. A
 * CLog is an output stream whose buffer collects a line and hands it to the shared file at each
 * newline, on a flush or when the object ends. In and out traces also drive a process-wide
 * stopwatch. Settings, file and stopwatch have a mutex each; the switch file has to be named
 * before the first log object is made.
 */
#include "framework/util/trace_log.h"

#include <algorithm>
#include <iomanip>
#include <mutex>
#include <string>

#include "framework/util/number_parse.h"
#include "framework/util/trace_log_seams.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/profile.h"

namespace Qzpf {

namespace {

// Plain log objects write no prefix and leave the stopwatch alone; the other two modes do both.
constexpr int kTraceNone = 0;
constexpr int kTraceIn = 1;
constexpr int kTraceOut = 2;

// Process-wide state. Made once and never destroyed, so log objects used while
// the process shuts down still find it.
struct LogState {
    // The module's log file is closed when the module is unloaded.
    ~LogState() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }

    std::mutex settingsLock;  // switch, ".cfg" path, drive root
    // A set of bits: 0 keeps the file from being opened, single bits choose the dumps.
    DWORD logSwitch = 0;
    // Set at the first attempt, even when no file was named or the entry was empty.
    bool switchRead = false;
    // Kept apart from callTrace, so that "decided, off" differs from "not decided yet".
    bool callTraceDecided = false;
    bool callTrace = false;
    std::u16string switchFile;
    std::u16string driveRoot;

    std::mutex fileLock;  // the shared file
    // The first successful open decides which file it is; later log objects write there whatever
    // name they ask for.
    HANDLE file = INVALID_HANDLE_VALUE;

    std::mutex stopwatchLock;
    // 0 means not known yet.
    LONGLONG frequency = 0;
    // 0 means not started, which is what StopwatchStart tests.
    LONGLONG start = 0;
    LONGLONG stop = 0;
};

// Made when the module is loaded and destroyed when it is unloaded, after
// every object made later that may still write to the log.
LogState g_state;

LogState& State() {
    return g_state;
}

// Appends `text` to the shared file, each "\n" written as "\r\n" (the file is
// a text-mode file on Windows).
void WriteToSharedFile(std::string_view text) {
    std::string out;
    // A little room for the added carriage returns; more than eight of them only cost a
    // reallocation.
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    LogState& s = State();
    // Held over the seek and the write, so that another thread can't move the file pointer in
    // between. The text is prepared before the lock is taken.
    std::lock_guard<std::mutex> lock(s.fileLock);
    // With the log switched off there is no file and the text is dropped silently.
    if (s.file == INVALID_HANDLE_VALUE) return;
    // Other processes append to the same file: write at its current end.
    SetFilePointer(s.file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(s.file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

LONGLONG QueryCounter() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Queries the frequency once; the caller holds the stopwatch lock.
void EnsureFrequency(LogState& s) {
    if (s.frequency != 0) return;
    LARGE_INTEGER frequency{};
    // A failed query leaves 0, and the next stopwatch call tries again.
    if (QueryPerformanceFrequency(&frequency)) s.frequency = frequency.QuadPart;
}

// Called for each log object but does its work once; later edits of the INI file have no effect in
// this process.
void ReadSwitchOnce(LogState& s) {
    std::lock_guard<std::mutex> lock(s.settingsLock);
    if (s.switchRead) return;
    // Set before the early returns below, so a missing file or entry is not looked up again.
    s.switchRead = true;
    if (s.switchFile.empty()) return;  // the default: the switch stays 0
    // The current value serves as the default text, so a missing entry leaves the switch as it
    // was.
    std::u16string defaultText = qz::ToUtf16(std::to_string(s.logSwitch));
    WCHAR text[261] = {};
    DWORD n = GetPrivateProfileStringW(u"Log", u"Log", defaultText.c_str(), text, 261,
                                       s.switchFile.c_str());
    // An entry that is present but empty also keeps the old value.
    if (n == 0) return;
    // The count excludes the NUL, and the buffer of 261 units holds at most 260 characters before
    // it.
    std::string utf8 = qz::ToUtf8(std::u16string_view(text, std::min<DWORD>(n, 260)));
    s.logSwitch = static_cast<DWORD>(ParseIntAutoBase(utf8.c_str()));
}

// Stops at the NUL or at the field's end, whichever comes first: a DEVMODE name that fills its
// array need not have a terminator.
std::string WideField(const WCHAR* text, size_t maxUnits) {
    size_t n = 0;
    while (n < maxUnits && text[n] != 0) ++n;
    return qz::ToUtf8(std::u16string_view(text, n));
}

// Readable bytes of a DEVMODE: what the caller says is there, and no more than
// the DEVMODE's own public size once that size can be read.
size_t ReadableBytes(const DEVMODEW* dm, size_t available) {
    // The end of dmDriverExtra, just behind dmSize. Below this many bytes dmSize is not read at
    // all.
    constexpr size_t kSizeFieldsEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
    if (available < kSizeFieldsEnd) return available;
    // With 220 bytes available and a dmSize of 156 the answer is 156. A dmSize of 10 is raised to
    // the end of the size fields, which are known to be there.
    return std::min(available, std::max<size_t>(dm->dmSize, kSizeFieldsEnd));
}

struct FieldBit {
    const char* name;
    DWORD mask;
};
// Names as the log has always written them.
constexpr FieldBit kFieldBits[] = {
    {"dmOrientation", 0x1},
    {"dmPaperSize", 0x2},
    {"dmPaperLength", 0x4},
    {"dmPaperWidth", 0x8},
    {"dmScale", 0x10},
    {"dmPosition", 0x20},
    {"dmNup", 0x40},
    {"dmDisplayOrientation", 0x80},
    {"dmCopies", 0x100},
    {"dmDefaultSource", 0x200},
    {"dmPrintQuality", 0x400},
    {"dmColor", 0x800},
    {"dmDuplex", 0x1000},
    {"dmYResolution", 0x2000},
    {"dmTTOption", 0x4000},
    {"dmCollate", 0x8000},
    {"dmFormName", 0x10000},
    {"dmLogPixels", 0x20000},
    {"dmBitsPerPel", 0x40000},
    {"dmPelsWidth", 0x80000},
    {"dmPelsheight", 0x100000},
    {"dmDisplayFlags", 0x200000},
    {"dmDisplayFrequen", 0x400000},
    {"dmICMMetHod", 0x800000},
    {"dmICMintent", 0x1000000},
    {"dmMediaType", 0x2000000},
    {"dmDitherType", 0x4000000},
    {"dmPanningHeight", 0x10000000},
    {"dmDisplayFixedOutPut", 0x20000000},
};

}  // namespace

// --- switch, folders, shared file ---------------------------------------------------

void SetLogSwitchFile(std::u16string_view cfgPath) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.settingsLock);
    // The first path wins; later calls are ignored. It has to come before the first log object,
    // because the switch is read only once.
    if (s.switchFile.empty()) s.switchFile.assign(cfgPath);
}

DWORD GetLogSwitch() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.settingsLock);
    return s.logSwitch;
}

// Fixes the call-trace flag once for the process; IsCallTraceOn answers false until this has run.
void DecideCallTraceFlag() {
    LogState& s = State();
    {
        // In a scope of its own, since making the CLog below takes the same lock, and a std::mutex
        // can't be locked twice by one thread.
        std::lock_guard<std::mutex> lock(s.settingsLock);
        if (s.callTraceDecided) return;
    }
    { CLog log; }  // reads the switch on first use
    std::lock_guard<std::mutex> lock(s.settingsLock);
    // Another thread may have decided while the lock was free.
    if (s.callTraceDecided) return;
    s.callTraceDecided = true;
    s.callTrace = (s.logSwitch & kLogCallTrace) != 0;
}

bool IsCallTraceOn() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.settingsLock);
    return s.callTrace;
}

std::u16string GetWindowsDriveRoot() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.settingsLock);
    if (s.driveRoot.empty()) {
        WCHAR dir[MAX_PATH] = {};
        // Returns the length without the NUL, 0 on failure, or the size needed when the buffer is
        // too small. The last case is MAX_PATH or more here and is treated as a failure.
        UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
        std::u16string_view text(dir, n < MAX_PATH ? n : 0);
        // The root ends at the first backslash: "D:\Windows" gives "D:\".
        size_t slash = text.find(u'\\');
        // Without a Windows folder the system drive is C:, as on any installation.
        s.driveRoot = slash == std::u16string_view::npos
                          ? std::u16string(u"C:\\")
                          : std::u16string(text.substr(0, slash + 1));
    }
    return s.driveRoot;
}

// The debug log goes into DEBUG_LOG itself, any other name into its WIN2000 subfolder. The result
// ends in a backslash, so a caller can append the file name directly.
std::u16string GetLogFolder(std::string_view fileName) {
    std::u16string folder = GetWindowsDriveRoot();
    folder += fileName == kDebugLogFileName ? u"DEBUG_LOG" : u"DEBUG_LOG\\WIN2000";
    DWORD attributes = GetFileAttributesW(folder.c_str());
    // The shell call also makes missing parent folders, so WIN2000 can be made before DEBUG_LOG
    // exists.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // Always a folder path: when the folder could not be made the open fails
    // cleanly instead of writing a file named after the folder.
    folder += u'\\';
    return folder;
}

void OpenDebugLog(std::string_view fileName) {
    LogState& s = State();
    // Must come before the test of the switch, which is 0 until it has been read.
    ReadSwitchOnce(s);
    if (GetLogSwitch() == 0) return;
    // A quick way out for the usual case, before any folder is looked up. It is not enough alone,
    // so the handle is tested again under the lock.
    if (IsDebugLogOpen()) return;
    // Built before fileLock is taken, because GetLogFolder takes the settings lock; the two are
    // thus never held together.
    std::u16string path = GetLogFolder(fileName) + qz::ToUtf16(fileName);
    std::lock_guard<std::mutex> lock(s.fileLock);
    if (s.file != INVALID_HANDLE_VALUE) return;  // another thread was first
    // OPEN_ALWAYS keeps the content of an existing log, and the share flags let other processes
    // write, rename or delete the file meanwhile.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) s.file = file;
}

bool IsDebugLogOpen() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.fileLock);
    return s.file != INVALID_HANDLE_VALUE;
}

// --- stopwatch --------------------------------------------------------------------

void StopwatchStart() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.stopwatchLock);
    EnsureFrequency(s);
    // A running start is kept, so for nested traces the time counts from the outermost one. Only
    // reading the elapsed time, or the test reset, clears it.
    if (s.start == 0) s.start = QueryCounter();
}

void StopwatchStop() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.stopwatchLock);
    EnsureFrequency(s);
    s.stop = QueryCounter();
}

// Reading also resets the stopwatch, so a second call in a row gives 0.
double StopwatchElapsedMicroseconds() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.stopwatchLock);
    double elapsed = 0;
    // Ticks to microseconds: 25,000 ticks at 10,000,000 a second give 2500. Without a frequency
    // the result is 0, which also avoids the division by zero.
    if (s.frequency != 0)
        elapsed = static_cast<double>(s.stop - s.start) * 1e6 / static_cast<double>(s.frequency);
    s.start = 0;
    s.stop = 0;
    return elapsed;
}

// --- log objects ------------------------------------------------------------------

namespace detail {

// The buffer has no put area, so each character arrives here. Text stays in pending_ until its
// newline, which lets lines of several threads reach the file whole.
LogLineBuffer::int_type LogLineBuffer::overflow(int_type ch) {
    // An eof argument carries no character; the return value must differ from eof, which would
    // mean failure.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char c = traits_type::to_char_type(ch);
    pending_ += c;
    if (c == '\n') {
        WriteToSharedFile(pending_);
        pending_.clear();
    }
    return ch;
}

std::streamsize LogLineBuffer::xsputn(const char* s, std::streamsize n) {
    // Goes through overflow so that each newline is seen: "a\nb" writes the first line and keeps
    // "b" pending.
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
}

// Writes an unfinished line too. After std::endl nothing is pending any more, because the newline
// has already sent it.
int LogLineBuffer::sync() {
    if (!pending_.empty()) {
        WriteToSharedFile(pending_);
        pending_.clear();
    }
    return 0;
}

}  // namespace detail

CLog::CLog() : CLog(kDebugLogFileName, kTraceNone) {}

// The base starts without a buffer, because buffer_ is a member and does not exist yet while the
// base is built.
CLog::CLog(std::string_view fileName, int trace) : std::ostream(nullptr) {
    // Also clears the error state that a stream with a null buffer starts in; without this nothing
    // would be written.
    rdbuf(&buffer_);
    OpenDebugLog(fileName);
    setf(std::ios::left, std::ios::adjustfield);
    if (trace == kTraceNone) return;
    // Trace objects print running times with six decimals and no exponent; plain ones keep the
    // stream's default number format.
    precision(6);
    setf(std::ios::fixed, std::ios::floatfield);
    // The prefix only waits in the buffer and becomes the start of the line that the caller writes
    // next.
    if (trace == kTraceOut) {
        *this << "OUT>>";
        StopwatchStop();
    } else {
        *this << "IN <<";
        // Last step of the constructor, so opening the file and reading the switch are not part of
        // the measured time.
        StopwatchStart();
    }
}

CLog::~CLog() {
    // Writes a last line that has no newline. It must happen here, while buffer_ still exists.
    buffer_.pubsync();
}

CLog CLog::OpenWithTrace(std::string_view fileName, bool isOut) {
    return CLog(fileName, isOut ? kTraceOut : kTraceIn);
}

// Writes one field after another as far as the readable bytes go, so a short or older structure
// gives a shorter list. The heading appears even for a null pointer.
void CLog::DumpPublicDevmode(const DEVMODEW* dm, size_t available) {
    *this << "<PublicDevmode>" << std::endl;
    if (dm == nullptr) return;
    const size_t readable = ReadableBytes(dm, available);
    // A field counts only when it lies wholly inside the readable bytes.
    auto has = [readable](size_t offset, size_t size) { return offset + size <= readable; };
// The expression stands inside the if, so a field beyond the end is not even read. The member's
// name serves as the label.
#define QZ_FIELD(member, expr) \
    if (has(offsetof(DEVMODEW, member), sizeof(DEVMODEW::member))) WriteField(#member, expr);
    QZ_FIELD(dmDeviceName, WideField(dm->dmDeviceName, CCHDEVICENAME))
    QZ_FIELD(dmSpecVersion, unsigned{dm->dmSpecVersion})
    QZ_FIELD(dmDriverVersion, unsigned{dm->dmDriverVersion})
    QZ_FIELD(dmSize, unsigned{dm->dmSize})
    QZ_FIELD(dmDriverExtra, unsigned{dm->dmDriverExtra})
    QZ_FIELD(dmFields, dm->dmFields)
    QZ_FIELD(dmOrientation, int{dm->dmOrientation})
    QZ_FIELD(dmPaperSize, int{dm->dmPaperSize})
    QZ_FIELD(dmPaperLength, int{dm->dmPaperLength})
    QZ_FIELD(dmPaperWidth, int{dm->dmPaperWidth})
    QZ_FIELD(dmScale, int{dm->dmScale})
    QZ_FIELD(dmCopies, int{dm->dmCopies})
    QZ_FIELD(dmDefaultSource, int{dm->dmDefaultSource})
    QZ_FIELD(dmPrintQuality, int{dm->dmPrintQuality})
    QZ_FIELD(dmColor, int{dm->dmColor})
    QZ_FIELD(dmDuplex, int{dm->dmDuplex})
    QZ_FIELD(dmYResolution, int{dm->dmYResolution})
    QZ_FIELD(dmTTOption, int{dm->dmTTOption})
    QZ_FIELD(dmCollate, int{dm->dmCollate})
    QZ_FIELD(dmFormName, WideField(dm->dmFormName, CCHFORMNAME))
    QZ_FIELD(dmLogPixels, unsigned{dm->dmLogPixels})
    QZ_FIELD(dmBitsPerPel, dm->dmBitsPerPel)
    QZ_FIELD(dmPelsWidth, dm->dmPelsWidth)
    QZ_FIELD(dmPelsHeight, dm->dmPelsHeight)
    QZ_FIELD(dmDisplayFlags, dm->dmDisplayFlags)
    QZ_FIELD(dmDisplayFrequency, dm->dmDisplayFrequency)
    QZ_FIELD(dmICMMethod, dm->dmICMMethod)
    QZ_FIELD(dmICMIntent, dm->dmICMIntent)
    QZ_FIELD(dmMediaType, dm->dmMediaType)
    QZ_FIELD(dmDitherType, dm->dmDitherType)
    QZ_FIELD(dmReserved1, dm->dmReserved1)
    QZ_FIELD(dmReserved2, dm->dmReserved2)
    QZ_FIELD(dmPanningWidth, dm->dmPanningWidth)
    QZ_FIELD(dmPanningHeight, dm->dmPanningHeight)
#undef QZ_FIELD
}

// Lists each entry of kFieldBits as ON or OFF by its bit in dmFields, not by the field's value.
void CLog::DumpDevmodeFields(const DEVMODEW* dm, size_t available) {
    *this << "<dmFields>" << std::endl;
    if (dm == nullptr) return;
    // dmFields lies just behind the size fields, so it needs a check of its own.
    if (offsetof(DEVMODEW, dmFields) + sizeof(DWORD) > ReadableBytes(dm, available)) return;
    for (const FieldBit& bit : kFieldBits)
        WriteField(bit.name, (dm->dmFields & bit.mask) ? "ON" : "OFF");
}

// The settings come through the source interface and not from the private bytes, so no layout has
// to be known here.
void CLog::DumpPrivateSettings(ILogSettingsSource& source) {
    *this << "<PrivateDevmode>" << std::endl;
    std::string pdl;
    // A failed query counts as not PostScript, and BypassPaperType is then listed.
    bool postScript = source.GetFeatureAttribute("PDLKind", "DefaultOption", pdl) && pdl == "PS";
    for (const char* name : {"OutputBin", "OutputMethod", "OutputColor", "BypassPaperType"}) {
        if (postScript && std::string_view(name) == "BypassPaperType") continue;
        std::string option;
        if (source.GetOption(name, option))
            WriteField(name, option);
        else
            *this << "Failed to get the setting of " << name << std::endl;
    }
}

// Each dump has its own switch bit. A null devmode is noted in the log under each bit that is set.
void LogDevmode(CLog& log, const DEVMODEW* devmode, size_t available) {
    if (IsLogSwitchOn(kLogPublicDevmode)) {
        if (devmode)
            log.DumpPublicDevmode(devmode, available);
        else
            log << "lpDevmode = NULL";
        // Ends the NULL line, or leaves an empty line after a dump.
        log << std::endl;
    }
    if (IsLogSwitchOn(kLogDevmodeFields)) {
        if (devmode)
            log.DumpDevmodeFields(devmode, available);
        else
            log << "lpDevmode = NULL";
        log << std::endl;
    }
}

// `settings` may be null, which leaves out the private part. The heading is written whatever dump
// bits are set, provided the log is open.
void LogDevmodeDump(std::string_view heading, const DEVMODEW* devmode, size_t available,
                    ILogSettingsSource* settings) {
    CLog log;
    log << heading << std::endl;
    LogDevmode(log, devmode, available);
    if (settings != nullptr && IsLogSwitchOn(kLogPrivateDevmode))
        log.DumpPrivateSettings(*settings);
}

// The object lives only for this call; the stopwatch it started runs on in the shared state until
// a later out trace.
void TraceIn(std::string_view text) {
    CLog log = CLog::OpenWithTrace(kTraceLogFileName, false);
    log << text << std::endl;
}

// Stops the stopwatch but does not read it, so the start time stays in place.
void TraceOut(std::string_view text) {
    CLog log = CLog::OpenWithTrace(kTraceLogFileName, true);
    log << text << std::endl;
}

// The constructor has stopped the stopwatch by the time the elapsed value is read, so making the
// log object must come first. Reading it clears the start for the next measurement.
void TraceRunningTime(std::string_view entryName) {
    CLog log = CLog::OpenWithTrace(kTraceLogFileName, true);
    log << entryName << " -> Calling Time is " << StopwatchElapsedMicroseconds() << " microseconds."
        << std::endl
        << std::endl;
}

// Brings each part back to its initial state, so the next log object reads the switch and opens a
// file anew. The locks are taken one after the other, never two at once.
void ResetTraceLogForTesting() {
    LogState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.settingsLock);
        s.logSwitch = 0;
        s.switchRead = false;
        s.callTraceDecided = false;
        s.callTrace = false;
        s.switchFile.clear();
        s.driveRoot.clear();
    }
    {
        std::lock_guard<std::mutex> lock(s.fileLock);
        // Closed under the file lock, so no write is under way on the handle.
        if (s.file != INVALID_HANDLE_VALUE) CloseHandle(s.file);
        s.file = INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(s.stopwatchLock);
    s.frequency = s.start = s.stop = 0;
}

}  // namespace Qzpf
