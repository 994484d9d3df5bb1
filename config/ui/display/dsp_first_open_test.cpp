#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/testing/display_fixture.h"
#include "config/ui/display/dsp_base.h"
#include "platform/kernel/machine.h"
#include "platform/user/message_box.h"

namespace qztest {
namespace {

// A display whose opening rules the tests call one by one.
class OpeningDisplay : public Qzpf::CDspBase {
  public:
    using CDspBase::CDspBase;
    using CDspBase::CheckOutputPaperSize;
    using CDspBase::CheckPrintMargins;
    using CDspBase::CheckSecurePasscode;
    using CDspBase::QueueJobTypeMessage;
    using CDspBase::ShowDeferredMessages;
};

class FirstOpenTest : public DisplayTest {
  protected:
    OpeningDisplay& Display() {
        if (!display_)
            display_ =
                std::make_unique<OpeningDisplay>(info_.get(), &ui_->Data(), "TAB_T001_Basic", 1);
        return *display_;
    }
    void TearDown() override {
        display_.reset();
        DisplayTest::TearDown();
    }
    void SetDecimal(const char16_t* separator) {
        updateSettings([&](qz::MachineSettings& s) { s.localeDecimal = separator; });
    }
    std::u16string Decimal() {
        std::u16string value;
        ui_->Data().GetOptionW("DecimalComma", value);
        return value;
    }

    // The sample without its pre-configured secure printing: the job type is
    // the user's to choose.
    void UseFreeJobType() {
        HANDLE variant = InstallVariant(u"Free Printer", "", {}, [](const auto& package) {
            std::string cfg = ReadText(package / "qzsample.cfg");
            const size_t at = cfg.find("SECURE_PRINT=on");
            ASSERT_NE(at, std::string::npos);
            cfg.erase(at, cfg.find('\n', at) + 1 - at);
            std::ofstream(package / "qzsample.cfg", std::ios::binary | std::ios::trunc) << cfg;
        });
        ASSERT_NE(variant, nullptr);
        ClosePrinter(printer_);
        printer_ = variant;
    }

    std::unique_ptr<OpeningDisplay> display_;
};

TEST_F(FirstOpenTest, TheSecondPageOfARunLoadsNothing) {
    Bind(Core::Unidrv, Qzpf::kUIKindPrinter);
    ASSERT_FALSE(ui_->Data().IsSettingsLoaded());
    Display().LoadDisplaySettings(true, nullptr);
    EXPECT_TRUE(ui_->Data().IsSettingsLoaded());
    // What the user changed on the first page stays when the second opens,
    // and no rule runs again (the user's locale changed meanwhile).
    Set("Orientation", "Landscape");
    SetDecimal(u",");
    OpeningDisplay second(info_.get(), &ui_->Data(), "TAB_T002_Paper", 1);
    second.LoadDisplaySettings(true, nullptr);
    EXPECT_EQ(Option("Orientation"), "Landscape");
    EXPECT_EQ(Decimal(), u".");
    // Without the first-open mark the load and the rules run again.
    second.LoadDisplaySettings(false, nullptr);
    EXPECT_EQ(Decimal(), u",");
}

TEST_F(FirstOpenTest, TheDecimalSeparatorIsOneCharacterOfTheUsersLocale) {
    struct Case {
        const char16_t* locale;
        const char16_t* stored;
    };
    for (const Case& c : {Case{u",", u","}, Case{u".", u"."}, Case{u"\u00b7", u"\u00b7"},
                          Case{u",,", u"."}, Case{u"", u"."}}) {
        SCOPED_TRACE(qz::ToUtf8(c.locale));
        SetDecimal(c.locale);
        Bind(Core::Unidrv, Qzpf::kUIKindPrinter);
        Display().LoadDisplaySettings(true, nullptr);
        EXPECT_EQ(Decimal(), c.stored);
        display_.reset();
        info_.reset();
        ui_->Release();
        ui_ = nullptr;
    }
}

TEST_F(FirstOpenTest, AShortPasscodeMakesTheSecureJobANormalOne) {
    UseFreeJobType();
    Bind();
    struct Case {
        const char* jobType;
        const char* passcode;
        const char* expected;
    };
    for (const Case& c :
         {Case{"SecurePrint", "12", "NormalPrint"}, Case{"SecurePrint", "", "NormalPrint"},
          Case{"SecurePrint", "123", "NormalPrint"}, Case{"SecurePrint", "1234", "SecurePrint"},
          Case{"SamplePrint", "12", "SamplePrint"}}) {
        SCOPED_TRACE(std::string(c.jobType) + " " + c.passcode);
        Set("JobType", c.jobType);
        Set("SecurePrintPasscode", c.passcode);
        Display().CheckSecurePasscode();
        EXPECT_EQ(Option("JobType"), c.expected);
    }
}

TEST_F(FirstOpenTest, AJobTypeThePreConfigurationEnforcesStaysWhateverThePasscode) {
    // The sample's pre-configuration enforces secure printing.
    Bind();
    Set("JobType", "SecurePrint");
    Set("SecurePrintPasscode", "1");
    Display().CheckSecurePasscode();
    EXPECT_EQ(Option("JobType"), "SecurePrint");
}

TEST_F(FirstOpenTest, AHeldJobOfTheZltLanguageIsQueuedToBecomeNormal) {
    UseFreeJobType();
    Bind();
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    struct Case {
        const char* pdl;
        const char* jobType;
        const char* user;
        size_t queued;
    };
    for (const Case& c : {Case{"ZLT", "SamplePrint", "", 1}, Case{"ZLT", "SecurePrint", "", 1},
                          Case{"ZLT", "SecurePrint", "anna", 0}, Case{"ZLT", "NormalPrint", "", 0},
                          Case{"RXPL", "SamplePrint", "", 0}}) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.jobType + " '" + c.user + "'");
        Set("PDLKind", c.pdl);
        Set("JobType", c.jobType);
        Set("SecurePrintUserID", c.user);
        Display().QueueJobTypeMessage();
        EXPECT_EQ(Display().DeferredMessageCount(), c.queued);
        // Nothing changes until the page is up and shows the message.
        EXPECT_EQ(Option("JobType"), c.jobType);
        qz::TakeMessageBoxLog();
        Display().ShowDeferredMessages();
        EXPECT_EQ(qz::TakeMessageBoxLog().size(), c.queued);
        EXPECT_EQ(Option("JobType"), c.queued ? "NormalPrint" : c.jobType);
        EXPECT_EQ(Display().DeferredMessageCount(), 0u);
    }
}

TEST_F(FirstOpenTest, VerdaPrintKeepsToTheOutputSizesTheDeviceOffers) {
    Bind();
    struct Case {
        const char* verda;
        const char* output;
        const char* paper;
        const char* expectedVerda;
        const char* expectedOutput;
        const char* expectedPaper;
    };
    for (const Case& c : {
             // A3 is no output size the device prints onto.
             Case{"On", "A3", "A4", "Off", "SameAsPaperSize", "A4"},
             Case{"On", "A4", "A3", "On", "A4", "A3"},
             // Printing the paper's own size: A3 cannot come from the bypass tray.
             Case{"On", "SameAsPaperSize", "A3", "On", "SameAsPaperSize", "A4"},
             Case{"On", "SameAsPaperSize", "A5", "On", "SameAsPaperSize", "A5"},
             Case{"Off", "A3", "A3", "Off", "A3", "A3"},
         }) {
        SCOPED_TRACE(std::string(c.verda) + " " + c.output + " " + c.paper);
        Set("PDLKind", "ZLT");
        Set("VerdaPrint", c.verda);
        Set("OutputPaperSize", c.output);
        Set("PaperSize", c.paper);
        Display().CheckOutputPaperSize();
        EXPECT_EQ(Option("VerdaPrint"), c.expectedVerda);
        EXPECT_EQ(Option("OutputPaperSize"), c.expectedOutput);
        EXPECT_EQ(Option("PaperSize"), c.expectedPaper);
    }
}

TEST_F(FirstOpenTest, MarginsThatLeaveNoPrintableAreaAreRemoved) {
    Bind(Core::PostScript);
    Set("PDLKind", "PS");
    // A5 of the PostScript core is 148.2 mm wide and 209.9 mm long; margins
    // are tenths of a millimetre.
    struct Entry {
        int number;
        const char* paper;
        LONG left, right, top, bottom;
        bool kept;
    };
    const Entry entries[] = {
        {1, "A5", 741, 741, 42, 42, false},    // left + right is the width
        {2, "A5", 740, 741, 42, 42, true},     // one tenth is left
        {3, "A5", 42, 42, 1000, 1099, false},  // top + bottom beyond the length
        {4, "A4", 740, 740, 42, 42, true},     // the same margins fit A4
    };
    for (const Entry& e : entries) {
        const std::string n = "MarginsEntry" + std::to_string(e.number);
        Set((n + "_PaperSize").c_str(), e.paper);
        ASSERT_EQ(ui_->Data().SetOptionInt(n + "_Left", e.left), S_OK);
        ASSERT_EQ(ui_->Data().SetOptionInt(n + "_Right", e.right), S_OK);
        ASSERT_EQ(ui_->Data().SetOptionInt(n + "_Top", e.top), S_OK);
        ASSERT_EQ(ui_->Data().SetOptionInt(n + "_Bottom", e.bottom), S_OK);
    }
    Display().CheckPrintMargins();
    for (const Entry& e : entries) {
        const std::string n = "MarginsEntry" + std::to_string(e.number);
        EXPECT_EQ(Option((n + "_PaperSize").c_str()), e.kept ? e.paper : "NotDefined") << n;
        LONG left = -1;
        ui_->Data().GetOptionInt(n + "_Left", &left);
        EXPECT_EQ(left, e.kept ? e.left : 42) << n;
    }
    // On the other languages the table is left alone.
    Set("PDLKind", "ZLT");
    Set("MarginsEntry1_PaperSize", "A5");
    Display().CheckPrintMargins();
    EXPECT_EQ(Option("MarginsEntry1_PaperSize"), "A5");
}

}  // namespace
}  // namespace qztest
