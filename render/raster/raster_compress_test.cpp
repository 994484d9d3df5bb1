/*
 * Exercises the choice of compression method and the compressors behind it, from the descriptor to
 * the decoded result. A request object owns everything a descriptor points to, including a scratch
 * store that can be told to fail, and each attempt takes a fresh descriptor from it. Successful
 * bands are decoded again, exactly for runs and within an error bound for JPEG, while failed ones
 * must leave the pixels unchanged. The low-memory switch is global, so the tests that set it turn
 * it off again at their end.
 */
#include "render/raster/raster_compress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "render/raster/raster_seams.h"
#include "render/testing/run_decoder.h"
#include "render/testing/scratch_fake.h"

extern "C" {
#include <jpeglib.h>
}

namespace {

// One image request with the fields the tests vary.
struct Request {
    uint8_t bpp = 24;
    uint16_t width = 64, height = 32;
    uint8_t requested = 8;
    uint8_t format = RASTER_RGB;
    uint8_t ropKind = 2;
    uint32_t rop = 204;
    std::vector<uint8_t> palette;

    uint8_t compression = 1;
    uint8_t formatOut = 0;
    uint32_t length = 0;
    rastertest::FaultyScratch store;

    // The descriptor points into this object and its palette, so the request must outlive it and
    // stay where it is. Calling this again resets the compression code, format and length that an
    // earlier attempt may have changed, but not the store. Only the size of the data is used.
    RASTER_DESC Desc(const std::vector<uint8_t>& data) {
        compression = 1;
        formatOut = format;
        length = static_cast<uint32_t>(data.size());
        RASTER_DESC d;
        d.hasImage = 1;
        d.bitsPerPixel = bpp;
        d.width = width;
        d.height = height;
        d.compression = &compression;
        d.requestedType = requested;
        d.colourFormat = &formatOut;
        d.dataLength = &length;
        d.store = &store;
        d.ropKind = ropKind;
        d.rop = rop;
        d.palette = palette.empty() ? nullptr : palette.data();
        d.paletteEntries = static_cast<uint16_t>(palette.size());
        d.paletteLength = static_cast<uint16_t>(palette.size());
        return d;
    }
};

// A smooth colour picture, stored blue, green, red.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height) {
    std::vector<uint8_t> p(width * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* q = &p[(y * width + x) * 3];
            // The divisor is the width, so the last column stops just short of 255: for 200
            // columns, x = 199 gives 199 * 255 / 200 = 253 in blue and 2 in red.
            q[0] = static_cast<uint8_t>(x * 255 / width);        // blue
            q[1] = static_cast<uint8_t>(y * 255 / height);       // green
            q[2] = static_cast<uint8_t>(255 - x * 255 / width);  // red
        }
    return p;
}

struct Decoded {
    uint32_t width = 0, height = 0;
    int components = 0;
    std::vector<uint8_t> pixels;  // R,G,B or grey
};

// Uses the library's default error handler, which exits the process, so a stream that cannot be
// decoded ends the whole run and not just one check.
Decoded DecodeJpeg(const uint8_t* data, uint32_t length) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, length);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    Decoded d;
    d.width = cinfo.output_width;
    d.height = cinfo.output_height;
    d.components = cinfo.output_components;
    d.pixels.resize(static_cast<size_t>(d.width) * d.height * d.components);
    // The library advances output_scanline with each row read, and that same counter places the
    // next row in the pixel buffer.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            d.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * d.width * d.components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

// Ratio of peak to error in decibels; higher is closer. The bound of 35 used below allows a mean
// squared error of about 65025 / 3162 = 20.6, roughly 4.5 levels a sample. Equal inputs return 99,
// which avoids dividing by zero. The second vector must be at least as long as the first.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Neighbouring rows of the table sit on either side of a limit: 1023 against 1024 bytes, 8 against
// 9 pixels. A type of 1 means that nothing was chosen, in which case the return value is 1 as
// well.
TEST(RasterChoice, RulesOfTheMethod) {
    struct Case {
        const char* name;
        uint8_t bpp;
        uint16_t width;
        uint32_t length;
        uint8_t requested, format, ropKind;
        uint32_t rop;
        uint8_t type;
    } cases[] = {
        {"1023 bytes", 8, 93, 1023, 8, RASTER_GREY, 2, 204, 1},
        {"1024 bytes", 8, 64, 1024, 8, RASTER_GREY, 2, 204, 8},
        {"8 pixels wide", 8, 8, 2048, 8, RASTER_GREY, 2, 204, 1},
        {"9 pixels wide", 8, 9, 2048, 8, RASTER_GREY, 2, 204, 8},
        {"jpeg rgb", 24, 64, 6144, 4, RASTER_RGB, 2, 204, 4},
        {"jpeg grey index", 8, 64, 2048, 4, RASTER_INDEXED_GREY, 2, 204, 4},
        {"jpeg rgb index: runs", 8, 64, 2048, 4, RASTER_INDEXED_RGB, 2, 204, 8},
        {"jpeg other rop: runs", 24, 64, 6144, 4, RASTER_RGB, 2, 0x66, 8},
        {"jpeg rop2 kind: runs", 24, 64, 6144, 4, RASTER_RGB, 1, 204, 8},
        {"jpeg 1-bit: two-level", 1, 64, 2048, 4, RASTER_INDEXED_GREY, 2, 204, 7},
        {"runs 1-bit: two-level", 1, 64, 2048, 8, RASTER_INDEXED_GREY, 2, 204, 7},
        {"two-level 6", 1, 64, 2048, 6, RASTER_INDEXED_RGB, 2, 204, 6},
        {"two-level 7", 1, 64, 2048, 7, RASTER_INDEXED_RGB, 2, 204, 7},
        {"mode 1", 24, 64, 6144, 1, RASTER_RGB, 2, 204, 1},
        {"24-bit grey", 24, 64, 6144, 8, RASTER_GREY, 2, 204, 1},
    };
    for (const Case& c : cases) {
        Request r;
        r.bpp = c.bpp;
        r.width = c.width;
        r.requested = c.requested;
        r.format = c.format;
        r.ropKind = c.ropKind;
        r.rop = c.rop;
        // Zeroed pixels are enough, since the choice depends on the descriptor alone.
        const std::vector<uint8_t> data(c.length);
        RASTER_DESC d = r.Desc(data);
        // Starts at a value that is no compression code, so the comparison also proves that the
        // type was written.
        uint8_t type = 0;
        EXPECT_EQ(ChooseRasterCompression(&d, data.data(), &type), c.type == 1 ? 1 : 0) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    Request r;
    std::vector<uint8_t> data(4096);
    RASTER_DESC d = r.Desc(data);
    // Everything else in this request would qualify for runs, so the refusal comes from this
    // field.
    d.hasImage = 2;
    uint8_t type = 0;
    EXPECT_EQ(ChooseRasterCompression(&d, data.data(), &type), 1);
}

TEST(RasterRuns, CompressesInPlaceAndDecodesBack) {
    for (bool lowMemory : {false, true}) {
        SetRasterLowMemoryPath(lowMemory);
        Request r;
        const std::vector<uint8_t> image = Picture(r.width, r.height);
        std::vector<uint8_t> data = image;
        RASTER_DESC d = r.Desc(data);
        ASSERT_EQ(CompressRasterRows(&d, data.data()), RASTER_DONE);
        EXPECT_EQ(r.compression, RASTER_RUNS);
        EXPECT_EQ(r.formatOut, RASTER_RGB);
        ASSERT_LT(r.length, image.size());
        // Tells the two paths apart: the in-memory coder does not touch the store, while the other
        // one writes its rows there.
        EXPECT_EQ(r.store.writes > 0, lowMemory);
        const auto decoded = rastertest::DecodeRuns(std::span<const uint8_t>(data.data(), r.length),
                                                    r.width, r.height, 24);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, image);
    }
    SetRasterLowMemoryPath(false);
}

TEST(RasterRuns, NoiseStaysUncompressedAndUntouched) {
    for (bool lowMemory : {false, true}) {
        SetRasterLowMemoryPath(lowMemory);
        Request r;
        r.bpp = 8;
        r.format = RASTER_GREY;
        // A fixed seed gives the same noise on every run, so the outcome does not vary.
        std::mt19937 rng(7);
        std::vector<uint8_t> image(r.width * r.height);
        for (auto& b : image) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> data = image;
        RASTER_DESC d = r.Desc(data);
        EXPECT_EQ(CompressRasterRows(&d, data.data()), RASTER_LEFT_AS_IS);
        EXPECT_EQ(r.compression, 1);
        EXPECT_EQ(r.length, image.size());
        // On the low-memory path some rows may have reached the store before the coder gave up;
        // the caller's pixels must not show it.
        EXPECT_EQ(data, image);
    }
    SetRasterLowMemoryPath(false);
}

TEST(RasterRuns, AFailedReadBackIsAnOutputErrorAndKeepsThePixels) {
    SetRasterLowMemoryPath(true);
    Request r;
    // Coding and writing succeed, and the fault strikes only when the bytes are fetched. That
    // status carries the 0x1000 bit and becomes an output error, while the failed write further
    // down does not and leaves the band uncompressed.
    r.store.shortReads = true;
    const std::vector<uint8_t> image = Picture(r.width, r.height);
    std::vector<uint8_t> data = image;
    RASTER_DESC d = r.Desc(data);
    EXPECT_EQ(CompressRasterRows(&d, data.data()), RASTER_OUTPUT_ERROR);
    EXPECT_EQ(data, image);
    EXPECT_EQ(r.compression, 1);
    r.store.shortReads = false;
    r.store.failWrites = true;
    // The pixels survived the first attempt, so the same buffer serves for the second.
    d = r.Desc(data);
    EXPECT_EQ(CompressRasterRows(&d, data.data()), RASTER_LEFT_AS_IS);
    EXPECT_EQ(data, image);
    SetRasterLowMemoryPath(false);
}

TEST(RasterJpeg, ColourPictureDecodesWithItsSizeAndColours) {
    Request r;
    r.requested = 4;
    r.width = 200;
    r.height = 120;
    const std::vector<uint8_t> image = Picture(r.width, r.height);
    std::vector<uint8_t> data = image;
    RASTER_DESC d = r.Desc(data);
    ASSERT_EQ(CompressRasterRows(&d, data.data()), RASTER_DONE);
    EXPECT_EQ(r.compression, RASTER_JPEG);
    EXPECT_EQ(r.formatOut, RASTER_JPEG_DATA);
    // 0xFF 0xD8 is the marker that opens a JPEG stream, so the coded bytes start right at the
    // front of the caller's buffer.
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);
    const Decoded out = DecodeJpeg(data.data(), r.length);
    EXPECT_EQ(out.width, 200u);
    EXPECT_EQ(out.height, 120u);
    ASSERT_EQ(out.components, 3);
    // The input is blue, green, red; the decoder gives red, green, blue.
    std::vector<uint8_t> rgb(image.size());
    for (size_t i = 0; i < image.size(); i += 3) {
        rgb[i] = image[i + 2];
        rgb[i + 1] = image[i + 1];
        rgb[i + 2] = image[i];
    }
    EXPECT_GT(Psnr(out.pixels, rgb), 35.0);
    // Left edge: red; right edge: blue.
    EXPECT_GT(out.pixels[0], 200);
    // Blue is 0 in the first column and 253 in the last, with red the other way round. The wide
    // margins leave room for JPEG loss but not for swapped channels.
    EXPECT_LT(out.pixels[2], 60);
    const size_t right = (static_cast<size_t>(out.width) - 1) * 3;
    EXPECT_LT(out.pixels[right], 60);
    EXPECT_GT(out.pixels[right + 2], 200);
}

// Both rounds must decode to the same inverted ramp. Pixel 10 has grey 20: the indexed round
// stores index 235, the palette turns it back into 20, and the inversion before coding makes it
// 235.
TEST(RasterJpeg, GreyIsInvertedAndIndexedGreyBecomesGrey) {
    for (bool indexed : {false, true}) {
        Request r;
        r.requested = 4;
        r.bpp = 8;
        r.width = 128;
        r.height = 64;
        r.format = indexed ? RASTER_INDEXED_GREY : RASTER_GREY;
        std::vector<uint8_t> grey(128 * 64), data(grey.size());
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>((i % 128) * 2);
        if (indexed) {
            r.palette.resize(256);
            // A reversed palette, so that taking the indices for grey levels would give the wrong
            // picture.
            for (int i = 0; i < 256; ++i) r.palette[i] = static_cast<uint8_t>(255 - i);
            for (size_t i = 0; i < grey.size(); ++i) data[i] = static_cast<uint8_t>(255 - grey[i]);
        } else {
            data = grey;
        }
        RASTER_DESC d = r.Desc(data);
        ASSERT_EQ(CompressRasterRows(&d, data.data()), RASTER_DONE);
        const Decoded out = DecodeJpeg(data.data(), r.length);
        ASSERT_EQ(out.components, 1);
        std::vector<uint8_t> inverted(grey.size());
        for (size_t i = 0; i < grey.size(); ++i) inverted[i] = static_cast<uint8_t>(255 - grey[i]);
        EXPECT_GT(Psnr(out.pixels, inverted), 35.0) << indexed;
    }
}

TEST(RasterJpeg, NotSmallerOrFailingLeavesTheBytes) {
    Request r;
    r.requested = 4;
    r.bpp = 8;
    r.format = RASTER_GREY;
    r.width = 16;
    r.height = 16;
    // A small image costs JPEG more than its bytes (the tables alone).
    std::mt19937 rng(3);
    std::vector<uint8_t> noise(r.width * r.height);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> data = noise;
    RASTER_DESC d = r.Desc(data);
    // Called by type because 256 bytes are below the minimum length, and the chooser would stop
    // before JPEG was tried.
    EXPECT_EQ(CompressRasterByType(&d, data.data(), RASTER_JPEG), RASTER_LEFT_AS_IS);
    EXPECT_EQ(data, noise);  // inverted twice
    EXPECT_EQ(r.compression, 1);
    // A store that cannot be written: the library's fatal error ends the
    // compression instead of returning into it.
    Request big;
    big.requested = 4;
    big.width = 300;
    big.height = 200;
    // The failure is raised inside a libjpeg callback, so this covers the jump out of the library.
    big.store.failWrites = true;
    const std::vector<uint8_t> image = Picture(big.width, big.height);
    data = image;
    d = big.Desc(data);
    EXPECT_EQ(CompressRasterRows(&d, data.data()), RASTER_LEFT_AS_IS);
    EXPECT_EQ(data, image);
    big.store.failWrites = false;
    // Now the stream is written in full and the fault moves to the read-back, which changes the
    // result to an output error; the pixels are still intact because they are overwritten last.
    big.store.shortReads = true;
    d = big.Desc(data);
    EXPECT_EQ(CompressRasterRows(&d, data.data()), RASTER_OUTPUT_ERROR);
    EXPECT_EQ(data, image);
}

// libjpeg on its own with the compressor's settings: the bytes a band's
// JPEG data must be.
std::vector<uint8_t> LibraryJpeg(const std::vector<uint8_t>& bgr, uint32_t width, uint32_t height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates this buffer and enlarges it as needed; the pointer and size are final
    // once jpeg_finish_compress returns. Destroying the compressor does not release it, hence the
    // free below.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality(&cinfo, 83, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (uint32_t y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr.data() + static_cast<size_t>(y) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The coded band is the same whether the scratch store hands its bytes back
// from memory or only through reads (as a file does), and whatever a longer
// earlier band left in the store past them.
TEST(RasterReadBack, TheCodedBytesDoNotDependOnHowTheStoreIsRead) {
    struct Case {
        const char* name;
        uint8_t requested;
        bool lowMemory;
        uint16_t width, height;
    };
    const Case cases[] = {
        {"jpeg", 4, false, 200, 120},
        {"jpeg, small band", 4, false, 96, 40},
        {"runs through the store", 8, true, 64, 32},
    };
    for (const Case& c : cases) {
        // Indexed by the flag: 0 holds the bytes obtained through reads, 1 those taken from
        // memory.
        std::vector<uint8_t> coded[2];
        for (bool held : {true, false}) {
            SetRasterLowMemoryPath(c.lowMemory);
            Request r;
            r.requested = c.requested;
            // Decides which branch of ReadBack is taken, the direct copy or the seek and read.
            r.store.heldInMemory = held;
            // A longer band first: its bytes stay in the store past the next one's.
            r.width = 300;
            r.height = 200;
            std::vector<uint8_t> first = Picture(r.width, r.height);
            // Disturbing every seventh byte makes this band code less well, which helps its result
            // to run past the end of the next one's.
            for (size_t i = 0; i < first.size(); i += 7) first[i] ^= 0x5A;
            RASTER_DESC d = r.Desc(first);
            ASSERT_EQ(CompressRasterRows(&d, first.data()), RASTER_DONE) << c.name;
            r.width = c.width;
            r.height = c.height;
            const std::vector<uint8_t> image = Picture(r.width, r.height);
            std::vector<uint8_t> data = image;
            // The same request and therefore the same store, still holding the first band. Reading
            // more than the new coded size would pick up its leftovers.
            d = r.Desc(data);
            ASSERT_EQ(CompressRasterRows(&d, data.data()), RASTER_DONE) << c.name;
            // Only the first r.length bytes are coded data; old pixels follow them in the buffer.
            coded[held].assign(data.begin(), data.begin() + r.length);
            if (c.requested == 4)
                EXPECT_EQ(coded[held], LibraryJpeg(image, c.width, c.height)) << c.name << held;
            else
                EXPECT_EQ(rastertest::DecodeRuns(coded[held], c.width, c.height, 24), image)
                    << c.name << held;
        }
        EXPECT_EQ(coded[0], coded[1]) << c.name;
    }
    SetRasterLowMemoryPath(false);
}

TEST(RasterJpeg, ABadPaletteIndexLeavesTheImage) {
    Request r;
    r.requested = 4;
    r.bpp = 8;
    r.format = RASTER_INDEXED_GREY;
    r.palette = {0, 255};
    std::vector<uint8_t> data(r.width * r.height, 1);
    // The 100 pixels before this one are valid and would turn from 1 into 255. A translation that
    // stopped at the bad index would therefore leave visible changes.
    data[100] = 7;
    const std::vector<uint8_t> before = data;
    RASTER_DESC d = r.Desc(data);
    EXPECT_EQ(CompressRasterByType(&d, data.data(), RASTER_JPEG), RASTER_LEFT_AS_IS);
    EXPECT_EQ(data, before);
    // An index just past the palette's bytes, or its entry count, is refused too.
    data.assign(data.size(), 1);
    data[5] = 2;
    const std::vector<uint8_t> edge = data;
    // The pairs are 2 entries with length 4, then 4 entries with length 2. Index 2 breaks one
    // limit each time while passing the other, so both comparisons are needed.
    for (uint16_t entries : {uint16_t{2}, uint16_t{4}}) {
        d = r.Desc(data);
        d.paletteEntries = entries;
        d.paletteLength = static_cast<uint16_t>(6 - entries);
        EXPECT_EQ(CompressRasterByType(&d, data.data(), RASTER_JPEG), RASTER_LEFT_AS_IS) << entries;
        EXPECT_EQ(data, edge);
    }
}

}  // namespace
