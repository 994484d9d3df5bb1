// Booklet sheet order: sides per subset, the pages on each side, the
// division of a job into subsets and when a subset is complete.
#include "render/drawing/booklet_order.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "render/devicedb/ddd_handle.h"
#include "render/settings/render_core_services.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_bridge.h"
#include "render/testing/render_settings_fixture.h"

namespace {

TEST(BookletOrder, SidesOfASubset) {
    const struct {
        uint16_t first, last;
        int coverApart;
        bool brillenPellor;
        int sides;
    } cases[] = {
        {0, 7, 0, false, 4}, {0, 8, 0, false, 6}, {4, 7, 0, false, 2}, {0, 7, 1, false, 5},
        {0, 7, 1, true, 5},  {0, 5, 1, true, 5},  {0, 5, 1, false, 3}, {8, 9, 1, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountBookletSides(c.first, c.last, c.coverApart, c.brillenPellor), c.sides)
            << c.first << "-" << c.last << " cover apart " << c.coverApart;
}

TEST(BookletOrder, PagesOnEachSide) {
    using Pair = std::pair<int, int>;
    const struct {
        const char* what;
        uint16_t first, last;
        int binding, faceDown, coverApart;
        std::vector<Pair> sides;
    } cases[] = {
        {"8 pages, face up", 0, 7, 1, 0, 0, {{3, 4}, {5, 2}, {1, 6}, {7, 0}}},
        {"8 pages, face down", 0, 7, 1, 1, 0, {{7, 0}, {1, 6}, {5, 2}, {3, 4}}},
        // Six pages on two sheets: the positions past the last page are blank.
        {"6 pages, face up",
         0,
         5,
         1,
         0,
         0,
         {{3, 4}, {5, 2}, {1, kBlankPosition}, {kBlankPosition, 0}}},
        // The other binding swaps the two positions of each side.
        {"8 pages, binding 2", 0, 7, 2, 0, 0, {{4, 3}, {2, 5}, {6, 1}, {0, 7}}},
    };
    for (const auto& c : cases) {
        std::vector<Pair> sides;
        const int count = CountBookletSides(c.first, c.last, c.coverApart);
        for (int u = 0; u < count; ++u)
            sides.emplace_back(GetBookletPageIndex(c.first, c.last, static_cast<uint16_t>(u),
                                                   c.binding, 0, c.faceDown, c.coverApart),
                               GetBookletPageIndex(c.first, c.last, static_cast<uint16_t>(u),
                                                   c.binding, 1, c.faceDown, c.coverApart));
        EXPECT_EQ(sides, c.sides) << c.what;
    }
}

TEST(BookletOrder, SubsetsOfAJob) {
    using Ranges = std::vector<std::pair<int, int>>;
    auto split = [](uint16_t pages, int reverse, uint16_t sheets) {
        std::vector<BOOKLET_RANGE> ranges(
            static_cast<size_t>(std::max(SplitBookletSubsets(pages, reverse, sheets, nullptr), 0)));
        SplitBookletSubsets(pages, reverse, sheets, &ranges);
        Ranges out;
        for (const BOOKLET_RANGE& r : ranges) out.emplace_back(r.first, r.last);
        return out;
    };
    EXPECT_EQ(split(10, 0, 2), (Ranges{{0, 7}, {8, 9}}));
    EXPECT_EQ(split(10, 1, 2), (Ranges{{8, 9}, {0, 7}}));
    // Five sheets in two subsets: the first takes the extra sheet.
    EXPECT_EQ(split(20, 0, 3), (Ranges{{0, 11}, {12, 19}}));
    EXPECT_EQ(split(3, 0, 1), (Ranges{{0, 2}}));
    // Nothing to divide, or subsets of no sheets: no subsets at all.
    EXPECT_EQ(SplitBookletSubsets(0, 0, 2, nullptr), -1);
    EXPECT_EQ(SplitBookletSubsets(10, 0, 0, nullptr), -1);
}

TEST(BookletOrder, SubsetCompletion) {
    const struct {
        uint16_t first, page, sheets;
        int coverApart, answer;
    } cases[] = {
        {0, 7, 2, 0, 1},  {0, 6, 2, 0, 2}, {0, 3, 1, 0, 1}, {8, 15, 2, 0, 1},
        {8, 14, 2, 0, 2}, {0, 5, 2, 1, 1}, {0, 4, 2, 1, 2}, {0, 100, 0, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsBookletSubsetComplete(c.first, c.page, c.sheets, c.coverApart), c.answer)
            << c.first << " " << c.page << " " << c.sheets << " " << c.coverApart;
}

class TrayFitTest : public rendertest::RenderSettingsTest {};

// A tray list of the sample database (list record 32770, the list of the
// tray of that number): papers 1, 2 and 4 with their fit codes, and the size
// ranges 100-300 wide by 200-400 long.
TEST_F(TrayFitTest, PapersOfTheTrayList) {
    DDD_HANDLE* database = ddd_Open(printer_);
    ASSERT_NE(database, nullptr);
    const struct {
        uint16_t code, width, height;
        int fit;
    } cases[] = {
        {2, 0, 0, 20},    {4, 0, 0, 40},  // listed papers
        {9, 500, 500, 0},                 // neither listed nor in the ranges
        {7, 150, 250, 1},                 // in the ranges as it is
        {7, 250, 150, 2},                 // in the ranges turned
        {7, 250, 250, 3},                 // both
        {7, 500, 500, 0},                 // neither
    };
    for (const auto& c : cases) {
        PAPER_BLOCK paper;
        paper.paperCode = c.code;
        paper.width = c.width;
        paper.height = c.height;
        EXPECT_EQ(GetTrayPaperFit(record_.get(), database->ddd, database->cdd, 32770, paper), c.fit)
            << c.code << " " << c.width << " x " << c.height;
    }
    // A tray without a list: nothing is known.
    EXPECT_EQ(GetTrayPaperFit(record_.get(), database->ddd, database->cdd, 1, PAPER_BLOCK{}), 0);
    ddd_Close(database);
}

// The paper the feed rotation is decided for: a device paper code above 9999
// is rewritten as 256 in the layout itself; 9999 stays.
TEST_F(TrayFitTest, DevicePaperCodesAbove9999BecomeTheCustomCode) {
    DDD_HANDLE* database = ddd_Open(printer_);
    ASSERT_NE(database, nullptr);
    record_->dddFile = database->ddd;
    record_->cddFile = database->cdd;
    for (const auto& [code, kept] :
         {std::pair<uint16_t, uint16_t>{9999, 9999}, {10000, 256}, {65535, 256}, {9, 9}}) {
        PAGE_LAYOUT layout;
        layout.devicePaper.paperCode = code;
        layout.tray = 32770;
        uint16_t rotate = 7;
        EXPECT_EQ(DecideFeedRotation(record_.get(), &layout, &rotate, nullptr), 0) << code;
        EXPECT_EQ(layout.devicePaper.paperCode, kept) << code;
        EXPECT_LE(rotate, 1) << code;
    }
    record_->dddFile = record_->cddFile = nullptr;
    ddd_Close(database);
}

// A render core whose numbered setting items can be set by the test.
class ItemCore : public CRenderCore {
  public:
    using CRenderCore::CRenderCore;
    using CRenderCore::GetSettingItem;
    int GetSettingItem(uint32_t item, int32_t* value) override {
        const auto it = items.find(item);
        if (it == items.end() || !value) return CRenderCore::GetSettingItem(item, value);
        *value = it->second;
        return 0;
    }
    std::map<uint32_t, int32_t> items;
};

// One device record deciding the feed of page after page, each differing from
// the one before in one thing the tray fit is made of: the turn follows that
// thing every time, also when an earlier page asked for the same again. The
// sample database's tray 32770 lists papers 1, 2 and 4 and takes 100-300 by
// 200-400 either way round; tray 2 lists paper 9 as turned (2); trays 7
// (automatic) and 4 (bypass) list nothing and take the same ranges. With the
// bypass setting (item 29308) on, tray 7 asks tray 4 too, and a fit tray 7
// does not have alone makes the fit "both" (3): turned on copy 0.
TEST_F(TrayFitTest, EachPageFollowsWhatItsFitIsMadeOf) {
    DDD_HANDLE* database = ddd_Open(printer_);
    ASSERT_NE(database, nullptr);
    ItemCore core(&pdev_, record_.get());
    record_->core = &core;
    record_->dddFile = database->ddd;
    record_->cddFile = database->cdd;
    const struct {
        const char* change;
        uint16_t tray, code, width, height;
        int32_t bypass;
        uint16_t turn;
    } pages[] = {
        {"first", 32770, 7, 150, 250, 0, 0},
        {"width", 32770, 7, 350, 250, 0, 1},
        {"width back", 32770, 7, 150, 250, 0, 0},
        {"height", 32770, 7, 250, 150, 0, 1},
        {"height", 32770, 7, 250, 350, 0, 0},
        {"height back", 32770, 7, 250, 150, 0, 1},
        {"size back", 32770, 7, 150, 250, 0, 0},
        {"paper code", 32770, 2, 150, 250, 0, 1},
        {"paper code back", 32770, 7, 150, 250, 0, 0},
        {"other paper", 32770, 9, 150, 250, 0, 0},
        {"tray", 2, 9, 150, 250, 0, 1},
        {"tray back", 32770, 9, 150, 250, 0, 0},
        {"automatic tray", 7, 7, 150, 250, 0, 0},
        {"bypass on", 7, 7, 150, 250, 1, 1},
        {"bypass off", 7, 7, 150, 250, 0, 0},
        {"bypass on again", 7, 7, 150, 250, 1, 1},
    };
    for (const auto& p : pages) {
        if (core.items[29308] != p.bypass) {
            // A setting written forgets what the page headers kept.
            core.items[29308] = p.bypass;
            ForgetPageHeaderItems(record_.get());
        }
        PAGE_LAYOUT layout;
        layout.tray = p.tray;
        layout.devicePaper.paperCode = p.code;
        layout.devicePaper.width = p.width;
        layout.devicePaper.height = p.height;
        uint16_t rotate = 7;
        EXPECT_EQ(DecideFeedRotation(record_.get(), &layout, &rotate, nullptr), 0) << p.change;
        EXPECT_EQ(rotate, p.turn) << p.change << ": tray " << p.tray << ", paper " << p.code << " "
                                  << p.width << " x " << p.height << ", bypass " << p.bypass;
    }
    record_->core = nullptr;
    record_->dddFile = record_->cddFile = nullptr;
    ddd_Close(database);
}

// The feed of a page whose paper fits the tray neither way follows the device's
// description (short edge first in landscape: turned). Each device reads its own
// description, also when devices of other descriptions decide pages before and
// between its pages (a ResetDC device is a new one).
TEST_F(TrayFitTest, EachDeviceTurnsAsItsOwnDescriptionSays) {
    DDD_HANDLE* database = ddd_Open(printer_);
    ASSERT_NE(database, nullptr);
    rendertest::SessionPdev bare;  // no description: the capability is not there
    struct Device {
        std::unique_ptr<RENDER_PDEV> record = std::make_unique<RENDER_PDEV>();
        std::unique_ptr<ItemCore> core;
    };
    Device described, plain, again;
    const struct {
        Device* device;
        COemPDEV* object;
        uint16_t turn;
    } devices[] = {{&described, &pdev_, 1}, {&plain, &bare, 0}, {&again, &pdev_, 1}};
    for (const auto& d : devices) {
        d.device->record->pdevObject = d.object;
        d.device->record->colourDeviceType = 2;
        d.device->core = std::make_unique<ItemCore>(d.object, d.device->record.get());
        d.device->core->items = {{29308, 0}, {1352, 0}};
        d.device->record->core = d.device->core.get();
        d.device->record->dddFile = database->ddd;
        d.device->record->cddFile = database->cdd;
    }
    for (int page = 0; page < 3; ++page) {
        for (const auto& d : devices) {
            PAGE_LAYOUT layout;
            layout.tray = 32770;
            layout.devicePaper.paperCode = 9;
            layout.devicePaper.width = layout.devicePaper.height = 500;
            uint16_t rotate = 7;
            EXPECT_EQ(DecideFeedRotation(d.device->record.get(), &layout, &rotate, nullptr), 0);
            EXPECT_EQ(rotate, d.turn) << "page " << page << ", device " << (&d - devices);
        }
    }
    for (const auto& d : devices) {
        d.device->record->core = nullptr;
        d.device->record->dddFile = d.device->record->cddFile = nullptr;
    }
    ddd_Close(database);
}

// A setting changes between two feed decisions of one device record, and
// the change is written through one of the ways a setting is written: the
// next decision reads the setting again, never what the decision before
// kept. The change itself is the test core's item 1352 (a paper that fits
// the tray neither way turns as the device's description says while it is
// 0, the other way while it is 1) or the bypass setting (29308: turned on
// the first copy); the write sets item 295 (one page a sheet).
TEST_F(TrayFitTest, EachWayOfWritingASettingMakesTheNextFeedDecisionReadItAgain) {
    DDD_HANDLE* database = ddd_Open(printer_);
    ASSERT_NE(database, nullptr);
    ItemCore core(&pdev_, record_.get());
    record_->core = &core;
    record_->dddFile = database->ddd;
    record_->cddFile = database->cdd;
    const struct {
        const char* way;
        std::function<void()> write;
    } ways[] = {
        {"the render core's setting write", [&] { core.SetSettingItemValue(295, 1); }},
        {"a setting item written on the device record",
         [&] { EXPECT_EQ(SetSettingItem(295, record_.get(), 1), kItemOk); }},
        {"a setting written by number on the PDEV object",
         [&] {
             const int32_t onePerSheet = 1;
             EXPECT_EQ(SetItemIntById(&pdev_, 295, &onePerSheet), 1);
         }},
        {"the item overrides loaded", [&] { LoadItemOverrides(record_.get(), true); }},
    };
    const auto decide = [&] {
        PAGE_LAYOUT layout;
        layout.tray = 32770;
        layout.devicePaper.paperCode = 9;
        layout.devicePaper.width = layout.devicePaper.height = 500;
        uint16_t rotate = 7;
        EXPECT_EQ(DecideFeedRotation(record_.get(), &layout, &rotate, nullptr), 0);
        return rotate;
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        core.items = {{29308, 0}, {1352, 0}};
        ForgetPageHeaderItems(record_.get());
        const uint16_t before = decide();
        EXPECT_EQ(before, 1);
        core.items[1352] = 1;
        w.write();
        EXPECT_EQ(decide(), 0);
        // The bypass setting: turned on the first copy whatever 1352 says.
        core.items[29308] = 1;
        w.write();
        EXPECT_EQ(decide(), 1);
        core.items[29308] = 0;
        w.write();
        EXPECT_EQ(decide(), 0);
        // And back.
        core.items[1352] = 0;
        w.write();
        EXPECT_EQ(decide(), before);
    }
    record_->core = nullptr;
    record_->dddFile = record_->cddFile = nullptr;
    ddd_Close(database);
}

}  // namespace
