// qzdescribe's command line: its usage text and options, read and checked the
// same way by both of its programs (qzdescribe, which describes files itself
// and hands every printer run to qzdescribe-full, and qzdescribe-full).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qzdescribe {

constexpr const char* kTool = "qzdescribe";

struct SettingChange {
    std::string feature;
    std::string option;
};

struct Options {
    std::string machine;
    std::string install;
    std::string printer;
    std::vector<std::string> files;
    std::string writeImage;
    std::vector<SettingChange> changes;
    bool filesMode = false;
    bool raw = false;
    bool outline = false;  // an install prints the description's outline too
    bool settings = false;
    bool options = false;
    bool allOptions = false;  // --options --all: the internal settings too
    bool functionIds = false;
    bool jobHeader = false;
    bool json = false;
    int core = -1;  // -1 both, 0 Unidrv, 1 PostScript
    bool Reports() const { return settings || options || functionIds || jobHeader; }
};

// Reads the arguments into `options`. Answers the exit status when the run
// ends here (help, version, a usage error, already printed), else nothing.
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options);

}  // namespace qzdescribe
