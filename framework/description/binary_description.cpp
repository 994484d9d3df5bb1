#include "framework/description/binary_description.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "framework/description/dqd_tree.h"
#include "framework/description/parse_node.h"
#include "platform/kernel/fileapi.h"

static_assert(std::endian::native == std::endian::little, "the image is little-endian");

namespace Qzpf {
namespace {

template <typename T>
T ReadLe(std::span<const uint8_t> bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

template <typename T>
void WriteLe(std::vector<uint8_t>& bytes, size_t offset, T v) {
    std::memcpy(bytes.data() + offset, &v, sizeof(T));
}

std::vector<uint8_t> EmptyHeader() {
    std::vector<uint8_t> header(BinaryDescription::kHeaderSize, 0);
    WriteLe<DWORD>(header, BinaryDescription::kSignatureOffset, BinaryDescription::kEmptySignature);
    WriteLe<DWORD>(header, BinaryDescription::kTotalSizeOffset, BinaryDescription::kHeaderSize);
    return header;
}

[[gnu::always_inline]] inline DqdRecord DecodeRecord(std::span<const uint8_t> bytes,
                                                     size_t offset) {
    DqdRecord r;
    r.keyword = ReadLe<WORD>(bytes, offset);
    r.value = ReadLe<WORD>(bytes, offset + 2);
    r.keywordHash = ReadLe<WORD>(bytes, offset + 4);
    r.valueHash = ReadLe<WORD>(bytes, offset + 6);
    r.firstChild = ReadLe<DWORD>(bytes, offset + 8);
    return r;
}

void EncodeRecord(std::vector<uint8_t>& bytes, size_t offset, const DqdRecord& r) {
    WriteLe<WORD>(bytes, offset, r.keyword);
    WriteLe<WORD>(bytes, offset + 2, r.value);
    WriteLe<WORD>(bytes, offset + 4, r.keywordHash);
    WriteLe<WORD>(bytes, offset + 6, r.valueHash);
    WriteLe<DWORD>(bytes, offset + 8, r.firstChild);
}

// A handle of the platform's file API, closed on scope exit.
class FileHandle {
  public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (valid()) CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

// Reads a whole file; false with a reason when it cannot be opened, is too
// large or is not read completely.
bool ReadWholeFile(LPCWSTR path, std::vector<uint8_t>& out, std::string& reason) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = "the path is a folder";
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE)) {
        reason = "the path is not a regular file";
        return false;
    }
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            reason = "the image file is not found";
        else if (error == ERROR_ACCESS_DENIED)
            reason = "the image file cannot be opened: access denied";
        else
            reason = "the image file cannot be opened: error " + std::to_string(error);
        return false;
    }
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart < 0) {
        reason = "cannot read the size of the image file";
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(fileSize.QuadPart);
    if (size <= BinaryDescription::kHeaderSize) {
        reason = "image shorter than 45 bytes (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (size > BinaryDescription::kMaxImageBytes) {
        reason = "image file of " + std::to_string(size) + " bytes is larger than the limit of " +
                 std::to_string(BinaryDescription::kMaxImageBytes >> 20) + " MiB";
        return false;
    }
    out.assign(static_cast<size_t>(size), 0);
    size_t done = 0;
    while (done < out.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
        if (!ReadFile(file.get(), out.data() + done, want, &got, nullptr) || got == 0) break;
        done += got;
    }
    if (done != out.size()) {
        reason = "image file not read completely (" + std::to_string(done) + " of " +
                 std::to_string(out.size()) + " bytes)";
        return false;
    }
    return true;
}

// Builds the image bytes from the root entry of a parse tree. Every block
// begins with a placeholder entry that is not part of the description. The
// tree keeps each distinct text once (CParseNode::KeywordRef), so texts are
// told apart by their references, never by hashing their bytes.
class ImageBuilder {
  public:
    // The image and the length of each of its texts (by string index).
    std::string Build(const CParseNode* root, std::vector<uint8_t>& out,
                      std::vector<DWORD>& lengths) {
        const CParseNode* top = root ? root->NextEntry() : nullptr;

        // Pass 1, breadth-first as the records go: count them and number the
        // distinct texts in the order met (slots), each entry's two slots
        // kept in order for the second pass.
        uint64_t recordCount = 1;
        std::vector<const CParseNode*>& runs = scratch_.runs;
        runs.assign(1, top);
        for (size_t next = 0; next < runs.size(); ++next) {
            ++recordCount;  // the run's terminator
            for (const CParseNode* e = runs[next]; e; e = e->NextEntry()) {
                ++recordCount;
                entrySlots_.push_back(SlotOf(e->KeywordRef(), e));
                entrySlots_.push_back(SlotOf(e->ValueRef(), e));
                if (const CParseNode* block = e->BlockHead()) runs.push_back(block->NextEntry());
            }
            if (texts_.size() > BinaryDescription::kMaxTexts)
                return "the description has more than 65534 distinct texts";
        }

        // Texts are numbered from 1 in ascending byte order.
        std::vector<Sorted>& sorted = scratch_.sorted;
        sorted.resize(texts_.size());
        for (uint32_t i = 0; i < sorted.size(); ++i)
            sorted[i] = {texts_[i].prefix, static_cast<uint32_t>(texts_[i].text.size()), i};
        SortFrom(sorted.data(), sorted.data() + sorted.size(), 0);
        std::vector<uint32_t>& order = scratch_.order;
        order.resize(sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i) order[i] = sorted[i].text;
        uint64_t poolSize = 0;
        lengths.assign(texts_.size() + 1, 0);
        for (uint32_t i = 0; i < order.size(); ++i) {
            Text& t = texts_[order[i]];
            t.index = static_cast<WORD>(i + 1);
            t.hash = BinaryDescription::Hash(t.text);
            lengths[i + 1] = static_cast<DWORD>(t.text.size());
            poolSize += t.text.size() + 1;
        }
        const uint64_t stringCount = texts_.size() + 1;
        const uint64_t stringTable =
            BinaryDescription::kHeaderSize + BinaryDescription::kRecordSize * recordCount;
        const uint64_t pool = stringTable + 4 * stringCount;
        const uint64_t total = pool + poolSize;
        if (total > BinaryDescription::kMaxImageBytes) return "the description is too large";

        out.assign(static_cast<size_t>(total), 0);
        // total >= header size always; the check also tells gcc's bounds analysis so.
        if (out.size() < BinaryDescription::kHeaderSize) return "the description is too small";
        std::memcpy(out.data() + BinaryDescription::kMagicOffset, "BDQD", 4);
        WriteLe<WORD>(out, BinaryDescription::kVersionOffset, BinaryDescription::kVersion);
        WriteLe<WORD>(out, BinaryDescription::kHeaderSizeOffset, BinaryDescription::kHeaderSize);
        WriteLe<DWORD>(out, BinaryDescription::kTotalSizeOffset, static_cast<DWORD>(total));
        WriteLe<DWORD>(out, BinaryDescription::kRecordCountOffset, static_cast<DWORD>(recordCount));
        WriteLe<DWORD>(out, BinaryDescription::kStringCountOffset, static_cast<DWORD>(stringCount));
        WriteLe<DWORD>(out, BinaryDescription::kPoolSizeOffset, static_cast<DWORD>(poolSize));
        WriteLe<DWORD>(out, BinaryDescription::kRecordTableOffset, BinaryDescription::kHeaderSize);
        WriteLe<DWORD>(out, BinaryDescription::kStringTableOffset, static_cast<DWORD>(stringTable));
        WriteLe<DWORD>(out, BinaryDescription::kPoolOffset, static_cast<DWORD>(pool));

        // String offset table and pool.
        WriteLe<DWORD>(out, stringTable, static_cast<DWORD>(stringCount));
        size_t at = 0;
        for (uint32_t i = 0; i < order.size(); ++i) {
            const std::string_view text = texts_[order[i]].text;
            WriteLe<DWORD>(out, stringTable + 4 * (size_t{i} + 1), static_cast<DWORD>(at));
            if (!text.empty()) std::memcpy(out.data() + pool + at, text.data(), text.size());
            at += text.size() + 1;
        }

        // Records, breadth-first as in the first pass: each run after the
        // runs queued before it, its parent record learning where it starts.
        auto recordAt = [&](DWORD i) { return BinaryDescription::kHeaderSize + size_t{i} * 12; };
        std::vector<DWORD>& parents = scratch_.parents;  // each run's parent record, in order
        parents.assign(1, 0);
        DWORD nextRecord = 1;
        size_t slot = 0;
        for (size_t run = 0; run < runs.size(); ++run) {
            WriteLe<DWORD>(out, recordAt(parents[run]) + 8, nextRecord);
            for (const CParseNode* e = runs[run]; e; e = e->NextEntry()) {
                const Text& keyword = texts_[entrySlots_[slot++]];
                const Text& value = texts_[entrySlots_[slot++]];
                DqdRecord r;
                r.keyword = keyword.index;
                r.value = value.index;
                r.keywordHash = keyword.hash;
                r.valueHash = value.hash;
                const DWORD self = nextRecord++;
                EncodeRecord(out, recordAt(self), r);
                if (e->BlockHead()) parents.push_back(self);
            }
            ++nextRecord;  // the terminator, already zero
        }
        WriteLe<DWORD>(out, recordAt(0) + 8, nextRecord);
        return {};
    }

  private:
    struct Text {
        std::string_view text;
        uint64_t prefix = 0;  // the first eight bytes, the first most significant
        WORD index = 0;
        WORD hash = 0;
    };

    // A text to sort: eight of its bytes from the place the sort has come
    // to, the first most significant (zeros past its end), and its length.
    struct Sorted {
        uint64_t key;
        uint32_t size;
        uint32_t text;
    };
    static uint64_t KeyAt(std::string_view text, size_t at) {
        uint64_t key = 0;
        for (size_t k = 0; k < 8; ++k)
            key = (key << 8) | (at + k < text.size() ? static_cast<uint8_t>(text[at + k]) : 0u);
        return key;
    }
    // Sorts texts whose bytes before `at` are the same, in byte order (bytes
    // as unsigned, a text before the longer ones it begins): by the key at
    // `at` and, for the same key, by length; the texts that go on past the
    // key (the longest of each key, as the shorter ones end within it and
    // are all of it) are sorted again by their next key.
    void SortFrom(Sorted* first, Sorted* last, size_t at) {
        std::sort(first, last, [](const Sorted& a, const Sorted& b) {
            return a.key != b.key ? a.key < b.key : a.size < b.size;
        });
        for (Sorted* run = first; run != last;) {
            Sorted* end = run + 1;
            while (end != last && end->key == run->key) ++end;
            Sorted* on = run;
            while (on != end && on->size <= at + 8) ++on;
            if (end - on > 1) {
                for (Sorted* s = on; s != end; ++s) s->key = KeyAt(texts_[s->text].text, at + 8);
                SortFrom(on, end, at + 8);
            }
            run = end;
        }
    }

    // The slot of a text by its reference in the tree's pool, given a new one
    // when it is met first (`e` reads it).
    uint32_t SlotOf(DqdArena::Ref ref, const CParseNode* e) {
        if (slots_.empty() || (used_ + 1) * 2 > slots_.size()) Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = Spread(ref) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.used && s.ref == ref) return s.text;
            if (s.used) continue;
            s = {ref, static_cast<uint32_t>(texts_.size()), true};
            ++used_;
            Text t;
            t.text = ref == e->KeywordRef() ? e->GetKeyword() : e->GetValue();
            t.prefix = KeyAt(t.text, 0);
            texts_.push_back(t);
            return s.text;
        }
    }
    static size_t Spread(DqdArena::Ref ref) {
        return static_cast<size_t>((uint64_t{ref} * 0x9E3779B97F4A7C15ull) >> 32);
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (!s.used) continue;
            size_t i = Spread(s.ref) & mask;
            while (slots_[i].used) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    struct Slot {
        DqdArena::Ref ref = 0;
        uint32_t text = 0;  // in texts_
        bool used = false;
    };
    // What a build works in, kept for the next build of the thread (cleared,
    // its room kept) up to kKeptScratchBytes: a program that builds one image
    // after another would otherwise fault in the same fresh memory for each
    // (this system maps such blocks on their own and gives them back).
    struct Scratch {
        std::vector<Slot> slots;
        std::vector<Text> texts;
        std::vector<uint32_t> entrySlots;
        std::vector<const CParseNode*> runs;
        std::vector<Sorted> sorted;
        std::vector<uint32_t> order;
        std::vector<DWORD> parents;
        size_t Bytes() const {
            return slots.capacity() * sizeof(Slot) + texts.capacity() * sizeof(Text) +
                   entrySlots.capacity() * sizeof(uint32_t) +
                   runs.capacity() * sizeof(const CParseNode*) +
                   sorted.capacity() * sizeof(Sorted) + order.capacity() * sizeof(uint32_t) +
                   parents.capacity() * sizeof(DWORD);
        }
    };
    static constexpr size_t kKeptScratchBytes = size_t{4} << 20;
    static Scratch& ThreadScratch() {
        thread_local Scratch scratch;
        return scratch;
    }

  public:
    ImageBuilder()
        : scratch_(ThreadScratch()),
          slots_(scratch_.slots),
          texts_(scratch_.texts),
          entrySlots_(scratch_.entrySlots) {
        // The table keeps its size: emptied, not made again.
        std::fill(slots_.begin(), slots_.end(), Slot{});
        texts_.clear();
        entrySlots_.clear();
    }
    ~ImageBuilder() {
        if (scratch_.Bytes() > kKeptScratchBytes) scratch_ = Scratch{};
    }
    ImageBuilder(const ImageBuilder&) = delete;
    ImageBuilder& operator=(const ImageBuilder&) = delete;

  private:
    Scratch& scratch_;
    std::vector<Slot>& slots_;
    size_t used_ = 0;
    std::vector<Text>& texts_;
    std::vector<uint32_t>& entrySlots_;
};

}  // namespace

BinaryDescription::BinaryDescription() {
    MakeEmpty({});
}

WORD BinaryDescription::Hash(std::string_view text) {
    // h = h * 137 + byte for every byte, modulo 2^16; bytes count as signed
    // (0xE9 adds -23, not 233). Eight or four bytes a step with the powers of 137,
    // modulo 2^32 (the low 16 bits are the same), so the steps overlap.
    constexpr uint32_t p1 = 137, p2 = p1 * p1, p3 = p2 * p1, p4 = p3 * p1, p5 = p4 * p1,
                       p6 = p5 * p1, p7 = p6 * p1, p8 = p7 * p1;
    const char* s = text.data();
    const size_t n = text.size();
    auto byte = [s](size_t k) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[k])));
    };
    uint32_t h = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        h = h * p8 + byte(i) * p7 + byte(i + 1) * p6 + byte(i + 2) * p5 + byte(i + 3) * p4 +
            byte(i + 4) * p3 + byte(i + 5) * p2 + byte(i + 6) * p1 + byte(i + 7);
    for (; i + 4 <= n; i += 4)
        h = h * p4 + byte(i) * p3 + byte(i + 1) * p2 + byte(i + 2) * p1 + byte(i + 3);
    for (; i < n; ++i) h = h * p1 + byte(i);
    return static_cast<WORD>(h);
}

void BinaryDescription::MakeEmpty(std::string reason) {
    bytes_ = EmptyHeader();
    recordCount_ = 0;
    stringCount_ = 0;
    recordTable_ = stringTable_ = pool_ = 0;
    textLengths_.clear();
    lastError_ = std::move(reason);
}

DWORD BinaryDescription::Signature() const {
    return ReadLe<DWORD>(bytes_, kSignatureOffset);
}

DWORD BinaryDescription::TotalSize() const {
    return ReadLe<DWORD>(bytes_, kTotalSizeOffset);
}

DqdRecord BinaryDescription::Record(DWORD index) const {
    if (index >= recordCount_) return {};
    return DecodeRecord(bytes_, recordTable_ + size_t{index} * kRecordSize);
}

const char* BinaryDescription::Text(WORD index) const {
    if (index == 0 || index >= stringCount_) return "";
    const DWORD offset = ReadLe<DWORD>(bytes_, stringTable_ + 4 * size_t{index});
    return reinterpret_cast<const char*>(bytes_.data() + pool_ + offset);
}

DWORD BinaryDescription::TextLength(WORD index) const {
    if (index == 0 || index >= stringCount_) return 0;
    return textLengths_[index];
}

bool BinaryDescription::BuildFromTree(const CDqdTree& tree) {
    return BuildFromRoot(tree.GetRoot());
}

bool BinaryDescription::GetRecord(uint32_t index, DqdImageRecord& record) const {
    if (index >= recordCount_) return false;
    const DqdRecord r = Record(index);
    record.keyword = TextView(r.keyword);
    record.value = TextView(r.value);
    record.firstChild = r.firstChild;
    record.terminator = r.IsTerminator();
    return true;
}

bool BinaryDescription::BuildFromRoot(const CParseNode* root) {
    std::vector<uint8_t> bytes;
    std::vector<DWORD> lengths;
    std::string reason = ImageBuilder().Build(root, bytes, lengths);
    if (!reason.empty()) {
        MakeEmpty(std::move(reason));
        return false;
    }
    // The builder's own image needs none of the checks of one read from
    // outside: it takes the lengths the builder knows.
    bytes_ = std::move(bytes);
    recordCount_ = ReadLe<DWORD>(bytes_, kRecordCountOffset);
    stringCount_ = ReadLe<DWORD>(bytes_, kStringCountOffset);
    recordTable_ = ReadLe<DWORD>(bytes_, kRecordTableOffset);
    stringTable_ = ReadLe<DWORD>(bytes_, kStringTableOffset);
    pool_ = ReadLe<DWORD>(bytes_, kPoolOffset);
    textLengths_ = std::move(lengths);
    lastError_.clear();
    return true;
}

bool BinaryDescription::LoadFromFile(LPCWSTR path) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!path || !ReadWholeFile(path, bytes, reason)) {
        MakeEmpty(path ? reason : "no path");
        return false;
    }
    return Adopt(std::move(bytes));
}

bool BinaryDescription::LoadFromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxImageBytes) {
        MakeEmpty("image of " + std::to_string(bytes.size()) +
                  " bytes is larger than the limit of " + std::to_string(kMaxImageBytes >> 20) +
                  " MiB");
        return false;
    }
    return Adopt(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool BinaryDescription::Adopt(std::vector<uint8_t> bytes) {
    std::vector<DWORD> lengths;
    std::string reason = Validate(bytes, lengths);
    if (!reason.empty()) {
        MakeEmpty(std::move(reason));
        return false;
    }
    bytes_ = std::move(bytes);
    recordCount_ = ReadLe<DWORD>(bytes_, kRecordCountOffset);
    stringCount_ = ReadLe<DWORD>(bytes_, kStringCountOffset);
    recordTable_ = ReadLe<DWORD>(bytes_, kRecordTableOffset);
    stringTable_ = ReadLe<DWORD>(bytes_, kStringTableOffset);
    pool_ = ReadLe<DWORD>(bytes_, kPoolOffset);
    textLengths_ = std::move(lengths);
    lastError_.clear();
    return true;
}

// Checks the whole image before anything reads it: the header's sizes and
// offsets, every string, every record and the shape of the runs, so that no
// later lookup can leave the buffer or loop.
std::string BinaryDescription::Validate(std::span<const uint8_t> bytes,
                                        std::vector<DWORD>& lengths) const {
    if (bytes.size() <= kHeaderSize) return "image shorter than 45 bytes";

    const uint64_t headerSize = ReadLe<WORD>(bytes, kHeaderSizeOffset);
    const uint64_t total = ReadLe<DWORD>(bytes, kTotalSizeOffset);
    const uint64_t recordCount = ReadLe<DWORD>(bytes, kRecordCountOffset);
    const uint64_t stringCount = ReadLe<DWORD>(bytes, kStringCountOffset);
    const uint64_t poolSize = ReadLe<DWORD>(bytes, kPoolSizeOffset);
    const uint64_t recordTable = ReadLe<DWORD>(bytes, kRecordTableOffset);
    const uint64_t stringTable = ReadLe<DWORD>(bytes, kStringTableOffset);
    const uint64_t pool = ReadLe<DWORD>(bytes, kPoolOffset);

    // Layout: the tables follow each other and fill the file exactly. All
    // sums are 64-bit, so no count can wrap an offset.
    if (headerSize != recordTable) return "header size differs from the record table offset";
    if (headerSize < kHeaderSize) return "header shorter than 44 bytes";
    if (stringTable != recordTable + kRecordSize * recordCount)
        return "string table offset does not follow the record table";
    if (stringCount > 0xFFFF) return "string count above 65535";
    if (pool != stringTable + 4 * stringCount)
        return "pool offset does not follow the string table";
    if (total != pool + poolSize) return "total size differs from the sum of the tables";
    if (total != bytes.size()) return "total size differs from the file size";

    // Record 0 holds only the record count.
    if (recordCount < 2) return "fewer than 2 records";
    const DqdRecord zero = DecodeRecord(bytes, recordTable);
    if (zero.firstChild != recordCount) return "record count differs from record 0";
    if (zero.keyword || zero.value || zero.keywordHash || zero.valueHash)
        return "record 0 is not empty";

    // Strings.
    if (stringCount < 1) return "string count 0";
    if ((ReadLe<DWORD>(bytes, stringTable) & 0xFFFF) != stringCount)
        return "string count differs from the string table";
    if (poolSize > 0 && bytes[pool + poolSize - 1] != 0) return "string pool does not end with NUL";
    const uint8_t* poolBytes = bytes.data() + pool;
    std::vector<WORD> hashes(stringCount, 0);
    lengths.assign(stringCount, 0);
    for (uint64_t i = 1; i < stringCount; ++i) {
        const uint64_t offset = ReadLe<DWORD>(bytes, stringTable + 4 * i);
        if (offset >= poolSize) return "string offset outside the pool";
        const void* nul = std::memchr(poolBytes + offset, 0, poolSize - offset);
        if (!nul) return "string without NUL in the pool";
        lengths[i] = static_cast<DWORD>(static_cast<const uint8_t*>(nul) - (poolBytes + offset));
        hashes[i] = Hash({reinterpret_cast<const char*>(poolBytes + offset), lengths[i]});
    }

    // Records and runs. A child run starts right after a terminator, after its
    // parent's record, and belongs to one parent only; with the last record a
    // terminator every run is closed. Paths through the runs then only ever
    // move forward, so there are no loops and each run is walked once.
    std::vector<bool> runTaken(recordCount, false);
    for (uint64_t i = 1; i < recordCount; ++i) {
        const DqdRecord r = DecodeRecord(bytes, recordTable + kRecordSize * i);
        if (r.IsTerminator()) {
            if (r.value || r.keywordHash || r.valueHash || r.firstChild)
                return "terminator record not empty";
            continue;
        }
        if (r.keyword >= stringCount || r.value >= stringCount) return "string index out of range";
        if (r.keywordHash != hashes[r.keyword] || r.valueHash != hashes[r.value])
            return "hash differs from its text";
        if (r.firstChild == 0) continue;
        if (r.firstChild >= recordCount) return "child index out of range";
        if (r.firstChild <= i) return "child run does not follow its parent";
        if (!DecodeRecord(bytes, recordTable + kRecordSize * (r.firstChild - 1)).IsTerminator())
            return "child run does not start after a terminator";
        if (runTaken[r.firstChild]) return "child run shared by two entries";
        runTaken[r.firstChild] = true;
    }
    if (!DecodeRecord(bytes, recordTable + kRecordSize * (recordCount - 1)).IsTerminator())
        return "last run not terminated";
    return {};
}

bool BinaryDescription::SaveToFile(LPCWSTR path) const {
    if (IsEmpty() || !path) return false;

    // Keep the previous last-write time of an existing file.
    FILETIME previous{};
    bool existed = false;
    {
        FileHandle old(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (old.valid()) existed = GetFileTime(old.get(), nullptr, nullptr, &previous) != FALSE;
    }

    FileHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;

    // Header, record table, string offset table and pool, in that order.
    const size_t headerSize = ReadLe<WORD>(bytes_, kHeaderSizeOffset);
    const size_t parts[] = {headerSize, size_t{recordCount_} * kRecordSize,
                            size_t{stringCount_} * 4, ReadLe<DWORD>(bytes_, kPoolSizeOffset)};
    size_t at = 0;
    uint64_t written = 0;
    for (size_t part : parts) {
        DWORD done = 0;
        if (part > 0 &&
            WriteFile(file.get(), bytes_.data() + at, static_cast<DWORD>(part), &done, nullptr))
            written += done;
        at += part;
    }
    if (existed) SetFileTime(file.get(), nullptr, nullptr, &previous);
    return written == TotalSize();
}

bool BinaryDescription::SaveCache(LPCWSTR path, DWORD signature) {
    if (IsEmpty()) return false;
    WriteLe<DWORD>(bytes_, kSignatureOffset, signature);
    std::memcpy(bytes_.data() + kMagicOffset, "CDQD", 4);
    return SaveToFile(path);
}

std::unique_ptr<IDqdImageView> LoadDqdImageView(std::u16string_view path, std::string& reason) {
    auto image = std::make_unique<BinaryDescription>();
    const std::u16string zpath(path);
    if (!image->LoadFromFile(zpath.c_str())) {
        reason = image->LastError();
        return nullptr;
    }
    return image;
}

void RegisterBinaryDescriptionLoader() {
    SetDqdImageLoader(&LoadDqdImageView);
}

}  // namespace Qzpf
