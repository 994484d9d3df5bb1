// The DEVMODE a document of a printer starts from (DocumentPropertiesW, and
// a printer DC made without one): the driver's default, the user's own
// DEVMODE of the core the printer runs on, then the application's; the
// public fields that mirror the core's options say what its part says.
#include "platform/gdi/document_properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/print_front.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"
#include "testing/spooler_fixture.h"

namespace document_properties_test {
namespace {

constexpr char16_t kPrinter[] = u"QZ Both Cores";

class DocumentPropertiesTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        qztest::WriteSamplePackage(
            dir_, "pkg",
            "[Driver]\nName=QZ Both Cores\nDependentFiles=qzsample.gpd,qzsample.ppd\n"
            "[Printer]\nName=QZ Both Cores\n");
        for (const char* file : {"qzsample.gpd", "qzsample.ppd"}) {
            std::ifstream in(qztest::sourceDir() / "samples" / "qzsample" / file, std::ios::binary);
            dir_.write(std::string("pkg/") + file,
                       std::string(std::istreambuf_iterator<char>(in), {}));
        }
        qz::InstallDriverPackage(dir_.path() / "pkg");
        std::u16string name = kPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    void TearDown() override {
        if (printer_) ClosePrinter(printer_);
        FreshMachineTest::TearDown();
    }

    // DocumentPropertiesW's DEVMODE, `application` merged last.
    std::vector<BYTE> Document(const std::vector<BYTE>& application = {}) {
        auto* in = application.empty()
                       ? nullptr
                       : reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(application.data()));
        const DWORD mode = in ? DM_IN_BUFFER : 0;
        const LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
        EXPECT_GE(size, static_cast<LONG>(sizeof(DEVMODEW)));
        if (size < static_cast<LONG>(sizeof(DEVMODEW))) return {};
        std::vector<BYTE> out(static_cast<size_t>(size));
        EXPECT_EQ(
            DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                in, mode | DM_OUT_BUFFER),
            1);
        return out;
    }

    // The option of `feature` in a DEVMODE of the core the printer runs on.
    std::string Option(const std::vector<BYTE>& devmode, const char* feature) {
        qz::DriverBinding binding;
        EXPECT_TRUE(binding.Bind(printer_, kPrinter));
        PCSTR option = nullptr;
        if (binding.Helper()->GetOption(reinterpret_cast<const DEVMODEW*>(devmode.data()),
                                        static_cast<DWORD>(devmode.size()), feature,
                                        &option) != S_OK ||
            !option)
            return "(none)";
        return option;
    }

    // The driver's default of the core in use with `feature` set to `option`
    // in its part: a DEVMODE of that core's own.
    std::vector<BYTE> OwnDevmode(const char* feature, const char* option) {
        std::vector<BYTE> devmode = Document();
        qz::DriverBinding binding;
        EXPECT_TRUE(binding.Bind(printer_, kPrinter));
        const PRINT_FEATURE_OPTION pair{feature, option};
        DWORD written = 0, result = 0;
        EXPECT_EQ(binding.Helper()->SetOptions(reinterpret_cast<DEVMODEW*>(devmode.data()),
                                               static_cast<DWORD>(devmode.size()), FALSE, &pair, 1,
                                               &written, &result),
                  S_OK);
        return devmode;
    }

    void KeepForUser(std::vector<BYTE> devmode) {
        DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        ASSERT_TRUE(SetPrinterW(printer_, 9, reinterpret_cast<LPBYTE>(&dm), 0));
    }

    static const DEVMODEW& Public(const std::vector<BYTE>& devmode) {
        return *reinterpret_cast<const DEVMODEW*>(devmode.data());
    }

    HANDLE printer_ = nullptr;
};

TEST_F(DocumentPropertiesTest, AnswersTheSizeThenTheDevmodeAndLeavesTheSheetToTheHost) {
    const std::vector<BYTE> fresh = Document();
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.size(), size_t{Public(fresh).dmSize} + Public(fresh).dmDriverExtra);
    // The core's default, its public part naming it.
    EXPECT_EQ(Option(fresh, "PaperSize"), "A4");
    EXPECT_EQ(Public(fresh).dmPaperSize, DMPAPER_A4);
    DEVMODEW out{};
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, nullptr, &out, nullptr,
                                  DM_IN_PROMPT | DM_OUT_BUFFER),
              -1);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // By name, without a handle.
    std::u16string name = kPrinter;
    EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, name.data(), nullptr, nullptr, 0),
              static_cast<LONG>(fresh.size()));
    std::u16string nobody = u"Nobody";
    EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, nobody.data(), nullptr, nullptr, 0), -1);
}

// The user's own DEVMODE is the core's: the printer's other core keeps its
// own defaults (and its own DEVMODE of the user, apart).
TEST_F(DocumentPropertiesTest, TheUsersDevmodeOfTheCoreInUseIsMerged) {
    KeepForUser(OwnDevmode("PaperSize", "A3"));
    std::vector<BYTE> unidrv = Document();
    EXPECT_EQ(Option(unidrv, "PaperSize"), "A3");
    EXPECT_EQ(Public(unidrv).dmPaperSize, DMPAPER_A3);

    qz::SetPrinterCore(kPrinter, qz::PrinterCore::PostScript);
    std::vector<BYTE> postScript = Document();
    EXPECT_EQ(Option(postScript, "PageSize"), "A4");
    EXPECT_EQ(Public(postScript).dmPaperSize, DMPAPER_A4);
    DWORD needed = 0;
    GetPrinterW(printer_, 9, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 9, info.data(), needed, &needed));
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W*>(info.data())->pDevMode, nullptr);
    KeepForUser(OwnDevmode("PageSize", "Letter"));
    EXPECT_EQ(Option(Document(), "PageSize"), "Letter");

    qz::SetPrinterCore(kPrinter, qz::PrinterCore::Unidrv);
    EXPECT_EQ(Option(Document(), "PaperSize"), "A3");
}

// An application's DEVMODE over the user's: its public fields choose the
// core's options they stand for, whether it holds the core's part or not.
TEST_F(DocumentPropertiesTest, AnApplicationsDevmodeComesOverTheUsers) {
    KeepForUser(OwnDevmode("PaperSize", "A3"));
    DEVMODEW publicOnly{};
    publicOnly.dmSize = sizeof publicOnly;
    publicOnly.dmFields = DM_PAPERSIZE | DM_DUPLEX;
    publicOnly.dmPaperSize = DMPAPER_LETTER;
    publicOnly.dmDuplex = DMDUP_VERTICAL;
    std::vector<BYTE> application(sizeof publicOnly);
    std::memcpy(application.data(), &publicOnly, sizeof publicOnly);
    const std::vector<BYTE> merged = Document(application);
    EXPECT_EQ(Option(merged, "PaperSize"), "LETTER");
    EXPECT_EQ(Option(merged, "Duplex"), "VERTICAL");
    EXPECT_EQ(Public(merged).dmPaperSize, DMPAPER_LETTER);
    // Its fields it does not name stay the user's.
    std::vector<BYTE> own = OwnDevmode("Duplex", "HORIZONTAL");
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(own.data());
    dm->dmFields &= ~(DM_PAPERSIZE | DM_DUPLEX);
    const std::vector<BYTE> second = Document(own);
    EXPECT_EQ(Option(second, "Duplex"), "HORIZONTAL");
    EXPECT_EQ(Public(second).dmDuplex, DMDUP_HORIZONTAL);
    // A DEVMODE whose sizes pass its end is refused.
    DEVMODEW tooShort{};
    tooShort.dmSize = 10;
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, &tooShort, DM_IN_BUFFER),
              -1);
}

// A printer DC made without a DEVMODE prints the user's current one.
TEST_F(DocumentPropertiesTest, ADcMadeWithoutADevmodeTakesTheUsers) {
    KeepForUser(OwnDevmode("PaperSize", "A3"));
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const std::vector<BYTE> devmode = qz::GetPrinterDcDevmode(dc);
    ASSERT_GE(devmode.size(), sizeof(DEVMODEW));
    EXPECT_EQ(Option(devmode, "PaperSize"), "A3");
    EXPECT_EQ(Public(devmode).dmPaperSize, DMPAPER_A3);
    DeleteDC(dc);
}

// A driver with no description file for the core the printer's DCs run on
// (a GPD only, the PostScript core asked for) gives no document DEVMODE: the
// binding fails and DocumentPropertiesW answers -1, it makes up nothing.
TEST_F(DocumentPropertiesTest, ACoreTheDriverHasNoFileForGivesNoDevmode) {
    qztest::WriteSamplePackage(dir_, "gpdonly",
                               "[Driver]\nName=QZ Gpd Only\nDependentFiles=qzsample.gpd\n"
                               "[Printer]\nName=QZ Gpd Only\n");
    std::ifstream in(qztest::sourceDir() / "samples" / "qzsample" / "qzsample.gpd",
                     std::ios::binary);
    dir_.write("gpdonly/qzsample.gpd", std::string(std::istreambuf_iterator<char>(in), {}));
    qz::InstallDriverPackage(dir_.path() / "gpdonly");
    std::u16string name = u"QZ Gpd Only";
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    {
        qz::DriverBinding binding;
        EXPECT_TRUE(binding.Bind(printer, name));
    }
    qz::SetPrinterCore(name, qz::PrinterCore::PostScript);
    qz::DriverBinding binding;
    EXPECT_FALSE(binding.Bind(printer, name));
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0), -1);
    qz::SetPrinterCore(name, qz::PrinterCore::Unidrv);
    ClosePrinter(printer);
}

}  // namespace
}  // namespace document_properties_test
