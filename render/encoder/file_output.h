// File writes of the encoder and the store with their failure questions: a
// write that fails is retried a bounded number of times while the answer is
// "retry", and the text of the question comes from the resource strings.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "render/host/resource_text.h"

// Whether a write fault or an output sink is set (see encoder_seams.h).
// While neither is, WriteFileOnce is one WriteFile and SendToOutputSink
// takes nothing: the encoder's writes skip both.
inline std::atomic<bool> fileOutputSeamsSet{false};
inline bool FileOutputSeamsSet() {
    return fileOutputSeamsSet.load(std::memory_order_acquire);
}

// One WriteFile through the write-fault seam; *written = bytes written.
bool WriteFileOnce(HANDLE file, const void* bytes, DWORD count, DWORD* written);

// Hands the bytes to the output sink when one is set (see encoder_seams.h):
// true then, with *ok telling whether the sink took them.
bool SendToOutputSink(const uint8_t* bytes, uint32_t count, bool* ok);

// Asks the write-failure question; returns kAnswerRetry or kAnswerStop.
int AskWriteFailure(std::u16string_view text, std::u16string_view caption);

// The disk-full text: `format` filled with the drive letter when it holds
// exactly one "%c" and no other conversion ("%%" allowed); otherwise the
// built-in format is used.
std::u16string FormatDiskFullText(std::u16string_view format, char16_t drive);
char16_t DriveLetterOf(std::u16string_view path);
