// The poster/booklet dialog's own controls as a user meets them: the centre
// margin's note naming the fold-and-staple limit, and the sheets per subset,
// which asks before going beyond that limit (Yes gives up the finishing, No
// keeps the number it had); and the limit itself as the description names it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/finishing/booklet_subsets.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The description below refers to these numbers as PBT.3100 to PBT.3102 and the resource script
// gives them to the dialog and its controls, so all three places must change together.
constexpr int kTemplate = 3100;
constexpr int kNote = 3101;
constexpr int kSheets = 3102;

// MaxBookletNumber starts at MaxBooklet_15, which sets the limit the dialog tests rely on.
// SheetsPerSubsets itself runs from 1 to 50, so 16 is a valid number for the feature and it is the
// fold-and-staple limit that objects to it. MaxBooklet_X, MaxBooklet_99999999999 and Unlimited are
// there as names that give no limit.
constexpr char kBookletSite[] = R"(
#DEFINE PBT RESDLL.PbTest
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "qzsample_res.dll"
    }
    *Option: Icons
    {
        *Name: "qzsample_res.dll"
    }
    *Option: PbTest
    {
        *Name: "qzpbtest_res.dll"
    }
}
*Feature: Divide
{
    *InputType: PickOne
    *DefaultOption: Off
    *OEMDataType: TEMPORARY
    *Option: Off
    {
    }
    *Option: CustomSubsets
    {
    }
}
*Feature: BookletFinishing
{
    *InputType: PickOne
    *DefaultOption: Off
    *OEMDataType: TEMPORARY
    *Option: Off
    {
    }
    *Option: FoldAndStaple
    {
    }
}
*Feature: FoldingType
{
    *InputType: PickOne
    *DefaultOption: Off
    *OEMDataType: TEMPORARY
    *Option: Off
    {
    }
    *Option: BiFold
    {
    }
}
*Feature: MaxBookletNumber
{
    *InputType: PickOne
    *DefaultOption: MaxBooklet_15
    *OEMDataType: TEMPORARY
    *Option: MaxBooklet_15
    {
        *rcNameID: RES.1469
    }
    *Option: MaxBooklet_X
    {
    }
    *Option: MaxBooklet_99999999999
    {
    }
    *Option: Unlimited
    {
    }
}
*Feature: SheetsPerSubsets
{
    *rcNameID: PBT.3111
    *InputType: Integer
    *DefaultOption: 5
    *DataType: WORD
    *OEMDataType: TEMPORARY
    *MinValue: 1
    *MaxValue: 50
}
*Feature: CenterMarginInfo
{
    *rcNameID: RES.1468
    *OEMDataType: NODATA
}
*Dialog: DLG_D061_PosterBooklet
{
    *Resource: PBT.3100
    *rcNameID: PBT.3113
    *StaticText: TXT_D061_CenterMarginInfo
    {
        *Resource: PBT.3101
        *Feature: CenterMarginInfo
    }
    *SpinEditBox: SPN_D061_SheetsPerSubsets
    {
        *Resource: PBT.3102
        *SubResource: PBT.3103
        *Feature: SheetsPerSubsets
    }
}
)";

constexpr char kBookletResources[] = R"(// The booklet dialog of the test.
LANGUAGE 9, 1
STRINGTABLE
BEGIN
    3111, "Sheets per Subset"
    3113, "Poster and Booklet"
END
3100 DIALOGEX 0, 0, 200, 80
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Poster and Booklet"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT           "", 3101, 7, 7, 180, 16
    EDITTEXT        3102, 7, 30, 40, 12, ES_AUTOHSCROLL | WS_TABSTOP
    CONTROL         "", 3103, "msctls_updown32", UDS_ALIGNRIGHT | UDS_ARROWKEYS, 47, 30, 10, 12
    DEFPUSHBUTTON   "OK", 1, 90, 60, 50, 14
    PUSHBUTTON      "Cancel", 2, 145, 60, 50, 14
END
)";

TEST(MaxBookletNumber, IsTheWholeNumberAfterTheLastUnderscore) {
    struct Case {
        const char* option;
        LONG limit;
    };
    // 2147483647 is the largest value a LONG holds and is still accepted; one more gives 0 instead
    // of wrapping round. A sign, a leading blank, a trailing letter, nothing after the underscore
    // or no underscore at all give 0 too. Max_1_20 shows that the last underscore counts: 20, not
    // 1.
    for (const Case& c : {Case{"MaxBooklet_15", 15}, Case{"Max_1_20", 20}, Case{"Max_", 0},
                          Case{"Max_-3", 0}, Case{"Max_ 5", 0}, Case{"Max_5x", 0}, Case{"15", 0},
                          Case{"Max_2147483647", 2147483647}, Case{"Max_2147483648", 0}})
        EXPECT_EQ(Qzpf::ParseMaxBookletNumber(c.option), c.limit) << c.option;
}

class PosterBookletDialog : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return kBookletSite; }
    std::vector<std::pair<std::string, std::string>> ExtraFiles() const override {
        return {{"qzpbtest_res.rc", kBookletResources}};
    }
    // Opens the dialog inside a sheet with the settings `before` makes and
    // runs `script` in it.
    void Run(const std::function<void()>& before, const std::function<void(HWND)>& script) {
        RunSheet([&](HWND) {
            before();
            Qzpf::CSystemUIInfo owner(Qzpf::kUIKindDocument, nullptr, nullptr, nullptr);
            owner.SetPermission(1);
            std::unique_ptr<Qzpf::CDspBase> display =
                Qzpf::CDspCreator::CreateDlgByName(owner, ui_->Data(), 1, "DLG_D061_PosterBooklet");
            auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
            ASSERT_NE(dialog, nullptr);
            // The script has to be registered before Open(), which starts the dialog it runs in.
            qz::SetDialogScript(kTemplate, [&](HWND window) {
                // Reading the records empties them, so questions from the opening of the sheet are
                // not counted as the script's.
                Asked();
                script(window);
                // The script may have closed the dialog itself, hence the test; one left open is
                // cancelled so that Open() can return.
                if (IsWindow(window)) qz::ui::PressDialogCancel(window);
            });
            dialog->Open();
        });
    }
    // The questions asked (other pages of the sheet may warn besides).
    static std::vector<std::u16string> Confirmations() {
        std::vector<std::u16string> captions;
        for (const qz::MessageBoxRecord& record : Asked())
            if (record.caption == u"Confirm Settings Change") captions.push_back(record.caption);
        return captions;
    }
    // PageLayout, Divide and BookletFinishing are conditions under which the limit applies.
    // FoldingType is set so that the Yes test can see it go back to Off. The number of sheets is
    // left to the caller.
    void FoldAndStapleBooklets() {
        SetLive("PageLayout", "Booklet");
        SetLive("Divide", "CustomSubsets");
        SetLive("BookletFinishing", "FoldAndStaple");
        SetLive("FoldingType", "BiFold");
    }
};

TEST_F(PosterBookletDialog, TheCentreMarginNoteNamesTheLimitOnceAsText) {
    std::u16string note;
    std::string opened;
    Run([] {},
        [&](HWND dialog) {
            // Texts and settings are copied to locals while the dialog is open, since the window
            // is gone by the time the checks run.
            note = qz::ui::Text(GetDlgItem(dialog, kNote));
            opened = Live("IsOpenPosterBookletDialog");
        });
    // The option's name in place of "%s", the rest as written (no format).
    EXPECT_EQ(note, u"Centre margins up to 15 sheets per subset; 100% of the margin is kept.");
    EXPECT_EQ(opened, "True");
}

TEST_F(PosterBookletDialog, MoreSheetsThanFoldAndStapleTakesAsksAndYesGivesUpTheFinishing) {
    std::vector<std::u16string> captions;
    std::string sheets, finishing, folding;
    Run([&] { FoldAndStapleBooklets(); },
        [&](HWND dialog) {
            // The answer is set before the field is left, because the question comes up during Tab
            // or the message pump and has to be answered without a user.
            qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDYES, false});
            HWND box = GetDlgItem(dialog, kSheets);
            qz::ui::Type(box, u"16");
            qz::ui::Tab(dialog);
            qz::PumpMessages();
            captions = Confirmations();
            sheets = Live("SheetsPerSubsets");
            finishing = Live("BookletFinishing");
            folding = Live("FoldingType");
        });
    EXPECT_EQ(captions.size(), 1u);
    EXPECT_EQ(sheets, "16");
    // Yes accepts the 16 sheets at the price of both settings: the finishing and the fold go back
    // to Off together.
    EXPECT_EQ(finishing, "Off");
    EXPECT_EQ(folding, "Off");
}

TEST_F(PosterBookletDialog, NoKeepsTheNumberItHadAndTheLimitItselfIsNoQuestion) {
    struct Case {
        const char* typed;
        size_t asked;
        const char* sheets;
        const char16_t* shown;
    };
    // From a starting number of 7, typing 16 exceeds the limit of 15, is asked about once and
    // falls back to 7 on No. Typing 15 equals the limit, so it is stored without a question.
    for (const Case& c : {Case{"16", 1, "7", u"7"}, Case{"15", 0, "15", u"15"}}) {
        SCOPED_TRACE(c.typed);
        std::vector<std::u16string> asked;
        std::string sheets, finishing;
        std::u16string shown;
        Run(
            [&] {
                FoldAndStapleBooklets();
                // 7 is neither the default 5 nor a typed number, so finding it afterwards proves
                // that the earlier value came back and not the default.
                SetLive("SheetsPerSubsets", "7");
            },
            [&](HWND dialog) {
                qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDNO, false});
                HWND box = GetDlgItem(dialog, kSheets);
                const std::string typed = c.typed;
                qz::ui::Type(box, std::u16string(typed.begin(), typed.end()));
                qz::ui::Tab(dialog);
                qz::PumpMessages();
                asked = Confirmations();
                sheets = Live("SheetsPerSubsets");
                finishing = Live("BookletFinishing");
                // The box and the setting are read separately: a refused 16 has to vanish from
                // both.
                shown = qz::ui::Text(box);
            });
        EXPECT_EQ(asked.size(), c.asked);
        EXPECT_EQ(sheets, c.sheets);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(finishing, "FoldAndStaple");
    }
}

TEST_F(PosterBookletDialog, TheLimitIsTheNumberAfterTheLastUnderscoreOrNone) {
    struct Case {
        const char* option;
        LONG limit;
    };
    RunSheet([&](HWND) {
        // 99999999999 does not fit a LONG, X is no number and Unlimited has no underscore, so all
        // three read as 0, no limit.
        for (const Case& c : {Case{"MaxBooklet_15", 15}, Case{"MaxBooklet_X", 0},
                              Case{"MaxBooklet_99999999999", 0}, Case{"Unlimited", 0}}) {
            SetLive("MaxBookletNumber", c.option);
            EXPECT_EQ(Qzpf::GetMaxBookletNumber(&ui_->Data()), c.limit) << c.option;
        }
        // Each of the four settings decides.
        SetLive("MaxBookletNumber", "MaxBooklet_15");
        // The loop above ended on Unlimited, hence the limit of 15 set again just before; 16
        // sheets will exceed it.
        FoldAndStapleBooklets();
        SetLive("SheetsPerSubsets", "16");
        EXPECT_TRUE(Qzpf::IsBookletSubsetLimitExceeded(&ui_->Data()));
        for (const auto& [feature, other] : std::vector<std::pair<const char*, const char*>>{
                 {"PageLayout", "Poster"}, {"Divide", "Off"}, {"BookletFinishing", "Off"}}) {
            // The conditions are restored before one is changed, so each round has a single
            // setting out of place. The 16 sheets stay throughout, as the helper does not touch
            // them.
            FoldAndStapleBooklets();
            SetLive(feature, other);
            EXPECT_FALSE(Qzpf::IsBookletSubsetLimitExceeded(&ui_->Data())) << feature;
        }
        // 15 sheets against a limit of 15 do not exceed it.
        FoldAndStapleBooklets();
        SetLive("SheetsPerSubsets", "15");
        EXPECT_FALSE(Qzpf::IsBookletSubsetLimitExceeded(&ui_->Data()));
    });
}

}  // namespace
}  // namespace qztest
