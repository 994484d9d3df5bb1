/*
 * Builds, once on first use, the rows and byte images that hold the built-in defaults of the
 * setting items. RangeSpecs names the item numbers that get rows, SpecOf gives an item its type
 * and ValuesOf its value for colour and for monochrome devices. Build lays these values out in the
 * images and keeps each one's byte offset in the item's row; ranges with a constant list put
 * nothing in an image. The two accessors at the end hand out spans into one static Tables object,
 * so callers must not free or keep changing what they get.
 */
#include "render/settings/setting_item_defaults.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shape of one row. `type` decides how the default is stored, `typeOverride`, when not 0, is the
// type a read uses instead, and `textWidth` is the size in bytes of a text or block (types 6 and
// 9), which GetItemWidth does not give.
struct Spec {
    int16_t type = 3;
    int16_t typeOverride = 0;
    int16_t textWidth = 0;
    bool hasDefault = true;
};

// Row types of the items that are not the range's usual type.
Spec SpecOf(uint16_t item) {
    Spec s;
    if (item >= 257 && item <= 483) {
        switch (item) {
            case 257:
            case 311:
                s.type = 5;
                break;
            case 259:
                s.type = 6;
                s.textWidth = 64;
                break;
            case 270:
            case 292:
            case 346:
            case 454:
            case 455:
            case 467:
                s.type = 8;
                break;
            case 273:
            case 336:
                s.type = 1;
                break;
            case 304:
                s.type = 9;
                s.textWidth = 92;
                break;
            // Stored in one byte but read as type 3, so ReadRaw widens the byte to two.
            case 404:
            case 405:
                s.type = 8;
                s.typeOverride = 3;
                break;
            default:
                break;
        }
        if (item >= 392 && item <= 400) s.type = 5;
        // Item 400 shares type 5 but keeps a default (3, in ValuesOf); 392 to 399 get rows whose
        // offset stays kNoDefault.
        if (item >= 392 && item <= 399) s.hasDefault = false;
    } else if (item >= 1281 && item <= 1376) {
        s.type = 1;
    } else if (item >= 1793 && item <= 1887) {
        s.type = 5;
        // The comma puts both assignments under the one `if`. Widths are in bytes: 258 holds 128
        // characters and the NUL.
        if (item == 1795) s.type = 6, s.textWidth = 258;
        if (item == 1829) s.type = 6, s.textWidth = 520;
        if (item == 1832 || item == 1833) s.type = 1;
    } else if (item >= 2305 && item <= 2560) {
        s.type = 5;
    } else if (item >= 4097 && item <= 4371) {
        s.type = (item == 4129 || (item >= 4363 && item <= 4365)) ? 4 : 3;
    } else {
        s.type = 5;
        if (item == 5633 || (item >= 5635 && item <= 5654)) s.type = 6, s.textWidth = 64;
        if (item == 5634) s.type = 6, s.textWidth = 520;
        if (item == 8206) s.type = 1;
    }
    return s;
}

// What ValuesOf leaves unset is 0 or an empty text, so it only has to list items with some other
// default.
struct Values {
    std::u16string text[2];  // colour, monochrome
    uint32_t number[2] = {0, 0};
};

Values ValuesOf(uint16_t item) {
    Values v;
    auto both = [&](uint32_t n) { v.number[0] = v.number[1] = n; };
    switch (item) {
        case 259:
            v.text[0] = u"QZ Sample 5500 Color";
            v.text[1] = u"QZ Sample 5500 Mono";
            break;
        case 262:
            both(9);
            break;  // A4
        case 270:
            v.number[0] = 2, v.number[1] = 1;
            break;  // colour mode
        case 271:
            both(1);
            break;
        case 273:
            both(7);
            break;
        case 280:
            both(5);
            break;
        case 292:
            both(2);
            break;
        case 400:
            both(3);
            break;
        case 293:
            both(1);
            break;
        case 311:
            both(1);
            break;
        case 346:
            both(11);
            break;
        case 455:
            both(3);
            break;
        case 1795:
            v.text[0] = v.text[1] = u"QZ Sample 5500";
            break;
        case 5633:
            v.text[0] = v.text[1] = u"UnknownUser";
            break;
        case 5634:
            v.text[0] = v.text[1] = u"C:\\Velmora\\form";
            break;
        case 8205:
            both(0x3000000);
            break;
        default:
            if (item >= 5635 && item <= 5654) {
                // "ユーザー定義N": user-defined paper N.
                v.text[0] = u"\u30e6\u30fc\u30b6\u30fc\u5b9a\u7fa9";
                // Item 5635 gives N = 1 and item 5654 gives N = 20.
                for (char c : std::to_string(item - 5634)) v.text[0].push_back(c);
                v.text[1] = v.text[0];
            }
            break;
    }
    return v;
}

// An item of such a range that its list does not name, like 1282, has a row but no default. That
// differs from {1335, 0}, where 0 is a real default.
const std::pair<uint16_t, uint32_t> kFlagConstants[] = {{1281, 1}, {1300, 1}, {1307, 1},
                                                        {1308, 1}, {1317, 1}, {1335, 0}};
const std::pair<uint16_t, uint32_t> kTableConstants[] = {{2305, 100}, {2306, 100}};
const std::pair<uint16_t, uint32_t> kOptionConstants[] = {{4097, 1}, {4100, 2}};
const std::pair<uint16_t, uint32_t> kUserConstants[] = {{4609, 1}};

// Numbers from `first` to `last` that fall outside the spans, such as 289 and 290, get no row, and
// FindItemDefault returns null for them.
struct RangeSpec {
    uint16_t first, last;
    int group;
    std::vector<std::pair<uint16_t, uint16_t>> spans;  // the items that have rows
    std::span<const std::pair<uint16_t, uint32_t>> constants;
};

// The order matters: Build pairs this list with its row vectors by index, and the order within a
// group decides the image offsets.
const std::vector<RangeSpec>& RangeSpecs() {
    static const std::vector<RangeSpec> specs = {
        {257, 303, 0, {{257, 288}, {291, 303}}, {}},
        {304, 351, 0, {{304, 336}, {338, 346}, {348, 351}}, {}},
        {352, 399, 0, {{352, 377}, {379, 399}}, {}},
        {400, 447, 0, {{400, 414}, {435, 447}}, {}},
        {448, 483, 0, {{448, 483}}, {}},
        {1281, 1376, 0, {{1281, 1376}}, kFlagConstants},
        {1793, 1887, 1, {{1793, 1880}}, {}},
        {2305, 2560, 1, {{2305, 2560}}, kTableConstants},
        {4097, 4371, 2, {{4097, 4160}, {4353, 4371}}, kOptionConstants},
        {4609, 4640, 2, {{4609, 4640}}, kUserConstants},
        {5121, 5212, 2, {{5121, 5199}}, {}},
        {5633, 8219, 2, {{5633, 5663}, {5889, 6135}, {8201, 8219}}, {}},
    };
    return specs;
}

// `ranges` holds spans into the heap buffers of `rows`. Moving a Tables object keeps them valid; a
// copy would still point at the rows of its source.
struct Tables {
    std::vector<std::vector<ITEM_DEFAULT_ROW>> rows;
    std::vector<ITEM_DEFAULT_RANGE> ranges;
    std::vector<uint8_t> images[3][2];  // [group][monochrome]
};

// Grows the image when the field ends past it. New bytes are zero, so the padding between fields
// is zero too.
void Put(std::vector<uint8_t>& image, uint32_t offset, const void* bytes, size_t size) {
    if (image.size() < offset + size) image.resize(offset + size);
    std::memcpy(image.data() + offset, bytes, size);
}

Tables Build() {
    Tables t;
    uint32_t next[3] = {0, 0, 0};
    // Group 0 images begin with the device name (item 259's 64 bytes).
    next[0] = 64;
    for (const RangeSpec& range : RangeSpecs()) {
        std::vector<ITEM_DEFAULT_ROW> rows;
        for (auto [first, last] : range.spans) {
            for (uint32_t item = first; item <= last; ++item) {
                const Spec spec = SpecOf(static_cast<uint16_t>(item));
                ITEM_DEFAULT_ROW row{static_cast<int16_t>(item),
                                     spec.type,
                                     spec.typeOverride,
                                     0,
                                     kNoDefault,
                                     spec.textWidth,
                                     0};
                // Other items take no image space, and their row keeps kNoDefault.
                if (spec.hasDefault && range.constants.empty()) {
                    const Values values = ValuesOf(static_cast<uint16_t>(item));
                    uint32_t& at = next[range.group];
                    uint32_t width = spec.textWidth
                                         ? static_cast<uint32_t>(spec.textWidth)
                                         : GetItemWidth(static_cast<uint16_t>(spec.type));
                    if (item == 259) {
                        row.offset = 0;
                    } else {
                        row.offset = at;
                        // Rounding up to 4 keeps fields on 4-byte boundaries. In group 0, item 257
                        // (4 bytes) sits at 64, item 258 (2 bytes) at 68 and item 260 at 72, since
                        // item 259 has its place at offset 0.
                        at += (width + 3) & ~3u;
                        if (item == kConditionalDefaultItem) at += 8;  // its two guard fields
                    }
                    // Both images use the same offset, so one row serves both device families.
                    for (int mono = 0; mono < 2; ++mono) {
                        std::vector<uint8_t>& image = t.images[range.group][mono];
                        if (spec.type == 6) {
                            std::u16string text = values.text[mono];
                            // Fills the whole field and forces a NUL into its last unit: 64 bytes
                            // are 32 units, so at most 31 characters of text remain.
                            text.resize(width / 2, u'\0');
                            text.back() = u'\0';
                            Put(image, row.offset, text.data(), width);
                        } else if (spec.type == 9) {
                            const std::vector<uint8_t> zeros(width, 0);
                            Put(image, row.offset, zeros.data(), width);
                        } else {
                            // Copies the low `width` bytes of the number, which relies on
                            // little-endian order.
                            Put(image, row.offset, &values.number[mono], width);
                        }
                        if (item == kConditionalDefaultItem) {
                            // Equal in the colour image, different in the monochrome one.
                            const uint32_t guard[2] = {1, mono ? 2u : 1u};
                            Put(image, row.offset + 4, guard, 8);
                        }
                    }
                }
                rows.push_back(row);
            }
        }
        // End row with item number 0. The spans made below leave it out with `size() - 1`.
        rows.push_back(ITEM_DEFAULT_ROW{0, 0, 0, 0, kNoDefault, 0, 0});
        t.rows.push_back(std::move(rows));
    }
    for (auto& group : t.images)
        for (auto& image : group) image.resize(std::max<size_t>(image.size(), 4));
    // Spans are taken only after the last row has been added, because a growing row vector could
    // move its buffer.
    for (size_t i = 0; i < RangeSpecs().size(); ++i) {
        const RangeSpec& spec = RangeSpecs()[i];
        t.ranges.push_back(
            {spec.first, spec.last, spec.group,
             std::span<const ITEM_DEFAULT_ROW>(t.rows[i].data(), t.rows[i].size() - 1),
             spec.constants});
    }
    return t;
}

// A function-local static is initialised exactly once, even when several threads make the first
// call together.
const Tables& TheTables() {
    static const Tables tables = Build();
    return tables;
}

}  // namespace

std::span<const ITEM_DEFAULT_RANGE> GetItemDefaultRanges() {
    return TheTables().ranges;
}

// An unknown group gives an empty span. FindItemDefault's bounds check then returns the row
// without a value.
std::span<const uint8_t> GetItemDefaultImage(int group, bool monochrome) {
    if (group < 0 || group > 2) return {};
    return TheTables().images[group][monochrome ? 1 : 0];
}
