// The entry points of the outside host-based page-description library, by
// export name and argument list. Shared by the binding and by anything that
// plays the library (a recording fake in the tests).
#pragma once

#include <cstdint>

extern "C" {
using RxHandle = uint32_t;

using RX_InitializeFn = RxHandle (*)(void* device, void* output, void* init, void* colour,
                                     void* debug, void* module);
using RX_HandleFn = int32_t (*)(RxHandle h);
using RX_IntFn = int32_t (*)(RxHandle h, int32_t value);
using RX_Int2Fn = int32_t (*)(RxHandle h, int32_t a, int32_t b);
using RX_FloatFn = int32_t (*)(RxHandle h, float value);
using RX_Float2Fn = int32_t (*)(RxHandle h, float a, float b);
using RX_Float5Fn = int32_t (*)(RxHandle h, float a, float b, float c, float d, float e);
using RX_Float6Fn = int32_t (*)(RxHandle h, float a, float b, float c, float d, float e, float f);
using RX_ByteFn = int32_t (*)(RxHandle h, uint8_t value);
using RX_StartPageFn = int32_t (*)(RxHandle h, const void* blockB, const void* output,
                                   const void* blockA);
using RX_RecordFn = int32_t (*)(RxHandle h, const void* record);
using RX_SetRectangleClipFn = int32_t (*)(RxHandle h, int32_t count, const int32_t* first,
                                          const int32_t* second);
using RX_SetLineTypeFn = int32_t (*)(RxHandle h, int32_t type, float offset, int32_t count,
                                     const float* dashes);
using RX_SetRopModeFn = int32_t (*)(RxHandle h, int32_t kind, uint32_t value);
using RX_SetSolidColorFn = int32_t (*)(RxHandle h, int32_t slot, int32_t kind,
                                       const uint8_t* colour);
using RX_SetHatchPatternFn = int32_t (*)(RxHandle h, const int32_t* origin, int32_t slot,
                                         int32_t kind, int32_t backgroundKind, int32_t hatch,
                                         const uint8_t* colour, const uint8_t* background,
                                         int32_t backgroundMode, int32_t hatchLow);
using RX_SetMaskPatternFn = int32_t (*)(RxHandle h, const int32_t* origin, int32_t slot,
                                        int32_t kind, int32_t backgroundKind, int32_t one,
                                        const uint8_t* colour, const uint8_t* background,
                                        int32_t backgroundMode, int32_t width, int32_t height,
                                        const uint8_t* mask);
using RX_SetRasterPatternFn = int32_t (*)(RxHandle h, const int32_t* origin, int32_t slot,
                                          int32_t kind, int32_t bits, int32_t width, int32_t height,
                                          int32_t flag, uint16_t length, const uint8_t* data);
using RX_CountPointsFn = int32_t (*)(RxHandle h, int32_t count, const void* points);
using RX_DrawBezierFn = int32_t (*)(RxHandle h, int32_t count, float x, float y,
                                    const float* points);
using RX_DrawRectangleFn = int32_t (*)(RxHandle h, float x0, float y0, float x1, float y1,
                                       int32_t one);
using RX_DrawDataFontFn = int32_t (*)(RxHandle h, float x, float y, uint32_t value,
                                      const uint8_t* block);
using RX_DrawImageMaskFn = int32_t (*)(RxHandle h, float x, float y, float m0, float m1, float m2,
                                       float m3, float m4, float m5, int32_t width, int32_t height,
                                       int32_t flag, uint32_t length, const uint8_t* data);
using RX_DrawImageFn = int32_t (*)(RxHandle h, const float* placement, int32_t width,
                                   int32_t height, int32_t prefixFlag, int32_t prefixKind,
                                   uint32_t prefixLength, int32_t tailFlag, int32_t colourFormat,
                                   int32_t paletteKind, int32_t paletteEntries,
                                   int32_t paletteLength, const uint8_t* palette, int32_t tailByte1,
                                   int32_t tailByte2, int32_t compression, uint32_t dataLength,
                                   const uint8_t* prefix, const uint8_t* data, int32_t zero);
}

// The 59 exports in the order of the binding's entry table.
inline constexpr const char* kRxExportNames[59] = {
    "RX_SetAxis",
    "RX_InitClip",
    "RX_SetRectangleClip",
    "RX_ClipPath",
    "RX_SetLineWidth",
    "RX_SetLineCap",
    "RX_SetLineJoin",
    "RX_SetMiterLimit",
    "RX_SetLineType",
    "RX_AdjustStroke",
    "RX_SetFillMode",
    "RX_SetDrawMode",
    "RX_SetRopMode",
    "RX_SetSolidColor",
    "RX_SetHatchPattern",
    "RX_SetMaskPattern",
    "RX_SetRasterPattern",
    "RX_SetGraphicsMode",
    "RX_InitPath",
    "RX_ClosePath",
    "RX_DrawPath",
    "RX_AddLinePath",
    "RX_AddRectanglePath",
    "RX_DrawLine",
    "RX_DrawScanline",
    "RX_DrawRectangle",
    "RX_DrawImageMask",
    "RX_DrawImage",
    "RX_DrawFont",
    "RX_StartJob",
    "RX_EndJob",
    "RX_StartPage",
    "RX_EndPage",
    "RX_ShowPage",
    "RX_SetPatternResolution",
    "RX_SetColorParameter",
    "RX_MovePoint",
    "RX_Initialize",
    "RX_Finalize",
    "RX_GetMemSize",
    "RX_AddEllipseArcPath",
    "RX_AddEllipseChordPath",
    "RX_AddEllipsePiePath",
    "RX_AddBezierPath",
    "RX_AddRoundRectanglePath",
    "RX_DrawCircleArc",
    "RX_DrawEllipseArc",
    "RX_DrawEllipseChord",
    "RX_DrawCirclePie",
    "RX_DrawEllipsePie",
    "RX_DrawBezier",
    "RX_DrawRoundRectangle",
    "RX_SetLogFont",
    "RX_DrawCodeFont",
    "RX_DrawDataFont",
    "RX_SendJobHeader",
    "RX_SendJobTrailer",
    "RX_ErrorFinalize",
    "RX_SetRasterSmoothingMode",
};

// Table positions (0-based) of the entries by name.
enum RxEntry : int {
    // Only this value is written out; each later one is one more than the name before it. The
    // order must match kRxExportNames and the entry table: kRxSetRectangleClip is 2 and has to
    // stand for kRxExportNames[2]. Nothing here makes the compiler compare the lists, so a name
    // inserted in the middle of just one would shift every later call to a wrong export.
    kRxSetAxis = 0,
    kRxInitClip,
    // The signature takes a count and two separate integer arrays, so one rectangle is passed as
    // count 1 with its first and second pair apart.
    kRxSetRectangleClip,
    // Takes an integer besides the handle, unlike kRxInitClip, which needs the handle alone.
    kRxClipPath,
    kRxSetLineWidth,
    kRxSetLineCap,
    kRxSetLineJoin,
    kRxSetMiterLimit,
    // The dash lengths are floats in this signature, so dashes given as integers must be converted
    // before the call.
    kRxSetLineType,
    kRxAdjustStroke,
    kRxSetFillMode,
    kRxSetDrawMode,
    kRxSetRopMode,
    // The colour is passed as a pointer to bytes, not as one packed number; a grey of kind 3 is a
    // single byte.
    kRxSetSolidColor,
    kRxSetHatchPattern,
    kRxSetMaskPattern,
    // The length parameter is 16 bits wide, so one call can describe at most 65535 bytes of
    // pattern data.
    kRxSetRasterPattern,
    kRxSetGraphicsMode,
    kRxInitPath,
    kRxClosePath,
    kRxDrawPath,
    // The points pointer is untyped and the call carries only a count, so the caller must supply
    // the element type the library expects; the compiler cannot catch a mismatch.
    kRxAddLinePath,
    kRxAddRectanglePath,
    kRxDrawLine,
    kRxDrawScanline,
    kRxDrawRectangle,
    // The position and the six matrix values are separate float arguments here, whereas
    // kRxDrawImage takes its placement through one pointer.
    kRxDrawImageMask,
    kRxDrawImage,
    kRxDrawFont,
    kRxStartJob,
    kRxEndJob,
    kRxStartPage,
    kRxEndPage,
    kRxShowPage,
    kRxSetPatternResolution,
    kRxSetColorParameter,
    // At position 36 this stands far from the path entries at 18 to 22. Related entries are not
    // always neighbours, so use the names and not a range of positions.
    kRxMovePoint,
    // The one signature that takes no handle, since its return value is the handle which the other
    // entries expect first.
    kRxInitialize,
    kRxFinalize,
    kRxGetMemSize,
    kRxAddEllipseArcPath,
    kRxAddEllipseChordPath,
    kRxAddEllipsePiePath,
    kRxAddBezierPath,
    kRxAddRoundRectanglePath,
    // The circle forms take five floats and the ellipse forms six, so the two need different
    // function types although their names run in parallel.
    kRxDrawCircleArc,
    kRxDrawEllipseArc,
    kRxDrawEllipseChord,
    kRxDrawCirclePie,
    kRxDrawEllipsePie,
    // The start point comes as two separate floats before the array, which kRxAddBezierPath does
    // not do: it passes a count and points only.
    kRxDrawBezier,
    kRxDrawRoundRectangle,
    kRxSetLogFont,
    kRxDrawCodeFont,
    // No length is passed with the block. Its size can be told only from the block itself, which
    // carries it in bytes 4 to 7, so that field has to be right before the call.
    kRxDrawDataFont,
    kRxSendJobHeader,
    kRxSendJobTrailer,
    kRxErrorFinalize,
    // This is position 58, the last of 59. A new entry belongs after it, together with a new last
    // name in kRxExportNames and a larger array bound there, which leaves the existing positions
    // unchanged.
    kRxSetRasterSmoothingMode,
};
