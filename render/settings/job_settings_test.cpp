// The job settings snapshot over setting items a table manager answers: the
// value sets of the job settings and of the page layout, each value outside
// its set failing the load at that field, and the small rules built on them.
#include "render/settings/job_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gdi/devmode.h"
#include "render/settings/settings_bridge.h"
#include "render/testing/table_manager.h"

namespace {

class JobSettingsTest : public testing::Test {
  public:
    // gtest runs this once before a test, and the table loops call it again for each case, so it
    // must restore whatever a case may have changed in the DEVMODE (duplex, copies). It doesn't
    // empty the manager's tables or drop the job; the loops do that themselves at the end of each
    // case.
    void SetUp() override {
        devmode_.dmSize = sizeof devmode_;
        devmode_.dmDuplex = DMDUP_SIMPLEX;
        devmode_.dmCopies = 1;
        devmode_.dmCollate = DMCOLLATE_TRUE;
        pdev_.manager.SetPublicDevmode(&devmode_);
        record_.pdevObject = &pdev_;
        pdev_.renderPdev = &record_;
        // A plain job: monochrome, one page per sheet, no page layout.
        Items({{270, 1}, {295, 1}, {321, 0}, {263, 100}, {264, 0}, {294, 1}, {20, 600}});
    }
    // record_ is declared after pdev_ and is therefore destroyed first; the pointer is dropped
    // here so that pdev_ doesn't hold a dangling one while it is torn down.
    void TearDown() override { pdev_.renderPdev = nullptr; }

    // The job type the job record holds (the document start fills it).
    void JobType(const char* type) {
        // A job is made only when there is none, so a second call changes the type of the same
        // job.
        if (!pdev_.GetJob()) pdev_.SetJob(std::make_unique<COemJob>());
        pdev_.GetJob()->record.info.SetString(kJobEntryJobType, type);
    }
    // Values are merged into the table: an id already present is overwritten and the others stay.
    // A case that gives only {295, 9} thus changes the plain job's N-up from 1 to 9 and keeps its
    // colour, layout and scale.
    void Items(const std::map<WORD, LONG>& values) {
        for (const auto& [id, value] : values) pdev_.manager.ids[id] = value;
    }
    // The settings are reset first, so a field that the load never reaches shows its initial value
    // and not one left by the case before.
    int Load() {
        settings_ = JOB_SETTINGS{};
        return LoadJobSettings(&settings_, &record_, kLowestHeaderVersion, &devmode_, nullptr);
    }
    int LoadLayout() {
        layout_ = PAGE_LAYOUT{};
        // -2 is an answer neither loader gives. A layout case that expects -1 therefore can't pass
        // because the job settings load had failed already.
        if (Load() != 0) return -2;
        return LoadPageLayoutSettings(&layout_, &record_, &settings_, &devmode_, nullptr);
    }

    DEVMODEW devmode_{};
    rendertest::TablePdev pdev_;
    RENDER_PDEV record_;
    JOB_SETTINGS settings_{};
    PAGE_LAYOUT layout_{};
};

// Each case starts from the plain job of SetUp, changes a few inputs through its setup function,
// then compares the load's result and the fields that matter to it. A new case needs to list only
// its differences from the plain job.
TEST_F(JobSettingsTest, ValueSetsOfTheJobSettings) {
    using Setup = std::function<void(JobSettingsTest&)>;
    using Check = std::function<void(const JOB_SETTINGS&)>;
    struct Case {
        const char* what;
        Setup setup;
        int result;
        Check check;
    };
    // For cases where the answer -1 is the whole expectation.
    const Check none = [](const JOB_SETTINGS&) {};
    const Case cases[] = {
        {"a plain job", [](JobSettingsTest&) {}, 0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.colourMode, 1);
             EXPECT_EQ(js.duplex, 1);
             EXPECT_EQ(js.nup, 1);
             EXPECT_EQ(js.fit, 1);
             EXPECT_EQ(js.storePages, 0);
             EXPECT_EQ(js.alwaysSet, 1);
         }},
        {"automatic colour with detection on is mode 0",
         [](JobSettingsTest& t) {
             // Value 3 of item 270 is not a colour mode by itself: item 1289 decides what it
             // becomes. With 1 the result is mode 0 with autoColour set, with 0 (the next case) it
             // is mode 2.
             t.Items({{270, 3}, {1289, 1}});
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.colourMode, 0);
             EXPECT_EQ(js.autoColour, 1);
         }},
        {"automatic colour with detection off is colour",
         [](JobSettingsTest& t) {
             t.Items({{270, 3}, {1289, 0}});
         },
         0, [](const JOB_SETTINGS& js) { EXPECT_EQ(js.colourMode, 2); }},
        {"colour mode 4 is outside the set",
         [](JobSettingsTest& t) {
             t.Items({{270, 4}});
         },
         -1, none},
        {"long-edge duplex", [](JobSettingsTest& t) { t.devmode_.dmDuplex = DMDUP_VERTICAL; }, 0,
         [](const JOB_SETTINGS& js) { EXPECT_EQ(js.duplex, 2); }},
        {"duplex 4 is outside the set",
         [](JobSettingsTest& t) {
             t.devmode_.dmDuplex = 4;
             // N-up 4 is a valid value, put here on purpose: had the load gone on after the bad
             // duplex, nup would read 4 and not 1.
             t.Items({{295, 4}});
         },
         -1,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.colourMode, 1);  // the fields before it are loaded
             EXPECT_EQ(js.nup, 1);         // those after it keep their cleared values
         }},
        {"a header/footer item that is on has its place, the others none (0xFFFF)",
         [](JobSettingsTest& t) {
             // Items 1296 to 1301 are the six switches. Here 1298 and 1299 are on, and their
             // places 513 and 515 come from items 353 and 354 and land at index 2 and 3. Items 351
             // and 355 also carry places, but their switches (1296 and 1300) are off, so these
             // must not show up.
             t.Items({{1296, 0},
                      {1297, 0},
                      {1298, 1},
                      {1299, 1},
                      {1300, 0},
                      {1301, 0},
                      {351, 257},
                      {353, 513},
                      {354, 515},
                      {355, 771}});
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.headerFooter, 1);
             // -1 is 0xFFFF held in a signed 16-bit field.
             const int16_t places[6] = {-1, -1, 513, 515, -1, -1};
             for (int i = 0; i < 6; ++i) EXPECT_EQ(js.headerFooterContent[i], places[i]) << i;
         }},
        {"no header/footer item on: no flag and no places",
         [](JobSettingsTest& t) {
             // Item 351 still has a place, which must be ignored while its switch is off.
             t.Items(
                 {{1296, 0}, {1297, 0}, {1298, 0}, {1299, 0}, {1300, 0}, {1301, 0}, {351, 257}});
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.headerFooter, 0);
             for (int i = 0; i < 6; ++i) EXPECT_EQ(js.headerFooterContent[i], -1) << i;
         }},
        {"N-up 9 turns fitting off",
         [](JobSettingsTest& t) {
             t.Items({{295, 9}});
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.nup, 9);
             // The plain job has fit 1, so the 0 comes from the N-up alone.
             EXPECT_EQ(js.fit, 0);
         }},
        {"N-up 3 fails",
         [](JobSettingsTest& t) {
             // 3 lies between the valid values 2 and 4, and 6 in the next case between 4 and 8:
             // the check is against a set, so a plain range test would wrongly let both through.
             t.Items({{295, 3}});
         },
         -1, none},
        {"N-up 6 fails",
         [](JobSettingsTest& t) {
             t.Items({{295, 6}});
         },
         -1, none},
        {"a 3 x 3 poster",
         [](JobSettingsTest& t) {
             // Item 321 selects the layout: 0 none, 1 poster, 2 booklet. The poster grid is packed
             // into item 296 with one count in each byte, so 0x303 is 3 and 3. As both are equal,
             // this case doesn't tell which byte holds the columns.
             t.Items({{321, 1}, {296, 0x303}});
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.poster, 1);
             EXPECT_EQ(js.posterColumns, 3);
             EXPECT_EQ(js.posterRows, 3);
         }},
        {"a poster grid of 0x203 fails",
         [](JobSettingsTest& t) {
             // 0x203 holds the counts 2 and 3, each small enough on its own; it is the combination
             // that is refused.
             t.Items({{321, 1}, {296, 0x203}});
         },
         -1, none},
        {"page layout 3 fails",
         [](JobSettingsTest& t) {
             t.Items({{321, 3}});
         },
         -1, none},
        {"booklet subsets of 2 sheets",
         [](JobSettingsTest& t) {
             // Item 446 is the booklet kind. Kind 2 is tested with its sheet count in item 323,
             // and kind 1, two cases below, with item 4364. A booklet also turns fitting off, as
             // N-up does.
             t.Items({{321, 2}, {446, 2}, {323, 2}});
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.booklet, 1);
             EXPECT_EQ(js.sheetsPerSubset, 2);
             EXPECT_EQ(js.fit, 0);
         }},
        {"booklet subsets of no sheets fail",
         [](JobSettingsTest& t) {
             t.Items({{321, 2}, {446, 2}, {323, 0}});
         },
         -1, none},
        {"even booklet subsets of no sheets fail",
         [](JobSettingsTest& t) {
             t.Items({{321, 2}, {446, 1}, {4364, 0}});
         },
         -1, none},
        {"booklet kind 3 fails",
         [](JobSettingsTest& t) {
             t.Items({{321, 2}, {446, 3}});
         },
         -1, none},
        {"a fax job clears output size equals paper",
         [](JobSettingsTest& t) {
             // Value 267 of item 262 is what sets outputSizeEqualsPaper, as the form case below
             // shows with the same item; only the fax job type makes the difference here.
             t.Items({{262, 267}});
             t.JobType("Fax");
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.jobMode, kJobModeFax);
             EXPECT_EQ(js.outputSizeEqualsPaper, 0);
         }},
        {"a form job is job mode 0",
         [](JobSettingsTest& t) {
             t.Items({{262, 267}});
             // "Form" is not among the job types that have a mode, so it falls to 0 and the fax
             // exception doesn't apply.
             t.JobType("Form");
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.jobMode, 0);
             EXPECT_EQ(js.outputSizeEqualsPaper, 1);
         }},
        {"manual duplex needs the word True exactly",
         [](JobSettingsTest& t) {
             t.devmode_.dmDuplex = DMDUP_VERTICAL;
             t.Items({{1365, 1}});
             // Duplex and item 1365 are the same as in the next case, so only the spelling of the
             // option decides: "TRUE" leaves manual duplex off, "True" turns it on.
             t.pdev_.manager.options["pfsst_ManualDuplex"] = "TRUE";
         },
         0, [](const JOB_SETTINGS& js) { EXPECT_EQ(js.manualDuplex, 0); }},
        {"manual duplex stores the pages",
         [](JobSettingsTest& t) {
             t.devmode_.dmDuplex = DMDUP_VERTICAL;
             t.Items({{1365, 1}});
             t.pdev_.manager.options["pfsst_ManualDuplex"] = "True";
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.manualDuplex, 1);
             EXPECT_EQ(js.storePages, 1);
         }},
        {"reverse order stores the pages",
         [](JobSettingsTest& t) {
             // Pages are stored for reverse order too, here with simplex and no manual duplex, so
             // either setting alone is enough for storePages.
             t.Items({{1312, 1}});
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.reverseOrder, 1);
             EXPECT_EQ(js.storePages, 1);
         }},
        {"red text shaded dark, transparency type 2",
         [](JobSettingsTest& t) {
             t.pdev_.manager.options["UniversalEmphasisPrint"] = "ShadeRedTextDark";
             // The transparency codes don't follow the digit in the option's name: "Type2" gives 3
             // and "Type3", in the next case, gives 2.
             t.pdev_.manager.options["TransparentProcessMethod"] = "Type2";
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.emphasisPrint, 2);
             EXPECT_EQ(js.transparencyMethod, 3);
         }},
        {"red text underlined, transparency type 3",
         [](JobSettingsTest& t) {
             t.pdev_.manager.options["UniversalEmphasisPrint"] = "UnderlineRedText";
             t.pdev_.manager.options["TransparentProcessMethod"] = "Type3";
         },
         0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.emphasisPrint, 3);
             EXPECT_EQ(js.transparencyMethod, 2);
         }},
        {"copies are the DEVMODE's", [](JobSettingsTest& t) { t.devmode_.dmCopies = 4; }, 0,
         [](const JOB_SETTINGS& js) {
             EXPECT_EQ(js.copies, 4);
             // Collate is 1 because SetUp puts DMCOLLATE_TRUE into the DEVMODE.
             EXPECT_EQ(js.collate, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.setup(*this);
        // EXPECT, not ASSERT, so a failing case still reaches the clean-up below and the cases
        // after it run from a proper start.
        EXPECT_EQ(Load(), c.result);
        c.check(settings_);
        // Items only merges, so ids, options and the job must be emptied here. Otherwise the
        // poster's item 321, say, or the job type "Fax" would leak into the next case.
        pdev_.manager.ids.clear();
        pdev_.manager.options.clear();
        pdev_.SetJob(nullptr);
    }
}

// Item 1281 switches scaling and item 263 is the percentage. With scaling off the percentage isn't
// checked, so 24 passes and the scale is 100; with it on, 24 and 401 both fail. The range check
// comes before the N-up reset: 401 fails even with N-up 4, which would have set the scale to 100
// anyway.
TEST_F(JobSettingsTest, ValueSetsOfThePageLayout) {
    struct Case {
        const char* what;
        std::map<WORD, LONG> items;
        int result;
        int16_t scale;
    };
    const Case cases[] = {
        {"scaling off is 100 %", {{1281, 0}, {263, 24}}, 0, 100},
        {"scaling on at 50 %", {{1281, 1}, {263, 50}}, 0, 50},
        {"a scale of 24 fails", {{1281, 1}, {263, 24}}, -1, 0},
        {"a scale of 401 fails", {{1281, 1}, {263, 401}}, -1, 0},
        {"a scale outside the range fails before N-up resets it",
         {{1281, 1}, {263, 401}, {295, 4}},
         -1,
         0},
        {"N-up resets the scale", {{1281, 1}, {263, 50}, {295, 4}}, 0, 100},
        {"layout order 7 fails", {{264, 7}}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Items(c.items);
        EXPECT_EQ(LoadLayout(), c.result);
        // After a failure the scale isn't compared, so the 0 in the failing rows is only a filler.
        if (c.result == 0) EXPECT_EQ(layout_.scale, c.scale);
        // Only ids are cleared, as this table sets neither options nor a job.
        pdev_.manager.ids.clear();
    }
}

// The margin shift (item 267) picks the edge the pages move away from; its
// two widths (items 268, 269, front and back side) are read only when a
// shift is chosen, and a booklet or poster has none.
TEST_F(JobSettingsTest, TheMarginShiftTakesItsWidthsOnlyWhenOn) {
    const struct {
        const char* what;
        std::map<WORD, LONG> items;
        // The kind is not always the item's value: 1 and 4 pass through unchanged, while 6 becomes
        // 3.
        int32_t kind;
        int16_t front, back;
    } cases[] = {
        {"no shift", {{267, 0}, {268, 40}, {269, 25}}, 0, 0, 0},
        {"shift 1", {{267, 1}, {268, 40}, {269, 25}}, 1, 40, 25},
        {"shift 4 is kind 4", {{267, 4}, {268, 12}, {269, 0}}, 4, 12, 0},
        {"shift 6 is kind 3", {{267, 6}, {268, 7}, {269, 9}}, 3, 7, 9},
        {"a booklet has none", {{267, 1}, {268, 40}, {269, 25}, {321, 2}}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Items(c.items);
        // ASSERT ends the test at once, since the margin fields mean nothing if the layout didn't
        // load.
        ASSERT_EQ(LoadLayout(), 0);
        EXPECT_EQ(layout_.marginShiftKind, c.kind);
        EXPECT_EQ(layout_.marginShift[0], c.front);
        EXPECT_EQ(layout_.marginShift[1], c.back);
        pdev_.manager.ids.clear();
    }
}

TEST(JobSettingsRules, NupGridColourClassAndJobModes) {
    const struct {
        int32_t nup;
        int result;
        int16_t columns, rows;
    } grids[] = {{1, 0, 1, 1}, {2, 0, 1, 2},  {4, 0, 2, 2},  {8, 0, 2, 4},
                 {9, 0, 3, 3}, {16, 0, 4, 4}, {32, 0, 4, 8}, {6, -1, 0, 0}};
    for (const auto& g : grids) {
        PAGE_LAYOUT layout{};
        layout.nup = g.nup;
        // Both are set to 0 so that the row for N-up 6 can show that a refused value leaves the
        // grid untouched.
        layout.columns = layout.rows = 0;
        EXPECT_EQ(SetNupGrid(&layout), g.result) << g.nup;
        EXPECT_EQ(layout.columns, g.columns) << g.nup;
        EXPECT_EQ(layout.rows, g.rows) << g.nup;
    }
    EXPECT_EQ(SetNupGrid(nullptr), -1);

    const struct {
        int32_t code;
        int result;
        int32_t cls;
    } classes[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 0}, {9, 0, 0}, {10, -1, 7}};
    for (const auto& c : classes) {
        RENDER_PDEV pdev;
        // 7 is not a class the function can set. Code 10 expects it back, which shows that a
        // refused code leaves the former class in place; codes 4 and 9, the ends of their range,
        // must replace it with 0.
        pdev.pageEmission.colourClass = 7;
        EXPECT_EQ(SetPageColorClass(&pdev, c.code), c.result) << c.code;
        EXPECT_EQ(pdev.pageEmission.colourClass, c.cls) << c.code;
    }

    EXPECT_EQ(JobModeOfJobType("SecurePrint"), kJobModeSecure);
    EXPECT_EQ(JobModeOfJobType("SamplePrint"), kJobModeSample);
    EXPECT_EQ(JobModeOfJobType("SaveToMailBox"), kJobModeMailBox);
    EXPECT_EQ(JobModeOfJobType("Fax"), kJobModeFax);
    EXPECT_EQ(JobModeOfJobType("DelayedPrint"), kJobModeDelayed);
    EXPECT_EQ(JobModeOfJobType("NormalPrint"), 0);
    // The match is case-sensitive: "fax" is no fax job.
    EXPECT_EQ(JobModeOfJobType("fax"), 0);
    EXPECT_EQ(JobModeOfJobType(nullptr), 0);
}

TEST(JobSettingsRules, FeedOrientationCodes) {
    const struct {
        const char* what;
        // For binding, 1 is left and 2 is right; for sheet and effective, 1 is landscape. The last
        // input, rule, is the bookletRule argument: without it, N-up and booklet cases leave the
        // code alone.
        int booklet, nup, poster, columns, rows, binding, sheet, effective, rule;
        int32_t code;
    } cases[] = {
        {"portrait page", 0, 1, 0, 1, 1, 0, 0, 0, 0, 1},
        {"landscape page", 0, 1, 0, 1, 1, 0, 1, 1, 0, 3},
        {"a 2 x 1 poster turns", 0, 1, 1, 2, 1, 0, 0, 0, 0, 3},
        {"N-up by the effective landscape", 0, 4, 0, 1, 1, 0, 0, 1, 1, 3},
        {"N-up without the rule keeps the code", 0, 4, 0, 1, 1, 0, 0, 1, 0, -5},
        {"left-bound booklet, portrait sheet", 1, 1, 0, 1, 1, 1, 0, 0, 1, 3},
        {"right-bound booklet, landscape sheet", 1, 1, 0, 1, 1, 2, 1, 1, 1, 1},
        {"booklet without the rule keeps the code", 1, 1, 0, 1, 1, 1, 0, 0, 0, -5},
    };
    for (const auto& c : cases) {
        JOB_SETTINGS js{};
        PAGE_LAYOUT layout{};
        js.booklet = static_cast<int16_t>(c.booklet);
        js.nup = static_cast<uint16_t>(c.nup);
        js.poster = static_cast<int16_t>(c.poster);
        layout.posterColumns = static_cast<int16_t>(c.columns);
        layout.posterRows = static_cast<int16_t>(c.rows);
        layout.bookletBinding = c.binding;
        layout.sheetOrientation = c.sheet;
        layout.effectiveLandscape = c.effective;
        // -5 is outside the codes 0 to 4, so finding it afterwards proves that the function wrote
        // nothing. It still answers 0 in that case, so a caller has to give the code a sensible
        // value beforehand.
        int32_t code = -5;
        EXPECT_EQ(ComputeFeedOrientationCode(&js, &layout, &code, c.rule), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

}  // namespace
