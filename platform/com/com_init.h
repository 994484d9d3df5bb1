// COM's per-thread initialisation (kept with COM activation in combase.cpp): each
// successful CoInitialize is paired
// with one CoUninitialize on the same thread.
#pragma once

#include "platform/base/wintypes.h"

// S_OK for the thread's first call, S_FALSE for each further one.
HRESULT WINAPI CoInitialize(LPVOID pvReserved);
void WINAPI CoUninitialize();

namespace qz {

// How many CoInitialize calls of this thread are not yet paired.
int ComInitCount();

}  // namespace qz
