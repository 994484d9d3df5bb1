// The PostScript core's part of a printer DC of the GDI front, with the
// render side of the driver package that receives the configuration
// plug-in's private escapes. It writes one PostScript job per document into
// the job the GDI front started on the DC's printer handle:
//
//   the PJL job header of the job's settings (from the host's header source)
//   %!PS-Adobe-3.0 and the header comments: %%Title, %%Creator,
//     %%BoundingBox and %%DocumentMedia of the chosen paper (the PPD's
//     PaperDimension, portrait as the PPD gives it), %%Orientation,
//     %%LanguageLevel, %%Pages: (atend)
//   %%BeginSetup: the PPD code of every chosen option in *OrderDependency
//     order, each as [{ %%BeginFeature: *Key Option ... %%EndFeature }
//     stopped cleartomark; then NumCopies and Collate from the DEVMODE as
//     %%BeginNonPPDFeature blocks; then the text of injection point 17
//     (end of setup); %%EndSetup
//   per page: %%Page: n n; %%BeginPageSetup, a save, the page's coordinate
//     system (device pixels of the DEVMODE's dmPrintQuality, origin at the
//     page's top left, y downward; in landscape the page turned a quarter
//     turn on the portrait sheet: 90 rotate, as the print-time watermark
//     places itself), the text of injection point 102; %%EndPageSetup; the
//     page's drawing; the text of injection point 105; restore, showpage;
//     %%PageTrailer
//   %%Trailer, %%Pages: n, %%EOF, then the PJL job trailer.
//
// Page order: with the core part's "%PageOrder" at "BackToFront" (read when
// the setup is written) the sheets come out the last first, as a device
// stacking them face up prints them: each sheet's text is kept in a
// temporary file of the machine's temp folder ("qzp*.tmp", gone when the
// document ends, is aborted or fails) until the document's end and then
// written back to front, its %%Page: numbered in the order written.
//
// Poster (the job layout's poster of N x N, from the header source): each
// page is printed on N x N sheets, each sheet one tile of the page enlarged
// N times: its page set-up reads the sheet in the page's orientation, clips
// to it, moves the tile's part of the page onto it and scales; the tiles go
// along each row from the page's top left, row after row (back to front:
// the last tile of the last page first). The page's drawing and its texts
// of points 102 and 105 are kept in the temporary file while the page is
// drawn and written once for each tile.
//
// Booklet ("%PagePerSheet" "Booklet", or the job layout's booklet): the
// pages are kept in the temporary file until the document's end, filled up
// to a multiple of four with blank ones, and go two a side on the
// document's own paper (the sheet read turned a quarter, as for two pages
// a sheet, each page scaled to fit its half): of S sheets, sheet k (from
// 0) holds pages 4S-1-2k and 2k on its front, 2k+1 and 4S-2-2k on its
// back; the setup asks for both sides turned on the short edge (Duplex and
// Tumble true after the PPD's options). Back to front the sheets go out
// the last first, each front before its back.
//
// Pages per sheet: with the core part's "%PagePerSheet" at 2, 4, 6, 9 or 16
// the pages go N to a sheet, as a device prints them. %%Pages and each
// %%Page: count sheets; a sheet's %%BeginPageSetup holds only its save, and
// each page on it is drawn between gsave and grestore in its cell: the
// sheet is read in the document's orientation for 4, 9 and 16 pages and
// turned a quarter for 2 and 6 (a portrait document's pages side by side
// on a sheet read in landscape, a landscape document's one above the
// other), in columns x rows of 2 x 1 or 3 x 2 along a sheet read in
// landscape, 1 x 2 or 2 x 3 along one read in portrait, 2 x 2, 3 x 3 or
// 4 x 4. The cells are taken in "%PagePerSheetOrder": "RightThenDown"
// along each row from the top left, "LeftThenDown" along each row from
// the top right, "DownThenRight" down each column from the top left,
// "DownThenLeft" down each column from the top right. A page keeps its
// orientation in its cell, scaled to fit it whole and centred in it; the
// page's texts of points 102 and 105 come after its placement and before
// its grestore. The sheet is shown when its last cell is used, or at the
// document's end; %%Orientation names the orientation the sheet is read
// in. A reset to other pages per sheet, order, paper or orientation ends
// a sheet begun. Every other value prints one page a sheet, and so does a
// count of 1, whose job does not change. A poster or a booklet takes no
// further pages per sheet; a booklet or poster job keeps the paper and
// orientation of its first page.
//
// The injection texts arrive by escape QZDo (blocks of 65548 bytes: 32-bit
// continuation, 32-bit version 0x00010000, 16-bit kind, 16-bit page index,
// then the text chunk up to its first 0 byte) at the STARTPAGE event of their
// page, before the driver's StartPage; the document setup is written at the
// first StartPage so that the first page's setup text is in. The handshake
// escapes are answered as a render side in the application's process does:
// QZDl and QZDj taken (the packet kept for the header source), QZDm 2 says
// the job is started, 6 whether it is, 3 and 4 hand out the DC's DEVMODE in
// two steps, 5 has no settings block.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/print_core_helpers.h"
#include "platform/gdi/print_front.h"

namespace qz::pscript {

// The PJL job header and trailer of a job: `devmode` the DC's DEVMODE,
// `packet` the render data packet of QZDj (empty when none came). False with
// `why` when none can be made; the job then goes out without PJL.
// `layout` is how the job's settings lay the pages on sheets beyond what
// the core's own features say: a poster of columns x rows sheets a page, or
// a booklet.
struct PsJobLayout {
    int posterColumns = 1, posterRows = 1;
    bool booklet = false;
    bool operator==(const PsJobLayout&) const = default;
};
struct PsJobHeader {
    std::string header;
    std::string trailer;
    PsJobLayout layout;
};
using PsJobHeaderSource =
    std::function<bool(std::span<const BYTE> devmode, std::span<const BYTE> packet,
                       PsJobHeader& out, std::string& why)>;

// One drawing of a page in the page's coordinate system (device pixels).
struct PsDrawing {
    enum class Kind { Fill, Text, Line };
    Kind kind = Kind::Fill;
    RECTL box{};       // Fill: the rectangle; Text: left/top and the line height; Line: from, to
    std::string text;  // Text: the line (bytes outside 32..126 are written as octal escapes)
};

// The injection texts of one job as their QZDo blocks arrive.
class PsInjectionTexts {
  public:
    // Takes one block: continuation 0 begins the text of its kind and page
    // (replacing an earlier one), 1 continues the text begun last, which must
    // have the same kind and page. False (the block dropped) for a block of
    // 12 bytes or fewer, of another version, without a 0 byte after its chunk,
    // or a continuation that continues nothing.
    bool Take(std::span<const BYTE> block);
    // The text of `kind` for page `page` (from 0), ending in CR LF; empty when
    // none or an empty one came.
    std::string Text(WORD kind, WORD page) const;
    void Clear();

  private:
    std::map<std::pair<WORD, WORD>, std::string> texts_;
    std::pair<WORD, WORD> last_{0, 0};
    bool haveLast_ = false;
};

class PostScriptDcSink : public PrinterDcSink {
  public:
    // Over the printer's PPD; null with `error` set when it cannot be read.
    static std::unique_ptr<PostScriptDcSink> Open(const PrinterDcInfo& info,
                                                  PsJobHeaderSource header, std::string* error);
    ~PostScriptDcSink() override;

    int Escape(int escape, std::span<const BYTE> input, std::span<BYTE> output) override;
    bool StartDoc(DWORD jobId, const DOCINFOW& info) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;
    bool ResetDC(std::span<const BYTE> devmode) override;

    // A drawing on the current page; false outside a page.
    bool Draw(const PsDrawing& drawing);
    // Why the last document call failed (a write, the DEVMODE's paper).
    const std::string& Error() const { return error_; }

  private:
    PostScriptDcSink();

    // How the pages share a sheet.
    struct Sheet {
        int perSheet = 1;  // pages per sheet
        int poster = 1;    // tiles across and down a page
        bool booklet = false;
        int columns = 1, rows = 1;
        std::string order;             // of "%PagePerSheetOrder"
        bool readLandscape = false;    // the sheet is read turned a quarter
        bool landscape = false;        // the document's pages are landscape
        double width = 0, height = 0;  // the paper (points), as the PPD gives it
        bool operator==(const Sheet&) const = default;
    };
    // The layout of the DC's DEVMODE; false when its paper is not the PPD's.
    bool ReadSheet(Sheet& sheet);
    bool WriteHead();
    bool Write(const std::string& text);
    // Shows the sheet whose pages are placed when one is begun.
    bool EndSheet();
    // The text a new sheet starts with: its %%Page comment, or, back to
    // front, nothing (the sheet is kept and numbered when written); false
    // when it cannot be kept.
    bool BeginSheet(std::string& out);

    PrinterDcInfo info_;
    IPrintCoreHelperPS* helper_ = nullptr;
    PsJobHeaderSource headerSource_;
    std::u16string document_;
    std::vector<BYTE> packet_;
    PsInjectionTexts texts_;
    bool announced_ = false;
    bool started_ = false;  // the driver's StartDoc came
    bool headWritten_ = false;
    bool inPage_ = false;
    WORD pages_ = 0;            // pages started
    Sheet sheet_;               // the layout of the sheet begun, or of the last one
    int placed_ = 0;            // pages placed on the sheet begun (0: none begun)
    WORD sheets_ = 0;           // sheets begun
    bool backToFront_ = false;  // the core's "%PageOrder" is "BackToFront"
    bool twoSided_ = false;     // the PPD's "Duplex" prints both sides, or a booklet
    bool imposed_ = false;      // a poster or booklet job (decided at its first page)
    int imposedDpi_ = 600;      // a booklet's pages' resolution
    // The temporary file of kept texts: each a part of it.
    class KeptFile;
    struct Kept {
        long long offset = 0, size = 0;
    };
    // Starts keeping a text at the file's end into `into`; false (error_
    // set) when no file can be had.
    bool Keep(std::vector<Kept>& into);
    // A kept text read back; false (error_ set) when it cannot be.
    bool ReadKept(const Kept& kept, std::string& text);
    // Writes the poster tiles of the page just kept.
    bool WritePosterTiles();
    // Writes the booklet's sheets of the kept pages.
    bool WriteBooklet();
    // Forgets every kept text and deletes the file.
    void DropKept();

    std::vector<Kept>* keeping_ = nullptr;  // writes go to its last kept text
    std::unique_ptr<KeptFile> file_;        // while texts are kept
    std::vector<Kept> kept_;                // back to front: each sheet's text, as drawn
    std::vector<Kept> keptPages_;           // poster, booklet: each page's text
    PsJobLayout layout_;                    // of the header source
    std::string trailer_;
    std::string error_;
};

// Printer DCs of PostScript printers made from now on get a PostScriptDcSink
// over `header` (other DCs none); `made` and `failed` as for the Unidrv core.
void UsePostScriptCoreForPrinterDcs(PsJobHeaderSource header,
                                    std::function<void(HDC, PostScriptDcSink&)> made = {},
                                    std::function<void(HDC, const std::string&)> failed = {});

}  // namespace qz::pscript
