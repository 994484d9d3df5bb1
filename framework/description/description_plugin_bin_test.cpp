/*
 * Checks the description query object and its CDQDAccess wrapper against description texts that go
 * the whole way: written to a file, parsed into a tree, built into a binary image and then
 * queried. The fixture does this once per test for a small text and keeps references to four of
 * its entries, which serve the tests both as parents to search below and as expected answers. Two
 * tests build a further object of their own, one for long runs with colliding hashes and one that
 * threads query while its caches are still unbuilt. The tests without the fixture pass a null
 * image, so they cover the empty description and the helpers that need no entries.
 */
#include "framework/description/description_plugin_bin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/description/dqd_access.h"
#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

// The entries are chosen for the edge cases: Letter has no block, so it is a parent without
// children; the value A4 occurs under both *Option: and *DefaultOption:, so a match needs the
// keyword too; and *ConstraintGroup: begins like the three *Constraint: entries, so prefix and
// exact searches give different counts (4 and 3).
constexpr char kDescription[] =
    "*ModelID: 0x1230\n"
    "*Feature: PaperSize\n"
    "{\n"
    "  *Option: A4\n"
    "  {\n"
    "    *Width: 210\n"
    "  }\n"
    "  *Option: Letter\n"
    "  *DefaultOption: A4\n"
    "}\n"
    "*Feature: Duplex\n"
    "{\n"
    "  *Option: Off\n"
    "  *Option: On\n"
    "}\n"
    "*Constraint: LIST(PaperSize.A4,Duplex.On)\n"
    "*Constraint: LIST(PaperSize.Letter,Duplex.Off)\n"
    "*Constraint: ONE\n"
    "*ConstraintGroup: G\n";

// A query object over the image of kDescription, built from a real file.
class DescriptionTest : public qztest::MachineTest {
  protected:
    // The order matters: the file must exist before the tree reads it, and paper_ must be found
    // before the options, because it is the parent they are searched below. A failed ASSERT here
    // keeps the test body from running, so tests may use desc_ and the four references unchecked.
    void SetUp() override {
        MachineTest::SetUp();
        writeFile(kPath, kDescription);
        // Native path: the parser's file reading may not map Windows paths yet.
        CDqdTree tree(qz::ToUtf16(native(kPath).string()));
        auto image = std::make_unique<BinaryDescription>();
        ASSERT_TRUE(image->BuildFromTree(tree)) << image->LastError();
        desc_ = std::make_unique<CDeviceDescription_PlugIn_bin>(std::move(image));
        ASSERT_EQ(desc_->FindChild(nullptr, &paper_, "*Feature:", "PaperSize"), S_OK);
        ASSERT_EQ(desc_->FindChild(nullptr, &duplex_, "*Feature:", "Duplex"), S_OK);
        ASSERT_EQ(desc_->FindChild(&paper_, &a4_, "*Option:", "A4"), S_OK);
        ASSERT_EQ(desc_->FindChild(&paper_, &letter_, "*Option:", "Letter"), S_OK);
    }

    // Turns a null answer into a visible text, since a std::string must not be built from a null
    // pointer; a wrong reference then shows up as a failed comparison.
    std::string ValueOf(const DqdNodeRef& node) {
        const char* v = desc_->GetNodeValue(&node);
        return v ? v : "<null>";
    }

    static constexpr char16_t kPath[] = u"C:\\Drivers\\QZ\\model.dqd";
    std::unique_ptr<CDeviceDescription_PlugIn_bin> desc_;
    DqdNodeRef paper_, duplex_, a4_, letter_;
};

TEST_F(DescriptionTest, FindChildAndFindNthChildResults) {
    // Index 0 is not the same as no parent: a null parent means the top level, while a reference
    // with index 0 has no children at all.
    const DqdNodeRef none{0, 0};
    const DqdNodeRef outside{0, 9999};
    DqdNodeRef out;
    struct Case {
        const char* name;
        HRESULT hr;
        HRESULT expected;
        const char* value = nullptr;  // value of the found entry when S_OK
    };
    // Clears the shared result before each search, so that a reference left by an earlier case
    // cannot pass for the answer of this one.
    auto find = [&](const DqdNodeRef* parent, const char* kw, const char* value) {
        out = {};
        return desc_->FindChild(parent, &out, kw, value);
    };
    auto nth = [&](const DqdNodeRef* parent, const char* kw, DWORD n) {
        out = {};
        return desc_->FindNthChild(parent, &out, kw, n);
    };
    // The cases are functions, not finished values, because they all write to the one `out`. Each
    // runs just before its checks in the loop below; a plain list would run every search first and
    // leave only the last result to look at.
    const std::vector<std::function<Case()>> cases = {
        [&] {
            return Case{"feature at top", find(nullptr, "*Feature:", "Duplex"), S_OK, "Duplex"};
        },
        [&] {
            // Features are looked up by name over the whole top level, so the parent is ignored:
            // Duplex is found even though the A4 option has no such child.
            return Case{"feature under a parent", find(&a4_, "*Feature:", "Duplex"), S_OK,
                        "Duplex"};
        },
        [&] {
            // A missing feature answers E_FAIL, while any other entry that is not found answers
            // E_INVALIDARG, as the next cases show.
            return Case{"unknown feature", find(nullptr, "*Feature:", "Staple"), E_FAIL};
        },
        [&] {
            return Case{"option", find(&paper_, "*Option:", "Letter"), S_OK, "Letter"};
        },
        [&] {
            return Case{"unknown option", find(&paper_, "*Option:", "A5"), E_INVALIDARG};
        },
        [&] {
            return Case{"option of the other feature", find(&duplex_, "*Option:", "A4"),
                        E_INVALIDARG};
        },
        [&] {
            // A search covers one run only and does not descend into blocks, so an option of
            // PaperSize is not found from the top level.
            return Case{"option at top", find(nullptr, "*Option:", "A4"), E_INVALIDARG};
        },
        [&] {
            return Case{"parent index 0", find(&none, "*Option:", "A4"), E_INVALIDARG};
        },
        [&] {
            return Case{"parent outside the image", find(&outside, "*Option:", "A4"), E_INVALIDARG};
        },
        [&] {
            return Case{"entry without block", find(&letter_, "*Width:", "210"), E_INVALIDARG};
        },
        [&] {
            return Case{"empty keyword", find(nullptr, "", "x"), E_INVALIDARG};
        },
        [&] {
            // Null and empty keywords are told apart: null is E_FAIL, empty is E_INVALIDARG.
            return Case{"null keyword", find(nullptr, nullptr, "x"), E_FAIL};
        },
        [&] {
            return Case{"null value", find(nullptr, "*ModelID:", nullptr), E_FAIL};
        },
        [&] {
            // This case calls the object directly, as `find` always passes a result to fill. `out`
            // keeps an older value here, which does no harm because failed cases never read it.
            return Case{"null out", desc_->FindChild(nullptr, nullptr, "*ModelID:", "0x1230"),
                        E_FAIL};
        },
        [&] {
            return Case{"top-level value", find(nullptr, "*ModelID:", "0x1230"), S_OK, "0x1230"};
        },
        [&] {
            return Case{"nth 0", nth(nullptr, "*Constraint:", 0), S_OK,
                        "LIST(PaperSize.A4,Duplex.On)"};
        },
        [&] {
            return Case{"nth 2", nth(nullptr, "*Constraint:", 2), S_OK, "ONE"};
        },
        [&] {
            return Case{"nth past the end", nth(nullptr, "*Constraint:", 3), E_INVALIDARG};
        },
        [&] {
            return Case{"nth option", nth(&paper_, "*Option:", 1), S_OK, "Letter"};
        },
        [&] {
            // FindNthChild compares whole keywords; the beginning of *Constraint: counts as a
            // different keyword.
            return Case{"nth prefix is no match", nth(nullptr, "*Constr", 0), E_INVALIDARG};
        },
        [&] {
            return Case{"nth parent index 0", nth(&none, "*Option:", 0), E_INVALIDARG};
        },
        [&] {
            return Case{"nth empty keyword", nth(nullptr, "", 0), E_INVALIDARG};
        },
        [&] {
            return Case{"nth null keyword", nth(nullptr, nullptr, 0), E_FAIL};
        },
        [&] {
            return Case{"nth null out", desc_->FindNthChild(nullptr, nullptr, "*Option:", 0),
                        E_FAIL};
        },
    };
    for (const auto& make : cases) {
        const Case c = make();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hr, c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(out.reserved, 0u);
            EXPECT_EQ(ValueOf(out), c.value);
        }
    }
}

// Two different texts of one 16-bit hash, named from `stem` and a number.
std::pair<std::string, std::string> HashTwins(const std::string& stem, const std::string& end) {
    // The hash has 16 bits and each number gives a new text, so the loop must end after at most
    // 65537 texts. try_emplace leaves an existing entry alone, so at a collision `at` still holds
    // the earlier text and `text` is the later one.
    std::unordered_map<WORD, std::string> seen;
    for (int i = 0;; ++i) {
        std::string text = stem + std::to_string(i) + end;
        auto [at, added] = seen.try_emplace(BinaryDescription::Hash(text), text);
        if (!added) return {at->second, text};
    }
}

// In long runs with entries of one hash (of the value, of the keyword), each
// search answers the first entry of the run with that keyword and value, as
// a walk of the run by keyword finds it.
TEST_F(DescriptionTest, FindChildAnswersTheFirstMatchOfItsRun) {
    const auto [value1, value2] = HashTwins("v", "");
    const auto [keyword1, keyword2] = HashTwins("*K", ":");
    std::vector<std::pair<std::string, std::string>> top, inner;
    // 300 entries lie far above kIndexedRun (16), so the searches at the top level go through the
    // hash index and not entry by entry.
    for (int i = 0; i < 300; ++i) top.emplace_back("*Constraint:", "m" + std::to_string(i));
    // Each insert shifts what lies behind it. In the end m7 is at position 5, keyword1 at 11,
    // value1 at 42, value2 at 202 and keyword2 at 251, counted from 0, with the original m7 at 8.
    top.insert(top.begin() + 40, {"*Constraint:", value1});
    top.insert(top.begin() + 200, {"*Constraint:", value2});
    top.insert(top.begin() + 10, {keyword1, "same"});
    top.insert(top.begin() + 250, {keyword2, "same"});
    top.insert(top.begin() + 5, {"*Constraint:", "m7"});
    // The numbers wrap at 40, so o0 to o9 are listed twice within the block.
    for (int i = 0; i < 50; ++i) inner.emplace_back("*Option:", "o" + std::to_string(i % 40));
    // The twins stand in the opposite order to the top level. A search that took the first entry
    // of equal hash without comparing texts would therefore fail for value2 above and for value1
    // here.
    inner.emplace_back("*Option:", value2);
    inner.emplace_back("*Option:", value1);
    std::string text;
    for (const auto& [k, v] : top) text += k + " " + v + "\n";
    text += "*Feature: Big\n{\n";
    for (const auto& [k, v] : inner) text += "  " + k + " " + v + "\n";
    text += "}\n";
    const std::u16string path = u"C:\\Drivers\\QZ\\long.dqd";
    writeFile(path, text);
    CDqdTree tree(qz::ToUtf16(native(path).string()));
    auto image = std::make_unique<BinaryDescription>();
    ASSERT_TRUE(image->BuildFromTree(tree)) << image->LastError();
    CDeviceDescription_PlugIn_bin desc(std::move(image));
    DqdNodeRef big;
    ASSERT_EQ(desc.FindChild(nullptr, &big, "*Feature:", "Big"), S_OK);

    // The first entry of `keyword` with `value` by a walk of the run.
    auto walk = [&](const DqdNodeRef* parent, const std::string& keyword,
                    const std::string& value) {
        DqdNodeRef node;
        // Goes by keyword and position only, so the reference answer does not depend on a search
        // by value. The loop ends at the first n that has no entry.
        for (DWORD n = 0; desc.FindNthChild(parent, &node, keyword.c_str(), n) == S_OK; ++n)
            if (value == desc.GetNodeValue(&node)) return node;
        return DqdNodeRef{};
    };
    // A null parent selects the top-level run, &big the block of the feature; both are longer than
    // 16 entries.
    const std::pair<const DqdNodeRef*, const std::vector<std::pair<std::string, std::string>>*>
        runs[] = {{nullptr, &top}, {&big, &inner}};
    for (const auto& [parent, entries] : runs) {
        for (const auto& [keyword, value] : *entries) {
            SCOPED_TRACE(keyword + " " + value);
            DqdNodeRef found;
            ASSERT_EQ(desc.FindChild(parent, &found, keyword.c_str(), value.c_str()), S_OK);
            EXPECT_EQ(found, walk(parent, keyword, value));
            EXPECT_STREQ(desc.GetNodeValue(&found), value.c_str());
        }
    }
    DqdNodeRef found;
    // Each of these three values exists, but in another run or under another keyword: m7 only at
    // the top level, o1 only inside Big, and "same" only under the twin keywords.
    EXPECT_EQ(desc.FindChild(&big, &found, "*Option:", "m7"), E_INVALIDARG);
    EXPECT_EQ(desc.FindChild(nullptr, &found, "*Option:", "o1"), E_INVALIDARG);
    EXPECT_EQ(desc.FindChild(nullptr, &found, "*Constraint:", "same"), E_INVALIDARG);
    // An entry listed twice is one entry, at its first place.
    ASSERT_EQ(desc.FindChild(nullptr, &found, "*Constraint:", "m7"), S_OK);
    // Records of the top level count from 1, so position 5 in `top` is index 6.
    EXPECT_EQ(found.index, 6u);

    // Value arrays: a keyword of the run, one of another run, and one that
    // shares its hash with a keyword of the run but is none of its own.
    std::string lookalike;
    // Looks for a keyword that passes a check by hash alone, so that only the comparison of the
    // texts can reject it. It starts with *Q and so can never be *Constraint: itself.
    for (int i = 0; lookalike.empty(); ++i) {
        const std::string text = "*Q" + std::to_string(i) + ":";
        if (BinaryDescription::Hash(text) == BinaryDescription::Hash("*Constraint:"))
            lookalike = text;
    }
    const char* const* values = nullptr;
    DWORD count = 0;
    ASSERT_EQ(desc.GetValueArray(&big, &values, &count, "*Option:", false), S_OK);
    // 42 is o0 to o39 once each plus the two twins; the ten repeated options add nothing.
    ASSERT_EQ(count, 42u);
    EXPECT_STREQ(values[0], "o0");
    // Values keep the order of the run: o0 to o39 fill places 0 to 39, and value2 was listed
    // before value1.
    EXPECT_STREQ(values[40], value2.c_str());
    ASSERT_EQ(desc.GetValueArray(nullptr, &values, &count, keyword2.c_str(), false), S_OK);
    // keyword1 has the same hash and even the same value, yet only the entry of keyword2 may be in
    // the array.
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(values[0], "same");
    // A keyword that the run lacks is no error: the call succeeds with a count of 0.
    ASSERT_EQ(desc.GetValueArray(&big, &values, &count, "*Constraint:", false), S_OK);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(desc.GetValueArray(nullptr, &values, &count, lookalike.c_str(), false), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values[0], nullptr);
    ASSERT_EQ(desc.GetValueArray(nullptr, &values, &count, "*Constraint:", false), S_OK);
    // 300 numbered values and the two twins; the m7 listed a second time is not counted.
    EXPECT_EQ(count, 302u);
    // A keyword only far into a long run.
    ASSERT_EQ(desc.GetValueArray(nullptr, &values, &count, "*Feature:", false), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(values[0], "Big");
}

TEST_F(DescriptionTest, CountChildrenAndPrefixFlag) {
    const DqdNodeRef none{0, 0};
    EXPECT_EQ(desc_->CountChildren(nullptr, nullptr, "*Constraint:", false), 3u);
    EXPECT_EQ(desc_->CountChildren(nullptr, nullptr, "*Constraint", true), 4u);
    EXPECT_EQ(desc_->CountChildren(nullptr, nullptr, "*Constraint", false), 0u);
    EXPECT_EQ(desc_->CountChildren(&a4_, nullptr, "*Width:", false), 1u);
    EXPECT_EQ(desc_->CountChildren(&letter_, nullptr, "*Width:", false), 0u);
    EXPECT_EQ(desc_->CountChildren(&none, nullptr, "*Option:", false), 0u);
    // An empty keyword matches nothing even as a prefix, although every text begins with the empty
    // one.
    EXPECT_EQ(desc_->CountChildren(nullptr, nullptr, "", true), 0u);
    EXPECT_EQ(desc_->CountChildren(nullptr, nullptr, nullptr, true), 0u);

    std::vector<const char*> values;
    // Only direct children count: two *Option: entries and *DefaultOption:, but not the *Width:
    // inside the A4 block. The closing null makes the vector one longer than the count.
    ASSERT_EQ(desc_->CountChildren(&paper_, &values, "*", true), 3u);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_STREQ(values[0], "A4");
    EXPECT_STREQ(values[1], "Letter");
    EXPECT_STREQ(values[2], "A4");
    EXPECT_EQ(values[3], nullptr);

    std::list<std::string> list;
    EXPECT_EQ(desc_->GetValuesByKeyword(&paper_, list, "*Option:", false), S_OK);
    EXPECT_EQ(list, (std::list<std::string>{"A4", "Letter"}));
    list.clear();
    EXPECT_EQ(desc_->GetValuesByKeyword(nullptr, list, "*Constraint", true), S_OK);
    EXPECT_EQ(list.back(), "G");
    EXPECT_EQ(list.size(), 4u);

    std::vector<DqdNodeRef> found;
    EXPECT_EQ(desc_->FindAllByKeyword(nullptr, found, "*Feature:"), S_OK);
    EXPECT_EQ(found, (std::vector<DqdNodeRef>{paper_, duplex_}));
    // A parent with index 0 is accepted here, and `found` holds two references after the call, as
    // it did before.
    EXPECT_EQ(desc_->FindAllByKeyword(&none, found, "*Feature:"), S_OK);
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(DescriptionTest, GetValueArrayIsCachedAndEmptyWhenNothingMatches) {
    const char* const* first = nullptr;
    // Starts at a value no query here returns, so a count that was never written would be noticed.
    DWORD count = 99;
    ASSERT_EQ(desc_->GetValueArray(&paper_, &first, &count, "*Option:", false), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(first[0], "A4");
    EXPECT_STREQ(first[1], "Letter");
    EXPECT_EQ(first[2], nullptr);

    const char* const* again = nullptr;
    ASSERT_EQ(desc_->GetValueArray(&paper_, &again, &count, "*Option:", false), S_OK);
    // Compares the pointers, not the texts: the second call must hand out the very same array,
    // because callers may keep it as long as the object lives.
    EXPECT_EQ(again, first);
    EXPECT_EQ(count, 2u);

    // Another prefix flag or run is another array.
    const char* const* prefixed = nullptr;
    ASSERT_EQ(desc_->GetValueArray(&paper_, &prefixed, &count, "*Option:", true), S_OK);
    // Both arrays hold A4 and Letter, but the prefix flag is part of the cache key, so they are
    // stored apart.
    EXPECT_NE(prefixed, first);
    const char* const* top = nullptr;
    ASSERT_EQ(desc_->GetValueArray(nullptr, &top, &count, "*Feature:", false), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(top[1], "Duplex");

    // A run of one entry.
    const char* const* width = nullptr;
    ASSERT_EQ(desc_->GetValueArray(&a4_, &width, &count, "*Width:", false), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(width[0], "210");

    const char* const* none = nullptr;
    count = 99;
    ASSERT_EQ(desc_->GetValueArray(&letter_, &none, &count, "*Option:", false), S_OK);
    EXPECT_EQ(count, 0u);
    // Even an empty result points to an array holding just the closing null, so a caller may walk
    // it without looking at the count.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], nullptr);

    EXPECT_EQ(desc_->GetValueArray(&paper_, &none, &count, nullptr, false), E_FAIL);
    EXPECT_EQ(desc_->GetValueArray(&paper_, nullptr, &count, "*Option:", false), E_FAIL);
}

TEST_F(DescriptionTest, ValuesByReferenceAndChildValue) {
    const char* text = nullptr;
    DWORD length = 0;
    ASSERT_EQ(desc_->GetChildValue(&a4_, &text, &length, "*Width:", 0), S_OK);
    EXPECT_STREQ(text, "210");
    // The length includes the closing null: three digits and one more make 4.
    EXPECT_EQ(length, 4u);
    ASSERT_EQ(desc_->GetChildValue(&paper_, &text, &length, "*DefaultOption:", 0), S_OK);
    EXPECT_STREQ(text, "A4");
    EXPECT_EQ(desc_->GetChildValue(&paper_, &text, &length, "*Option:", 5), E_INVALIDARG);
    EXPECT_EQ(desc_->GetChildValue(&paper_, nullptr, &length, "*Option:", 0), E_INVALIDARG);
    EXPECT_EQ(desc_->GetChildValue(&paper_, &text, &length, "", 0), E_INVALIDARG);

    // A null reference writes nothing; a reference outside the image fails.
    text = "untouched";
    // Without a node the call succeeds and leaves the text alone, so S_OK by itself does not prove
    // that a value was delivered.
    EXPECT_EQ(desc_->GetNodeValueEx(nullptr, &text, &length), S_OK);
    EXPECT_STREQ(text, "untouched");
    const DqdNodeRef outside{0, 1u << 30};
    EXPECT_EQ(desc_->GetNodeValueEx(&outside, &text, &length), E_INVALIDARG);
    EXPECT_EQ(desc_->GetValueByIndex(1u << 30), nullptr);
    EXPECT_EQ(desc_->GetNodeValue(&outside), nullptr);
    EXPECT_STREQ(desc_->GetValueByIndex(1), "0x1230");

    DqdNodeRef node;
    ASSERT_TRUE(desc_->ResetIterator(&node));
    // The first top-level entry has index 1, which is *ModelID: in this text, as the lookup by
    // index above shows.
    EXPECT_EQ(node, (DqdNodeRef{0, 1}));
    ASSERT_TRUE(desc_->FirstChild(nullptr, &node));
    EXPECT_EQ(node.index, 1u);
    ASSERT_TRUE(desc_->FirstChild(&paper_, &node));
    EXPECT_EQ(node, a4_);
    EXPECT_FALSE(desc_->FirstChild(&letter_, &node));
    const DqdNodeRef none{0, 0};
    // Unlike a null parent, index 0 does not fall back to the top level.
    EXPECT_FALSE(desc_->FirstChild(&none, &node));
}

TEST(DescriptionEmptyImage, EveryQueryAnswersNothing) {
    CDeviceDescription_PlugIn_bin desc(nullptr);
    DqdNodeRef out;
    const DqdNodeRef some{0, 1};
    // The empty image keeps the same two error codes as a filled one: E_FAIL for a feature,
    // E_INVALIDARG for anything else.
    EXPECT_EQ(desc.FindChild(nullptr, &out, "*Feature:", "A"), E_FAIL);
    EXPECT_EQ(desc.FindChild(nullptr, &out, "*Option:", "A"), E_INVALIDARG);
    EXPECT_EQ(desc.FindNthChild(&some, &out, "*Option:", 0), E_INVALIDARG);
    EXPECT_EQ(desc.CountChildren(nullptr, nullptr, "*", true), 0u);
    const char* const* values = nullptr;
    DWORD count = 1;
    EXPECT_EQ(desc.GetValueArray(nullptr, &values, &count, "*Feature:", false), S_OK);
    EXPECT_EQ(count, 0u);
    const char* text = nullptr;
    // ResetIterator reports success even here, where there is no entry to point at; the emptiness
    // shows only when the node's value is read.
    ASSERT_TRUE(desc.ResetIterator(&out));
    EXPECT_EQ(desc.GetNodeValueEx(&out, &text, nullptr), E_INVALIDARG);
    EXPECT_EQ(desc.GetValueByIndex(0), nullptr);
}

TEST(DescriptionSplitList, ItemsAndDelimiters) {
    struct Case {
        const char* text;
        std::list<std::string> items;
    };
    // Parentheses and commas separate the items, and blanks around an item are dropped. A
    // delimiter that directly follows another becomes an item itself, so "A,,B" gives A, a comma
    // and B, and "A()" gives A and the closing parenthesis, while a single one at the end adds
    // nothing.
    const std::vector<Case> cases = {
        {"STRING(64)", {"STRING", "64"}},
        {"LIST(A,B)", {"LIST", "A", "B"}},
        {"LIST( A , B )", {"LIST", "A", "B"}},
        {"DWORD", {"DWORD"}},
        {"  DWORD \n", {"DWORD"}},
        {"", {}},
        {"A,", {"A"}},
        {"A,,B", {"A", ",", "B"}},
        {"A()", {"A", ")"}},
        // A leading delimiter yields the whole trimmed text first.
        {"(A)", {"(A)", "A"}},
        // Blanks after the last delimiter are an item of their own.
        {"(A) ", {"(A)", "A", " "}},
        {",x", {",x", "x"}},
        // Blanks before a delimiter give the delimiter itself.
        {"A, ,B", {"A", ",", "B"}},
    };
    CDeviceDescription_PlugIn_bin desc(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::list<std::string> items;
        EXPECT_TRUE(desc.SplitList(c.text, items));
        EXPECT_EQ(items, c.items);
    }
    // A null text is refused before the list is touched, so the item already in it stays.
    std::list<std::string> items{"kept"};
    EXPECT_FALSE(desc.SplitList(nullptr, items));
    EXPECT_EQ(items.size(), 1u);
}

TEST(DescriptionFolder, DirectoryAndSignature) {
    CDeviceDescription_PlugIn_bin desc(nullptr);
    EXPECT_EQ(desc.GetDirectory(), u"");
    desc.SetDirectoryFromPath(u"C:\\Drivers\\QZ\\model.dqd");
    // The directory keeps its closing backslash, so a file name can be appended directly.
    EXPECT_EQ(desc.GetDirectory(), u"C:\\Drivers\\QZ\\");
    desc.SetDirectoryFromPath(u"model.dqd");
    // A path without a backslash is kept whole, and it replaces the directory set before.
    EXPECT_EQ(desc.GetDirectory(), u"model.dqd");
    desc.SetSignature(0xCAFEu);
    EXPECT_EQ(desc.GetSignature(), 0xCAFEu);
}

TEST_F(DescriptionTest, AccessWrapperForwardsAndCopies) {
    CDQDAccess access(desc_.get());
    std::vector<DqdNodeRef> nodes;
    EXPECT_EQ(access.EnumChildNodes(nullptr, "*Feature:", nodes), 2);
    EXPECT_EQ(nodes, (std::vector<DqdNodeRef>{paper_, duplex_}));
    std::list<DqdNodeRef> options;
    EXPECT_EQ(access.EnumChildNodesList(&paper_, "*Option:", options), 2);
    EXPECT_EQ(options.back(), letter_);
    // The return value counts what this call added; `nodes` still holds the two features from
    // above.
    EXPECT_EQ(access.EnumChildNodes(&letter_, "*Option:", nodes), 0);

    std::vector<std::string> values;
    EXPECT_TRUE(access.GetChildValues(&duplex_, "*Option:", values, false));
    EXPECT_EQ(values, (std::vector<std::string>{"Off", "On"}));
    std::list<std::string> listed;
    EXPECT_TRUE(access.GetChildValuesList(nullptr, "*Constraint", listed, true));
    EXPECT_EQ(listed.size(), 4u);
    // A null keyword makes GetValueArray fail, which the wrapper passes on as false, unlike a
    // keyword without matches, which gives true and no values.
    EXPECT_FALSE(access.GetChildValues(nullptr, nullptr, values, false));

    DqdNodeRef node;
    EXPECT_TRUE(access.FindChild(nullptr, "*Feature:", "Duplex", &node));
    EXPECT_EQ(node, duplex_);
    EXPECT_FALSE(access.FindChild(&paper_, "*Option:", "Tabloid", &node));
    EXPECT_TRUE(access.FindNthChild(&duplex_, "*Option:", 1, &node));
    std::string value;
    EXPECT_TRUE(access.GetValue(&node, value));
    EXPECT_EQ(value, "On");
    EXPECT_TRUE(access.GetChildValue(&a4_, "*Width:", 0, value));
    EXPECT_EQ(value, "210");
    EXPECT_FALSE(access.GetChildValue(&a4_, "*Height:", 0, value));

    // Without a description the wrapper answers false or 0 and makes no query.
    CDQDAccess unbound(nullptr);
    EXPECT_FALSE(unbound.FindChild(nullptr, "*Feature:", "Duplex", &node));
    EXPECT_EQ(unbound.EnumChildNodes(nullptr, "*Feature:", nodes), 0);
}

// Several threads query one fresh object, so that the feature index and the
// value-array cache are built while others read.
TEST_F(DescriptionTest, ConcurrentQueriesAgree) {
    // The fixture's own object will not do here, because SetUp has already searched it for
    // features. The new one comes from the same file, so its entries have the same indexes and can
    // be compared with paper_, duplex_, a4_ and letter_.
    CDqdTree tree(qz::ToUtf16(native(kPath).string()));
    auto image = std::make_unique<BinaryDescription>();
    ASSERT_TRUE(image->BuildFromTree(tree));
    CDeviceDescription_PlugIn_bin shared(std::move(image));

    std::atomic<int> failures{0};
    std::atomic<const char* const*> firstArray{nullptr};
    auto worker = [&] {
        for (int i = 0; i < 500; ++i) {
            DqdNodeRef f, o;
            // Odd rounds ask for Duplex and even ones for PaperSize, so different threads look up
            // both names while the index is being built.
            if (shared.FindChild(nullptr, &f, "*Feature:", (i & 1) ? "Duplex" : "PaperSize") !=
                    S_OK ||
                f != ((i & 1) ? duplex_ : paper_))
                ++failures;
            if (shared.FindChild(&paper_, &o, "*Option:", "Letter") != S_OK || o != letter_)
                ++failures;
            const char* const* values = nullptr;
            DWORD count = 0;
            if (shared.GetValueArray(&paper_, &values, &count, "*Option:", false) != S_OK ||
                count != 2)
                ++failures;
            const char* const* expected = nullptr;
            // The first thread to arrive stores its pointer. For the others the exchange fails and
            // puts the stored pointer into `expected`, which must equal their own: all threads
            // have to receive one and the same array.
            if (!firstArray.compare_exchange_strong(expected, values) && expected != values)
                ++failures;
            const char* text = nullptr;
            if (shared.GetChildValue(&a4_, &text, nullptr, "*Width:", 0) != S_OK ||
                std::string(text) != "210")
                ++failures;
            std::list<std::string> list;
            shared.GetValuesByKeyword(nullptr, list, "*Constraint:", false);
            if (list.size() != 3) ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) threads.emplace_back(worker);
    // All workers must have ended before the count is read and before `shared`, which they hold by
    // reference, is destroyed.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace Qzpf
