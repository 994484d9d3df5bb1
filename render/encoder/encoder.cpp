// The encoder: output modes, the 2048-byte buffer, the copy file and spooler
// output, and the command writers of the vector command set.
#include "render/encoder/encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/kernel/fileapi.h"
#include "render/encoder/encoder_seams.h"
#include "render/encoder/file_output.h"
#include "render/encoder/rxlib.h"
#include "render/host/render_pdev.h"

namespace {

constexpr UINT kWriteFailureCaption = 4115;

bool CallsLibrary(const PDL_ENCODER* e) {
    return e->mode == kModeLibrary || e->mode == kModeBoth;
}
bool WritesBytes(const PDL_ENCODER* e) {
    return e->mode == kModeStore || e->mode == kModeCopy || e->mode == kModeBoth;
}
bool HasCopyFile(const PDL_ENCODER* e) {
    return e->copyFile != INVALID_HANDLE_VALUE && e->copyFile;
}

// The value with its bytes in network order, to be stored as one word.
uint32_t BigEndian32(uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
    return v;
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Operands stored in network order.
void Store16(uint8_t* p, uint16_t v) {
    const uint16_t b = std::endian::native == std::endian::little ? __builtin_bswap16(v) : v;
    std::memcpy(p, &b, 2);
}
void Store32(uint8_t* p, uint32_t v) {
    const uint32_t b = BigEndian32(v);
    std::memcpy(p, &b, 4);
}
void StoreF32(uint8_t* p, float f) {
    Store32(p, FloatBits(f));
}
// Several operands one after the other.
template <class... V>
void Store16s(uint8_t* p, V... values) {
    ((Store16(p, static_cast<uint16_t>(values)), p += 2), ...);
}
template <class... V>
void StoreF32s(uint8_t* p, V... values) {
    ((StoreF32(p, values), p += 4), ...);
}
void StoreF32Array(uint8_t* p, const float* values, size_t n) {
    for (size_t i = 0; i < n; ++i) StoreF32(p + 4 * i, values[i]);
}

// One command's byte form, built whole before anything is written so a
// command is either in the stream completely or not at all. Where the
// encoder's buffer has room past its buffered bytes, the command is built
// there (those bytes are not part of the output until the write counts
// them, without copying); otherwise in its own storage, copied on Emit.
class Cmd {
  public:
    Cmd(char a, char b) : data_(inline_), capacity_(sizeof inline_) { Start(a, b); }
    Cmd(PDL_ENCODER* e, char a, char b) : data_(inline_), capacity_(sizeof inline_) {
        if (e && kEncoderBufferSize - e->buffered >= sizeof inline_) {
            data_ = e->buffer + e->buffered;
            capacity_ = kEncoderBufferSize - e->buffered;
        }
        Start(a, b);
    }
    Cmd(const Cmd&) = delete;
    Cmd& operator=(const Cmd&) = delete;

    void U8(uint8_t v) { *Grow(1) = v; }
    void U16(uint16_t v) { Store16(Grow(2), v); }
    void U32(uint32_t v) { Store32(Grow(4), v); }
    void F32(float f) { Store32(Grow(4), FloatBits(f)); }
    void Bytes(const uint8_t* bytes, size_t n) {
        if (n) std::memcpy(Grow(n), bytes, n);
    }
    // The colour operand: one grey byte for kind 3, three bytes for kind 4.
    void Colour(uint8_t kind, uint32_t colour) {
        if (kind == 3) {
            U8(static_cast<uint8_t>(colour));
        } else {
            U8(static_cast<uint8_t>(colour >> 16));
            U8(static_cast<uint8_t>(colour >> 8));
            U8(static_cast<uint8_t>(colour));
        }
    }
    const uint8_t* Data() const { return data_; }
    uint32_t Size() const { return static_cast<uint32_t>(size_); }

  private:
    void Start(char a, char b) {
        data_[0] = static_cast<uint8_t>(a);
        data_[1] = static_cast<uint8_t>(b);
        size_ = 2;
    }
    // Most commands fit the room they started in: that case stays inline.
    uint8_t* Grow(size_t n) {
        if (size_ + n <= capacity_) {
            uint8_t* p = data_ + size_;
            size_ += n;
            return p;
        }
        return GrowOnHeap(n);
    }
    [[gnu::noinline]] uint8_t* GrowOnHeap(size_t n) {
        if (data_ != heap_.data() || heap_.empty()) heap_.assign(data_, data_ + size_);
        heap_.resize(size_ + n);
        data_ = heap_.data();
        capacity_ = heap_.size();
        uint8_t* p = data_ + size_;
        size_ += n;
        return p;
    }

    uint8_t inline_[96];
    uint8_t* data_;
    size_t capacity_;
    size_t size_ = 0;
    std::vector<uint8_t> heap_;
};

bool ValidColourKind(uint8_t kind) {
    return kind == 3 || kind == 4;
}

bool DestinationFailed(const PDL_ENCODER* e);

// Whether the mode writes bytes to a destination that has lost none: a
// command then goes straight into the buffer when it has room.
bool TakesBytes(const PDL_ENCODER* e) {
    switch (e->mode) {
        case kModeCopy:
            return !e->copyFailed;
        case kModeStore:
            return !e->storeFailed;
        case kModeBoth:
            return !e->outputFailed && !e->copyFailed;
        default:
            return false;
    }
}

// A command of `size` bytes that did not go straight into the buffer: written
// (or refused) as every write is; nothing in the modes that write no bytes.
// One that does not fit behind the pending bytes of a destination that lost
// none is built in the buffer once the pending bytes went out (as
// WriteEncoderBytes would copy it there), else built on its own.
template <class Fill>
[[gnu::noinline]] int PutElsewhere(PDL_ENCODER* e, char a, char b, uint32_t size, Fill& fill) {
    if (!WritesBytes(e)) return 0;
    if (size <= kEncoderBufferSize && !DestinationFailed(e)) {
        if (FlushEncoderOutput(e) < 0) return -1;
        uint8_t* p = e->buffer;
        p[0] = static_cast<uint8_t>(a);
        p[1] = static_cast<uint8_t>(b);
        fill(p + 2);
        e->buffered = size;
        return 0;
    }
    uint8_t local[256];
    std::vector<uint8_t> large;
    uint8_t* bytes = local;
    if (size > sizeof local) {
        large.resize(size);
        bytes = large.data();
    }
    bytes[0] = static_cast<uint8_t>(a);
    bytes[1] = static_cast<uint8_t>(b);
    fill(bytes + 2);
    return WriteEncoderBytes(e, size, bytes) == size ? 0 : -1;
}

// The command's two letters, then the `size` - 2 operand bytes `fill` stores
// at the place it is given from the operands `v`, behind the buffered bytes
// (the caller saw to the room).
template <class Fill, class... V>
[[gnu::always_inline]] inline void StoreCommand(PDL_ENCODER* e, char a, char b, uint32_t size,
                                                Fill fill, V... v) {
    uint8_t* p = e->buffer + e->buffered;
    p[0] = static_cast<uint8_t>(a);
    p[1] = static_cast<uint8_t>(b);
    fill(p + 2, v...);
    e->buffered += size;
}

// Stores a command of `size` bytes straight into the buffer when the mode
// allows it (`direct`) and the buffer has room: the two letters, then the
// `size` - 2 operand bytes `fill` stores at the place it is given, from the
// operands `v`.
template <class Fill, class... V>
[[gnu::always_inline]] inline bool IntoBuffer(PDL_ENCODER* e, bool direct, char a, char b,
                                              uint32_t size, Fill fill, V... v) {
    if (!direct || kEncoderBufferSize - e->buffered < size) return false;
    StoreCommand(e, a, b, size, fill, v...);
    return true;
}

// The library call of a command in the modes that make one, then its bytes:
// in the buffer, or built apart. `Call` and `Fill` take no state of their
// own: the operands come as arguments, each in its own register, so the
// fast path hands them on as it got them.
template <class Call, class Fill, class... V>
[[gnu::noinline]] int CommandElsewhere(PDL_ENCODER* e, char a, char b, uint32_t size, V... v) {
    if (CallsLibrary(e) && Call{}(e, v...) != 0) return -1;
    const auto fill = [=](uint8_t* p) { Fill{}(p, v...); };
    if (IntoBuffer(e, TakesBytes(e), a, b, size, fill)) return 0;
    return PutElsewhere(e, a, b, size, fill);
}

// A command whose size is known before it is built: `Call` (the library's
// call, nonzero: failed) and `Fill` (the operand bytes) are stateless and
// take the operands `v`. In the modes that only write bytes, to a
// destination that has lost none, a command the buffer has room for is
// stored there at once: the case of nearly every command, kept free of
// calls. Everything else goes through CommandElsewhere.
template <class Call, class Fill, class... V>
[[gnu::always_inline]] inline int Command(PDL_ENCODER* e, char a, char b, uint32_t size, Call,
                                          Fill fill, V... v) {
    // One comparison covers the mode, the destination's failures and the
    // room (in 64 bits: `size` may be near the top of its range).
    if (uint64_t{e->buffered} + size <= e->directLimit) {
        StoreCommand(e, a, b, size, fill, v...);
        return 0;
    }
    return CommandElsewhere<Call, Fill>(e, a, b, size, v...);
}

// Writes a built command in the byte-writing modes; succeeds in the others.
int Emit(PDL_ENCODER* e, const Cmd& c) {
    if (!WritesBytes(e)) return 0;
    // Built in place, so it fits: counting its bytes is the whole write.
    if (c.Data() == e->buffer + e->buffered && !DestinationFailed(e)) {
        e->buffered += c.Size();
        return 0;
    }
    return WriteEncoderBytes(e, c.Size(), c.Data()) == c.Size() ? 0 : -1;
}

// Spooler output; a loss makes every later spooler write fail.
int SendToSpooler(PDL_ENCODER* e, const uint8_t* bytes, uint32_t count) {
    if (e->outputFailed || !e->core || !e->output) return -1;
    DWORD written = 0;
    if (!e->core->WritePrinterChunked(e->output, bytes, count, &written) || written != count) {
        e->outputFailed = true;
        return -1;
    }
    return 0;
}

// One write to the copy file: without a write fault set, straight to the
// file (as WriteFileOnce would do it, less its calls and seam checks).
bool WriteCopyBytes(HANDLE file, const uint8_t* bytes, DWORD count, DWORD* written) {
    if (FileOutputSeamsSet()) return WriteFileOnce(file, bytes, count, written);
    DWORD done = 0;
    const BOOL ok = WriteFile(file, bytes, count, &done, nullptr);
    *written = done;
    return ok;
}

// Copy-file output with the bounded failure question; a write that finally
// fails leaves the file as it was before it, and nothing more goes in.
int SendToCopyFile(PDL_ENCODER* e, const uint8_t* bytes, uint32_t count) {
    if (e->copyFailed || !HasCopyFile(e)) return -1;
    // The low part of the position, as SetFilePointer answers it.
    const DWORD start = static_cast<DWORD>(e->copyPosition);
    if (start == INVALID_SET_FILE_POINTER) return -1;
    uint32_t done = 0;
    int retries = 0;
    while (done < count) {
        DWORD written = 0;
        const bool ok = WriteCopyBytes(e->copyFile, bytes + done, count - done, &written);
        done += written;
        if (ok) continue;
        if (retries++ >= kMaxWriteRetries ||
            AskWriteFailure(LoadResourceText(e->resourceModule, e->failureTextNumber),
                            LoadResourceText(e->resourceModule, kWriteFailureCaption)) !=
                kAnswerRetry) {
            LONG back = 0;
            SetFilePointer(e->copyFile, static_cast<LONG>(start), &back, FILE_BEGIN);
            SetEndOfFile(e->copyFile);
            LONG high = 0;
            const DWORD now = SetFilePointer(e->copyFile, 0, &high, FILE_CURRENT);
            e->copyPosition = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | now;
            e->copyFailed = true;
            RefreshDirectLimit(e);
            return -1;
        }
    }
    e->copyPosition += count;
    return 0;
}

// Page output: the page stops at its first lost write.
int SendToStore(PDL_ENCODER* e, const uint8_t* bytes, uint32_t count) {
    if (e->storeFailed || AppendPageBytes(e, count, bytes) < 0) {
        e->storeFailed = true;
        RefreshDirectLimit(e);
        return -1;
    }
    return 0;
}

// Whether the current mode's bytes go where bytes were lost already.
bool DestinationFailed(const PDL_ENCODER* e) {
    switch (e->mode) {
        case kModeStore:
            return e->storeFailed;
        case kModeLibrary:
            return e->outputFailed;
        case kModeBoth:
            return e->outputFailed || e->copyFailed;
        case kModeCopy:
        case kModeCopyOnly:
            return e->copyFailed;
        default:
            return false;
    }
}

// Bytes leaving the buffer (or bypassing it), routed by mode.
int Deliver(PDL_ENCODER* e, const uint8_t* bytes, uint32_t count) {
    if (bool ok = false; FileOutputSeamsSet() && SendToOutputSink(bytes, count, &ok))
        return ok ? 0 : -1;
    switch (e->mode) {
        case kModeStore:
            return SendToStore(e, bytes, count);
        case kModeLibrary:
            return SendToSpooler(e, bytes, count);
        case kModeBoth:
            if (SendToSpooler(e, bytes, count) < 0) return -1;
            return SendToCopyFile(e, bytes, count);
        case kModeCopy:
        case kModeCopyOnly:
            return SendToCopyFile(e, bytes, count);
        default:
            return -1;
    }
}

}  // namespace

// ---- allocation ----

void* EncoderAlloc(PDL_ENCODER* e, size_t bytes) {
    if (!e || bytes == 0) return nullptr;
    void* p = std::calloc(1, bytes);
    if (p) ++e->liveBlocks;
    return p;
}

void EncoderFree(PDL_ENCODER* e, void* block) {
    if (!block) return;
    std::free(block);
    if (e && e->liveBlocks) --e->liveBlocks;
}

// ---- life ----

PDL_ENCODER* CreateEncoder(RenderCoreServices* core, HMODULE resourceModule) {
    auto* e = new (std::nothrow) PDL_ENCODER;
    if (!e) return nullptr;
    e->core = core;
    e->resourceModule = resourceModule;
    e->store.core = core;
    e->store.resourceModule = resourceModule;
    std::memset(e->buffer, 0, sizeof e->buffer);
    ResetEncoder(e);
    return e;
}

void ResetEncoder(PDL_ENCODER* e) {
    if (!e) return;
    e->storedPageCount = 0;
    e->firstStoredPage = 0;
    InitRecordTable(&e->pageRecords);
    InitRecordTable(&e->pageIndex);
    InitStoreFile(&e->store, 0, e->resourceModule);
}

int OpenEncoderOnHandle(PDL_ENCODER* e, HANDLE printer) {
    if (!e) return -1;
    InitStoreFile(&e->store, 1, e->resourceModule);
    e->buffered = 0;
    e->outputFailed = e->storeFailed = e->copyFailed = false;
    RefreshDirectLimit(e);
    e->ownsRawJob = false;
    e->output = printer;
    if (!printer) {
        e->mode = kModeClosed;
        RefreshDirectLimit(e);
        return -1;
    }
    e->mode = kModeLibrary;
    RefreshDirectLimit(e);
    return 0;
}

int OpenEncoderRawJob(PDL_ENCODER* e, HANDLE printer, std::u16string_view document) {
    if (!e || !e->core) return -1;
    HANDLE job = e->core->OpenRawPrintJob(printer, document);
    e->buffered = 0;
    e->outputFailed = e->storeFailed = e->copyFailed = false;
    RefreshDirectLimit(e);
    if (!job) {
        e->mode = kModeClosed;
        RefreshDirectLimit(e);
        return -1;
    }
    e->output = job;
    e->ownsRawJob = true;
    e->mode = kModeLibrary;
    RefreshDirectLimit(e);
    return 0;
}

int IsEncoderOpen(const PDL_ENCODER* e) {
    return e && e->output ? 1 : 0;
}

int EndEncoderOutput(PDL_ENCODER* e) {
    if (!e || !e->output) return -1;
    if (e->mode == kModeCopy)
        CloseCopyFile(e, nullptr);
    else if (e->mode == kModeBoth)
        EndCopyWhilePrinting(e);
    const int r = FlushEncoderOutput(e);
    e->output = nullptr;
    e->ownsRawJob = false;
    e->mode = kModeClosed;
    RefreshDirectLimit(e);
    return r;
}

int CloseEncoderRawJob(PDL_ENCODER* e) {
    if (!e) return -1;
    int r = FlushEncoderOutput(e);
    if (e->output && e->core && !e->core->CloseRawPrintJob(e->output)) r = -1;
    e->output = nullptr;
    e->ownsRawJob = false;
    e->mode = kModeClosed;
    RefreshDirectLimit(e);
    return r;
}

void DestroyEncoder(PDL_ENCODER* e) {
    if (!e) return;
    if (e->output) EndEncoderOutput(e);
    if (HasCopyFile(e)) CloseHandle(e->copyFile);
    FreeRecordTable(&e->pageRecords);
    FreeRecordTable(&e->pageIndex);
    // The document's store file goes with its encoder: closed, deleted and
    // its record dropped (kept when the file could not be deleted).
    CloseStoreFile(&e->store);
    delete e;
}

void ReleaseEncoderTables(PDL_ENCODER* e) {
    if (!e) return;
    e->storedPageCount = 0;
    e->firstStoredPage = 0;
    FreeRecordTable(&e->pageRecords);
    FreeRecordTable(&e->pageIndex);
    InitStoreCursor(&e->cursor);
    CloseStoreFile(&e->store);
}

// ---- copy file ----

namespace {

// Makes the open file `h` (at its end, `end`) the encoder's copy file.
int TakeCopyFile(PDL_ENCODER* e, HANDLE h, DWORD end) {
    const int flushed = e->mode == kModeClosed ? 0 : FlushEncoderOutput(e);
    e->copyFile = h;
    e->copyPosition = end;
    e->copyFailed = false;
    e->mode = kModeCopy;
    RefreshDirectLimit(e);
    return flushed < 0 ? -1 : 0;
}

}  // namespace

int AdoptCopyFile(PDL_ENCODER* e, HANDLE file) {
    if (file == INVALID_HANDLE_VALUE || !file) return -1;
    if (!e) {
        CloseHandle(file);
        return -1;
    }
    return TakeCopyFile(e, file, 0);
}

int OpenCopyFile(PDL_ENCODER* e, std::u16string_view path, uint32_t* position, int create) {
    if (!e || path.empty()) return -1;
    const std::u16string name(path);
    HANDLE h =
        CreateFileW(reinterpret_cast<LPCWSTR>(name.c_str()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, create ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !h) return -1;
    // A file just created (or emptied) is at its end already; another is moved there.
    DWORD end = 0;
    if (!create) {
        LONG high = 0;
        end = SetFilePointer(h, 0, &high, FILE_END);
        if (end == INVALID_SET_FILE_POINTER || high != 0) {
            CloseHandle(h);
            return -1;
        }
    }
    if (position) *position = end;
    return TakeCopyFile(e, h, end);
}

int CloseCopyFile(PDL_ENCODER* e, uint32_t* position) {
    if (!e || !HasCopyFile(e)) return -1;
    const int flushed = FlushEncoderOutput(e);
    // Every write goes at the end of the file, which no one else can open
    // meanwhile, and one that fails is cut off again: the write position is
    // the file's end.
    const uint64_t at = e->copyPosition;
    const DWORD end = at > 0xFFFFFFFFu ? INVALID_SET_FILE_POINTER : static_cast<DWORD>(at);
    if (position) *position = end;
    e->mode = kModeLibrary;
    RefreshDirectLimit(e);
    const BOOL closed = CloseHandle(e->copyFile);
    e->copyFile = INVALID_HANDLE_VALUE;
    // A copy file that lost bytes is not whole, however the last flush went.
    return closed && flushed == 0 && !e->copyFailed && end != INVALID_SET_FILE_POINTER ? 0 : -1;
}

int BeginCopyWhilePrinting(PDL_ENCODER* e, std::u16string_view path) {
    if (!e || e->mode != kModeLibrary) return -1;
    if (OpenCopyFile(e, path, nullptr, 1) < 0) {
        e->mode = kModeLibrary;
        RefreshDirectLimit(e);
        return -1;
    }
    e->mode = kModeBoth;
    RefreshDirectLimit(e);
    return 0;
}

int EndCopyWhilePrinting(PDL_ENCODER* e) {
    if (!e) return -1;
    const int flushed = FlushEncoderOutput(e);
    e->mode = kModeLibrary;
    RefreshDirectLimit(e);
    const int closed = CloseCopyFile(e, nullptr);
    return flushed == 0 && closed == 0 ? 0 : -1;
}

void RefreshDirectLimit(PDL_ENCODER* e) {
    const bool direct =
        e->mode == kModeCopy ? !e->copyFailed : e->mode == kModeStore && !e->storeFailed;
    e->directLimit = direct ? kEncoderBufferSize : 0;
}

int SetEncoderMode(PDL_ENCODER* e, int mode) {
    if (!e || mode < 0 || mode > 5) return -1;
    const int r = FlushEncoderOutput(e);
    e->mode = static_cast<uint16_t>(mode);
    RefreshDirectLimit(e);
    return r;
}

// ---- writing ----

int64_t WriteEncoderBytes(PDL_ENCODER* e, uint32_t count, const void* bytes) {
    if (!e || e->mode == kModeClosed || (!bytes && count)) return -1;
    if (count == 0) return 0;
    // Once bytes of the page, copy file or job were lost, nothing more is
    // taken for it: a later command (an image's data) would stand in the
    // stream without the one before it (the image's record).
    if (DestinationFailed(e)) return -1;
    if (e->buffered + count <= kEncoderBufferSize) {
        // A command built in place (see Cmd) is there already; others are a
        // few bytes as a rule: copied here rather than through a call.
        uint8_t* out = e->buffer + e->buffered;
        const auto* in = static_cast<const uint8_t*>(bytes);
        if (in != out) {
            if (count <= 32) {
                for (uint32_t i = 0; i < count; ++i) out[i] = in[i];
            } else {
                std::memcpy(out, in, count);
            }
        }
        e->buffered += count;
        return count;
    }
    // Every write carries whole commands (a write that fails is taken back whole): the
    // buffer goes out first, then the bytes start the next buffer, or go out on their
    // own when they are more than a buffer holds.
    if (FlushEncoderOutput(e) < 0) return -1;
    if (count <= kEncoderBufferSize) {
        std::memmove(e->buffer, bytes, count);
        e->buffered = count;
        return count;
    }
    return Deliver(e, static_cast<const uint8_t*>(bytes), count) == 0 ? static_cast<int64_t>(count)
                                                                      : -1;
}

int FlushEncoderOutput(PDL_ENCODER* e) {
    if (!e || e->mode == kModeClosed) return -1;
    if (e->buffered == 0) return 0;
    const int r = Deliver(e, e->buffer, e->buffered);
    e->buffered = 0;
    return r;
}

int WriteEncoderU8(PDL_ENCODER* e, uint8_t v) {
    return WriteEncoderBytes(e, 1, &v) == 1 ? 0 : -1;
}

int WriteEncoderU16(PDL_ENCODER* e, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return WriteEncoderBytes(e, 2, b) == 2 ? 0 : -1;
}

int WriteEncoderU32(PDL_ENCODER* e, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return WriteEncoderBytes(e, 4, b) == 4 ? 0 : -1;
}

int WriteEncoderF32(PDL_ENCODER* e, float v) {
    return WriteEncoderU32(e, FloatBits(v));
}

int32_t TruncateToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t ImageBytesExpected(const PDL_IMAGE_RECORD& r) {
    uint64_t n = 0;
    if (r.prefixFlag == 2) n += r.prefixLength;
    if (r.tailFlag == 2) n += r.dataLength;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// ---- command writers ----

namespace {

int Simple(PDL_ENCODER* e, char a, char b, int (*call)(PDL_ENCODER*)) {
    if (!e) return -1;
    return Command(
        e, a, b, 2, [](PDL_ENCODER* e, int (*call)(PDL_ENCODER*)) { return call(e); },
        [](uint8_t*, int (*)(PDL_ENCODER*)) {}, call);
}

int ByteCommand(PDL_ENCODER* e, char a, char b, uint8_t v, int (*call)(PDL_ENCODER*, uint8_t)) {
    if (!e) return -1;
    using Call = int (*)(PDL_ENCODER*, uint8_t);
    return Command(
        e, a, b, 3, [](PDL_ENCODER* e, uint8_t v, Call call) { return call(e, v); },
        [](uint8_t* p, uint8_t v, Call) { p[0] = v; }, v, call);
}

// A command of one number that the library takes as a float, written in the
// command's own width (the integer forms and the float forms share their
// library call).
template <class T>
int FloatCallCommand(PDL_ENCODER* e, char a, char b, T v, int (*call)(PDL_ENCODER*, float)) {
    if (!e) return -1;
    using Call = int (*)(PDL_ENCODER*, float);
    return Command(
        e, a, b, 2 + sizeof(T),
        [](PDL_ENCODER* e, T v, Call call) { return call(e, static_cast<float>(v)); },
        [](uint8_t* p, T v, Call) {
            if constexpr (std::is_same_v<T, float>)
                StoreF32(p, v);
            else if constexpr (sizeof(T) == 2)
                Store16(p, v);
            else
                p[0] = v;
        },
        v, call);
}

void PatternTail(Cmd& c, const PDL_BACKGROUND& bg) {
    c.U8(bg.mode);
    c.U8(bg.kind);
    c.Colour(bg.kind, bg.colour);
}

}  // namespace

int EncodeSetAxis(PDL_ENCODER* e, const float m[6]) {
    if (!e || !m) return -1;
    return Command(
        e, 'A', 'a', 26, [](PDL_ENCODER* e, const float* m) { return RxSetAxis(e, m); },
        [](uint8_t* p, const float* m) { StoreF32Array(p, m, 6); }, m);
}

int EncodeSetRectangleClip(PDL_ENCODER* e, int32_t left, int32_t top, int32_t right,
                           int32_t bottom) {
    if (!e) return -1;
    return Command(
        e, 'A', 'B', 10,
        [](PDL_ENCODER* e, int32_t left, int32_t top, int32_t right, int32_t bottom) {
            return RxSetRectangleClip(e, left, top, right, bottom);
        },
        [](uint8_t* p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
            Store16s(p, left, top, right, bottom);
        },
        left, top, right, bottom);
}

int EncodeSetRectangleClipF(PDL_ENCODER* e, const float rect[4]) {
    if (!e || !rect) return -1;
    const auto call = [](PDL_ENCODER* e, float left, float top, float right, float bottom) {
        return RxSetRectangleClip(e, TruncateToInt(left), TruncateToInt(top), TruncateToInt(right),
                                  TruncateToInt(bottom));
    };
    return Command(
        e, 'A', 'b', 18, call,
        [](uint8_t* p, float left, float top, float right, float bottom) {
            StoreF32s(p, left, top, right, bottom);
        },
        rect[0], rect[3], rect[2], rect[1]);
}

int EncodeClipPath(PDL_ENCODER* e) {
    return Simple(e, 'A', 'C', RxClipPath);
}
int EncodeInitClip(PDL_ENCODER* e) {
    return Simple(e, 'A', 'R', RxInitClip);
}

int EncodeSetLineWidth(PDL_ENCODER* e, uint16_t width) {
    return FloatCallCommand(e, 'A', 'D', width, RxSetLineWidth);
}
int EncodeSetLineWidthF(PDL_ENCODER* e, float width) {
    return FloatCallCommand(e, 'A', 'd', width, RxSetLineWidth);
}

int EncodeSetLineCap(PDL_ENCODER* e, uint8_t cap) {
    return ByteCommand(e, 'A', 'E', cap, RxSetLineCap);
}
int EncodeSetLineJoin(PDL_ENCODER* e, uint8_t join) {
    return ByteCommand(e, 'A', 'F', join, RxSetLineJoin);
}

int EncodeSetMiterLimit(PDL_ENCODER* e, uint8_t limit) {
    return FloatCallCommand(e, 'A', 'G', limit, RxSetMiterLimit);
}
int EncodeSetMiterLimitF(PDL_ENCODER* e, float limit) {
    return FloatCallCommand(e, 'A', 'g', limit, RxSetMiterLimit);
}

int EncodeSetLineType(PDL_ENCODER* e, uint8_t type, uint16_t offset, uint8_t count,
                      const uint16_t* dashes) {
    if (!e || (type == 6 && count && !dashes)) return -1;
    if (CallsLibrary(e)) {
        int r;
        if (type == 6) {
            std::vector<float> f(count);
            for (int i = 0; i < count; ++i) f[i] = dashes[i];
            r = RxSetLineType(e, type, offset, count, count ? f.data() : nullptr);
        } else {
            r = RxSetLineType(e, type, 0.0f, 0, nullptr);
        }
        if (r != 0) return -1;
    }
    if (!WritesBytes(e)) return 0;
    Cmd c(e, 'A', 'H');
    c.U8(type);
    if (type == 6) {
        c.U16(offset);
        c.U8(count);
        for (int i = 0; i < count; ++i) c.U16(dashes[i]);
    }
    return Emit(e, c);
}

int EncodeSetLineTypeF(PDL_ENCODER* e, uint8_t type, float offset, uint8_t count,
                       const float* dashes) {
    if (!e || (type == 6 && count && !dashes)) return -1;
    if (CallsLibrary(e)) {
        const int r = type == 6 ? RxSetLineType(e, type, offset, count, count ? dashes : nullptr)
                                : RxSetLineType(e, type, 0.0f, 0, nullptr);
        if (r != 0) return -1;
    }
    if (!WritesBytes(e)) return 0;
    Cmd c(e, 'A', 'h');
    c.U8(type);
    if (type == 6) {
        c.F32(offset);
        c.U8(count);
        for (int i = 0; i < count; ++i) c.F32(dashes[i]);
    }
    return Emit(e, c);
}

int EncodeAdjustStroke(PDL_ENCODER* e, uint8_t v) {
    return ByteCommand(e, 'A', 'I', v, RxAdjustStroke);
}
int EncodeSetFillMode(PDL_ENCODER* e, uint8_t v) {
    return ByteCommand(e, 'A', 'J', v, RxSetFillMode);
}
int EncodeSetDrawMode(PDL_ENCODER* e, uint8_t v) {
    return ByteCommand(e, 'A', 'K', v, RxSetDrawMode);
}

int EncodeSetRopMode(PDL_ENCODER* e, uint8_t kind, uint32_t value) {
    if (!e) return -1;
    return Command(
        e, 'A', 'L', 7,
        [](PDL_ENCODER* e, uint8_t kind, uint32_t value) { return RxSetRopMode(e, kind, value); },
        [](uint8_t* p, uint8_t kind, uint32_t value) {
            p[0] = kind;
            Store32(p + 1, value);
        },
        kind, value);
}

int EncodeSetSolidColor(PDL_ENCODER* e, uint8_t slot, uint8_t kind, uint32_t colour) {
    if (!e || !ValidColourKind(kind)) return -1;
    // The colour: one grey byte for kind 3, three bytes for kind 4.
    return Command(
        e, 'A', 'M', kind == 3 ? 5 : 7,
        [](PDL_ENCODER* e, uint8_t slot, uint8_t kind, uint32_t colour) {
            return RxSetSolidColor(e, slot, kind, colour);
        },
        [](uint8_t* p, uint8_t slot, uint8_t kind, uint32_t colour) {
            p[0] = slot;
            p[1] = kind;
            if (kind == 3) {
                p[2] = static_cast<uint8_t>(colour);
            } else {
                p[2] = static_cast<uint8_t>(colour >> 16);
                p[3] = static_cast<uint8_t>(colour >> 8);
                p[4] = static_cast<uint8_t>(colour);
            }
        },
        slot, kind, colour);
}

namespace {

// The origin (integer or float form), slot and colour every pattern starts with.
void PatternHead(Cmd& c, bool floats, float x, float y, uint8_t slot, uint8_t kind,
                 uint32_t colour) {
    if (floats) {
        c.F32(x);
        c.F32(y);
    } else {
        c.U16(static_cast<uint16_t>(TruncateToInt(x)));
        c.U16(static_cast<uint16_t>(TruncateToInt(y)));
    }
    c.U8(slot);
    c.U8(kind);
    c.Colour(kind, colour);
}

int HatchPattern(PDL_ENCODER* e, bool floats, float x, float y, uint8_t slot, uint8_t kind,
                 uint32_t colour, uint8_t hatch) {
    if (!e || !ValidColourKind(kind) || !ValidColourKind(e->background.kind)) return -1;
    if (CallsLibrary(e) && RxSetHatchPattern(e, TruncateToInt(x), TruncateToInt(y), slot, kind,
                                             colour, hatch, e->background) != 0)
        return -1;
    if (!WritesBytes(e)) return 0;
    Cmd c(e, 'A', floats ? 'n' : 'N');
    PatternHead(c, floats, x, y, slot, kind, colour);
    c.U8(hatch);
    PatternTail(c, e->background);
    return Emit(e, c);
}

int MaskPattern(PDL_ENCODER* e, bool floats, float x, float y, uint8_t slot, uint8_t kind,
                uint32_t colour, uint16_t width, uint16_t height, const uint8_t* mask) {
    const size_t maskBytes = static_cast<size_t>(height) * ((width + 7u) / 8u);
    if (!e || !ValidColourKind(kind) || !ValidColourKind(e->background.kind) ||
        (maskBytes && !mask))
        return -1;
    if (CallsLibrary(e) && RxSetMaskPattern(e, TruncateToInt(x), TruncateToInt(y), slot, kind,
                                            colour, width, height, mask, e->background) != 0)
        return -1;
    if (!WritesBytes(e)) return 0;
    Cmd c(e, 'A', floats ? 'o' : 'O');
    PatternHead(c, floats, x, y, slot, kind, colour);
    c.U8(1);
    c.U16(width);
    c.U16(height);
    c.Bytes(mask, maskBytes);
    PatternTail(c, e->background);
    return Emit(e, c);
}

}  // namespace

int EncodeSetHatchPattern(PDL_ENCODER* e, int16_t x, int16_t y, uint8_t slot, uint8_t kind,
                          uint32_t colour, uint8_t hatch) {
    return HatchPattern(e, false, x, y, slot, kind, colour, hatch);
}
int EncodeSetHatchPatternF(PDL_ENCODER* e, float x, float y, uint8_t slot, uint8_t kind,
                           uint32_t colour, uint8_t hatch) {
    return HatchPattern(e, true, x, y, slot, kind, colour, hatch);
}
int EncodeSetMaskPattern(PDL_ENCODER* e, int16_t x, int16_t y, uint8_t slot, uint8_t kind,
                         uint32_t colour, uint16_t width, uint16_t height, const uint8_t* mask) {
    return MaskPattern(e, false, x, y, slot, kind, colour, width, height, mask);
}
int EncodeSetMaskPatternF(PDL_ENCODER* e, float x, float y, uint8_t slot, uint8_t kind,
                          uint32_t colour, uint16_t width, uint16_t height, const uint8_t* mask) {
    return MaskPattern(e, true, x, y, slot, kind, colour, width, height, mask);
}

int EncodeSetRasterPattern(PDL_ENCODER* e, int16_t x, int16_t y, uint8_t slot, uint8_t kind,
                           uint8_t bits, uint16_t width, uint16_t height, uint8_t flag,
                           uint32_t length, const uint8_t* data) {
    if (!e || (length && !data)) return -1;
    if (CallsLibrary(e) &&
        RxSetRasterPattern(e, x, y, slot, kind, bits, width, height, flag, length, data) != 0)
        return -1;
    if (!WritesBytes(e)) return 0;
    Cmd c(e, 'A', 'P');
    c.U16(static_cast<uint16_t>(x));
    c.U16(static_cast<uint16_t>(y));
    c.U8(slot);
    c.U8(kind);
    c.U8(bits);
    c.U16(width);
    c.U16(height);
    c.U8(flag);
    c.U32(length);
    c.Bytes(data, length);
    return Emit(e, c);
}

int EncodeInitPath(PDL_ENCODER* e) {
    return Simple(e, 'B', 'A', RxInitPath);
}
int EncodeClosePath(PDL_ENCODER* e) {
    return Simple(e, 'B', 'C', RxClosePath);
}
int EncodeDrawPath(PDL_ENCODER* e) {
    return Simple(e, 'B', 'D', RxDrawPath);
}

int EncodeMovePoint(PDL_ENCODER* e, int16_t x, int16_t y) {
    if (!e) return -1;
    return Command(
        e, 'B', 'B', 6, [](PDL_ENCODER* e, int16_t x, int16_t y) { return RxMovePoint(e, x, y); },
        [](uint8_t* p, int16_t x, int16_t y) { Store16s(p, x, y); }, x, y);
}

int EncodeMovePointF(PDL_ENCODER* e, float x, float y) {
    if (!e) return -1;
    return Command(
        e, 'B', 'b', 10, [](PDL_ENCODER* e, float x, float y) { return RxMovePoint(e, x, y); },
        [](uint8_t* p, float x, float y) { StoreF32s(p, x, y); }, x, y);
}

int EncodeAddLinePath(PDL_ENCODER* e, uint16_t count, const int16_t* points) {
    if (!e || (count && !points)) return -1;
    const auto call = [](PDL_ENCODER* e, uint16_t count, const int16_t* points) {
        std::vector<float> f(2u * count);
        for (size_t i = 0; i < f.size(); ++i) f[i] = points[i];
        return RxAddLinePath(e, count, f.data());
    };
    const auto fill = [](uint8_t* p, uint16_t count, const int16_t* points) {
        Store16(p, count);
        for (size_t i = 0; i < 2u * count; ++i)
            Store16(p + 2 + 2 * i, static_cast<uint16_t>(points[i]));
    };
    return Command(e, 'B', 'P', 4 + 4u * count, call, fill, count, points);
}

int EncodeAddLinePathEx(PDL_ENCODER* e, uint16_t count, const int16_t* points, int) {
    return EncodeAddLinePath(e, count, points);
}

namespace {

// Each of `n` values in 28.4 fixed point as the float it stands for, in
// network order: four at a time where the processor has the vector
// instructions (a multiplication by 1/16 is exact, as the division is).
void StoreFixedPoints(uint8_t* p, const int32_t* values, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 sixteenth = _mm_set1_ps(1.0f / 16.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128i fixed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        __m128i x = _mm_castps_si128(_mm_mul_ps(_mm_cvtepi32_ps(fixed), sixteenth));
        // The bytes of each 16-bit half swapped, then the halves of each word.
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), x);
    }
#endif
    for (; i < n; ++i) StoreF32(p + 4 * i, static_cast<float>(values[i]) / 16.0f);
}

// Points in 28.4 fixed point as the floats both renderings carry.
int FixedPointsCommand(PDL_ENCODER* e, char second, uint16_t count, size_t values,
                       const int32_t* fixedPoints,
                       int (*call)(PDL_ENCODER*, int32_t, const float*)) {
    if (!e || (count && !fixedPoints)) return -1;
    using Call = int (*)(PDL_ENCODER*, int32_t, const float*);
    const auto library = [](PDL_ENCODER* e, uint16_t count, size_t values,
                            const int32_t* fixedPoints, Call call) {
        if (count == 0) return 0;
        std::vector<float> f(values);
        for (size_t i = 0; i < values; ++i) f[i] = static_cast<float>(fixedPoints[i]) / 16.0f;
        return call(e, count, f.data());
    };
    const auto fill = [](uint8_t* p, uint16_t count, size_t values, const int32_t* fixedPoints,
                         Call) {
        Store16(p, count);
        StoreFixedPoints(p + 2, fixedPoints, values);
    };
    return Command(e, 'B', second, static_cast<uint32_t>(4 + 4 * values), library, fill, count,
                   values, fixedPoints, call);
}

}  // namespace

int EncodeAddLinePathF(PDL_ENCODER* e, uint16_t count, const int32_t* fixedPoints) {
    // An empty line list is still handed over, as the library expects every call.
    if (e && count == 0 && CallsLibrary(e) && RxAddLinePath(e, 0, nullptr) != 0) return -1;
    return FixedPointsCommand(e, 'p', count, 2u * count, fixedPoints, RxAddLinePath);
}

int EncodeAddBezierPath(PDL_ENCODER* e, uint16_t count, const int32_t* fixedPoints) {
    return FixedPointsCommand(e, 'u', count, 6u * count, fixedPoints, RxAddBezierPath);
}

int EncodeDrawEllipseArc(PDL_ENCODER* e, const float v[6]) {
    if (!e || !v) return -1;
    return Command(
        e, 'C', 'c', 26,
        [](PDL_ENCODER* e, const float* v) { return RxShape6(e, kRxDrawEllipseArc, v); },
        [](uint8_t* p, const float* v) { StoreF32Array(p, v, 6); }, v);
}

int EncodeDrawRectangle(PDL_ENCODER* e, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    if (!e) return -1;
    return Command(
        e, 'C', 'G', 10,
        [](PDL_ENCODER* e, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
            return RxDrawRectangle(e, x0, y0, x1, y1);
        },
        [](uint8_t* p, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
            Store16s(p, x0, y0, x1, y1);
        },
        x0, y0, x1, y1);
}

int EncodeDrawRectangleF(PDL_ENCODER* e, float x0, float y0, float x1, float y1) {
    if (!e) return -1;
    return Command(
        e, 'C', 'g', 18,
        [](PDL_ENCODER* e, float x0, float y0, float x1, float y1) {
            return RxDrawRectangle(e, x0, y0, x1, y1);
        },
        [](uint8_t* p, float x0, float y0, float x1, float y1) { StoreF32s(p, x0, y0, x1, y1); },
        x0, y0, x1, y1);
}

int EncodeDrawImageMask(PDL_ENCODER* e, const PDL_MASK_RECORD& r) {
    if (!e) return -1;
    if (CallsLibrary(e) && RxBeginImageMask(e, r) != 0) return -1;
    if (!WritesBytes(e)) return 0;
    Cmd c(e, 'C', 'p');
    c.F32(r.x);
    c.F32(r.y);
    c.U16(r.width);
    c.U16(r.height);
    c.U8(r.flag);
    for (float v : r.transform) c.F32(v);
    c.U32(r.dataLength);
    return Emit(e, c);
}

namespace {

void ImageTail(Cmd& c, const PDL_IMAGE_RECORD& r) {
    c.U8(r.colourFormat);
    if (r.colourFormat >= 8 && r.colourFormat <= 11) {
        c.U8(r.paletteKind);
        c.U16(r.paletteEntries);
        c.U16(r.paletteLength);
        c.Bytes(r.palette, r.paletteLength);
    }
    c.U8(r.tailByte1);
    c.U8(r.tailByte2);
    c.U8(r.compression);
    c.U32(r.dataLength);
}

bool ValidImage(const PDL_IMAGE_RECORD& r) {
    return !(r.colourFormat >= 8 && r.colourFormat <= 11 && r.paletteLength && !r.palette);
}

}  // namespace

int EncodeDrawImage(PDL_ENCODER* e, const PDL_IMAGE_RECORD& r) {
    if (!e || !ValidImage(r)) return -1;
    if (CallsLibrary(e) && RxBeginImage(e, r) != 0) return -1;
    if (!WritesBytes(e)) return 0;
    Cmd c(e, 'C', 'q');
    for (float v : r.placement) c.F32(v);
    c.U16(r.width);
    c.U16(r.height);
    c.U8(r.prefixFlag);
    if (r.prefixFlag == 2) {
        c.U8(r.prefixKind);
        c.U32(r.prefixLength);
    }
    c.U8(r.tailFlag);
    if (r.tailFlag == 2 && r.compression == 1) ImageTail(c, r);
    return Emit(e, c);
}

int EncodeDrawImageTail(PDL_ENCODER* e, const PDL_IMAGE_RECORD& r) {
    if (!e || !ValidImage(r)) return -1;
    if (!WritesBytes(e)) return 0;
    // A tail without its command's lead would be read as a command of its own.
    Cmd c('\0', '\0');
    ImageTail(c, r);
    return WriteEncoderBytes(e, c.Size() - 2, c.Data() + 2) == c.Size() - 2 ? 0 : -1;
}

int EncodeDrawDataFont(PDL_ENCODER* e, float x, float y, uint32_t value, const uint8_t* block,
                       uint32_t blockSize) {
    if (!e || !block || blockSize < 8) return -1;
    const uint32_t length = static_cast<uint32_t>(block[4]) | static_cast<uint32_t>(block[5]) << 8 |
                            static_cast<uint32_t>(block[6]) << 16 |
                            static_cast<uint32_t>(block[7]) << 24;
    if (length < 8 || length > blockSize) return -1;
    if (length > UINT32_MAX - 14) return -1;  // the command's size would not fit its count
    // The position and value, then the block's first `length` bytes.
    return Command(
        e, 'D', 'E', 14 + length,
        [](PDL_ENCODER* e, float x, float y, uint32_t value, const uint8_t* block, uint32_t) {
            return RxDrawDataFont(e, x, y, value, block);
        },
        [](uint8_t* p, float x, float y, uint32_t value, const uint8_t* block, uint32_t length) {
            StoreF32s(p, x, y);
            Store32(p + 8, value);
            std::memcpy(p + 12, block, length);
        },
        x, y, value, block, length);
}

int EncodeDrawDataFontAt(PDL_ENCODER* e, int16_t x, int16_t y, const uint8_t* block,
                         uint32_t blockSize) {
    return EncodeDrawDataFont(e, x, y, 0, block, blockSize);
}

int EncodeDrawDataFontF(PDL_ENCODER* e, float x, float y, const uint8_t* block,
                        uint32_t blockSize) {
    return EncodeDrawDataFont(e, x, y, 0, block, blockSize);
}

int EncodeStartJob(PDL_ENCODER* e, uint8_t jobByte, uint16_t a, uint16_t b) {
    if (!e) return -1;
    return Command(
        e, 'E', 'A', 7,
        [](PDL_ENCODER* e, uint8_t jobByte, uint16_t a, uint16_t b) {
            return RxStartJob(e, jobByte, a, b);
        },
        [](uint8_t* p, uint8_t jobByte, uint16_t a, uint16_t b) {
            p[0] = jobByte;
            Store16(p + 1, a);
            Store16(p + 3, b);
        },
        jobByte, a, b);
}

int EncodeEndJob(PDL_ENCODER* e) {
    return Simple(e, 'E', 'B', RxEndJob);
}

int EncodeStartPage(PDL_ENCODER* e) {
    if (!e || !e->host || e->host->output.size() != kRxOutputRecordSize) return -1;
    RX_CONTEXT* h = e->host;
    if (CallsLibrary(e) && RxStartPage(e, h->pageBlockA, h->output.data(), h->pageBlockB) != 0)
        return -1;
    if (!WritesBytes(e)) return 0;
    Cmd c(e, 'E', 'c');
    c.Bytes(h->pageBlockA, kRxPageBlockASize);
    c.Bytes(h->output.data(), kRxOutputRecordSize);
    c.Bytes(h->pageBlockB, kRxPageBlockBSize);
    return Emit(e, c);
}

int EncodeEndPage(PDL_ENCODER* e) {
    return Simple(e, 'E', 'D', RxEndPage);
}

int EncodeSetPatternResolution(PDL_ENCODER* e, uint8_t selector, uint16_t value) {
    if (!e) return -1;
    return Command(
        e, 'F', 'A', 5,
        [](PDL_ENCODER* e, uint8_t, uint16_t value) { return RxSetPatternResolution(e, value); },
        [](uint8_t* p, uint8_t selector, uint16_t value) {
            p[0] = selector;
            Store16(p + 1, value);
        },
        selector, value);
}

int EncodeShowPage(PDL_ENCODER* e) {
    return Simple(e, 'F', 'B', RxShowPage);
}

int EncodeSetGraphicsMode(PDL_ENCODER* e, int first, int second) {
    if (!e) return -1;
    // The byte form keeps only whether each flag is set; the call gets the same.
    const int32_t a = first ? 1 : 0, b = second ? 1 : 0;
    return Command(
        e, 'F', 'F', 3,
        [](PDL_ENCODER* e, int32_t a, int32_t b) { return RxSetGraphicsMode(e, b, a); },
        [](uint8_t* p, int32_t a, int32_t b) { p[0] = static_cast<uint8_t>(a | b << 2); }, a, b);
}

int EncodeImageData(PDL_ENCODER* e, const uint8_t* bytes, uint32_t count) {
    if (!e || (count && !bytes)) return -1;
    if (CallsLibrary(e) && RxImageData(e, bytes, count) != 0) return -1;
    if (!WritesBytes(e)) return 0;
    return WriteEncoderBytes(e, count, bytes) == count ? 0 : -1;
}

int EncodeJobData(PDL_ENCODER* e, const uint8_t* record, uint32_t size, int header) {
    if (!e || !record || size < 8) return -1;
    if (CallsLibrary(e) && RxSendJobRecord(e, record, header) == -1) return -1;
    if (!WritesBytes(e)) return 0;
    return WriteEncoderBytes(e, size - 8, record + 8) == size - 8 ? 0 : -1;
}

int SetBackgroundState(PDL_ENCODER* e, uint8_t tag, uint8_t kind, int opaque, uint32_t colour) {
    if (!e) return -1;
    e->background.tag = tag;
    e->background.kind = kind;
    e->background.mode = opaque == 1 ? 2 : 1;
    e->background.colour = colour & 0xFFFFFF;
    return 0;
}
