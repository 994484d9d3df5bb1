// Fuzzes what the machine reads from outside: the settings text of machine.ini
// (any bytes parse, and the parsed settings write text that reads back the
// same) and Windows path texts (mapped onto the machine without leaving it:
// a drive or UNC path always lands below the machine root).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel/machine.h"
#include "testing/fuzz_work_dir.h"

namespace {
std::filesystem::path machineDir;

bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A path the layer must keep on the machine: "X:...", "\\server\share...",
// and both behind "\\?\".
bool NamesTheMachine(std::u16string_view path) {
    if (path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == u':') return true;
    return path.size() >= 2 && (path[0] == u'\\' || path[0] == u'/') &&
           (path[1] == u'\\' || path[1] == u'/');
}

bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::filesystem::path rel = path.lexically_normal().lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machineDir = qztest::MakeFuzzWorkDir("machine");
    if (!machineDir.empty()) qz::SetMachineRoot(machineDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exact-size heap copies, so that a read one past the end is seen.
    {
        std::unique_ptr<char[]> text(new char[size]);
        if (size) std::memcpy(text.get(), data, size);
        const qz::MachineSettings settings =
            qz::ParseMachineSettings(std::string_view(text.get(), size));
        const std::string once = qz::SerializeMachineSettings(settings);
        if (qz::SerializeMachineSettings(qz::ParseMachineSettings(once)) != once) std::abort();
    }
    {
        const size_t units = size / 2;
        std::unique_ptr<char16_t[]> path(new char16_t[units]);
        if (units) std::memcpy(path.get(), data, units * 2);
        const std::u16string_view winPath(path.get(), units);
        const std::filesystem::path native = qz::NativePath(winPath);
        if (NamesTheMachine(winPath) && !IsBelow(native, machineDir)) std::abort();
        (void)qz::WindowsPath(native);
        (void)qz::ExpandEnvironment(winPath);
    }
    return 0;
}
