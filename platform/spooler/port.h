// The printer's port, where the spooler hands a job whose document has ended
// (not for use outside platform/spooler/). As a local port of Windows does, it
// writes the job's bytes where its name says:
//   - the document's own output file (DOC_INFO_1W pOutputFile), when it named one;
//   - "NUL:" takes the bytes and keeps nothing;
//   - a path on the machine's drives ("C:\Out\job.prn", "\\server\share\x.prn") is a
//     file port: each job replaces that file; a path ending in '\' or naming a
//     folder gets a file per job there, "<id>.prn";
//   - any other port ("FILE:", "LPT1:", ...) writes a file per job under the
//     spooler's folder, "<root>/spool/printed/<printer>/<id>.prn" (PrintedJobFile),
//     as a file port does with the name a user gives it for each job.
// A file is written whole or not at all; a pipe, socket or device in its place
// is refused, never opened.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/spooler/jobtable.h"
#include "platform/spooler/store.h"

namespace qz::spool {

struct PortTarget {
    enum class Kind { Discard, File, Refused };
    Kind kind = Kind::Refused;
    std::filesystem::path file;  // Kind::File: the native file the job's bytes go to
};

// Where the port of `printer` puts `job`.
PortTarget TargetOf(const PrinterRecord& printer, const StoredJob& job);

// The file the per-job port writes for a job of `printer`.
std::filesystem::path PrintedJobFile(std::u16string_view printer, DWORD jobId);
// The folder of those files for every printer.
std::filesystem::path PrintedJobsFolder();

// Prints a queued job whose document has ended and which this process holds
// (its data file locked, its record marked open: a finished document, or
// ClaimJob): hands its bytes to the printer's port and takes it out of the
// queue. A port that cannot take them leaves the job queued with
// JOB_STATUS_ERROR. True when the job left the queue.
bool PrintHeldJob(const std::u16string& printer, DWORD jobId);

}  // namespace qz::spool
