// Fuzzes the spooler's stored records as a damaged or hand-edited machine would
// hold them: the first byte chooses the file (0 a driver, 1 a printer, 2 its
// printer data, 3 the forms database), the rest is its text. Every reader
// answers with the size protocol and never points outside the buffer it fills.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/spooler/store.h"
#include "platform/spooler/store_seams.h"
#include "platform/spooler/winspool.h"
#include "testing/fuzz_work_dir.h"

namespace {

namespace fs = std::filesystem;

// Stays empty when no work folder could be made, and each input is then skipped. Without that
// test, machineDir / "spool" would be the relative path "spool", and remove_all would delete a
// folder of that name in the working directory.
fs::path machineDir;
constexpr char16_t kPrinter[] = u"P";
constexpr char16_t kDriver[] = u"D";

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG and the fuzzer
// records the input as a crash.
void Require(bool ok) {
    if (!ok) std::abort();
}

// A text in the answer: it starts and ends (with its NUL) inside [base, base + size).
void CheckText(const WCHAR* text, const BYTE* base, size_t size, bool multi = false) {
    // Null stands for an absent text and passes.
    if (!text) return;
    const BYTE* at = reinterpret_cast<const BYTE*>(text);
    Require(at >= base && at + 2 <= base + size);
    // Rounds down, so an odd last byte is never read as half a unit: 7 bytes left give 3 units.
    const size_t units = (base + size - at) / 2;
    size_t i = 0;
    // A single text ends at its first NUL, a MULTI_SZ at an empty string. For "ab\0c\0\0" (6
    // units) i stops at 2, steps to 3, stops at 4, steps to 5 and finds the closing NUL. Without
    // that NUL, i would reach units and the Require in the loop aborts. A lone NUL is an empty
    // list and ends at i == 0.
    for (;;) {
        while (i < units && text[i] != 0) ++i;
        Require(i < units);
        if (!multi || i == 0 || text[i - 1] == 0) break;
        ++i;
        if (i < units && text[i] == 0) break;
    }
}

void CheckDevMode(const DEVMODEW* dm, const BYTE* base, size_t size) {
    if (!dm) return;
    const BYTE* at = reinterpret_cast<const BYTE*>(dm);
    // The first 72 bytes reach through dmSize and dmDriverExtra (offsets 68 and 70), so both must
    // lie in the buffer before the next line reads them.
    Require(at >= base && at + 72 <= base + size);
    Require(at + dm->dmSize + dm->dmDriverExtra <= base + size);
}

// The two-call protocol into a buffer of exactly the size asked for.
template <typename Call>
std::unique_ptr<BYTE[]> Fetch(Call call, DWORD& size) {
    DWORD needed = 0;
    // The sizing call is expected to fail and set needed. Success, a size of 0 or one above 64 MiB
    // gives null, which callers take as nothing to check; size is then left unchanged.
    if (call(nullptr, 0, &needed) || needed == 0 || needed > (64u << 20)) return nullptr;
    // A block of exactly needed bytes lets a memory checker catch a write even one byte too far.
    std::unique_ptr<BYTE[]> buffer(new BYTE[needed]);
    if (!call(buffer.get(), needed, &needed)) return nullptr;
    size = needed;
    return buffer;
}

void ReadEverything() {
    HANDLE printer = nullptr;
    std::u16string name(kPrinter);
    // Refusing to open a printer with a damaged record is a valid answer, and there is no handle
    // to close yet.
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return;
    DWORD size = 0;
    if (auto b =
            Fetch([&](BYTE* p, DWORD n,
                      DWORD* need) { return GetPrinterDriverW(printer, nullptr, 3, p, n, need); },
                  size)) {
        auto* d = reinterpret_cast<DRIVER_INFO_3W*>(b.get());
        for (const WCHAR* t : {d->pName, d->pEnvironment, d->pDriverPath, d->pDataFile,
                               d->pConfigFile, d->pHelpFile, d->pMonitorName, d->pDefaultDataType})
            CheckText(t, b.get(), size);
        CheckText(d->pDependentFiles, b.get(), size, true);
    }
    if (auto b = Fetch(
            [&](BYTE* p, DWORD n, DWORD* need) { return GetPrinterW(printer, 2, p, n, need); },
            size)) {
        auto* i = reinterpret_cast<PRINTER_INFO_2W*>(b.get());
        for (const WCHAR* t : {i->pServerName, i->pPrinterName, i->pShareName, i->pPortName,
                               i->pDriverName, i->pComment, i->pLocation, i->pSepFile,
                               i->pPrintProcessor, i->pDatatype, i->pParameters})
            CheckText(t, b.get(), size);
        CheckDevMode(i->pDevMode, b.get(), size);
    }
    // Both levels are a struct of one DEVMODE pointer, so the level 8 type serves for 9 as well.
    for (DWORD level : {8u, 9u}) {
        if (auto b = Fetch([&](BYTE* p, DWORD n,
                               DWORD* need) { return GetPrinterW(printer, level, p, n, need); },
                           size))
            CheckDevMode(reinterpret_cast<PRINTER_INFO_8W*>(b.get())->pDevMode, b.get(), size);
    }
    for (const char16_t* key : {u"PrinterDriverData", u"PrinterDriverData\\Sub"}) {
        DWORD needed = 0, count = 0;
        if (EnumPrinterDataExW(printer, key, nullptr, 0, &needed, &count) == ERROR_MORE_DATA &&
            needed <= (64u << 20)) {
            std::unique_ptr<BYTE[]> b(new BYTE[needed]);
            if (EnumPrinterDataExW(printer, key, b.get(), needed, &needed, &count) ==
                ERROR_SUCCESS) {
                auto* v = reinterpret_cast<PRINTER_ENUM_VALUESW*>(b.get());
                // The array itself must fit before v[i] is read: with 32-byte entries on x64, 3
                // values need at least 96 bytes.
                Require(count * sizeof(PRINTER_ENUM_VALUESW) <= needed);
                for (DWORD i = 0; i < count; ++i) {
                    CheckText(v[i].pValueName, b.get(), needed);
                    // pData is left unchecked for an empty value, as it points at no bytes.
                    if (v[i].cbData)
                        Require(v[i].pData >= b.get() &&
                                v[i].pData + v[i].cbData <= b.get() + needed);
                    // Each value again through the single-value call, into its exact size.
                    DWORD type = 0, got = 0;
                    std::unique_ptr<BYTE[]> one(new BYTE[v[i].cbData ? v[i].cbData : 1]);
                    // Only a successful read must agree with the enumeration in size and type; an
                    // error code is accepted.
                    if (GetPrinterDataExW(printer, key, v[i].pValueName, &type, one.get(),
                                          v[i].cbData, &got) == ERROR_SUCCESS)
                        Require(got == v[i].cbData && type == v[i].dwType);
                }
            }
        }
        DWORD subkeys = 0;
        if (EnumPrinterKeyW(printer, key, nullptr, 0, &subkeys) == ERROR_MORE_DATA &&
            subkeys <= (64u << 20)) {
            std::unique_ptr<BYTE[]> b(new BYTE[subkeys]);
            if (EnumPrinterKeyW(printer, key, reinterpret_cast<WCHAR*>(b.get()), subkeys,
                                &subkeys) == ERROR_SUCCESS &&
                subkeys >= 2)
                CheckText(reinterpret_cast<WCHAR*>(b.get()), b.get(), subkeys, true);
        }
    }
    DWORD count = 0;
    // The lambda sets count on both calls, so after Fetch it holds the number from the call that
    // filled the buffer.
    if (auto b = Fetch([&](BYTE* p, DWORD n,
                           DWORD* need) { return EnumFormsW(printer, 1, p, n, need, &count); },
                       size)) {
        auto* forms = reinterpret_cast<FORM_INFO_1W*>(b.get());
        Require(count * sizeof(FORM_INFO_1W) <= size);
        for (DWORD i = 0; i < count; ++i) CheckText(forms[i].pName, b.get(), size);
    }
    ClosePrinter(printer);
}

// Writes the raw bytes past the store's own writers, so the file can hold text they would not
// produce. A size of 0 leaves an empty file.
void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machineDir = qztest::MakeFuzzWorkDir("store");
    if (!machineDir.empty()) {
        qz::SetMachineRoot(machineDir);
        qz::SetDurableWrites(false);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || machineDir.empty()) return 0;
    // A sound machine first: one driver, one printer of it, no data, no added forms.
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the fuzz target.
    fs::remove_all(machineDir / "spool", ec);
    // Must follow the removal, or records cached from the previous input could answer for files
    // that are gone.
    qz::spool::ForgetCachedPrinterData();
    qz::spool::DriverRecord driver;
    driver.name = kDriver;
    // Gives the intact driver a non-empty MULTI_SZ, so inputs aimed at the other files also
    // exercise that check.
    driver.dependentFiles = {u"C:\\d\\m.dqd"};
    qz::spool::PrinterRecord printer;
    printer.name = kPrinter;
    printer.driver = kDriver;
    if (!qz::spool::SaveDriver(driver) || !qz::spool::SavePrinter(printer)) return 0;

    const fs::path spool = machineDir / "spool";
    const fs::path printerFolder = qz::spool::PrinterFolder(kPrinter);
    // The index is the first input byte modulo 4 (5 picks printer.txt), so reordering the entries
    // changes what saved inputs mean. "d.txt" is kDriver in its lower-cased file form.
    const fs::path targets[] = {spool / "drivers" / "d.txt", printerFolder / "printer.txt",
                                printerFolder / "data.txt", spool / "forms.txt"};
    WriteFile(targets[data[0] % 4], data + 1, size - 1);
    ReadEverything();
    return 0;
}
