// The printing calls of GDI on a printer device context, with the document
// events of the printer's driver raised in GDI's order. A printer DC made by
// CreateDCW binds the driver's user-interface plug-in (the module named by
// "[OEMFiles] OEMConfigFile1" of the driver's ".ini" file, over the core
// helper of the printer's core) and asks it once which events it wants
// (QUERYFILTER); then:
//   CreateDCW   CREATEDCPRE, the DC is made, CREATEDCPOST
//   StartDocW   STARTDOC, the spooler job and the driver's StartDoc, STARTDOCPOST (job id)
//   StartPage   STARTPAGE, the driver's StartPage
//   EndPage     ENDPAGE, the driver's EndPage
//   EndDoc      ENDDOC, the driver's EndDoc, ENDDOCPOST
//   AbortDoc    ABORTDOC, the job withdrawn
//   ResetDCW    RESETDCPRE, the DC takes the DEVMODE, RESETDCPOST
//   ExtEscape   ESCAPE (application escapes), then the driver's escape hook
//   DeleteDC    DELETEDC, the DC and the binding go
// Between StartPage and EndPage the drawing calls made on the DC (paths and
// shapes, lines, text, rectangle fills, blits and DIBs) go to the driver
// part as PrinterDrawing records in device pixels, as GDI hands drawing to a
// printer driver; outside a page, or without a driver part, they draw nothing.
// An event the plug-in did not ask for is not raised. A failed (-1) CREATEDCPRE,
// STARTDOC or STARTDOCPOST fails the call. Information contexts (CreateICW)
// raise no events. What the driver itself does with the document and the
// escapes (the core and its render plug-in) is a sink a host or a test plugs
// in; without one every escape answers 0, as one the driver does not pass on.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};

constexpr int SP_ERROR = -1;

// The spooler job id (> 0), or SP_ERROR.
int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
// > 0 on success, SP_ERROR (or 0) on failure.
int WINAPI EndDoc(HDC hdc);
int WINAPI StartPage(HDC hdc);
int WINAPI EndPage(HDC hdc);
int WINAPI AbortDoc(HDC hdc);
// The DC with its new DEVMODE, or null.
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm);
// The driver's answer: > 0 success, 0 not passed on or not done, < 0 failure.
int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput,
                     LPSTR lpOutData);

namespace qz {

// Which core driver a printer's DCs run on.
enum class PrinterCore { Unidrv, PostScript };

// The core of a printer's DCs on the current machine from now on (other
// machines' printers of that name keep theirs). By default a driver with a
// ".gpd" file runs on the Unidrv core, else on the PostScript core.
void SetPrinterCore(std::u16string_view printer, PrinterCore core);
// The core of the printer's DCs: the one set on the current machine, else by
// the driver's files.
PrinterCore GetPrinterCore(std::u16string_view printer, bool driverHasGpd);

// One drawing call on a printer DC as the driver receives it, in device
// pixels of the page. Colours are COLORREFs (0x00BBGGRR).
struct PrinterDrawing {
    enum class Kind { Path, Text, Bitmap };
    Kind kind = Kind::Path;

    // Path: the figures' points in 28.4 fixed point (sixteenths of a pixel)
    // with their path point types (PT_MOVETO, PT_LINETO, PT_BEZIERTO, with
    // PT_CLOSEFIGURE or'ed into a closed figure's last point); filled with
    // the brush colour (by the winding rule when `winding`, else alternate)
    // and/or outlined with the pen.
    struct Point {
        LONG x;
        LONG y;
        BYTE type;
    };
    std::vector<Point> points;
    bool fill = false;
    bool stroke = false;
    bool winding = false;
    DWORD brushColour = 0;
    DWORD penColour = 0;
    LONG penWidth = 1;
    int rop2 = 13;  // the foreground mix (R2_COPYPEN)

    // Text: one line from the first character's origin on the baseline
    // (x, y), each character `advance` pixels further along the line, which
    // runs at `escapement` tenths of a degree counter-clockwise; the em is
    // `emHeight` pixels. With `opaque` the cells are first filled with the
    // background colour.
    std::u16string text;
    std::u16string face;
    LONG x = 0;
    LONG y = 0;
    LONG advance = 0;
    LONG emHeight = 0;
    LONG cellHeight = 0;
    LONG ascent = 0;
    LONG escapement = 0;
    bool bold = false;
    bool italic = false;
    DWORD textColour = 0;
    bool opaque = false;
    DWORD backgroundColour = 0xFFFFFF;

    // Bitmap: `width` x `height` pixels, 24 bits each (blue, green, red),
    // rows from the top, each padded to four bytes, placed into the
    // destination rectangle (stretched when the sizes differ) with the
    // ternary raster operation `rop` (its index byte, 0xCC a copy).
    LONG width = 0;
    LONG height = 0;
    std::vector<BYTE> pixels;
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    BYTE rop = 0xCC;
};

// What the driver's own part of a DC sees of it (the core and its render
// plug-in): the document calls after their events and the escapes.
class PrinterDcSink {
  public:
    virtual ~PrinterDcSink() = default;
    // The escape's answer; the output buffer may be empty.
    virtual int Escape(int escape, std::span<const BYTE> input, std::span<BYTE> output) = 0;
    virtual bool StartDoc(DWORD /*jobId*/, const DOCINFOW& /*info*/) { return true; }
    virtual bool StartPage() { return true; }
    virtual bool EndPage() { return true; }
    virtual bool EndDoc() { return true; }
    virtual void AbortDoc() {}
    virtual bool ResetDC(std::span<const BYTE> /*devmode*/) { return true; }
    // A drawing call on the current page: false when the driver failed it.
    virtual bool Drawing(const PrinterDrawing& /*drawing*/) { return true; }
};

struct PrinterDcInfo {
    HDC dc = nullptr;
    std::u16string printer;
    PrinterCore core = PrinterCore::Unidrv;
    std::vector<BYTE> devmode;       // the DEVMODE the DC was made with (may be empty)
    HANDLE printerHandle = nullptr;  // the handle the DC's job is started on
};

using PrinterDcSinkFactory = std::function<std::unique_ptr<PrinterDcSink>(const PrinterDcInfo&)>;
// The factory of the driver part of printer DCs made from now on; an empty
// one leaves DCs without it.
void SetPrinterDcSinkFactory(PrinterDcSinkFactory factory);

// Sees every document event raised on a printer DC with the plug-in's answer.
using DocumentEventObserver = std::function<void(HDC dc, INT event, INT result)>;
void SetDocumentEventObserver(DocumentEventObserver observer);

// The DEVMODE a printer DC currently holds (empty for other DCs).
std::vector<BYTE> GetPrinterDcDevmode(HDC dc);

namespace detail {
// CreateDCW of an installed printer.
HDC CreatePrinterDc(LPCWSTR driver, LPCWSTR device, const DEVMODEW* devmode);
// Called by DeleteDC before a DC goes: DELETEDC and the end of the binding.
void EndPrinterDc(HDC dc);
// A drawing call on a printer DC, handed to its driver part when a page is
// open: false only when the driver failed it. Called without the GDI lock.
bool SendPrinterDrawing(HDC dc, const PrinterDrawing& drawing);
}  // namespace detail

}  // namespace qz
