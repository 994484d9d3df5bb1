// Loading in the calling module's activation context. Modules carry no
// side-by-side manifests here, so it is LoadLibraryW.
#pragma once

#include "platform/modules/module.h"

HMODULE WINAPI IsolationAwareLoadLibraryW(LPCWSTR lpLibFileName);
