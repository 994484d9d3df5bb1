/*
 * Lets a test hold the render plug-in fixture as a plain object and drive the Unidrv core
 * directly. Construction runs the fixture's set-up and then routes printer DCs to the core;
 * destruction removes that sink factory before the fixture is torn down. Printing opens a core,
 * builds a DEVMODE, enables a device and runs one document on it.
 */
#include "render/testing/dc_printing.h"

#include "platform/gdi/print_front.h"
#include "platform/unidrv/unidrv_dc_sink.h"
#include "render/testing/plugin_fixture.h"

namespace qztest {

struct PluginMachine::Impl : RenderPluginTest {
    // The test base class needs a body before it can be instantiated; this one is never meant to
    // run a test.
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    using RenderPluginTest::InstallVariant;
    using RenderPluginTest::OpenCore;
};

PluginMachine::PluginMachine() : impl_(std::make_unique<Impl>()) {
    impl_->Up();
    qz::unidrv::UseUnidrvCoreForPrinterDcs(
        {}, [](HDC, const std::string& why) { ADD_FAILURE() << why; });
}

PluginMachine::~PluginMachine() {
    qz::SetPrinterDcSinkFactory({});
    impl_->Down();
}

void PluginMachine::InstallVariant(const std::u16string& printer, const std::string& dqdName,
                                   const std::map<std::string, std::string>& defaults) {
    impl_->InstallVariant(printer, dqdName, defaults);
}

DWORD PluginMachine::PrintBoxes(const std::u16string& printer, const std::u16string& name,
                                int pages, LONG left, LONG top, LONG right, LONG bottom,
                                SHORT paper, SHORT orientation, SHORT width, SHORT length) {
    auto core = impl_->OpenCore(printer);
    if (core->EnableDriver() != S_OK) return 0;
    qz::unidrv::CoreDevice device;
    if (core->BuildDevmode(device.devmode) != S_OK) return 0;
    DEVMODEW* dm = device.Devmode();
    if (paper) dm->dmPaperSize = paper;
    if (orientation) dm->dmOrientation = orientation;
    if (width) dm->dmPaperWidth = width;
    if (length) dm->dmPaperLength = length;
    // The overrides must be in the DEVMODE by now, as the device is enabled from it.
    if (core->EnablePDEV(device) != S_OK) return 0;
    qz::unidrv::Document d;
    d.name = name;
    for (int i = 0; i < pages; ++i)
        d.pages.push_back({qz::unidrv::DocumentOp{
            qz::unidrv::DocumentOp::Fill, RECTL{left, top, right, bottom}, {}}});
    qz::unidrv::PrintRun run;
    // The result is kept rather than returned at once, so that DisablePDEV also runs after a
    // failed print.
    const HRESULT hr = core->PrintDocument(device, d, &run);
    core->DisablePDEV(device);
    return hr == S_OK ? run.jobId : 0;
}

}  // namespace qztest
