/*
 * Checks the choice of preview picture at three levels: the tables alone, the path from settings
 * to key to identifier, and the calculated identifiers of booklets with several pages per sheet.
 * The fixture hands the control a data manager whose options the tests overwrite, and the control
 * reads them at its next call, so one control serves all cases of a test. Expected identifiers are
 * literals or sums that follow the numbering, so a change in table order fails here.
 */
#include "config/ui/creation/nup_booklet_bitmap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/testing/layout_data_mgr.h"

namespace qztest {
namespace {

using Qzpf::CBitmapCtrl_NupBooklet;

class NupBookletTest : public ::testing::Test {
  protected:
    // Replaces the whole map, so no setting of one case carries over into the next.
    void Settings(const std::map<std::string, std::string>& settings) { data_.options = settings; }

    // Declared before picture_, which is given its address: members are built in this order and
    // destroyed in reverse, so the manager outlives the control.
    LayoutDataMgr data_;
    CBitmapCtrl_NupBooklet picture_{nullptr, &data_, nullptr, "BMP_T006_BookletFinishingBitmap"};
};

TEST_F(NupBookletTest, KeysGiveTheirPicturesAndOthersNone) {
    // Absent keys are listed with identifier 0, so one loop covers hits and misses. The booklet
    // sums follow the bit weights: CHPLCNN is 40028 + 32, CBLLCNN adds 64 and MBPLCNN adds 128.
    struct Key {
        const char* key;
        UINT id;
    };
    // Booklet keys: colour weighs most, then orientation, then finishing.
    for (const Key& k :
         {Key{"CBPLCNN", 40028}, Key{"CBPLCNNB", 40029}, Key{"CHPLCNN", 40060},
          Key{"CBLLCNN", 40092}, Key{"MBPLCNN", 40156}, Key{"MHLRSHRB", 40283},
          // Pages per sheet: one page has one order and no outlines,
          // two pages two orders.
          Key{"C1PNNN", 40300}, Key{"C1PNNR", 40301}, Key{"C1LNNN", 40302}, Key{"C2PNNN", 40304},
          Key{"C2PRBR", 40311}, Key{"C4PNNN", 40320}, Key{"C4PCNN", 40324}, Key{"CAPNNN", 40448},
          Key{"M1PNNN", 40512}, Key{"MCLQBR", 40723},
          // Absent: orders and outlines a count does not have, a
          // trailing outline letter on a short key, no key at all.
          Key{"C1PNBN", 0}, Key{"C1PCNN", 0}, Key{"C2PCNN", 0}, Key{"C2PQBR", 0},
          Key{"CBPLCNNN", 0}, Key{"CBPLCN", 0}, Key{"", 0}, Key{"cbplcnn", 0}}) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(picture_.LookupLayout(k.key), k.id);
        // The key sets do not overlap: a key of the layout table must find nothing among the
        // posters, and the second loop checks the reverse.
        EXPECT_EQ(picture_.LookupPoster(k.key), 0u);
    }
    // One orientation takes 20 identifiers, four sizes of 4 and two of 2, so CPP13NN is 21000 +
    // 16, CPL2NN is 21000 + 20 and black begins at 21040.
    for (const Key& k :
         {Key{"CPP2NN", 21000}, Key{"CPP2CR", 21003}, Key{"CPP12CR", 21015}, Key{"CPP13NN", 21016},
          Key{"CPL2NN", 21020}, Key{"CPL14NR", 21039}, Key{"MBP2NN", 21040}, Key{"MBL14NR", 21079},
          // Narrow posters have no crop marks.
          Key{"CPP13CN", 0}, Key{"MBL14CR", 0}, Key{"CPP5NN", 0}}) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(picture_.LookupPoster(k.key), k.id);
        EXPECT_EQ(picture_.LookupLayout(k.key), 0u);
    }
    // Absent keys stay absent: a lookup adds nothing.
    EXPECT_EQ(picture_.LookupLayout("C2PCNN"), 0u);
    // Two pictures hold tables of their own.
    CBitmapCtrl_NupBooklet other(nullptr, &data_, nullptr, "BMP_D016_BookletFinishingBitmap");
    // The last of the 424 pages-per-sheet keys, 40300 + 423, so it also shows that the second
    // table is filled to its end.
    EXPECT_EQ(other.LookupLayout("MCLQBR"), 40723u);
}

TEST_F(NupBookletTest, TheSettingsChooseTheKeyAndThePicture) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
        // The key is checked even where the picture bypasses it: folding and stapling without a
        // booklet layout composes C1PNNN, which would be 40300, yet shows 40285.
        const char* key;  // the key the settings compose (of the table GetBitmapId uses)
        UINT id;
    };
    const std::map<std::string, std::string> portrait{
        {"OutputColor", "Auto"}, {"Orientation", "Portrait"}, {"ImageRotation", "None"}};
    auto with = [&](std::map<std::string, std::string> more) {
        std::map<std::string, std::string> all = portrait;
        // Assignment through operator[] lets a case override a base setting such as Orientation;
        // insert would keep the base value.
        for (auto& [k, v] : more) all[k] = v;
        return all;
    };
    // The sum for sixteen pages follows the loops: 212 passes the colour keys, 4 + 16 + 4 * 32 the
    // smaller counts, 16 portrait, 4 the first order, and 1 is rotation, giving 40681. For the
    // poster fallback, 8 passes the two sizes before "4".
    const Case cases[] = {
        {"one page, portrait, in colour",
         with({{"PageLayout", "None"}, {"MultipleUp", "None"}, {"DrawOutlines", "On"}}), "C1PNNN",
         40300},
        {"two pages: only the converse horizontal order has a picture of its own",
         with({{"PageLayout", "None"},
               {"MultipleUp", "2Up"},
               {"ImageOrder", "Converse_Vert"},
               {"DrawOutlines", "On"}}),
         "C2PNBN", 40306},
        {"sixteen pages, landscape, black, rotated with the orientation",
         with({{"PageLayout", "None"},
               {"MultipleUp", "16Up"},
               {"ImageOrder", "Regular_Vert"},
               {"OutputColor", "Mono"},
               {"Orientation", "Landscape"},
               {"ImageRotation", "Landscape"}}),
         "MALCNR", 40300 + 212 + 4 + 16 + 4 * 32 + 16 + 4 + 1},
        {"booklet creation folding without a booklet layout",
         with({{"PageLayout", "None"},
               {"MultipleUp", "None"},
               {"IsOpenBookletCreationDialog", "True"},
               {"BookletLayout", "Off"},
               {"BookletFinishing", "FoldAndStaple"}}),
         "C1PNNN", 40285},
        {"folding in the booklet creation dialog with a booklet layout: the pages picture",
         with({{"PageLayout", "None"},
               {"MultipleUp", "None"},
               {"IsOpenBookletCreationDialog", "True"},
               {"BookletLayout", "On"},
               {"BookletFinishing", "Fold"}}),
         "C1PNNN", 40300},
        {"folding outside the booklet creation dialog: the pages picture",
         with({{"PageLayout", "None"},
               {"MultipleUp", "None"},
               {"IsOpenBookletCreationDialog", "False"},
               {"BookletLayout", "Off"},
               {"BookletFinishing", "Fold"}}),
         "C1PNNN", 40300},
        {"a booklet",
         with({{"PageLayout", "Booklet"},
               {"MultipleUp", "None"},
               {"BookletFinishing", "FoldAndStaple"},
               {"BindEdge", "RightBottom"},
               {"Divide", "NoSubsets"},
               {"ImageRotation", "All"},
               {"DrawOutlines", "On"}}),
         "CHPRCHRB", 40028 + 32 + 16 + 4 + 2 + 1},
        {"a poster of one by three with crop marks: none",
         with({{"PageLayout", "Poster"}, {"PosterMode", "1x3"}, {"PosterCropMarks", "On"}}),
         "CPP13CN", 0},
        {"any other poster size is four",
         with({{"PageLayout", "Poster"}, {"PosterMode", "5x5"}, {"OutputColor", "Color"}}),
         "MBP4NN", 21040 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.settings);
        // `at` throws for a missing entry, so each case has to name its PageLayout.
        const std::string layout = c.settings.at("PageLayout");
        // Mirrors the branches of PictureId, so the key compared is the one that layout would look
        // up.
        const std::string key = layout == "None"      ? picture_.PagesPerSheetKey()
                                : layout == "Booklet" ? picture_.BookletKey()
                                                      : picture_.PosterKey();
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(picture_.GetBitmapId(), static_cast<int>(c.id));
    }
}

TEST_F(NupBookletTest, BookletsOfSeveralPagesPerSheetNumberTheirPictures) {
    struct Case {
        const char* count;
        const char* order;
        const char* finishing;
        const char* orientation;
        const char* outlines;
        UINT id;
    };
    // Worked numbers: 14011 is 1 for outlines + 4 for Fold + 6 for Landscape. Converse_Horz of 2Up
    // has index 24, less the 12 skipped: 14012. The highest index is 1 + 4 + 6 + 36 + 144 = 191,
    // less 24: 14167.
    const Case cases[] = {
        {"2Up", "Regular_Horz", "Off", "Portrait", "Off", 14000},
        {"2Up", "Regular_Horz", "Fold", "Landscape", "On", 14011},
        {"2Up", "Regular_Vert", "Off", "Portrait", "Off", 0},
        {"2Up", "Converse_Horz", "Off", "Portrait", "Off", 14012},
        {"2Up", "Converse_Vert", "Fold", "Landscape", "On", 0},
        {"4Up", "Regular_Horz", "Off", "Portrait", "Off", 14024},
        {"4Up", "Regular_Vert", "FoldAndStaple", "Portrait", "On", 14024 + 12 + 2 + 1},
        // Values the table does not know count as its first.
        {"6Up", "Sideways", "Glue", "Upside", "Maybe", 14072},
        {"8Up", "Converse_Vert", "Fold", "Landscape", "On", 14167},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " " + c.order + " " + c.finishing);
        Settings({{"PageLayout", "Booklet"},
                  {"MultipleUp", c.count},
                  {"ImageOrder", c.order},
                  {"BookletFinishing", c.finishing},
                  {"Orientation", c.orientation},
                  {"DrawOutlines", c.outlines}});
        EXPECT_EQ(picture_.GetBitmapId(), static_cast<int>(c.id));
    }
    // Another count: the booklet key.
    Settings({{"PageLayout", "Booklet"}, {"MultipleUp", "9Up"}, {"BookletFinishing", "Off"}});
    EXPECT_EQ(picture_.GetBitmapId(),
              static_cast<int>(picture_.LookupLayout(picture_.BookletKey())));
    // The comparison above would also hold if both sides were 0; this rules that out.
    EXPECT_NE(picture_.GetBitmapId(), 0);
    // The override ignores both arguments, so even `false` must ask for a redraw.
    EXPECT_TRUE(picture_.NeedsRedraw(0, false));
}

}  // namespace
}  // namespace qztest
