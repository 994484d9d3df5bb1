#include "platform/modules/resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/fileapi.h"
#include "testing/spooler_fixture.h"

namespace {

constexpr char kFolder[] = "Windows/System32/spool/DRIVERS/x64/3/";

// Loads the driver's resource module as a data file and frees it at the end.
class ResourceTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        const std::string script =
            "#define IDS_TITLE 4011\n"
            "STRINGTABLE\n"
            "BEGIN\n"
            "    IDS_TITLE, \"Printing Preferences\"\n"
            "    4012, \"Line one\\nLine two\"\n"
            "    20, \"abcdef\"\n"
            "    352501, \"12\"\n"
            "    0xFFFEF, \"last\"\n"
            "END\n"
            "STRINGTABLE { 50126, \"" +
            std::string(2000, 'L') +
            "\" }\n"
            "100 DIALOGEX 0, 0, 10, 10 BEGIN CONTROL \"x\", 1, \"Button\", 0, 1, 1, 1, 1 END\n"
            "IDD_NAMED DIALOGEX 0, 0, 10, 10 BEGIN END\n"
            "200 BITMAP \"bitmaps\\\\logo.bmp\"\n"
            "201 BITMAP \"missing.bmp\"\n"
            "202 BITMAP \"..\\\\outside.bmp\"\n";
        WriteOnDriveC(std::string(kFolder) + "qzres.rc", script);
        WriteOnDriveC(std::string(kFolder) + "bitmaps/logo.bmp", std::string("BM\0\x01", 4));
        WriteOnDriveC("Windows/System32/spool/DRIVERS/x64/outside.bmp", "secret");
        module_ =
            LoadLibraryExW(u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\qzres.dll", nullptr,
                           DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_TRUE(module_);
    }
    void TearDown() override { FreeLibrary(module_); }

    HMODULE module_ = nullptr;
};

TEST_F(ResourceTest, LoadStringCopiesAndTruncatesAsWindowsDoes) {
    struct Case {
        UINT id;
        int cch;
        int result;
        std::u16string text;
    };
    const Case cases[] = {
        {4011, 8192, 20, u"Printing Preferences"},
        {4012, 8192, 17, u"Line one\nLine two"},
        {20, 7, 6, u"abcdef"},  // exactly fits with its NUL
        {20, 6, 5, u"abcde"},   // one short: cut, still terminated
        {20, 1, 0, u""},
        {21, 64, 0, u""},     // missing id: empty text
        {70000, 64, 0, u""},  // not in the table
        // Above 0xFFFF: the entry id & 15 of the block (id >> 4) + 1, a 16-bit id.
        {352501, 64, 2, u"12"},
        {0xFFFEF, 64, 4, u"last"},
        {0x100014, 64, 6, u"abcdef"},  // block 0x10002 is block 2: string 20
        {0xFFFF4, 64, 0, u""},         // block 0x10000 is no resource id
        {0x1FFFF4, 64, 0, u""},
        {50126, 8192, 2000, std::u16string(2000, u'L')},
        {50126, 1024, 1023, std::u16string(1023, u'L')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " / " + std::to_string(c.cch));
        std::u16string buf(static_cast<size_t>(c.cch) + 1, u'#');
        EXPECT_EQ(LoadStringW(module_, c.id, buf.data(), c.cch), c.result);
        EXPECT_EQ(std::u16string(buf.c_str()), c.text);
        EXPECT_EQ(buf[static_cast<size_t>(c.cch)], u'#');  // nothing written past cch
    }
    SetLastError(0);
    WCHAR one[4];
    EXPECT_EQ(LoadStringW(module_, 21, one, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadStringW(module_, 20, nullptr, 4), 0);
    EXPECT_EQ(LoadStringW(nullptr, 4011, one, 4), 0);  // the process has no strings
    EXPECT_EQ(LoadStringW(reinterpret_cast<HMODULE>(0x4321), 4011, one, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ResourceTest, LoadStringAConvertsToTheAnsiPage) {
    char buf[32];
    EXPECT_EQ(LoadStringA(module_, 4011, buf, sizeof buf), 20);
    EXPECT_STREQ(buf, "Printing Preferences");
    EXPECT_EQ(LoadStringA(module_, 4011, buf, 5), 4);
    EXPECT_STREQ(buf, "Prin");
    EXPECT_EQ(LoadStringA(module_, 21, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadStringA(module_, 20, buf, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ResourceTest, LoadStringWithZeroSizeGivesAPointerToTheText) {
    const WCHAR* text = nullptr;
    int n = LoadStringW(module_, 4012, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_EQ(n, 17);
    EXPECT_EQ(std::u16string(text, static_cast<size_t>(n)), u"Line one\nLine two");
    // As in a module, the text is followed by the next entry of its block (an empty one here,
    // whose length is 0) or by the next string's length, not by a NUL of its own.
    const WCHAR* title = nullptr;
    ASSERT_EQ(LoadStringW(module_, 4011, reinterpret_cast<LPWSTR>(&title), 0), 20);
    EXPECT_EQ(title[20], 17);  // the length of string 4012, which follows
    EXPECT_EQ(title + 21, text);
    // A string of a block above 4096 (an id above 0xFFFF) is found the same way.
    const WCHAR* shift = nullptr;
    ASSERT_EQ(LoadStringW(module_, 352501, reinterpret_cast<LPWSTR>(&shift), 0), 2);
    EXPECT_EQ(std::u16string(shift, 2), u"12");
}

TEST_F(ResourceTest, TextsHandedOutWithoutABufferAreReadOnly) {
    const WCHAR* text = nullptr;
    ASSERT_EQ(LoadStringW(module_, 20, reinterpret_cast<LPWSTR>(&text), 0), 6);
    EXPECT_DEATH(const_cast<WCHAR*>(text)[0] = u'x', "");
    // Reading on past the last string of the table faults too.
    const WCHAR* last = nullptr;
    const int n = LoadStringW(module_, 50126, reinterpret_cast<LPWSTR>(&last), 0);
    ASSERT_EQ(n, 2000);
    EXPECT_DEATH(
        {
            volatile WCHAR past = last[n + 40];
            (void)past;
        },
        "");
}

TEST_F(ResourceTest, StringsAreFoundAsBlocksOfSixteen) {
    // 4011 lies in block 4011 / 16 + 1 = 251, at index 11.
    HRSRC info = FindResourceW(module_, MAKEINTRESOURCEW(4011 / 16 + 1), RT_STRING);
    ASSERT_TRUE(info);
    DWORD size = SizeofResource(module_, info);
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module_, info)));
    ASSERT_TRUE(bytes);
    size_t at = 0;
    for (int i = 0; i < 11; ++i) {
        ASSERT_LT(at + 2, size);
        at += 2 + 2 * static_cast<size_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    uint16_t len = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    ASSERT_EQ(len, 20);
    std::u16string text(len, 0);
    std::memcpy(text.data(), bytes + at + 2, len * 2);
    EXPECT_EQ(text, u"Printing Preferences");

    EXPECT_FALSE(FindResourceW(module_, MAKEINTRESOURCEW(3), RT_STRING));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(ResourceTest, OtherResourcesByIdNameAndType) {
    struct Case {
        LPCWSTR name;
        LPCWSTR type;
        bool found;
    };
    const Case cases[] = {
        {MAKEINTRESOURCEW(100), RT_DIALOG, true},
        {u"#100", RT_DIALOG, true},
        {u"idd_named", RT_DIALOG, true},
        {u"IDD_NAMED", u"#5", true},
        {MAKEINTRESOURCEW(100), RT_BITMAP, false},
        {u"#70000", RT_DIALOG, false},
        {u"#", RT_DIALOG, false},
        {u"", RT_DIALOG, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindResourceW(module_, c.name, c.type) != nullptr, c.found);

    HRSRC dlg = FindResourceW(module_, MAKEINTRESOURCEW(100), RT_DIALOG);
    const char* text = static_cast<const char*>(LockResource(LoadResource(module_, dlg)));
    EXPECT_EQ(std::string(text, SizeofResource(module_, dlg)).substr(0, 12), "100 DIALOGEX");

    HRSRC bmp = FindResourceW(module_, MAKEINTRESOURCEW(200), RT_BITMAP);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(SizeofResource(module_, bmp), 4u);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(module_, bmp)), "BM\0\x01", 4), 0);

    // A named file that is missing, or outside the module's folder, gives no data.
    for (int id : {201, 202}) {
        HRSRC res = FindResourceW(module_, MAKEINTRESOURCEW(id), RT_BITMAP);
        ASSERT_TRUE(res);
        EXPECT_EQ(LoadResource(module_, res), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    // A resource handle of one module is not accepted for another.
    EXPECT_EQ(LoadResource(nullptr, bmp), nullptr);
}

}  // namespace
