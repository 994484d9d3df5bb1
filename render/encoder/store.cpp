// The store of recorded pages: store file, record tables, stream cursor,
// the encoder's page store and replay operations, and the stream reader.
#include "render/encoder/store.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/fileapi.h"
#include "platform/kernel/filemapping.h"
#include "render/encoder/encoder.h"
#include "render/encoder/encoder_seams.h"
#include "render/encoder/file_output.h"
#include "render/host/render_pdev.h"

namespace {

constexpr UINT kDiskFullCaption = 4123;
constexpr UINT kDiskFullFormat = 4124;

// A handle alone is not enough: `open` goes to 0 when a write is given up, and the store then
// refuses further use although the handle is still there to be closed.
bool Usable(const STORE_FILE* f) {
    return f && f->file != INVALID_HANDLE_VALUE && f->file && f->open;
}

// Passing the high half makes the low half count as unsigned; without it a position from
// 0x80000000 on would be taken as a negative move.
bool SeekTo(HANDLE file, uint32_t position) {
    LONG high = 0;
    const DWORD at = SetFilePointer(file, static_cast<LONG>(position), &high, FILE_BEGIN);
    return at == position && high == 0;
}

// Moves the file's pointer to the object's position when it stands elsewhere.
bool SyncFilePointer(STORE_FILE* f) {
    if (f->filePosition == f->position) return true;
    if (!SeekTo(f->file, f->position)) {
        f->filePosition = kUnknownFilePosition;
        return false;
    }
    f->filePosition = f->position;
    return true;
}

// Reads `count` bytes at `at` from the file itself, in one call that names
// the place (no seek); false when the read fails. Where the file's own
// pointer stands afterwards is not known: the next write places it again.
bool ReadFileAt(STORE_FILE* f, uint32_t at, void* bytes, uint32_t count, DWORD* read) {
    *read = 0;
    // On a handle opened for ordinary, waiting reads the structure just names the offset, and the
    // system still moves the file's pointer.
    OVERLAPPED place{};
    place.Offset = at;
    // Set before the read, so it also holds when the read fails.
    f->filePosition = kUnknownFilePosition;
    return ReadFile(f->file, bytes, count, read, &place) != 0;
}

// Forgetting a block means setting its length to 0. The buffers stay for the next load unless
// `release` asks for their memory back.
void DropBlocks(STORE_READ_BLOCKS& b, bool release) {
    for (uint32_t i = 0; i < kStoreReadBlockCount; ++i) b.length[i] = 0;
    if (release)
        for (auto& bytes : b.bytes) bytes.reset();
}

// Forgets the blocks holding any byte of [at, at + count).
void DropBlocksTouching(STORE_READ_BLOCKS& b, uint32_t at, uint32_t count) {
    // Kept in 64 bits because at + count may pass the 32-bit range. The ranges are half open: a
    // block that ends exactly at `at` stays.
    const uint64_t end = static_cast<uint64_t>(at) + count;
    for (uint32_t i = 0; i < kStoreReadBlockCount; ++i)
        if (b.length[i] && b.start[i] < end && at < static_cast<uint64_t>(b.start[i]) + b.length[i])
            b.length[i] = 0;
}

// The slot whose block holds the byte at `at`, or -1.
int FindBlock(const STORE_READ_BLOCKS& b, uint32_t at) {
    for (uint32_t i = 0; i < kStoreReadBlockCount; ++i)
        // A position below the start wraps around to a large distance.
        if (b.length[i] && at - b.start[i] < b.length[i]) return static_cast<int>(i);
    return -1;
}

// Reads the block holding `at` (up to the logical end) into a slot: the one
// that held the same block before, else an empty one, else the one unused
// longest. The slot, or -1 when the read fails.
int LoadBlock(STORE_FILE* f, uint32_t at) {
    STORE_READ_BLOCKS& b = f->blocks;
    const uint32_t start = at - at % kStoreReadBlockBytes;
    // Once the chosen slot is empty no other replaces it, but the loop goes on looking for the
    // same block. That block can be held and still miss `at` when it was loaded short and the file
    // has grown since.
    uint32_t slot = 0;
    bool same = false;
    for (uint32_t i = 0; i < kStoreReadBlockCount && !same; ++i) {
        if (b.length[i] && b.start[i] == start) {
            slot = i;
            same = true;
        } else if (b.length[slot] && (!b.length[i] || b.used[i] < b.used[slot])) {
            slot = i;
        }
    }
    // Emptied before its buffer is overwritten, so that a failed read leaves no slot claiming
    // bytes it does not hold.
    b.length[slot] = 0;
    // The last block is cut at the logical end; `at` must lie below that end, or the subtraction
    // wraps.
    const uint32_t count = std::min(kStoreReadBlockBytes, f->size - start);
    DWORD read = 0;
    if (!b.bytes[slot]) b.bytes[slot].reset(new uint8_t[kStoreReadBlockBytes]);
    uint8_t* into = b.bytes[slot].get();
    if (!ReadFileAt(f, start, into, count, &read)) return -1;
    // Counts what went through the blocks; ViewAt uses the sum to decide when mapping the file
    // pays.
    f->view.blockBytes += read;
    b.start[slot] = start;
    b.length[slot] = read;
    return static_cast<int>(slot);
}

// Takes down the window before its mapping and zeroes the covered size, which makes the next
// MapWindow create a mapping. The flags and the byte count stay, so a refusal outlasts this call.
void ReleaseView(STORE_VIEW& v) {
    if (v.base) UnmapViewOfFile(v.base);
    if (v.mapping) CloseHandle(v.mapping);
    v.base = nullptr;
    v.mapping = nullptr;
    v.mapped = v.start = v.length = 0;
}

// Maps the window holding `at` (below the logical end), mapping the file
// again first when `at` lies past what its mapping covers. False when the
// file cannot be mapped: the view is refused, the blocks read from then on.
bool MapWindow(STORE_FILE* f, uint32_t at) {
    STORE_VIEW& v = f->view;
    // One window exists at a time: pointers into the old one end here.
    if (v.base) UnmapViewOfFile(v.base);
    v.base = nullptr;
    v.length = 0;
    // A mapping covers the size the file had when it was made, so pages written since then need a
    // new one.
    if (at >= v.mapped) {
        if (v.mapping) CloseHandle(v.mapping);
        // The logical size: the file holds at least that much.
        v.mapping = CreateFileMappingW(f->file, nullptr, PAGE_READONLY, 0, f->size, nullptr);
        v.mapped = v.mapping ? f->size : 0;
    }
    // Windows accepts view offsets only at multiples of its allocation granularity, so the step
    // has to be such a multiple.
    const uint32_t start = at - at % kStoreViewStep;
    // The window runs past its step by the spill, so a read that starts near the end of the step
    // need not change windows at once. If the mapping failed, this length is meaningless, but no
    // view is then asked for.
    const uint32_t length = std::min(kStoreViewStep + kStoreViewSpill, v.mapped - start);
    const void* base =
        v.mapping ? MapViewOfFile(v.mapping, FILE_MAP_READ, 0, start, length) : nullptr;
    if (!base) {
        // After one failure the store stays with the blocks until it is created again or closed.
        ReleaseView(v);
        v.refused = true;
        return false;
    }
    v.base = static_cast<const uint8_t*>(base);
    v.start = start;
    v.length = length;
    return true;
}

// The bytes from `at` (below the logical end) in the view, with how many
// follow there up to the window's end (the callers keep to the logical end),
// or null where the blocks serve reads.
const uint8_t* ViewAt(STORE_FILE* f, uint32_t at, uint32_t* count) {
    // The mapping waits until the blocks have delivered the file's size `passes` times: for a
    // store of 1000000 bytes and two passes, after 2000000 bytes. A store below `smallest` is not
    // mapped.
    STORE_VIEW& v = f->view;
    if (!v.wanted || v.refused) return nullptr;
    // Made at a read the held blocks do not serve: the start of a new pass,
    // not the tail of the last one.
    if (!v.base && (f->size < v.smallest || v.blockBytes < uint64_t{v.passes} * f->size ||
                    FindBlock(f->blocks, at) >= 0))
        return nullptr;
    // A position before the window wraps to a large distance, so this one comparison catches both
    // sides.
    if ((!v.base || at - v.start >= v.length) && !MapWindow(f, at)) return nullptr;
    *count = v.length - (at - v.start);
    return v.base + (at - v.start);
}

// Loads the texts anew for each question, puts in the drive letter of the store's path and hands
// back the answer, which the writer compares with the retry answer.
int AskDiskFull(const STORE_FILE* f) {
    std::u16string caption = LoadResourceText(f->resourceModule, kDiskFullCaption);
    std::u16string format = LoadResourceText(f->resourceModule, kDiskFullFormat);
    return AskWriteFailure(FormatDiskFullText(format, DriveLetterOf(f->name)), caption);
}

}  // namespace

// ---- store file ----

void InitStoreFile(STORE_FILE* file, int cleanup, HMODULE resourceModule) {
    if (!file) return;
    // Nothing here closes a handle or deletes a file; a store in use has to go through
    // CloseStoreFile, which ends with this call.
    if (cleanup && file->core) file->core->CleanupStaleTempFiles();
    file->file = INVALID_HANDLE_VALUE;
    file->resourceModule = resourceModule;
    file->name.clear();
    file->size = 0;
    file->position = 0;
    file->open = 0;
    file->filePosition = kUnknownFilePosition;
    DropBlocks(file->blocks, true);
    // The view is taken down before the fields are reset, as the reset would lose the mapping's
    // handle.
    ReleaseView(file->view);
    file->view = STORE_VIEW{};
}

int CreateStoreFile(STORE_FILE* f) {
    if (!f || !f->core) return -1;
    // A name without a handle counts as well, so an old file is deleted before its name is
    // overwritten.
    if ((f->file != INVALID_HANDLE_VALUE && f->file) || !f->name.empty()) CloseStoreFile(f);
    // Made and held in one step: another process's sweep of left-over store
    // files never finds it empty and unheld.
    std::u16string name;
    HANDLE h = f->core->CreateTempFile(name, u"QZP");
    if (h == INVALID_HANDLE_VALUE || !h) {
        f->name.clear();
        return -1;
    }
    f->file = h;
    f->name = name;
    f->core->RegisterTempFileRecord(name);
    f->size = 0;
    f->position = 0;
    f->filePosition = 0;
    DropBlocks(f->blocks, false);
    ReleaseView(f->view);
    // The new store starts without the wish for a view: ReadStoreFileInPlace has to be called
    // after this function, not before it.
    f->view = STORE_VIEW{};
    f->open = 1;
    return 0;
}

void ReadStoreFileInPlace(STORE_FILE* f) {
    if (f) f->view.wanted = true;
}

int CloseStoreFile(STORE_FILE* f) {
    if (!f) return -1;
    bool ok = true;
    // The order matters: Windows does not delete a file while a view of it is mapped, so the view
    // goes first, then the handle, then the file.
    ReleaseView(f->view);
    if (f->file != INVALID_HANDLE_VALUE && f->file) ok = CloseHandle(f->file) && ok;
    if (!f->name.empty()) {
        // The record goes only with its file: a file that could not be
        // deleted keeps it, so that a later job's sweep still finds it.
        if (DeleteFileW(reinterpret_cast<LPCWSTR>(f->name.c_str()))) {
            if (f->core) f->core->UnregisterTempFileRecord(f->name);
        } else {
            ok = false;
        }
    }
    // The fields are reset whatever failed before; the result alone tells the caller.
    InitStoreFile(f, 0, f->resourceModule);
    return ok ? 0 : -1;
}

int IsStoreFileOpen(const STORE_FILE* f) {
    // The answer is 1 or -1, both true as a condition, so callers have to compare it with 1.
    return Usable(f) ? 1 : -1;
}

int64_t WriteStoreFile(STORE_FILE* f, const void* bytes, uint32_t count) {
    if (!Usable(f) || (!bytes && count)) return -1;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Overwritten bytes must not be served from an old block. This matters when a control entry's
    // link is filled in later, in the middle of data already read.
    DropBlocksTouching(f->blocks, f->position, count);
    if (!SyncFilePointer(f)) return -1;
    uint32_t done = 0;
    int retries = 0;
    for (;;) {
        DWORD written = 0;
        // A write may stop part way. Of 100 bytes with 60 written before the disk filled, a retry
        // continues with the remaining 40, because `done` and the position have moved on.
        const bool ok = WriteFileOnce(f->file, p + done, count - done, &written);
        done += written;
        f->position += written;
        f->filePosition = f->position;
        f->size = std::max(f->size, f->position);
        if (ok) return done;
        // Each failure up to the limit asks the user; the one after it gives up without asking.
        if (retries++ >= kMaxWriteRetries || AskDiskFull(f) != kAnswerRetry) {
            // From here on the store counts as closed, though its handle and file remain until
            // CloseStoreFile.
            f->open = 0;
            f->filePosition = kUnknownFilePosition;
            return -1;
        }
        f->filePosition = kUnknownFilePosition;
        if (!SyncFilePointer(f)) return -1;
    }
}

int64_t ReadStoreFile(STORE_FILE* f, void* bytes, uint32_t count) {
    if (!Usable(f) || (!bytes && count)) return -1;
    // A read past the logical end is refused as a whole, not shortened; the sum is made in 64 bits
    // so that it cannot wrap.
    if (static_cast<uint64_t>(f->position) + count > f->size) return -1;
    if (count == 0) return 0;
    auto* out = static_cast<uint8_t*>(bytes);
    // The position is moved once, after the loop, so a failed read leaves it where it was.
    const uint32_t from = f->position;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = from + done;
        const uint32_t left = count - done;
        uint32_t there = 0;
        if (const uint8_t* in = ViewAt(f, at, &there)) {
            const uint32_t n = std::min(left, there);
            std::memcpy(out + done, in, n);
            done += n;
            continue;
        }
        int slot = FindBlock(f->blocks, at);
        if (slot < 0 && left >= kStoreReadBlockBytes) {
            // A block or more: straight into the caller's buffer.
            DWORD read = 0;
            // Takes the whole rest in one call and leaves the held blocks alone. The result may be
            // short when the file is.
            if (!ReadFileAt(f, at, out + done, left, &read)) return -1;
            f->view.blockBytes += read;
            done += read;
            break;
        }
        if (slot < 0 && (slot = LoadBlock(f, at)) < 0) return -1;
        const STORE_READ_BLOCKS& b = f->blocks;
        const uint32_t offset = at - b.start[slot];
        const uint32_t n = std::min(left, b.length[slot] - offset);
        if (n == 0) break;  // the file holds less than its logical size
        std::memcpy(out + done, b.bytes[slot].get() + offset, n);
        // A running count serves as the time of last use; LoadBlock gives up the slot with the
        // lowest one.
        f->blocks.used[slot] = ++f->blocks.clock;
        done += n;
    }
    f->position = from + done;
    return done;
}

// Lends bytes where they lie and copies nothing. A result smaller than `count` is normal, since
// the bytes stop at the window's or block's end. The pointer is good only until another read
// changes the window or reuses the block, or the store is closed.
int64_t ViewStoreFile(STORE_FILE* f, uint32_t count, const uint8_t** view) {
    if (!Usable(f) || !view) return -1;
    const uint32_t at = f->position;
    if (at > f->size) return -1;
    // Unlike ReadStoreFile this shortens a request at the logical end; 0 means the end is reached.
    count = std::min(count, f->size - at);
    if (count == 0) return 0;
    uint32_t there = 0;
    if (const uint8_t* in = ViewAt(f, at, &there)) {
        *view = in;
        f->position = at + std::min(count, there);
        return std::min(count, there);
    }
    int slot = FindBlock(f->blocks, at);
    if (slot < 0 && (slot = LoadBlock(f, at)) < 0) return -1;
    STORE_READ_BLOCKS& b = f->blocks;
    const uint32_t offset = at - b.start[slot];
    const uint32_t n = std::min(count, b.length[slot] - offset);
    b.used[slot] = ++b.clock;
    *view = b.bytes[slot].get() + offset;
    f->position = at + n;
    return n;
}

// Moves the logical position and leaves the file alone; the next write places the file's pointer.
// The end itself is allowed, since appending starts there.
int64_t SeekStoreFile(STORE_FILE* f, uint32_t position) {
    if (!Usable(f) || position > f->size) return -1;
    f->position = position;
    return position;
}

// Goes to the end of the file on disk, which may lie beyond the logical size after a truncation,
// and raises the size to it. The code that appends pages seeks to GetStoreFileSize instead.
int64_t SeekStoreFileEnd(STORE_FILE* f) {
    if (!Usable(f)) return -1;
    LONG high = 0;
    const DWORD at = SetFilePointer(f->file, 0, &high, FILE_END);
    if (at == INVALID_SET_FILE_POINTER || high != 0) {
        f->filePosition = kUnknownFilePosition;
        return -1;
    }
    f->filePosition = at;
    f->position = at;
    f->size = std::max(f->size, at);
    return at;
}

int64_t GetStoreFileSize(const STORE_FILE* f) {
    if (!Usable(f)) return -1;
    return f->size;
}

int TruncateStoreFile(STORE_FILE* f, uint32_t size) {
    if (!Usable(f) || size > f->size) return -1;
    // The file keeps its length; the bytes past the new size just stop counting and the next
    // append overwrites them. Held blocks may still cover them, which is harmless because reads
    // stop at the size and a write drops the blocks it touches.
    f->size = size;
    if (f->position > size) f->position = size;
    return SeekStoreFile(f, f->position) < 0 ? -1 : 0;
}

// ---- record tables ----

void InitRecordTable(RECORD_TABLE* t) {
    if (!t) return;
    t->capacity = t->recordSize = t->growth = 0;
    // Clearing alone would keep the memory; shrinking asks for it back.
    t->records.clear();
    t->records.shrink_to_fit();
}

int CreateRecordTable(RECORD_TABLE* t, uint16_t recordSize, uint16_t capacity) {
    if (!t || recordSize == 0 || capacity == 0) return -1;
    t->records.assign(static_cast<size_t>(recordSize) * capacity, 0);
    t->recordSize = recordSize;
    t->capacity = capacity;
    // The table grows by its first capacity each time, which is why a capacity of 0 is refused
    // above.
    t->growth = capacity;
    return 0;
}

int GrowRecordTable(RECORD_TABLE* t) {
    if (!t || t->recordSize == 0) return -1;
    const uint32_t capacity = static_cast<uint32_t>(t->capacity) + t->growth;
    // Capacities are kept in 16 bits: a table growing in steps of 100 reaches 65500, and the next
    // step fails and leaves the table as it was.
    if (capacity > 0xFFFF) return -1;
    t->records.resize(static_cast<size_t>(capacity) * t->recordSize, 0);
    t->capacity = static_cast<uint16_t>(capacity);
    return 0;
}

int GetRecordTableCapacity(const RECORD_TABLE* t) {
    return t ? t->capacity : 0;
}

int GetRecordSize(const RECORD_TABLE* t) {
    return t ? t->recordSize : 0;
}

// Copies recordSize bytes blindly, so `record` must point to at least that many.
int PutRecord(RECORD_TABLE* t, uint32_t index, const void* record) {
    if (!t || !record || index >= t->capacity) return -1;
    std::memcpy(t->records.data() + static_cast<size_t>(index) * t->recordSize, record,
                t->recordSize);
    return 0;
}

int GetRecord(const RECORD_TABLE* t, uint32_t index, void* record) {
    if (!t || !record || index >= t->capacity) return -1;
    std::memcpy(record, t->records.data() + static_cast<size_t>(index) * t->recordSize,
                t->recordSize);
    return 0;
}

int ClearRecord(RECORD_TABLE* t, uint32_t index) {
    if (!t || index >= t->capacity) return -1;
    std::memset(t->records.data() + static_cast<size_t>(index) * t->recordSize, 0, t->recordSize);
    return 0;
}

void FreeRecordTable(RECORD_TABLE* t) {
    InitRecordTable(t);
}

// ---- stream cursor ----

void InitStoreCursor(STORE_CURSOR* c) {
    if (c) *c = STORE_CURSOR{};
}

int CursorBeginWrite(STORE_CURSOR* c, STORE_FILE* f) {
    // A cursor is idle (0), reading (1) or writing (2). Both ways of starting demand an idle
    // cursor, so one page at a time is written or replayed.
    if (!c || c->state != 0) return -1;
    c->firstControl = -1;
    c->lastControl = -1;
    c->state = 2;
    const int64_t size = GetStoreFileSize(f);
    c->end = size < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    return 0;
}

int CursorWriteControl(STORE_CURSOR* c, STORE_FILE* f, uint16_t code, uint16_t length,
                       const void* data) {
    if (!c || c->state != 2 || (!data && length)) return -1;
    const int64_t size = GetStoreFileSize(f);
    if (size < 0) return -1;
    const uint32_t p = static_cast<uint32_t>(size);
    const int64_t previous = c->lastControl;
    // Link the previous entry to this one.
    if (previous >= 0) {
        // The link is a distance between entry starts. An entry at 1000 with 12 bytes of data and
        // 80 bytes of commands after it is followed by one at 1100, so 100 is stored.
        const uint32_t distance = p - static_cast<uint32_t>(previous);
        uint8_t le[4] = {static_cast<uint8_t>(distance), static_cast<uint8_t>(distance >> 8),
                         static_cast<uint8_t>(distance >> 16),
                         static_cast<uint8_t>(distance >> 24)};
        // The link sits four bytes into the head, after code and length.
        if (SeekStoreFile(f, static_cast<uint32_t>(previous) + 4) < 0 ||
            WriteStoreFile(f, le, 4) != 4)
            return -1;
    }
    // The new entry's own link is 0, which marks the last one until another entry follows.
    uint8_t head[8] = {static_cast<uint8_t>(code),
                       static_cast<uint8_t>(code >> 8),
                       static_cast<uint8_t>(length),
                       static_cast<uint8_t>(length >> 8),
                       0,
                       0,
                       0,
                       0};
    // The size is compared as well, which proves that the entry lies at the very end of the store,
    // with nothing behind it.
    bool ok = SeekStoreFile(f, p) >= 0 && WriteStoreFile(f, head, 8) == 8 &&
              (length == 0 || WriteStoreFile(f, data, length) == length) &&
              GetStoreFileSize(f) == static_cast<int64_t>(p) + 8 + length;
    if (!ok) {
        // Take the entry out again so the page ends with its last whole entry.
        if (IsStoreFileOpen(f) == 1) {
            // The previous entry already points to the one being removed, so its link goes back to
            // 0 too; a reader would otherwise follow it past the page.
            TruncateStoreFile(f, p);
            if (previous >= 0) {
                const uint8_t zero[4] = {};
                if (SeekStoreFile(f, static_cast<uint32_t>(previous) + 4) >= 0)
                    WriteStoreFile(f, zero, 4);
            }
        }
        return -1;
    }
    // The cursor learns of the entry only once it is whole, so a later entry is never linked from
    // a broken one.
    if (c->firstControl < 0) c->firstControl = p;
    c->lastControl = p;
    return 0;
}

// Returns where the page's first control entry lies, or -1 when there is none; the caller stores
// that in the page index.
int64_t CursorEndWrite(STORE_CURSOR* c, STORE_FILE* f) {
    if (!c || c->state != 2) return -1;
    const int64_t first = c->firstControl;
    const int64_t size = GetStoreFileSize(f);
    c->end = size < 0 ? 0 : static_cast<uint32_t>(size);
    c->state = 0;
    return first;
}

int CursorBeginRead(STORE_CURSOR* c, const PAGE_INDEX_RECORD& page) {
    if (!c || c->state != 0 || page.start > page.end) return -1;
    c->state = 1;
    c->position = page.start;
    c->end = page.end;
    c->firstControl = page.firstControl == kNoControlEntry ? -1 : page.firstControl;
    // The first run of commands ends where the first control entry begins. For a page from 500 to
    // 900 with its first entry at 620, commands are read from 500 to 619.
    c->limit = page.firstControl == kNoControlEntry ? page.end : page.firstControl;
    if (c->limit > c->end || c->limit < c->position) c->limit = c->end;
    return 0;
}

namespace {

// The cursor's checks and advance around one read of the command run up to the
// next control entry: `read(n)` reads or views up to n bytes at the position.
template <typename Read>
int64_t CursorTakeCommands(STORE_CURSOR* c, STORE_FILE* f, uint32_t count, Read read) {
    if (!c || c->state != 1 || c->position > c->end || c->position > c->limit) return -1;
    // Reading stops at the next control entry. A result of 0 tells the caller to go on with
    // CursorReadControl.
    const uint32_t n = std::min(count, c->limit - c->position);
    if (n == 0) return 0;
    // Other operations move the store's position too, so the cursor keeps its own and sets it
    // before each read.
    if (SeekStoreFile(f, c->position) < 0) return -1;
    const int64_t got = read(n);
    if (got < 0) return -1;
    c->position += static_cast<uint32_t>(got);
    return got;
}

}  // namespace

int64_t CursorReadCommands(STORE_CURSOR* c, STORE_FILE* f, void* buffer, uint32_t count) {
    return CursorTakeCommands(c, f, count, [&](uint32_t n) { return ReadStoreFile(f, buffer, n); });
}

// May return less than the run still holds, as ViewStoreFile does, and its pointer is just as
// short-lived.
int64_t CursorViewCommands(STORE_CURSOR* c, STORE_FILE* f, uint32_t count, const uint8_t** view) {
    return CursorTakeCommands(c, f, count, [&](uint32_t n) { return ViewStoreFile(f, n, view); });
}

// Works only when the commands before the entry are used up exactly. A reader that has fetched
// ahead must first give its unread bytes back.
int CursorReadControl(STORE_CURSOR* c, STORE_FILE* f, STORE_CONTROL_HEAD* head) {
    if (!c || c->state != 1 || c->position > c->end || c->position != c->limit) return -1;
    if (c->position >= c->end) return kStorePageEnd;
    if (c->end - c->position < 8) return -1;
    uint8_t raw[8];
    if (SeekStoreFile(f, c->position) < 0 || ReadStoreFile(f, raw, 8) != 8) return -1;
    STORE_CONTROL_HEAD h;
    h.code = static_cast<uint16_t>(raw[0] | raw[1] << 8);
    h.length = static_cast<uint16_t>(raw[2] | raw[3] << 8);
    h.next = static_cast<uint32_t>(raw[4]) | static_cast<uint32_t>(raw[5]) << 8 |
             static_cast<uint32_t>(raw[6]) << 16 | static_cast<uint32_t>(raw[7]) << 24;
    const uint32_t at = c->position;
    // A link must lead forward past this entry and stay inside the page.
    if (h.next != 0 && (h.next < 8u + h.length || h.next > c->end - at)) return -1;
    if (8u + h.length > c->end - at) return -1;
    // The position now stands at the entry's data, and the new run covers that data and the
    // commands behind it. For an entry at 1000 with 12 data bytes and a link of 100, the run is
    // 1008 to 1099, so the caller takes the first 12 bytes as data.
    c->position = at + 8;
    c->limit = h.next == 0 ? c->end : at + h.next;
    if (head) *head = h;
    return 0;
}

int64_t CursorReadAt(STORE_CURSOR* c, STORE_FILE* f, void* buffer, uint32_t count) {
    if (!c || c->state != 1) return -1;
    if (count == 0) return 0;
    // Bounded by the page's end, not by the run. The read is all or nothing: the position moves
    // only when every byte arrived.
    if (static_cast<uint64_t>(c->position) + count > c->end) return -1;
    if (SeekStoreFile(f, c->position) < 0) return -1;
    const int64_t got = ReadStoreFile(f, buffer, count);
    if (got != count) return -1;
    c->position += count;
    return got;
}

int CursorEndRead(STORE_CURSOR* c) {
    if (!c || c->state != 1) return -1;
    c->state = 0;
    return 0;
}

// ---- encoder operations ----

int BeginStoreSession(PDL_ENCODER* e, uint16_t firstPage, uint16_t recordSize, uint16_t capacity) {
    if (!e) return -1;
    e->firstStoredPage = firstPage;
    e->storedPageCount = 0;
    // Both tables have the same capacity, since a page uses the same slot in each; if either or
    // the file cannot be made, both are freed.
    if (CreateRecordTable(&e->pageRecords, recordSize, capacity) < 0 ||
        CreateRecordTable(&e->pageIndex, sizeof(PAGE_INDEX_RECORD), capacity) < 0) {
        FreeRecordTable(&e->pageRecords);
        FreeRecordTable(&e->pageIndex);
        return -1;
    }
    InitStoreCursor(&e->cursor);
    if (CreateStoreFile(&e->store) < 0) {
        FreeRecordTable(&e->pageRecords);
        FreeRecordTable(&e->pageIndex);
        return -1;
    }
    // Pages are written once and read back for every copy and sheet.
    ReadStoreFileInPlace(&e->store);
    return 0;
}

int IsStoreOpen(const PDL_ENCODER* e) {
    // Answers 1 or 0, so unlike IsStoreFileOpen it can be used as a condition.
    return e && IsStoreFileOpen(&e->store) == 1 ? 1 : 0;
}

namespace {

// The lower bound is tested first because the subtraction would wrap below it. With first page 5
// and extent 3, pages 5 to 7 are inside.
bool InWindow(const PDL_ENCODER* e, uint32_t page, uint32_t extent) {
    return page >= e->firstStoredPage && page - e->firstStoredPage < extent;
}

}  // namespace

// The table's capacity is the bound, not the number of stored pages, so the page being written can
// get its record. BeginPageStore clears the slot, so a record put before it is lost.
int PutStoreRecord(PDL_ENCODER* e, uint32_t page, uint16_t recordSize, const void* record) {
    if (!e || !InWindow(e, page, e->pageRecords.capacity) ||
        recordSize != e->pageRecords.recordSize)
        return -1;
    return PutRecord(&e->pageRecords, page - e->firstStoredPage, record);
}

int GetStoreRecord(PDL_ENCODER* e, uint32_t page, uint16_t recordSize, void* record) {
    if (!e || !InWindow(e, page, e->pageRecords.capacity) ||
        recordSize != e->pageRecords.recordSize)
        return -1;
    return GetRecord(&e->pageRecords, page - e->firstStoredPage, record);
}

int BeginPageStore(PDL_ENCODER* e, uint32_t page) {
    if (!e || !IsStoreOpen(e) || e->cursor.state != 0) return -1;
    // Pages are stored in order without gaps: with first page 5 and two stored, only page 7 is
    // accepted.
    if (page != static_cast<uint32_t>(e->firstStoredPage) + e->storedPageCount) return -1;
    // Empties the output buffer while the old mode still holds, so that earlier output does not
    // end up in this page.
    if (FlushEncoderOutput(e) < 0) return -1;
    const uint32_t slot = page - e->firstStoredPage;
    while (slot >= e->pageIndex.capacity || slot >= e->pageRecords.capacity) {
        if (GrowRecordTable(&e->pageIndex) < 0 || GrowRecordTable(&e->pageRecords) < 0) return -1;
    }
    ClearRecord(&e->pageRecords, slot);
    const uint32_t size = static_cast<uint32_t>(GetStoreFileSize(&e->store));
    // An empty page for the moment; EndPageStore fills in the end and the first control entry.
    const PAGE_INDEX_RECORD index{size, size, kNoControlEntry};
    if (PutRecord(&e->pageIndex, slot, &index) < 0) return -1;
    if (CursorBeginWrite(&e->cursor, &e->store) < 0) return -1;
    e->storeFailed = false;
    e->mode = kModeStore;
    // Called after the mode has changed, here and when the page ends.
    RefreshDirectLimit(e);
    return 0;
}

int WriteStoreControl(PDL_ENCODER* e, uint16_t code, uint16_t length, const void* data) {
    if (!e || !IsStoreOpen(e) || (!data && length)) return -1;
    // Commands still in the buffer were issued before this entry and have to reach the store ahead
    // of it.
    if (FlushEncoderOutput(e) < 0) return -1;
    return CursorWriteControl(&e->cursor, &e->store, code, length, data);
}

int EndPageStore(PDL_ENCODER* e) {
    if (!e) return -1;
    // Flushed before the mode goes back, so the last buffered commands still belong to the page.
    const int flushed = FlushEncoderOutput(e);
    if (e->mode != kModeStore) return -1;
    const int64_t first = CursorEndWrite(&e->cursor, &e->store);
    const uint32_t slot = e->storedPageCount;
    PAGE_INDEX_RECORD index{};
    GetRecord(&e->pageIndex, slot, &index);
    // The logical size holds only whole writes, also after the store failed.
    index.end = std::max(index.start, e->store.size);
    index.firstControl = first < 0 ? kNoControlEntry : static_cast<uint32_t>(first);
    PutRecord(&e->pageIndex, slot, &index);
    e->mode = kModeLibrary;
    RefreshDirectLimit(e);
    // A page that failed is counted too, so the numbers of the pages after it stay in step; the
    // result reports the failure.
    ++e->storedPageCount;
    return flushed < 0 || e->storeFailed || !IsStoreOpen(e) ? -1 : 0;
}

int AppendPageBytes(PDL_ENCODER* e, uint32_t count, const void* bytes) {
    if (!e || (!bytes && count)) return -1;
    if (count == 0) return 0;
    const int64_t size = GetStoreFileSize(&e->store);
    // Goes to the logical end each time, since filling in a link or reading may have left the
    // position elsewhere.
    if (size < 0 || SeekStoreFile(&e->store, static_cast<uint32_t>(size)) < 0) return -1;
    // After a write was given up the store is closed and TruncateStoreFile refuses it, so the size
    // is then put back by hand. EndPageStore takes the page's end from that size.
    if (WriteStoreFile(&e->store, bytes, count) != count) {
        // Keep whole commands only: bytes of a failed write are not part of the page.
        if (IsStoreFileOpen(&e->store) == 1)
            TruncateStoreFile(&e->store, static_cast<uint32_t>(size));
        else
            e->store.size = static_cast<uint32_t>(size);
        return -1;
    }
    return 0;
}

int GetPageIndex(const PDL_ENCODER* e, uint32_t page, PAGE_INDEX_RECORD* out) {
    // The bound is the count of finished pages, so a page still being written cannot be looked up.
    if (!e || !out || !InWindow(e, page, e->storedPageCount)) return -1;
    return GetRecord(&e->pageIndex, page - e->firstStoredPage, out);
}

// Uses the same cursor as storing does, so it fails while a page is being written or another
// replay is open.
int BeginPageReplay(PDL_ENCODER* e, uint32_t page) {
    PAGE_INDEX_RECORD index{};
    if (GetPageIndex(e, page, &index) < 0) return -1;
    return CursorBeginRead(&e->cursor, index);
}

int64_t ReadPageBytes(PDL_ENCODER* e, uint32_t count, void* buffer) {
    if (!e || (!buffer && count)) return -1;
    if (count == 0) return 0;
    return CursorReadCommands(&e->cursor, &e->store, buffer, count);
}

int64_t ViewPageBytes(PDL_ENCODER* e, uint32_t count, const uint8_t** view) {
    if (!e || !view) return -1;
    if (count == 0) return 0;
    return CursorViewCommands(&e->cursor, &e->store, count, view);
}

int ReadControlEntry(PDL_ENCODER* e, STORE_CONTROL_HEAD* head) {
    if (!e) return -1;
    const int r = CursorReadControl(&e->cursor, &e->store, head);
    // The end of the page also ends the replay and frees the cursor for the next page; after an
    // error the cursor stays in its reading state.
    if (r == kStorePageEnd) CursorEndRead(&e->cursor);
    return r;
}

int64_t ReadStoreBytes(PDL_ENCODER* e, uint32_t count, void* buffer) {
    if (!e || (!buffer && count)) return -1;
    return CursorReadAt(&e->cursor, &e->store, buffer, count);
}

// ---- stream reader ----

void InitReader(STORE_READER* r, PDL_ENCODER* e, uint8_t* buffer, uint32_t size) {
    r->buffer = buffer;
    r->data = buffer;
    // Both counters at the same value mean an empty window, so the first read fetches.
    r->available = size;
    r->consumed = size;
    r->encoder = e;
    r->bufferSize = size;
    r->error = 0;
}

namespace {

// Starts the window at the reader's place with at least `need` bytes when
// the run holds them: the rest of the run in the store block that holds
// it, read where it lies, else (the run goes on into the next block) up to
// the buffer's size copied into the buffer.
int Refill(STORE_READER* r, uint32_t need) {
    STORE_CURSOR& c = r->encoder->cursor;
    // The cursor stands behind the window, so the unread bytes are given back first. With 4096
    // bytes in the window, 4090 used and the cursor at 10000, it returns to 9994.
    c.position -= r->available - r->consumed;
    r->available = r->consumed = 0;
    const uint8_t* view = nullptr;
    int64_t got = ViewPageBytes(r->encoder, 0xFFFFFFFFu, &view);
    // A value can lie across two blocks: the view offers 2 bytes where 4 are needed and the run
    // goes on. The cursor steps back and the bytes are copied, which joins them in the buffer.
    if (got > 0 && static_cast<uint64_t>(got) < need && c.position < c.limit) {
        c.position -= static_cast<uint32_t>(got);
        got = ReadPageBytes(r->encoder, r->bufferSize, r->buffer);
        view = r->buffer;
    }
    if (got <= 0) {
        r->data = r->buffer;
        // -2 says that the run is used up, -1 that the store could not be read.
        r->error = got == 0 ? -2 : -1;
        return -1;
    }
    r->data = view;
    r->available = static_cast<uint32_t>(got);
    return 0;
}

}  // namespace

int RefillReader(STORE_READER* r) {
    return Refill(r, 1);
}

// Puts the cursor back to the first unread byte, which is needed before a control entry is read or
// the cursor is used directly.
void DropReaderWindow(STORE_READER* r) {
    r->encoder->cursor.position -= r->available - r->consumed;
    r->available = r->consumed = 0;
    r->data = r->buffer;
}

// Shows bytes without using them up. A run shorter than `count` gives null and leaves `error`
// alone, so a caller can look ahead near the end; the pointer holds until the next refill.
const uint8_t* PeekReaderBytes(STORE_READER* r, uint32_t count) {
    if (r->available - r->consumed < count) {
        if (Refill(r, count) < 0 || r->available < count) return nullptr;
    }
    return r->data + r->consumed;
}

// Checks nothing: the caller must have seen at least this many bytes through PeekReaderBytes.
void SkipReaderBytes(STORE_READER* r, uint32_t count) {
    r->consumed += count;
}

namespace {

// Makes n bytes available in the window, refilling when fewer remain.
const uint8_t* Need(STORE_READER* r, uint32_t n) {
    if (r->available - r->consumed < n) {
        // A request above the buffer's size could not be joined across two blocks, so it is
        // refused outright.
        if (n > r->bufferSize || Refill(r, n) < 0) return nullptr;
        if (r->available < n) {
            r->error = -2;
            return nullptr;
        }
    }
    const uint8_t* p = r->data + r->consumed;
    r->consumed += n;
    return p;
}

}  // namespace

int ReadU8(STORE_READER* r, uint8_t* out) {
    const uint8_t* p = Need(r, 1);
    if (!p) return -1;
    *out = p[0];
    return 0;
}

// Command numbers have their high byte first, unlike the heads of control entries: the bytes 12 34
// give 0x1234.
int ReadU16(STORE_READER* r, uint16_t* out) {
    const uint8_t* p = Need(r, 2);
    if (!p) return -1;
    *out = static_cast<uint16_t>(p[0] << 8 | p[1]);
    return 0;
}

int ReadU32(STORE_READER* r, uint32_t* out) {
    const uint8_t* p = Need(r, 4);
    if (!p) return -1;
    *out = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
    return 0;
}

// Red ends up in the highest of the three bytes: FF 80 00 gives 0xFF8000.
int ReadRgb24(STORE_READER* r, uint32_t* out) {
    const uint8_t* p = Need(r, 3);
    if (!p) return -1;
    *out = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return 0;
}

int ReadGreyAsRgb(STORE_READER* r, uint32_t* out) {
    uint8_t g;
    // The multiplication below repeats the grey byte in all three colours: 0x80 becomes 0x808080.
    if (ReadU8(r, &g) < 0) return -1;
    *out = g * 0x010101u;
    return 0;
}

// Takes what the window still holds, then reads the rest straight into the caller's memory, so
// `count` may exceed the buffer. Asking for more than the run holds fails, with the bytes before
// it already used up.
int ReadBytes(STORE_READER* r, void* out, uint32_t count) {
    auto* dst = static_cast<uint8_t*>(out);
    const uint32_t buffered = std::min(count, r->available - r->consumed);
    if (buffered) std::memcpy(dst, r->data + r->consumed, buffered);
    r->consumed += buffered;
    uint32_t done = buffered;
    while (done < count) {
        const int64_t got = ReadPageBytes(r->encoder, count - done, dst + done);
        if (got <= 0) {
            r->error = got == 0 ? -2 : -1;
            r->available = r->consumed = r->bufferSize;
            return -1;
        }
        done += static_cast<uint32_t>(got);
    }
    // The direct reads moved the cursor past the window, so the window is marked empty; otherwise
    // the next refill would step back over bytes already delivered.
    if (done > buffered) r->available = r->consumed = r->bufferSize;
    return 0;
}

int ReadU16Array(STORE_READER* r, uint16_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (ReadU16(r, &out[i]) < 0) return -1;
    return 0;
}

// The first byte holds a continuation bit, a sign bit and six value bits; each further byte adds
// seven bits, highest first. C1 05 means negative, value 1, then 1 * 128 + 5, so the result is
// -133. Returns the number of bytes used.
int ReadVarInt(STORE_READER* r, int32_t* out) {
    uint8_t b;
    if (ReadU8(r, &b) < 0) return -1;
    const bool negative = b & 0x40;
    int64_t value = b & 0x3F;
    int used = 1;
    bool more = b & 0x80;
    while (more) {
        if (ReadU8(r, &b) < 0) return -1;
        ++used;
        // Values beyond 32 bits come only from damaged data; keep them bounded.
        value = ((value << 7) | (b & 0x7F)) & 0xFFFFFFFFll;
        more = b & 0x80;
    }
    *out = static_cast<int32_t>(negative ? -value : value);
    return used;
}

int ReadVarIntTriple(STORE_READER* r, int16_t out[3]) {
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        int32_t v;
        const int used = ReadVarInt(r, &v);
        if (used < 0) return -1;
        // Each value is cut to 16 bits; the result is the number of bytes the three took together.
        out[i] = static_cast<int16_t>(v);
        total += used;
    }
    return total;
}

// The cursor stands behind the window, so the unread window bytes are added to what the run holds
// after the cursor.
uint64_t ReaderRemaining(const STORE_READER* r) {
    const STORE_CURSOR& c = r->encoder->cursor;
    const uint64_t run = c.limit >= c.position ? c.limit - c.position : 0;
    return (r->available - r->consumed) + run;
}
