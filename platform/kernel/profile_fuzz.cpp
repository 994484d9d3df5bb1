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
    // The system's own files: UTF-8 without a byte-order mark.
    const std::string once = ini.Serialize();
    qz::IniFile again = qz::IniFile::Parse(once, qz::IniFile::Encoding::Utf8);
    if (again.Serialize() != once) std::abort();
    // A profile file written back in its own encoding reads back the same text, unless its
    // encoding lacks a character or the text begins with what reads as a byte-order mark.
    bool lossless = true;
    const std::string kept = ini.SerializeAs(ini.encoding(), &lossless);
    const bool marked = ini.encoding() == qz::IniFile::Encoding::Utf8Bom ||
                        ini.encoding() == qz::IniFile::Encoding::Utf16Le;
    const bool looksMarked = kept.rfind("\xEF\xBB\xBF", 0) == 0 || kept.rfind("\xFF\xFE", 0) == 0 ||
                             kept.rfind("\xFE\xFF", 0) == 0;
    if (lossless && marked == looksMarked && qz::IniFile::Parse(kept).Serialize() != once)
        std::abort();
    again.set(u"Fuzz", u"Key", u"Value");
    if (again.get(u"fuzz", u"key") != u"Value") std::abort();
    again.removeSection(u"FUZZ");
    if (again.find(u"Fuzz")) std::abort();
    return 0;
}
