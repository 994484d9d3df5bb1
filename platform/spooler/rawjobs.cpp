// RAW print jobs through a printer handle: StartDocPrinterW queues a job in
// the spooler's job table (first removing the jobs killed in the middle),
// WritePrinter appends its bytes to the job's own data file (kept open and
// locked while the document is), EndDocPrinter completes it and AbortPrinter
// drops it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/jobtable.h"
#include "platform/spooler/manifest.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

// The data file of an open document: its descriptor holds the lock that
// tells other processes the job is being written; closing it ends that.
struct DataFile {
    explicit DataFile(int f) : fd(f) {}
    ~DataFile() {
        if (fd >= 0) ::close(fd);
    }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    // Writes all the bytes (each write goes straight to the file, so it is
    // whole at all times).
    bool Append(const char* p, size_t n) {
        while (n) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    int fd;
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

// The open document of a handle, copied out under the lock.
bool FindDoc(HANDLE h, OpenDoc& out) {
    std::lock_guard lock(State().lock);
    auto it = State().docs.find(h);
    if (it == State().docs.end()) return false;
    out = it->second;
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

}  // namespace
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
    const DWORD id = qz::spool::StoreOpenJob(known->name, std::move(job), fd);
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
    std::lock_guard lock(State().lock);
    auto it = State().docs.find(hPrinter);
    if (it == State().docs.end()) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    if (it->second.pageOpen) {
        it->second.pageOpen = false;
        qz::spool::UpdateJob(it->second.printer, it->second.jobId,
                             [](qz::JobRecord& r) { ++r.totalPages; });
    }
    return TRUE;
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (pcWritten) *pcWritten = 0;
    OpenDoc doc;
    if (!FindDoc(hPrinter, doc)) {
        SetLastError(qz::PrinterNameOf(hPrinter).empty() ? ERROR_INVALID_HANDLE
                                                         : ERROR_SPL_NO_STARTDOC);
        return FALSE;
    }
    if (!pcWritten || (!pBuf && cbBuf)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD take = cbBuf;
    qz::WritePrinterFault fault;
    {
        std::lock_guard lock(State().lock);
        fault = State().fault;
    }
    if (fault) {
        const int64_t answer = fault(doc.jobId, cbBuf);
        if (answer < 0) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        if (answer < static_cast<int64_t>(take)) take = static_cast<DWORD>(answer);
    }
    if (take && !doc.data->Append(static_cast<const char*>(pBuf), take)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    *pcWritten = take;
    return TRUE;
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    OpenDoc doc;
    if (!TakeOpenDoc(hPrinter, doc)) return FALSE;
    // The record says the job is whole before the data file's lock goes.
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(qz::JobDataPath(doc.jobId), ec);
    const bool kept = qz::spool::UpdateJob(
        doc.printer, doc.jobId,
        [&](qz::JobRecord& r) {
            if (doc.pageOpen) ++r.totalPages;
            if (!ec) r.size = static_cast<DWORD>(std::min<uintmax_t>(bytes, 0xFFFFFFFFu));
            r.status = (r.status & ~JOB_STATUS_SPOOLING) | JOB_STATUS_PRINTED;
        },
        false);
    if (!kept) {
        qz::spool::DeleteJob(doc.printer, doc.jobId);
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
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
    return MachineRoot() / "spool" / "jobs" / (std::to_string(jobId) + ".spl");
}

std::vector<BYTE> ReadJobData(DWORD jobId) {
    std::ifstream in(JobDataPath(jobId), std::ios::binary);
    if (!in) return {};
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetWritePrinterFault(WritePrinterFault fault) {
    std::lock_guard lock(spool::State().lock);
    spool::State().fault = std::move(fault);
}

}  // namespace qz
