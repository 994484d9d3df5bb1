/*
 * Turns a spool file into readable text by splitting it into ticket, header, commands and trailer,
 * and replaying the commands through the stored-page player against a table of functions that
 * print their operands instead of drawing. ListSpool finds the boundaries, prints the text parts
 * and hands the rest to PlayJobCommands, which plays the stretches between device-only blocks and
 * reports the blocks' own lines in between. The printing functions reach the output through gOut
 * and number pages with gPage, so both must be set before playing, and only one listing can run at
 * a time. Separate checks tell whether bytes start like a spool file and whether a job has both
 * pages and its trailer.
 */
#include "tools/qzprint/spool_listing.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <type_traits>

#include "platform/base/text.h"
#include "render/encoder/encoder.h"
#include "render/encoder/player.h"
#include "render/encoder/rxlib.h"
#include "render/encoder/store.h"
#include "render/host/render_pdev.h"
#include "render/testing/null_render_core.h"

namespace qzprint {

namespace {

// The listing the library entries write into (the player runs on one thread).
std::string* gOut = nullptr;
// Kept outside the player because each range is played by a new encoder, while page numbers must
// run on across the ranges of one job. ListSpool resets it to 0.
int gPage = 0;

// Without a current listing the text is dropped, so a printing entry called outside ListSpool has
// no effect on output.
void Append(const std::string& text) {
    if (gOut) *gOut += text;
}

std::string Number(int64_t v) {
    return std::to_string(v);
}
// %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 300.0 gives "300" and
// 1234567.0 gives "1.23457e+06". Large or very precise operands are therefore shown rounded.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// One line: the entry's name without its "RX_" prefix, then its operands.
class Line {
  public:
    explicit Line(int entry) : text_("  " + std::string(kRxExportNames[entry] + 3)) {}
    // The line is written when the object goes out of scope, so an entry function just adds
    // operands and returns. Text that has to come before the line must go through Append while the
    // object is still alive, as StartPage does with its page heading.
    ~Line() { Append(text_ + "\n"); }
    // A copy would write the same line a second time from its own destructor.
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    template <typename T>
    void Arg(T value) {
        // The casts choose between the two Number overloads; a plain int would convert equally
        // well to either and be ambiguous. Widening to int64_t also makes byte operands print as
        // numbers rather than characters. What is neither floating nor integral is taken as a
        // pointer, and only its being null or not is shown.
        if constexpr (std::is_floating_point_v<T>)
            text_ += " " + Number(static_cast<double>(value));
        else if constexpr (std::is_integral_v<T>)
            text_ += " " + Number(static_cast<int64_t>(value));
        else
            text_ += value ? " [...]" : " null";
    }
    // Prints at most 64 values, then " ..." if the count is larger. A null pointer or a count of
    // zero or less reads nothing and leaves empty brackets, so callers can pass operands on
    // unchecked, but a positive count must not exceed what the pointer really holds.
    template <typename T>
    void Array(const char* name, const T* values, int64_t count) {
        text_ += std::string(" ") + name + "[";
        for (int64_t i = 0; values && i < count && i < 64; ++i)
            text_ +=
                (i ? " " : "") +
                Number(
                    static_cast<std::conditional_t<std::is_floating_point_v<T>, double, int64_t>>(
                        values[i]));
        if (count > 64) text_ += " ...";
        text_ += "]";
    }
    void Text(const std::string& text) { text_ += " " + text; }

  private:
    std::string text_;
};

// An entry listed with its operands as they come.
template <int Entry, typename Fn>
struct Listed;
// Takes the operand types apart from the entry's function pointer type, so one template serves
// entries of differing signatures. The primary template has no body: a type that does not begin
// with RxHandle fails to compile instead of listing wrong operands.
template <int Entry, typename R, typename... A>
struct Listed<Entry, R (*)(RxHandle, A...)> {
    static R Call(RxHandle, A... args) {
        Line line(Entry);
        (line.Arg(args), ...);
        // A value-initialised result is zero for an arithmetic type, matching the 0 that the
        // handwritten entries return.
        return R{};
    }
};
template <int Entry, typename Fn>
void* ListedEntry() {
    // The cast to void* discards the signature, so the compiler cannot check it against the slot.
    // Fn must be the type the player uses to call that entry, or the operands are read wrongly.
    return reinterpret_cast<void*>(&Listed<Entry, Fn>::Call);
}

// Entries whose arrays are worth showing.
int32_t RectangleClip(RxHandle, int32_t count, const int32_t* first, const int32_t* second) {
    Line line(kRxSetRectangleClip);
    line.Arg(count);
    // Each rectangle contributes two integers to either array. The product is formed in 64 bits
    // because doubling a large int32_t count could overflow.
    line.Array("from", first, 2 * int64_t{count});
    line.Array("to", second, 2 * int64_t{count});
    return 0;
}
int32_t LineType(RxHandle, int32_t type, float offset, int32_t count, const float* dashes) {
    Line line(kRxSetLineType);
    line.Arg(type);
    line.Arg(offset);
    line.Array("dashes", dashes, count);
    return 0;
}
int32_t SolidColor(RxHandle, int32_t slot, int32_t kind, const uint8_t* colour) {
    Line line(kRxSetSolidColor);
    line.Arg(slot);
    line.Arg(kind);
    // The colour's length follows from its kind, as in ColourBytes: one byte for 3, three for 4.
    // Other kinds print "colour[]" without reading the pointer.
    line.Array("colour", colour, kind == 3 ? 1 : kind == 4 ? 3 : 0);
    return 0;
}
// The path entries for lines and for Bezier curves share this body and differ in the name printed.
// Points are pairs of floats, so a count of 3 lists six values.
template <int Entry>
int32_t Points(RxHandle, int32_t count, const void* points) {
    Line line(Entry);
    line.Arg(count);
    line.Array("points", static_cast<const float*>(points), 2 * int64_t{count});
    return 0;
}
// Shows the count alone; the points operand is left unread.
int32_t DrawLine(RxHandle, int32_t count, const void*) {
    Line line(kRxDrawLine);
    line.Arg(count);
    return 0;
}
int32_t Bezier(RxHandle, int32_t count, float x, float y, const float* points) {
    Line line(kRxDrawBezier);
    line.Arg(count);
    line.Arg(x);
    line.Arg(y);
    line.Array("points", points, 2 * int64_t{count});
    return 0;
}
// The trailing byte pointer is ignored because no length for it is passed that could bound a read.
int32_t DataFont(RxHandle, float x, float y, uint32_t value, const uint8_t*) {
    Line line(kRxDrawDataFont);
    line.Arg(x);
    line.Arg(y);
    line.Arg(value);
    return 0;
}
// The bytes of a colour of a kind: 3 a grey level, 4 red, green and blue.
int64_t ColourBytes(int32_t kind) {
    // Zero for an unknown kind makes Array print empty brackets instead of reading bytes whose
    // number is not known.
    return kind == 3 ? 1 : kind == 4 ? 3 : 0;
}
// A null origin is listed as "at[]", which keeps it distinct from an origin of 0 0.
void Origin(Line& line, const int32_t* origin) {
    line.Array("at", origin, origin ? 2 : 0);
}
int32_t HatchPattern(RxHandle, const int32_t* origin, int32_t slot, int32_t kind,
                     int32_t backgroundKind, int32_t hatch, const uint8_t* colour,
                     const uint8_t* background, int32_t backgroundMode, int32_t hatchLow) {
    Line line(kRxSetHatchPattern);
    Origin(line, origin);
    line.Arg(slot);
    line.Arg(kind);
    line.Arg(backgroundKind);
    line.Arg(hatch);
    // Foreground and background have kinds of their own, so either may be empty while the other is
    // shown.
    line.Array("colour", colour, ColourBytes(kind));
    line.Array("background", background, ColourBytes(backgroundKind));
    line.Arg(backgroundMode);
    line.Arg(hatchLow);
    return 0;
}
int32_t MaskPattern(RxHandle, const int32_t* origin, int32_t slot, int32_t kind,
                    int32_t backgroundKind, int32_t one, const uint8_t* colour,
                    const uint8_t* background, int32_t backgroundMode, int32_t width,
                    int32_t height, const uint8_t* mask) {
    Line line(kRxSetMaskPattern);
    Origin(line, origin);
    line.Arg(slot);
    line.Arg(kind);
    line.Arg(backgroundKind);
    line.Arg(one);
    line.Array("colour", colour, ColourBytes(kind));
    line.Array("background", background, ColourBytes(backgroundKind));
    line.Arg(backgroundMode);
    line.Arg(width);
    line.Arg(height);
    // Mask rows are rounded up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes, so a
    // height of 8 gives 16 bytes. A null mask or a size that is not positive gives 0, and the
    // 64-bit arithmetic keeps large sizes from overflowing.
    line.Array("mask", mask,
               mask && width > 0 && height > 0 ? (int64_t{width} + 7) / 8 * height : 0);
    return 0;
}
int32_t RasterPattern(RxHandle, const int32_t* origin, int32_t slot, int32_t kind, int32_t bits,
                      int32_t width, int32_t height, int32_t flag, uint16_t length,
                      const uint8_t* data) {
    Line line(kRxSetRasterPattern);
    Origin(line, origin);
    line.Arg(slot);
    line.Arg(kind);
    line.Arg(bits);
    line.Arg(width);
    line.Arg(height);
    line.Arg(flag);
    line.Arg(length);
    // The 16-bit length operand bounds the read, whatever width, height and bits say.
    line.Array("data", data, length);
    return 0;
}
int32_t DrawImage(RxHandle, const float* placement, int32_t width, int32_t height,
                  int32_t prefixFlag, int32_t prefixKind, uint32_t prefixLength, int32_t tailFlag,
                  int32_t colourFormat, int32_t paletteKind, int32_t paletteEntries,
                  int32_t paletteLength, const uint8_t* palette, int32_t tailByte1,
                  int32_t tailByte2, int32_t compression, uint32_t dataLength,
                  const uint8_t* prefix, const uint8_t* data, int32_t zero) {
    Line line(kRxDrawImage);
    line.Array("placement", placement, placement ? 6 : 0);
    // The braced list needs a single element type; int64_t holds both the signed operands and the
    // unsigned lengths without changing their values.
    for (const int64_t v :
         {int64_t{width}, int64_t{height}, int64_t{prefixFlag}, int64_t{prefixKind},
          int64_t{prefixLength}, int64_t{tailFlag}, int64_t{colourFormat}, int64_t{paletteKind},
          int64_t{paletteEntries}, int64_t{paletteLength}})
        line.Arg(v);
    line.Array("palette", palette, paletteLength);
    for (const int64_t v :
         {int64_t{tailByte1}, int64_t{tailByte2}, int64_t{compression}, int64_t{dataLength}})
        line.Arg(v);
    // The prefix bytes are shown as present or null; their length is already among the numbers
    // above.
    line.Arg(prefix);
    line.Array("data", data, dataLength);
    line.Arg(zero);
    return 0;
}
int32_t StartPage(RxHandle, const void*, const void*, const void*) {
    // The heading goes out at once, while the entry's line waits for its destructor, so "Page 1"
    // stands above the start-page command.
    Append("Page " + std::to_string(++gPage) + "\n");
    Line line(kRxStartPage);
    return 0;
}
// The colour record goes with every page start; it is not a command.
int32_t ColourParameter(RxHandle, const void*) {
    return 0;
}

// The table is built on the first call and lives until the program ends, so the pointer handed out
// stays valid. Slots cast by hand lose their type: a function here must keep the exact parameter
// list of the entry it replaces.
RX_ENTRY_TABLE* ListingEntries() {
    static RX_ENTRY_TABLE table = [] {
        RX_ENTRY_TABLE t;
        t.entries[kRxSetAxis] = ListedEntry<kRxSetAxis, RX_Float6Fn>();
        t.entries[kRxInitClip] = ListedEntry<kRxInitClip, RX_HandleFn>();
        t.entries[kRxSetRectangleClip] = reinterpret_cast<void*>(&RectangleClip);
        t.entries[kRxClipPath] = ListedEntry<kRxClipPath, RX_IntFn>();
        t.entries[kRxSetLineWidth] = ListedEntry<kRxSetLineWidth, RX_FloatFn>();
        t.entries[kRxSetMiterLimit] = ListedEntry<kRxSetMiterLimit, RX_FloatFn>();
        t.entries[kRxSetLineCap] = ListedEntry<kRxSetLineCap, RX_ByteFn>();
        t.entries[kRxSetLineJoin] = ListedEntry<kRxSetLineJoin, RX_ByteFn>();
        t.entries[kRxAdjustStroke] = ListedEntry<kRxAdjustStroke, RX_ByteFn>();
        t.entries[kRxSetFillMode] = ListedEntry<kRxSetFillMode, RX_ByteFn>();
        t.entries[kRxSetDrawMode] = ListedEntry<kRxSetDrawMode, RX_ByteFn>();
        t.entries[kRxSetLineType] = reinterpret_cast<void*>(&LineType);
        t.entries[kRxSetRopMode] = ListedEntry<kRxSetRopMode, RX_SetRopModeFn>();
        t.entries[kRxSetSolidColor] = reinterpret_cast<void*>(&SolidColor);
        t.entries[kRxSetHatchPattern] = reinterpret_cast<void*>(&HatchPattern);
        t.entries[kRxSetMaskPattern] = reinterpret_cast<void*>(&MaskPattern);
        t.entries[kRxSetRasterPattern] = reinterpret_cast<void*>(&RasterPattern);
        t.entries[kRxSetGraphicsMode] = ListedEntry<kRxSetGraphicsMode, RX_Int2Fn>();
        t.entries[kRxSetRasterSmoothingMode] = ListedEntry<kRxSetRasterSmoothingMode, RX_Int2Fn>();
        t.entries[kRxInitPath] = ListedEntry<kRxInitPath, RX_HandleFn>();
        t.entries[kRxClosePath] = ListedEntry<kRxClosePath, RX_HandleFn>();
        t.entries[kRxDrawPath] = ListedEntry<kRxDrawPath, RX_HandleFn>();
        t.entries[kRxMovePoint] = ListedEntry<kRxMovePoint, RX_Float2Fn>();
        t.entries[kRxAddRectanglePath] = ListedEntry<kRxAddRectanglePath, RX_Float2Fn>();
        t.entries[kRxAddLinePath] = reinterpret_cast<void*>(&Points<kRxAddLinePath>);
        t.entries[kRxAddBezierPath] = reinterpret_cast<void*>(&Points<kRxAddBezierPath>);
        t.entries[kRxDrawLine] = reinterpret_cast<void*>(&DrawLine);
        t.entries[kRxAddEllipseArcPath] = ListedEntry<kRxAddEllipseArcPath, RX_Float6Fn>();
        t.entries[kRxAddEllipseChordPath] = ListedEntry<kRxAddEllipseChordPath, RX_Float6Fn>();
        t.entries[kRxAddEllipsePiePath] = ListedEntry<kRxAddEllipsePiePath, RX_Float6Fn>();
        t.entries[kRxAddRoundRectanglePath] = ListedEntry<kRxAddRoundRectanglePath, RX_Float6Fn>();
        t.entries[kRxDrawEllipseArc] = ListedEntry<kRxDrawEllipseArc, RX_Float6Fn>();
        t.entries[kRxDrawEllipseChord] = ListedEntry<kRxDrawEllipseChord, RX_Float6Fn>();
        t.entries[kRxDrawEllipsePie] = ListedEntry<kRxDrawEllipsePie, RX_Float6Fn>();
        t.entries[kRxDrawRoundRectangle] = ListedEntry<kRxDrawRoundRectangle, RX_Float6Fn>();
        t.entries[kRxDrawCircleArc] = ListedEntry<kRxDrawCircleArc, RX_Float5Fn>();
        t.entries[kRxDrawCirclePie] = ListedEntry<kRxDrawCirclePie, RX_Float5Fn>();
        t.entries[kRxDrawBezier] = reinterpret_cast<void*>(&Bezier);
        t.entries[kRxDrawRectangle] = ListedEntry<kRxDrawRectangle, RX_DrawRectangleFn>();
        t.entries[kRxDrawDataFont] = reinterpret_cast<void*>(&DataFont);
        t.entries[kRxDrawImageMask] = ListedEntry<kRxDrawImageMask, RX_DrawImageMaskFn>();
        t.entries[kRxDrawImage] = reinterpret_cast<void*>(&DrawImage);
        t.entries[kRxStartJob] = ListedEntry<kRxStartJob, RX_IntFn>();
        t.entries[kRxEndJob] = ListedEntry<kRxEndJob, RX_HandleFn>();
        t.entries[kRxStartPage] = reinterpret_cast<void*>(&StartPage);
        t.entries[kRxEndPage] = ListedEntry<kRxEndPage, RX_IntFn>();
        t.entries[kRxShowPage] = ListedEntry<kRxShowPage, RX_HandleFn>();
        t.entries[kRxSetPatternResolution] = ListedEntry<kRxSetPatternResolution, RX_IntFn>();
        // The entry is filled although it prints nothing, so that the player has a function to
        // call for the colour record.
        t.entries[kRxSetColorParameter] = reinterpret_cast<void*>(&ColourParameter);
        return t;
    }();
    return &table;
}

// Text lines with the escape character shown as "<ESC>".
void AppendTextLines(std::string_view text, std::string& out) {
    // Splits at newlines; a final newline does not produce an extra empty line, and empty text
    // adds nothing. For example "@PJL EOJ\r\n" becomes the one line "  @PJL EOJ<CR>".
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = "  ";
        for (char c : text.substr(start, end - start)) {
            if (c == '\x1B')
                line += "<ESC>";
            else if (c == '\r')
                line += "<CR>";
            else
                line.push_back(c);
        }
        out += line + "\n";
        start = end + 1;
    }
}

// The XML job ticket a job with special pages starts with: its end, or 0.
size_t TicketEnd(const std::vector<uint8_t>& spool) {
    const std::string_view all(reinterpret_cast<const char*>(spool.data()), spool.size());
    // Searching backwards from position 0 can match there alone, so this is a starts-with test
    // that does not scan the file.
    if (all.rfind("<?xml", 0) != 0) return 0;
    const size_t close = all.find("</qjtf>");
    // The 7 is the length of "</qjtf>", which puts the end just past the closing tag. An unclosed
    // ticket gives 0, the same as no ticket.
    return close == std::string_view::npos ? 0 : close + 7;
}

// The job header: its lines up to the first that is neither a PJL line nor
// the universal exit (the job start command follows them).
size_t HeaderEnd(const std::vector<uint8_t>& spool, size_t from) {
    const std::string_view all(reinterpret_cast<const char*>(spool.data()), spool.size());
    size_t at = from;
    while (at < all.size()) {
        std::string_view rest = all.substr(at);
        // The universal exit is 9 bytes long and may stand directly before "@PJL" on the same
        // line. It is removed from the local view only, so an exit with no PJL after it stays
        // outside the header: the position returned is the one in front of it.
        if (rest.rfind("\x1B%-12345X", 0) == 0) rest.remove_prefix(9);
        if (rest.rfind("@PJL", 0) != 0) return at;
        const size_t newline = all.find('\n', at);
        // A last PJL line without a newline belongs to the header up to the end of the file.
        if (newline == std::string_view::npos) return all.size();
        at = newline + 1;
    }
    return at;
}

// The trailer: from the universal exit that follows the last job end.
size_t TrailerStart(const std::vector<uint8_t>& spool, size_t from) {
    const std::string_view all(reinterpret_cast<const char*>(spool.data()), spool.size());
    // Matching the job end command together with the exit avoids stopping at an exit found
    // elsewhere, and the search from the back takes the last such pair. Skipping 2 bytes leaves
    // "EB" in the range to be played. Without a match after the header, the trailer is empty and
    // the commands run to the end of the file.
    const size_t end = all.rfind("EB\x1B%-12345X");
    if (end == std::string_view::npos || end < from) return all.size();
    return end + 2;
}

// ---- blocks for the device alone ----------------------------------------------
//
// The render plug-in writes a fax cover sheet's texts as a block of commands
// the device reads directly: the clip, draw mode, raster operation and black
// colour (commands the player knows, played as usual), then per text item
// "DA" (the device font, u16), "Db" (its size: six floats), "Dd" (x and y,
// a byte 2, the character count and one advance width each, the text's
// length and bytes), all numbers big-endian; the block has its measured
// size (19 bytes, 4 per "DA", 26 per "Db", 15 and 5 per text byte per "Dd"),
// the bytes the texts did not take being zero. The device-name block is
// "Eg": the name's length and bytes, the six floats 1 0 0 1 0 0 and a zero
// byte. The stored-page player reads none of these ("DA" it reads with
// another layout), so the listing finds them by their fixed parts.

struct DirectBlock {
    size_t begin = 0, end = 0;  // the bytes the listing reads itself
    std::string lines;
};

constexpr uint8_t kTextPreamble[] = {'A', 'R', 'A', 'K', 2, 'A', 'L', 1, 0, 0,
                                     0,   13,  'A', 'M', 2, 4,   0,   0, 0};
constexpr uint8_t kNameTail[] = {0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F,
                                 0x80, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A cursor over part of the spool bytes that refers to them without owning them. The reading
// methods and Skip do no bounds check: callers must first ask Left for the full size they are
// about to read. Copying it gives an independent position over the same bytes, which is how
// ReadTextBlock looks ahead.
class BlockReader {
  public:
    BlockReader(const std::vector<uint8_t>& bytes, size_t at, size_t end)
        : bytes_(bytes), at_(at), end_(end) {}
    size_t At() const { return at_; }
    // The first comparison matters because Skip may move past the end, where the unsigned
    // subtraction would wrap round to a huge number.
    bool Left(size_t n) const { return at_ <= end_ && end_ - at_ >= n; }
    bool Op(char a, char b) const {
        return Left(2) && bytes_[at_] == static_cast<uint8_t>(a) &&
               bytes_[at_ + 1] == static_cast<uint8_t>(b);
    }
    void Skip(size_t n) { at_ += n; }
    uint16_t U16() {
        // The high byte comes first: 0x01 0x2C reads as 300.
        const uint16_t v = static_cast<uint16_t>(bytes_[at_] << 8 | bytes_[at_ + 1]);
        at_ += 2;
        return v;
    }
    float F32() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | bytes_[at_ + static_cast<size_t>(i)];
        at_ += 4;
        float v;
        // The bits are assembled by value and then copied, so the result does not depend on the
        // byte order of the machine running the listing.
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::string Text(size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = bytes_[at_ + i];
            // Quotes and backslashes get a backslash in front, and bytes outside printable ASCII
            // become hex, so 0xE9 is shown as \xE9. The quoted text therefore stays on one line
            // and its end is unambiguous.
            if (c == '"' || c == '\\') text.push_back('\\');
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                text += hex;
            } else {
                text.push_back(static_cast<char>(c));
            }
        }
        at_ += n;
        return "\"" + text + "\"";
    }

  private:
    const std::vector<uint8_t>& bytes_;
    size_t at_, end_;
};

// Advances the caller's reader by 4 bytes per float; the caller has already checked that they are
// there.
std::string Floats(BlockReader& r, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + Number(static_cast<double>(r.F32()));
    return text;
}

// The text commands from `at` (just after the preamble starting at
// `start`); false when there are none.
bool ReadTextBlock(const std::vector<uint8_t>& spool, size_t start, size_t at, size_t end,
                   DirectBlock& out) {
    BlockReader r(spool, at, end);
    // Tracks the size the block was given, beginning with the 19 preamble bytes, to know how far
    // zero padding may reach.
    size_t measured = sizeof kTextPreamble;
    std::string lines;
    for (;;) {
        if (r.Op('D', 'A') && r.Left(4)) {
            r.Skip(2);
            lines += "  DeviceFont " + std::to_string(r.U16()) + "\n";
            measured += 4;
        } else if (r.Op('D', 'b') && r.Left(26)) {
            r.Skip(2);
            lines += "  DeviceFontSize [" + Floats(r, 6) + "]\n";
            measured += 26;
        } else if (r.Op('D', 'd') && r.Left(13) && spool[r.At() + 10] == 2) {
            // The 13 bytes are the operator (2), x and y (8), the byte 2 and the character count
            // (2), which puts the byte 2 at offset 10. The variable parts are measured on a copy
            // first. If the widths or the text would run past the end, the loop stops with r still
            // in front of this command, and the items read so far are kept.
            BlockReader probe = r;
            probe.Skip(11);
            const size_t count = probe.U16();
            if (!probe.Left(4 * count + 2)) break;
            probe.Skip(4 * count);
            const size_t length = probe.U16();
            if (!probe.Left(length)) break;
            r.Skip(2);
            std::string line = "  DeviceText " + Floats(r, 2);
            // Steps over the byte 2 and the character count, which the probe has already read; the
            // later skip of 2 passes the text length likewise.
            r.Skip(3);
            line += " widths[" + Floats(r, static_cast<int>(count)) + "]";
            r.Skip(2);
            lines += line + " " + r.Text(length) + "\n";
            // The command really takes 15 + 4 * count + length bytes, which is less than this when
            // there are fewer characters than text bytes. With 10 bytes for 5 characters it takes
            // 45 of the 65 measured, leaving 20 zero bytes to skip after the texts.
            measured += 15 + 5 * length;
        } else {
            break;
        }
    }
    // A preamble with no text command behind it is ordinary drawing, which the player can read
    // itself.
    if (lines.empty()) return false;
    // The measured bytes the texts did not take are zero.
    BlockReader rest = r;
    while (rest.At() < start + measured && rest.Left(1) && spool[rest.At()] == 0) rest.Skip(1);
    // The block begins after the preamble, so those commands are still played and listed as usual;
    // start serves only to measure the padding.
    out.begin = at;
    out.end = rest.At();
    out.lines = lines;
    return true;
}

// Recognises the block by its operator at the front and its constant 25 bytes at the back. A name
// of 6 bytes makes a block of 2 + 2 + 6 + 25 = 35 bytes. The output is left untouched when the
// match fails.
bool ReadNameBlock(const std::vector<uint8_t>& spool, size_t at, size_t end, DirectBlock& out) {
    BlockReader r(spool, at, end);
    if (!r.Op('E', 'g') || !r.Left(4)) return false;
    r.Skip(2);
    const size_t length = r.U16();
    if (!r.Left(length + sizeof kNameTail) ||
        std::memcmp(spool.data() + r.At() + length, kNameTail, sizeof kNameTail) != 0)
        return false;
    out.begin = at;
    out.lines = "  DeviceName " + r.Text(length) + " [1 0 0 1 0 0]\n";
    // Text has moved the reader past the name by now, so the tail starts at the reader's position;
    // this line has to follow the one that builds the text.
    out.end = r.At() + sizeof kNameTail;
    return true;
}

// Tries each byte position, since the other commands are not parsed here and their lengths are
// unknown. After a match the scan resumes at the block's end, so the blocks come back in file
// order and do not overlap, which PlayJobCommands relies on.
std::vector<DirectBlock> FindDirectBlocks(const std::vector<uint8_t>& spool, size_t from,
                                          size_t to) {
    std::vector<DirectBlock> blocks;
    for (size_t at = from; at < to;) {
        DirectBlock block;
        const bool preamble =
            to - at > sizeof kTextPreamble &&
            std::memcmp(spool.data() + at, kTextPreamble, sizeof kTextPreamble) == 0;
        if ((preamble && ReadTextBlock(spool, at, at + sizeof kTextPreamble, to, block)) ||
            ReadNameBlock(spool, at, to, block)) {
            blocks.push_back(block);
            at = block.end;
        } else {
            ++at;
        }
    }
    return blocks;
}

}  // namespace

namespace {

// Plays the commands of bytes [from, to) of the spool file; the player's result.
int PlayRange(const std::vector<uint8_t>& spool, size_t from, size_t to, RX_ENTRY_TABLE* entries) {
    // Two adjacent name blocks, or a block right at the trailer, leave nothing to play between
    // them; that counts as success.
    if (from >= to) return 0;
    // The page the player reads lies in a temporary file of its own.
    qztest::NullRenderCore core("qzprint");
    PDL_ENCODER* encoder = CreateEncoder(&core, nullptr);
    RX_CONTEXT host;
    host.entries = entries;
    host.library = 1;
    host.colour.assign(kRxColourRecordSize, 0);
    encoder->host = &host;
    OpenEncoderOnHandle(encoder, reinterpret_cast<HANDLE>(1));
    // Stays -1 if a step of storing or opening the page fails, which keeps such a failure apart
    // from the results of the player.
    int played = -1;
    // The player reads from a stored page, so the bytes are first written as page 1 and that page
    // is then opened for replay. The short-circuit stops at the first step that fails, and the
    // read cursor is closed only if the replay was opened.
    if (BeginStoreSession(encoder, 1, 116, 4) == 0 && BeginPageStore(encoder, 1) == 0 &&
        AppendPageBytes(encoder, static_cast<uint32_t>(to - from), spool.data() + from) == 0 &&
        EndPageStore(encoder) == 0 && BeginPageReplay(encoder, 1) == 0) {
        std::vector<uint8_t> buffer(1 << 16);
        played = PlayStoredCommands(encoder, static_cast<uint32_t>(buffer.size()), buffer.data());
        CursorEndRead(&encoder->cursor);
    }
    // Runs on failure as well as success; the tables are released while the encoder still exists.
    ReleaseEncoderTables(encoder);
    DestroyEncoder(encoder);
    return played;
}

}  // namespace

// Looks at the opening bytes alone, so a match does not mean that the commands can be played. An
// empty file gives false.
bool LooksLikeSpool(const std::vector<uint8_t>& spool) {
    const std::string_view all(reinterpret_cast<const char*>(spool.data()), spool.size());
    for (const std::string_view start : {"<?xml", "\x1B%-12345X", "@PJL", "%!PS", ") HP-PCL XL"})
        if (all.rfind(start, 0) == 0) return true;
    return false;
}

// Returns an empty string when nothing is found missing, and also when there is no PJL header to
// judge by. Otherwise the result is a message fit to show.
std::string JobNotWhole(const std::vector<uint8_t>& spool) {
    const size_t ticketEnd = TicketEnd(spool);
    const size_t headerEnd = HeaderEnd(spool, ticketEnd);
    if (headerEnd == ticketEnd) return {};  // no PJL job header
    const std::string_view all(reinterpret_cast<const char*>(spool.data()), spool.size());
    // The job's end: the last "@PJL EOJ" line, after the header.
    size_t eoj = std::string_view::npos;
    for (size_t at = all.find("@PJL EOJ", headerEnd); at != std::string_view::npos;
         at = all.find("@PJL EOJ", at + 1))
        eoj = at;
    // This test comes before the one for the missing trailer: a file that ends with its header has
    // no "@PJL EOJ" after it either, and would otherwise be reported as cut short.
    const std::string_view body = all.substr(headerEnd);
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return "the job holds its header only: no page follows it";
    if (eoj == std::string_view::npos)
        return "the job is cut short: it does not end with its trailer (\"@PJL EOJ\")";
    // Between the header and the trailer's universal exit before "@PJL EOJ".
    size_t bodyEnd = all.rfind("\x1B%-12345X", eoj);
    // If no exit lies between the header and the last "@PJL EOJ", the body is taken to run up to
    // that line itself.
    if (bodyEnd == std::string_view::npos || bodyEnd < headerEnd) bodyEnd = eoj;
    if (all.substr(headerEnd, bodyEnd - headerEnd).find_first_not_of(" \t\r\n") ==
        std::string_view::npos)
        return "the job holds its header and trailer only: no page";
    return {};
}

// Alternates between playing a stretch and reporting the block that follows it, so the output
// keeps the order of the file. The first stretch that fails ends the job, and later blocks are not
// reported. Both error and direct may be empty; error is written only on failure.
bool PlayJobCommands(const std::vector<uint8_t>& spool, RX_ENTRY_TABLE* entries, std::string* error,
                     const std::function<void(const std::string& lines)>& direct) {
    const size_t headerEnd = HeaderEnd(spool, TicketEnd(spool));
    const size_t trailerStart = TrailerStart(spool, headerEnd);
    size_t from = headerEnd;
    int played = 0;
    for (const DirectBlock& block : FindDirectBlocks(spool, headerEnd, trailerStart)) {
        played = PlayRange(spool, from, block.begin, entries);
        if (played != 0) break;
        if (direct) direct(block.lines);
        from = block.end;
    }
    // Plays what follows the last block, or the entire command range when there are no blocks.
    if (played == 0) played = PlayRange(spool, from, trailerStart, entries);
    if (played != 0 && error)
        *error = played == -3 ? "an unknown or cut-off command" : "the commands cannot be read";
    return played == 0;
}

// A job that fails part way still gives a listing: the lines up to the failure, then the trailer,
// with the reason in error.
std::string ListSpool(const std::vector<uint8_t>& spool, std::string* error) {
    std::string out;
    const size_t ticketEnd = TicketEnd(spool);
    const size_t headerEnd = HeaderEnd(spool, ticketEnd);
    const size_t trailerStart = TrailerStart(spool, headerEnd);
    const char* bytes = reinterpret_cast<const char*>(spool.data());
    if (ticketEnd != 0) {
        out += "Job ticket\n";
        AppendTextLines(std::string_view(bytes, ticketEnd), out);
    }
    out += "Job header\n";
    AppendTextLines(std::string_view(bytes + ticketEnd, headerEnd - ticketEnd), out);
    out += "Job\n";

    // From here the entries append straight to the local string, so the header text must already
    // be in it.
    gOut = &out;
    gPage = 0;
    PlayJobCommands(spool, ListingEntries(), error,
                    [](const std::string& lines) { Append(lines); });
    // The string is local to this function, so the pointer must be cleared before returning.
    gOut = nullptr;

    out += "Job trailer\n";
    // With no trailer found, the start equals the file size and the heading stands alone.
    AppendTextLines(std::string_view(reinterpret_cast<const char*>(spool.data()) + trailerStart,
                                     spool.size() - trailerStart),
                    out);
    return out;
}

}  // namespace qzprint
