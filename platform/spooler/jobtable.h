// The spooler's job table as the job calls change it (not for use outside
// platform/spooler/). Each job is kept on disk under the machine root, as the
// spooler keeps it: "<root>/spool/jobs/<id>.shd" holds its record and
// "<id>.spl" its bytes. Ids come from a counter kept there too and are never
// reused on the machine, whichever process asks; every change is made under a
// lock the processes of the machine share.
//
// A job whose document is open is marked so in its record, and the process
// writing it holds a lock on its data file for as long as the document is
// open and, after its end, until the job is handed to the printer's port (see
// port.h). A record marked open whose data file no process holds is a job its
// process left in the middle (it was killed): SweepKilledJobs removes it.
// A printed job leaves the table: only jobs still being written, paused or
// held by a port that failed stay, so the table is as long as the queue.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/winspool.h"

namespace qz::spool {

struct StoredJob {
    DWORD id = 0;
    std::u16string printer;  // as the printer is named
    JobRecord record;
    bool open = false;  // a document is being written into it (or it is being printed)
    // Where the document asked its bytes to go instead of the port (DOC_INFO_1W pOutputFile).
    std::u16string outputFile;
};

// The record file of a job, and its data file while it is queued.
std::filesystem::path JobRecordPath(DWORD jobId);
std::filesystem::path SpoolFilePath(DWORD jobId);

// Queues a job; 0 when the record cannot be written.
DWORD StoreNewJob(const std::u16string& printer, JobRecord record);

// Queues a job whose document is open: its data file is created empty (a file
// left under the new id is never reused), locked and handed out in `dataFd`
// (open for appending; the caller closes it when the document ends). 0 when
// either file cannot be made. `outputFile`: where the document asked its
// bytes to go instead of the port.
DWORD StoreOpenJob(const std::u16string& printer, JobRecord record, int& dataFd,
                   std::u16string outputFile = {});

// The job `id` of `printer` (names compare without case), or nullopt.
std::optional<StoredJob> LoadJob(std::u16string_view printer, DWORD jobId);

// The jobs of a printer, in queue order (by id).
std::vector<StoredJob> PrinterJobs(std::u16string_view printer);

// Runs `change` on the record of a queued job (and, when asked, sets whether its
// document is open) under the lock; false when the printer has no job of that id
// or the changed record cannot be written.
bool UpdateJob(std::u16string_view printerName, DWORD jobId,
               const std::function<void(JobRecord&)>& change,
               std::optional<bool> open = std::nullopt);

// Writes into its data file what the document open on the handle holds back
// (WritePrinter gathers small writes); true when there is none or it is
// written.
bool FlushOpenDocument(HANDLE hPrinter);

// Removes a job's record and data file; false when the printer has no such job.
bool DeleteJob(std::u16string_view printerName, DWORD jobId);

// Takes a queued job whose document has ended for printing it: its data file
// opened and locked (handed out in `dataFd`, for the caller to close) and its
// record marked open, so no other process prints it too. False when the
// printer has no such job, its document is still open, or another process
// holds it.
bool ClaimJob(std::u16string_view printerName, DWORD jobId, int& dataFd);

// Removes the jobs whose process ended while their document was open, with
// their data files; the number removed.
int SweepKilledJobs();

// Parses a job record file's text (outside input: a damaged file gives nullopt).
std::optional<StoredJob> ParseJobRecord(std::string_view text);

}  // namespace qz::spool
