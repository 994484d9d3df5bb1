// Checks of a driver package's files that the system itself reads leniently
// (as Windows reads INI files and the resource compiler's scripts), made by
// the tools before they install a package, so that a damaged file is named
// with its line instead of being taken as an empty or partial one. And the
// package's own file named in messages about its installed copy.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "framework/description/binary_description.h"

namespace qztools {

// Empty when the package's ".cfg" files are INI text (sections, "key=value"
// lines, ";" comments, no NUL or other control bytes) and its resource
// scripts (".rc") parse; else "<file>, line N: why" of the first problem.
std::string CheckPackageFiles(const std::filesystem::path& folder);

// Empty when `text` (the contents of `file`) is INI text as above; else
// "<file>, line N: why".
std::string CheckIniText(const std::string& file, std::string_view text);

// A feature the layout names that no description file defines, the sign of a
// description file cut short between two blocks (it still parses): "the
// layout names the feature ..."; features of the core drivers' own files
// (`coreFeatures`) count as defined. Empty when there is none.
std::string MissingLayoutFeature(const Qzpf::BinaryDescription& image,
                                 const std::set<std::string>& coreFeatures);
// The features of the printer's GPD and PPD (those that can be read).
std::set<std::string> CoreFeatureNames(HANDLE printer);

// `message` with each path of an installed copy of a package file (in the
// machine's driver folder, as a Windows or a native path) replaced by the
// file of the package folder it was installed from.
std::string PackagePaths(std::string message, const std::filesystem::path& folder);

}  // namespace qztools
