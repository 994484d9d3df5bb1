/*
 * Turns characters into 8-bit coverage cells or GDI path points through FreeType and remembers
 * both kinds of result. One source object, built on first use, owns the FreeType library and up to
 * two faces, index 0 regular and index 1 bold, and the free functions at the end forward to it. A
 * request takes the mutex, looks in a cache keyed by its parameters, and on a miss sizes a face,
 * loads the glyph and converts it. A face's pixel size and glyph slot are overwritten by the next
 * request, so the mutex has to cover the drawing as well as the caches.
 */
#include "platform/gdi/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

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
        // Built by the first caller, with thread-safe initialisation by the language. The
        // environment variable is therefore read once, and changing it later has no effect.
        static GlyphSource source;
        return source;
    }

    // An empty coverage vector is the failure mark. Failures are cached too, so a character the
    // face lacks is not looked up again for the same cell.
    bool Picture(char16_t ch, int width, int height, int ascent, bool bold, GlyphCell& cell) {
        std::lock_guard lock(mutex_);
        const auto key = std::make_tuple(ch, width, height, ascent, bold);
        if (auto it = cache_.find(key); it != cache_.end()) {
            cell = it->second;
            return !cell.coverage.empty();
        }
        GlyphCell made;
        Render(ch, width, height, ascent, bold, made);
        // Nothing is evicted: once 65536 entries are stored, new keys are drawn again on each
        // call. The cache takes its copy before `made` is moved from below.
        if (cache_.size() < 65536) cache_.emplace(key, made);
        cell = std::move(made);
        return !cell.coverage.empty();
    }

    bool Outline(char16_t ch, int width, int height, int ascent, bool bold, bool italic,
                 std::vector<OutlinePoint>& points) {
        std::lock_guard lock(mutex_);
        const auto key = std::make_tuple(ch, width, height, ascent, bold, italic);
        if (auto it = outlines_.find(key); it != outlines_.end()) {
            points = it->second.points;
            // Success is stored as its own flag here, because an empty point list is also the
            // valid result for a space.
            return it->second.drawn;
        }
        MadeOutline made;
        made.drawn = MakeOutline(ch, width, height, ascent, bold, italic, made.points);
        if (outlines_.size() < 65536) outlines_.emplace(key, made);
        points = std::move(made.points);
        return made.drawn;
    }

    std::string File() {
        std::lock_guard lock(mutex_);
        return faces_[0] ? files_[0] : std::string();
    }

  private:
    GlyphSource() {
        if (FT_Init_FreeType(&library_) != 0) {
            // With a null library no face is opened, and each later request ends in SizedFace.
            library_ = nullptr;
            return;
        }
        const char* chosen = std::getenv("QZ_GLYPH_FONT");
        for (int weight = 0; weight < 2; ++weight) {
            // A file named by the variable serves both weights and has no fallback to the built-in
            // list. An empty value counts as unset.
            if (chosen && *chosen) {
                Open(weight, chosen);
                continue;
            }
            for (const auto& pair : kFontFiles)
                if (Open(weight, pair[weight])) break;
        }
    }
    ~GlyphSource() {
        // Faces go first: FT_Done_FreeType also destroys the faces still open, so releasing them
        // afterwards would touch freed memory.
        for (FT_Face face : faces_)
            if (face) FT_Done_Face(face);
        if (library_) FT_Done_FreeType(library_);
    }

    bool Open(int weight, const char* file) {
        if (!library_) return false;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file, 0, &face) != 0) return false;
        // SizedFace asks for arbitrary pixel sizes and divides by units_per_EM, which only
        // scalable faces support.
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return false;
        }
        faces_[weight] = face;
        files_[weight] = file;
        return true;
    }

    // The face for a cell, sized for it: the em square as tall as the cell's
    // ascent plus most of its descent, narrowed where a character of the face
    // would not fit the cell's width. Null when no face can draw `ch`.
    FT_Face SizedFace(char16_t ch, int width, int height, bool bold, FT_UInt* index) {
        // Bold falls back to the regular face, but regular text does not fall back to the bold
        // one.
        FT_Face face = bold && faces_[1] ? faces_[1] : faces_[0];
        // The limit of 4096 also bounds a coverage buffer to 16 MiB.
        if (!face || width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
        *index = FT_Get_Char_Index(face, ch);
        // Index 0 is the face's missing-glyph picture, so it is reported as not drawable instead
        // of being drawn.
        if (*index == 0) return nullptr;
        // With height 20, width 8 and a widest advance of 0.6 em, this gives 18 pixels and an
        // advance of 10, which is then narrowed to 18 * 8 / 10 = 14 pixels. The maximum of 1 keeps
        // tiny cells from asking for size 0.
        int pixels = std::max(1, height * 9 / 10);
        const int advance = face->max_advance_width > 0
                                ? static_cast<int>(static_cast<long>(pixels) *
                                                   face->max_advance_width / face->units_per_EM)
                                : pixels;
        if (advance > width && advance > 0) pixels = std::max(1, pixels * width / advance);
        // The face is shared by cells of different sizes, so the size is set for each request. A
        // width of 0 means the same as the height.
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return nullptr;
        return face;
    }

    struct MadeOutline {
        bool drawn = false;
        std::vector<OutlinePoint> points;
    };

    // Collects an outline as GDI path points: conic segments become cubic ones.
    struct OutlineSink {
        std::vector<OutlinePoint>* points;
        // The glyph origin in cell pixels.
        double left, baseline;
        // The current point in FreeType units, needed because a conic callback is not told where
        // its segment starts.
        FT_Vector last{0, 0};
        // FreeType counts 64 units to the pixel with y upwards. With a baseline of 12, a y of 160
        // becomes 12 - 2.5 = 9.5.
        OutlinePoint At(const FT_Vector* v, uint8_t type) const {
            return {left + v->x / 64.0, baseline - v->y / 64.0, type};
        }
        // FreeType has no callback for the end of a contour, so this runs at the next move-to and
        // once more after the last contour.
        void CloseContour() {
            if (!points->empty() && points->back().type != PT_MOVE) points->back().type |= PT_CLOSE;
        }
        // PT_MOVE has the same bits as PT_LINE and PT_BEZIER together, so types are compared whole
        // and not tested bit by bit.
        static constexpr uint8_t PT_CLOSE = 0x01, PT_LINE = 0x02, PT_BEZIER = 0x04, PT_MOVE = 0x06;
    };

    static int MoveTo(const FT_Vector* to, void* user) {
        auto* sink = static_cast<OutlineSink*>(user);
        sink->CloseContour();
        // A move-to that no segment followed draws nothing and is dropped.
        if (!sink->points->empty() && sink->points->back().type == OutlineSink::PT_MOVE)
            sink->points->pop_back();
        sink->points->push_back(sink->At(to, OutlineSink::PT_MOVE));
        sink->last = *to;
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        auto* sink = static_cast<OutlineSink*>(user);
        sink->points->push_back(sink->At(to, OutlineSink::PT_LINE));
        sink->last = *to;
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* sink = static_cast<OutlineSink*>(user);
        sink->points->push_back(sink->At(c1, OutlineSink::PT_BEZIER));
        sink->points->push_back(sink->At(c2, OutlineSink::PT_BEZIER));
        sink->points->push_back(sink->At(to, OutlineSink::PT_BEZIER));
        sink->last = *to;
        return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        // For x values 0, control 96 and end 192, the cubic's controls become 64 and 128.
        const FT_Vector from = static_cast<OutlineSink*>(user)->last;
        // The cubic with the same curve: control points two thirds of the way
        // from each end towards the conic's control point.
        const FT_Vector c1{from.x + 2 * (control->x - from.x) / 3,
                           from.y + 2 * (control->y - from.y) / 3};
        const FT_Vector c2{to->x + 2 * (control->x - to->x) / 3,
                           to->y + 2 * (control->y - to->y) / 3};
        return CubicTo(&c1, &c2, to, user);
    }

    bool MakeOutline(char16_t ch, int width, int height, int ascent, bool bold, bool italic,
                     std::vector<OutlinePoint>& points) {
        FT_UInt index = 0;
        FT_Face face = SizedFace(ch, width, height, bold, &index);
        if (!face) return false;
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return false;
        const FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
        if (italic) {
            // In 16.16 fixed point, x gains about 0.268 * y. The baseline stays in place, and a
            // point 10 pixels above it moves about 2.7 pixels right.
            FT_Matrix shear{0x10000, static_cast<FT_Fixed>(0.2679492 * 0x10000), 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
        // Centres the advance in the cell, keeping its fraction of a pixel.
        OutlineSink sink{&points, (width - slot->advance.x / 64.0) / 2,
                         static_cast<double>(ascent)};
        const FT_Outline_Funcs funcs{&MoveTo, &LineTo, &ConicTo, &CubicTo, 0, 0};
        if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) {
            // The callbacks may already have added part of the outline.
            points.clear();
            return false;
        }
        sink.CloseContour();
        if (!points.empty() && points.back().type == OutlineSink::PT_MOVE) points.pop_back();
        return true;
    }

    // Each early return leaves `cell.coverage` empty, which Picture reports as failure.
    void Render(char16_t ch, int width, int height, int ascent, bool bold, GlyphCell& cell) {
        FT_UInt index = 0;
        FT_Face face = SizedFace(ch, width, height, bold, &index);
        if (!face) return;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The copy below expects rows from the top down with one byte per pixel.
        if (bitmap.pitch < 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
        cell.width = width;
        cell.height = height;
        cell.coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        const int advanceNow = static_cast<int>(slot->advance.x >> 6);
        const int left = (width - advanceNow) / 2 + slot->bitmap_left;
        // bitmap_top counts upwards from the baseline to the first row: ascent 12 and bitmap_top
        // 10 put that row at y = 2.
        const int top = ascent - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int y = top + static_cast<int>(row);
            // Parts outside the cell are cut off pixel by pixel, so an oversized glyph never
            // writes into a neighbouring row.
            if (y < 0 || y >= height) continue;
            // Rows are stepped by pitch, which may be larger than the bitmap's width.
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
    std::map<std::tuple<char16_t, int, int, int, bool, bool>, MadeOutline> outlines_;
};

}  // namespace

bool GlyphPicture(char16_t ch, int width, int height, int ascent, bool bold, GlyphCell& cell) {
    return GlyphSource::Instance().Picture(ch, width, height, ascent, bold, cell);
}

bool GlyphOutline(char16_t ch, int width, int height, int ascent, bool bold, bool italic,
                  std::vector<OutlinePoint>& points) {
    points.clear();
    return GlyphSource::Instance().Outline(ch, width, height, ascent, bold, italic, points);
}

std::string GlyphFontFile() {
    // Builds the source if nothing has been drawn yet, so this call may be the one that opens the
    // fonts.
    return GlyphSource::Instance().File();
}

}  // namespace qz
