// The watermark settings block read from and written to the settings by name,
// checked at its byte offsets, and its round trip.
#include "framework/devmode/watermark_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/testing/fake_core_helper.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "framework/model/testing/small_description.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

// Settings by name, with the binary values the fake facade lacks.
class WatermarkSettings : public qztest::FakeDataMgr {
  public:
    // Binary values by feature name, kept apart from the string options of the base class.
    std::map<std::string, std::vector<BYTE>> values;

    // A feature that was never stored fails, which is how a test makes the font unreadable. A
    // value larger than the caller's room is refused before anything is copied.
    HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) override {
        auto it = values.find(feature);
        if (it == values.end()) return E_FAIL;
        if (it->second.size() > *size) return E_OUTOFMEMORY;
        std::memcpy(buffer, it->second.data(), it->second.size());
        return S_OK;
    }
    HRESULT SetFeatureValue(const std::string& feature, const BYTE* data, DWORD length) override {
        // The call is logged with a placeholder in place of the bytes, beside the value itself in
        // the map.
        setCalls.emplace_back(feature, "<bytes>");
        values[feature].assign(data, data + length);
        return S_OK;
    }
};

// Starts from a zeroed structure so that two fonts can be compared byte by byte, including the
// unused tail of the face name.
LOGFONTW Font() {
    LOGFONTW font{};
    font.lfHeight = -48;
    font.lfWeight = 700;
    font.lfItalic = 1;
    // Twelve bytes are the five letters and the terminator, at two bytes each.
    std::memcpy(font.lfFaceName, u"Arial", 12);
    return font;
}

// A complete set of settings that reads successfully, so a test can spoil one entry and know what
// caused the failure. It holds a time format although the type is "Text", to show that the format
// is then ignored. The text ends in a two-byte UTF-8 character, and the repeat flag uses "True",
// the spelling that is accepted but not written.
void FillTextWatermark(WatermarkSettings& s) {
    s.options = {{"wmType", "Text"},       {"wmText", "CONFIDENTIAL \xC3\xA9"},
                 {"wmBitmap", ""},         {"wmColor", "16711680"},
                 {"wmAngle", "-45"},       {"wmScale", "100"},
                 {"wmDensity", "30"},      {"wmPosition", "RightBottom"},
                 {"wmHorizontal", "-120"}, {"wmVertical", "250"},
                 {"wmBorder", "Circle"},   {"wmRepeatOnWholePage", "True"},
                 {"wmTimeFormat", "Time"}};
    const LOGFONTW font = Font();
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&font);
    s.values["wmLogfont"].assign(bytes, bytes + sizeof font);
}

// Reads a value at a byte offset instead of through the member, so a moved field is noticed even
// though its name still compiles. Copying the bytes avoids any demand on alignment.
template <typename T>
T At(const WatermarkSettingsBlock& block, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(&block) + offset, sizeof value);
    return value;
}

class WatermarkInfoTest : public qztest::MachineTest {};

TEST_F(WatermarkInfoTest, ReadsEveryFieldToItsOffset) {
    WatermarkSettings settings;
    FillTextWatermark(settings);
    CWatermarkInfo info(&settings);
    WatermarkSettingsBlock block;
    // Fills the block with a non-zero pattern, so that a zero found later must have come from
    // GetData, including in the reserved word at 762.
    std::memset(&block, 0xCC, sizeof block);
    ASSERT_TRUE(info.GetData(block));

    EXPECT_EQ(At<DWORD>(block, 0), kWatermarkText);
    EXPECT_EQ(At<DWORD>(block, 4), 0u);  // the time format is read for a time stamp only
    // The two UTF-8 bytes at the end of the option have become one UTF-16 unit.
    EXPECT_EQ(std::u16string(block.text), u"CONFIDENTIAL \u00E9");
    EXPECT_EQ(At<WCHAR>(block, 138), 0);  // an empty bitmap path reads as empty
    EXPECT_EQ(At<LONG>(block, 660), -48);
    // The face name starts 28 bytes into the font: five LONGs take 20 bytes and eight single-byte
    // fields take 8.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(&block) + 660 + 28, u"Arial", 12), 0);
    // The option's decimal 16711680 is 0xFF0000.
    EXPECT_EQ(At<DWORD>(block, 752), 0xFF0000u);
    EXPECT_EQ(At<SHORT>(block, 756), -45);
    EXPECT_EQ(At<SHORT>(block, 758), 100);
    EXPECT_EQ(At<SHORT>(block, 760), 30);
    EXPECT_EQ(At<WORD>(block, 762), 0);
    // "RightBottom" is the last of the nine names, index 8.
    EXPECT_EQ(At<DWORD>(block, 764), 8u);
    EXPECT_EQ(At<LONG>(block, 768), -120);
    EXPECT_EQ(At<LONG>(block, 772), 250);
    EXPECT_EQ(At<DWORD>(block, 776), 1u);
    EXPECT_EQ(At<DWORD>(block, 780), 1u);  // the flag byte and three zero bytes
}

TEST_F(WatermarkInfoTest, RoundTripThroughTheSettings) {
    WatermarkSettings first;
    FillTextWatermark(first);
    WatermarkSettingsBlock block{};
    ASSERT_TRUE(CWatermarkInfo(&first).GetData(block));

    WatermarkSettings second;
    CWatermarkInfo writer(&second);
    ASSERT_TRUE(writer.SetData(block));
    EXPECT_EQ(second.options["wmType"], "Text");
    EXPECT_EQ(second.options["wmPosition"], "RightBottom");
    EXPECT_EQ(second.options["wmBorder"], "Circle");
    // The flag went in as "True" and comes out as "On": reading reduces both spellings to 1, and
    // writing knows only "On" and "Off".
    EXPECT_EQ(second.options["wmRepeatOnWholePage"], "On");
    EXPECT_EQ(second.options["wmAngle"], "-45");
    EXPECT_EQ(second.values["wmLogfont"], first.values["wmLogfont"]);
    // A text watermark leaves the stored time format alone.
    EXPECT_EQ(second.options.count("wmTimeFormat"), 0u);

    // Reading succeeds although the second settings hold no time format, because a text watermark
    // does not ask for one. Comparing the whole block covers the reserved bytes as well.
    WatermarkSettingsBlock again{};
    ASSERT_TRUE(CWatermarkInfo(&second).GetData(again));
    EXPECT_EQ(std::memcmp(&again, &block, sizeof block), 0);
}

TEST_F(WatermarkInfoTest, TimeStampsTakeTheMachinesLocalTime) {
    // The clock is given in UTC with the zone offset in minutes: 15:59:07 on 14 October plus 540
    // minutes is 00:59:07 on the 15th. The local date and weekday therefore differ from the UTC
    // ones, and a text built from the wrong clock would not match.
    setClock(SYSTEMTIME{2026, 10, 3, 14, 15, 59, 7, 0}, 9 * 60);
    struct Case {
        const char* format;
        const char16_t* text;
    };
    // The order is that of the format table, because the running index below is compared with the
    // format number in the block.
    const Case cases[] = {
        {"DateAndTime", u"10/15/26 00:59:07"},
        {"Date", u"10/15/26"},
        {"Time", u"00:59:07"},
        {"WeekdayDateAndTime", u"Thu 10/15/26 00:59:07"},
        {"WeekdayAndDate", u"Thu 10/15/26"},
        {"WeekdayDateTimeAndTimeZone", u"Thu 10/15/26 00:59:07 UTC+09:00"},
        {"DateTimeAndTimeZone", u"10/15/26 00:59:07 UTC+09:00"},
        {"TimeAndTimeZone", u"00:59:07 UTC+09:00"},
    };
    DWORD index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        WatermarkSettings settings;
        FillTextWatermark(settings);
        // Only the type and format change; the stored text stays in the settings and must not
        // appear in the block.
        settings.options["wmType"] = "TimeStamp";
        settings.options["wmTimeFormat"] = c.format;
        WatermarkSettingsBlock block{};
        ASSERT_TRUE(CWatermarkInfo(&settings).GetData(block));
        EXPECT_EQ(block.type, kWatermarkTimeStamp);
        EXPECT_EQ(block.timeFormat, index++);
        EXPECT_EQ(std::u16string(block.text), c.text);

        // Written back, the format is kept and the stored text is not replaced by the time.
        WatermarkSettings out;
        out.options["wmText"] = "kept";
        ASSERT_TRUE(CWatermarkInfo(&out).SetData(block));
        EXPECT_EQ(out.options["wmTimeFormat"], c.format);
        EXPECT_EQ(out.options["wmText"], "kept");
    }
    // 03:00 UTC on 1 January 2026 less 330 minutes is 21:30 on 31 December 2025. This covers a
    // negative offset with a half hour and a local date in the previous year.
    setClock(SYSTEMTIME{2026, 1, 4, 1, 3, 0, 0, 0}, -(5 * 60 + 30));
    std::u16string text;
    // Format 5 prints weekday, date, time and zone; 8 is one past the last format.
    ASSERT_TRUE(FormatWatermarkTime(5, text));
    EXPECT_EQ(text, u"Wed 12/31/25 21:30:00 UTC-05:30");
    EXPECT_FALSE(FormatWatermarkTime(8, text));
}

TEST_F(WatermarkInfoTest, AnUnreadableOrUnknownFieldHandsOutNothing) {
    struct Case {
        const char* feature;
        const char* value;  // nullptr: the setting cannot be read
    };
    // Each case spoils one setting of the complete set. The position appears only as unreadable,
    // since an unknown place is accepted as the centre.
    const Case cases[] = {
        {"wmType", nullptr},
        {"wmType", "Stamp"},
        {"wmText", nullptr},
        {"wmBitmap", nullptr},
        {"wmColor", nullptr},
        {"wmAngle", nullptr},
        {"wmScale", nullptr},
        {"wmDensity", nullptr},
        {"wmPosition", nullptr},
        {"wmHorizontal", nullptr},
        {"wmVertical", nullptr},
        {"wmBorder", "Triangle"},
        {"wmBorder", nullptr},
        {"wmRepeatOnWholePage", "Yes"},
        {"wmRepeatOnWholePage", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "=" + (c.value ? c.value : "(unreadable)"));
        WatermarkSettings settings;
        FillTextWatermark(settings);
        if (c.value)
            settings.options[c.feature] = c.value;
        else
            settings.options.erase(c.feature);
        WatermarkSettingsBlock block;
        // The pattern must survive a failed read. The type is the first field filled, so its four
        // bytes would show a block that was written directly.
        std::memset(&block, 0xCC, sizeof block);
        EXPECT_FALSE(CWatermarkInfo(&settings).GetData(block));
        EXPECT_EQ(At<DWORD>(block, 0), 0xCCCCCCCCu);
    }
    // The font lies in the binary map and not among the options, so it cannot be a row of the
    // table above.
    WatermarkSettings noFont;
    FillTextWatermark(noFont);
    noFont.values.clear();
    WatermarkSettingsBlock block{};
    EXPECT_FALSE(CWatermarkInfo(&noFont).GetData(block));
    WatermarkSettings badFormat;
    FillTextWatermark(badFormat);
    // The type has to change too, or the unknown format would not be looked at and the read would
    // succeed.
    badFormat.options["wmType"] = "TimeStamp";
    badFormat.options["wmTimeFormat"] = "Century";
    EXPECT_FALSE(CWatermarkInfo(&badFormat).GetData(block));
    EXPECT_FALSE(CWatermarkInfo(nullptr).GetData(block));
}

// A place the nine do not name (a description may offer more) reads as the
// centre: every drawing of the block then draws it once, in one place.
TEST_F(WatermarkInfoTest, APositionOutsideTheNineReadsAsTheCentre) {
    // An unknown name, an empty one, a wrong case and a trailing space: none is trimmed or matched
    // loosely, so each falls back to index 4.
    for (const char* place : {"Middle", "", "center", "RightBottom "}) {
        SCOPED_TRACE(place);
        WatermarkSettings settings;
        FillTextWatermark(settings);
        settings.options["wmPosition"] = place;
        WatermarkSettingsBlock block{};
        ASSERT_TRUE(CWatermarkInfo(&settings).GetData(block));
        EXPECT_EQ(At<DWORD>(block, 764), 4u);
        // Written back it is the centre by name.
        WatermarkSettings back;
        ASSERT_TRUE(CWatermarkInfo(&back).SetData(block));
        EXPECT_EQ(back.options["wmPosition"], "Center");
    }
}

TEST_F(WatermarkInfoTest, WritesOnlyWhatHasANameAndStaysInsideItsFields) {
    WatermarkSettingsBlock block{};
    // Each value lies outside its table: there are three types, nine positions and three borders,
    // so 9 and 3 are the first invalid indexes.
    block.type = 7;
    block.position = 9;
    block.border = 3;
    // Texts without a terminator end with their field.
    std::fill(std::begin(block.text), std::end(block.text), u'T');
    std::fill(std::begin(block.bitmap), std::end(block.bitmap), u'B');
    WatermarkSettings settings;
    // Still true, because the texts, the font, the numbers and the flag are written even though
    // three names are left out.
    ASSERT_TRUE(CWatermarkInfo(&settings).SetData(block));
    EXPECT_EQ(settings.options.count("wmType"), 0u);
    EXPECT_EQ(settings.options.count("wmPosition"), 0u);
    EXPECT_EQ(settings.options.count("wmBorder"), 0u);
    // Writing takes all 65 units when no terminator is found, one more than reading would ever put
    // in the field.
    EXPECT_EQ(settings.options["wmText"], std::string(kWatermarkTextUnits, 'T'));
    EXPECT_EQ(settings.options["wmBitmap"], std::string(kWatermarkBitmapUnits, 'B'));
    EXPECT_EQ(settings.options["wmRepeatOnWholePage"], "Off");

    // Nothing written: false.
    class Refusing : public WatermarkSettings {
        // The font needs its own refusal: the inherited override accepts any bytes without looking
        // at the list of refused names, and one accepted write is enough for SetData to return
        // true.
        HRESULT SetFeatureValue(const std::string&, const BYTE*, DWORD) override { return E_FAIL; }
    } refusing;
    // The time format is not listed because a zeroed block has type 0, for which it is not
    // written. The repeat flag must stay last for the step below.
    refusing.refusedFeatures = {"wmType",       "wmText",     "wmBitmap",  "wmColor",
                                "wmAngle",      "wmScale",    "wmDensity", "wmPosition",
                                "wmHorizontal", "wmVertical", "wmBorder",  "wmRepeatOnWholePage"};
    // In a zeroed block the type, position and border are all valid, so these writes are attempted
    // and refused, not skipped.
    EXPECT_FALSE(CWatermarkInfo(&refusing).SetData(WatermarkSettingsBlock{}));
    // Lets the repeat flag through, the last field written: one success after all the refusals
    // must turn the result to true.
    refusing.refusedFeatures.pop_back();
    EXPECT_TRUE(CWatermarkInfo(&refusing).SetData(WatermarkSettingsBlock{}));
    EXPECT_FALSE(CWatermarkInfo(nullptr).SetData(block));
}

}  // namespace
}  // namespace Qzpf

// ---- over a real device model manager -------------------------------------------

namespace Qzpf {
namespace {

// Describes the same features to a real manager. The option values equal the table indexes, such
// as 4 for "Center" and 2 for "Square", and the sizes equal the block's fields: 130 bytes for 65
// units, 522 for 261 and 92 for the font. Some lists are shorter than the tables, so a test may
// write only the names offered here.
constexpr char kWatermarkDescription[] = R"dqd(
*Feature: wmType
{
    *InputType: PickOne
    *DefaultOption: Text
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Option: Text
    {
        *Value: 0
    }
    *Option: Bitmap
    {
        *Value: 1
    }
    *Option: TimeStamp
    {
        *Value: 2
    }
}
*Feature: wmTimeFormat
{
    *InputType: PickOne
    *DefaultOption: Date
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Option: DateAndTime
    {
        *Value: 0
    }
    *Option: Date
    {
        *Value: 1
    }
}
*Feature: wmText
{
    *InputType: Text
    *DefaultOption: "DRAFT"
    *DataType: STR(130)
    *OEMDataType: TEMPORARY
}
*Feature: wmBitmap
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(522)
    *OEMDataType: TEMPORARY
}
*Feature: wmLogfont
{
    *InputType: Logfont
    *DefaultOption: ""
    *DataType: BYTE(92)
    *OEMDataType: TEMPORARY
}
*Feature: wmColor
{
    *InputType: Integer
    *DefaultOption: 255
    *DataType: LONG
    *OEMDataType: TEMPORARY
}
*Feature: wmAngle
{
    *InputType: Integer
    *DefaultOption: 45
    *DataType: SHORT
    *OEMDataType: TEMPORARY
}
*Feature: wmScale
{
    *InputType: Integer
    *DefaultOption: 100
    *DataType: SHORT
    *OEMDataType: TEMPORARY
}
*Feature: wmDensity
{
    *InputType: Integer
    *DefaultOption: 50
    *DataType: SHORT
    *OEMDataType: TEMPORARY
}
*Feature: wmPosition
{
    *InputType: PickOne
    *DefaultOption: Center
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Option: Center
    {
        *Value: 4
    }
    *Option: LeftTop
    {
        *Value: 0
    }
}
*Feature: wmHorizontal
{
    *InputType: Integer
    *DefaultOption: 0
    *DataType: LONG
    *OEMDataType: TEMPORARY
}
*Feature: wmVertical
{
    *InputType: Integer
    *DefaultOption: -30
    *DataType: LONG
    *OEMDataType: TEMPORARY
}
*Feature: wmBorder
{
    *InputType: PickOne
    *DefaultOption: Off
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Option: Off
    {
        *Value: 0
    }
    *Option: Square
    {
        *Value: 2
    }
}
*Feature: wmRepeatOnWholePage
{
    *InputType: PickOne
    *DefaultOption: Off
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Option: Off
    {
        *Value: 0
    }
    *Option: On
    {
        *Value: 1
    }
}
)dqd";

// Runs the same reading and writing through CDataMgr and CDeviceModelMgr instead of the fake
// settings.
class WatermarkOnARealManager : public modeltest::SmallDescriptionTest {
  protected:
    // The core helper and the description are handed over before Initialize, and data_ is
    // connected only once that has succeeded. A fatal failure here keeps the test body from
    // running.
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        CDeviceDescription_PlugIn* description = Describe(kWatermarkDescription);
        ASSERT_NE(description, nullptr);
        manager_.SetCoreHelperUni(&core_);
        manager_.SetPlugInDescription(description);
        ASSERT_EQ(manager_.Initialize(1), S_OK);
        data_.SetDeviceModelMgr(&manager_);
    }
    // Members are destroyed in reverse order, so data_ goes before the manager it points to, and
    // the manager before the core helper.
    modeltest::FakeCoreHelperUni core_;
    CDeviceModelMgr manager_;
    CDataMgr data_;
};

TEST_F(WatermarkOnARealManager, DefaultsReadAndAChangedBlockKept) {
    WatermarkSettingsBlock block{};
    // Every default must be readable for this to pass, including the font, whose default is an
    // empty string.
    ASSERT_TRUE(CWatermarkInfo(&data_).GetData(block));
    EXPECT_EQ(block.type, kWatermarkText);
    EXPECT_EQ(std::u16string(block.text), u"DRAFT");
    EXPECT_EQ(block.bitmap[0], 0);
    EXPECT_EQ(block.color, 255u);
    EXPECT_EQ(block.angle, 45);
    EXPECT_EQ(block.position, 4u);
    EXPECT_EQ(block.vertical, -30);
    EXPECT_EQ(block.border, 0u);
    EXPECT_EQ(block.repeatWhole, 0);

    // The new type, position, border and flag are all among the options that the description
    // offers.
    block.type = kWatermarkBitmap;
    std::u16string_view path = u"C:\\Pictures\\logo.bmp";
    // No terminator is copied: the rest of the field is still zero from the read.
    std::copy(path.begin(), path.end(), block.bitmap);
    block.font = Font();
    block.angle = -90;
    block.position = 0;
    block.border = 2;
    block.repeatWhole = 1;
    ASSERT_TRUE(CWatermarkInfo(&data_).SetData(block));
    // Asks the manager directly, so the stored names are checked apart from the round trip.
    std::string option;
    ASSERT_EQ(data_.GetOption("wmType", option), S_OK);
    EXPECT_EQ(option, "Bitmap");
    ASSERT_EQ(data_.GetOption("wmBorder", option), S_OK);
    EXPECT_EQ(option, "Square");

    // A new CWatermarkInfo starts with an empty block of its own, so what it returns must come
    // from the manager. The fields left unchanged, such as the text "DRAFT", are compared too.
    WatermarkSettingsBlock again{};
    ASSERT_TRUE(CWatermarkInfo(&data_).GetData(again));
    EXPECT_EQ(std::memcmp(&again, &block, sizeof block), 0);
}

}  // namespace
}  // namespace Qzpf
