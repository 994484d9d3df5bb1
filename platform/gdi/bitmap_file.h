// Memory bitmaps to and from files: a bitmap written as a PNG image (for
// tools that show pages headlessly, and tests that look at owner-drawn
// controls), and the pixels of a bitmap as colours.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace qz {

// Writes the bitmap (colour or monochrome) as an 8-bit RGB PNG. False, with
// the reason in `error`, for a handle that is not a bitmap or a file that
// cannot be written (nothing is left behind then).
bool WriteBitmapPng(HBITMAP bitmap, const std::filesystem::path& file, std::string* error);
// The pixels row by row from the top, as COLORREF values; empty for a bad handle.
std::vector<COLORREF> BitmapPixels(HBITMAP bitmap, int* width, int* height);
// The bitmap selected into a memory DC, or null.
HBITMAP SelectedBitmap(HDC dc);

}  // namespace qz
