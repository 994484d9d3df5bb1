// Fuzzes the INI reader: any bytes parse, and what it writes reads back the same.
#include <cstdlib>
#include <filesystem>

#include "platform/kernel/inifile.h"
#include "platform/kernel/machine.h"
#include "testing/fuzz_work_dir.h"

namespace {
std::filesystem::path machineDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep the machine (consulted for the ANSI code page) out of the user's home.
    machineDir = qztest::MakeFuzzWorkDir("profile");
    if (!machineDir.empty()) qz::SetMachineRoot(machineDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qz::IniFile ini = qz::IniFile::Parse(bytes);
    for (const auto& s : ini.sections()) {
        if (!s.header || ini.find(s.name) != &s) continue;  // lines before any section, repeats
        for (const auto& e : s.entries)
            if (!e.key.empty() && !ini.get(s.name, e.key)) std::abort();
    }
    const std::string once = ini.Serialize();
    qz::IniFile again = qz::IniFile::Parse(once);
    if (again.Serialize() != once) std::abort();
    again.set(u"Fuzz", u"Key", u"Value");
    if (again.get(u"fuzz", u"key") != u"Value") std::abort();
    again.removeSection(u"FUZZ");
    if (again.find(u"Fuzz")) std::abort();
    return 0;
}
