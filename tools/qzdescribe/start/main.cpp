// qzdescribe: the program a user starts. A run on description files
// (--files) is done here, in a program that carries its own C++ runtime and
// platform layer and so loads no shared library of either: such a run is
// mostly the start of its process, and most of a start with them is the
// loader binding their symbols. Every run on a printer (which loads the
// configuration plug-in, a shared library over both) is handed to
// qzdescribe-full, installed beside this program, by exec: the same process,
// arguments and environment, with one runtime and one layer again. Help,
// version and usage errors of a run that names --files are answered here, in
// the words of both.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "tools/common/conventions.h"
#include "tools/qzdescribe/command_line.h"
#include "tools/qzdescribe/describe_files.h"

namespace {

// qzdescribe-full, in this program's folder (else in the folder it was
// started from).
std::string FullProgram(const char* argv0) {
    std::string self = argv0;
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) self.assign(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + "qzdescribe-full";
}

// Runs before the program's own initialisers (the platform layer's, the C++
// runtime's): a run that names no --files is handed on at once. Any other run
// reaches main, which hands it on when its options say so (and says why when
// qzdescribe-full cannot be started).
// The environment is the one given here: the C library's own is not set yet.
void HandOnEarly(int argc, char** argv, char** environment) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0) return;
    }
    ::execve(FullProgram(argv[0]).c_str(), argv, environment);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const kHandOnEarly)(int, char**,
                                                                         char**) = HandOnEarly;

}  // namespace

int main(int argc, char** argv) {
    qzdescribe::Options options;
    if (const auto status = qzdescribe::ReadCommandLine(argc, argv, options)) return *status;
    if (options.filesMode) return qzdescribe::DescribeFiles(options);
    const std::string program = FullProgram(argv[0]);
    ::execv(program.c_str(), argv);
    const int error = errno;
    return qztools::Fail(qzdescribe::kTool, qztools::kExitBroken,
                         program + " cannot be started: " + std::strerror(error));
}
