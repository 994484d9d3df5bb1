// File writes of the encoder and the store, and their failure questions.
#include "render/encoder/file_output.h"

#include <atomic>
#include <mutex>

#include "platform/kernel/fileapi.h"
#include "platform/modules/resource.h"
#include "render/encoder/encoder_seams.h"

namespace {

// Sends encoder bytes to a file or to a replaceable sink, and puts the question when a write
// fails. Three callbacks sit in one shared object behind a mutex: setters swap them, and users
// copy one out under the lock and call it after the lock is released, so a callback may itself
// call a setter without deadlock. The two atomic flags let the write paths skip the mutex while no
// fault or sink is set.
struct Seams {
    std::mutex lock;
    std::atomic<bool> hasFault{false};
    std::atomic<bool> hasSink{false};
    WriteFailurePrompt prompt;
    FileWriteFault fault;
    EncoderOutputSink sink;
};

Seams& TheSeams() {
    static Seams seams;
    return seams;
}

constexpr std::u16string_view kBuiltinDiskFullFormat =
    u"Unable to write to print file. \nCheck that you have sufficient disk space on %c drive. "
    u"\n\nClick \"OK\" to try again or \n\"Cancel\" to stop printing.";

}  // namespace

void SetWriteFailurePrompt(WriteFailurePrompt prompt) {
    std::lock_guard lock(TheSeams().lock);
    TheSeams().prompt = std::move(prompt);
}

void SetFileWriteFault(FileWriteFault fault) {
    std::lock_guard lock(TheSeams().lock);
    TheSeams().hasFault = static_cast<bool>(fault);
    TheSeams().fault = std::move(fault);
    // Recomputed from both flags, so clearing the fault leaves the header's quick check true while
    // a sink is still set.
    fileOutputSeamsSet.store(TheSeams().hasFault || TheSeams().hasSink, std::memory_order_release);
}

void SetEncoderOutputSink(EncoderOutputSink sink) {
    std::lock_guard lock(TheSeams().lock);
    TheSeams().hasSink = static_cast<bool>(sink);
    TheSeams().sink = std::move(sink);
    fileOutputSeamsSet.store(TheSeams().hasFault || TheSeams().hasSink, std::memory_order_release);
}

bool SendToOutputSink(const uint8_t* bytes, uint32_t count, bool* ok) {
    if (!TheSeams().hasSink) return false;
    EncoderOutputSink sink;
    {
        std::lock_guard lock(TheSeams().lock);
        sink = TheSeams().sink;
    }
    // The flag was read before the lock was taken, so the sink may have been cleared in between;
    // *ok is then left untouched.
    if (!sink) return false;
    *ok = sink(bytes, count);
    return true;
}

bool WriteFileOnce(HANDLE file, const void* bytes, DWORD count, DWORD* written) {
    *written = 0;
    FileWriteFault fault;
    if (TheSeams().hasFault) {
        std::lock_guard lock(TheSeams().lock);
        fault = TheSeams().fault;
    }
    DWORD take = count;
    if (fault) {
        const int64_t answer = fault(file, count);
        if (answer < 0) return false;
        // With count 100, an answer of 40 writes 40 bytes and the call returns false with *written
        // at 40; an answer of 100 or more leaves the write whole.
        if (answer < static_cast<int64_t>(take)) take = static_cast<DWORD>(answer);
    }
    DWORD done = 0;
    const BOOL ok = WriteFile(file, bytes, take, &done, nullptr);
    *written = done;
    return ok && take == count;
}

int AskWriteFailure(std::u16string_view text, std::u16string_view caption) {
    WriteFailurePrompt prompt;
    {
        std::lock_guard lock(TheSeams().lock);
        prompt = TheSeams().prompt;
    }
    if (!prompt) return kAnswerRetry;
    return prompt(text, caption);
}

std::u16string FormatDiskFullText(std::u16string_view format, char16_t drive) {
    std::u16string out;
    const std::u16string letter(1, drive);
    // A format that cannot be filled falls back to the built-in text, which holds exactly one %c.
    if (!FillSingleConversion(format, u'c', letter, &out))
        FillSingleConversion(kBuiltinDiskFullFormat, u'c', letter, &out);
    return out;
}

char16_t DriveLetterOf(std::u16string_view path) {
    // A path without a drive, such as a network share, yields a blank instead of a letter.
    if (path.size() < 2 || path[1] != u':') return u' ';
    char16_t c = path[0];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return c;
}
