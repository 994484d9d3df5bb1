// A decoder of the run coder's stream, written from the format alone, that
// the tests use as the oracle for the coder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rastertest {

// The image of `width` x `rows` pixels (1 or 3 bytes each) or nothing when
// the stream is malformed, ends early or codes more pixels than the image has.
std::optional<std::vector<uint8_t>> DecodeRuns(std::span<const uint8_t> stream, uint32_t width,
                                               uint32_t rows, int bitsPerPixel);

}  // namespace rastertest
