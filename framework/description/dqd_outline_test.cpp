/*
 * Checks the summary and the value escaping against exact expected text. One shared table pairs
 * description texts with their summaries; each text is loaded into a tree, a compiled image is
 * built from that tree, and both must give the table's summary, whole and in pieces. A change to
 * the summary's layout therefore means changing the table, and both summary tests follow it.
 * Escaping is also checked alone, on values handed straight to DqdEscapeValue.
 */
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

struct SummaryCase {
    const char* name;
    std::string text;
    std::string summary;
};

// Built on the first call and shared by both summary tests. In the last case the literal is split
// after A\x05 because \x05B would be read as a single hex escape.
const std::vector<SummaryCase>& SummaryCases() {
    // In "mixed kinds", *Tab: NoBlock has no block and so counts as a global keyword, while
    // *Block: c, whose block is empty, still goes under the other blocks; *Note is no rule, so the
    // arrays give 2 + 1 = 3. In the last case a repeated *InputType or *DefaultOption is expected
    // to show its later value, though Summary keeps the first child it meets, so the result rests
    // on how the loaded tree holds repeats.
    static const std::vector<SummaryCase> cases = {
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
        {"control bytes and empty values",
         "*Feature: F\x01G\n{\n*InputType: T\x7f\n*DefaultOption: D\tE\n*InputType: second\n}\n"
         "*Feature: H\n{\n*DefaultOption: O\x02\n*Option: O\x02\n*Option: P\x1fQ\r\n"
         "*DefaultOption: P\x1fQ\n}\n"
         "*Feature: I\n{\n*InputType: \n*InputType: N\n*DefaultOption: \n*DefaultOption: X\n"
         "*Option: \n}\n"
         "*Feature: J\n{\n*InputType: \x02\n*DefaultOption: \x03\n}\n"
         "*Tab: T\n{\n*ComboBox:\n{\n*Feature: FX\n}\n*ComboBox: C\n{\n*Feature: A\x05"
         "B\n}\n"
         "*ComboBox: D\x01\n{\n*Feature: E\x7f\n}\n*ComboBox: K\n{\n}\n}\n",
         "Global keywords\nFeatures (4, * marks the default)\n"
         "  F\\x01G (second) default D\n"
         "  H\n      O\\x02\n    * P\\x1FQ\n"
         "  I (N)\n      \n"
         "  J (\\x02) default \\x03\n"
         "Layouts\n"
         "  *Tab: T\n    *ComboBox:  -> FX\n    *ComboBox: C -> A\\x05B\n"
         "    *ComboBox: D\\x01 -> E\\x7F\n    *ComboBox: K\n"
         "Constraints: 0 rules in 0 arrays (0 forced)\n"},
    };
    return cases;
}

TEST(DqdSummary, SectionsGatherTheirEntriesInOrder) {
    // Each section lists its own kind of top-level entry in the order the
    // entries stand, however the kinds are mixed in the description.
    for (const SummaryCase& c : SummaryCases()) {
        EXPECT_EQ(SummaryOf(c.text), c.summary) << c.name;
        // The same read straight from the compiled image.
        CDqdTree tree;
        tree.LoadText({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()},
                      u"summary.dqd");
        Qzpf::BinaryDescription image;
        // An assertion, since comparing the summary of an image that was not built would say
        // nothing; it ends the whole test, later cases included.
        ASSERT_TRUE(image.BuildFromTree(tree)) << c.name;
        EXPECT_EQ(Qzpf::DqdSummary(image), c.summary) << c.name;
    }
}

TEST(DqdSummary, WrittenInPiecesIsTheSameText) {
    // A writer handed the summary in pieces gets the whole text, in pieces
    // that each end a line, and no empty piece; small pieces split it.
    for (const SummaryCase& c : SummaryCases()) {
        CDqdTree tree;
        tree.LoadText({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()},
                      u"summary.dqd");
        Qzpf::BinaryDescription image;
        ASSERT_TRUE(image.BuildFromTree(tree)) << c.name;
        // 0 is handled as 1, because Summary itself takes 0 to mean that nothing is handed to the
        // writer. 1 hands the text on after each entry a section visits, and 40 gathers several
        // short entries first.
        for (const size_t pieceBytes : {size_t{0}, size_t{1}, size_t{40}, size_t{64} << 10}) {
            for (const bool fromImage : {false, true}) {
                std::vector<std::string> pieces;
                // The piece is copied because it views a buffer that Summary clears as soon as the
                // writer returns.
                const auto write = [&](std::string_view piece) { pieces.emplace_back(piece); };
                if (fromImage)
                    Qzpf::DqdWriteSummary(image, write, pieceBytes);
                else
                    Qzpf::DqdWriteSummary(tree, write, pieceBytes);
                std::string joined;
                for (const std::string& piece : pieces) {
                    // Must come before the next check, as back() on an empty string is undefined.
                    ASSERT_FALSE(piece.empty()) << c.name;
                    EXPECT_EQ(piece.back(), '\n') << c.name << " piece " << piece;
                    joined += piece;
                }
                EXPECT_EQ(joined, c.summary) << c.name << " pieces of " << pieceBytes
                                             << (fromImage ? " from the image" : "");
                // The length test leaves out the empty text, which has no entry to hand on after
                // and so arrives as one piece at any size.
                if (pieceBytes == 1 && c.text.size() > 100) EXPECT_GT(pieces.size(), 3u) << c.name;
                // No case's summary comes near 65536 bytes, so only the final hand-on writes.
                if (pieceBytes == (size_t{64} << 10)) EXPECT_EQ(pieces.size(), 1u) << c.name;
            }
        }
    }
}

}  // namespace

namespace {

TEST(DqdEscapeValue, ControlBytesBecomeEscapesAndTheRestStays) {
    // Runs of plain bytes around escapes, at either end, bytes above 0x7F
    // left as they are.
    const struct {
        // Strings with a length, so that a value can hold a NUL: the row starting with \x00 passes
        // its length of 2, without which it would stop at once.
        std::string value, written;
    } cases[] = {
        {"", ""},
        {"plain text ~", "plain text ~"},
        {"a\rb\nc\td", "a\\rb\\nc\\td"},
        {"\r\n", "\\r\\n"},
        {std::string("\x00\x01", 2) + "\x1f\x7f", "\\x00\\x01\\x1F\\x7F"},
        {"\x80\xff x\x1b", "\x80\xff x\\x1B"},
    };
    // Labelled with the escaped form, which keeps raw control bytes out of the label.
    for (const auto& c : cases) EXPECT_EQ(Qzpf::DqdEscapeValue(c.value), c.written) << c.written;
}

}  // namespace
