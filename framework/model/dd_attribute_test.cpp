// Resource references and the attribute object over a description written by
// the test, with its string modules beside it.
#include "framework/model/dd_attribute.h"

#include <gtest/gtest.h>

#include "framework/model/testing/small_description.h"

namespace Qzpf::modeltest {
namespace {

// The RESDLL options cover a single DLL, a list whose first DLL does not exist, and an option
// without a name. Of the seven *Text entries directly under Messages, those with *Order 1, 4 and 7
// lead to a string; each of the others fails for a different reason.
constexpr char kDescription[] =
    "*Feature: RESDLL\n"
    "{\n"
    "    *Option: StringRes\n"
    "    {\n"
    "        *Name: \"strings.dll\"\n"
    "    }\n"
    "    *Option: Other\n"
    "    {\n"
    "        *Name: \"missing.dll, other.dll\"\n"
    "    }\n"
    "    *Option: NoName\n"
    "    {\n"
    "        *Value: 1\n"
    "    }\n"
    "}\n"
    "*Feature: Messages\n"
    "{\n"
    // Entries with blocks: a repeated simple value would replace the one before.
    "    *Text: RESDLL.StringRes.100\n    {\n        *Order: 1\n    }\n"
    "    *Text: \"plain text\"\n    {\n        *Order: 2\n    }\n"
    "    *Text: RESDLL.StringRes.999\n    {\n        *Order: 3\n    }\n"
    "    *Text: RESDLL.Other.100\n    {\n        *Order: 4\n    }\n"
    "    *Text: RESDLL.StringRes.x1\n    {\n        *Order: 5\n    }\n"
    "    *Text: RESDLL.Unknown.100\n    {\n        *Order: 6\n    }\n"
    "    *Text: RESDLL.StringRes.101\n    {\n        *Order: 7\n    }\n"
    "    *Title: RESDLL.StringRes.101\n"
    "    *Group: First\n"
    "    {\n"
    "        *Text: RESDLL.StringRes.102\n"
    "    }\n"
    "    *Group: Second\n"
    "}\n";

// String 102 is named only inside the first *Group, so it must not appear among the texts of
// Messages itself. The bytes C3 A9 are U+00E9 in UTF-8.
constexpr char kStrings[] =
    "STRINGTABLE\n"
    "BEGIN\n"
    "    100, \"Hundred\"\n"
    "    101, \"H\xC3\xA9 101\"\n"
    "    102, \"Inner\"\n"
    "END\n";
// Reuses id 100 with another text, so the result shows which module it came from.
constexpr char kOther[] =
    "STRINGTABLE\n"
    "BEGIN\n"
    "    100, \"Other hundred\"\n"
    "END\n";

class AttributeTest : public SmallDescriptionTest {
  protected:
    // The base class prepares its part first; then the modules and the description are written,
    // and the attribute is bound to the Messages feature that the tests query.
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        WriteModule(u"strings", kStrings);
        WriteModule(u"other", kOther);
        desc_ = Describe(kDescription);
        ASSERT_EQ(desc_->FindChild(nullptr, &messages_, "*Feature:", "Messages"), S_OK);
        attribute_.Bind(desc_, messages_);
    }
    CDeviceDescription_PlugIn_bin* desc_ = nullptr;
    DqdNodeRef messages_;
    CDDAttribute attribute_;
};

// Separates the two levels of failure: a text that is no reference gives false and changes
// nothing, while a reference with an unusable id still gives true and the DLL list.
TEST_F(AttributeTest, ResourceReferencesNameAnOptionOfResdllAndANumber) {
    struct Case {
        const char* text;
        bool answer;
        const char16_t* dlls;  // "keep": left as it was
        UINT id;               // 4242: left as it was
        bool idParsed;
    };
    // 4294967295 is the largest 32-bit number, and one more no longer parses. In
    // "RESDLL.StringRes.1.2" the option ends at the first '.' after the marker, which leaves "1.2"
    // as the id text.
    const Case cases[] = {
        {"RESDLL.StringRes.1200", true, u"strings.dll", 1200, true},
        // The marker may stand anywhere; the id runs to the end.
        {"see RESDLL.Other.7", true, u"missing.dll, other.dll", 7, true},
        {"RESDLL.StringRes.4294967295", true, u"strings.dll", 4294967295u, true},
        // Ids that are not plain 32-bit decimal numbers leave the id alone.
        {"RESDLL.StringRes.4294967296", true, u"strings.dll", 4242, false},
        {"RESDLL.StringRes.99999999999999999999999", true, u"strings.dll", 4242, false},
        {"RESDLL.StringRes.12x", true, u"strings.dll", 4242, false},
        {"RESDLL.StringRes.+12", true, u"strings.dll", 4242, false},
        {"RESDLL.StringRes. 12", true, u"strings.dll", 4242, false},
        {"RESDLL.StringRes.1.2", true, u"strings.dll", 4242, false},
        {"RESDLL.StringRes.", true, u"strings.dll", 4242, false},
        // An option without a name leaves the list alone.
        {"RESDLL.NoName.5", true, u"keep", 5, true},
        // Not references.
        {"RESDLL.StringRes", false, u"keep", 4242, false},
        {"RESDLL.", false, u"keep", 4242, false},
        {"StringRes.100", false, u"keep", 4242, false},
        {"resdll.StringRes.100", false, u"keep", 4242, false},
        {"RESDLL.Unknown.100", false, u"keep", 4242, false},
        {"RESDLL..100", false, u"keep", 4242, false},
        {"", false, u"keep", 4242, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::u16string dlls = u"keep";
        UINT id = 4242;
        // Starts as the opposite of the expected value, so the check passes only if the parser
        // wrote it.
        bool idParsed = !c.idParsed;
        EXPECT_EQ(ParseResourceReference(desc_, c.text, dlls, id, &idParsed), c.answer);
        EXPECT_EQ(dlls, c.dlls);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(idParsed, c.idParsed);
    }
    std::u16string dlls;
    UINT id = 0;
    // Also covers the call without idParsed, which must not be written through when it is null.
    EXPECT_FALSE(ParseResourceReference(nullptr, "RESDLL.StringRes.1", dlls, id));
}

TEST_F(AttributeTest, ResourceStringsOfEveryReferenceThatLoadsInOrder) {
    std::vector<std::u16string> wide;
    ASSERT_EQ(attribute_.GetResourceStringsW("*Text:", wide), S_OK);
    // Plain texts, missing strings, bad ids and unknown sets are skipped; a
    // list of DLLs is tried in order.
    EXPECT_EQ(wide, (std::vector<std::u16string>{u"Hundred", u"Other hundred", u"H\u00e9 101"}));
    std::vector<std::string> narrow;
    ASSERT_EQ(attribute_.GetResourceStrings("*Text:", narrow), S_OK);
    // The narrow form returns the same strings in the same order, with U+00E9 as its two UTF-8
    // bytes.
    EXPECT_EQ(narrow, (std::vector<std::string>{"Hundred", "Other hundred", "H\xC3\xA9 101"}));
    // A keyword without children gives an empty list.
    narrow.clear();
    EXPECT_EQ(attribute_.GetResourceStrings("*None:", narrow), S_OK);
    EXPECT_TRUE(narrow.empty());
}

// Where several children share a keyword, the first one is used: *Text gives the entry with string
// 100 and *Group gives First.
TEST_F(AttributeTest, ChildrenAndValuesByKeyword) {
    std::string value;
    ASSERT_EQ(attribute_.GetValue("*Text:", value), S_OK);
    // GetValue returns the reference as written; only the string queries resolve it.
    EXPECT_EQ(value, "RESDLL.StringRes.100");
    ASSERT_EQ(attribute_.GetValue("*Group:", value), S_OK);
    EXPECT_EQ(value, "First");
    EXPECT_NE(attribute_.GetValue("*None:", value), S_OK);

    // The child is the first entry with the keyword, with its own children.
    CDDAttribute group;
    ASSERT_EQ(attribute_.GetChildAttribute("*Group:", &group), S_OK);
    ASSERT_TRUE(group.IsBound());
    EXPECT_EQ(desc_->GetNodeValue(&group.Node()), std::string("First"));
    std::vector<std::string> texts;
    // The query on the child sees only that group's own *Text, not the seven of its parent.
    ASSERT_EQ(group.GetResourceStrings("*Text:", texts), S_OK);
    EXPECT_EQ(texts, std::vector<std::string>{"Inner"});
    CDDAttribute missing;
    EXPECT_NE(attribute_.GetChildAttribute("*None:", &missing), S_OK);
    // A failed search must not bind the object passed in.
    EXPECT_FALSE(missing.IsBound());
}

TEST_F(AttributeTest, NullKeywordsAndUnboundObjectsFail) {
    CDDAttribute unbound, child;
    std::string value = "keep";
    std::vector<std::string> narrow;
    std::vector<std::u16string> wide;
    for (CDDAttribute* a : {&attribute_, &unbound}) {
        // Each object gets just one fault: the bound one a null keyword, the unbound one a valid
        // keyword.
        const PCSTR keyword = a == &unbound ? "*Text:" : nullptr;
        EXPECT_EQ(a->GetChildAttribute(keyword, &child), E_FAIL);
        EXPECT_EQ(a->GetValue(keyword, value), E_FAIL);
        EXPECT_EQ(a->GetResourceStrings(keyword, narrow), E_FAIL);
        EXPECT_EQ(a->GetResourceStringsW(keyword, wide), E_FAIL);
    }
    // Keyword and binding are good here, so the null child alone must cause the failure.
    EXPECT_EQ(attribute_.GetChildAttribute("*Group:", nullptr), E_FAIL);
    // After all these failures the outputs still hold what they held before.
    EXPECT_EQ(value, "keep");
    EXPECT_TRUE(narrow.empty());
    EXPECT_TRUE(wide.empty());
    EXPECT_FALSE(child.IsBound());
}

}  // namespace
}  // namespace Qzpf::modeltest
