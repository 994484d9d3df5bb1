/*
 * Runs a whole property sheet against a test printer and keeps the settings between runs as a
 * document would. SetUp builds a document of public settings followed by the plug-in's private
 * ones; RunSheet shows a sheet on a copy of it and adopts the copy if the sheet reports a result.
 * Live reads from the plug-in of the last sheet, Kept from the stored document, so a test can
 * compare the two. The scripts that drive a sheet are queued before it is shown.
 */
#include "config/ui/controls/testing/sheet_session.h"

#include <filesystem>

#include "framework/description/dqd_singleton.h"
#include "framework/description/resource_access.h"
#include "framework/model/device_model_mgr.h"
#include "platform/modules/module.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"

namespace qztest {

void SheetSessionTest::SetUp() {
    // Resource modules of an earlier test's machine read their pictures from
    // files that are gone.
    Qzpf::CResourceAccess::Instance().Reset();
    ConfigTest::SetUp();
    // Message boxes that a test does not script are answered with OK.
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    printerName_ = kConfigPrinter;
    // A fixture that names an extra site gets its own printer variant, which replaces the one
    // opened by the base class.
    if (const std::string site = ExtraSite(); !site.empty()) {
        printerName_ = u"QZ Session Printer";
        HANDLE variant =
            InstallVariant(printerName_, site, ExtraFiles(),
                           [this](const std::filesystem::path& package) { EditPackage(package); });
        ASSERT_NE(variant, nullptr);
        ClosePrinter(printer_);
        printer_ = variant;
    }
    qz::OemUIPlugIn host(Layout(SheetCore()));
    Helper(SheetCore());
    document_ = coreDevmode_;
    auto* probe = new Qzpf::IOemUI();
    ASSERT_EQ(probe->PublishDriverInterface(Helper(SheetCore())), S_OK);
    // The first call passes no documents, as it asks only for the size of the private part.
    OEMDMPARAM size = host.Param(printer_, nullptr, nullptr);
    ASSERT_EQ(probe->DevMode(OEMDM_SIZE, &size), S_OK);
    auto* dm = reinterpret_cast<DEVMODEW*>(document_.data());
    // The declared size and the buffer grow by the same amount: 200 extra bytes and a private part
    // of 80 give 280, with 80 zero bytes appended. This must come before the resize, which can
    // move the buffer and leave dm dangling.
    dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + size.cbBufSize);
    document_.resize(document_.size() + size.cbBufSize, 0);
    OEMDMPARAM fill = host.Param(printer_, &document_, &document_);
    ASSERT_EQ(probe->DevMode(OEMDM_DEFAULT, &fill), S_OK);
    probe->Release();
    privateOffset_ = host.PrivateOffset(document_);
}

void SheetSessionTest::TearDown() {
    // Released while the base class environment is still up.
    if (ui_) ui_->Release();
    ui_ = nullptr;
    // Unused scripts would otherwise be played to the next test's dialogs.
    qz::ClearDialogScripts();
    qz::SetMenuScript({});
    Qzpf::CResourceAccess::Instance().Reset();
    ConfigTest::TearDown();
}

bool SheetSessionTest::RunSheet(const std::function<void(HWND sheet)>& script) {
    // The plug-in of the previous run is held until now, so that Live and SetLive still work after
    // a sheet has closed.
    if (ui_) ui_->Release();
    ui_ = new Qzpf::IOemUI();
    EXPECT_EQ(ui_->PublishDriverInterface(Helper(SheetCore())), S_OK);
    // The core runs the sheet on a copy and keeps it only after OK.
    std::vector<BYTE> working = document_;
    OEMUIPSPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_;
    param.pPrinterName = printerName_.data();
    param.pPublicDM = reinterpret_cast<DEVMODEW*>(working.data());
    // Points into the copy, which must therefore not be resized while the sheet is open.
    param.pOEMDM = working.data() + privateOffset_;
    qz::OemUISheetHost host;
    host.Open(ui_, DocumentSheet(), &param);
    qz::PushPropertySheetScript([&](HWND sheet) {
        script(sheet);
        // A script that leaves the sheet open ends it by Cancel, so ShowSheet can return.
        if (IsWindow(sheet)) qz::ui::PressCancel(sheet);
    });
    host.ShowSheet(nullptr,
                   printerName_ + (DocumentSheet() ? u" Document Properties" : u" Properties"));
    const bool kept = host.ResultReports() > 0;
    host.Close();
    if (kept) document_ = working;
    return kept;
}

// Null when no page has the title or the sheet refuses the switch. Pending messages are handled
// before the window is handed out.
HWND SheetSessionTest::OpenPage(HWND sheet, std::u16string_view title) {
    const int pages = qz::GetPropertySheetState(sheet).pageCount;
    for (int i = 0; i < pages; ++i) {
        if (qz::SheetPageTitle(sheet, i) != title) continue;
        if (!qz::ui::SwitchPage(sheet, i)) return nullptr;
        Pump();
        return qz::SheetPageWindow(sheet, i);
    }
    return nullptr;
}

HWND SheetSessionTest::Control(HWND page, int id) {
    return qz::ui::FindControl(page, id);
}

void SheetSessionTest::Pump() {
    qz::PumpMessages();
}

// Empty before the first sheet.
std::string SheetSessionTest::Live(const char* feature) {
    std::string value;
    if (ui_) ui_->Data().GetOption(feature, value);
    return value;
}

void SheetSessionTest::SetLive(const char* feature, const char* option) {
    if (ui_) ui_->Data().SetOption(feature, option);
}

std::string SheetSessionTest::Kept(const std::string& feature) {
    Qzpf::CDeviceDescription_PlugIn* description =
        Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer_);
    if (!description) return {};
    // The manager works on a copy, so reading a setting cannot change the stored document.
    std::vector<BYTE> document = document_;
    Qzpf::CDeviceModelMgr manager;
    manager.SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(Helper(Core::Unidrv)));
    manager.SetPublicDevmode(reinterpret_cast<DEVMODEW*>(document.data()));
    manager.SetPrinterHandle(printer_);
    manager.SetPrivateDevmode({document.data() + privateOffset_, document.size() - privateOffset_});
    manager.SetPlugInDescription(description);
    // The manager must have its helper, both settings blocks, printer and description by now; a
    // failure gives an empty value.
    if (FAILED(manager.Initialize(1))) return {};
    // The stores of a document sheet.
    manager.LoadSettings(printer_, 3, false, false);
    std::string value;
    manager.GetOption(feature, value);
    return value;
}

void SheetSessionTest::UseFakeDeviceConfiguration(std::u16string_view profile) {
    namespace fs = std::filesystem;
    // Overwriting lets a test call this again with another profile.
    fs::copy_file(fs::path(QZ_FAKES_DIR) / "adc" / "qzadcfake.so",
                  native(std::u16string(qz::kDriverFolder) + u"QZADC.dll"),
                  fs::copy_options::overwrite_existing);
    setEnvironment(u"QZ_ADC_PROFILE", std::u16string(profile));
}

std::vector<qz::MessageBoxRecord> SheetSessionTest::Asked() {
    return qz::TakeMessageBoxLog();
}

}  // namespace qztest
