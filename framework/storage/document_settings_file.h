// The per-document settings file named by the DEVMODE's "DocPropFileName".
// An application controls the DEVMODE, so the name is trusted only when it
// points into the driver's own per-user folder; any other path is neither
// read nor written.
#pragma once

#include <string>
#include <string_view>

namespace Qzpf {

// "<local application data>\QZ Print Driver\DocProp\" of the current user;
// empty when the folder cannot be found.
std::u16string GetDocumentSettingsFolder();
// True when `path` names a file below GetDocumentSettingsFolder(): the folder
// as its prefix (ASCII case ignored), then a non-empty rest without "..",
// '/', ':' or empty components, and no link (symbolic link or junction) on
// the way from the driver's folder down to the file, nor the file itself.
bool IsAllowedDocumentSettingsPath(std::u16string_view path);

}  // namespace Qzpf
