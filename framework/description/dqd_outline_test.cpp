#include "framework/description/dqd_outline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_tree.h"

namespace {

using Qzpf::CDqdTree;

std::string SummaryOf(const std::string& text) {
    CDqdTree tree;
    tree.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, u"summary.dqd");
    return Qzpf::DqdSummary(tree);
}

TEST(DqdSummary, SectionsGatherTheirEntriesInOrder) {
    // Each section lists its own kind of top-level entry in the order the
    // entries stand, however the kinds are mixed in the description.
    struct Case {
        const char* name;
        std::string text;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"empty", "",
         "Global keywords\nFeatures (0, * marks the default)\nLayouts\n"
         "Constraints: 0 rules in 0 arrays (0 forced)\n"},
        {"mixed kinds",
         "*A: 1\n"
         "*Feature: F1\n{\n*DefaultOption: O2\n*Option: O1\n*Option: O2\n*Other: x\n}\n"
         "*Block: b\n{\n*In: 1\n}\n"
         "*B: \"two\twords\"\n"
         "*ConstraintsArray: C\n{\n*Constraint: LIST(a , b)\n*Constraint: LIST(c , d)\n"
         "*Note: n\n}\n"
         "*Feature: F2\n{\n*InputType: Number\n*DefaultOption: 5\n}\n"
         "*LayoutHierarchy: Main\n{\n*Tab: T\n{\n*Control: Ctl\n{\n*Feature: F1\n}\n"
         "*Attribute: a\n}\n*Dialog: D\n}\n"
         "*Tab: Loose\n{\n*Menu: M\n{\n*Feature: F2\n}\n}\n"
         "*ForcedConstraintsArray: K\n{\n*Constraint: LIST(e , f)\n}\n"
         "*Block: c\n{\n}\n"
         "*Tab: NoBlock\n"
         "*C: 3\n",
         "Global keywords\n"
         "  *A: 1\n"
         "  *B: two\\twords\n"
         "  *Tab: NoBlock\n"
         "  *C: 3\n"
         "Features (2, * marks the default)\n"
         "  F1\n"
         "      O1\n"
         "    * O2\n"
         "  F2 (Number) default 5\n"
         "Layouts\n"
         "  Main\n"
         "    *Tab: T\n"
         "      *Control: Ctl -> F1\n"
         "    *Dialog: D\n"
         "  *Tab: Loose\n"
         "    *Menu: M -> F2\n"
         "Other blocks\n"
         "  *Block: b\n"
         "  *Block: c\n"
         "Constraints: 3 rules in 2 arrays (1 forced)\n"},
        {"features only",
         "*Feature: Z\n{\n*Option: A\n}\n*Feature: Y\n{\n*DefaultOption: B\n*Option: A\n"
         "*Option: B\n}\n",
         "Global keywords\nFeatures (2, * marks the default)\n  Z\n      A\n  Y\n      A\n    * B\n"
         "Layouts\nConstraints: 0 rules in 0 arrays (0 forced)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SummaryOf(c.text), c.summary) << c.name;
        // The same read straight from the compiled image.
        CDqdTree tree;
        tree.LoadText({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()},
                      u"summary.dqd");
        Qzpf::BinaryDescription image;
        ASSERT_TRUE(image.BuildFromTree(tree)) << c.name;
        EXPECT_EQ(Qzpf::DqdSummary(image), c.summary) << c.name;
    }
}

}  // namespace
