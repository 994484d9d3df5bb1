// A file written again in place from one read of it, front to back, a piece
// at a time, so that a long file is never whole in memory: what the reader
// keeps of each piece goes back into the file after what was kept before.
// Bytes kept as they stand at their own place (everything before the first
// change) are not written at all; from the first change on what is kept is
// written, but never past what has been read of the file yet (the rest
// waits in memory until it has). The file is cut after the last byte kept.
// The Unidrv core stand-in writes a job's PCL XL pages over the plug-in's
// page data this way.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/base/wintypes.h"

namespace qz::unidrv {

// What a reader keeps: bytes it read (pointers into the piece it was
// handed, at their place there) or bytes of its own.
using KeepBytes = std::function<void(const BYTE* bytes, size_t size)>;

// Reads the open file `fd` (read and write, positions its own) in pieces of
// `pieceBytes`, hands each to `pass` in order and, after the last, calls
// `end`; writes back what they keep. False when the file cannot be read or
// written (the file may then hold part of the change); `changed` tells
// whether anything was written.
bool RewriteInPlace(
    int fd, size_t pieceBytes,
    const std::function<void(const BYTE* piece, size_t size, const KeepBytes& keep)>& pass,
    const std::function<void(const KeepBytes& keep)>& end, bool* changed = nullptr);

}  // namespace qz::unidrv
