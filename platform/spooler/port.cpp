// The printer's port (see port.h): where a finished job's bytes go, and the
// step that prints a job and takes it out of the queue.
#include "platform/spooler/port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

namespace fs = std::filesystem;

bool IsPortSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// A path on the machine's drives: "X:\..." or "\\server\share\...". Relative
// paths and the host's own ("/...") are no place of the machine.
bool IsMachinePath(std::u16string_view path) {
    if (path.size() >= 3 &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
        return path[1] == u':' && IsPortSeparator(path[2]);
    return path.size() > 2 && IsPortSeparator(path[0]) && IsPortSeparator(path[1]) &&
           !IsPortSeparator(path[2]);
}

bool IsNulPort(std::u16string_view port) {
    return EqualsNoCase(port, u"NUL:") || EqualsNoCase(port, u"NUL");
}

std::string JobFileName(DWORD jobId) {
    return std::to_string(jobId) + ".prn";
}

// A path on the machine's drives as the port writes it: a file, or a file per
// job when it ends in a separator or names a folder.
PortTarget PathTarget(std::u16string_view path, DWORD jobId) {
    if (!IsMachinePath(path)) return {};
    const fs::path native = NativePath(path);
    std::error_code ec;
    if (IsPortSeparator(path.back()) || fs::is_directory(native, ec))
        return {PortTarget::Kind::File, native / JobFileName(jobId)};
    return {PortTarget::Kind::File, native};
}

// Copies the open file `in` into a new file beside `to` and renames it over
// `to`: the port's file is whole or not there. A pipe, socket, device or
// folder at `to` is refused.
bool CopyInto(int in, const fs::path& to) {
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) return false;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    thread_local std::mt19937_64 rng{std::random_device{}()};
    const fs::path temporary =
        to.parent_path() / (to.filename().string() + ".qztmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(rng() & 0xFFFFFFFFu));
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) return false;
    bool ok = ::lseek(in, 0, SEEK_SET) == 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += w;
        }
    }
    if (ok && DurableWrites()) ok = ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), to.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Hands the job's bytes to the port; false when the port cannot take them.
bool HandToPort(const PortTarget& target, DWORD jobId, bool ownFile) {
    if (target.kind == PortTarget::Kind::Discard) return true;
    if (target.kind != PortTarget::Kind::File) return false;
    const fs::path data = SpoolFilePath(jobId);
    // The spooler's own per-job files: the spool file itself becomes the port's file.
    if (ownFile) {
        std::error_code ec;
        fs::create_directories(target.file.parent_path(), ec);
        if (::rename(data.c_str(), target.file.c_str()) == 0) return true;
    }
    const int in = OpenRegularFile(data);
    if (in < 0) return false;
    const bool copied = CopyInto(in, target.file);
    ::close(in);
    return copied;
}

}  // namespace

fs::path PrintedJobsFolder() {
    return MachineRoot() / "spool" / "printed";
}

fs::path PrintedJobFile(std::u16string_view printer, DWORD jobId) {
    return PrintedJobsFolder() / ToUtf8(EncodeName(printer)) / JobFileName(jobId);
}

PortTarget TargetOf(const PrinterRecord& printer, const StoredJob& job) {
    if (!job.outputFile.empty()) return PathTarget(job.outputFile, job.id);
    if (IsNulPort(printer.port)) return {PortTarget::Kind::Discard, {}};
    if (IsMachinePath(printer.port)) return PathTarget(printer.port, job.id);
    return {PortTarget::Kind::File, PrintedJobFile(printer.name, job.id)};
}

bool PrintHeldJob(const std::u16string& printer, DWORD jobId) {
    std::optional<PrinterRecord> record;
    {
        std::lock_guard lock(SpoolLock());
        record = LoadPrinter(printer);
    }
    std::optional<StoredJob> job = LoadJob(printer, jobId);
    if (!job) return true;  // cancelled meanwhile: nothing is left to print
    bool handed = false;
    // A printer that keeps printed documents keeps the job, its bytes with it.
    const bool keep = record && (record->attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS);
    if (record) {
        const PortTarget target = TargetOf(*record, *job);
        const bool ownFile = !keep && job->outputFile.empty() && !IsMachinePath(record->port) &&
                             target.kind == PortTarget::Kind::File;
        handed = HandToPort(target, jobId, ownFile);
    }
    if (handed && keep) {
        UpdateJob(
            printer, jobId,
            [](JobRecord& r) {
                r.status =
                    (r.status & ~(JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING | JOB_STATUS_ERROR)) |
                    JOB_STATUS_PRINTED;
                r.pagesPrinted = r.totalPages;
            },
            false);
        return false;
    }
    if (handed) {
        DeleteJob(printer, jobId);
        return true;
    }
    UpdateJob(
        printer, jobId,
        [](JobRecord& r) {
            r.status = (r.status & ~(JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING)) | JOB_STATUS_ERROR;
        },
        false);
    return false;
}

}  // namespace qz::spool
