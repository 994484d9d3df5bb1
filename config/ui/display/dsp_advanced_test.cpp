// The sample printer's advanced tab as a user meets it: the button row below
// the tree (where each button sits, what it does, the right click on it and
// beside it), the offset-stacking dialogs opened by a choice or the item's
// button (Cancel takes the choice back), the caption of the action button
// for the settings dialogs, the tray rule; and the tab's constraint handler,
// the unit of the copies and the operator comparison.
#include "config/ui/display/dsp_advanced.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/ui/controls/testing/sheet_session.h"
#include "platform/user/commctrl.h"
#include "platform/user/compstui.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Rows of the sample's tree.
constexpr int kDensityRow = 3;
constexpr int kDetailsRow = 5;
constexpr int kMargins = 8;
constexpr int kOffsetStacking = 9;
constexpr int kTraySelection = 10;
// The IDs of the dialog templates the tests wait for. SetDialogScript takes one of them with a
// function that acts on the opened dialog. The Versions button opens the one for the job details,
// and each offset-stacking option that has a dialog opens its own.
constexpr int kJobDetailsTemplate = 2093;
constexpr int kSpecifyPageTemplate = 2121;
constexpr int kSpecifyCollateTemplate = 2122;

// The value stands on the left of the operator although the limit comes first in the call: "<="
// with limit 5 and value 6 asks whether 6 <= 5 and answers false.
TEST(CompareByOperator, AnswersByTheRulesOperator) {
    struct Case {
        const char* op;
        LONG limit, value;
        bool expected;
    };
    // Each operator is tried at the limit itself or one step beside it, where "<" and "<=" differ.
    // The last three texts are no known operator, so they allow even a 9 against 5; "=" is among
    // them and does not test for equality.
    for (const Case& c : {Case{"<=", 5, 5, true}, Case{"<=", 5, 6, false}, Case{">=", 5, 5, true},
                          Case{">=", 5, 4, false}, Case{"<", 5, 4, true}, Case{"<", 5, 5, false},
                          Case{">", 5, 6, true}, Case{">", 5, 5, false}, Case{"=", 5, 9, true},
                          Case{"", 5, -9, true}, Case{"=<", 5, 9, true}})
        EXPECT_EQ(Qzpf::CompareByOperator(c.op, c.limit, c.value), c.expected)
            << c.op << " " << c.limit << " " << c.value;
}

// The helpers bring the actual and the expected places of the buttons into one measure, pixels
// relative to the page, so that the rectangles can be compared edge by edge.
class AdvancedTab : public SheetSessionTest {
  protected:
    // The buttons the tab added to the page: those after the template's own.
    static std::vector<HWND> AddedButtons(HWND page) {
        std::vector<HWND> added;
        // The page's first button is the template's own, whose caption follows the selected row.
        // The search for the added ones starts behind it, so a second button in the template would
        // be counted as added.
        HWND own = FindWindowExW(page, nullptr, u"Button", nullptr);
        for (HWND b = FindWindowExW(page, own, u"Button", nullptr); b;
             b = FindWindowExW(page, b, u"Button", nullptr))
            added.push_back(b);
        // The windows are found in the order they are stacked, which need not be the order of the
        // row. Sorting by ID gives the tests fixed places: 0 is Versions, 1 Defaults, 2 Help.
        std::sort(added.begin(), added.end(),
                  [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
        return added;
    }
    static RECT InPage(HWND page, HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        // GetWindowRect answers in screen coordinates, and a null source window stands for the
        // screen here. The rectangle is passed as two points, its upper left and its lower right
        // corner.
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    static RECT Units(HWND page, int x, int y, int cx, int cy) {
        // The far corner is summed in dialog units before the conversion. Converting the position
        // and the size apart and adding the pixels could round differently and miss an edge by one
        // pixel.
        RECT rect{x, y, x + cx, y + cy};
        MapDialogRect(page, &rect);
        return rect;
    }
};

// The measurements are taken while the sheet is open and most are checked after it has closed,
// which is why the results are declared outside the function given to RunSheet.
TEST_F(AdvancedTab, TheButtonRowSitsBelowTheTreeAndItsButtonsAct) {
    std::vector<HWND> buttons;
    std::vector<RECT> rects, expected;
    RECT tree{}, client{}, row{};
    std::vector<int> ids;
    int highestOwn = 0;
    std::vector<std::u16string> texts;
    std::string densityAfterDefaults;
    std::vector<std::u16string> rowsAfterDefaults;
    int versionsOpened = 0;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Advanced");
        ASSERT_NE(page, nullptr);
        buttons = AddedButtons(page);
        ASSERT_EQ(buttons.size(), 3u);
        // Walks the page's direct children and leaves out the added buttons, so the highest ID
        // found is that of the page's own controls. The new IDs are expected to continue from
        // there without a gap.
        for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (std::find(buttons.begin(), buttons.end(), c) == buttons.end())
                highestOwn = std::max(highestOwn, GetDlgCtrlID(c));
        for (HWND b : buttons) {
            rects.push_back(InPage(page, b));
            ids.push_back(GetDlgCtrlID(b));
            texts.push_back(qz::ui::Text(b));
        }
        tree = InPage(page, FindWindowExW(page, nullptr, u"SysTreeView32", nullptr));
        GetClientRect(page, &client);
        // Only the bottom is used: the pixel height of 21 dialog units, the room kept for the
        // button row.
        row = Units(page, 0, 0, 0, 21);
        // MapDialogRect only converts units to pixels, so the way back is worked out from the
        // pixel size of 1000 units. Adding half the divisor rounds to the nearest unit: if 1000
        // units were 1500 pixels, a client width of 379 pixels would give (379000 + 750) / 1500 =
        // 253, where plain division gives 252.
        const RECT thousand = Units(page, 0, 0, 1000, 1000);
        const int width =
            static_cast<int>((client.right * 1000 + thousand.right / 2) / thousand.right);
        const int height =
            static_cast<int>((client.bottom * 1000 + thousand.bottom / 2) / thousand.bottom);
        // In units, Defaults runs from width - 177 to width - 94 and the last button from width -
        // 90 to width - 7. That leaves 4 units between them and 7 at the right edge, as at the
        // left. The row ends 7 units above the page's lower edge.
        expected = {Units(page, 7, height - 21, 83, 14),
                    Units(page, width - 177, height - 21, 83, 14),
                    Units(page, width - 90, height - 21, 83, 14)};
        // Defaults puts the tab's settings back and the page shows them.
        ASSERT_TRUE(qz::ui::ChooseTreeItemValue(page, kDensityRow, 7));
        ASSERT_TRUE(qz::ui::Click(buttons[1]));
        // Lets the messages still queued by the click be handled before the setting and the rows
        // are read.
        qz::PumpMessages();
        densityAfterDefaults = Live("SampleDensity");
        rowsAfterDefaults = qz::ui::TreePageRows(page);
        // Versions opens its dialog.
        qz::SetDialogScript(kJobDetailsTemplate, [&](HWND dialog) {
            // The script closes the dialog itself, and the counter shows later that one click
            // opened it exactly once.
            ++versionsOpened;
            qz::ui::PressDialogCancel(dialog);
        });
        ASSERT_TRUE(qz::ui::Click(buttons[0]));
        qz::PumpMessages();
    });
    // An ASSERT inside the function given to RunSheet leaves only that function, so the count is
    // checked again before the vectors are indexed.
    ASSERT_EQ(buttons.size(), 3u);
    // The next IDs after the page's own children, in the order of the row.
    EXPECT_EQ(ids, (std::vector<int>{highestOwn + 1, highestOwn + 2, highestOwn + 3}));
    EXPECT_EQ(texts[0], u"&Versions");
    // Versions at the left, the other two measured from the right edge.
    ASSERT_EQ(expected.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rects[i].left, expected[i].left) << i;
        EXPECT_EQ(rects[i].top, expected[i].top) << i;
        EXPECT_EQ(rects[i].right, expected[i].right) << i;
        EXPECT_EQ(rects[i].bottom, expected[i].bottom) << i;
    }
    // The tree leaves the row's room.
    EXPECT_EQ(tree.bottom, client.bottom - tree.top - row.bottom);
    // The tree stops above the row by about its own top margin, because the height checked above
    // takes off both that margin and the 21 units of the row.
    EXPECT_LE(tree.bottom, rects[0].top);
    // The density was set to 7 before the click, so 5 can only come from the reset. The row's text
    // is checked as well, since the setting could change without the page showing it.
    EXPECT_EQ(densityAfterDefaults, "5");
    ASSERT_GT(rowsAfterDefaults.size(), 3u);
    EXPECT_EQ(rowsAfterDefaults[3], u"Density: 5");
    EXPECT_EQ(versionsOpened, 1);
}

TEST_F(AdvancedTab, ARightClickOnItsButtonsShowsNothingAndBesideThemTheTabsMenu) {
    std::vector<qz::MenuRecord> onButton, onPage;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Advanced");
        ASSERT_NE(page, nullptr);
        const std::vector<HWND> buttons = AddedButtons(page);
        ASSERT_EQ(buttons.size(), 3u);
        // Empties the record of menus, so that what is taken next belongs to the right click
        // alone.
        qz::TakeMenuLog();
        // The message goes to the page with the clicked window in wParam, as it arrives when a
        // child passes it up to its parent. The answer 1 together with an empty record means the
        // page handled the click without a menu.
        EXPECT_EQ(SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(buttons[2]), 0), 1);
        onButton = qz::TakeMenuLog();
        SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page), 0);
        onPage = qz::TakeMenuLog();
    });
    EXPECT_TRUE(onButton.empty());
    ASSERT_EQ(onPage.size(), 1u);
    ASSERT_FALSE(onPage[0].items.empty());
}

// Three ways through the dialogs in one sheet: a choice that is cancelled, a choice that is
// confirmed, and the item's own button. The templates are recorded in order, so a wrong, extra or
// missing dialog shows in the comparison.
TEST_F(AdvancedTab, OffsetStackingOpensItsDialogAndCancelTakesTheChoiceBack) {
    std::vector<int> opened;
    std::string afterCancel, afterOk, afterExtOk;
    int changedBefore = 0, changedAfter = 0;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Advanced");
        ASSERT_NE(page, nullptr);
        qz::SetDialogScript(kSpecifyPageTemplate, [&](HWND dialog) {
            opened.push_back(kSpecifyPageTemplate);
            qz::ui::PressDialogCancel(dialog);
        });
        ASSERT_TRUE(qz::ui::ChooseTreeItemValue(page, kOffsetStacking, 1));
        afterCancel = Live("OffsetStacking");
        qz::SetDialogScript(kSpecifyCollateTemplate, [&](HWND dialog) {
            opened.push_back(kSpecifyCollateTemplate);
            qz::ui::PressDialogOk(dialog);
        });
        ASSERT_TRUE(qz::ui::ChooseTreeItemValue(page, kOffsetStacking, 2));
        afterOk = Live("OffsetStacking");
        // The item's own button opens the dialog of the option chosen.
        SetLive("OffsetStacking", "OffsetPerPage");
        // The last dialog opened was the one for collating, while the setting now says per page.
        // Seeing the page template again proves that the button goes by the current option and not
        // by the previous dialog.
        qz::SetDialogScript(kSpecifyPageTemplate, [&](HWND dialog) {
            opened.push_back(kSpecifyPageTemplate);
            qz::ui::PressDialogOk(dialog);
        });
        // Read directly around the button press, so the earlier choices do not count. The option
        // is the same before and after, so the sheet must be marked as changed by confirming the
        // dialog, not by a new option.
        changedBefore = qz::GetPropertySheetState(sheet).changedCount;
        ASSERT_TRUE(qz::ui::PressTreeItemButton(page, kOffsetStacking));
        changedAfter = qz::GetPropertySheetState(sheet).changedCount;
        afterExtOk = Live("OffsetStacking");
    });
    EXPECT_EQ(opened, (std::vector<int>{kSpecifyPageTemplate, kSpecifyCollateTemplate,
                                        kSpecifyPageTemplate}));
    EXPECT_EQ(afterCancel, "Off");
    EXPECT_EQ(afterOk, "OffsetPerCollate");
    EXPECT_EQ(afterExtOk, "OffsetPerPage");
    EXPECT_GT(changedAfter, changedBefore);
}

TEST_F(AdvancedTab, TheActionButtonSaysSetupForTheSettingsDialogsAndNothingForValues) {
    std::vector<std::u16string> captions;
    RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Advanced");
        ASSERT_NE(page, nullptr);
        HWND button = FindWindowExW(page, nullptr, u"Button", nullptr);
        // The density row comes last on purpose: the button still carries the caption of the row
        // before it, so the empty text shows that the caption is taken away again.
        for (int item : {kMargins, kDetailsRow, kDensityRow}) {
            ASSERT_TRUE(qz::ui::FocusTreeItem(page, item));
            captions.push_back(qz::ui::Text(button));
        }
    });
    EXPECT_EQ(captions, (std::vector<std::u16string>{u"Setup...", u"Job Details...", u""}));
}

TEST_F(AdvancedTab, TheApplicationsFormTrayPutsTheTrayOnAutoForADocument) {
    struct Case {
        const char* pdl;
        const char* source;
        const char* expected;
    };
    // The rule needs both the ZLT language and the form source. The second case changes only the
    // language and the third only the source, and each time the tray stays as it was.
    for (const Case& c : {Case{"ZLT", "FormSource", "Auto"}, Case{"PS", "FormSource", "Tray2"},
                          Case{"ZLT", "Tray1", "Tray2"}}) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.source);
        std::string tray;
        RunSheet([&](HWND sheet) {
            HWND page = OpenPage(sheet, u"Advanced");
            ASSERT_NE(page, nullptr);
            SetLive("PDLKind", c.pdl);
            SetLive("DefaultSource", c.source);
            // Starting from Tray2 makes the outcomes distinct: "Auto" can only come from the rule,
            // and "Tray2" means that it did not apply.
            SetLive("InputBin", "Tray2");
            ASSERT_TRUE(qz::ui::ChooseTreeItemValue(page, kTraySelection, 1));
            tray = Live("InputBin");
        });
        EXPECT_EQ(tray, c.expected);
    }
}

// The row is deselected and selected again (its focus callback runs anew).
TEST_F(AdvancedTab, OnBrillenModelsTheSelectedRowIsSelectedAgainAfterARefresh) {
    struct Case {
        const char* model;
        bool selectedAgain;
    };
    for (const Case& c : {Case{"Brillen", true}, Case{"Standard", false}}) {
        SCOPED_TRACE(c.model);
        std::vector<WORD> reasons;
        bool densityStillSelected = false;
        RunSheet([&](HWND sheet) {
            HWND page = OpenPage(sheet, u"Advanced");
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(qz::ui::FocusTreeItem(page, kDensityRow));
            HWND tree = FindWindowExW(page, nullptr, u"SysTreeView32", nullptr);
            const LRESULT selected = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
            // Leaving the page and changing the settings meanwhile makes the return to it a
            // refresh with something new to show.
            ASSERT_NE(OpenPage(sheet, u"Basic"), nullptr);
            SetLive("pfsst_DevicePF", c.model);
            SetLive("SampleDensity", "7");
            qz::ui::TreeCallbackReasons(page);
            // The same page window must come back, because the tree window and the selected item's
            // handle taken earlier are used again below.
            ASSERT_EQ(OpenPage(sheet, u"Advanced"), page);
            qz::PumpMessages();
            const std::vector<WORD> all = qz::ui::TreeCallbackReasons(page);
            // Finds the last activation by searching backwards. The base of a reverse iterator
            // lies one behind the element found, hence the - 1: with the activation at index 3 of
            // five reasons, base points to 4 and the copy holds indexes 3 and 4. Focus callbacks
            // from before the return are thus left out.
            const auto active =
                std::find(all.rbegin(), all.rend(), static_cast<WORD>(CPSUICB_REASON_SETACTIVE));
            reasons.assign(active.base() - 1, all.end());
            densityStillSelected = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == selected;
        });
        ASSERT_FALSE(reasons.empty());
        EXPECT_EQ(std::count(reasons.begin(), reasons.end(),
                             static_cast<WORD>(CPSUICB_REASON_OPTITEM_SETFOCUS)) > 0,
                  c.selectedAgain);
        // Either way the row stays the selected one.
        EXPECT_TRUE(densityStillSelected);
    }
}

TEST_F(AdvancedTab, TheTabsHandlerHidesWhatItNeverShowsAndCopiesShowTheirUnit) {
    RunSheet([&](HWND) {
        Qzpf::CDspAdvanced tab(nullptr, &ui_->Data(), "TAB_T007_Advanced", 1);
        auto* handler = dynamic_cast<Qzpf::CCstHandler_Corvexa*>(tab.GetCstHandler());
        ASSERT_NE(handler, nullptr);
        // No document monitor is installed on the test machine.
        EXPECT_FALSE(handler->IsDokvisAvailable());
        // The first two are hidden by name alone, the third because the probe in the handler's
        // constructor found no monitor. All three answer with the same state.
        for (const char* hidden : {"RESDLL", "PageRegion", "UseDocumentMonitor"})
            EXPECT_EQ(handler->GetFeatureConstraintState(hidden), 10) << hidden;
        // Compared with the answer of the sheet's handler instead of a fixed number, since the
        // tab's handler passes on whatever that one says.
        EXPECT_EQ(handler->GetFeatureConstraintState("SampleDensity"),
                  ui_->Data().GetCstHandler()->GetFeatureConstraintState("SampleDensity"));
        EXPECT_EQ(tab.GetCopiesUnitText(), u"copies");
        POPTTYPE copies = tab.CreateRangeOptType("Copies");
        ASSERT_NE(copies, nullptr);
        EXPECT_EQ(std::u16string(copies->pOptParam[0].pData), u"copies");
        POPTTYPE density = tab.CreateRangeOptType("SampleDensity");
        ASSERT_NE(density, nullptr);
        // The first parameter of a range type carries the unit shown beside the number; a setting
        // without a unit leaves it null.
        EXPECT_EQ(density->pOptParam[0].pData, nullptr);
    });
}

// The settings no page of the document's sheet places follow the node
// "ND_T007_Detail", one level below it, in the settings' order: a printer
// property, a setting of a page and one of the tree itself are not among them.
TEST_F(AdvancedTab, TheTreeListsTheSettingsNoPagePlacesAfterItsDetailNode) {
    RunSheet([&](HWND) {
        Qzpf::CDspAdvanced tab(nullptr, &ui_->Data(), "TAB_T007_Advanced", 1);
        std::vector<std::string> unplaced;
        tab.CollectTreeFeatures(unplaced);
        auto has = [&](const char* feature) {
            return std::find(unplaced.begin(), unplaced.end(), feature) != unplaced.end();
        };
        for (const char* shown : {"AppZoomValue", "MailNotify", "ConfirmJobSettings"})
            EXPECT_TRUE(has(shown)) << shown;
        for (const char* placed : {"Duplex", "PaperSize", "SampleDensity", "EcoMode", "HardDisk",
                                   "JobType", "AccountingSystem"})
            EXPECT_FALSE(has(placed)) << placed;
        // Filtering the full list of names by membership must give the same list. This checks the
        // order and also catches a setting listed twice or one the description does not know.
        std::vector<std::string> all;
        ASSERT_EQ(ui_->Data().GetFeatureNames(all), S_OK);
        std::vector<std::string> inOrder;
        for (const std::string& f : all)
            if (has(f.c_str())) inOrder.push_back(f);
        EXPECT_EQ(inOrder, unplaced);

        std::set<std::string> below;
        tab.CollectLayoutFeatures("ND_T007_Heat", below);
        EXPECT_EQ(below, (std::set<std::string>{"EcoMode"}));

        ASSERT_TRUE(tab.InitTab());
        const auto& items = tab.GetItems();
        // The number of items serves as the mark for "not found", which the ASSERT after the loop
        // rules out before the index is used.
        size_t detail = items.size();
        for (size_t i = 0; i < items.size(); ++i) {
            const Qzpf::CTreeItemInfo* info = Qzpf::CDspTreeTab::InfoOf(items[i]);
            if (info && info->element == "ND_T007_Detail") detail = i;
        }
        ASSERT_LT(detail, items.size());
        EXPECT_EQ(std::u16string(items[detail].pName), u"Other Settings");
        // The listed settings are the end of the tree, with nothing behind them: a detail node at
        // index 20 and 5 settings need exactly 26 items.
        ASSERT_EQ(items.size() - detail - 1, unplaced.size());
        for (size_t i = 0; i < unplaced.size(); ++i) {
            const OPTITEM& item = items[detail + 1 + i];
            EXPECT_EQ(Qzpf::CDspTreeTab::InfoOf(item)->feature, unplaced[i]);
            EXPECT_EQ(item.Level, items[detail].Level + 1);
            EXPECT_EQ(item.Flags & OPTIF_CALLBACK, static_cast<DWORD>(OPTIF_CALLBACK));
        }
        // The rows below the node run parallel to the collected settings, so a setting's position
        // in that list plus the node's index plus one is its row.
        const OPTITEM& zoom =
            items[detail + 1 +
                  static_cast<size_t>(std::find(unplaced.begin(), unplaced.end(), "AppZoomValue") -
                                      unplaced.begin())];
        ASSERT_NE(zoom.pOptType, nullptr);
        EXPECT_EQ(std::u16string(zoom.pName), u"Zoom");

        // A setting the description gives no name ("*rcNameID:", "*Name:") is
        // listed as "unknown": on the sample those are its internal values.
        size_t unnamed = 0;
        for (size_t i = 0; i < unplaced.size(); ++i) {
            if (std::u16string(items[detail + 1 + i].pName) != u"unknown") continue;
            ++unnamed;
            for (const char* keyword : {"*rcNameID:", "*Name:"}) {
                std::vector<std::string> values;
                ui_->Data().GetFeatureAttributeValues(unplaced[i], keyword, values);
                EXPECT_TRUE(values.empty()) << unplaced[i] << " has " << keyword;
            }
        }
        // Without an unnamed row the loop would check nothing and still pass.
        EXPECT_GT(unnamed, 0u);
    });
}

// Of the sample's settings no page places, the tree keeps those a user
// chooses and leaves out the driver's own values (kept under the printer's
// kind), the working values and buttons of the dialogs the tabs open (named
// below their tabs in "DOCPROP") and what an element shows only for some
// settings: a passcode stays out whichever job type picks the job details'
// box.
TEST_F(AdvancedTab, TheTreeLeavesOutTheDriversOwnValuesAndTheDialogsWorkingValues) {
    RunSheet([&](HWND) {
        const struct {
            const char* feature;
            bool shown;
        } cases[] = {
            {"AppZoomValue", true},
            {"MailNotify", true},
            {"wmLogfont", true},
            {"FaxCoverSheet", true},
            {"HFDateToPrint", true},
            {"TrueTypeFont", true},
            {"Margins", true},
            {"SheetsPerSubsets", true},
            {"pfsst_OEM", false},
            {"pfsst_ManualDuplex", false},
            {"PDLKind", false},
            {"DefaultSource", false},
            {"CurrentDisplay", false},
            {"HotKeyTable", false},
            {"IsOpenWatermarkDialog", false},
            {"RESDLL", false},
            {"String", false},
            {"CACPassword", false},
            {"CACPasswordUI", false},
            {"SettingName", false},
            {"FavoriteFileFilter", false},
            {"OK", false},
            {"TovrelNext", false},
            {"SPPaperSize", false},
            {"SPCustomPageWidth", false},
            {"CustomFormName", false},
            {"JobOwnerName_Popup", false},
            {"MarginsEntry1_Left", false},
            {"OffsetEveryPages", false},
            {"OpenAccounting", false},
            {"wmOpenStampFont", false},
            {"SecurePrintPasscode", false},
        };
        // The passcode belongs to secure printing, so it is looked for both with that job type and
        // without it; the expected answers are the same for both.
        for (const char* jobType : {"NormalPrint", "SecurePrint"}) {
            SetLive("JobType", jobType);
            ASSERT_EQ(Live("JobType"), jobType);
            // Built anew after the job type is set and confirmed, so that the collected settings
            // come from a tab made under that job type.
            Qzpf::CDspAdvanced tab(nullptr, &ui_->Data(), "TAB_T007_Advanced", 1);
            std::vector<std::string> unplaced;
            tab.CollectTreeFeatures(unplaced);
            for (const auto& c : cases)
                EXPECT_EQ(std::count(unplaced.begin(), unplaced.end(), c.feature) > 0, c.shown)
                    << c.feature << " with job type " << jobType;
        }
    });
}

}  // namespace
}  // namespace qztest
