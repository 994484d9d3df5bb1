/*
 * Builds big-endian vector commands for device-font text and for a file's name, and reads a
 * resource file in pieces. WriteTextBlock measures again before it writes, so MeasureTextBlock and
 * the command builders must agree on sizes. Each item passes through PrepareTextItem, which finds
 * its font in the device database, converts its text and computes position and widths from
 * settings 20 and 21. The builders take no capacity; they return the bytes written, which the
 * callers add to a running offset.
 */
#include "render/fonts/text_blocks.h"

#include <cstring>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "render/devicedb/ddd_file.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"

namespace {

size_t Op(uint8_t* out, char a, char b) {
    out[0] = static_cast<uint8_t>(a);
    out[1] = static_cast<uint8_t>(b);
    return 2;
}
size_t Be16(uint8_t* out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
    return 2;
}
size_t Be32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return 4;
}
size_t F32(uint8_t* out, float v) {
    uint32_t bits;
    // Copies the bit pattern, not the value: 50.0 goes out as 42 48 00 00.
    std::memcpy(&bits, &v, 4);
    return Be32(out, bits);
}

std::string ToAnsi(const WCHAR* text, size_t length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

size_t ItemLength(const TEXT_ITEM& item) {
    size_t n = 0;
    while (n < 128 && item.text[n]) ++n;
    return n;
}

// A setting that cannot be read counts as 0, which makes the positions, scales and widths derived
// from it 0.
int32_t Resolution(RENDER_PDEV* pdev, uint32_t item) {
    int32_t r = 0;
    if (!pdev || !pdev->core || pdev->core->GetSettingItem(item, &r) != 0) return 0;
    return r;
}

// The device font with the number: the first font record (kind 11) from
// index 1 up whose key is that number; its widths into the context.
bool FindDeviceFont(RENDER_PDEV* pdev, uint16_t number, FONT_CONTEXT* font) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    FontMetricsReader& reader =
        state && state->fontMetrics ? *state->fontMetrics : DatabaseFontMetrics();
    if (!pdev->dddFile) return false;
    for (uint16_t n = 1; n != 0; ++n) {
        DDD_RECORD* record = nullptr;
        if (ddd_OpenRecord(true, pdev->dddFile, pdev->cddFile, 11, n, &record) != DDD_OK || !record)
            return false;
        const bool found = record->key == number;
        // The widths must be read before ddd_FreeRecord releases the record. A match whose metrics
        // cannot be read ends the search as a failure.
        const bool read = found && reader.Read(*static_cast<const DDD_FONT_RECORD*>(record), font);
        ddd_FreeRecord(&record, 11);
        if (found) return read;
    }
    return false;
}

}  // namespace

size_t WriteInitClipCommand(uint8_t* out) {
    return Op(out, 'A', 'R');
}
size_t WriteDrawModeCommand(uint8_t* out, uint8_t mode) {
    Op(out, 'A', 'K');
    out[2] = mode;
    return 3;
}
size_t WriteRopCommand(uint8_t* out, uint8_t kind, uint32_t value) {
    Op(out, 'A', 'L');
    out[2] = kind;
    return 3 + Be32(out + 3, value);
}
size_t WriteColourCommand(uint8_t* out, uint8_t slot, uint8_t kind, uint8_t colour) {
    if (kind != 3 && kind != 4) return 0;
    Op(out, 'A', 'M');
    out[2] = slot;
    out[3] = kind;
    if (kind == 3) {
        out[4] = colour;
        return 5;
    }
    out[4] = out[5] = 0;
    out[6] = colour;
    return 7;
}
size_t WriteFontCommand(uint8_t* out, uint16_t value) {
    Op(out, 'D', 'A');
    return 2 + Be16(out + 2, value);
}
size_t WriteSizeCommand(uint8_t* out, const float transform[6]) {
    size_t n = Op(out, 'D', 'b');
    for (int i = 0; i < 6; ++i) n += F32(out + n, transform[i]);
    return n;
}
size_t WriteTextCommand(uint8_t* out, const PREPARED_TEXT_ITEM& item) {
    size_t n = Op(out, 'D', 'd');
    n += F32(out + n, item.x);
    n += F32(out + n, item.y);
    out[n++] = 2;
    // Characters are counted here and bytes below, since a double-byte character has two bytes but
    // one width; widths must hold count entries.
    n += Be16(out + n, item.count);
    for (uint16_t i = 0; i < item.count; ++i) n += F32(out + n, item.widths[i]);
    n += Be16(out + n, static_cast<uint16_t>(item.text.size()));
    std::memcpy(out + n, item.text.data(), item.text.size());
    return n + item.text.size();
}
size_t WriteNameCommand(uint8_t* out, const std::string& name) {
    size_t n = Op(out, 'E', 'g');
    n += Be16(out + n, static_cast<uint16_t>(name.size()));
    std::memcpy(out + n, name.data(), name.size());
    n += name.size();
    // The identity transform. MeasureNameBlock's 29 bytes beside the name are 2 + 2 + 24 + 1.
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) n += F32(out + n, v);
    out[n++] = 0;
    return n;
}

int32_t MeasureTextBlock(const TEXT_ITEM* items, uint32_t count) {
    if (!items) return -1;
    // The opening commands of WriteTextBlock: 2 + 3 + 7 + 7 bytes.
    int64_t size = 19;
    // These start values must match lastFont and lastSize in WriteTextBlock, or the two would
    // count different font and size commands.
    uint16_t font = 0xFFFF, pointSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i].font != font) size += 4;
        if (items[i].size != pointSize) size += 26;
        font = items[i].font;
        pointSize = items[i].size;
        const std::string ansi = ToAnsi(items[i].text, ItemLength(items[i]));
        // A text command is 15 fixed bytes plus a 4-byte width and 1 byte per single-byte
        // character. A double-byte character is measured as 10 but takes 6, and an empty item's 15
        // are not written, so the result is an upper bound.
        size += 15 + 5 * static_cast<int64_t>(std::min<size_t>(ansi.size(), kMaxItemBytes));
    }
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

void SizeTransform(RENDER_PDEV* pdev, uint16_t size, float out[6]) {
    const float s = size;
    // Tenths of a point are 720 to the inch: size 100 at 600 dpi gives 100 * 600 / 720 = 83.333
    // pixels.
    out[0] = s * static_cast<float>(Resolution(pdev, 20)) / 720.0f;
    out[1] = out[2] = 0;
    out[3] = -s * static_cast<float>(Resolution(pdev, 21)) / 720.0f;
    out[4] = out[5] = 0;
}

int ComputeAdvanceWidths(RENDER_PDEV* pdev, const FONT_CONTEXT& font, uint16_t size,
                         PREPARED_TEXT_ITEM* item) {
    const float resolution = static_cast<float>(Resolution(pdev, 20));
    item->widths.clear();
    const std::string& t = item->text;
    for (size_t i = 0; i < t.size(); ++i) {
        // Without the cast through uint8_t a signed char would turn byte 0x82 into 0xFF82.
        uint16_t code = static_cast<uint8_t>(t[i]);
        // A lead byte joins the byte after it, so 82 A0 becomes 0x82A0. One that ends the text, as
        // after a cut at kMaxItemBytes, is looked up as a single-byte code.
        if (IsDBCSLeadByte(static_cast<BYTE>(t[i])) && i + 1 < t.size())
            code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(t[++i]));
        const int32_t w = font.Width(code);
        if (w < 0) return 0;
        // Width 600, size 100, 600 dpi: 60 * 600 / 72 / 10 = 50 pixels. The order of the divisions
        // shows in the last bit: width 500 gives 42 26 AA AA, while the float nearest 41.6667 ends
        // in AB.
        item->widths.push_back((static_cast<float>(w) * size / 1000.0f) * resolution / 72.0f /
                               10.0f);
    }
    item->count = static_cast<uint16_t>(item->widths.size());
    return 1;
}

int PrepareTextItem(RENDER_PDEV* pdev, const TEXT_ITEM& item, FONT_CONTEXT* font,
                    PREPARED_TEXT_ITEM* out) {
    if (!IsValidRenderPdev(pdev) || !font || !out || !pdev->dddFile) return 0;
    const uint16_t number =
        static_cast<uint16_t>(ddd_ReadEntryValue(pdev->dddFile, 27, 2, item.font == 2 ? 1 : 0));
    *font = FONT_CONTEXT{};
    if (!FindDeviceFont(pdev, number, font)) return 0;
    // Bit 1 is set for the command only, after the search by the plain number: 5 goes out as 7, 6
    // stays 6.
    out->fontCommand = static_cast<uint16_t>(number | 2);
    out->text = ToAnsi(item.text, ItemLength(item));
    if (out->text.size() > kMaxItemBytes) out->text.resize(kMaxItemBytes);
    if (!ComputeAdvanceWidths(pdev, *font, item.size, out)) return 0;
    // Tenths of a millimetre are 254 to the inch: 254 at 600 dpi is pixel 600.
    out->x = static_cast<float>(item.x) * static_cast<float>(Resolution(pdev, 20)) / 254.0f;
    out->y = static_cast<float>(item.y) * static_cast<float>(Resolution(pdev, 21)) / 254.0f;
    return 1;
}

int32_t WriteTextBlock(const TEXT_ITEM* items, uint32_t count, RENDER_PDEV* pdev,
                       FONT_CONTEXT* font, uint8_t* out, uint32_t capacity) {
    const int32_t needed = MeasureTextBlock(items, count);
    // The one capacity check for all the builders below, made against the upper bound.
    if (needed < 0 || !out || capacity < static_cast<uint32_t>(needed) || !font) return -1;
    size_t n = WriteInitClipCommand(out);
    n += WriteDrawModeCommand(out + n, 2);
    n += WriteRopCommand(out + n, 1, 13);
    n += WriteColourCommand(out + n, 2, 4, 0);
    uint16_t lastFont = 0xFFFF, lastSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        PREPARED_TEXT_ITEM prepared;
        if (!PrepareTextItem(pdev, items[i], font, &prepared)) return -1;
        if (items[i].font != lastFont) n += WriteFontCommand(out + n, prepared.fontCommand);
        if (items[i].size != lastSize) {
            float transform[6];
            SizeTransform(pdev, items[i].size, transform);
            n += WriteSizeCommand(out + n, transform);
        }
        lastFont = items[i].font;
        lastSize = items[i].size;
        if (!prepared.text.empty()) n += WriteTextCommand(out + n, prepared);
    }
    return static_cast<int32_t>(n);
}

std::u16string GetNameBlockText(RENDER_PDEV* pdev) {
    std::u16string path;
    if (!IsValidRenderPdev(pdev) || !pdev->core || !pdev->core->GetSettingItemText(1830, path) ||
        path.empty())
        return {};
    const size_t slash = path.find_last_of(u"\\/:");
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    // Only the last extension goes. A name that is nothing but an extension becomes empty, and
    // MeasureNameBlock then returns 0.
    const size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    return name;
}

int32_t MeasureNameBlock(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const std::u16string name = GetNameBlockText(pdev);
    if (name.empty()) return 0;
    const std::string ansi = ToAnsi(reinterpret_cast<const WCHAR*>(name.c_str()), name.size());
    if (ansi.size() > 0xFFFF) return -1;
    return static_cast<int32_t>(ansi.size()) + 29;
}

int32_t WriteNameBlock(RENDER_PDEV* pdev, uint8_t* out, uint32_t capacity) {
    const int32_t size = MeasureNameBlock(pdev);
    if (size <= 0) return size;
    if (!out || capacity < static_cast<uint32_t>(size)) return -1;
    const std::u16string name = GetNameBlockText(pdev);
    return static_cast<int32_t>(
        WriteNameCommand(out, ToAnsi(reinterpret_cast<const WCHAR*>(name.c_str()), name.size())));
}

HANDLE OpenResourceFile(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->core || !pdev->dddFile) return INVALID_HANDLE_VALUE;
    DDD_STRING name;
    // Only a bare file name is accepted, as a separator or colon could lead out of the driver's
    // folder.
    if (ddd_ReadEntryString(pdev->dddFile, 28, 0, &name) != DDD_OK || !name.present ||
        name.text.empty() || name.text.find_first_of(u"\\/:") != std::u16string::npos)
        return INVALID_HANDLE_VALUE;
    const std::u16string directory = pdev->core->GetDriverDirectory(pdev->printer);
    if (directory.empty()) return INVALID_HANDLE_VALUE;
    // Joined without a separator, so the directory must end in one.
    const std::u16string path = directory + name.text;
    return CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, 0, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int32_t ReadFileChunk(HANDLE file, uint32_t count, uint8_t* out) {
    // A count whose low 16 bits are 0 reads nothing and closes the file, as at the end.
    const uint32_t wanted = count & 0xFFFF;
    uint32_t total = 0;
    while (total < wanted) {
        DWORD got = 0;
        const DWORD piece = std::min<uint32_t>(wanted - total, 512);
        if (!ReadFile(file, out + total, piece, &got, nullptr)) {
            CloseHandle(file);
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    // After some bytes the file stays open even at its end; the next call closes it. The handle
    // must not be used after a 0 or -1.
    if (total == 0) CloseHandle(file);
    return static_cast<int32_t>(total);
}
