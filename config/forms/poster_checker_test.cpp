// The poster check: its verdict for a table of sizes, tile counts and zooms
// (sizes of metres and tile counts of hundreds included, whose products leave
// 32 bits), the messages of an opening and of a change, and the handler that
// runs it after a change.
#include "config/forms/poster_checker.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "config/testing/display_fixture.h"
#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_message_creator.h"
#include "platform/base/text.h"
#include "platform/user/message_box_seams.h"

namespace qztest {
namespace {

// The sample's poster modes and two of the test's own: tile counts of 250 by
// 250, and a mode without its number.
constexpr char kPosterSite[] = R"(
*Feature: PosterMode
{
    *InputType: PickOne
    *DefaultOption: 2x2
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: 2Sheets
    {
        *DdmMap: 0x102
    }
    *Option: 2x2
    {
        *DdmMap: 514
    }
    *Option: 3x3
    {
        *DdmMap: 0X0303
    }
    *Option: 4x4
    {
        *DdmMap: 1028
    }
    *Option: Huge
    {
        *DdmMap: 0xFAFA
    }
    *Option: NoMap
    {
    }
}
)";

// The sizes are the test's: A5 stands for the paper, A3 for the output paper.
class SizedChecker : public Qzpf::CCstPosterChecker {
  public:
    SizedChecker(Qzpf::IDataMgr* data, std::map<std::string, std::pair<LONG, LONG>> sizes)
        : CCstPosterChecker(data, nullptr), sizes_(std::move(sizes)) {}
    bool GetImageableSize(const std::string& paper, LONG& width, LONG& length) override {
        const auto found = sizes_.find(paper);
        if (found == sizes_.end()) return false;
        width = found->second.first;
        length = found->second.second;
        return true;
    }

  private:
    std::map<std::string, std::pair<LONG, LONG>> sizes_;
};

// A display whose opening rule of the poster the test calls.
class OpeningDisplay : public Qzpf::CDspBase {
  public:
    using CDspBase::CDspBase;
    using CDspBase::CheckPosterSettings;
};

class PosterCheckTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        UseVariant(u"Poster Printer", kPosterSite);
        // The PostScript core knows the paper sizes' imageable areas.
        Bind(Core::PostScript);
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    }
    void Poster(const char* mode, const char* zoom, const char* paper = "A4",
                const char* output = "SameAsPaperSize") {
        Set("PDLKind", "ZLT");
        Set("PageLayout", "Poster");
        Set("ApplicationZoom", "On");
        Set("SpecifyZoomValue", zoom);
        Set("PosterMode", mode);
        Set("PaperSize", paper);
        Set("OutputPaperSize", output);
    }
    static size_t Lines(const std::u16string& text) {
        size_t count = 0;
        for (size_t at = text.find(u"\n    "); at != std::u16string::npos;
             at = text.find(u"\n    ", at + 1))
            ++count;
        return count;
    }
};

TEST_F(PosterCheckTest, TheVerdictForSizesTilesAndZoomsWithoutOverflow) {
    using Qzpf::CCstPosterChecker;
    struct Case {
        const char* what;
        const char* mode;  // option of "PosterMode"
        LONG w, h, ow, oh;
        const char* zoom;
        int verdict;
    };
    constexpr LONG kMetres = 2'000'000;  // two metres in thousandths of a millimetre
    const Case cases[] = {
        {"2x2 at 100 % fits on fewer sheets", "2x2", 1000, 1000, 1000, 1000, "100",
         CCstPosterChecker::kTooSmall},
        {"2x2 at 150 %", "2x2", 1000, 1000, 1000, 1000, "150", CCstPosterChecker::kFits},
        {"2x2 at 200 % fills it", "2x2", 1000, 1000, 1000, 1000, "200", CCstPosterChecker::kFits},
        {"2x2 at 201 % is too large", "2x2", 1000, 1000, 1000, 1000, "201",
         CCstPosterChecker::kTooLarge},
        {"3x3 written in hex", "3x3", 1000, 1000, 1000, 1000, "301", CCstPosterChecker::kTooLarge},
        {"two sheets at 100 %", "2Sheets", 1000, 1000, 1000, 1000, "100", CCstPosterChecker::kFits},
        // Only B against one output width decides "fewer sheets" here.
        {"two sheets at 99 %", "2Sheets", 1000, 1000, 1000, 1000, "99",
         CCstPosterChecker::kTooSmall},
        {"two sheets at 101 %", "2Sheets", 1000, 1000, 1000, 1000, "101",
         CCstPosterChecker::kTooLarge},
        {"a larger output sheet", "2x2", 1000, 1000, 2000, 2000, "300", CCstPosterChecker::kFits},
        // 2 m × 9999 % leaves 32 bits (a wrapped product would look positive).
        {"metres at a zoom of four digits", "4x4", kMetres, kMetres, kMetres, kMetres, "9999",
         CCstPosterChecker::kTooLarge},
        // 2 m × 400 tiles × 100 leaves 32 bits too.
        {"metres on many tiles", "Huge", kMetres, kMetres, kMetres, kMetres, "100",
         CCstPosterChecker::kTooSmall},
        {"an empty imageable area", "2x2", 0, 1000, 1000, 1000, "100", CCstPosterChecker::kUnknown},
        {"a zoom that is no number", "2x2", 1000, 1000, 1000, 1000, "1e3",
         CCstPosterChecker::kUnknown},
        {"a mode without a number", "NoMap", 1000, 1000, 1000, 1000, "100",
         CCstPosterChecker::kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Poster(c.mode, "100", "A5", "A3");
        SizedChecker checker(&ui_->Data(), {{"A5", {c.w, c.h}}, {"A3", {c.ow, c.oh}}});
        ASSERT_TRUE(checker.CollectValues("SpecifyZoomValue", c.zoom));
        EXPECT_EQ(checker.ValueOf("SpecifyZoomValue"), c.zoom);
        EXPECT_EQ(checker.Evaluate(), c.verdict);
    }
}

TEST_F(PosterCheckTest, OnlyAZoomedPosterOfTheVectorLanguageIsChecked) {
    using Qzpf::CCstPosterChecker;
    struct Case {
        const char* pdl;
        const char* layout;
        const char* zoom;
        const char* output;
        int verdict;
    };
    for (const Case& c :
         {Case{"RXPL", "Poster", "On", "A3", CCstPosterChecker::kFits},
          Case{"ZLT", "None", "On", "A3", CCstPosterChecker::kFits},
          Case{"ZLT", "Poster", "Off", "A3", CCstPosterChecker::kFits},
          Case{"ZLT", "Poster", "On", "A3", CCstPosterChecker::kFits},
          // The same size both ways: the small paper decides.
          Case{"ZLT", "Poster", "On", "SameAsPaperSize", CCstPosterChecker::kTooLarge},
          Case{"ZLT", "Poster", "On", "Letter", CCstPosterChecker::kUnknown}}) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.layout + " " + c.zoom + " " + c.output);
        Poster("2x2", "400", "A5", c.output);
        Set("PDLKind", c.pdl);
        Set("PageLayout", c.layout);
        Set("ApplicationZoom", c.zoom);
        SizedChecker checker(&ui_->Data(), {{"A5", {1000, 1000}}, {"A3", {3000, 3000}}});
        ASSERT_TRUE(checker.CollectValues("PaperSize", "A5"));
        EXPECT_EQ(checker.Evaluate(), c.verdict);
        // Another language collects nothing.
        EXPECT_EQ(checker.ValueOf("PaperSize").empty(), std::string(c.pdl) != "ZLT");
    }
}

// The imageable areas come from the printer's model: a paper or output paper it does not know
// leaves the poster unchecked (no verdict, no message), never judged on another size.
TEST_F(PosterCheckTest, APaperTheModelDoesNotKnowLeavesThePosterUnchecked) {
    using Qzpf::CCstPosterChecker;
    const struct {
        const char* feature;  // the change checked
        const char* option;
        bool known;
    } cases[] = {
        {"PaperSize", "A4", true},
        {"OutputPaperSize", "A3", true},
        {"OutputPaperSize", "NoSuchPaper", false},
        {"PaperSize", "NoSuchPaper", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "=" + c.option);
        // 400 % of A4 on four A4 sheets is too large: a message when it is checked.
        Poster("2x2", "400");
        CCstPosterChecker checker(&ui_->Data(), nullptr);
        ASSERT_TRUE(checker.CollectValues(c.feature, c.option));
        if (c.known)
            EXPECT_NE(checker.Evaluate(), CCstPosterChecker::kUnknown);
        else
            EXPECT_EQ(checker.Evaluate(), CCstPosterChecker::kUnknown);
        qz::TakeMessageBoxLog();
        checker.ShowConflictMessage(c.feature, c.option);
        if (!c.known) EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    }
}

TEST_F(PosterCheckTest, TheOpeningAndAChangeEachShowTheirMessage) {
    struct Case {
        const char* zoom;
        bool opening;
        const char16_t* textStart;  // nullptr: no message
        size_t lines;
    };
    // A4 in four tiles: 400 % is too large, 100 % fits on one sheet.
    for (const Case& c : {Case{"400", true,
                               u"The following settings were changed to match the "
                               u"installed options",
                               5},
                          Case{"100", true,
                               u"The following settings were changed to match the "
                               u"loaded settings",
                               5},
                          Case{"400", false, u"Poster Mode", 4},
                          Case{"100", false, u"Poster Mode", 4}, Case{"200", true, nullptr, 0}}) {
        SCOPED_TRACE(std::string(c.zoom) + (c.opening ? " opening" : " change"));
        Poster("2x2", c.zoom);
        qz::TakeMessageBoxLog();
        if (c.opening) {
            OpeningDisplay display(info_.get(), &ui_->Data(), "TAB_T013_Basic", 1);
            display.CheckPosterSettings();
        } else {
            Qzpf::CCstPosterChecker checker(&ui_->Data(), nullptr);
            ASSERT_TRUE(checker.CollectValues("PosterMode", "2x2"));
            checker.ShowConflictMessage("PosterMode", "2x2");
        }
        const auto boxes = qz::TakeMessageBoxLog();
        if (!c.textStart) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        if (c.opening)
            EXPECT_EQ(boxes[0].text.rfind(c.textStart, 0), 0u) << qz::ToUtf8(boxes[0].text);
        // The page layout and the changed feature are not listed.
        EXPECT_EQ(Lines(boxes[0].text), c.lines) << qz::ToUtf8(boxes[0].text);
        // The check only warns.
        EXPECT_EQ(Option("SpecifyZoomValue"), c.zoom);
        EXPECT_EQ(Option("PageLayout"), "Poster");
    }
}

TEST_F(PosterCheckTest, TheHandlerMakesTheChangeThenChecksIt) {
    Poster("2x2", "200");
    Qzpf::CCstHandler_Poster handler(ui_->Data().GetCstHandler(), &ui_->Data(), nullptr);
    Qzpf::CWhyCstInfo why;
    std::unique_ptr<Qzpf::CConstraintAction> action(
        handler.CreateConstraintActionFor("PosterMode", "4x4", why));
    ASSERT_NE(action, nullptr);
    qz::TakeMessageBoxLog();
    std::u16string dlls;
    ui_->Data().GetDefaultDll("String", dlls);
    Qzpf::CCstMessageCreator creator(&ui_->Data(), dlls, nullptr);
    EXPECT_TRUE(action->Execute("PosterMode", "4x4", ui_->Data().GetDeviceModelMgr(), why, &handler,
                                &creator));
    EXPECT_EQ(Option("PosterMode"), "4x4");
    // 200 % on 4x4 tiles fits on fewer sheets.
    const auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Lines(boxes[0].text), 4u);
    // A model of another language changes without a message.
    Set("PDLKind", "PCL");
    EXPECT_TRUE(handler.AfterChange("PosterMode", "2x2"));
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
}

}  // namespace
}  // namespace qztest
