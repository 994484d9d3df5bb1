// The life of the render device record: made at DrvEnablePDEV in a private
// heap of its own with its paper records and what GDI is told about the
// device (GDIINFO, DEVINFO), handed over at DrvResetPDEV, freed at
// DrvDisablePDEV; and the surface-size computation of GetPDEVAdjustment.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/devmode.h"
#include "render/host/render_pdev.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"

class COemPDEV;

RENDER_PDEV* EnableRenderPdev(DEVMODEW* publicDevmode, void* logicalAddress, ULONG patternCount,
                              HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                              ULONG devInfoSize, DEVINFO* devInfo, HANDLE hdev, PWSTR deviceName,
                              HANDLE printer, COemPDEV* pdevObject);
bool InitRenderPdev(RENDER_PDEV* pdev);
int ComputeSurfaceSize(HANDLE hdev, HANDLE printer, COemPDEV* pdevObject, int32_t* printableWidth,
                       int32_t* printableHeight, SIZEL* paperSize);
int ResetRenderPdev(RENDER_PDEV* oldPdev, RENDER_PDEV* newPdev);
void DisableRenderPdev(RENDER_PDEV* pdev);
void FreeRenderPdev(RENDER_PDEV* pdev);
// Frees the shared glyph set once no PDEV of the Brillen family uses it.
void DisableRenderDriver();
int FillGdiInfo(RENDER_PDEV* pdev, const PAPER_MARGIN_SET* margins, ULONG size, GDIINFO* out);
int FillDevInfo(RENDER_PDEV* pdev, ULONG size, DEVINFO* out);
bool SetupPaperRecords(RENDER_PDEV* pdev);
void DetectDeviceFamilyFlags(COemPDEV* pdevObject);
