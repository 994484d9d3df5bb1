// Process-wide state of the render plug-in module: its module handle, the
// counts of live plug-in objects and server locks that DllCanUnloadNow reads,
// the module's critical sections, and the shared device glyph set. DllMain
// runs at load (attach) and unload (detach) of the module.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/fontobj.h"
#include "platform/modules/module.h"

struct RENDER_PDEV;

BOOL RenderDllMain(HMODULE module, DWORD reason, LPVOID reserved);

// The plug-in module, found on first use when the module was loaded by name.
HMODULE GetRenderModuleHandle();

void IncrementObjectCount();
void DecrementObjectCount();
LONG GetObjectCount();
void ChangeLockCount(bool lock);
LONG GetLockCount();

// The device-database lock (held around opening the database) and the
// glyph-set lock.
void EnterDeviceDatabaseLock();
void LeaveDeviceDatabaseLock();

// The shared device glyph set (the 256 codes of the machine's ANSI page,
// EngComputeGlyphSet(0, 0, 256)), built on first use; null when it cannot be
// made. Each record that uses it holds it until it is freed, so that the set
// is never freed under a device context that still draws with it.
FD_GLYPHSET* AcquireSharedGlyphSet(RENDER_PDEV* pdev);
void ReleaseSharedGlyphSet(RENDER_PDEV* pdev);
// Frees the set when no record holds it; true when no set is left.
bool FreeSharedGlyphSetIfUnused();
bool HasSharedGlyphSet();

extern "C" {
HRESULT DllCanUnloadNow();
}
