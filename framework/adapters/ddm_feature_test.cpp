// The description's own function IDs: which features are mapped (the ID,
// its input kind and value size from the description text), the option
// codes, and the mapping adapter's values, texts and LOGFONT records.
#include "framework/adapters/ddm_feature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/adapters/ddm_simple_map.h"
#include "framework/adapters/testing/ddm_test_owner.h"
#include "framework/adapters/testing/description_settings.h"
#include "framework/model/testing/small_description.h"

namespace Qzpf {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sizes, IDs and codes are picked to sit at the edges. The three font features lie at, below and
// above the 92 bytes of a LOGFONTW, "Duplex" has one option without a code, and "PaperSize" has a
// "*DdmMap:" of 999 that must not be taken as a code.
constexpr char kDescription[] = R"(*Feature: Duplex
{
    *InputType: PickOne
    *DataType: BYTE
    *DdmMap: 6
    *DefaultOption: None
    *Option: None
    {
        *DdmMap: 1
    }
    *Option: LongEdge
    {
        *DdmMap: 0x2
    }
    *Option: Unmapped
    {
        *Name: "no code"
    }
}
*Feature: Copies
{
    *InputType: Integer
    *DataType: LONG
    *DdmMap: 0x1421
    *DefaultOption: 3
    *MinValue: 1
    *MaxValue: 999
}
*Feature: SecondCopies
{
    *InputType: Integer
    *DdmMap: 5153
    *DefaultOption: 7
}
*Feature: Network
{
    *InputType: Text
    *DataType: STR(32)
    *DdmMap: 0x2012
    *DefaultOption: "10.0.0.1"
}
*Feature: Font
{
    *InputType: Logfont
    *DataType: BYTE(92)
    *DdmMap: 20
}
*Feature: ShortFont
{
    *InputType: Logfont
    *DataType: BYTE(60)
    *DdmMap: 21
}
*Feature: LongFont
{
    *InputType: Logfont
    *DataType: BYTE(100)
    *DdmMap: 22
}
*Feature: NoCodes
{
    *DdmMap: 23
    *DefaultOption: A
    *Option: A
    {
        *Name: "a"
    }
}
*Feature: BigWord
{
    *InputType: Integer
    *DataType: WORD(2)
    *DdmMap: 24
    *DefaultOption: 5
}
*Feature: NegativeCount
{
    *InputType: Text
    *DataType: STR(-4)
    *DdmMap: 30
}
*Feature: HugeCount
{
    *InputType: Text
    *DataType: STR(4000000000)
    *DdmMap: 31
}
*Feature: UnknownType
{
    *DataType: WIDGET
    *DdmMap: 32
}
*Feature: OddInput
{
    *InputType: pickone
    *DdmMap: 33
}
*Feature: ZeroId
{
    *DdmMap: 0
}
*Feature: WideId
{
    *DdmMap: 0x12012
}
*Feature: NotNumber
{
    *DdmMap: abc
}
*Feature: Unmapped
{
    *InputType: PickOne
    *Option: X
    {
        *DdmMap: 40
    }
}
*Feature: PaperSize
{
    *DdmMap: 8
    *DefaultOption: A4
    *Option: A4
    {
        *DdmMap: 999
    }
    *Option: A3
    {
        *Name: "A3"
    }
}
)";

// Each test calls Load first; before that the mapping object and the adapter are null.
class DdmFeatureTest : public modeltest::SmallDescriptionTest {
  protected:
    // The settings must be complete before CDdmFeature is made, because its constructor reads
    // "PDLKind". The function IDs are read later, at the first lookup. A null pdlKind leaves that
    // option alone.
    void Load(const char* pdlKind = nullptr, const char* text = kDescription) {
        qztest::FillFromDescription(owner_.settings, Describe(text));
        if (pdlKind != nullptr) owner_.settings.options["PDLKind"] = pdlKind;
        // The paper-size feature answers its forms' IDs.
        owner_.settings.optionAttributes[{"PaperSize", "A4", "FormID"}] = {"9"};
        // The forms give 9 for A4 and 8 for A3, unlike anything in the options' own entries, so a
        // test can tell which source was used.
        owner_.settings.optionAttributes[{"PaperSize", "A3", "FormID"}] = {"8"};
        feature_ = std::make_unique<CDdmFeature>(&owner_);
        map_ = std::make_unique<CDdmAdapter_SimpleMap>(&owner_, feature_.get());
    }
    // The first call also makes the feature object scan the description.
    std::vector<WORD> Ids(DWORD filter = kDdmInputAll) {
        std::vector<WORD> ids;
        feature_->GetFunctionIds(ids, filter);
        return ids;
    }

    // Members are destroyed in reverse order, so the adapter goes before the mapping object it
    // points to, and the owner goes last.
    qztest::DdmTestOwner owner_;
    std::unique_ptr<CDdmFeature> feature_;
    std::unique_ptr<CDdmAdapter_SimpleMap> map_;
};

TEST_F(DdmFeatureTest, MapsFeaturesWithAFeatureLevelIdAndAUsableType) {
    Load("PCL");
    // Sizes that are negative, huge or of no known type, an input type in the
    // wrong case, ID 0, IDs beyond 16 bits and text that is no number are not mapped;
    // an option's own "*DdmMap:" maps nothing.
    EXPECT_THAT(Ids(), ElementsAre(6, 8, 20, 21, 22, 23, 24, 0x1421, 0x2012));
    // The filter keeps ascending order: 24 comes before 0x1421, although "Copies" stands first in
    // the text.
    EXPECT_THAT(Ids(kDdmInputInteger), ElementsAre(24, 0x1421));
    EXPECT_THAT(Ids(kDdmInputLogfont), ElementsAre(20, 21, 22));

    std::string name;
    // 9 is neither a kind nor a size used here, so a value that was not written would show.
    DWORD kind = 9, size = 9;
    ASSERT_TRUE(feature_->GetMapping(0x1421, name, &kind, &size));
    // 0x1421 and 5153 are one ID: the first feature keeps it.
    EXPECT_EQ(name, "Copies");
    EXPECT_EQ(kind, kDdmInputInteger);
    EXPECT_EQ(size, 4u);
    ASSERT_TRUE(feature_->GetMapping(23, name, &kind, &size));
    EXPECT_EQ(kind, kDdmInputPickOne);  // no "*InputType:"
    EXPECT_EQ(size, 4u);                // no "*DataType:"
    ASSERT_TRUE(feature_->GetMapping(0x2012, name, &kind, &size));
    // STR(32) counts characters, and each takes two bytes.
    EXPECT_EQ(size, 64u);
    // IDs 30 and 31 are in range and their input kind is known, so it is the count in the data
    // type that drops them.
    EXPECT_FALSE(feature_->GetMapping(30, name, &kind, &size));
    EXPECT_FALSE(feature_->GetMapping(31, name, &kind, &size));
}

TEST_F(DdmFeatureTest, PostScriptRefusesOneId) {
    Load("PS");
    std::string name;
    // 0x2012 is 8210, the value of kDdmIdRefusedForPS. The null pointers show that the kind and
    // size are optional outputs.
    EXPECT_FALSE(feature_->GetMapping(0x2012, name, nullptr, nullptr));
    EXPECT_TRUE(feature_->GetMapping(6, name, nullptr, nullptr));
    // The PDL kind is the one current when the object was made.
    owner_.settings.options["PDLKind"] = "PCL";
    // Still refused, for two reasons: the kind was copied by the constructor, and the table is
    // already filled.
    EXPECT_FALSE(feature_->GetMapping(0x2012, name, nullptr, nullptr));
}

TEST_F(DdmFeatureTest, OptionCodesBothWays) {
    Load();
    std::string option;
    LONG value = -1;
    // The code is written as 0x2 in the description and matches the plain 2.
    EXPECT_TRUE(feature_->OptionForValue(6, 2, option));
    EXPECT_EQ(option, "LongEdge");
    // The first miss is a mapped ID without such a code, the second an ID without a mapping.
    EXPECT_FALSE(feature_->OptionForValue(6, 3, option));
    EXPECT_FALSE(feature_->OptionForValue(99, 1, option));
    EXPECT_TRUE(feature_->ValueForOption(6, "None", &value));
    EXPECT_EQ(value, 1);
    // This option has only a "*Name:", so there is no code to return.
    EXPECT_FALSE(feature_->ValueForOption(6, "Unmapped", &value));
    EXPECT_FALSE(feature_->ValueForOption(0x1421, "3", &value));  // not a choice
    // "PaperSize" codes are its forms, not its "*DdmMap:".
    EXPECT_TRUE(feature_->OptionForValue(8, 8, option));
    EXPECT_EQ(option, "A3");
    EXPECT_FALSE(feature_->OptionForValue(8, 999, option));

    // The 42 must vanish, because EnumValues replaces the list and does not append.
    std::vector<LONG> values{42};
    EXPECT_TRUE(feature_->EnumValues(6, values));
    // Two values for three options: the one without a code adds nothing.
    EXPECT_THAT(values, ElementsAre(1, 2));
    EXPECT_TRUE(feature_->EnumValues(0x1421, values));
    EXPECT_THAT(values, ElementsAre(1, 999));
    // Integer without limits, text and unmapped IDs list nothing.
    EXPECT_FALSE(feature_->EnumValues(24, values));
    EXPECT_FALSE(feature_->EnumValues(0x2012, values));
    EXPECT_FALSE(feature_->EnumValues(99, values));
    // The list held 1 and 999 before the refused calls, so a refusal empties it as well.
    EXPECT_THAT(values, IsEmpty());
}

// Feature 23 is a pick-one by default, and its single option has no code. Listing it succeeds with
// nothing in the list, while reading its value fails.
TEST_F(DdmFeatureTest, ChoiceWithoutCodes) {
    Load();
    std::vector<LONG> values{1};
    EXPECT_TRUE(map_->EnumValues(23, values));
    EXPECT_THAT(values, IsEmpty());
    LONG value = 77;
    EXPECT_EQ(map_->GetValue(nullptr, 0, 23, &value), E_FAIL);
    // A failed read must not touch the caller's variable.
    EXPECT_EQ(value, 77);
}

// The description is exchanged under the same CDdmFeature. The first scan finds no ID and leaves
// the table empty, which is why the next call scans again and finds 7.
TEST_F(DdmFeatureTest, DescriptionWithoutMappingsIsScannedAgain) {
    Load(nullptr, "*Feature: A\n{\n    *DefaultOption: X\n}\n");
    EXPECT_THAT(Ids(), IsEmpty());
    owner_.settings.description = Describe("*Feature: B\n{\n    *DdmMap: 7\n}\n");
    EXPECT_THAT(Ids(), ElementsAre(7));
}

TEST_F(DdmFeatureTest, ValuesThroughTheMapping) {
    Load();
    LONG value = 0;
    EXPECT_EQ(map_->GetValue(nullptr, 0, 6, &value), S_OK);
    // The default option is None, whose code is 1.
    EXPECT_EQ(value, 1);
    EXPECT_EQ(map_->SetValue(nullptr, 0, 6, 2), S_OK);
    EXPECT_EQ(owner_.Option("Duplex"), "LongEdge");
    // No option has code 5, so nothing may be written and the earlier choice stays.
    EXPECT_EQ(map_->SetValue(nullptr, 0, 6, 5), E_FAIL);
    EXPECT_EQ(owner_.Option("Duplex"), "LongEdge");

    // The limits of "Copies", 1 and 999, are what EnumValues reports; SetValue does not apply
    // them. Each number is stored as decimal text and must come back unchanged, down to both ends
    // of 32 bits.
    for (LONG extreme : {0, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(map_->SetValue(nullptr, 0, 0x1421, extreme), S_OK);
        EXPECT_EQ(owner_.Option("Copies"), std::to_string(extreme));
        EXPECT_EQ(map_->GetValue(nullptr, 0, 0x1421, &value), S_OK);
        EXPECT_EQ(value, extreme);
    }
    // Text beyond 32 bits reads clamped.
    owner_.settings.options["Copies"] = "99999999999";
    EXPECT_EQ(map_->GetValue(nullptr, 0, 0x1421, &value), S_OK);
    EXPECT_EQ(value, INT32_MAX);
    // A value wider than 4 bytes, text and fonts are no integers.
    EXPECT_EQ(map_->GetValue(nullptr, 0, 0x2012, &value), E_FAIL);
    EXPECT_EQ(map_->SetValue(nullptr, 0, 0x2012, 1), E_FAIL);
    EXPECT_EQ(map_->GetValue(nullptr, 0, 20, &value), E_FAIL);
    EXPECT_EQ(map_->GetValue(nullptr, 0, 99, &value), E_FAIL);
    // An unreadable option passes its failure on.
    owner_.settings.options.erase("Duplex");
    EXPECT_EQ(map_->GetValue(nullptr, 0, 6, &value), E_FAIL);
}

TEST_F(DdmFeatureTest, TypesAndSizes) {
    Load();
    DWORD kind = 9;
    // GetSize answers the fixed 60 for a font although the feature declares 92 bytes; GetDataType
    // below gives the declared size.
    EXPECT_EQ(map_->GetSize(20, &kind), 60u);
    EXPECT_EQ(kind, kDdmKindFont);
    // Half of the 64 declared bytes.
    EXPECT_EQ(map_->GetSize(0x2012, &kind), 32u);
    EXPECT_EQ(kind, kDdmKindText);
    EXPECT_EQ(map_->GetSize(6, &kind), 4u);
    EXPECT_EQ(kind, kDdmKindInteger);
    // An unmapped ID has size 0, which no mapped ID in this test gives.
    EXPECT_EQ(map_->GetSize(99, &kind), 0u);
    std::string name;
    DWORD type = 9, bytes = 0;
    ASSERT_TRUE(map_->GetDataType(20, name, &type, &bytes));
    EXPECT_EQ(name, "Font");
    EXPECT_EQ(type, kDdmTypeFont);
    EXPECT_EQ(bytes, 92u);
}

TEST_F(DdmFeatureTest, TextThroughNarrowCallers) {
    Load();
    // 64 bytes declared: 32 elements with the zero.
    const std::string at(32, 'a');
    const std::string over(33, 'b');
    // The length given is 33 against 32 elements: the text is refused as a whole, not cut, and the
    // old option stays.
    EXPECT_EQ(map_->SetStringA(nullptr, 0, 0x2012, over.c_str(), 33), E_FAIL);
    EXPECT_EQ(owner_.Option("Network"), "10.0.0.1");
    EXPECT_EQ(map_->SetStringA(nullptr, 0, 0x2012, at.c_str(), 32), S_OK);
    EXPECT_EQ(owner_.Option("Network"), at);
    // The length bounds the read: no terminator is needed.
    const char unterminated[4] = {'x', 'y', 'z', 'w'};
    EXPECT_EQ(map_->SetStringA(nullptr, 0, 0x2012, unterminated, 3), S_OK);
    EXPECT_EQ(owner_.Option("Network"), "xyz");
    // An empty text is a value to store, but a null pointer is refused even with length 0.
    EXPECT_EQ(map_->SetStringA(nullptr, 0, 0x2012, "", 0), S_OK);
    EXPECT_EQ(owner_.Option("Network"), "");
    EXPECT_EQ(map_->SetStringA(nullptr, 0, 0x2012, nullptr, 0), E_FAIL);
    EXPECT_EQ(map_->SetStringA(nullptr, 0, 6, "1", 1), E_FAIL);  // not a text ID

    owner_.settings.options["Network"] = "fe80::1";
    BYTE buffer[40];
    // One short of the 32 elements. The size needed follows from the declared width, not from the
    // seven characters of the present text.
    DWORD length = 31;
    EXPECT_EQ(map_->GetBytes(nullptr, 0, 0x2012, buffer, &length), E_FAIL);
    EXPECT_EQ(length, 32u);
    std::memset(buffer, 0x7F, sizeof buffer);
    EXPECT_EQ(map_->GetBytes(nullptr, 0, 0x2012, buffer, &length), S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "fe80::1");
    EXPECT_EQ(map_->GetBytes(nullptr, 0, 0x2012, nullptr, &length), E_FAIL);

    // A text longer than the declared width is cut at the buffer, with its zero.
    owner_.settings.options["Network"] = std::string(40, 'n');
    std::memset(buffer, 0x7F, sizeof buffer);
    EXPECT_EQ(map_->GetBytes(nullptr, 0, 0x2012, buffer, &length), S_OK);
    // 31 characters and the zero fill the 32 bytes allowed, and the next byte keeps its fill.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), std::string(31, 'n'));
    EXPECT_EQ(buffer[32], 0x7F);

    PCWSTR first = nullptr, second = nullptr;
    owner_.settings.options["Network"] = "one";
    EXPECT_EQ(map_->GetStringPtr(nullptr, 0, 0x2012, &first), S_OK);
    owner_.settings.options["Network"] = "two";
    // The first pointer is checked only after this second call, which would spoil it if both texts
    // shared one buffer.
    EXPECT_EQ(map_->GetStringPtr(nullptr, 0, 0x2012, &second), S_OK);
    // Each text handed out stays as it was while the adapter lives.
    EXPECT_EQ(std::u16string(first), u"one");
    EXPECT_EQ(std::u16string(second), u"two");
    EXPECT_EQ(map_->GetStringPtr(nullptr, 0, 6, &first), E_FAIL);
}

LOGFONTW SampleFont() {
    LOGFONTW font;
    // The tests compare whole records with memcmp, so the unused part of the face name must be
    // zero too. It also supplies the terminator, which the copy below does not write.
    std::memset(&font, 0, sizeof font);
    font.lfHeight = -12;
    font.lfWidth = INT32_MAX;
    font.lfEscapement = INT32_MIN;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfCharSet = 128;
    font.lfPitchAndFamily = 0x31;
    const std::u16string face = u"Mincho Gothic";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

TEST_F(DdmFeatureTest, LogFontRecordsKeepToBothSizes) {
    Load();
    const LOGFONTW font = SampleFont();
    ASSERT_EQ(map_->SetLogFontW(20, font), S_OK);
    // 92 bytes are five 4-byte fields, eight single bytes and 32 two-byte characters.
    ASSERT_EQ(owner_.featureValues["Font"].size(), 92u);
    LOGFONTW back;
    // The fill shows any byte that the read fails to set.
    std::memset(&back, 0xEE, sizeof back);
    ASSERT_EQ(map_->GetLogFontW(20, &back), S_OK);
    EXPECT_EQ(std::memcmp(&back, &font, sizeof font), 0);

    // A 60-byte value keeps the first 60 bytes; the record read back is
    // zero after them, never what lies beyond the value.
    ASSERT_EQ(map_->SetLogFontW(21, font), S_OK);
    ASSERT_EQ(owner_.featureValues["ShortFont"].size(), 60u);
    std::memset(&back, 0xEE, sizeof back);
    ASSERT_EQ(map_->GetLogFontW(21, &back), S_OK);
    // 60 bytes are the 28 before the face name and its first 16 characters, so the 13 characters
    // of the sample name survive.
    EXPECT_EQ(std::memcmp(&back, &font, 60), 0);
    for (size_t i = 60; i < sizeof back; ++i)
        EXPECT_EQ(reinterpret_cast<const BYTE*>(&back)[i], 0) << i;
    // A 100-byte value is the record and zeros.
    ASSERT_EQ(map_->SetLogFontW(22, font), S_OK);
    const std::vector<BYTE>& stored = owner_.featureValues["LongFont"];
    ASSERT_EQ(stored.size(), 100u);
    EXPECT_EQ(std::memcmp(stored.data(), &font, 92), 0);
    // The 8 bytes after the 92 of the record are zero, not leftovers from memory.
    EXPECT_EQ(std::vector<BYTE>(stored.begin() + 92, stored.end()), std::vector<BYTE>(8, 0));
    ASSERT_EQ(map_->GetLogFontW(22, &back), S_OK);
    EXPECT_EQ(std::memcmp(&back, &font, sizeof font), 0);
    // A stored value shorter than declared is read as far as it goes.
    owner_.featureValues["Font"].resize(10);
    std::memset(&back, 0xEE, sizeof back);
    ASSERT_EQ(map_->GetLogFontW(20, &back), S_OK);
    EXPECT_EQ(back.lfHeight, -12);
    EXPECT_EQ(back.lfFaceName[0], 0);

    EXPECT_EQ(map_->SetLogFontW(6, font), E_FAIL);
    EXPECT_EQ(map_->GetLogFontW(6, &back), E_FAIL);
    EXPECT_EQ(map_->GetLogFontW(99, &back), E_FAIL);
    // ID 20 is a font and was written before, so this failure comes from the owner refusing the
    // write.
    owner_.refusedDevmodeFeatures.insert("Font");
    EXPECT_EQ(map_->SetLogFontW(20, font), E_FAIL);
}

TEST_F(DdmFeatureTest, NarrowLogFontsConvertTheFaceName) {
    Load();
    LOGFONTA narrow;
    // Zeroed first, because the round trip at the end compares every byte, including those after
    // the name's zero.
    std::memset(&narrow, 0, sizeof narrow);
    narrow.lfHeight = 10;
    narrow.lfQuality = 5;
    std::strcpy(narrow.lfFaceName, "Arial");
    ASSERT_EQ(map_->SetLogFontA(20, narrow), S_OK);
    LOGFONTW wide;
    // Reading the wide form of what was set through the narrow one shows that the name was
    // converted on the way in.
    ASSERT_EQ(map_->GetLogFontW(20, &wide), S_OK);
    EXPECT_EQ(std::u16string(wide.lfFaceName), u"Arial");
    EXPECT_EQ(wide.lfQuality, 5);
    LOGFONTA back;
    ASSERT_EQ(map_->GetLogFontA(20, &back), S_OK);
    EXPECT_EQ(std::memcmp(&back, &narrow, sizeof narrow), 0);

    // A full 32-character name without its zero does not fit: the name is dropped.
    std::memset(narrow.lfFaceName, 'F', sizeof narrow.lfFaceName);
    const LOGFONTW fromFull = LogFontAToW(narrow);
    EXPECT_EQ(fromFull.lfFaceName[0], 0);
    // Only the name is lost; the other fields are still carried over.
    EXPECT_EQ(fromFull.lfHeight, 10);
    LOGFONTW wideFull = SampleFont();
    // All 32 characters are set, which leaves no zero to end the name.
    for (auto& c : wideFull.lfFaceName) c = u'G';
    EXPECT_EQ(LogFontWToA(wideFull).lfFaceName[0], 0);
    // 31 characters fit.
    wideFull.lfFaceName[31] = 0;
    // 31 characters and the zero exactly fill the narrow field.
    EXPECT_EQ(std::string(LogFontWToA(wideFull).lfFaceName), std::string(31, 'G'));
    EXPECT_EQ(map_->GetLogFontA(6, &back), E_FAIL);
}

}  // namespace
}  // namespace Qzpf
