// For the configuration plug-in's fuzz targets: the plug-in's private part
// added to a core's DEVMODE of the fuzz printer as the core adds it (OEMDM_SIZE,
// then OEMDM_DEFAULT into the grown driver-extra area). Aborts when a step
// fails: the target cannot run without it.
#pragma once

#include <cstdlib>
#include <vector>

#include "config/core/oem_ui.h"
#include "platform/com/print_oem_ui.h"

namespace qztest {

inline void AddFuzzPluginPart(Qzpf::IOemUI& ui, HANDLE printer, std::vector<BYTE>& devmode) {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer;
    if (ui.DevMode(OEMDM_SIZE, &param) != S_OK) std::abort();
    const size_t at = devmode.size();
    devmode.resize(at + param.cbBufSize, 0);
    auto* pub = reinterpret_cast<DEVMODEW*>(devmode.data());
    pub->dmDriverExtra = static_cast<WORD>(pub->dmDriverExtra + param.cbBufSize);
    param.pPublicDMIn = pub;
    param.pPublicDMOut = pub;
    param.pOEMDMOut = devmode.data() + at;
    if (ui.DevMode(OEMDM_DEFAULT, &param) != S_OK) std::abort();
}

}  // namespace qztest
