/*
 * Connects a print job to an outside monitor library that is loaded at run time. InitializeDokvis
 * finds the library, binds its entry points into one table shared by the process and counts the
 * session; the other calls look their entry up there under the same lock, and UnInitializeDokvis
 * gives the load back. CDokvisJobClient runs the order a job needs: Start opens and fills the
 * records, SendData hands them over, ShowMonitor works only after that succeeded, and Release
 * closes. Records carry 4-byte tokens in place of pointers, kept in a second table with its own
 * lock.
 */
#include "framework/jobheader/dokvis_client.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "framework/jobheader/job_info_record.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/sysinfo.h"
#include "platform/base/version_ansi.h"
#include "platform/kernel/openfile.h"
#include "platform/modules/isolation_aware.h"
#include "platform/registry/registry.h"

namespace Qzpf {
namespace {

using InitializeFn = uintptr_t (*)(int);
using HandleFn = int (*)(uintptr_t);
using TextFn = int (*)(uintptr_t, char*);
using DataFn = int (*)(uintptr_t, const void*);
using AnyFn = void (*)();

constexpr const char* kRequired[] = {
    "VdmSetGroupStyle",      "VdmCreateJobId",         "VdmSetJobId",    "VdmUnInitializeDokvis",
    "VdmInitializeDokvis",   "VdmSetDestinationCount", "VdmSetPortName", "VdmSetFriendlyName",
    "VdmSetParamStyle",      "VdmCreateClientId",      "VdmExecDokvis",  "VdmExecDokvisPreferences",
    "VdmSetJobDestinations", "VdmSetVdmData"};
constexpr const char* kOptional[] = {"VdmExecDokvisWithStatus",
                                     "VdmExecDokvisPreferencesWithStatus", "VdmSetVdmDataEx"};
// Fourteen required names and three optional ones give 17 slots; optional name i sits in slot 14 +
// i, which Entry and InitializeDokvis both count on.
constexpr size_t kEntries = std::size(kRequired) + std::size(kOptional);
constexpr DWORD kPlatformWindows9x = 1;  // the platform ids GetVersionExA reports

// The process-wide loader state, guarded by its lock (held across calls
// into the library, so that no entry point is called while another thread
// unloads it).
struct Loader {
    std::mutex lock;
    HMODULE module = nullptr;
    int sessions = 0;
    AnyFn entries[kEntries] = {};
    bool hasDataEx = false;
    char programPath[260] = {};
    char libraryName[128] = {};

    // Returns null for an unknown name and for an unbound slot alike, so callers test the result
    // unless binding has already proved it. F must be the entry's real signature, as the cast is
    // unchecked.
    template <typename F>
    F Entry(const char* name) const {
        for (size_t i = 0; i < kEntries; ++i)
            if (std::strcmp(
                    i < std::size(kRequired) ? kRequired[i] : kOptional[i - std::size(kRequired)],
                    name) == 0)
                return reinterpret_cast<F>(entries[i]);
        return nullptr;
    }
    void Clear() {
        std::fill(std::begin(entries), std::end(entries), nullptr);
        hasDataEx = false;
    }
};

Loader& TheLoader() {
    static Loader loader;
    return loader;
}

// Tokens of records handed to the library.
struct Tokens {
    // Separate from the loader's lock, which SetDokvisData holds while the library runs: a token
    // lookup on that same thread must not need it, since a std::mutex cannot be locked twice by
    // its owner.
    std::mutex lock;
    uint32_t next = 0;
    std::map<uint32_t, const BYTE*> records;
};

Tokens& TheTokens() {
    static Tokens tokens;
    return tokens;
}

}  // namespace

// Keeps the pointer, not a copy, so the record must stay in place until its token is released.
uint32_t RegisterDokvisRecord(const BYTE* record) {
    Tokens& t = TheTokens();
    std::lock_guard lock(t.lock);
    // 0 means no token, and after the 32-bit counter wraps a number may still be in use; both are
    // passed over.
    do {
        ++t.next;
    } while (t.next == 0 || t.records.count(t.next));
    t.records[t.next] = record;
    return t.next;
}

// Ignores 0 and tokens already released, so Reset can call it with no record registered.
void ReleaseDokvisRecord(uint32_t token) {
    if (token == 0) return;
    Tokens& t = TheTokens();
    std::lock_guard lock(t.lock);
    t.records.erase(token);
}

namespace {

// Reads a narrow registry value into a buffer of `size` bytes with its terminator.
bool ReadValue(HKEY key, const char* name, char* out, DWORD size) {
    std::memset(out, 0, size);
    // One byte is held back for the terminator. A longer value makes the query fail and is
    // refused, not cut: the 260-byte path takes at most 259 bytes, stored terminator included.
    DWORD type = 0, bytes = size - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // Registry text may lack its terminator, so one is added after the bytes read. An empty value
    // counts as unread.
    out[std::min<DWORD>(bytes, size - 1)] = 0;
    return out[0] != 0;
}

bool IsAbsolute(std::string_view path) {
    // A drive letter alone is not enough: "C:VdmApi.dll" depends on the current folder of that
    // drive and is refused.
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                       path[1] == ':' && path[2] == '\\';
    return drive || path.substr(0, 2) == "\\\\";
}

// The monitor's installation: its program must exist and its API library is
// found beside it (or at the full path the registry gives), never through
// the search order.
bool InstalledLibraryPath(Loader& l, std::string* library) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varrix\\Corvexa\\Client\\Dokvis", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    // Fills the loader's own buffers, so the caller must hold its lock.
    const bool read = ReadValue(key, nullptr, l.programPath, sizeof l.programPath) &&
                      ReadValue(key, "VdmApi", l.libraryName, sizeof l.libraryName);
    RegCloseKey(key);
    if (!read) return false;
    OFSTRUCT of{};
    if (OpenFile(l.programPath, &of, OF_EXIST) == HFILE_ERROR) return false;
    const std::string_view program(l.programPath), name(l.libraryName);
    // A separator or colon makes the value a path, which must then be absolute;
    // "..\Dokvis\VdmApi.dll" is refused.
    if (name.find_first_of("\\/:") != std::string_view::npos) {
        if (!IsAbsolute(name)) return false;
        *library = std::string(name);
        return true;
    }
    if (!IsAbsolute(program)) return false;
    // An absolute path holds a backslash, so rfind finds one: "C:\Apps\mon.exe" with "VdmApi.dll"
    // gives "C:\Apps\VdmApi.dll".
    const size_t slash = program.rfind('\\');
    *library = std::string(program.substr(0, slash + 1)) + std::string(name);
    return true;
}

}  // namespace

bool HasDescriptionCapability(IDeviceModelMgr* manager, const char* name) {
    if (!manager || !name) return false;
    std::string value;
    if (manager->GetGlobalAttributeString(std::string("*") + name + ":", value) != S_OK)
        return false;
    return value == "True";
}

// This function's own address picks the module that contains it. The lookup leaves the reference
// count unchanged; the load at the end is what adds one.
bool KeepModuleLoaded() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&KeepModuleLoaded), &self))
        return false;
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut, and a cut path names another file.
    if (n == 0 || n >= MAX_PATH) return false;
    return IsolationAwareLoadLibraryW(path) != nullptr;
}

// Gives a non-zero handle and one counted session, or 0 with no load kept. Each call takes its own
// LoadLibrary reference, which one UnInitializeDokvis gives back.
uintptr_t InitializeDokvis(int startFlag) {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version) || (version.dwPlatformId != kPlatformWindows9x &&
                                     version.dwPlatformId != VER_PLATFORM_WIN32_NT))
        return 0;
    Loader& l = TheLoader();
    std::lock_guard lock(l.lock);
    std::string library;
    if (!InstalledLibraryPath(l, &library)) return 0;
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) return 0;
    // Bound into a local table first, so that a library lacking a required entry never leaves the
    // shared one half replaced.
    AnyFn bound[kEntries] = {};
    for (size_t i = 0; i < std::size(kRequired); ++i) {
        bound[i] = reinterpret_cast<AnyFn>(GetProcAddress(module, kRequired[i]));
        if (!bound[i]) {
            FreeLibrary(module);
            // Sessions still open keep the entry points they were opened with.
            if (l.sessions == 0) l.Clear();
            return 0;
        }
    }
    for (size_t i = 0; i < std::size(kOptional); ++i)
        bound[std::size(kRequired) + i] =
            reinterpret_cast<AnyFn>(GetProcAddress(module, kOptional[i]));
    std::copy(std::begin(bound), std::end(bound), std::begin(l.entries));
    // VdmSetVdmDataEx is the last optional name and so the last slot; adding a name after it would
    // break this test.
    l.hasDataEx = bound[kEntries - 1] != nullptr;
    l.module = module;
    ++l.sessions;
    const uintptr_t handle = l.Entry<InitializeFn>("VdmInitializeDokvis")(startFlag);
    if (handle == 0) {
        // No session to end later: this load is not kept.
        FreeLibrary(module);
        if (--l.sessions == 0) {
            l.module = nullptr;
            l.Clear();
        }
    }
    return handle;
}

// Call once for each handle InitializeDokvis gave: the count falls and one load is freed whatever
// the library answers.
int UnInitializeDokvis(uintptr_t handle) {
    Loader& l = TheLoader();
    std::lock_guard lock(l.lock);
    const auto uninitialize = l.Entry<HandleFn>("VdmUnInitializeDokvis");
    // After the last session the table is empty, so a surplus call ends here and leaves the count
    // alone.
    if (!uninitialize) return 0;
    // Must run before FreeLibrary, which may unmap the code called here.
    const int result = uninitialize(handle);
    if (l.module) FreeLibrary(l.module);
    // With two sessions the first call goes from 2 to 1 and keeps the table; the second reaches 0
    // and clears it, so no stale pointer remains to be called.
    if (--l.sessions <= 0) {
        l.sessions = 0;
        l.module = nullptr;
        l.Clear();
    }
    return result;
}

int ExecDokvis(uintptr_t handle) {
    Loader& l = TheLoader();
    std::lock_guard lock(l.lock);
    const auto exec = l.Entry<HandleFn>("VdmExecDokvis");
    return exec ? exec(handle) : 0;
}

int CreateJobId(uintptr_t handle, char* buffer) {
    Loader& l = TheLoader();
    std::lock_guard lock(l.lock);
    const auto create = l.Entry<TextFn>("VdmCreateJobId");
    return create && buffer ? create(handle, buffer) : 0;
}

int CreateClientId(uintptr_t handle, char* buffer) {
    Loader& l = TheLoader();
    std::lock_guard lock(l.lock);
    const auto create = l.Entry<TextFn>("VdmCreateClientId");
    return create && buffer ? create(handle, buffer) : 0;
}

// Passes the blocks on unchanged when VdmSetVdmDataEx is bound; otherwise rewrites them as one
// flat record of 532 + 660 = 1192 bytes. User, staple, delay and output destination are not
// carried over into the flat form.
int SetDokvisData(uintptr_t handle, const BYTE* jobBlock) {
    if (!jobBlock) return 0;
    Loader& l = TheLoader();
    std::lock_guard lock(l.lock);
    if (l.hasDataEx) return l.Entry<DataFn>("VdmSetVdmDataEx")(handle, jobBlock);
    const auto setData = l.Entry<DataFn>("VdmSetVdmData");
    if (!setData) return 0;
    DokvisJobBlock job;
    std::memcpy(&job, jobBlock, sizeof job);
    // Only the records this client made follow the job block.
    const size_t n = std::min<DWORD>(job.detailCount, 1);
    // The head holds the count at 0, kind at 4, style at 8, port at 12, printer at 272 and token
    // at 528; the destination follows at 532.
    constexpr size_t kHead = 532, kDestination = 660;
    std::vector<BYTE> flat;
    try {
        flat.assign(kHead + kDestination * n, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto put = [&flat](size_t at, const void* from, size_t size) {
        std::memcpy(flat.data() + at, from, size);
    };
    // Kind 3, which Reset sets, becomes 2 here; other values become 0.
    const DWORD count = static_cast<DWORD>(n), kind = job.kind == 3 ? 2 : 0;
    put(0, &count, 4);
    put(4, &kind, 4);
    put(8, &job.style, 4);
    put(12, job.port, sizeof job.port);
    put(272, job.printer, sizeof job.printer);
    for (size_t i = 0; i < n; ++i) {
        DokvisJobDetail detail;
        std::memcpy(&detail, jobBlock + sizeof job + i * sizeof detail, sizeof detail);
        const size_t at = kHead + i * kDestination;
        // Only kDokvisFaxWithLines sets the flag; a plain kDokvisFax is sent as 0.
        const DWORD size = kDestination, fax = detail.jobKind == kDokvisFaxWithLines ? 1 : 0;
        put(at, &size, 4);
        put(at + 4, &fax, 4);
        put(at + 8, &detail.sendTime, 4);
        put(at + 12, detail.port, sizeof detail.port);
        put(at + 272, detail.jobId, sizeof detail.jobId);
        put(at + 336, detail.document, sizeof detail.document);
        put(at + 596, detail.faxLine1, sizeof detail.faxLine1);
        put(at + 628, detail.faxLine2, sizeof detail.faxLine2);
    }
    // Registered once the buffer has its final size, since the token stands for an address inside
    // it. It is released before flat is destroyed on return.
    const uint32_t token = RegisterDokvisRecord(flat.data() + kHead);
    put(528, &token, 4);
    const int result = setData(handle, flat.data());
    ReleaseDokvisRecord(token);
    return result;
}

// Gives null for an unknown or released token. The lock is dropped on return, so the pointer must
// be used before the token is released.
const BYTE* ResolveDokvisRecord(uint32_t token) {
    Tokens& t = TheTokens();
    std::lock_guard lock(t.lock);
    auto it = t.records.find(token);
    return it == t.records.end() ? nullptr : it->second;
}

// ---- the job client ----------------------------------------------------------------

namespace {

// Copies at most `size` bytes of a text (a full field keeps no terminator).
template <size_t N>
void CopyField(CHAR (&field)[N], const char* text) {
    if (!text) return;
    // Clears what a longer earlier text left behind. A null text returns above and leaves the
    // field as it was.
    std::memset(field, 0, N);
    std::memcpy(field, text, strnlen(text, N));
}

}  // namespace

CDokvisJobClient::CDokvisJobClient() {
    Reset();
}

CDokvisJobClient::~CDokvisJobClient() {
    Release();
}

// Leaves handle_ alone, so it does not end a session; Release does that first and then calls this.
void CDokvisJobClient::Reset() {
    // The token stands for the address of blocks_.detail and must leave the table before this
    // object is gone.
    ReleaseDokvisRecord(token_);
    token_ = 0;
    std::memset(&blocks_, 0, sizeof blocks_);
    blocks_.job.size = sizeof(DokvisJobBlock);
    blocks_.job.detailCount = 1;
    blocks_.job.kind = 3;
    blocks_.job.style = 11;
    blocks_.detail.size = sizeof(DokvisJobDetail);
    std::memset(clientId_, 0, sizeof clientId_);
    dataSent_ = false;
    delayedTime_ = 0;
}

bool CDokvisJobClient::Open() {
    // An open session is ended first, or its count would never be given back.
    if (handle_) Release();
    handle_ = InitializeDokvis(0);
    if (!handle_) return false;
    char jobId[64] = {};
    char clientId[64] = {};
    // If either ID fails, the session just opened is closed, so Open never leaves a session
    // without both IDs.
    if (!CreateJobId(handle_, jobId) || !CreateClientId(handle_, clientId)) {
        Release();
        return false;
    }
    // The library's texts are kept within their fields.
    std::memcpy(blocks_.detail.jobId, jobId, sizeof jobId);
    blocks_.detail.jobId[63] = 0;
    std::memcpy(clientId_, clientId, sizeof clientId);
    clientId_[63] = 0;
    return true;
}

bool CDokvisJobClient::Start(CJobInfoRecord* record, IDeviceModelMgr* manager) {
    if (!Open()) return false;
    if (record) {
        SetDocumentName(record->GetString(kJiDocumentName));
        SetPrinterName(record->GetString(kJiPrinterName));
        SetUserName(record->GetString(kJiUserName));
        SetPortName(record->GetString(kJiPortName));
        SetOutputDestination(record->GetString(kJiOutputDestination));
    }
    const char* type = record ? record->GetString(kJiJobType) : nullptr;
    const std::string jobType = type ? type : "";
    DWORD kind = kDokvisNormal;
    if (jobType == "SecurePrint")
        kind = kDokvisSecure;
    else if (jobType == "SamplePrint")
        kind = kDokvisSample;
    else if (jobType == "DelayedPrint")
        kind = kDokvisDelayed;
    else if (jobType == "SaveToMailBox")
        kind = kDokvisMailbox;
    else if (jobType == "Form")
        kind = kDokvisForm;
    else if (jobType == "Fax")
        kind = kDokvisFaxWithLines;
    blocks_.detail.jobKind = kind;

    // Two IDs of 63 characters make 63 + 1 + 63 + 1 = 128 and still fit. With both empty nothing
    // is stored, not even the dot.
    const std::string client(clientId_), job(blocks_.detail.jobId);
    if ((!client.empty() || !job.empty()) && client.size() + 1 + job.size() + 1 <= 128 && record)
        record->SetString(kJiMonitorClientId, (client + "." + job).c_str());

    std::string staple;
    blocks_.detail.staple =
        !manager || manager->GetOption("StapleInMenu", staple) != S_OK || staple != "Off" ? 1 : 0;
    LONG delayed = 0;
    if (manager && manager->GetOptionInt("DelayedPrintTime", &delayed) == S_OK)
        delayedTime_ = static_cast<WORD>(delayed);

    // A type of "Fax" can only come from a record, so record is not null here. The kind set above
    // is provisional until the extra job control is read.
    if (jobType == "Fax") {
        SetFaxLine1(record->GetString(kJiFaxLine1));
        SetFaxLine2(record->GetString(kJiFaxLine2));
        const char* extra = record->GetString(kJiExtraJobControl);
        bool destinations = false;
        constexpr std::string_view kMark = "@PJL SET JOBATTR=\"@DESE";
        for (std::string_view lines = extra ? extra : ""; !lines.empty();) {
            const size_t end = lines.find('\n');
            // The mark counts only at the very start of a line; a leading space hides it.
            if (lines.substr(0, end).substr(0, kMark.size()) == kMark) destinations = true;
            lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        }
        blocks_.detail.jobKind = destinations ? kDokvisFaxWithLines : kDokvisFax;
    }
    return true;
}

bool CDokvisJobClient::SendData() {
    if (!handle_) return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    // FILETIME counts 100 ns steps from 1601; 11644473600 is the number of seconds from there to
    // 1970.
    const int64_t unixSeconds = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
    blocks_.detail.sendTime = static_cast<DWORD>(unixSeconds);
    // Worked out at sending because it depends on the clock. At 23:00:30 with 5888 (23 * 256, so
    // 23:00) the time has passed: 82800 + 86400 - 82830 = 86370 seconds. An equal time gives 0.
    if (blocks_.detail.jobKind == kDokvisDelayed) {
        SYSTEMTIME local{};
        GetLocalTime(&local);
        const int64_t nowOfDay = local.wHour * 3600 + local.wMinute * 60 + local.wSecond;
        const int64_t at = (delayedTime_ >> 8) * 3600 + (delayedTime_ & 0xFF) * 60;
        // Today at that time, or tomorrow when that time of day has passed.
        const int64_t printOfDay = at < nowOfDay ? at + 86400 : at;
        blocks_.detail.delaySeconds = static_cast<DWORD>(printOfDay - nowOfDay);
    }
    // Sending again replaces the earlier token; the new one stays registered until the next send
    // or Reset.
    ReleaseDokvisRecord(token_);
    token_ = RegisterDokvisRecord(reinterpret_cast<const BYTE*>(&blocks_.detail));
    blocks_.job.detailRecord = token_;
    // Both blocks go as one run of bytes, with the detail right behind the job block. A failed
    // resend also blocks ShowMonitor.
    dataSent_ = SetDokvisData(handle_, reinterpret_cast<const BYTE*>(&blocks_)) != 0;
    return dataSent_;
}

bool CDokvisJobClient::ShowMonitor() {
    return dataSent_ && ExecDokvis(handle_) != 0;
}

void CDokvisJobClient::Release() {
    if (handle_) {
        UnInitializeDokvis(handle_);
        handle_ = 0;
    }
    Reset();
}

void CDokvisJobClient::SetDocumentName(const char* text) {
    CopyField(blocks_.detail.document, text);
}
void CDokvisJobClient::SetPrinterName(const char* text) {
    CopyField(blocks_.job.printer, text);
}
void CDokvisJobClient::SetUserName(const char* text) {
    CopyField(blocks_.job.user, text);
}
// Both blocks hold the port, and the flat record takes one copy from each.
void CDokvisJobClient::SetPortName(const char* text) {
    CopyField(blocks_.job.port, text);
    CopyField(blocks_.detail.port, text);
}
void CDokvisJobClient::SetOutputDestination(const char* text) {
    CopyField(blocks_.detail.destination, text);
}
void CDokvisJobClient::SetFaxLine1(const char* text) {
    CopyField(blocks_.detail.faxLine1, text);
}
void CDokvisJobClient::SetFaxLine2(const char* text) {
    CopyField(blocks_.detail.faxLine2, text);
}

}  // namespace Qzpf
