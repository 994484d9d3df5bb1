/*
 * Checks the opening rules of a display, both through a whole load and one at a time on a subclass
 * that makes them public. A test picks a printer variant if it needs one, binds the core, sets
 * options, calls the rule and reads the options back. Where the constraint engine or the
 * customization must give a certain answer, a data manager with scripted replies takes the place
 * of the sheet's own; it shares that one's handlers, so both work on the same options. Displays
 * are released before the objects they were made from.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/testing/display_fixture.h"
#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_info.h"
#include "platform/kernel/machine.h"
#include "platform/user/message_box.h"

namespace qztest {
namespace {

// A display whose opening rules the tests call one by one.
class OpeningDisplay : public Qzpf::CDspBase {
  public:
    using CDspBase::ApplyOpenConstraints;
    using CDspBase::CDspBase;
    using CDspBase::CheckOutputPaperSize;
    using CDspBase::CheckPaperTraySelection;
    using CDspBase::CheckPrintMargins;
    using CDspBase::CheckSecurePasscode;
    using CDspBase::GetPrinterDefault;
    using CDspBase::QueueJobTypeMessage;
    using CDspBase::RevertInvalidDocumentSettings;
    using CDspBase::ShowDeferredMessages;
};

class FirstOpenTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        UseOpeningSettings();
    }
    // Made on first use, since ui_ and info_ are there only after Bind. Later calls give the same
    // display until it is reset.
    OpeningDisplay& Display() {
        if (!display_)
            display_ =
                std::make_unique<OpeningDisplay>(info_.get(), &ui_->Data(), "TAB_T001_Basic", 1);
        return *display_;
    }
    // The display was made from objects the base class releases, so it goes first.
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

    // The sample, whose job type is the user's to choose.
    void UseFreeJobType() {
        // The minimum length defaults to 4 here, the limit on which the passcode cases below
        // depend. The variant is chosen before Bind, which opens the printer it names.
        UseVariant(u"Free Printer", SitePickOne("MinDigitPasscode", "4", {"0", "4", "8"}));
    }
    // The sample with the sheet-run settings.
    void UseOpeningSettings() {
        UseVariant(u"Opening Printer", SitePickOne("MinDigitPasscode", "4", {"0", "4", "8"}));
    }

    std::unique_ptr<OpeningDisplay> display_;
};

// The separator serves as a probe: a comma in the locale reaches DecimalComma only if the rules
// run. The first opening stores a dot. The second display shares the data manager, finds the
// settings loaded and returns at once, so Landscape and the dot stay. With false as the first
// argument the load is repeated and the comma arrives.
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

// A rejected separator leaves the stored dot. Two commas and an empty string fail the length test;
// U+30FB passes in code page 1252 and fails in 932, so the code page is set for each case.
TEST_F(FirstOpenTest, TheDecimalSeparatorIsOneCharacterOfTheUsersLocale) {
    struct Case {
        const char16_t* locale;
        UINT codePage;
        const char16_t* stored;
    };
    for (const Case& c :
         {Case{u",", 1252, u","}, Case{u".", 1252, u"."}, Case{u"\u00b7", 1252, u"\u00b7"},
          Case{u",,", 1252, u"."}, Case{u"", 1252, u"."}, Case{u"\u30fb", 1252, u"\u30fb"},
          // Its UTF-8 form begins with a lead byte of code page 932.
          Case{u"\u30fb", 932, u"."}}) {
        SCOPED_TRACE(qz::ToUtf8(c.locale) + " " + std::to_string(c.codePage));
        SetDecimal(c.locale);
        setAnsiCodePage(c.codePage);
        Bind(Core::Unidrv, Qzpf::kUIKindPrinter);
        Display().LoadDisplaySettings(true, nullptr);
        EXPECT_EQ(Decimal(), c.stored);
        // The next case needs a data manager without loaded settings, or LoadDisplaySettings would
        // return before any rule ran. The display goes before the objects it was made from.
        display_.reset();
        info_.reset();
        ui_->Release();
        ui_ = nullptr;
    }
}

// Each case sets both options again, as the rule may have changed JobType. Lengths 0, 2 and 3 are
// below the minimum of 4, and length 4 meets it. The SamplePrint case shows that a short passcode
// leaves another job type alone.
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
    // A pre-configuration that enforces secure printing.
    UseVariant(u"Enforced Printer", SitePickOne("MinDigitPasscode", "4", {"0", "4", "8"}),
               [](const std::filesystem::path& package) {
                   std::string cfg = ReadText(package / "qzsample.cfg");
                   // The position of the line break after the section heading. If the heading is
                   // missing, the outer search starts from npos and gives npos too, so the
                   // assertion catches both failures.
                   const size_t at = cfg.find('\n', cfg.find("[QZ_Sample_5500_PCL_PS_Series]"));
                   ASSERT_NE(at, std::string::npos);
                   // Placed directly below the heading so that the key belongs to this section.
                   cfg.insert(at + 1, "SECURE_PRINT=on\n");
                   std::ofstream(package / "qzsample.cfg", std::ios::binary | std::ios::trunc)
                       << cfg;
               });
    Bind();
    Set("JobType", "SecurePrint");
    // One digit would fail the minimum of 4, so only the enforced job type can keep SecurePrint.
    Set("SecurePrintPasscode", "1");
    Display().CheckSecurePasscode();
    EXPECT_EQ(Option("JobType"), "SecurePrint");
}

// The rule only queues: JobType must be unchanged until ShowDeferredMessages, which shows the box,
// makes the change and empties the queue. A ZLT job of a held type without a user ID is queued; a
// secure print with a user ID, a normal job or another language is not.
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
        // Discards earlier boxes, so the count below belongs to this case alone.
        qz::TakeMessageBoxLog();
        Display().ShowDeferredMessages();
        EXPECT_EQ(qz::TakeMessageBoxLog().size(), c.queued);
        EXPECT_EQ(Option("JobType"), c.queued ? "NormalPrint" : c.jobType);
        EXPECT_EQ(Display().DeferredMessageCount(), 0u);
    }
}

// The first case fails the list of offered sizes, so the output returns to its default and
// VerdaPrint goes off while the paper stays. In the second the output is offered, and A3 as the
// paper is not looked at. With SameAsPaperSize the paper is judged instead: A3 becomes A4, A5
// stays. With VerdaPrint off the rule returns before it evaluates a list, so A3 remains in both
// options.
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
    // The limit is reached when two margins equal the side: 741 + 741 is the full 1482 and goes,
    // 740 + 741 is 1481 and stays. Number 5 is left out, so the loop also has to get past an entry
    // this test did not fill before it reaches 6.
    const Entry entries[] = {
        {1, "A5", 741, 741, 42, 42, false},    // left + right is the width
        {2, "A5", 740, 741, 42, 42, true},     // one tenth is left
        {3, "A5", 42, 42, 1000, 1099, false},  // top + bottom beyond the length
        {4, "A4", 740, 740, 42, 42, true},     // the same margins fit A4
        {6, "A5", 800, 800, 42, 42, false},    // the last entry too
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
        // Removing an entry also puts its left margin back, so 741 in entry 1 becomes 42.
        EXPECT_EQ(left, e.kept ? e.left : 42) << n;
    }
    // On the other languages the table is left alone.
    Set("PDLKind", "ZLT");
    Set("MarginsEntry1_PaperSize", "A5");
    Display().CheckPrintMargins();
    EXPECT_EQ(Option("MarginsEntry1_PaperSize"), "A5");
}

// The sheet's data manager with scripted answers of the constraint engine for
// the document's opening rules, and a customization that locks some features.
class ScriptedData : public Qzpf::CDataMgr {
  public:
    // The handlers are shared with the real data manager, which has to outlive this one. Options
    // set through the fixture are therefore visible here, and what a rule sets through this object
    // can be read with Option.
    explicit ScriptedData(Qzpf::CDataMgr& real) {
        SetDeviceModelMgr(real.GetDeviceModelMgr());
        SetLayoutHandler(real.GetLayoutHandler());
        SetCstHandler(real.GetCstHandler());
        SetResourceHandler(real.GetResourceHandler());
    }
    // Answers in this order: a change listed in solutionsFor gets its one solution and counts as
    // solved; a feature other than DocProp goes to the real engine; DocProp gets the scripted
    // solutions, warning and result. The AllProp pass thus stays real unless it is listed.
    bool SolveConstraintFor(DWORD c1, DWORD c2, const char* feature, const char* option,
                            Qzpf::CFinalSolutionsInfo& solutions) override {
        const std::string change = std::string(feature) + "=" + option;
        if (auto it = solutionsFor.find(change); it != solutionsFor.end()) {
            solutions.SetSolution(it->second.first, it->second.second);
            return true;
        }
        if (std::string(feature) != "DocProp")
            return CDataMgr::SolveConstraintFor(c1, c2, feature, option, solutions);
        for (const auto& [f, o] : documentSolutions) solutions.SetSolution(f, o);
        solutions.SetWarn(documentConflict);
        return documentSolved;
    }
    // The printer's own DEVMODE holds `printerPaper`.
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) override {
        // Only the paper size is scripted, and only while printerPaper is set. The pointer given
        // out leads into that string, so it must not change while a caller uses it.
        if (std::string(feature) != "PaperSize" || printerPaper.empty())
            return CDataMgr::GetOptionFromDevmode(devmode, size, feature, option);
        *option = printerPaper.c_str();
        return S_OK;
    }
    LONG CheckConstraintDefault(DWORD, DWORD, const char* feature, const char* option,
                                Qzpf::CWhyCstInfo& why) override {
        // What the conflict is with does not matter to RevertInvalidDocumentSettings, which asks
        // only whether the list is empty. A pair not listed in `refused` never conflicts, whatever
        // the real engine would say.
        if (refused.count(std::string(feature) + "=" + option)) why.AddConflict("Duplex", "On", 6);
        return 0;
    }
    LONG CheckAllConstraints(DWORD, DWORD, const char* feature, const char*,
                             Qzpf::CWhyCstInfo& why) override {
        // Looks at the feature alone and ignores the option: an entry from Duplex to
        // InstalledMemory makes every value of Duplex conflict.
        for (const auto& [f, with] : conflicts)
            if (f == feature) why.AddConflict(with, "On", 0);
        return 0;
    }
    HRESULT GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                      std::vector<std::string>& values) override {
        // An unlocked feature fails this keyword instead of asking the real description, so that
        // `locked` alone decides.
        if (keyword == "*CustomizeFlag:") {
            if (!locked.count(feature)) return E_FAIL;
            values.push_back("NotChange");
            return S_OK;
        }
        if (keyword == "DefaultOption" && customDefaults.count(feature)) {
            values.push_back(customDefaults.at(feature));
            return S_OK;
        }
        return CDataMgr::GetFeatureAttributeValues(feature, keyword, values);
    }

    std::vector<std::pair<std::string, std::string>> documentSolutions;
    bool documentSolved = true;
    bool documentConflict = false;
    std::map<std::string, std::string> conflicts;  // feature -> feature it conflicts with
    std::set<std::string> locked;
    std::map<std::string, std::string> customDefaults;  // of the locked features
    // "feature=option" -> the one solution of that change
    std::map<std::string, std::pair<std::string, std::string>> solutionsFor;
    std::set<std::string> refused;  // "feature=option" the printer no longer allows
    std::string printerPaper;
};

// The default Letter is found through the scripted DEVMODE. A5 is refused, so PaperSize becomes
// Letter and the solutions are asked for PaperSize=Letter. The scripted solution for A5 must not
// be used: had the rule solved for the old value, InputBin would end as Bypass. In the second pass
// A4 differs from Letter but is not refused, so it stays.
TEST_F(FirstOpenTest, ARefusedDocumentSettingGoesBackWithoutDisturbingTheOthers) {
    Bind();
    ScriptedData data(ui_->Data());
    data.printerPaper = "Letter";
    // A5 is refused; it would need the bypass tray, the printer's paper needs nothing.
    data.refused.insert("PaperSize=A5");
    data.solutionsFor["PaperSize=A5"] = {"InputBin", "Bypass"};
    Set("PaperSize", "A5");
    Set("InputBin", "Tray1");
    OpeningDisplay display(info_.get(), &data, "TAB_T001_Basic", 1);
    display.RevertInvalidDocumentSettings();
    EXPECT_EQ(Option("PaperSize"), "Letter");
    // The tray fits the paper the document now has: it stays.
    EXPECT_EQ(Option("InputBin"), "Tray1");
    // A setting the printer allows stays as the document has it.
    Set("PaperSize", "A4");
    display.RevertInvalidDocumentSettings();
    EXPECT_EQ(Option("PaperSize"), "A4");
}

// The short passcode is a probe for the later checks: they turn SecurePrint into NormalPrint
// unless the pass ended early. Solutions are applied in the first two cases, solved or without a
// warning. In the others Duplex stays None, and only a lock together with a conflict on a printer
// property that is not internal takes the permission away, shows one message and stops the pass.
TEST_F(FirstOpenTest, ALockedSolutionOnAPrinterPropertyMakesTheSheetReadOnly) {
    UseFreeJobType();
    Bind();
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    struct Case {
        const char* name;
        bool solved;
        bool conflict;
        const char* locked;
        const char* conflictsWith;
        const char* duplex;  // the solution's feature after the pass
        BYTE permission;
        size_t messages;
        const char* jobType;  // the later rules run (a short passcode) or not
    };
    const Case cases[] = {
        {"solved", true, true, "Duplex", "InstalledMemory", "DuplexLongEdge", 1, 0, "NormalPrint"},
        {"no conflict mark", false, false, "", "", "DuplexLongEdge", 1, 0, "NormalPrint"},
        // A printer property the administrator locked in the way.
        {"locked", false, true, "Duplex", "InstalledMemory", "None", 0, 1, "SecurePrint"},
        // Not locked, or in conflict with a setting of the document only.
        {"not locked", false, true, "", "InstalledMemory", "None", 1, 0, "NormalPrint"},
        {"document", false, true, "Duplex", "Orientation", "None", 1, 0, "NormalPrint"},
        {"internal", false, true, "Duplex", "PDLKind", "None", 1, 0, "NormalPrint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedData data(ui_->Data());
        data.documentSolutions = {{"Duplex", "DuplexLongEdge"}};
        data.documentSolved = c.solved;
        data.documentConflict = c.conflict;
        if (*c.locked) data.locked.insert(c.locked);
        if (*c.conflictsWith) data.conflicts["Duplex"] = c.conflictsWith;
        // Set anew for each case, because the locked one leaves permission 0 and the others change
        // JobType.
        info_->SetPermission(1);
        Set("Duplex", "None");
        Set("JobType", "SecurePrint");
        Set("SecurePrintPasscode", "1");
        OpeningDisplay display(info_.get(), &data, "TAB_T001_Basic", 1);
        qz::TakeMessageBoxLog();
        display.ApplyOpenConstraints();
        EXPECT_EQ(Option("Duplex"), c.duplex);
        EXPECT_EQ(info_->Permission(), c.permission);
        EXPECT_EQ(qz::TakeMessageBoxLog().size(), c.messages);
        EXPECT_EQ(Option("JobType"), c.jobType);
    }
}

TEST_F(FirstOpenTest, ThePrintersDefaultIsTheCustomizedOneFirst) {
    Bind();
    ScriptedData data(ui_->Data());
    OpeningDisplay display(info_.get(), &data, "TAB_T001_Basic", 1);
    // A new printer's DEVMODE is the driver's default, with the plug-in's
    // settings: the description's default paper.
    std::string value;
    ASSERT_TRUE(display.GetPrinterDefault("PaperSize", value));
    std::vector<std::string> described;
    ASSERT_EQ(data.GetFeatureAttributeValues("PaperSize", "DefaultOption", described), S_OK);
    ASSERT_FALSE(described.empty());
    EXPECT_EQ(value, described.front());
    // One an application stored without them: no default.
    DEVMODEW bare{};
    // A DEVMODE with no driver data behind it: dmDriverExtra is 0, so the plug-in's settings
    // cannot be found, although dmFields announces a paper size.
    bare.dmSize = sizeof bare;
    bare.dmSpecVersion = DM_SPECVERSION;
    bare.dmFields = DM_PAPERSIZE;
    bare.dmPaperSize = DMPAPER_A3;
    PRINTER_INFO_8W stored{&bare};
    ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&stored), 0));
    // False, not the described default: once a DEVMODE exists, the description is no longer asked.
    EXPECT_FALSE(display.GetPrinterDefault("PaperSize", value));
    data.printerPaper = "Letter";
    ASSERT_TRUE(display.GetPrinterDefault("PaperSize", value));
    EXPECT_EQ(value, "Letter");
    // With the lock and its default in place the customization wins over the Letter still in the
    // scripted DEVMODE.
    data.locked.insert("PaperSize");
    data.customDefaults["PaperSize"] = "A3";
    ASSERT_TRUE(display.GetPrinterDefault("PaperSize", value));
    EXPECT_EQ(value, "A3");
}

// With an empty user ID a held ZLT job needs the message. A lock to either held type exempts
// SecurePrint, even a lock to the other one. A one-copy sample print is decided by a test of its
// own that ignores the lock, so it is queued in spite of it.
TEST_F(FirstOpenTest, AJobTypeTheCustomizationFixesNeedsNoMessage) {
    UseFreeJobType();
    Bind();
    Set("PDLKind", "ZLT");
    Set("SecurePrintUserID", "");
    struct Case {
        const char* jobType;
        const char* lockedTo;  // "" not locked
        size_t queued;
    };
    for (const Case& c : {Case{"SecurePrint", "", 1}, Case{"SecurePrint", "SecurePrint", 0},
                          // A lock to either held type: the customization chose the job type.
                          Case{"SecurePrint", "SamplePrint", 0},
                          // A one-copy sample print is told about whatever the lock.
                          Case{"SamplePrint", "SamplePrint", 1}}) {
        SCOPED_TRACE(std::string(c.jobType) + " locked to '" + c.lockedTo + "'");
        ScriptedData data(ui_->Data());
        if (*c.lockedTo) {
            data.locked.insert("JobType");
            data.customDefaults["JobType"] = c.lockedTo;
        }
        Set("JobType", c.jobType);
        OpeningDisplay display(info_.get(), &data, "TAB_T001_Basic", 1);
        display.QueueJobTypeMessage();
        EXPECT_EQ(display.DeferredMessageCount(), c.queued);
    }
}

// Of the cases in the list only the first meets all three conditions, mode 3, Application and
// FormSource. Each of the others breaks one of them and keeps Tray1.
TEST_F(FirstOpenTest, ThePostScriptTrayFollowsTheApplicationsFormOnlyInDeviceMode) {
    Bind(Core::PostScript);
    struct Case {
        int mode;
        const char* method;
        const char* source;
        const char* expected;
    };
    for (const Case& c :
         {Case{3, "Application", "FormSource", "Auto"}, Case{3, "Printer", "FormSource", "Tray1"},
          Case{3, "Application", "Tray2", "Tray1"},
          Case{1, "Application", "FormSource", "Tray1"}}) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.method + " " + c.source);
        // The mode is set by initializing the manager again, so the options are set after it.
        ASSERT_EQ(ui_->Manager().Initialize(static_cast<BYTE>(c.mode)), S_OK);
        Set("PDLKind", "PS");
        Set("PaperTraySelectionMethod", c.method);
        Set("DefaultSource", c.source);
        Set("InputBin", "Tray1");
        Display().CheckPaperTraySelection();
        EXPECT_EQ(Option("InputBin"), c.expected);
    }
    // Only for the PostScript language.
    Set("PDLKind", "ZLT");
    Set("PaperTraySelectionMethod", "Application");
    Set("DefaultSource", "FormSource");
    Display().CheckPaperTraySelection();
    EXPECT_EQ(Option("InputBin"), "Tray1");
}

}  // namespace
}  // namespace qztest
