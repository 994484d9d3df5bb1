#include "render/encoder/store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "render/encoder/encoder.h"
#include "render/encoder/encoder_seams.h"
#include "render/encoder/file_output.h"
#include "render/host/temp_file_records.h"
#include "render/host/temp_file_sweep.h"
#include "render/testing/fake_render_core.h"

namespace {

using qztest::RenderJobTest;

std::vector<uint8_t> FileBytes(const std::u16string& winPath) {
    const auto path = qz::NativePath(winPath);
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Reads of the file through its view from the first read on, whatever its size.
void ReadInPlaceAtOnce(STORE_FILE* file) {
    ReadStoreFileInPlace(file);
    file->view.smallest = 0;
    file->view.passes = 0;
}

class StoreTest : public RenderJobTest {
  protected:
    void SetUp() override {
        RenderJobTest::SetUp();
        ASSERT_EQ(BeginStoreSession(encoder_, 1, 116, 2), 0);
    }
    // A new store file of the job's core, read in place from its first read
    // or by blocks; CreateStoreFile's answer.
    int CreateStoreReadBy(STORE_FILE* file, bool inPlace) {
        file->core = &core_;
        const int created = CreateStoreFile(file);
        if (created == 0 && inPlace) ReadInPlaceAtOnce(file);
        return created;
    }
    // Reads a whole page back: command runs and control entries in order.
    std::string Replay(uint32_t page) {
        std::string out;
        EXPECT_EQ(BeginPageReplay(encoder_, page), 0);
        for (;;) {
            uint8_t buf[64];
            int64_t n;
            while ((n = ReadPageBytes(encoder_, sizeof buf, buf)) > 0)
                out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            STORE_CONTROL_HEAD head{};
            const int r = ReadControlEntry(encoder_, &head);
            if (r == kStorePageEnd) break;
            if (r != 0) {
                out += "<error>";
                break;
            }
            std::string data(head.length, '\0');
            EXPECT_EQ(ReadStoreBytes(encoder_, head.length, data.data()), head.length);
            out += "[" + std::to_string(head.code) + ":" + data + "]";
        }
        return out;
    }
};

TEST_F(StoreTest, PagesWithAndWithoutControlEntries) {
    ASSERT_EQ(BeginPageStore(encoder_, 1), 0);
    EXPECT_EQ(encoder_->mode, kModeStore);
    WriteEncoderBytes(encoder_, 3, "abc");
    ASSERT_EQ(EndPageStore(encoder_), 0);
    EXPECT_EQ(encoder_->mode, kModeLibrary);

    ASSERT_EQ(BeginPageStore(encoder_, 2), 0);
    WriteEncoderBytes(encoder_, 2, "de");
    ASSERT_EQ(WriteStoreControl(encoder_, 0, 3, "xyz"), 0);
    WriteEncoderBytes(encoder_, 1, "f");
    ASSERT_EQ(WriteStoreControl(encoder_, 1, 0, nullptr), 0);
    ASSERT_EQ(EndPageStore(encoder_), 0);

    PAGE_INDEX_RECORD one{}, two{};
    ASSERT_EQ(GetPageIndex(encoder_, 1, &one), 0);
    ASSERT_EQ(GetPageIndex(encoder_, 2, &two), 0);
    EXPECT_EQ(one.start, 0u);
    EXPECT_EQ(one.end, 3u);
    EXPECT_EQ(one.firstControl, kNoControlEntry);
    EXPECT_EQ(two.start, 3u);
    EXPECT_EQ(two.firstControl, 5u);
    EXPECT_EQ(two.end, 3u + 2 + 11 + 1 + 8);

    // The first entry's link is patched to the distance between the heads.
    const std::vector<uint8_t> file = FileBytes(encoder_->store.name);
    ASSERT_EQ(file.size(), two.end);
    const std::vector<uint8_t> first(file.begin() + 5, file.begin() + 13);
    EXPECT_EQ(first, (std::vector<uint8_t>{0, 0, 3, 0, 12, 0, 0, 0}));
    const std::vector<uint8_t> second(file.begin() + 17, file.begin() + 25);
    EXPECT_EQ(second, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(Replay(1), "abc");
    EXPECT_EQ(Replay(2), "de[0:xyz]f[1:]");
    EXPECT_EQ(Replay(2), "de[0:xyz]f[1:]");  // as often as needed
}

TEST_F(StoreTest, PagesOnlyInOrderAndInsideTheWindow) {
    EXPECT_EQ(BeginPageStore(encoder_, 2), -1);
    EXPECT_EQ(encoder_->mode, kModeLibrary);
    for (uint32_t page = 1; page <= 5; ++page) {  // grows past the first capacity
        ASSERT_EQ(BeginPageStore(encoder_, page), 0);
        WriteEncoderBytes(encoder_, 1, "p");
        ASSERT_EQ(EndPageStore(encoder_), 0);
    }
    EXPECT_EQ(BeginPageReplay(encoder_, 0), -1);
    EXPECT_EQ(BeginPageReplay(encoder_, 6), -1);
    std::vector<uint8_t> record(116, 0x42), back(116);
    EXPECT_EQ(PutStoreRecord(encoder_, 5, 116, record.data()), 0);
    EXPECT_EQ(GetStoreRecord(encoder_, 5, 116, back.data()), 0);
    EXPECT_EQ(back, record);
    EXPECT_EQ(PutStoreRecord(encoder_, 5, 100, record.data()), -1);
    EXPECT_EQ(Replay(5), "p");
    const std::u16string name = encoder_->store.name;
    ReleaseEncoderTables(encoder_);
    EXPECT_FALSE(std::filesystem::exists(qz::NativePath(name)));
    EXPECT_TRUE(core_.tempFiles.empty());
}

// Two processes start documents at once, round after round: each first sweeps
// the files killed jobs left, as a new page store does, then makes its store
// file. Neither sweep takes the other's new file: every file is made, holds
// what was written into it, and is there until its own process removes it.
TEST_F(StoreTest, ProcessesStartingDocumentsAtOnceKeepEveryStoreFile) {
    constexpr int kRounds = 1500;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int lost = 0;
            for (int round = 0; round < kRounds; ++round) {
                SweepUnrecordedTempFiles();
                CleanupStaleTempFiles();
                STORE_FILE file;
                file.core = &core_;
                if (CreateStoreFile(&file) != 0) {
                    ++lost;
                    continue;
                }
                const std::string mark = "round " + std::to_string(round);
                DWORD n = 0;
                char back[32] = {};
                if (!WriteFile(file.file, mark.data(), static_cast<DWORD>(mark.size()), &n,
                               nullptr) ||
                    SetFilePointer(file.file, 0, nullptr, FILE_BEGIN) != 0 ||
                    !ReadFile(file.file, back, sizeof back, &n, nullptr) ||
                    std::string(back, n) != mark ||
                    !std::filesystem::exists(qz::NativePath(file.name)))
                    ++lost;
                if (CloseStoreFile(&file) != 0) ++lost;
            }
            ::_exit(lost > 255 ? 255 : lost);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "store files lost or refused";
    }
}

// A store file that cannot be deleted (made read-only meanwhile) is
// reported and keeps its record; a file that goes takes its record along.
TEST_F(StoreTest, AStoreFileThatCannotBeDeletedKeepsItsRecord) {
    STORE_FILE file;
    file.core = &core_;
    ASSERT_EQ(CreateStoreFile(&file), 0);
    const std::u16string name = file.name;
    EXPECT_EQ(core_.tempFiles.count(name), 1u);
    std::filesystem::permissions(qz::NativePath(name), std::filesystem::perms::owner_read);
    EXPECT_EQ(CloseStoreFile(&file), -1);
    EXPECT_TRUE(std::filesystem::exists(qz::NativePath(name)));
    EXPECT_EQ(core_.tempFiles.count(name), 1u);
    EXPECT_TRUE(file.name.empty());

    ASSERT_EQ(CreateStoreFile(&file), 0);
    const std::u16string second = file.name;
    EXPECT_EQ(CloseStoreFile(&file), 0);
    EXPECT_FALSE(std::filesystem::exists(qz::NativePath(second)));
    EXPECT_EQ(core_.tempFiles.count(second), 0u);
}

TEST_F(StoreTest, DiskFullQuestionIsBoundedAndDisablesTheStore) {
    std::vector<std::u16string> texts;
    SetWriteFailurePrompt([&](std::u16string_view text, std::u16string_view) {
        texts.emplace_back(text);
        return kAnswerRetry;
    });
    SetFileWriteFault([](HANDLE, DWORD) -> int64_t { return -1; });
    ASSERT_EQ(BeginPageStore(encoder_, 1), 0);
    WriteEncoderBytes(encoder_, 2, "ok");
    EXPECT_EQ(EndPageStore(encoder_), -1);
    SetFileWriteFault({});
    SetWriteFailurePrompt({});
    EXPECT_EQ(static_cast<int>(texts.size()), kMaxWriteRetries);
    EXPECT_NE(texts[0].find(u"on C drive"), std::u16string::npos);
    EXPECT_EQ(IsStoreOpen(encoder_), 0);
    EXPECT_EQ(BeginPageStore(encoder_, 2), -1);
}

TEST_F(StoreTest, AFailedWriteLeavesOnlyWholeCommandsInThePage) {
    ASSERT_EQ(BeginPageStore(encoder_, 1), 0);
    std::vector<uint8_t> big(3000, 'x');
    WriteEncoderBytes(encoder_, 2, "ok");
    int calls = 0;
    SetFileWriteFault(
        [&](HANDLE, DWORD count) -> int64_t { return ++calls == 2 ? count / 2 : count; });
    SetWriteFailurePrompt([](std::u16string_view, std::u16string_view) { return kAnswerStop; });
    EXPECT_EQ(WriteEncoderBytes(encoder_, 3000, big.data()), -1);
    SetFileWriteFault({});
    SetWriteFailurePrompt({});
    EXPECT_EQ(EndPageStore(encoder_), -1);  // the store is off after "stop"
    PAGE_INDEX_RECORD index{};
    ASSERT_EQ(GetPageIndex(encoder_, 1, &index), 0);
    EXPECT_EQ(index.end - index.start, 2u);
}

// Pages stored and read back in the orders the document's end replays them
// (in order, again for each copy, reverse, a booklet's outside-in pairs),
// with pages and control entries that start, end and straddle the store's
// read blocks, and pages larger than a block, read in steps of several sizes.
struct StoredPageCase {
    const char* name;
    std::vector<uint32_t> pageBytes;  // command bytes of each page
    uint32_t entryAt;                 // where a control entry splits each page (0: none)
    uint32_t entryBytes;
};

// Page `page`'s command bytes: a pattern of its own per page.
std::string PageCommands(uint32_t page, uint32_t count) {
    std::string s(count, '\0');
    for (uint32_t i = 0; i < count; ++i) s[i] = static_cast<char>('a' + (page * 7 + i * 3) % 26);
    return s;
}

std::string EntryData(uint32_t page, uint32_t count) {
    std::string s(count, '\0');
    for (uint32_t i = 0; i < count; ++i) s[i] = static_cast<char>('A' + (page + i) % 26);
    return s;
}

// What the replay of a page must give, built from the case alone.
std::string ExpectedPage(const StoredPageCase& c, uint32_t page) {
    const uint32_t size = c.pageBytes[page - 1];
    const std::string commands = PageCommands(page, size);
    if (c.entryAt == 0 || c.entryAt > size) return commands;
    return commands.substr(0, c.entryAt) + "[7:" + EntryData(page, c.entryBytes) + "]" +
           commands.substr(c.entryAt);
}

std::vector<uint32_t> Repeat(uint32_t bytes, size_t pages) {
    return std::vector<uint32_t>(pages, bytes);
}

const StoredPageCase kStoredPageCases[] = {
    {"one page", {10}, 0, 0},
    {"one page, one entry", {10}, 4, 3},
    {"one page exactly a block", {kStoreReadBlockBytes}, 0, 0},
    {"a page larger than a block", {10, 2 * kStoreReadBlockBytes + 100, 10}, 0, 0},
    {"pages larger than a block with an entry", Repeat(kStoreReadBlockBytes + 5, 3),
     kStoreReadBlockBytes - 3, 40},
    {"pages straddling blocks, more blocks than are kept",
     Repeat(kStoreReadBlockBytes / 3 + 17, 3 * kStoreReadBlockCount * 3), 100, 20},
    {"entries straddling blocks", Repeat(kStoreReadBlockBytes / 2 - 6, 12),
     kStoreReadBlockBytes / 2 - 10, 30},
    {"many small pages", Repeat(200, 400), 50, 8},
    {"pages straddling the view's windows", Repeat(kStoreViewStep / 2 + 4099, 3),
     kStoreViewStep / 2 - 5, 30},
};

class StoredPageOrderTest : public StoreTest {
  protected:
    void Store(const StoredPageCase& c) {
        for (uint32_t page = 1; page <= c.pageBytes.size(); ++page) {
            const std::string commands = PageCommands(page, c.pageBytes[page - 1]);
            ASSERT_EQ(BeginPageStore(encoder_, page), 0);
            const bool entry = c.entryAt != 0 && c.entryAt <= commands.size();
            const uint32_t first = entry ? c.entryAt : static_cast<uint32_t>(commands.size());
            WriteEncoderBytes(encoder_, first, commands.data());
            if (entry) {
                const std::string data = EntryData(page, c.entryBytes);
                ASSERT_EQ(
                    WriteStoreControl(encoder_, 7, static_cast<uint16_t>(data.size()), data.data()),
                    0);
                WriteEncoderBytes(encoder_, static_cast<uint32_t>(commands.size() - first),
                                  commands.data() + first);
            }
            ASSERT_EQ(EndPageStore(encoder_), 0);
        }
    }
    // A page read in steps of `step` bytes (the player reads its buffer's size).
    std::string ReplayInSteps(uint32_t page, uint32_t step) {
        std::string out;
        EXPECT_EQ(BeginPageReplay(encoder_, page), 0);
        std::vector<uint8_t> buf(step);
        for (;;) {
            int64_t n;
            while ((n = ReadPageBytes(encoder_, step, buf.data())) > 0)
                out.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n));
            STORE_CONTROL_HEAD head{};
            const int r = ReadControlEntry(encoder_, &head);
            if (r == kStorePageEnd) break;
            if (r != 0) return out + "<error>";
            std::string data(head.length, '\0');
            EXPECT_EQ(ReadStoreBytes(encoder_, head.length, data.data()), head.length);
            out += "[" + std::to_string(head.code) + ":" + data + "]";
        }
        return out;
    }
};

TEST_F(StoredPageOrderTest, PagesReadBackWholeInEveryReplayOrder) {
    // The page store reads through its view; with it off, through the blocks.
    for (const bool inPlace : {true, false}) {
        for (const StoredPageCase& c : kStoredPageCases) {
            // Pages of megabytes are there for the view's windows.
            const bool large = c.pageBytes[0] > kStoreViewSpill;
            if (large && !inPlace) continue;
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", by blocks"));
            ReleaseEncoderTables(encoder_);
            ASSERT_EQ(BeginStoreSession(encoder_, 1, 116, 2), 0);
            if (inPlace)
                ReadInPlaceAtOnce(&encoder_->store);
            else
                encoder_->store.view.wanted = false;
            Store(c);
            const uint32_t n = static_cast<uint32_t>(c.pageBytes.size());
            // The file holds the pages one after the other, read by other means.
            std::string all;
            for (uint32_t page = 1; page <= n; ++page) {
                std::string commands = PageCommands(page, c.pageBytes[page - 1]);
                if (c.entryAt != 0 && c.entryAt <= commands.size()) {
                    std::string head(8, '\0');
                    head[0] = 7;
                    head[2] = static_cast<char>(c.entryBytes);
                    commands.insert(c.entryAt, head + EntryData(page, c.entryBytes));
                }
                all += commands;
            }
            const std::vector<uint8_t> file = FileBytes(encoder_->store.name);
            EXPECT_EQ(std::string(file.begin(), file.end()), all);

            std::vector<uint32_t> forward, reverse, booklet;
            for (uint32_t page = 1; page <= n; ++page) forward.push_back(page);
            reverse.assign(forward.rbegin(), forward.rend());
            for (uint32_t low = 1, high = n; low <= high; ++low, --high) {
                booklet.push_back(high);
                if (low != high) booklet.push_back(low);
            }
            const struct {
                const char* name;
                const std::vector<uint32_t>& order;
            } orders[] = {{"in order", forward},
                          {"again", forward},
                          {"reverse", reverse},
                          {"booklet", booklet}};
            std::vector<std::string> expected(n + 1);
            for (uint32_t page = 1; page <= n; ++page) expected[page] = ExpectedPage(c, page);
            for (const auto& order : orders) {
                for (const uint32_t step : {1024u, 97u, kStoreReadBlockBytes + 1}) {
                    // Small steps over pages of megabytes add only time.
                    if (step < 1024 && large) continue;
                    SCOPED_TRACE(std::string(order.name) + ", steps of " + std::to_string(step));
                    for (const uint32_t page : order.order)
                        ASSERT_TRUE(ReplayInSteps(page, step) == expected[page]) << "page " << page;
                }
            }
            const STORE_VIEW& view = encoder_->store.view;
            EXPECT_FALSE(view.refused);
            EXPECT_EQ(view.base != nullptr, inPlace);
            EXPECT_LE(view.length, kStoreViewStep + kStoreViewSpill);
        }
    }
}

// Reads between writes see what was written last: a page replayed while
// the store grows, bytes written again over what a read already saw, and a
// logical end cut back and written again.
TEST_F(StoreTest, ReadsBetweenWritesSeeTheLastBytesWritten) {
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "by blocks");
        STORE_FILE file;
        ASSERT_EQ(CreateStoreReadBy(&file, inPlace), 0);
        auto read = [&](uint32_t at, uint32_t count) {
            std::string s(count, '\0');
            if (SeekStoreFile(&file, at) < 0 || ReadStoreFile(&file, s.data(), count) != count)
                return std::string("<error>");
            return s;
        };
        auto write = [&](uint32_t at, const std::string& s) {
            return SeekStoreFile(&file, at) >= 0 &&
                   WriteStoreFile(&file, s.data(), static_cast<uint32_t>(s.size())) ==
                       static_cast<int64_t>(s.size());
        };
        ASSERT_TRUE(write(0, "abcdefgh"));
        EXPECT_EQ(read(2, 4), "cdef");
        ASSERT_TRUE(write(8, "ijkl"));  // past the block read so far
        EXPECT_EQ(read(6, 6), "ghijkl");
        ASSERT_TRUE(write(3, "XY"));  // over bytes already read
        EXPECT_EQ(read(0, 12), "abcXYfghijkl");
        ASSERT_EQ(TruncateStoreFile(&file, 5), 0);
        EXPECT_EQ(read(0, 6), "<error>");  // past the logical end
        ASSERT_TRUE(write(5, "Z"));
        EXPECT_EQ(read(0, 6), "abcXYZ");
        // Across a block's end: the bytes before and after it, and written over.
        const std::string big(kStoreReadBlockBytes + 10, '.');
        ASSERT_TRUE(write(6, big));
        EXPECT_EQ(read(kStoreReadBlockBytes - 2, 4), "....");
        ASSERT_TRUE(write(kStoreReadBlockBytes - 1, "12"));
        EXPECT_EQ(read(kStoreReadBlockBytes - 2, 4), ".12.");
        EXPECT_EQ(read(0, 8), "abcXYZ..");
        // Written past the first window and read across its end.
        const uint32_t end = static_cast<uint32_t>(GetStoreFileSize(&file));
        ASSERT_TRUE(write(end, std::string(kStoreViewStep + kStoreViewSpill - end - 1, '-')));
        ASSERT_TRUE(write(kStoreViewStep + kStoreViewSpill - 1, "<>"));
        EXPECT_EQ(read(kStoreViewStep + kStoreViewSpill - 2, 3), "-<>");
        ASSERT_TRUE(write(kStoreViewStep - 1, "!"));
        EXPECT_EQ(read(kStoreViewStep - 2, 3), "-!-");
        EXPECT_FALSE(file.view.refused);
        EXPECT_EQ(file.view.mapped, inPlace ? GetStoreFileSize(&file) : 0);
        EXPECT_EQ(CloseStoreFile(&file), 0);
        EXPECT_EQ(file.view.base, nullptr);
        EXPECT_EQ(file.view.mapping, nullptr);
    }
}

// Reads at any place, in any order, small and larger than a block, give
// the bytes at that place; the file is read by other means for the check.
TEST_F(StoreTest, ReadsGiveTheBytesAtTheirPlaceInAnyOrder) {
    STORE_FILE file;
    file.core = &core_;
    ASSERT_EQ(CreateStoreFile(&file), 0);
    std::string pattern(3 * kStoreReadBlockBytes + 123, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + i / 251);
    ASSERT_EQ(WriteStoreFile(&file, pattern.data(), static_cast<uint32_t>(pattern.size())),
              static_cast<int64_t>(pattern.size()));
    const std::vector<uint8_t> disk = FileBytes(file.name);
    ASSERT_EQ(std::string(disk.begin(), disk.end()), pattern);
    constexpr uint32_t B = kStoreReadBlockBytes;
    const struct {
        uint32_t at, count;
    } reads[] = {
        {0, B + 5},           {0, B + 5},   {10, 20},     {10, 20},         {2 * B - 3, 6},
        {B - 1, 2},           {3 * B, 123}, {3 * B, 123}, {5, 3 * B},       {2 * B + 7, B + 116},
        {2 * B + 7, B + 116}, {B, 1},       {0, 1},       {3 * B + 122, 1},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(std::to_string(r.at) + " " + std::to_string(r.count));
        std::string got(r.count, '\0');
        ASSERT_EQ(SeekStoreFile(&file, r.at), r.at);
        ASSERT_EQ(ReadStoreFile(&file, got.data(), r.count), r.count);
        EXPECT_EQ(got, pattern.substr(r.at, r.count));
        EXPECT_EQ(file.position, r.at + r.count);
    }
    std::string past(2, '\0');
    ASSERT_EQ(SeekStoreFile(&file, 3 * B + 122), 3 * B + 122);
    EXPECT_EQ(ReadStoreFile(&file, past.data(), 2), -1);
    EXPECT_EQ(CloseStoreFile(&file), 0);

    // A large read, the end asked of the file, then bytes written again
    // where the read stopped: they land there.
    ASSERT_EQ(CreateStoreFile(&file), 0);
    ASSERT_EQ(WriteStoreFile(&file, pattern.data(), static_cast<uint32_t>(pattern.size())),
              static_cast<int64_t>(pattern.size()));
    std::string big(B + 5, '\0');
    ASSERT_EQ(SeekStoreFile(&file, 0), 0);
    ASSERT_EQ(ReadStoreFile(&file, big.data(), B + 5), B + 5);
    EXPECT_EQ(SeekStoreFileEnd(&file), static_cast<int64_t>(pattern.size()));
    ASSERT_EQ(SeekStoreFile(&file, B + 5), B + 5);
    ASSERT_EQ(WriteStoreFile(&file, "XY", 2), 2);
    std::string around(6, '\0');
    ASSERT_EQ(SeekStoreFile(&file, B + 3), B + 3);
    ASSERT_EQ(ReadStoreFile(&file, around.data(), 6), 6);
    EXPECT_EQ(around, pattern.substr(B + 3, 2) + "XY" + pattern.substr(B + 7, 2));
    EXPECT_EQ(GetStoreFileSize(&file), static_cast<int64_t>(pattern.size()));
    EXPECT_EQ(CloseStoreFile(&file), 0);
}

// Views give the bytes at their place where they lie in a held block: up to
// the block's end, none at the logical end, the new bytes after a write.
TEST_F(StoreTest, ViewsGiveTheBytesUpToTheirBlocksEnd) {
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "by blocks");
        STORE_FILE file;
        ASSERT_EQ(CreateStoreReadBy(&file, inPlace), 0);
        constexpr uint32_t B = kStoreReadBlockBytes;
        std::string pattern(2 * B + 50, '\0');
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 5 + i / 253);
        ASSERT_EQ(WriteStoreFile(&file, pattern.data(), static_cast<uint32_t>(pattern.size())),
                  static_cast<int64_t>(pattern.size()));
        const std::vector<uint8_t> disk = FileBytes(file.name);
        ASSERT_EQ(std::string(disk.begin(), disk.end()), pattern);
        auto view = [&](uint32_t at, uint32_t count) {
            const uint8_t* p = nullptr;
            if (SeekStoreFile(&file, at) < 0) return std::string("<seek>");
            const int64_t n = ViewStoreFile(&file, count, &p);
            if (n < 0) return std::string("<error>");
            if (file.position != at + n) return std::string("<position>");
            return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        };
        const struct {
            uint32_t at, count, expected;
        } views[] = {
            {0, 10, 10},      {B - 4, 10, 4},      {B, 10, 10},        {5, 2 * B, B - 5},
            {2 * B, 100, 50}, {2 * B + 50, 1, 0},  {B + 7, 0, 0},      {2 * B - 1, 1, 1},
            {B - 1, 1, 1},    {0, 0xFFFFFFFFu, B}, {2 * B + 49, 9, 1},
        };
        for (const auto& v : views) {
            SCOPED_TRACE(std::to_string(v.at) + " " + std::to_string(v.count));
            // In place, the window holds the whole file: up to the count or the end.
            const uint32_t expected =
                inPlace ? std::min<uint32_t>(v.count, static_cast<uint32_t>(pattern.size()) - v.at)
                        : v.expected;
            EXPECT_EQ(view(v.at, v.count), pattern.substr(v.at, expected));
        }
        ASSERT_EQ(SeekStoreFile(&file, B + 2), B + 2);
        ASSERT_EQ(WriteStoreFile(&file, "XY", 2), 2);
        EXPECT_EQ(view(B, 6), pattern.substr(B, 2) + "XY" + pattern.substr(B + 4, 2));
        ASSERT_EQ(TruncateStoreFile(&file, B + 3), 0);
        EXPECT_EQ(view(B, 6), pattern.substr(B, 2) + "X");
        EXPECT_EQ(CloseStoreFile(&file), 0);
    }
}

// A store larger than a window, read in place and through the blocks: the
// same bytes, those of the file, at every boundary of blocks, windows and
// their spill; views of the window holding their start, up to its end.
TEST_F(StoreTest, ReadsInPlaceAgreeWithReadsByBlocks) {
    constexpr uint32_t S = kStoreViewStep;
    constexpr uint32_t P = kStoreViewSpill;
    constexpr uint32_t B = kStoreReadBlockBytes;
    std::string pattern(2 * S + P + 1234, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 11 + i / 509);
    const uint32_t size = static_cast<uint32_t>(pattern.size());
    STORE_FILE inPlace, byBlocks;
    for (STORE_FILE* f : {&inPlace, &byBlocks}) {
        f->core = &core_;
        ASSERT_EQ(CreateStoreFile(f), 0);
        ASSERT_EQ(WriteStoreFile(f, pattern.data(), size), static_cast<int64_t>(size));
    }
    ReadInPlaceAtOnce(&inPlace);
    const std::vector<uint8_t> disk = FileBytes(inPlace.name);
    ASSERT_EQ(std::string(disk.begin(), disk.end()), pattern);
    const struct {
        uint32_t at, count;
    } reads[] = {
        {0, 10},
        {B - 1, 2},
        {S - 1, 2},       // across a step: the spill holds it
        {S - 2, P + 10},  // across a step and the spill
        {S + P - 1, 2},   // across the first window's end
        {S + P - 3, 10},
        {S, 5},  // the second window's start
        {2 * S - B, 2 * B},
        {2 * S + P, 1234},  // the last bytes, in the third window
        {2 * S + P + 1233, 1},
        {5, size - 5},    // longer than a window: read across three
        {S + 17, S + P},  // back again
        {3, 7},
        {size - 1, 1},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(std::to_string(r.at) + " " + std::to_string(r.count));
        // A view first: of the window the last read left, or of the one it maps.
        const uint8_t* p = nullptr;
        ASSERT_EQ(SeekStoreFile(&inPlace, r.at), r.at);
        const int64_t viewed = ViewStoreFile(&inPlace, r.count, &p);
        ASSERT_GE(viewed, 1);
        ASSERT_LE(viewed, r.count);
        const auto n = static_cast<uint32_t>(viewed);
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(p), n) == pattern.substr(r.at, n));
        EXPECT_EQ(inPlace.position, r.at + n);
        // Fewer than asked only where a window ends.
        if (n < r.count) EXPECT_EQ((r.at + n) % S, P);

        std::string got(r.count, '\0'), again(r.count, '\0');
        ASSERT_EQ(SeekStoreFile(&inPlace, r.at), r.at);
        ASSERT_EQ(ReadStoreFile(&inPlace, got.data(), r.count), r.count);
        ASSERT_EQ(SeekStoreFile(&byBlocks, r.at), r.at);
        ASSERT_EQ(ReadStoreFile(&byBlocks, again.data(), r.count), r.count);
        EXPECT_TRUE(got == pattern.substr(r.at, r.count));
        EXPECT_TRUE(got == again);
        EXPECT_EQ(inPlace.position, r.at + r.count);
        // One window at a time, whatever the store's size.
        EXPECT_LE(inPlace.view.length, S + P);
    }
    EXPECT_FALSE(inPlace.view.refused);
    EXPECT_EQ(byBlocks.view.base, nullptr);
    for (STORE_FILE* f : {&inPlace, &byBlocks}) EXPECT_EQ(CloseStoreFile(f), 0);
}

// The view is made for a large file once the blocks have read it twice over
// (collated copies from the third on), never for a file read once or a small one.
TEST_F(StoreTest, AViewIsMadeForALargeFileReadOverAndOver) {
    const struct {
        uint32_t size;
        uint32_t viewFromPass;  // 0: never
    } cases[] = {
        {kStoreViewSmallest, 3}, {kStoreViewSmallest + 12345, 3}, {kStoreViewSmallest - 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string pattern(c.size, '\0');
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 5 + i / 99);
        STORE_FILE file;
        file.core = &core_;
        ASSERT_EQ(CreateStoreFile(&file), 0);
        ReadStoreFileInPlace(&file);
        ASSERT_EQ(WriteStoreFile(&file, pattern.data(), c.size), static_cast<int64_t>(c.size));
        for (uint32_t pass = 1; pass <= 4; ++pass) {
            SCOPED_TRACE(pass);
            std::string got(c.size, '\0');
            for (uint32_t at = 0; at < c.size; at += 4000) {
                const uint32_t n = std::min(4000u, c.size - at);
                ASSERT_EQ(SeekStoreFile(&file, at), at);
                ASSERT_EQ(ReadStoreFile(&file, got.data() + at, n), n);
            }
            EXPECT_TRUE(got == pattern);
            EXPECT_EQ(file.view.base != nullptr, c.viewFromPass && pass >= c.viewFromPass);
        }
        EXPECT_EQ(CloseStoreFile(&file), 0);
    }
}

// A file that cannot be mapped (here: shorter on disk than its logical size,
// as a file cut by someone else) is read through the blocks: what the file
// holds, as a store that never asked for the view reads it.
TEST_F(StoreTest, AFileThatCannotBeMappedIsReadByBlocks) {
    std::string pattern(3 * kStoreReadBlockBytes, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 3 + i / 101);
    const uint32_t size = static_cast<uint32_t>(pattern.size());
    const uint32_t cut = kStoreReadBlockBytes + 100;
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "by blocks");
        STORE_FILE file;
        ASSERT_EQ(CreateStoreReadBy(&file, inPlace), 0);
        ASSERT_EQ(WriteStoreFile(&file, pattern.data(), size), static_cast<int64_t>(size));
        std::filesystem::resize_file(qz::NativePath(file.name), cut);
        std::string got(200, '\0');
        ASSERT_EQ(SeekStoreFile(&file, 10), 10);
        ASSERT_EQ(ReadStoreFile(&file, got.data(), 200), 200);
        EXPECT_TRUE(got == pattern.substr(10, 200));
        EXPECT_EQ(file.view.refused, inPlace);
        EXPECT_EQ(file.view.mapping, nullptr);
        // Past the cut the file has nothing: the read gives what is there.
        std::string across(200, '\0');
        ASSERT_EQ(SeekStoreFile(&file, cut - 50), cut - 50);
        EXPECT_EQ(ReadStoreFile(&file, across.data(), 200), 50);
        EXPECT_TRUE(across.substr(0, 50) == pattern.substr(cut - 50, 50));
        const uint8_t* p = nullptr;
        ASSERT_EQ(SeekStoreFile(&file, 0), 0);
        ASSERT_EQ(ViewStoreFile(&file, 0xFFFFFFFFu, &p), kStoreReadBlockBytes);
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(p), 20) == pattern.substr(0, 20));
        EXPECT_EQ(CloseStoreFile(&file), 0);
    }
}

TEST(StoreFileText, DiskFullTextAndDriveLetter) {
    EXPECT_EQ(DriveLetterOf(u"c:\\temp\\x"), u'C');
    EXPECT_EQ(DriveLetterOf(u"\\\\server\\x"), u' ');
    EXPECT_EQ(DriveLetterOf(u"D:"), u'D');
    EXPECT_EQ(FormatDiskFullText(u"Disk %c is full (100%%)", u'E'), u"Disk E is full (100%)");
    // A text with other conversions is not used as a format.
    const std::u16string builtin = FormatDiskFullText(u"%s%n %c", u'E');
    EXPECT_NE(builtin.find(u"sufficient disk space on E drive"), std::u16string::npos);
    EXPECT_NE(FormatDiskFullText(u"", u'F').find(u"on F drive"), std::u16string::npos);
    EXPECT_NE(FormatDiskFullText(u"%c %c", u'F').find(u"Unable to write"), std::u16string::npos);
}

// A store reader over a page written with known bytes.
class ReaderTest : public StoreTest {
  protected:
    void Page(const std::vector<uint8_t>& bytes) {
        const uint32_t page = encoder_->firstStoredPage + encoder_->storedPageCount;
        ASSERT_EQ(BeginPageStore(encoder_, page), 0);
        WriteEncoderBytes(encoder_, static_cast<uint32_t>(bytes.size()), bytes.data());
        ASSERT_EQ(EndPageStore(encoder_), 0);
        ASSERT_EQ(BeginPageReplay(encoder_, page), 0);
        InitReader(&r_, encoder_, buffer_, sizeof buffer_);
    }
    uint8_t buffer_[4];
    STORE_READER r_;
};

TEST_F(ReaderTest, VarIntsAndColours) {
    Page({0xC1, 0x05, 0x3F, 0x40, 0x80, 0x01, 0x02, 0x03, 0x7F});
    int32_t v = 0;
    EXPECT_EQ(ReadVarInt(&r_, &v), 2);
    EXPECT_EQ(v, -133);
    EXPECT_EQ(ReadVarInt(&r_, &v), 1);
    EXPECT_EQ(v, 63);
    EXPECT_EQ(ReadVarInt(&r_, &v), 1);
    EXPECT_EQ(v, 0);
    uint32_t c = 0;
    EXPECT_EQ(ReadGreyAsRgb(&r_, &c), 0);
    EXPECT_EQ(c, 0x808080u);
    EXPECT_EQ(ReadRgb24(&r_, &c), 0);  // across a refill of the 4-byte buffer
    EXPECT_EQ(c, 0x010203u);
    uint16_t u = 0;
    EXPECT_EQ(ReadU16(&r_, &u), -1);  // only one byte left
    EXPECT_EQ(r_.error, -2);
}

TEST_F(ReaderTest, BytesLongerThanTheBuffer) {
    std::vector<uint8_t> bytes(23);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    Page(bytes);
    uint8_t first;
    ASSERT_EQ(ReadU8(&r_, &first), 0);
    uint8_t out[20];
    ASSERT_EQ(ReadBytes(&r_, out, 20), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 20),
              std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 21));
    uint16_t last;
    ASSERT_EQ(ReadU16(&r_, &last), 0);
    EXPECT_EQ(last, 0x1516);
    EXPECT_EQ(ReadBytes(&r_, out, 1), -1);
    EXPECT_EQ(r_.error, -2);
}

TEST(RecordTable, BoundsAndGrowth) {
    RECORD_TABLE t;
    EXPECT_EQ(CreateRecordTable(&t, 0, 4), -1);
    EXPECT_EQ(CreateRecordTable(&t, 12, 0), -1);
    ASSERT_EQ(CreateRecordTable(&t, 12, 2), 0);
    uint8_t rec[12] = {1, 2, 3};
    EXPECT_EQ(PutRecord(&t, 2, rec), -1);
    EXPECT_EQ(PutRecord(&t, 1, rec), 0);
    ASSERT_EQ(GrowRecordTable(&t), 0);
    EXPECT_EQ(GetRecordTableCapacity(&t), 4);
    uint8_t back[12] = {};
    EXPECT_EQ(GetRecord(&t, 1, back), 0);
    EXPECT_EQ(back[2], 3);
    EXPECT_EQ(ClearRecord(&t, 1), 0);
    EXPECT_EQ(GetRecord(&t, 1, back), 0);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(ClearRecord(&t, 4), -1);
    FreeRecordTable(&t);
    EXPECT_EQ(GetRecordTableCapacity(&t), 0);
}

}  // namespace

namespace {

// One store object serving job after job (its blocks made again for each
// file): each file's reads, backwards in small steps as reverse order reads,
// give that file's bytes, never bytes another file left in a block.
TEST_F(StoreTest, EachFileOfAStoreReadsItsOwnBytes) {
    STORE_FILE file;
    file.core = &core_;
    const struct {
        uint32_t size;
        char seed;
    } files[] = {{3 * kStoreReadBlockBytes + 17, 'a'}, {100, 'b'}, {kStoreReadBlockBytes, 'c'},
                 {kStoreReadBlockBytes + 1, 'd'},      {1, 'e'},   {5000, 'f'}};
    for (const auto& f : files) {
        SCOPED_TRACE(std::string(1, f.seed));
        std::string pattern(f.size, '\0');
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<char>(f.seed + i * 13 + i / 97);
        ASSERT_EQ(CreateStoreFile(&file), 0);
        // Every other file in place: each maps its own file, not the last one's.
        if (f.seed % 2) ReadInPlaceAtOnce(&file);
        ASSERT_EQ(WriteStoreFile(&file, pattern.data(), f.size), static_cast<int64_t>(f.size));
        std::string got(f.size, '\0');
        for (uint32_t end = f.size; end > 0;) {
            const uint32_t step = std::min<uint32_t>(end, 700);
            end -= step;
            ASSERT_EQ(SeekStoreFile(&file, end), end);
            ASSERT_EQ(ReadStoreFile(&file, got.data() + end, step), step);
        }
        EXPECT_EQ(got, pattern);
        EXPECT_EQ(CloseStoreFile(&file), 0);
    }
}

}  // namespace
