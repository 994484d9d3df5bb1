// Version information of modules: the fixed information, the translations
// and the string table of a module's VERSIONINFO, asked as a caller of
// version.dll asks (size, fill, query), and statements that are not
// version information giving no block.
#include "platform/modules/version_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "testing/ui_fixture.h"

namespace {

// The script puts an unrelated STRINGTABLE ahead of the version resource, so the reader has to
// find the right statement first. It mixes decimal and hexadecimal numbers, L suffixes, doubled
// quotes, a backslash-n escape and adjacent string literals. The two string tables hold different
// names, which lets the tests tell them apart.
constexpr char kModuleScript[] = R"rc(
STRINGTABLE
BEGIN
    1, "x"
END
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 6,7,0x3,1
FILEFLAGSMASK 0x3fL
FILEFLAGS VS_FF_DEBUG | 0x2
FILEOS 0x40004L
FILETYPE 0x2L
FILESUBTYPE 0x0L
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904B0"
        BEGIN
            VALUE "ProductVersion", "6.7.3.1"
            VALUE "LegalCopyright", "(C) QZ ""Sample"" Corp.\n2026"
        END
        BLOCK "041104b0"
        BEGIN
            VALUE "LegalCopyright", "Japanese " "notice"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200, 0x411, 1200
    END
END
)rc";

class VersionInfoTest : public qztest::UiTest {
  protected:
    // Walks the size, fill and query protocol for one file and returns the filled block, or an
    // empty vector when the size is 0. The handle starts at 7 so that the check for 0 proves the
    // call wrote it.
    std::vector<BYTE> Read(const char16_t* file) {
        DWORD handle = 7;
        const DWORD size = GetFileVersionInfoSizeW(file, &handle);
        EXPECT_EQ(handle, 0u);
        if (size == 0) return {};
        std::vector<BYTE> block(size);
        // One byte less than the reported size must be refused, which pins the size as the exact
        // minimum and not an estimate.
        EXPECT_FALSE(GetFileVersionInfoW(file, 0, size - 1, block.data()));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_TRUE(GetFileVersionInfoW(file, 0, size, block.data()));
        return block;
    }
    static std::u16string Text(const std::vector<BYTE>& block, const char16_t* query) {
        LPVOID value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), query, &value, &length)) return u"<none>";
        const auto* text = static_cast<const char16_t*>(value);
        EXPECT_GT(length, 0u);
        EXPECT_EQ(text[length - 1], u'\0');
        return std::u16string(text, length - 1);
    }
};

TEST_F(VersionInfoTest, AModulesVersionInformationIsQueriedAsOnWindows) {
    ASSERT_NE(LoadResources(kModuleScript, "qzversioned"), nullptr);
    const std::vector<BYTE> block = Read(u"qzversioned.dll");
    ASSERT_FALSE(block.empty());

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    // Each version field packs two 16-bit parts, the first in the high half: 1,2,3,4 becomes
    // 0x00010002 in MS and 0x00030004 in LS.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x0001'0002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x0003'0004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x0006'0007u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x0003'0001u);
    EXPECT_EQ(fixed->dwFileFlags, 0x2u);
    EXPECT_EQ(fixed->dwFileOS, 0x40004u);
    EXPECT_EQ(fixed->dwFileType, 0x2u);

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    // The length is in bytes here, not characters: two pairs of two WORDs make 8.
    ASSERT_EQ(length, 8u);
    const auto* pairs = static_cast<const WORD*>(value);
    EXPECT_EQ(pairs[0], 0x409);
    EXPECT_EQ(pairs[1], 1200);
    EXPECT_EQ(pairs[2], 0x411);

    // The table is written 040904B0 in the script and asked for in lower case; the next query also
    // changes the case of the value's name.
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904b0\\ProductVersion"), u"6.7.3.1");
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904B0\\LegalCopyRight"),
              u"(C) QZ \"Sample\" Corp.\n2026");
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\041104b0\\LegalCopyright"), u"Japanese notice");
    // A name missing from one table is not borrowed from another, and a path that stops at the
    // table or names no known branch finds nothing.
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\041104b0\\ProductVersion"), u"<none>");
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904b0"), u"<none>");
    EXPECT_EQ(Text(block, u"\\Other"), u"<none>");
}

TEST_F(VersionInfoTest, WithoutVersionInformationThereIsNoBlock) {
    ASSERT_NE(LoadResources("STRINGTABLE\nBEGIN\n 1, \"x\"\nEND\n", "qzplain"), nullptr);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"qzplain.dll", nullptr), 0u);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"qzmissing.dll", nullptr), 0u);
    // An all-zero buffer lacks the block's leading mark, so a query on it has to fail without
    // reading further.
    BYTE buffer[16] = {};
    EXPECT_FALSE(GetFileVersionInfoW(u"qzmissing.dll", 0, sizeof buffer, buffer));
    LPVOID value = nullptr;
    EXPECT_FALSE(VerQueryValueW(buffer, u"\\", &value, nullptr));  // not a block
}

TEST(VersionBlock, StatementsThatAreNotVersionInformationGiveNone) {
    // Among the cases are a fifth version part, 70000 as a 16-bit part, a number wider than 32
    // bits, a VALUE without data, unclosed blocks, strings and comments, a translation with half a
    // pair, and blocks nested ten deep.
    const char* bad[] = {
        "",
        "1 DIALOGEX 0, 0, 10, 10 BEGIN END",
        "1 VERSIONINFO FILEVERSION 1,2,3,4,5 BEGIN END",
        "1 VERSIONINFO FILEVERSION 70000,0,0,0 BEGIN END",
        "1 VERSIONINFO FILEVERSION 0x123456789 BEGIN END",
        "1 VERSIONINFO BEGIN VALUE \"x\" END",
        "1 VERSIONINFO BEGIN BLOCK \"StringFileInfo\" BEGIN",
        "1 VERSIONINFO BEGIN VALUE \"x\", \"unterminated END",
        "1 VERSIONINFO BEGIN /* open comment END",
        "1 VERSIONINFO BEGIN BLOCK \"VarFileInfo\" BEGIN VALUE \"Translation\", 0x409 END END",
        "1 VERSIONINFO BEGIN BLOCK \"a\" BEGIN BLOCK \"b\" BEGIN BLOCK \"c\" BEGIN BLOCK \"d\" "
        "BEGIN BLOCK \"e\" BEGIN BLOCK \"f\" BEGIN BLOCK \"g\" BEGIN BLOCK \"h\" BEGIN BLOCK "
        "\"i\" BEGIN BLOCK \"j\" BEGIN END END END END END END END END END END END",
        "1 VERSIONINFO UNKNOWN 1 BEGIN END",
        "1 VERSIONINFO ; }",  // only BEGIN or "{" opens the block
        "1 VERSIONINFO { BLOCK \"a\" ; } }",
    };
    for (const char* statement : bad)
        EXPECT_TRUE(qz::BuildVersionBlock(statement).empty()) << statement;
    // The smallest statement still yields a block, which shows that the rejections above come from
    // their own defects and that the fixed fields are optional.
    EXPECT_FALSE(qz::BuildVersionBlock("1 VERSIONINFO { }").empty());
}

}  // namespace
