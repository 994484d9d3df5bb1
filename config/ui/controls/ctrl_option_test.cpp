// The option controls of the sample printer's "All Controls" page as a user
// meets them: an owner-drawn list with constraint marks and the message of a
// refused pick, list boxes, the tree of layout nodes, the edit combo box,
// keyboard shortcuts, pictures and icons that step an option, the slider and
// the time picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/display/dsp_basic.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/user/activation.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/paint.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// These numbers have to match the control ids of the sample printer's page; Control and ControlOf
// look the controls up by them.
constexpr int kFeedCombo = 9205;
constexpr int kHeatCombo = 9206;
constexpr int kHeatList = 9207;
constexpr int kFeedEditCombo = 9210;
constexpr int kDensityEdit = 9209;
constexpr int kMediaPicture = 9222;
constexpr int kMediaStepper = 9223;
constexpr int kDetailsPicture = 9224;
constexpr int kHeatIcon = 9227;
constexpr int kFinishTime = 9228;
constexpr int kDensitySlider = 9229;
constexpr int kMediaTree = 9230;
constexpr int kStackPicture = 9232;

// Adds ways to open the page, to change a setting from outside and to reach the C++ object behind
// a control. The handles and objects belong to the open sheet, so they are used inside RunSheet.
class AllControls : public SheetSessionTest {
  protected:
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. A failure is
    // recorded, but a null page still goes back to the caller.
    HWND Page(HWND sheet) {
        HWND page = OpenPage(sheet, u"All Controls");
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Changes a setting as another control would, and lets the page refresh.
    void Set(HWND page, const char* feature, const char* option) {
        SetLive(feature, option);
        // The message is posted and so waits in the queue until Pump handles it. Without the Pump
        // the caller would look at a page that has not yet taken in the new setting.
        PostMessageW(page, 0x8001, 0, 0);
        Pump();
    }
    // Gives null when the page has no display object, when no control has the id, or when the
    // control is of another class than T. The first control with the id decides; a later one with
    // the same id is not tried.
    template <typename T>
    T* ControlOf(HWND page, int id) {
        // Depends on the page keeping a pointer to its CDspBasic in DWLP_USER. The cast is
        // unchecked, so this must be given a page of the property sheet and no other dialog.
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
        for (size_t i = 0; display && i < display->ControlCount(); ++i)
            if (display->ControlAt(i)->HasControlID(id))
                return dynamic_cast<T*>(display->ControlAt(i));
        return nullptr;
    }
};

// The sources of the icons drawn since the last call.
std::vector<std::u16string> DrawnIcons() {
    // Tests also call this and drop the result, to get rid of icons drawn before the step they
    // look at.
    std::vector<std::u16string> sources;
    for (const qz::IconDrawRecord& record : qz::TakeIconDrawLog()) sources.push_back(record.source);
    return sources;
}

// Compares whole names, so a resource number that merely begins alike does not count.
bool Has(const std::vector<std::u16string>& list, std::u16string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// A density of 9 is what makes High a refused choice. The option stays in the list, and picking it
// brings one message and leaves both the setting and the shown selection at Normal.
TEST_F(AllControls, AnOwnerDrawnListMarksARefusedOptionAndItsPickShowsTheMessage) {
    std::vector<std::u16string> icons;
    std::vector<qz::MessageBoxRecord> asked;
    std::string heat;
    RunSheet([&](HWND sheet) {
        HWND page = Page(sheet);
        Set(page, "SampleDensity", "9");
        HWND combo = Control(page, kHeatCombo);
        EXPECT_EQ(qz::ui::Items(combo), (std::vector<std::u16string>{u"Normal", u"High"}));
        // Setting the density and refreshing the page may have drawn icons and asked questions.
        // Both logs are emptied so that what follows belongs to the pick.
        DrawnIcons();
        Asked();
        ASSERT_TRUE(qz::ui::PickComboItem(combo, 1));
        Pump();
        icons = DrawnIcons();
        asked = Asked();
        heat = Live("SampleFuserHeat");
        // Read while the sheet is open, because the combo box is gone after RunSheet.
        EXPECT_EQ(qz::ui::Selection(combo), 0);
    });
    // The refused option draws the warning icon; every option its own icon.
    EXPECT_TRUE(Has(icons, u"#32515"));
    EXPECT_TRUE(Has(icons, u"qzsample_res.dll#22002"));
    // Checked before asked[0] is read, and also shows that a refused pick asks once and not twice.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, u"Settings Conflict");
    EXPECT_EQ(heat, "Normal");
}

TEST_F(AllControls, TheDroppedListWidensOnlyWhenTheExtensionIsOn) {
    std::vector<int> widths;
    RunSheet([&](HWND sheet) {
        HWND page = Page(sheet);
        // Off has to come first: the width of 0 expected for it is that of a box which has not
        // been widened yet.
        for (const char* extension : {"Off", "On"}) {
            Set(page, "pfsst_UseComboBoxExtension", extension);
            auto* combo = ControlOf<Qzpf::CComboBox>(page, kFeedCombo);
            ASSERT_NE(combo, nullptr);
            // A binding change refills the list and measures it.
            combo->ApplyUpdate(Qzpf::CCtrlBase::kUpdateBinding, false);
            widths.push_back(combo->GetDroppedWidth());
            // Holds in both rounds, so the texts fit the closed box whether or not the dropped
            // list is widened.
            EXPECT_FALSE(combo->IsTextTruncated());
        }
    });
    // If an ASSERT ends the session early, fewer widths are stored, and this stops the test before
    // they are indexed.
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_EQ(widths[0], 0);    // never set
    EXPECT_GT(widths[1], 100);  // the closed box's item width: the options fit
}

// Three kinds of control are checked in one session. The list box works on the fuser heat and the
// edit combo box on the feed speed, so neither pick disturbs the result of the other.
TEST_F(AllControls, ListBoxesTreesAndTheEditComboPickAndShowOptions) {
    std::vector<std::u16string> tree, treeShownAgain, listed;
    std::string afterList, afterCombo;
    std::u16string comboText;
    RunSheet([&](HWND sheet) {
        HWND page = Page(sheet);
        tree = qz::ui::TreeItems(Control(page, kMediaTree));
        // Shown again after another page: the same nodes, once each.
        ASSERT_TRUE(OpenPage(sheet, u"Entry"));
        // The page is asked for again after the visit to the other one, and the tree is then read
        // from the handle that this gives.
        page = Page(sheet);
        treeShownAgain = qz::ui::TreeItems(Control(page, kMediaTree));
        HWND list = Control(page, kHeatList);
        listed = qz::ui::Items(list);
        ASSERT_TRUE(qz::ui::PickListItem(list, 1));
        Pump();
        afterList = Live("SampleFuserHeat");
        HWND editCombo = Control(page, kFeedEditCombo);
        ASSERT_TRUE(qz::ui::PickComboItem(editCombo, 1));
        Pump();
        afterCombo = Live("SampleFeedSpeed");
        // The text is read after the Pump, to see that the refresh which follows a pick leaves the
        // chosen option in the edit field.
        comboText = qz::ui::Text(editCombo);
    });
    // Two spaces of indent stand for one level: Feed Speed lies under Media Profile, while Fuser
    // Heat is at the top again.
    EXPECT_EQ(tree,
              (std::vector<std::u16string>{u"Media Profile", u"  Feed Speed", u"Fuser Heat"}));
    EXPECT_EQ(treeShownAgain, tree);
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"Normal", u"High"}));
    EXPECT_EQ(afterList, "High");
    EXPECT_EQ(afterCombo, "Slow");
    EXPECT_EQ(comboText, u"Slow");
}

TEST_F(AllControls, KeysOfATextFieldAskForHelpAndMarkADefaultsPress) {
    std::vector<qz::HelpRequest> help;
    std::string marked, released;
    RunSheet([&](HWND sheet) {
        HWND page = Page(sheet);
        HWND field = Control(page, kDensityEdit);
        // F1 in a field that cannot be left (0 is out of range) marks the
        // request and asks for no help.
        ASSERT_TRUE(qz::ui::Type(field, u"0"));
        // Typing the bad value may itself have caused a request or a message, so both logs are
        // emptied before F1 is pressed.
        qz::TakeHelpRequests();
        Asked();
        ASSERT_TRUE(qz::ui::PressKey(VK_F1, false, field));
        help = qz::TakeHelpRequests();
        // The single message comes from F1 trying to leave the field with the value 0.
        EXPECT_EQ(Asked().size(), 1u);
        EXPECT_EQ(Live("IsHelpHotKeyDown"), "True");
        // Alt+D is sent straight to the field, so it has been handled when SendMessageW returns
        // and the mark can be read without a Pump.
        SendMessageW(field, WM_SYSKEYDOWN, 'D', 0);
        marked = Live("IsDefultCancelBtnDown");
        SendMessageW(field, WM_SYSKEYUP, 'D', 0);
        released = Live("IsDefultCancelBtnDown");
    });
    EXPECT_TRUE(help.empty());
    EXPECT_EQ(marked, "True");
    EXPECT_EQ(released, "False");
}

// The stepper picture and the details picture share the click handling but differ in what a click
// does: the one changes SampleMediaProfile, the other opens a dialog.
TEST_F(AllControls, PicturesStepTheirOptionOrOpenTheirDialog) {
    std::vector<std::string> profiles;
    int dialogs = 0;
    RunSheet([&](HWND sheet) {
        HWND page = Page(sheet);
        HWND stepper = Control(page, kMediaStepper);
        // Three clicks go once round the options, from Plain over Heavy and Labels back to Plain,
        // so the wrap at the end is covered too.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(qz::ui::Click(stepper));
            Pump();
            profiles.push_back(Live("SampleMediaProfile"));
        }
        // The details picture opens its dialog; Cancel there changes nothing.
        qz::SetDialogScript(2093, [&](HWND dialog) {
            // The count shows that the dialog really opened, and once; without it a click that did
            // nothing would pass as well.
            ++dialogs;
            qz::ui::Click(GetDlgItem(dialog, IDCANCEL));
        });
        ASSERT_TRUE(qz::ui::Click(Control(page, kDetailsPicture)));
        Pump();
        // A hand over the clickable pictures.
        ASSERT_TRUE(qz::ui::MouseOver(stepper, {2, 2}));
        // Comparing handles works because LoadCursorW gives the same shared handle each time for a
        // system cursor.
        EXPECT_EQ(qz::CurrentCursor(), LoadCursorW(nullptr, IDC_HAND));
    });
    // Each click takes the next option, wrapping round.
    EXPECT_EQ(profiles, (std::vector<std::string>{"Heavy", "Labels", "Plain"}));
    EXPECT_EQ(dialogs, 1);
}

// The page is drawn into a bitmap and single pixels are compared: one inside each picture and one
// at its corner, where magenta must have given way to the page's colour.
TEST_F(AllControls, APictureShowsThePageThroughItsMagentaAndFollowsTheScreensResolution) {
    HBITMAP picture = nullptr;
    RECT media{}, stack{}, page{};
    SIZE size{};
    RunSheet([&](HWND sheet) {
        HWND window = Page(sheet);
        // The darkest density takes the cover sheet away: the stack draws it.
        Set(window, "SampleMediaProfile", "Labels");
        Set(window, "SampleDensity", "9");
        // The rendered bitmap belongs to the test and outlives the sheet, so its pixels can be
        // read after RunSheet. The test deletes it at the end.
        picture = qz::RenderWindow(window);
        // The three rectangles are in screen coordinates. Taking the page's left and top away from
        // a picture's gives its place in the bitmap, whose corner is the corner of the page.
        GetWindowRect(window, &page);
        GetWindowRect(Control(window, kMediaPicture), &media);
        GetWindowRect(Control(window, kStackPicture), &stack);
        auto* control = ControlOf<Qzpf::CBitmapCtrl>(window, kMediaPicture);
        ASSERT_NE(control, nullptr);
        size = control->GetMinimumSize();
    });
    ASSERT_NE(picture, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    const int x = media.left - page.left, y = media.top - page.top;
    // The label sheet's border and fill, and the page's own colour around it.
    EXPECT_EQ(GetPixel(dc, x + 4, y + 2), RGB(64, 64, 64));
    EXPECT_EQ(GetPixel(dc, x + 1, y + 1), GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(GetPixel(dc, x + 1, y + 1), RGB(255, 0, 255));
    // The cover sheet over the base of the stack.
    const int sx = stack.left - page.left, sy = stack.top - page.top;
    EXPECT_EQ(GetPixel(dc, sx + 13, sy + 3), RGB(0, 150, 80));
    EXPECT_EQ(GetPixel(dc, sx + 1, sy + 1), GetSysColor(COLOR_BTNFACE));
    // The bitmap must leave the device context first, because GDI does not delete a bitmap that is
    // still selected into one.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    EXPECT_EQ(size.cx, 32);
    EXPECT_EQ(size.cy, 24);
}

// One row of the table is one step of the mouse. After each step the icon is painted afresh and
// its state, icons, option and main icon position are stored, to be compared with the row of the
// same index.
TEST_F(AllControls, TheClickIconFollowsTheMouseAndStepsItsOption) {
    struct Step {
        const char* what;
        int state;
        std::u16string_view background;
        const char* heat;
    };
    // The release is the row to watch: the background is still the pressed one, 28301, but the
    // option has already gone from Normal to High. The plain background comes back when the mouse
    // leaves.
    const Step steps[] = {
        {"shown", Qzpf::CClickIconCtrl::kNormal, u"qzsample_res.dll#28300", "Normal"},
        {"over", Qzpf::CClickIconCtrl::kHot, u"qzsample_res.dll#28302", "Normal"},
        {"pressed", Qzpf::CClickIconCtrl::kPressed, u"qzsample_res.dll#28301", "Normal"},
        {"released", Qzpf::CClickIconCtrl::kReleased, u"qzsample_res.dll#28301", "High"},
        {"left", Qzpf::CClickIconCtrl::kNormal, u"qzsample_res.dll#28300", "High"},
    };
    std::vector<int> states;
    std::vector<std::vector<std::u16string>> drawn;
    std::vector<std::string> heats;
    std::vector<POINT> mains;
    RunSheet([&](HWND sheet) {
        HWND page = Page(sheet);
        HWND icon = Control(page, kHeatIcon);
        auto* control = ControlOf<Qzpf::CClickIconCtrl>(page, kHeatIcon);
        ASSERT_NE(control, nullptr);
        // Step 0 sends nothing and records the icon as first shown. The later steps build on each
        // other, so their order cannot be changed.
        for (int step = 0; step < 5; ++step) {
            if (step == 1) qz::ui::MouseOver(icon, {3, 3});
            if (step == 2) SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
            if (step == 3) SendMessageW(icon, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
            if (step == 4) qz::ui::MouseLeave();
            Pump();
            // Icons drawn in answer to the mouse are dropped, so the log then holds just the paint
            // sent on the next line.
            DrawnIcons();
            SendMessageW(icon, WM_PAINT, 0, 0);
            drawn.push_back(DrawnIcons());
            states.push_back(control->GetClickState());
            heats.push_back(Live("SampleFuserHeat"));
            mains.push_back(control->GetMainIconPosition());
        }
    });
    // Makes sure that all five steps were stored before states[i] and the other lists are indexed.
    ASSERT_EQ(states.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(states[i], steps[i].state);
        ASSERT_FALSE(drawn[i].empty());
        // The background has to be drawn first, as anything drawn before it would be covered; the
        // main icon is looked for at the other end of the log.
        EXPECT_EQ(drawn[i][0], steps[i].background);
        EXPECT_EQ(heats[i], steps[i].heat);
    }
    // The main icon is the option's and moves by a pixel while pressed.
    EXPECT_EQ(drawn[0].back(), u"qzsample_res.dll#22001");
    EXPECT_EQ(drawn[4].back(), u"qzsample_res.dll#22002");
    // Step 2 is the press and step 1 the mouse resting over the icon, so the shift is measured
    // against the icon just before the press.
    EXPECT_EQ(mains[2].x, mains[1].x + 1);
    EXPECT_EQ(mains[2].y, mains[1].y + 1);
}

// Covers the way from control to setting for both, and for the time picker also the way back from
// setting to shown text.
TEST_F(AllControls, TheSliderPagesByItsFrequencyAndTheTimePickerStoresHourAndMinute) {
    std::vector<std::string> densities;
    std::string time, midnight;
    std::u16string shown;
    RunSheet([&](HWND sheet) {
        HWND page = Page(sheet);
        HWND slider = Control(page, kDensitySlider);
        // "*Frequency:" 2 from 5: up to 7 and 9, then held at the maximum 9.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(qz::ui::PageTrackbar(slider, false));
            Pump();
            densities.push_back(Live("SampleDensity"));
        }
        // Dragging goes straight to a value, here from 9 down to 3, without paging through the
        // values between.
        ASSERT_TRUE(qz::ui::DragTrackbar(slider, 3));
        Pump();
        densities.push_back(Live("SampleDensity"));
        HWND picker = Control(page, kFinishTime);
        // Starts from the time the picker holds, so that the date fields stay valid and hour and
        // minute alone change.
        SYSTEMTIME at = qz::ui::Time(picker);
        at.wHour = 23;
        at.wMinute = 59;
        ASSERT_TRUE(qz::ui::SetTime(picker, at));
        Pump();
        // The stored number is hour times 256 plus minute: 23 * 256 + 59 = 5947.
        time = Live("SampleFinishTime");
        Set(page, "SampleFinishTime", "0");
        shown = qz::ui::Text(picker);
        // Read after the picker has shown the new time, so it also shows that the display does not
        // write another value back.
        midnight = Live("SampleFinishTime");
    });
    EXPECT_EQ(densities, (std::vector<std::string>{"7", "9", "9", "3"}));
    EXPECT_EQ(time, "5947");
    EXPECT_EQ(shown, u" 00 : 00");
    EXPECT_EQ(midnight, "0");
}

// A "*Frequency:" that is no whole positive number leaves the step at 1: the
// slider still pages (5 to 6 to 7), it does not stand still.
class SliderFrequencyTest : public AllControls {
  protected:
    // Put as it stands behind "*Frequency: " in the description; derived tests override it to try
    // another value.
    virtual std::string Frequency() const { return "fast"; }
    // A variant of the sample (its description edited below).
    std::string ExtraSite() const override { return "\r\n*% a slider of another step\r\n"; }
    // Rewrites the sample's description in the package: the whole file is read, the slider's
    // frequency of 2 is replaced by Frequency(), and the text is written back over the old file.
    void EditPackage(const std::filesystem::path& package) const override {
        const std::filesystem::path file = package / "qzsample.dqd";
        // Binary mode keeps the line ends as stored. The searched text holds "\r\n" and would not
        // be found if reading had turned that into "\n".
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::string from = "*MaxValue: 9\r\n    *Frequency: 2";
        const size_t at = text.find(from);
        // Without this stop a changed sample would leave the frequency alone, and replacing at
        // npos would throw.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), "*MaxValue: 9\r\n    *Frequency: " + Frequency());
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    // Pages up two times from the sample's density of 5 and returns the value after each step. If
    // an ASSERT fails the list is shorter, and the comparison in the test fails too.
    std::vector<std::string> PageTwice() {
        std::vector<std::string> densities;
        RunSheet([&](HWND sheet) {
            HWND slider = Control(Page(sheet), kDensitySlider);
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(qz::ui::PageTrackbar(slider, false));
                Pump();
                densities.push_back(Live("SampleDensity"));
            }
            qz::ui::PressCancel(sheet);
        });
        return densities;
    }
};
// Zero is a number, unlike "fast", but as a step it would leave the slider where it is, so it
// needs its own case.
class SliderZeroFrequencyTest : public SliderFrequencyTest {
  protected:
    std::string Frequency() const override { return "0"; }
};

// With the sample's own frequency of 2 the values would be 7 and 9, so 6 and 7 also prove that the
// edited description was used.
TEST_F(SliderFrequencyTest, AFrequencyThatIsNoNumberLeavesTheStepAtOne) {
    EXPECT_EQ(PageTwice(), (std::vector<std::string>{"6", "7"}));
}

TEST_F(SliderZeroFrequencyTest, AFrequencyOfZeroLeavesTheStepAtOne) {
    EXPECT_EQ(PageTwice(), (std::vector<std::string>{"6", "7"}));
}

}  // namespace
}  // namespace qztest
