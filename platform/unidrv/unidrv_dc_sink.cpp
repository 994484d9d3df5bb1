/*
 * Ties the lifetime of a printer DC to a Unidrv core and one enabled device. Open brings the core
 * up in a fixed order, from printer and plug-in through DEVMODE and spool handle to driver and
 * device, and the destructor takes device and driver down in reverse. In between, the document,
 * escape and drawing calls pass to the core with the current device, which ResetDC replaces.
 */
#include "platform/unidrv/unidrv_dc_sink.h"

#include "platform/base/text.h"

namespace qz::unidrv {

std::unique_ptr<UnidrvDcSink> UnidrvDcSink::Open(const PrinterDcInfo& info, std::string* error) {
    std::unique_ptr<UnidrvDcSink> sink(new UnidrvDcSink);
    // Each early return below destroys the sink, so DisablePDEV and DisableDriver also run for a
    // device that was never enabled.
    sink->device_ = std::make_unique<CoreDevice>();
    if (sink->core_.Open(info.printer, error) != S_OK || sink->core_.LoadPlugin(error) != S_OK)
        return nullptr;
    const std::vector<BYTE>* application = info.devmode.empty() ? nullptr : &info.devmode;
    if (sink->core_.BuildDevmode(sink->device_->devmode, application) != S_OK) {
        if (error) *error = "the render plug-in gives no DEVMODE";
        return nullptr;
    }
    sink->core_.SetSpoolPrinter(info.printerHandle);
    if (sink->core_.EnableDriver() != S_OK || sink->core_.EnablePDEV(*sink->device_) != S_OK) {
        if (error) *error = "the render plug-in does not enable a device context";
        return nullptr;
    }
    return sink;
}

UnidrvDcSink::~UnidrvDcSink() {
    if (device_) core_.DisablePDEV(*device_);
    core_.DisableDriver();
}

int UnidrvDcSink::Escape(int escape, std::span<const BYTE> input, std::span<BYTE> output) {
    return static_cast<int>(core_.Escape(*device_, static_cast<ULONG>(escape), input, output));
}

bool UnidrvDcSink::StartDoc(DWORD jobId, const DOCINFOW& info) {
    const std::u16string name =
        info.lpszDocName ? std::u16string(WView(info.lpszDocName)) : std::u16string(u"Document");
    return core_.StartDoc(*device_, name, jobId);
}

bool UnidrvDcSink::StartPage() {
    return core_.StartPage(*device_);
}

bool UnidrvDcSink::EndPage() {
    return core_.SendPage(*device_);
}

bool UnidrvDcSink::EndDoc() {
    return core_.EndDoc(*device_, 0);
}

void UnidrvDcSink::AbortDoc() {
    core_.EndDoc(*device_, ED_ABORTDOC);
}

bool UnidrvDcSink::ResetDC(std::span<const BYTE> devmode) {
    // The new device is fully enabled before the old one is touched, so a failure here leaves the
    // DC working as before.
    auto next = std::make_unique<CoreDevice>();
    const std::vector<BYTE> given(devmode.begin(), devmode.end());
    if (core_.BuildDevmode(next->devmode, given.empty() ? nullptr : &given) != S_OK ||
        core_.EnablePDEV(*next) != S_OK)
        return false;
    // ResetPDEV needs both devices alive. After it the switch is made even if the reset failed,
    // and references from Device() to the old one become invalid.
    const HRESULT reset = core_.ResetPDEV(*device_, *next);
    core_.DisablePDEV(*device_);
    device_ = std::move(next);
    return reset == S_OK;
}

bool UnidrvDcSink::Drawing(const PrinterDrawing& drawing) {
    return core_.DrawDc(*device_, drawing) != FALSE;
}

bool UnidrvDcSink::Draw(const DocumentOp& op) {
    return core_.Draw(*device_, op);
}

void UseUnidrvCoreForPrinterDcs(std::function<void(HDC, UnidrvDcSink&)> made,
                                std::function<void(HDC, const std::string&)> failed) {
    SetPrinterDcSinkFactory([made = std::move(made), failed = std::move(failed)](
                                const PrinterDcInfo& info) -> std::unique_ptr<PrinterDcSink> {
        // A DC of another core is no failure, so `failed` is not called for it.
        if (info.core != PrinterCore::Unidrv) return nullptr;
        std::string error;
        std::unique_ptr<UnidrvDcSink> sink = UnidrvDcSink::Open(info, &error);
        if (!sink) {
            if (failed) failed(info.dc, error);
            return nullptr;
        }
        if (made) made(info.dc, *sink);
        return sink;
    });
}

}  // namespace qz::unidrv
