/*
 * Converts text between code pages, lays it out as cover-sheet items, and wraps file, spooler form
 * and GDI font calls. LayoutTextItem cuts a text with SplitTextIntoLines, which works on the ANSI
 * form from WideToAnsiAlloc and turns each line back into wide text with AppendLineAsWide.
 * GetFormSizeInTenthMm finds a form by name or by index through the query functions before it. No
 * state is kept between calls, and blocks from the two Alloc conversions belong to the caller, who
 * frees them with GlobalFree.
 */
#include "render/fonts/conversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/heapapi.h"
#include "render/host/render_pdev.h"
#include "render/host/text_convert.h"

// The first conversion only measures, and the second must fill exactly that many bytes or the
// block is freed. The -1 makes the counts include the terminator, which is taken off again for
// *length: abc gives 3 here but 4 from AnsiToWideAlloc.
int WideToAnsiAlloc(char** out, const WCHAR* text, int* length) {
    if (!out || !text) return 0;
    *out = nullptr;
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return 0;
    auto* block = static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, needed));
    if (!block) return 0;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, block, needed, nullptr, nullptr) != needed) {
        GlobalFree(block);
        return 0;
    }
    *out = block;
    if (length) *length = needed - 1;
    return 1;
}

int AnsiToWideAlloc(const char* text, WCHAR** out, int* length) {
    if (!out || !text) return 0;
    *out = nullptr;
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 0) return 0;
    auto* block =
        static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, needed * sizeof(WCHAR)));
    if (!block) return 0;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, block, needed) != needed) {
        GlobalFree(block);
        return 0;
    }
    *out = block;
    if (length) *length = needed;
    return 1;
}

// A length of 0 is valid, even with a null text, and appends an empty line; SplitTextIntoLines
// relies on this for blank lines.
int AppendLineAsWide(std::vector<std::u16string>* lines, int length, int* count, const char* text) {
    if (!lines || !count || length < 0 || (length > 0 && !text)) return 0;
    lines->push_back(
        qz::FromCodePage(std::string_view(text, static_cast<size_t>(length)), GetACP()));
    ++*count;
    return 1;
}

// Wraps by counting ANSI bytes: with charsPerLine 5, ABCDEFG becomes ABCDE and FG. A charsPerLine
// of 0 or less turns wrapping off, and text beyond maxLines is dropped.
int SplitTextIntoLines(int* count, const WCHAR* text, int charsPerLine, int maxLines,
                       std::vector<std::u16string>* lines) {
    if (!count || !text || !lines) return 0;
    *count = 0;
    lines->clear();
    char* ansi = nullptr;
    int length = 0;
    if (!WideToAnsiAlloc(&ansi, text, &length)) return 0;
    const UINT page = GetACP();
    std::string line;
    int taken = 0;
    auto take = [&] {
        AppendLineAsWide(lines, static_cast<int>(line.size()), &taken, line.data());
        line.clear();
    };
    for (int i = 0; i < length && static_cast<int>(lines->size()) < maxLines;) {
        // Line ends are tested before the width. Otherwise an exactly full line would be closed by
        // the width and once more by the CR LF, leaving an extra blank line.
        if (ansi[i] == '\r' && i + 1 < length && ansi[i + 1] == '\n') {
            take();
            i += 2;
            continue;
        }
        const int width =
            IsDBCSLeadByteEx(page, static_cast<BYTE>(ansi[i])) && i + 1 < length ? 2 : 1;
        // An empty line takes its first character even if it is too wide; without this a
        // double-byte character and a limit of 1 would loop forever.
        if (charsPerLine > 0 && static_cast<int>(line.size()) + width > charsPerLine &&
            !line.empty()) {
            take();
            continue;  // the character starts the next line
        }
        line.append(ansi + i, width);
        i += width;
    }
    if (!line.empty() && static_cast<int>(lines->size()) < maxLines) take();
    GlobalFree(ansi);
    *count = static_cast<int>(lines->size());
    return 1;
}

// Rows with maxLines below 2 take the text as a single line and ignore charsPerLine. Lines that no
// longer fit the table are dropped, and the result is still 1.
int LayoutTextItem(const TEXT_LAYOUT_ROW& row, const WCHAR* text, TEXT_ITEM* items, int* rows) {
    if (!text || !items || !rows) return 0;
    std::vector<std::u16string> lines;
    int count = 0;
    if (row.maxLines < 2) {
        lines.emplace_back(qz::WView(text));
    } else if (!SplitTextIntoLines(&count, text, row.charsPerLine, row.maxLines, &lines)) {
        return 0;
    }
    char* whole = nullptr;
    int wholeLength = 0;
    if (!WideToAnsiAlloc(&whole, text, &wholeLength)) return 0;
    GlobalFree(whole);
    double size = row.fontSize;
    // A long number is set smaller so that it fits 107 mm at half an em per character.
    if (row.kind == 8 && wholeLength > 51) size = 10.0 * 2 * 107 / wholeLength / (25.4 / 72);
    const double points = row.fontSize / 10.0;
    double advance = 0;
    for (const std::u16string& line : lines) {
        if (*rows >= kTextItemRows) break;
        TEXT_ITEM& item = items[(*rows)++];
        std::memset(&item, 0, sizeof item);
        const std::string ansi = qz::ToCodePage(line, GetACP());
        double x = row.x;
        // The width is estimated at half an em per byte: 10 bytes at 12 points are 60 points,
        // about 212 tenths of a millimetre, so x 1000 becomes 788.
        if (row.rightAligned == 1) x -= ansi.size() * points * 0.5 * 25.4 / 72 * 10;
        double y = row.y + advance;
        if (row.bottomAligned == 2) y -= points * 25.4 / 72 * 0.86 * 10;
        // Places are unsigned on the device: a right-aligned text wider than
        // its x starts at the edge instead of wrapping round to the far side.
        item.x = static_cast<uint16_t>(std::clamp(x, 0.0, 65535.0));
        item.y = static_cast<uint16_t>(std::clamp(y, 0.0, 65535.0));
        item.size = static_cast<uint16_t>(std::clamp(size, 0.0, 65535.0));
        item.font = static_cast<uint16_t>(row.fontCode);
        const size_t n = std::min<size_t>(line.size(), 128);
        std::memcpy(item.text, line.data(), n * sizeof(WCHAR));
        advance += row.lineAdvance;
    }
    return 1;
}

// Folder and name are joined as they are, so the folder must already end in a separator.
std::u16string ddd_GetDLLName(RENDER_PDEV* pdev, HANDLE printer, int key) {
    if (!pdev || !pdev->core) return {};
    const std::u16string folder = pdev->core->GetDriverDirectory(printer);
    const std::u16string name = pdev->core->GetModuleDllKeyword(key);
    if (folder.empty() || name.empty()) return {};
    return folder + name;
}

// Goes on after a partial write from where it stopped. On an error the bytes already written are
// not reported, only the negative code.
int64_t WriteAll(const void* buffer, HANDLE file, uint32_t count) {
    if (!buffer && count) return -static_cast<int64_t>(ERROR_INVALID_PARAMETER);
    uint32_t done = 0;
    while (done < count) {
        DWORD written = 0;
        if (!WriteFile(file, static_cast<const BYTE*>(buffer) + done, count - done, &written,
                       nullptr)) {
            const DWORD error = GetLastError();
            // A missing error code becomes ERROR_WRITE_FAULT, because a negated 0 would read as
            // zero bytes written.
            return -static_cast<int64_t>(error ? error : ERROR_WRITE_FAULT);
        }
        // Keeps a write that succeeds without progress from repeating endlessly.
        if (written == 0) break;
        done += written;
    }
    return done;
}

int GetFormInfoByName(HANDLE printer, const WCHAR* name, std::vector<BYTE>* form) {
    if (!printer || !name || !form) return 10;
    std::u16string formName(qz::WView(name));
    DWORD needed = 0;
    // The size query is expected to fail; it counts as an error only when it reports no size
    // either.
    if (!GetFormW(printer, formName.data(), 1, nullptr, 0, &needed) && needed == 0)
        return GetLastError() == ERROR_INVALID_FORM_NAME ? 2 : 3;
    form->assign(needed, 0);
    if (!GetFormW(printer, formName.data(), 1, form->data(), needed, &needed)) return 3;
    return 1;
}

// The result of the size query is ignored because that call normally fails. The pName pointers
// lead into the filled block, so they hold only while the vector is alive and unchanged.
int EnumFormsAlloc(HANDLE printer, std::vector<BYTE>* forms, DWORD* needed, DWORD* count) {
    if (!printer || !forms || !needed || !count) return 10;
    *needed = *count = 0;
    EnumFormsW(printer, 1, nullptr, 0, needed, count);
    if (*needed == 0) return 3;
    forms->assign(*needed, 0);
    if (!EnumFormsW(printer, 1, forms->data(), *needed, needed, count)) return 3;
    return 1;
}

int GetFormInfoByIndex(HANDLE printer, DWORD index, FORM_INFO_1W* form, std::u16string* name) {
    if (!form || !name || index == 0) return 10;
    std::vector<BYTE> forms;
    DWORD needed = 0, count = 0;
    const int r = EnumFormsAlloc(printer, &forms, &needed, &count);
    if (r != 1) return r;
    if (index > count) return 2;
    const auto* all = reinterpret_cast<const FORM_INFO_1W*>(forms.data());
    *form = all[index - 1];
    *name = all[index - 1].pName ? std::u16string(qz::WView(all[index - 1].pName)) : u"";
    // The form list ends with this function, so pName would dangle; the caller gets the name as a
    // copy instead.
    form->pName = nullptr;
    return 1;
}

int GetFormSizeInTenthMm(HANDLE printer, const WCHAR* name, DWORD index, FORM_TENTHS* out) {
    if (!out) return 10;
    FORM_INFO_1W form{};
    std::u16string formName;
    if (name) {
        std::vector<BYTE> block;
        const int r = GetFormInfoByName(printer, name, &block);
        if (r != 1) return r;
        form = *reinterpret_cast<const FORM_INFO_1W*>(block.data());
        formName = form.pName ? std::u16string(qz::WView(form.pName)) : u"";
    } else {
        const int r = GetFormInfoByIndex(printer, index, &form, &formName);
        if (r != 1) return r;
    }
    // Rounds thousandths of a millimetre to the nearest tenth: 279449 gives 2794 and 279450 gives
    // 2795.
    auto tenths = [](LONG micrometres) { return static_cast<int32_t>((micrometres + 50) / 100); };
    *out = FORM_TENTHS{};
    out->width = tenths(form.Size.cx);
    out->height = tenths(form.Size.cy);
    out->left = tenths(form.ImageableArea.left);
    out->top = tenths(form.ImageableArea.top);
    out->right = tenths(form.ImageableArea.right);
    out->bottom = tenths(form.ImageableArea.bottom);
    const size_t n = std::min<size_t>(formName.size(), 32);
    std::memcpy(out->name, formName.data(), n * sizeof(WCHAR));
    return 1;
}

int64_t IntegerHypot(int64_t a, int64_t b) {
    // Negating as unsigned also covers the lowest int64_t value, whose magnitude has no positive
    // int64_t.
    const uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    const uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    if (y == 0) return static_cast<int64_t>(x);
    if (x == 0) return static_cast<int64_t>(y);
    const unsigned __int128 target =
        static_cast<unsigned __int128>(x) * x + static_cast<unsigned __int128>(y) * y;
    // The floating root is only a first guess, set right by the two integer loops. For 1 and 1 the
    // sum is 2, the guess is 1 and the first loop raises it to 2; the second lowers a guess that
    // is too high.
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(target)));
    while (static_cast<unsigned __int128>(r) * r < target) ++r;
    while (r > 0 && static_cast<unsigned __int128>(r - 1) * (r - 1) >= target) --r;
    return static_cast<int64_t>(r);
}

int SetPairFirst(int32_t pair[2], int32_t value) {
    if (!pair) return 0;
    pair[0] = value;
    pair[1] = 0;
    return 0;
}

// The second row is negated, which flips the y axis: 2048 units per em under an identity transform
// give 2048, 0, 0, -2048.
int GetFontUnitsTransform(XFORML* out, FONTOBJ* font) {
    if (!out || !font) return 0;
    XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    XFORML m{};
    if (!transform || !ifi || XFORMOBJ_iGetXform(transform, &m) == DDI_ERROR) return 0;
    const FLOATL em = static_cast<FLOATL>(ifi->fwdUnitsPerEm);
    *out = XFORML{em * m.eM11, em * m.eM12, -em * m.eM21, -em * m.eM22, 0, 0};
    return 1;
}

// The outlines are gathered in local vectors before anything is handed over, so a failure leaves
// the caller's arrays and counts as they were.
int GlyphOutlinesToPath(FONTOBJ* font, ULONG* typeCount, BYTE* types, ULONG* pointCount,
                        POINTFIX* points, ULONG glyphCount, const GLYPHPOS* glyphs) {
    if (!font || !typeCount || !pointCount || (glyphCount > 0 && !glyphs)) return 0;
    std::vector<uint8_t> allTypes;
    std::vector<POINTFIX> allPoints;
    for (ULONG i = 0; i < glyphCount; ++i) {
        HGLYPH glyph = glyphs[i].hg;
        void* data = nullptr;
        if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &glyph, &data) != 1 || !data) return 0;
        if (!AppendGlyphOutline(static_cast<GLYPHDATA*>(data)->gdf.ppo, allTypes, allPoints))
            return 0;
    }
    if (allTypes.size() > 0xFFFFFFFFu || allPoints.size() > 0xFFFFFFFFu) return 0;
    if (types || points) {
        // The caller's arrays hold the counts it says, and must take them all.
        if (!types || !points || allTypes.size() > *typeCount || allPoints.size() > *pointCount)
            return 0;
        std::copy(allTypes.begin(), allTypes.end(), types);
        std::copy(allPoints.begin(), allPoints.end(), points);
    }
    *typeCount = static_cast<ULONG>(allTypes.size());
    *pointCount = static_cast<ULONG>(allPoints.size());
    return 1;
}
