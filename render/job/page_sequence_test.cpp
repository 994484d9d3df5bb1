// Page sequencing: the page geometry a fax page is sent with.
#include "render/job/page_sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "render/settings/job_settings.h"
#include "render/testing/fake_render_core.h"

namespace qztest {
namespace {

int32_t Units(int32_t tenths) {
    return tenths * 18432 / 254;
}

class PageGeometryTest : public RenderJobTest {
  protected:
    // A surface page of width x height tenths of a millimetre (all printable)
    // and a device paper of A4.
    void Page(int32_t width, int32_t height) {
        pdev_.inputPaper.width = Units(width);
        pdev_.inputPaper.height = Units(height);
        pdev_.inputPaper.imageableRight = pdev_.inputPaper.width;
        pdev_.inputPaper.imageableBottom = pdev_.inputPaper.height;
        PAPER_BLOCK& device = pdev_.pageLayout.devicePaper;
        device.width = 2100;
        device.height = 2970;
        pdev_.pageEmission.emissionFlags = kPageGeometryChanged;
    }
};

TEST_F(PageGeometryTest, AFaxPageTakesTheJobsScalingOnlyWhenItFillsThePaper) {
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t jobMode, fit;
        int32_t item1281, item263, item382;
        int32_t scaling, scale, finishing;  // expected
    };
    const Case cases[] = {
        {"as large as the paper: the job's scaling", 2100, 2970, kJobModeFax, 1, 1, 80, 2, 1, 80,
         2},
        {"wider than the paper, no scaling", 2159, 2794, kJobModeFax, 1, 0, 80, 3, 0, 100, 3},
        {"longer than the paper, place out of range", 2000, 3000, kJobModeFax, 1, 1, 150, 7, 1, 150,
         0},
        {"a scale the snapshot would refuse", 2100, 2970, kJobModeFax, 1, 1, 0, 1, 1, 100, 1},
        {"as wide as the paper, shorter", 2100, 2800, kJobModeFax, 1, 1, 90, 3, 1, 90, 3},
        {"as long as the paper, narrower", 2000, 2970, kJobModeFax, 1, 1, 90, 1, 1, 90, 1},
        {"a smaller page: centred at its size", 1480, 2100, kJobModeFax, 1, 1, 50, 2, 1, 50, 4},
        {"a smaller page without scaling: forced on", 1480, 2100, kJobModeFax, 1, 0, 50, 2, 1, 100,
         4},
        {"not a fax: untouched", 1480, 2100, 0, 1, 1, 50, 2, 0, 100, 0},
        {"no fit (N-up): untouched", 1480, 2100, kJobModeFax, 0, 1, 50, 2, 0, 100, 0},
    };
    for (const Case& c : cases) {
        Page(c.width, c.height);
        core_.settings = {{7, 1}, {1281, c.item1281}, {263, c.item263}, {382, c.item382}};
        pdev_.jobSettings.jobMode = c.jobMode;
        pdev_.jobSettings.fit = c.fit;
        PAGE_LAYOUT& l = pdev_.pageLayout;
        // A smaller page keeps a scaling the job already has.
        l.scaling = c.name == std::string("a smaller page: centred at its size") ? 1 : 0;
        l.scale = l.scaling ? 50 : 100;
        l.finishing = 0;
        ASSERT_EQ(RefreshPageGeometry(&pdev_), 0) << c.name;
        EXPECT_EQ(l.surfacePaper.width, c.width) << c.name;
        EXPECT_EQ(l.scaling, c.scaling) << c.name;
        EXPECT_EQ(l.scale, c.scale) << c.name;
        EXPECT_EQ(l.finishing, c.finishing) << c.name;
    }
    // Nothing is recomputed unless the geometry changed, nor while a page has content.
    pdev_.pageLayout.finishing = 9;
    pdev_.pageEmission.emissionFlags = 0;
    EXPECT_EQ(RefreshPageGeometry(&pdev_), 0);
    EXPECT_EQ(pdev_.pageLayout.finishing, 9);
    pdev_.pageEmission.emissionFlags = kPageGeometryChanged | kPageHasContent;
    EXPECT_EQ(RefreshPageGeometry(&pdev_), -1);
    EXPECT_EQ(pdev_.pageLayout.finishing, 9);
}

// A drawing call on a page with content first sends a closed page that waits
// for its colour once the class is known and its colour table is empty.
TEST_F(PageGeometryTest, ADrawingCallSendsAClosedPageWaitingForItsColour) {
    const struct {
        int32_t colourClass;
        int32_t tableCount;
        uint32_t storeState;
        bool sent;
    } cases[] = {
        {2, 0, 0x8005, true},   // closed plain page, colour known: sent (and dropped)
        {0, 0, 0x8005, false},  // the colour is not known yet
        {2, 3, 0x8005, false},  // the page's colours are in its table
        {2, 0, 0x8007, false},  // closed with bit 0x2: not waiting
    };
    for (const auto& c : cases) {
        PAGE_STATE& s = pdev_.pageEmission;
        s = PAGE_STATE{};
        s.emissionFlags =
            kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
        s.storeState = c.storeState;
        s.colourClass = c.colourClass;
        s.colourTable.count = c.tableCount;
        EnsurePageContent(&pdev_);
        EXPECT_EQ(s.storeState == c.storeState, !c.sent) << c.colourClass << " " << c.tableCount;
        EXPECT_EQ(s.storedCount, c.sent ? 1 : 0);
    }
}

// While the configuration plug-in draws a stamp or header layer, a drawing
// call prepares no page of the application.
TEST_F(PageGeometryTest, ALayerDrawingPreparesNoPage) {
    PAGE_STATE& s = pdev_.pageEmission;
    s = PAGE_STATE{};
    s.emissionFlags = kPageDocumentOpen | kPageEmissionStarted;
    s.headerMode = 1;
    EXPECT_EQ(EnsurePageContent(&pdev_), 0);
    EXPECT_EQ(s.emissionFlags & kPageHasContent, 0u);
    // Without the layer the page is prepared, which fails here for want of a drawer.
    s.headerMode = 0;
    EXPECT_EQ(EnsurePageContent(&pdev_), -1);
}

TEST_F(PageGeometryTest, TheTrayOfAPage) {
    const struct {
        int32_t item13, item265, item457;
        uint16_t tray;
    } cases[] = {
        {3, 2, 0, 3},    // the paper source
        {15, 2, 0, 2},   // 15: the tray of item 265
        {3, 2, 2, 2},    // item 457 = 2: item 265
        {3, 258, 2, 3},  // ... unless it is 258
    };
    for (const auto& c : cases) {
        core_.settings = {{13, c.item13}, {265, c.item265}, {457, c.item457}};
        pdev_.pageEmission = PAGE_STATE{};
        pdev_.bodyTray = 0;
        uint16_t tray = 0;
        ASSERT_EQ(ComputePageTray(&pdev_, &tray), 0);
        EXPECT_EQ(tray, c.tray) << c.item13 << " " << c.item265 << " " << c.item457;
    }
    uint16_t tray = 0;
    EXPECT_EQ(ComputePageTray(nullptr, &tray), -1);
    EXPECT_EQ(ComputePageTray(&pdev_, nullptr), -1);
}

}  // namespace
}  // namespace qztest
