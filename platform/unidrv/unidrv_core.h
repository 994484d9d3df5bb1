// The Unidrv core driver's side of a rendering plug-in, as the print system
// plays it for one printer: it reads the driver's GPD and the plug-in list of
// its ".ini" file ([OEMFiles] OEMDriverFile1), loads the rendering plug-in
// with LoadLibraryW and binds its class {6D6ABF26-...} (qz::InprocServer),
// publishes its helpers (IPrintCoreHelperUni over the GPD, IPrintOemDriverUni
// whose DrvWriteSpoolBuf writes to the printer), asks the plug-in for its
// DEVMODE part (DevMode SIZE, DEFAULT, MERGE), takes its DDI hook table, and
// enables, resets and disables device contexts (PDEVs) through it. The core
// owns the DDI structures it hands the plug-in: DEVOBJ, GDIINFO, DEVINFO, the
// device surface and the DEVMODE bytes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/inproc_server.h"
#include "platform/com/print_core_helpers.h"
#include "platform/com/print_oem_uni.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/print_front.h"
#include "platform/unidrv/pclxl_stream.h"

namespace qz::unidrv {

class CoreObject;

// A bitmap of a scripted document: an engine bitmap format (BMF_1BPP to
// BMF_32BPP), its size, its rows from the top (each padded to four bytes)
// and, for the indexed formats, the palette its pixels index (0x00RRGGBB).
// With `bottomUp` the engine keeps the rows bottom-up in memory.
struct DocumentBitmap {
    ULONG format = 0;
    SIZEL size{};
    std::vector<BYTE> rows;
    std::vector<ULONG> palette;
    bool bottomUp = false;
};

// One drawing call of a scripted document, in device pixels of the page: a
// filled rectangle, a line of text on the rectangle's bottom edge, the
// ellipse inside the rectangle (filled), or a dashed line from the
// rectangle's top left to its bottom right corner; a bitmap blitted into the
// rectangle (BitBlt with `rop4`, the fill's brush for the ROP4s that use
// one) -- without `image` rows, a 16 x 16 picture (24 bits, a colour
// gradient) copied into the rectangle with BitBlt when it has that size,
// else stretched (StretchBlt); the rectangle filled with a cross-hatch brush
// that the plug-in realizes when it first asks for it; the rectangle filled
// twice under a complex clip (the triangle of its top edge and its bottom
// centre); or an escape with its input bytes.
//
// The brush of a fill, line, text or blit: solid `colour` (0x00RRGGBB, black
// by default); with `hatch` 0-5 a hatch brush of that style in the colour on
// white; with `pattern` rows a pattern brush of that bitmap. The engine
// realizes a hatch or pattern brush through the plug-in's DrvRealizeBrush
// when the plug-in asks for it. `mix` is the fill's foreground and
// background raster operation pair.
struct DocumentOp {
    enum Kind { Fill, Text, Ellipse, Line, Blit, Hatch, ClippedFill, Escape } kind = Fill;
    RECTL rect{};
    std::u16string text;
    ULONG colour = 0;
    LONG hatch = -1;
    DocumentBitmap pattern;
    MIX mix = 0x0D0D;
    DocumentBitmap image;
    ROP4 rop4 = 0xCCCC;
    ULONG escape = 0;
    std::vector<BYTE> input;

    DocumentOp(Kind k = Fill, RECTL r = {}, std::u16string t = {})
        : kind(k), rect(r), text(std::move(t)) {}
};

// A document as an application prints it: pages of drawing calls. With
// `abort` the document is ended as aborted after its pages. Before each page
// whose index is in `resetBeforePage` the application resets its device
// context (ResetDC): a new device is enabled with the current DEVMODE, the
// old one is reset to it (ResetPDEV) and disabled, and the document goes on
// on the new one; the last new device is disabled when the document ends.
struct Document {
    std::u16string name = u"Document";
    std::vector<std::vector<DocumentOp>> pages;
    // Or, with `makePage` set (and `pages` not used), `pageCount` pages, each
    // made when it is drawn, so that a long document is never whole in memory.
    size_t pageCount = 0;
    std::function<std::vector<DocumentOp>(size_t index)> makePage;
    size_t PageCount() const { return makePage ? pageCount : pages.size(); }
    bool abort = false;
    std::vector<size_t> resetBeforePage;
    // The DEVMODE an application passes ResetDC before page `index`: given
    // the current one to change, it is merged as an application's DEVMODE
    // (BuildDevmode) into the new device's; none keeps the current DEVMODE.
    std::function<void(size_t index, std::vector<BYTE>& application)> resetDevmode;
};

// What the core saw of a printed document.
struct PrintRun {
    DWORD jobId = 0;  // the spooler job the document went into
    BOOL startDoc = FALSE;
    BOOL endDoc = FALSE;
    std::vector<BOOL> startPages, sendPages, drawing;
    std::vector<HRESULT> resets;  // the ResetPDEV answers
};

// One device context the core enabled through the plug-in.
struct CoreDevice {
    DEVOBJ devobj{};
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    SURFOBJ surface{};
    std::vector<BYTE> devmode;  // public part, core part, the plug-in's part
    HRESULT enableResult = E_FAIL;
    bool enabled = false;
    DEVMODEW* Devmode() { return reinterpret_cast<DEVMODEW*>(devmode.data()); }
};

class UnidrvCore {
  public:
    UnidrvCore();
    ~UnidrvCore();
    UnidrvCore(const UnidrvCore&) = delete;
    UnidrvCore& operator=(const UnidrvCore&) = delete;

    // Opens the printer, reads its GPD and the plug-in's module name. An error
    // text says what is missing.
    HRESULT Open(std::u16string_view printerName, std::string* error = nullptr);
    // Loads the plug-in, creates its object and publishes the helpers.
    HRESULT LoadPlugin(std::string* error = nullptr);

    // The plug-in's GetInfo answer for a mode (its needed size in *needed).
    HRESULT GetInfo(DWORD mode, DWORD* value, DWORD* needed = nullptr);
    // A DEVMODE with the plug-in's part: SIZE, DEFAULT into a fresh block, then
    // MERGE of `application` (the defaults when null) into it. The core merges
    // the public part and its own options (resolution, input bin, ...) from
    // the application's DEVMODE itself before it asks the plug-in for its part.
    HRESULT BuildDevmode(std::vector<BYTE>& devmode,
                         const std::vector<BYTE>* application = nullptr);
    HRESULT DevMode(DWORD mode, OEMDMPARAM* param);
    DWORD PrivateSize() const { return privateSize_; }

    // EnableDriver: the hook table, by DDI index.
    HRESULT EnableDriver();
    const std::map<ULONG, PFN>& Hooks() const { return hooks_; }
    ULONG HookCount() const { return hookCount_; }
    PFN Hook(ULONG index) const;
    HRESULT DriverDMS(CoreDevice* device, DWORD* hooks, DWORD bufferSize = sizeof(DWORD),
                      DWORD* needed = nullptr);

    // EnablePDEV for a device with its DEVMODE (BuildDevmode when empty).
    HRESULT EnablePDEV(CoreDevice& device);
    HRESULT GetPDEVAdjustment(CoreDevice& device, DWORD type, void* buffer, DWORD size, BOOL* done);
    HRESULT ResetPDEV(CoreDevice& oldDevice, CoreDevice& newDevice);
    HRESULT DisablePDEV(CoreDevice& device);
    // Prints a document through the plug-in's document and drawing hooks on
    // an enabled device, as GDI does between StartDoc and EndDoc: a spooler
    // job is started on the printer, StartDoc carries its ID, each page is
    // StartPage, its drawing calls and SendPage, then EndDoc. The job is
    // ended when EndDoc succeeded and withdrawn (AbortPrinter) when the
    // document was aborted or EndDoc failed. E_UNEXPECTED without hooks.
    HRESULT PrintDocument(CoreDevice& device, const Document& document, PrintRun* run);
    // The document hooks one at a time on an enabled device, as GDI calls
    // them for a DC whose job a host started itself: FALSE when the plug-in
    // hooks no such call or refuses it.
    BOOL StartDoc(CoreDevice& device, std::u16string_view document, DWORD jobId);
    BOOL StartPage(CoreDevice& device);
    BOOL Draw(CoreDevice& device, const DocumentOp& op);
    // A drawing call made on a printer DC (print_front.h), handed to the
    // plug-in's hooks as the Unidrv core hands GDI's drawing on: a path to
    // DrvStrokeAndFillPath (DrvFillPath then DrvStrokePath without it),
    // DrvFillPath or DrvStrokePath with a solid brush and the pen as
    // LINEATTRS (geometric above one pixel), text to DrvTextOut with an
    // engine font and string (turned by the font's escapement), a bitmap to
    // DrvBitBlt when it keeps its size, else DrvStretchBlt. FALSE when a hook
    // is missing or refuses the call.
    BOOL DrawDc(CoreDevice& device, const PrinterDrawing& drawing);
    BOOL SendPage(CoreDevice& device);
    BOOL EndDoc(CoreDevice& device, FLONG flags);
    // DrvEscape on the device: the plug-in's answer, 0 when it hooks none.
    ULONG Escape(CoreDevice& device, ULONG escape, std::span<const BYTE> input,
                 std::span<BYTE> output);
    // The printer handle the devices enabled from now on write their spool
    // bytes to (a host's own handle whose job it started); null: the core's.
    void SetSpoolPrinter(HANDLE printer) { spoolPrinter_ = printer; }
    HRESULT DisableDriver();
    // Releases the plug-in object and frees its module when it agrees; the
    // module's DllCanUnloadNow answer (S_OK when nothing was loaded).
    HRESULT ReleasePlugin();

    IPrintOemUni3* Plugin() const { return plugin_; }
    IPrintCoreHelperUni* Helper() const { return helper_; }
    HANDLE Printer() const { return printer_; }
    const std::u16string& PrinterName() const { return printerName_; }
    const std::u16string& PluginModule() const { return pluginModule_; }
    const InprocServer& Server() const { return server_; }
    // Bytes of the job written to the printer through DrvWriteSpoolBuf.
    size_t SpoolBytesWritten() const;
    // The PCL XL stream of the current job (pclxl_stream.h): whether the
    // job entered PCL XL, and its pages.
    const PclXlJob& PclXl() const { return pclxl_; }
    // How a document's PCL XL pages go on sheets, read from the DEVMODE of
    // the device its StartDoc comes on, as the print system reads the job's
    // layout settings (pages per sheet and their order, booklet, reverse
    // order, collated copies the device does not make); without a source
    // each page goes out once, as drawn.
    using PclXlLayoutSource = std::function<PclXlLayout(const std::vector<BYTE>& devmode)>;
    void SetPclXlLayoutSource(PclXlLayoutSource source) { layoutSource_ = std::move(source); }

  private:
    // Copies every option the helper reads from `in` (`inBytes` long) into
    // the core part of `devmode`.
    void MergeCoreOptions(const DEVMODEW& in, DWORD inBytes, std::vector<BYTE>& devmode);
    // The core options an application's public fields name (paper size,
    // duplex, orientation) are written into the core part of `devmode`.
    void TakePublicFields(const DEVMODEW& in, std::vector<BYTE>& devmode);
    // The public print quality and y resolution of `devmode` become the
    // "*DPI:" of the "Resolution" its core part holds.
    void NameOwnResolution(std::vector<BYTE>& devmode);
    // The helper's own options become those of the core part of `devmode`.
    void TakeCoreOptions(std::vector<BYTE>& devmode);
    // A 16 x 16 picture blitted (BitBlt with `rop4` and `brush`) into a
    // `rect` of its size, else stretched (StretchBlt, copied) into `rect`.
    BOOL DrawPicture(SURFOBJ* surface, const RECTL& rect, ROP4 rop4, BRUSHOBJ* brush);
    // The drawing hooks as the core calls them (no clip).
    BOOL CallFillPath(PFN_DrvFillPath hook, SURFOBJ* surface, PATHOBJ* path, BRUSHOBJ* brush,
                      POINTL* origin, MIX mix, FLONG options);
    BOOL CallStrokePath(PFN_DrvStrokePath hook, SURFOBJ* surface, PATHOBJ* path, XFORMOBJ* xform,
                        BRUSHOBJ* brush, POINTL* origin, LINEATTRS* line, MIX mix);
    BOOL CallStrokeAndFillPath(PFN_DrvStrokeAndFillPath hook, SURFOBJ* surface, PATHOBJ* path,
                               XFORMOBJ* xform, BRUSHOBJ* pen, LINEATTRS* line, BRUSHOBJ* fill,
                               POINTL* origin, MIX mix, FLONG options);
    BOOL CallTextOut(PFN_DrvTextOut hook, SURFOBJ* surface, STROBJ* string, FONTOBJ* font,
                     RECTL* opaque, BRUSHOBJ* ink, BRUSHOBJ* back, POINTL* origin, MIX mix);
    BOOL CallBitBlt(PFN_DrvBitBlt hook, SURFOBJ* surface, SURFOBJ* source, XLATEOBJ* xlate,
                    RECTL* target, POINTL* from, ROP4 rop4, BRUSHOBJ* brush, POINTL* brushOrigin);
    BOOL CallStretchBlt(PFN_DrvStretchBlt hook, SURFOBJ* surface, SURFOBJ* source, XLATEOBJ* xlate,
                        RECTL* target, RECTL* from);

    HANDLE printer_ = nullptr;
    HANDLE spoolPrinter_ = nullptr;
    std::u16string printerName_;
    std::u16string pluginModule_;
    IPrintCoreHelperUni* helper_ = nullptr;
    InprocServer server_;
    IPrintOemUni3* plugin_ = nullptr;
    CoreObject* core_ = nullptr;
    DWORD privateSize_ = 0;
    std::map<ULONG, PFN> hooks_;
    ULONG hookCount_ = 0;
    DRVENABLEDATA enableData_{};
    ULONG nextEngine_ = 1;
    // The spooler job of the document, and its PCL XL pages.
    DWORD jobId_ = 0;
    PclXlJob pclxl_;
    PclXlLayoutSource layoutSource_;
    // At the end of a document whose job entered PCL XL: the job's data
    // again, the plug-in's page data replaced by the PCL XL stream
    // (pclxl_stream.h). False when the data cannot be written.
    bool WritePclXlPages();
};

}  // namespace qz::unidrv
