// What a core driver hands its plug-ins in a DevMode call: the public DEVMODEs
// and the plug-in's own private parts of the input and output DEVMODE, with
// the size of the output part. The private parts lie inside the driver-extra
// areas of the public DEVMODEs they belong to.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

// DevMode call modes.
constexpr DWORD OEMDM_SIZE = 1;     // cbBufSize out: bytes of the plug-in's private part
constexpr DWORD OEMDM_DEFAULT = 2;  // fill pOEMDMOut with the default private part
constexpr DWORD OEMDM_CONVERT = 3;  // convert pOEMDMIn (any version) into pOEMDMOut
constexpr DWORD OEMDM_MERGE = 4;    // validate pOEMDMIn and merge it into pOEMDMOut

struct OEMDMPARAM {
    DWORD cbSize;  // sizeof(OEMDMPARAM)
    LPVOID pdriverobj;
    HANDLE hPrinter;
    HANDLE hModule;
    DEVMODEW* pPublicDMIn;
    DEVMODEW* pPublicDMOut;
    LPVOID pOEMDMIn;
    LPVOID pOEMDMOut;
    DWORD cbBufSize;  // in: bytes at pOEMDMOut; out (OEMDM_SIZE): bytes wanted
};
using POEMDMPARAM = OEMDMPARAM*;
