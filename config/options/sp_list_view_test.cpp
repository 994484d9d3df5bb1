// The special-pages list over the sheet's real list of special pages: the
// rows a refresh shows, the selection going both ways between rows and
// elements (with the cover pair kept together), the keyboard's selection,
// moves rewritten in place, tab paper texts following the number in
// sequence, the tip under the mouse, the greyed list and what destroying
// the control leaves behind.
#include "config/options/sp_list_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/options/sp_buttons.h"
#include "config/options/testing/option_dialog.h"
#include "config/specialpages/sp_shared.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "framework/constraints/cst_info.h"
#include "platform/user/commctrl.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

constexpr char kScript[] = R"rc(
100 DIALOGEX 0, 0, 240, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    CONTROL         "", 80, "SysListView32", LVS_REPORT | WS_BORDER, 5, 5, 220, 100
END
)rc";

constexpr char kName[] = "LST_T010_SpecialPagesSummary";
constexpr char kFeature[] = "SPSummaryList";

class SpecialPagesListViewTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ShowDialog(kScript, "sp_list");
        data_.cstHandler = &constraints_;
        data_.layoutResources[{kName, "Resource"}] = 80;
        data_.layoutFeature[kName] = kFeature;
        data_.options[kFeature] = "On";
        data_.options["NumberInSequence"] = "1";
        data_.defaultStrings = {{54432, u"Position"}, {54433, u"Kind"},   {54434, u"Paper"},
                                {54435, u"Front"},    {54436, u"Back"},   {54437, u"Cover"},
                                {54438, u"Sheets "},  {54439, u"Insert"}, {54440, u"Exception"}};
        data_.optionNames[{"SPPaperSize", "A4"}] = u"A4";
        data_.optionNames[{"SPPaperType", "Tab1"}] = u"Tab";
        data_.optionNames[{"SPPaperType", "Plain"}] = u"Plain";
        data_.optionNames[{"SPPaperColor", "White"}] = u"White";
        data_.featureNames["Parentheses_Left"] = u"(";
        data_.featureNames["Parentheses_Right"] = u")";
        model_ = Qzpf::GetSheetSPList(&data_);
        view_ = std::make_unique<Qzpf::CListView_SP_Summary>(&owner_, &data_, dialog_, kName);
        ASSERT_TRUE(view_->Initialize(nullptr));
    }
    void TearDown() override {
        view_.reset();
        Qzpf::ReleaseSheetSpecialPages(&data_);
        OptionDialogTest::TearDown();
    }
    HWND List() const { return Item(80); }
    static Qzpf::SPPaper Paper(const char* type = "Plain") {
        return {"A4", "White", type, "", 0, 0};
    }
    void AddCovers(LONG state = 0) {
        model_->Append(std::make_unique<Qzpf::CSP_CoverElement>(Qzpf::kSPFrontCover, "Front",
                                                                Paper(), "", "", state));
    }
    void AddBack() {
        model_->Append(
            std::make_unique<Qzpf::CSP_CoverElement>(Qzpf::kSPBackCover, "Back", Paper(), "", ""));
    }
    void AddInsert(LONG page, LONG state = 0, const char* type = "Plain") {
        model_->Append(
            std::make_unique<Qzpf::CSP_InsertElement>("After", Paper(type), "", 1, page, state));
    }
    // The model as a refresh finds it after a change.
    void Refresh(bool changed = true) {
        if (changed) model_->SetModified(true);
        view_->UpdateDisplay();
    }
    UINT RowState(int row) {
        return static_cast<UINT>(SendMessageW(List(), LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                              LVIS_SELECTED | LVIS_FOCUSED));
    }
    std::vector<LONG> ElementStates() {
        std::vector<LONG> out;
        for (const auto& e : model_->Elements()) out.push_back(e->GetListState());
        return out;
    }
    INT_PTR Notify(UINT code, NMHDR& header) {
        header.hwndFrom = List();
        header.idFrom = 80;
        header.code = code;
        Qzpf::CMsgInfo message(WM_NOTIFY, 80, reinterpret_cast<LPARAM>(&header), dialog_);
        switch (code) {
            case LVN_ITEMCHANGED:
                return view_->OnItemChanged(message);
            case LVN_KEYDOWN:
                return view_->OnKeyDown(message);
            default:
                return view_->OnDblClk(message);
        }
    }
    // Whether a settings-changed message waits in the dialog's queue (taken off).
    bool SettingsChangedPosted() {
        MSG msg;
        bool posted = false;
        while (PeekMessageW(&msg, dialog_, WM_APP + 1, WM_APP + 1, PM_REMOVE)) posted = true;
        return posted;
    }

    LayoutDataMgr data_;
    ControlCstHandler constraints_{data_};
    Qzpf::CSP_ListViewDisplayInfo* model_ = nullptr;
    std::unique_ptr<Qzpf::CListView_SP_Summary> view_;
};

TEST_F(SpecialPagesListViewTest, ARefreshShowsOneRowPerElementWithItsSelection) {
    LVCOLUMNW column{};
    WCHAR header[32] = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = header;
    column.cchTextMax = 32;
    const std::u16string headers[] = {u"Position", u"Kind", u"Paper"};
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(SendMessageW(List(), LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(std::u16string(header), headers[c]);
        // The paper column fits its header; the others keep their width.
        if (c < 2)
            EXPECT_EQ(column.cx, 90);
        else
            EXPECT_LT(column.cx, 90);
    }

    // An empty list: no rows, and the list is left out of the tab order.
    Refresh();
    EXPECT_TRUE(qz::ui::ListViewRows(List()).empty());
    EXPECT_FALSE(GetWindowLongPtrW(List(), GWL_STYLE) & WS_TABSTOP);

    AddCovers();
    AddInsert(3, Qzpf::kSPSelected);
    AddBack();
    Refresh();
    EXPECT_EQ(qz::ui::ListViewRows(List()), (Rows{{u"Front", u"Cover", u"; A4, White, Plain"},
                                                  {u"3", u"Insert", u"Sheets 1; A4, White, Plain"},
                                                  {u"Back", u"Cover", u"; A4, White, Plain"}}));
    EXPECT_EQ(RowState(0), 0u);
    EXPECT_EQ(RowState(1), LVIS_SELECTED);
    EXPECT_FALSE(model_->IsModified());
    EXPECT_TRUE(GetWindowLongPtrW(List(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(IsWindowEnabled(List()));

    // Without a selection row 0 takes the focus state.
    model_->Elements().back()->SetListState(0);
    for (const auto& e : model_->Elements()) e->SetListState(0);
    Refresh(false);
    EXPECT_EQ(RowState(0), LVIS_FOCUSED);
    EXPECT_EQ(RowState(1), 0u);
}

TEST_F(SpecialPagesListViewTest, TheUsersSelectionReachesTheElementsAndKeepsTheCoversTogether) {
    AddCovers();
    AddInsert(3, Qzpf::kSPSelected);
    AddBack();
    Refresh();
    // The user selects the front cover row alone.
    for (int row = 0; row < 3; ++row) {
        LVITEMW state{};
        state.state = row == 0 ? LVIS_SELECTED : 0;
        state.stateMask = LVIS_SELECTED;
        SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&state));
    }
    NMLISTVIEW change{};
    change.iItem = 0;
    change.uChanged = LVIF_STATE;
    EXPECT_EQ(Notify(LVN_ITEMCHANGED, change.hdr), 1);
    EXPECT_EQ(ElementStates(), (std::vector<LONG>{Qzpf::kSPSelected, 0, Qzpf::kSPSelected}));
    EXPECT_TRUE(SettingsChangedPosted());
    // The refresh that follows shows the back cover selected with it.
    Refresh(false);
    EXPECT_EQ(RowState(0) & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(RowState(1) & LVIS_SELECTED, 0u);
    EXPECT_EQ(RowState(2) & LVIS_SELECTED, LVIS_SELECTED);

    // A change that is not of the state is no selection.
    change.uChanged = LVIF_TEXT;
    model_->Elements().front()->SetListState(0);
    Notify(LVN_ITEMCHANGED, change.hdr);
    EXPECT_EQ(model_->Elements().front()->GetListState(), 0);
    EXPECT_FALSE(SettingsChangedPosted());
}

TEST_F(SpecialPagesListViewTest, KeysThatMoveTheSelectionHaveTheNextRefreshReadTheRows) {
    // Nothing to move through in an empty list.
    NMLVKEYDOWN key{};
    key.wVKey = VK_DOWN;
    EXPECT_EQ(Notify(LVN_KEYDOWN, key.hdr), 0);
    EXPECT_FALSE(SettingsChangedPosted());

    AddInsert(3, Qzpf::kSPSelected);
    AddInsert(5);
    Refresh();
    struct Case {
        WORD key;
        bool moves;
    } cases[] = {{VK_SPACE, true},  {VK_PRIOR, true},   {VK_NEXT, true}, {VK_END, true},
                 {VK_HOME, true},   {VK_UP, true},      {VK_DOWN, true}, {VK_LEFT, false},
                 {VK_RIGHT, false}, {VK_DELETE, false}, {'A', false}};
    for (const Case& c : cases) {
        key.wVKey = c.key;
        EXPECT_EQ(Notify(LVN_KEYDOWN, key.hdr), c.moves ? 1 : 0) << c.key;
        EXPECT_EQ(SettingsChangedPosted(), c.moves) << c.key;
    }
    // The keyboard moved the selection to the second row.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    SendMessageW(List(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED;
    SendMessageW(List(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    Refresh(false);
    EXPECT_EQ(ElementStates(), (std::vector<LONG>{0, Qzpf::kSPSelected}));
    // Without a key the elements win over the rows.
    model_->Elements().front()->SetListState(Qzpf::kSPSelected);
    Refresh(false);
    EXPECT_EQ(RowState(0) & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(ElementStates(), (std::vector<LONG>{Qzpf::kSPSelected, Qzpf::kSPSelected}));
}

TEST_F(SpecialPagesListViewTest, MovesAndTheNumberInSequenceRewriteTheTextsInPlace) {
    AddInsert(3, Qzpf::kSPSelected);
    AddInsert(5, 0, "Tab1");
    Refresh();
    EXPECT_EQ(qz::ui::ListViewRows(List())[1][2], u"Sheets 1; A4, White, Tab(1)");
    ASSERT_TRUE(model_->MoveSelectedDown());
    model_->SetLastOperation(Qzpf::kSPOpMove);
    Refresh(false);  // the move marked the model changed
    EXPECT_EQ(qz::ui::ListViewRows(List()),
              (Rows{{u"5", u"Insert", u"Sheets 1; A4, White, Tab(1)"},
                    {u"3", u"Insert", u"Sheets 1; A4, White, Plain"}}));
    EXPECT_EQ(RowState(0) & LVIS_SELECTED, 0u);
    EXPECT_EQ(RowState(1) & LVIS_SELECTED, LVIS_SELECTED);

    // A new number in sequence: only the tab row's paper text changes.
    data_.options["NumberInSequence"] = "4";
    Refresh(false);
    EXPECT_EQ(qz::ui::ListViewRows(List()),
              (Rows{{u"5", u"Insert", u"Sheets 1; A4, White, Tab(4)"},
                    {u"3", u"Insert", u"Sheets 1; A4, White, Plain"}}));
}

TEST_F(SpecialPagesListViewTest, TheTipNamesTheRowUnderTheMouse) {
    AddCovers();
    AddInsert(12);
    Refresh();
    qz::ui::Paint(host_);
    EXPECT_EQ(qz::ui::HoverListView(List(), {10, 40}),
              u"Position 12;Insert;Sheets 1; A4, White, Plain  ");
    EXPECT_EQ(view_->GetToolTipTextValue(), u"Position 12;Insert;Sheets 1; A4, White, Plain  ");
    EXPECT_EQ(qz::ui::HoverListView(List(), {10, 25}),
              u"Position Front;Cover;; A4, White, Plain  ");
    EXPECT_EQ(qz::ui::HoverListView(List(), {10, 150}), u"");  // below the rows
    EXPECT_EQ(qz::ui::HoverListView(List(), {10, 5}), u"");    // on the header
}

TEST_F(SpecialPagesListViewTest, AGreyedListShowsNoRowsUntilItIsNormalAgain) {
    AddInsert(3, Qzpf::kSPSelected);
    Refresh();
    data_.featureStates[kFeature] = Qzpf::kCstDimOut;
    Refresh(false);
    EXPECT_TRUE(qz::ui::ListViewRows(List()).empty());
    EXPECT_FALSE(IsWindowEnabled(List()));
    EXPECT_FALSE(GetWindowLongPtrW(List(), GWL_STYLE) & WS_TABSTOP);
    // Normal again: the rows come back although the model did not change.
    data_.featureStates.erase(kFeature);
    Refresh(false);
    EXPECT_EQ(qz::ui::ListViewRows(List()).size(), 1u);
    EXPECT_TRUE(IsWindowEnabled(List()));
}

TEST_F(SpecialPagesListViewTest, ADoubleClickOpensTheEditorOfTheSelectedKind) {
    AddInsert(3, Qzpf::kSPSelected);
    Refresh();
    model_->SetLastOperation(Qzpf::kSPOpDelete);
    NMITEMACTIVATE click{};
    EXPECT_EQ(Notify(NM_DBLCLK, click.hdr), 1);
    // No editor in this layout: nothing was accepted, the earlier action stands.
    EXPECT_EQ(model_->GetLastOperation(), Qzpf::kSPOpDelete);
    EXPECT_EQ(model_->GetDialogMode(), 0);
}

TEST_F(SpecialPagesListViewTest, DestroyingTheListEmptiesTheModelAndGivesBackTheWindow) {
    AddInsert(3, Qzpf::kSPSelected);
    Refresh();
    model_->SetLastOperation(Qzpf::kSPOpDelete);
    model_->SetDialogMode(2);
    const LONG_PTR subclassed = GetWindowLongPtrW(List(), GWLP_WNDPROC);
    view_.reset();
    EXPECT_NE(GetWindowLongPtrW(List(), GWLP_WNDPROC), subclassed);
    EXPECT_TRUE(model_->Elements().empty());
    EXPECT_TRUE(model_->Backup().empty());
    EXPECT_EQ(model_->GetLastOperation(), Qzpf::kSPOpNone);
    EXPECT_EQ(model_->GetDialogMode(), 0);
    // The list itself still answers, with no tip of the control's.
    EXPECT_EQ(qz::ui::HoverListView(List(), {10, 25}), u"");
}

}  // namespace
}  // namespace qztest
