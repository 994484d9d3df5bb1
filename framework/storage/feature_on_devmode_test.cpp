// Stored-feature entries: typed values and their texts, byte arrays, option
// numbers, and blocks too short for a feature.
#include "framework/storage/feature_on_devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

// Builds the record by hand with the code and element size that LookupDataType gives, so the type
// name must be one the lookup knows. The offset is the field's byte position in the block, and
// fields not set here keep the record's defaults.
StoredFeatureRecord Rec(const char* type, DWORD count, DWORD offset = 0) {
    const auto t = LookupDataType(type);
    StoredFeatureRecord r;
    r.dataType = t->code;
    r.elementSize = t->elementSize;
    r.elementCount = count;
    r.offset = offset;
    return r;
}

// Prints bytes in memory order, so little-endian numbers show their low byte first: the SHORT -2
// is 0xFFFE and appears as "feff".
std::string Hex(std::span<const BYTE> bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (BYTE b : bytes) {
        out += d[b >> 4];
        out += d[b & 15];
    }
    return out;
}

TEST(FeatureOnDevmode, TextFormsOfEachType) {
    struct Case {
        const char* type;
        DWORD count;
        const char* in;
        const char* bytes;  // the field after the write
        const char* out;    // the text read back
    };
    // Counts are elements, not bytes. STR 4 has room for three UTF-16 units and a terminator, so
    // "ABCDEF" comes back as "ABC", while CHAR 2 may fill its field without a terminator. A single
    // CHAR keeps the first character instead of parsing a number, and BOOL stores 0 for "False"
    // but 1 for "false".
    const Case cases[] = {
        {"SHORT", 1, "-2", "feff", "-2"},
        {"LONG", 1, "70000", "70110100", "70000"},
        {"CHAR", 1, "-1", "2d", "-"},
        {"CHAR", 4, "ab", "61620000", "ab"},
        {"CHAR", 2, "abc", "6162", "ab"},
        {"BOOL", 1, "false", "01", "True"},
        {"BOOL", 1, "False", "00", "False"},
        {"BYTE", 1, "200", "c8", "200"},
        {"WORD", 1, "65535", "ffff", "65535"},
        {"DWORD", 1, "4294967295", "ffffffff", "4294967295"},
        {"BYTE", 4, "0a0b", "0a0b0000", "0a0b0000"},
        {"STR", 4, "ABCDEF", "4100420043000000", "ABC"},
        {"STR", 3, "\xC3\xA9t\xC3\xA9", "e90074000000", "\xC3\xA9t"},
        {"FLOAT", 1, "1.5", "0000c03f", "1.500000"},
        {"DOUBLE", 1, "-0.25", "000000000000d0bf", "-0.250000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.in);
        CFeatureOnDevmode_any e(nullptr, Rec(c.type, c.count));
        // The 0xEE filler exposes bytes that a write forgets: "0a0b" in a BYTE field of four must
        // also zero the last two.
        std::vector<BYTE> block(e.GetByteSize(), 0xEE);
        ASSERT_TRUE(e.SetValueText(block, c.in));
        EXPECT_EQ(Hex(block), c.bytes);
        std::string text;
        ASSERT_TRUE(e.GetValueText(block, text));
        EXPECT_EQ(text, c.out);
    }
}

TEST(FeatureOnDevmode, BadTextsAreRefusedAndLeaveTheBlock) {
    struct Case {
        const char* type;
        DWORD count;
        const char* in;
    };
    // The refusals cover trailing characters, a space after the sign, a sign on an unsigned type,
    // three bytes for a field of two, digits that are not hex, a BIT field, and a number above 32
    // bits.
    const Case cases[] = {
        {"SHORT", 1, "12x"}, {"LONG", 1, "- 1"},    {"DWORD", 1, "-1"},
        {"WORD", 1, "1 2"},  {"BYTE", 2, "0a0b0c"}, {"BYTE", 2, "zz"},
        {"FLOAT", 1, "abc"}, {"BIT", 1, "1"},       {"DWORD", 1, "99999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.in);
        CFeatureOnDevmode_any e(nullptr, Rec(c.type, c.count));
        // A BIT entry has size 0, so the block gets at least one byte whose filler can show a
        // stray write.
        std::vector<BYTE> block(std::max<DWORD>(e.GetByteSize(), 1), 0xEE);
        const std::vector<BYTE> before = block;
        EXPECT_FALSE(e.SetValueText(block, c.in));
        EXPECT_EQ(block, before);
    }
}

TEST(FeatureOnDevmode, HugeAndOddRealsFormatWithoutLimit) {
    CFeatureOnDevmode_any e(nullptr, Rec("DOUBLE", 1));
    std::vector<BYTE> block(8);
    const double huge = std::numeric_limits<double>::max();
    std::memcpy(block.data(), &huge, 8);
    std::string text;
    ASSERT_TRUE(e.GetValueText(block, text));
    // The largest double has 309 digits before the point; with the point and six decimals the text
    // is 316 characters long, which a small fixed buffer would cut.
    EXPECT_GT(text.size(), 300u);
    EXPECT_EQ(text.substr(text.size() - 7), ".000000");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(block.data(), &nan, 8);
    ASSERT_TRUE(e.GetValueText(block, text));
    // Only the substring is checked, because C libraries may print a sign or extra text around
    // "nan".
    EXPECT_NE(text.find("nan"), std::string::npos);
}

TEST(FeatureOnDevmode, TypedAccessorsCheckTypeCountAndBlock) {
    // At offset 2 the two-byte field fills bytes 2 and 3, so a block of four bytes is just long
    // enough and one of three is not.
    CFeatureOnDevmode_any shortEntry(nullptr, Rec("SHORT", 1, 2));
    std::vector<BYTE> block(4, 0);
    EXPECT_TRUE(shortEntry.SetInt(block, -3));
    LONG v = 0;
    EXPECT_TRUE(shortEntry.GetInt(block, v));
    EXPECT_EQ(v, -3);
    DWORD d = 0;
    EXPECT_FALSE(shortEntry.GetDword(block, d));            // wrong family
    EXPECT_FALSE(shortEntry.SetInt({block.data(), 3}, 1));  // the block ends inside the field
    EXPECT_FALSE(shortEntry.GetInt({}, v));
    std::vector<BYTE> empty;
    BYTE raw[2];
    // A size of zero is refused although the block covers the field. The write below it has a
    // source of the right size and fails on the empty block.
    EXPECT_FALSE(shortEntry.ReadRaw(block, raw, 0));
    EXPECT_FALSE(shortEntry.WriteRaw(empty, raw, 2));

    CFeatureOnDevmode_any array(nullptr, Rec("LONG", 2));
    EXPECT_FALSE(array.SetInt(block, 1));  // counts above 1 take no typed value
    CFeatureOnDevmode_any bit(nullptr, Rec("BIT", 1));
    EXPECT_EQ(bit.GetByteSize(), 0u);
    EXPECT_FALSE(bit.SetDword(block, 1));
    // BYTE counts as plain only as an array; a single BYTE is a number.
    EXPECT_TRUE(CFeatureOnDevmode_any(nullptr, Rec("BYTE", 3)).IsPlainInFile());
    EXPECT_FALSE(CFeatureOnDevmode_any(nullptr, Rec("BYTE", 1)).IsPlainInFile());
}

TEST(FeatureOnDevmode, AStringWithoutTerminatorStopsAtTheField) {
    CFeatureOnDevmode_any e(nullptr, Rec("STR", 3, 0));
    // These six bytes are three UTF-16 units with no zero among them, so only the element count
    // can end the read.
    std::vector<BYTE> block = {'A', 0, 'B', 0, 'C', 0};
    std::string text;
    ASSERT_TRUE(e.GetValueText(block, text));
    EXPECT_EQ(text, "ABC");
}

// Compiles a small description from text into its binary form and looks up the "Mode" feature,
// whose index the tests put into their records.
class PickOne : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        writeFile(u"C:\\d\\model.dqd",
                  "*Feature: Mode\n{\n  *DefaultOption: B\n  *Option: A\n  *Option: B\n  {\n"
                  "    *Value: 5\n  }\n  *Option: C\n  *Option: D\n  {\n    *Value: 10\n  }\n"
                  "  *Option: E\n}\n");
        CDqdTree tree(qz::ToUtf16(native(u"C:\\d\\model.dqd").string()));
        auto image = std::make_unique<BinaryDescription>();
        ASSERT_TRUE(image->BuildFromTree(tree));
        desc_ = std::make_unique<CDeviceDescription_PlugIn_bin>(std::move(image));
        ASSERT_EQ(desc_->FindChild(nullptr, &feature_, "*Feature:", "Mode"), S_OK);
    }
    // Owns the description that the pick-one entries receive as a raw pointer, so it has to
    // outlive them.
    std::unique_ptr<CDeviceDescription_PlugIn_bin> desc_;
    DqdNodeRef feature_;
};

// An option without a *Value takes the number after the one before it, and the first starts at 1.
// A is therefore 1, B is given 5, C follows with 6, D is given 10 and E becomes 11.
TEST_F(PickOne, OptionsAreNumberedByValueGaps) {
    StoredFeatureRecord r = Rec("BYTE", 1);
    r.feature = feature_.index;
    r.pickOne = 1;
    CFeatureOnDevmode_pickOne e(desc_.get(), r);
    const std::map<LONG, std::string> expected = {
        {1, "A"}, {5, "B"}, {6, "C"}, {10, "D"}, {11, "E"}};
    EXPECT_EQ(e.Options(), expected);
    std::vector<BYTE> block(1);
    ASSERT_TRUE(e.SetValueText(block, "C"));
    // The block holds the option's number and not its position: C is the third option but is
    // stored as 6.
    EXPECT_EQ(block[0], 6);
    std::string text;
    ASSERT_TRUE(e.GetValueText(block, text));
    EXPECT_EQ(text, "C");
    EXPECT_FALSE(e.SetValueText(block, "c"));  // names compare exactly
    block[0] = 7;                              // no option has this number
    EXPECT_FALSE(e.GetValueText(block, text));
    // A pick-one kept as a text type cannot hold a number.
    StoredFeatureRecord s = Rec("STR", 4);
    s.feature = feature_.index;
    CFeatureOnDevmode_pickOne str(desc_.get(), s);
    // Eight bytes are exactly four UTF-16 units, so the refusal comes from the type and not from a
    // short block.
    std::vector<BYTE> sb(8);
    EXPECT_FALSE(str.SetValueText(sb, "A"));
}

}  // namespace
}  // namespace Qzpf
