/*
 * Encodes raw pixels into PNG or JPEG files held in memory and returns them as strings. Both
 * encoders check the buffer size before any library call, because the row loops compute their
 * pointers from width and height alone. A libpng error comes back through setjmp and ends as an
 * exception, after the library's structures are freed.
 */
#include "render/testing/picture_files.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace picturetest {

namespace {

// libpng calls this repeatedly with successive pieces; the I/O pointer is the string that Png
// registers.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

struct PngLayout {
    uint32_t width, height, stride;
    const uint8_t* pixels;
    std::vector<png_color> palette;  // empty: RGB
};

// The library's calls, apart from the setjmp of their caller.
void WritePng(png_structp png, png_infop info, const PngLayout& layout) {
    const bool indexed = !layout.palette.empty();
    png_set_IHDR(png, info, layout.width, layout.height, 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // pixel data.
    if (indexed)
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    png_write_info(png, info);
    for (uint32_t y = 0; y < layout.height; ++y)
        png_write_row(png, const_cast<png_bytep>(layout.pixels + size_t{layout.stride} * y));
    png_write_end(png, nullptr);
}

}  // namespace

std::string Png(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                const std::vector<uint8_t>& palette) {
    const uint32_t stride = palette.empty() ? 3 * width : width;
    // 768 bytes are 256 entries of three, as many as an 8-bit index can reach.
    if (pixels.size() != size_t{stride} * height || palette.size() % 3 || palette.size() > 768)
        throw std::invalid_argument("PNG pixels or palette of the wrong size");
    PngLayout layout{width, height, stride, pixels.data(), {}};
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
        layout.palette.push_back({palette[i], palette[i + 1], palette[i + 2]});
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Kept in memory across the library's longjmp on an error.
    volatile bool ok = info != nullptr;
    // An error inside WritePng jumps back here with a nonzero value. The layout and the output
    // string are built before this point, so the jump skips no destructor of theirs.
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_set_write_fn(png, &out, AppendPng, nullptr);
        WritePng(png, info, layout);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok) throw std::runtime_error("libpng failed");
    return out;
}

std::string Jpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
    if (rgb.size() != size_t{3} * width * height)
        throw std::invalid_argument("JPEG pixels of the wrong size");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality follows
    // because the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The library advances next_scanline itself with each row written.
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t{3} * width * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Pointer and size are final only after jpeg_finish_compress; the buffer outlives the destroy
    // call and is the caller's to free.
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace picturetest
