/*
 * Checks the joined folder path against a small description whose strings come from a module
 * written by each test. Strings writes the string table, Describe then yields a description that
 * names this module, and BuildPath joins what it finds. The PUBLIC variable set in SetUp decides
 * the documents folder, which makes the expected paths fixed.
 */
#include "framework/model/default_doc_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/model/testing/small_description.h"

namespace Qzpf {
namespace {

constexpr char kDescription[] =
    "*DefaultStringDLL: StringRes\n"
    "*Feature: RESDLL\n{\n  *Option: StringRes\n  {\n    *Name: \"folders.dll\"\n  }\n}\n";

class DefaultDocFolderTest : public modeltest::SmallDescriptionTest {
  protected:
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        setEnvironment(u"PUBLIC", u"C:\\Users\\Public");
    }
    // Each row must end with a newline, because END is appended directly after the rows.
    void Strings(const std::string& rows) {
        WriteModule(u"folders", "STRINGTABLE\nBEGIN\n" + rows + "END\n");
    }
};

TEST_F(DefaultDocFolderTest, JoinsDocumentsFolderAndTheDriversFolderNames) {
    Strings(" 20836, \"QZ Driver\"\n 26105, \"Forms\"\n");
    auto* description = Describe(kDescription);
    struct Case {
        UINT id;
        std::u16string expected;
    } cases[] = {
        {26105, u"C:\\Users\\Public\\Documents\\QZ Driver\\Forms"},
        {0, u"C:\\Users\\Public\\Documents\\QZ Driver"},     // no last segment
        {4711, u"C:\\Users\\Public\\Documents\\QZ Driver"},  // a string the library lacks
    };
    // Id 0 stops before any lookup, while 4711 is looked up and fails; both leave the last name
    // empty and give the same path.
    for (const Case& c : cases) {
        DefaultDocFolder folder(description, c.id);
        EXPECT_EQ(folder.BuildPath(), c.expected) << c.id;
    }
}

TEST_F(DefaultDocFolderTest, MissingPiecesAreLeftOutWithTheirSeparators) {
    Strings(" 26105, \"Forms\"\n");
    auto* description = Describe(kDescription);
    // With 20836 absent from the table, the last name follows the documents folder directly.
    EXPECT_EQ(DefaultDocFolder(description, 26105).BuildPath(),
              u"C:\\Users\\Public\\Documents\\Forms");
    EXPECT_EQ(DefaultDocFolder(nullptr, 26105).BuildPath(), u"C:\\Users\\Public\\Documents");
}

TEST_F(DefaultDocFolderTest, WithoutTheShellFolderThePathStartsWithASeparator) {
    Strings(" 20836, \"QZ Driver\"\n");
    auto* description = Describe(kDescription);
    // A shell folder it cannot tell (a path longer than MAX_PATH).
    setEnvironment(u"PUBLIC", u"C:\\" + std::u16string(300, u'p'));
    // The shell is asked again on each call, so the variable changed after SetUp takes effect
    // here.
    EXPECT_EQ(GetCommonDocumentsPath(), u"");
    EXPECT_EQ(DefaultDocFolder(description, 0).BuildPath(), u"\\QZ Driver");
}

TEST_F(DefaultDocFolderTest, PersonalFolderIsTheUsersDocuments) {
    setEnvironment(u"USERPROFILE", u"C:\\Users\\ann");
    EXPECT_EQ(GetPersonalFolderPath(), u"C:\\Users\\ann\\Documents");
}

}  // namespace
}  // namespace Qzpf
