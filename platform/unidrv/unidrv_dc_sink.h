// The Unidrv core's part of a printer DC of the GDI front: the core with the
// printer's render plug-in, one enabled device per DC. The DC's escapes go to
// the plug-in's escape hook, StartDoc/StartPage/EndPage/EndDoc to its
// document hooks (EndPage is the page's SendPage), the drawing made on the
// DC during a page to its drawing hooks (UnidrvCore::DrawDc), a ResetDC enables a new
// device with the DC's DEVMODE and resets the old one to it. The device
// writes its spool bytes into the job the GDI front started on the DC's
// printer handle. Hosts (the print tool, tests that print through both
// plug-ins) install it with UseUnidrvCoreForPrinterDcs.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/print_front.h"
#include "platform/unidrv/unidrv_core.h"

namespace qz::unidrv {

class UnidrvDcSink : public PrinterDcSink {
  public:
    // The core opened on the DC's printer with its render plug-in loaded and
    // a device enabled with the DC's DEVMODE merged into the plug-in's; null
    // with `error` set when a step fails.
    static std::unique_ptr<UnidrvDcSink> Open(const PrinterDcInfo& info, std::string* error);
    ~UnidrvDcSink() override;

    int Escape(int escape, std::span<const BYTE> input, std::span<BYTE> output) override;
    bool StartDoc(DWORD jobId, const DOCINFOW& info) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;
    bool ResetDC(std::span<const BYTE> devmode) override;
    bool Drawing(const PrinterDrawing& drawing) override;

    // A drawing call on the current page (hosts that play test documents).
    bool Draw(const DocumentOp& op);
    UnidrvCore& Core() { return core_; }
    CoreDevice& Device() { return *device_; }

  private:
    UnidrvDcSink() = default;

    UnidrvCore core_;
    std::unique_ptr<CoreDevice> device_;
};

// Printer DCs of Unidrv printers made from now on get a UnidrvDcSink (other
// DCs none). `made` (may be empty) sees each sink made; `failed` each DC that
// got none, with why.
void UseUnidrvCoreForPrinterDcs(std::function<void(HDC, UnidrvDcSink&)> made = {},
                                std::function<void(HDC, const std::string&)> failed = {});

}  // namespace qz::unidrv
