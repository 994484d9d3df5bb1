#include "tools/qzprint/sampler.h"

#include <cstring>

#include "platform/gdi/ddi_objects.h"

namespace qzprint {

namespace {

using qz::unidrv::DocumentBitmap;
using qz::unidrv::DocumentOp;

constexpr LONG kImageWidth = 8, kImageHeight = 4;

// An 8 x 4 bitmap of a format: left to right across the palette (the
// indexed formats) or from red to blue (the others), each row a little
// darker than the one above.
DocumentBitmap Image(ULONG format) {
    DocumentBitmap b;
    b.format = format;
    b.size = SIZEL{kImageWidth, kImageHeight};
    const ULONG bits = BitsPerPixelOfFormat(format);
    const size_t stride = (kImageWidth * bits + 31) / 32 * 4;
    b.rows.assign(stride * kImageHeight, 0);
    if (format <= BMF_8BPP) {
        const ULONG colours = format == BMF_1BPP ? 2 : 8;
        for (ULONG i = 0; i < colours; ++i)
            b.palette.push_back(((i * 255 / (colours - 1)) << 16) | (0x40 << 8) |
                                (255 - i * 255 / (colours - 1)));
    }
    for (LONG y = 0; y < kImageHeight; ++y) {
        BYTE* row = b.rows.data() + stride * static_cast<size_t>(y);
        for (LONG x = 0; x < kImageWidth; ++x) {
            const BYTE red = static_cast<BYTE>(255 - x * 32 - y * 8),
                       blue = static_cast<BYTE>(x * 32);
            const BYTE green = static_cast<BYTE>(0x40 + y * 16);
            switch (format) {
                case BMF_1BPP:
                    if (x >= kImageWidth / 2) row[0] |= static_cast<BYTE>(0x80 >> x);
                    break;
                case BMF_4BPP:
                    row[x / 2] |= static_cast<BYTE>(x % 2 ? x : x << 4);
                    break;
                case BMF_8BPP:
                    row[x] = static_cast<BYTE>(x);
                    break;
                case BMF_16BPP: {  // 5-6-5
                    const uint16_t v = static_cast<uint16_t>(((red >> 3) << 11) |
                                                             ((green >> 2) << 5) | (blue >> 3));
                    std::memcpy(row + 2 * x, &v, 2);
                    break;
                }
                default: {  // blue, green, red (and a fourth byte)
                    BYTE* p = row + x * (format == BMF_24BPP ? 3 : 4);
                    p[0] = blue;
                    p[1] = green;
                    p[2] = red;
                    break;
                }
            }
        }
    }
    return b;
}

DocumentOp FillOp(RECTL rect, ULONG colour) {
    DocumentOp op(DocumentOp::Fill, rect);
    op.colour = colour;
    return op;
}

}  // namespace

qz::unidrv::Document SamplerDocument() {
    qz::unidrv::Document d;
    d.name = u"qzprint sampler";
    std::vector<DocumentOp> page;
    // Brushes: solid red, a blue cross hatch, a green one-bit pattern, an
    // eight-bit colour pattern; then a grey fill XORed onto the page.
    page.push_back(FillOp(RECTL{300, 300, 900, 600}, 0xFF0000));
    DocumentOp hatch = FillOp(RECTL{1000, 300, 1600, 600}, 0x0000FF);
    hatch.hatch = 4;  // HS_CROSS
    page.push_back(hatch);
    DocumentOp mono = FillOp(RECTL{1700, 300, 2300, 600}, 0);
    mono.pattern.format = BMF_1BPP;
    mono.pattern.size = SIZEL{8, 8};
    for (int y = 0; y < 8; ++y)
        for (BYTE v : {static_cast<BYTE>(y % 2 ? 0x55 : 0xAA), BYTE{0}, BYTE{0}, BYTE{0}})
            mono.pattern.rows.push_back(v);
    mono.pattern.palette = {0x00FF00, 0xFFFFFF};
    page.push_back(mono);
    DocumentOp colour = FillOp(RECTL{2400, 300, 3000, 600}, 0);
    colour.pattern = Image(BMF_8BPP);
    colour.pattern.size = SIZEL{8, 8};
    colour.pattern.rows.resize(64);
    for (size_t i = 32; i < 64; ++i) colour.pattern.rows[i] = colour.pattern.rows[i - 32];
    page.push_back(colour);
    DocumentOp xored = FillOp(RECTL{3100, 300, 3700, 600}, 0x808080);
    xored.mix = 0x0707;  // R2_XORPEN both ways
    page.push_back(xored);
    // A bitmap of each format, each blitted into 160 x 80 pixels.
    const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
    LONG x = 300;
    for (ULONG format : formats) {
        DocumentOp blit(DocumentOp::Blit, RECTL{x, 1000, x + 160, 1080});
        blit.image = Image(format);
        page.push_back(blit);
        x += 400;
    }
    // A bottom-up bitmap, the pattern copy with a hatch brush, and the
    // destination inverted.
    DocumentOp bottomUp(DocumentOp::Blit, RECTL{300, 1400, 460, 1480});
    bottomUp.image = Image(BMF_24BPP);
    bottomUp.image.bottomUp = true;
    page.push_back(bottomUp);
    DocumentOp patterned(DocumentOp::Blit, RECTL{700, 1400, 1100, 1600});
    patterned.rop4 = 0xF0F0;
    patterned.hatch = 2;  // HS_FDIAGONAL
    patterned.colour = 0xFF00FF;
    page.push_back(patterned);
    DocumentOp inverted(DocumentOp::Blit, RECTL{1200, 1400, 1600, 1600});
    inverted.rop4 = 0x5555;
    page.push_back(inverted);
    d.pages.push_back(std::move(page));
    return d;
}

}  // namespace qzprint
