/*
 * Exercises the file mapping calls on real files made through the fixture. One test compares views
 * with the bytes written and follows the lifetimes of file handle, mapping and view; one writes to
 * the file under an open view; the last runs tables of refused requests and checks the error each
 * leaves. File sizes are chosen to end a little past a granularity boundary where the end of the
 * mapping matters.
 */
#include "platform/kernel/filemapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/kernel/testing/file_fixture.h"

namespace {

using qztest::FileApiTest;

constexpr DWORD kGranularity = 64 * 1024;

// Bytes that tell every position apart (a view at the wrong offset reads others).
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The term i * 7 alone repeats every 256 bytes, so all granularity boundaries would start
    // alike. With i / 251 added, positions 0, 65536, 131072 and 196608 hold 0, 5, 10 and 15.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class FileMappingTest : public FileApiTest {
  protected:
    // Writes the file and opens it with `access`.
    HANDLE openWith(const char16_t* path, const std::string& bytes, DWORD access = GENERIC_READ) {
        writeFile(path, bytes);
        return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    }
};

TEST_F(FileMappingTest, ViewsReadWhatWasWrittenAtTheirOffset) {
    // 197608 bytes: the last boundary, 196608, has 1000 bytes after it, so the cases below with
    // size 0 and size 1000 at that offset must read the same tail.
    const std::string bytes = Pattern(3 * kGranularity + 1000);
    HANDLE file = openWith(u"C:\\Map\\data.bin", bytes);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The file's handle may go first: the mapping keeps the file.
    EXPECT_TRUE(CloseHandle(file));
    const struct {
        DWORD offset;
        SIZE_T size;  // 0: to the end
    } cases[] = {{0, 0},
                 {0, 1},
                 {kGranularity, kGranularity + 5},
                 {3 * kGranularity, 0},
                 {3 * kGranularity, 1000},
                 {2 * kGranularity, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
        const auto* view =
            static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, c.offset, c.size));
        ASSERT_NE(view, nullptr);
        const size_t size = c.size ? c.size : bytes.size() - c.offset;
        // The length is passed explicitly because the pattern contains zero bytes, which would end
        // a C string early.
        EXPECT_EQ(std::string(view, size), bytes.substr(c.offset, size));
        EXPECT_TRUE(UnmapViewOfFile(view));
    }
    // A view outlives the mapping's handle.
    const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_EQ(std::string(view + bytes.size() - 10, 10), bytes.substr(bytes.size() - 10));
    // Unmapped by an address inside the view; then no view lies there.
    EXPECT_FALSE(UnmapViewOfFile(view + bytes.size()));  // just past it
    // The address just past the end still falls in the view's last memory page; it is refused
    // because the table keeps the exact length, 197608, not one rounded up to pages.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(UnmapViewOfFile(view + 100));
    // The call above removed the whole view, not just the part from byte 100, so its base is
    // unknown now. The pointer is only compared with the table, not read through.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(FileMappingTest, ViewsSeeWritesMadeAfterThemInsideTheMapping) {
    const std::string bytes = Pattern(kGranularity);
    // Write access is for WriteFile below; read access is still needed, since CreateFileMappingW
    // refuses a handle that cannot read.
    HANDLE file = openWith(u"C:\\Map\\live.bin", bytes, GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    OVERLAPPED at{};
    // An offset in the OVERLAPPED makes WriteFile write at that position instead of the handle's
    // current one. Bytes 500 to 502 lie inside the file, so its size stays the same.
    at.Offset = 500;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "new", 3, &written, &at));
    // Five bytes from 499 cover the three new ones and an old neighbour on each side, so a write
    // landing one byte off would show.
    EXPECT_EQ(std::string(view + 499, 5), bytes.substr(499, 1) + "new" + bytes.substr(503, 1));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileMappingTest, RefusesWhatWindowsRefuses) {
    const std::string bytes = Pattern(2 * kGranularity + 10);
    HANDLE file = openWith(u"C:\\Map\\data.bin", bytes);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    const DWORD size = static_cast<DWORD>(bytes.size());
    // The mapping has 131082 bytes, so offset 131072 leaves 10 and a count of 11 is one too many.
    // A high part of 1 means offset 4294967296, which would pass as 0 if that half were dropped.
    // FILE_MAP_ALL_ACCESS fails for its write bits, and access 0 for lacking FILE_MAP_READ.
    const struct {
        DWORD access, high, low;
        SIZE_T count;
        DWORD error;
    } views[] = {
        {FILE_MAP_READ, 0, 4096, 0, ERROR_MAPPED_ALIGNMENT},
        {FILE_MAP_READ, 0, kGranularity + 1, 10, ERROR_MAPPED_ALIGNMENT},
        {FILE_MAP_READ, 0, 0, size + 1u, ERROR_ACCESS_DENIED},
        {FILE_MAP_READ, 0, 2 * kGranularity, 11, ERROR_ACCESS_DENIED},
        {FILE_MAP_READ, 0, 3 * kGranularity, 0, ERROR_ACCESS_DENIED},
        {FILE_MAP_READ, 1, 0, 0, ERROR_ACCESS_DENIED},
        {FILE_MAP_WRITE, 0, 0, 0, ERROR_ACCESS_DENIED},
        {FILE_MAP_ALL_ACCESS, 0, 0, 0, ERROR_ACCESS_DENIED},
        {0, 0, 0, 0, ERROR_INVALID_PARAMETER},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::to_string(v.access) + " " + std::to_string(v.high) + ":" +
                     std::to_string(v.low) + "+" + std::to_string(v.count));
        // Cleared so that the error of the row before cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(MapViewOfFile(mapping, v.access, v.high, v.low, v.count), nullptr);
        EXPECT_EQ(GetLastError(), v.error);
    }
    // The last byte of the mapping is the last one a view reaches.
    void* last = MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * kGranularity, 10);
    EXPECT_NE(last, nullptr);
    EXPECT_TRUE(UnmapViewOfFile(last));
    EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);  // not a mapping
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(mapping));
    // The closed handle's value no longer finds an object, so the look-up fails before the access
    // or the range is checked.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    HANDLE empty = openWith(u"C:\\Map\\empty.bin", "");
    HANDLE writeOnly = openWith(u"C:\\Map\\out.bin", "x", GENERIC_WRITE);
    // The size rows ask for one byte more than the file has, and for 4 GiB through the high part.
    // The write-only file fails on its access before its size is looked at. The last row uses the
    // mapping handle closed above, so its error is set by the file look-up.
    const struct {
        HANDLE file;
        DWORD protect, high, low;
        const char16_t* name;
        DWORD error;
    } mappings[] = {
        {empty, PAGE_READONLY, 0, 0, nullptr, ERROR_FILE_INVALID},
        {file, PAGE_READONLY, 0, size + 1, nullptr, ERROR_NOT_ENOUGH_MEMORY},
        {file, PAGE_READONLY, 1, 0, nullptr, ERROR_NOT_ENOUGH_MEMORY},
        {writeOnly, PAGE_READONLY, 0, 0, nullptr, ERROR_ACCESS_DENIED},
        {file, 0x04 /*PAGE_READWRITE*/, 0, 0, nullptr, ERROR_INVALID_PARAMETER},
        {file, PAGE_READONLY, 0, 0, u"Local\\StoreView", ERROR_INVALID_PARAMETER},
        {INVALID_HANDLE_VALUE, PAGE_READONLY, 0, 4096, nullptr, ERROR_INVALID_PARAMETER},
        {mapping, PAGE_READONLY, 0, 0, nullptr, ERROR_INVALID_HANDLE},
    };
    for (const auto& m : mappings) {
        SetLastError(0);
        EXPECT_EQ(CreateFileMappingW(m.file, nullptr, m.protect, m.high, m.low, m.name), nullptr);
        EXPECT_EQ(GetLastError(), m.error);
    }
    // A size up to the file's is a mapping of that many bytes.
    HANDLE shorter = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, kGranularity, nullptr);
    ASSERT_NE(shorter, nullptr);
    // The file has data at offset 65536, but this mapping ends there: views are held to the
    // mapping's size, not the file's.
    EXPECT_EQ(MapViewOfFile(shorter, FILE_MAP_READ, 0, kGranularity, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(shorter));
    int local = 0;
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    // No view starts at or below address 0, so the search finds no candidate.
    EXPECT_FALSE(UnmapViewOfFile(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    for (HANDLE h : {file, empty, writeOnly}) CloseHandle(h);
}

}  // namespace
