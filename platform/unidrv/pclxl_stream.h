// The PCL XL page stream the Unidrv core stand-in writes for a job whose
// page language is PCL XL. The rendering plug-in writes such a job's PJL
// header (ending "@PJL ENTER LANGUAGE=PCLXL") and trailer, but its page data
// is in its own languages (the vector command set or the host-based one),
// which a PCL XL device cannot read. The plug-in writes its job straight into
// the spooler (WritePrinter), so at the end of the document, before the job
// is completed, the core reads the job's data back and writes it again: the
// PJL as it stands, the plug-in's page data (from the line "@PJL ENTER
// LANGUAGE=PCLXL" to the next universal exit) replaced by its own rendering
// of the pages, as a PCL XL stream (protocol class 2.0, binary, low byte first):
//   ") HP-PCL XL;2;0;Comment ..." LF
//   BeginSession (Measure inch, UnitsPerMeasure the device's dots per inch)
//   per page: BeginPage (Orientation, MediaSize or CustomMediaSize in tenths
//     of a millimetre, from the page's DEVMODE), SetColorSpace RGB, the
//     page's drawing, EndPage
//   EndSession
// Media source: each BeginPage names the tray of the page's DEVMODE
// (dmDefaultSource, PclXlMediaSource); the automatic choice names none.
//
// Pages on sheets (PclXlLayout, from the job's settings): with 2, 4, 6, 9
// or 16 pages a sheet each sheet side is one BeginPage on the first page's
// media, read in the page's orientation for 4, 9 and 16 pages and turned a
// quarter for 2 and 6; the pages go into its cells (columns x rows along
// the sheet's longer side: 2 x 1, 2 x 2, 3 x 2, 3 x 3, 4 x 4) in the
// order's sequence, each between PushGS and PopGS, moved to its cell by
// SetPageOrigin and made to fit it whole by SetPageScale, upright and
// centred; a part-filled sheet ends with the document. A booklet puts two
// pages a side (as two pages a sheet) in booklet order: the pages filled up
// to a multiple of four with blank ones, sheet k (from 0) of S holding the
// pages 4S-1-2k and 2k on its front and 2k+1 and 4S-2-2k on its back.
// Reverse order writes the sheets last first (a 2-sided sheet, booklet or
// duplex, keeps its front before its back). Collated copies that the
// device does not make are the whole document again, copy by copy, each
// copy from a sheet of its own. A poster of N x N sheets (2, 3 or 4 across
// and down, before pages per sheet and booklet) puts each page on N x N
// sheet sides of its own media and orientation, each showing one tile of
// the page enlarged N times: between PushGS and PopGS, SetPageOrigin moves
// the page up and left by the tile's column and row times the page's size
// (in steps a 16-bit origin holds) and SetPageScale enlarges it N times;
// the tiles go row by row from the top left as the page reads, without
// overlap, clip or cut marks (what lies beyond the sheet is left to the
// device's edge); reverse order runs the tiles from the last, collated
// copies repeat them all. Without any of these each page is one
// BeginPage, as drawn.
//
// What a page can hold: paths filled (fill mode) and stroked (pen width) in
// solid RGB colours (a brush that is no solid colour paints grey), an
// ellipse path as four Bezier curves, text as Courier of the em's size
// with per-character spacing (turned by SetCharAngle), and 24-bit images
// (eDirectPixel, 8 bits per component, uncompressed) scaled to their
// destination, moved by the configuration plug-in's paper offset escape
// while its print-time drawing is placed. Clips and raster operations other
// than a copy are not expressed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_paths.h"
#include "platform/gdi/ddi_text.h"
#include "platform/gdi/devmode.h"
#include "platform/unidrv/pclxl_layout.h"

namespace qz::unidrv {

class PclXlJob {
  public:
    // The layout of the documents started from now on.
    void SetLayout(const PclXlLayout& layout) { layout_ = layout; }
    const PclXlLayout& Layout() const { return layout_; }
    // A new document: no pages, the stream not yet entered (the layout stays).
    void StartDoc();
    // A page of the device's resolution (dots per inch) and page size in
    // pixels, with the media and orientation of `devmode` (may be null).
    void BeginPage(const DEVMODEW* devmode, ULONG dpi, SIZEL pixels);
    void EndPage();
    bool PageOpen() const { return pageOpen_; }

    // The page's drawing, from the engine objects the core hands the
    // plug-in's hooks. `fill` / `pen` may be null (not painted).
    void Path(PATHOBJ* path, BRUSHOBJ* fill, bool winding, BRUSHOBJ* pen, LONG penWidth);
    void Text(STROBJ* string, FONTOBJ* font, BRUSHOBJ* ink);
    void Image(SURFOBJ* source, XLATEOBJ* xlate, const RECTL& target, const RECTL& from);
    void Rectangle(const RECTL& target, BRUSHOBJ* fill);
    // An escape sent on the device: the configuration plug-in's paper
    // offset (0x5004, two 32-bit values) moves the drawing that follows
    // on the page by that much, as the render plug-in places it; its
    // drawing brackets (0x5003, 0x5008) and the page's end put it back.
    void Escape(ULONG escape, const BYTE* input, size_t size);

    // The plug-in's spool bytes, in order: the PJL passes, the page data
    // after "@PJL ENTER LANGUAGE=PCLXL" is kept out, and at the next
    // universal exit (the trailer) the PCL XL stream of the pages goes in
    // its place. Appends what is kept to `out`.
    void Filter(const BYTE* data, size_t size, std::vector<BYTE>& out);
    // The end of the document: the stream when the trailer never came.
    void Finish(std::vector<BYTE>& out);
    // The same, handing what is kept to `keep` in pieces, in order: the PJL
    // that passes as it stands as pieces of `data` itself (each the bytes
    // between two places where something changed), the stream of the
    // pages in pieces of its own of at most about 64 KiB.
    using Keep = std::function<void(const BYTE* bytes, size_t size)>;
    void Filter(const BYTE* data, size_t size, const Keep& keep);
    void Finish(const Keep& keep);
    // Whether the job entered PCL XL; the page data of the plug-in's kept
    // out so far.
    bool Entered() const { return entered_; }
    size_t Replaced() const { return replaced_; }
    size_t PageCount() const { return pages_.size(); }

  private:
    // A page kept until the document ends: its media, its drawing (from
    // its SetColorSpace on, without EndPage) in `bodies_`.
    struct Page {
        bool landscape = false;
        int media = -1;
        LONG customWidth = 0, customLength = 0;  // tenths of a millimetre
        int source = -1;
        SIZEL pixels{};
        bool duplex = false;
        int copies = 1;
        size_t offset = 0, size = 0;
    };
    // Page indices a sheet side holds, cell by cell (-1 blank), or the one
    // page of a poster tile with the tile's number (row by row).
    struct Side {
        std::vector<int> pages;
        int tile = -1;
    };
    int PosterTiles() const;  // across and down, 1 without a poster
    // The sides of one copy of the document; Copies() how many times they
    // go out.
    std::vector<Side> Sides() const;
    int Copies() const;
    void WriteHead(std::vector<BYTE>& out, const Page& page, bool landscape) const;
    void WriteSide(std::vector<BYTE>& out, const Side& side, int perSheet) const;
    void WriteTile(std::vector<BYTE>& out, const Page& page, int tile) const;
    void Session(const Keep& keep) const;

    enum class State { Pjl, PageData };
    State state_ = State::Pjl;
    bool entered_ = false;
    std::string line_;
    size_t exitMatched_ = 0;
    size_t replaced_ = 0;
    ULONG dpi_ = 600;
    bool pageOpen_ = false;
    POINTL origin_{0, 0};
    PclXlLayout layout_;
    Page current_;
    // The pages' drawing, each page's bytes at its offset: the first
    // kInMemory bytes in memory, the rest in a temporary file of its own
    // (deleted as it is made), so that a long document's pages do not fill
    // the memory.
    class Bodies {
      public:
        static constexpr size_t kInMemory = 4 << 20;
        Bodies() = default;
        Bodies(Bodies&& other) noexcept;
        Bodies& operator=(Bodies&& other) noexcept;
        Bodies(const Bodies&) = delete;
        Bodies& operator=(const Bodies&) = delete;
        ~Bodies();
        size_t Size() const { return size_; }
        void Append(const std::vector<BYTE>& bytes);
        // Appends the bytes [offset, offset + size) to `out`.
        void CopyTo(size_t offset, size_t size, std::vector<BYTE>& out) const;

      private:
        // Writes the bytes gathered for the file; false when it cannot.
        bool Spill() const;
        std::vector<BYTE> memory_;
        mutable std::vector<BYTE> pending_;  // bytes after the file's, not written yet
        int file_ = -1;
        mutable size_t inFile_ = 0;  // bytes in the file
        size_t size_ = 0;
    };
    std::vector<BYTE> page_;
    Bodies bodies_;
    std::vector<Page> pages_;
};

}  // namespace qz::unidrv
