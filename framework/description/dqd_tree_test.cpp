#include "framework/description/dqd_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/description/dqd_arena.h"
#include "framework/description/dqd_outline.h"
#include "framework/description/dqd_text_pool.h"
#include "testing/temp_dir.h"

namespace {

using Qzpf::CDqdTree;
using Qzpf::CParseNode;
using Qzpf::DqdOutline;

std::u16string Wide(const std::filesystem::path& p) {
    return p.u16string();
}

std::string OutlineOfText(const std::string& text) {
    qztest::TempDir dir;
    CDqdTree tree(Wide(dir.write("test.dqd", text)));
    return DqdOutline(tree);
}

// Runs `load` and returns the invalid_argument message, or "" when nothing was thrown.
template <typename F>
std::string FailureOf(F&& load) {
    try {
        load();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

struct TextCase {
    const char* name;
    std::string text;
    std::string outline;
};

TEST(DqdTree, TextToTree) {
    const std::vector<TextCase> cases = {
        {"quoted escapes", "*A: \"A %\"B%\" C\"\r\n*B: \"50%%\"\r\n", "*A: A \"B\" C\n*B: 50%\n"},
        {"quoted line break kept", "*A: \"x\r\ny\"\r\n*B: z\r\n", "*A: x\\r\\ny\n*B: z\n"},
        {"blanks dropped in parentheses", "*Constraint: LIST( A , B )\r\n",
         "*Constraint: LIST(A,B)\n"},
        {"nested parentheses keep quotes and braces", "*A: F(a (b \"c\") {d})\r\n*B: (x) y\r\n",
         "*A: F(a(b\"c\"){d})\n*B: (x)\n"},
        {"an unquoted value ends with its first parenthesis, a quoted one is whole",
         "*Return: ^(1,2,3,4)^>=WIDTH(5)-\r\n*Case: \"^(1,2,3,4)^>=WIDTH(5)-\"\r\n",
         "*Return: ^(1,2,3,4)\n*Case: ^(1,2,3,4)^>=WIDTH(5)-\n"},
        {"brace after a word opens a block",
         "*Feature: X {\r\n*Option: A\r\n}\r\n*Feature: Y{\r\n}\r\n",
         "*Feature: X\n  *Option: A\n*Feature: Y {}\n"},
        {"blocks of one feature merge, in one file",
         "*Feature: Paper\r\n{\r\n*Option: A4\r\n{\r\n*Name: \"A4\"\r\n}\r\n}\r\n"
         "*Feature: Paper\r\n{\r\n*Option: A3\r\n*Option: A4\r\n{\r\n*Size: 1\r\n}\r\n}\r\n",
         "*Feature: Paper\n  *Option: A4\n    *Name: A4\n    *Size: 1\n  *Option: A3\n"},
        {"last simple value wins", "*Foo: 1\r\n*Bar: x\r\n*Foo: 2\r\n", "*Foo: 2\n*Bar: x\n"},
        {"a layout block is replaced whole",
         "*Tab: General\r\n{\r\n*A: 1\r\n*B: 2\r\n}\r\n*Tab: General\r\n{\r\n*C: 3\r\n}\r\n",
         "*Tab: General\n  *C: 3\n"},
        {"layout entries of other names are kept", "*Tab: One\r\n*Tab: Two\r\n*Tab: One\r\n",
         "*Tab: One\n*Tab: Two\n"},
        {"a keyword with a block and another value is added",
         "*Foo: a\r\n{\r\n*X: 1\r\n}\r\n*Foo: b\r\n", "*Foo: a\n  *X: 1\n*Foo: b\n"},
        {"a keyword with a block and the same value loses its block",
         "*Foo: a\r\n{\r\n*X: 1\r\n}\r\n*Foo: a\r\n{\r\n*Y: 2\r\n}\r\n", "*Foo: a\n  *Y: 2\n"},
        {"defines replace whole components",
         "#define X Y\r\n*A: X.Z\r\n*B: XX.Z\r\n*C: Z.X.X\r\n*D: X\r\n",
         "*A: Y.Z\n*B: XX.Z\n*C: Z.Y.Y\n*D: Y\n"},
        {"the first define counts", "#DEFINE N 1\r\n#Define N 2\r\n*A: N\r\n", "*A: 1\n"},
        {"defines are applied once, so loops cannot run away",
         "#DEFINE A B\r\n#DEFINE B A\r\n*X: A.B\r\n", "*X: B.A\n"},
        {"comment cuts a word", "*Text: a //b\r\n*Url: x://y\r\n*S: x*%y\r\n",
         "*Text: a\n*Url: x:\n*S: x\n"},
        {"comments stay in quotes", "*Text: \"a //b *%c\"\r\n", "*Text: a //b *c\n"},
        {"CR LF comment ends its line", "*Foo: x //c\r\n*Bar: y\r\n", "*Foo: x\n*Bar: y\n"},
        // Stored packages were written against this: the next line's words
        // become the third token and beyond of the commented line.
        {"CR LF right after the marker hands on the next line", "*Foo: x *%\r\n*Bar: y\r\n",
         "*Foo: x\n"},
        {"CR LF right after the marker at the start of a line", "*%\r\n*Bar: y\r\n*C: z\r\n",
         "*Bar: y\n*C: z\n"},
        {"LF comment ends its line", "*Foo: x //c\n*Bar: y\n", "*Foo: x\n*Bar: y\n"},
        {"LF right after the marker ends the line", "*Foo: x //\n*Bar: y\n", "*Foo: x\n*Bar: y\n"},
        {"lone CR comment ends its line", "*Foo: x //c\r*Bar: y\r", "*Foo: x\n*Bar: y\n"},
        {"comment ended by the end of the file", "*Foo: x //c", "*Foo: x\n"},
        {"whole-line comments", "*% header\r\n// more\r\n*A: 1\r\n", "*A: 1\n"},
        {"words after the third token are dropped", "*A: b c d e\r\n*B: f\r\n", "*A: b\n*B: f\n"},
        {"a quote after the third token does not swallow lines",
         "*A: b c\"x\r\n*B: y\r\n*C: \"z\"\r\n", "*A: b\n*B: y\n*C: z\n"},
        {"percent at the end of the file in quotes", "*A: \"abc%", "*A: abc\n"},
        {"unterminated quote runs to the end", "*A: \"abc\r\n*B: d", "*A: abc\\r\\n*B: d\n"},
        {"NUL bytes are dropped", std::string("*A\0: b\0c\r\n", 11), "*A: bc\n"},
        {"empty block", "*Feature: X\r\n{\r\n}\r\n", "*Feature: X {}\n"},
        {"unrecognised lines are ignored", "hello world\r\n#ifdef X\r\n\r\n*A: 1\r\n", "*A: 1\n"},
        {"keyword without value", "*A:\r\n*B: \"\"\r\n", "*A:\n*B:\n"},
        {"feature keywords merge by value only", "*MinMaxSb: 1\r\n*MinMaxSb: 2\r\n*MinMaxSb: 1\r\n",
         "*MinMaxSb: 1\n*MinMaxSb: 2\n"},
        {"tabs separate tokens", "*A:\tb\r\n", "*A: b\n"},
        {"no final line end", "*A: b", "*A: b\n"},
        {"brace on a line with a keyword and value", "*Feature: X\r\n{ *Option: A\r\n}\r\n",
         "*Feature: X\n  *Option: A\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutlineOfText(c.text), c.outline) << c.name;
    }
}

TEST(DqdTree, FailureMessages) {
    qztest::TempDir dir;
    auto name = [&](const std::string& file) { return (dir.path() / file).string(); };
    auto missing = dir.path() / "missing.dqd";
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(missing)); }), missing.string() + " is not found");

    auto extra = dir.write("extra.dqd", "*A: 1\r\n}\r\n");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(extra)); }),
              extra.string() + ", line 2: too many close braces");

    auto open = dir.write("open.dqd", "*A: 1\r\n{\r\n*B: 2\r\n");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(open)); }),
              open.string() + ": lack of close brace (the block opened at line 2 is not closed)");

    auto noInclude = dir.write("noinc.dqd", "*A: 1\n*INCLUDE: nothere.dqdi\r\n");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(noInclude)); }),
              noInclude.string() + ", line 2: " + name("nothere.dqdi") + " is not found");

    // Depth is shared with the including file: an include inside a block
    // ends with the block still open, and the message names the include.
    dir.write("inner.dqdi", "*X: 1\r\n");
    auto inBlock = dir.write("inblock.dqd", "*A: 1\r\n{\r\n*INCLUDE: inner.dqdi\r\n}\r\n");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(inBlock)); }),
              name("inner.dqdi") + ": lack of close brace (the block opened at " +
                  inBlock.string() + ", line 2 is not closed)");
    // A brace error inside an include names the included file and its line.
    dir.write("braces.dqdi", "*X: 1\r\n}\r\n}\r\n");
    auto outer = dir.write("outer.dqd", "*A: 1\r\n{\r\n*INCLUDE: braces.dqdi\r\n");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(outer)); }),
              name("braces.dqdi") + ", line 3: too many close braces");

    auto self = dir.write("self.dqd", "*A: 1\r\n#include self.dqd\r\n");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(self)); }),
              self.string() + ", line 2: " + self.string() + " is included recursively (" +
                  self.string() + " -> " + self.string() + ")");

    dir.write("cycle_a.dqdi", "*A: 1\r\n*Include: cycle_b.dqdi\r\n");
    dir.write("cycle_b.dqdi", "*B: 1\r\n*INCLUDE: CYCLE_A.dqdi\r\n");
    auto cycle = dir.write("cycle.dqd", "*INCLUDE: cycle_a.dqdi\r\n");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(cycle)); }),
              name("cycle_b.dqdi") + ", line 2: " + name("CYCLE_A.dqdi") +
                  " is included recursively (" + cycle.string() + " -> " + name("cycle_a.dqdi") +
                  " -> " + name("cycle_b.dqdi") + " -> " + name("CYCLE_A.dqdi") + ")");

    const size_t levels = CDqdTree::kMaxIncludeDepth + 3;
    for (size_t i = 0; i < levels; ++i) {
        dir.write("deep" + std::to_string(i) + ".dqdi",
                  "*INCLUDE: deep" + std::to_string(i + 1) + ".dqdi\r\n");
    }
    auto deep = dir.write("deep.dqd", "*INCLUDE: deep0.dqdi\r\n");
    std::string tooDeep = name("deep" + std::to_string(CDqdTree::kMaxIncludeDepth - 1) + ".dqdi");
    std::string includer = name("deep" + std::to_string(CDqdTree::kMaxIncludeDepth - 2) + ".dqdi");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(deep)); }),
              includer + ", line 1: " + tooDeep + " is included too deeply (more than 32 levels)");
}

TEST(DqdTree, LinesAreCountedForEveryLineEnd) {
    qztest::TempDir dir;
    const struct {
        const char* name;
        std::string text;
        int line;
    } cases[] = {
        {"CR LF", "*A: 1\r\n\r\n*B: 2\r\n}\r\n", 4},
        {"LF", "*A: 1\n\n*B: 2\n}\n", 4},
        {"lone CR", "*A: 1\r\r*B: 2\r}\r", 4},
        {"quoted line breaks", "*A: \"x\r\ny\r\nz\"\r\n}\r\n", 4},
        {"comment lines", "*% one\r\n// two\r\n}\r\n", 3},
        {"brace after a word", "*A: 1\r\n*B: 2 }\r\n", 2},
    };
    for (const auto& c : cases) {
        auto path = dir.write("lines.dqd", c.text);
        EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(path)); }),
                  path.string() + ", line " + std::to_string(c.line) + ": too many close braces")
            << c.name;
        CDqdTree fromMemory;
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
        EXPECT_EQ(FailureOf([&] {
                      fromMemory.LoadText({bytes, c.text.size()}, u"mem.dqd");
                  }),
                  "mem.dqd, line " + std::to_string(c.line) + ": too many close braces")
            << c.name;
    }
}

TEST(DqdTree, SourcesThatAreNotDescriptionTextAreRefused) {
    qztest::TempDir dir;
    // A UTF-8 byte-order mark is skipped.
    auto bom = dir.write("bom.dqd", "\xEF\xBB\xBF*A: 1\r\n");
    EXPECT_EQ(DqdOutline(CDqdTree(Wide(bom))), "*A: 1\n");
    // UTF-16, with or without a mark, would read as garbage.
    for (const std::string& text :
         {std::string("\xFF\xFE*\0A\0:\0", 8), std::string("\xFE\xFF\0*\0A", 6),
          std::string("*\0A\0:\0 \0", 8)}) {
        auto wide = dir.write("wide.dqd", text);
        EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(wide)); }),
                  wide.string() +
                      " is UTF-16 text; description files are 8-bit text (UTF-8 or the ANSI "
                      "code page)");
    }
    // Not regular files: they may never end.
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(u"/dev/zero"); }), "/dev/zero is not a regular file");
    std::filesystem::create_directories(dir.path() / "folder.dqd");
    EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(dir.path() / "folder.dqd")); }),
              (dir.path() / "folder.dqd").string() + " is a folder, not a description file");
    auto inc = dir.write("devinc.dqd", "*A: 1\r\n*INCLUDE: ../../../../../../../../dev/zero\r\n");
    EXPECT_NE(FailureOf([&] { CDqdTree tree(Wide(inc)); }).find(" is not a regular file"),
              std::string::npos);

    // Over the size limit, by the file's size or by what is read from memory.
    auto big = dir.write("big.dqd", std::string(2000, ' ') + "*A: 1\r\n");
    CDqdTree limited;
    limited.SetSizeLimit(1000);
    EXPECT_EQ(FailureOf([&] { limited.Load(Wide(big)); }),
              big.string() + " is larger than the description size limit of 1000 bytes");
    const std::string text(1001, ' ');
    EXPECT_EQ(FailureOf([&] {
                  limited.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                   u"m.dqd");
              }),
              "m.dqd is larger than the description size limit of 1000 bytes");
    limited.SetSizeLimit(uint64_t{1} << 20);
    limited.Load(Wide(big));
    EXPECT_EQ(DqdOutline(limited), "*A: 1\n");
}

TEST(DqdTree, TextInMemoryParsesAsTheFile) {
    qztest::TempDir dir;
    dir.write("common.dqdi", "#DEFINE RES StringRes\r\n*Shared: RES.1\r\n");
    const std::string text =
        "*Feature: A\r\n{\r\n*Option: X\r\n}\r\n*INCLUDE: common.dqdi\r\n*Own: RES.2\r\n";
    auto path = dir.write("main.dqd", text);
    CDqdTree fromFile(Wide(path));
    CDqdTree fromMemory;
    fromMemory.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, Wide(path));
    EXPECT_EQ(DqdOutline(fromMemory), DqdOutline(fromFile));
    EXPECT_EQ(DqdOutline(fromMemory),
              "*Feature: A\n  *Option: X\n*Shared: StringRes.1\n*Own: StringRes.2\n");
}

TEST(DqdTree, PathsSplitAtEveryDotAndJoinWithDefines) {
    qztest::TempDir dir;
    CDqdTree tree(Wide(dir.write("d.dqd", "#DEFINE RES RESDLL.StringRes\r\n")));
    const struct {
        const char* value;
        std::vector<std::string_view> parts;
        const char* joined;
    } cases[] = {
        {"RES.1100", {"RES", "1100"}, "RESDLL.StringRes.1100"},
        {"a..RES.", {"a", "", "RES", ""}, "a..RESDLL.StringRes."},
        {"RESX.RES", {"RESX", "RES"}, "RESX.RESDLL.StringRes"},
        {"plain", {"plain"}, "plain"},
        {"", {""}, ""},
    };
    std::vector<std::string_view> parts;
    for (const auto& c : cases) {
        tree.SplitPath(c.value, parts);
        EXPECT_EQ(parts, c.parts) << c.value;
    }
    // Defines count only while their file is read: after the load the table
    // is the one that file left, so joining still replaces RES.
    for (const auto& c : cases) EXPECT_EQ(tree.JoinPath(c.value), c.joined) << c.value;
    EXPECT_TRUE(tree.IsWholeComponent("A.RES.B", 2, 3));
    EXPECT_FALSE(tree.IsWholeComponent("A.RESX", 2, 3));
    EXPECT_FALSE(tree.IsWholeComponent("ARES", 1, 3));
    EXPECT_FALSE(tree.IsWholeComponent("RES", 1, 3));
}

TEST(DqdTree, IncludesAreFoundBesideTheIncludingFile) {
    qztest::TempDir dir;
    dir.write("pkg/common.dqdi", "#DEFINE RES StringRes\r\n*Shared: RES.1\r\n");
    auto main = dir.write("pkg/main.dqd",
                          "*Feature: A\r\n{\r\n*Option: X\r\n}\r\n"
                          "*INCLUDE: common.dqdi\r\n*Own: RES.2\r\n");
    CDqdTree tree(Wide(main));
    // The include's defines count for the rest of the including file too.
    EXPECT_EQ(DqdOutline(tree),
              "*Feature: A\n  *Option: X\n*Shared: StringRes.1\n*Own: StringRes.2\n");
}

TEST(DqdTree, LaterFilesMergeIntoTheTree) {
    qztest::TempDir dir;
    auto main = dir.write("m.dqd",
                          "#DEFINE V 7\r\n*Version: V\r\n"
                          "*Feature: Paper\r\n{\r\n*DefaultOption: A4\r\n*Option: A4\r\n"
                          "*Option: A3\r\n}\r\n"
                          "*LayoutHierarchy: DOCPROP\r\n{\r\n*Tab: General\r\n{\r\n"
                          "*ComboBox: Paper\r\n}\r\n*Tab: More\r\n}\r\n");
    auto second = dir.write("m.dqdt",
                            "*Version: V\r\n*Feature: Paper\r\n{\r\n*DefaultOption: A3\r\n"
                            "*Option: Letter\r\n}\r\n");
    auto third = dir.write("m.dqds",
                           "*LayoutHierarchy: DOCPROP\r\n{\r\n*Tab: General\r\n{\r\n"
                           "*CheckBox: Duplex\r\n}\r\n}\r\n*Feature: Duplex\r\n");
    CDqdTree tree;
    tree.Load(Wide(main));
    tree.Load(Wide(second));
    tree.Load(Wide(third));
    // Defines do not carry over to the next file; the hierarchy, an entry
    // with a block restated with the same value, is replaced whole.
    EXPECT_EQ(DqdOutline(tree),
              "*Version: V\n"
              "*Feature: Paper\n  *DefaultOption: A3\n  *Option: A4\n  *Option: A3\n"
              "  *Option: Letter\n"
              "*LayoutHierarchy: DOCPROP\n  *Tab: General\n    *CheckBox: Duplex\n"
              "*Feature: Duplex\n");
}

TEST(DqdTree, LoadAfterAFailureStartsClean) {
    qztest::TempDir dir;
    auto open = dir.write("open.dqd", "*A: 1\r\n{\r\n*B: 2\r\n");
    auto closes = dir.write("closes.dqd", "*C: 3\r\n}\r\n");
    CDqdTree tree;
    EXPECT_EQ(FailureOf([&] { tree.Load(Wide(open)); }),
              open.string() + ": lack of close brace (the block opened at line 2 is not closed)");
    EXPECT_EQ(FailureOf([&] { tree.Load(Wide(closes)); }),
              closes.string() + ", line 2: too many close braces");
    EXPECT_EQ(tree.GetDepth(), 0);
    EXPECT_EQ(DqdOutline(tree), "*A: 1\n  *B: 2\n*C: 3\n");
}

// An image view over records given in a test.
class FakeImage : public Qzpf::IDqdImageView {
  public:
    explicit FakeImage(std::vector<Qzpf::DqdImageRecord> records) : records_(std::move(records)) {}
    uint32_t GetRecordCount() const override { return static_cast<uint32_t>(records_.size()); }
    bool GetRecord(uint32_t index, Qzpf::DqdImageRecord& record) const override {
        if (index >= records_.size()) return false;
        record = records_[index];
        return true;
    }

  private:
    std::vector<Qzpf::DqdImageRecord> records_;
};

Qzpf::DqdImageRecord Rec(std::string_view k, std::string_view v, uint32_t child = 0) {
    return {k, v, child, false};
}
Qzpf::DqdImageRecord End() {
    return {{}, {}, 0, true};
}

// Records of: *Feature: A { *Option: B }, *Tab: T {} ; breadth first.
std::vector<Qzpf::DqdImageRecord> SmallImage() {
    return {End(), Rec("*Feature:", "A", 4), Rec("*Tab:", "T", 6),
            End(), Rec("*Option:", "B"),     End(),
            End()};
}

class ImageLoaderScope {
  public:
    explicit ImageLoaderScope(Qzpf::DqdImageLoader loader) {
        Qzpf::SetDqdImageLoader(std::move(loader));
    }
    ~ImageLoaderScope() { Qzpf::SetDqdImageLoader({}); }
};

TEST(DqdTree, BinaryImageDetection) {
    qztest::TempDir dir;
    std::vector<std::u16string> opened;
    ImageLoaderScope scope([&](std::u16string_view path, std::string&) {
        opened.emplace_back(path);
        return std::make_unique<FakeImage>(SmallImage());
    });
    CDqdTree tree;

    const std::string image45 = std::string(2, '\0') + std::string(43, 'x');
    auto img = dir.write("any.txt", image45);
    EXPECT_TRUE(tree.IsBinaryImageFile(Wide(img)));
    tree.Load(Wide(img));
    EXPECT_EQ(opened, std::vector<std::u16string>{Wide(img)});
    EXPECT_EQ(DqdOutline(tree), "*Feature: A\n  *Option: B\n*Tab: T {}\n");

    // 44 bytes or less: text, whatever the first bytes.
    auto small = dir.write("small.dqdb", std::string(2, '\0') + "*S: 1" + std::string(37, ' '));
    EXPECT_FALSE(tree.IsBinaryImageFile(Wide(small)));
    // Longer, but not starting with a 16-bit zero.
    auto text = dir.write("text.dqd", std::string(1, '\0') + "*T: 1\r\n" + std::string(60, ' '));
    EXPECT_FALSE(tree.IsBinaryImageFile(Wide(text)));
    tree.Load(Wide(small));
    tree.Load(Wide(text));
    EXPECT_EQ(DqdOutline(tree), "*Feature: A\n  *Option: B\n*Tab: T {}\n*S: 1\n*T: 1\n");

    // Missing: text (and then not found when parsed).
    auto missing = Wide(dir.path() / "missing.dqdb");
    EXPECT_FALSE(tree.IsBinaryImageFile(missing));
    // Present but a folder: said so.
    std::filesystem::create_directories(dir.path() / "folder.dqdb");
    for (int i = 0; i < 8; ++i) dir.write("folder.dqdb/f" + std::to_string(i), "x");
    auto folder = dir.path() / "folder.dqdb";
    EXPECT_EQ(FailureOf([&] { tree.Load(Wide(folder)); }),
              folder.string() + " is a folder, not a description file");
}

TEST(DqdTree, ImagesThatCannotBeLoadedFailClearly) {
    qztest::TempDir dir;
    auto img = dir.write("bad.dqdb", std::string(2, '\0') + std::string(60, 'x'));
    {
        ImageLoaderScope scope({});
        EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(img)); }),
                  img.string() + " is not a valid description image");
    }
    {
        ImageLoaderScope scope([](std::u16string_view, std::string& reason) {
            reason = "total size differs from the file size";
            return std::unique_ptr<Qzpf::IDqdImageView>();
        });
        EXPECT_EQ(FailureOf([&] { CDqdTree tree(Wide(img)); }),
                  img.string() +
                      " is not a valid description image: total size differs from the file size");
    }
}

TEST(DqdTree, MalformedImageRecordsAreRefused) {
    const std::vector<std::pair<const char*, std::vector<Qzpf::DqdImageRecord>>> cases = {
        {"child run points back", {End(), Rec("*A:", "1", 1), End()}},
        {"child run points to itself", {End(), Rec("*A:", "1", 2), Rec("*B:", "2", 2), End()}},
        {"child index past the table", {End(), Rec("*A:", "1", 9), End()}},
        {"top-level run not terminated", {End(), Rec("*A:", "1"), Rec("*B:", "2")}},
        {"child run not terminated", {End(), Rec("*A:", "1", 3), End(), Rec("*B:", "2")}},
        {"shared child runs blow up",
         {End(), Rec("*A:", "1", 3), End(), Rec("*B:", "1", 6), Rec("*C:", "1", 6), End(),
          Rec("*D:", "1", 9), Rec("*E:", "1", 9), End(), Rec("*F:", "1", 12), Rec("*G:", "1", 12),
          End(), Rec("*H:", "1"), End()}},
    };
    for (const auto& [name, records] : cases) {
        CDqdTree tree;
        FakeImage image(records);
        EXPECT_EQ(FailureOf([&] { tree.LoadFromImage(image, 0); }),
                  "the description image is malformed")
            << name;
    }
    // The empty image (record 0 and the top-level terminator) adds nothing.
    CDqdTree tree;
    tree.LoadFromImage(FakeImage({End(), End()}), 0);
    tree.LoadFromImage(FakeImage({}), 0);
    EXPECT_EQ(DqdOutline(tree), "");
}

TEST(DqdTree, DeepNestingAndLongChainsNeedNoDeepStack) {
    qztest::TempDir dir;
    const int levels = 100000;
    std::string text;
    for (int i = 0; i < levels; ++i) text += "*A: x\n{\n";
    for (int i = 0; i < levels; ++i) text += "}\n";
    for (int i = 0; i < levels; ++i) text += "*K" + std::to_string(i) + ": v\n";
    auto path = dir.write("deep.dqd", text);
    auto tree = std::make_unique<CDqdTree>(Wide(path));
    int deepest = 0;
    size_t entries = 0;
    tree->Walk([&](const CParseNode&, int depth) {
        deepest = std::max(deepest, depth);
        ++entries;
    });
    EXPECT_EQ(deepest, levels - 1);
    EXPECT_EQ(entries, 2u * levels);
    // The outline caps its indentation, so deep trees print in linear size.
    EXPECT_LT(DqdOutline(*tree).size(), 200u * 1024 * 1024);
    tree.reset();  // destruction must not recurse per entry
}

// A tree whose sibling searches walk the chain literally, as the reference
// for the indexed searches of long chains.
class LinearTree : public CDqdTree {
  public:
    CParseNode* FindSibling(std::string_view k, std::string_view v) const override {
        return Literal(k, &v);
    }
    CParseNode* FindSiblingByKeyword(std::string_view k) const override {
        return Literal(k, nullptr);
    }

  private:
    CParseNode* Literal(std::string_view k, const std::string_view* v) const {
        auto match = [&](const CParseNode* n) {
            return n->GetKeyword() == k && (!v || n->GetValue() == *v);
        };
        // The entries of the current chain in order: the last match up to
        // the current entry, else the first after it.
        std::vector<CParseNode*> chain;
        size_t current = 0;
        for (CParseNode* n = GetCurrentChainHead(); n; n = n->GetNext()) {
            if (n == GetCurrent()) current = chain.size();
            chain.push_back(n);
        }
        for (size_t i = current + 1; i-- > 1;)
            if (match(chain[i])) return chain[i];
        for (size_t i = current + 1; i < chain.size(); ++i)
            if (match(chain[i])) return chain[i];
        return nullptr;
    }
};

TEST(DqdTree, IndexedSiblingSearchMatchesTheLiteralWalk) {
    const char* keywords[] = {"*Feature:", "*Option:", "*Tab:", "*Foo:", "*Bar:", "*Constraint:"};
    const char* values[] = {"a", "b", "c", "d"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        CDqdTree fast;
        // Index even short chains for part of the runs.
        if (seed % 2) fast.SetIndexThreshold(seed % 4);
        LinearTree slow;
        for (int step = 0; step < 3000; ++step) {
            unsigned op = random() % 10;
            if (op < 8) {
                // Few distinct values but many keywords per block, so chains
                // grow past the index threshold and keep duplicates.
                std::string k = keywords[random() % 6];
                if (random() % 3 == 0) k = "*K" + std::to_string(random() % 40) + ":";
                const char* v = values[random() % 4];
                fast.AddEntry(k, v);
                slow.AddEntry(k, v);
            } else if (op < 9) {
                fast.OpenBlock();
                slow.OpenBlock();
            } else {
                EXPECT_EQ(fast.CloseBlock(), slow.CloseBlock());
            }
        }
        ASSERT_EQ(DqdOutline(fast), DqdOutline(slow)) << "seed " << seed;
    }
}

TEST(DqdTree, BulkLexingMatchesByteByByteLexing) {
    // Random text over the bytes that matter to the lexer.
    using namespace std::string_literals;
    const std::string alphabet = "*:%/\"(){} \t\r\n\0#.ABab*:"s;
    const std::vector<std::string> words = {"*Feature: ", "*Option: ",    "#DEFINE ", "//",
                                            "*%",         "\"",           "{\r\n",    "}\r\n",
                                            "%\"",        "LIST( a , b )"};
    qztest::TempDir dir;
    // A few texts are longer than the file buffer, to cross its boundaries.
    for (unsigned seed = 1; seed <= 303; ++seed) {
        std::mt19937 random(seed);
        std::string text;
        const size_t length = seed > 300 ? 150000 : random() % 400;
        while (text.size() < length) {
            if (random() % 3 == 0) {
                text += words[random() % words.size()];
            } else {
                text += alphabet[random() % alphabet.size()];
            }
        }
        auto path = Wide(dir.write("r.dqd", text));
        auto run = [&](bool bulk) {
            CDqdTree tree;
            tree.SetBulkLexing(bulk);
            std::string failure = FailureOf([&] { tree.Load(path); });
            return failure + "|" + DqdOutline(tree);
        };
        ASSERT_EQ(run(true), run(false)) << "seed " << seed;
    }
}

TEST(DqdLexer, KeywordLinesLexAsByteByByte) {
    // Lines of the common "*Keyword: value" shape and their near misses: the
    // tokens, their count and each line's start are those the byte-by-byte
    // lexer gives (empty lines aside), whether the text is in memory or read
    // from a file.
    using namespace std::string_literals;
    const std::vector<std::string> lines = {
        "*Key: value\n",
        "    *Key: value\r\n",
        "\t*Key:\tvalue\t \n",
        "*Key: \"quoted text\"\n",
        "*Key: \"quoted text\"  \r\n",
        "*Key: \"\"\n",
        "*Key: \"with %\"escape\"\n",
        "*Key: \"// and *% inside\"\n",
        "*Key: value third\n",
        "*Key: value *% comment\n",
        "*Key: value// comment\n",
        "*Key: a*b\n",
        "*Key: a/b\n",
        "*Key: (paren value)\n",
        "*Key: value{\n",
        "*Key: value}\n",
        "*Key: \"unclosed\n",
        "*Key: \"quoted\"tail\n",
        "*Key:value\n",
        "*Key:\n",
        "*Key: \n",
        "*%Key: value\n",
        "*Ke*y: value\n",
        "*Key: va\0lue\n"s,
        "*Key: value\r",
        "*Key: value\r\r\n",
        "#DEFINE A B\n",
        "Key: value\n",
        "*Key: 100%\n",
        "*Key: RES.20000\n",
    };
    struct Line {
        std::string tokens[3];
        int32_t count;
        uint64_t start;
        bool operator==(const Line&) const = default;
    };
    auto lex = [](const std::string& text, bool bulk, const std::u16string& path) {
        Qzpf::DqdLexer lexer;
        lexer.SetBulk(bulk);
        lexer.SetJoinCrLf(true);
        if (path.empty())
            lexer.OpenMemory({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        else
            EXPECT_TRUE(lexer.OpenFile(path));
        std::vector<Line> out;
        while (lexer.ReadLine()) {
            Line line;
            for (size_t i = 0; i < 3; ++i) line.tokens[i] = lexer.TokenView(i);
            line.count = lexer.TokenIndex();
            line.start = lexer.LineStart();
            // The byte-by-byte lexer makes an empty line of the LF of CR LF,
            // which the parser skips.
            if (line.count > 0) out.push_back(line);
        }
        return out;
    };
    qztest::TempDir dir;
    for (const std::string& line : lines) {
        // The line alone, and between neighbours of the same shape.
        for (const std::string& text : {line, "*A: 1\n" + line + "*B: \"2\"\n"}) {
            const std::vector<Line> expected = lex(text, false, {});
            EXPECT_EQ(lex(text, true, {}), expected) << text;
            const std::u16string path = Wide(dir.write("k.dqd", text));
            EXPECT_EQ(lex(text, true, path), expected) << text;
        }
    }
    // Common lines across the file's read chunks, cut at different bytes.
    for (size_t pad = 0; pad < 24; pad += 5) {
        std::string text(pad, ' ');
        for (int i = 0; text.size() < Qzpf::DqdLexer::kChunkSize + 200; ++i)
            text += i % 2 ? "*Name: \"Option " + std::to_string(i) + "\"\r\n"
                          : "    *Value: " + std::to_string(i) + "\n";
        const std::u16string path = Wide(dir.write("chunks.dqd", text));
        EXPECT_EQ(lex(text, true, path), lex(text, false, {})) << "pad " << pad;
    }
    // A common line cut by the end of the text, at every byte.
    const std::string whole = "*Key: \"quoted\"\n*Other: value\r\n";
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string text = whole.substr(0, cut);
        EXPECT_EQ(lex(text, true, {}), lex(text, false, {})) << "cut at " << cut;
    }
}

TEST(DqdLexer, CommonLinesAreToldApart) {
    // The shape bulk lexing gives each line (and whether a keyword line's
    // value holds a dot), with its tokens; any other line is the general one.
    using namespace std::string_literals;
    using Qzpf::DqdLexer;
    const struct {
        std::string text;
        DqdLexer::Shape shape;
        const char* first;
        const char* second;
        bool dot;
    } cases[] = {
        {"*Key: value\r\n", DqdLexer::kKeywordLine, "*Key:", "value", false},
        {"  *Key: RES.1\n", DqdLexer::kKeywordLine, "*Key:", "RES.1", true},
        {"    *Key: a_value_long_enough\r\n", DqdLexer::kKeywordLine,
         "*Key:", "a_value_long_enough", false},
        {"*Key: value.\n", DqdLexer::kKeywordLine, "*Key:", "value.", true},
        {"*Key: \"a.b c\"\r\n", DqdLexer::kKeywordLine, "*Key:", "a.b c", true},
        {"*Key: \"a b\"\r\n", DqdLexer::kKeywordLine, "*Key:", "a b", false},
        {"*K.y: ab\n", DqdLexer::kKeywordLine, "*K.y:", "ab", false},
        {"*Key: \"\"\n", DqdLexer::kKeywordLine, "*Key:", "", false},
        // Long enough for the sixteen-byte steps, with the dot past them.
        {"                    *AVeryLongKeywordOfMany: ABCDEFGHIJKLMNOPQRSTU.V\r\n",
         DqdLexer::kKeywordLine, "*AVeryLongKeywordOfMany:", "ABCDEFGHIJKLMNOPQRSTU.V", true},
        {"*Key: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghij.\"\r\n", DqdLexer::kKeywordLine,
         "*Key:", "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghij.", true},
        {"*Key: ABCDEFGHIJKLMNOPQRSTUVWXYZ-abcdefghij\r\n", DqdLexer::kKeywordLine,
         "*Key:", "ABCDEFGHIJKLMNOPQRSTUVWXYZ-abcdefghij", false},
        // Indentation of sixteen blanks and more (tested sixteen at a time).
        {"               \t*Key: v\r\n", DqdLexer::kKeywordLine, "*Key:", "v", false},
        {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t \t*Key: v\n", DqdLexer::kKeywordLine, "*Key:", "v",
         false},
        {"                 {\r\n", DqdLexer::kOpenBraceLine, "{", "", false},
        {"{\r\n", DqdLexer::kOpenBraceLine, "{", "", false},
        {"    }  \t\n", DqdLexer::kCloseBraceLine, "}", "", false},
        {"{ *Key: value\r\n", DqdLexer::kGeneral, "{", "", false},
        {"}}\r\n", DqdLexer::kGeneral, "}", "", false},
        {"{", DqdLexer::kGeneral, "{", "", false},
        {"*Key: a.b c\r\n", DqdLexer::kGeneral, "*Key:", "a.b", false},
        {"*Key: {\r\n", DqdLexer::kGeneral, "*Key:", "", false},
        {"*Key: ABCDEFGHIJKLMNOPQRST(U)\r\n", DqdLexer::kGeneral,
         "*Key:", "ABCDEFGHIJKLMNOPQRST(U)", false},
        {"*Key: ABCDEFGHIJKLMNOPQRSTU//V\r\n", DqdLexer::kGeneral, "*Key:", "ABCDEFGHIJKLMNOPQRSTU",
         false},
        {"*Key: \"ABCDEFGHIJKLMNOPQRSTU%\"V\"\r\n", DqdLexer::kGeneral,
         "*Key:", "ABCDEFGHIJKLMNOPQRSTU\"V", false},
        {"*Key: ABCDEFGHIJKLMNOPQRSTU\0V\r\n"s, DqdLexer::kGeneral,
         "*Key:", "ABCDEFGHIJKLMNOPQRSTUV", false},
        {"*Key: value", DqdLexer::kGeneral, "*Key:", "value", false},
        {"#DEFINE A B\r\n", DqdLexer::kGeneral, "#DEFINE", "A", false},
    };
    for (const auto& c : cases) {
        for (bool bulk : {true, false}) {
            DqdLexer lexer;
            lexer.SetBulk(bulk);
            lexer.SetJoinCrLf(true);
            lexer.OpenMemory({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()});
            ASSERT_TRUE(lexer.ReadLine()) << c.text;
            EXPECT_EQ(lexer.LineShape(), bulk ? c.shape : DqdLexer::kGeneral) << c.text;
            EXPECT_EQ(lexer.TokenView(0), c.first) << c.text;
            EXPECT_EQ(lexer.TokenView(1), c.second) << c.text;
            if (bulk && c.shape == DqdLexer::kKeywordLine)
                EXPECT_EQ(lexer.ValueHasDot(), c.dot) << c.text;
            // A common line is taken whole, its line end included.
            if (bulk && c.shape != DqdLexer::kGeneral) EXPECT_FALSE(lexer.ReadLine()) << c.text;
        }
    }
}

TEST(DqdTree, CommonLinesBuildTheTreeAsAddEntryDoes) {
    // The common lines are added on the texts' references; the byte-by-byte
    // path adds every line through AddEntry. Both must give the same tree,
    // and the expected one.
    std::string manyKeywords, manyOutline;
    // More keywords than the tree keeps at hand, of 3 to 26 bytes, and
    // keywords of one length alike but for their last or first bytes, twice.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 450; ++i) {
            const std::string number = std::to_string(100 + i % 150);
            const std::string keyword =
                i < 150 ? "*" + std::string(static_cast<size_t>(i % 23), "ab"[i % 2]) +
                              std::to_string(i) + ":"
                : i < 300 ? "*Prefix_" + number + ":"
                          : "*" + number + "_Suffix:";
            manyKeywords += keyword + " v" + std::to_string(round) + "\r\n";
            if (round == 1) manyOutline += keyword + " v1\n";
        }
    }
    // Keywords that take turns (a line of one between two of another), so
    // that some pairs meet where the tree keeps its recent keywords.
    std::string turns, turnsOutline;
    for (int i = 0; i < 300; ++i) {
        const std::string p = "*P" + std::to_string(i) + ":", q = "*Q" + std::to_string(i) + ":";
        turns += p + " 1\r\n" + q + " 2\r\n" + p + " 3\r\n";
        turnsOutline += p + " 3\n" + q + " 2\n";
    }
    // Keywords of one length that differ in one byte only, for every length
    // and every byte: each is a keyword of its own, however long.
    std::string oneByte, oneByteOutline;
    for (size_t length = 1; length <= 24; ++length) {
        const std::string base(length, 'k');
        for (size_t at = 0; at <= length; ++at) {
            std::string body = base;
            if (at < length) body[at] = 'z';
            const std::string line = "*" + body + ": " + std::to_string(at);
            oneByte += line + "\r\n";
            oneByteOutline += line + "\n";
        }
    }
    // Values naming a define, each after a longer one that starts alike.
    std::string prefixes = "#DEFINE D x\r\n*Feature: F\r\n{\r\n", prefixesOutline = "*Feature: F\n";
    for (int i = 0; i < 600; ++i) {
        const std::string n = std::to_string(i);
        prefixes += "*Option: D." + n + "z\r\n*Option: D." + n + "\r\n";
        prefixesOutline += "  *Option: x." + n + "z\n  *Option: x." + n + "\n";
    }
    prefixes += "}\r\n";
    const std::vector<TextCase> cases = {
        {"keywords that take turns", turns, turnsOutline},
        {"define values after longer ones alike", prefixes, prefixesOutline},
        {"defines in words and quotes",
         "#DEFINE RES StringRes\r\n*A: RES.1\r\n*B: \"RES.2\"\r\n*C: RES\r\n*D: \"RES\"\r\n"
         "*E: RESX.1\r\n*F: X.RES\r\n*G: RE\r\n*H: RES.\r\n*I: .RES\r\n*J: R.E.S\r\n",
         "*A: StringRes.1\n*B: StringRes.2\n*C: StringRes\n*D: StringRes\n*E: RESX.1\n"
         "*F: X.StringRes\n*G: RE\n*H: StringRes.\n*I: .StringRes\n*J: R.E.S\n"},
        {"an empty define name", "#DEFINE \"\" E\r\n*A: a..b\r\n*B: \"\"\r\n*C: ab\r\n",
         "*A: a.E.b\n*B: E\n*C: ab\n"},
        {"a define of a whole value without a dot",
         "#DEFINE Opt0 Zero\r\n*Feature: F\r\n{\r\n*Option: Opt0\r\n*Option: Opt01\r\n}\r\n",
         "*Feature: F\n  *Option: Zero\n  *Option: Opt01\n"},
        {"feature keywords merge by value, others take the last value",
         "*Feature: F\r\n{\r\n*Option: A\r\n*Name: x\r\n}\r\n*Feature: F\r\n{\r\n*Option: B\r\n"
         "*Option: A\r\n{\r\n*Size: 1\r\n}\r\n*Name: y\r\n}\r\n",
         "*Feature: F\n  *Option: A\n    *Size: 1\n  *Name: y\n  *Option: B\n"},
        {"layout keywords keep each name, a block is replaced whole",
         "*Tab: One\r\n{\r\n*A: 1\r\n}\r\n*Tab: Two\r\n*Tab: One\r\n{\r\n*B: 2\r\n}\r\n",
         "*Tab: One\n  *B: 2\n*Tab: Two\n"},
        {"short, long and colonless first tokens",
         "*: a\r\n*A: b\r\n*Ab: c\r\n*ABCDEFGHIJKLMNOPQ: d\r\n*ABCDEFGHIJKLMNOPQR: e\r\n*NoColon "
         "x\r\n"
         "*A: f\r\n*ABCDEFGHIJKLMNOPQR: g\r\n",
         "*: a\n*A: f\n*Ab: c\n*ABCDEFGHIJKLMNOPQ: d\n*ABCDEFGHIJKLMNOPQR: g\n"},
        // Each pair alike in every byte but one in the middle (with and without the colon:
        // 4, 5, 17 and 18 bytes), seen in turns.
        {"keywords alike but for one middle byte",
         "*ab: 1\r\n*xb: 2\r\n*ab: 3\r\n*abc: 1\r\n*xbc: 2\r\n*abc: 3\r\n"
         "*1234567a9012345: 1\r\n*1234567x9012345: 2\r\n*1234567a9012345: 3\r\n"
         "*1234567a90123456: 1\r\n*1234567x90123456: 2\r\n*1234567a90123456: 3\r\n",
         "*ab: 3\n*xb: 2\n*abc: 3\n*xbc: 2\n*1234567a9012345: 3\n*1234567x9012345: 2\n"
         "*1234567a90123456: 3\n*1234567x90123456: 2\n"},
        {"keywords evicted and seen again", manyKeywords, manyOutline},
        {"keywords alike but for one byte", oneByte, oneByteOutline},
        {"braces with blanks, and a brace after a word",
         "*Feature: F   \r\n  {  \r\n*Option: A {\r\n}\t\r\n  }\r\n",
         "*Feature: F\n  *Option: A {}\n"},
    };
    qztest::TempDir dir;
    dir.write("inc.dqdi", "*FromInclude: RES.9\r\n");
    for (const auto& c : cases) {
        for (const std::string& text : {c.text, c.text + "*INCLUDE: inc.dqdi\r\n"}) {
            const std::u16string path = Wide(dir.write("c.dqd", text));
            std::string outlines[2];
            for (bool bulk : {true, false}) {
                CDqdTree tree;
                tree.SetBulkLexing(bulk);
                tree.Load(path);
                outlines[bulk] = DqdOutline(tree);
            }
            EXPECT_EQ(outlines[true], outlines[false]) << c.name;
            if (text == c.text) EXPECT_EQ(outlines[true], c.outline) << c.name;
        }
    }
}

TEST(DqdTree, DefinesAreFoundByTheirWholeName) {
    // Several defines of alike names used in turn, replacements longer than
    // the values they stand in, and a second file with defines of its own:
    // each component takes the text of the define of exactly its name, of
    // the file being read.
    const std::string longText(100, 'L');
    struct DefineCase {
        const char* name;
        std::vector<std::string> files;
        std::string outline;
    };
    const std::vector<DefineCase> cases = {
        {"names alike, in turn",
         {"#DEFINE RES StringRes\r\n#DEFINE RE Re\r\n#DEFINE RESX " + longText +
          "\r\n*A: RES.1\r\n*B: RE.2\r\n*C: RES.RE.RESX\r\n*D: RESX.RES.RESX\r\n"
          "*E: REST.RE\r\n*F: R.RES\r\n*G: \"RE\"\r\n*H: RES.1\r\n"},
         "*A: StringRes.1\n*B: Re.2\n*C: StringRes.Re." + longText + "\n*D: " + longText +
             ".StringRes." + longText +
             "\n*E: REST.Re\n*F: R.StringRes\n*G: Re\n*H: StringRes.1\n"},
        {"a second file's defines",
         {"#DEFINE V 7\r\n*A: V.1\r\n", "#DEFINE VV 8\r\n*B: V.1\r\n*C: VV.V\r\n*D: \"V\"\r\n"},
         "*A: 7.1\n*B: V.1\n*C: 8.V\n*D: V\n"},
        {"a define made after values that name it",
         {"#DEFINE A x\r\n*P: B.1\r\n*Q: A.1\r\n*P2: B\r\n#DEFINE B y\r\n*R: B.1\r\n"
          "*S: A.1\r\n*R2: B\r\n"},
         "*P: B.1\n*Q: x.1\n*P2: B\n*R: y.1\n*S: x.1\n*R2: y\n"},
    };
    qztest::TempDir dir;
    for (const auto& c : cases) {
        for (bool bulk : {true, false}) {
            CDqdTree tree;
            tree.SetBulkLexing(bulk);
            for (size_t i = 0; i < c.files.size(); ++i)
                tree.Load(Wide(dir.write("f" + std::to_string(i) + ".dqd", c.files[i])));
            EXPECT_EQ(DqdOutline(tree), c.outline) << c.name << (bulk ? ", bulk" : "");
        }
    }
}

TEST(DqdTree, ReadLineSplitsTokens) {
    qztest::TempDir dir;
    auto path = dir.write("t.dqd", "#DEFINE  Name \"long text\" extra\r\n");
    CDqdTree tree;
    ASSERT_TRUE(tree.OpenSource(Wide(path)));
    ASSERT_TRUE(tree.ReadLine());
    EXPECT_EQ(tree.Tokens()[0], "#DEFINE");
    EXPECT_EQ(tree.Tokens()[1], "Name");
    EXPECT_EQ(tree.Tokens()[2], "long text");
    EXPECT_EQ(tree.TokenIndex(), 3);
    // The CR ended the line; the LF makes an empty one.
    ASSERT_TRUE(tree.ReadLine());
    EXPECT_EQ(tree.Tokens()[0], "");
    EXPECT_EQ(tree.TokenIndex(), 0);
    EXPECT_FALSE(tree.ReadLine());
}

}  // namespace

// A description of `features` features of ten options each: a few hundred
// bytes of tree per feature, so the sizes below fill one page of the tree's
// memory, several, and more than the 31 pages of the blocks kept for reuse.
std::string Generated(int features, const std::string& tag, size_t longValue = 0) {
    std::string text = "*% " + tag + "\r\n";
    // A value larger than a page gets pages of its own.
    if (longValue > 0) text += "*Long: \"" + std::string(longValue, 'v') + "\"\r\n";
    for (int f = 0; f < features; ++f) {
        text += "*Feature: " + tag + std::to_string(f) + "\r\n{\r\n    *DefaultOption: O0\r\n";
        for (int o = 0; o < 10; ++o)
            text += "    *Option: O" + std::to_string(o) + "\r\n    {\r\n        *Name: \"" + tag +
                    " " + std::to_string(f * 10 + o) + "\"\r\n    }\r\n";
        text += "}\r\n";
    }
    return text;
}

TEST(DqdTree, TreesReadOneAfterAnotherMatchTreesReadFirst) {
    // Each tree's memory is kept for the next tree of the process when it is
    // freed: a tree read into memory another tree used (and left its entries
    // in) must come out as one read into fresh memory.
    struct Size {
        const char* tag;
        int features;
        size_t longValue;
    };
    const std::vector<Size> sizes = {
        {"One", 1, 0}, {"Few", 40, 0}, {"Some", 300, 0}, {"Many", 3000, 0}, {"Long", 1, 150000}};
    qztest::TempDir dir;
    std::vector<std::u16string> paths;
    std::vector<std::string> fresh;
    for (const Size& size : sizes) {
        paths.push_back(Wide(dir.write(std::string(size.tag) + ".dqd",
                                       Generated(size.features, size.tag, size.longValue))));
        Qzpf::DqdArena::ReleaseSpareBlocks();
        fresh.push_back(DqdOutline(CDqdTree(paths.back())));
        ASSERT_NE(fresh.back().find(std::string(size.tag) + "0"), std::string::npos);
    }
    // Orders: growing, shrinking, alternating; the trees freed one by one,
    // or kept alive together (no two may share memory).
    const std::vector<std::vector<size_t>> orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {3, 0, 3, 1, 2, 0}, {2, 2, 1, 1}, {4, 2, 4, 3, 4}};
    for (const auto& order : orders) {
        for (bool keep : {false, true}) {
            std::vector<std::unique_ptr<CDqdTree>> kept;
            for (size_t i : order) {
                auto tree = std::make_unique<CDqdTree>(paths[i]);
                EXPECT_EQ(DqdOutline(*tree), fresh[i]) << sizes[i].tag << " keep " << keep;
                if (keep) kept.push_back(std::move(tree));
            }
            for (size_t i = 0; i < kept.size(); ++i)
                EXPECT_EQ(DqdOutline(*kept[i]), fresh[order[i]]) << sizes[order[i]].tag;
        }
    }
}

// The outline of Generated (features, tag), written out on its own.
std::string GeneratedOutline(int features, const std::string& tag) {
    std::string out;
    for (int f = 0; f < features; ++f) {
        out += "*Feature: " + tag + std::to_string(f) + "\n  *DefaultOption: O0\n";
        for (int o = 0; o < 10; ++o)
            out += "  *Option: O" + std::to_string(o) + "\n    *Name: " + tag + " " +
                   std::to_string(f * 10 + o) + "\n";
    }
    return out;
}

TEST(DqdTree, PresizedTreesMatchTreesGrownStepByStep) {
    // A source of more than 2 MiB makes its tree start in large entry blocks
    // (in a process that keeps no freed blocks) and its text table at the
    // size the source promises: every text must come out as it does from a
    // tree that grows as entries come, well formed or not, from a file or
    // from memory.
    using namespace std::string_literals;
    const std::string body = Generated(3400, "Big");
    ASSERT_GT(body.size(), size_t{2} << 20);
    auto lineEnds = [](const std::string& text, const std::string& end) {
        std::string out;
        for (size_t at = 0, next; at < text.size(); at = next + 2) {
            next = std::min(text.find("\r\n", at), text.size());
            out.append(text, at, next - at);
            if (next < text.size()) out += end;
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* failure;  // a part of the expected failure, "" for none
        bool fromMemory;      // also read from memory
    };
    const std::vector<Case> cases = {
        {"plain", body, "", true},
        {"defines", "#DEFINE RES StringRes\r\n" + body + "*Id: RES.7\r\n", "", false},
        {"last line cut short", body + "*Last: \"unterminated", "", true},
        {"NUL bytes", body + "*N\0ul: a\0b\r\n*After: \"q\0\"\r\n"s, "", false},
        {"huge line", body + "*Huge: " + std::string(300000, 'x') + "\r\n", "", false},
        {"lone CR line ends", lineEnds(body, "\r"), "", false},
        {"LF line ends", lineEnds(body, "\n"), "", false},
        {"too many close braces", body + "}\r\n*After: 1\r\n", "too many close braces", false},
        {"block left open", body + "*Open: x\r\n{\r\n    *In: y\r\n", "lack of close brace", true},
        {"huge line at the start", "*Huge: " + std::string(2200000, 'y') + "\r\n*Next: 1\r\n", "",
         false},
    };
    qztest::TempDir dir;
    for (const Case& c : cases) {
        const auto path = Wide(dir.write("big.dqd", c.text));
        // `fresh`: no memory freed by earlier trees is kept, as in a new
        // process (only then do the entries start in large blocks).
        auto run = [&](bool presize, bool inMemory, bool fresh) {
            if (fresh) Qzpf::DqdArena::ReleaseSpareBlocks();
            CDqdTree tree;
            tree.SetPresizing(presize);
            const std::string failure = FailureOf([&] {
                if (inMemory)
                    tree.LoadText({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()},
                                  path);
                else
                    tree.Load(path);
            });
            return failure + "|" + DqdOutline(tree);
        };
        const std::string grown = run(false, false, true);
        EXPECT_EQ(run(true, false, true), grown) << c.name;
        EXPECT_EQ(run(true, false, false), grown) << c.name;
        if (c.fromMemory) EXPECT_EQ(run(true, true, true), grown) << c.name;
        EXPECT_NE(grown.find(c.failure), std::string::npos) << c.name;
        if (std::string_view(c.failure).empty())
            EXPECT_EQ(grown.substr(0, grown.find('|')), "") << c.name;
    }
    // The well-formed body holds every entry written.
    CDqdTree tree(Wide(dir.write("plain.dqd", body)));
    EXPECT_EQ(DqdOutline(tree), GeneratedOutline(3400, "Big"));
}

// A source read at a steady pace: what is left of it.
class PacedReading final : public Qzpf::DqdArena::Reading {
  public:
    uint64_t BytesLeft() const override { return left; }
    uint64_t left = 0;
};

TEST(DqdArena, LargePagesOnlyWhereWhatIsLeftFillsHalfABlock) {
    // An arena expecting sources of `sourcesKiB`, read one after the other,
    // takes `perSourceByte` bytes for each byte read: a block of 32 pages
    // comes in large pages (in memory whole from its first use) while what
    // is left to read, at that rate, fills at least half of one; the rest in
    // small pages. Blocks of 32 pages start with the first source of
    // kLargeBlockSourceBytes or more. Without a reading, at the start, or
    // with a reading that claims more than the arena was told of, every such
    // block is in large pages.
    struct Case {
        const char* name;
        std::vector<uint64_t> sourcesKiB;
        double perSourceByte;
        bool reading;
        bool claimsMore;  // the reading reports twice the source left, always
        size_t largeBlocks;
    };
    const std::vector<Case> cases = {
        {"last block a quarter full", {4608}, 1.0, true, false, 2},
        {"last block three quarters full", {5632}, 1.0, true, false, 3},
        {"half the rate", {4608}, 0.5, true, false, 1},
        {"twice the rate", {4352}, 2.0, true, false, 4},
        {"twice the rate, last block nearly full", {4864}, 2.0, true, false, 5},
        {"a smaller source first", {1536, 3072}, 1.0, true, false, 2},
        {"no reading", {4608}, 1.0, false, false, 3},
        {"no reading, half the rate", {4608}, 0.5, false, false, 2},
        {"a reading that claims more", {4608}, 1.0, true, true, 3},
    };
    constexpr size_t kPiece = 4000;
    for (const Case& c : cases) {
        Qzpf::DqdArena::ReleaseSpareBlocks();
        Qzpf::DqdArena arena;
        PacedReading reading;
        std::vector<Qzpf::DqdArena::Ref> refs;
        for (const uint64_t kib : c.sourcesKiB) {
            const uint64_t source = kib << 10;
            reading.left = c.claimsMore ? 2 * source : source;
            arena.Expect(source, c.reading ? &reading : nullptr);
            const auto pieces =
                static_cast<size_t>(static_cast<double>(source) * c.perSourceByte / kPiece);
            for (size_t i = 0; i < pieces; ++i) {
                Qzpf::DqdArena::Ref ref = 0;
                auto* piece = static_cast<unsigned char*>(arena.Allocate(kPiece, 8, &ref));
                std::fill(piece, piece + kPiece, static_cast<unsigned char>(refs.size() * 7 + 1));
                refs.push_back(ref);
                const auto read =
                    static_cast<uint64_t>(static_cast<double>((i + 1) * kPiece) / c.perSourceByte);
                if (!c.claimsMore) reading.left = source - std::min(source, read);
            }
        }
        EXPECT_EQ(arena.LargePageBlocks(), c.largeBlocks) << c.name;
        // Every piece kept what was written into it, in either kind of block.
        for (size_t i = 0; i < refs.size(); ++i) {
            const auto* piece = static_cast<const unsigned char*>(arena.Resolve(refs[i]));
            ASSERT_EQ(piece[0], static_cast<unsigned char>(i * 7 + 1)) << c.name << " " << i;
            ASSERT_EQ(piece[kPiece - 1], static_cast<unsigned char>(i * 7 + 1))
                << c.name << " " << i;
        }
    }
}

TEST(DqdArena, AMidSizedSourceStartsALargeBlockAtOnce) {
    // An arena holding a root, then told of a source of `sourceKiB` (and
    // later of a second, included one): from an eighth of a large-page block
    // on, the next object starts a large-page block, whatever room the small
    // pages taken before still have; a second source does not start another.
    // Below that, the small page being filled goes on.
    struct Case {
        const char* name;
        uint64_t sourceKiB;
        size_t smallPieces;  // of 20,000 bytes taken before the source
        bool included;       // a second source of the same size after one piece
        size_t largeBlocks;
        size_t pages;  // pages in use after one more piece
    };
    constexpr uint64_t kThresholdKiB = Qzpf::DqdArena::kLargeBlockSourceBytes >> 10;
    const std::vector<Case> cases = {
        {"just under the threshold", kThresholdKiB - 1, 0, false, 0, 1},
        {"at the threshold", kThresholdKiB, 0, false, 1, 2},
        {"a larger source", 4 * kThresholdKiB, 0, false, 1, 2},
        {"after a small block's page", kThresholdKiB, 4, false, 1, 3},
        {"an included source", kThresholdKiB, 0, true, 1, 2},
    };
    constexpr size_t kPiece = 20000;
    for (const Case& c : cases) {
        Qzpf::DqdArena::ReleaseSpareBlocks();
        Qzpf::DqdArena arena;
        std::vector<std::pair<Qzpf::DqdArena::Ref, unsigned char>> written;
        auto piece = [&](size_t bytes) {
            Qzpf::DqdArena::Ref ref = 0;
            auto* at = static_cast<unsigned char*>(arena.Allocate(bytes, 8, &ref));
            const auto mark = static_cast<unsigned char>(written.size() * 5 + 3);
            std::fill(at, at + bytes, mark);
            written.emplace_back(ref, mark);
        };
        piece(64);  // the root
        for (size_t i = 0; i < c.smallPieces; ++i) piece(kPiece);
        arena.Expect(c.sourceKiB << 10);
        piece(64);
        if (c.included) {
            arena.Expect(c.sourceKiB << 10);
            piece(64);
        }
        EXPECT_EQ(arena.LargePageBlocks(), c.largeBlocks) << c.name;
        EXPECT_EQ(arena.PageBytes(), c.pages * Qzpf::DqdArena::kPageBytes) << c.name;
        for (const auto& [ref, mark] : written)
            EXPECT_EQ(*static_cast<const unsigned char*>(arena.Resolve(ref)), mark) << c.name;
    }
}

TEST(DqdArena, ALargeBlockFreedIsTheNextArenasLargeBlock) {
    // A program that reads one large description after another: the block
    // of large pages one tree frees is the next tree's (not a fresh one the
    // system clears again), one at a time; two trees alive at once each
    // have their own; ReleaseSpareBlocks gives it back.
    constexpr uintptr_t kBlock = uintptr_t{2} << 20;
    // An arena of a large source: the block its entries went to, their bytes checked.
    auto blockOf = [](Qzpf::DqdArena& arena, unsigned char mark) {
        Qzpf::DqdArena::Ref root = 0, entry = 0;
        arena.Allocate(64, 8, &root);
        arena.Expect(Qzpf::DqdArena::kLargeBlockSourceBytes);
        auto* at = static_cast<unsigned char*>(arena.Allocate(20000, 8, &entry));
        std::fill(at, at + 20000, mark);
        EXPECT_EQ(arena.LargePageBlocks(), 1u);
        EXPECT_EQ(*static_cast<const unsigned char*>(arena.Resolve(entry)), mark);
        return reinterpret_cast<uintptr_t>(at) & ~(kBlock - 1);
    };
    Qzpf::DqdArena::ReleaseSpareBlocks();
    uintptr_t first = 0;
    {
        Qzpf::DqdArena arena;
        first = blockOf(arena, 7);
    }
    {
        Qzpf::DqdArena again;
        EXPECT_EQ(blockOf(again, 9), first);
        Qzpf::DqdArena meanwhile;
        EXPECT_NE(blockOf(meanwhile, 11), first);
    }
    Qzpf::DqdArena::ReleaseSpareBlocks();
    Qzpf::DqdArena after;
    blockOf(after, 13);
}

TEST(DqdTree, LargeEntryBlocksFollowWhatIsLeftOfTheSource) {
    // A tree read from a large source in a new process: its first entry
    // block is in large pages; each later one only when the rest of the
    // source would fill at least half of it (a large page is in memory
    // whole). The generated sources make entries at an even pace, so the
    // tree's pages tell where that held.
    constexpr size_t kBlock = size_t{2} << 20;
    qztest::TempDir dir;
    for (int features : {3400, 5000, 7000}) {
        const auto path = Wide(dir.write("big.dqd", Generated(features, "Big")));
        Qzpf::DqdArena::ReleaseSpareBlocks();
        CDqdTree tree(path);
        const size_t large = tree.Memory().LargePageBlocks();
        const size_t used = tree.Memory().PageBytes();
        ASSERT_GE(large, 1u) << features;
        // No large block was taken for less than about half of it...
        EXPECT_GE(used + kBlock / 8, (large - 1) * kBlock + kBlock / 2) << features;
        // ...nor small pages for more than about half a block.
        EXPECT_LE(used, large * kBlock + kBlock / 2 + kBlock / 8) << features;
    }
}

TEST(DqdTextPool, RepeatedTextsKeepTheirFirstReference) {
    // Texts that are prefixes of one another and texts of one length, seen
    // again and again in turns (as a description's values are): each
    // comes back under the reference it got first, whichever recent texts
    // it meets on the way.
    Qzpf::DqdArena arena;
    Qzpf::DqdTextPool pool(arena);
    std::vector<std::string> texts;
    for (int n = 0; n < 1000; ++n) texts.push_back("v" + std::to_string(n));
    for (size_t n = 1; n <= 30; ++n) texts.push_back(std::string(n, 'p'));
    std::vector<Qzpf::DqdTextPool::Ref> refs;
    for (const std::string& text : texts) refs.push_back(pool.Intern(text));
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
            // Forwards, backwards and by a stride, so that neighbours differ.
            const size_t at = round == 0   ? i
                              : round == 1 ? texts.size() - 1 - i
                                           : (i * 37) % texts.size();
            ASSERT_EQ(pool.Intern(texts[at]), refs[at]) << texts[at];
            ASSERT_EQ(Qzpf::DqdTextPool::View(arena, refs[at]), texts[at]);
        }
    }
    EXPECT_EQ(pool.Count(), texts.size());
}

TEST(DqdTextPool, ReservedRoomKeepsEveryText) {
    // Texts interned before and after a reservation, into tables made ready
    // for fewer, as many or more texts than come: each is found again by its
    // bytes, under the reference it got first, and reads back as it was.
    struct Case {
        size_t before;    // texts interned before the reservation
        size_t reserved;  // the room asked for
        size_t after;     // texts interned after it
    };
    const std::vector<Case> cases = {
        {0, 0, 5000},       {0, 100, 5000},  {0, 20000, 5000},  {3000, 1000, 3000},
        {3000, 8000, 3000}, {900, 900, 900}, {1, 1u << 24, 10},
    };
    for (const Case& c : cases) {
        Qzpf::DqdArena arena;
        Qzpf::DqdTextPool pool(arena);
        std::vector<std::string> texts;
        std::vector<Qzpf::DqdTextPool::Ref> refs;
        auto add = [&](size_t count) {
            for (size_t i = 0; i < count; ++i) {
                texts.push_back("text " + std::to_string(texts.size()) +
                                std::string(texts.size() % 40, 'x'));
                refs.push_back(pool.Intern(texts.back()));
            }
        };
        add(c.before);
        pool.Reserve(c.reserved);
        add(c.after);
        const std::string tag = std::to_string(c.before) + "/" + std::to_string(c.reserved);
        ASSERT_EQ(pool.Count(), texts.size()) << tag;
        for (size_t i = 0; i < texts.size(); ++i) {
            ASSERT_NE(refs[i], 0u) << tag;
            ASSERT_EQ(pool.Find(texts[i]), refs[i]) << tag << " " << texts[i];
            ASSERT_EQ(pool.Intern(texts[i]), refs[i]) << tag << " " << texts[i];
            ASSERT_EQ(Qzpf::DqdTextPool::View(arena, refs[i]), texts[i]) << tag;
        }
        EXPECT_EQ(pool.Find("never interned"), 0u) << tag;
        EXPECT_EQ(pool.Count(), texts.size()) << tag;
    }
}

// A tree that counts the image tests made on their own open of the file.
class ImageTestCountingTree : public CDqdTree {
  public:
    bool IsBinaryImageFile(const std::u16string& path) override {
        ++imageTests;
        return CDqdTree::IsBinaryImageFile(path);
    }
    int imageTests = 0;
};

// The outline Load makes of a file (or its failure message), against the
// same file read the long way: the image test on its own, then the text
// parsed from a fresh open, or its bytes parsed from memory. A text within
// the size limit is told from an image by the open that reads it.
TEST(DqdTree, LoadReadsEachFileOnceWithTheResultsOfTheLongWay) {
    qztest::TempDir dir;
    std::vector<std::u16string> opened;
    ImageLoaderScope scope([&](std::u16string_view path, std::string&) {
        opened.emplace_back(path);
        return std::make_unique<FakeImage>(SmallImage());
    });
    std::string large;
    for (int i = 0; large.size() < 3 * Qzpf::DqdLexer::kChunkSize; ++i)
        large += "*Feature: F" + std::to_string(i) + "\r\n{\r\n    *Option: \"O " +
                 std::to_string(i) + "\"\r\n}\r\n";
    auto padded = [](std::string text, size_t size) {
        text.resize(size, ' ');
        return text;
    };
    const struct {
        const char* name;
        std::string bytes;
        uint64_t limit;
        bool oneOpen = true;
    } cases[] = {
        {"plain text", "*A: 1\r\n{\r\n*B: 2\r\n}\r\n", CDqdTree::kMaxDescriptionBytes},
        {"empty", "", CDqdTree::kMaxDescriptionBytes},
        {"two zero bytes in 44 bytes: text", padded(std::string(2, '\0') + "*S: 1\r\n", 44),
         CDqdTree::kMaxDescriptionBytes},
        {"two zero bytes in 45 bytes: image", padded(std::string(2, '\0'), 45),
         CDqdTree::kMaxDescriptionBytes, false},
        {"one zero byte, then text", padded(std::string(1, '\0') + "*T: 1\r\n", 80),
         CDqdTree::kMaxDescriptionBytes},
        {"byte-order mark", "\xEF\xBB\xBF*M: 1\r\n", CDqdTree::kMaxDescriptionBytes},
        {"UTF-16", std::string("*\0A\0:\0 \0", 8), CDqdTree::kMaxDescriptionBytes},
        {"lack of close brace", "*A: 1\r\n{\r\n", CDqdTree::kMaxDescriptionBytes},
        {"exactly the size limit", "*L: 1\r\n", 7},
        {"over the size limit", "*L: 12\r\n", 7, false},
        {"image over the size limit", padded(std::string(2, '\0'), 64), 50, false},
        {"several chunks", large, CDqdTree::kMaxDescriptionBytes},
        {"one chunk exactly", padded(large.substr(0, 1000), Qzpf::DqdLexer::kChunkSize),
         CDqdTree::kMaxDescriptionBytes},
        {"one chunk and a byte", padded(large.substr(0, 1000), Qzpf::DqdLexer::kChunkSize + 1),
         CDqdTree::kMaxDescriptionBytes},
    };
    auto result = [](CDqdTree& tree, auto&& load) {
        const std::string failure = FailureOf(load);
        return failure.empty() ? DqdOutline(tree) : "failed: " + failure;
    };
    for (const auto& c : cases) {
        const std::u16string path = Wide(dir.write("case.dqd", c.bytes));
        opened.clear();
        ImageTestCountingTree loaded;
        loaded.SetSizeLimit(c.limit);
        const std::string got = result(loaded, [&] { loaded.Load(path); });
        const std::vector<std::u16string> openedByLoad = opened;

        opened.clear();
        CDqdTree longWay;
        longWay.SetSizeLimit(c.limit);
        const std::string expected = result(longWay, [&] {
            if (longWay.IsBinaryImageFile(path))
                longWay.LoadFromImage(FakeImage(SmallImage()), 0);
            else
                longWay.Parse(path);
        });
        EXPECT_EQ(got, expected) << c.name;
        EXPECT_EQ(loaded.imageTests, c.oneOpen ? 0 : 1) << c.name;
        EXPECT_EQ(openedByLoad.size(), longWay.IsBinaryImageFile(path) ? 1u : 0u) << c.name;
        if (c.limit == CDqdTree::kMaxDescriptionBytes && !longWay.IsBinaryImageFile(path) &&
            expected.rfind("failed: ", 0) != 0) {
            CDqdTree fromMemory;
            fromMemory.LoadText({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()},
                                path);
            EXPECT_EQ(got, DqdOutline(fromMemory)) << c.name;
        }
    }
}
