// The finishing dialogs of the sample printer as a user meets them: opened
// from the document properties that the cores' property-sheet host shows,
// as their buttons open them (Cancel puts the settings of before back),
// scripted, and the settings read back afterwards. Also their rules on
// their own: the centre margin's inch conversion, the trimming size, the
// subset limit of fold-and-staple booklets, and the finishing picture's
// layers and tool tips for the sample's settings.
#include "config/finishing/finishing_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/finishing/finishing_preview.h"
#include "config/finishing/mixed_size_pictures.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/testing/control_data.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The sample's templates and controls.
constexpr int kBookletTemplate = 2360;
// The template numbers select the dialog that a script is registered for; the control numbers
// after them are looked up with GetDlgItem inside that dialog.
constexpr int kFoldingTemplate = 2361;
constexpr int kTrimmerTemplate = 2362;
constexpr int kMixedTemplate = 2363;
constexpr int kTransparencyTemplate = 2364;
constexpr int kCustomSubsets = 9813;
constexpr int kNoSubsets = 9811;
constexpr int kSheetsPerSubset = 9814;
constexpr int kInchesButton = 9819;
constexpr int kCentreMargin = 9822;
constexpr int kBiFoldAndStaple = 9835;
constexpr int kBiFoldSingleTitle = 9840;
constexpr int kTrimBox = 9850;
constexpr int kTrimmingSize = 9851;
constexpr int kTrimRange = 9853;
constexpr int kMixedBox = 9860;
constexpr int kPartnerSize = 9864;
constexpr int kMixedHint = 9865;
constexpr int kFinishingPicture = 9870;

// Runs each dialog modally inside a real property sheet. Tests hand in lambdas that copy what they
// need into local variables, and check those variables after the sheet has closed.
class FinishingDialogs : public SheetSessionTest {
  protected:
    // In a sheet: `before` sets things up, the dialog `name` opens as its
    // button opens it and `script` acts in it; `after` reads the settings
    // once it is gone. The dialog's result.
    INT_PTR Run(
        const char* name, int templateId, const std::function<void()>& before,
        const std::function<void(HWND)>& script, const std::function<void()>& after = [] {}) {
        // Neither IDOK nor IDCANCEL, so a run that never reaches the dialog cannot pass for one
        // that was closed by a button.
        INT_PTR result = -1;
        RunSheet([&](HWND) {
            before();
            Qzpf::CSystemUIInfo owner(Qzpf::kUIKindDocument, nullptr, nullptr, nullptr);
            owner.SetPermission(1);
            std::unique_ptr<Qzpf::CDspBase> display =
                Qzpf::CDspCreator::CreateDlgByName(owner, ui_->Data(), 1, name);
            // Execute needs the dialog type, while the factory returns the base class. A failed
            // assertion leaves only this lambda, so the sheet still closes and Run returns -1.
            auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
            ASSERT_NE(dialog, nullptr) << name;
            // The script is registered before Execute, because the dialog is modal and Execute
            // does not return until it has closed.
            qz::SetDialogScript(templateId, [&](HWND window) {
                Asked();
                script(window);
                // A script that presses no button leaves the window open, and the modal loop would
                // then not end. Cancel also puts the old settings back, so tests that do not press
                // OK must read their values inside the script.
                if (IsWindow(window)) qz::ui::PressDialogCancel(window);
            });
            result = Qzpf::CUICmd_OpenDlg(dialog, &ui_->Data()).Execute();
            // The dialog object goes before `after` runs, so the settings read there are those
            // left once the dialog has finished with them.
            display.reset();
            after();
        });
        // The registered script refers to locals of this call by reference and must not outlive
        // it.
        qz::ClearDialogScripts();
        return result;
    }
    // Leaves the sheet count as the only open condition of the subset limit. The sample's limit is
    // 15 sheets, so callers decide with "SheetsPerSubsets" whether there is a conflict.
    void FoldAndStapleBooklets() {
        SetLive("PageLayout", "Booklet");
        SetLive("Divide", "CustomSubsets");
        SetLive("BookletFinishing", "FoldAndStaple");
    }
};

// ---- OK and Cancel of every finishing dialog ----

TEST_F(FinishingDialogs, EachDialogIsOpenWhileShownAndOkKeepsWhatCancelPutsBack) {
    // `before` is the value the sample starts with and therefore what Cancel has to restore.
    // `openSetting` is the flag that must be true only while the dialog is shown.
    struct Case {
        const char* dialog;
        int templateId;
        const char* openSetting;
        const char* feature;  // changed in the dialog
        const char* before;
        const char* changed;
        std::function<void(HWND)> change;
    };
    const Case cases[] = {
        {"DLG_D016_BookletCreation", kBookletTemplate, "IsOpenBookletCreationDialog", "Divide",
         "NoSubsets", "CustomSubsets",
         [](HWND d) { qz::ui::Click(GetDlgItem(d, kCustomSubsets)); }},
        {"DLG_D014_Folding", kFoldingTemplate, "IsOpenFoldingDialog", "FoldingType", "Off",
         "BiFoldAndStapleMultiple", [](HWND d) { qz::ui::Click(GetDlgItem(d, kBiFoldAndStaple)); }},
        {"DLG_D059_TrimmerSquareFold", kTrimmerTemplate, "IsOpenTrimmerSquareFoldDialog",
         "BookletTrim", "Off", "On", [](HWND d) { qz::ui::Click(GetDlgItem(d, kTrimBox)); }},
        {"DLG_D010_MixedSizeSettings", kMixedTemplate, "IsOpenMixSizeDialog", "EnableMixSizePrint",
         "False", "True", [](HWND d) { qz::ui::Click(GetDlgItem(d, kMixedBox)); }},
    };
    for (const Case& c : cases) {
        // The same change is made in both passes, so a difference in the final setting can come
        // only from the button pressed.
        for (const bool ok : {true, false}) {
            SCOPED_TRACE(std::string(c.dialog) + (ok ? " OK" : " Cancel"));
            std::string open, inside, afterwards, closed;
            const INT_PTR result = Run(
                c.dialog, c.templateId, [] {},
                [&](HWND dialog) {
                    open = Live(c.openSetting);
                    c.change(dialog);
                    // Handles the messages posted by the click before the setting is read.
                    Pump();
                    inside = Live(c.feature);
                    if (ok)
                        qz::ui::PressDialogOk(dialog);
                    else
                        qz::ui::PressDialogCancel(dialog);
                },
                [&] {
                    // Read after Execute has returned, since what Cancel puts back cannot be seen
                    // while the dialog is still open.
                    afterwards = Live(c.feature);
                    closed = Live(c.openSetting);
                });
            EXPECT_EQ(result, ok ? IDOK : IDCANCEL);
            EXPECT_EQ(open, "True");
            // Holds for Cancel too: the change reaches the live settings at once and is undone on
            // closing, not held back until OK.
            EXPECT_EQ(inside, c.changed);
            EXPECT_EQ(afterwards, ok ? c.changed : c.before);
            EXPECT_EQ(closed, "False");
        }
    }
}

// ---- booklet creation ----

TEST_F(FinishingDialogs, LeavingTheSheetsPerSubsetBeyondTheLimitGivesUpFoldAndStaple) {
    struct Case {
        const char* typed;
        const char* finishing;
        const char* folding;
    };
    // The limit is 15, so 16 is the first count that is too large and 15 the last that is allowed.
    for (const Case& c : {Case{"16", "Off", "Off"}, Case{"15", "FoldAndStaple", "BiFoldMutiple"}}) {
        SCOPED_TRACE(c.typed);
        std::string finishing, folding, sheets;
        Run(
            "DLG_D016_BookletCreation", kBookletTemplate,
            [&] {
                FoldAndStapleBooklets();
                // A folding other than "Off", so that its loss can be seen in the first case and
                // its survival in the second.
                SetLive("FoldingType", "BiFoldMutiple");
            },
            [&](HWND dialog) {
                const std::string typed = c.typed;
                // The digits are plain ASCII, so widening each character gives the same text in
                // UTF-16.
                qz::ui::Type(GetDlgItem(dialog, kSheetsPerSubset),
                             std::u16string(typed.begin(), typed.end()));
                // Moving the focus away triggers OnKillFocus, which stores the number and then
                // checks the limit.
                qz::ui::Tab(dialog);
                Pump();
                sheets = Live("SheetsPerSubsets");
                finishing = Live("BookletFinishing");
                folding = Live("FoldingType");
            });
        // The typed number survives in both cases, even beyond the limit. Here the finishing gives
        // way, whereas choosing custom subsets corrects the number.
        EXPECT_EQ(sheets, c.typed);
        EXPECT_EQ(finishing, c.finishing);
        EXPECT_EQ(folding, c.folding);
    }
}

// With 20 sheets already set, the click on custom subsets is the change that creates the conflict.
// CCstHandler_Divide then offers the limit as the solution, and the count falls from 20 to 15
// without a question.
TEST_F(FinishingDialogs, CustomSubsetsBeyondTheLimitBecomeTheLimitSilently) {
    std::string sheets;
    std::vector<qz::MessageBoxRecord> asked;
    Run(
        "DLG_D016_BookletCreation", kBookletTemplate,
        [&] {
            FoldAndStapleBooklets();
            // The helper has chosen custom subsets already; this takes the choice back so that the
            // click below is a real change.
            SetLive("Divide", "NoSubsets");
            SetLive("SheetsPerSubsets", "20");
            // Any kind but "ZLT" takes the silent branch of Explain; "ZLT" would list the four
            // settings for the user to choose from.
            SetLive("PDLKind", "PS");
        },
        [&](HWND dialog) {
            qz::ui::Click(GetDlgItem(dialog, kCustomSubsets));
            Pump();
            sheets = Live("SheetsPerSubsets");
            asked = Asked();
        });
    EXPECT_EQ(sheets, "15");
    // Silently: no question about the subsets (the sheet may warn of others).
    for (const qz::MessageBoxRecord& record : asked)
        EXPECT_EQ(record.text.find(u"Subset"), std::u16string::npos) << qz::ToUtf8(record.text);
}

// The unit buttons are usable only with a booklet layout, so the test looks at them before and
// after the layout changes. It then follows one margin from store to display and another from
// typing back to store.
TEST_F(FinishingDialogs, TheUnitsFollowTheBookletAndTheMarginShowsInTenthsOfAnInch) {
    // Both start with the opposite of the expected answer, so a script that never runs fails the
    // test.
    bool unitsWithoutBooklet = true, unitsWithBooklet = false;
    std::u16string shown;
    std::string stored;
    Run(
        "DLG_D016_BookletCreation", kBookletTemplate, [&] { SetLive("CenterMarginWidth", "127"); },
        [&](HWND dialog) {
            unitsWithoutBooklet = qz::ui::IsEnabled(GetDlgItem(dialog, kInchesButton));
            // This sets the data directly and not through a control. The click that follows gives
            // the dialog a change of its own to refresh on.
            SetLive("PageLayout", "Booklet");
            qz::ui::Click(GetDlgItem(dialog, kNoSubsets));
            Pump();
            unitsWithBooklet = qz::ui::IsEnabled(GetDlgItem(dialog, kInchesButton));
            // The group starts at the default unit; the user picks inches.
            qz::ui::Click(GetDlgItem(dialog, kInchesButton));
            Pump();
            HWND margin = GetDlgItem(dialog, kCentreMargin);
            // Read before anything is typed, so it shows the stored 127 converted for display and
            // not the user's own text.
            shown = qz::ui::Text(margin);
            // One inch is 25.4 mm, which is held to 25 whole millimetres and stored as 250.
            qz::ui::Type(margin, u"1");
            qz::ui::Tab(dialog);
            Pump();
            stored = Live("CenterMarginWidth");
        });
    EXPECT_FALSE(unitsWithoutBooklet);
    EXPECT_TRUE(unitsWithBooklet);
    // 12.7 mm is 0.50 inch; an inch is kept as 25 whole millimetres.
    EXPECT_EQ(shown, u"0.5");
    EXPECT_EQ(stored, "250");
}

// Checks the two conversions without a dialog. Going in, 50 hundredths are 12.7 mm, rounded to 13
// and stored as 130; 394 are 100.08 mm, stored as 1000. A negative input gives the same result as
// its positive counterpart.
TEST(CentreMargin, InchesAreHeldToATenthAndMillimetresWhole) {
    struct Case {
        LONG hundredthsInch;
        LONG stored;
    };
    for (const Case& c :
         {Case{50, 130}, Case{0, 0}, Case{-50, 130}, Case{10, 30}, Case{100, 250}, Case{394, 1000}})
        EXPECT_EQ(Qzpf::CenterMarginInchesToStored(c.hundredthsInch), c.stored) << c.hundredthsInch;
    // The reverse direction, with and without rounding. 127 is exactly half an inch, so both ways
    // agree. 140 is 0.551 inch and gives 60 or 50; 500 is 1.969 inches and gives 200 or 190.
    struct Back {
        LONG stored;
        bool rounding;
        LONG shown;
    };
    for (const Back& b :
         {Back{127, true, 50}, Back{127, false, 50}, Back{140, true, 60}, Back{140, false, 50},
          Back{0, true, 0}, Back{500, true, 200}, Back{500, false, 190}})
        EXPECT_EQ(Qzpf::CenterMarginStoredToInches(b.stored, b.rounding), b.shown)
            << b.stored << (b.rounding ? " rounded" : " cut");
}

// ---- the subset limit's handlers ----

TEST(SubsetLimit, DivideAsksOnZltAndChangesSilentlyElsewhere) {
    FakeDataMgr data;
    // "MaxBooklet_15" is the option that the limit of 15 is read from. "Divide" stays at
    // "NoSubsets", because the handler judges the requested option and not the stored one.
    data.options = {
        {"PageLayout", "Booklet"},  {"BookletFinishing", "FoldAndStaple"}, {"Divide", "NoSubsets"},
        {"SheetsPerSubsets", "16"}, {"MaxBookletNumber", "MaxBooklet_15"}, {"PDLKind", "ZLT"}};
    // `result` is the number Explain must set: 3 for a selection change and 1 for a silent one.
    // `solved` also says whether a conflict is expected at all.
    struct Case {
        const char* pdl;
        const char* sheets;
        LONG result;
        size_t conflicts;
        bool solved;
    };
    for (const Case& c : {Case{"ZLT", "16", 3, 4, true}, Case{"PS", "16", 1, 0, true},
                          Case{"ZLT", "15", 0, 0, false}}) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.sheets);
        data.options["PDLKind"] = c.pdl;
        data.options["SheetsPerSubsets"] = c.sheets;
        // No inner handler is needed, since IsConflict and Explain read only the data.
        Qzpf::CCstHandler_Divide handler(nullptr, &data);
        EXPECT_EQ(handler.IsConflict("Divide", "CustomSubsets"), c.solved);
        // The right feature with another option, and then the right option under another feature:
        // both must match for a conflict.
        EXPECT_FALSE(handler.IsConflict("Divide", "NoSubsets"));
        EXPECT_FALSE(handler.IsConflict("BookletFinishing", "CustomSubsets"));
        // At 15 sheets there is no conflict, so there is nothing to explain.
        if (!c.solved) continue;
        Qzpf::CWhyCstInfo why;
        handler.Explain(why);
        EXPECT_EQ(why.GetResult(), c.result);
        // Stops the test on a wrong count, because the entries are indexed below.
        ASSERT_EQ(why.GetConflictList().size(), c.conflicts);
        if (c.conflicts) {
            // The entries keep the order in which Explain adds them: the sheet count with its live
            // value first, the finishing last.
            EXPECT_EQ(why.GetConflictList()[0].feature, "SheetsPerSubsets");
            EXPECT_EQ(why.GetConflictList()[0].option, "16");
            EXPECT_EQ(why.GetConflictList()[3].feature, "BookletFinishing");
        }
    }
}

// The data starts with every condition of the two rules met, so both handlers report a conflict.
// Each pair in the loop then breaks exactly one condition and must clear both conflicts.
TEST(SubsetLimit, FinishingAndFoldingConflictOnlyForPostScriptCustomSubsets) {
    FakeDataMgr data;
    data.options = {{"PageLayout", "Booklet"},
                    {"Divide", "CustomSubsets"},
                    {"SheetsPerSubsets", "16"},
                    {"MaxBookletNumber", "MaxBooklet_15"},
                    {"PDLKind", "PS"}};
    Qzpf::CCstHandler_BookletFinishing finishing(nullptr, &data);
    Qzpf::CCstHandler_FoldingType folding(nullptr, &data);
    EXPECT_TRUE(finishing.IsConflict("BookletFinishing", "FoldAndStaple"));
    EXPECT_TRUE(folding.IsConflict("FoldingType", "BiFoldAndStapleMultiple"));
    // The same fold without stapling is not limited, even at 16 sheets.
    EXPECT_FALSE(folding.IsConflict("FoldingType", "BiFoldMutiple"));
    for (auto [feature, other] :
         std::vector<std::pair<const char*, const char*>>{{"PDLKind", "ZLT"},
                                                          {"Divide", "AutoSubsets"},
                                                          {"PageLayout", "None"},
                                                          {"SheetsPerSubsets", "15"}}) {
        // A fresh copy for each pair, so that a setting changed for one does not carry over to the
        // next.
        FakeDataMgr changed;
        changed.options = data.options;
        changed.options[feature] = other;
        Qzpf::CCstHandler_BookletFinishing f(nullptr, &changed);
        Qzpf::CCstHandler_FoldingType t(nullptr, &changed);
        EXPECT_FALSE(f.IsConflict("BookletFinishing", "FoldAndStaple")) << feature;
        EXPECT_FALSE(t.IsConflict("FoldingType", "BiFoldAndStapleMultiple")) << feature;
    }
    // Without the limit every positive number of sheets is too many.
    data.options.erase("MaxBookletNumber");
    // `finishing` holds a pointer to `data` and reads it at each call, so it sees these edits
    // without being made again. The missing limit counts as 0, and 0 < 1 is a conflict.
    data.options["SheetsPerSubsets"] = "1";
    EXPECT_TRUE(finishing.IsConflict("BookletFinishing", "FoldAndStaple"));
}

// The sheet's handler of the handler tests: states from the data, and
// resolution that succeeds when `resolves`.
class SheetHandler : public ControlCstHandler {
  public:
    SheetHandler(FakeDataMgr& data, bool resolves) : ControlCstHandler(data), resolves_(resolves) {}
    // Adds no solutions of its own, so whatever the tests find in the list was put there by the
    // subset handler.
    bool ResolveConstraints(DWORD, DWORD, const char*, const char*,
                            Qzpf::CFinalSolutionsInfo&) override {
        return resolves_;
    }

  private:
    bool resolves_;
};

// When the sheet's handler fails, the subset handler must fail too and add nothing. When it
// succeeds, a conflict adds the limit as the new sheet count.
TEST(SubsetLimit, TheSheetsAnswerComesFirstAndTheLimitIsTheSolution) {
    FakeDataMgr data;
    data.options = {
        {"PageLayout", "Booklet"},  {"BookletFinishing", "FoldAndStaple"}, {"Divide", "NoSubsets"},
        {"SheetsPerSubsets", "16"}, {"MaxBookletNumber", "MaxBooklet_15"}, {"PDLKind", "PS"}};
    for (const bool resolves : {true, false}) {
        SCOPED_TRACE(resolves);
        SheetHandler sheet(data, resolves);
        Qzpf::CCstHandler_Divide handler(&sheet, &data);
        Qzpf::CFinalSolutionsInfo solutions;
        EXPECT_EQ(handler.ResolveConstraints(0, 0, "Divide", "CustomSubsets", solutions), resolves);
        EXPECT_EQ(solutions.Contains("SheetsPerSubsets", "15"), resolves);
        Qzpf::CFinalSolutionsInfo none;
        // No conflict here: the sheet's answer is passed on unchanged and the list stays empty in
        // both passes.
        EXPECT_EQ(handler.ResolveConstraints(0, 0, "Divide", "AutoSubsets", none), resolves);
        EXPECT_TRUE(none.GetSolutionList().empty());
    }
    SheetHandler sheet(data, true);
    Qzpf::CCstHandler_Divide handler(&sheet, &data);
    Qzpf::CWhyCstInfo why;
    // The sheet's handler sees nothing wrong, so the silent change comes from the subset limit
    // alone. The second check shows its plain answer coming through when there is no conflict.
    EXPECT_EQ(handler.CheckConstraintDefault(0, 0, "Divide", "CustomSubsets", why),
              Qzpf::kCstSilentChange);
    Qzpf::CWhyCstInfo plain;
    EXPECT_EQ(handler.CheckConstraintDefault(0, 0, "Divide", "AutoSubsets", plain),
              Qzpf::kCstNormal);
}

// The state 9 is the dimmed one and 10 stands for a hidden option. Only two options in state 9
// grey the title; a hidden or missing one leaves it normal, which is 0.
TEST(FoldingTitles, AreGreyedOnlyWhenBothTheirOptionsAreDimmed) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, LONG>> states;
        LONG title;
    };
    const Case cases[] = {
        {"both dimmed", {{"BiFoldSingleInside", 9}, {"BiFoldSingleOutside", 9}}, 9},
        {"one hidden", {{"BiFoldSingleInside", 9}, {"BiFoldSingleOutside", 10}}, 0},
        {"one missing", {{"BiFoldSingleInside", 9}}, 0},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        FakeDataMgr data;
        ControlCstHandler sheet(data);
        // The title asks the data manager's handler for the option states, not the handler it
        // wraps, so the sheet has to be set here as well.
        data.cstHandler = &sheet;
        data.optionStates["FoldingType"] = c.states;
        // A value that differs from both the normal and the dimmed state, so finding it below
        // proves that the question went through to the sheet.
        data.featureStates["FoldingType"] = 7;
        Qzpf::CCstHandler_FoldingType handler(&sheet, &data);
        EXPECT_EQ(handler.GetFeatureConstraintState("BiFoldSingleTitle"), c.title) << c.name;
        // The other titles look at their own options; features go to the sheet.
        EXPECT_EQ(handler.GetFeatureConstraintState("CTriFoldSingleTitle"), 0) << c.name;
        EXPECT_EQ(handler.GetFeatureConstraintState("FoldingType"), 7) << c.name;
    }
}

// ---- folding ----

TEST_F(FinishingDialogs, BiFoldAndStapleOfSetsKeepsTheSubsetsWithinTheLimitForPostScript) {
    // The folding rule applies only to "PS". There the 20 sheets are cut to 15, while "PCL" keeps
    // all 20.
    struct Case {
        const char* pdl;
        const char* sheets;
    };
    for (const Case& c : {Case{"PS", "15"}, Case{"PCL", "20"}}) {
        SCOPED_TRACE(c.pdl);
        std::string sheets, folding;
        Run(
            "DLG_D014_Folding", kFoldingTemplate,
            [&] {
                FoldAndStapleBooklets();
                // Above the limit from the start, so the click on the folding is what brings the
                // conflict up.
                SetLive("SheetsPerSubsets", "20");
                SetLive("PDLKind", c.pdl);
            },
            [&](HWND dialog) {
                qz::ui::Click(GetDlgItem(dialog, kBiFoldAndStaple));
                Pump();
                sheets = Live("SheetsPerSubsets");
                folding = Live("FoldingType");
            });
        // The requested folding is kept in both cases; only the number of sheets may change.
        EXPECT_EQ(folding, "BiFoldAndStapleMultiple");
        EXPECT_EQ(sheets, c.sheets);
    }
}

TEST_F(FinishingDialogs, AGroupTitleShowsWhileAnOptionOfItIsSelectable) {
    // Starts as false, so a script that never runs fails the test.
    bool enabled = false;
    Run(
        "DLG_D014_Folding", kFoldingTemplate, [] {},
        [&](HWND dialog) { enabled = qz::ui::IsEnabled(GetDlgItem(dialog, kBiFoldSingleTitle)); });
    EXPECT_TRUE(enabled);
}

// ---- trimming ----

TEST_F(FinishingDialogs, TheTrimmingSizeStandsForTheTrimWidthAndOkKeepsTheLongEdge) {
    std::u16string shown, range;
    std::string trim, longEdge;
    Run(
        "DLG_D059_TrimmerSquareFold", kTrimmerTemplate,
        [&] {
            SetLive("Units", "Millimeter");
            SetLive("PaperSize", "A3");
            // With trimming on, the long edge is taken from the standard paper and not from the
            // stored length.
            SetLive("BookletTrim", "On");
            SetLive("TrimWidth", "50");
            // Zero rules out the stored length as the source of the sizes shown, and makes the
            // value that OK writes stand out.
            SetLive("TrimWidthLongEdgeSize", "0");
        },
        [&](HWND dialog) {
            HWND size = GetDlgItem(dialog, kTrimmingSize);
            shown = qz::ui::Text(size);
            range = qz::ui::Text(GetDlgItem(dialog, kTrimRange));
            // The box takes a trimming size of 2000 tenths. Half the long edge is 2100, so the
            // stored trim width becomes 100.
            qz::ui::Type(size, u"200.0");
            qz::ui::Tab(dialog);
            Pump();
            trim = Live("TrimWidth");
            // OK ends the dialog here, so Run does not press Cancel and the settings are kept for
            // the read that follows.
            qz::ui::PressDialogOk(dialog);
        },
        [&] { longEdge = Live("TrimWidthLongEdgeSize"); });
    // A3's long edge is 420 mm: half of it less 5.0 mm.
    EXPECT_EQ(shown, u"205.0");
    // The trim width runs from 0 to 200, so the sizes run from 2100 - 200 to 2100 - 0.
    EXPECT_EQ(range, u"190.0 to 210.0 mm");
    EXPECT_EQ(trim, "100");
    EXPECT_EQ(longEdge, "4200");
}

// Trimming is off at first, so the long edge is the stored one. Half of 3641 is cut to 1820, and a
// width of 20 leaves 1800. Each setting removed after that makes the long edge unreadable, and the
// size is then 0.
TEST(TrimmingSize, HalfTheLongEdgeLessTheTrimWidth) {
    FakeDataMgr data;
    data.options = {{"BookletTrim", "Off"}, {"TrimWidthLongEdgeSize", "3641"}};
    EXPECT_EQ(Qzpf::TrimmingSizeFor(&data, 0), 1820);
    EXPECT_EQ(Qzpf::TrimmingSizeFor(&data, 20), 1800);
    data.options.erase("TrimWidthLongEdgeSize");
    EXPECT_EQ(Qzpf::TrimmingSizeFor(&data, 20), 0);
    data.options.erase("BookletTrim");
    EXPECT_EQ(Qzpf::TrimmingSizeFor(&data, 20), 0);
    // Trimming on without a standard paper to read.
    data.options["BookletTrim"] = "On";
    EXPECT_EQ(Qzpf::TrimmingSizeFor(&data, 20), 0);
}

// 2050 and 1900 are tenths of a millimetre; 807 is hundredths of an inch. The small values test
// the leading zero: 5 in inches needs two decimals, and -5 loses its sign.
TEST(TrimmingSize, LengthsAreWrittenWithTheDecimalSeparator) {
    struct Case {
        LONG value;
        bool inches;
        const char16_t* separator;
        const char16_t* text;
    };
    for (const Case& c : {Case{2050, false, u".", u"205.0"}, Case{1900, false, u",", u"190,0"},
                          Case{807, true, u".", u"8.07"}, Case{-5, false, u".", u"0.5"},
                          Case{5, true, u",", u"0,05"}, Case{0, false, u".", u"0.0"}})
        EXPECT_EQ(Qzpf::FormatTrimLength(c.value, c.inches, c.separator), c.text) << c.value;
}

// ---- mixed paper sizes ----

TEST_F(FinishingDialogs, TheMixedSizeDialogNamesThePartnerAndItsHint) {
    // The hint about turned pages needs the larger paper of a pair, mixing switched on and a
    // rotation. The first row has mixing off, the third has no rotation and the last has a paper
    // without a partner, so these keep the other hint.
    struct Case {
        const char* paper;
        const char* mixed;
        const char* rotation;
        const char16_t* partner;
        const char16_t* hint;
    };
    // The sample's mixed pages have no orientation of their own: rotated
    // pages of the larger size take the second hint.
    const Case cases[] = {
        {"A4", "False", "Landscape", u"A3", u"The smaller pages are printed as they are."},
        {"A3", "True", "Landscape", u"A4", u"The smaller pages are turned to fit the larger ones."},
        {"A3", "True", "Off", u"A4", u"The smaller pages are printed as they are."},
        {"Legal", "True", "Landscape", u"", u"The smaller pages are printed as they are."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        std::u16string partner, hint;
        Run(
            "DLG_D010_MixedSizeSettings", kMixedTemplate,
            [&] {
                SetLive("PaperSize", c.paper);
                SetLive("EnableMixSizePrint", c.mixed);
                SetLive("ImageRotation", c.rotation);
            },
            [&](HWND dialog) {
                // The partner is named even while mixing is off, as the first row shows, and is
                // blank for a paper that has none.
                partner = qz::ui::Text(GetDlgItem(dialog, kPartnerSize));
                hint = qz::ui::Text(GetDlgItem(dialog, kMixedHint));
            });
        EXPECT_EQ(partner, c.partner);
        EXPECT_EQ(hint, c.hint);
    }
}

// ---- the finishing picture for the sample's settings ----

TEST_F(FinishingDialogs, ThePictureHasItsLayersAndToolTipsForTheSettings) {
    // `settings` are applied over the sample's defaults. `tips` has one entry for each region in
    // order, and an empty string means that the region shows no tip.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> settings;
        std::vector<int> ids;
        std::vector<std::u16string> tips;  // regions 0..5
    };
    const Case cases[] = {
        {"portrait, collated",
         {{"Orientation", "Portrait"}, {"Collate", "On"}},
         {24157, 24166},
         {u"Orientation: Portrait", u"Collate: On", u"", u"", u"", u""}},
        {"landscape, rotated, stapled, mixed sizes",
         {{"Orientation", "Landscape"},
          {"Collate", "Off"},
          {"ImageRotation", "All"},
          {"StapleInMenu", "Staple1"},
          {"EnableMixSizePrint", "True"}},
         // Staple kind 9 (one staple with mixed sizes) on the landscape sheet.
         {23807, 24164, 24165, 24246},
         {u"Orientation: Landscape\nImage Rotation: All Pages", u"Collate: Off", u"", u"",
          u"Staple: 1 Staple (Top Left)\nMixed Paper Sizes: On", u""}},
        {"folded, staples without mixed sizes",
         {{"Orientation", "Portrait"},
          {"Collate", "On"},
          {"StapleInMenu", "Staple1"},
          {"1Staple", "P_BR_L_BL"},
          {"FoldingType", "CTriFoldSingleOutside"}},
         // Staple kind 6 (bottom right) on the portrait sheet; the staples have no tip
         // without mixed sizes.
         {23814, 24157, 24166, 24252},
         {u"Orientation: Portrait", u"Collate: On", u"", u"", u"", u"Folding: C Tri-Fold Outside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> ids;
        std::vector<std::u16string> tips;
        Run(
            "DLG_D060_TransparencySeparators", kTransparencyTemplate,
            [&] {
                // One page a sheet for every case. It is set first, so the settings of a case are
                // applied on top of it.
                SetLive("MultipleUp", "None");
                for (const auto& [feature, option] : c.settings) SetLive(feature, option);
            },
            [&](HWND dialog) {
                // The state is read inside the script, because Cancel puts the old settings back
                // when the script ends.
                Qzpf::FinishingPreviewState state;
                Qzpf::ReadFinishingPreviewState(&ui_->Data(), "RXPL", state);
                // The staples and the icon column ("None" is one page a sheet).
                for (const Qzpf::PreviewLayer& layer : Qzpf::BuildFinishingLayers(state, "RXPL"))
                    if (layer.id >= 23800 && layer.id < 24260) ids.push_back(layer.id);
                // The tips as the mouse finds them beside the icon column.
                RECT rect{};
                // The window rectangle is in screen coordinates. Its corner is converted to the
                // dialog's client area, since the tool regions are worked out from there and the
                // hover point is given relative to the dialog.
                GetWindowRect(GetDlgItem(dialog, kFinishingPicture), &rect);
                POINT origin{rect.left, rect.top};
                ScreenToClient(dialog, &origin);
                for (int r = 0; r < Qzpf::kFinishingToolRegions; ++r) {
                    const RECT region = Qzpf::FinishingToolRegion(origin, r);
                    // A few pixels in from the corner, so that the point lies inside the region
                    // and not on its edge. Empty tips are stored too, which keeps the index equal
                    // to the region number.
                    tips.push_back(qz::ui::HoverAt(dialog, {region.left + 5, region.top + 5}));
                }
            });
        // The order counts as well: the layers are compared in the sequence in which they are
        // built.
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(tips, c.tips);
    }
}

// The sample's N-up options: the picture draws that many pages a sheet
// (never the 32-up sheet of an unknown option), and the 2-up sheet is turned.
TEST_F(FinishingDialogs, ThePictureTakesTheSamplesPageCounts) {
    // The page itself stays portrait in all cases, so an orientation of 2 can come only from the
    // number of pages a sheet.
    const struct {
        const char* option;
        int nup;
        int sheetOrientation;  // 1 portrait, 2 landscape
    } cases[] = {{"None", 1, 1}, {"2Up", 2, 2}, {"4Up", 4, 1}, {"9Up", 9, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Declared outside the run so that it can be checked after the dialog has closed. A fresh
        // state for each case keeps earlier counts out.
        Qzpf::FinishingPreviewState state;
        Run(
            "DLG_D060_TransparencySeparators", kTransparencyTemplate,
            [&] {
                SetLive("Orientation", "Portrait");
                SetLive("MultipleUp", c.option);
            },
            [&](HWND) { Qzpf::ReadFinishingPreviewState(&ui_->Data(), "RXPL", state); });
        EXPECT_EQ(state.nup, c.nup);
        EXPECT_EQ(state.sheetOrientation, c.sheetOrientation);
    }
}

}  // namespace
}  // namespace qztest
