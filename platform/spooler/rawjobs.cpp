// RAW print jobs through a printer handle: StartDocPrinterW queues a job in
// the spooler's job table (first removing the jobs killed in the middle),
// WritePrinter appends its bytes to the job's own data file (kept open and
// locked while the document is; small writes reach it together, see
// DataFile), EndDocPrinter completes it and hands it to the printer's port,
// which takes it out of the queue (port.h), and AbortPrinter drops it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/spooler/jobtable.h"
#include "platform/spooler/manifest.h"
#include "platform/spooler/port.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

// At most this many bytes a system call writes into a job's data file
// (0: no limit); see qz::SetJobDataWriteLimit.
std::atomic<size_t> gWriteLimit{0};

// One writev of the parts, cut to the limit a test set.
ssize_t WriteSome(int fd, const iovec* parts, int count) {
    const size_t limit = gWriteLimit.load(std::memory_order_relaxed);
    if (limit == 0) return ::writev(fd, parts, count);
    iovec cut[2];
    int n = 0;
    for (size_t left = limit; n < count && n < 2 && left; ++n) {
        cut[n] = parts[n];
        cut[n].iov_len = std::min(cut[n].iov_len, left);
        left -= cut[n].iov_len;
    }
    return ::writev(fd, cut, n);
}

// The data file of an open document: its descriptor holds the lock that
// tells other processes the job is being written; closing it ends that. The
// document's first write goes straight to the file, so other processes see
// at once that the job has data; later writes smaller than kDataBufferBytes
// gather in a buffer of that size and reach the file together: when a write
// would pass the buffer's end or is that large (the bytes held and that
// write leave in one system call, the write not copied), at the end of a
// page or of the document, when the handle is closed, and before anything of
// this process asks for the file's path (qz::JobDataPath) to read it. A
// failed write of the file fails every later write and the document's end.
struct DataFile {
    static constexpr size_t kDataBufferBytes = 64 * 1024;
    explicit DataFile(int f) : fd(f) {}
    ~DataFile() {
        if (fd >= 0) ::close(fd);
    }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    // Takes all the bytes: into the buffer, or (after what it held) into the
    // file.
    bool Append(const char* p, size_t n) {
        std::lock_guard hold(lock);
        if (failed) return false;
        if (!started) {
            started = true;
            held.reset(new char[kDataBufferBytes]);
            return WriteLocked(nullptr, 0, p, n);
        }
        // A write that would pass the buffer's end, or of the buffer's size
        // or more (gathering it would only copy it), leaves with what the
        // buffer holds.
        if (n >= kDataBufferBytes || n > kDataBufferBytes - size) {
            const size_t first = size;
            size = 0;
            return WriteLocked(held.get(), first, p, n);
        }
        std::memcpy(held.get() + size, p, n);
        size += n;
        return true;
    }
    // Writes what the buffer holds into the file.
    bool Flush() {
        std::lock_guard hold(lock);
        if (failed) return false;
        if (size == 0) return true;
        const size_t n = size;
        size = 0;
        return WriteLocked(held.get(), n, nullptr, 0);
    }

    const int fd;

    // Whether the job was cancelled (its file taken from the queue) while it was written.
    bool Cancelled() {
        std::lock_guard hold(lock);
        return cancelled;
    }

  private:
    // Writes a then b, in as few system calls as the file takes. A file the
    // queue no longer holds (the job was cancelled) takes nothing more.
    bool WriteLocked(const char* a, size_t an, const char* b, size_t bn) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            failed = cancelled = true;
            return false;
        }
        iovec parts[2] = {{const_cast<char*>(a), an}, {const_cast<char*>(b), bn}};
        iovec* at = an ? parts : parts + 1;
        int count = an ? 2 : 1;
        while (count) {
            const ssize_t w = WriteSome(fd, at, count);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                failed = true;
                return false;
            }
            size_t done = static_cast<size_t>(w);
            while (count && done >= at->iov_len) {
                done -= at->iov_len;
                ++at;
                --count;
            }
            if (count) {
                at->iov_base = static_cast<char*>(at->iov_base) + done;
                at->iov_len -= done;
            }
        }
        return true;
    }
    std::mutex lock;
    std::unique_ptr<char[]> held;  // kDataBufferBytes, from the document's first write on
    size_t size = 0;               // bytes the buffer holds
    bool started = false;          // the document's first write, which goes straight to the file
    bool failed = false;
    bool cancelled = false;
};

// The document open on one printer handle.
struct OpenDoc {
    std::u16string printer;
    DWORD jobId = 0;
    bool pageOpen = false;
    std::shared_ptr<DataFile> data;
};

struct RawState {
    std::mutex lock;
    std::map<HANDLE, OpenDoc> docs;
    WritePrinterFault fault;
};

RawState& State() {
    static RawState state;
    return state;
}

bool NoCaseEquals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Ends the document open on the handle and hands it out; ERROR_SPL_NO_STARTDOC when none is.
bool TakeOpenDoc(HANDLE hPrinter, OpenDoc& doc) {
    std::lock_guard lock(State().lock);
    auto it = State().docs.find(hPrinter);
    if (it == State().docs.end()) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return false;
    }
    doc = it->second;
    State().docs.erase(it);
    return true;
}

// The data file of the document this process has open in job `jobId`, or
// null.
std::shared_ptr<DataFile> OpenDataOfJob(DWORD jobId) {
    std::lock_guard lock(State().lock);
    for (const auto& [handle, doc] : State().docs)
        if (doc.jobId == jobId) return doc.data;
    return nullptr;
}

}  // namespace

bool FlushOpenDocument(HANDLE hPrinter) {
    std::shared_ptr<DataFile> data;
    {
        std::lock_guard lock(State().lock);
        auto it = State().docs.find(hPrinter);
        if (it == State().docs.end()) return true;
        data = it->second.data;
    }
    return data->Flush();
}

}  // namespace qz::spool

using namespace qz::spool;

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    const std::u16string printer = qz::PrinterNameOf(hPrinter);
    if (printer.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    if (!pDocInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
    if (info->pDatatype && !NoCaseEquals(qz::WView(info->pDatatype), u"RAW")) {
        SetLastError(ERROR_INVALID_DATATYPE);
        return 0;
    }
    {
        std::lock_guard lock(State().lock);
        if (State().docs.count(hPrinter)) {
            SetLastError(ERROR_INVALID_PRINTER_STATE);
            return 0;
        }
    }
    qz::JobRecord job;
    if (info->pDocName) job.document = std::u16string(qz::WView(info->pDocName));
    const qz::MachineSettings machine = qz::GetMachineSettings();
    job.user = machine.userName;
    job.machine = u"\\\\" + machine.computerName;
    job.status = JOB_STATUS_SPOOLING;
    GetSystemTime(&job.submitted);
    // A job left in the middle by a process that was killed goes first.
    qz::spool::SweepKilledJobs();
    std::optional<qz::spool::PrinterRecord> known;
    if (qz::IsValidPrintName(printer)) {
        std::lock_guard lock(SpoolLock());
        known = LoadPrinter(printer);
    }
    if (!known) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return 0;
    }
    int fd = -1;
    const DWORD id = qz::spool::StoreOpenJob(
        known->name, std::move(job), fd,
        info->pOutputFile ? std::u16string(qz::WView(info->pOutputFile)) : std::u16string());
    if (id == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    std::lock_guard lock(State().lock);
    State().docs[hPrinter] = OpenDoc{known->name, id, false, std::make_shared<DataFile>(fd)};
    return id;
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
    std::lock_guard lock(State().lock);
    auto it = State().docs.find(hPrinter);
    if (it == State().docs.end()) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    it->second.pageOpen = true;
    return TRUE;
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
    OpenDoc doc;
    bool pageWasOpen = false;
    {
        std::lock_guard lock(State().lock);
        auto it = State().docs.find(hPrinter);
        if (it == State().docs.end()) {
            SetLastError(ERROR_SPL_NO_STARTDOC);
            return FALSE;
        }
        pageWasOpen = it->second.pageOpen;
        it->second.pageOpen = false;
        doc = it->second;
    }
    // Outside the lock: reading the job's record asks for its data file.
    if (!doc.data->Flush()) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    if (pageWasOpen)
        qz::spool::UpdateJob(doc.printer, doc.jobId, [](qz::JobRecord& r) { ++r.totalPages; });
    return TRUE;
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (pcWritten) *pcWritten = 0;
    DWORD jobId = 0;
    std::shared_ptr<DataFile> data;
    qz::WritePrinterFault fault;
    {
        RawState& state = State();
        std::lock_guard lock(state.lock);
        auto it = state.docs.find(hPrinter);
        if (it != state.docs.end()) {
            jobId = it->second.jobId;
            data = it->second.data;
            if (state.fault) fault = state.fault;
        }
    }
    if (!data) {
        SetLastError(qz::PrinterNameOf(hPrinter).empty() ? ERROR_INVALID_HANDLE
                                                         : ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    if (!pcWritten || (!pBuf && cbBuf)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD take = cbBuf;
    if (fault) {
        const int64_t answer = fault(jobId, cbBuf);
        if (answer < 0) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        if (answer < static_cast<int64_t>(take)) take = static_cast<DWORD>(answer);
    }
    if (take && !data->Append(static_cast<const char*>(pBuf), take)) {
        SetLastError(data->Cancelled() ? ERROR_PRINT_CANCELLED : ERROR_WRITE_FAULT);
        return FALSE;
    }
    *pcWritten = take;
    return TRUE;
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    OpenDoc doc;
    if (!TakeOpenDoc(hPrinter, doc)) return FALSE;
    // A job cancelled while it was written has left the queue: the document ends without it.
    auto cancelled = [&] {
        return doc.data->Cancelled() || !qz::spool::LoadJob(doc.printer, doc.jobId);
    };
    if (!doc.data->Flush()) {
        const bool gone = cancelled();
        qz::spool::DeleteJob(doc.printer, doc.jobId);
        SetLastError(gone ? ERROR_PRINT_CANCELLED : ERROR_WRITE_FAULT);
        return FALSE;
    }
    // The record says the job is whole while the data file's lock is still
    // held: the job is printed now, unless it was paused meanwhile.
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(SpoolFilePath(doc.jobId), ec);
    bool paused = false;
    const bool kept = qz::spool::UpdateJob(doc.printer, doc.jobId, [&](qz::JobRecord& r) {
        if (doc.pageOpen) ++r.totalPages;
        if (!ec) r.size = static_cast<DWORD>(std::min<uintmax_t>(bytes, 0xFFFFFFFFu));
        r.status &= ~JOB_STATUS_SPOOLING;
        paused = (r.status & JOB_STATUS_PAUSED) != 0;
    });
    if (!kept) {
        const bool gone = cancelled();
        qz::spool::DeleteJob(doc.printer, doc.jobId);
        SetLastError(gone ? ERROR_PRINT_CANCELLED : ERROR_WRITE_FAULT);
        return FALSE;
    }
    // The document is spooled whole: what the port makes of it shows in the queue.
    if (paused)
        qz::spool::UpdateJob(
            doc.printer, doc.jobId, [](qz::JobRecord&) {}, false);
    else
        qz::spool::PrintHeldJob(doc.printer, doc.jobId);
    return TRUE;
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
    OpenDoc doc;
    if (!TakeOpenDoc(hPrinter, doc)) return FALSE;
    qz::spool::DeleteJob(doc.printer, doc.jobId);
    return TRUE;
}

namespace qz {

std::filesystem::path JobDataPath(DWORD jobId) {
    // A document this process writes into the job: what it has written is
    // in the file before anyone reads it.
    if (const std::shared_ptr<spool::DataFile> data = spool::OpenDataOfJob(jobId)) data->Flush();
    const std::filesystem::path queued = spool::SpoolFilePath(jobId);
    struct stat st {};
    if (::stat(queued.c_str(), &st) == 0) return queued;
    // A printed job: the file the per-job port wrote, whichever printer it was.
    const std::string name = std::to_string(jobId) + ".prn";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(spool::PrintedJobsFolder(), ec), end;
         !ec && it != end; it.increment(ec))
        if (::stat((it->path() / name).c_str(), &st) == 0) return it->path() / name;
    return queued;
}

std::vector<BYTE> ReadJobData(DWORD jobId) {
    const int fd = ::open(JobDataPath(jobId).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<BYTE> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.resize(static_cast<size_t>(st.st_size));
    // What is there to read, also when the file grew or shrank meanwhile.
    size_t got = 0;
    for (BYTE more[4096];;) {
        const bool room = got < bytes.size();
        const ssize_t n = room ? ::read(fd, bytes.data() + got, bytes.size() - got)
                               : ::read(fd, more, sizeof more);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!room) bytes.insert(bytes.end(), more, more + n);
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

std::vector<DWORD> PrintedJobIds(std::u16string_view printerName) {
    std::vector<DWORD> ids;
    if (!IsValidPrintName(printerName)) return ids;
    std::error_code ec;
    const std::filesystem::path folder = spool::PrintedJobFile(printerName, 1).parent_path();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() != ".prn") continue;
        const std::string stem = it->path().stem().string();
        DWORD id = 0;
        const auto [at, error] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
        if (error == std::errc() && at == stem.data() + stem.size() && id != 0 &&
            stem == std::to_string(id))
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void SetJobDataWriteLimit(size_t bytes) {
    spool::gWriteLimit.store(bytes, std::memory_order_relaxed);
}

void SetWritePrinterFault(WritePrinterFault fault) {
    std::lock_guard lock(spool::State().lock);
    spool::State().fault = std::move(fault);
}

}  // namespace qz
