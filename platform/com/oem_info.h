// What a core driver asks a plug-in through GetInfo, for both kinds of
// plug-in (rendering and user interface).
#pragma once

#include "platform/base/wintypes.h"

// GetInfo modes.
constexpr DWORD OEMGI_GETSIGNATURE = 1;
constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
constexpr DWORD OEMGI_GETVERSION = 3;
constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;
constexpr DWORD OEMGI_GETREQUESTEDHELPERINTERFACES = 5;
// GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES): the core helper interface is wanted.
constexpr DWORD OEMPUBLISH_IPRINTCOREHELPER = 1;
