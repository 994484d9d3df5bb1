// The store of recorded pages: a temporary store file with its logical size
// and disk-full handling, the record tables that index stored pages, the
// stream cursor that writes control entries and reads pages back, and the
// stream reader with the operand decoders the player runs on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

struct PDL_ENCODER;
class RenderCoreServices;

// Reads of a store file go through a few blocks of the file kept in memory:
// a replayed page is read in small steps (command runs, control entries), and
// pages are read again and again (copies) or in another order (reverse,
// booklet sheets), so each block is read from the file once per pass instead
// of every step seeking and reading. Blocks start at multiples of the block
// size; a write drops every block it touches. Reads of a block or more go
// straight to the caller's buffer.
constexpr uint32_t kStoreReadBlockBytes = 32 * 1024;
constexpr uint32_t kStoreReadBlockCount = 4;

struct STORE_READ_BLOCKS {
    // Each slot's bytes, made (not cleared: a read fills them) at its first use.
    std::unique_ptr<uint8_t[]> bytes[kStoreReadBlockCount];
    uint32_t start[kStoreReadBlockCount] = {};
    uint32_t length[kStoreReadBlockCount] = {};  // 0: the slot holds nothing
    uint32_t used[kStoreReadBlockCount] = {};    // when it last served a read
    uint32_t clock = 0;
};

// The page store is read in place through a read-only view of the file: a
// window of the file mapped at a time, so that memory stays flat however
// large the store grows, with a spill past its step so that a read that
// starts in one window ends there too. Windows start at multiples of the
// step (a multiple of the allocation granularity); the mapping covers the
// file as far as written when it was made and is made again when a read
// goes past it. Where a mapping or a view fails, the file's reads go through
// the blocks above.
//
// A view costs more to make and take down than reading the file once by
// blocks (a few hundred microseconds: its pages are mapped and unmapped one
// by one), and nothing per read afterwards: it is made only for a file of
// at least kStoreViewSmallest bytes that the blocks have already read
// kStoreViewPasses times over (collated copies read it once a copy); a file
// read once (reverse order, booklet) or small stays with the blocks.
constexpr uint32_t kStoreViewStep = 4u << 20;
constexpr uint32_t kStoreViewSpill = 256u << 10;
constexpr uint32_t kStoreViewSmallest = 1u << 20;
constexpr uint32_t kStoreViewPasses = 2;

struct STORE_VIEW {
    bool wanted = false;   // reads of this file may go through the view
    bool refused = false;  // a mapping or a view failed: the blocks serve the reads
    uint32_t smallest = kStoreViewSmallest;
    uint32_t passes = kStoreViewPasses;
    uint64_t blockBytes = 0;  // bytes the blocks have read from the file
    HANDLE mapping = nullptr;
    uint32_t mapped = 0;  // the mapping's size
    const uint8_t* base = nullptr;
    uint32_t start = 0;  // the window's place in the file
    uint32_t length = 0;
};

constexpr uint32_t kUnknownFilePosition = 0xFFFFFFFFu;

struct STORE_FILE {
    HMODULE resourceModule = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::u16string name;
    uint32_t size = 0;      // highest position ever written
    uint32_t position = 0;  // current position as the object knows it
    uint32_t open = 0;
    uint8_t compressionMode = 0;
    RenderCoreServices* core = nullptr;
    // Where the file's own pointer stands; a seek only moves `position`, the
    // file follows at the next read or write that needs it.
    uint32_t filePosition = kUnknownFilePosition;
    STORE_READ_BLOCKS blocks;
    STORE_VIEW view;
};

void InitStoreFile(STORE_FILE* file, int cleanup, HMODULE resourceModule);
int CreateStoreFile(STORE_FILE* file);
// Reads of the file from now on go through a view of it (STORE_VIEW), not
// the blocks: for a file written once and read over and over.
void ReadStoreFileInPlace(STORE_FILE* file);
int CloseStoreFile(STORE_FILE* file);
int IsStoreFileOpen(const STORE_FILE* file);
int64_t WriteStoreFile(STORE_FILE* file, const void* bytes, uint32_t count);
int64_t ReadStoreFile(STORE_FILE* file, void* bytes, uint32_t count);
// Up to `count` bytes at the position where they lie in the file's view or a
// held block (the window mapped, or the block read, first when not held): the
// pointer in `view`, the count (fewer at the window's or block's end; 0 at
// the logical end), or -1. The position moves past
// them. The bytes stay there until the store is read or written again.
int64_t ViewStoreFile(STORE_FILE* file, uint32_t count, const uint8_t** view);
int64_t SeekStoreFile(STORE_FILE* file, uint32_t position);
int64_t SeekStoreFileEnd(STORE_FILE* file);
int64_t GetStoreFileSize(const STORE_FILE* file);
// Forgets bytes written after `size` (they stay outside the logical file).
int TruncateStoreFile(STORE_FILE* file, uint32_t size);

struct RECORD_TABLE {
    uint16_t capacity = 0;
    uint16_t recordSize = 0;
    uint16_t growth = 0;
    std::vector<uint8_t> records;
};

void InitRecordTable(RECORD_TABLE* table);
int CreateRecordTable(RECORD_TABLE* table, uint16_t recordSize, uint16_t capacity);
int GrowRecordTable(RECORD_TABLE* table);
int GetRecordTableCapacity(const RECORD_TABLE* table);
int GetRecordSize(const RECORD_TABLE* table);
int PutRecord(RECORD_TABLE* table, uint32_t index, const void* record);
int GetRecord(const RECORD_TABLE* table, uint32_t index, void* record);
int ClearRecord(RECORD_TABLE* table, uint32_t index);
void FreeRecordTable(RECORD_TABLE* table);

// One page of the index table.
struct PAGE_INDEX_RECORD {
    uint32_t start;
    uint32_t end;
    uint32_t firstControl;  // 0xFFFFFFFF: none
};
static_assert(sizeof(PAGE_INDEX_RECORD) == 12);

constexpr uint32_t kNoControlEntry = 0xFFFFFFFFu;

struct STORE_CURSOR {
    uint32_t state = 0;  // 0 idle, 1 reading, 2 writing
    int64_t firstControl = -1;
    int64_t lastControl = -1;
    uint32_t limit = 0;
    uint32_t end = 0;
    uint32_t position = 0;
};

// The 8-byte head of a control entry (little-endian in the file).
struct STORE_CONTROL_HEAD {
    uint16_t code;
    uint16_t length;
    uint32_t next;  // distance to the next entry's head; 0 for the last
};
static_assert(sizeof(STORE_CONTROL_HEAD) == 8);

void InitStoreCursor(STORE_CURSOR* cursor);
int CursorBeginWrite(STORE_CURSOR* cursor, STORE_FILE* file);
int CursorWriteControl(STORE_CURSOR* cursor, STORE_FILE* file, uint16_t code, uint16_t length,
                       const void* data);
int64_t CursorEndWrite(STORE_CURSOR* cursor, STORE_FILE* file);
int CursorBeginRead(STORE_CURSOR* cursor, const PAGE_INDEX_RECORD& page);
int64_t CursorReadCommands(STORE_CURSOR* cursor, STORE_FILE* file, void* buffer, uint32_t count);
// As CursorReadCommands, the bytes left where they lie (ViewStoreFile).
int64_t CursorViewCommands(STORE_CURSOR* cursor, STORE_FILE* file, uint32_t count,
                           const uint8_t** view);
int CursorReadControl(STORE_CURSOR* cursor, STORE_FILE* file, STORE_CONTROL_HEAD* head);
int64_t CursorReadAt(STORE_CURSOR* cursor, STORE_FILE* file, void* buffer, uint32_t count);
int CursorEndRead(STORE_CURSOR* cursor);

constexpr int kStorePageEnd = 3;

// Encoder operations on the store.
int BeginStoreSession(PDL_ENCODER* e, uint16_t firstPage, uint16_t recordSize, uint16_t capacity);
int IsStoreOpen(const PDL_ENCODER* e);
int PutStoreRecord(PDL_ENCODER* e, uint32_t page, uint16_t recordSize, const void* record);
int GetStoreRecord(PDL_ENCODER* e, uint32_t page, uint16_t recordSize, void* record);
int BeginPageStore(PDL_ENCODER* e, uint32_t page);
int WriteStoreControl(PDL_ENCODER* e, uint16_t code, uint16_t length, const void* data);
int EndPageStore(PDL_ENCODER* e);
int AppendPageBytes(PDL_ENCODER* e, uint32_t count, const void* bytes);
int BeginPageReplay(PDL_ENCODER* e, uint32_t page);
int64_t ReadPageBytes(PDL_ENCODER* e, uint32_t count, void* buffer);
int64_t ViewPageBytes(PDL_ENCODER* e, uint32_t count, const uint8_t** view);
int ReadControlEntry(PDL_ENCODER* e, STORE_CONTROL_HEAD* head);
int64_t ReadStoreBytes(PDL_ENCODER* e, uint32_t count, void* buffer);
int GetPageIndex(const PDL_ENCODER* e, uint32_t page, PAGE_INDEX_RECORD* out);

// Reads a command run through a window: the run's bytes where they lie in
// the store's held block, or (where a read runs into the next block) a copy
// in the caller's buffer.
struct STORE_READER {
    uint8_t* buffer = nullptr;
    const uint8_t* data = nullptr;  // the window: `buffer` or a held block
    uint32_t available = 0;
    uint32_t consumed = 0;
    PDL_ENCODER* encoder = nullptr;
    uint32_t bufferSize = 0;
    int32_t error = 0;
};

void InitReader(STORE_READER* r, PDL_ENCODER* e, uint8_t* buffer, uint32_t size);
int RefillReader(STORE_READER* r);
// Gives the window up (the next read starts a new one): before anything else
// reads the store, which may reuse the block it lies in.
void DropReaderWindow(STORE_READER* r);
// `count` bytes at the reader's place in one piece, not taken yet
// (SkipReaderBytes takes them), or null where they are not in one piece.
const uint8_t* PeekReaderBytes(STORE_READER* r, uint32_t count);
void SkipReaderBytes(STORE_READER* r, uint32_t count);
int ReadU8(STORE_READER* r, uint8_t* out);
int ReadU16(STORE_READER* r, uint16_t* out);
int ReadU32(STORE_READER* r, uint32_t* out);
int ReadRgb24(STORE_READER* r, uint32_t* out);
int ReadGreyAsRgb(STORE_READER* r, uint32_t* out);
int ReadBytes(STORE_READER* r, void* out, uint32_t count);
int ReadU16Array(STORE_READER* r, uint16_t* out, uint32_t count);
// Returns the bytes consumed (at least 1), or -1.
int ReadVarInt(STORE_READER* r, int32_t* out);
int ReadVarIntTriple(STORE_READER* r, int16_t out[3]);
// Bytes left in the current command run (buffered and not yet read).
uint64_t ReaderRemaining(const STORE_READER* r);
