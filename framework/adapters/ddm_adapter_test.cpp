// The adapter base: sizes and types per value type, texts through narrow
// callers at the edges of their buffers, and the three-column table rules.
#include "framework/adapters/ddm_adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/adapters/ddm_multi_ids.h"
#include "framework/adapters/testing/ddm_test_owner.h"

namespace Qzpf {
namespace {

using ::testing::ElementsAre;

// One ID of a given type whose text is what the test puts in `text`.
class TextAdapter : public CDdmAdapter {
  public:
    // The width is passed on even for types that ignore it, so a case can show that it has no
    // effect there.
    TextAdapter(CDeviceModelMgr* owner, DWORD type, DWORD width)
        : CDdmAdapter(owner, type, width) {}
    void GetFunctionIds(std::vector<WORD>& ids) override { ids.push_back(77); }
    // Text is handed out even when result is a failure, so a caller that overlooked the result
    // would be caught with data in hand.
    HRESULT GetString(DEVMODEW*, DWORD, WORD, std::u16string& out) override {
        out = text;
        return result;
    }
    HRESULT SetString(DEVMODEW*, DWORD, WORD, const std::u16string& in) override {
        text = in;
        return result;
    }
    std::u16string text;
    // Returned by both GetString and SetString; a failure set here stays until the test changes
    // it.
    HRESULT result = S_OK;
};

TEST(DdmAdapterBase, SizesAndTypes) {
    qztest::DdmTestOwner owner;
    struct Case {
        DWORD type, width, elements, kind, bytes;
    };
    // A text element takes two bytes, so 64 bytes are 32 elements, while 11 bytes round down to 5
    // elements and the byte size becomes 10. The choice case carries a width of 64 and still has 4
    // elements.
    const Case cases[] = {
        {kDdmTypeChoice, 64, 4, kDdmKindInteger, 4}, {kDdmTypeNumber, 0, 4, kDdmKindInteger, 4},
        {kDdmTypeText, 64, 32, kDdmKindText, 64},    {kDdmTypeText, 11, 5, kDdmKindText, 10},
        {kDdmTypeFont, 0, 60, kDdmKindFont, 60},
    };
    for (const Case& c : cases) {
        TextAdapter adapter(&owner, c.type, c.width);
        // 9 is none of the kinds, so the check below proves that GetSize wrote one; the later call
        // with null leaves it alone.
        DWORD kind = 9;
        EXPECT_EQ(adapter.GetSize(77, &kind), c.elements) << c.type;
        EXPECT_EQ(adapter.GetSize(77, nullptr), c.elements);
        EXPECT_EQ(kind, c.kind);
        std::string feature = "stale";
        DWORD type = 9, bytes = 0;
        EXPECT_TRUE(adapter.GetDataType(77, feature, &type, &bytes));
        // The base names no feature, so it must clear the caller's text instead of leaving "stale"
        // in place.
        EXPECT_EQ(feature, "");
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(adapter.ServesFunctionID(77));
        EXPECT_FALSE(adapter.ServesFunctionID(78));
        // Operations the adapter does not take.
        LONG value = 5;
        LOGFONTW wide{};
        // TextAdapter overrides none of these, so the answers are the base's own refusals.
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 77, &value), E_FAIL);
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 77, 1), E_FAIL);
        EXPECT_EQ(adapter.GetLogFontW(77, &wide), E_FAIL);
        std::vector<LONG> values;
        EXPECT_FALSE(adapter.EnumValues(77, values));
    }
}

TEST(DdmAdapterBase, NarrowTextOnlyForTextIds) {
    qztest::DdmTestOwner owner;
    // The width and a working GetString are both there; the value type alone causes the refusals.
    TextAdapter number(&owner, kDdmTypeNumber, 64);
    PCWSTR text = nullptr;
    BYTE buffer[8];
    DWORD length = sizeof buffer;
    EXPECT_EQ(number.SetStringA(nullptr, 0, 77, "1", 1), E_FAIL);
    EXPECT_EQ(number.GetStringPtr(nullptr, 0, 77, &text), E_FAIL);
    EXPECT_EQ(number.GetBytes(nullptr, 0, 77, buffer, &length), E_FAIL);
    // Still empty, so SetStringA refused before it reached SetString.
    EXPECT_EQ(number.text, u"");
}

TEST(DdmAdapterBase, BytesAtTheEdgesOfTheBuffer) {
    qztest::DdmTestOwner owner;
    TextAdapter adapter(&owner, kDdmTypeText, 8);  // 4 elements
    adapter.text = u"abcdef";
    BYTE buffer[16];
    // One less than the 4 elements: the call fails but reports the size needed, and the next call
    // reuses that length.
    DWORD length = 3;
    EXPECT_EQ(adapter.GetBytes(nullptr, 0, 77, buffer, &length), E_FAIL);
    EXPECT_EQ(length, 4u);
    // The fill makes a stray write visible: "abc" and its zero take bytes 0 to 3, so byte 4 must
    // keep 0xEE.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(adapter.GetBytes(nullptr, 0, 77, buffer, &length), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "abc");
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(adapter.GetBytes(nullptr, 0, 77, buffer, nullptr), E_FAIL);
    // The reader's failure is passed on.
    adapter.result = E_ACCESSDENIED;
    EXPECT_EQ(adapter.GetBytes(nullptr, 0, 77, buffer, &length), E_ACCESSDENIED);
    PCWSTR text = nullptr;
    EXPECT_EQ(adapter.GetStringPtr(nullptr, 0, 77, &text), E_ACCESSDENIED);
    // E_FAIL and not E_ACCESSDENIED, although the reader still fails: the null pointer is what
    // decides the result.
    EXPECT_EQ(adapter.GetStringPtr(nullptr, 0, 77, nullptr), E_FAIL);

    // No element at all: nothing of a text fits, an empty one does.
    TextAdapter none(&owner, kDdmTypeText, 0);
    none.text = u"x";
    length = 1;
    buffer[0] = 0xEE;
    // The one-byte buffer has room for the zero only, so the call fails for "x" but still leaves
    // an empty text behind.
    EXPECT_EQ(none.GetBytes(nullptr, 0, 77, buffer, &length), E_FAIL);
    EXPECT_EQ(buffer[0], 0);
    none.text = u"";
    EXPECT_EQ(none.GetBytes(nullptr, 0, 77, buffer, &length), S_OK);
    length = 0;
    // With a length of 0 even the zero of an empty text has no room.
    EXPECT_EQ(none.GetBytes(nullptr, 0, 77, buffer, &length), E_FAIL);
    EXPECT_EQ(none.SetStringA(nullptr, 0, 77, "", 0), S_OK);
    EXPECT_EQ(none.SetStringA(nullptr, 0, 77, "x", 1), E_FAIL);
}

TEST(DdmAdapterBase, OptionsOffered) {
    qztest::DdmTestOwner owner;
    TextAdapter adapter(&owner, kDdmTypeChoice, 0);
    // A feature without an option list offers nothing.
    EXPECT_FALSE(adapter.IsOptionAllowed("JobType", "Fax"));
    owner.settings.optionLists["JobType"] = {"NormalPrint", "Fax"};
    EXPECT_TRUE(adapter.IsOptionAllowed("JobType", "Fax"));
    EXPECT_FALSE(adapter.IsOptionAllowed("JobType", "fax"));
}

constexpr MultiIdHeader kHeader{"Mode", {10, 11, 12}};
// Each column repeats one value (1, 5 and 7), so the tests can tell the first matching row from a
// later one.
constexpr MultiIdRow kRows[] = {
    {"A", {0, 5, 7}},
    {"B", {1, 5, 8}},
    {"C", {1, 6, 7}},
};

TEST(DdmMultiIds, ThreeColumns) {
    qztest::DdmTestOwner owner;
    CDdmAdpt_MultiIDs table(&owner, &kHeader, kRows);
    std::vector<WORD> ids;
    table.GetFunctionIds(ids);
    EXPECT_THAT(ids, ElementsAre(10, 11, 12));
    // The first row with the value in the ID's column wins.
    EXPECT_EQ(table.SetValue(nullptr, 0, 12, 7), S_OK);
    EXPECT_EQ(owner.Option("Mode"), "A");
    // B and C both hold 1 in the column of ID 10; B stands first.
    EXPECT_EQ(table.SetValue(nullptr, 0, 10, 1), S_OK);
    EXPECT_EQ(owner.Option("Mode"), "B");
    EXPECT_EQ(table.SetValue(nullptr, 0, 11, 6), S_OK);
    EXPECT_EQ(owner.Option("Mode"), "C");
    LONG value = 99;
    // The option is now C, and its own row gives 7; that A has the same value does not matter when
    // reading.
    EXPECT_EQ(table.GetValue(nullptr, 0, 12, &value), S_OK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(table.SetValue(nullptr, 0, 11, 9), E_FAIL);
    EXPECT_EQ(table.SetValue(nullptr, 0, 13, 0), E_FAIL);
    // Value 0 has a row, so this failure can only come from the refused write.
    owner.refusedDevmodeFeatures.insert("Mode");
    EXPECT_EQ(table.SetValue(nullptr, 0, 10, 0), E_FAIL);
    // Enumeration skips values already in the output.
    std::vector<LONG> values{8};
    // The column of ID 12 holds 7, 8, 7: the 8 is already listed and the second 7 is a repeat, so
    // one value is added.
    EXPECT_TRUE(table.EnumValues(12, values));
    EXPECT_THAT(values, ElementsAre(8, 7));
    values = {5, 6};
    // Both values of the column, 5 and 6, are present already; adding nothing answers false, as
    // does an ID without a column.
    EXPECT_FALSE(table.EnumValues(11, values));
    EXPECT_FALSE(table.EnumValues(0, values));
}

}  // namespace
}  // namespace Qzpf
