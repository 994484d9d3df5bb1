// The spooler's print jobs: a table in the memory of the process, per machine
// root and printer, and GetJobW reading it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/jobtable.h"
#include "platform/spooler/manifest.h"
#include "platform/spooler/pack.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

struct Job {
    DWORD id;
    JobRecord record;
};

struct MachineJobs {
    DWORD nextId = 1;
    std::map<std::u16string, std::vector<Job>, NoCaseLess> byPrinter;  // in queue order
};

std::mutex& JobsLock() {
    static std::mutex lock;
    return lock;
}

// The jobs of the current machine. A test's fresh machine root starts with none.
MachineJobs& CurrentJobs() {
    static std::map<std::filesystem::path, MachineJobs> machines;
    return machines[MachineRoot()];
}

constexpr std::u16string_view kPrintProcessor = u"winprint";
constexpr std::u16string_view kDatatype = u"RAW";

size_t Align8(size_t n) {
    return (n + 7) & ~size_t{7};
}

// Everything level 1 or 2 reports about one job.
struct JobView {
    DWORD id;
    DWORD position;  // from 1
    JobRecord record;
    std::u16string printer;
    std::u16string driver;
};

// A text that is reported as a null pointer when empty.
size_t OptionalBytes(std::u16string_view s) {
    return s.empty() ? 0 : StringBytes(s);
}
LPWSTR PutOptional(StringPacker& strings, std::u16string_view s) {
    return s.empty() ? nullptr : strings.Put(s);
}

size_t JobStringBytes(DWORD level, const JobView& j) {
    const JobRecord& r = j.record;
    size_t n = StringBytes(j.printer) + StringBytes(r.machine) + StringBytes(r.user) +
               StringBytes(r.document) + StringBytes(kDatatype) + OptionalBytes(r.statusText);
    if (level == 2)
        n += StringBytes(r.user) + StringBytes(kPrintProcessor) + StringBytes(u"") +
             StringBytes(j.driver);
    return n;
}

// Fills the buffer: the record at the start, the DEVMODE (level 2) 8-byte
// aligned after it, the strings packed at the end.
void WriteJob(DWORD level, const JobView& j, BYTE* buffer, DWORD cbBuf, size_t devModeAt) {
    const JobRecord& r = j.record;
    StringPacker strings(buffer, cbBuf);
    if (level == 1) {
        JOB_INFO_1W info{};
        info.JobId = j.id;
        info.pPrinterName = strings.Put(j.printer);
        info.pMachineName = strings.Put(r.machine);
        info.pUserName = strings.Put(r.user);
        info.pDocument = strings.Put(r.document);
        info.pDatatype = strings.Put(kDatatype);
        info.pStatus = PutOptional(strings, r.statusText);
        info.Status = r.status;
        info.Priority = r.priority;
        info.Position = j.position;
        info.TotalPages = r.totalPages;
        info.PagesPrinted = r.pagesPrinted;
        info.Submitted = r.submitted;
        PutStruct(buffer, 0, info);
        return;
    }
    JOB_INFO_2W info{};
    info.JobId = j.id;
    info.pPrinterName = strings.Put(j.printer);
    info.pMachineName = strings.Put(r.machine);
    info.pUserName = strings.Put(r.user);
    info.pDocument = strings.Put(r.document);
    info.pNotifyName = strings.Put(r.user);
    info.pDatatype = strings.Put(kDatatype);
    info.pPrintProcessor = strings.Put(kPrintProcessor);
    info.pParameters = strings.Put(u"");
    info.pDriverName = strings.Put(j.driver);
    if (!r.devMode.empty()) {
        std::memcpy(buffer + devModeAt, r.devMode.data(), r.devMode.size());
        info.pDevMode = reinterpret_cast<DEVMODEW*>(buffer + devModeAt);
    }
    info.pStatus = PutOptional(strings, r.statusText);
    info.Status = r.status;
    info.Priority = r.priority;
    info.Position = j.position;
    info.TotalPages = r.totalPages;
    info.Size = r.size;
    info.Submitted = r.submitted;
    info.PagesPrinted = r.pagesPrinted;
    PutStruct(buffer, 0, info);
}

// The job `id` of `printer`, or nullopt.
std::optional<JobView> FindJob(const std::u16string& printer, DWORD id) {
    std::lock_guard lock(JobsLock());
    MachineJobs& jobs = CurrentJobs();
    auto queue = jobs.byPrinter.find(printer);
    if (queue == jobs.byPrinter.end()) return std::nullopt;
    const std::vector<Job>& list = queue->second;
    auto it = std::find_if(list.begin(), list.end(), [id](const Job& j) { return j.id == id; });
    if (it == list.end()) return std::nullopt;
    return JobView{id, static_cast<DWORD>(it - list.begin() + 1), it->record, printer, {}};
}

}  // namespace
}  // namespace qz::spool

using namespace qz::spool;

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                    LPDWORD pcbNeeded) {
    const std::u16string name = qz::PrinterNameOf(hPrinter);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::optional<PrinterRecord> printer;
    {
        std::lock_guard lock(SpoolLock());
        printer = LoadPrinter(name);
    }
    if (!printer) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    std::optional<JobView> job = FindJob(printer->name, JobId);
    if (!job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    job->driver = printer->driver;
    size_t fixedEnd = Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
    size_t devModeAt = 0;
    if (Level == 2 && !job->record.devMode.empty()) {
        devModeAt = Align8(fixedEnd);
        fixedEnd = devModeAt + job->record.devMode.size();
    }
    // The strings are packed from an even end: keep an odd-sized DEVMODE clear of them.
    fixedEnd = (fixedEnd + 1) & ~size_t{1};
    const size_t needed = fixedEnd + JobStringBytes(Level, *job);
    if (!ReportSize(pJob, cbBuf, needed, pcbNeeded)) return FALSE;
    WriteJob(Level, *job, pJob, cbBuf, devModeAt);
    return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    const std::u16string name = qz::PrinterNameOf(hPrinter);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Command != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (Level != 0 && Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (Level == 1 && !pJob) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<PrinterRecord> printer;
    {
        std::lock_guard lock(SpoolLock());
        printer = LoadPrinter(name);
    }
    const bool changed =
        printer && qz::spool::UpdateJob(printer->name, JobId, [&](qz::JobRecord& r) {
            if (Level != 1) return;
            const auto* info = reinterpret_cast<const JOB_INFO_1W*>(pJob);
            r.statusText = info->pStatus ? std::u16string(qz::WView(info->pStatus)) : u"";
            r.status = info->Status;
            r.priority = info->Priority;
            r.totalPages = info->TotalPages;
        });
    if (!changed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace qz {

DWORD AddJob(std::u16string_view printerName, JobRecord job) {
    std::optional<spool::PrinterRecord> printer;
    if (IsValidPrintName(printerName)) {
        std::lock_guard lock(spool::SpoolLock());
        printer = spool::LoadPrinter(printerName);
    }
    if (!printer) return 0;
    std::lock_guard lock(spool::JobsLock());
    spool::MachineJobs& jobs = spool::CurrentJobs();
    const DWORD id = jobs.nextId++;
    jobs.byPrinter[printer->name].push_back(spool::Job{id, std::move(job)});
    return id;
}

bool RemoveJob(std::u16string_view printerName, DWORD jobId) {
    std::lock_guard lock(spool::JobsLock());
    spool::MachineJobs& jobs = spool::CurrentJobs();
    auto queue = jobs.byPrinter.find(std::u16string(printerName));
    if (queue == jobs.byPrinter.end()) return false;
    std::vector<spool::Job>& list = queue->second;
    auto it = std::find_if(list.begin(), list.end(),
                           [jobId](const spool::Job& j) { return j.id == jobId; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace qz

namespace qz {

std::vector<DWORD> JobIds(std::u16string_view printerName) {
    std::lock_guard lock(spool::JobsLock());
    spool::MachineJobs& jobs = spool::CurrentJobs();
    std::vector<DWORD> ids;
    auto queue = jobs.byPrinter.find(std::u16string(printerName));
    if (queue == jobs.byPrinter.end()) return ids;
    for (const spool::Job& j : queue->second) ids.push_back(j.id);
    return ids;
}

namespace spool {

bool UpdateJob(std::u16string_view printerName, DWORD jobId,
               const std::function<void(JobRecord&)>& change) {
    std::lock_guard lock(JobsLock());
    MachineJobs& jobs = CurrentJobs();
    auto queue = jobs.byPrinter.find(std::u16string(printerName));
    if (queue == jobs.byPrinter.end()) return false;
    for (Job& j : queue->second)
        if (j.id == jobId) {
            change(j.record);
            return true;
        }
    return false;
}

}  // namespace spool
}  // namespace qz
