// Test fixture of the forms store and the paper-size features: a fresh
// machine with a printer whose small description names a string DLL (the
// printer-form names and the paper-size text templates) and a per-user
// registry key, opened for the test; a fake manager bound to it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/description/dqd_singleton.h"
#include "framework/description/resource_access.h"
#include "framework/features/paper_forms_seams.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace Qzpf::formstest {

inline constexpr char kFormsDescription[] =
    "*RegSubKey: \"QZ Forms\\Model\"\n"
    "*DefaultStringDLL: Strings\n"
    "*Feature: RESDLL\n"
    "{\n"
    "    *Option: Strings\n"
    "    {\n"
    "        *Name: \"strings.dll\"\n"
    "    }\n"
    "}\n";

// The names 20110 to 20129 are the printer forms that may be offered.
inline constexpr char kFormsStrings[] =
    "STRINGTABLE\n"
    "BEGIN\n"
    "    20110, \"Tray Form A\"\n"
    "    20129, \"Tray Form Z\"\n"
    "    50126, \"%1 (%2 x %3 mm)\"\n"
    "    50127, \"%1 (%2 x %3 in)\"\n"
    "    50128, \"%1.%2\"\n"
    "END\n";

inline constexpr DWORD kBuiltinForms = 118;

class FormsPrinterTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        CResourceAccess::Instance().Reset();
        seams::ResetFormsStore();
        setLocale(u"49", u"0", u"9");
        // The description cache outlives the machine: a folder of its own per test.
        static int serial = 0;
        const std::string folder = "forms" + std::to_string(++serial);
        qztest::TempDir package;
        package.write("driver.ini", "[Driver]\nName=QZ Forms " + std::to_string(serial) +
                                        "\nDependentFiles=" + folder + "\\m.dqd," + folder +
                                        "\\strings.rc\n");
        package.write(folder + "/m.dqd", kFormsDescription);
        package.write(folder + "/strings.rc", kFormsStrings);
        qz::InstallDriverPackage(package.path(), u"Forms Printer");
        std::u16string name = u"Forms Printer";
        PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &administer));
        manager_.printer = printer_;
        manager_.description = CDQDSingleton::GetInstance()->GetDescription(printer_);
        ASSERT_NE(manager_.description, nullptr);
        manager_.options["String"] = "strings.dll";
        manager_.options["DecimalComma"] = ",";
        manager_.globals["*MaxCommonForm:"] = "3";
        manager_.globals["*MaxLocalForm:"] = "2";
    }
    void TearDown() override {
        seams::ResetFormsStore();
        CResourceAccess::Instance().Reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
        MachineTest::TearDown();
    }

    // A form added straight to the spooler, its area 1, 2, 3 and 4 mm inside.
    void AddSpoolerForm(std::u16string name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
        FORM_INFO_1W f{flags, name.data(), {cx, cy}, {1000, 2000, cx - 3000, cy - 4000}};
        ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&f)));
    }

    HANDLE printer_ = nullptr;
    qztest::FakeDeviceModelMgr manager_;
};

}  // namespace Qzpf::formstest
