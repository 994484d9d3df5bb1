// Costs of the core calls the framework makes in loops: text conversions
// (UTF-8, the 1252 table, 932 through iconv), a key read from an INI file,
// a registry value read and the mapping of a Windows path; a registry record made and deleted
// and a temporary file made and deleted, as a job's page store does.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/machine_seams.h"
#include "platform/kernel/persist.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;

// One machine for all benchmarks of this file, with an INI file and a key.
struct CoreMachine {
    fs::path root;
    HKEY key = nullptr;

    CoreMachine() {
        std::string tmpl = (fs::temp_directory_path() / "qzbench-core-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        qz::SetDurableWrites(false);
        qz::SetMachineRoot(root);
        std::string ini = "[DEFAULT]\r\n";
        for (int i = 0; i < 200; ++i)
            ini += "Key" + std::to_string(i) + "=Value " + std::to_string(i) + "\r\n";
        qz::WriteFileAtomically(qz::NativePath(u"C:\\Drivers\\model.cfg"), ini);
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Velmora\\Print Driver Data", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
        for (int i = 0; i < 100; ++i) {
            const std::u16string name = u"Value" + qz::ToUtf16(std::to_string(i));
            DWORD v = static_cast<DWORD>(i);
            RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        }
        RegFlushKey(key);
    }
    ~CoreMachine() {
        RegCloseKey(key);
        qz::ResetMachine();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

CoreMachine& Machine() {
    static CoreMachine m;
    return m;
}

const std::string kText =
    "Paper size A4 \xE2\x80\x94 Druckqualit\xC3\xA4t hoch, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

void BM_Utf8ToUtf16(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qz::ToUtf16(kText));
}
BENCHMARK(BM_Utf8ToUtf16);

void BM_WideTo1252(benchmark::State& state) {
    const std::u16string w = qz::ToUtf16(kText);
    for (auto _ : state) benchmark::DoNotOptimize(qz::ToCodePage(w, 1252));
}
BENCHMARK(BM_WideTo1252);

void BM_WideTo932(benchmark::State& state) {
    const std::u16string w = qz::ToUtf16(kText);
    for (auto _ : state) benchmark::DoNotOptimize(qz::ToCodePage(w, 932));
}
BENCHMARK(BM_WideTo932);

void BM_IniKeyRead(benchmark::State& state) {
    Machine();
    WCHAR buf[64];
    for (auto _ : state)
        benchmark::DoNotOptimize(GetPrivateProfileStringW(u"default", u"Key150", u"", buf, 64,
                                                          u"C:\\Drivers\\model.cfg"));
}
BENCHMARK(BM_IniKeyRead);

void BM_RegistryValueRead(benchmark::State& state) {
    HKEY key = Machine().key;
    for (auto _ : state) {
        DWORD v = 0, size = 4, type = 0;
        benchmark::DoNotOptimize(
            RegQueryValueExW(key, u"Value77", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size));
    }
}
BENCHMARK(BM_RegistryValueRead);

void BM_NativePath(benchmark::State& state) {
    Machine();
    for (auto _ : state) benchmark::DoNotOptimize(qz::NativePath(u"C:\\DRIVERS\\Model.cfg"));
}
BENCHMARK(BM_NativePath);

// A temporary file's registry record over its life, as a page store keeps it: the key made
// and its default value set (two changes of the hive) and the key deleted (one).
void BM_RegistryRecordMadeAndDeleted(benchmark::State& state) {
    Machine();
    const char16_t* record =
        u"Software\\Velmora\\QZ ZLT Printer Driver\\TempFile\\C:/Temp/QZP1234.tmp";
    const char16_t stamp[] = u"[2026,12,17,01:00:00]";
    for (auto _ : state) {
        HKEY key = nullptr;
        RegCreateKeyW(HKEY_LOCAL_MACHINE, record, &key);
        RegSetValueW(key, nullptr, REG_SZ, stamp, sizeof stamp - sizeof(WCHAR));
        RegCloseKey(key);
        benchmark::DoNotOptimize(RegDeleteKeyW(HKEY_LOCAL_MACHINE, record));
    }
}
BENCHMARK(BM_RegistryRecordMadeAndDeleted);

// A temporary file made, closed and deleted.
void BM_TempFileMadeAndDeleted(benchmark::State& state) {
    Machine();
    const char16_t* name = u"C:\\Temp\\QZP1234.tmp";
    CreateDirectoryW(u"C:\\Temp", nullptr);
    for (auto _ : state) {
        HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY, nullptr);
        CloseHandle(h);
        benchmark::DoNotOptimize(DeleteFileW(name));
    }
}
BENCHMARK(BM_TempFileMadeAndDeleted);

}  // namespace
