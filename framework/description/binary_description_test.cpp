/*
 * Pins the binary description image to exact bytes and checks the rules that loading enforces.
 * Small writers lay out images field by field, and the tests compare them with what BuildFromTree,
 * SaveToFile and SaveCache produce, or feed them to LoadFromBytes and LoadFromFile. Going the
 * other way, trees are built into images, read back through the parser's loader and rebuilt. The
 * failure cases start from a sound image, change it, and expect both a particular reason and the
 * empty image afterwards. The parser's image loader is shared state, so the test that replaces it
 * also puts it back.
 */
#include "framework/description/binary_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_outline.h"
#include "framework/description/dqd_tree.h"
#include "framework/description/parse_node.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, the order the format uses: 44 becomes 2C 00.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
// Low byte first as well, so 0x12345678 is appended as 78 56 34 12.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// Appends the 12 bytes of one record in the field order of DqdRecord: four 16-bit fields, then the
// 32-bit child index. No padding comes between them, so record i of a table starts 12 * i bytes
// into it.
void PutRecord(Bytes& b, uint16_t kw, uint16_t val, uint16_t kwHash, uint16_t valHash,
               uint32_t child) {
    Put16(b, kw);
    Put16(b, val);
    Put16(b, kwHash);
    Put16(b, valHash);
    Put32(b, child);
}
// Overwrites four bytes in place and does not grow the vector, so at + 4 must not pass its end.
// The value is copied in the host's byte order, which agrees with Put32 on a little-endian
// machine.
void Set32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void Set16(Bytes& b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}

// The image of one feature A whose block holds the option B, written out
// field by field from the format.
Bytes FeatureAOptionBImage() {
    // The sizes add up as 44 for the header, 5 * 12 = 60 for the records, 5 * 4 = 20 for the
    // string offsets and 23 for the pool, 147 in total. The tables therefore start at 44, 104 and
    // 124.
    Bytes b;
    Put32(b, 0);
    b.insert(b.end(), {'B', 'D', 'Q', 'D'});
    Put32(b, 0);    // signature
    Put16(b, 1);    // version
    Put16(b, 44);   // header size
    Put32(b, 147);  // total size
    Put32(b, 5);    // records
    Put32(b, 5);    // strings
    Put32(b, 23);   // pool size
    Put32(b, 44);   // record table
    Put32(b, 104);  // string offset table
    Put32(b, 124);  // pool
    // Record 0 belongs to no run: its child field repeats the record count, 5. The top level
    // follows as records 1 and 2, and record 1 points to record 3, where the block of feature A
    // starts.
    PutRecord(b, 0, 0, 0, 0, 5);
    PutRecord(b, 1, 3, 3160, 65, 3);
    PutRecord(b, 0, 0, 0, 0, 0);
    PutRecord(b, 2, 4, 34261, 66, 0);
    PutRecord(b, 0, 0, 0, 0, 0);
    // Slot 0 holds the string count instead of an offset, because index 0 stands for the empty
    // text. The others are pool offsets: "*Feature:" takes 10 bytes with its NUL, so "*Option:"
    // starts at 10, "A" at 19 and "B" at 21.
    for (uint32_t off : {5u, 0u, 10u, 19u, 21u}) Put32(b, off);
    const char pool[] = "*Feature:\0*Option:\0A\0B";
    // sizeof counts the NUL that ends the literal, which is also the NUL that must end the pool:
    // 22 written characters plus 1 make the 23 bytes given in the header.
    b.insert(b.end(), pool, pool + sizeof(pool));
    return b;
}

// Each test runs on a fresh machine; files go to the driver folder of its
// C: drive, so every path passes through the layer's path mapping.
class BinaryDescriptionFiles : public qztest::MachineTest {
  protected:
    // The folder has to exist before a test saves into it, since SaveToFile is expected to fail
    // when the folder is missing.
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(native(u"C:\\Drivers\\QZ"));
    }
    static std::u16string Path(std::u16string_view name) {
        return u"C:\\Drivers\\QZ\\" + std::u16string(name);
    }
    // Returns the Windows path, so the result can go straight to the image's load and save calls;
    // the parser needs it passed through NativeOf first.
    std::u16string Put(std::u16string_view name, const std::string& bytes) {
        writeFile(Path(name), bytes);
        return Path(name);
    }
    // The parser is handed native paths: its file reading may not map
    // Windows paths yet, and native paths work either way.
    std::u16string NativeOf(std::u16string_view winPath) const {
        return qz::ToUtf16(native(winPath).string());
    }
    // Each call writes the same model.dqd, so a second call within one test replaces the text of
    // the first.
    std::unique_ptr<CDqdTree> ParseText(const std::string& text) {
        return std::make_unique<CDqdTree>(NativeOf(Put(u"model.dqd", text)));
    }
    Bytes ReadBytes(std::u16string_view winPath) {
        const std::string bytes = readFile(winPath);
        return Bytes(bytes.begin(), bytes.end());
    }
};

// std::span has no equality operator, so the bytes are copied into a vector that the EXPECT macros
// can compare and print.
Bytes ToVector(std::span<const uint8_t> s) {
    return Bytes(s.begin(), s.end());
}

// The empty image is a bare 44-byte header in which two fields are set: the signature at offset 8
// and the total size at offset 16. Magic, version and table offsets stay zero, unlike in an image
// built from an empty tree.
void ExpectEmptyImage(const BinaryDescription& image) {
    EXPECT_EQ(image.RecordCount(), 0u);
    EXPECT_EQ(image.StringCount(), 0u);
    EXPECT_EQ(image.Signature(), 0xFFFFFFFFu);
    EXPECT_EQ(image.TotalSize(), 44u);
    Bytes expected(44, 0);
    Set32(expected, 8, 0xFFFFFFFFu);
    Set32(expected, 16, 44);
    EXPECT_EQ(ToVector(image.Bytes()), expected);
}

// The hash is stored in every record and checked on load, so these values are part of the file
// format. "Ab" gives 65 * 137 + 98 = 9003.
TEST(BinaryDescriptionHash, SignedBytesAndWrapAround) {
    EXPECT_EQ(BinaryDescription::Hash(""), 0);
    EXPECT_EQ(BinaryDescription::Hash("A"), 65);
    EXPECT_EQ(BinaryDescription::Hash("Ab"), 9003);
    EXPECT_EQ(BinaryDescription::Hash("*Feature:"), 3160);
    EXPECT_EQ(BinaryDescription::Hash("*Option:"), 34261);
    // 0xE9 counts as -23.
    EXPECT_EQ(BinaryDescription::Hash("A\xE9"), static_cast<WORD>(65 * 137 - 23));
    // A negative sum wraps into 16 bits: -23 becomes 65513. Reading the byte as unsigned would
    // give 233 instead.
    EXPECT_EQ(BinaryDescription::Hash("\xE9"), static_cast<WORD>(-23));
}

TEST(BinaryDescriptionHash, EveryLengthMatchesTheByteByByteDefinition) {
    // The fixed seed yields the same texts on every run, so a failing length can be reproduced.
    std::mt19937 random(7);
    for (size_t length = 0; length < 40; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string text(length, '\0');
            for (char& c : text) c = static_cast<char>(random());
            // The reference keeps 16 bits after each byte. Dropping the high bits early does not
            // change the result, because multiplication and addition modulo 65536 depend on the
            // low 16 bits alone.
            WORD expected = 0;
            for (char c : text)
                expected = static_cast<WORD>(expected * 137 + static_cast<signed char>(c));
            ASSERT_EQ(BinaryDescription::Hash(text), expected) << length;
        }
    }
}

TEST_F(BinaryDescriptionFiles, WorkedExampleIsByteExact) {
    auto tree = ParseText("*Feature: A\n{\n  *Option: B\n}\n");
    BinaryDescription image;
    ASSERT_TRUE(image.BuildFromTree(*tree)) << image.LastError();
    // Compares the whole image, so a change in text order, record order, hashes or table placement
    // shows up here.
    EXPECT_EQ(ToVector(image.Bytes()), FeatureAOptionBImage());
    EXPECT_EQ(image.Keyword(1), "*Feature:");
    EXPECT_EQ(image.Value(3), "B");
}

TEST(BinaryDescriptionBuild, EmptyTreeGivesTwoRecordsAndNoPool) {
    CDqdTree tree;
    BinaryDescription image;
    ASSERT_TRUE(image.BuildFromTree(tree));
    Bytes expected;
    Put32(expected, 0);
    expected.insert(expected.end(), {'B', 'D', 'Q', 'D'});
    Put32(expected, 0);
    Put16(expected, 1);
    Put16(expected, 44);
    // In order: total size 72, 2 records, 1 string, pool size 0, and the tables at 44, 68 and 72.
    // The total is 44 + 2 * 12 + 4, and the pool offset equals the file's end because there are no
    // texts.
    for (uint32_t v : {72u, 2u, 1u, 0u, 44u, 68u, 72u}) Put32(expected, v);
    PutRecord(expected, 0, 0, 0, 0, 2);
    PutRecord(expected, 0, 0, 0, 0, 0);
    // The string table still has slot 0, which holds the count 1 for the empty text.
    Put32(expected, 1);
    EXPECT_EQ(ToVector(image.Bytes()), expected);

    // It also loads back as an image with an empty top level.
    BinaryDescription loaded;
    // With a pool of size 0 there is no last byte to be NUL, so the loader has to accept an empty
    // pool without that rule.
    EXPECT_TRUE(loaded.LoadFromBytes(expected)) << loaded.LastError();
    EXPECT_EQ(loaded.RecordCount(), 2u);
}

TEST_F(BinaryDescriptionFiles, BreadthFirstRunsAndEmptyBlocks) {
    auto tree = ParseText(
        "*Feature: F\n{\n *Option: X\n {\n  *Name: x\n }\n *Option: Y\n}\n"
        "*Tab: T\n{\n}\n*Top: t\n");
    BinaryDescription image;
    ASSERT_TRUE(image.BuildFromTree(*tree));
    // Top run 1-4 (F, T, Top, end), F's run 5-7 (X, Y, end), T's empty run 8,
    // X's run 9-10.
    ASSERT_EQ(image.RecordCount(), 11u);
    EXPECT_EQ(image.FirstChild(1), 5u);
    // An empty block differs from no block: T points to a run that consists of its terminator
    // alone, while Top below has child 0. Folding the two together would lose the braces on the
    // way back to a tree.
    EXPECT_EQ(image.FirstChild(2), 8u);
    EXPECT_EQ(image.FirstChild(3), 0u);
    EXPECT_EQ(image.FirstChild(5), 9u);
    EXPECT_TRUE(image.Record(8).IsTerminator());
    EXPECT_EQ(image.Keyword(9), "*Name:");
    // Record 0 has no children of its own; its child field carries the record count.
    EXPECT_EQ(image.Record(0).firstChild, 11u);
}

TEST_F(BinaryDescriptionFiles, RoundTripThroughImageKeepsTheOutline) {
    const std::string text =
        "*ModelID: 0x1230\n"
        "*Feature: PaperSize\n{\n  *Option: A4\n  {\n    *Width: \"210\"\n  }\n"
        "  *Option: Letter\n  *DefaultOption: A4\n}\n"
        "*Feature: Duplex\n{\n  *Option: Off\n  *Option: On\n}\n"
        "*Tab: Empty\n{\n}\n"
        "*Text: \"h\xC3\xA9llo world\"\n"
        "*Constraint: LIST(A,B)\n*Constraint: LIST(C,D)\n";
    auto tree = ParseText(text);
    BinaryDescription image;
    ASSERT_TRUE(image.BuildFromTree(*tree));

    // Tree -> image file -> tree, through the parser's own image loading.
    const DqdImageLoader previous = GetDqdImageLoader();
    // Changes the loader for all later parsing, so the previous one is fetched beforehand.
    RegisterBinaryDescriptionLoader();
    // Restores the loader in a destructor because a failing ASSERT returns from the test early,
    // and later tests would otherwise run with the replaced loader.
    struct Restore {
        DqdImageLoader loader;
        ~Restore() { SetDqdImageLoader(std::move(loader)); }
    } restore{previous};
    const std::u16string path = Path(u"model.dqdb");
    ASSERT_TRUE(image.SaveToFile(path.c_str()));
    CDqdTree reloaded(NativeOf(path));
    EXPECT_EQ(DqdOutline(reloaded), DqdOutline(*tree));

    // A damaged image among the description files fails with the reason.
    Bytes damaged(image.Bytes().begin(), image.Bytes().end());
    // One extra byte leaves the header and tables consistent with each other, so the comparison
    // with the file size is what fails.
    damaged.push_back(0);
    const std::u16string bad = Put(u"bad.dqdb", std::string(damaged.begin(), damaged.end()));
    try {
        CDqdTree broken(NativeOf(bad));
        ADD_FAILURE() << "a damaged image loaded";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  native(bad).string() +
                      " is not a valid description image: total size differs from the file size");
    }

    // Building again from the reloaded tree gives the same bytes.
    BinaryDescription again;
    ASSERT_TRUE(again.BuildFromTree(reloaded));
    // Equal bytes mean the image depends on the content of the tree and not on whether it came
    // from text or from an image. Both builds write signature 0, so the headers match as well.
    EXPECT_EQ(ToVector(again.Bytes()), ToVector(image.Bytes()));
}

// A built image is one the loader's checks accept, with its texts once each
// in ascending byte order (bytes from 0x80 after ASCII, a text before the
// texts it begins), and the lengths the built image answers are the loaded
// one's: texts that share their first eight bytes and more, texts beyond
// ASCII, empty values, and enough texts to grow every table on the way.
TEST(BinaryDescriptionBuild, ABuiltImageLoadsWithItsTextsInByteOrder) {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> trees = {
        {"shared prefixes",
         {{"*Option:", "abcdefgh"},
          {"*Option:", "abcdefghi"},
          {"*Option:", "abcdefgha"},
          {"*Option:", "abcdefg"},
          {"*Option:", "abcdefgh"},
          {"*Name:", "abcdefgh\xC3\xA9"},
          {"*Name:", "abcdefgh\x7F"}}},
        {"beyond ASCII",
         {{"*Text:", "\xC3\xA9t\xC3\xA9"},
          {"*Text:", "zebra"},
          {"*Text:", "\xFF"},
          {"*Text:", "\x80"},
          {"*Text:", "Z"},
          {"*T\xC3\xA9xt:", "a"}}},
        {"empty values", {{"*A:", ""}, {"*B:", ""}, {"*A:", "x"}}},
    };
    // Builds 37 distinct keywords and 5000 distinct values, so up to 5037 texts, with each keyword
    // repeated many times to exercise the sharing of texts. The largest product, 4999 * 7919,
    // still fits an int.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(
            {"*Key" + std::to_string(i % 37) + ":", "value " + std::to_string(i * 7919)});
    trees.push_back({"many texts", many});
    for (const auto& [name, entries] : trees) {
        SCOPED_TRACE(name);
        CDqdTree tree;
        for (const auto& [keyword, value] : entries) tree.AddEntry(keyword, value);
        BinaryDescription built;
        ASSERT_TRUE(built.BuildFromTree(tree)) << built.LastError();
        BinaryDescription loaded;
        ASSERT_TRUE(loaded.LoadFromBytes(built.Bytes())) << loaded.LastError();
        // The entries as the tree keeps them (a repeated keyword may replace
        // an earlier entry).
        std::vector<std::pair<std::string, std::string>> kept;
        // The root is the placeholder of the top level, so the walk starts at the entry after it.
        for (const CParseNode* e = tree.GetRoot()->GetNext(); e; e = e->GetNext())
            kept.emplace_back(e->GetKeyword(), e->GetValue());
        std::vector<std::string> texts;
        for (const auto& [keyword, value] : kept) {
            texts.push_back(keyword);
            texts.push_back(value);
        }
        // memcmp compares bytes as unsigned, which puts 0xC3 after 0x7F; comparing plain char
        // could reverse that where char is signed. When the common part is equal the shorter text
        // comes first: "abcdefg", "abcdefgh", "abcdefgha", "abcdefghi".
        std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
            const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
            return c != 0 ? c < 0 : a.size() < b.size();
        });
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        // The extra one is index 0. An empty value counts as a text of its own here: it sorts
        // first and takes index 1, separate from the reserved index 0.
        ASSERT_EQ(loaded.StringCount(), texts.size() + 1);
        for (size_t i = 0; i < texts.size(); ++i) {
            const WORD index = static_cast<WORD>(i + 1);
            EXPECT_EQ(loaded.TextView(index), texts[i]) << i;
            // A built image and a loaded one obtain their text lengths by different routes, so
            // both are asked and must agree.
            EXPECT_EQ(built.TextLength(index), loaded.TextLength(index)) << i;
            EXPECT_EQ(built.TextView(index), texts[i]) << i;
        }
        // The entries are flat, so the records are record 0, one for each kept entry, and the
        // terminator of the top run.
        ASSERT_EQ(loaded.RecordCount(), kept.size() + 2);
        // Texts are sorted but records are not: record r must still hold entry r - 1 in the order
        // of the tree.
        for (DWORD r = 1; r <= kept.size(); ++r) {
            EXPECT_EQ(loaded.Keyword(r), kept[r - 1].first) << r;
            EXPECT_EQ(loaded.Value(r), kept[r - 1].second) << r;
        }
    }
}

TEST(BinaryDescriptionBuild, RefusesMoreTextsThanSixteenBitIndexesAllow) {
    // One keyword plus n values; the string count (index 0 included) must stay
    // within 16 bits for the image to load again.
    auto build = [](size_t values, BinaryDescription& image) {
        CDqdTree tree;
        for (size_t i = 0; i < values; ++i) tree.AddEntry("*Option:", std::to_string(i));
        return image.BuildFromTree(tree);
    };
    BinaryDescription fits;
    // 65533 values and the one keyword make 65534 texts, and index 0 brings the string count to
    // 65535, the largest 16-bit number. One more value would make it 65536, which is 0 in 16 bits.
    ASSERT_TRUE(build(BinaryDescription::kMaxTexts - 1, fits)) << fits.LastError();
    EXPECT_EQ(fits.StringCount(), 65535u);
    BinaryDescription reloaded;
    EXPECT_TRUE(reloaded.LoadFromBytes(fits.Bytes())) << reloaded.LastError();

    BinaryDescription tooMany;
    EXPECT_FALSE(build(BinaryDescription::kMaxTexts, tooMany));
    EXPECT_NE(tooMany.LastError().find("more than 65534 distinct texts"), std::string::npos);
    ExpectEmptyImage(tooMany);
}

TEST_F(BinaryDescriptionFiles, SaveCacheWritesSignatureAndLoadsBack) {
    BinaryDescription image;
    ASSERT_TRUE(image.LoadFromBytes(FeatureAOptionBImage()));
    const std::u16string path = Path(u"model.dqdc");
    ASSERT_TRUE(image.SaveCache(path.c_str(), 0x12345678u));

    Bytes expected = FeatureAOptionBImage();
    // A cache file differs from a built image in the magic at offset 4 and the signature at offset
    // 8; the tables and the pool stay byte for byte the same.
    std::memcpy(expected.data() + 4, "CDQD", 4);
    Set32(expected, 8, 0x12345678u);
    EXPECT_EQ(ReadBytes(path), expected);

    BinaryDescription loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str())) << loaded.LastError();
    EXPECT_EQ(loaded.Signature(), 0x12345678u);
    EXPECT_EQ(ToVector(loaded.Bytes()), expected);
    EXPECT_TRUE(loaded.LastError().empty());
}

TEST_F(BinaryDescriptionFiles, SaveKeepsThePreviousWriteTimeOfAnExistingFile) {
    BinaryDescription image;
    ASSERT_TRUE(image.LoadFromBytes(FeatureAOptionBImage()));

    const std::u16string existing = Put(u"old.dqdc", "stale cache");
    // Ten days back is far enough that a restored time cannot be mistaken for the time of the
    // write.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(240);
    std::filesystem::last_write_time(native(existing), old);
    ASSERT_TRUE(image.SaveToFile(existing.c_str()));
    EXPECT_EQ(ReadBytes(existing), FeatureAOptionBImage());
    // The cast drops fractions of a second, so a write time stored with less precision than the
    // clock still compares as equal.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  std::filesystem::last_write_time(native(existing)) - old)
                  .count(),
              0);

    // A new file keeps the time of its writing.
    const std::u16string fresh = Path(u"new.dqdc");
    ASSERT_TRUE(image.SaveToFile(fresh.c_str()));
    // The bound lies 40 hours before the present, so it rules out the old time without depending
    // on how long the test takes.
    EXPECT_GT(std::filesystem::last_write_time(native(fresh)), old + std::chrono::hours(200));
}

TEST_F(BinaryDescriptionFiles, EmptyImageIsNeverWritten) {
    BinaryDescription empty;
    const std::u16string path = Path(u"x.dqdc");
    EXPECT_FALSE(empty.SaveToFile(path.c_str()));
    // SaveCache has to refuse before it stamps or writes anything, and neither call may leave a
    // file behind, not even one of zero length.
    EXPECT_FALSE(empty.SaveCache(path.c_str(), 1));
    EXPECT_FALSE(std::filesystem::exists(native(path)));
}

TEST_F(BinaryDescriptionFiles, MissingOrUnwritablePathsFail) {
    BinaryDescription image;
    EXPECT_FALSE(image.LoadFromFile(Path(u"missing.dqdc").c_str()));
    EXPECT_EQ(image.LastError(), "the image file is not found");
    ExpectEmptyImage(image);
    // The reason says what is at the path.
    EXPECT_FALSE(image.LoadFromFile(u"/tmp"));
    EXPECT_EQ(image.LastError(), "the path is a folder");
    // Reading /dev/zero never reaches an end, so the kind of file has to be checked before its
    // contents are read.
    EXPECT_FALSE(image.LoadFromFile(u"/dev/zero"));
    EXPECT_EQ(image.LastError(), "the path is not a regular file");

    // A sound image is loaded first; otherwise the save would fail because the image is empty, and
    // the missing folder would go untested.
    ASSERT_TRUE(image.LoadFromBytes(FeatureAOptionBImage()));
    EXPECT_FALSE(image.SaveToFile(u"C:\\No\\Such\\Folder\\x.dqdc"));
}

// Builds a consistent image from hand-picked records and strings, so that
// a case can break exactly one rule.
Bytes MakeImage(const std::vector<std::array<uint32_t, 5>>& records,
                const std::vector<std::string>& strings) {
    // The header is reserved as zeros and filled in at the end, when the table sizes are known.
    // The first 12 bytes stay zero, magic included, and images made this way are still expected to
    // load, so the magic is not among the rules checked here.
    Bytes b(44, 0);
    std::string pool;
    // Slot 0 is the string count with index 0 included, so strings[0] gets index 1, strings[1]
    // index 2, and so on. The indexes in the records must follow this numbering.
    std::vector<uint32_t> offsets{static_cast<uint32_t>(strings.size() + 1)};
    for (const auto& s : strings) {
        offsets.push_back(static_cast<uint32_t>(pool.size()));
        pool += s;
        pool += '\0';
    }
    for (const auto& r : records)
        PutRecord(b, static_cast<uint16_t>(r[0]), static_cast<uint16_t>(r[1]),
                  static_cast<uint16_t>(r[2]), static_cast<uint16_t>(r[3]), r[4]);
    for (uint32_t o : offsets) Put32(b, o);
    b.insert(b.end(), pool.begin(), pool.end());
    // For the 8 records and 6 strings of TwoFeaturesImage the string table starts at 44 + 96 = 140
    // and the pool at 140 + 7 * 4 = 168.
    const uint32_t sto = 44 + 12 * static_cast<uint32_t>(records.size());
    const uint32_t po = sto + 4 * static_cast<uint32_t>(offsets.size());
    Set16(b, 12, 1);
    Set16(b, 14, 44);
    Set32(b, 16, static_cast<uint32_t>(b.size()));
    Set32(b, 20, static_cast<uint32_t>(records.size()));
    Set32(b, 24, static_cast<uint32_t>(offsets.size()));
    Set32(b, 28, static_cast<uint32_t>(pool.size()));
    Set32(b, 32, 44);
    Set32(b, 36, sto);
    Set32(b, 40, po);
    return b;
}

// Two features, each with one option: records 1 F:A (-> 4), 2 F:C (-> 6),
// 3 end, 4 O:B, 5 end, 6 O:D, 7 end.
Bytes TwoFeaturesImage() {
    // The hashes of "*Feature:" and "*Option:". The one-letter values hash to their character
    // codes, 65 for "A" up to 68 for "D".
    const uint32_t f = 3160, o = 34261;
    return MakeImage({{0, 0, 0, 0, 8},
                      {1, 3, f, 65, 4},
                      {1, 5, f, 67, 6},
                      {0, 0, 0, 0, 0},
                      {2, 4, o, 66, 0},
                      {0, 0, 0, 0, 0},
                      {2, 6, o, 68, 0},
                      {0, 0, 0, 0, 0}},
                     {"*Feature:", "*Option:", "A", "B", "C", "D"});
}

constexpr size_t kRec = 44;  // record table of the example images
// Byte position of record i. Within a record the keyword index is at +0, the value index at +2,
// their hashes at +4 and +6, and the child index at +8; record 3 starts at 80, so its child index
// is at 88.
size_t RecordAt(size_t i) {
    return kRec + 12 * i;
}

// The reason is matched as a part of LastError(), so it needs to hold just the words that tell one
// rule from another.
struct BrokenImage {
    const char* name;
    std::function<Bytes()> make;
    const char* reason;
};

TEST_F(BinaryDescriptionFiles, BrokenImagesLoadAsTheEmptyImage) {
    const Bytes good = FeatureAOptionBImage();
    // Returns a factory that holds its own copies of the image and the change, so each case starts
    // from the sound bytes and cases cannot affect each other.
    auto mutate = [&good](std::function<void(Bytes&)> change) {
        return [good, change] {
            Bytes b = good;
            change(b);
            return b;
        };
    };
    // Where one change breaks two rules, the expected reason also fixes the order of the checks. A
    // total size of 148 matches neither the tables nor the 147-byte file, and the table sum must
    // be reported. A record count of 6 puts the string table at 116 instead of 104, reported
    // before the mismatch with record 0. The string count 0x10005 has 5 in its low 16 bits, so it
    // must be compared at full width.
    const std::vector<BrokenImage> cases = {
        {"44 bytes", mutate([](Bytes& b) { b.resize(44); }), "shorter than 45 bytes"},
        {"empty file", [] { return Bytes{}; }, "shorter than 45 bytes"},
        {"total size field one more", mutate([](Bytes& b) { Set32(b, 16, 148); }),
         "total size differs from the sum of the tables"},
        {"file one byte longer", mutate([](Bytes& b) { b.push_back(0); }),
         "total size differs from the file size"},
        {"file one byte shorter", mutate([](Bytes& b) { b.pop_back(); }),
         "total size differs from the file size"},
        {"header size not the table offset", mutate([](Bytes& b) { Set16(b, 14, 40); }),
         "header size differs"},
        {"header record count not record 0's", mutate([](Bytes& b) { Set32(b, 20, 6); }),
         "string table offset does not follow"},
        {"record 0 count mismatch", mutate([](Bytes& b) { Set32(b, RecordAt(0) + 8, 6); }),
         "record count differs from record 0"},
        {"record 0 with a keyword", mutate([](Bytes& b) { Set16(b, RecordAt(0), 1); }),
         "record 0 is not empty"},
        {"string count mismatch", mutate([](Bytes& b) { Set32(b, 104, 6); }),
         "string count differs"},
        {"keyword index out of range", mutate([](Bytes& b) { Set16(b, RecordAt(1), 5); }),
         "string index out of range"},
        {"value index out of range", mutate([](Bytes& b) { Set16(b, RecordAt(3) + 2, 0xFFFF); }),
         "string index out of range"},
        {"string offset outside the pool", mutate([](Bytes& b) { Set32(b, 104 + 16, 23); }),
         "string offset outside the pool"},
        {"pool without final NUL", mutate([](Bytes& b) { b.back() = 'x'; }),
         "does not end with NUL"},
        {"hash that does not match", mutate([](Bytes& b) { Set16(b, RecordAt(1) + 4, 3161); }),
         "hash differs"},
        {"terminator with a value", mutate([](Bytes& b) { Set16(b, RecordAt(2) + 2, 1); }),
         "terminator record not empty"},
        {"child index out of range", mutate([](Bytes& b) { Set32(b, RecordAt(1) + 8, 5); }),
         "child index out of range"},
        {"child index huge", mutate([](Bytes& b) { Set32(b, RecordAt(1) + 8, 0xFFFFFFFFu); }),
         "child index out of range"},
        {"child run not terminated", mutate([](Bytes& b) {
             // Turns the last terminator into a proper "*Option:" "B" record, with valid indexes
             // and matching hashes, so that the missing terminator is the one rule left to break.
             Set16(b, RecordAt(4), 2);
             Set16(b, RecordAt(4) + 2, 4);
             Set16(b, RecordAt(4) + 4, 34261);
             Set16(b, RecordAt(4) + 6, 66);
         }),
         "last run not terminated"},
        {"child pointing backwards", mutate([](Bytes& b) { Set32(b, RecordAt(3) + 8, 1); }),
         "child run does not follow its parent"},
        {"child pointing at itself (cycle)", mutate([](Bytes& b) { Set32(b, RecordAt(3) + 8, 3); }),
         "child run does not follow its parent"},
        {"child pointing into a run",
         [] {
             Bytes b = TwoFeaturesImage();
             // Record 2 does lie after its parent, but the record before it is feature A and not a
             // terminator, so the child points into the top run.
             Set32(b, RecordAt(1) + 8, 2);
             return b;
         },
         "child run does not start after a terminator"},
        {"child run shared by two entries",
         [] {
             Bytes b = TwoFeaturesImage();
             // Record 4 is a proper run start and follows both parents, but record 1 already
             // points to it. A run has one parent, which keeps the records a tree.
             Set32(b, RecordAt(2) + 8, 4);
             return b;
         },
         "child run shared by two entries"},
        {"child run starting mid-run",
         [] {
             Bytes b = TwoFeaturesImage();
             // Record 5 is the terminator of the run at 4 and comes right after an option, so no
             // run starts there, although a walk from it would simply find an empty block.
             Set32(b, RecordAt(2) + 8, 5);
             // Record 6 follows terminator 5 and lies after record 1, so this link keeps the rules
             // and the complaint comes from record 2.
             Set32(b, RecordAt(1) + 8, 6);
             return b;
         },
         "child run does not start after a terminator"},
        {"one record only",
         [] {
             // The image is 44 + 12 + 4 = 60 bytes long, past the minimum length, and record 0
             // agrees with the count, so the number of records is what gets refused: even an empty
             // tree needs record 0 and a terminator.
             return MakeImage({{0, 0, 0, 0, 1}}, {});
         },
         "fewer than 2 records"},
        {"huge record count", mutate([](Bytes& b) {
             // The count is changed in the header and in record 0 alike, so the two agree and the
             // table offset has to expose it.
             Set32(b, 20, 0xFFFFFFFFu);
             Set32(b, RecordAt(0) + 8, 0xFFFFFFFFu);
         }),
         "string table offset does not follow"},
        {"record count wrapping 32-bit offsets", mutate([](Bytes& b) {
             // 44 + 12 * n wraps to 104 in 32 bits.
             const uint32_t n = 5 + 0x40000000u;
             // 12 * 0x40000000 is three times 2^32 and vanishes in 32 bits, leaving 44 + 12 * 5 =
             // 104, the very offset in the header. The check therefore needs wider arithmetic to
             // see the difference.
             Set32(b, 20, n);
             Set32(b, RecordAt(0) + 8, n);
         }),
         "string table offset does not follow"},
        {"huge string count", mutate([](Bytes& b) { Set32(b, 24, 0x10005); }),
         "string count above 65535"},
        {"huge pool size", mutate([](Bytes& b) { Set32(b, 28, 0xFFFFFFFFu); }),
         "total size differs from the sum of the tables"},
    };

    // The fixtures themselves are sound.
    for (const Bytes& sound : {good, TwoFeaturesImage()}) {
        // If a fixture were itself refused, the cases made from it could fail to load for a reason
        // unrelated to their change.
        BinaryDescription image;
        EXPECT_TRUE(image.LoadFromBytes(sound)) << image.LastError();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        const std::u16string path = Put(u"broken.dqdc", std::string(bytes.begin(), bytes.end()));
        BinaryDescription image;
        // The image holds valid content before the failing load, so the test shows that a failure
        // clears the old image; a new object would be empty anyway.
        ASSERT_TRUE(image.LoadFromBytes(good));
        EXPECT_FALSE(image.LoadFromFile(path.c_str()));
        EXPECT_NE(image.LastError().find(c.reason), std::string::npos) << image.LastError();
        ExpectEmptyImage(image);
    }
}

TEST(BinaryDescriptionLoad, FeatureIndexKeepsTheFirstEntryOfAName) {
    // Two top-level features named A (records 1 and 2), which the parser would
    // have merged but a hand-made image may hold.
    const uint32_t f = 3160;
    auto image = std::make_unique<BinaryDescription>();
    // Record 1 has no block and record 2 owns the run at 4, so the two entries can be told apart
    // by their record index though keyword and value are the same.
    ASSERT_TRUE(image->LoadFromBytes(MakeImage({{0, 0, 0, 0, 6},
                                                {1, 3, f, 65, 0},
                                                {1, 3, f, 65, 4},
                                                {0, 0, 0, 0, 0},
                                                {2, 3, 34261, 65, 0},
                                                {0, 0, 0, 0, 0}},
                                               {"*Feature:", "*Option:", "A"})))
        << image->LastError();
    // The description takes over the image, so the local pointer must not be used after this line.
    CDeviceDescription_PlugIn_bin desc(std::move(image));
    DqdNodeRef found;
    // A null parent searches the top level. The lookup by name must give record 1; a name index
    // that let later entries overwrite earlier ones would give record 2.
    ASSERT_EQ(desc.FindChild(nullptr, &found, "*Feature:", "A"), S_OK);
    EXPECT_EQ(found.index, 1u);
    // The position counts from 0, so 1 asks for the second feature. It stays reachable by position
    // even though the lookup by name does not return it.
    ASSERT_EQ(desc.FindNthChild(nullptr, &found, "*Feature:", 1), S_OK);
    EXPECT_EQ(found.index, 2u);
}

}  // namespace
}  // namespace Qzpf
