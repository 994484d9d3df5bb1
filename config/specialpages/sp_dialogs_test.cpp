// The special-page dialogs as a user meets them in the sample's document
// properties: covers, inserts and exception pages added from the special
// pages tab and edited again, several inserts changed at once, the front and
// back cover kept equal in "Both" mode, the page box's checks, and OK and
// Cancel of each dialog. What the job keeps is read back from the stored
// document through the summary reader the render side uses.
#include "config/specialpages/sp_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/specialpages/sp_list.h"
#include "config/specialpages/sp_paper_controls.h"
#include "config/specialpages/sp_shared.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/ui/display/dsp_basic.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/description/dqd_singleton.h"
#include "framework/devmode/sp_summary_reader.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The sample's templates and control IDs.
constexpr int kCoversTemplate = 2132;
constexpr int kInsertsTemplate = 2133;
constexpr int kExceptionsTemplate = 2134;
constexpr int kSpecialPagesTemplate = 2131;
constexpr int kSizeTemplate = 2135;
constexpr int kSPSizeTemplate = 2136;
constexpr int kList = 5400;
constexpr int kAddCovers = 5401;
constexpr int kAddInserts = 5402;
constexpr int kAddExceptions = 5403;
constexpr int kEdit = 5404;
constexpr int kOpenSpecialPages = 5410;
constexpr int kOpenCustomSize = 5411;
constexpr int kCoverOptions = 5430;
constexpr int kCoverPaper = 5431;
constexpr int kCoverPaperButton = 5432;
constexpr int kBackCoverPaper = 5433;
constexpr int kInsertOptions = 5440;
constexpr int kInsertPages = 5441;
constexpr int kInsertPaperButton = 5444;
constexpr int kJobPaper = 5445;
constexpr int kExceptionPages = 5450;
constexpr int kExceptionDuplex = 5451;
constexpr int kExceptionPaper = 5452;
constexpr int kExceptionDefaults = 5455;
// The options' texts in the sample.
constexpr char16_t kAfter[] = u"After Pages";
constexpr char16_t kBefore[] = u"Before the First Page";
constexpr char16_t kBoth[] = u"Front and Back Covers (Same Paper)";
constexpr char16_t kFrontOnly[] = u"Front Cover";

// Chooses the menu item whose text (without "&") is `text`, in the menu or
// its submenus; nothing when there is none.
void ChooseNextMenuItem(std::u16string text) {
    qz::SetMenuScript([text](HMENU menu, HWND, POINT) -> UINT {
        std::function<UINT(const std::vector<qz::MenuItemRecord>&)> find =
            [&](const std::vector<qz::MenuItemRecord>& items) -> UINT {
            for (const qz::MenuItemRecord& item : items) {
                std::u16string plain;
                for (char16_t c : item.text)
                    if (c != u'&') plain += c;
                if (plain == text && item.submenu.empty()) return item.id;
                if (UINT id = find(item.submenu)) return id;
            }
            return 0;
        };
        return find(qz::DescribeMenu(menu));
    });
}

class SpecialPageDialogs : public SheetSessionTest {
  protected:
    // The questions of this test are no other test's.
    void TearDown() override {
        Asked();
        SheetSessionTest::TearDown();
    }
    // Runs `script` in the special-pages dialog, opened from the paper page;
    // presses OK of the dialog (unless the script closed it) and of the sheet.
    bool OnTab(const std::function<void(HWND list)>& script) {
        return OnPaperPage([&](HWND page) {
            InDialog(page, kOpenSpecialPages, kSpecialPagesTemplate, [&](HWND dialog) {
                script(dialog);
                if (IsWindow(dialog) && IsWindowVisible(dialog)) qz::ui::PressDialogOk(dialog);
            });
        });
    }
    // Runs `script` on the paper page and presses OK of the sheet.
    bool OnPaperPage(const std::function<void(HWND page)>& script) {
        return RunSheet([&](HWND sheet) {
            HWND page = OpenPage(sheet, u"Paper");
            ASSERT_NE(page, nullptr);
            script(page);
            qz::ui::PressOk(sheet);
        });
    }
    // Clicks `button` of `page` with `script` run in the dialog of `templateId`.
    void InDialog(HWND page, int button, int templateId, const std::function<void(HWND)>& script) {
        bool ran = false;
        qz::SetDialogScript(templateId, [&](HWND dialog) {
            ran = true;
            script(dialog);
        });
        ASSERT_TRUE(qz::ui::Click(Control(page, button)));
        Pump();
        EXPECT_TRUE(ran) << "dialog " << templateId;
    }
    static void TypeInto(HWND dialog, int id, std::u16string_view text) {
        HWND box = qz::ui::FindControl(dialog, id);
        qz::ui::Type(box, text);
    }
    static void PickText(HWND dialog, int id, std::u16string_view text) {
        ASSERT_TRUE(qz::ui::PickComboText(qz::ui::FindControl(dialog, id), text))
            << qz::ToUtf8(text) << qz::ui::Describe(dialog);
        qz::PumpMessages();
    }
    // Adds covers "Both" (or `option`) and inserts and exceptions by the dialogs.
    void AddCovers(HWND page, std::u16string_view option) {
        InDialog(page, kAddCovers, kCoversTemplate, [&](HWND dialog) {
            PickText(dialog, kCoverOptions, option);
            qz::ui::PressDialogOk(dialog);
        });
    }
    void AddInserts(HWND page, std::u16string_view pages) {
        InDialog(page, kAddInserts, kInsertsTemplate, [&](HWND dialog) {
            PickText(dialog, kInsertOptions, kAfter);
            TypeInto(dialog, kInsertPages, pages);
            qz::ui::PressDialogOk(dialog);
        });
    }
    void AddExceptions(HWND page, std::u16string_view pages) {
        InDialog(page, kAddExceptions, kExceptionsTemplate, [&](HWND dialog) {
            TypeInto(dialog, kExceptionPages, pages);
            qz::ui::PressDialogOk(dialog);
        });
    }
    // The position column of the tab's list.
    static std::vector<std::u16string> Positions(HWND page) {
        std::vector<std::u16string> positions;
        for (const auto& row : qz::ui::ListViewRows(Control(page, kList)))
            positions.push_back(row.empty() ? u"" : row[0]);
        return positions;
    }
    Qzpf::CSP_ListViewDisplayInfo& List() { return *Qzpf::GetSheetSPList(&ui_->Data()); }

    // The summary the kept document carries, decoded by the render side's reader.
    std::vector<Qzpf::SPSummaryItem> KeptSummary() {
        Qzpf::CDeviceDescription_PlugIn* description =
            Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer_);
        if (!description) return {};
        std::vector<BYTE> document = document_;
        Qzpf::CDeviceModelMgr manager;
        manager.SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(Helper(Core::Unidrv)));
        manager.SetPublicDevmode(reinterpret_cast<DEVMODEW*>(document.data()));
        manager.SetPrinterHandle(printer_);
        manager.SetPrivateDevmode(
            {document.data() + privateOffset_, document.size() - privateOffset_});
        manager.SetPlugInDescription(description);
        if (FAILED(manager.Initialize(1))) return {};
        std::vector<BYTE> value(Qzpf::kSPSummaryBufferSize);
        DWORD size = static_cast<DWORD>(value.size());
        if (FAILED(manager.GetFeatureValue("SpecialPagesSummary", value.data(), &size))) return {};
        Qzpf::CSPSummaryReader reader;
        reader.Decode(value.data(), size);
        std::vector<Qzpf::SPSummaryItem> items;
        Qzpf::SPSummaryItem item{};
        while (reader.Next(item)) items.push_back(item);
        return items;
    }
    static std::string Kinds(const std::vector<Qzpf::SPSummaryItem>& items) {
        std::string kinds;
        for (const auto& item : items) {
            if (item.kind == 3)
                kinds += "I" + std::to_string(item.insert.pageAfter) + " ";
            else if (item.kind == 4)
                kinds += "E" + std::to_string(item.exception.firstPage) + "-" +
                         std::to_string(item.exception.lastPage) + " ";
            else
                kinds += (item.kind == 1 ? "F " : item.kind == 2 ? "B " : "? ");
        }
        return kinds;
    }
};

TEST_F(SpecialPageDialogs, CoversInsertsAndExceptionsAreAddedInJobOrderAndKept) {
    std::vector<std::u16string> shown;
    EXPECT_TRUE(OnTab([&](HWND page) {
        AddInserts(page, u"7, 3");
        AddCovers(page, kBoth);
        AddExceptions(page, u"10-12");
        shown = Positions(page);
        EXPECT_EQ(Live("IsOpenAddInsertsDialog"), "False");
        EXPECT_EQ(Live("IsOpenAddCoversDialog"), "False");
        EXPECT_EQ(Live("IsOpenAddExceptionsDialog"), "False");
    }));
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_EQ(Kinds(KeptSummary()), "F I3 I7 E10-12 B ");
}

TEST_F(SpecialPageDialogs, AnEditedInsertReplacesTheOldOneAndTheTitleSaysEdit) {
    std::u16string title, pages;
    OnTab([&](HWND page) {
        AddInserts(page, u"4");
        ASSERT_TRUE(qz::ui::ClickListViewItem(Control(page, kList), 0));
        Pump();
        InDialog(page, kEdit, kInsertsTemplate, [&](HWND dialog) {
            title = qz::ui::Text(dialog);
            pages = qz::ui::Text(qz::ui::FindControl(dialog, kInsertPages));
            TypeInto(dialog, kInsertPages, u"6");
            qz::ui::PressDialogOk(dialog);
        });
    });
    EXPECT_EQ(title, u"Edit Inserts");
    EXPECT_EQ(pages, u"4");
    EXPECT_EQ(Kinds(KeptSummary()), "I6 ");
}

TEST_F(SpecialPageDialogs, SeveralInsertsAreEditedAtOnce) {
    std::u16string pages;
    bool pagesVisible = true;
    std::string colorFlag, sizeFlag;
    OnTab([&](HWND page) {
        AddInserts(page, u"2, 5, 9");
        // Two of them get another size first.
        for (auto& e : List().Elements())
            if (e->GetPage() != 2) e->SetPaperSize("Letter");
        for (auto& e : List().Elements()) e->SetListState(Qzpf::kSPSelected);
        PostMessageW(page, Qzpf::kMsgSettingsChanged, 0, 0);
        Pump();
        InDialog(page, kEdit, kInsertsTemplate, [&](HWND dialog) {
            pages = qz::ToUtf16(Live("InsertPages"));
            pagesVisible = qz::ui::IsVisible(qz::ui::FindControl(dialog, kInsertPages));
            sizeFlag = Live("SPPaperSizeNoChange");
            // A colour for all three from the paper menu.
            ChooseNextMenuItem(u"Blue");
            qz::ui::Click(qz::ui::FindControl(dialog, kInsertPaperButton));
            qz::PumpMessages();
            colorFlag = Live("SPPaperColorNoChange");
            qz::ui::PressDialogOk(dialog);
        });
    });
    EXPECT_EQ(pages, u"2, 5, 9");
    EXPECT_FALSE(pagesVisible);
    EXPECT_EQ(sizeFlag, "On");
    EXPECT_EQ(colorFlag, "Off");
    const auto items = KeptSummary();
    ASSERT_EQ(Kinds(items), "I2 I5 I9 ");
    // Blue is code 2 of "SPPaperColor"; the sizes stayed as they were (A4 9,
    // Letter 1).
    std::vector<int> colors, sizes;
    for (const auto& item : items) {
        colors.push_back(item.insert.paperColor);
        sizes.push_back(item.insert.paperSize);
    }
    EXPECT_EQ(colors, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(sizes, (std::vector<int>{9, 1, 1}));
}

TEST_F(SpecialPageDialogs, BothModeKeepsTheBackCoverEqualToTheFront) {
    std::u16string backSummary;
    std::string insertSize;
    OnTab([&](HWND page) {
        InDialog(page, kAddCovers, kCoversTemplate, [&](HWND dialog) {
            PickText(dialog, kCoverOptions, kBoth);
            ChooseNextMenuItem(u"Letter");
            qz::ui::Click(qz::ui::FindControl(dialog, kCoverPaperButton));
            qz::PumpMessages();
            EXPECT_EQ(Live("SPPaperSize2nd"), "Letter");
            backSummary = qz::ui::Text(qz::ui::FindControl(dialog, kBackCoverPaper));
            qz::ui::PressDialogOk(dialog);
        });
        // A new insert starts from the defaults, not from the covers' paper.
        InDialog(page, kAddInserts, kInsertsTemplate, [&](HWND dialog) {
            insertSize = Live("SPPaperSize");
            TypeInto(dialog, kInsertPages, u"3");
            qz::ui::PressDialogOk(dialog);
        });
    });
    EXPECT_EQ(insertSize, "A4");
    EXPECT_NE(backSummary.find(u"Letter"), std::u16string::npos) << qz::ToUtf8(backSummary);
    const auto items = KeptSummary();
    ASSERT_EQ(Kinds(items), "F I3 B ");
    EXPECT_EQ(items[0].cover.paperSize, 1);
    EXPECT_EQ(items[1].insert.paperSize, 9);
    EXPECT_EQ(items[2].cover.paperSize, 1);
}

TEST_F(SpecialPageDialogs, CancelLeavesTheListAndTheSettingsAsTheyWere) {
    std::vector<std::u16string> before, after;
    std::string open;
    OnTab([&](HWND page) {
        AddInserts(page, u"3");
        before = Positions(page);
        for (int button : {kAddCovers, kAddInserts, kAddExceptions}) {
            const int templ = button == kAddCovers    ? kCoversTemplate
                              : button == kAddInserts ? kInsertsTemplate
                                                      : kExceptionsTemplate;
            InDialog(page, button, templ, [&](HWND dialog) {
                if (button == kAddInserts) TypeInto(dialog, kInsertPages, u"8");
                if (button == kAddCovers) PickText(dialog, kCoverOptions, kFrontOnly);
                if (button == kAddExceptions) TypeInto(dialog, kExceptionPages, u"1-2");
                qz::ui::PressDialogCancel(dialog);
            });
        }
        after = Positions(page);
        open = Live("IsOpenAddCoversDialog") + Live("IsOpenAddInsertsDialog") +
               Live("IsOpenAddExceptionsDialog");
    });
    EXPECT_EQ(before, after);
    EXPECT_EQ(open, "FalseFalseFalse");
    EXPECT_EQ(Kinds(KeptSummary()), "I3 ");
}

TEST_F(SpecialPageDialogs, AWrongPageTextKeepsTheDialogOpenWithItsMessage) {
    struct Case {
        const char16_t* typed;
        const char16_t* caption;
    };
    for (const Case& c :
         {Case{u"5-3", u"Page Range"}, Case{u"-3 7-", u"Page Range"}, Case{u"0", u"Page Numbers"},
          Case{u"10000", u"Page Numbers"}, Case{u", ,", u"Page Numbers"}}) {
        SCOPED_TRACE(qz::ToUtf8(c.typed));
        std::vector<std::u16string> captions;
        std::u16string restored;
        OnTab([&](HWND page) {
            InDialog(page, kAddExceptions, kExceptionsTemplate, [&](HWND dialog) {
                TypeInto(dialog, kExceptionPages, c.typed);
                Asked();
                qz::ui::PressDialogOk(dialog);
                for (const auto& box : Asked()) captions.push_back(box.caption);
                restored = qz::ui::Text(qz::ui::FindControl(dialog, kExceptionPages));
                // Still open: a good text is taken now.
                TypeInto(dialog, kExceptionPages, u"4");
                qz::ui::PressDialogOk(dialog);
            });
        });
        EXPECT_EQ(captions, std::vector<std::u16string>{c.caption});
        EXPECT_EQ(restored, u"");
        EXPECT_EQ(Kinds(KeptSummary()), "E4-4 ");
    }
}

TEST_F(SpecialPageDialogs, OkWaitsForPagesUnlessInsertsGoBeforeTheFirstPage) {
    bool emptyAfter = true, typed = false, before = false, emptied = false;
    OnTab([&](HWND page) {
        InDialog(page, kAddInserts, kInsertsTemplate, [&](HWND dialog) {
            HWND ok = qz::ui::FindControl(dialog, IDOK);
            PickText(dialog, kInsertOptions, kAfter);
            TypeInto(dialog, kInsertPages, u"");
            emptyAfter = qz::ui::IsEnabled(ok);
            TypeInto(dialog, kInsertPages, u"4");
            typed = qz::ui::IsEnabled(ok);
            PickText(dialog, kInsertOptions, kBefore);
            before = qz::ui::IsEnabled(ok);
            emptied = qz::ui::Text(qz::ui::FindControl(dialog, kInsertPages)).empty();
            qz::ui::PressDialogOk(dialog);
        });
    });
    EXPECT_FALSE(emptyAfter);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(before);
    EXPECT_TRUE(emptied);
    EXPECT_EQ(Kinds(KeptSummary()), "I0 ");
}

// The job's own paper beside the insert's: only the paper settings the
// sample describes (it has no paper colour or type of the job; the media type
// of the DEVMODE is no setting to show).
TEST_F(SpecialPageDialogs, TheJobsPaperIsShownByItsDescribedSettings) {
    std::u16string reference;
    OnTab([&](HWND page) {
        SetLive("PaperSize", "A4");
        InDialog(page, kAddInserts, kInsertsTemplate, [&](HWND dialog) {
            reference = qz::ui::Text(qz::ui::FindControl(dialog, kJobPaper));
            qz::ui::PressDialogCancel(dialog);
        });
    });
    EXPECT_EQ(reference, u"Paper Size: A4\r\n");
}

// Cancel of the special-pages dialog takes back what was added in it; OK
// keeps it.
TEST_F(SpecialPageDialogs, TheSpecialPagesDialogKeepsItsChangesOnOkAndDropsThemOnCancel) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        std::vector<std::u16string> inside;
        OnTab([&](HWND list) {
            AddExceptions(list, ok ? u"4-5" : u"7-8");
            inside = Positions(list);
            if (!ok) qz::ui::PressDialogCancel(list);
        });
        // The second run starts with what the first one kept.
        EXPECT_EQ(inside.size(), ok ? 1u : 2u);
    }
    EXPECT_EQ(Kinds(KeptSummary()), "E4-5 ");
    // A second opening shows what was kept.
    std::vector<std::u16string> again;
    OnTab([&](HWND list) { again = Positions(list); });
    EXPECT_EQ(again.size(), 1u);
}

TEST_F(SpecialPageDialogs, TheCustomSizeIsTurnedUprightOnOk) {
    std::vector<std::u16string> captions;
    OnPaperPage([&](HWND page) {
        SetLive("CustomPageWidth", "2970");
        SetLive("CustomPageLength", "2100");
        InDialog(page, kOpenCustomSize, kSizeTemplate, [&](HWND dialog) {
            Asked();
            qz::ui::PressDialogOk(dialog);
            for (const auto& box : Asked()) captions.push_back(box.caption + u": " + box.text);
        });
        EXPECT_EQ(Live("CustomPageWidth"), "2100");
        EXPECT_EQ(Live("CustomPageLength"), "2970");
        EXPECT_EQ(Live("PaperSize"), "SpecifySize");
    });
    // One message, saying what happened to the two values.
    EXPECT_EQ(captions, std::vector<std::u16string>{
                            u"Width and Length Exchanged: The width is greater than the length. "
                            u"The width and length were exchanged."});
}

TEST_F(SpecialPageDialogs, CancelOfTheCustomSizeKeepsThePaper) {
    OnPaperPage([&](HWND page) {
        SetLive("CustomPageWidth", "2970");
        SetLive("CustomPageLength", "2100");
        InDialog(page, kOpenCustomSize, kSizeTemplate,
                 [&](HWND dialog) { qz::ui::PressDialogCancel(dialog); });
        EXPECT_EQ(Live("CustomPageWidth"), "2970");
        EXPECT_EQ(Live("PaperSize"), "A4");
    });
}

// The custom size of special pages and of the back cover: turned upright on
// OK with its message; in "Both" mode the other cover's size follows, with
// covers of their own it stays as it was.
TEST_F(SpecialPageDialogs, TheSpecialPageCustomSizeIsTurnedAndFollowedInBothMode) {
    struct Case {
        const char* dialog;
        const char* covers;
        bool back;               // the dialog edits the back cover's size
        const char* otherAfter;  // the other set's width and length
    };
    const Case cases[] = {
        {"DLG_D040_SPSpecifyPaperSize", "Both", false, "2100x2970"},
        {"DLG_D040_SPSpecifyPaperSize", "BothDifferent", false, "1000x1480"},
        {"DLG_D040_SPSpecifyPaperSize2nd", "Both", true, "2100x2970"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.covers);
        const std::string own = c.back ? "2nd" : "", other = c.back ? "" : "2nd";
        auto size = [&](const std::string& suffix) {
            return Live(("SPCustomPageWidth" + suffix).c_str()) + "x" +
                   Live(("SPCustomPageLength" + suffix).c_str());
        };
        std::string ownAfter, otherAfter;
        size_t messages = 0;
        RunSheet([&](HWND sheet) {
            SetLive("CoverOptions", c.covers);
            SetLive(("SPCustomPageWidth" + own).c_str(), "2970");
            SetLive(("SPCustomPageLength" + own).c_str(), "2100");
            SetLive(("SPCustomPageWidth" + other).c_str(), "1000");
            SetLive(("SPCustomPageLength" + other).c_str(), "1480");
            Qzpf::CSystemUIInfo owner(Qzpf::kUIKindDocument, nullptr, nullptr, nullptr);
            owner.SetPermission(1);
            std::unique_ptr<Qzpf::CDspBase> display =
                Qzpf::CDspCreator::CreateDlgByName(owner, ui_->Data(), 1, c.dialog);
            auto* dialog = dynamic_cast<Qzpf::CDspDlg*>(display.get());
            ASSERT_NE(dialog, nullptr);
            qz::SetDialogScript(kSPSizeTemplate, [&](HWND window) {
                Asked();
                qz::ui::PressDialogOk(window);
                messages = Asked().size();
            });
            Qzpf::CUICmd_OpenDlg(dialog, &ui_->Data()).Execute();
            display.reset();
            ownAfter = size(own);
            otherAfter = size(other);
            qz::ui::PressOk(sheet);
        });
        qz::ClearDialogScripts();
        EXPECT_EQ(messages, 1u);
        EXPECT_EQ(ownAfter, "2100x2970");
        EXPECT_EQ(otherAfter, c.otherAfter);
    }
}

// Several exceptions of different papers: the summary says "No Change"
// for the fields left alone, the duplex list offers "No Change" first, and
// Defaults leaves every field of the edited pages alone.
TEST_F(SpecialPageDialogs, SeveralExceptionsShowAndKeepTheFieldsTheyDoNotShare) {
    std::u16string summary, afterDefaults;
    std::vector<std::u16string> duplex;
    std::string flags;
    OnTab([&](HWND page) {
        AddExceptions(page, u"2, 6");
        bool first = true;
        for (auto& e : List().Elements()) {
            e->SetPaperColor(first ? "Blue" : "Yellow");
            e->SetPaperType(first ? "Coated" : "Plain");
            e->SetPaperSize(first ? "A4" : "Letter");
            e->SetDuplexOption(first ? "OneSided" : "TwoSided");
            e->SetListState(Qzpf::kSPSelected);
            first = false;
        }
        PostMessageW(page, Qzpf::kMsgSettingsChanged, 0, 0);
        Pump();
        InDialog(page, kEdit, kExceptionsTemplate, [&](HWND dialog) {
            summary = qz::ui::Text(qz::ui::FindControl(dialog, kExceptionPaper));
            duplex = qz::ui::Items(qz::ui::FindControl(dialog, kExceptionDuplex));
            // Defaults: the fields stay "No Change".
            qz::ui::Click(qz::ui::FindControl(dialog, kExceptionDefaults));
            qz::PumpMessages();
            afterDefaults = qz::ui::Text(qz::ui::FindControl(dialog, kExceptionPaper));
            flags = Live("SPPaperSizeNoChange") + Live("SPPaperColorNoChange") +
                    Live("SPPaperTypeNoChange") + Live("ExceptionDuplexNoChange");
            qz::ui::PressDialogOk(dialog);
        });
    });
    EXPECT_EQ(summary, u"No Change");
    EXPECT_EQ(afterDefaults, u"No Change");
    ASSERT_FALSE(duplex.empty());
    EXPECT_EQ(duplex.front(), u"No Change");
    EXPECT_EQ(flags, "OnOnOnOn");
    const auto items = KeptSummary();
    ASSERT_EQ(Kinds(items), "E2-2 E6-6 ");
    // Blue 2 and Coated 2 on page 2, Yellow 3 and Plain 1 on page 6.
    EXPECT_EQ(items[0].exception.paperColor, 2);
    EXPECT_EQ(items[1].exception.paperColor, 3);
    EXPECT_EQ(items[0].exception.paperType, 2);
    EXPECT_EQ(items[1].exception.paperType, 1);
    EXPECT_EQ(items[0].exception.paperSize, 9);
    EXPECT_EQ(items[1].exception.paperSize, 1);
    EXPECT_EQ(items[0].exception.duplexOption, 1);
    EXPECT_EQ(items[1].exception.duplexOption, 2);
}

// The picture beside the exceptions' printing: the current option's own
// picture, and while several pages with different printing are edited, the
// "No Change" picture until one printing is chosen for all.
TEST_F(SpecialPageDialogs, TheDuplexPictureShowsNoChangeWhileThePagesDiffer) {
    // The display's own object of the picture control.
    auto picture = [](HWND dialog) -> Qzpf::CSelectOptionBitmap_NoChange* {
        auto* display = reinterpret_cast<Qzpf::CDspBasic*>(GetWindowLongPtrW(dialog, DWLP_USER));
        for (size_t i = 0; display && i < display->ControlCount(); ++i)
            if (auto* p = dynamic_cast<Qzpf::CSelectOptionBitmap_NoChange*>(display->ControlAt(i)))
                return p;
        return nullptr;
    };
    int adding = -1, several = -1, chosen = -1;
    std::string flag;
    OnTab([&](HWND page) {
        InDialog(page, kAddExceptions, kExceptionsTemplate, [&](HWND dialog) {
            ASSERT_NE(picture(dialog), nullptr);
            adding = picture(dialog)->GetBitmapId();
            TypeInto(dialog, kExceptionPages, u"2, 6");
            qz::ui::PressDialogOk(dialog);
        });
        bool first = true;
        for (auto& e : List().Elements()) {
            e->SetDuplexOption(first ? "OneSided" : "TwoSided");
            e->SetListState(Qzpf::kSPSelected);
            first = false;
        }
        PostMessageW(page, Qzpf::kMsgSettingsChanged, 0, 0);
        Pump();
        InDialog(page, kEdit, kExceptionsTemplate, [&](HWND dialog) {
            ASSERT_NE(picture(dialog), nullptr);
            several = picture(dialog)->GetBitmapId();
            PickText(dialog, kExceptionDuplex, u"2-Sided");
            chosen = picture(dialog)->GetBitmapId();
            flag = Live("ExceptionDuplexNoChange");
            qz::ui::PressDialogOk(dialog);
        });
    });
    EXPECT_EQ(adding, 54228);  // "Same as the Job"
    EXPECT_EQ(several, Qzpf::kBitmapNoChange);
    EXPECT_EQ(chosen, 54230);
    EXPECT_EQ(flag, "Off");
    const auto items = KeptSummary();
    ASSERT_EQ(Kinds(items), "E2-2 E6-6 ");
    EXPECT_EQ(items[0].exception.duplexOption, 2);
    EXPECT_EQ(items[1].exception.duplexOption, 2);
}

// A front cover alone (or front and back covers of their own), then "Both":
// the back cover starts with the front cover's paper; from a back cover
// alone it keeps its own. The dialog says it is open while it is.
TEST_F(SpecialPageDialogs, ChangingToBothGivesTheBackCoverTheFrontPaper) {
    struct Case {
        const char16_t* from;
        const char* backAfterBoth;
    };
    for (const Case& c : {Case{kFrontOnly, "Letter"}, Case{u"Front and Back Covers", "Letter"},
                          Case{u"Back Cover", "A4"}}) {
        SCOPED_TRACE(qz::ToUtf8(c.from));
        std::string open, back, backAfter;
        OnTab([&](HWND page) {
            InDialog(page, kAddCovers, kCoversTemplate, [&](HWND dialog) {
                open = Live("IsOpenAddCoversDialog");
                PickText(dialog, kCoverOptions, c.from);
                SetLive("SPPaperSize", "Letter");
                SetLive("SPPaperSize2nd", "A4");
                back = Live("SPPaperSize2nd");
                PickText(dialog, kCoverOptions, kBoth);
                backAfter = Live("SPPaperSize2nd");
                qz::ui::PressDialogOk(dialog);
            });
        });
        EXPECT_EQ(open, "True");
        EXPECT_EQ(back, "A4");
        EXPECT_EQ(backAfter, c.backAfterBoth);
        const auto items = KeptSummary();
        ASSERT_EQ(Kinds(items), "F B ");
        EXPECT_EQ(items[0].cover.paperSize, 1);
        EXPECT_EQ(items[1].cover.paperSize, std::string(c.backAfterBoth) == "Letter" ? 1 : 9);
    }
}

// Covers kept from an earlier session come back into the dialog as they
// were made.
TEST_F(SpecialPageDialogs, KeptCoversOpenWithTheirCoverOption) {
    OnTab([&](HWND list) { AddCovers(list, kBoth); });
    std::string option;
    OnTab([&](HWND list) {
        InDialog(list, kAddCovers, kCoversTemplate, [&](HWND dialog) {
            option = Live("CoverOptions");
            qz::ui::PressDialogCancel(dialog);
        });
    });
    EXPECT_EQ(option, "Both");
}

TEST(SpecialPageText, ChecksAsTheBoxAnswers) {
    struct Case {
        std::u16string text;
        int code;
    };
    const Case cases[] = {
        {u"", Qzpf::kPagesOk},
        {u"1, 3-5, 9-", Qzpf::kPagesOk},
        {u"-3, 7-", Qzpf::kPagesOk},
        {u"5-3", Qzpf::kPagesRangeReversed},
        {u"-3 7-", Qzpf::kPagesTwoOpenEnds},
        {u"-", Qzpf::kPagesNoDigit},
        {u"3, -", Qzpf::kPagesTwoOpenEnds},
        {u" , ,", Qzpf::kPagesNoDigit},
        {u"0", Qzpf::kPagesOutOfRange},
        {u"10000", Qzpf::kPagesOutOfRange},
        {u"99999999999999999999", Qzpf::kPagesOutOfRange},
        {u"3;4", Qzpf::kPagesBadCharacters},
        {u"\uFF13", Qzpf::kPagesBadCharacters},
        {std::u16string(u"1\u00002", 3), Qzpf::kPagesBadCharacters},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qzpf::CheckPagesText(c.text, nullptr, 1, 9999), c.code) << qz::ToUtf8(c.text);
}

}  // namespace
}  // namespace qztest
