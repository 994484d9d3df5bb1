// The job table on disk: one record file and one data file per job under
// "<root>/spool/jobs/", an id counter beside them, all changed under a lock
// file the processes of the machine share (see jobtable.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/kernel/textstore.h"
#include "platform/spooler/jobtable.h"

namespace qz::spool {
namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
// Larger record files are damaged: a DEVMODE is at most 64 KiB and two texts.
constexpr size_t kMaxRecordBytes = size_t{1} << 20;

std::filesystem::path JobsFolder() {
    return MachineRoot() / "spool" / "jobs";
}
std::filesystem::path LockPath() {
    return JobsFolder() / "jobs.lock";
}
std::filesystem::path CounterPath() {
    return JobsFolder() / "next-id";
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return qz::EqualsNoCase(a, b);
}

void PutText(StoreKey& key, std::u16string_view name, std::u16string_view text) {
    const std::vector<BYTE> bytes = StringValueBytes(text);
    key.setValue(name, kRegSz, bytes);
}
void PutDword(StoreKey& key, std::u16string_view name, DWORD value) {
    const std::vector<BYTE> bytes = DwordValueBytes(value);
    key.setValue(name, kRegDword, bytes);
}

// A text value: UTF-16 code units ending in one NUL.
std::optional<std::u16string> GetText(const StoreKey& key, std::u16string_view name) {
    const StoreValue* v = key.value(name);
    // The data must hold at least the terminator and only whole code units: 6 bytes are two
    // characters and the NUL, 5 bytes are refused.
    if (!v || v->type != kRegSz || v->data.size() < 2 || v->data.size() % 2) return std::nullopt;
    std::u16string text(v->data.size() / 2 - 1, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(v->data[2 * i] | (v->data[2 * i + 1] << 8));
    if (v->data[v->data.size() - 2] || v->data.back()) return std::nullopt;
    return text;
}
std::optional<DWORD> GetDword(const StoreKey& key, std::u16string_view name) {
    const StoreValue* v = key.value(name);
    if (!v || v->type != kRegDword || v->data.size() != 4) return std::nullopt;
    // Low byte first on any host: 01 02 00 00 reads as 513. The top byte is widened to DWORD
    // before the shift, since 0x80 or more shifted by 24 would not fit an int.
    return static_cast<DWORD>(v->data[0] | (v->data[1] << 8) | (v->data[2] << 16) |
                              (static_cast<DWORD>(v->data[3]) << 24));
}

// Writes the values ParseJobRecord asks for under the same names and types. All but OutputFile are
// required there, so a change on one side alone makes records unreadable. The id is left out
// because the file name carries it.
std::string Serialize(const StoredJob& job) {
    TextStore store;
    StoreKey& k = store.root();
    const JobRecord& r = job.record;
    PutText(k, u"Printer", job.printer);
    PutText(k, u"Document", r.document);
    PutText(k, u"User", r.user);
    PutText(k, u"Machine", r.machine);
    PutText(k, u"StatusText", r.statusText);
    PutDword(k, u"Status", r.status);
    PutDword(k, u"Priority", r.priority);
    std::vector<BYTE> submitted(sizeof(SYSTEMTIME));
    std::memcpy(submitted.data(), &r.submitted, sizeof(SYSTEMTIME));
    k.setValue(u"Submitted", kRegBinary, submitted);
    PutDword(k, u"TotalPages", r.totalPages);
    PutDword(k, u"PagesPrinted", r.pagesPrinted);
    PutDword(k, u"Size", r.size);
    k.setValue(u"DevMode", kRegBinary, r.devMode);
    PutDword(k, u"Open", job.open ? 1 : 0);
    if (!job.outputFile.empty()) PutText(k, u"OutputFile", job.outputFile);
    return store.serialize();
}

// Accepts only names JobRecordPath would produce. "12.shd" gives 12, while "012.shd" also parses
// as 12 but is refused because 12 does not spell back to it. A number beyond 32 bits fails in
// from_chars.
std::optional<DWORD> IdOfRecordFile(const std::filesystem::path& file) {
    if (file.extension() != ".shd") return std::nullopt;
    const std::string stem = file.stem().string();
    DWORD id = 0;
    const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    if (ec != std::errc() || end != stem.data() + stem.size() || id == 0 ||
        stem != std::to_string(id))
        return std::nullopt;
    return id;
}

// Reads a record file; a job still being written reports its data file's size.
std::optional<StoredJob> ReadRecord(DWORD id) {
    const std::optional<std::string> text = ReadWholeFile(JobRecordPath(id), kMaxRecordBytes);
    if (!text) return std::nullopt;
    std::optional<StoredJob> job = ParseJobRecord(*text);
    if (!job) return std::nullopt;
    job->id = id;
    if (job->open) {
        std::error_code ec;
        const uintmax_t bytes = std::filesystem::file_size(SpoolFilePath(id), ec);
        // A DWORD stops at 4294967295, so a 5 GiB data file reports that value instead of wrapping
        // to 1 GiB. If the size cannot be read, the one in the record stands.
        if (!ec) job->record.size = static_cast<DWORD>(std::min<uintmax_t>(bytes, 0xFFFFFFFFu));
    }
    return job;
}

bool WriteRecord(const StoredJob& job) {
    return WriteFileAtomically(JobRecordPath(job.id), Serialize(job));
}

std::vector<DWORD> AllIds() {
    std::vector<DWORD> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(JobsFolder(), ec), end; !ec && it != end;
         it.increment(ec))
        if (std::optional<DWORD> id = IdOfRecordFile(it->path())) ids.push_back(*id);
    // Directory order is unspecified; sorting as numbers puts 9 before 10 and gives callers the
    // queue order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The next free id from the counter; call under the lock. A record or data
// file already under an id (the counter was lost) makes it skipped.
DWORD TakeId() {
    DWORD next = 1;
    if (std::optional<std::string> text = ReadWholeFile(CounterPath(), 64)) {
        DWORD kept = 0;
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), kept);
        if (ec == std::errc() && kept > 0) next = kept;
    }
    std::error_code ec;
    // With the counter lost and files for 1 to 3 on disk, the loop goes from 1 to 4 and the
    // counter becomes 5. An increment past 4294967295 wraps to 0, which ends the loop.
    while (next != 0 && (std::filesystem::exists(JobRecordPath(next), ec) ||
                         std::filesystem::exists(SpoolFilePath(next), ec)))
        ++next;
    if (next == 0) return 0;  // every id used
    // The counter moves on before the id is used, so a caller that fails afterwards loses the
    // number instead of leaving it to be given out twice.
    if (!WriteFileAtomically(CounterPath(), std::to_string(next + 1))) return 0;
    return next;
}

void RemoveFiles(DWORD id) {
    std::error_code ec;
    // The record goes first: if the process stops between the two calls, what remains is a data
    // file without a record, which AllIds does not list and whose id TakeId skips.
    std::filesystem::remove(JobRecordPath(id), ec);
    std::filesystem::remove(SpoolFilePath(id), ec);
}

// Whether the data file of an open job is held by the process writing it.
bool DataFileHeld(DWORD id) {
    const int fd = ::open(SpoolFilePath(id).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A data file that cannot be opened counts as not held, so an open job whose data file is gone
    // can be swept.
    if (fd < 0) return false;
    // A flock lock belongs to the open file, not to the process, so this separate open also
    // collides with a lock held by this same process. Any failure counts as held, which keeps the
    // job.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);  // drops the probe's own lock
    return held;
}

}  // namespace

std::filesystem::path JobRecordPath(DWORD jobId) {
    return JobsFolder() / (std::to_string(jobId) + ".shd");
}

std::filesystem::path SpoolFilePath(DWORD jobId) {
    return JobsFolder() / (std::to_string(jobId) + ".spl");
}

// Collects the required values first and judges them in one condition, so a missing or mistyped
// one refuses the whole record. Of the required texts only the printer name must not be empty. The
// id stays 0 for the caller to fill in.
std::optional<StoredJob> ParseJobRecord(std::string_view text) {
    std::optional<TextStore> store = TextStore::parse(text);
    if (!store) return std::nullopt;
    const StoreKey& k = store->root();
    StoredJob job;
    JobRecord& r = job.record;
    std::optional<std::u16string> printer = GetText(k, u"Printer");
    std::optional<std::u16string> document = GetText(k, u"Document");
    std::optional<std::u16string> user = GetText(k, u"User");
    std::optional<std::u16string> machine = GetText(k, u"Machine");
    std::optional<std::u16string> statusText = GetText(k, u"StatusText");
    std::optional<DWORD> status = GetDword(k, u"Status");
    std::optional<DWORD> priority = GetDword(k, u"Priority");
    std::optional<DWORD> totalPages = GetDword(k, u"TotalPages");
    std::optional<DWORD> pagesPrinted = GetDword(k, u"PagesPrinted");
    std::optional<DWORD> size = GetDword(k, u"Size");
    std::optional<DWORD> open = GetDword(k, u"Open");
    const StoreValue* submitted = k.value(u"Submitted");
    const StoreValue* devMode = k.value(u"DevMode");
    // The exact length of Submitted keeps the memcpy below inside its data. DevMode may be empty
    // and may reach 131070 bytes, the sum of two full 16-bit sizes.
    if (!printer || printer->empty() || !document || !user || !machine || !statusText || !status ||
        !priority || !totalPages || !pagesPrinted || !size || !open || !submitted ||
        submitted->type != kRegBinary || submitted->data.size() != sizeof(SYSTEMTIME) || !devMode ||
        devMode->type != kRegBinary || devMode->data.size() > 0xFFFF + 0xFFFF)
        return std::nullopt;
    job.printer = std::move(*printer);
    r.document = std::move(*document);
    r.user = std::move(*user);
    r.machine = std::move(*machine);
    r.statusText = std::move(*statusText);
    r.status = *status;
    r.priority = *priority;
    std::memcpy(&r.submitted, submitted->data.data(), sizeof(SYSTEMTIME));
    r.totalPages = *totalPages;
    r.pagesPrinted = *pagesPrinted;
    r.size = *size;
    r.devMode = devMode->data;
    job.open = *open != 0;
    // Kept only for a document that named an output file.
    if (k.value(u"OutputFile")) {
        std::optional<std::u16string> output = GetText(k, u"OutputFile");
        // A damaged output file refuses the record; dropping it would send the bytes to the port
        // instead of the file the document asked for.
        if (!output) return std::nullopt;
        job.outputFile = std::move(*output);
    }
    return job;
}

DWORD StoreNewJob(const std::u16string& printer, JobRecord record) {
    FileLock lock(LockPath());
    const DWORD id = TakeId();
    if (id == 0) return 0;
    StoredJob job{id, printer, std::move(record), false, {}};
    return WriteRecord(job) ? id : 0;
}

DWORD StoreOpenJob(const std::u16string& printer, JobRecord record, int& dataFd,
                   std::u16string outputFile) {
    // Set before any return, so a caller sees -1 on failure and not a stale descriptor.
    dataFd = -1;
    FileLock lock(LockPath());
    const DWORD id = TakeId();
    if (id == 0) return 0;
    // The data file first, locked before its record says the job is open, so a
    // sweep never takes a job being started for a killed one.
    const int fd =
        ::open(SpoolFilePath(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    // The kernel drops this lock when the process dies, which is how SweepKilledJobs tells a
    // killed job. O_CLOEXEC above keeps programs started by this process from inheriting the
    // descriptor and holding the lock on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        RemoveFiles(id);
        return 0;
    }
    StoredJob job{id, printer, std::move(record), true, std::move(outputFile)};
    if (!WriteRecord(job)) {
        ::close(fd);
        RemoveFiles(id);
        return 0;
    }
    // The caller owns the descriptor only from here on; the failure paths above close it
    // themselves.
    dataFd = fd;
    return id;
}

std::optional<StoredJob> LoadJob(std::u16string_view printer, DWORD jobId) {
    if (jobId == 0) return std::nullopt;
    FileLock lock(LockPath());
    std::optional<StoredJob> job = ReadRecord(jobId);
    if (!job || !SameName(job->printer, printer)) return std::nullopt;
    return job;
}

std::vector<StoredJob> PrinterJobs(std::u16string_view printer) {
    std::vector<StoredJob> jobs;
    FileLock lock(LockPath());
    for (DWORD id : AllIds())
        if (std::optional<StoredJob> job = ReadRecord(id); job && SameName(job->printer, printer))
            jobs.push_back(std::move(*job));
    return jobs;
}

bool UpdateJob(std::u16string_view printerName, DWORD jobId,
               const std::function<void(JobRecord&)>& change, std::optional<bool> open) {
    if (jobId == 0) return false;
    FileLock lock(LockPath());
    std::optional<StoredJob> job = ReadRecord(jobId);
    if (!job || !SameName(job->printer, printerName)) return false;
    // Runs with the lock held, so a slow change holds up the job calls of other processes. It can
    // alter only the record, not the id, printer or output file.
    change(job->record);
    // For a job that was open, ReadRecord has already put the data file's length into the size, so
    // closing it here also stores that length unless `change` set another.
    if (open) job->open = *open;
    return WriteRecord(*job);
}

bool DeleteJob(std::u16string_view printerName, DWORD jobId) {
    if (jobId == 0) return false;
    FileLock lock(LockPath());
    std::optional<StoredJob> job = ReadRecord(jobId);
    if (!job || !SameName(job->printer, printerName)) return false;
    RemoveFiles(jobId);
    return true;
}

bool ClaimJob(std::u16string_view printerName, DWORD jobId, int& dataFd) {
    dataFd = -1;
    if (jobId == 0) return false;
    FileLock lock(LockPath());
    std::optional<StoredJob> job = ReadRecord(jobId);
    if (!job || !SameName(job->printer, printerName) || job->open) return false;
    const int fd = ::open(SpoolFilePath(jobId).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The lock comes before the mark, as in StoreOpenJob, because the sweep removes a job marked
    // open whose data file is not held. For the same reason the caller keeps `dataFd` open until
    // the job is deleted or its mark cleared.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    job->open = true;
    if (!WriteRecord(*job)) {
        ::close(fd);
        return false;
    }
    dataFd = fd;
    return true;
}

int SweepKilledJobs() {
    FileLock lock(LockPath());
    int removed = 0;
    // AllIds returns a finished list, so files can be removed during the loop. Records that do not
    // parse and jobs not marked open are left alone.
    for (DWORD id : AllIds()) {
        std::optional<StoredJob> job = ReadRecord(id);
        if (!job || !job->open || DataFileHeld(id)) continue;
        RemoveFiles(id);
        ++removed;
    }
    // Temporaries of record and counter writes whose writer died (every writer
    // holds the lock, so none is being written now).
    std::error_code ec;
    for (std::filesystem::directory_iterator it(JobsFolder(), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().find(".qztmp-") != std::string::npos) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    return removed;
}

}  // namespace qz::spool
