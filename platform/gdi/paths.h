// GDI paths and world transforms. Between BeginPath and EndPath the line,
// curve, rectangle, ellipse and text calls add figures to the DC's path
// instead of drawing: text adds the outlines of its glyphs (FreeType outlines
// of the face that draws the layer's text, in the same fixed-width cells, so
// a path and a measure of one text agree). GetPath gives the points back;
// StrokePath, FillPath and StrokeAndFillPath draw the path on a memory DC's
// bitmap (with the selected pen and brush) and end it. In GM_ADVANCED mode the
// world transform maps the points of a path and LPtoDP / DPtoLP; drawing
// outside a path does not use it.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/gdi.h"

using FLOAT = float;

struct XFORM {
    FLOAT eM11;
    FLOAT eM12;
    FLOAT eM21;
    FLOAT eM22;
    FLOAT eDx;
    FLOAT eDy;
};
static_assert(sizeof(XFORM) == 24);
using LPXFORM = XFORM*;

// Path point types (GetPath); PT_CLOSEFIGURE is or'ed into the last point of
// a closed figure.
constexpr BYTE PT_CLOSEFIGURE = 0x01;
constexpr BYTE PT_LINETO = 0x02;
constexpr BYTE PT_BEZIERTO = 0x04;
constexpr BYTE PT_MOVETO = 0x06;

// Polygon fill modes
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// ModifyWorldTransform modes
constexpr DWORD MWT_IDENTITY = 1;
constexpr DWORD MWT_LEFTMULTIPLY = 2;
constexpr DWORD MWT_RIGHTMULTIPLY = 3;

constexpr DWORD ERROR_CAN_NOT_COMPLETE = 1003;

// Starts a new path (an earlier one is discarded).
BOOL WINAPI BeginPath(HDC hdc);
// Ends the path started by BeginPath; FALSE with ERROR_CAN_NOT_COMPLETE
// when none is open.
BOOL WINAPI EndPath(HDC hdc);
BOOL WINAPI AbortPath(HDC hdc);
// Closes the current figure of an open path (its last point gets PT_CLOSEFIGURE).
BOOL WINAPI CloseFigure(HDC hdc);
// The points of the ended path in logical coordinates, rounded. cpt 0 gives
// the number of points; a smaller cpt than that fails with
// ERROR_BUFFER_OVERFLOW. -1 with ERROR_CAN_NOT_COMPLETE when no path is ended.
int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt);
// Draw the ended path (the pen outlines, the brush fills by the polygon fill
// mode; open figures are closed for filling) and discard it.
BOOL WINAPI StrokePath(HDC hdc);
BOOL WINAPI FillPath(HDC hdc);
BOOL WINAPI StrokeAndFillPath(HDC hdc);
// Cubic Béziers from the current position: cpt is a multiple of 3 (two
// control points and an end point each).
BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
// Filled with the brush and outlined with the pen; in a path, a closed figure
// of four Béziers drawn counter-clockwise from the rightmost point (Rectangle
// in a path: counter-clockwise from the top right corner). In GM_COMPATIBLE
// mode the right and bottom edges are excluded from both.
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
// A closed figure of the points, filled with the brush by the polygon fill
// mode and outlined with the pen (in a path: added to it).
BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
int WINAPI SetPolyFillMode(HDC hdc, int mode);
int WINAPI GetPolyFillMode(HDC hdc);

// The world transform: FALSE unless the DC is in GM_ADVANCED mode (and, for
// SetWorldTransform, the matrix can be inverted).
BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf);
BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf);
BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
// *lpxfOut = lpxf1 followed by lpxf2 (the out record may be either input).
BOOL WINAPI CombineTransform(LPXFORM lpxfOut, const XFORM* lpxf1, const XFORM* lpxf2);
// Logical to device coordinates through the world transform, rounded to the
// nearest integer, and back.
BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);
