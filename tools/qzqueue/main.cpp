// qzqueue: the print queue of the machine's printers through the spooler's
// job calls, as lpstat and cancel show and change a queue: lists the jobs
// (EnumJobsW), cancels, pauses, resumes or restarts one (SetJobW).
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "tools/common/conventions.h"
#include "tools/common/text_out.h"

namespace {

using namespace qztools;

constexpr const char* kTool = "qzqueue";
constexpr const char* kUsage =
    "usage: qzqueue [--machine DIR] [--printer NAME] [--json]\n"
    "       qzqueue [--machine DIR] [--printer NAME] --cancel JOB|all ...\n"
    "       qzqueue [--machine DIR] --pause JOB | --resume JOB | --restart JOB\n"
    "\n"
    "Lists the jobs waiting in the print queue of every printer of the machine (or\n"
    "of the one --printer names), one line each as lpstat -o does: the job as\n"
    "PRINTER-ID, its owner, its size, when it was submitted (UTC), its state and\n"
    "its document. A printed job has left the queue: its bytes are where the\n"
    "printer's port put them. With a command, changes the queue as cancel does:\n"
    "\n"
    "  --cancel JOB     take the job out of the queue (repeatable; JOB is ID or\n"
    "                   PRINTER-ID as the list shows it); \"all\" cancels every job\n"
    "                   (of --printer, else of every printer)\n"
    "  --pause JOB      hold the job: it is not printed while it is paused\n"
    "  --resume JOB     let a paused job go (printed at once when it is whole)\n"
    "  --restart JOB    print again a job the port could not take\n"
    "  --machine DIR    the machine root (default: $QZ_MACHINE or\n"
    "                   ~/.local/share/qzdriver/machine)\n"
    "  --printer NAME   only this printer's queue\n"
    "  --json           the list as JSON\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "Exit status: 0 done, 1 the queue cannot be read, 2 bad usage, 3 machine,\n"
    "printer or job not found, 5 a change refused (the job is another user's).\n";

// One row of the list, with its own copies of the texts: the strings in JOB_INFO_2W point into a
// buffer that goes when ReadQueue returns.
struct Job {
    std::string printer;
    DWORD id = 0;
    std::string user, document, status;
    DWORD size = 0, pages = 0;
    std::string submitted;
};

// One change asked for on the command line: a JOB_CONTROL_ value and the job's text, which main
// parses once to check it and again to run it.
struct Command {
    DWORD control = 0;
    std::string job;  // as given
};

// The names of the machine's printers (level 4).
std::vector<std::u16string> PrinterNames() {
    std::vector<std::u16string> names;
    DWORD needed = 0, count = 0;
    // Called without a buffer just to learn the size in bytes; the second call then fills a buffer
    // of that size. With no printers the size stays 0 and the list is empty.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (needed &&
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        // Copied into strings, since the names point into the local buffer.
        for (DWORD i = 0; i < count; ++i) names.emplace_back(qz::WView(info[i].pPrinterName));
    }
    return names;
}

// Joins the names of the set bits in the table's order, so paused with error gives "paused,error".
// Bits outside the table are ignored: a status with none of the listed ones reads "queued".
std::string StateOf(DWORD status) {
    std::string out;
    const std::pair<DWORD, const char*> names[] = {
        {JOB_STATUS_SPOOLING, "spooling"}, {JOB_STATUS_PAUSED, "paused"},
        {JOB_STATUS_ERROR, "error"},       {JOB_STATUS_PRINTING, "printing"},
        {JOB_STATUS_PRINTED, "printed"},   {JOB_STATUS_DELETING, "deleting"},
    };
    for (const auto& [bit, name] : names)
        if (status & bit) out += std::string(out.empty() ? "" : ",") + name;
    return out.empty() ? "queued" : out;
}

// Formats the fields as they are, with no time zone conversion, and pads with zeros: hour 7,
// minute 5 gives "07:05". The "UTC" is added by ListText; the JSON has the bare text.
std::string TimeText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.wYear},
                  unsigned{t.wMonth}, unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute},
                  unsigned{t.wSecond});
    return text;
}

// The queue of one printer; false when it cannot be read.
bool ReadQueue(const std::u16string& printer, std::vector<Job>& jobs) {
    // A copy of its own, because OpenPrinterW takes a pointer to characters that are not const.
    std::u16string name = printer;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, nullptr)) return false;
    DWORD needed = 0, count = 0;
    // Asks for the size of the whole queue. Success here means that there is nothing to copy,
    // while ERROR_INSUFFICIENT_BUFFER means that jobs are waiting and needed holds their size;
    // another error makes the queue unreadable.
    bool ok = EnumJobsW(handle, 0, 0xFFFFFFFFu, 2, nullptr, 0, &needed, &count) ||
              GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (ok && needed)
        ok = EnumJobsW(handle, 0, 0xFFFFFFFFu, 2, buffer.data(), needed, &needed, &count);
    // Closed before the result is looked at, so that the handle is given back on failure too.
    ClosePrinter(handle);
    if (!ok) return false;
    const auto* info = reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
    // With needed at 0 the buffer is a single byte that holds no record, so the loop must not
    // start.
    for (DWORD i = 0; needed && i < count; ++i) {
        // Appended to what the caller already has: main collects the queues of several printers in
        // one vector, each job carrying its printer's name.
        Job j;
        j.printer = qz::ToUtf8(printer);
        j.id = info[i].JobId;
        j.user = info[i].pUserName ? qz::ToUtf8(info[i].pUserName) : "";
        j.document = info[i].pDocument ? qz::ToUtf8(info[i].pDocument) : "";
        j.status = StateOf(info[i].Status);
        j.size = info[i].Size;
        j.pages = info[i].TotalPages;
        j.submitted = TimeText(info[i].Submitted);
        jobs.push_back(std::move(j));
    }
    return true;
}

// The job is written as PRINTER-ID, the form JobIdOf takes apart again, so job 7 on Office is
// listed as "Office-7" and can be given to --cancel like that. An empty queue gives no text at
// all.
std::string ListText(const std::vector<Job>& jobs) {
    std::string out;
    for (const Job& j : jobs)
        out += Printable(j.printer) + "-" + std::to_string(j.id) + "  " + Printable(j.user) + "  " +
               std::to_string(j.size) + " bytes  " + std::to_string(j.pages) + " page(s)  " +
               j.submitted + " UTC  " + j.status + "  \"" + Printable(j.document) + "\"\n";
    return out;
}

// The texts go through JsonString and the numbers stand bare. Several states stay one string, such
// as "paused,error", and an empty queue gives {"jobs": []}.
std::string ListJson(const std::vector<Job>& jobs) {
    std::string out = "{\"jobs\": [";
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& j = jobs[i];
        out += std::string(i ? ", " : "") + "{\"printer\": " + JsonString(j.printer) +
               ", \"id\": " + std::to_string(j.id) + ", \"user\": " + JsonString(j.user) +
               ", \"document\": " + JsonString(j.document) +
               ", \"size\": " + std::to_string(j.size) + ", \"pages\": " + std::to_string(j.pages) +
               ", \"submitted\": " + JsonString(j.submitted) +
               ", \"state\": " + JsonString(j.status) + "}";
    }
    return out + "]}\n";
}

// "ID" or "PRINTER-ID": the job's id and the printer it names (empty when none).
std::optional<DWORD> JobIdOf(const std::string& text, std::string& printer) {
    // Split at the last dash, because a printer's name may hold dashes itself: "Front-Desk-12" is
    // job 12 on "Front-Desk". Plain "12" leaves the printer empty.
    const size_t dash = text.rfind('-');
    const std::string digits = dash == std::string::npos ? text : text.substr(dash + 1);
    printer = dash == std::string::npos ? "" : text.substr(0, dash);
    // Job ids start at 1, so 0 is refused. The upper limit is the largest DWORD, which is why the
    // number is read as a long long.
    const std::optional<long long> id = ParseNumber(digits, 1, 0xFFFFFFFFll);
    if (!id) return std::nullopt;
    return static_cast<DWORD>(*id);
}

// Runs one command on the job of that id; the exit status.
int RunCommand(const std::vector<Job>& queue, DWORD control, DWORD id, const std::string& named) {
    // Searched in the queue as main read it, not asked of the spooler again. An ID alone matches
    // on whichever printer was read; with a printer named, that must match too, without regard to
    // case. Under --printer, a job named on another printer is therefore not found.
    const Job* job = nullptr;
    for (const Job& j : queue)
        if (j.id == id &&
            (named.empty() || qz::EqualsNoCase(qz::ToUtf16(j.printer), qz::ToUtf16(named))))
            job = &j;
    if (!job)
        return Fail(kTool, kExitNotFound,
                    "no job " + (named.empty() ? "" : Printable(named) + "-") + std::to_string(id) +
                        " in the queue (a printed job has left it)");
    std::u16string name = qz::ToUtf16(job->printer);
    HANDLE handle = nullptr;
    // As the printer's administrator where the user is one, else as its user.
    PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &handle, &administer) &&
        !OpenPrinterW(name.data(), &handle, nullptr))
        return Fail(kTool, kExitNotFound,
                    "printer \"" + Printable(job->printer) + "\" cannot be opened");
    // Level 0 with no job record: only the control is carried out and the job's settings stay as
    // they are.
    const BOOL done = SetJobW(handle, id, 0, nullptr, control);
    // Fetched before ClosePrinter, which may change the last error.
    const DWORD error = done ? 0 : GetLastError();
    ClosePrinter(handle);
    if (done) return kExitDone;
    const std::string which = Printable(job->printer) + "-" + std::to_string(id);
    if (error == ERROR_ACCESS_DENIED)
        return Fail(kTool, kExitRefused, "job " + which + " is another user's: refused");
    // The queue was read earlier, so the job may have been printed or cancelled since; an error
    // other than a denied access is reported as that.
    return Fail(kTool, kExitNotFound, "job " + which + " has left the queue");
}

}  // namespace

// Works in stages: the whole command line is checked, then the machine is chosen and the queues
// are read once, and only then is the list printed or a job changed. A usage error therefore
// leaves the queues untouched, even when earlier options were valid commands.
int main(int argc, char** argv) {
    std::string machine, printer;
    bool json = false;
    std::vector<Command> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (const std::optional<int> code = StandardOption(kTool, arg, kUsage)) return *code;
        // Takes the next argument whatever it looks like and moves i past it. In "--cancel --json"
        // the job is "--json", which is refused further down because "json" is not a number.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const std::pair<const char*, DWORD> controls[] = {
            {"--cancel", JOB_CONTROL_DELETE},
            {"--pause", JOB_CONTROL_PAUSE},
            {"--resume", JOB_CONTROL_RESUME},
            {"--restart", JOB_CONTROL_RESTART},
        };
        bool isCommand = false;
        for (const auto& [option, control] : controls) {
            if (arg != option) continue;
            Command c{control, {}};
            if (!value(c.job) || c.job.empty())
                return UsageError(kTool, arg + " needs a job (ID or PRINTER-ID)", kUsage);
            commands.push_back(std::move(c));
            isCommand = true;
        }
        if (isCommand) continue;
        if (arg == "--machine") {
            // An empty folder is let through and then means the same as no --machine at all.
            if (!value(machine)) return UsageError(kTool, "--machine needs a folder", kUsage);
        } else if (arg == "--printer") {
            if (!value(printer) || printer.empty())
                return UsageError(kTool, "--printer needs a name", kUsage);
        } else if (arg == "--json") {
            json = true;
        } else {
            return UsageError(kTool, "unknown option " + arg, kUsage);
        }
    }
    // Every command is checked before the first one runs, so a mistyped job cannot leave the work
    // half done. "all" is accepted for --cancel alone; with --pause it fails as a job that is not
    // a number.
    for (const Command& c : commands) {
        std::string named;
        if (!(c.control == JOB_CONTROL_DELETE && c.job == "all") && !JobIdOf(c.job, named))
            return UsageError(kTool, "\"" + Printable(c.job) + "\" is not a job (ID or PRINTER-ID)",
                              kUsage);
    }
    if (json && !commands.empty()) return UsageError(kTool, "--json goes with the list", kUsage);

    std::string error;
    if (!ChooseMachine(machine, false, error)) return Fail(kTool, kExitNotFound, error);
    std::vector<std::u16string> printers;
    if (!printer.empty()) {
        // Looked up first so that an unknown name ends as not found; ReadQueue would report it as
        // a queue that cannot be read.
        if (!qz::PrinterExists(qz::ToUtf16(printer)))
            return Fail(kTool, kExitNotFound,
                        "no printer \"" + Printable(printer) + "\" on the machine at " +
                            qz::MachineRoot().string());
        printers.push_back(qz::ToUtf16(printer));
    } else {
        printers = PrinterNames();
    }
    std::vector<Job> queue;
    // One unreadable queue ends the run here, before anything is listed or changed.
    for (const std::u16string& p : printers)
        if (!ReadQueue(p, queue))
            return Fail(kTool, kExitBroken,
                        "the queue of \"" + Printable(qz::ToUtf8(p)) + "\" cannot be read");

    if (commands.empty()) {
        std::fputs((json ? ListJson(queue) : ListText(queue)).c_str(), stdout);
        return kExitDone;
    }
    // A failed command does not stop the ones after it, and a later success does not clear its
    // status. With several failures the last one counts: 5 and then 3 ends with 3.
    int status = kExitDone;
    for (const Command& c : commands) {
        std::vector<std::pair<DWORD, std::string>> targets;
        if (c.job == "all") {
            // Each id goes with its printer, so that equal ids on two printers stay apart. An
            // empty queue gives no targets and the status stays done.
            for (const Job& j : queue) targets.emplace_back(j.id, j.printer);
        } else {
            std::string named;
            // The dereference relies on the check above, which let only numbers and the "all" of
            // --cancel through. named is passed by reference and copied inside emplace_back, after
            // JobIdOf has filled it.
            targets.emplace_back(*JobIdOf(c.job, named), named);
        }
        for (const auto& [id, named] : targets)
            if (const int s = RunCommand(queue, c.control, id, named); s != kExitDone) status = s;
    }
    return status;
}
