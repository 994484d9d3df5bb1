// Test seams of the encoder's file output: the question asked when a copy
// file or store file write fails, injected failed or short file writes, and a
// sink that takes the encoder's output instead of its destination.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/base/wintypes.h"

constexpr int kAnswerRetry = 1;  // OK
constexpr int kAnswerStop = 2;   // Cancel

// A write that fails is tried again at most this often before the job fails,
// whatever the answers; nobody may be there to answer.
constexpr int kMaxWriteRetries = 3;

// Asked (text, caption) after each failed write; returns kAnswerRetry or
// kAnswerStop. Without one set, every question is answered with a retry.
using WriteFailurePrompt =
    std::function<int(std::u16string_view text, std::u16string_view caption)>;
void SetWriteFailurePrompt(WriteFailurePrompt prompt);

// Asked before each file write of the encoder and store: a negative answer
// fails the write, otherwise at most that many bytes are written.
using FileWriteFault = std::function<int64_t(HANDLE file, DWORD count)>;
void SetFileWriteFault(FileWriteFault fault);

// While a sink is set, every byte the encoder hands on from its buffer (or
// past it) goes to the sink instead of the store, spooler or copy file of its
// mode; false from the sink fails the write. Benchmarks measure the encoder
// alone this way, without the file beneath it.
using EncoderOutputSink = std::function<bool(const uint8_t* bytes, uint32_t count)>;
void SetEncoderOutputSink(EncoderOutputSink sink);
