// The engine's path, transform and line objects that a driver's path hooks
// receive: PATHOBJ (figures of 28.4 fixed-point points, enumerated in
// batches as PATHDATA), the path of a clip (CLIPOBJ_ppoGetPath), XFORMOBJ
// (the world-to-device transform of a geometric line or a font) and
// LINEATTRS (a pen). Paths are made by the engine (EngCreatePath and the
// PATHOBJ_b... figure calls) and deleted with EngDeletePath.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/ddi_objects.h"

using FIX = LONG;  // 28.4 fixed point: sixteenths of a device pixel
using FLOATL = float;

struct RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
};

// PATHOBJ::fl
constexpr FLONG PO_BEZIERS = 0x1;
constexpr FLONG PO_ELLIPSE = 0x2;

struct PATHOBJ {
    FLONG fl;
    ULONG cCurves;
};

// A new empty path of the engine; null without memory.
PATHOBJ* EngCreatePath();
void EngDeletePath(PATHOBJ* ppo);
// Figure calls: a move starts a new figure; lines and Béziers (three points
// a curve) continue it from its last point; a close ends it closed. FALSE
// (nothing added) without a path, without a figure to continue, or for a
// Bézier count that is not a multiple of 3.
BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);
// Enumeration: vEnumStart rewinds; each bEnum gives the next batch (a run of
// lines or of Bézier points of one figure, the figure's first batch with
// PD_BEGINSUBPATH and its move point first, its last with PD_ENDSUBPATH and
// PD_CLOSEFIGURE when closed) and answers TRUE while more batches follow.
// The batch's points stay valid until the path is deleted.
void PATHOBJ_vEnumStart(PATHOBJ* ppo);
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The bounds of every point of the path (all 0 for an empty path).
void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);

// The clip's region as a new path the caller deletes with EngDeletePath: a
// rectangle clip's rectangle, a complex clip's path as the engine holds it
// (qz::SetClipPath); null for a trivial clip or a complex one without a path.
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

struct XFORML {
    FLOATL eM11;
    FLOATL eM12;
    FLOATL eM21;
    FLOATL eM22;
    FLOATL eDx;
    FLOATL eDy;
};

// A transform of the engine: the matrix maps (x, y) to
// (x eM11 + y eM21 + eDx, x eM12 + y eM22 + eDy).
struct XFORMOBJ {
    XFORML xform;
};

// XFORMOBJ_iGetXform answers
constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;
constexpr ULONG DDI_ERROR = 0xFFFFFFFF;
// The complexity of the transform (the matrix copied out when asked); a null
// transform is the identity.
ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);

// XFORMOBJ_bApplyXform modes
constexpr ULONG XF_LTOL = 0;  // POINTL to POINTL
constexpr ULONG XF_INV_LTOL = 1;
constexpr ULONG XF_LTOFX = 2;  // POINTL to POINTFIX
constexpr ULONG XF_INV_FXTOL = 3;
// Transforms cPoints points (XF_LTOL and XF_LTOFX; results rounded); FALSE
// for another mode, no points, or a result outside the 32-bit range.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, LPVOID pvIn, LPVOID pvOut);

// A pen.
constexpr FLONG LA_GEOMETRIC = 0x1;
constexpr FLONG LA_ALTERNATE = 0x2;
constexpr FLONG LA_STARTGAP = 0x4;
constexpr FLONG LA_STYLED = 0x8;
constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;
constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

union FLOAT_LONG {
    FLOATL e;  // geometric lines
    LONG l;    // cosmetic lines
};

struct LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    ULONG cstyle;
    FLOAT_LONG* pstyle;
    FLOAT_LONG elStyleState;
};

namespace qz {
// The path a complex clip stands for (copied; null forgets it); the engine
// keeps it until the clip's path is set again or forgotten.
void SetClipPath(CLIPOBJ* pco, PATHOBJ* ppo);
// A batch appended as given (the engine's own enumeration form), for paths
// that the figure calls cannot make; FALSE without a path or memory.
BOOL AppendPathData(PATHOBJ* ppo, FLONG flags, const POINTFIX* points, ULONG count);
// Paths made and not yet deleted (for leak checks).
long LivePathCount();
}  // namespace qz
