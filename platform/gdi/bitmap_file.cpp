/*
 * Encodes a GDI bitmap as a PNG on disk. The pixels are first copied out as COLORREF values, then
 * repacked one row at a time into RGB triples for libpng, which writes to a temporary file. That
 * file takes the target's name only once encoding and closing have both succeeded; otherwise it is
 * removed and the reason goes to `error`.
 */
#include "platform/gdi/bitmap_file.h"

#include <png.h>

#include <cstdio>
#include <system_error>

#include "platform/gdi/gdi_seams.h"

namespace qz {

bool WriteBitmapPng(HBITMAP bitmap, const std::filesystem::path& file, std::string* error) {
    // A null `error` just drops the text. The false result lets every failing path return
    // fail(...) directly.
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    int width = 0, height = 0;
    std::vector<COLORREF> pixels = BitmapPixels(bitmap, &width, &height);
    if (pixels.empty()) return fail("not a bitmap");
    // Written beside the target and renamed, so a failure leaves no half file.
    const std::filesystem::path temp = file.string() + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return fail("cannot create " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, because a longjmp that skips the destructor of a C++ object is
    // undefined behaviour.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    // Kept in memory across the library's longjmp on a write error.
    volatile bool ok = png && info;
    // setjmp gives 0 when first reached; a libpng error lands here again with a nonzero value, so
    // encoding is skipped and the cleanup below still runs.
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const COLORREF c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                          static_cast<size_t>(x)];
                row[static_cast<size_t>(x) * 3] = GetRValue(c);
                row[static_cast<size_t>(x) * 3 + 1] = GetGValue(c);
                row[static_cast<size_t>(x) * 3 + 2] = GetBValue(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes the buffered bytes, so a full disk may show up only here; it has to come
    // before the rename.
    if (std::fclose(f) != 0) ok = false;
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, file, ec);
    if (!ok || ec) {
        // The outcome is already decided, so `ec` can be reused and a failed removal is ignored.
        std::filesystem::remove(temp, ec);
        return fail("cannot write " + file.string());
    }
    return true;
}

}  // namespace qz
