/*
 * Turns QZDo blocks into a PostScript job and has Ghostscript interpret it. ReassembleQzdo joins
 * the blocks into texts, SplitDocuments groups these by document, AssemblePsJob builds the job of
 * one document, and RunGhostscript writes that job to disk and runs it. The order of the blocks
 * matters throughout, because both continuations and document borders are recognised only from
 * what came just before.
 */
#include "testing/ps_injection.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>

extern char** environ;

namespace qztest {
namespace {

// Little-endian layout: continuation at byte 0, version at 4, kind at 8, page at 10, then the
// chunk from byte 12.
constexpr size_t kHeader = 12;
constexpr DWORD kVersion = 0x00010000;

DWORD Le32(const BYTE* at) {
    return DWORD{at[0]} | DWORD{at[1]} << 8 | DWORD{at[2]} << 16 | DWORD{at[3]} << 24;
}
WORD Le16(const BYTE* at) {
    return static_cast<WORD>(at[0] | at[1] << 8);
}

// Returns false in every case, so a caller can report and leave in one statement.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool ReassembleQzdo(const std::vector<std::vector<BYTE>>& blocks, std::vector<PsInjection>& out,
                    std::string* error) {
    out.clear();
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::vector<BYTE>& block = blocks[i];
        const std::string where = "block " + std::to_string(i);
        // Must precede the field reads, which reach up to byte 11.
        if (block.size() < kHeader) return Fail(error, where + ": shorter than its header");
        if (Le32(block.data() + 4) != kVersion) return Fail(error, where + ": another version");
        const DWORD continuation = Le32(block.data());
        const WORD kind = Le16(block.data() + 8), page = Le16(block.data() + 10);
        const auto begin = block.begin() + kHeader;
        // Bytes after the first 0 are ignored, so padding does no harm.
        const auto end = std::find(begin, block.end(), BYTE{0});
        if (end == block.end()) return Fail(error, where + ": no 0 byte after its chunk");
        const std::string chunk(begin, end);
        if (continuation == 0) {
            out.push_back({kind, page, chunk});
        } else if (continuation == 1 && !out.empty() && out.back().kind == kind &&
                   out.back().page == page) {
            out.back().text += chunk;
        } else {
            return Fail(error, where + ": continues no text of its kind and page");
        }
    }
    return true;
}

std::vector<std::vector<PsInjection>> SplitDocuments(const std::vector<PsInjection>& texts) {
    std::vector<std::vector<PsInjection>> documents;
    WORD last = 0;
    for (const PsInjection& text : texts) {
        // Several page 0 texts in a row stay together: pages 0, 0, 1, 0 give two documents, of
        // three texts and one.
        if (documents.empty() || (text.page == 0 && last > 0)) documents.emplace_back();
        documents.back().push_back(text);
        last = text.page;
    }
    return documents;
}

std::string AssemblePsJob(const std::vector<PsInjection>& document) {
    WORD pages = 0;
    // Page numbers count from 0, and gaps still get a page: texts on pages 0 and 2 make a job of 3
    // pages.
    for (const PsInjection& text : document) pages = std::max<WORD>(pages, text.page + 1);
    auto texts = [&](WORD kind, WORD page) {
        std::string all;
        for (const PsInjection& text : document)
            if (text.kind == kind && text.page == page) all += text.text;
        return all;
    };
    std::string job =
        "%!PS-Adobe-3.0\r\n%%Pages: " + std::to_string(pages) +
        "\r\n%%EndComments\r\n%%BeginSetup\r\n<</PageSize [595 842]>> setpagedevice\r\n";
    // Setup text is taken from page 0 only; kind 17 on a later page does not reach the job.
    job += texts(17, 0);
    job += "\r\n%%EndSetup\r\n";
    for (WORD page = 0; page < pages; ++page) {
        const std::string n = std::to_string(page + 1);
        job += "%%Page: " + n + " " + n + "\r\n%%BeginPageSetup\r\n%%EndPageSetup\r\n";
        job += texts(102, page);
        job +=
            "\r\n/Helvetica findfont 24 scalefont setfont 72 720 moveto (Page " + n + ") show\r\n";
        job += texts(105, page);
        job += "\r\nshowpage\r\n";
    }
    job += "%%Trailer\r\n%%EOF\r\n";
    return job;
}

bool GhostscriptRun::Ok() const {
    // A warning fails the run too, even with exit code 0.
    static const std::regex kError("Error:|Unrecoverable|Warning:");
    return ran && exitCode == 0 && !std::regex_search(output, kError);
}

namespace {

// Runs `arguments` (no shell); its exit code and output.
bool Run(std::vector<std::string> arguments, int& exitCode, std::string& output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // The pointers refer into `arguments`, which is held by value and so outlives the spawn.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see the end of the
    // output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    char buffer[4096];
    // Drained before waitpid, because a child that fills the pipe blocks until someone reads.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // Death by a signal is reported as in a shell: signal 11 gives 139.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // 127 is how a spawned child reports that the program could not be executed, so it counts as
    // not run.
    return exitCode != 127;
}

}  // namespace

bool HaveGhostscript() {
    int code = -1;
    std::string output;
    return Run({"gs", "--version"}, code, output) && code == 0;
}

GhostscriptRun RunGhostscript(const std::string& job, const std::filesystem::path& folder,
                              const std::string& stem, int dpi) {
    GhostscriptRun result;
    std::filesystem::create_directories(folder);
    // Clears pictures of an earlier run, up to the first gap in the numbers; otherwise a shorter
    // job would pick up the old pages in the count below.
    for (int n = 1; std::filesystem::remove(folder / (stem + "-" + std::to_string(n) + ".png"));
         ++n) {
    }
    const std::filesystem::path file = folder / (stem + ".ps");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Ghostscript opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << job;
    std::vector<std::string> arguments = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
    if (dpi > 0) {
        arguments.push_back("-sDEVICE=png16m");
        // The job's own HWResolution does not change the pictures' resolution.
        arguments.push_back("-dFIXEDRESOLUTION");
        arguments.push_back("-r" + std::to_string(dpi));
        // Ghostscript replaces %d with the page number, starting at 1, which the loop below relies
        // on.
        arguments.push_back("-sOutputFile=" + (folder / (stem + "-%d.png")).string());
    } else {
        arguments.push_back("-sDEVICE=nullpage");
    }
    arguments.push_back(file.string());
    result.ran = Run(arguments, result.exitCode, result.output);
    if (dpi > 0)
        for (int n = 1;; ++n) {
            const auto png = folder / (stem + "-" + std::to_string(n) + ".png");
            if (!std::filesystem::exists(png)) break;
            result.pngs.push_back(png);
        }
    return result;
}

}  // namespace qztest
