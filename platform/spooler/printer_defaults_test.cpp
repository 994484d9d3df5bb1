// The default DEVMODE a printer carries, as an application reads it with
// GetPrinterW: the core's own default for a driver without a configuration
// plug-in, of the core the printer prints through; and the spooler's own
// public default in place of a stored DEVMODE that is damaged.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/print_front.h"
#include "platform/spooler/store.h"
#include "platform/spooler/store_seams.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace qztest {
namespace {

class PrinterDefaultsTest : public FreshMachineTest {
  protected:
    // The printer's default DEVMODE, whole (public part and driver part).
    std::vector<BYTE> DefaultOf(const std::u16string& printer) {
        std::u16string name = printer;
        HANDLE h = nullptr;
        if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
        DWORD needed = 0;
        GetPrinterW(h, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        const BOOL got = needed && GetPrinterW(h, 2, buffer.data(), needed, &needed);
        ClosePrinter(h);
        if (!got) return {};
        PRINTER_INFO_2W two;
        std::memcpy(&two, buffer.data(), sizeof two);
        if (!two.pDevMode) return {};
        const BYTE* at = reinterpret_cast<const BYTE*>(two.pDevMode);
        return std::vector<BYTE>(at, at + two.pDevMode->dmSize + two.pDevMode->dmDriverExtra);
    }
};

// A driver that lists both a GPD and a PPD and names no configuration
// plug-in: a new printer's default DEVMODE is that of the core it prints
// through, the Unidrv core's ("UNIC" where the driver part starts) by its
// GPD, the PostScript core's ("PSCR") for a printer set to that core.
TEST_F(PrinterDefaultsTest, ANewPrintersDefaultIsThatOfItsCore) {
    const std::filesystem::path sample = sourceDir() / "samples" / "qzsample";
    dir_.write("cores/driver.ini",
               "[Driver]\nName=QZ Core Defaults\nDependentFiles=qzsample.gpd,qzsample.ppd\n"
               "[Printer]\nName=QZ Core Defaults\n");
    for (const char* file : {"qzsample.gpd", "qzsample.ppd"})
        std::filesystem::copy_file(sample / file, dir_.path() / "cores" / file);
    const struct {
        const char16_t* printer;
        bool postScript;
        std::string signature;
    } cases[] = {
        {u"Through Unidrv", false, "UNIC"},
        {u"Through PostScript", true, "PSCR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.printer));
        if (c.postScript) qz::SetPrinterCore(c.printer, qz::PrinterCore::PostScript);
        qz::InstallDriverPackage(dir_.path() / "cores", c.printer);
        const std::vector<BYTE> devmode = DefaultOf(c.printer);
        ASSERT_GE(devmode.size(), sizeof(DEVMODEW) + 4);
        DEVMODEW dm;
        std::memcpy(&dm, devmode.data(), sizeof dm);
        EXPECT_EQ(dm.dmSize, sizeof(DEVMODEW));
        EXPECT_GT(dm.dmDriverExtra, 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(devmode.data()) + dm.dmSize, 4),
                  c.signature);
    }
}

// A stored default DEVMODE too short to hold its own size fields, or whose
// size fields claim more than was kept, is not handed out: the printer reads
// as carrying the spooler's own default (the public part, for the printer).
TEST_F(PrinterDefaultsTest, ADamagedStoredDefaultGivesWayToTheSpoolersOwn) {
    const std::u16string printer = u"QZ Sample 5500";
    qz::InstallDriverPackage(WriteSamplePackage(dir_), printer);
    std::vector<BYTE> claimsMore(sizeof(DEVMODEW), 0);
    const uint16_t size = sizeof(DEVMODEW), extra = 40;
    std::memcpy(claimsMore.data() + offsetof(DEVMODEW, dmSize), &size, 2);
    std::memcpy(claimsMore.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
    const struct {
        const char* what;
        std::vector<BYTE> stored;
    } cases[] = {
        {"ten bytes", std::vector<BYTE>(10, 0x5A)},
        {"71 bytes", std::vector<BYTE>(71, 0xDC)},
        {"size fields past the bytes", claimsMore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<qz::spool::PrinterRecord> record = qz::spool::LoadPrinter(printer);
        ASSERT_TRUE(record);
        record->devMode = c.stored;
        ASSERT_TRUE(qz::spool::SavePrinter(*record));
        qz::spool::ForgetCachedPrinterData();
        const std::vector<BYTE> devmode = DefaultOf(printer);
        ASSERT_EQ(devmode.size(), sizeof(DEVMODEW));
        DEVMODEW dm;
        std::memcpy(&dm, devmode.data(), sizeof dm);
        EXPECT_EQ(dm.dmSize, sizeof(DEVMODEW));
        EXPECT_EQ(dm.dmDriverExtra, 0);
        EXPECT_EQ(qz::WView(dm.dmDeviceName), printer);
        EXPECT_EQ(dm.dmCopies, 1);
    }
}

}  // namespace
}  // namespace qztest
