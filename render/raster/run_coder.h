// The own predictive run-length coder of 8-bit and 24-bit image rows
// (compression 8): prefix codes, MSB first, with five reference pixels kept
// in move-to-front order and two code tables between which the coder
// switches after rows of many literals or many short runs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct RUN_BIT_WRITER {
    uint32_t pendingBits = 0;  // 0-7
    uint32_t accumulator = 0;
    int table = 0;  // code table 0 or 1
    uint8_t* output = nullptr;
    uint32_t capacity = 0;
    uint32_t written = 0;
    bool overflow = false;
};

struct RUN_ENCODER {
    int status = 1;  // 1 coding, -4 after an output overflow, 0 after too many rows
    uint32_t rowLimit = 0;
    uint32_t rowsCoded = 0;
    uint32_t width = 0;
    uint32_t rowBytes = 0;       // width * slot
    uint32_t bytesPerPixel = 1;  // 1, or 3 for 24-bit data
    uint32_t slot = 1;           // bytes a pixel takes in the row buffers (4 for 24-bit)
    uint8_t guard = 0;
    std::vector<uint8_t> rows[2];  // 8 guard bytes, the row, 12 guard bytes
    int current = 0;
    RUN_BIT_WRITER bits;
    uint32_t pendingRun = 0;
    int pendingPosition = 0;  // list position 1-5 of the pending run, 0 for none
    bool afterRun = false;
    std::array<uint8_t, 5> references = {0, 2, 1, 3, 4};
};

constexpr uint32_t RUN_CHUNK = 17057;

// Null for other depths, a zero width or a row buffer above 65535 bytes.
RUN_ENCODER* RunEncoderCreate(uint32_t width, uint32_t rows, int bitsPerPixel);
// Codes one row (width pixels: 1 byte each, or 3 bytes B,G,R); the bytes
// written into `output` for this row, or a negative value on overflow or
// when more rows are offered than were declared.
int RunEncoderEncodeRow(RUN_ENCODER* encoder, const uint8_t* row, uint8_t* output,
                        uint32_t capacity);
// Codes the pending run and the end code; the bytes of the tail or -1.
// Frees the encoder in every case.
int RunEncoderFinish(RUN_ENCODER* encoder, uint8_t* output, uint32_t capacity);
