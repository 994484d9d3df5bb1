/*
 * Turns the raw font records of a device database into what the renderer works with:
 * self-contained device font records, font names, glyph sets and character widths. Loading walks
 * the font records, names each one, and builds a full record just for those the device-font table
 * also lists; the results hang off the device's font state and are released together. Database
 * bytes are read through a bounded reader, so a damaged offset or count yields zeros or a missing
 * part. Glyph sets are picked by the character set in the built metrics, so loading has to come
 * first. The width reader stands apart from that state and works straight from record bytes.
 */
#include "render/fonts/device_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/heapapi.h"
#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_handle.h"
#include "render/devicedb/ddd_types.h"
#include "render/fonts/text_blocks.h"
#include "render/host/render_module.h"
#include "render/settings/host_helpers.h"
#include "render/settings/settings_bridge.h"

namespace {

// Fields of a database font record (a printer font metrics file less its
// 60-byte copyright text).
constexpr uint32_t kVertRes = 10, kHorizRes = 12, kAscent = 14, kPixHeight = 28,
                   kInternalLeading = 16, kExternalLeading = 18, kUnderline = 21, kStrikeOut = 22,
                   kWeight = 23, kCharset = 25, kPitchAndFamily = 30, kAverageWidth = 31,
                   kMaxWidth = 33, kFirstChar = 35, kLastChar = 36, kDefaultChar = 37,
                   kBreakChar = 38, kFaceOffset = 45, kEtmOffset = 59, kWidthsOffset = 63,
                   kKerningOffset = 71, kDriverInfoOffset = 79;
constexpr uint32_t kEtmBytes = 52;
// Fields of the extended text metrics.
constexpr uint32_t kEtmMinScale = 8, kEtmCapHeight = 14, kEtmXHeight = 16, kEtmLowerCaseAscent = 18,
                   kEtmSlant = 22, kEtmSuperScript = 24, kEtmSubScript = 26,
                   kEtmSuperScriptSize = 28, kEtmSubScriptSize = 30, kEtmUnderlineWidth = 34,
                   kEtmStrikeOutWidth = 46;

constexpr uint8_t kShiftJis = 128;

// The Shift-JIS, Hangul, GB2312 and Big5 character sets.
bool IsDoubleByte(uint8_t charset) {
    return charset == 128 || charset == 129 || charset == 134 || charset == 136;
}

// Bounded reads of the source record: a value past its end reads 0.
class Source {
  public:
    // Neither copies nor owns the bytes, so they must outlive the reader.
    Source(const BYTE* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
    uint8_t U8(uint32_t at) const { return at < size_ ? bytes_[at] : 0; }
    uint16_t U16(uint32_t at) const {
        // Low byte first: F4 01 reads as 500. A value that straddles the end keeps its low byte
        // and gets 0 for the high one.
        return static_cast<uint16_t>(U8(at) | static_cast<uint16_t>(U8(at + 1)) << 8);
    }
    int16_t I16(uint32_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(uint32_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
    // The offset stored at `field` when the `bytes` it points to lie inside
    // the record, else 0 (no such part).
    uint32_t Part(uint32_t field, uint64_t bytes) const {
        const uint32_t at = U32(field);
        // `bytes` is 64 bits wide, so the sum cannot wrap for a huge stored offset. In a 200-byte
        // record, offset 190 with 10 bytes passes and with 11 gives 0.
        return at != 0 && at + bytes <= size_ ? at : 0;
    }
    // Does no bounds check; use it with an offset that Part has accepted.
    const BYTE* At(uint32_t at) const { return bytes_ + at; }
    uint32_t Size() const { return size_; }

  private:
    const BYTE* bytes_;
    uint32_t size_;
};

// Converts one byte to one UTF-16 unit. When the code page does not give exactly one unit, the
// byte's own value stands in, so there is always a result.
WCHAR ToWide(uint8_t byte, UINT codePage) {
    const char c = static_cast<char>(byte);
    const std::u16string w = qz::FromCodePage(std::string_view(&c, 1), codePage);
    return w.size() == 1 ? w[0] : static_cast<WCHAR>(byte);
}

// The ANSI code page of a character set; the default and symbol sets read as ANSI.
UINT CodePageOfCharset(uint8_t charset) {
    if (charset == 1 || charset == 2) charset = 0;
    CHARSETINFO info{};
    // With TCI_SRCCHARSET the call takes the character set value itself in the pointer argument,
    // not the address of one. An unknown set falls back to 1252.
    if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t{charset}), &info, TCI_SRCCHARSET))
        return 1252;
    return info.ciACP;
}

// Copies at most 31 characters and writes no terminator: the target must already be zeroed, as the
// record from HeapAlloc is.
void CopyName(BYTE* to, const WCHAR* name) {
    const std::u16string_view text = qz::WView(name);
    const size_t n = std::min<size_t>(text.size(), 31);
    std::memcpy(to, text.data(), n * sizeof(WCHAR));
}

// Copies bytes instead of assigning through a cast pointer, so `at` need not be aligned for T. The
// caller guarantees that the value fits.
template <typename T>
void Put(BYTE* record, uint32_t at, const T& value) {
    std::memcpy(record + at, &value, sizeof value);
}

}  // namespace

// Builds one heap block: a fixed part with head, extended metrics, widths, metrics, simulations
// and names, then the kerning pairs if there are any, then an unchanged copy of the source. The
// block belongs to the caller and goes back to pdev->heap. Returns null for missing arguments, a
// source shorter than its head, or a failed allocation.
BYTE* BuildDeviceFontRecord(RENDER_PDEV* pdev, const BYTE* bytes, uint32_t size,
                            const WCHAR* display, const WCHAR* family) {
    if (!pdev || !bytes || size < kFontSourceHead) return nullptr;
    const Source s(bytes, size);
    const uint8_t charset = s.U8(kCharset);
    const uint8_t pitchAndFamily = s.U8(kPitchAndFamily);
    const bool variable = pitchAndFamily & 1;
    const uint8_t first = s.U8(kFirstChar), last = s.U8(kLastChar);
    // Codes 32 to 255 give 224 characters; a reversed range gives 0, which later steps must not
    // divide by.
    const uint32_t chars = first <= last ? last - first + 1u : 0u;

    // Kerning pairs: a 16-bit count, then {first, second, 16-bit amount}.
    uint32_t pairs = 0;
    // A count that runs past the record drops all the pairs, not just the excess. The count sizes
    // the allocation below, so it has to be settled first.
    if (const uint32_t at = s.Part(kKerningOffset, 2)) {
        pairs = s.U16(at);
        if (at + 2 + uint64_t{pairs} * 4 > size) pairs = 0;  // more than the record holds
    }
    // One extra pair is reserved as the end mark, so 3 pairs take the room of 4. With no pairs
    // there is no end mark either.
    const uint32_t kerningBytes = pairs ? (pairs + 1) * sizeof(FD_KERNINGPAIR) : 0;
    const uint32_t planned = kDeviceFontFixedBytes + kerningBytes + size;
    // Zeroed memory is relied on below: it terminates the names and supplies the empty kerning
    // pair at the end.
    BYTE* record = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, planned));
    if (!record) return nullptr;

    DEVICE_FONT_HEAD head{};
    head.version = kDeviceFontVersion;
    head.recordSize = planned;
    head.metricsOffset = kDeviceFontMetricsOffset;
    head.kerningPairs = pairs;
    head.kerningOffset = pairs ? kDeviceFontFixedBytes : 0;
    head.rawSize = size;
    // The source copy comes last, so rawOffset + rawSize equals recordSize; the fuzz target checks
    // this.
    head.rawOffset = kDeviceFontFixedBytes + kerningBytes;
    if (const uint32_t at = s.Part(kDriverInfoOffset, 1)) {
        const char* text = reinterpret_cast<const char*>(s.At(at));
        // The text may lack a terminator inside the record, so its length is capped at the bytes
        // left and it is copied to a terminated string. It is read as hexadecimal: "1F" gives 31.
        const std::string hex(text, strnlen(text, size - at));
        head.driverValue = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    }
    Put(record, 0, head);

    BYTE etm[kEtmBytes] = {};
    // Without a complete extended part the buffer stays zero, so each metric taken from it below
    // becomes 0.
    if (const uint32_t at = s.Part(kEtmOffset, kEtmBytes)) std::memcpy(etm, s.At(at), kEtmBytes);
    std::memcpy(record + kDeviceFontEtmOffset, etm, kEtmBytes);
    const Source e(etm, kEtmBytes);

    // Widths of codes 0-127, each stored twice.
    const uint32_t widthTable = s.Part(kWidthsOffset, uint64_t{chars} * 2);
    uint64_t widthSum = 0;
    for (uint32_t code = 0; code < 128; ++code) {
        uint16_t w = 0;
        // Part can accept an offset for an empty range, hence the test of `chars` too. With a
        // table, codes outside first to last get 0; without one, every code gets the maximum
        // width, halved for double-byte sets.
        if (widthTable && chars) {
            if (code >= first && code <= last) {
                w = s.U16(widthTable + (code - first) * 2);
                // Bit 15 marks a code the font lacks; it is stored with width 0.
                if (w & 0x8000) w = 0;
            }
        } else {
            w = s.U16(kMaxWidth);
            if (IsDoubleByte(charset)) w = static_cast<uint16_t>(w / 2);
        }
        // The same 16-bit width fills both halves: 500 is stored as 0x01F401F4.
        Put(record, kDeviceFontWidthsOffset + code * 4, static_cast<uint32_t>(w) << 16 | w);
    }
    // Sums the font's whole range, not just codes below 128, with bit 15 masked off. The sum
    // serves the average width when the record gives none.
    if (widthTable)
        for (uint32_t i = 0; i < chars; ++i) widthSum += s.U16(widthTable + i * 2) & 0x7FFF;

    // The metrics.
    IFIMETRICS m{};
    m.cjThis = kDeviceFontMetricsBytes;
    // The name and simulation offsets count from the start of the metrics, not of the record,
    // which is why the writes below add kDeviceFontMetricsOffset.
    m.dpwszFamilyName = kDeviceFontFamilyOffset;
    m.dpwszStyleName = kDeviceFontStyleOffset;
    m.dpwszFaceName = kDeviceFontFamilyOffset;
    m.dpwszUniqueName = kDeviceFontFamilyOffset;
    m.dpFontSim = kDeviceFontSimOffset;
    m.lItalicAngle = e.I16(kEtmSlant);
    m.jWinCharSet = charset;
    // The source sets bit 0 for variable pitch, while FIXED_PITCH is 1 and VARIABLE_PITCH is 2, so
    // the low bits are translated and only the family is kept: 0x21 becomes 0x22 and 0x30 becomes
    // 0x31.
    m.jWinPitchAndFamily =
        static_cast<BYTE>((pitchAndFamily & 0xF0) | (variable ? VARIABLE_PITCH : FIXED_PITCH));
    const uint16_t weight = s.U16(kWeight);
    // A weight of 0 or above 1000 is replaced by 400, the normal weight.
    m.usWinWeight = weight == 0 || weight > 1000 ? 400 : weight;
    m.flInfo = FM_INFO_RIGHT_HANDED | FM_INFO_NOT_CONTIGUOUS | FM_INFO_ARB_XFORMS;
    // A fixed-pitch double-byte font still has two widths, single and double, so it is not flagged
    // as constant width.
    if (!variable)
        m.flInfo |= FM_INFO_OPTICALLY_FIXED_PITCH |
                    (IsDoubleByte(charset) ? FM_INFO_DBCS_FIXED_PITCH : FM_INFO_CONSTANT_WIDTH);
    if (s.U8(kUnderline)) m.fsSelection |= FM_SEL_UNDERSCORE;
    if (s.U8(kStrikeOut)) m.fsSelection |= FM_SEL_STRIKEOUT;
    m.fsType = FM_NO_EMBEDDING;
    m.fwdUnitsPerEm = 1000;
    m.fwdLowestPPEm = e.I16(kEtmMinScale);
    const int16_t ascent = s.I16(kAscent);
    m.fwdWinAscender = m.fwdMacAscender = m.fwdTypoAscender = ascent;
    // Ascender plus descender comes to the 1000-unit em plus the internal leading: ascent 900 and
    // leading 150 give 250. The Win descender is a distance below the baseline, the Mac and
    // typographic ones are the same value negated, here -250.
    m.fwdWinDescender = static_cast<FWORD>(s.I16(kInternalLeading) - ascent + 1000);
    m.fwdMacDescender = m.fwdTypoDescender = static_cast<FWORD>(-m.fwdWinDescender);
    // Only external leading beyond the internal leading counts as line gap; a negative difference
    // becomes 0.
    const int gap = s.I16(kExternalLeading) - s.I16(kInternalLeading);
    m.fwdMacLineGap = m.fwdTypoLineGap = static_cast<FWORD>(gap < 0 ? 0 : gap);
    int average = s.I16(kAverageWidth);
    // Works out a missing average from the widths, rounded to nearest: a sum of 1001 over 2
    // characters gives (2002 + 2) / 4 = 501. Without a width table the maximum width stands for
    // every character.
    if (average == 0 && chars) {
        const uint64_t sum = widthTable ? widthSum : uint64_t{s.U16(kMaxWidth)} * chars;
        average = static_cast<int>((sum * 2 + chars) / (uint64_t{chars} * 2));
    }
    m.fwdAveCharWidth = static_cast<FWORD>(average);
    // Keeps the maximum from falling below the average.
    m.fwdMaxCharInc = static_cast<FWORD>(std::max<int>(s.I16(kMaxWidth), average));
    m.fwdCapHeight = e.I16(kEtmCapHeight);
    m.fwdXHeight = e.I16(kEtmXHeight);
    m.fwdSubscriptYSize = e.I16(kEtmSubScriptSize);
    m.fwdSubscriptYOffset = e.I16(kEtmSubScript);
    m.fwdSuperscriptYSize = e.I16(kEtmSuperScriptSize);
    m.fwdSuperscriptYOffset = e.I16(kEtmSuperScript);
    const int16_t underline = e.I16(kEtmUnderlineWidth);
    m.fwdUnderscoreSize = underline;
    // The position is negative, below the baseline, by half the line's thickness: 50 gives -25.
    m.fwdUnderscorePosition = static_cast<FWORD>(-(underline / 2));
    m.fwdStrikeoutSize = e.I16(kEtmStrikeOutWidth);
    const int16_t lowerAscent = e.I16(kEtmLowerCaseAscent);
    // A lowercase ascent above 880 is quartered, otherwise halved: 900 gives 225 and 500 gives
    // 250.
    m.fwdStrikeoutPosition =
        static_cast<FWORD>(lowerAscent > 880 ? lowerAscent / 4 : lowerAscent / 2);
    m.chFirstChar = first;
    m.chLastChar = last;
    // The record stores the default and break characters relative to the first character: first 32
    // with a stored 0 means code 32.
    m.chDefaultChar = static_cast<BYTE>(first + s.U8(kDefaultChar));
    m.chBreakChar = static_cast<BYTE>(first + s.U8(kBreakChar));
    m.wcDefaultChar = ToWide(m.chDefaultChar, 1252);
    m.wcBreakChar = ToWide(m.chBreakChar, 1252);
    // Starts from the opposite extremes so that the scan of all 256 bytes can only narrow them to
    // the real lowest and highest characters of code page 1252.
    m.wcFirstChar = 0xFFFF;
    m.wcLastChar = 0;
    for (int b = 0; b < 256; ++b) {
        const WCHAR w = ToWide(static_cast<uint8_t>(b), 1252);
        m.wcFirstChar = std::min(m.wcFirstChar, w);
        m.wcLastChar = std::max(m.wcLastChar, w);
    }
    // Replaces the values derived from code page 1252 above, so this has to follow them.
    if (charset == kShiftJis) {
        m.chBreakChar = 0x20;
        m.wcBreakChar = 0x20;
        m.chDefaultChar = 0xA5;
        m.wcDefaultChar = 0xFF65;
        m.wcFirstChar = 0;
        m.wcLastChar = 0xFFE5;
    }
    m.ptlBaseline = {1, 0};
    m.ptlAspect = {s.I16(kHorizRes), s.I16(kVertRes)};
    // An upright font gets a vertical caret; any slant gets one fixed lean, whatever the angle.
    m.ptlCaret = m.lItalicAngle == 0 ? POINTL{0, 1} : POINTL{1, 2};
    // Runs from the ascender down to the typographic descender, which is negative for a positive
    // Win descender, because y grows upwards here.
    m.rclFontBox = {0, m.fwdTypoAscender, m.fwdMaxCharInc, m.fwdTypoDescender};
    std::memcpy(m.achVendId, "Unkn", 4);
    m.cKerningPairs = pairs;
    switch (pitchAndFamily & 0xF0) {
        case 0x00:  // don't care
        case 0x10:  // Roman
            break;
        case 0x20:  // Swiss
            m.panose.bSerifStyle = 11;
            break;
        case 0x30:  // modern
            m.panose.bProportion = 3;
            break;
        case 0x40:  // script
            m.panose.bFamilyType = 3;
            break;
        case 0x50:  // decorative
            m.panose.bFamilyType = 4;
            break;
        default:
            m.panose.bFamilyType = m.panose.bSerifStyle = 1;
            break;
    }
    // Fixed-pitch fonts get proportion 9, except the modern family, which keeps the 3 set above.
    if (!variable && (pitchAndFamily & 0xF0) != 0x30) m.panose.bProportion = 9;
    // Weight 400 gives 5 and 700 gives 8.
    m.panose.bWeight = static_cast<BYTE>(m.usWinWeight / 100 + 1);
    Put(record, kDeviceFontMetricsOffset, m);

    // The simulations: bold, italic, bold italic.
    const FONTSIM sim{sizeof(FONTSIM), sizeof(FONTSIM) + sizeof(FONTDIFF),
                      sizeof(FONTSIM) + 2 * sizeof(FONTDIFF)};
    Put(record, kDeviceFontMetricsOffset + kDeviceFontSimOffset, sim);
    // Starts from the finished metrics, so every field copied here must have its final value by
    // now.
    FONTDIFF plain{};
    plain.bWeight = m.panose.bWeight;
    plain.usWinWeight = m.usWinWeight;
    plain.fsSelection = m.fsSelection;
    plain.fwdAveCharWidth = m.fwdAveCharWidth;
    plain.fwdMaxCharInc = m.fwdMaxCharInc;
    plain.ptlCaret = m.ptlCaret;
    FONTDIFF bold = plain;
    // Bold adds 300 to the weight, so 400 becomes 700, and one unit to both widths.
    bold.usWinWeight = static_cast<USHORT>(m.usWinWeight + 300);
    bold.fsSelection |= FM_SEL_BOLD;
    bold.bWeight = static_cast<BYTE>(plain.bWeight + 1);
    bold.fwdAveCharWidth = static_cast<FWORD>(plain.fwdAveCharWidth + 1);
    bold.fwdMaxCharInc = static_cast<FWORD>(plain.fwdMaxCharInc + 1);
    FONTDIFF italic = plain;
    italic.fsSelection |= FM_SEL_ITALIC;
    italic.ptlCaret = {1, 3};
    // Copied from bold after its changes, so it carries the heavier weight and the wider advances
    // too.
    FONTDIFF boldItalic = bold;
    boldItalic.fsSelection |= FM_SEL_ITALIC;
    boldItalic.ptlCaret = {1, 3};
    const uint32_t diffs = kDeviceFontMetricsOffset + kDeviceFontSimOffset + sizeof(FONTSIM);
    Put(record, diffs, bold);
    Put(record, diffs + sizeof(FONTDIFF), italic);
    Put(record, diffs + 2 * sizeof(FONTDIFF), boldItalic);
    // The display name goes into the family slot, which the face and unique names also point to;
    // the family name goes into the style slot.
    CopyName(record + kDeviceFontMetricsOffset + kDeviceFontFamilyOffset, display);
    CopyName(record + kDeviceFontMetricsOffset + kDeviceFontStyleOffset, family);

    // Kerning pairs in the font's own code page, ended by an empty pair.
    if (pairs) {
        const UINT page = CodePageOfCharset(charset);
        // Cannot be a failed Part here: `pairs` is above 0 only if the same call succeeded
        // earlier. The 2 skips the count.
        const uint32_t at = s.Part(kKerningOffset, 2) + 2;
        for (uint32_t i = 0; i < pairs; ++i) {
            const FD_KERNINGPAIR pair{ToWide(s.U8(at + i * 4), page),
                                      ToWide(s.U8(at + i * 4 + 1), page), s.I16(at + i * 4 + 2)};
            Put(record, kDeviceFontFixedBytes + i * sizeof pair, pair);
        }
    }
    const uint32_t written = head.rawOffset + size;
    if (written > planned) {
        HeapFree(pdev->heap, 0, record);
        return nullptr;
    }
    std::memcpy(record + head.rawOffset, bytes, size);
    Put(record, kDeviceFontReaderOffset, uint32_t{1});
    return record;
}

namespace {

// Makes a name entry with a separately allocated face name; FreeDeviceFonts releases both. An
// empty or short record still works, since fields past its end read 0.
DEVICE_FONT_NAME* BuildFontName(RENDER_PDEV* pdev, const DDD_FONT_RECORD& font) {
    auto* name = static_cast<DEVICE_FONT_NAME*>(
        HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, sizeof(DEVICE_FONT_NAME)));
    if (!name) return nullptr;
    const Source s(font.data.data(), static_cast<uint32_t>(font.data.size()));
    std::u16string face;
    // The face name inside the record wins and is decoded in the font's own character set; the
    // database's name for the font is the fallback, and failing both the name is empty.
    if (const uint32_t at = s.Part(kFaceOffset, 1)) {
        const char* text = reinterpret_cast<const char*>(s.At(at));
        face = qz::FromCodePage(std::string_view(text, strnlen(text, s.Size() - at)),
                                CodePageOfCharset(s.U8(kCharset)));
    } else if (font.name.present) {
        face = font.name.text;
    }
    // The extra character in zeroed memory is the terminator.
    name->faceName = static_cast<WCHAR*>(
        HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, (face.size() + 1) * sizeof(WCHAR)));
    if (!name->faceName) {
        HeapFree(pdev->heap, 0, name);
        return nullptr;
    }
    std::memcpy(name->faceName, face.data(), face.size() * sizeof(WCHAR));
    name->pitchAndFamily = s.U8(kPitchAndFamily);
    name->charset = s.U8(kCharset);
    name->weight = s.U16(kWeight);
    name->italic = s.U8(20);
    return name;
}

}  // namespace

// Releases everything LoadDeviceFonts made. It also copes with a half-finished load, because the
// counts cover just the entries already stored, and resetting pointers and counts makes a second
// call harmless.
void FreeDeviceFonts(RENDER_PDEV* pdev) {
    if (!pdev) return;
    RENDER_FONT_STATE& f = pdev->fonts;
    for (uint32_t i = 0; f.deviceFonts && i < f.deviceFontCount; ++i)
        HeapFree(pdev->heap, 0, f.deviceFonts[i]);
    for (uint32_t i = 0; f.fontNames && i < f.fontNameCount; ++i) {
        auto* name = static_cast<DEVICE_FONT_NAME*>(f.fontNames[i]);
        if (!name) continue;
        HeapFree(pdev->heap, 0, name->faceName);
        HeapFree(pdev->heap, 0, name);
    }
    HeapFree(pdev->heap, 0, f.deviceFonts);
    HeapFree(pdev->heap, 0, f.fontNames);
    HeapFree(pdev->heap, 0, f.fontRecordNumbers);
    f.deviceFonts = nullptr;
    f.fontNames = nullptr;
    f.fontRecordNumbers = nullptr;
    f.deviceFontCount = f.fontNameCount = 0;
    // The table was allocated as an array of DEVICE_FONT_RECORD and is kept as a byte pointer, so
    // it must be cast back before delete[].
    delete[] reinterpret_cast<DEVICE_FONT_RECORD*>(f.deviceFontTable);
    f.deviceFontTable = nullptr;
}

// Replaces the device's fonts with those of its database. A database without font records counts
// as success; any failure part way drops everything loaded so far.
bool LoadDeviceFonts(RENDER_PDEV* pdev) {
    if (!pdev || !pdev->deviceDatabase || !pdev->deviceDatabase->ddd) return false;
    DDD_FILE* ddd = pdev->deviceDatabase->ddd;
    DDD_FILE* cdd = pdev->deviceDatabase->cdd;
    RENDER_FONT_STATE& f = pdev->fonts;
    FreeDeviceFonts(pdev);
    const uint16_t count = ddd_GetRecordCount(ddd, 11);
    if (count == 0) return true;
    auto fail = [&] {
        FreeDeviceFonts(pdev);
        return false;
    };
    f.deviceFonts =
        static_cast<void**>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, count * sizeof(void*)));
    f.fontNames =
        static_cast<void**>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, count * sizeof(void*)));
    f.fontRecordNumbers =
        static_cast<uint16_t*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, count * sizeof(uint16_t)));
    if (!f.deviceFonts || !f.fontNames || !f.fontRecordNumbers) return fail();
    DEVICE_FONT_RECORD* table = nullptr;
    // Without a pdevObject the table stays null: fonts are then named but no device font records
    // are built.
    if (pdev->pdevObject) GetDeviceFontTable(pdev->pdevObject, &table);
    f.deviceFontTable = reinterpret_cast<BYTE*>(table);
    // Record numbers start at 1.
    for (uint16_t n = 1; n <= count; ++n) {
        DDD_RECORD* record = nullptr;
        if (ddd_OpenRecord(true, ddd, cdd, 11, n, &record) != 0 || !record || record->type != 11) {
            ddd_FreeRecord(&record, 11);
            return fail();
        }
        const auto* font = static_cast<const DDD_FONT_RECORD*>(record);
        // Shares its index with fontNames, so it is written before fontNameCount moves on.
        // deviceFonts has its own count and skips fonts that are not installed, so its indexes do
        // not line up with these two.
        f.fontRecordNumbers[f.fontNameCount] = record->key;
        DEVICE_FONT_NAME* name = BuildFontName(pdev, *font);
        bool ok = name != nullptr;
        // Stored at once, so that fail() frees the name if building the record goes wrong.
        if (ok) f.fontNames[f.fontNameCount++] = name;
        // Installed: the device-font table names the font by its metrics name.
        const std::string metrics = font->name.present ? qz::ToUtf8(font->name.text) : "";
        const DEVICE_FONT_RECORD* entry = table && !metrics.empty()
                                              ? FindDeviceFontByMetricsName(table, metrics.c_str())
                                              : nullptr;
        if (ok && entry) {
            BYTE* built = BuildDeviceFontRecord(pdev, font->data.data(),
                                                static_cast<uint32_t>(font->data.size()),
                                                entry->displayName, entry->familyName);
            ok = built != nullptr;
            if (ok) f.deviceFonts[f.deviceFontCount++] = built;
        }
        // The name and the built record hold their own copies, so the database record can go now;
        // doing it before the test of `ok` frees it on failure too.
        ddd_FreeRecord(&record, 11);
        if (!ok) return fail();
    }
    return true;
}

// Reads a 16-byte head, then 8 bytes per run with the first character and glyph count in front,
// then 32-bit glyph handles for all runs in order. The result is a single calloc block whose runs
// point into it, so it must not be copied bytewise or freed in parts.
FD_GLYPHSET* BuildGlyphSetFromResource(const BYTE* bytes, uint32_t size) {
    if (!bytes || size < 16) return nullptr;
    const Source s(bytes, size);
    const uint32_t runs = s.U32(12);
    if (runs == 0 || runs > 0xFFFF || 16 + uint64_t{runs} * 8 > size) return nullptr;
    uint64_t glyphs = 0;
    // Adds up the glyph counts first, since both the bounds check and the allocation need the
    // total. Runs of 3 and 5 glyphs put the handles at 16 + 16 = 32 and need 32 + 8 * 4 = 64
    // bytes.
    for (uint32_t i = 0; i < runs; ++i) glyphs += s.U16(16 + i * 8 + 2);
    const uint64_t handlesAt = 16 + uint64_t{runs} * 8;
    if (handlesAt + glyphs * 4 > size) return nullptr;
    const size_t head = offsetof(FD_GLYPHSET, awcrun) + runs * sizeof(WCRUN);
    const size_t total = head + glyphs * sizeof(HGLYPH);
    auto* set = static_cast<FD_GLYPHSET*>(std::calloc(1, total));
    if (!set) return nullptr;
    set->cjThis = static_cast<ULONG>(total);
    set->flAccel = s.U32(4);
    set->cGlyphsSupported = s.U32(8);
    set->cRuns = runs;
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + head);
    std::memcpy(handles, bytes + handlesAt, glyphs * 4);
    uint64_t next = 0;
    for (uint32_t i = 0; i < runs; ++i) {
        set->awcrun[i].wcLow = s.U16(16 + i * 8);
        set->awcrun[i].cGlyphs = s.U16(16 + i * 8 + 2);
        // Each run starts where the previous one's handles end: after a run of 3, the next points
        // at handle 3.
        set->awcrun[i].phg = handles + next;
        next += set->awcrun[i].cGlyphs;
    }
    return set;
}

// `face` counts from 1 into deviceFonts. A Shift-JIS face gets its own set; any other face, even
// one out of range, gets the shared set. Without device fonts the answer is null.
FD_GLYPHSET* GetDeviceFontGlyphSet(RENDER_PDEV* pdev, uint32_t face) {
    if (!pdev || pdev->fonts.deviceFontCount == 0) return nullptr;
    if (face >= 1 && face <= pdev->fonts.deviceFontCount &&
        DeviceFontMetrics(static_cast<const BYTE*>(pdev->fonts.deviceFonts[face - 1]))
                ->jWinCharSet == kShiftJis) {
        // Made once per process from the resource-string DLL.
        static std::mutex lock;
        // One set serves every device in the process, so callers must not free it. If building
        // fails the pointer stays null and the next call tries again.
        static FD_GLYPHSET* shiftJis = nullptr;
        std::lock_guard guard(lock);
        if (!shiftJis) {
            ULONG size = 0;
            const void* bytes =
                EngFindResource(static_cast<HANDLE>(GetResourceModule()), 6, 260, &size);
            shiftJis = BuildGlyphSetFromResource(static_cast<const BYTE*>(bytes), size);
        }
        return shiftJis;
    }
    return AcquireSharedGlyphSet(pdev);
}

// Fills the context with widths in thousandths of an em. It fails only without a context; missing
// or short bytes give the fixed-pitch defaults.
bool ReadDeviceFontWidths(const BYTE* bytes, uint32_t size, FONT_CONTEXT* font) {
    if (!font) return false;
    *font = FONT_CONTEXT{};
    if (!bytes || size < kFontSourceHead) {
        // A record without metrics: the device's text fonts are set at a
        // fixed pitch, half an em for single-byte and a full em for
        // double-byte characters (as the cover-sheet layout measures them).
        font->singleByteWidth = 500;
        font->doubleByteWidth = 1000;
        return true;
    }
    const Source s(bytes, size);
    // Widths are in the font's units at its pixel height less the internal
    // leading (the em); a record that gives no height holds thousandths.
    int32_t em = static_cast<int32_t>(s.U16(kPixHeight)) - s.U16(kInternalLeading);
    // Height 1200 with leading 200 gives an em of 1000. If the leading uses up the whole height,
    // the height itself serves; these fallbacks also keep the divisor below above zero.
    if (em <= 0) em = s.U16(kPixHeight);
    if (em <= 0) em = 1000;
    // Multiplies in 64 bits before dividing and drops the fraction: width 614 in an em of 2048
    // gives 299.
    auto scaled = [em](uint32_t w) { return static_cast<int32_t>(uint64_t{w} * 1000 / em); };
    const uint8_t first = s.U8(kFirstChar), last = s.U8(kLastChar);
    const uint32_t chars = first <= last ? last - first + 1u : 0u;
    if (const uint32_t table = s.Part(kWidthsOffset, uint64_t{chars} * 2)) {
        for (uint32_t i = 0; i < chars; ++i) {
            const uint16_t w = s.U16(table + i * 2);
            // Bit 15 marks a code the font does not have.
            font->widths[static_cast<uint16_t>(first + i)] = w & 0x8000 ? -1 : scaled(w);
        }
    }
    const uint16_t average = s.U16(kAverageWidth), widest = s.U16(kMaxWidth);
    const bool doubleByte = IsDoubleByte(s.U8(kCharset));
    // A double-byte font without an average takes half its widest character: widest 1000 in an em
    // of 1000 gives 500 single and 1000 double. Other fonts get twice the single width as their
    // double width.
    font->singleByteWidth = scaled(doubleByte && !average ? widest / 2u : average);
    font->doubleByteWidth = doubleByte ? scaled(widest) : 2 * font->singleByteWidth;
    return true;
}

namespace {

class DatabaseFontMetricsReader : public FontMetricsReader {
  public:
    bool Read(const DDD_FONT_RECORD& record, FONT_CONTEXT* font) override {
        // An empty record is passed on as null and so takes the fixed-pitch defaults.
        const BYTE* bytes = record.data.empty() ? nullptr : record.data.data();
        return ReadDeviceFontWidths(bytes, static_cast<uint32_t>(record.data.size()), font);
    }
};

}  // namespace

// The reader holds no state, so one instance, made on the first call, serves all callers; the
// reference is not theirs to delete.
FontMetricsReader& DatabaseFontMetrics() {
    static DatabaseFontMetricsReader reader;
    return reader;
}
