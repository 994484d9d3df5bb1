// The finishing picture's layers for a table of settings (as the codes the
// picture reads), and the icon column's indexes; the settings read through
// the sample printer and the tool tips are in finishing_dialogs_test.cpp.
#include "config/finishing/finishing_preview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qztest {
namespace {

using Qzpf::BuildFinishingLayers;
using Qzpf::FinishingPreviewState;
using Qzpf::PreviewLayer;

std::vector<int> Ids(const std::vector<PreviewLayer>& layers) {
    std::vector<int> ids;
    for (const PreviewLayer& layer : layers) ids.push_back(layer.id);
    return ids;
}

// Plain landscape pages: no N-up, duplex, finishing, covers or overlays.
FinishingPreviewState Plain() {
    FinishingPreviewState s;
    s.orientation = 2;
    s.sheetOrientation = 2;
    return s;
}

struct Case {
    const char* name;
    std::function<void(FinishingPreviewState&)> settings;
    std::vector<int> ids;
    const char* pdl = "PS";
};

TEST(FinishingLayers, FollowTheSettings) {
    const Case cases[] = {
        // Sheet, page image, its colour, rotation icon and collate icon only.
        {"plain landscape", [](FinishingPreviewState&) {}, {23302, 30002, 30252, 24161, 24165}},
        {"portrait, mono, collated",
         [](FinishingPreviewState& s) {
             s.orientation = 1;
             s.sheetOrientation = 1;
             s.mono = 1;
             s.collate = 1;
         },
         {23301, 30000, 24157, 24166}},
        {"rotated landscape pages",
         [](FinishingPreviewState& s) { s.imageRotation = 1; },
         {23302, 30003, 30253, 24162, 24165}},
        // Pages turned to portrait: on 1-up the page orientation decides (the
        // N-up orientation is not looked at), on 2-up the N-up orientation.
        {"portrait rotation, 1-up",
         [](FinishingPreviewState& s) {
             s.imageRotation = 2;
             s.nupOrientation = 1;
             s.mono = 1;
         },
         {23302, 30002, 24163, 24165}},
        {"portrait rotation, 2-up",
         [](FinishingPreviewState& s) {
             s.nup = 2;
             s.imageOrder = 1;
             s.imageRotation = 2;
             s.nupOrientation = 1;
             s.mono = 1;
         },
         {23302, 30010 + 11, 24163, 24165}},
        // 4-up: start 0, ORI 1, ORDER (Regular_Vert) 1, NUPORI 0, ROT 0.
        {"4-up",
         [](FinishingPreviewState& s) {
             s.nup = 4;
             s.imageOrder = 4;
             s.nupOrientation = 0;
         },
         {23302, 30100 + (((1 * 4 + 1) * 2 + 0) * 2 + 0), 30300 + ((1 * 2 + 1) * 2 + 0) * 2, 24161,
          24165}},
        // 2-up takes two image orders only: another order fails the page image
        // and with it the picture's last step, so no icons follow.
        {"2-up, unknown order",
         [](FinishingPreviewState& s) {
             s.nup = 2;
             s.imageOrder = 0;
             s.mono = 1;
         },
         {23302}},
        {"32-up adds its ordered images",
         [](FinishingPreviewState& s) {
             s.nup = 32;
             s.imageOrder = 3;
             s.mono = 1;
         },
         {23302, 30240 + 4, 30350 + 16, 24161, 24165}},
        // Duplex long edge on a portrait sheet with a right-hand staple: the
        // turn mark digit is 1 (kind 4), the back sheet follows.
        {"duplex with staple",
         [](FinishingPreviewState& s) {
             s.orientation = 1;
             s.sheetOrientation = 1;
             s.mono = 1;
             s.duplex = 2;
             s.stapleKind = 4;
         },
         {23301, 30000, 30400 + 2, 31400 + 1, 23810, 24157, 24165}},
        // 2-up duplex: the duplex start is 5 x 1 + 0.
        {"2-up, short-edge duplex",
         [](FinishingPreviewState& s) {
             s.nup = 2;
             s.imageOrder = 1;
             s.mono = 1;
             s.duplex = 3;
         },
         {23302, 30018, 30500 + 88, 31400 + 6, 24161, 24165}},
        // Long-edge duplex on a landscape sheet turns by the bottom staples.
        {"long-edge duplex, landscape sheet, bottom staples",
         [](FinishingPreviewState& s) {
             s.mono = 1;
             s.duplex = 2;
             s.stapleKind = 7;
         },
         {23302, 30002, 30400 + 6, 31400 + 3, 23817, 24161, 24165}},
        {"staple kind 1, landscape sheet",
         [](FinishingPreviewState& s) {
             s.mono = 1;
             s.stapleKind = 1;
         },
         {23302, 30002, 23805, 24161, 24165}},
        // Kinds without a picture for the orientation draw nothing.
        {"fold-and-staple kind has no staple picture",
         [](FinishingPreviewState& s) {
             s.mono = 1;
             s.stapleKind = 11;
         },
         {23302, 30002, 24161, 24165}},
        // Staple kinds beyond 15 fail the staple step, the picture's last.
        {"unknown staple kind",
         [](FinishingPreviewState& s) {
             s.mono = 1;
             s.stapleKind = 16;
         },
         {23302, 30002}},
        {"three holes on top",
         [](FinishingPreviewState& s) {
             s.mono = 1;
             s.punchKind = 2;
             s.punchHoles = 2;
         },
         {23302, 30002, 23827, 24161, 24165}},
        // Posters: 2x2 with crop marks; 1x3 draws the plain picture and a strip,
        // never crop marks.
        {"2x2 poster with crop marks",
         [](FinishingPreviewState& s) {
             s.pageLayout = 1;
             s.posterMode = 514;
             s.posterCropMarks = 1;
         },
         {31500 + ((1 * 2 + 1) * 4 + 1) * 2, 31550 + 1 * 4 + 1, 24161, 24165}},
        {"1x3 poster",
         [](FinishingPreviewState& s) {
             s.pageLayout = 1;
             s.posterMode = 259;
             s.posterCropMarks = 1;
             s.mono = 1;
         },
         {23302, 30002, 31560 + 2, 24161, 24165}},
        {"1x4 poster, portrait",
         [](FinishingPreviewState& s) {
             s.pageLayout = 1;
             s.posterMode = 260;
             s.orientation = 1;
             s.sheetOrientation = 1;
             s.mono = 1;
         },
         {23301, 30000, 31560 + 1, 24157, 24165}},
        // Booklets: fold-and-staple subsets, the sheet, the pages and the fold mark.
        {"fold-and-staple booklet in subsets",
         [](FinishingPreviewState& s) {
             s.pageLayout = 2;
             s.nup = 2;
             s.imageOrder = 1;
             s.orientation = 1;
             s.divide = 2;
             s.foldAndStaple = 1;
             s.mono = 1;
         },
         {31610 + 2, 31620 + 2, 31640, 31820 + 2, 24157, 24165}},
        // ZLT: the N-up booklet sheet starts at 1 and its pages take their own table.
        {"ZLT 4-up booklet",
         [](FinishingPreviewState& s) {
             s.pageLayout = 2;
             s.nup = 4;
             s.imageOrder = 3;
             s.mono = 1;
         },
         {31620 + 4 + 2, 31640 + 16 + 4, 31740 + 16, 24161, 24165},
         "ZLT"},
        // Perfect binding: one picture by binding position, then the icons.
        {"perfect binding, right",
         [](FinishingPreviewState& s) {
             s.perfectBinding = 1;
             s.bindingPosition = 2;
         },
         {28416, 24161, 24165}},
    };
    for (const Case& c : cases) {
        FinishingPreviewState state = Plain();
        c.settings(state);
        EXPECT_EQ(Ids(BuildFinishingLayers(state, c.pdl)), c.ids) << c.name;
    }
}

TEST(FinishingLayers, IconColumnIndexesAndPlaces) {
    struct IconCase {
        const char* name;
        std::function<void(FinishingPreviewState&)> settings;
        std::vector<PreviewLayer> icons;  // after the rotation and collate icons
    };
    const IconCase cases[] = {
        {"printed front cover",
         [](FinishingPreviewState& s) {
             s.frontCover = 1;
             s.printOnFrontCover = 1;
         },
         {{24173 + 2, 2, 64}}},
        {"blank front cover",
         [](FinishingPreviewState& s) { s.frontCover = 1; },
         {{24173 + 4, 2, 64}}},
        // The "Brillen" models count the cover's printed sides instead.
        {"cover sides counted",
         [](FinishingPreviewState& s) {
             s.frontCover = 1;
             s.coverSidesCount = true;
             s.frontCoverSides = 3;
         },
         {{24173 + 2, 2, 64}}},
        {"everything inserted",
         [](FinishingPreviewState& s) {
             s.ohpInsert = 1;
             s.ohpInsertPrint = 1;
             s.separators = 1;
             s.backCover = 1;
             s.frontCover = 1;
             s.bannerSheet = 1;
         },
         {{24173 + 71, 2, 64}}},
        // An unknown banner code fails the insert icon alone.
        {"unknown banner", [](FinishingPreviewState& s) { s.bannerSheet = 3; }, {}},
        {"watermark and header/footer",
         [](FinishingPreviewState& s) {
             s.watermark = 1;
             s.headerFooter = 1;
         },
         {{24172, 2, 96}}},
        {"form overlay", [](FinishingPreviewState& s) { s.formOverlay = 1; }, {{24167, 2, 96}}},
        {"mixed sizes", [](FinishingPreviewState& s) { s.mixedSize = 1; }, {{24246, 36, 0}}},
        {"mixed-size punch",
         [](FinishingPreviewState& s) { s.punchKind = 5; },
         {{23822, 89, 38}, {24246, 36, 0}}},
        {"Z-fold half sheet, right bind",
         [](FinishingPreviewState& s) {
             s.foldingKind = 1;
             s.zFoldRightBind = 1;
         },
         {{24248, 36, 32}}},
        {"C-fold outside",
         [](FinishingPreviewState& s) {
             s.foldingKind = 3;
             s.foldOutside = 1;
         },
         {{24252, 36, 32}}},
        {"bi-fold sets", [](FinishingPreviewState& s) { s.foldingKind = 5; }, {{24255, 36, 32}}},
        {"mixed-size Z-fold",
         [](FinishingPreviewState& s) { s.foldingKind = 6; },
         {{24246, 36, 0}, {24247, 36, 32}}},
    };
    for (const IconCase& c : cases) {
        FinishingPreviewState state = Plain();
        state.mono = 1;
        c.settings(state);
        std::vector<PreviewLayer> expected = {{23302, 87, 27}, {30002, 99, 19}};
        if (c.name == std::string("mixed-size punch")) expected.push_back(c.icons.front());
        expected.push_back({24161, 2, 0});
        expected.push_back({24165, 2, 32});
        for (size_t i = c.name == std::string("mixed-size punch") ? 1 : 0; i < c.icons.size(); ++i)
            expected.push_back(c.icons[i]);
        EXPECT_EQ(BuildFinishingLayers(state, "PS"), expected) << c.name;
    }
}

TEST(FinishingLayers, StatesCompareFieldByField) {
    const FinishingPreviewState a = Plain();
    FinishingPreviewState b = a;
    EXPECT_EQ(a, b);
    b.foldOutside = 1;
    EXPECT_NE(a, b);
    b = a;
    b.bindingPosition = 2;
    EXPECT_NE(a, b);
}

TEST(FinishingLayers, ToolRegionsStandBesideTheIconColumn) {
    const POINT origin{100, 50};
    const RECT first = Qzpf::FinishingToolRegion(origin, 0);
    EXPECT_EQ(first.left, 102);
    EXPECT_EQ(first.top, 50);
    EXPECT_EQ(first.right, 134);
    EXPECT_EQ(first.bottom, 82);
    const RECT fourth = Qzpf::FinishingToolRegion(origin, 3);
    EXPECT_EQ(fourth.left, 102);
    EXPECT_EQ(fourth.top, 146);
    const RECT fifth = Qzpf::FinishingToolRegion(origin, 4);
    EXPECT_EQ(fifth.left, 136);
    EXPECT_EQ(fifth.top, 50);
    const RECT sixth = Qzpf::FinishingToolRegion(origin, 5);
    EXPECT_EQ(sixth.left, 136);
    EXPECT_EQ(sixth.top, 82);
    EXPECT_EQ(sixth.bottom, 114);
}

}  // namespace
}  // namespace qztest
