// The change-and-refresh loop on the sample package's page with one element
// of every control type: a display built over the page's layout, a person
// clicking, the constraint engine changing other settings, and every control
// showing the result after one refresh.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "config/core/oem_ui.h"
#include "config/core/prop_sheet.h"
#include "config/testing/config_fixture.h"
#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/controls/menu.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/creation/ctrl_creator.h"
#include "config/ui/display/dsp_tab.h"
#include "platform/modules/resource.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr char kPage[] = "TAB_T091_AllControls";

// Links the page window to its display. The display arrives as the lParam of WM_INITDIALOG and is
// attached there; later messages look for it in DWLP_USER, which this procedure does not write
// itself.
INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(lParam);
        display->AttachWindow(window);
        return TRUE;
    }
    // Some messages, WM_SETFONT for one, reach a dialog before WM_INITDIALOG. No display is found
    // for them, and FALSE leaves them to the default handling.
    auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
    return display ? display->DispatchMessage(message, wParam, lParam) : FALSE;
}

// Runs a page against the sample package as a sheet would: ui_ owns the data manager, owner_ is
// the sheet's context, and display_ holds the controls over the windows of page_. A click changes
// features in the data manager and posts a settings-changed message, and nothing is refreshed
// until Pump dispatches it. Tests may change settings before OpenPage to influence the first
// refresh.
class AllControlsPage : public ConfigTest {
  protected:
    // The order matters: the driver interface is published and the printer attached before the
    // data manager is built, and everything below reads through that manager.
    void SetUp() override {
        ConfigTest::SetUp();
        ui_ = new Qzpf::IOemUI();
        ASSERT_EQ(ui_->PublishDriverInterface(Helper(Core::Unidrv)), S_OK);
        ASSERT_EQ(ui_->AttachPrinter(printer_, nullptr, {}), S_OK);
        ui_->BuildDataManager();
        owner_ =
            std::make_unique<Qzpf::CSystemUIInfo>(Qzpf::kUIKindDocument, nullptr, nullptr, nullptr);
        owner_->SetPermission(1);
    }
    // Windows go first, because destroying them still sends messages to PageProc, which uses the
    // display. The display holds plain pointers to owner_ and to the data manager inside ui_, so
    // it goes before both.
    void TearDown() override {
        if (host_) DestroyWindow(host_);
        display_.reset();
        owner_.reset();
        if (ui_) ui_->Release();
        ConfigTest::TearDown();
    }
    // The page window with its controls made and shown, as a display does.
    void OpenPage() {
        Qzpf::CDataMgr& data = ui_->Data();
        display_ = std::make_unique<Qzpf::CDspBasic>(owner_.get(), &data, kPage, 1);
        std::u16string dlls;
        UINT id = 0;
        // The layout knows the page by name; this turns the name into the DLLs and the dialog ID
        // to load. A failed ASSERT leaves only OpenPage, so page_ may still be null when the test
        // continues.
        ASSERT_TRUE(data.GetLayoutResource(kPage, "Resource", dlls, id));
        HMODULE module = data.GetResourceModule(dlls, id, RT_DIALOG, 0);
        ASSERT_NE(module, nullptr);
        // The common controls, as the plug-in registers them for its pages.
        INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), 0xFF};
        InitCommonControlsEx(&classes);
        // The sheet the page sits in.
        host_ = CreateWindowExW(0, u"Static", u"Sheet", WS_POPUP | WS_VISIBLE, 0, 0, 600, 500,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(host_, nullptr);
        // WM_INITDIALOG arrives during this call, so display_ must already exist, while page_ is
        // not set until the call returns.
        page_ = CreateDialogParamW(module, MAKEINTRESOURCEW(id), host_, &PageProc,
                                   reinterpret_cast<LPARAM>(display_.get()));
        ASSERT_NE(page_, nullptr);
        ShowWindow(page_, SW_SHOW);
        // The dialog template has made the child windows by now; this builds the control objects
        // that belong to them. The constraint state is brought up to date afterwards, before the
        // focus is set.
        display_->CreateControls();
        data.RefreshConstraintState();
        display_->SetInitialFocus(0);
    }
    // Dispatches what is queued; the number of settings-changed messages the page got.
    int Pump() {
        int posted = 0;
        MSG msg;
        // PeekMessageW ends the loop when the queue is empty, where GetMessageW would wait.
        // Messages posted by a handler during the loop are picked up as well, so a refresh that
        // posted another change would raise the count.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Counted before dispatch and only for the page itself. Sent messages never pass
            // through here, so the number is that of posted notices.
            if (msg.hwnd == page_ && msg.message == Qzpf::kMsgSettingsChanged) ++posted;
            DispatchMessageW(&msg);
        }
        return posted;
    }
    HWND Item(int id) { return GetDlgItem(page_, id); }
    // The result of GetOption is not checked, so a wrong feature name shows up as a failed
    // comparison and not as an error of its own.
    std::string Option(const char* feature) {
        std::string value;
        ui_->Data().GetOption(feature, value);
        return value;
    }
    // Builds a WM_COMMAND only to look a control up; nothing is dispatched. For a single radio
    // button it yields the group the button belongs to.
    Qzpf::CCtrlBase* ControlOf(HWND window) {
        Qzpf::CMsgInfo message(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(window)),
                               reinterpret_cast<LPARAM>(window), page_);
        return display_->FindControl(message);
    }

    // Reference counted: TearDown calls Release and never deletes it.
    Qzpf::IOemUI* ui_ = nullptr;
    std::unique_ptr<Qzpf::CSystemUIInfo> owner_;
    std::unique_ptr<Qzpf::CDspBasic> display_;
    HWND host_ = nullptr;
    HWND page_ = nullptr;
};

// Compares exact dynamic types, so a base class standing in for a derived one fails, such as
// CEditBox where CEditBox_Value belongs. The table lists a radio group under its first button:
// 9213 stands for 9213 to 9215, and 9217 for itself and 9218.
TEST_F(AllControlsPage, EveryElementTypeGetsItsControlBoundToItsFeature) {
    OpenPage();
    struct Case {
        int id;
        const std::type_info& type;
    };
    const Case cases[] = {
        {9201, typeid(Qzpf::CStaticText)},
        {9202, typeid(Qzpf::CStaticTextWithGroup)},
        {9203, typeid(Qzpf::CStaticTextTitle)},
        {9204, typeid(Qzpf::CStaticTextDescription)},
        {9205, typeid(Qzpf::CComboBox)},
        {9206, typeid(Qzpf::CIconicComboBox)},
        {9207, typeid(Qzpf::CListBox)},
        {9208, typeid(Qzpf::CEditBox)},
        {9209, typeid(Qzpf::CEditBox_Value)},
        {9210, typeid(Qzpf::CEditComboBox)},
        {9211, typeid(Qzpf::CButton)},
        {9213, typeid(Qzpf::CRadioButtons)},
        {9217, typeid(Qzpf::CRadioButtons_withGroupBox)},
        {9219, typeid(Qzpf::CCheckBox)},
        {9220, typeid(Qzpf::CSpinEditBox)},
        {9222, typeid(Qzpf::CBitmapCtrl)},
        {9223, typeid(Qzpf::CSelectOptionBitmap)},
        {9224, typeid(Qzpf::CActionBitmap)},
        {9225, typeid(Qzpf::CClickBitmap)},
        {9226, typeid(Qzpf::CIconCtrl)},
        {9227, typeid(Qzpf::CClickIconCtrl)},
        {9228, typeid(Qzpf::CTimeCtrl)},
        {9229, typeid(Qzpf::CSliderCtrl)},
        {9230, typeid(Qzpf::CTreeView)},
        {9231, typeid(Qzpf::CStaticControl)},
        {9232, typeid(Qzpf::CBitmapCtrl)},
    };
    // One control per element of the page; the single radio buttons belong to their groups.
    EXPECT_EQ(display_->ControlCount(), std::size(cases));
    // The lookup starts from the window, so each row also shows that the page's template has a
    // child with this ID.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Qzpf::CCtrlBase* control = ControlOf(Item(c.id));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(typeid(*control), c.type);
        EXPECT_TRUE(qz::ui::IsVisible(Item(c.id)));
    }
    // What each shows of its feature after the first refresh.
    EXPECT_EQ(qz::ui::Text(Item(9201)), u"Media Profile");
    EXPECT_EQ(qz::ui::Text(Item(9203)), u"Feed Speed:");  // with the title suffix
    EXPECT_EQ(qz::ui::Text(Item(9204)), u"Office paper up to 90 g/m2");
    // The caption of a radio button comes from its option's text, with the ampersand kept as the
    // mark of the access key.
    EXPECT_EQ(qz::ui::Text(Item(9213)), u"&Plain Paper");
    EXPECT_EQ(qz::ui::CheckState(Item(9213)), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(qz::ui::Items(Item(9207)), (std::vector<std::u16string>{u"Normal", u"High"}));
    EXPECT_EQ(qz::ui::Selection(Item(9207)), 0);
    EXPECT_EQ(qz::ui::Text(Item(9209)), u"5");
    EXPECT_EQ(qz::ui::TrackbarPosition(Item(9229)), 5);
    // Only hour and minute are compared, since the control's SYSTEMTIME also carries a date that
    // the feature's time says nothing about.
    const SYSTEMTIME finish = qz::ui::Time(Item(9228));
    EXPECT_EQ(finish.wHour, 8);
    EXPECT_EQ(finish.wMinute, 0);
    // Group captions and titles are bold; a plain label keeps the dialog's font.
    EXPECT_TRUE(qz::ui::IsBold(Item(9202)));
    EXPECT_TRUE(qz::ui::IsBold(Item(9203)));
    EXPECT_FALSE(qz::ui::IsBold(Item(9201)));
}

// The constraints change two more features after the one that was clicked. All three changes have
// to end in a single posted message and a single refresh.
TEST_F(AllControlsPage, OneClickThatChangesThreeFeaturesRefreshesThePageOnce) {
    OpenPage();
    // Opening the page must leave no notice in the queue, or the counts after the click would
    // include it.
    ASSERT_EQ(Pump(), 0);
    // Opening may have refreshed the page already, so the test compares with this number and not
    // with zero.
    const int before = display_->RefreshCount();

    // Heavy card stock: the constraints also slow the feed and heat the fuser.
    ASSERT_TRUE(qz::ui::Click(Item(9214)));
    // The features hold their new values before anything is pumped: the click changes the settings
    // at once, and only the display waits for the message.
    EXPECT_EQ(Option("SampleMediaProfile"), "Heavy");
    EXPECT_EQ(Option("SampleFeedSpeed"), "Slow");
    EXPECT_EQ(Option("SampleFuserHeat"), "High");
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(display_->RefreshCount(), before + 1);

    // Every control shows the new settings after that one refresh.
    EXPECT_EQ(qz::ui::CheckState(Item(9214)), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(qz::ui::CheckState(Item(9213)), static_cast<UINT>(BST_UNCHECKED));
    // 9218 is the button for the slow feed. Nobody clicked it, so it can only be checked because
    // the refresh read the setting the constraints changed.
    EXPECT_EQ(qz::ui::CheckState(Item(9218)), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(qz::ui::Selection(Item(9205)), 1);
    EXPECT_EQ(qz::ui::Selection(Item(9206)), 1);
    // The list was filled with Normal and High, so index 1 is High, the fuser heat set by the
    // constraints.
    EXPECT_EQ(qz::ui::Selection(Item(9207)), 1);
    EXPECT_EQ(qz::ui::Text(Item(9204)), u"Card from 91 to 220 g/m2");

    // A description-less option shows an empty description.
    ASSERT_TRUE(qz::ui::Click(Item(9215)));
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(display_->RefreshCount(), before + 2);
    EXPECT_EQ(Option("SampleMediaProfile"), "Labels");
    // The text of the earlier option must be cleared and not left standing when the new one has no
    // description.
    EXPECT_EQ(qz::ui::Text(Item(9204)), u"");
}

// The message object remembers that it has posted, so the notice stays single however many
// controls handle that one message.
TEST_F(AllControlsPage, AMessageThatTouchesSeveralControlsPostsOnce) {
    OpenPage();
    Pump();
    Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(9215, BN_CLICKED),
                           reinterpret_cast<LPARAM>(Item(9215)), page_);
    // Two controls change their features for the same message; the page hears of it once.
    CheckRadioButton(page_, 9213, 9215, 9215);
    // CheckRadioButton sets the marks without sending BN_CLICKED, so the handler is called
    // directly.
    ControlOf(Item(9215))->OnCommand(message);
    CheckRadioButton(page_, 9217, 9218, 9218);
    // The message still names 9215, which is not in this group. The expected Slow therefore has to
    // come from the button that is checked.
    ControlOf(Item(9218))->OnCommand(message);
    EXPECT_TRUE(message.IsPosted());
    EXPECT_EQ(Option("SampleMediaProfile"), "Labels");
    EXPECT_EQ(Option("SampleFeedSpeed"), "Slow");
    EXPECT_EQ(Pump(), 1);
    // A message without a window posts nothing.
    Qzpf::CMsgInfo orphan(WM_COMMAND, 0, 0, nullptr);
    // With no page window there is nobody to post to, and the message must not claim that it was
    // posted.
    orphan.PostSettingsChanged();
    EXPECT_FALSE(orphan.IsPosted());
    EXPECT_EQ(Pump(), 0);
}

// The density set before the page opens makes the constraints hide the second button. The third
// must not move up: 9213, 9214 and 9215 stand for plain, heavy and labels, and a count over
// visible buttons alone would turn a click on 9215 into heavy.
TEST_F(AllControlsPage, AHiddenOptionHidesItsButtonAndTheNextButtonKeepsItsOwnOption) {
    // Set before OpenPage, so the button is already hidden by the first refresh.
    ASSERT_EQ(ui_->Data().SetOptionInt("SampleDensity", 1), S_OK);
    OpenPage();
    EXPECT_FALSE(qz::ui::IsVisible(Item(9214)));
    EXPECT_TRUE(qz::ui::IsVisible(Item(9213)));
    EXPECT_TRUE(qz::ui::IsVisible(Item(9215)));
    ASSERT_TRUE(qz::ui::Click(Item(9215)));
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(Option("SampleMediaProfile"), "Labels");
    EXPECT_EQ(qz::ui::CheckState(Item(9215)), static_cast<UINT>(BST_CHECKED));
}

// One control object serves three button windows, so it has to learn from the message which button
// is meant.
TEST_F(AllControlsPage, ButtonsHaveTheirOwnHelpTopicsAndToolTips) {
    OpenPage();
    auto* group = dynamic_cast<Qzpf::CRadioButtons*>(ControlOf(Item(9213)));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetButtons().size(), 3u);
    struct Case {
        int id;
        const char* topic;
        const char16_t* tip;
    };
    for (const Case& c :
         {Case{9213, "media_profile.htm", u" Paper"}, Case{9214, "heavy_media.htm", u" Card Stock"},
          Case{9215, "media_profile.htm", u"Labels"}}) {
        SCOPED_TRACE(c.id);
        // F1 help names the button by control ID and window handle; the control receives the
        // structure through lParam.
        HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, c.id, Item(c.id), 0, {}};
        Qzpf::CMsgInfo helpMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&help), page_);
        std::string topic;
        // 9214 answers with a topic of its own, while its two neighbours share one.
        EXPECT_TRUE(group->GetHelpTopic(topic, &helpMessage));
        EXPECT_EQ(topic, c.topic);
        // The tool tip: the option's text without its mark, from its first blank on.
        NMTTDISPINFOW request{};
        request.hdr.hwndFrom = nullptr;
        // The tool is identified by the button's window handle and not by its control ID, so the
        // handler finds the button through it.
        request.hdr.idFrom = reinterpret_cast<UINT_PTR>(Item(c.id));
        request.hdr.code = TTN_GETDISPINFOW;
        Qzpf::CMsgInfo tipMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request), page_);
        group->OnGetToolTipText(tipMessage);
        // The text has to be written into the buffer inside the request. A pointer to a string of
        // the handler could dangle by the time the tool tip reads it.
        ASSERT_EQ(request.lpszText, request.szText);
        // For example "&Plain Paper" loses its mark and is cut before the blank, which leaves "
        // Paper" with the blank kept. "Labels" has no blank and stays whole.
        EXPECT_EQ(std::u16string(request.szText), c.tip);
    }
}

TEST_F(AllControlsPage, RightClicksResolveToTheControlUnderTheCursor) {
    OpenPage();
    // WM_CONTEXTMENU carries screen coordinates in two 16-bit words, so a point given relative to
    // a window is converted and packed here.
    auto screen = [&](HWND window, int x, int y) {
        POINT point{x, y};
        ClientToScreen(window, &point);
        return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
    };
    struct Case {
        const char* what;
        WPARAM clicked;
        LPARAM at;
        HWND expected;
    };
    HWND combo = Item(9205);
    HWND list = Item(9207);
    RECT listRect{};
    GetWindowRect(list, &listRect);
    POINT listOrigin{listRect.left, listRect.top};
    // GetWindowRect answers in screen coordinates. The list's corner is turned into page
    // coordinates, because screen() expects a point relative to the window it is given.
    ScreenToClient(page_, &listOrigin);
    const Case cases[] = {
        {"on a control", reinterpret_cast<WPARAM>(combo), screen(combo, 2, 2), combo},
        {"on the page over a control", reinterpret_cast<WPARAM>(page_),
         screen(page_, listOrigin.x + 3, listOrigin.y + 3), list},
        {"on the page's empty corner", reinterpret_cast<WPARAM>(page_), screen(page_, 370, 2),
         page_},
    };
    // If the click names a control, that control is the target. If it names the page, the position
    // decides, and the page itself remains when no control lies there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Qzpf::CMsgInfo message(WM_CONTEXTMENU, c.clicked, c.at, page_);
        EXPECT_EQ(message.GetTargetWindow(), c.expected);
    }
    // A hidden control under the cursor is passed over.
    ShowWindow(list, SW_HIDE);
    // The same point found the list a moment ago; with the list hidden it falls through to the
    // page.
    Qzpf::CMsgInfo hidden(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page_),
                          screen(page_, listOrigin.x + 3, listOrigin.y + 3), page_);
    EXPECT_EQ(hidden.GetTargetWindow(), page_);
}

// Needs no page: the creator works from the sheet context and the data manager alone.
TEST_F(AllControlsPage, TheSampleMenuIsBuiltWithoutStraySeparators) {
    Qzpf::CCtrCreator creator(owner_.get(), &ui_->Data());
    auto entry = creator.CreateMenuEntry(nullptr, Qzpf::kLayoutMenu, "MN_T091_Media", 1);
    ASSERT_NE(entry, nullptr);
    // A cast to a reference throws if the entry is of another type, so a wrong type cannot go
    // unnoticed.
    auto& menu = dynamic_cast<Qzpf::CMenu&>(*entry);
    EXPECT_EQ(menu.GetCaption(), u"Media");
    std::vector<std::string> made;
    for (const auto& child : menu.GetEntries()) made.push_back(child->GetName());
    EXPECT_EQ(made, (std::vector<std::string>{"MI_T091_Profile", "SEP_T091_Middle",
                                              "MI_T091_JobDetails"}));
    // The menu's item, three options, the separator and the action: IDs 1 to 6.
    const auto& options = menu.GetEntries()[0]->GetItems();
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(std::u16string(options[0].dwTypeData), u"&Plain Paper");
    // The first option is the current one and carries the check mark; a state of 0 means enabled
    // and unchecked.
    EXPECT_EQ(options[0].fState, static_cast<UINT>(MFS_CHECKED));
    EXPECT_EQ(options[1].fState, 0u);
    // The options count as well: item 1, its three options 2 to 4, the separator 5, and so the
    // action 6. A menu built after this one would start at 7.
    EXPECT_EQ(menu.GetEntries()[2]->GetFirstCommandID(), 6);
    EXPECT_EQ(menu.GetNextCommandID(), 7);
    Qzpf::CMenuEntry* action = menu.GetEntries()[2].get();
    EXPECT_EQ(typeid(*action), typeid(Qzpf::CMenuAction));
}

}  // namespace
}  // namespace qztest
