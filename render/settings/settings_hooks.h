// The calls the settings stage makes into the stages above it: the render
// device record's making, hand-over and surface size (the device stage),
// and the driver escapes and the private job escapes' layout overrides (the
// escape stage). Those stages' functions are filled in when the module is
// loaded (render/device/stage_hooks.cpp); unfilled, each answers failure.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/devmode.h"
#include "render/host/render_pdev.h"

class COemPDEV;

struct SETTINGS_HOOKS {
    // DrvEnablePDEV: the new render device record, or null.
    RENDER_PDEV* (*enableRecord)(DEVMODEW* publicDevmode, void* logicalAddress, ULONG patternCount,
                                 HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                                 ULONG devInfoSize, DEVINFO* devInfo, HANDLE hdev, PWSTR deviceName,
                                 HANDLE printer, COemPDEV* pdevObject) = nullptr;
    // DrvResetPDEV: nonzero when the new record took the old one's state over.
    int (*resetRecord)(RENDER_PDEV* oldPdev, RENDER_PDEV* newPdev) = nullptr;
    // GetSurfaceSize: nonzero with the printable size and the paper size.
    int (*surfaceSize)(HANDLE hdev, HANDLE printer, COemPDEV* pdevObject, int32_t* printableWidth,
                       int32_t* printableHeight, SIZEL* paperSize) = nullptr;
    // HandleDrvEscape.
    ULONG (*driverEscape)
    (SURFOBJ* surface, ULONG escape, ULONG inSize, LPVOID in, ULONG outSize, LPVOID out) = nullptr;
    // ApplyPescLayoutOverrides: 0, or -1 without a record.
    int (*applyEscapeLayoutOverrides)(RENDER_PDEV* pdev) = nullptr;
};

extern SETTINGS_HOOKS gSettingsHooks;

inline RENDER_PDEV* SettingsEnableRecord(DEVMODEW* publicDevmode, void* logicalAddress,
                                         ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                                         GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                                         HANDLE hdev, PWSTR deviceName, HANDLE printer,
                                         COemPDEV* pdevObject) {
    if (!gSettingsHooks.enableRecord) return nullptr;
    return gSettingsHooks.enableRecord(publicDevmode, logicalAddress, patternCount, patterns,
                                       gdiInfoSize, gdiInfo, devInfoSize, devInfo, hdev, deviceName,
                                       printer, pdevObject);
}
inline int SettingsResetRecord(RENDER_PDEV* oldPdev, RENDER_PDEV* newPdev) {
    return gSettingsHooks.resetRecord ? gSettingsHooks.resetRecord(oldPdev, newPdev) : 0;
}
inline int SettingsSurfaceSize(HANDLE hdev, HANDLE printer, COemPDEV* pdevObject,
                               int32_t* printableWidth, int32_t* printableHeight,
                               SIZEL* paperSize) {
    if (!gSettingsHooks.surfaceSize) return 0;
    return gSettingsHooks.surfaceSize(hdev, printer, pdevObject, printableWidth, printableHeight,
                                      paperSize);
}
inline ULONG SettingsDriverEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, LPVOID in,
                                  ULONG outSize, LPVOID out) {
    if (!gSettingsHooks.driverEscape) return 0;
    return gSettingsHooks.driverEscape(surface, escape, inSize, in, outSize, out);
}
inline int SettingsApplyEscapeLayoutOverrides(RENDER_PDEV* pdev) {
    if (!gSettingsHooks.applyEscapeLayoutOverrides) return -1;
    return gSettingsHooks.applyEscapeLayoutOverrides(pdev);
}
