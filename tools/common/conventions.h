// What every tool of the system shares with the others: one table of exit
// codes, the standard options (-h/--help, --version), the choice of the
// machine root, and messages that name what was asked for and what is offered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qztools {

// Exit codes, the same in every tool.
constexpr int kExitDone = 0;
constexpr int kExitBroken =
    1;  // broken input: a file, package, module or answer that cannot be used
constexpr int kExitUsage = 2;     // bad usage: unknown option, missing or malformed value
constexpr int kExitNotFound = 3;  // not found: machine, printer, feature, option, control, address
constexpr int kExitNoAnswer = 4;  // no answer: a device that does not answer
constexpr int kExitRefused = 5;   // refused: a change not taken or not kept, a call refused

// The version line of `tool`.
std::string VersionLine(std::string_view tool);

// For -h, --help and --version: prints the usage or the version line to
// standard output and answers the exit code; nothing for any other argument.
std::optional<int> StandardOption(std::string_view tool, std::string_view arg,
                                  std::string_view usage);

// Prints "<tool>: <problem>" and the usage to standard error; kExitUsage.
int UsageError(std::string_view tool, std::string_view problem, std::string_view usage);

// Prints "<tool>: <message>" to standard error, control characters escaped;
// answers `code`.
int Fail(std::string_view tool, int code, std::string_view message);

// "A, B and C" of the names given, each in quotes, at most `limit` shown.
std::string NameList(const std::vector<std::string>& names, size_t limit = 12);

// The name of `offered` closest to `name` when `name` looks like a slip of it
// (at most a third of it differs); else empty.
std::string ClosestName(std::string_view name, const std::vector<std::string>& offered);

// "unknown <what> "<name>"" with the closest names offered first, then the
// others: "; did you mean "X"? offered: ...".
std::string UnknownName(std::string_view what, std::string_view name,
                        const std::vector<std::string>& offered);

// Makes the machine root current: `machine`, else $QZ_MACHINE, else the
// default. A root that does not exist is made only when `create` (the tool
// installs a package into it); otherwise false with `error` saying so. A
// damaged registry file the run then finds is told on standard error, once,
// with the settings that were reset.
bool ChooseMachine(const std::string& machine, bool create, std::string& error);

// Reads the input file `path` whole, for a tool that reads `what` ("spool file",
// "picture"): only a regular file (never a folder, a device or a pipe, which
// may never end) of at most `limit` bytes. On failure `error` names the file
// and the answer is the exit code: kExitNotFound when nothing is there,
// kExitBroken for anything else.
int ReadInputFile(const std::string& path, std::string_view what, size_t limit,
                  std::vector<unsigned char>& bytes, std::string& error);

// "PATH is a folder, not a file" (or a pipe, or a device) for a path that is
// there but is not a regular file; empty for a regular file or nothing there.
std::string WhyNotAFile(const std::string& path);

// Whether `arg` sets a value: "--set", or "-o" as lpoptions and lp take it,
// with the value in the next argument or in the same one ("-oDuplex=None",
// whose value goes into `glued`; otherwise `glued` is left empty).
bool IsSetOption(std::string_view arg, std::string& glued);

// Why an output file at `path` cannot be written, as far as can be told
// without writing it: its folder is missing or not a folder, the path is a
// folder, or the folder or the file may not be written; empty when none of
// these holds.
std::string WhyNotWritable(const std::string& path);

// What a path given to a tool must be.
enum class PathUse { InputFile, InputFolder, OutputFile };
// Checks the path `path` of `what` ("package folder", "output file") for its
// use without opening it (a pipe or a device could hold the tool): an input
// is there and is a regular file, or a folder; an output is a regular file or
// not there yet. On failure `error` names the path and the answer is the exit
// code: kExitNotFound when an input is not there, kExitBroken for anything
// else (a folder, a pipe, a socket or a device).
int CheckPath(const std::string& path, std::string_view what, PathUse use, std::string& error);

// A whole decimal number within [min, max]; nothing for anything else.
std::optional<long long> ParseNumber(std::string_view text, long long min, long long max);

}  // namespace qztools
