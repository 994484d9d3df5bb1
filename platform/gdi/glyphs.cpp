#include "platform/gdi/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

namespace qz {
namespace {

// Debian's fonts-dejavu-core; QZ_GLYPH_FONT names another file.
constexpr const char* kFontFiles[][2] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
     "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
};

class GlyphSource {
  public:
    static GlyphSource& Instance() {
        static GlyphSource source;
        return source;
    }

    bool Picture(char16_t ch, int width, int height, int ascent, bool bold, GlyphCell& cell) {
        std::lock_guard lock(mutex_);
        const auto key = std::make_tuple(ch, width, height, ascent, bold);
        if (auto it = cache_.find(key); it != cache_.end()) {
            cell = it->second;
            return !cell.coverage.empty();
        }
        GlyphCell made;
        Render(ch, width, height, ascent, bold, made);
        if (cache_.size() < 65536) cache_.emplace(key, made);
        cell = std::move(made);
        return !cell.coverage.empty();
    }

    std::string File() {
        std::lock_guard lock(mutex_);
        return faces_[0] ? files_[0] : std::string();
    }

  private:
    GlyphSource() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        const char* chosen = std::getenv("QZ_GLYPH_FONT");
        for (int weight = 0; weight < 2; ++weight) {
            if (chosen && *chosen) {
                Open(weight, chosen);
                continue;
            }
            for (const auto& pair : kFontFiles)
                if (Open(weight, pair[weight])) break;
        }
    }
    ~GlyphSource() {
        for (FT_Face face : faces_)
            if (face) FT_Done_Face(face);
        if (library_) FT_Done_FreeType(library_);
    }

    bool Open(int weight, const char* file) {
        if (!library_) return false;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file, 0, &face) != 0) return false;
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return false;
        }
        faces_[weight] = face;
        files_[weight] = file;
        return true;
    }

    void Render(char16_t ch, int width, int height, int ascent, bool bold, GlyphCell& cell) {
        FT_Face face = bold && faces_[1] ? faces_[1] : faces_[0];
        if (!face || width <= 0 || height <= 0 || width > 4096 || height > 4096) return;
        const FT_UInt index = FT_Get_Char_Index(face, ch);
        if (index == 0) return;
        // The em square as tall as the cell's ascent plus most of its descent,
        // narrowed where a character of the face would not fit the cell's width.
        int pixels = std::max(1, height * 9 / 10);
        const int advance = face->max_advance_width > 0
                                ? static_cast<int>(static_cast<long>(pixels) *
                                                   face->max_advance_width / face->units_per_EM)
                                : pixels;
        if (advance > width && advance > 0) pixels = std::max(1, pixels * width / advance);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pitch < 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
        cell.width = width;
        cell.height = height;
        cell.coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        const int advanceNow = static_cast<int>(slot->advance.x >> 6);
        const int left = (width - advanceNow) / 2 + slot->bitmap_left;
        const int top = ascent - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int y = top + static_cast<int>(row);
            if (y < 0 || y >= height) continue;
            const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int x = left + static_cast<int>(column);
                if (x < 0 || x >= width) continue;
                cell.coverage[static_cast<size_t>(y) * static_cast<size_t>(width) +
                              static_cast<size_t>(x)] = line[column];
            }
        }
    }

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    FT_Face faces_[2] = {nullptr, nullptr};
    std::string files_[2];
    std::map<std::tuple<char16_t, int, int, int, bool>, GlyphCell> cache_;
};

}  // namespace

bool GlyphPicture(char16_t ch, int width, int height, int ascent, bool bold, GlyphCell& cell) {
    return GlyphSource::Instance().Picture(ch, width, height, ascent, bold, cell);
}

std::string GlyphFontFile() {
    return GlyphSource::Instance().File();
}

}  // namespace qz
