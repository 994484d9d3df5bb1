// The host-based page-description library of the QZ Sample 5500 family
// ("*RXOUTDLL: qzrx?S.dll", loaded as qzrxzd). The sample devices read the
// vector command set in its byte form, so the library turns each call into
// that form (the form the driver's player reads back into the same calls)
// and writes it to the printer handle its output record holds at the time,
// or to the spool file that record names for a fax job sent once per
// destination. The job header goes first, then the job start; the trailer
// goes last, after the job end.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"
#include "render/encoder/rx_entries.h"

namespace {

// Emit writes a job's bytes out once this many are pending (65536). The test comes after a whole
// command is added, so a run can be larger than this when written but is never cut inside a
// command.
constexpr size_t kFlushBytes = 1 << 16;
constexpr size_t kOutputRecordBytes = 540;
// Offset of the path text within the output record. It leaves 540 - 268 = 272 bytes to the
// record's end, which is the bound ResendPath puts on its scan.
constexpr size_t kResendPathOffset = 268;
constexpr size_t kPageBlockABytes = 48;
constexpr size_t kPageBlockBBytes = 20;

// A growing run of bytes. Extend hands out room for n more bytes at the
// end (their values are the caller's to write): a command's fields are
// written in place, with one test of the room left each.
class ByteRun {
  public:
    const char* data() const { return bytes_.get(); }
    char* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Keeps the buffer, so a job that fills and flushes over and over reuses the same memory.
    void clear() { size_ = 0; }
    // The returned pointer holds only until the next Extend or Append, since either may move the
    // buffer. Fill the room before asking for more.
    char* Extend(size_t n) {
        // Written as a subtraction because size_ never exceeds capacity_; size_ + n could wrap for
        // a huge n, this cannot.
        if (n > capacity_ - size_) Grow(n);
        char* at = bytes_.get() + size_;
        size_ += n;
        return at;
    }
    // The source must lie outside this run: Extend may free the old buffer before the copy reads
    // from it. With n zero, p is not looked at and may be null.
    void Append(const void* p, size_t n) {
        if (n) std::memcpy(Extend(n), p, n);
    }
    void Append(const ByteRun& other) { Append(other.data(), other.size()); }
    void Assign(const void* p, size_t n) {
        clear();
        Append(p, n);
    }

  private:
    void Grow(size_t n) {
        // Doubling keeps the cost of many small appends low, the second term covers one large
        // request, and 256 is the floor. With capacity 256 and size 250, a request for 20 gives
        // 512; an empty run asked for 1000 gets exactly 1000.
        const size_t capacity = std::max({capacity_ * 2, size_ + n, size_t{256}});
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (size_) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The state of one handle between RX_Initialize and its finalize call. The table lock does not
// cover these fields, so the caller must not run two calls on the same handle at once; different
// handles do not disturb each other.
struct Job {
    // Borrowed, not copied: each flush reads the record afresh, so it must stay alive and readable
    // until the handle is finalized.
    const uint8_t* output = nullptr;  // the driver's output record
    ByteRun pending;                  // bytes not yet written
    ByteRun start;                    // the job start, held until the header went
    ByteRun trailer;                  // held until the job end
    // Set by RX_StartJob and cleared by ReleaseStart. Only while it is set does
    // RX_SetRasterSmoothingMode build the job start.
    bool startHeld = false;
    int32_t startValue = 0;
    // Set by a write that fails or falls short, and never reset. From then on the calls that go
    // through Emit return -1, though they still add their bytes.
    bool failed = false;
};

// Guards the job table, the handle counter and the writing of the recent slots. The function-local
// static is built on first use, so no start-up order matters.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
// The table owns the jobs. Each is held by pointer, so its address stays the same while other
// handles come and go, which the recent slots depend on.
std::map<RxHandle, std::unique_ptr<Job>>& Jobs() {
    static std::map<RxHandle, std::unique_ptr<Job>> jobs;
    return jobs;
}
// Counts from 1, which leaves 0 free as the failure result of RX_Initialize and as the handle of a
// cleared slot. The caller holds the lock.
RxHandle& NextHandle() {
    static RxHandle next = 1;
    return next;
}

// The jobs found last, one entry per handle modulo kRecentSlots (each on a
// cache line of its own), read without the lock. An entry is written only
// under the lock, its count odd while it changes: a reader takes the handle
// and the job it holds when the count is even and the same before and
// after. A job's entry is cleared before the job leaves the table, and a
// handle is never given out twice, so an entry never names a freed job.
constexpr size_t kRecentSlots = 8;
struct alignas(64) Recent {
    std::atomic<uint32_t> count{0};
    std::atomic<RxHandle> handle{0};
    std::atomic<Job*> job{nullptr};
};
// Handles 1 and 9 share slot 1 and push each other out. That costs a table lookup but never gives
// a wrong job, because Find compares the handle.
Recent& RecentSlot(RxHandle h) {
    static Recent recent[kRecentSlots];
    return recent[h % kRecentSlots];
}

// Sets a slot; the caller holds the lock.
void SetRecent(Recent& r, RxHandle h, Job* job) {
    // A relaxed load is enough, since the lock lets in one writer at a time. A count of 4 goes to
    // 5 while the fields change and ends at 6.
    const uint32_t c = r.count.load(std::memory_order_relaxed);
    r.count.store(c + 1, std::memory_order_relaxed);
    // Keeps the odd count ahead of the two stores below: a reader that sees a new handle or job
    // will also see that the count has moved.
    std::atomic_thread_fence(std::memory_order_release);
    r.handle.store(h, std::memory_order_relaxed);
    r.job.store(job, std::memory_order_relaxed);
    // Release order publishes the handle and the job with the even count, so a reader that
    // acquires this count sees both.
    r.count.store(c + 2, std::memory_order_release);
}

// Looks the handle up in the table and notes it in its slot.
__attribute__((noinline)) Job* FindInTable(RxHandle h, Recent& r) {
    std::lock_guard lock(Lock());
    auto it = Jobs().find(h);
    if (it == Jobs().end()) return nullptr;
    SetRecent(r, h, it->second.get());
    return it->second.get();
}

// Returns the job for a handle, or null when there is none. The lock-free path either yields a
// consistent pair or gives up and asks the table, so a torn read costs only time.
inline Job* Find(RxHandle h) {
    Recent& r = RecentSlot(h);
    const uint32_t before = r.count.load(std::memory_order_acquire);
    const RxHandle held = r.handle.load(std::memory_order_relaxed);
    Job* job = r.job.load(std::memory_order_relaxed);
    // Keeps the second read of the count, in the test below, from moving ahead of the reads of
    // handle and job. Without it a change between them could go unnoticed.
    std::atomic_thread_fence(std::memory_order_acquire);
    // The null test matters for handle 0: it equals the handle of an empty slot, and the table
    // then reports it as unknown. A reader that saw count 4 before and 6 after also falls through
    // to the table.
    if ((before & 1) == 0 && held == h && job && r.count.load(std::memory_order_relaxed) == before)
        return job;
    return FindInTable(h, r);
}

// Takes a job out of the table; the caller holds the lock.
void Remove(RxHandle h) {
    auto it = Jobs().find(h);
    if (it == Jobs().end()) return;
    Recent& r = RecentSlot(h);
    // The slot may by now belong to another handle, as with 1 and 9, and is then left alone.
    // Clearing must come before the erase below, or a reader could pick up a pointer to a freed
    // job.
    if (r.handle.load(std::memory_order_relaxed) == h) SetRecent(r, 0, nullptr);
    Jobs().erase(it);
}

// Writes the byte form into room already made: big-endian numbers, floats
// as their bit patterns.
struct Put {
    char* at;
    // Copies two characters only; the terminating zero of the literal is not sent.
    void Code(const char* c) {
        std::memcpy(at, c, 2);
        at += 2;
    }
    // Keeps the low eight bits, so 0x1FF goes out as FF.
    void U8(uint32_t v) { *at++ = static_cast<char>(v); }
    // High byte first: 0x1234 goes out as 12 34. Bits above the low sixteen are dropped.
    void U16(uint32_t v) {
        at[0] = static_cast<char>(v >> 8);
        at[1] = static_cast<char>(v);
        at += 2;
    }
    void U32(uint32_t v) {
        // The swap gives big-endian bytes on a little-endian host, which this code takes for
        // granted.
        const uint32_t big = __builtin_bswap32(v);
        std::memcpy(at, &big, 4);
        at += 4;
    }
    // Copies the bits rather than converting the value: 1.0f is 0x3F800000 and goes out as 3F 80
    // 00 00. Going through memcpy avoids reading a float through an integer pointer.
    void F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Bytes(const void* p, size_t n) {
        if (n) std::memcpy(at, p, n);
        at += n;
    }
};

// The byte form at the end of a run, each field making its own room.
struct Out {
    ByteRun& s;
    void Code(const char* c) { Put{s.Extend(2)}.Code(c); }
    void U8(uint32_t v) { *s.Extend(1) = static_cast<char>(v); }
    void U16(uint32_t v) { Put{s.Extend(2)}.U16(v); }
    void U32(uint32_t v) { Put{s.Extend(4)}.U32(v); }
    void F32(float f) { Put{s.Extend(4)}.F32(f); }
    // A null pointer adds nothing, whatever n is, unlike Put::Bytes, which needs a real source
    // when n is not zero.
    void Bytes(const void* p, size_t n) {
        if (p) s.Append(p, n);
    }
    // The kind decides the length: one byte for 3, three bytes for 4, none for other kinds.
    // Callers write the kind byte first, so the reader knows how many bytes follow.
    void Colour(int32_t kind, const uint8_t* c) { Bytes(c, kind == 3 ? 1 : kind == 4 ? 3 : 0); }
};

// Gives an empty string when the record names no file, which sends Flush to the printer instead.
// The text is in the ANSI code page and is read anew on each call.
std::u16string ResendPath(const Job& job) {
    if (!job.output) return {};
    const char* text = reinterpret_cast<const char*>(job.output + kResendPathOffset);
    if (text[0] == '\0') return {};
    // Bounds the scan at the end of the record, so a path that fills its field without a
    // terminator does not run past it.
    const size_t n = strnlen(text, kOutputRecordBytes - kResendPathOffset);
    return qz::FromCodePage(std::string_view(text, n), CP_ACP);
}

// Writes what is pending: to the resend spool file when the record names
// one, else to the printer handle the record holds now.
void Flush(Job& job) {
    if (job.pending.empty() || !job.output) return;
    const std::u16string resend = ResendPath(job);
    DWORD written = 0;
    if (!resend.empty()) {
        // OPEN_ALWAYS keeps what an existing file holds, and the seek to its end makes each flush
        // append. The file is opened and closed per flush, so the parts of one job line up in
        // order.
        HANDLE file = CreateFileW(resend.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE || !file) {
            job.failed = true;
        } else {
            // Passing a high word makes this a 64-bit seek, so the end is also found in a file
            // beyond the 32-bit range.
            LONG high = 0;
            SetFilePointer(file, 0, &high, FILE_END);
            if (!WriteFile(file, job.pending.data(), static_cast<DWORD>(job.pending.size()),
                           &written, nullptr) ||
                written != job.pending.size())
                job.failed = true;
            CloseHandle(file);
        }
    } else {
        uint32_t token = 0;
        // The printer handle is kept as 32 bits at offset 4 of the record. It is copied out
        // bytewise, so the record needs no alignment, and then widened to pointer size.
        std::memcpy(&token, job.output + 4, 4);
        HANDLE printer = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(token));
        if (!WritePrinter(printer, job.pending.data(), static_cast<DWORD>(job.pending.size()),
                          &written) ||
            written != job.pending.size())
            job.failed = true;
    }
    job.pending.clear();
}

// Runs `make` over the job's pending bytes; -1 for an unknown handle.
template <typename Make>
int32_t Emit(RxHandle h, Make make) {
    Job* job = Find(h);
    if (!job) return -1;
    Out out{job->pending};
    make(out, *job);
    if (job->pending.size() >= kFlushBytes) Flush(*job);
    return job->failed ? -1 : 0;
}

// Moves the held job start behind whatever is pending. With nothing held it adds no bytes, so
// RX_SendJobHeader, RX_StartPage, RX_EndJob and RX_Finalize can all call it and the start still
// goes out once.
void ReleaseStart(Job& job) {
    job.pending.Append(job.start);
    job.start.clear();
    job.startHeld = false;
}

template <size_t N>
int32_t Floats(RxHandle h, const char* code, const float (&v)[N]) {
    return Emit(h, [&](Out& o, Job&) {
        Put put{o.s.Extend(2 + 4 * N)};
        put.Code(code);
        for (float f : v) put.F32(f);
    });
}

int32_t Simple(RxHandle h, const char* code) {
    return Emit(h, [&](Out& o, Job&) { Put{o.s.Extend(2)}.Code(code); });
}

int32_t Byte(RxHandle h, const char* code, uint8_t v) {
    return Emit(h, [&](Out& o, Job&) {
        Put put{o.s.Extend(3)};
        put.Code(code);
        put.U8(v);
    });
}

// The length word of a job record {u32 total, u32 n, n bytes}.
uint32_t RecordLength(const void* record) {
    uint32_t n = 0;
    // Read in the host's byte order, and copied so that the record needs no alignment.
    std::memcpy(&n, static_cast<const uint8_t*>(record) + 4, 4);
    return n;
}

}  // namespace

extern "C" {

// Only the second pointer is used; it becomes the job's output record and must outlive the handle.
// Returns 0 when it is null.
__attribute__((visibility("default"))) RxHandle RX_Initialize(void*, void* output, void*, void*,
                                                              void*, void*) {
    if (!output) return 0;
    std::lock_guard lock(Lock());
    // Taken under the lock, so two threads cannot be given the same handle.
    const RxHandle h = NextHandle()++;
    auto job = std::make_unique<Job>();
    job->output = static_cast<const uint8_t*>(output);
    Jobs()[h] = std::move(job);
    return h;
}

// Sends what is left and frees the job. After RX_EndJob the held start and the trailer are already
// empty, so nothing goes out twice; without it they are sent here, though no job end is.
__attribute__((visibility("default"))) int32_t RX_Finalize(RxHandle h) {
    Job* job = Find(h);
    if (!job) return -1;
    ReleaseStart(*job);
    job->pending.Append(job->trailer);
    job->trailer.clear();
    Flush(*job);
    // Copied out first because Remove frees the job.
    const bool failed = job->failed;
    // Taken only after the flush, so a slow printer does not hold up lookups or the opening of
    // other jobs.
    std::lock_guard lock(Lock());
    Remove(h);
    return failed ? -1 : 0;
}

// Drops the job with its unwritten bytes: no flush, no held start and no trailer. Returns 0 even
// for an unknown handle.
__attribute__((visibility("default"))) int32_t RX_ErrorFinalize(RxHandle h) {
    std::lock_guard lock(Lock());
    Remove(h);
    return 0;
}

__attribute__((visibility("default"))) int32_t RX_GetMemSize(RxHandle) {
    return 0;
}

__attribute__((visibility("default"))) int32_t RX_SetAxis(RxHandle h, float a, float b, float c,
                                                          float d, float e, float f) {
    return Floats(h, "Aa", {a, b, c, d, e, f});
}
__attribute__((visibility("default"))) int32_t RX_InitClip(RxHandle h) {
    return Simple(h, "AR");
}
__attribute__((visibility("default"))) int32_t RX_SetRectangleClip(RxHandle h, int32_t,
                                                                   const int32_t* first,
                                                                   const int32_t* second) {
    if (!first || !second) return -1;
    const int32_t v[4] = {first[0], first[1], second[0], second[1]};
    // The short form needs all four numbers to fit in sixteen signed bits. 100, 200, -5, 300 goes
    // out as AB and 10 bytes, with -5 as FF FB; a single 40000 switches the whole command to Ab
    // with four floats, 18 bytes.
    const bool small = std::all_of(v, v + 4, [](int32_t x) { return x >= -32768 && x <= 32767; });
    return Emit(h, [&](Out& o, Job&) {
        o.Code(small ? "AB" : "Ab");
        for (int32_t x : v) small ? o.U16(static_cast<uint16_t>(x)) : o.F32(static_cast<float>(x));
    });
}
__attribute__((visibility("default"))) int32_t RX_ClipPath(RxHandle h, int32_t) {
    return Simple(h, "AC");
}
__attribute__((visibility("default"))) int32_t RX_SetLineWidth(RxHandle h, float v) {
    return Floats(h, "Ad", {v});
}
__attribute__((visibility("default"))) int32_t RX_SetLineCap(RxHandle h, uint8_t v) {
    return Byte(h, "AE", v);
}
__attribute__((visibility("default"))) int32_t RX_SetLineJoin(RxHandle h, uint8_t v) {
    return Byte(h, "AF", v);
}
__attribute__((visibility("default"))) int32_t RX_SetMiterLimit(RxHandle h, float v) {
    return Floats(h, "Ag", {v});
}
__attribute__((visibility("default"))) int32_t RX_SetLineType(RxHandle h, int32_t type,
                                                              float offset, int32_t count,
                                                              const float* dashes) {
    return Emit(h, [&](Out& o, Job&) {
        o.Code("Ah");
        o.U8(static_cast<uint8_t>(type));
        // Only type 6 carries a dash list. For other types the command ends after the type byte,
        // and offset, count and dashes are ignored.
        if (type != 6) return;
        o.F32(offset);
        o.U8(static_cast<uint8_t>(count));
        for (int32_t i = 0; i < count && dashes; ++i) o.F32(dashes[i]);
    });
}
__attribute__((visibility("default"))) int32_t RX_AdjustStroke(RxHandle h, uint8_t v) {
    return Byte(h, "AI", v);
}
__attribute__((visibility("default"))) int32_t RX_SetFillMode(RxHandle h, uint8_t v) {
    return Byte(h, "AJ", v);
}
__attribute__((visibility("default"))) int32_t RX_SetDrawMode(RxHandle h, uint8_t v) {
    return Byte(h, "AK", v);
}
__attribute__((visibility("default"))) int32_t RX_SetRopMode(RxHandle h, int32_t kind,
                                                             uint32_t value) {
    return Emit(h, [&](Out& o, Job&) {
        Put put{o.s.Extend(7)};
        put.Code("AL");
        put.U8(static_cast<uint8_t>(kind));
        put.U32(value);
    });
}
__attribute__((visibility("default"))) int32_t RX_SetSolidColor(RxHandle h, int32_t slot,
                                                                int32_t kind,
                                                                const uint8_t* colour) {
    if (!colour) return -1;
    // The same lengths as Out::Colour, worked out beforehand so that the whole command takes one
    // Extend: two code bytes, slot, kind and the colour.
    const size_t colourBytes = kind == 3 ? 1 : kind == 4 ? 3 : 0;
    return Emit(h, [&](Out& o, Job&) {
        Put put{o.s.Extend(4 + colourBytes)};
        put.Code("AM");
        put.U8(static_cast<uint8_t>(slot));
        put.U8(static_cast<uint8_t>(kind));
        put.Bytes(colour, colourBytes);
    });
}
__attribute__((visibility("default"))) int32_t RX_SetHatchPattern(
    RxHandle h, const int32_t* origin, int32_t slot, int32_t kind, int32_t backgroundKind,
    int32_t hatch, const uint8_t* colour, const uint8_t* background, int32_t backgroundMode,
    int32_t hatchLow) {
    if (!origin || !colour || !background) return -1;
    return Emit(h, [&](Out& o, Job&) {
        o.Code("An");
        o.F32(static_cast<float>(origin[0]));
        o.F32(static_cast<float>(origin[1]));
        o.U8(static_cast<uint8_t>(slot));
        o.U8(static_cast<uint8_t>(kind));
        o.Colour(kind, colour);
        // Two values share one byte, hatch in the high four bits and hatchLow in the low four: 3
        // and 5 give 0x35.
        o.U8(static_cast<uint8_t>(hatch << 4 | (hatchLow & 0xF)));
        o.U8(static_cast<uint8_t>(backgroundMode));
        o.U8(static_cast<uint8_t>(backgroundKind));
        o.Colour(backgroundKind, background);
    });
}
__attribute__((visibility("default"))) int32_t RX_SetMaskPattern(
    RxHandle h, const int32_t* origin, int32_t slot, int32_t kind, int32_t backgroundKind,
    int32_t one, const uint8_t* colour, const uint8_t* background, int32_t backgroundMode,
    int32_t width, int32_t height, const uint8_t* mask) {
    if (!origin || !colour || !background || width < 0 || height < 0) return -1;
    return Emit(h, [&](Out& o, Job&) {
        o.Code("Ao");
        o.F32(static_cast<float>(origin[0]));
        o.F32(static_cast<float>(origin[1]));
        o.U8(static_cast<uint8_t>(slot));
        o.U8(static_cast<uint8_t>(kind));
        o.Colour(kind, colour);
        o.U8(static_cast<uint8_t>(one));
        o.U16(static_cast<uint16_t>(width));
        o.U16(static_cast<uint16_t>(height));
        // Rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes a row, so a
        // height of 3 sends 6 bytes. The mask must hold that many.
        o.Bytes(mask, static_cast<size_t>(height) * ((width + 7) / 8));
        o.U8(static_cast<uint8_t>(backgroundMode));
        o.U8(static_cast<uint8_t>(backgroundKind));
        o.Colour(backgroundKind, background);
    });
}
__attribute__((visibility("default"))) int32_t RX_SetRasterPattern(
    RxHandle h, const int32_t* origin, int32_t slot, int32_t kind, int32_t bits, int32_t width,
    int32_t height, int32_t flag, uint16_t length, const uint8_t* data) {
    if (!origin) return -1;
    return Emit(h, [&](Out& o, Job&) {
        o.Code("AP");
        o.U16(static_cast<uint16_t>(origin[0]));
        o.U16(static_cast<uint16_t>(origin[1]));
        o.U8(static_cast<uint8_t>(slot));
        o.U8(static_cast<uint8_t>(kind));
        o.U8(static_cast<uint8_t>(bits));
        o.U16(static_cast<uint16_t>(width));
        o.U16(static_cast<uint16_t>(height));
        o.U8(static_cast<uint8_t>(flag));
        // The length arrives in 16 bits but takes a 32-bit field in the stream.
        o.U32(length);
        o.Bytes(data, length);
    });
}
__attribute__((visibility("default"))) int32_t RX_SetGraphicsMode(RxHandle h, int32_t second,
                                                                  int32_t first) {
    // Any nonzero argument counts as set: `first` gives bit 0 and `second` bit 2, so both together
    // give 5. Note that `second` comes first in the argument list.
    return Byte(h, "FF", static_cast<uint8_t>((first ? 1 : 0) | (second ? 4 : 0)));
}
__attribute__((visibility("default"))) int32_t RX_InitPath(RxHandle h) {
    return Simple(h, "BA");
}
__attribute__((visibility("default"))) int32_t RX_ClosePath(RxHandle h) {
    return Simple(h, "BC");
}
__attribute__((visibility("default"))) int32_t RX_DrawPath(RxHandle h) {
    return Simple(h, "BD");
}
__attribute__((visibility("default"))) int32_t RX_MovePoint(RxHandle h, float x, float y) {
    return Floats(h, "Bb", {x, y});
}
namespace {
// Writes a 16-bit count and then `per` floats for each item. Three items of two floats take 2 + 2
// + 24 = 28 bytes. A null list is accepted only with a count of zero, which still writes the
// command.
int32_t Counted(RxHandle h, const char* code, int32_t count, const float* values, size_t per) {
    if (count < 0 || (count && !values)) return -1;
    return Emit(h, [&](Out& o, Job&) {
        o.Code(code);
        o.U16(static_cast<uint16_t>(count));
        for (size_t i = 0; i < per * static_cast<size_t>(count); ++i) o.F32(values[i]);
    });
}
}  // namespace
__attribute__((visibility("default"))) int32_t RX_AddLinePath(RxHandle h, int32_t count,
                                                              const void* points) {
    return Counted(h, "Bp", count, static_cast<const float*>(points), 2);
}
__attribute__((visibility("default"))) int32_t RX_AddBezierPath(RxHandle h, int32_t count,
                                                                const void* points) {
    // Six floats per item; no starting point is sent here, whereas RX_DrawBezier sends its own.
    return Counted(h, "Bu", count, static_cast<const float*>(points), 6);
}
__attribute__((visibility("default"))) int32_t RX_AddRectanglePath(RxHandle h, float a, float b) {
    return Floats(h, "Bv", {a, b});
}
__attribute__((visibility("default"))) int32_t RX_DrawLine(RxHandle h, int32_t count,
                                                           const void* points) {
    if (count < 0 || !points) return -1;
    return Emit(h, [&](Out& o, Job&) {
        o.Code("Ca");
        o.U16(static_cast<uint16_t>(count));
        const auto* v = static_cast<const float*>(points);
        // The count is of segments, so there is one point more than that: count 3 reads 4 points,
        // 8 floats. A count of zero still reads one point, which is why a null list is refused
        // even then.
        for (int32_t i = 0; i < 2 * (count + 1); ++i) o.F32(v[i]);
    });
}
// Accepted without writing anything. The handle is not looked up, so even an unknown one gets 0.
__attribute__((visibility("default"))) int32_t RX_DrawScanline(RxHandle, int32_t) {
    return 0;
}
__attribute__((visibility("default"))) int32_t RX_DrawRectangle(RxHandle h, float x0, float y0,
                                                                float x1, float y1, int32_t) {
    return Floats(h, "Cg", {x0, y0, x1, y1});
}
// These macros stamp out exported calls that differ only in name and code. The arguments go out
// unchanged and in order: 26 bytes for six floats, 22 for five.
#define QZ_SHAPE6(name, code)                                                                  \
    __attribute__((visibility("default"))) int32_t name(RxHandle h, float a, float b, float c, \
                                                        float d, float e, float f) {           \
        return Floats(h, code, {a, b, c, d, e, f});                                            \
    }
#define QZ_SHAPE5(name, code)                                                                  \
    __attribute__((visibility("default"))) int32_t name(RxHandle h, float a, float b, float c, \
                                                        float d, float e) {                    \
        return Floats(h, code, {a, b, c, d, e});                                               \
    }
QZ_SHAPE6(RX_AddEllipseArcPath, "Br")
QZ_SHAPE6(RX_AddEllipseChordPath, "Bs")
QZ_SHAPE6(RX_AddEllipsePiePath, "Bo")
QZ_SHAPE6(RX_AddRoundRectanglePath, "Bw")
QZ_SHAPE6(RX_DrawEllipseArc, "Cc")
QZ_SHAPE6(RX_DrawEllipseChord, "Cd")
QZ_SHAPE6(RX_DrawEllipsePie, "Cj")
QZ_SHAPE6(RX_DrawRoundRectangle, "Ch")
QZ_SHAPE5(RX_DrawCircleArc, "Cb")
QZ_SHAPE5(RX_DrawCirclePie, "Ce")
#undef QZ_SHAPE6
#undef QZ_SHAPE5
__attribute__((visibility("default"))) int32_t RX_DrawBezier(RxHandle h, int32_t count, float x,
                                                             float y, const float* points) {
    if (count < 0 || (count && !points)) return -1;
    return Emit(h, [&](Out& o, Job&) {
        o.Code("Cf");
        o.U16(static_cast<uint16_t>(count));
        o.F32(x);
        o.F32(y);
        // The start point goes out as x and y above, and each curve adds six floats: count 2 reads
        // 12 from the list.
        for (int32_t i = 0; i < 6 * count; ++i) o.F32(points[i]);
    });
}
__attribute__((visibility("default"))) int32_t RX_DrawImageMask(
    RxHandle h, float x, float y, float m0, float m1, float m2, float m3, float m4, float m5,
    int32_t width, int32_t height, int32_t flag, uint32_t length, const uint8_t* data) {
    return Emit(h, [&](Out& o, Job&) {
        o.Code("Cp");
        o.F32(x);
        o.F32(y);
        o.U16(static_cast<uint16_t>(width));
        o.U16(static_cast<uint16_t>(height));
        o.U8(static_cast<uint8_t>(flag));
        for (float m : {m0, m1, m2, m3, m4, m5}) o.F32(m);
        // Without data the length goes out as zero, matching the Bytes call below, which then adds
        // nothing.
        o.U32(data ? length : 0);
        o.Bytes(data, length);
    });
}
// Builds one command from a fixed part and two optional sections, prefix and tail. Both
// descriptions come first and both bodies last, so a reader learns every length before the bulk
// data begins.
__attribute__((visibility("default"))) int32_t RX_DrawImage(
    RxHandle h, const float* placement, int32_t width, int32_t height, int32_t prefixFlag,
    int32_t prefixKind, uint32_t prefixLength, int32_t tailFlag, int32_t colourFormat,
    int32_t paletteKind, int32_t paletteEntries, int32_t paletteLength, const uint8_t* palette,
    int32_t tailByte1, int32_t tailByte2, int32_t compression, uint32_t dataLength,
    const uint8_t* prefix, const uint8_t* data, int32_t) {
    if (!placement) return -1;
    return Emit(h, [&](Out& o, Job&) {
        o.Code("Cq");
        for (int i = 0; i < 8; ++i) o.F32(placement[i]);
        o.U16(static_cast<uint16_t>(width));
        o.U16(static_cast<uint16_t>(height));
        // Each section opens with a marker byte, 2 for present and 1 for absent, and its other
        // fields follow only after a 2. With neither section the command is 2 + 32 + 4 + 2 = 40
        // bytes.
        o.U8(prefixFlag ? 2 : 1);
        if (prefixFlag) {
            o.U8(prefixKind ? 1 : 0);
            o.U32(prefixLength);
        }
        o.U8(tailFlag ? 2 : 1);
        if (tailFlag) {
            o.U8(static_cast<uint8_t>(colourFormat));
            // Palette fields are written only for formats 8 to 11. For any other format the tail
            // goes straight on to tailByte1, and the palette arguments are ignored.
            if (colourFormat >= 8 && colourFormat <= 11) {
                o.U8(static_cast<uint8_t>(paletteKind));
                o.U16(static_cast<uint16_t>(paletteEntries));
                o.U16(static_cast<uint16_t>(paletteLength));
                o.Bytes(palette, static_cast<size_t>(paletteLength));
            }
            o.U8(static_cast<uint8_t>(tailByte1));
            o.U8(static_cast<uint8_t>(tailByte2));
            o.U8(static_cast<uint8_t>(compression));
            o.U32(dataLength);
        }
        // The order must match the descriptions above: prefix bytes, then image data.
        if (prefixFlag) o.Bytes(prefix, prefixLength);
        if (tailFlag) o.Bytes(data, dataLength);
    });
}
__attribute__((visibility("default"))) int32_t RX_DrawFont(RxHandle) {
    return 0;
}
__attribute__((visibility("default"))) int32_t RX_SetLogFont(RxHandle) {
    return 0;
}
__attribute__((visibility("default"))) int32_t RX_DrawCodeFont(RxHandle) {
    return 0;
}
__attribute__((visibility("default"))) int32_t RX_DrawDataFont(RxHandle h, float x, float y,
                                                               uint32_t value,
                                                               const uint8_t* block) {
    if (!block) return -1;
    const uint32_t length = RecordLength(block);
    return Emit(h, [&](Out& o, Job&) {
        Put put{o.s.Extend(14 + size_t{length})};
        put.Code("DE");
        put.F32(x);
        put.F32(y);
        put.U32(value);
        put.Bytes(block, length);
    });
}
// Writes nothing yet; it only notes the value. RX_SetRasterSmoothingMode turns it into the job
// start, so it has to come next, before the header or a page start clears the flag.
__attribute__((visibility("default"))) int32_t RX_StartJob(RxHandle h, int32_t value) {
    Job* job = Find(h);
    if (!job) return -1;
    job->startHeld = true;
    job->startValue = value;
    return 0;
}
__attribute__((visibility("default"))) int32_t RX_SetRasterSmoothingMode(RxHandle h, int32_t a,
                                                                         int32_t b) {
    Job* job = Find(h);
    if (!job) return -1;
    // With no start held, the call succeeds and writes nothing.
    if (!job->startHeld) return 0;
    // The job start waits for the job header, which the device reads first.
    Out out{job->start};
    out.Code("EA");
    // The low two bits of the value land at the top of the byte: 1 gives 0x40, 2 gives 0x80 and 3
    // gives 0xC0. Higher bits are cut off.
    out.U8(static_cast<uint8_t>(job->startValue << 6));
    out.U16(static_cast<uint16_t>(a));
    out.U16(static_cast<uint16_t>(b));
    return 0;
}
__attribute__((visibility("default"))) int32_t RX_SendJobHeader(RxHandle h, const void* record) {
    Job* job = Find(h);
    if (!job || !record) return -1;
    // Skips the record's two length words, so only the n bytes behind them are sent. They go in
    // ahead of the held start, which ReleaseStart adds next.
    job->pending.Append(static_cast<const char*>(record) + 8, RecordLength(record));
    ReleaseStart(*job);
    return 0;
}
__attribute__((visibility("default"))) int32_t RX_SendJobTrailer(RxHandle h, const void* record) {
    Job* job = Find(h);
    if (!job || !record) return -1;
    // Replaces a trailer given earlier, so only the last one is sent. It is copied, so the
    // caller's record is not needed after this call.
    job->trailer.Assign(static_cast<const char*>(record) + 8, RecordLength(record));
    return 0;
}
// Queues any start still held, then the job end, then the trailer, and flushes whatever the size,
// so its result covers the last write too. The handle stays open until it is finalized.
__attribute__((visibility("default"))) int32_t RX_EndJob(RxHandle h) {
    Job* job = Find(h);
    if (!job) return -1;
    ReleaseStart(*job);
    Out out{job->pending};
    out.Code("EB");
    job->pending.Append(job->trailer);
    // Emptied so that RX_Finalize, which also sends the trailer, finds nothing left.
    job->trailer.clear();
    Flush(*job);
    return job->failed ? -1 : 0;
}
__attribute__((visibility("default"))) int32_t RX_StartPage(RxHandle h, const void* blockB,
                                                            const void* output,
                                                            const void* blockA) {
    Job* job = Find(h);
    if (!job || !blockA || !output || !blockB) return -1;
    ReleaseStart(*job);
    // One request for the whole command: 2 + 48 + 540 + 20 = 610 bytes. The blocks go out as A,
    // output record, B, the reverse of the argument order, and are copied raw in the host's byte
    // order.
    Put put{job->pending.Extend(2 + kPageBlockABytes + kOutputRecordBytes + kPageBlockBBytes)};
    put.Code("Ec");
    put.Bytes(blockA, kPageBlockABytes);
    put.Bytes(output, kOutputRecordBytes);
    put.Bytes(blockB, kPageBlockBBytes);
    // Whatever the driver writes into the page itself (a cover sheet: straight
    // to the same handle, unseen here) follows the page start. The spooler
    // gathers small writes, so this costs no system call a page.
    Flush(*job);
    return job->failed ? -1 : 0;
}
__attribute__((visibility("default"))) int32_t RX_SetColorParameter(RxHandle, const void*) {
    return 0;
}
// Only queues the command. It goes out with a later flush, at the latest when the next page starts
// or the job ends.
__attribute__((visibility("default"))) int32_t RX_EndPage(RxHandle h, int32_t) {
    return Simple(h, "ED");
}
__attribute__((visibility("default"))) int32_t RX_ShowPage(RxHandle h) {
    return Simple(h, "FB");
}
__attribute__((visibility("default"))) int32_t RX_SetPatternResolution(RxHandle h, int32_t value) {
    return Emit(h, [&](Out& o, Job&) {
        o.Code("FA");
        o.U8(1);
        o.U16(static_cast<uint16_t>(value));
    });
}

}  // extern "C"
