/*
 * Replaces the PCL XL page data in a print job's byte stream with PCL XL written from recorded
 * drawing calls, while the PJL around it passes through as it came. BeginPage opens a page, the
 * drawing methods append operators to its buffer, and EndPage moves the finished bytes into a
 * store that keeps the start in memory and the rest in a temporary file. Filter drops the incoming
 * page data and, at the universal exit, has Session write the recorded pages, which Sides arranges
 * and WriteSide places. Finish does this for a stream that ends without the exit. A document's
 * drawing must therefore be recorded before its exit is filtered.
 */
#include "platform/unidrv/pclxl_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/gdi/ddi_objects.h"

namespace qz::unidrv {
namespace {

// Data type tags, attribute tag and operators of the binary stream.
constexpr BYTE kUbyte = 0xC0, kUint16 = 0xC1, kSint16 = 0xC3, kReal32 = 0xC5, kUbyteArray = 0xC8,
               kSint16Array = 0xCB, kUint16Xy = 0xD1, kSint16Xy = 0xD3, kAttr = 0xF8,
               kEmbedded = 0xFA;
constexpr BYTE kReal32Xy = 0xD5;
constexpr BYTE kBeginSession = 0x41, kEndSession = 0x42, kBeginPage = 0x43, kEndPage = 0x44,
               kPopGS = 0x60, kPushGS = 0x61, kSetPageOrigin = 0x75, kSetPageScale = 0x77,
               kSetBrushSource = 0x63, kSetCharAngle = 0x64, kSetColorSpace = 0x6A,
               kSetCursor = 0x6B, kSetFillMode = 0x6E, kSetFont = 0x6F, kSetPenSource = 0x79,
               kSetPenWidth = 0x7A, kCloseSubPath = 0x84, kNewPath = 0x85, kPaintPath = 0x86,
               kBezierPath = 0x93, kLinePath = 0x9B, kText = 0xA8, kBeginImage = 0xB0,
               kReadImage = 0xB1, kEndImage = 0xB2;
// Attribute identifiers.
constexpr BYTE aColorSpace = 3, aNullBrush = 4, aNullPen = 5, aRGBColor = 11, aMediaSize = 37,
               aMediaSource = 38, aOrientation = 40, aPageOrigin = 42, aPageScale = 43,
               aCustomMediaSize = 47, aCustomMediaSizeUnits = 48, aEndPoint = 69, aFillMode = 70,
               aPenWidth = 75, aPoint = 76, aControlPoint1 = 81, aControlPoint2 = 82,
               aColorDepth = 98, aBlockHeight = 99, aColorMapping = 100, aCompressMode = 101,
               aDestinationSize = 103, aSourceHeight = 107, aSourceWidth = 108, aStartLine = 109,
               aMeasure = 134, aUnitsPerMeasure = 137, aErrorReport = 143, aCharAngle = 161,
               aCharSize = 166, aFontName = 168, aSymbolSet = 170, aTextData = 171,
               aXSpacingData = 175, aYSpacingData = 176;

// The configuration plug-in's escapes around its print-time drawing: the
// brackets of the watermark and of the header and footer, and the paper
// offset its drawing is placed at.
constexpr ULONG kEscapeDrawingBracket = 0x5003, kEscapePaperOffset = 0x5004,
                kEscapeHeaderBracket = 0x5008;

// The leading ')' announces a binary stream with the low byte first, which is the order U16 and
// U32 write in. Changing one means changing the other.
constexpr char kStreamHeader[] = ") HP-PCL XL;2;0;Comment qzdriver Unidrv core\n";
// Escape stands only at the first place of this sequence. Filter relies on that when a match
// breaks off: the one shorter match that can still be alive is a fresh escape.
constexpr char kExit[] = "\x1B%-12345X";
constexpr size_t kExitLength = sizeof kExit - 1;
// Bounds the copy of a PJL line that is held for recognition. The line itself still reaches the
// output at full length.
constexpr size_t kLongestLine = 512;

// Appends encoded values to a vector it refers to but does not own, so the vector must outlive it.
// An operand is written as type tag, value, attribute tag and attribute identifier, and the
// operator follows its operands. The origin affects Sint16Xy alone; sizes, scales and spacing are
// written as given.
class Out {
  public:
    explicit Out(std::vector<BYTE>& bytes, POINTL origin = {0, 0}) : b_(bytes), origin_(origin) {}
    void Byte(BYTE v) { b_.push_back(v); }
    // Low byte first, bits above the sixteenth dropped: 0x1234 becomes 34 12.
    void U16(uint32_t v) {
        b_.push_back(static_cast<BYTE>(v & 0xFF));
        b_.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Attr(BYTE id) {
        Byte(kAttr);
        Byte(id);
    }
    void Ubyte(BYTE v, BYTE id) {
        Byte(kUbyte);
        Byte(v);
        Attr(id);
    }
    void Uint16(uint32_t v, BYTE id) {
        Byte(kUint16);
        U16(v);
        Attr(id);
    }
    // The float's bits are copied into an integer so that U32 fixes the byte order: 1.0 is
    // 0x3F800000 and goes out as 00 00 80 3F.
    void Real32(float v, BYTE id) {
        Byte(kReal32);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
        Attr(id);
    }
    void Real32Xy(float x, float y, BYTE id) {
        Byte(kReal32Xy);
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        U32(bits);
        std::memcpy(&bits, &y, 4);
        U32(bits);
        Attr(id);
    }
    void Uint16Xy(uint32_t x, uint32_t y, BYTE id) {
        Byte(kUint16Xy);
        U16(x);
        U16(y);
        Attr(id);
    }
    // A point of the page, moved by the origin.
    void Sint16Xy(LONG x, LONG y, BYTE id) {
        // The limit is applied after the origin is added, so a far-off point sticks to the edge of
        // the 16-bit range instead of wrapping to the other side: 32760 moved by 100 gives 32767.
        // Negative values go out in two's complement, -5 as FB FF.
        Byte(kSint16Xy);
        U16(static_cast<uint32_t>(Clamp16(x + origin_.x)) & 0xFFFF);
        U16(static_cast<uint32_t>(Clamp16(y + origin_.y)) & 0xFFFF);
        Attr(id);
    }
    // An array's element count is itself a tagged 16-bit value, so it can express at most 65535
    // elements. Image data uses a 32-bit length instead.
    void ArrayLength(size_t n) {
        Byte(kUint16);
        U16(static_cast<uint32_t>(n));
    }
    void UbyteArray(const std::vector<BYTE>& v, BYTE id) {
        Byte(kUbyteArray);
        ArrayLength(v.size());
        b_.insert(b_.end(), v.begin(), v.end());
        Attr(id);
    }
    void Sint16Array(const std::vector<LONG>& v, BYTE id) {
        Byte(kSint16Array);
        ArrayLength(v.size());
        for (const LONG x : v) U16(static_cast<uint32_t>(Clamp16(x)) & 0xFFFF);
        Attr(id);
    }
    // The three-byte array has its length written as a single tagged byte, not through
    // ArrayLength. Red goes first: 0x00FF8000 becomes FF 80 00. The operator decides whether the
    // colour is for the brush or the pen.
    void Rgb(ULONG colour, BYTE op) {  // colour 0x00RRGGBB
        Byte(kUbyteArray);
        Byte(kUbyte);
        Byte(3);
        Byte(static_cast<BYTE>((colour >> 16) & 0xFF));
        Byte(static_cast<BYTE>((colour >> 8) & 0xFF));
        Byte(static_cast<BYTE>(colour & 0xFF));
        Attr(aRGBColor);
        Byte(op);
    }
    // A brush or pen set to null paints nothing, which is how a path is filled without an outline
    // or outlined without a fill.
    void Null(BYTE attribute, BYTE op) {
        Ubyte(0, attribute);
        Byte(op);
    }
    static LONG Clamp16(LONG v) { return std::clamp<LONG>(v, -32768, 32767); }

  private:
    std::vector<BYTE>& b_;
    POINTL origin_;
};

// FIX coordinates count sixteenths of a pixel. Halves round away from zero: 24 is 1.5 and gives 2,
// -24 gives -2.
LONG Pixel(FIX v) {
    return static_cast<LONG>(std::lround(v / 16.0));
}

// A brush's colour as the stream paints it: solid colours as they are,
// other brushes grey.
ULONG BrushColour(const BRUSHOBJ* brush) {
    // The mark for a brush that is not solid has to be tested before the mask, since 0xFFFFFFFF
    // cut to 24 bits would read as white.
    return brush->iSolidColor == 0xFFFFFFFF ? 0x808080 : (brush->iSolidColor & 0xFFFFFF);
}

// Case-insensitive (ASCII, as PJL is), blanks around '=' allowed; the line
// may follow a universal exit directly.
bool EntersPclXl(std::string_view line) {
    // Filter splits at the newline, so a line that ended in CR LF still carries its CR here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    static constexpr std::string_view kEnter = "@PJLENTERLANGUAGE=PCLXL";
    // What the line must read, blanks left out: the command alone, or after
    // the universal exit.
    const auto reads = [line](std::string_view prefix) {
        // Compares while skipping blanks instead of building a cleaned copy. "@pjl enter language
        // = pclxl" matches the 23 characters of kEnter one by one, with `at` counting the
        // non-blank characters matched so far.
        const size_t total = prefix.size() + kEnter.size();
        size_t at = 0;
        for (const char raw : line) {
            if (raw == ' ' || raw == '\t') continue;
            // A further non-blank character after a full match rejects the line. The test also
            // keeps the index below inside kEnter.
            if (at == total) return false;
            const char c = raw >= 'a' && raw <= 'z' ? static_cast<char>(raw - 'a' + 'A') : raw;
            if (c != (at < prefix.size() ? prefix[at] : kEnter[at - prefix.size()])) return false;
            ++at;
        }
        // A line that stops early, such as "@PJL ENTER", has matched so far but is not the
        // command.
        return at == total;
    };
    return reads({}) || reads({kExit, sizeof kExit - 1});
}

// One row of the paper table. Media 0 is a real size (Letter), which is why a failed lookup gives
// -1 and callers test for a negative value.
struct PaperSize {
    SHORT paper;
    int media;
};
constexpr PaperSize kMedia[] = {
    {1, 0},    // Letter: eLetterPaper
    {5, 1},    // Legal: eLegalPaper
    {9, 2},    // A4: eA4Paper
    {7, 3},    // Executive: eExecPaper
    {4, 4},    // Ledger: eLedgerPaper
    {3, 4},    // Tabloid (the same 11 x 17 in sheet)
    {8, 5},    // A3: eA3Paper
    {20, 6},   // Envelope #10: eCOM10Envelope
    {37, 7},   // Monarch: eMonarchEnvelope
    {28, 8},   // C5: eC5Envelope
    {27, 9},   // DL: eDLEnvelope
    {12, 10},  // B4 (JIS): eJB4Paper
    {13, 11},  // B5 (JIS): eJB5Paper
    {34, 12},  // B5 envelope: eB5Envelope
};

struct Bin {
    SHORT bin;
    int source;
};
constexpr Bin kSources[] = {
    {1, 4},    // DMBIN_UPPER: eUpperCassette
    {2, 5},    // DMBIN_LOWER: eLowerCassette
    {3, 7},    // DMBIN_MIDDLE: eThirdCassette
    {4, 2},    // DMBIN_MANUAL (the sample's bypass tray): eManualFeed
    {5, 6},    // DMBIN_ENVELOPE: eEnvelopeTray
    {6, 2},    // DMBIN_ENVMANUAL: eManualFeed
    {257, 4},  // the sample's tray 1: eUpperCassette
    {258, 5},  // the sample's tray 2: eLowerCassette
};

// Columns x rows along the longer and shorter side of a sheet side.
struct Grid {
    // `along` is at least `across` in the table's rows. Where the two differ (2 and 6 pages)
    // WriteSide turns the sheet; where they are equal it keeps the page's orientation.
    int perSheet, along, across;
};
constexpr Grid kGrids[] = {{2, 2, 1}, {4, 2, 2}, {6, 3, 2}, {9, 3, 3}, {16, 4, 4}};

// A null result stands for one page per side. That covers 1 as well as counts the table lacks,
// such as 3 or 8.
const Grid* GridOf(int perSheet) {
    for (const Grid& g : kGrids)
        if (g.perSheet == perSheet) return &g;
    return nullptr;
}

}  // namespace

int PclXlMediaSize(SHORT paper) {
    for (const PaperSize& p : kMedia)
        if (p.paper == paper) return p.media;
    return -1;
}

int PclXlMediaSource(SHORT bin) {
    for (const Bin& b : kSources)
        if (b.bin == bin) return b.source;
    return -1;
}

// The descriptor has one owner. The source is left with -1 so that its destructor does not close
// the file the new object now reads from, and with zero counts to match its emptied buffers.
PclXlJob::Bodies::Bodies(Bodies&& other) noexcept
    : memory_(std::move(other.memory_)),
      pending_(std::move(other.pending_)),
      file_(std::exchange(other.file_, -1)),
      inFile_(std::exchange(other.inFile_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PclXlJob::Bodies& PclXlJob::Bodies::operator=(Bodies&& other) noexcept {
    // A self-move would otherwise close the file that is still in use.
    if (this != &other) {
        // The descriptor held so far must be closed before it is overwritten, or it would leak.
        if (file_ >= 0) ::close(file_);
        memory_ = std::move(other.memory_);
        pending_ = std::move(other.pending_);
        file_ = std::exchange(other.file_, -1);
        inFile_ = std::exchange(other.inFile_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

PclXlJob::Bodies::~Bodies() {
    if (file_ >= 0) ::close(file_);
}

// Keeps the bytes of all pages as one sequence in three parts: memory_ up to kInMemory, then the
// file, then pending_, which holds what is still to be written. memory_ fills completely before
// anything goes further, and CopyTo depends on that order to turn an offset into a place.
void PclXlJob::Bodies::Append(const std::vector<BYTE>& bytes) {
    size_t from = 0;
    if (memory_.size() < kInMemory) {
        // Room for all at once (a block of its own, in memory as far as it is
        // written): no copy of a large block while it grows.
        if (memory_.capacity() < kInMemory && memory_.size() + bytes.size() > 64 * 1024)
            memory_.reserve(kInMemory);
        // Splits a block that crosses the limit. With 10 bytes of room and 25 to add, 10 go to
        // memory and 15 to pending_.
        from = std::min(bytes.size(), kInMemory - memory_.size());
        memory_.insert(memory_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(from));
    }
    if (from < bytes.size()) {
        if (file_ < 0) {
            // A file no name leads to: gone with the job, also when the process dies.
            const std::string dir = std::filesystem::temp_directory_path().string();
            file_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            // Not every file system supports O_TMPFILE. The fallback creates a named file and
            // removes the name at once, and the open descriptor keeps the data alive.
            if (file_ < 0) {
                std::string name = dir + "/qz-pclxl-XXXXXX";
                file_ = ::mkostemp(name.data(), O_CLOEXEC);
                if (file_ >= 0) ::unlink(name.c_str());
            }
        }
        pending_.insert(pending_.end(), bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end());
        // pending_ is cleared only after a complete write. If the file could not be opened or
        // written, the bytes stay in pending_, CopyTo still finds them there, and a later Append
        // tries again.
        if (pending_.size() >= 64 * 1024 && Spill()) pending_.clear();
    }
    size_ += bytes.size();
}

// Writes all of pending_ behind the inFile_ bytes already stored. inFile_ moves only on full
// success, so a failed attempt is repeated from the same position and overwrites what it had
// partly written. After true the caller has to clear pending_, or its bytes would count twice.
bool PclXlJob::Bodies::Spill() const {
    if (file_ < 0) return false;
    size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t w = ::pwrite(file_, pending_.data() + done, pending_.size() - done,
                                   static_cast<off_t>(inFile_ + done));
        // A call interrupted by a signal has written nothing and is simply repeated.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    inFile_ += done;
    return true;
}

// Appends the range starting at `offset` to `out`, walking through the three parts in order. With
// 100 bytes in memory, 50 in the file and 20 pending, a request for 70 bytes from offset 90 takes
// 10, then 50, then 10. A range that reaches past the end gives only what exists.
void PclXlJob::Bodies::CopyTo(size_t offset, size_t size, std::vector<BYTE>& out) const {
    // What the memory holds.
    if (offset < memory_.size()) {
        const size_t n = std::min(size, memory_.size() - offset);
        out.insert(out.end(), memory_.begin() + static_cast<ptrdiff_t>(offset),
                   memory_.begin() + static_cast<ptrdiff_t>(offset + n));
        offset += n;
        size -= n;
    }
    if (size == 0) return;
    // Then the file's bytes; the bytes not yet written are read where they are held.
    size_t at = offset - memory_.size();
    if (at < inFile_) {
        const size_t n = std::min(size, inFile_ - at);
        const size_t start = out.size();
        out.resize(start + n);
        size_t got = 0;
        // pread may return fewer bytes than asked for, so the loop goes on until the share is
        // complete. It takes an explicit position, so reading does not disturb where Spill writes.
        while (got < n) {
            const ssize_t r =
                ::pread(file_, out.data() + start + got, n - got, static_cast<off_t>(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        // A file that cannot be read gives no more of the page than it gave.
        if (got < n) {
            out.resize(start + got);
            return;
        }
        at += n;
        size -= n;
    }
    if (size == 0) return;
    // Position inside pending_, which begins where the written part of the file ends.
    const size_t held = at - inFile_;
    if (held < pending_.size())
        out.insert(out.end(), pending_.begin() + static_cast<ptrdiff_t>(held),
                   pending_.begin() +
                       static_cast<ptrdiff_t>(held + std::min(size, pending_.size() - held)));
}

// Assigning a fresh job drops the old pages and, through the move assignment of Bodies, closes the
// old temporary file. The layout is saved across it, so it may be set before the document starts.
void PclXlJob::StartDoc() {
    const PclXlLayout layout = layout_;
    *this = PclXlJob{};
    layout_ = layout;
}

void PclXlJob::BeginPage(const DEVMODEW* devmode, ULONG dpi, SIZEL pixels) {
    // A page left open is finished rather than lost: what was drawn on it becomes a page of its
    // own.
    if (pageOpen_) EndPage();
    // A resolution of 0 would divide by zero below. Session states one resolution for the whole
    // job, the one left here by the last page.
    dpi_ = dpi ? dpi : 600;
    page_.clear();
    current_ = Page{};
    current_.landscape = devmode && devmode->dmOrientation == DMORIENT_LANDSCAPE;
    current_.media = devmode ? PclXlMediaSize(devmode->dmPaperSize) : -1;
    if (current_.media < 0) {
        // The sheet in tenths of a millimetre, portrait: the DEVMODE's own
        // size when it gives one, else the device's page.
        LONG width = 0, length = 0;
        if (devmode && devmode->dmPaperWidth > 0 && devmode->dmPaperLength > 0) {
            width = devmode->dmPaperWidth;
            length = devmode->dmPaperLength;
        } else {
            // Pixels are converted at 254 tenths of a millimetre per inch: 4960 x 7016 at 600 dpi
            // gives 2100 x 2970. The device's page is already turned for landscape, so 7016 x 4960
            // has to be swapped back to the portrait size the stream expects.
            width = static_cast<LONG>(std::lround(pixels.cx * 254.0 / dpi_));
            length = static_cast<LONG>(std::lround(pixels.cy * 254.0 / dpi_));
            if (current_.landscape) std::swap(width, length);
        }
        // The size is written as two unsigned 16-bit values, and a zero size would describe no
        // sheet.
        current_.customWidth = std::clamp<LONG>(width, 1, 65535);
        current_.customLength = std::clamp<LONG>(length, 1, 65535);
    }
    if (devmode) {
        // -1 here makes WriteHead leave the media source out.
        current_.source = PclXlMediaSource(devmode->dmDefaultSource);
        current_.duplex =
            devmode->dmDuplex == DMDUP_VERTICAL || devmode->dmDuplex == DMDUP_HORIZONTAL;
        // A copy count of 0 or less counts as one copy.
        current_.copies = std::clamp<int>(devmode->dmCopies, 1, 9999);
    }
    current_.pixels = pixels;
    Out o(page_);
    // The page's bytes begin with their own colour space because WriteSide sets none when it
    // copies a page as drawn.
    o.Ubyte(2, aColorSpace);  // eRGB
    o.Byte(kSetColorSpace);
    pageOpen_ = true;
}

// Writes the operands of BeginPage and then the operator. The orientation is a parameter rather
// than taken from the page, since several pages on a side may need the sheet turned. A page
// without a named size sends its custom size with the unit.
void PclXlJob::WriteHead(std::vector<BYTE>& out, const Page& page, bool landscape) const {
    Out o(out);
    o.Ubyte(landscape ? 1 : 0, aOrientation);  // eLandscapeOrientation / ePortraitOrientation
    if (page.media >= 0) {
        o.Ubyte(static_cast<BYTE>(page.media), aMediaSize);
    } else {
        o.Uint16Xy(static_cast<uint32_t>(page.customWidth),
                   static_cast<uint32_t>(page.customLength), aCustomMediaSize);
        o.Ubyte(2, aCustomMediaSizeUnits);  // eTenthsOfAMillimeter
    }
    if (page.source >= 0) o.Ubyte(static_cast<BYTE>(page.source), aMediaSource);
    o.Byte(kBeginPage);
}

// Tiles along one edge of the poster, not in all: 3 means 9 sides for a page. Values outside 2 to
// 4 give 1, which the callers read as no poster.
int PclXlJob::PosterTiles() const {
    return layout_.poster >= 2 && layout_.poster <= 4 ? layout_.poster : 1;
}

// Works out which pages go on which side, in output order, as indexes into pages_ with -1 for an
// empty cell. A poster takes precedence over a booklet, and a booklet over pages per sheet.
// Session makes the same choice for the grid, so the two must be changed together.
std::vector<PclXlJob::Side> PclXlJob::Sides() const {
    const int count = static_cast<int>(pages_.size());
    std::vector<Side> sides;
    if (count == 0) return sides;
    const int tiles = PosterTiles();
    const bool booklet = layout_.booklet && tiles == 1;
    const int perSheet = tiles > 1                  ? 1
                         : booklet                  ? 2
                         : GridOf(layout_.perSheet) ? layout_.perSheet
                                                    : 1;
    if (tiles > 1) {
        for (int p = 0; p < count; ++p)
            for (int tile = 0; tile < tiles * tiles; ++tile) sides.push_back({{p}, tile});
    } else if (booklet) {
        // Sheets are nested, so the outermost carries the last and the first page. Five pages need
        // 2 sheets, or 8 places: the sides are (7, 0), (1, 6), (5, 2), (3, 4), and places 5, 6 and
        // 7 become -1 because no such page exists.
        const int sheets = (count + 3) / 4, last = 4 * sheets - 1;
        const auto page = [&](int i) { return i < count ? i : -1; };
        for (int k = 0; k < sheets; ++k) {
            sides.push_back({{page(last - 2 * k), page(2 * k)}});
            sides.push_back({{page(2 * k + 1), page(last - 1 - 2 * k)}});
        }
    } else {
        for (int first = 0; first < count; first += perSheet) {
            Side side;
            // The last side may list fewer pages than the grid has cells, and the remaining cells
            // stay empty.
            for (int i = first; i < first + perSheet && i < count; ++i) side.pages.push_back(i);
            sides.push_back(std::move(side));
        }
    }
    // Sides two a sheet on a 2-sided job: a copy, and the reverse order,
    // go by whole sheets.
    const bool twoSided = booklet || pages_.front().duplex;
    // Adds an empty back to an odd last sheet, without which the next copy would begin on that
    // back and a reversed job would pair the wrong sides. A plain forward job of one copy needs no
    // such filler.
    if (twoSided && sides.size() % 2 == 1 &&
        (layout_.reverse || (layout_.repeatCopies && pages_.front().copies > 1)))
        sides.push_back({std::vector<int>(static_cast<size_t>(perSheet), -1)});
    if (layout_.reverse) {
        // Reverses whole sheets but keeps front before back. Sides A, B, C with an added blank
        // become C, blank, A, B; on a 1-sided job A, B, C become C, B, A.
        const size_t step = twoSided ? 2 : 1;
        std::vector<Side> reversed;
        for (size_t sheet = sides.size(); sheet >= step; sheet -= step)
            for (size_t i = sheet - step; i < sheet; ++i) reversed.push_back(sides[i]);
        sides = std::move(reversed);
    }
    return sides;
}

// How often Session repeats the whole set of sides, which gives collated copies. The first page's
// count speaks for the job.
int PclXlJob::Copies() const {
    return layout_.repeatCopies && !pages_.empty() ? std::max(1, pages_.front().copies) : 1;
}

// Writes one sheet of a poster: the whole page enlarged, shifted so that the wanted part falls on
// the sheet. The rest lies outside the sheet.
void PclXlJob::WriteTile(std::vector<BYTE>& out, const Page& page, int tile) const {
    const int tiles = PosterTiles();
    // Tiles are numbered row by row: with 3 tiles along an edge, tile 5 is column 2, row 1.
    const LONG column = tile % tiles, row = tile / tiles;
    Out o(out);
    WriteHead(out, page, page.landscape);
    o.Ubyte(2, aColorSpace);  // eRGB
    o.Byte(kSetColorSpace);
    o.Byte(kPushGS);
    // The page moved up and left by the tiles before this one, in steps a
    // 16-bit origin holds (origins add up until the scale changes).
    int64_t x = -column * int64_t{std::clamp<LONG>(page.pixels.cx, 1, 65535)},
            y = -row * int64_t{std::clamp<LONG>(page.pixels.cy, 1, 65535)};
    // A page 20000 pixels wide in column 2 needs -40000, which goes out as -32768 and then -7232.
    // The body runs at least once, so the first tile gets an origin of 0, 0.
    do {
        const int64_t dx = std::max<int64_t>(x, -32768), dy = std::max<int64_t>(y, -32768);
        o.Sint16Xy(static_cast<LONG>(dx), static_cast<LONG>(dy), aPageOrigin);
        o.Byte(kSetPageOrigin);
        x -= dx;
        y -= dy;
    } while (x != 0 || y != 0);
    // The scale must follow the origin. The shift is counted in unscaled sheet pixels, and set the
    // other way round it would be enlarged too.
    o.Real32Xy(static_cast<float>(tiles), static_cast<float>(tiles), aPageScale);
    o.Byte(kSetPageScale);
    bodies_.CopyTo(page.offset, page.size, out);
    o.Byte(kPopGS);
    o.Byte(kEndPage);
}

// Writes one complete page of the output stream, from BeginPage to EndPage, for a poster tile, a
// single page or a grid of pages.
void PclXlJob::WriteSide(std::vector<BYTE>& out, const Side& side, int perSheet) const {
    if (side.tile >= 0 && !side.pages.empty() && side.pages.front() >= 0) {
        WriteTile(out, pages_[static_cast<size_t>(side.pages.front())], side.tile);
        return;
    }
    int first = -1;
    for (const int p : side.pages)
        if (p >= 0) {
            first = p;
            break;
        }
    // The first real page on the side decides the sheet's size, source and orientation. A side
    // with only empty cells borrows them from page 0, so pages_ must not be empty here.
    const Page& sheet = pages_[static_cast<size_t>(first >= 0 ? first : 0)];
    Out o(out);
    const Grid* grid = GridOf(perSheet);
    if (!grid) {
        // A page as drawn.
        WriteHead(out, sheet, sheet.landscape);
        // An empty side still gets its begin and end, which is what feeds the blank back of a
        // sheet.
        if (first >= 0) bodies_.CopyTo(sheet.offset, sheet.size, out);
        o.Byte(kEndPage);
        return;
    }
    // Two and six pages: the sheet is read turned a quarter against them.
    const bool readLandscape = sheet.landscape != (grid->along != grid->across);
    // At least 1, because these sizes lead to divisions further down.
    const double pageWidth = std::max<LONG>(1, sheet.pixels.cx),
                 pageHeight = std::max<LONG>(1, sheet.pixels.cy);
    const bool turned = readLandscape != sheet.landscape;
    // Two portrait pages of 4960 x 7016 turn the sheet, which is then 7016 wide and 4960 high with
    // 2 columns and 1 row, so a cell is 3508 x 4960.
    const double width = turned ? pageHeight : pageWidth, height = turned ? pageWidth : pageHeight;
    const bool wide = width >= height;
    const int columns = wide ? grid->along : grid->across, rows = wide ? grid->across : grid->along;
    const double cellWidth = width / columns, cellHeight = height / rows;
    WriteHead(out, sheet, readLandscape);
    o.Ubyte(2, aColorSpace);  // eRGB
    o.Byte(kSetColorSpace);
    for (size_t cell = 0; cell < side.pages.size(); ++cell) {
        const int p = side.pages[cell];
        // The cell's position is still used up, so the pages after a blank keep their places.
        if (p < 0) continue;
        const Page& page = pages_[static_cast<size_t>(p)];
        const int i = static_cast<int>(cell);
        // Left to right, then down, unless the layout names one of the other orders; an unknown
        // name keeps this one. In a grid of 3 columns and 2 rows, cell 4 is column 1, row 1 here
        // and with LeftThenDown, but column 2, row 0 with DownThenRight and column 0, row 0 with
        // DownThenLeft.
        int column = i % columns, row = i / columns;
        if (layout_.order == "LeftThenDown") {
            column = columns - 1 - i % columns;
        } else if (layout_.order == "DownThenRight") {
            row = i % rows;
            column = i / rows;
        } else if (layout_.order == "DownThenLeft") {
            row = i % rows;
            column = columns - 1 - i / rows;
        }
        const double w = std::max<LONG>(1, page.pixels.cx), h = std::max<LONG>(1, page.pixels.cy);
        // One factor for both directions keeps the proportions. A 4960 x 7016 page in a 3508 x
        // 4960 cell is limited by its height to about 0.707, and the width left over is shared
        // between left and right. The page's own size is used, so pages of different sizes each
        // fit their cell.
        const double scale = std::min(cellWidth / w, cellHeight / h);
        const double x = column * cellWidth + (cellWidth - w * scale) / 2;
        const double y = row * cellHeight + (cellHeight - h * scale) / 2;
        // The saved state is restored after the page. Without the pair, the next cell's origin and
        // scale would build on this one's.
        o.Byte(kPushGS);
        o.Sint16Xy(static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y)),
                   aPageOrigin);
        o.Byte(kSetPageOrigin);
        o.Real32Xy(static_cast<float>(scale), static_cast<float>(scale), aPageScale);
        o.Byte(kSetPageScale);
        bodies_.CopyTo(page.offset, page.size, out);
        o.Byte(kPopGS);
    }
    o.Byte(kEndPage);
}

// Follows the paper offset the plug-in sets for its own drawing. The drawing methods add origin_
// to their points, so the offset must not outlast the bracket, and a bracket escape returns it to
// zero whatever its input is. Other escapes, and an offset that is not exactly 8 bytes, change
// nothing.
void PclXlJob::Escape(ULONG escape, const BYTE* input, size_t size) {
    if (escape == kEscapePaperOffset && input && size == 8) {
        int32_t xy[2];
        // Copied rather than cast, since the input need not be aligned for 32-bit values.
        std::memcpy(xy, input, 8);
        origin_ = {xy[0], xy[1]};
    } else if (escape == kEscapeDrawingBracket || escape == kEscapeHeaderBracket) {
        origin_ = {0, 0};
    }
}

// Moves the open page into the store and records where it lies. Without an open page it only
// resets the offset, so an extra call adds no page.
void PclXlJob::EndPage() {
    origin_ = {0, 0};
    if (!pageOpen_) return;
    // Must be read before Append, which moves the end of the store.
    current_.offset = bodies_.Size();
    current_.size = page_.size();
    bodies_.Append(page_);
    pages_.push_back(current_);
    page_.clear();
    pageOpen_ = false;
}

// Writes fill mode, pen and brush, then the outline, then the operator that paints it. The outline
// is collected in a buffer of its own first, so a path that turns out to have no points leaves the
// page untouched. A null fill or pen means that part is not painted; with both null nothing is
// written.
void PclXlJob::Path(PATHOBJ* path, BRUSHOBJ* fill, bool winding, BRUSHOBJ* pen, LONG penWidth) {
    if (!pageOpen_ || !path || (!fill && !pen)) return;
    std::vector<BYTE> body;
    Out o(body, origin_);
    o.Byte(kNewPath);
    size_t points = 0;
    if (path->fl & PO_ELLIPSE) {
        // The ellipse inside the path's bounds, as four Bezier curves.
        RECTFX box{};
        PATHOBJ_vGetBounds(path, &box);
        const double l = box.xLeft / 16.0, t = box.yTop / 16.0, r = box.xRight / 16.0,
                     b = box.yBottom / 16.0;
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
        // Share of the radius at which the control points lie from the centre lines for a quarter
        // ellipse: with a radius of 100 pixels, about 55. The curves run from the right edge over
        // the top, left and bottom back to the right, each starting where the one before ended.
        constexpr double k = 0.5522847498;
        const auto at = [](double v) { return static_cast<LONG>(std::lround(v)); };
        o.Sint16Xy(at(r), at(cy), aPoint);
        o.Byte(kSetCursor);
        const double curves[4][6] = {
            {r, cy - k * ry, cx + k * rx, t, cx, t},
            {cx - k * rx, t, l, cy - k * ry, l, cy},
            {l, cy + k * ry, cx - k * rx, b, cx, b},
            {cx + k * rx, b, r, cy + k * ry, r, cy},
        };
        for (const auto& c : curves) {
            o.Sint16Xy(at(c[0]), at(c[1]), aControlPoint1);
            o.Sint16Xy(at(c[2]), at(c[3]), aControlPoint2);
            o.Sint16Xy(at(c[4]), at(c[5]), aEndPoint);
            o.Byte(kBezierPath);
        }
        o.Byte(kCloseSubPath);
        // One start point and three points for each of the four curves, which also gets the
        // ellipse past the test for an empty path.
        points = 13;
    } else {
        PATHOBJ_vEnumStart(path);
        PATHDATA data{};
        BOOL more = TRUE;
        while (more) {
            // The batch returned together with FALSE is the last one and still holds points, so it
            // is handled before the loop ends.
            more = PATHOBJ_bEnum(path, &data);
            ULONG i = 0;
            // The first point of a subpath only places the cursor. A batch without this flag
            // carries on from the last point written.
            if ((data.flags & PD_BEGINSUBPATH) && data.count > 0) {
                o.Sint16Xy(Pixel(data.pptfx[0].x), Pixel(data.pptfx[0].y), aPoint);
                o.Byte(kSetCursor);
                i = 1;
                ++points;
            }
            if (data.flags & PD_BEZIERS) {
                // A curve takes three points, its start being the current position. With 7 points
                // and the first used as the start, this writes two curves.
                for (; i + 2 < data.count; i += 3) {
                    o.Sint16Xy(Pixel(data.pptfx[i].x), Pixel(data.pptfx[i].y), aControlPoint1);
                    o.Sint16Xy(Pixel(data.pptfx[i + 1].x), Pixel(data.pptfx[i + 1].y),
                               aControlPoint2);
                    o.Sint16Xy(Pixel(data.pptfx[i + 2].x), Pixel(data.pptfx[i + 2].y), aEndPoint);
                    o.Byte(kBezierPath);
                    points += 3;
                }
            } else {
                for (; i < data.count; ++i) {
                    o.Sint16Xy(Pixel(data.pptfx[i].x), Pixel(data.pptfx[i].y), aEndPoint);
                    o.Byte(kLinePath);
                    ++points;
                }
            }
            if ((data.flags & PD_ENDSUBPATH) && (data.flags & PD_CLOSEFIGURE))
                o.Byte(kCloseSubPath);
            // An empty batch ends the loop even if more is announced, which rules out an endless
            // loop.
            if (data.count == 0) break;
        }
    }
    if (points == 0) return;
    Out p(page_);
    p.Ubyte(winding ? 0 : 1, aFillMode);  // eNonZeroWinding / eEvenOdd
    p.Byte(kSetFillMode);
    if (pen) {
        // The pen width is an unsigned 16-bit operand, and a thinner pen is drawn one pixel wide.
        p.Uint16(static_cast<uint32_t>(std::clamp<LONG>(penWidth, 1, 65535)), aPenWidth);
        p.Byte(kSetPenWidth);
        p.Rgb(BrushColour(pen), kSetPenSource);
    } else {
        p.Null(aNullPen, kSetPenSource);
    }
    if (fill)
        p.Rgb(BrushColour(fill), kSetBrushSource);
    else
        p.Null(aNullBrush, kSetBrushSource);
    page_.insert(page_.end(), body.begin(), body.end());
    p.Byte(kPaintPath);
}

// Builds a temporary path and hands it to Path, which applies the offset and the brush. Pixels are
// multiplied by 16 to become FIX values, and closing the figure supplies the fourth edge. The path
// is read completely within the call and can be deleted straight after.
void PclXlJob::Rectangle(const RECTL& r, BRUSHOBJ* fill) {
    if (!pageOpen_ || !fill) return;
    PATHOBJ* path = EngCreatePath();
    POINTFIX corners[3] = {
        {r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16}, {r.left * 16, r.bottom * 16}};
    PATHOBJ_bMoveTo(path, POINTFIX{r.left * 16, r.top * 16});
    PATHOBJ_bPolyLineTo(path, corners, 3);
    PATHOBJ_bCloseFigure(path);
    Path(path, fill, false, nullptr, 0);
    EngDeletePath(path);
}

// Writes a string as one text operation: the first glyph's position, the character codes, and the
// distances between glyphs. The engine's glyph positions therefore hold even though the text is
// set in Courier whatever font is asked for.
void PclXlJob::Text(STROBJ* string, FONTOBJ* font, BRUSHOBJ* ink) {
    if (!pageOpen_ || !string || string->cGlyphs == 0 || !ink) return;
    std::vector<POINTL> at;
    std::vector<BYTE> codes;
    STROBJ_vEnumStart(string);
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    BOOL more = TRUE;
    while (more && at.size() < 32767) {
        more = STROBJ_bEnum(string, &count, &glyphs);
        for (ULONG i = 0; i < count && glyphs; ++i) {
            const HGLYPH code = glyphs[i].hg;
            at.push_back(glyphs[i].ptl);
            // The glyph handle itself serves as the character code. Values below 0x20 or above
            // 0xFF do not fit the single-byte text and become '?'.
            codes.push_back(code >= 0x20 && code < 0x100 ? static_cast<BYTE>(code) : BYTE{'?'});
        }
        if (count == 0) break;
    }
    if (codes.empty()) return;
    // The em from the font's transform, and the line's angle.
    LONG em = 12;
    // These defaults, 12 pixels and upright, stay in force without a font or a transform.
    double angle = 0;
    if (XFORMOBJ* xform = font ? FONTOBJ_pxoGetXform(font) : nullptr) {
        XFORML m{};
        XFORMOBJ_iGetXform(xform, &m);
        const IFIMETRICS* ifi = FONTOBJ_pifi(font);
        const double units = ifi && ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 2048;
        // Length of the transformed baseline direction, so rotation does not change the size. A
        // scale of 0.05 with 2048 units per em gives 102 pixels.
        const double scale = std::hypot(m.eM11, m.eM12);
        if (scale > 0) em = std::max<LONG>(1, static_cast<LONG>(std::lround(scale * units)));
        // Device y grows downwards while the angle counts counter-clockwise, hence the minus: a
        // baseline that points straight up has eM11 0 and a negative eM12 and gives 90.
        angle = std::atan2(-m.eM12, m.eM11) * 180.0 / 3.14159265358979323846;
    }
    Out o(page_, origin_);
    o.Rgb(BrushColour(ink), kSetBrushSource);
    o.Null(aNullPen, kSetPenSource);
    o.Byte(kSint16);
    o.U16(static_cast<uint32_t>(Out::Clamp16(static_cast<LONG>(std::lround(angle)))) & 0xFFFF);
    o.Attr(aCharAngle);
    o.Byte(kSetCharAngle);
    // The name is padded with blanks to 16 characters.
    o.UbyteArray({'C', 'o', 'u', 'r', 'i', 'e', 'r', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
                 aFontName);
    o.Real32(static_cast<float>(em), aCharSize);
    o.Uint16(629, aSymbolSet);  // 19U, Windows Latin 1
    o.Byte(kSetFont);
    // The offset enters through this point alone. The distances below are differences and stay the
    // same wherever the line is placed.
    o.Sint16Xy(at[0].x, at[0].y, aPoint);
    o.Byte(kSetCursor);
    std::vector<LONG> dx, dy;
    // Glyphs at x 100, 160 and 215 give 60, 55 and 0. The closing 0 keeps both arrays as long as
    // the list of codes.
    for (size_t i = 0; i < at.size(); ++i) {
        const bool last = i + 1 == at.size();
        dx.push_back(last ? 0 : at[i + 1].x - at[i].x);
        dy.push_back(last ? 0 : at[i + 1].y - at[i].y);
    }
    o.UbyteArray(codes, aTextData);
    o.Sint16Array(dx, aXSpacingData);
    o.Sint16Array(dy, aYSpacingData);
    o.Byte(kText);
}

// Copies the wanted part of a bitmap into uncompressed 24-bit rows and lets the printer scale them
// to the target. Nothing is written for a bitmap without bits, an unknown pixel format or an empty
// source area.
void PclXlJob::Image(SURFOBJ* source, XLATEOBJ* xlate, const RECTL& target, const RECTL& from) {
    if (!pageOpen_ || !source || !source->pvScan0) return;
    const ULONG bits = BitsPerPixelOfFormat(source->iBitmapFormat);
    // The source area is cut to the bitmap, so the loops below read no pixel outside it.
    const LONG left = std::max<LONG>(0, from.left), top = std::max<LONG>(0, from.top);
    const LONG right = std::min<LONG>(source->sizlBitmap.cx, from.right);
    const LONG bottom = std::min<LONG>(source->sizlBitmap.cy, from.bottom);
    const LONG width = right - left, height = bottom - top;
    if (bits == 0 || width <= 0 || height <= 0 || width > 65535 || height > 65535) return;
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and occupy 16. The padding
    // stays zero from the vector's initial fill.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // Refuses more than 256 MiB of rows, which also keeps the size within the 32-bit length
    // written further down.
    if (stride * static_cast<size_t>(height) > (size_t{1} << 28)) return;
    std::vector<BYTE> rows(stride * static_cast<size_t>(height), 0);
    for (LONG y = 0; y < height; ++y) {
        // lDelta is negative for bitmaps stored bottom-up, so the row offset must be computed
        // signed.
        const BYTE* line = static_cast<const BYTE*>(source->pvScan0) +
                           (top + y) * static_cast<ptrdiff_t>(source->lDelta);
        for (LONG x = 0; x < width; ++x) {
            const LONG sx = left + x;
            ULONG pixel = 0;
            if (bits >= 8) {
                const size_t bytes = bits / 8;
                // Bytes are joined lowest first: 11 22 33 becomes 0x332211.
                for (size_t b = 0; b < bytes; ++b)
                    pixel |= static_cast<ULONG>(line[static_cast<size_t>(sx) * bytes + b])
                             << (8 * b);
            } else {
                // Below 8 bits the leftmost pixel sits in the highest bits. At 4 bits, pixel 3
                // starts at bit 12, which is byte 1 with a shift of 0, the lower half.
                const size_t bit = static_cast<size_t>(sx) * bits;
                pixel = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            }
            // The device's colour: blue in the low byte.
            const ULONG colour = xlate ? XLATEOBJ_iXlate(xlate, pixel) : pixel;
            BYTE* p = rows.data() + stride * static_cast<size_t>(y) + static_cast<size_t>(x) * 3;
            // The stream wants red first, while the colour has it in bits 16 to 23.
            p[0] = static_cast<BYTE>((colour >> 16) & 0xFF);
            p[1] = static_cast<BYTE>((colour >> 8) & 0xFF);
            p[2] = static_cast<BYTE>(colour & 0xFF);
        }
    }
    Out o(page_, origin_);
    // Edges given in swapped order still yield the upper left corner here and a positive size
    // below.
    o.Sint16Xy(std::min(target.left, target.right), std::min(target.top, target.bottom), aPoint);
    o.Byte(kSetCursor);
    o.Ubyte(0, aColorMapping);  // eDirectPixel
    o.Ubyte(2, aColorDepth);    // e8Bit
    o.Uint16(static_cast<uint32_t>(width), aSourceWidth);
    o.Uint16(static_cast<uint32_t>(height), aSourceHeight);
    o.Uint16Xy(
        static_cast<uint32_t>(std::clamp<LONG>(std::abs(target.right - target.left), 1, 65535)),
        static_cast<uint32_t>(std::clamp<LONG>(std::abs(target.bottom - target.top), 1, 65535)),
        aDestinationSize);
    o.Byte(kBeginImage);
    o.Uint16(0, aStartLine);
    o.Uint16(static_cast<uint32_t>(height), aBlockHeight);
    o.Ubyte(0, aCompressMode);  // eNoCompression
    o.Byte(kReadImage);
    o.Byte(kEmbedded);
    o.U32(static_cast<uint32_t>(rows.size()));
    page_.insert(page_.end(), rows.begin(), rows.end());
    o.Byte(kEndImage);
}

// Writes the complete PCL XL stream from header to end of session, without the universal exit,
// which is up to the caller. It can run only once all pages are recorded, since a booklet or a
// reversed job puts late pages first. The bytes given to `keep` are valid during that call only,
// as the buffer is reused.
void PclXlJob::Session(const Keep& keep) const {
    // Written out a piece at a time, so that a long job is never whole in memory.
    constexpr size_t kPiece = 64 * 1024;
    std::vector<BYTE> out;
    out.reserve(kPiece);
    out.insert(out.end(), kStreamHeader, kStreamHeader + sizeof kStreamHeader - 1);
    Out o(out);
    o.Uint16Xy(dpi_, dpi_, aUnitsPerMeasure);
    o.Ubyte(0, aMeasure);      // eInch
    o.Ubyte(0, aErrorReport);  // eNoReporting
    o.Byte(kBeginSession);
    const int perSheet = PosterTiles() > 1 ? 1 : layout_.booklet ? 2 : layout_.perSheet;
    const std::vector<Side> sides = Sides();
    for (int copy = Copies(); copy > 0; --copy)
        for (const Side& side : sides) {
            WriteSide(out, side, perSheet);
            // Tested after a whole side, so a piece can be larger than kPiece when a side is.
            // Memory use follows the largest side, not the length of the job.
            if (out.size() >= kPiece) {
                keep(out.data(), out.size());
                out.clear();
            }
        }
    o.Byte(kEndSession);
    keep(out.data(), out.size());
}

void PclXlJob::Filter(const BYTE* data, size_t size, std::vector<BYTE>& out) {
    Filter(data, size,
           [&out](const BYTE* bytes, size_t n) { out.insert(out.end(), bytes, bytes + n); });
}

// Takes the job's bytes in pieces cut at any place; line_, exitMatched_ and state_ carry an
// unfinished line or a partly matched exit over to the next call. PJL is handed to `keep` at once,
// page data is only counted in replaced_.
void PclXlJob::Filter(const BYTE* data, size_t size, const Keep& keep) {
    constexpr BYTE kEscape = static_cast<BYTE>(kExit[0]);
    size_t i = 0;
    while (i < size) {
        if (state_ == State::Pjl) {
            // Line by line, each kept as it stands, up to a line that enters PCL XL.
            const size_t from = i;
            while (i < size) {
                const auto* newline =
                    static_cast<const BYTE*>(std::memchr(data + i, '\n', size - i));
                const size_t end = newline ? static_cast<size_t>(newline - data) : size;
                if (line_.size() < kLongestLine)
                    line_.append(reinterpret_cast<const char*>(data + i),
                                 std::min(kLongestLine - line_.size(), end - i));
                // An unfinished line is passed on right away, while its start waits in line_ for
                // the rest.
                if (!newline) {
                    i = size;
                    break;
                }
                i = end + 1;
                // The position has already moved past the newline, so the line that enters PCL XL
                // is itself kept and the page data begins right after it.
                const bool enters = EntersPclXl(line_);
                line_.clear();
                if (enters) {
                    state_ = State::PageData;
                    entered_ = true;
                    exitMatched_ = 0;
                    break;
                }
            }
            keep(data + from, i - from);
            continue;
        }
        // The plug-in's page data: held back until the universal exit.
        if (exitMatched_ == 0) {
            // Outside a match only an escape is of interest, so everything before it is counted in
            // one step.
            const auto* escape = static_cast<const BYTE*>(std::memchr(data + i, kEscape, size - i));
            const size_t at = escape ? static_cast<size_t>(escape - data) : size;
            replaced_ += at - i;
            i = at;
            if (!escape) break;
        }
        const BYTE c = data[i++];
        if (c == static_cast<BYTE>(kExit[exitMatched_])) {
            if (++exitMatched_ == kExitLength) {
                // The last page has to be in the store before the session is written. The session
                // then precedes the exit, so the exit still ends the PCL XL part.
                if (pageOpen_) EndPage();
                Session(keep);
                keep(reinterpret_cast<const BYTE*>(kExit), kExitLength);
                state_ = State::Pjl;
                exitMatched_ = 0;
                line_ = std::string(kExit + 1, kExit + kExitLength);
            }
            continue;
        }
        // A partial exit was page data after all.
        replaced_ += exitMatched_ + (c == kEscape ? 0 : 1);
        // After escape, '%', '-' a second escape adds the 3 matched bytes to the count and starts
        // a new match at 1. Any other byte there is page data as well, giving 4, and the match
        // returns to 0.
        exitMatched_ = c == kEscape ? 1 : 0;
    }
}

void PclXlJob::Finish(std::vector<BYTE>& out) {
    Finish([&out](const BYTE* bytes, size_t n) { out.insert(out.end(), bytes, bytes + n); });
}

// Writes the session for a job that ended within its page data, with no exit added because none
// came. In the PJL state there is nothing left to write, and since the state returns to PJL, a
// second call does nothing.
void PclXlJob::Finish(const Keep& keep) {
    if (state_ != State::PageData) return;
    if (pageOpen_) EndPage();
    // The start of an exit that was never completed was page data, so it joins the count.
    replaced_ += exitMatched_;
    Session(keep);
    state_ = State::Pjl;
    exitMatched_ = 0;
}

}  // namespace qz::unidrv
