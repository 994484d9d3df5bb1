/*
 * Builds small PNG and JPEG files in memory and checks what ReadPictureFile() makes of them. The
 * helpers work from the bottom up: numbers and checksums go into chunks or segments, which are
 * joined into whole pictures and then cut or altered for the damaged cases. One table pairs each
 * picture with the kind and size expected, or with a piece of the refusal message, and a single
 * loop runs it. The pixel and scan bytes are filler that no decoder would accept as a picture,
 * which is enough because the reader checks structure, not image content.
 */
#include "tools/qzprint/picture_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The CRC-32 of PNG chunks, table-driven.
uint32_t Crc(const Bytes& b, size_t from) {
    // Built on the first call and kept for later ones; entry n is the remainder of the single byte
    // n after eight shifts.
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    // The low byte of the running value, mixed with the next input byte, picks the table entry, so
    // eight bit steps become one lookup.
    for (size_t i = from; i < b.size(); ++i) c = table[(c ^ b[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends v high byte first, as PNG stores its numbers: 640 becomes 00 00 02 80.
void Put32(Bytes& b, uint32_t v) {
    for (int s : {24, 16, 8, 0}) b.push_back(static_cast<uint8_t>(v >> s));
}

// One PNG chunk: length, type, data and CRC.
Bytes Chunk(const char* type, const Bytes& data) {
    Bytes b;
    Put32(b, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here, at offset
    // 4.
    const size_t from = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    Put32(b, Crc(b, from));
    return b;
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A whole PNG of the given size, depth and colour type: its IHDR, one data
// chunk (its pixels are not read) and its end.
Bytes Png(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t type = 2) {
    Bytes header;
    Put32(header, width);
    Put32(header, height);
    // Depth and colour type land at file offsets 24 and 25: 8 bytes of signature, 8 of chunk
    // length and type, 8 of width and height. The three zeros bring the header to its 13 bytes.
    header.insert(header.end(), {depth, type, 0, 0, 0});
    return Cat(
        {kPngSignature, Chunk("IHDR", header), Chunk("IDAT", Bytes(12, 7)), Chunk("IEND", {})});
}

// A copy with the byte at `at` changed.
Bytes Flip(Bytes b, size_t at) {
    // Exclusive-or with a nonzero mask always changes the byte, whatever it held. The vector is
    // taken by value, so the caller's picture stays intact.
    b[at] ^= 0x40;
    return b;
}

// The first n bytes.
Bytes Cut(Bytes b, size_t n) {
    // n must not exceed the size, or resize() would pad with zeros instead of cutting.
    b.resize(n);
    return b;
}

// A JPEG segment: marker and its length-prefixed body.
Bytes Segment(uint8_t marker, const Bytes& body) {
    // The length counts its own two bytes but not the marker. A 9-byte frame body gives 11, and a
    // segment of 13 bytes in all, the 13 used in the case cut in its scan. Bodies over 65533 bytes
    // would not fit the field.
    const size_t length = body.size() + 2;
    Bytes b = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A frame header body: precision, height, width, one component.
Bytes Frame(uint16_t width, uint16_t height) {
    // Height comes before width here, the reverse of the parameters and of PNG.
    return {8,
            static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(height),
            static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(width),
            1,
            1,
            0x11,
            0};
}

// This marker carries no length, so Segment() cannot build it.
const Bytes kSoi = {0xFF, 0xD8};
// A scan (its header, entropy-coded bytes with a stuffed 0xFF) and the end of the image.
const Bytes kScanAndEnd =
    Cat({Segment(0xDA, {1, 1, 0, 0, 63, 0}), {0x12, 0xFF, 0x00, 0x34}, {0xFF, 0xD9}});

TEST(PictureFile, KindAndSizeFromTheHeaderOrAReason) {
    const struct {
        const char* what;
        Bytes bytes;
        uint32_t compression;  // 0: refused
        uint16_t width, height;
        // A part of the expected message. A refused row needs some text here, since an empty
        // string is found in any message.
        const char* reason;
    } kCases[] = {
        {"an RGB PNG", Png(640, 480), 5, 640, 480, ""},
        {"the largest PNG placed", Png(65535, 1), 5, 65535, 1, ""},
        {"a PNG too wide", Png(65536, 1), 0, 0, 0, "65536 x 1 pixels"},
        {"a PNG of no height", Png(4, 0), 0, 0, 0, "4 x 0 pixels"},
        {"a 16-bit PNG", Png(4, 4, 16, 2), 0, 0, 0, "bit depth 16 and colour type 2"},
        {"a palette PNG", Png(4, 4, 8, 3), 0, 0, 0, "bit depth 8 and colour type 3"},
        {"a PNG cut in its header", Cut(Png(4, 4), 25), 0, 0, 0, "without its IHDR"},
        {"a JPEG",
         Cat({kSoi, Segment(0xE0, Bytes(14, 0)), Segment(0xC0, Frame(6, 4)), kScanAndEnd}), 4, 6, 4,
         ""},
        {"a progressive JPEG after its tables",
         Cat({kSoi, Segment(0xDB, Bytes(65, 1)), Segment(0xC4, Bytes(20, 2)),
              Segment(0xC2, Frame(300, 200)), kScanAndEnd}),
         4, 300, 200, ""},
        {"fill bytes and markers without a length before the frame",
         Cat({kSoi,
              {0xFF, 0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xD3},
              Segment(0xC1, Frame(7, 9)),
              kScanAndEnd}),
         4, 7, 9, ""},
        {"a JPEG whose scan comes before any frame",
         Cat({kSoi, Segment(0xDA, Bytes(10, 0)), Segment(0xC0, Frame(6, 4))}), 0, 0, 0,
         "without a frame header"},
        {"DHT, JPG and DAC are no frames",
         Cat({kSoi, Segment(0xC4, Frame(6, 4)), Segment(0xC8, Frame(6, 4)),
              Segment(0xCC, Frame(6, 4))}),
         0, 0, 0, "without a frame header"},
        {"a frame of no width", Cat({kSoi, Segment(0xC0, Frame(0, 4))}), 0, 0, 0, "0 x 4 pixels"},
        {"a segment longer than the file", Cat({kSoi, {0xFF, 0xE0, 0x10, 0x00, 1, 2}}), 0, 0, 0,
         "without a frame header"},
        {"a frame header cut short", Cat({kSoi, {0xFF, 0xC0, 0x00, 0x06, 8, 0, 4, 0}}), 0, 0, 0,
         "without a frame header"},
        {"a frame of its size fields alone",
         Cat({kSoi, Segment(0xC0, {8, 0, 4, 0, 6}), kScanAndEnd}), 4, 6, 4, ""},
        {"a JPEG cut in its scan",
         Cut(Cat({kSoi, Segment(0xC0, Frame(6, 4)), kScanAndEnd}), 2 + 13 + kScanAndEnd.size() - 2),
         0, 0, 0, "a JPEG cut short"},
        {"a JPEG of its frame alone", Cat({kSoi, Segment(0xC0, Frame(6, 4))}), 0, 0, 0,
         "a JPEG without a scan"},
        {"a PNG cut short", Cut(Png(4, 4), Png(4, 4).size() - 5), 0, 0, 0, "a PNG cut short"},
        {"a PNG whose data fails its check", Flip(Png(4, 4), 8 + 25 + 10), 0, 0, 0,
         "chunk IDAT fails its check"},
        {"a PNG without picture data", Cat({Cut(Png(4, 4), 8 + 25), Chunk("IEND", {})}), 0, 0, 0,
         "without picture data"},
        {"a PNG whose chunk runs past the file's end",
         Cat({Cut(Png(4, 4), 8 + 25), {0x7F, 0, 0, 0, 'I', 'D', 'A', 'T'}}), 0, 0, 0,
         "without picture data"},
        {"the PNG signature alone", Cut(Png(4, 4), 8), 0, 0, 0, "without its IHDR"},
        {"text", Bytes{'t', 'e', 'x', 't'}, 0, 0, 0, "neither a JPEG nor a PNG"},
        {"nothing", Bytes{}, 0, 0, 0, "neither a JPEG nor a PNG"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Both are fresh for each case: the reader leaves the error string alone on success, so an
        // old message would fail the emptiness check below.
        qzprint::PictureFile picture;
        std::string error;
        const bool read = qzprint::ReadPictureFile(c.bytes, &picture, &error);
        EXPECT_EQ(read, c.compression != 0) << error;
        // Branches on the actual result, not the expected one, so a picture wrongly accepted also
        // shows the kind and size that were read.
        if (read) {
            EXPECT_EQ(picture.compression, c.compression);
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
            EXPECT_TRUE(error.empty()) << error;
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

}  // namespace
