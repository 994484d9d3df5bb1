// Crash-safe writing of the layer's persistent files: a temporary file in the
// same folder is written, flushed and renamed over the target, then the
// folder is flushed, so a reader sees either the old or the new file whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qz {

// Creates missing parent folders. Temporary files are named
// "<name>.qztmp-<random>"; a leftover one from a crash is never read back.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes,
                         std::error_code* ec = nullptr);
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code* ec = nullptr);

// Whether atomic writes also flush to the disk (fsync of the file and of its
// folder). On by default. Tests turn it off for speed: a write stays
// all-or-nothing for readers and for a crashing process; only a power cut
// could then lose it.
void SetDurableWrites(bool on);
bool DurableWrites();

// Reads a whole file; nullopt when it cannot be read or is larger than maxBytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         size_t maxBytes = size_t{1} << 30);

}  // namespace qz
