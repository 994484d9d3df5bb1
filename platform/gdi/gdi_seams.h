// What GDI keeps that hosts and tests look at: live object counts (for leak
// checks), icon handles and the icons drawn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace qz {

// GDI objects made and not deleted (stock objects excluded).
size_t GdiObjectCount();

// An icon: its size and where it came from (a module's resource or a system icon).
struct IconInfo {
    int width = 32;
    int height = 32;
    std::u16string source;  // e.g. "#32515" for a system icon, "qzres.dll#101"
    bool shared = false;    // LR_SHARED and LoadIconW icons: DestroyIcon leaves them
};
HICON MakeIcon(const IconInfo& info);
std::optional<IconInfo> IconInfoOf(HICON icon);
// Icons made and not destroyed (shared icons excluded).
size_t LiveIconCount();

struct IconDrawRecord {
    HICON icon = nullptr;
    HDC dc = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    std::u16string source;  // the icon's, as it was drawn
};
std::vector<IconDrawRecord> TakeIconDrawLog();

// A colour bitmap from pixels (row by row from the top); null when the sizes disagree.
HBITMAP MakeBitmap(int width, int height, const std::vector<COLORREF>& pixels);

}  // namespace qz
