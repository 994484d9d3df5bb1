// Fuzz target: an application's drawing as the path hooks receive it, from
// arbitrary bytes: the path's batches (any flags, counts and 28.4 points,
// Bézier runs that are not whole curves), the pen, the clip (any complexity
// and bounds, a complex clip's own path) and the mode, converted through a
// drawer over a closed encoder; and the same path as an outline glyph record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/drawing/drawer.h"
#include "render/drawing/path_convert.h"
#include "render/encoder/encoder.h"
#include "render/host/render_pdev.h"
#include "render/host/text_convert.h"
#include "render/testing/null_render_core.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Take(void* out, size_t n) {
        if (size - at < n) return false;
        if (n) std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qztest::NullRenderCore core("qz_path_fuzz");
    static PDL_ENCODER* encoder = CreateEncoder(&core, nullptr);
    Reader in{data, size};
    uint8_t head[4] = {};
    RECTL bounds{};
    LINEATTRS line{};
    if (!in.Take(head, 4) || !in.Take(&bounds, sizeof bounds) || !in.Take(&line.fl, 4) ||
        !in.Take(&line.elWidth, 4) || !in.Take(&line.eMiterLimit, 4))
        return 0;
    FLOAT_LONG style[4] = {};
    line.cstyle = head[3] % 5;
    line.pstyle = line.cstyle ? style : nullptr;
    in.Take(style, sizeof style);
    const int mode = head[0] % 4;
    PATHOBJ* path = EngCreatePath();
    PATHOBJ* region = EngCreatePath();
    path->fl = head[1] & PO_ELLIPSE;
    // Batches: flags, count, then the points; the clip path takes every odd one.
    for (int n = 0; in.at < in.size; ++n) {
        uint8_t batch[2] = {};
        if (!in.Take(batch, 2)) break;
        std::vector<POINTFIX> points(batch[1]);
        const size_t bytes = std::min(points.size() * sizeof(POINTFIX), in.size - in.at);
        in.Take(points.data(), bytes);
        qz::AppendPathData(n % 2 ? region : path, batch[0], points.data(), batch[1]);
    }
    CLIPOBJ clip{};
    clip.iDComplexity = head[2] % 4;
    clip.rclBounds = bounds;
    qz::SetClipPath(&clip, region);

    RENDER_PDEV pdev;
    pdev.core = &core;
    pdev.encoder = encoder;
    pdev.drawing.drawer = CreateDrawer(&pdev, 0);
    XFORMOBJ xform{{1, 0, 0, 2, 0, 0}};
    if (pdev.drawing.drawer && mode != 0) {
        ResetClipCache(&pdev);
        SetPathClip(&pdev, path, &clip, mode);
        SetPathClip(&pdev, path, &clip, mode);  // the cached clip
        if (mode != PATH_FILL) ApplyLineAttributes(&pdev, &line);
        switch (ClassifyPath(path, &line, &xform, mode)) {
            case PATH_KIND_ELLIPSE:
                DrawEllipsePath(&pdev, path, mode);
                break;
            case PATH_KIND_RECTANGLE:
                DrawRectanglePath(&pdev, path, &clip, mode);
                break;
            default:
                DrawGeneralPath(&pdev, path, &line, &xform, mode);
        }
    }
    BuildOutlineGlyphRecord(path, 12.0f, 0, false);
    DestroyDrawer(pdev.drawing.drawer);
    qz::SetClipPath(&clip, nullptr);
    EngDeletePath(path);
    EngDeletePath(region);
    return 0;
}
