// A page of 10,000 path segments (100 figures of 100 lines, half filled, half
// stroked with a 3-pixel pen, each in its own colour) drawn through the
// render plug-in's path hooks into the vector command set, side by side with
// cairo drawing the same figures onto its PostScript surface. Both sides
// build their paths from the same points for every page (the engine's
// PATHOBJ on one side, cairo's path on the other) and write a finished page
// of vector output into memory.
//
// The glyph page holds 2,000 glyphs (100 lines of 20 characters of DejaVu
// Sans Mono, as outlines through the text hook; cairo shows the same glyphs
// of the same font), the image page 20 images of 128 x 128 pixels (24 bits,
// copied through the blit hook at twice their size; cairo paints the same
// pixels into the same rectangles), and the whole drawing page all three.
// cairo's PostScript surface always compresses its images (deflate): the
// rows measured against it compress theirs too, with the plug-in's lossless
// run coder (the compression a job asks for by its settings). The plug-in's
// default, images written as they are, has rows of its own with no anchor.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/ddi_paths.h"
#include "platform/gdi/ddi_text.h"
#include "render/device/output_state_setup.h"
#include "render/drawing/drawer.h"
#include "render/drawing/path_convert.h"
#include "render/encoder/encoder.h"
#include "render/encoder/encoder_seams.h"
#include "render/host/ddi_bodies.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"
#include "render/raster/raster_compress.h"
#include "render/raster/raster_scratch.h"
#include "render/settings/oem_pdev.h"
#include "render/testing/null_render_core.h"

namespace {

// Every count of items a second on the path rows rests on these two: 100 figures of 100 lines make
// the 10,000 items counted for each page.
constexpr int kFigures = 100;
constexpr int kSegments = 100;
// The bounds of the random points and also the size given to cairo's surface. No scale is set on
// the cairo side, so one of its units stands for one pixel here.
constexpr int kWidth = 5000, kHeight = 6600;

struct Figure {
    // Holds kSegments + 1 entries, 101 in all: the starting point and then one end point for each
    // line. Both drawing sides index it on that assumption.
    std::vector<POINTL> points;  // pixels; the first is the move
    uint32_t colour;
    bool fill;
};

const std::vector<Figure>& Page() {
    // Built once on the first call and then shared, so both sides read the very same points and
    // colours. The fixed seed keeps the page equal from run to run, which makes timings
    // comparable.
    static const std::vector<Figure> page = [] {
        std::vector<Figure> figures;
        uint32_t seed = 12345;
        // A linear congruential generator whose arithmetic wraps at 32 bits. The low bits of such
        // a generator repeat after short periods, so the low 8 are shifted out before the
        // remainder is taken. The result lies in 0 to range - 1.
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<LONG>((seed >> 8) % static_cast<uint32_t>(range));
        };
        for (int f = 0; f < kFigures; ++f) {
            Figure fig;
            // Runs to kSegments inclusive, for the starting point plus 100 ends. The braces in the
            // body evaluate left to right, so x is drawn before y with any compiler and the page
            // does not depend on argument order.
            for (int i = 0; i <= kSegments; ++i)
                fig.points.push_back({next(kWidth), next(kHeight)});
            // The product is taken first and then cut to 24 bits. Figure 0 gets 0, and figure 1
            // gets 2654435761 = 0x9E3779B1, cut to 0x3779B1.
            fig.colour = static_cast<uint32_t>(f) * 2654435761u & 0xFFFFFF;
            fig.fill = f % 2 == 0;
            figures.push_back(fig);
        }
        return figures;
    }();
    return page;
}

// The render side: a device record with its drawer over an encoder whose
// output goes to memory.
struct RenderSide {
    // The object is full of pointers to its own members (pdev to core, the output state to
    // scratch, the sink to out), so it must stay where it was built and must not be copied.
    qztest::NullRenderCore core;
    RENDER_PDEV pdev;
    COemPDEV oem;
    DEVOBJ devobj{};
    SURFOBJ surface{};
    RENDER_OUTPUT_STATE* state = CreateOutputState(nullptr);
    MemoryRasterScratch scratch;
    std::vector<uint8_t> out;

    RenderSide() {
        pdev.core = &core;
        pdev.encoder = CreateEncoder(&core, nullptr);
        OpenEncoderOnHandle(pdev.encoder, reinterpret_cast<HANDLE>(1));
        SetEncoderMode(pdev.encoder, kModeCopy);
        pdev.output = state;
        state->scratch = &scratch;
        pdev.drawing.drawer = CreateDrawer(&pdev, 0);
        // The emission flags are set by hand because the benchmark makes no call of its own that
        // starts a document or a page before it draws.
        pdev.pageEmission.emissionFlags =
            kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
        // The hooks are handed only the surface. The way back to the record goes from
        // surface.dhpdev to devobj, from its pdevOEM to oem, and from its renderPdev to pdev, so
        // each link has to be set before the first hook runs.
        oem.renderPdev = &pdev;
        devobj.pdevOEM = &oem;
        surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
        surface.iType = STYPE_DEVICE;
        // The sink captures this and appends to out, so it has to be taken away again before the
        // object ends.
        SetEncoderOutputSink([this](const uint8_t* bytes, uint32_t count) {
            out.insert(out.end(), bytes, bytes + count);
            return true;
        });
    }
    // Takes the wiring apart before the members die. The sink goes first, since it writes to out.
    // The borrowed pointers to scratch, to the handle and to pdev are cleared before their holders
    // are freed or destroyed, so none of these still refers to something it does not own.
    ~RenderSide() {
        SetEncoderOutputSink({});
        DestroyDrawer(pdev.drawing.drawer);
        pdev.output = nullptr;
        state->scratch = nullptr;
        FreeOutputState(state);
        pdev.encoder->output = nullptr;
        DestroyEncoder(pdev.encoder);
        oem.renderPdev = nullptr;
    }
    // The figures (when `paths`), then what `more` draws, and the page's end.
    bool DrawPage(const std::function<bool()>& more = {}, bool paths = true) {
        // Clearing keeps the vector's capacity, so after the first page the sink seldom or never
        // has to grow it, and later pages time the drawing and not the allocation.
        out.clear();
        // Both resets come before any drawing so that each page starts from the same state and
        // does not lean on what the page before it left behind.
        ResetClipCache(&pdev);
        ResetDrawState(pdev.drawing.drawer);
        bool ok = !paths || DrawPaths();
        // The &= does not short-circuit: the extra drawing runs even when a figure failed, and the
        // failure still reaches the caller.
        if (more) ok &= more();
        EmitShowPage(pdev.drawing.drawer);
        // The encoder gathers its output in a buffer, so the tail of the page reaches out only
        // with this flush. It has to come after the show-page command and before anyone reads the
        // size of out.
        FlushEncoderOutput(pdev.encoder);
        return ok;
    }
    bool DrawPaths() {
        LINEATTRS pen{};
        // The rest of the structure is zero, so the geometric flag is not set and the width
        // belongs in the integer member l. It matches the line width of 3 on the cairo side.
        pen.elWidth.l = 3;
        bool ok = true;
        // One array serves all figures, as each has exactly kSegments lines.
        std::vector<POINTFIX> fix(kSegments);
        for (const Figure& f : Page()) {
            PATHOBJ* path = EngCreatePath();
            // POINTFIX holds 28.4 fixed-point numbers, so pixels are multiplied by 16: the largest
            // x, 4999, becomes 79984. The first point is the move, and the loop below therefore
            // reads from points[1] to points[100].
            PATHOBJ_bMoveTo(path, POINTFIX{f.points[0].x * 16, f.points[0].y * 16});
            for (int i = 0; i < kSegments; ++i)
                fix[i] = POINTFIX{f.points[i + 1].x * 16, f.points[i + 1].y * 16};
            PATHOBJ_bPolyLineTo(path, fix.data(), kSegments);
            BRUSHOBJ brush{f.colour, nullptr, 0, nullptr, nullptr};
            if (f.fill) {
                PATHOBJ_bCloseFigure(path);
                // Only TRUE counts as success, and any other return marks the page as failed. The
                // loop goes on to the remaining figures all the same.
                ok &= RenderFillPath(&surface, path, nullptr, &brush, nullptr, 0x0D0D, 1) == TRUE;
            } else {
                ok &= RenderStrokePath(&surface, path, nullptr, nullptr, &brush, nullptr, &pen,
                                       0x0D0D) == TRUE;
            }
            // The path is made and deleted for every figure on every page, so its building is part
            // of the measured time, as it is with cairo.
            EngDeletePath(path);
        }
        return ok;
    }
};

// Pages drawn by `page` for as long as the benchmark runs.
void RunPages(benchmark::State& state, RenderSide& side, const std::function<bool()>& page) {
    // Lives outside the loop so that the counter can report the size of the last page drawn. It
    // stays 0 if the very first page fails.
    size_t bytes = 0;
    for (auto _ : state) {
        if (!page()) {
            state.SkipWithError("a drawing hook failed");
            // A range-for over the state does not end by itself after SkipWithError, so the loop
            // has to be left explicitly.
            break;
        }
        bytes = side.out.size();
        benchmark::DoNotOptimize(side.out.data());
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_PathPageThroughTheHooks(benchmark::State& state) {
    RenderSide side;
    RunPages(state, side, [&] { return side.DrawPage(); });
    // Counts the lines drawn from the points, 10,000 a page. The closing edges of the 50 filled
    // figures are not counted, here or on the cairo row.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFigures * kSegments);
}
BENCHMARK(BM_PathPageThroughTheHooks)->Unit(benchmark::kMicrosecond);

// The counterpart of the encoder's sink: cairo passes the vector back as the closure and this
// appends each piece to it, so both sides pay for the same kind of growing memory output.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The page's figures on cairo's side.
void DrawFiguresWithCairo(cairo_t* cr) {
    cairo_set_line_width(cr, 3);
    for (const Figure& f : Page()) {
        // The colour has no bits above the 24th, so the red part needs no mask. For 0x3779B1 the
        // parts are 55, 121 and 177, which gives about 0.216, 0.475 and 0.694.
        cairo_set_source_rgb(cr, (f.colour >> 16) / 255.0, ((f.colour >> 8) & 0xFF) / 255.0,
                             (f.colour & 0xFF) / 255.0);
        cairo_move_to(cr, f.points[0].x, f.points[0].y);
        for (int i = 1; i <= kSegments; ++i) cairo_line_to(cr, f.points[i].x, f.points[i].y);
        if (f.fill) {
            cairo_close_path(cr);
            // Set explicitly because cairo's default is the winding rule, which would fill other
            // areas of these self-crossing figures.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
        } else {
            // Like cairo_fill, this consumes the current path, so the next figure starts from an
            // empty one.
            cairo_stroke(cr);
        }
    }
}

// Pages of cairo's PostScript surface, each drawn by `page` after the
// figures (when `paths`), for as long as the benchmark runs.
void RunCairoPages(benchmark::State& state, const std::function<void(cairo_t*)>& page,
                   bool paths = true) {
    std::vector<uint8_t> out;
    size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        // A PostScript surface cannot be drawn on once it is finished, so every page makes its
        // own. Creating and finishing it are therefore inside the measured time.
        cairo_surface_t* surface =
            cairo_ps_surface_create_for_stream(Collect, &out, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);
        if (paths) DrawFiguresWithCairo(cr);
        if (page) page(cr);
        cairo_show_page(cr);
        cairo_destroy(cr);
        // Finishing makes cairo write out what it still holds, so the status and out.size() mean
        // something only after this call. The status must also be read before the surface is
        // destroyed.
        cairo_surface_finish(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            state.SkipWithError("cairo failed");
        cairo_surface_destroy(surface);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_PathPageThroughCairoPostScript(benchmark::State& state) {
    RunCairoPages(state, {});
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFigures * kSegments);
}
BENCHMARK(BM_PathPageThroughCairoPostScript)->Unit(benchmark::kMicrosecond);

// ---- the whole drawing page: paths, glyphs and images ----

constexpr int kTextLines = 100;
constexpr int kLineGlyphs = 20;
constexpr int kEmPixels = 40;
// At 40 pixels to the em, 40 x 1233 / 2048 is about 24.08, rounded to whole pixels. Both sides
// place glyphs by this number and not by the font's own advance.
constexpr int kAdvance = 24;  // DejaVu Sans Mono: 1233 / 2048 em
constexpr int kImages = 20;
constexpr int kImageSide = 128;

std::u16string LineText(int line) {
    std::u16string text;
    for (int i = 0; i < kLineGlyphs; ++i)
        text.push_back(static_cast<char16_t>(u'A' + (line + i) % 58));
    return text;
}

POINTL LineOrigin(int line) {
    // Four columns, 1200 pixels apart, by 25 rows, 250 apart. A line is 20 x 24 = 480 pixels wide,
    // so columns do not touch. The last line, 99, starts at (3800, 6300), still on the page.
    return POINTL{200 + (line % 4) * 1200, 300 + (line / 4) * 250};
}

RECTL ImageRect(int image) {
    // Five columns by four rows, each image at twice its size, 256 pixels a side. Image 19 takes x
    // from 3800 to 4056 and y from 4900 to 5156.
    const LONG x = 200 + (image % 5) * 900, y = 400 + (image / 5) * 1500;
    return RECTL{x, y, x + kImageSide * 2, y + kImageSide * 2};
}

// The images' pixels (blue, green, red; rows top first): a gradient each.
const std::vector<std::vector<uint8_t>>& ImagePixels() {
    static const std::vector<std::vector<uint8_t>> images = [] {
        std::vector<std::vector<uint8_t>> all;
        for (int i = 0; i < kImages; ++i) {
            std::vector<uint8_t> px(static_cast<size_t>(kImageSide) * kImageSide * 3);
            for (int y = 0; y < kImageSide; ++y)
                for (int x = 0; x < kImageSide; ++x) {
                    uint8_t* p = &px[(static_cast<size_t>(y) * kImageSide + x) * 3];
                    // The casts keep the low 8 bits, so the gradients wrap: at x = 127 in image 19
                    // the blue value is 254 + 19 = 273, stored as 17. The index i makes the images
                    // differ from each other.
                    p[0] = static_cast<uint8_t>(x * 2 + i);
                    p[1] = static_cast<uint8_t>(y * 2);
                    p[2] = static_cast<uint8_t>((x + y) * 7 + i * 11);
                }
            all.push_back(std::move(px));
        }
        return all;
    }();
    return images;
}

struct DrawingSide : RenderSide {
    FONTOBJ* font = nullptr;
    std::vector<STROBJ*> lines;
    std::vector<HSURF> bitmaps;
    std::vector<SURFOBJ*> images;

    // Font, strings and bitmaps are made once, before the timed loop, and reused by every page, so
    // only the drawing itself is measured.
    DrawingSide() {
        qz::EngineFontSpec spec;
        spec.emPixels = kEmPixels;
        font = qz::CreateEngineFont(spec);
        for (int l = 0; l < kTextLines; ++l)
            lines.push_back(qz::CreateEngineString(font, LineText(l), LineOrigin(l), kAdvance,
                                                   SO_HORIZONTAL, true));
        for (const std::vector<uint8_t>& px : ImagePixels()) {
            HSURF h = reinterpret_cast<HSURF>(
                EngCreateBitmap({kImageSide, kImageSide}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
            SURFOBJ* so = EngLockSurface(h);
            // Copied row by row because the source rows are packed at 384 bytes, while the surface
            // has its own distance between rows in lDelta.
            for (int y = 0; y < kImageSide; ++y)
                std::memcpy(static_cast<uint8_t*>(so->pvScan0) + y * so->lDelta,
                            px.data() + static_cast<size_t>(y) * kImageSide * 3, kImageSide * 3);
            bitmaps.push_back(h);
            // The surface stays locked for as long as this object lives, since the blit hook is
            // given the SURFOBJ on every page.
            images.push_back(so);
        }
    }
    // Strings go before the font they were made with, and surfaces are unlocked before they are
    // deleted. The base destructor runs after this one, so the drawer and encoder are still there
    // meanwhile.
    ~DrawingSide() {
        for (STROBJ* s : lines) qz::DeleteEngineString(s);
        qz::DeleteEngineFont(font);
        for (SURFOBJ* so : images) EngUnlockSurface(so);
        for (HSURF h : bitmaps) EngDeleteSurface(h);
    }
    // The page's images compressed (with the run coder) or as they are.
    explicit DrawingSide(bool compressed) : DrawingSide() {
        // The delegated constructor has finished by now, so the state exists. The mode is set once
        // for the object and not for each page.
        state->compressionMode = compressed ? RASTER_RUNS : RASTER_UNCOMPRESSED;
    }
    bool DrawGlyphs() {
        bool ok = true;
        BRUSHOBJ black{0x000000, nullptr, 0, nullptr, nullptr};
        for (STROBJ* s : lines)
            ok &= RenderTextOut(&surface, s, font, nullptr, nullptr, nullptr, &black, nullptr,
                                nullptr, 0x0D0D) == TRUE;
        return ok;
    }
    bool DrawImages() {
        bool ok = true;
        for (int i = 0; i < kImages; ++i) {
            // Source and target differ by a factor of two, 128 to 256 pixels a side, so the hook
            // has to scale and cannot copy one to one.
            RECTL to = ImageRect(i), from{0, 0, kImageSide, kImageSide};
            ok &= RenderStretchBlt(&surface, images[i], nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &to, &from, nullptr, 3) == TRUE;  // COLORONCOLOR
        }
        return ok;
    }
    bool DrawWholePage() {
        return DrawPage([this] {
            // Both results are taken before they are combined. Joining the calls directly with &&
            // would leave out the images once a glyph line failed.
            const bool glyphs = DrawGlyphs();
            const bool images = DrawImages();
            return glyphs && images;
        });
    }
};

void BM_GlyphPageThroughTheHooks(benchmark::State& state) {
    DrawingSide side(false);
    // With paths off, the page holds just the text: 100 lines of 20 glyphs, the 2,000 items
    // counted below.
    RunPages(state, side, [&] { return side.DrawPage([&] { return side.DrawGlyphs(); }, false); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTextLines * kLineGlyphs);
}
BENCHMARK(BM_GlyphPageThroughTheHooks)->Unit(benchmark::kMicrosecond);

void BM_ImagePageThroughTheHooks(benchmark::State& state) {
    DrawingSide side(true);
    RunPages(state, side, [&] { return side.DrawPage([&] { return side.DrawImages(); }, false); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kImages);
}
BENCHMARK(BM_ImagePageThroughTheHooks)->Unit(benchmark::kMicrosecond);

void BM_ImagePageThroughTheHooksRaw(benchmark::State& state) {
    DrawingSide side(false);
    RunPages(state, side, [&] { return side.DrawPage([&] { return side.DrawImages(); }, false); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kImages);
}
BENCHMARK(BM_ImagePageThroughTheHooksRaw)->Unit(benchmark::kMicrosecond);

void BM_DrawingPageThroughTheHooks(benchmark::State& state) {
    DrawingSide side(true);
    // Draws figures, glyphs and images in that order, the order the cairo row follows too. The
    // page mixes kinds of work, so no item count is given.
    RunPages(state, side, [&] { return side.DrawWholePage(); });
}
BENCHMARK(BM_DrawingPageThroughTheHooks)->Unit(benchmark::kMicrosecond);

void BM_DrawingPageThroughTheHooksRaw(benchmark::State& state) {
    DrawingSide side(false);
    RunPages(state, side, [&] { return side.DrawWholePage(); });
}
BENCHMARK(BM_DrawingPageThroughTheHooksRaw)->Unit(benchmark::kMicrosecond);

// cairo's side: the same figures, the same glyphs of the same font file at
// the same places, the same pixels scaled into the same rectangles.
class CairoDrawing {
  public:
    CairoDrawing() {
        // If the library or the font file cannot be opened, the constructor returns with
        // cairoFace_ still null. ready() reports exactly that, and the caller must ask it before
        // drawing.
        if (FT_Init_FreeType(&library_) != 0 ||
            FT_New_Face(library_, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0,
                        &face_) != 0)
            return;
        // cairo does not take over the FreeType face. It stays owned by this object and has to
        // outlive the cairo face made from it.
        cairoFace_ = cairo_ft_font_face_create_for_ft_face(face_, 0);
        for (int l = 0; l < kTextLines; ++l) {
            const std::u16string text = LineText(l);
            const POINTL origin = LineOrigin(l);
            std::vector<cairo_glyph_t> line;
            for (int i = 0; i < kLineGlyphs; ++i)
                line.push_back({FT_Get_Char_Index(face_, text[static_cast<size_t>(i)]),
                                static_cast<double>(origin.x + i * kAdvance),
                                static_cast<double>(origin.y)});
            glyphs_.push_back(std::move(line));
        }
        for (const std::vector<uint8_t>& px : ImagePixels()) {
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, kImageSide);
            std::vector<uint8_t> data(static_cast<size_t>(stride) * kImageSide);
            for (int y = 0; y < kImageSide; ++y)
                for (int x = 0; x < kImageSide; ++x) {
                    const uint8_t* p = &px[(static_cast<size_t>(y) * kImageSide + x) * 3];
                    uint8_t* q = &data[static_cast<size_t>(y) * stride + x * 4];
                    // cairo's RGB24 is a 32-bit word with blue in its lowest byte. On a
                    // little-endian machine that is blue, green, red in memory, the order the
                    // source has, and the fourth byte is not used by the format.
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                    q[3] = 0xFF;
                }
            argb_.push_back(std::move(data));
            // The surface borrows these bytes and does not copy them. The pointer is therefore
            // taken after the move into argb_, and it holds as argb_ grows, because moving a
            // vector keeps its heap buffer.
            pictures_.push_back(cairo_image_surface_create_for_data(
                argb_.back().data(), CAIRO_FORMAT_RGB24, kImageSide, kImageSide, stride));
        }
    }
    // Picture surfaces go first, while the pixels in argb_ still exist, then the cairo face, the
    // FreeType face and the library it came from. The null checks cover a constructor that
    // returned early.
    ~CairoDrawing() {
        for (cairo_surface_t* p : pictures_) cairo_surface_destroy(p);
        if (cairoFace_) cairo_font_face_destroy(cairoFace_);
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    bool ready() const { return cairoFace_ != nullptr; }
    void Glyphs(cairo_t* cr) const {
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Face and size are set again on each page because every page has a fresh context. The
        // size equals the em of the render side's font.
        cairo_set_font_face(cr, cairoFace_);
        cairo_set_font_size(cr, kEmPixels);
        for (const std::vector<cairo_glyph_t>& line : glyphs_)
            cairo_show_glyphs(cr, line.data(), static_cast<int>(line.size()));
    }
    void Images(cairo_t* cr) const {
        for (int i = 0; i < kImages; ++i) {
            const RECTL r = ImageRect(i);
            // Without the save and restore the transforms would pile up: image 1 would start at x
            // = 200 + 2 x 1100 = 2400 and not at 1100.
            cairo_save(cr);
            cairo_translate(cr, r.left, r.top);
            cairo_scale(cr, static_cast<double>(r.right - r.left) / kImageSide,
                        static_cast<double>(r.bottom - r.top) / kImageSide);
            cairo_set_source_surface(cr, pictures_[static_cast<size_t>(i)], 0, 0);
            // Paint covers the whole clip, but a surface source is transparent outside its own
            // bounds by default, so only the 256-pixel square is marked.
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }

  private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    cairo_font_face_t* cairoFace_ = nullptr;
    std::vector<std::vector<cairo_glyph_t>> glyphs_;
    std::vector<std::vector<uint8_t>> argb_;
    std::vector<cairo_surface_t*> pictures_;
};

// The cairo pages: what `draw` adds to the figures (when `paths`).
void CairoPages(benchmark::State& state, bool paths,
                const std::function<void(const CairoDrawing&, cairo_t*)>& draw) {
    // Loading the font and converting the pixels happen before the timed loop. The object outlives
    // RunCairoPages, whose lambda holds it by reference.
    CairoDrawing drawing;
    if (!drawing.ready()) {
        state.SkipWithError("DejaVu Sans Mono cannot be read");
        return;
    }
    RunCairoPages(
        state, [&](cairo_t* cr) { draw(drawing, cr); }, paths);
}

void BM_GlyphPageThroughCairoPostScript(benchmark::State& state) {
    CairoPages(state, false, [](const CairoDrawing& d, cairo_t* cr) { d.Glyphs(cr); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTextLines * kLineGlyphs);
}
BENCHMARK(BM_GlyphPageThroughCairoPostScript)->Unit(benchmark::kMicrosecond);

void BM_ImagePageThroughCairoPostScript(benchmark::State& state) {
    CairoPages(state, false, [](const CairoDrawing& d, cairo_t* cr) { d.Images(cr); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kImages);
}
BENCHMARK(BM_ImagePageThroughCairoPostScript)->Unit(benchmark::kMicrosecond);

void BM_DrawingPageThroughCairoPostScript(benchmark::State& state) {
    CairoPages(state, true, [](const CairoDrawing& d, cairo_t* cr) {
        d.Glyphs(cr);
        d.Images(cr);
    });
}
BENCHMARK(BM_DrawingPageThroughCairoPostScript)->Unit(benchmark::kMicrosecond);

}  // namespace
