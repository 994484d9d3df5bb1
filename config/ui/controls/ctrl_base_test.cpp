/*
 * Runs the control base on a small dialog built from a resource script, with a data source whose
 * maps the tests fill directly. A typical test writes layout, feature and option entries,
 * constructs a control, calls Initialize and then UpdateDisplay, and compares the control's
 * answers with what the windows really show. Layout windows are looked up at construction, so
 * their entries must exist by then, while values, states and attributes may change between
 * refreshes. The title font and the count of live controls are shared by the whole class, so
 * controls left over from one test would disturb the next. Small subclasses count redraws or
 * intercept dialogs through the virtual methods.
 */
#include "config/ui/controls/ctrl_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/ui/controls/testing/control_data.h"
#include "config/ui/controls/tool_tip.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/user/activation.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace qztest {
namespace {

using Qzpf::CCtrlBase;

// The fixture's layout uses 10 as the title of combo box 11, and 13 as a button without title.
// Label 12 stays unbound, and the narrow label 14 serves as a spare window, a second title and the
// text-fit sample.
constexpr char kScript[] = R"(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_SETFONT | WS_POPUP | WS_VISIBLE
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT "", 10, 7, 7, 60, 10
    COMBOBOX 11, 70, 7, 100, 60, CBS_DROPDOWNLIST | WS_TABSTOP
    LTEXT "", 12, 7, 30, 60, 10
    PUSHBUTTON "", 13, 70, 30, 50, 14
    LTEXT "", 14, 7, 50, 30, 10
END
)";

// Besides keying the layout maps, this name selects the control's own text inside a display name
// with variants, so the literals in those strings must match it.
constexpr char kCombo[] = "CMB_T001_Paper";
constexpr char kButton[] = "BTN_T001_Details";

// The window procedure of the test's dialog hands tool-tip requests to the
// control under test, as a display does.
CCtrlBase* g_control = nullptr;

INT_PTR CALLBACK TestDialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning FALSE leaves the message to the dialog's default handling. That also covers
    // messages sent while the dialog is being created, before a control exists.
    if (message != WM_NOTIFY || !g_control) return FALSE;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code != TTN_GETDISPINFOW) return FALSE;
    Qzpf::CMsgInfo info(message, wParam, lParam, nullptr);
    g_control->OnGetToolTipText(info);
    return TRUE;
}

// Holds the dialog, the data and the controls of one test. The defaults describe a combo box with
// a title and a button without one, both bound to listed features, and the tests alter single
// entries from there.
class CtrlBaseTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        module_ = LoadResources(kScript);
        ASSERT_TRUE(module_);
        dialog_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, &TestDialogProc, 0);
        ASSERT_TRUE(dialog_);
        // The data points to the handler and the handler is built on the data. Both are members of
        // the fixture, so neither outlives the other's use in a test.
        data_.cstHandler = &cst_;
        data_.layoutIds[{kCombo, "Resource"}] = 11;
        data_.layoutIds[{kCombo, "Title"}] = 10;
        data_.layoutFeature[kCombo] = "PaperSize";
        // Element types are plain numbers here: 9 is a combo box and 14, set for the button below,
        // a push button. They decide how the tip text is formed.
        data_.layoutTypes[kCombo] = 9;
        data_.options["PaperSize"] = "A4";
        data_.optionLists["PaperSize"] = {"A4", "Letter", "A3"};
        data_.displayNames["PaperSize"] = u"&Paper Size";
        data_.layoutIds[{kButton, "Resource"}] = 13;
        data_.layoutFeature[kButton] = "Details";
        data_.layoutTypes[kButton] = 14;
        data_.options["Details"] = "";
        data_.displayNames["Details"] = u"De&tails...";
    }
    void TearDown() override {
        // Cleared before the controls are deleted, so that a late notification cannot reach a dead
        // one. The controls in turn go before the base fixture's teardown.
        g_control = nullptr;
        controls_.clear();
        UiTest::TearDown();
    }

    // The fixture owns the control, and the reference stays valid when the vector grows because
    // the elements are pointers. A null owner means owner_, which has permission.
    CCtrlBase& Make(const std::string& name, int textId = 0, ControlOwner* owner = nullptr) {
        controls_.push_back(
            std::make_unique<CCtrlBase>(owner ? owner : &owner_, &data_, dialog_, name, textId));
        return *controls_.back();
    }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }

    HINSTANCE module_ = nullptr;
    HWND dialog_ = nullptr;
    ControlData data_;
    // Declaration order matters: cst_ is constructed from data_, and controls_ comes last so that
    // it is destroyed before the data and owner the controls were given.
    ControlCstHandler cst_{data_};
    ControlOwner owner_{Qzpf::kUIKindDocument, true};
    std::vector<std::unique_ptr<CCtrlBase>> controls_;
};

// Counts what a refresh redraws.
class CountingControl : public CCtrlBase {
  public:
    using CCtrlBase::CCtrlBase;
    // Counts the call and then does the real work, so the control behaves as usual while
    // UpdateDisplay reaches it through the virtual call.
    void RefreshText() override {
        ++texts;
        CCtrlBase::RefreshText();
    }
    void RefreshState() override {
        ++states;
        CCtrlBase::RefreshState();
    }
    int texts = 0;
    int states = 0;
};

TEST_F(CtrlBaseTest, ConstructionFindsTheWindowsOfTheLayout) {
    CCtrlBase& combo = Make(kCombo);
    EXPECT_EQ(combo.GetWindow(), Item(11));
    EXPECT_EQ(combo.GetControlID(), 11);
    EXPECT_EQ(combo.GetTitleWindow(), Item(10));
    EXPECT_EQ(combo.GetTitleID(), 10);
    EXPECT_TRUE(combo.HasControlID(11));
    // The title's ID is kept apart from the control's own: 10 answers to GetTitleID but not to
    // HasControlID.
    EXPECT_FALSE(combo.HasControlID(10));
    EXPECT_TRUE(combo.HasWindow(Item(11)));
    EXPECT_TRUE(combo.HasTitleWindow(Item(10)));
    EXPECT_FALSE(combo.HasTitleWindow(Item(11)));
    // An element the layout gives no windows: IDs 0, and neither 0 nor a
    // null window matches it.
    CCtrlBase& none = Make("CMB_T001_Unknown");
    EXPECT_EQ(none.GetWindow(), nullptr);
    EXPECT_EQ(none.GetTitleID(), 0);
    EXPECT_FALSE(none.HasControlID(0));
    EXPECT_FALSE(none.HasWindow(nullptr));
    EXPECT_FALSE(none.HasTitleWindow(nullptr));
}

TEST_F(CtrlBaseTest, StateComesFromConstraintAvailabilityAndPermission) {
    struct Case {
        const char* what;
        LONG action;           // constraint action of the feature
        bool listed;           // the data manager lists the feature
        bool permission;       // the user may change settings
        int uiKind;            // document or printer properties
        const char* oemType;   // "*OEMDataType:" (null: none)
        const char* property;  // "*FeatureProperty:" (null: none)
        // Expected result: 0 normal, 7 checked, 8 greyed, 9 hidden.
        int state;
    };
    // The constraint action gives a first state: 8 becomes 7, 9 becomes 8, 10 becomes 9, and the
    // rest here stay 0. Missing permission then turns 0 or 7 into 8 but leaves 9 alone. Printer
    // properties escape that greying for "EXTERNAL", or for "EXTERNAL_PRINTERDATA" together with
    // "DEVICE_COMMUNICATION"; a document never does in these rows.
    const Case cases[] = {
        {"normal", 0, true, true, Qzpf::kUIKindDocument, nullptr, nullptr, 0},
        {"show", 7, true, true, Qzpf::kUIKindDocument, nullptr, nullptr, 0},
        {"checked", 8, true, true, Qzpf::kUIKindDocument, nullptr, nullptr, 7},
        {"dim out", 9, true, true, Qzpf::kUIKindDocument, nullptr, nullptr, 8},
        {"hide", 10, true, true, Qzpf::kUIKindDocument, nullptr, nullptr, 9},
        {"silent change keeps normal", 1, true, true, Qzpf::kUIKindDocument, nullptr, nullptr, 0},
        {"not listed", 0, false, true, Qzpf::kUIKindDocument, nullptr, nullptr, 9},
        {"no permission greys", 0, true, false, Qzpf::kUIKindDocument, nullptr, nullptr, 8},
        {"no permission checked greys", 8, true, false, Qzpf::kUIKindDocument, nullptr, nullptr, 8},
        {"no permission keeps hidden", 10, true, false, Qzpf::kUIKindDocument, nullptr, nullptr, 9},
        {"document external greys", 0, true, false, Qzpf::kUIKindDocument, "EXTERNAL", nullptr, 8},
        {"printer external stays", 0, true, false, Qzpf::kUIKindPrinter, "EXTERNAL", nullptr, 0},
        {"printer external checked stays", 8, true, false, Qzpf::kUIKindPrinter, "EXTERNAL",
         nullptr, 7},
        {"printer data with communication", 0, true, false, Qzpf::kUIKindPrinter,
         "EXTERNAL_PRINTERDATA", "DEVICE_COMMUNICATION", 0},
        {"printer data without", 0, true, false, Qzpf::kUIKindPrinter, "EXTERNAL_PRINTERDATA",
         "OTHER", 8},
        {"printer other type", 0, true, false, Qzpf::kUIKindPrinter, "INTERNAL", nullptr, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.featureStates["PaperSize"] = c.action;
        if (c.listed)
            data_.options["PaperSize"] = "A4";
        else
            data_.options.erase("PaperSize");
        // The attributes are optional per row, so those of the row before must not leak into this
        // one.
        data_.featureAttributes.clear();
        if (c.oemType) data_.featureAttributes[{"PaperSize", "*OEMDataType:"}] = {c.oemType};
        if (c.property) data_.featureAttributes[{"PaperSize", "*FeatureProperty:"}] = {c.property};
        ControlOwner owner(c.uiKind, c.permission);
        // The control is new for each row but the windows are not. The row after "hide" therefore
        // also proves that a hidden window is shown and enabled again.
        CCtrlBase control(&owner, &data_, dialog_, kCombo, 0);
        // The result follows the listing alone. A feature hidden by its constraint still
        // initializes, while an unlisted one does not.
        EXPECT_EQ(control.Initialize(), c.listed);
        control.UpdateDisplay();
        EXPECT_EQ(control.GetState(), c.state);
        for (HWND window : {Item(11), Item(10)}) {
            EXPECT_EQ(qz::ui::IsVisible(window), c.state != 9);
            // State 9 disables as well as hides, so a hidden control cannot be operated either.
            EXPECT_EQ(qz::ui::IsEnabled(window), c.state != 8 && c.state != 9);
        }
    }
}

TEST_F(CtrlBaseTest, AStateForOneWindowLeavesTheOthers) {
    CCtrlBase& combo = Make(kCombo);
    // A window passed in takes the state by itself, even one that does not belong to the control.
    // Its own window and title keep theirs.
    combo.SetState(9, Item(14));
    EXPECT_FALSE(qz::ui::IsVisible(Item(14)));
    EXPECT_FALSE(qz::ui::IsEnabled(Item(14)));
    EXPECT_TRUE(qz::ui::IsVisible(Item(11)));
    EXPECT_TRUE(qz::ui::IsVisible(Item(10)));
    // Without a title the control window alone changes.
    CCtrlBase& button = Make(kButton);
    // A null window addresses the control's own windows. Label 10 is the combo box's title and so
    // must stay enabled.
    button.SetState(8, nullptr);
    EXPECT_FALSE(qz::ui::IsEnabled(Item(13)));
    EXPECT_TRUE(qz::ui::IsEnabled(Item(10)));
    // Values other than 8 and 9 all mean shown and enabled. The first pass also has to undo the
    // greying above.
    for (int other : {0, 7, 42}) {
        button.SetState(other, nullptr);
        EXPECT_TRUE(qz::ui::IsEnabled(Item(13)));
        EXPECT_TRUE(qz::ui::IsVisible(Item(13)));
    }
}

TEST_F(CtrlBaseTest, TitleTextTakesTheVariantAndTheTextIdString) {
    // Only ID 3 is given a string, which leaves 77 as the ID that fails to load.
    data_.strings[3] = u":";
    struct Case {
        const char* what;
        std::u16string displayName;
        int textId;
        std::u16string title;
        std::u16string cached;  // the display text afterwards
    };
    // Fields are separated by carriage returns: the default text, then pairs of element name and
    // text. For the combo box the first pair matches, giving "Paper for this tab", and text ID 3
    // adds the colon. The "Other" pair is passed over.
    const std::u16string variants = u"Paper\rCMB_T001_Paper\rPaper for this tab\rOther\rElse";
    const Case cases[] = {
        {"no text ID", u"Paper", 0, u"Paper", u"Paper"},
        {"text ID appended", u"Paper", 3, u"Paper:", u"Paper:"},
        {"variant of the control", variants, 3, u"Paper for this tab:", u"Paper for this tab:"},
        // A text ID that cannot be loaded: the bare display name, no variant,
        // and the cached text stays.
        {"unloadable text ID", variants, 77, variants, u"before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.displayNames["PaperSize"] = c.displayName;
        CCtrlBase control(&owner_, &data_, dialog_, kCombo, c.textId);
        ASSERT_TRUE(control.Initialize());
        control.UpdateDisplay();
        // The marker is set after the refresh, which may write the cached text itself. What is
        // cached afterwards is then the work of BuildDisplayText: replaced in the first three
        // rows, untouched in the last.
        control.SetDisplayText(u"before");
        EXPECT_EQ(control.BuildDisplayText(), c.title);
        EXPECT_EQ(control.GetDisplayText(), c.cached);
        // The label shows the built title even where the cache was left alone, so the last row
        // displays the raw string with its separators.
        control.DisplayText();
        EXPECT_EQ(qz::ui::Text(Item(10)), c.title);
    }
}

TEST_F(CtrlBaseTest, TitlesShareOneBoldFontThatTheLastControlDeletes) {
    // The count belongs to the class, so this also checks that no control has survived from an
    // earlier test.
    ASSERT_EQ(CCtrlBase::LiveControlCount(), 0);
    {
        // The font is made when a title is displayed and is kept while at least one control lives.
        // Here the count goes from 2 to 1 with the font unchanged, then to 0, where the font is
        // gone.
        CCtrlBase& combo = Make(kCombo);
        ASSERT_TRUE(combo.Initialize());
        combo.UpdateDisplay();
        EXPECT_EQ(qz::ui::Text(Item(10)), u"&Paper Size");
        EXPECT_TRUE(qz::ui::IsBold(Item(10)));
        HFONT shared = CCtrlBase::SharedTitleFont();
        ASSERT_NE(shared, nullptr);
        // A second control with a title uses the same font.
        data_.layoutIds[{kButton, "Title"}] = 14;
        // The title entry is added before this call because the constructor looks the window up.
        // Added later, it would leave the button without a title.
        CCtrlBase& button = Make(kButton);
        ASSERT_TRUE(button.Initialize());
        button.DisplayText();
        // Compares handles, not looks: a second bold font of equal appearance would fail.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(Item(14), WM_GETFONT, 0, 0)), shared);
        EXPECT_EQ(CCtrlBase::LiveControlCount(), 2);
        controls_.pop_back();
        EXPECT_EQ(CCtrlBase::SharedTitleFont(), shared);
        controls_.clear();
    }
    EXPECT_EQ(CCtrlBase::LiveControlCount(), 0);
    EXPECT_EQ(CCtrlBase::SharedTitleFont(), nullptr);
    // A control of a display made afterwards makes a new font.
    DestroyWindow(dialog_);
    // The old labels were still set to the deleted font, so the dialog is rebuilt before a title
    // is displayed again.
    dialog_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, &TestDialogProc, 0);
    ASSERT_TRUE(dialog_);
    CCtrlBase& again = Make(kCombo);
    ASSERT_TRUE(again.Initialize());
    again.DisplayText();
    EXPECT_NE(CCtrlBase::SharedTitleFont(), nullptr);
    EXPECT_TRUE(qz::ui::IsBold(Item(10)));
}

TEST_F(CtrlBaseTest, NonBoldTitlesAndElementsWithoutTitle) {
    data_.globals["*SetTitleFont_NonBold:"] = "True";
    CCtrlBase& combo = Make(kCombo);
    ASSERT_TRUE(combo.Initialize());
    combo.UpdateDisplay();
    EXPECT_EQ(qz::ui::Text(Item(10)), u"&Paper Size");
    EXPECT_FALSE(qz::ui::IsBold(Item(10)));
    // With plain titles the shared font is not even created, so there is nothing for the last
    // control to delete.
    EXPECT_EQ(CCtrlBase::SharedTitleFont(), nullptr);
    // The button has no title: its refresh touches no label.
    data_.globals.clear();
    CCtrlBase& button = Make(kButton);
    ASSERT_TRUE(button.Initialize());
    button.UpdateDisplay();
    // Bold titles are allowed again, but the button has no label to apply them to. Label 10
    // belongs to the combo box, which is not refreshed here and so stays plain.
    for (int id : {10, 12, 14}) EXPECT_FALSE(qz::ui::IsBold(Item(id))) << id;
    EXPECT_EQ(qz::ui::Text(Item(12)), u"");
}

// Only "True" makes titles plain; "False", an empty text or no attribute
// keeps them bold.
TEST_F(CtrlBaseTest, TitlesAreBoldUnlessTheDescriptionSaysNonBoldTrue) {
    const struct {
        const char* value;  // null: no attribute
        bool bold;
    } cases[] = {{"True", false}, {"False", true}, {"", true}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        data_.globals.clear();
        if (c.value) data_.globals["*SetTitleFont_NonBold:"] = c.value;
        // The controls hold windows of the dialog, so they go first. The new dialog then starts
        // with plain labels, and a bold title from the row before cannot pass for this row's
        // result.
        controls_.clear();
        DestroyWindow(dialog_);
        dialog_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(100), nullptr, &TestDialogProc, 0);
        ASSERT_TRUE(dialog_);
        CCtrlBase& combo = Make(kCombo);
        ASSERT_TRUE(combo.Initialize());
        combo.UpdateDisplay();
        EXPECT_EQ(qz::ui::IsBold(Item(10)), c.bold);
    }
}

TEST_F(CtrlBaseTest, RefreshRedrawsOnlyWhatChanged) {
    // Built directly instead of through Make, which creates the plain base class and would count
    // nothing.
    CountingControl control(&owner_, &data_, dialog_, kCombo, 0);
    ASSERT_TRUE(control.Initialize());
    struct Step {
        const char* what;
        std::function<void()> change;
        int texts;
        int states;
    };
    // The steps run in order on one control and their changes add up, so each count measures only
    // the difference from the refresh before. A changed value or state redraws the state alone; a
    // new option list or another feature redraws the text too.
    const Step steps[] = {
        {"first refresh binds", [] {}, 1, 1},
        {"nothing changed", [] {}, 0, 0},
        {"value", [&] { data_.options["PaperSize"] = "A3"; }, 0, 1},
        {"feature state", [&] { data_.featureStates["PaperSize"] = 9; }, 0, 1},
        {"option state",
         [&] {
             // A constraint on a single option counts as a state change although the feature's own
             // state is the same as in the step before.
             data_.optionStates["PaperSize"] = {{"Letter", 10}};
         },
         0, 1},
        {"option list", [&] { data_.optionLists["PaperSize"].push_back("B5"); }, 1, 1},
        {"other feature", [&] { data_.layoutFeature[kCombo] = "Details"; }, 1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        control.texts = control.states = 0;
        s.change();
        // The result is 0 whether or not something was redrawn, so callers cannot use it to detect
        // a change.
        EXPECT_EQ(control.UpdateDisplay(), 0);
        EXPECT_EQ(control.texts, s.texts);
        EXPECT_EQ(control.states, s.states);
    }
    // The feature binding is read again at a refresh, so the control follows the layout entry
    // changed in the last step.
    EXPECT_EQ(control.GetFeatureName(), "Details");
    EXPECT_EQ(qz::ui::Text(Item(10)), u"De&tails...");
}

TEST_F(CtrlBaseTest, UnavailableControlIsHiddenAtInitializeAndStaysHidden) {
    data_.layoutFeature[kCombo] = "NotInThisModel";
    CCtrlBase& combo = Make(kCombo);
    EXPECT_FALSE(combo.Initialize());
    // Failure to initialize still leaves a display info behind, and the later refresh goes on
    // reporting state 9.
    EXPECT_TRUE(combo.HasDspInfo());
    EXPECT_FALSE(qz::ui::IsVisible(Item(11)));
    EXPECT_FALSE(qz::ui::IsVisible(Item(10)));
    combo.UpdateDisplay();
    EXPECT_EQ(combo.GetState(), 9);
    EXPECT_FALSE(qz::ui::IsVisible(Item(11)));
    // A second Initialize keeps the display info it has.
    Qzpf::CDspInfo* info = combo.GetDspInfo();
    // The feature is still missing, yet the result is now true. With a display info in place the
    // call succeeds without judging the feature again, so only the first result tells whether the
    // control is available.
    EXPECT_TRUE(combo.Initialize());
    EXPECT_EQ(combo.GetDspInfo(), info);
}

TEST_F(CtrlBaseTest, ToolTipTextByElementType) {
    // The controls below are built with text ID 3, so a colon at the end of a tip shows that it
    // came from the title. A tip without it is the bare display name, as for "Units", "Divide",
    // "OK" and "Help".
    data_.strings[3] = u":";
    struct Case {
        const char* what;
        int type;
        const char* feature;
        std::u16string displayName;
        std::u16string tip;
    };
    const Case cases[] = {
        {"combo box: the title", 9, "PaperSize", u"&Paper Size", u"Paper Size:"},
        {"combo box of a listed feature: the name", 9, "Units", u"&Units", u"Units"},
        {"check box", 18, "Collate", u"用紙(&C)", u"用紙:"},
        {"slider", 25, "Divide", u"Di&vide", u"Divide"},
        {"push button", 14, "Details", u"De&tails...", u"Details...:"},
        {"push button OK", 14, "OK", u"&OK", u"OK"},
        {"menu item Help", 27, "Help", u"&Help", u"Help"},
        {"static text of a title feature", 5, "2StapleTitle", u"&Staple", u"Staple:"},
        {"other static text: none", 5, "PaperSize", u"&Paper Size", u""},
        {"other type: the name", 32, "PaperSize", u"&Paper && Size", u"Paper & Size"},
        {"variant by element", 9, "PaperSize", u"&Paper\rCMB_T001_Paper\rSi&ze", u"Size:"},
    };
    Qzpf::CToolTip tip;
    ASSERT_TRUE(tip.Create(dialog_, 256));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.layoutTypes[kCombo] = c.type;
        data_.layoutFeature[kCombo] = c.feature;
        // The feature needs an entry to count as listed, or Initialize would return false and stop
        // the test.
        data_.options[c.feature] = "x";
        data_.displayNames[c.feature] = c.displayName;
        CCtrlBase control(&owner_, &data_, dialog_, kCombo, 3);
        // Has to be set before the hover, since the tip asks the dialog for its text and the
        // dialog procedure passes that request to this pointer.
        g_control = &control;
        ASSERT_TRUE(control.Initialize(&tip));
        control.UpdateDisplay();
        EXPECT_EQ(qz::ui::Hover(tip.GetWindow(), Item(11)), c.tip);
        // The request's text points into the control's own text.
        NMTTDISPINFOW request{};
        Qzpf::CMsgInfo message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request), nullptr);
        EXPECT_EQ(control.OnGetToolTipText(message), 0);
        // Compares addresses: the request borrows the control's string and gets no copy. The
        // display text must therefore stay alive and unchanged until the tip has read it.
        EXPECT_EQ(request.lpszText, control.GetDisplayText().c_str());
        // The control dies at the end of this pass, so the dialog must stop forwarding to it
        // first.
        g_control = nullptr;
    }
    // A request without its record is answered without touching it.
    CCtrlBase& combo = Make(kCombo);
    ASSERT_TRUE(combo.Initialize());
    Qzpf::CMsgInfo empty(WM_NOTIFY, 0, 0, nullptr);
    EXPECT_EQ(combo.OnGetToolTipText(empty), 0);
}

TEST_F(CtrlBaseTest, ToolTipsFollowTheSetting) {
    const struct {
        const char* value;  // null: the setting is missing
        bool use;
    } cases[] = {{nullptr, true}, {"On", true}, {"Off", false}, {"off", true}};
    // The comparison is exact: "Off" turns tips off, while "off" and a missing setting leave them
    // on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        if (c.value)
            data_.options["pfsst_UseToolTip"] = c.value;
        else
            data_.options.erase("pfsst_UseToolTip");
        // A new tip for each row starts without tools, so the count below is 1 or 0 for this
        // control alone.
        Qzpf::CToolTip tip;
        ASSERT_TRUE(tip.Create(dialog_, 256));
        CCtrlBase control(&owner_, &data_, dialog_, kCombo, 0);
        g_control = &control;
        // As the display does: the tool tip only when the control uses one.
        ASSERT_TRUE(control.Initialize(control.UseToolTip() ? &tip : nullptr));
        control.UpdateDisplay();
        EXPECT_EQ(control.UseToolTip(), c.use);
        EXPECT_EQ(SendMessageW(tip.GetWindow(), TTM_GETTOOLCOUNT, 0, 0), c.use ? 1 : 0);
        EXPECT_EQ(qz::ui::HoverControl(Item(11)), c.use ? u"Paper Size" : u"");
        g_control = nullptr;
    }
}

TEST_F(CtrlBaseTest, HotKeysFromTitleOrShownOptions) {
    struct Case {
        const char* what;
        std::u16string title;
        // Display texts by position; the loop below names the options "o0", "o1" and so on, which
        // is how optionActions refers to them.
        std::vector<std::u16string> options;
        std::vector<std::pair<std::string, LONG>> optionActions;
        LONG featureAction;
        std::string keys;
    };
    // A marked title wins and the options are not consulted. Otherwise the keys are gathered from
    // the options up to the first one without a mark. With "&A", "B", "&C" that gives "A", but
    // when "o1" is hidden by action 10 it is passed over and the result is "AC". A greyed or
    // hidden feature has no keys at all.
    const Case cases[] = {
        {"title", u"&Paper", {u"&A", u"&B"}, {}, 0, "P"},
        {"title in brackets", u"用紙(&Q)", {}, {}, 0, "Q"},
        {"options in order", u"Paper", {u"&A", u"&B", u"&C"}, {}, 0, "ABC"},
        {"stops at the first without mark", u"Paper", {u"&A", u"B", u"&C"}, {}, 0, "A"},
        {"hidden and greyed options skipped",
         u"Paper",
         {u"&A", u"B", u"&C"},
         {{"o1", 10}},
         0,
         "AC"},
        {"greyed feature", u"&Paper", {u"&A"}, {}, 9, ""},
        {"hidden feature", u"&Paper", {u"&A"}, {}, 10, ""},
        {"mark at the end", u"Paper&", {u"&A"}, {}, 0, ""},
        {"non-ASCII key", u"&é", {}, {}, 0, "é"},
        {"key outside the basic plane", u"&\U0001F5A8 Printer", {}, {}, 0, "\U0001F5A8"},
        {"first key outside the basic plane", u"&\U00010000", {}, {}, 0, "\U00010000"},
        // A high surrogate without its low one is a key of its own.
        {"lone high surrogate",
         std::u16string(u"&") + char16_t(0xD83D) + char16_t(0xE000),
         {},
         {},
         0,
         qz::ToUtf8(std::u16string(1, char16_t(0xD83D)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.displayNames["PaperSize"] = c.title;
        std::vector<std::string> names;
        for (size_t i = 0; i < c.options.size(); ++i) {
            names.push_back("o" + std::to_string(i));
            data_.optionDisplayNames[{"PaperSize", names.back()}] = c.options[i];
        }
        data_.optionLists["PaperSize"] = names;
        data_.optionStates["PaperSize"] = c.optionActions;
        data_.featureStates["PaperSize"] = c.featureAction;
        CCtrlBase control(&owner_, &data_, dialog_, kCombo, 0);
        control.Initialize();
        control.UpdateDisplay();
        // Filled beforehand, so the rows that expect no key also prove that the old content is
        // cleared.
        std::string keys = "stale";
        control.GetHotKeys(keys);
        EXPECT_EQ(keys, c.keys);
    }
    // Without a display info: nothing.
    CCtrlBase& bare = Make(kCombo);
    // This control never had Initialize called, so there is no display info to take a title or
    // options from.
    std::string keys = "stale";
    bare.GetHotKeys(keys);
    EXPECT_EQ(keys, "");
}

TEST_F(CtrlBaseTest, HelpOpensTheTopicUnlessTheHelpKeyOnlyMovesTheFocus) {
    ControlOwner owner(Qzpf::kUIKindDocument, true, u"C:\\help\\qz.chm");
    data_.helpTopics[kCombo] = "paper.htm";
    CCtrlBase& combo = Make(kCombo, 0, &owner);
    ASSERT_TRUE(combo.Initialize());
    // Empties the record of help requests, so the count of one below belongs to this call.
    qz::TakeHelpRequests();
    Qzpf::CMsgInfo message(WM_HELP, 0, 0, dialog_);
    EXPECT_EQ(combo.OnHelpRequest(message), 0);
    auto requests = qz::TakeHelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, HH_DISPLAY_TOPIC);
    // The owner supplies the help file and the data the topic; the request joins them with "::".
    EXPECT_EQ(requests[0].file, u"C:\\help\\qz.chm::paper.htm");

    // With this flag set, the request is used up by moving the focus to the control: no topic
    // opens and the flag goes back to "False".
    data_.options["IsHelpHotKeyDown"] = "True";
    combo.OnHelpRequest(message);
    EXPECT_TRUE(qz::TakeHelpRequests().empty());
    EXPECT_EQ(data_.options["IsHelpHotKeyDown"], "False");
    EXPECT_EQ(qz::ui::Focus(), Item(11));

    // No topic: no help, and no context menu either.
    CCtrlBase& button = Make(kButton, 0, &owner);
    ASSERT_TRUE(button.Initialize());
    button.OnHelpRequest(message);
    EXPECT_TRUE(qz::TakeHelpRequests().empty());
    EXPECT_EQ(button.OnContextMenu(message), 0);
}

TEST_F(CtrlBaseTest, ActionsOfTheFeatureAndItsOptions) {
    struct Case {
        std::vector<std::string> action;  // empty: no attribute
        bool found;
        bool dialogOrMenu;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"OpenDialog", "DLG_D005_Details"}, true, true},
        {{"OpenMenu", "MN_Details"}, true, true},
        {{"Default"}, true, false},
        {{"DefaultAll"}, true, false},
    };
    // One button serves all the rows because attributes are looked up at the time of the call; no
    // refresh is needed between them.
    CCtrlBase& button = Make(kButton);
    ASSERT_TRUE(button.Initialize());
    button.UpdateDisplay();
    for (const Case& c : cases) {
        data_.featureAttributes.erase({"Details", "*Action:"});
        if (!c.action.empty()) data_.featureAttributes[{"Details", "*Action:"}] = c.action;
        // A value no row uses, which shows that GetAction leaves the string alone when there is no
        // attribute.
        std::string action = "none";
        EXPECT_EQ(button.GetAction(action), c.found);
        // Only the first field is returned as the action. The second, such as the dialog's name,
        // is not part of it.
        EXPECT_EQ(action, c.found ? c.action[0] : "none");
        EXPECT_EQ(button.HasDialogOrMenuAction(), c.dialogOrMenu);
    }
    // An option without an "OpenDialog" action opens nothing, nor does an
    // index outside the options.
    CCtrlBase& combo = Make(kCombo);
    ASSERT_TRUE(combo.Initialize());
    combo.UpdateDisplay();
    data_.optionAttributes[{"PaperSize", "Letter", "*Action:"}] = {"Default"};
    // Options 0 and 2 have no action, 1 has one that opens nothing, and -1 and 99 lie outside the
    // three options. The answer is 0 in each case.
    for (int option : {0, 1, 2, -1, 99}) EXPECT_EQ(combo.OnSelectAction(option), 0) << option;
}

// Records the dialogs it is asked to open and refuses to be left.
class OpeningControl : public CCtrlBase {
  public:
    using CCtrlBase::CCtrlBase;
    // Stands in for the real dialog: it keeps the name and returns IDOK, a value that differs from
    // the 0 OnSelectAction gives when nothing opens.
    INT_PTR OpenDialog(const std::string& name) override {
        opened.push_back(name);
        return IDOK;
    }
    bool Validate() override { return valid; }
    std::vector<std::string> opened;
    bool valid = false;
};

TEST_F(CtrlBaseTest, AnOptionsOpenDialogActionOpensItsDialog) {
    OpeningControl combo(&owner_, &data_, dialog_, kCombo, 0);
    ASSERT_TRUE(combo.Initialize());
    combo.UpdateDisplay();
    // Indexes follow the option list "A4", "Letter", "A3", so "Letter" is option 1 and "A3" is
    // option 2. An "OpenMenu" action on an option does not open a dialog.
    data_.optionAttributes[{"PaperSize", "Letter", "*Action:"}] = {"OpenDialog",
                                                                   "DLG_D052_CustomForm"};
    data_.optionAttributes[{"PaperSize", "A3", "*Action:"}] = {"OpenMenu", "MN_Paper"};
    EXPECT_EQ(combo.OnSelectAction(1), IDOK);
    EXPECT_EQ(combo.OnSelectAction(2), 0);
    EXPECT_EQ(combo.OnSelectAction(0), 0);
    EXPECT_EQ(combo.opened, std::vector<std::string>{"DLG_D052_CustomForm"});
    // Leaving asks the control.
    EXPECT_FALSE(combo.CheckInput());
    combo.valid = true;
    EXPECT_TRUE(combo.CheckInput());
}

TEST_F(CtrlBaseTest, CustomNamesReplaceOnlyWithText) {
    const struct {
        const char* stored;  // null: no setting
        std::u16string text;
    } cases[] = {{nullptr, u"Tray 1"}, {"", u"Tray 1"}, {"Letterhead", u"Letterhead"}};
    for (const auto& c : cases) {
        if (c.stored)
            data_.options["InputBin_Tray1_CustomName"] = c.stored;
        else
            data_.options.erase("InputBin_Tray1_CustomName");
        std::u16string text = u"Tray 1";
        // The setting's name is the one passed in plus "_CustomName". The text is both input and
        // output: it holds the fallback and is overwritten only when a custom name is found.
        Qzpf::GetCustomName(&data_, "InputBin_Tray1", text);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(CtrlBaseTest, TextVisibilityAndMoves) {
    CCtrlBase& combo = Make(kCombo);
    HWND label = Item(14);  // 30 dialog units wide
    SetWindowTextW(label, u"ab");
    EXPECT_TRUE(combo.IsTextFullyVisible(label));
    SetWindowTextW(label, u"a text far too long for the little label");
    EXPECT_FALSE(combo.IsTextFullyVisible(label));

    RECT before{};
    GetWindowRect(label, &before);
    // Positive amounts move the window left and up, the reverse of screen coordinates, and the
    // size is kept.
    combo.MoveBy(4, 8, label);
    RECT after{};
    GetWindowRect(label, &after);
    EXPECT_LT(after.left, before.left);
    EXPECT_LT(after.top, before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    // Back by the same units.
    combo.MoveBy(-4, -8, label);
    GetWindowRect(label, &after);
    // The way back must land on the same pixel, so the conversion from dialog units has to round
    // alike for both signs.
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

}  // namespace
}  // namespace qztest
