#include "tools/qzprint/picture_file.h"

#include <cstring>

namespace qzprint {

namespace {

constexpr uint32_t kJpeg = 4, kPng = 5;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] << 8 | b[at + 1]);
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return Be16(b, at) << 16 | Be16(b, at + 2);
}

bool SetSize(uint32_t width, uint32_t height, PictureFile* out, std::string* error) {
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
        *error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels (1 to 65535 each way are placed)";
        return false;
    }
    out->width = static_cast<uint16_t>(width);
    out->height = static_cast<uint16_t>(height);
    return true;
}

// The CRC of PNG chunks (ISO 3309, as zlib computes it).
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Every chunk of the PNG whole (its length within the file, its CRC right),
// picture data among them and the end chunk last: a file cut short or damaged
// is not placed.
bool PngChunksWhole(const std::vector<uint8_t>& b, std::string* error) {
    size_t at = 8;
    bool data = false;
    while (b.size() - at >= 12) {
        const uint32_t length = Be32(b, at);
        if (length > b.size() - at - 12) break;
        const uint8_t* type = &b[at + 4];
        if (Crc32(type, 4 + size_t{length}) != Be32(b, at + 8 + length)) {
            *error = "a damaged PNG (chunk " + std::string(reinterpret_cast<const char*>(type), 4) +
                     " fails its check)";
            return false;
        }
        if (std::memcmp(type, "IDAT", 4) == 0) data = true;
        if (std::memcmp(type, "IEND", 4) == 0) {
            if (data) return true;
            break;
        }
        at += 12 + size_t{length};
    }
    *error = data ? "a PNG cut short (no end chunk)" : "a PNG without picture data";
    return false;
}

bool ReadPng(const std::vector<uint8_t>& b, PictureFile* out, std::string* error) {
    // Signature, then the IHDR chunk: length, type, width, height, bit
    // depth, colour type.
    if (b.size() < 26 || std::memcmp(&b[12], "IHDR", 4) != 0 || Be32(b, 8) < 13) {
        *error = "a PNG without its IHDR header";
        return false;
    }
    if (!PngChunksWhole(b, error)) return false;
    if (b[24] != 8 || b[25] != 2) {
        *error = "a PNG of bit depth " + std::to_string(b[24]) + " and colour type " +
                 std::to_string(b[25]) + " (8-bit RGB pictures are placed)";
        return false;
    }
    out->compression = kPng;
    return SetSize(Be32(b, 16), Be32(b, 20), out, error);
}

// Start of frame markers: 0xC0 to 0xCF less DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool ReadJpeg(const std::vector<uint8_t>& b, PictureFile* out, std::string* error) {
    size_t at = 2;
    while (at < b.size()) {
        if (b[at] != 0xFF) break;
        while (at < b.size() && b[at] == 0xFF) ++at;  // fill bytes
        if (at >= b.size()) break;
        const uint8_t marker = b[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) break;  // the image ends or its scan starts
        if (b.size() - at < 2) break;
        const uint32_t length = Be16(b, at);
        if (length < 2 || b.size() - at < length) break;
        if (IsFrameMarker(marker)) {
            // Length, precision, height, width.
            if (length < 7) break;
            // The scan must follow and the picture end with its end marker:
            // one cut short is not placed.
            bool scan = false, end = false;
            for (size_t i = at + length; i + 1 < b.size(); ++i) {
                if (b[i] != 0xFF) continue;
                if (b[i + 1] == 0xDA) scan = true;
                if (b[i + 1] == 0xD9 && scan) end = true;
            }
            if (!SetSize(Be16(b, at + 5), Be16(b, at + 3), out, error)) return false;
            if (!end) {
                *out = PictureFile{};
                *error = scan ? "a JPEG cut short (no end of image)" : "a JPEG without a scan";
                return false;
            }
            out->compression = kJpeg;
            return true;
        }
        at += length;
    }
    *error = "a JPEG without a frame header before its scan";
    return false;
}

}  // namespace

bool ReadPictureFile(const std::vector<uint8_t>& bytes, PictureFile* out, std::string* error) {
    *out = PictureFile{};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0)
        return ReadPng(bytes, out, error);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return ReadJpeg(bytes, out, error);
    *error = "neither a JPEG nor a PNG";
    return false;
}

}  // namespace qzprint
