// Fuzzes the readers of stored values, which another program may have written
// with any type and any bytes: the printer-data readers of the framework and
// the registry's value calls under the framework's own registry readers. The
// first byte chooses the stored type, the second how short a buffer the
// registry is asked to fill; the rest is the value's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/feature_data_cache.h"
#include "framework/util/host_identity.h"
#include "framework/util/printer_data.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "testing/fuzz_work_dir.h"

namespace {

namespace fs = std::filesystem;

// Set up once by LLVMFuzzerInitialize and used for every input after that. The two handles stay
// null when the setup fails, and the fuzz entry then does nothing.
fs::path machineDir;
HANDLE printer = nullptr;
HKEY winlogon = nullptr;

// Picked with the first input byte modulo the eight entries, so byte 9 gives REG_SZ. The last
// entry is none of the named types, which makes the readers meet a type they have no case for.
constexpr DWORD kTypes[] = {REG_NONE,  REG_SZ,       REG_EXPAND_SZ, REG_BINARY,
                            REG_DWORD, REG_MULTI_SZ, REG_QWORD,     0x1234};

// Aborts instead of using assert, so a broken rule stops the fuzzer in builds with NDEBUG too.
void Require(bool ok) {
    if (!ok) std::abort();
}

// `size` is the exact byte count just stored under "V"; the checks below compare the readers'
// results with it. A reader may refuse the value, and rules are checked only on success.
void ReadPrinterData(DWORD size) {
    using namespace Qzpf;
    std::u16string text;
    // A string that was read must end before the first NUL, even when the stored bytes hold one in
    // the middle.
    if (GetPrinterDataString(printer, u"", u"V", text)) Require(text.find(u'\0') == text.npos);
    DWORD dword = 0;
    GetPrinterDataDword(printer, u"", u"V", dword);
    // For a value of 5 bytes the rooms are 0, 2, 5 and 6: nothing, too short, exact and one to
    // spare.
    for (DWORD room : {0u, size / 2, size, size + 1}) {
        std::unique_ptr<BYTE[]> buffer(new BYTE[room ? room : 1]);
        // In and out: the room on entry, the byte count afterwards.
        DWORD got = room;
        if (GetPrinterDataBinary(printer, u"", u"V", &got, buffer.get())) Require(got <= room);
    }
    DWORD allocSize = 0;
    // The array comes back owned by the caller, and the unique_ptr frees it with delete[].
    std::unique_ptr<BYTE[]> copy(GetDriverDataAlloc(printer, u"V", &allocSize));
    if (copy) Require(allocSize == size);
    std::vector<BYTE> bytes;
    if (GetPrinterDataByteVector(printer, u"", u"V", bytes)) Require(bytes.size() == size);
    std::list<std::u16string> strings;
    if (GetPrinterDataMultiString(printer, u"", u"V", strings)) {
        size_t units = 0;
        for (const std::u16string& s : strings) units += s.size();
        // Terminators are not counted, so the sum can only be smaller than the stored units. The
        // 12 bytes of "ab", NUL, "c", NUL, NUL are 6 units but give 3.
        Require(units <= size / 2);
    }
}

void ReadRegistry(DWORD size, DWORD shortBy) {
    DWORD type = 0, needed = 0;
    // A null buffer asks for the size alone.
    Require(RegQueryValueExW(winlogon, u"DefaultUserName", nullptr, &type, nullptr, &needed) ==
                ERROR_SUCCESS &&
            needed == size);
    // Exactly the size asked for, and a buffer short of it.
    std::unique_ptr<BYTE[]> exact(new BYTE[size ? size : 1]);
    DWORD got = size;
    Require(RegQueryValueExW(winlogon, u"DefaultUserName", nullptr, &type, exact.get(), &got) ==
                ERROR_SUCCESS &&
            got == size);
    // With size 3 and shortBy 3 the room is 0, still an error with the full size reported. A
    // shortBy of 0 would leave nothing short, and one above size would wrap the subtraction.
    if (shortBy && shortBy <= size) {
        const DWORD room = size - shortBy;
        std::unique_ptr<BYTE[]> small(new BYTE[room ? room : 1]);
        got = room;
        Require(RegQueryValueExW(winlogon, u"DefaultUserName", nullptr, &type, small.get(), &got) ==
                    ERROR_MORE_DATA &&
                got == size);
    }
    WCHAR name[32];
    DWORD nameUnits = 32;
    got = size;
    // Index 0 is expected to be DefaultUserName, the value this fuzzer writes into the key. Its 15
    // units and the NUL fit into `name`.
    Require(RegEnumValueW(winlogon, 0, name, &nameUnits, nullptr, &type, exact.get(), &got) ==
                ERROR_SUCCESS &&
            got == size);
    std::u16string user;
    if (Qzpf::GetWinlogonDefaultUserName(user)) Require(user.size() <= 128);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machineDir = qztest::MakeFuzzWorkDir("values");
    if (machineDir.empty()) return 0;
    // The root is set before the package is installed and the key is created, so both land in the
    // work folder.
    qz::SetMachineRoot(machineDir / "machine");
    qz::SetDurableWrites(false);
    const fs::path package = machineDir / "package";
    fs::create_directories(package);
    // Each temporary stream closes at the end of its statement, so both files are complete on disk
    // before the package is installed.
    std::ofstream(package / "driver.ini") << "[Driver]\nName=Fuzz Driver\nDependentFiles=m.dqd\n";
    std::ofstream(package / "m.dqd") << "*Feature: X\n";
    qz::InstallDriverPackage(package, u"Fuzz");
    // OpenPrinterW takes a pointer to non-const text, hence a named string and not a literal.
    std::u16string name = u"Fuzz";
    if (!OpenPrinterW(name.data(), &printer, nullptr)) printer = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                        u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &winlogon, nullptr) != ERROR_SUCCESS)
        winlogon = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes are the header; an input of exactly two bytes stores an empty value.
    if (size < 2 || !printer || !winlogon) return 0;
    const DWORD type = kTypes[data[0] % std::size(kTypes)];
    const DWORD shortBy = data[1] % 4;
    const DWORD n = static_cast<DWORD>(size - 2);
    // An exact-size heap copy, so that a read one past the value is seen.
    std::unique_ptr<BYTE[]> value(new BYTE[n ? n : 1]);
    // Skipped for an empty value, where there is nothing behind the header to copy.
    if (n) std::memcpy(value.get(), data + 2, n);

    // The readers run only after a successful store. Otherwise they would see the value of an
    // earlier input and compare it with the wrong size.
    if (SetPrinterDataExW(printer, u"PrinterDriverData", u"V", type, value.get(), n) ==
        ERROR_SUCCESS)
        ReadPrinterData(n);
    if (RegSetValueExW(winlogon, u"DefaultUserName", 0, type, value.get(), n) == ERROR_SUCCESS)
        ReadRegistry(n, shortBy);
    return 0;
}
