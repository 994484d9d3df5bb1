// RAW print jobs through a printer handle: StartDocPrinterW queues a job in
// the spooler's job table, WritePrinter appends its bytes to a file per job
// under the machine root (kept open while the document is), EndDocPrinter
// completes it and AbortPrinter drops it.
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
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

// The document open on one printer handle; its data file stays open while
// the document is (each write is flushed, so the file is whole at all times).
struct OpenDoc {
    std::u16string printer;
    DWORD jobId = 0;
    bool pageOpen = false;
    std::shared_ptr<std::ofstream> data;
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
    const DWORD id = qz::AddJob(printer, std::move(job));
    if (id == 0) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return 0;
    }
    std::error_code ec;
    const std::filesystem::path file = qz::JobDataPath(id);
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc);
    if (!std::filesystem::exists(file, ec)) {
        qz::RemoveJob(printer, id);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    std::lock_guard lock(State().lock);
    State().docs[hPrinter] = OpenDoc{printer, id, false, nullptr};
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
    if (take) {
        std::shared_ptr<std::ofstream> out;
        {
            std::lock_guard lock(State().lock);
            auto it = State().docs.find(hPrinter);
            if (it != State().docs.end()) {
                if (!it->second.data)
                    it->second.data = std::make_shared<std::ofstream>(
                        qz::JobDataPath(doc.jobId), std::ios::binary | std::ios::app);
                out = it->second.data;
            }
        }
        if (out) {
            out->write(static_cast<const char*>(pBuf), take);
            out->flush();
        }
        if (!out || !*out) {
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
    }
    qz::spool::UpdateJob(doc.printer, doc.jobId, [take](qz::JobRecord& r) { r.size += take; });
    *pcWritten = take;
    return TRUE;
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    OpenDoc doc;
    if (!TakeOpenDoc(hPrinter, doc)) return FALSE;
    qz::spool::UpdateJob(doc.printer, doc.jobId, [&doc](qz::JobRecord& r) {
        if (doc.pageOpen) ++r.totalPages;
        r.status = (r.status & ~JOB_STATUS_SPOOLING) | JOB_STATUS_PRINTED;
    });
    return TRUE;
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
    OpenDoc doc;
    if (!TakeOpenDoc(hPrinter, doc)) return FALSE;
    qz::RemoveJob(doc.printer, doc.jobId);
    std::error_code ec;
    std::filesystem::remove(qz::JobDataPath(doc.jobId), ec);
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
