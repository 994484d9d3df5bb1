/*
 * Checks the customisation reader, the DEVMODE-emulation definition, the default record and the
 * form-list queries. The reader is tested on two levels: through a file, where the model name
 * picks the section, and on text built in memory, where only key matching and value limits count.
 * Tests share the small tables below, except where one needs rows of its own.
 */
#include "render/devicedb/customisation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/devicedb/ddd_handle.h"
#include "testing/machine_fixture.h"

namespace {

using qztest::MachineTest;

// The row with an empty name ends the table; the lookup loop is given no length to stop at.
const CUSTOM_VALUE_ROW kValues[] = {{u"Off", 0}, {u"On", 1}, {u"Booklet", 7}, {u"", 0}};
const CUSTOM_SETTING_ROW kFirst[] = {
    {u"Duplex", 10}, {u"Staple", 11}, {u"Colour", 12}, {u"Punch", 13}, {u"", 0}};
const CUSTOM_SETTING_ROW kSecond[] = {{u"Copies", 20}, {u"Tray", 21}, {u"", 0}};

// Only tests that go through a file need this fixture; the others work on text or objects in
// memory.
class CustomisationTest : public MachineTest {
  protected:
    std::u16string Write(const std::string& text) {
        writeFile(u"C:\\drv\\custom.ini", text);
        return u"C:\\drv\\custom.ini";
    }
};

TEST_F(CustomisationTest, SectionByModelNameOrDefault) {
    const std::u16string file =
        Write("[default]\r\nDuplex.default=On\r\n[model_a_1_x]\r\nDuplex.enforced=Off\r\n");
    // The file spells this section in lower case. Profile functions ignore case in section names,
    // so the lookup succeeds, and the name returned is the converted model name, not the file's
    // spelling.
    EXPECT_EQ(GetCustomisationSectionName(file, u"Model A-1/X"), u"Model_A_1_X");
    EXPECT_EQ(GetCustomisationSectionName(file, u"Model B"), u"default");
    auto a = ReadCustomisationSettings(u"Model A-1/X", file, kFirst, kValues, kSecond);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->settings.size(), 1u);
    EXPECT_EQ(a->settings[0].flags, CUSTOM_ENFORCED);
    auto b = ReadCustomisationSettings(u"Model B", file, kFirst, kValues, kSecond);
    ASSERT_TRUE(b);
    // Model B has no section, so this comes from "default", where On resolves to 1.
    EXPECT_EQ(b->settings[0].flags, CUSTOM_DEFAULT);
    EXPECT_EQ(b->settings[0].value, 1u);
    // A missing file and an empty one both count as 0 bytes, which gives an empty section and so a
    // null result.
    EXPECT_FALSE(
        ReadCustomisationSettings(u"Model B", u"C:\\drv\\missing.ini", kFirst, kValues, kSecond));
    EXPECT_FALSE(ReadCustomisationSettings(u"Model B", Write(""), kFirst, kValues, kSecond));
}

TEST_F(CustomisationTest, TheSamplePackagesFilePerModel) {
    std::ifstream in(std::filesystem::path(QZ_SOURCE_DIR) / "samples/qzsample/qzsample_custom.ini",
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::u16string file = Write(text);
    const CUSTOM_VALUE_ROW values[] = {{u"None", 0}, {u"LongEdge", 2}, {u"Off", 0}, {u"", 0}};
    const CUSTOM_SETTING_ROW first[] = {{u"Duplex", 10}, {u"TonerSave", 11}, {u"", 0}};
    const CUSTOM_SETTING_ROW second[] = {{u"Copies", 20}, {u"", 0}};
    // The model's own section: blanks become '_'.
    auto own = ReadCustomisationSettings(u"QZ Sample 5500", file, first, values, second);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->settings.size(), 2u);
    // TonerSave follows Duplex in the table, so it stands in front of it in the result.
    EXPECT_EQ(own->settings[0].id, 11);
    EXPECT_EQ(own->settings[0].flags, CUSTOM_DEFAULT);
    EXPECT_EQ(own->settings[1].id, 10);
    // The enforced key sets 2 and a display value of 1 sets 4 << 1 = 8, so the flags are 10.
    EXPECT_EQ(own->settings[1].flags, CUSTOM_ENFORCED | CUSTOM_DISPLAY_1);
    EXPECT_EQ(own->settings[1].value, 2u);
    ASSERT_EQ(own->values.size(), 1u);
    EXPECT_EQ(own->values[0].value, 1u);
    // Another model reads "default".
    auto other = ReadCustomisationSettings(u"QZ Sample 7700", file, first, values, second);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->settings.size(), 1u);
    EXPECT_EQ(other->settings[0].flags, CUSTOM_DEFAULT);
    EXPECT_EQ(other->settings[0].value, 0u);
    // Sections are not merged: a model that falls back sees "default" alone, and one with its own
    // section takes nothing from "default".
    EXPECT_TRUE(other->values.empty());
}

TEST(CustomisationKeys, FlagsValuesAndOrder) {
    // The NULs are appended as single characters because a literal with a NUL inside would end
    // there when converted to a string.
    const std::u16string section =
        std::u16string(u"DUPLEX.enforced=Booklet") + u'\0' + u"duplex.default=On" + u'\0' +
        u"Staple.display=3" + u'\0' + u"Colour.display=2" + u'\0' + u"Colour.default=12abc" +
        u'\0' + u"Punch.default=maybe" + u'\0' + u"Copies=5" + u'\0' + u"Tray=On" + u'\0';
    const CUSTOMISATION_RESULT r = ParseCustomisationSettings(section, kFirst, kValues, kSecond);
    // Found settings are put in front: Colour before Duplex.
    ASSERT_EQ(r.settings.size(), 2u);
    EXPECT_EQ(r.settings[0].id, 12);
    // The default key gives 1 and display 2 gives 4 << 2 = 16, so the flags are 17.
    EXPECT_EQ(r.settings[0].flags, CUSTOM_DEFAULT | CUSTOM_DISPLAY_2);
    EXPECT_EQ(r.settings[0].value, 12u);  // "12abc": no name, its leading digits
    EXPECT_EQ(r.settings[1].id, 10);
    EXPECT_EQ(r.settings[1].flags, CUSTOM_ENFORCED);  // enforced wins, default unused
    EXPECT_EQ(r.settings[1].value, 7u);
    // Display 3 adds no flag: Staple is not reported; "maybe" resolves to nothing.
    ASSERT_EQ(r.values.size(), 2u);
    // Tray follows Copies in the table and so comes first. On is a name worth 1, while 5 matches
    // no name and is read as digits.
    EXPECT_EQ(r.values[0].id, 21);
    EXPECT_EQ(r.values[0].value, 1u);
    EXPECT_EQ(r.values[1].value, 5u);
}

TEST(CustomisationKeys, BoundsOfKeysAndValues) {
    // A key prefix over 46 characters is not looked up.
    const std::u16string longName(42, u'k');
    const CUSTOM_SETTING_ROW rows[] = {{longName.c_str(), 1}, {u"", 0}};
    const std::u16string section = longName + u".default=1" + u'\0' + longName + u".display=1";
    // The name's 42 characters and the nine of ".default=" exceed the limit of 46. The display key
    // is just as long, so neither is looked up and the row, left without flags, is dropped.
    EXPECT_EQ(longName.size() + std::u16string(u".default=").size(), 51u);
    EXPECT_TRUE(ParseCustomisationSettings(section, rows, kValues, nullptr).settings.empty());
    // A value of 33 characters is cut to 31 before it resolves.
    const std::u16string digits(33, u'9');
    uint32_t v = 0;
    const CUSTOM_SETTING_ROW copies[] = {{u"Copies", 20}, {u"", 0}};
    // The 31 nines left after the cut are still far beyond 32 bits. A null first table is allowed
    // and yields no settings.
    const auto r = ParseCustomisationSettings(u"Copies=" + digits, nullptr, kValues, copies);
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0].value, 0xFFFFFFFFu);  // saturated, not wrapped
    // A false result leaves v alone; only "booklet", matched without regard to case, sets it.
    EXPECT_FALSE(ResolveCustomValue(kValues, u"", &v));
    EXPECT_FALSE(ResolveCustomValue(kValues, u"x1", &v));
    EXPECT_TRUE(ResolveCustomValue(kValues, u"booklet", &v));
    EXPECT_EQ(v, 7u);
    std::u16string found;
    EXPECT_FALSE(FindSectionValue(u"Copies=", u"Copies=", &found));  // not longer than the key
}

TEST(DmeDefinition, BuiltInPaperSources) {
    Qzpf::DmeDefinition* d = nullptr;
    ASSERT_EQ(CreateRenderDmeDefinition(&d), 1);
    EXPECT_EQ(GetCustomTableCount(d), 0u);
    const Qzpf::DmeItem& sources = d->items[Qzpf::kDmeMedia];
    EXPECT_EQ(sources.code, 24u);
    EXPECT_EQ(sources.defaultValue, -1);
    ASSERT_EQ(sources.valueMap.size(), 9u);
    // Codes 0 to 3 fill the first four places, so index 4 holds 13, mapped to itself.
    EXPECT_EQ(sources.valueMap[4].driverValue, 13u);
    EXPECT_EQ(sources.valueMap[4].incomingValue, 13u);
    int16_t value = 0;
    EXPECT_EQ(GetCustomTableRowKind(d, 1, &value), 1);
    EXPECT_EQ(GetCustomTableRowKind(d, 5, &value), -2);
    EXPECT_EQ(GetCustomTableRowKind(nullptr, 1, &value), -1);
    // The definition belongs to the caller, so the test frees it; the call with a null argument
    // below returns before it allocates.
    EXPECT_EQ(FreeRenderDmeDefinition(d), 1);
    EXPECT_EQ(CreateRenderDmeDefinition(nullptr), -1);
}

TEST(DefaultCustomRecord, WithoutStringsUndefined) {
    CUSTOM_RECORD r;
    // With a null module the name falls back to its fixed text. The words and bytes checked below
    // are constants in the code and need no resources.
    InitCustomRecordDefaults(&r, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r.name)), u"Undefined");
    EXPECT_EQ(r.words[1], 400);
    EXPECT_EQ(r.bytes[5], 2);
}

TEST(FormList, CountsAndValues) {
    DDD_HANDLE handle;
    uint32_t n = 0;
    EXPECT_EQ(GetFormCount(nullptr, &n, 1), -1);
    // A handle without a list (-2) is told apart from a null handle (-1).
    EXPECT_EQ(GetFormCount(&handle, &n, 1), -2);
    EXPECT_EQ(HasFormList(&handle), 0);
    DDD_FORM_LIST list;
    list.entries = {
        {5, u"A4", {21000, 29700}, 9}, {0, u"User", {100, 200}, 0}, {7, u"Tab", {0, 0}, 3}};
    // A4 and User form the first part and Tab the second.
    list.firstCount = 2;
    list.secondCount = 1;
    handle.forms = &list;
    EXPECT_EQ(HasFormList(&handle), 1);
    // Kind 4 gives 2: of the three entries, User in the first part has ID 0 and is taken off.
    const std::pair<int, uint32_t> counts[] = {{1, 2}, {2, 1}, {3, 3}, {4, 2}};
    for (auto [kind, expected] : counts) {
        ASSERT_EQ(GetFormCount(&handle, &n, kind), 0);
        EXPECT_EQ(n, expected) << kind;
    }
    EXPECT_EQ(GetFormCount(&handle, &n, 5), -100);
    uint16_t word = 0;
    ASSERT_EQ(GetFormValue(&handle, 0, 1, &word), 0);
    EXPECT_EQ(word, 9);
    ASSERT_EQ(GetFormValue(&handle, 2, 2, &word), 0);
    EXPECT_EQ(word, 7);
    const char16_t* name = nullptr;
    ASSERT_EQ(GetFormValue(&handle, 1, 3, &name), 0);
    EXPECT_EQ(std::u16string(name), u"User");
    uint32_t sizes[2] = {};
    // One call fills both sizes, so the array needs room for two values: 21000 / 100 and 29700 /
    // 100.
    ASSERT_EQ(GetFormValue(&handle, 0, 4, sizes), 0);
    EXPECT_EQ(sizes[0], 210u);
    EXPECT_EQ(sizes[1], 297u);
    // With 2 + 1 entries the last valid index is 2.
    EXPECT_EQ(GetFormValue(&handle, 3, 1, &word), -3);
    EXPECT_EQ(GetFormValue(&handle, 0, 5, &word), -100);
    // The handle was declared before the list and outlives it, so the pointer is cleared while the
    // list still exists.
    handle.forms = nullptr;
}

}  // namespace
