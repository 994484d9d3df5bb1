// Pictures of a spool file's pages, for a person to look at: the job's
// commands replayed (as the stored-page player hands them to the host-based
// library) onto a memory bitmap of the GDI stand-in, one PNG file a page,
// each of the size of the paper its page start names.
// Paths, rectangles, ellipses and outline glyphs are drawn in their solid
// colour; clips, patterns and images are left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qzprint {

// Writes "<stem>-<n>.png" for every page (device pixels divided by
// `reduction`); the number of pages, or -1 with `error`.
int DrawSpoolPages(const std::vector<uint8_t>& spool, const std::filesystem::path& stem,
                   int reduction, std::string* error);

}  // namespace qzprint
