/*
 * Publishes the driver's hook tables and carries each hooked call from GDI to the render code. A
 * table row points at a function in UNI; for most rows that function enters the guard, which runs
 * a traced Drv wrapper, which calls the Render body and hands its result back. Document and page
 * calls take a detour through the Run functions, escapes through the FourCC handler, and four
 * drawing or colour calls have no wrapper at all. The device set-up, reset and shutdown entries at
 * the end are traced too, but stand outside the tables and the guard.
 */
#include "render/device/ddi_hooks.h"

#include <cstring>

#include "framework/util/entry_guard.h"
#include "render/device/render_device.h"
#include "render/escapes/drv_escape.h"
#include "render/escapes/fourcc_escapes.h"
#include "render/host/ddi_bodies.h"
#include "render/host/render_trace.h"
#include "render/job/oem_job.h"

namespace {

// Turns a function of any signature into the untyped pointer a DRVFN row holds. The signature is
// lost in the cast, so the compiler cannot tell when a row pairs an index with the wrong function
// or when a parameter list differs from what GDI passes.
template <typename F>
PFN Fn(F* function) {
    // The step through void* avoids a direct cast between unrelated function pointer types, which
    // compilers may warn about.
    return reinterpret_cast<PFN>(reinterpret_cast<void*>(function));
}

constexpr ULONG DCR_SOLID = 0;

// ---- traced wrappers of the hooked functions ----

BOOL DrvAlphaBlend(SURFOBJ* a, SURFOBJ* b, CLIPOBJ* c, XLATEOBJ* x, RECTL* r1, RECTL* r2,
                   BLENDOBJ* bl) {
    // The wrappers share one pattern: log the entry, run the body once and keep its result, log
    // the result, then call TraceTime under the same name. If the body throws, the last two calls
    // are skipped, so an entry line without a result line marks a call that ended in the guard.
    // Here a is the target surface and b the source, as the call in OEMAlphaBlend shows.
    TraceIn("DrvAlphaBlend");
    const BOOL r = RenderAlphaBlend(a, b, c, x, r1, r2, bl);
    TraceOut("DrvAlphaBlend RetValue = %d", r);
    TraceTime("DrvAlphaBlend");
    return r;
}

BOOL DrvBitBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* ps,
               POINTL* pm, BRUSHOBJ* b, POINTL* o, ROP4 rop) {
    // Three surfaces and three points share their types in this list, so a swapped pair would
    // still compile. The order is target, source, mask, and later source point, mask point, brush
    // origin.
    TraceIn("DrvBitBlt");
    const BOOL v = RenderBitBlt(t, s, m, c, x, r, ps, pm, b, o, rop);
    TraceOut("DrvBitBlt RetValue = %d", v);
    TraceTime("DrvBitBlt");
    return v;
}

BOOL DrvCopyBits(SURFOBJ* t, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* p) {
    TraceIn("DrvCopyBits");
    const BOOL v = RenderCopyBits(t, s, c, x, r, p);
    TraceOut("DrvCopyBits RetValue = %d", v);
    TraceTime("DrvCopyBits");
    return v;
}

BOOL DrvFillPath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, BRUSHOBJ* b, POINTL* o, MIX m, FLONG f) {
    TraceIn("DrvFillPath");
    const BOOL v = RenderFillPath(s, p, c, b, o, m, f);
    TraceOut("DrvFillPath RetValue = %d", v);
    TraceTime("DrvFillPath");
    return v;
}

ULONG DrvGetGlyphMode(DHPDEV d, FONTOBJ* f) {
    TraceIn("DrvGetGlyphMode");
    const ULONG v = RenderGetGlyphMode(d, f);
    // The cast matches %ld. Where long has 32 bits, a result above 0x7FFFFFFF is logged as
    // negative: 0xFFFFFFFF appears as -1. The value returned is not changed.
    TraceOut("DrvGetGlyphMode RetValue = %ld", static_cast<long>(v));
    TraceTime("DrvGetGlyphMode");
    return v;
}

BOOL DrvQueryAdvanceWidths(DHPDEV d, FONTOBJ* f, ULONG mode, HGLYPH* g, LPVOID w, ULONG n) {
    TraceIn("DrvQueryAdvanceWidths");
    const BOOL v = RenderQueryAdvanceWidths(d, f, mode, g, w, n);
    TraceOut("DrvQueryAdvanceWidths RetValue = %d", v);
    TraceTime("DrvQueryAdvanceWidths");
    return v;
}

void* DrvQueryFont(DHPDEV d, ULONG_PTR file, ULONG face, ULONG_PTR* id) {
    TraceIn("DrvQueryFont");
    // The face number is logged before the body runs, so the trace still names the face when the
    // body does not return normally.
    TraceIn("Font Face = %ld", static_cast<long>(face));
    void* v = RenderQueryFont(d, file, face, id);
    // The format takes an unsigned int, so in a 64-bit process the log shows just the low 32 bits
    // of the pointer: 0x0000000123456789 appears as 0x23456789. The caller gets the full pointer.
    TraceOut("DrvQueryFont RetValue = 0x%08X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(v)));
    TraceTime("DrvQueryFont");
    return v;
}

LONG DrvQueryFontData(DHPDEV d, FONTOBJ* f, ULONG mode, HGLYPH g, GLYPHDATA* gd, LPVOID out,
                      ULONG size) {
    TraceIn("DrvQueryFontData");
    const LONG v = RenderQueryFontData(d, f, mode, g, gd, out, size);
    TraceOut("DrvQueryFontData RetValue = %ld", static_cast<long>(v));
    TraceTime("DrvQueryFontData");
    return v;
}

void* DrvQueryFontTree(DHPDEV d, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id) {
    TraceIn("DrvQueryFontTree");
    void* v = RenderQueryFontTree(d, file, face, mode, id);
    TraceOut("DrvQueryFontTree RetValue = 0x%08X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(v)));
    TraceTime("DrvQueryFontTree");
    return v;
}

BOOL DrvRealizeBrush(BRUSHOBJ* b, SURFOBJ* t, SURFOBJ* p, SURFOBJ* m, XLATEOBJ* x, ULONG h) {
    TraceIn("DrvRealizeBrush");
    // The three surfaces are the target, the pattern and the mask, in that order. They have one
    // type, so the compiler does not catch an exchange.
    const BOOL v = RenderRealizeBrush(b, t, p, m, x, h);
    TraceOut("DrvRealizeBrush RetValue = %d", v);
    TraceTime("DrvRealizeBrush");
    return v;
}

BOOL DrvStretchBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, COLORADJUSTMENT* ca,
                   POINTL* h, RECTL* rt, RECTL* rs, POINTL* pm, ULONG mode) {
    TraceIn("DrvStretchBlt");
    const BOOL v = RenderStretchBlt(t, s, m, c, x, ca, h, rt, rs, pm, mode);
    TraceOut("DrvStretchBlt RetValue = %d", v);
    TraceTime("DrvStretchBlt");
    return v;
}

BOOL DrvStretchBltROP(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x,
                      COLORADJUSTMENT* ca, POINTL* h, RECTL* rt, RECTL* rs, POINTL* pm, ULONG mode,
                      BRUSHOBJ* b, ROP4 rop) {
    TraceIn("DrvStretchBltROP");
    // Takes the arguments of DrvStretchBlt in the same order, with the brush and the raster
    // operation added at the end.
    const BOOL v = RenderStretchBltROP(t, s, m, c, x, ca, h, rt, rs, pm, mode, b, rop);
    TraceOut("DrvStretchBltROP RetValue = %d", v);
    TraceTime("DrvStretchBltROP");
    return v;
}

BOOL DrvStrokeAndFillPath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* bs,
                          LINEATTRS* la, BRUSHOBJ* bf, POINTL* o, MIX m, FLONG f) {
    TraceIn("DrvStrokeAndFillPath");
    // The line attributes stand between the stroke brush and the fill brush here, while
    // DrvStrokePath takes them after the brush origin. Exchanging the two brushes would compile
    // and fill with the outline's brush.
    const BOOL v = RenderStrokeAndFillPath(s, p, c, x, bs, la, bf, o, m, f);
    TraceOut("DrvStrokeAndFillPath RetValue = %d", v);
    TraceTime("DrvStrokeAndFillPath");
    return v;
}

BOOL DrvStrokePath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* b, POINTL* o,
                   LINEATTRS* la, MIX m) {
    TraceIn("DrvStrokePath");
    const BOOL v = RenderStrokePath(s, p, c, x, b, o, la, m);
    TraceOut("DrvStrokePath RetValue = %d", v);
    TraceTime("DrvStrokePath");
    return v;
}

BOOL DrvTextOut(SURFOBJ* s, STROBJ* str, FONTOBJ* f, CLIPOBJ* c, RECTL* e, RECTL* op, BRUSHOBJ* fg,
                BRUSHOBJ* bg, POINTL* o, MIX m) {
    TraceIn("DrvTextOut");
    // Two pairs share a type: the rectangles e and op, and the brushes fg and bg. Their order must
    // stay the same from the OEM entry down to the body.
    const BOOL v = RenderTextOut(s, str, f, c, e, op, fg, bg, o, m);
    TraceOut("DrvTextOut RetValue = %d", v);
    TraceTime("DrvTextOut");
    return v;
}

BOOL DrvTransparentBlt(SURFOBJ* t, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* rt, RECTL* rs,
                       ULONG colour, ULONG reserved) {
    TraceIn("DrvTransparentBlt");
    const BOOL v = RenderTransparentBlt(t, s, c, x, rt, rs, colour, reserved);
    TraceOut("DrvTransparentBlt RetValue = %d", v);
    TraceTime("DrvTransparentBlt");
    return v;
}

// This wrapper and the next three are handed to the Run functions as callbacks, so their
// signatures must stay in step with what those functions accept.
BOOL DrvStartDoc(SURFOBJ* s, LPWSTR name, DWORD job) {
    TraceIn("DrvStartDoc");
    const BOOL v = RenderStartDoc(s, name, job);
    TraceOut("DrvStartDoc RetValue = %d", v);
    TraceTime("DrvStartDoc");
    return v;
}

BOOL DrvEndDoc(SURFOBJ* s, FLONG flags) {
    TraceIn("DrvEndDoc");
    const BOOL v = RenderEndDoc(s, flags);
    TraceOut("DrvEndDoc RetValue = %d", v);
    TraceTime("DrvEndDoc");
    return v;
}

BOOL DrvStartPage(SURFOBJ* s) {
    TraceIn("DrvStartPage");
    const BOOL v = RenderStartPage(s);
    TraceOut("DrvStartPage RetValue = %d", v);
    TraceTime("DrvStartPage");
    return v;
}

BOOL DrvSendPage(SURFOBJ* s) {
    TraceIn("DrvSendPage");
    const BOOL v = RenderSendPage(s);
    TraceOut("DrvSendPage RetValue = %d", v);
    TraceTime("DrvSendPage");
    return v;
}

ULONG DrvEscape(SURFOBJ* s, ULONG escape, ULONG inSize, LPVOID in, ULONG outSize, LPVOID out) {
    TraceIn("DrvEscape");
    // Sees just the escapes for which the FourCC handler answered 0 in OEMEscape, so an escape
    // answered there leaves no DrvEscape line in the trace.
    const ULONG v = HandleDrvEscape(s, escape, inSize, in, outSize, out);
    TraceOut("DrvEscape RetValue = %ld", static_cast<long>(v));
    TraceTime("DrvEscape");
    return v;
}

// The basic set of 21 hooks. A row is identified by its index, not by its position. The array size
// comes from the constant, so a new row needs a larger constant as well: too many rows do not
// compile, while too few leave trailing rows with index 0 and a null function.
const DRVFN kTableA[kHookTableACount] = {
    {INDEX_DrvAlphaBlend, Fn(UNI::OEMAlphaBlend)},
    {INDEX_DrvBitBlt, Fn(UNI::OEMBitBlt)},
    {INDEX_DrvCopyBits, Fn(UNI::OEMCopyBits)},
    {INDEX_DrvFillPath, Fn(UNI::OEMFillPath)},
    {INDEX_DrvGetGlyphMode, Fn(UNI::OEMGetGlyphMode)},
    {INDEX_DrvQueryAdvanceWidths, Fn(UNI::OEMQueryAdvanceWidths)},
    {INDEX_DrvQueryFont, Fn(UNI::OEMQueryFont)},
    {INDEX_DrvQueryFontData, Fn(UNI::OEMQueryFontData)},
    {INDEX_DrvQueryFontTree, Fn(UNI::OEMQueryFontTree)},
    {INDEX_DrvRealizeBrush, Fn(UNI::OEMRealizeBrush)},
    {INDEX_DrvStretchBlt, Fn(UNI::OEMStretchBlt)},
    {INDEX_DrvStretchBltROP, Fn(UNI::OEMStretchBltROP)},
    {INDEX_DrvStrokeAndFillPath, Fn(UNI::OEMStrokeAndFillPath)},
    {INDEX_DrvStrokePath, Fn(UNI::OEMStrokePath)},
    {INDEX_DrvTextOut, Fn(UNI::OEMTextOut)},
    {INDEX_DrvTransparentBlt, Fn(UNI::OEMTransparentBlt)},
    {INDEX_DrvStartDoc, Fn(UNI::OEMStartDoc)},
    {INDEX_DrvEndDoc, Fn(UNI::OEMEndDoc)},
    {INDEX_DrvStartPage, Fn(UNI::OEMStartPage)},
    {INDEX_DrvSendPage, Fn(UNI::OEMSendPage)},
    {INDEX_DrvEscape, Fn(UNI::OEMEscape)},
};

// The rows of kTableA plus DitherColor, GradientFill, LineTo and PlgBlt, 25 in all. A hook meant
// for both kinds of host has to be added to both tables.
const DRVFN kTableB[kHookTableBCount] = {
    {INDEX_DrvAlphaBlend, Fn(UNI::OEMAlphaBlend)},
    {INDEX_DrvBitBlt, Fn(UNI::OEMBitBlt)},
    {INDEX_DrvCopyBits, Fn(UNI::OEMCopyBits)},
    {INDEX_DrvDitherColor, Fn(UNI::OEMDitherColor)},
    {INDEX_DrvFillPath, Fn(UNI::OEMFillPath)},
    {INDEX_DrvGetGlyphMode, Fn(UNI::OEMGetGlyphMode)},
    {INDEX_DrvGradientFill, Fn(UNI::OEMGradientFill)},
    {INDEX_DrvLineTo, Fn(UNI::OEMLineTo)},
    {INDEX_DrvPlgBlt, Fn(UNI::OEMPlgBlt)},
    {INDEX_DrvQueryAdvanceWidths, Fn(UNI::OEMQueryAdvanceWidths)},
    {INDEX_DrvQueryFont, Fn(UNI::OEMQueryFont)},
    {INDEX_DrvQueryFontData, Fn(UNI::OEMQueryFontData)},
    {INDEX_DrvQueryFontTree, Fn(UNI::OEMQueryFontTree)},
    {INDEX_DrvRealizeBrush, Fn(UNI::OEMRealizeBrush)},
    {INDEX_DrvStretchBlt, Fn(UNI::OEMStretchBlt)},
    {INDEX_DrvStretchBltROP, Fn(UNI::OEMStretchBltROP)},
    {INDEX_DrvStrokeAndFillPath, Fn(UNI::OEMStrokeAndFillPath)},
    {INDEX_DrvStrokePath, Fn(UNI::OEMStrokePath)},
    {INDEX_DrvTextOut, Fn(UNI::OEMTextOut)},
    {INDEX_DrvTransparentBlt, Fn(UNI::OEMTransparentBlt)},
    {INDEX_DrvStartDoc, Fn(UNI::OEMStartDoc)},
    {INDEX_DrvEndDoc, Fn(UNI::OEMEndDoc)},
    {INDEX_DrvStartPage, Fn(UNI::OEMStartPage)},
    {INDEX_DrvSendPage, Fn(UNI::OEMSendPage)},
    {INDEX_DrvEscape, Fn(UNI::OEMEscape)},
};

}  // namespace

// The table has no end marker, so the caller must pair it with kHookTableACount. It is static
// data, and the caller must not free it.
const DRVFN* GetHookTableA() {
    return kTableA;
}

const DRVFN* GetHookTableB() {
    return kTableB;
}

// Picks the table for the current host application and stores the matching row count through
// count, which must not be null. Table and count must come from the same branch, or the host would
// read past the shorter table or miss rows of the longer one.
const DRVFN* ChooseHookTable(ULONG* count) {
    if (IsKnownHostApplication() == 1) {
        *count = kHookTableBCount;
        // Just an answer of exactly 1 selects the longer table; with any other value the four
        // extra calls stay unhooked.
        return kTableB;
    }
    *count = kHookTableACount;
    return kTableA;
}

// Every entry runs its wrapper under the entry guard: no exception reaches GDI.
namespace UNI {

BOOL OEMBitBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* ps,
               POINTL* pm, BRUSHOBJ* b, POINTL* o, ROP4 rop) {
    // The lambda captures the parameters by reference, so it has to run before this function
    // returns. FALSE is the fallback given to the guard for a call that throws.
    return Qzpf::GuardEntry("OEMBitBlt", FALSE,
                            [&] { return DrvBitBlt(t, s, m, c, x, r, ps, pm, b, o, rop); });
}
BOOL OEMCopyBits(SURFOBJ* t, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* r, POINTL* p) {
    return Qzpf::GuardEntry("OEMCopyBits", FALSE, [&] { return DrvCopyBits(t, s, c, x, r, p); });
}
BOOL OEMStretchBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, COLORADJUSTMENT* ca,
                   POINTL* h, RECTL* rt, RECTL* rs, POINTL* pm, ULONG mode) {
    return Qzpf::GuardEntry("OEMStretchBlt", FALSE,
                            [&] { return DrvStretchBlt(t, s, m, c, x, ca, h, rt, rs, pm, mode); });
}
BOOL OEMStretchBltROP(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x,
                      COLORADJUSTMENT* ca, POINTL* h, RECTL* rt, RECTL* rs, POINTL* pm, ULONG mode,
                      BRUSHOBJ* b, ROP4 rop) {
    return Qzpf::GuardEntry("OEMStretchBltROP", FALSE, [&] {
        return DrvStretchBltROP(t, s, m, c, x, ca, h, rt, rs, pm, mode, b, rop);
    });
}
// AlphaBlend and TransparentBlt report success to the core whatever the body answers.
BOOL OEMTransparentBlt(SURFOBJ* t, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* rt, RECTL* rs,
                       ULONG colour, ULONG reserved) {
    // The guard's result is dropped on purpose. The wrapper has already logged what the body
    // answered, so the trace can show 0 for a call that the host sees as successful.
    Qzpf::GuardEntry("OEMTransparentBlt", FALSE,
                     [&] { return DrvTransparentBlt(t, s, c, x, rt, rs, colour, reserved); });
    return TRUE;
}
BOOL OEMAlphaBlend(SURFOBJ* t, SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, RECTL* rt, RECTL* rs,
                   BLENDOBJ* b) {
    Qzpf::GuardEntry("OEMAlphaBlend", FALSE, [&] { return DrvAlphaBlend(t, s, c, x, rt, rs, b); });
    return TRUE;
}
BOOL OEMStrokePath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* b, POINTL* o,
                   LINEATTRS* la, MIX m) {
    return Qzpf::GuardEntry("OEMStrokePath", FALSE,
                            [&] { return DrvStrokePath(s, p, c, x, b, o, la, m); });
}
BOOL OEMFillPath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, BRUSHOBJ* b, POINTL* o, MIX m, FLONG f) {
    return Qzpf::GuardEntry("OEMFillPath", FALSE, [&] { return DrvFillPath(s, p, c, b, o, m, f); });
}
BOOL OEMStrokeAndFillPath(SURFOBJ* s, PATHOBJ* p, CLIPOBJ* c, XFORMOBJ* x, BRUSHOBJ* bs,
                          LINEATTRS* la, BRUSHOBJ* bf, POINTL* o, MIX m, FLONG f) {
    return Qzpf::GuardEntry("OEMStrokeAndFillPath", FALSE,
                            [&] { return DrvStrokeAndFillPath(s, p, c, x, bs, la, bf, o, m, f); });
}
BOOL OEMTextOut(SURFOBJ* s, STROBJ* str, FONTOBJ* f, CLIPOBJ* c, RECTL* e, RECTL* op, BRUSHOBJ* fg,
                BRUSHOBJ* bg, POINTL* o, MIX m) {
    return Qzpf::GuardEntry("OEMTextOut", FALSE,
                            [&] { return DrvTextOut(s, str, f, c, e, op, fg, bg, o, m); });
}
BOOL OEMRealizeBrush(BRUSHOBJ* b, SURFOBJ* t, SURFOBJ* p, SURFOBJ* m, XLATEOBJ* x, ULONG h) {
    return Qzpf::GuardEntry("OEMRealizeBrush", FALSE,
                            [&] { return DrvRealizeBrush(b, t, p, m, x, h); });
}
// Makes no dither pattern and ignores its arguments: DCR_SOLID tells GDI to use a solid colour.
// The output array is left unwritten.
ULONG OEMDitherColor(DHPDEV, ULONG, ULONG, ULONG*) {
    return DCR_SOLID;
}
ULONG OEMGetGlyphMode(DHPDEV d, FONTOBJ* f) {
    // The fallback here is 1, not 0, and is written as a ULONG so that it has the same type as the
    // lambda's result.
    return Qzpf::GuardEntry("OEMGetGlyphMode", ULONG{1}, [&] { return DrvGetGlyphMode(d, f); });
}
// GradientFill, LineTo and PlgBlt go to the engine and report success.
BOOL OEMGradientFill(SURFOBJ* s, CLIPOBJ* c, XLATEOBJ* x, TRIVERTEX* v, ULONG nv, LPVOID m,
                     ULONG nm, RECTL* r, POINTL* o, ULONG mode) {
    // Called directly, without wrapper or guard, so the call leaves no trace line here, and the
    // engine's own result is not passed on.
    EngGradientFill(s, c, x, v, nv, m, nm, r, o, mode);
    return TRUE;
}
BOOL OEMLineTo(SURFOBJ* s, CLIPOBJ* c, BRUSHOBJ* b, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* r,
               MIX m) {
    EngLineTo(s, c, b, x1, y1, x2, y2, r, m);
    return TRUE;
}
BOOL OEMPlgBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* c, XLATEOBJ* x, COLORADJUSTMENT* ca,
               POINTL* h, POINTFIX* p, RECTL* r, POINTL* pm, ULONG mode) {
    EngPlgBlt(t, s, m, c, x, ca, h, p, r, pm, mode);
    return TRUE;
}
BOOL OEMQueryAdvanceWidths(DHPDEV d, FONTOBJ* f, ULONG mode, HGLYPH* g, LPVOID w, ULONG n) {
    return Qzpf::GuardEntry("OEMQueryAdvanceWidths", FALSE,
                            [&] { return DrvQueryAdvanceWidths(d, f, mode, g, w, n); });
}
void* OEMQueryFont(DHPDEV d, ULONG_PTR file, ULONG face, ULONG_PTR* id) {
    // The cast gives the fallback the type void*, like the lambda's result; a bare nullptr would
    // have the type std::nullptr_t.
    return Qzpf::GuardEntry("OEMQueryFont", static_cast<void*>(nullptr),
                            [&] { return DrvQueryFont(d, file, face, id); });
}
LONG OEMQueryFontData(DHPDEV d, FONTOBJ* f, ULONG mode, HGLYPH g, GLYPHDATA* gd, LPVOID out,
                      ULONG size) {
    // The fallback is -1, the error answer of this DDI call, because 0 would not read as an error.
    return Qzpf::GuardEntry("OEMQueryFontData", LONG{-1},
                            [&] { return DrvQueryFontData(d, f, mode, g, gd, out, size); });
}
void* OEMQueryFontTree(DHPDEV d, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id) {
    return Qzpf::GuardEntry("OEMQueryFontTree", static_cast<void*>(nullptr),
                            [&] { return DrvQueryFontTree(d, file, face, mode, id); });
}
BOOL OEMStartDoc(SURFOBJ* s, LPWSTR name, DWORD job) {
    // DrvStartDoc is passed, not called, so RunStartDoc decides whether and when the traced body
    // runs, and its own answer is what goes back. EndDoc, StartPage and SendPage work the same
    // way.
    return Qzpf::GuardEntry("OEMStartDoc", FALSE,
                            [&] { return RunStartDoc(s, name, job, DrvStartDoc); });
}
BOOL OEMEndDoc(SURFOBJ* s, FLONG flags) {
    return Qzpf::GuardEntry("OEMEndDoc", FALSE, [&] { return RunEndDoc(s, flags, DrvEndDoc); });
}
BOOL OEMStartPage(SURFOBJ* s) {
    return Qzpf::GuardEntry("OEMStartPage", FALSE, [&] { return RunStartPage(s, DrvStartPage); });
}
BOOL OEMSendPage(SURFOBJ* s) {
    return Qzpf::GuardEntry("OEMSendPage", FALSE, [&] { return RunSendPage(s, DrvSendPage); });
}
ULONG OEMEscape(SURFOBJ* s, ULONG escape, ULONG inSize, LPVOID in, ULONG outSize, LPVOID out) {
    // The cached header items are dropped before either handler sees the escape, so this also
    // happens for escapes that nobody answers. A null surface or one without a device skips that
    // step, but the escape is still dispatched.
    return Qzpf::GuardEntry("OEMEscape", ULONG{0}, [&] {
        // An escape may change settings or the job record: the page headers
        // read their setting items again.
        if (s && s->dhpdev)
            if (COemPDEV* object = GetPdevObject(static_cast<PDEVOBJ>(s->dhpdev)))
                ForgetPageHeaderItems(object->renderPdev);
        // The FourCC escapes of the configuration plug-in first; what they
        // leave (0) goes to the traced DrvEscape body.
        COemEscapeHandler handler;
        // An answer of 0 means not handled, so the handler cannot use 0 to finish an escape. A
        // negative answer counts as handled and goes back as an unsigned value: -1 becomes
        // 0xFFFFFFFF.
        const LONG answer = handler.Dispatch(s, escape, inSize, in, outSize, out);
        if (answer != 0) return static_cast<ULONG>(answer);
        return DrvEscape(s, escape, inSize, in, outSize, out);
    });
}

}  // namespace UNI

RENDER_PDEV* DrvEnablePDEV(DEVMODEW* publicDevmode, void* logicalAddress, ULONG patternCount,
                           HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize,
                           DEVINFO* devInfo, HANDLE hdev, PWSTR deviceName, HANDLE printer,
                           COemPDEV* pdevObject) {
    // Comes before the first trace call, so that the entry line already follows the settings
    // loaded for this printer.
    LoadTraceSettings(printer);
    TraceIn("DrvEnablePDEV");
    RENDER_PDEV* v =
        EnableRenderPdev(publicDevmode, logicalAddress, patternCount, patterns, gdiInfoSize,
                         gdiInfo, devInfoSize, devInfo, hdev, deviceName, printer, pdevObject);
    TraceOut("DrvEnablePDEV RetValue = 0x%08X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(v)));
    TraceTime("DrvEnablePDEV");
    return v;
}

int DrvResetPDEV(RENDER_PDEV* oldPdev, RENDER_PDEV* newPdev) {
    TraceIn("DrvResetPDEV");
    const int v = ResetRenderPdev(oldPdev, newPdev);
    // Both records forget their header items after the reset, whatever it returned. Doing this
    // earlier would let items read during the reset stay in use, and a document can pass from the
    // old record to the new one.
    ForgetPageHeaderItems(oldPdev);
    ForgetPageHeaderItems(newPdev);
    TraceOut("DrvResetPDEV RetValue = %d", v);
    TraceTime("DrvResetPDEV");
    return v;
}

BOOL DrvDisablePDEV(RENDER_PDEV* pdev) {
    TraceIn("DrvDisablePDEV");
    // The body's outcome is not reported; the caller gets TRUE. The trace calls that follow do not
    // touch pdev, so they do not depend on the record still existing.
    DisableRenderPdev(pdev);
    TraceOut("DrvDisablePDEV");
    TraceTime("DrvDisablePDEV");
    return TRUE;
}

BOOL DrvDisableDriver() {
    TraceIn("DrvDisableDriver");
    // The two trace calls below still run after this, so tracing must not rely on anything
    // DisableRenderDriver releases.
    DisableRenderDriver();
    TraceOut("DrvDisableDriver");
    TraceTime("DrvDisableDriver");
    return TRUE;
}

int GetSurfaceSize(HANDLE hdev, HANDLE printer, COemPDEV* pdevObject, int32_t* printableWidth,
                   int32_t* printableHeight, SIZEL* paperSize) {
    TraceIn("GetSurfaceSize");
    // The sizes go back through the three pointers; the trace shows just the return code.
    const int v =
        ComputeSurfaceSize(hdev, printer, pdevObject, printableWidth, printableHeight, paperSize);
    TraceOut("GetSurfaceSize RetValue = %d", v);
    TraceTime("GetSurfaceSize");
    return v;
}
