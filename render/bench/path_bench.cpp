// A page of 10,000 path segments (100 figures of 100 lines, half filled, half
// stroked with a 3-pixel pen, each in its own colour) drawn through the
// render plug-in's path hooks into the vector command set, side by side with
// cairo drawing the same figures onto its PostScript surface. Both sides
// build their paths from the same points for every page (the engine's
// PATHOBJ on one side, cairo's path on the other) and write a finished page
// of vector output into memory.
#include <benchmark/benchmark.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/ddi_paths.h"
#include "render/core/ddi_bodies.h"
#include "render/core/drawer.h"
#include "render/core/oem_pdev.h"
#include "render/core/output_state.h"
#include "render/core/path_convert.h"
#include "render/core/render_pdev.h"
#include "render/encoder/encoder.h"
#include "render/encoder/encoder_seams.h"
#include "render/testing/null_render_core.h"

namespace {

constexpr int kFigures = 100;
constexpr int kSegments = 100;
constexpr int kWidth = 5000, kHeight = 6600;

struct Figure {
    std::vector<POINTL> points;  // pixels; the first is the move
    uint32_t colour;
    bool fill;
};

const std::vector<Figure>& Page() {
    static const std::vector<Figure> page = [] {
        std::vector<Figure> figures;
        uint32_t seed = 12345;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<LONG>((seed >> 8) % static_cast<uint32_t>(range));
        };
        for (int f = 0; f < kFigures; ++f) {
            Figure fig;
            for (int i = 0; i <= kSegments; ++i)
                fig.points.push_back({next(kWidth), next(kHeight)});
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
    qztest::NullRenderCore core;
    RENDER_PDEV pdev;
    COemPDEV oem;
    DEVOBJ devobj{};
    SURFOBJ surface{};
    RENDER_OUTPUT_STATE* state = CreateOutputState(nullptr);
    std::vector<uint8_t> out;

    RenderSide() {
        pdev.core = &core;
        pdev.encoder = CreateEncoder(&core, nullptr);
        OpenEncoderOnHandle(pdev.encoder, reinterpret_cast<HANDLE>(1));
        SetEncoderMode(pdev.encoder, kModeCopy);
        pdev.output = state;
        pdev.drawing.drawer = CreateDrawer(&pdev, 0);
        pdev.pageEmission.emissionFlags = kPageDocumentOpen | kPageHasContent;
        oem.renderPdev = &pdev;
        devobj.pdevOEM = &oem;
        surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
        surface.iType = STYPE_DEVICE;
        SetEncoderOutputSink([this](const uint8_t* bytes, uint32_t count) {
            out.insert(out.end(), bytes, bytes + count);
            return true;
        });
    }
    ~RenderSide() {
        SetEncoderOutputSink({});
        DestroyDrawer(pdev.drawing.drawer);
        pdev.output = nullptr;
        FreeOutputState(state);
        pdev.encoder->output = nullptr;
        DestroyEncoder(pdev.encoder);
        oem.renderPdev = nullptr;
    }
    bool DrawPage() {
        out.clear();
        ResetClipCache(&pdev);
        ResetDrawState(pdev.drawing.drawer);
        LINEATTRS pen{};
        pen.elWidth.l = 3;
        bool ok = true;
        std::vector<POINTFIX> fix(kSegments);
        for (const Figure& f : Page()) {
            PATHOBJ* path = EngCreatePath();
            PATHOBJ_bMoveTo(path, POINTFIX{f.points[0].x * 16, f.points[0].y * 16});
            for (int i = 0; i < kSegments; ++i)
                fix[i] = POINTFIX{f.points[i + 1].x * 16, f.points[i + 1].y * 16};
            PATHOBJ_bPolyLineTo(path, fix.data(), kSegments);
            BRUSHOBJ brush{f.colour, nullptr, 0, nullptr, nullptr};
            if (f.fill) {
                PATHOBJ_bCloseFigure(path);
                ok &= RenderFillPath(&surface, path, nullptr, &brush, nullptr, 0x0D0D, 1) == TRUE;
            } else {
                ok &= RenderStrokePath(&surface, path, nullptr, nullptr, &brush, nullptr, &pen,
                                       0x0D0D) == TRUE;
            }
            EngDeletePath(path);
        }
        EmitShowPage(pdev.drawing.drawer);
        FlushEncoderOutput(pdev.encoder);
        return ok;
    }
};

void BM_PathPageThroughTheHooks(benchmark::State& state) {
    RenderSide side;
    size_t bytes = 0;
    for (auto _ : state) {
        if (!side.DrawPage()) {
            state.SkipWithError("a path hook failed");
            break;
        }
        bytes = side.out.size();
        benchmark::DoNotOptimize(side.out.data());
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFigures * kSegments);
}
BENCHMARK(BM_PathPageThroughTheHooks)->Unit(benchmark::kMicrosecond);

cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void BM_PathPageThroughCairoPostScript(benchmark::State& state) {
    std::vector<uint8_t> out;
    size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        cairo_surface_t* surface =
            cairo_ps_surface_create_for_stream(Collect, &out, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);
        cairo_set_line_width(cr, 3);
        for (const Figure& f : Page()) {
            cairo_set_source_rgb(cr, (f.colour >> 16) / 255.0, ((f.colour >> 8) & 0xFF) / 255.0,
                                 (f.colour & 0xFF) / 255.0);
            cairo_move_to(cr, f.points[0].x, f.points[0].y);
            for (int i = 1; i <= kSegments; ++i) cairo_line_to(cr, f.points[i].x, f.points[i].y);
            if (f.fill) {
                cairo_close_path(cr);
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                cairo_fill(cr);
            } else {
                cairo_stroke(cr);
            }
        }
        cairo_show_page(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            state.SkipWithError("cairo failed");
        cairo_surface_destroy(surface);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFigures * kSegments);
}
BENCHMARK(BM_PathPageThroughCairoPostScript)->Unit(benchmark::kMicrosecond);

}  // namespace
