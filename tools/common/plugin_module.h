// How the tools put a plug-in module into a machine's driver folder, where the
// core stand-ins bind it by name: a module the user names replaces the one
// there; the module built beside the tools goes there when none is there or
// when it is newer (a rebuilt library is picked up); a module that does not
// load as a plug-in is refused before anything is copied.
#pragma once

#include <filesystem>
#include <string>

namespace qztools {

// Empty when `module` loads as a shared library exporting DllGetClassObject
// (tried in a child process, so nothing of it stays in this one); else why not.
std::string WhyNotAPlugInModule(const std::filesystem::path& module);

// Puts `source` into `target` as above (`named`: the user gave `source`).
// False with `error` set when the module is refused or cannot be copied.
bool InstallPlugInModule(const std::filesystem::path& source, bool named,
                         const std::filesystem::path& target, std::string& error);

// For a module the user named: kExitNotFound with `error` naming the path when
// nothing is there; else kExitDone (what is there is tried when it is put
// into the driver folder).
int NamedModuleStatus(const std::filesystem::path& module, std::string& error);

// The module the build makes beside the tools: <build>/<relative>, found from
// this program's place (<build>/tools/<name>/<name>).
std::filesystem::path BuiltModule(const std::filesystem::path& relative);

}  // namespace qztools
