/*
 * Checks the script parser on texts held in memory, so no module is loaded and the files that the
 * scripts name need not exist. A test hands a whole script to ResourceScript::Parse, then asks the
 * result for strings with FindString or for resources by type and name with Find. The last test
 * works the other way round: its scripts must be refused, and the exception must carry the right
 * line and wording.
 */
#include "platform/modules/resource_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qz::ResourceId;
using qz::ResourceScript;
using qz::ResourceScriptError;

TEST(ResourceScriptTest, ReadsStringTablesWithEscapesDefinesAndComments) {
    // IDS_ALIAS leads through IDS_BASE to 200 and IDS_HEX is 0x12C = 300, hence the ids looked up
    // below. Entry 2 has no comma after its id, and the second table has a lower-case keyword with
    // braces.
    const std::string text =
        "// strings of the sample driver\n"
        "#include \"resource.h\"\n"
        "#pragma code_page(65001)\n"
        "#define IDS_BASE 200\n"
        "#define IDS_ALIAS IDS_BASE\n"
        "#define IDS_HEX (0x12C)\n"
        "LANGUAGE 9, 1\n"
        "STRINGTABLE DISCARDABLE\n"
        "BEGIN\n"
        "    1, \"Line\\nTab\\tQuote\\\"Back\\\\\"\n"
        "    2 \"Doubled \"\"quote\"\"\"   /* comment */\n"
        "    IDS_ALIAS, L\"wide\"\n"
        "    IDS_HEX, \"joined \" \"text\"\n"
        "    3, \"\\x41\\101\\q\"\n"
        "END\n"
        "stringtable { 17, \"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x96\xA8\" }\n"
        "STRINGTABLE LANGUAGE 9, 1 BEGIN 4, \"\" END\n";
    ResourceScript script = ResourceScript::Parse(text);
    struct Case {
        uint16_t id;
        std::u16string text;
    };
    // In string 3, \x41 ends at the next backslash and \101 is octal for 65, so both give "A",
    // while the unknown \q keeps its backslash. The last character of string 17 lies above U+FFFF
    // and takes two UTF-16 units.
    const Case cases[] = {
        {1, u"Line\nTab\tQuote\"Back\\"},
        {2, u"Doubled \"quote\""},
        {200, u"wide"},
        {300, u"joined text"},
        {3, u"AA\\q"},
        {17, u"caf\u00E9 \u65E5\u672C \U0001F5A8"},
    };
    for (const Case& c : cases) {
        const std::u16string* s = script.FindString(c.id);
        ASSERT_TRUE(s) << c.id;
        EXPECT_EQ(*s, c.text) << c.id;
    }
    EXPECT_EQ(script.FindString(4), nullptr);  // empty strings count as absent
    EXPECT_EQ(script.FindString(5), nullptr);
}

TEST(ResourceScriptTest, StringsAreAlsoBlocksOfSixteen) {
    // With block (id >> 4) + 1, ids 1 and 15 share block 1, id 16 opens block 2 and id 40 falls in
    // block 3.
    ResourceScript script =
        ResourceScript::Parse("STRINGTABLE { 1, \"ab\"  15, \"c\"  16, \"d\"  40, \"e\" }");
    const qz::ScriptResource* block1 =
        script.Find(ResourceId::Number(qz::kRtString), ResourceId::Number(1));
    ASSERT_TRUE(block1);
    // id 0 empty, id 1 "ab", ids 2-14 empty, id 15 "c".
    std::vector<BYTE> expected = {0, 0, 2, 0, 'a', 0, 'b', 0};
    // Entries are found by counting from the start of the block, so the 13 unused ids 2 to 14
    // still need a zero length each. The block comes to 8 + 26 + 4 = 38 bytes.
    for (int i = 2; i < 15; ++i) expected.insert(expected.end(), {0, 0});
    expected.insert(expected.end(), {1, 0, 'c', 0});
    EXPECT_EQ(block1->data, expected);
    EXPECT_TRUE(script.Find(ResourceId::Number(qz::kRtString), ResourceId::Number(2)));  // 16
    EXPECT_TRUE(script.Find(ResourceId::Number(qz::kRtString), ResourceId::Number(3)));  // 40
    // Block 4 would hold ids 48 to 63. None is defined, so the resource is absent rather than
    // present and empty.
    EXPECT_FALSE(script.Find(ResourceId::Number(qz::kRtString), ResourceId::Number(4)));
}

TEST(ResourceScriptTest, KeepsOtherResourcesByTypeAndName) {
    // The braces in CAPTION are inside quotes and must not count as a block, or the kept text
    // could end there.
    const std::string dialog =
        "IDD_PAGE DIALOGEX 0, 0, 200, 100\n"
        "STYLE DS_SETFONT | WS_CHILD\n"
        "CAPTION \"Page { not a block }\"\n"
        "FONT 8, \"MS Shell Dlg\"\n"
        "BEGIN\n"
        "    CONTROL \"Duplex\", 1001, \"Button\", BS_AUTOCHECKBOX, 7, 7, 100, 10\n"
        "    GROUPBOX \"x\", -1, 1, 1, 1, 1\n"
        "END";
    const std::string text = "#define IDB_LOGO 300\n" + dialog +
                             "\n"
                             "IDB_LOGO BITMAP \"images\\\\logo.bmp\"\n"
                             "1 ICON DISCARDABLE \"printer.ico\"\n"
                             "1 VERSIONINFO FILEVERSION 1,0,0,1\n"
                             "BEGIN BLOCK \"StringFileInfo\" BEGIN VALUE \"x\", \"y\" END END\n"
                             "MYDATA CUSTOMTYPE { 1, 2, 3 }\n"
                             "2 MENU { POPUP \"&File\" { MENUITEM \"E&xit\", 100 } }\n";
    ResourceScript script = ResourceScript::Parse(text);
    // IDD_PAGE has no #define and stays a name, while IDB_LOGO is defined as 300 and is looked up
    // by that number.
    const qz::ScriptResource* dlg =
        script.Find(ResourceId::Number(qz::kRtDialog), ResourceId{0, u"IDD_PAGE"});
    ASSERT_TRUE(dlg);
    // The kept text runs from the resource's name to its END, byte for byte, without the line
    // breaks around the statement.
    EXPECT_EQ(std::string(dlg->data.begin(), dlg->data.end()), dialog);
    const qz::ScriptResource* bmp =
        script.Find(ResourceId::Number(qz::kRtBitmap), ResourceId::Number(300));
    ASSERT_TRUE(bmp);
    // The script itself holds two backslashes, which its string escapes reduce to one.
    EXPECT_EQ(bmp->file, "images\\logo.bmp");
    // A single ICON statement answers under both the group type and the plain icon type.
    EXPECT_TRUE(script.Find(ResourceId::Number(qz::kRtGroupIcon), ResourceId::Number(1)));
    EXPECT_TRUE(script.Find(ResourceId::Number(qz::kRtIcon), ResourceId::Number(1)));
    EXPECT_TRUE(script.Find(ResourceId::Number(qz::kRtVersion), ResourceId::Number(1)));
    EXPECT_TRUE(script.Find(ResourceId{0, u"CUSTOMTYPE"}, ResourceId{0, u"MYDATA"}));
    EXPECT_TRUE(script.Find(ResourceId::Number(qz::kRtMenu), ResourceId::Number(2)));
    EXPECT_TRUE(script.strings().empty());
}

TEST(ResourceScriptTest, ReadsUtf16FilesAndLongStrings) {
    std::u16string wide = u"STRINGTABLE { 7, \"\u00FCber\" }";
    // After the FF FE mark the loop writes each unit low byte first.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    EXPECT_EQ(*ResourceScript::Parse(bytes).FindString(7), u"\u00FCber");

    std::string longText(5000, 'x');
    // The S after \xBF is no hexadecimal digit, so the escape ends there and the mark is exactly
    // three bytes.
    ResourceScript script =
        ResourceScript::Parse("\xEF\xBB\xBFSTRINGTABLE { 9, \"" + longText + "\" }");
    EXPECT_EQ(script.FindString(9)->size(), 5000u);
}

TEST(ResourceScriptTest, MalformedScriptsFailWithTheirLine) {
    struct Case {
        std::string text;
        // Counted from 1. A missing END is expected at the line where the statement starts, but a
        // missing type at the line where the search for it stopped, so "1\n" gives 2.
        int line;
        const char* message;
    };
    // 1048560 is 0xFFFF0, one past kMaxStringId, and would need block 0x10000. The two texts of
    // 40000 characters fit singly, so that case shows the limit applies to the joined string. The
    // last case passes its length because it contains zero bytes.
    const Case cases[] = {
        {"STRINGTABLE {\n 1, \"open\n }", 2, "unterminated string"},
        {"STRINGTABLE {\n 1, \"a\"\n 1, \"b\" }", 3, "defined twice"},
        {"STRINGTABLE { 1048560, \"a\" }", 1, "above 1048559"},
        {"STRINGTABLE { 0xFFFFFFFF, \"a\" }", 1, "no 16-bit block"},
        {"STRINGTABLE {\n\n IDS_UNKNOWN, \"a\" }", 3, "string id expected"},
        {"STRINGTABLE { 1 }", 1, "text expected"},
        {"STRINGTABLE\n{ 1, \"a\"", 1, "without END"},
        {"STRINGTABLE 1, \"a\"", 1, "unexpected string before BEGIN"},
        {"STRINGTABLE", 1, "without BEGIN"},
        {"/* never closed\n", 1, "unterminated comment"},
        {"STRINGTABLE { 1, \"\xC3\x28\" }", 1, "invalid UTF-8"},
        {"STRINGTABLE { 1, \"\xED\xA0\x80\" }", 1, "invalid UTF-8"},  // encoded surrogate
        {"STRINGTABLE { 1, \"\xC0\x80\" }", 1, "invalid UTF-8"},      // overlong
        {"#ifdef X\nSTRINGTABLE { 1, \"a\" }\n#endif", 1, "not supported"},
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\n CONTROL \"a\", 1\n", 1, "without END"},
        {"1 DIALOGEX 0, 0, 1, 1\n", 1, "without BEGIN"},
        {"}\n", 1, "unexpected '}'"},
        {"1\n", 2, "resource type expected"},
        {"\xC3\xA9 BITMAP \"a.bmp\"", 1, "non-ASCII"},
        {"1 BITMAP \"\"", 1, "empty file name"},
        {"1 BITMAP \"\xC3\xA9.bmp\"", 1, "ASCII"},
        {"1 BITMAP \"a\"\n1 BITMAP \"b\"", 2, "defined twice"},
        {"STRINGTABLE { 1, \"" + std::string(70000, 'a') + "\" }", 1, "longer than 65535"},
        {"STRINGTABLE { 1, \"" + std::string(40000, 'a') + "\" \"" + std::string(40000, 'a') +
             "\" }",
         1, "longer than 65535"},
        {"STRINGTABLE { 1, \"\\", 1, "unterminated string"},
        {"STRINGTABLE { 1, \"\\x\" }", 1, "without hexadecimal"},
        {"LANGUAGE 9", 1, "two values"},
        {"STRINGTABLE { 0x, \"a\" }", 1, "bad number"},
        {"\xFF\xFE\x41", 1, "odd length"},
        {std::string("\xFF\xFE\x00\xD8\x41\x00", 6), 1, "unpaired surrogate"},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters, as some scripts are tens of thousands long.
        SCOPED_TRACE(c.text.substr(0, 60));
        try {
            ResourceScript::Parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const ResourceScriptError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
