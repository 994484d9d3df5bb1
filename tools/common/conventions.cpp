/*
 * Holds the behaviour the command-line tools share: standard options, error messages with exit
 * codes, suggestions for mistyped names, choice of the machine root, and checks on paths, numbers
 * and input files. The checking functions print nothing themselves; they hand back a reason or an
 * exit code with an error text, which a tool can pass to Fail. Path checks made by name describe
 * one moment only, so ReadInputFile checks again on the file it has opened. The machine root and
 * the damage reporter are set for the whole process by ChooseMachine.
 */
#include "tools/common/conventions.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"
#include "tools/common/text_out.h"

namespace qztools {
namespace {

// Edit distance, case folded (names differ most often by case or a letter).
size_t Distance(std::string_view a, std::string_view b) {
    // Folds ASCII letters only, independent of the locale; other bytes compare as they are.
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    // One row is enough: after round i, row[j] is the cost of turning the first i characters of a
    // into the first j of b. Before the first round that is j insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saves the previous round's value before it is overwritten, since the next column
            // needs it as its diagonal. "Duplx" against "duplex" ends at 1: the case difference is
            // free and the missing letter costs one.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// What a path of file type `mode` is, said after its name, when it is not a
// regular file.
std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return " is a folder, not a file";
    if (S_ISFIFO(mode)) return " is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return " is a device, not a file";
    // Sockets, among others, end up here.
    return " is not a regular file";
}

}  // namespace

std::string WhyNotAFile(const std::string& path) {
    struct stat st {};
    // Empty means no objection, and that includes a path that cannot be looked up: a missing file
    // has to be reported elsewhere.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return path + NotAFile(st.st_mode);
}

std::string VersionLine(std::string_view tool) {
    return std::string(tool) + " (qzdriver) 6.7.3.1";
}

// A value means the option was dealt with and is the exit code to leave with; no value means the
// argument is the tool's own to interpret.
std::optional<int> StandardOption(std::string_view tool, std::string_view arg,
                                  std::string_view usage) {
    if (arg == "-h" || arg == "--help") {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return kExitDone;
    }
    if (arg == "--version") {
        std::printf("%s\n", VersionLine(tool).c_str());
        return kExitDone;
    }
    return std::nullopt;
}

int UsageError(std::string_view tool, std::string_view problem, std::string_view usage) {
    // String views need not end in a NUL, so each is printed with an explicit length.
    std::fprintf(stderr, "%.*s: %.*s\n%.*s", static_cast<int>(tool.size()), tool.data(),
                 static_cast<int>(problem.size()), problem.data(), static_cast<int>(usage.size()),
                 usage.data());
    return kExitUsage;
}

int Fail(std::string_view tool, int code, std::string_view message) {
    // Messages quote outside input: never a raw control byte on the terminal.
    const std::string shown = Printable(message);
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(tool.size()), tool.data(), shown.c_str());
    return code;
}

std::string NameList(const std::vector<std::string>& names, size_t limit) {
    std::string out;
    const size_t shown = std::min(names.size(), limit);
    for (size_t i = 0; i < shown; ++i) {
        // The word "and" joins the last two names only when the list is complete. Two of two give
        // "a" and "b" joined by it; two of five give them with a comma, followed by " and 3 more".
        if (i) out += i + 1 == shown && shown == names.size() ? " and " : ", ";
        out += "\"" + names[i] + "\"";
    }
    if (shown < names.size()) out += " and " + std::to_string(names.size() - shown) + " more";
    return out.empty() ? "none" : out;
}

// On a tie the name offered first wins. The limit grows with the length typed: nine letters allow
// three edits, five allow one, and names shorter than three count as three, so they allow one too.
std::string ClosestName(std::string_view name, const std::vector<std::string>& offered) {
    size_t best = SIZE_MAX;
    std::string closest;
    for (const std::string& candidate : offered) {
        const size_t d = Distance(name, candidate);
        if (d < best) {
            best = d;
            closest = candidate;
        }
    }
    // Close enough to be a slip: at most a third of the name differs.
    if (!closest.empty() && best * 3 <= std::max<size_t>(name.size(), 3)) return closest;
    return {};
}

std::string UnknownName(std::string_view what, std::string_view name,
                        const std::vector<std::string>& offered) {
    std::string out = "unknown " + std::string(what) + " \"" + std::string(name) + "\"";
    if (const std::string closest = ClosestName(name, offered); !closest.empty())
        out += "; did you mean \"" + closest + "\"?";
    out += "; offered: " + NameList(offered);
    return out;
}

namespace {

// The running tool's name as its messages begin ("qzdescribe" also for qzdescribe-full).
std::string RunningTool() {
    std::string name = program_invocation_short_name;
    // Cuts "-full" only at the very end: in "qzdescribe-full" it is found at 10, and 10 + 5 is the
    // whole length of 15.
    if (const size_t full = name.rfind("-full");
        full != std::string::npos && full + 5 == name.size())
        name.resize(full);
    return name;
}

// Says once, on standard error, which registry file was damaged and what that reset.
void ReportDamagedHive(const qz::DamagedHive& hive) {
    const std::string which =
        hive.perUser ? "the user's registry file " : "the machine's registry file ";
    const std::string where = hive.setAside.empty()
                                  ? "it was left where it is"
                                  : "it was set aside as " + hive.setAside.string();
    const std::string reset =
        hive.perUser ? "every per-user setting (HKEY_CURRENT_USER: the printing preferences, "
                       "favourites and whatever else the user kept) is back at its default"
                     : "every machine-wide setting (HKEY_LOCAL_MACHINE) is back at its default";
    // Fail is used for its output format and its cleaning of control bytes. The returned code is
    // dropped, so the run goes on after the report.
    Fail(RunningTool(), kExitDone,
         which + hive.file.string() + " is damaged" +
             (hive.why.empty() ? "" : " (" + hive.why + ")") + ": " + where + "; " + reset);
}

}  // namespace

// The root comes from the argument, else from a non-empty QZ_MACHINE, else from the default. With
// create set, a root that does not exist yet is accepted but not made here.
bool ChooseMachine(const std::string& machine, bool create, std::string& error) {
    namespace fs = std::filesystem;
    fs::path root = machine;
    if (root.empty()) {
        const char* env = std::getenv("QZ_MACHINE");
        root = env && *env ? fs::path(env) : qz::DefaultMachineRoot();
    }
    std::error_code ec;
    const fs::file_status status = fs::status(root, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        error = root.string() + " is not a folder: a machine root is one";
        return false;
    }
    if (!create && !fs::is_directory(status)) {
        error = "there is no machine at " + root.string() +
                " (make one by installing a package into it with --install FOLDER)";
        return false;
    }
    // Reached only after both checks passed, so a refused root leaves the process-wide settings as
    // they were.
    qz::SetMachineRoot(root);
    // A damaged registry file this run finds is told, once, with what it reset.
    qz::SetDamagedHiveReporter(ReportDamagedHive);
    return true;
}

// "-oDuplex=On" puts "Duplex=On" in glued, while a bare "-o" or "--set" leaves it empty, telling
// the caller that the setting is not in this argument. Every longer argument that begins with "-o"
// counts as a setting, so another single-dash option must not start with that letter.
bool IsSetOption(std::string_view arg, std::string& glued) {
    glued.clear();
    if (arg == "--set" || arg == "-o") return true;
    if (arg.size() <= 2 || arg.substr(0, 2) != "-o") return false;
    glued = arg.substr(2);
    return true;
}

// An empty result means nothing speaks against writing. The file is neither opened nor created, so
// the later write can still fail.
std::string WhyNotWritable(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    fs::path folder = file.parent_path();
    // A bare name such as "out.ps" has no parent part and belongs to the current folder.
    if (folder.empty()) folder = ".";
    if (!fs::exists(folder, ec)) return "there is no folder " + folder.string();
    if (!fs::is_directory(folder, ec)) return folder.string() + " is not a folder";
    if (fs::is_directory(file, ec)) return path + " is a folder";
    // Overwriting needs write permission on the file itself; making a new one needs it on the
    // folder.
    if (fs::exists(file, ec) ? ::access(path.c_str(), W_OK) != 0
                             : ::access(folder.c_str(), W_OK) != 0)
        return std::string("permission denied");
    return {};
}

int CheckPath(const std::string& path, std::string_view what, PathUse use, std::string& error) {
    // Built before stat is called, so that nothing runs between the failure and the reading of
    // errno.
    const std::string name = std::string(what) + " " + path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // An output file may be absent. ENOTDIR is not excused, because a path that runs through a
        // file cannot be created.
        if (use == PathUse::OutputFile && (errno == ENOENT)) return kExitDone;
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        error = missing ? "no such " + name : name + " cannot be looked at";
        return missing ? kExitNotFound : kExitBroken;
    }
    if (use == PathUse::InputFolder) {
        if (S_ISDIR(st.st_mode)) return kExitDone;
        error = name + (S_ISREG(st.st_mode) ? " is a file, not a folder"
                                            : " is not a folder (a pipe, socket or device)");
        return kExitBroken;
    }
    if (S_ISREG(st.st_mode)) return kExitDone;
    const std::string kind = S_ISDIR(st.st_mode) ? "a folder, not a file"
                                                 : "not a regular file (a pipe, socket or device)";
    error = name + " is " + kind + (use == PathUse::OutputFile ? ": nothing is written there" : "");
    return kExitBroken;
}

// Both bounds are included. The whole text must be the number, so "12x", " 12" and "+12" are
// refused, as are an empty text and a value too large for long long.
std::optional<long long> ParseNumber(std::string_view text, long long min, long long max) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || at != end || value < min || value > max)
        return std::nullopt;
    return value;
}

// On success bytes holds the whole file and error is left alone; on failure bytes is empty and
// error says why.
int ReadInputFile(const std::string& path, std::string_view what, size_t limit,
                  std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    const std::string name = std::string(what) + " " + path;
    // Without blocking: a pipe with no writer must not hold the tool.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        struct stat st {};
        // Some special files, such as sockets, cannot be opened at all, so they are recognised by
        // path here; those that do open are caught by fstat below.
        const bool special = !missing && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
                             !S_ISDIR(st.st_mode);
        error = missing   ? "no such " + name
                : special ? name + " is not a regular file (a socket, a device or a pipe)"
                          : name + " cannot be opened";
        return missing ? kExitNotFound : kExitBroken;
    }
    struct stat st {};
    int code = kExitDone;
    // Asks the open descriptor, not the path, so the file checked is the one read even if the name
    // is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        error = name + " cannot be read";
        code = kExitBroken;
    } else if (!S_ISREG(st.st_mode)) {
        // Never read: a pipe or a device may never end.
        error = name + NotAFile(st.st_mode);
        code = kExitBroken;
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        error = name + " is larger than " + std::to_string(limit) + " bytes";
        code = kExitBroken;
    } else {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // One byte more than the size: a file that grows past it is refused too.
        unsigned char extra = 0;
        while (code == kExitDone) {
            // For a 10-byte file, reads fill the buffer until got is 10, and then one spare byte
            // is requested: end of file means success, a byte means the file grew. An empty file
            // goes straight to that last probe.
            const bool tail = got == bytes.size();
            const ssize_t n =
                tail ? ::read(fd, &extra, 1) : ::read(fd, bytes.data() + got, bytes.size() - got);
            // A signal that interrupted the read is no error; the same read is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = name + " cannot be read";
                code = kExitBroken;
            } else if (n == 0) {
                bytes.resize(got);  // it shrank while it was read
                break;
            } else if (tail) {
                error = name + " changed while it was read";
                code = kExitBroken;
            } else {
                got += static_cast<size_t>(n);
            }
        }
    }
    ::close(fd);
    // Drops a partly filled buffer, so a caller cannot take half a file for a whole one.
    if (code != kExitDone) bytes.clear();
    return code;
}

}  // namespace qztools
