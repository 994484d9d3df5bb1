// Test support for the controls as a user meets them: the sample printer's
// document properties opened through the cores' property-sheet host, a
// script that acts on the pages as a person would (find the control, type,
// spin, pick, click, press OK or Cancel), and the settings read back from
// the document and the stores afterwards, as a new sheet reads them.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/core/oem_ui.h"
#include "config/testing/config_fixture.h"
#include "platform/com/oem_ui_host.h"
#include "platform/user/message_box_seams.h"

namespace qztest {

class SheetSessionTest : public ConfigTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Description text a test adds to the sample's site description (the
    // printer is then a variant of the sample installed for the test).
    virtual std::string ExtraSite() const { return {}; }
    // Files (name, bytes) the variant's package gets besides, such as a
    // resource script of its own.
    virtual std::vector<std::pair<std::string, std::string>> ExtraFiles() const { return {}; }
    // Changes the variant's package before it is installed (such as
    // ConfigTest::DropRedefinedFeatures, for a site whose features take the
    // place of the sample's own).
    virtual void EditPackage(const std::filesystem::path&) const {}
    // The core whose sheet host runs the session (Kept reads the Unidrv
    // core's document).
    virtual Core SheetCore() const { return Core::Unidrv; }
    // False: the session opens the printer's properties instead of the
    // document's (the "DEVPROP" pages; OK keeps the printer's settings).
    virtual bool DocumentSheet() const { return true; }

    // Opens the document (or printer) properties over the current document, runs `script`
    // on the sheet (it ends with OK or Cancel; a script that ends neither is
    // cancelled) and closes the sheet; true when OK kept the settings.
    bool RunSheet(const std::function<void(HWND sheet)>& script);
    // The page whose tab reads `title`, made current; null when there is none.
    HWND OpenPage(HWND sheet, std::u16string_view title);
    // A control of the page by its ID.
    static HWND Control(HWND page, int id);
    // Dispatches what the controls posted.
    static void Pump();
    // The setting as the last session's plug-in holds it (during a script).
    std::string Live(const char* feature);
    void SetLive(const char* feature, const char* option);
    // The setting as a new session reads it from the kept document and stores.
    std::string Kept(const std::string& feature);
    // Puts the fake device-configuration DLL (testing/fakes/adc) into the
    // driver folder under the sample's name for it, its device read from the
    // profile file `profile` (a Windows path).
    void UseFakeDeviceConfiguration(std::u16string_view profile);
    // The message boxes shown since the last call.
    static std::vector<qz::MessageBoxRecord> Asked();

    Qzpf::IOemUI* ui_ = nullptr;
    std::vector<BYTE> document_;
    size_t privateOffset_ = 0;
    std::u16string printerName_;
};

}  // namespace qztest
