// One printer's settings changed by one program at a time, each change whole
// across its stores (the user's DEVMODE in the printer's record, its printer
// data, the user's registry, a document's settings file): processes that
// read, change and write under the lock lose nothing of each other's, and a
// change whose process died half-way is undone by the next holder. Every
// store is read back through the calls a program reads it with.
#include "platform/spooler/settings_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/devmode.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace settings_lock_test {
namespace {

constexpr char16_t kPrinter[] = u"QZ Sample 5500";
constexpr char16_t kKey[] = u"Software\\QZ Test\\QZ Sample 5500";
constexpr char16_t kIni[] = u"C:\\Users\\doc.ini";

class PrinterSettingsLockTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
        writeFile(kIni, "");
    }

    // The printer opened to change it, for `body`.
    static bool WithPrinter(const std::function<bool(HANDLE)>& body) {
        std::u16string name = kPrinter;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        if (!OpenPrinterW(name.data(), &printer, &all)) return false;
        const bool done = body(printer);
        ClosePrinter(printer);
        return done;
    }

    // The four stores' values, as "data|registry|ini|paper".
    static std::string Stores() {
        std::string out;
        WithPrinter([&](HANDLE printer) {
            DWORD type = 0, needed = 0;
            WCHAR text[64] = {};
            out += GetPrinterDataExW(printer, u"PrinterDriverData", u"Duplex", &type,
                                     reinterpret_cast<LPBYTE>(text), sizeof text,
                                     &needed) == ERROR_SUCCESS
                       ? qz::ToUtf8(text)
                       : "-";
            out += "|";
            HKEY key = nullptr;
            DWORD size = sizeof text;
            std::memset(text, 0, sizeof text);
            if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS &&
                RegQueryValueExW(key, u"Owner", nullptr, &type, reinterpret_cast<LPBYTE>(text),
                                 &size) == ERROR_SUCCESS)
                out += qz::ToUtf8(text);
            else
                out += "-";
            if (key) RegCloseKey(key);
            out += "|";
            std::memset(text, 0, sizeof text);
            GetPrivateProfileStringW(u"Doc", u"TonerSave", u"-", text, 64, kIni);
            out += qz::ToUtf8(text) + "|";
            GetPrinterW(printer, 9, nullptr, 0, &needed);
            std::vector<BYTE> info(needed);
            const DEVMODEW* dm =
                needed && GetPrinterW(printer, 9, info.data(), needed, &needed)
                    ? reinterpret_cast<const PRINTER_INFO_9W*>(info.data())->pDevMode
                    : nullptr;
            out += dm ? std::to_string(dm->dmPaperSize) : "-";
            return true;
        });
        return out;
    }

    // The steps of one change of all four stores to `value` ("A" or "B").
    static std::vector<std::function<bool()>> ChangeTo(const std::string& value) {
        const std::u16string text = qz::ToUtf16(value);
        return {
            [=] {
                return WithPrinter([&](HANDLE printer) {
                    return SetPrinterDataExW(
                               printer, u"PrinterDriverData", u"Duplex", REG_SZ,
                               reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                               static_cast<DWORD>((text.size() + 1) * 2)) == ERROR_SUCCESS;
                });
            },
            [=] {
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &key, nullptr) != ERROR_SUCCESS)
                    return false;
                const bool set =
                    RegSetValueExW(key, u"Owner", 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * 2)) == ERROR_SUCCESS;
                RegCloseKey(key);
                return set;
            },
            [=] {
                return WritePrivateProfileStringW(u"Doc", u"TonerSave", text.c_str(), kIni) != 0;
            },
            [=] {
                return WithPrinter([&](HANDLE printer) {
                    DEVMODEW dm{};
                    dm.dmSize = sizeof dm;
                    dm.dmFields = DM_PAPERSIZE;
                    dm.dmPaperSize = value == "A" ? DMPAPER_A4 : DMPAPER_A3;
                    DEVMODEW* pointer = &dm;
                    return SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&pointer), 0) != 0;
                });
            },
        };
    }
};

TEST_F(PrinterSettingsLockTest, AChangeIsKeptOrUndoneAcrossItsStores) {
    const std::string before = Stores();
    EXPECT_EQ(before, "-|-|-|-");
    {
        // A holder that reads only: nothing begun, nothing to keep or undo.
        qz::PrinterSettingsLock lock(kPrinter);
        std::string error;
        EXPECT_TRUE(lock.Keep(error)) << error;
        EXPECT_TRUE(lock.Undo());
    }
    {
        qz::PrinterSettingsLock lock(kPrinter);
        std::string error;
        ASSERT_TRUE(lock.Begin(error)) << error;
        // Begun again: the same change goes on.
        ASSERT_TRUE(lock.Begin(error)) << error;
        EXPECT_TRUE(lock.Changing());
        for (const auto& step : ChangeTo("A")) ASSERT_TRUE(step());
        ASSERT_TRUE(lock.Keep(error)) << error;
    }
    EXPECT_EQ(Stores(), "A|A|A|9");
    {
        qz::PrinterSettingsLock lock(kPrinter);
        std::string error;
        ASSERT_TRUE(lock.Begin(error)) << error;
        for (const auto& step : ChangeTo("B")) ASSERT_TRUE(step());
        EXPECT_EQ(Stores(), "B|B|B|8");
        EXPECT_TRUE(lock.Undo());
    }
    EXPECT_EQ(Stores(), "A|A|A|9");
    {
        // Not kept when the holder goes: undone.
        qz::PrinterSettingsLock lock(kPrinter);
        std::string error;
        ASSERT_TRUE(lock.Begin(error)) << error;
        for (const auto& step : ChangeTo("B")) ASSERT_TRUE(step());
    }
    EXPECT_EQ(Stores(), "A|A|A|9");
}

// A process killed after any number of its change's writes: the next holder
// of the lock finds the stores as they were before the change.
TEST_F(PrinterSettingsLockTest, AChangeWhoseProcessDiedIsUndoneByTheNextHolder) {
    {
        qz::PrinterSettingsLock lock(kPrinter);
        std::string error;
        ASSERT_TRUE(lock.Begin(error));
        for (const auto& step : ChangeTo("A")) ASSERT_TRUE(step());
        ASSERT_TRUE(lock.Keep(error));
    }
    for (size_t writes = 0; writes <= 4; ++writes) {
        SCOPED_TRACE(std::to_string(writes) + " store(s) written");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qz::PrinterSettingsLock lock(kPrinter);
            std::string error;
            if (!lock.Begin(error)) ::_exit(2);
            const auto steps = ChangeTo("B");
            for (size_t i = 0; i < writes; ++i)
                if (!steps[i]()) ::_exit(3);
            ::_exit(0);  // no destructor runs: as a process killed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        qz::PrinterSettingsLock next(kPrinter);
        EXPECT_TRUE(next.UndidUnfinished());
        EXPECT_FALSE(next.UndoFailed());
        EXPECT_EQ(Stores(), "A|A|A|9");
    }
}

// Processes that each read a number kept in the printer's data, add one and
// write it back, under the lock: none of their changes is lost.
TEST_F(PrinterSettingsLockTest, ChangesOfProcessesAtOnceAreAllKept) {
    constexpr int kProcesses = 4, kRounds = 25;
    auto count = [] {
        DWORD value = 0;
        WithPrinter([&](HANDLE printer) {
            DWORD type = 0, needed = 0;
            GetPrinterDataExW(printer, u"PrinterDriverData", u"Count", &type,
                              reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
            return true;
        });
        return value;
    };
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kRounds; ++i) {
                qz::PrinterSettingsLock lock(kPrinter);
                DWORD next = count() + 1;
                if (!WithPrinter([&](HANDLE printer) {
                        return SetPrinterDataExW(printer, u"PrinterDriverData", u"Count", REG_DWORD,
                                                 reinterpret_cast<LPBYTE>(&next),
                                                 sizeof next) == ERROR_SUCCESS;
                    }))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(count(), DWORD{kProcesses * kRounds});
}

}  // namespace
}  // namespace settings_lock_test
