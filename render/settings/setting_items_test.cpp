// Settings by number on the sample printer: the override table, the
// function-ID bridge, the default images of both device families, the
// constant lists and neutral values, the fixed rules of items 346 and 8205
// and the dependency rules, as one table of cases; then writes, the frozen
// override rows, and the checked and effective reads.
#include "render/settings/setting_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/base/text.h"
#include "render/settings/setting_item_defaults.h"
#include "render/testing/render_settings_fixture.h"
#include "render/testing/table_manager.h"

namespace {

// Every test here starts with the override rows copied in but inactive, so a read goes to the
// bridge or the default table until a test activates a row.
class SettingItems : public rendertest::RenderSettingsTest {
  protected:
    void SetUp() override {
        RenderSettingsTest::SetUp();
        LoadItemOverrides(record_.get(), false);
    }
    // Activates a row the fixed table already holds and never adds one, so only items with a row
    // can be pinned this way. The row keeps its own type, and a narrower read takes the low bytes
    // of the four copied here.
    void Override(uint16_t item, uint32_t value) {
        for (ITEM_OVERRIDE& row : record_->itemOverrides) {
            if (row.item != item) continue;
            row.active = 1;
            std::memcpy(row.value, &value, 4);
            return;
        }
        FAIL() << "no override row for " << item;
    }
    // The status starts at -1 so that a result nobody filled in cannot pass for a successful read.
    struct Read {
        int status = -1;
        uint16_t type = 0;
        uint32_t size = 0;
        uint32_t value = 0;
        const WCHAR* text = nullptr;
    };
    // With type and size left at 0 the row supplies both, and the read reports back what it used.
    // The 0xAA fill makes a read that claims success but writes too little show up as a wrong
    // value. The buffer must hold the widest block read here, the 92 bytes of item 304.
    Read ReadItem(uint16_t item, uint16_t type = 0, uint32_t size = 0) {
        Read r;
        r.type = type;
        r.size = size;
        uint8_t buffer[128];
        std::memset(buffer, 0xAA, sizeof(buffer));
        r.status = GetSettingItem(item, record_.get(), &r.type, &r.size, buffer);
        // Three result shapes share one struct: a text gives its pointer, up to four bytes give a
        // number, and anything wider gives 1 when each byte is zero. The type is tested first
        // because a text's result is a pointer whatever its size says. A 2-byte number fills only
        // the low half of the zeroed value, so it compares directly.
        if (r.status == 0 && r.type == 6)
            std::memcpy(&r.text, buffer, sizeof(r.text));
        else if (r.status == 0 && r.size <= 4)
            std::memcpy(&r.value, buffer, r.size);
        else if (r.status == 0)
            r.value = std::all_of(buffer, buffer + r.size, [](uint8_t b) { return b == 0; });
        return r;
    }
};

TEST_F(SettingItems, ReadsThroughOverridesBridgeDefaultsAndRules) {
    using Setup = std::function<void()>;
    const Setup none = [] {};
    const Setup mono = [this] { record_->colourDeviceType = 1; };
    // Pins the governing item through its override row, so the dependency rules see colour mode 1
    // although the manager still holds "Color".
    const Setup colourMode1 = [this] { Override(270, 1); };
    const Setup fourUp = [this] { Set("MultipleUp", "4Up"); };
    const Setup cms = [this] { Set("ColorAdjustmentMode", "CMSAdjustment"); };
    const Setup complementary = [this] {
        Set("ColorAdjustmentMode", "ComplementaryColorConversion");
    };
    struct Case {
        const char* what;
        uint16_t item;
        Setup setup;
        int status;
        uint32_t value;
        uint16_t type = 0;  // expected type and width (0: not checked)
        uint32_t size = 0;
    };
    // Values are compared after both the lookup and the rules. Item 346, for instance, has the
    // default 11, which shows with item 20 at 600 and turns into 0 with item 20 at 300, while the
    // status stays 0 in both cases.
    const Case cases[] = {
        // Item 264 is the page order on the sheet: 1 for a left-to-right
        // order of several pages, 0 for one page a sheet (the rows after
        // this one keep four pages a sheet).
        {"the bridge answers a served item: one page a sheet", 264, none, 0, 0, 3, 2},
        {"the bridge answers a served item", 264, fourUp, 0, 1, 3, 2},
        {"the output paper size is served: it follows the paper (267)", 262, none, 0, 267, 3, 2},
        // The description's "OutputColor" is item 270: Auto 0, Gray 1, Color 2.
        {"colour mode from the description", 270, none, 0, 2, 8, 1},
        {"colour mode Gray", 270, [this] { Set("OutputColor", "Gray"); }, 0, 1, 8, 1},
        {"colour mode Auto", 270, [this] { Set("OutputColor", "Auto"); }, 0, 0, 8, 1},
        {"an active override row answers", 270, colourMode1, 0, 1, 8, 1},
        {"a byte item read as an option code", 404, none, 0, 0, 3, 2},
        {"a constant-list default", 1281, none, 0, 1, 1, 4},
        {"no default: the neutral value", 392, none, 0, 0, 5, 4},
        {"item 311's default while its guards agree", 311, none, 0, 1, 5, 4},
        {"item 311 without default in the monochrome image", 311, mono, 0, 0, 5, 4},
        {"an unknown item", 30000, none, 16, 0},
        {"346: a resolution other than 600 makes it 0", 346, [this] { Override(20, 300); }, 0, 0, 8,
         1},
        {"346: at 600 dpi its default", 346, [this] { Override(20, 600); }, 0, 11, 8, 1},
        {"8205: the header version while item 336 is 0", 8205, none, 0, 0x3000000, 5, 4},
        {"1317 applies while the colour mode is not 1", 1317, none, 0, 1, 1, 4},
        {"1317 reads 0 in colour mode 1", 1317, colourMode1, 0, 0, 1, 4},
        {"1308 reads 0 in colour mode 2", 1308, none, 0, 0, 1, 4},
        {"1308 applies in colour mode 1", 1308, colourMode1, 0, 1, 1, 4},
        {"1307 needs item 271 to be 8", 1307, none, 0, 0, 1, 4},
        {"273 applies with general colour processing (2)", 273, none, 0, 7, 1, 4},
        {"273 reads 0 with a CMS adjustment (1)", 273, cms, 0, 0, 1, 4},
        {"273 applies with complementary colours (4)", 273, complementary, 0, 7, 1, 4},
        {"280 applies in colour mode 2 with general processing", 280, none, 0, 5, 3, 2},
        {"280 reads 0 in colour mode 1", 280, colourMode1, 0, 0, 3, 2},
        {"280 reads 0 with a CMS adjustment", 280, cms, 0, 0, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The resets run before the case's own setup, which would otherwise be overwritten.
        // Reloading deactivates the rows an earlier case pinned, such as 270 or 20. A setting not
        // reset here, such as MultipleUp, carries over into later cases.
        LoadItemOverrides(record_.get(), false);
        record_->colourDeviceType = 2;
        Set("ColorAdjustmentMode", "General");
        Set("OutputColor", "Color");
        c.setup();
        const Read r = ReadItem(c.item);
        EXPECT_EQ(r.status, c.status);
        // A failed read has no value, type or width to compare.
        if (c.status != 0) continue;
        EXPECT_EQ(r.value, c.value);
        if (c.type) {
            EXPECT_EQ(r.type, c.type);
            EXPECT_EQ(r.size, c.size);
        }
    }
}

TEST_F(SettingItems, TextsAndBlocks) {
    Read r = ReadItem(5633);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.type, 6);
    // The read delivers a pointer, not a copy, so the text is looked at in place and nothing is
    // freed.
    EXPECT_EQ(qz::WView(r.text), u"UnknownUser");
    r = ReadItem(5640);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(qz::WView(r.text), u"\u30e6\u30fc\u30b6\u30fc\u5b9a\u7fa96");
    // The model name comes from the manager, not from the default image.
    r = ReadItem(259);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(qz::WView(r.text), u"QZ Sample 5500 PCL/PS-Series");
    // A block reads as zeros of its width.
    r = ReadItem(304);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.type, 9);
    EXPECT_EQ(r.size, 92u);
    EXPECT_EQ(r.value, 1u);  // all zero
    // A served text comes from the manager.
    Set("SecurePrintUserID", "alice");
    // The caller states type 6 itself. The size of 4 does not shorten the result: a whole pointer
    // is written into the variable.
    uint16_t type = 6;
    uint32_t size = 4;
    const WCHAR* text = nullptr;
    ASSERT_EQ(GetSettingItem(17, record_.get(), &type, &size, &text), 0);
    EXPECT_EQ(qz::WView(text), u"alice");
}

TEST_F(SettingItems, OverrideRowsFreezeTheirItemsUntilReloaded) {
    ASSERT_EQ(ReadItem(21).status, 16);  // not in the default table: the caller gives the type
    // Giving type 2 and width 2 makes the same item readable, because the bridge needs no default
    // row to answer.
    EXPECT_EQ(ReadItem(21, 2, 2).value, 100u);
    // Filling reads each row's item now and keeps the result, here 100 for item 21. The later
    // change to 200 therefore stays hidden until the rows are reloaded without filling.
    LoadItemOverrides(record_.get(), true);
    EXPECT_TRUE(record_->optionWord & kPdevItemOverridesLoaded);
    Set("AppZoomValue", "200");
    EXPECT_EQ(ReadItem(21).value, 100u);  // frozen; the row gives the type
    EXPECT_EQ(ReadItem(21).type, 2);
    LoadItemOverrides(record_.get(), false);
    EXPECT_FALSE(record_->optionWord & kPdevItemOverridesLoaded);
    EXPECT_EQ(ReadItem(21, 2, 2).value, 200u);

    // An active row answers without the bridge.
    Override(20, 600);
    // Without the PDEV object there is no bridge to ask, so the 600 can only come from the row.
    record_->pdevObject = nullptr;
    const Read r = ReadItem(20);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, 600u);
    uint32_t value = 0;
    uint16_t type = 0;
    EXPECT_EQ(FindItemOverride(record_.get(), 0, &value, 20, &type), 0);
    EXPECT_EQ(type, 2);
    // Item 264 has no active row, and the lookup reports 16 instead of going on to the bridge or
    // the defaults.
    EXPECT_EQ(FindItemOverride(record_.get(), 0, &value, 264, &type), 16);
}

TEST_F(SettingItems, WritesGoThroughTheBridgeButNeverToTexts) {
    EXPECT_EQ(SetSettingItem(334, record_.get(), 1), 0);
    EXPECT_EQ(ReadItem(334).value, 1u);
    EXPECT_EQ(Get("JobType"), "SecurePrint");
    // The variable's width has to match the width argument: two bytes for type 3.
    const uint16_t four = 4;
    EXPECT_EQ(SetSettingItemValue(record_.get(), 334, 3, 2, &four), 0);
    EXPECT_EQ(Get("JobType"), "DelayedPrint");
    EXPECT_EQ(SetSettingItem(334, record_.get(), 99), 16);  // refused by the manager
    // Texts and blocks are never written, and the caller learns it.
    EXPECT_EQ(SetSettingItem(5633, record_.get(), 1), 16);
    EXPECT_EQ(SetSettingItem(304, record_.get(), 1), 16);
    EXPECT_EQ(SetSettingItem(30000, record_.get(), 1), 16);  // outside the table
    // A missing record gives the same 16 as a refused write, so callers cannot tell the two apart
    // by status.
    EXPECT_EQ(SetSettingItem(264, nullptr, 1), 16);
}

TEST_F(SettingItems, CheckedAndEffectiveReads) {
    Override(270, 1);
    Set("MultipleUp", "4Up");  // item 264 then reads 1
    // The pattern proves that the neutral 0 is really written over all four bytes and not just
    // left in place.
    uint32_t value = 0xAAAAAAAA;
    EXPECT_EQ(GetItemChecked(1317, record_.get(), 1, 4, &value), 0);
    EXPECT_EQ(value, 0u);
    // The checked read folds the lookup's 16 into its own failure code 3.
    EXPECT_EQ(GetItemChecked(30000, record_.get(), 0, 0, &value), 3);
    // With item 270 at 1, item 1317 does not apply (2) and item 1308 does (1). Item 264 depends on
    // no other setting and so applies.
    EXPECT_EQ(IsItemApplicable(1317, record_.get()), 2);
    EXPECT_EQ(IsItemApplicable(1308, record_.get()), 1);
    EXPECT_EQ(IsItemApplicable(264, record_.get()), 1);
    EXPECT_EQ(GetEffectiveItemValue(record_.get(), 264, 0, 0), 1);
    EXPECT_EQ(GetEffectiveItemValue(record_.get(), 1317, 0, 0), 0);
    // The result has no separate status: -1 stands for a failed read, while an item that does not
    // apply gives its neutral value, as 1317 does above.
    EXPECT_EQ(GetEffectiveItemValue(record_.get(), 30000, 0, 0), -1);
    const auto* text =
        reinterpret_cast<const WCHAR*>(GetEffectiveItemValue(record_.get(), 5633, 0, 0));
    EXPECT_EQ(qz::WView(text), u"UnknownUser");
    uint16_t shortValue = 0;
    EXPECT_EQ(GetSettingItemShort(262, record_.get(), &shortValue), 0);
    EXPECT_EQ(shortValue, 267);  // the output paper follows the paper: "SameAsPaperSize"
}

TEST_F(SettingItems, DefaultsAndNeutralValues) {
    uint8_t buffer[64] = {};
    EXPECT_EQ(ReadItemDefault(record_.get(), 5633, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(qz::WView(reinterpret_cast<WCHAR*>(buffer)), u"UnknownUser");
    EXPECT_EQ(ReadItemDefault(record_.get(), 5633, buffer, 23), 16);  // 11 characters + NUL
    // The bound is exact: 11 characters of 2 bytes plus a 2-byte terminator make 24, so 24
    // succeeds where 23 is refused.
    EXPECT_EQ(ReadItemDefault(record_.get(), 5633, buffer, 24), 0);
    // Item 392 has no default of its own, so this call fails, although the full read of the item
    // succeeds with the neutral 0.
    EXPECT_EQ(ReadItemDefault(record_.get(), 392, buffer, sizeof(buffer)), 16);
    EXPECT_EQ(FindItemDefault(record_.get(), 289, nullptr), nullptr);  // moved to 1832

    uint32_t v = 0xAAAAAAAA;
    EXPECT_EQ(GetNeutralItemValue(270, 8, 1, &v), 0);
    // Only the low byte is compared, since a width of 1 leaves the other three at 0xAA.
    EXPECT_EQ(v & 0xFF, 1u);
    v = 0;
    // The item number alone selects this value; type 0 and width 0 show that the caller need not
    // know either. A width of 0 counts as 4.
    EXPECT_EQ(GetNeutralItemValue(29244, 0, 0, &v), 0);
    EXPECT_EQ(v, 10000u);
    // A text has no neutral value, so type 6 is refused.
    EXPECT_EQ(GetNeutralItemValue(5, 6, 4, &v), 16);
    uint32_t width = 0;
    v = 0xAAAAAAAA;
    EXPECT_EQ(GetDependentNeutralValue(454, &v, &width), 0);
    EXPECT_EQ(width, 1u);
    // The reported width of 1 is also the number of bytes written: just the low byte of the
    // pattern turns to 0.
    EXPECT_EQ(v, 0xAAAAAA00u);
    // An item without a dependent neutral value gives 3 here, not the 16 of the general neutral
    // lookup.
    EXPECT_EQ(GetDependentNeutralValue(264, &v, &width), 3);
}

TEST(DefaultTable, RangesHoldTheirRowsInOrder) {
    // Rows per range, 1133 in all. Adding or removing a default row means changing the count of
    // its range here.
    const size_t rows[] = {45, 46, 47, 28, 36, 96, 88, 256, 83, 32, 79, 297};
    const auto ranges = GetItemDefaultRanges();
    // This has to stop the test on a mismatch, because the loop below indexes the counts by range
    // number.
    ASSERT_EQ(ranges.size(), std::size(rows));
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].rows.size(), rows[i]) << ranges[i].first;
        for (const ITEM_DEFAULT_ROW& row : ranges[i].rows) {
            // The row stores the item as a signed 16-bit number. Without the cast, an item above
            // 32767 would compare as negative and fall below its range.
            EXPECT_GE(static_cast<uint16_t>(row.item), ranges[i].first);
            EXPECT_LE(static_cast<uint16_t>(row.item), ranges[i].last);
        }
    }
}

// ---- rules the sample cannot show: a manager answering by function ID -------------

class ItemRules : public ::testing::Test {
  protected:
    void SetUp() override {
        record_ = std::make_unique<RENDER_PDEV>();
        record_->pdevObject = &pdev_;
        record_->colourDeviceType = 2;
        LoadItemOverrides(record_.get(), false);
    }
    // Declared before the record, and so destroyed after it, because the record keeps a plain
    // pointer to this object.
    rendertest::TablePdev pdev_;
    std::unique_ptr<RENDER_PDEV> record_;
};

TEST_F(ItemRules, HeaderVersionAndFormJobs) {
    auto& ids = pdev_.manager.ids;
    uint32_t v = 0;
    uint16_t type = 0;
    uint32_t size = 0;
    // With item 336 at 1, item 8205 gives 0x1010802 instead of the 0x3000000 it has while 336 is
    // 0.
    ids[336] = 1;
    ASSERT_EQ(GetSettingItem(8205, record_.get(), &type, &size, &v), 0);
    EXPECT_EQ(v, 0x1010802u);
    EXPECT_EQ(GetJobInfoHeaderVersion(v, record_.get()), 0x3000000u);  // outside the range
    EXPECT_EQ(GetJobInfoHeaderVersion(0x3000100, record_.get()), 0x3000000u);
    // Item 1332 decides whether 0x3000100 is kept or lowered to 0x3000000. It does not help
    // 0x3010001, which falls back even with 1332 at 1.
    ids[1332] = 1;
    EXPECT_EQ(GetJobInfoHeaderVersion(0x3000100, record_.get()), 0x3000100u);
    EXPECT_EQ(GetJobInfoHeaderVersion(0x3010001, record_.get()), 0x3000000u);

    // 0x108 has the low byte 8, so it satisfies item 1307's rule and the stored 5 comes through
    // instead of the neutral 0.
    ids[271] = 0x108;  // compared in its low byte
    ids[1307] = 5;
    // Both are in-out arguments: left alone, they would pass the type and width of the previous
    // read as the caller's own choice.
    type = 0, size = 0;
    ASSERT_EQ(GetSettingItem(1307, record_.get(), &type, &size, &v), 0);
    EXPECT_EQ(v, 5u);
}

TEST_F(ItemRules, CollationKindByFamily) {
    auto& ids = pdev_.manager.ids;
    // Only the address matters: the call wants two non-null references, and one variable serves
    // for both.
    int ref = 0;
    EXPECT_EQ(GetCollationKind(nullptr, record_.get(), &ref), 0);
    ids[8206] = 0;
    EXPECT_EQ(GetCollationKind(&ref, record_.get(), &ref), 2);
    ids[8206] = 1;
    EXPECT_EQ(GetCollationKind(&ref, record_.get(), &ref), 1);
    pdev_.brillenFamily = true;
    // Item 8206 is still 1 from the step before, so the 2 that follows shows that this family is
    // judged by item 1344 alone.
    ids[1344] = 0;
    EXPECT_EQ(GetCollationKind(&ref, record_.get(), &ref), 2);
    ids[1344] = 1;
    EXPECT_EQ(GetCollationKind(&ref, record_.get(), &ref), 1);
}

TEST_F(ItemRules, DeviceUtilitiesReadThroughTheRecord) {
    pdev_.manager.ids[264] = 4;
    pdev_.manager.textIds[17] = u"bob";
    RecordDeviceBridge bridge(record_.get());
    EXPECT_EQ(GetItemAsInt(&bridge, 264, 3), 4);
    // For type 6 the integer is the text's address and has to be cast back before use.
    EXPECT_EQ(qz::WView(reinterpret_cast<const WCHAR*>(GetItemAsInt(&bridge, 17, 6))), u"bob");
    EXPECT_EQ(SetItemValueChecked(&bridge, 264, 2), 0);
    // The write reaches the manager's own entry, replacing the 4 set at the start.
    EXPECT_EQ(pdev_.manager.ids[264], 2);
}

}  // namespace
