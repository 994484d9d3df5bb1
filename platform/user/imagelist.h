// Image lists of the common controls: images of one size that list views
// (LVM_SETIMAGELIST) draw beside their rows. The stand-in keeps, per image,
// a copy of the icon's description (size and source), as the system copies
// the icon's pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/gdi.h"

struct QzImageList;
using HIMAGELIST = QzImageList*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;

// A list of images of cx x cy pixels; null for a size below 1.
HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
// Replaces image i with the icon, or appends it for i = -1; the image's
// index, or -1 (an unknown list or icon, or i out of range).
int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
inline int ImageList_AddIcon(HIMAGELIST himl, HICON hicon) {
    return ImageList_ReplaceIcon(himl, -1, hicon);
}
int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);

namespace qz {
// The sources of the images of a live list, in order (the icons' source texts).
std::optional<std::vector<std::u16string>> ImageListSources(HIMAGELIST himl);
}  // namespace qz
