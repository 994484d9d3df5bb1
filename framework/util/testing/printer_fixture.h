// Test fixture of the utility tests: a fresh machine with one printer
// installed from a small driver package, opened for the test.
#pragma once

#include <string>

#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"

namespace Qzpf::utiltest {

inline constexpr char16_t kTestDriver[] = u"QZ Util Test Driver";
inline constexpr char16_t kTestPrinter[] = u"QZ Util Test Printer";

class PrinterTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        qztest::MachineTest::SetUp();
        printer_ = Install(u"pkg", kTestPrinter);
    }

    void TearDown() override {
        for (HANDLE h : opened_) ClosePrinter(h);
        qztest::MachineTest::TearDown();
    }

    // Installs the package (written under C:\<folder>) as printer `name` and opens it.
    HANDLE Install(std::u16string_view folder, std::u16string_view name) {
        const std::u16string base = u"C:\\" + std::u16string(folder) + u"\\";
        writeFile(base + u"driver.ini",
                  "[Driver]\n"
                  "Name=QZ Util Test Driver\n"
                  "DependentFiles=model.dqd,model.dqdc.bak,model.dqdc,model.cfg\n"
                  "[Printer]\n"
                  "Name=QZ Util Test Printer\n");
        for (const char16_t* file : {u"model.dqd", u"model.dqdc.bak", u"model.dqdc", u"model.cfg"})
            writeFile(base + file, "x");
        qz::InstallDriverPackage(native(base), std::u16string(name));
        return Open(name, PRINTER_ALL_ACCESS);
    }

    HANDLE Open(std::u16string_view name, DWORD access) {
        std::u16string text(name);
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        if (!OpenPrinterW(text.data(), &h, &defaults)) return nullptr;
        opened_.push_back(h);
        return h;
    }

    HANDLE printer_ = nullptr;

  private:
    std::vector<HANDLE> opened_;
};

}  // namespace Qzpf::utiltest
