// How the tools install a driver package: all or nothing
// (qz::InstallDriverPackage stages everything first), every file of the package
// read before anything of the machine changes as its reader will read it
// (CheckStagedPackage), and the plug-in modules the package names but does not
// hold put into the driver folder in the same step, so that the new printer
// starts with the driver's whole default DEVMODE, as a printer added on
// Windows does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"

namespace qztools {

// A plug-in module to put into the driver folder with the package.
struct PlugInChoice {
    std::string installedName;     // "qzconfig.so"
    std::filesystem::path source;  // the module to copy
    bool named = false;            // the user named it: it replaces the one there
};

// The configuration plug-in: the module `named` (when not empty), else the
// one built beside the tools.
PlugInChoice ConfigPlugIn(const std::string& named = {});
// The render plug-in, likewise.
PlugInChoice RenderPlugIn(const std::string& named = {});

// Empty when every file of the staged package reads as its reader reads it:
// the description files as the plug-ins load them (includes, binary images,
// the image built from them), the layout's features defined in them or in the
// core drivers' files, the GPD and the PPD as the core drivers read them, the
// device database pair, the resource scripts and the files they name, the
// INI files (".cfg", ".ini"). Else "<file>: why" of the first problem.
std::string CheckStagedPackage(const qz::StagedPackage& staged);

// Installs the package in `folder` as printer `printer` (empty: the package's
// name) with the modules, all or nothing; throws qz::SpoolerError naming the
// package's own file that was refused.
qz::InstalledPrinter InstallPackage(const std::filesystem::path& folder,
                                    const std::u16string& printer,
                                    const std::vector<PlugInChoice>& modules);

}  // namespace qztools
