// The custom paper form dialog as a user meets it from the sample's Paper
// tab: the forms it lists, Save and Delete against a forms database that
// refuses by the printer handle's rights and by its own access (what reaches
// the spooler and the user's own store, and the messages shown), the name
// and size checks, the preview's size and outline, and OK choosing the form.
#include "config/forms/custom_form_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/ui/controls/testing/sheet_session.h"
#include "framework/features/paper_forms.h"
#include "framework/features/paper_forms_seams.h"
#include "platform/base/text.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/imagelist.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr int kTemplate = 5020;
constexpr int kOpen = 5009;
constexpr int kList = 20484;
constexpr int kName = 20491;
constexpr int kWidth = 20464;
constexpr int kLength = 20466;
constexpr int kMillimetres = 5039;
constexpr int kRange = 5034;
constexpr int kPreview = 5036;
constexpr int kAdd = 5030;
constexpr int kShare = 5031;
constexpr int kSave = 5032;
constexpr int kDelete = 5033;

struct SpoolerFormView {
    std::u16string name;
    SIZEL size;
    RECTL area;
};

// The sample's printer with the user's forms among its paper sizes.
constexpr char kUserSizesSite[] = R"(
*Feature: pfsst_DisplayUserSize
{
    *InputType: PickOne
    *DefaultOption: On
    *OEMDataType: TEMPORARY
    *Option: Off
    {
    }
    *Option: On
    {
    }
}
)";

class CustomFormDialog : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return kUserSizesSite; }
    void SetUp() override {
        SheetSessionTest::SetUp();
        Qzpf::seams::ResetFormsStore();
        Asked();
    }
    void TearDown() override {
        Asked();
        qz::SetFormsAccess(qz::FormsAccess::Full);
        Qzpf::seams::ResetFormsStore();
        SheetSessionTest::TearDown();
    }

    // Opens the dialog from the Paper tab and runs `script` in it; the
    // dialog is cancelled unless the script closed it, and the sheet is kept
    // with OK.
    void Run(
        const std::function<void(HWND)>& script, const std::function<void()>& before = [] {}) {
        bool ran = false;
        const bool kept = RunSheet([&](HWND sheet) {
            HWND page = OpenPage(sheet, u"Paper");
            ASSERT_NE(page, nullptr);
            before();
            qz::SetDialogScript(kTemplate, [&](HWND dialog) {
                ran = true;
                script(dialog);
                if (IsWindow(dialog)) qz::ui::PressDialogCancel(dialog);
            });
            ASSERT_TRUE(qz::ui::Click(Control(page, kOpen)));
            Pump();
            qz::ui::PressOk(sheet);
        });
        EXPECT_TRUE(ran);
        EXPECT_TRUE(kept);
    }

    static HWND Item(HWND dialog, int id) { return qz::ui::FindControl(dialog, id); }
    static void Press(HWND dialog, int id) {
        ASSERT_TRUE(qz::ui::Click(Item(dialog, id))) << id;
        qz::PumpMessages();
    }
    // Types into a box and leaves it, as a user moving on with the mouse.
    static void Enter(HWND dialog, int id, std::u16string_view text) {
        HWND box = Item(dialog, id);
        ASSERT_TRUE(qz::ui::SetFocusTo(box));
        SendMessageW(box, EM_SETSEL, 0, -1);
        ASSERT_TRUE(qz::ui::Type(box, text));
        qz::PumpMessages();
        // A refused text keeps the focus in its box.
        qz::ui::SetFocusTo(Item(dialog, kAdd));
        qz::PumpMessages();
    }
    // A new form of `name` and size (millimetres), shared or the user's own.
    static void Define(HWND dialog, std::u16string_view name, std::u16string_view width,
                       std::u16string_view length) {
        Press(dialog, kMillimetres);
        Enter(dialog, kName, name);
        Enter(dialog, kWidth, width);
        Enter(dialog, kLength, length);
    }
    static void SetShare(HWND dialog, bool on) {
        if ((qz::ui::CheckState(Item(dialog, kShare)) == BST_CHECKED) != on) Press(dialog, kShare);
    }
    static int RowOf(HWND dialog, std::u16string_view name) {
        const auto rows = qz::ui::ListViewRows(Item(dialog, kList));
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].size() > 1 && rows[i][1] == name) return static_cast<int>(i);
        return -1;
    }
    static int RowImage(HWND dialog, int row) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        SendMessageW(Item(dialog, kList), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    }

    // The forms users added to the spooler's database.
    std::vector<SpoolerFormView> SpoolerForms() {
        DWORD needed = 0, count = 0;
        EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        std::vector<SpoolerFormView> forms;
        if (!EnumFormsW(printer_, 1, buffer.data(), needed, &needed, &count)) return forms;
        for (DWORD i = 0; i < count; ++i) {
            FORM_INFO_1W f;
            std::memcpy(&f, buffer.data() + i * sizeof f, sizeof f);
            if (f.Flags != FORM_BUILTIN) forms.push_back({f.pName, f.Size, f.ImageableArea});
        }
        return forms;
    }
    void RemoveSpoolerForms() {
        for (const SpoolerFormView& f : SpoolerForms()) {
            std::u16string name = f.name;
            DeleteFormW(printer_, name.data());
        }
    }
    bool SpoolerHas(std::u16string_view name, LONG cx = 0, LONG cy = 0) {
        for (const SpoolerFormView& f : SpoolerForms())
            if (f.name == name) return cx == 0 || (f.size.cx == cx && f.size.cy == cy);
        return false;
    }
    // The user's own forms, as a new store reads them from the registry.
    std::vector<Qzpf::FormEntry> OwnForms() {
        Qzpf::seams::ResetFormsStore();
        std::vector<Qzpf::FormEntry> forms;
        if (ui_)
            Qzpf::CForm::GetInstance(ui_->Data().GetDeviceModelMgr())->EnumForms(forms, 1, false);
        return forms;
    }
    void AddSpoolerForm(std::u16string name, LONG cx, LONG cy) {
        FORM_INFO_1W f{FORM_USER, name.data(), {cx, cy}, {0, 0, cx, cy}};
        ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&f)));
    }
    // The captions of the boxes shown since the last call.
    static std::vector<std::u16string> Captions() {
        std::vector<std::u16string> captions;
        for (const qz::MessageBoxRecord& r : Asked()) captions.push_back(r.caption);
        return captions;
    }
};

TEST_F(CustomFormDialog, SaveAddsSharedAndOwnFormsAndDeleteRemovesThem) {
    std::vector<std::u16string> seen;
    Run([&](HWND dialog) {
        // A new form to begin with: Save waits for a change.
        EXPECT_EQ(qz::ui::Text(Item(dialog, kName)), u"New Form");
        EXPECT_FALSE(qz::ui::IsEnabled(Item(dialog, kSave)));
        Define(dialog, u"Receipt", u"100", u"150");
        EXPECT_TRUE(qz::ui::IsEnabled(Item(dialog, kSave)));
        Press(dialog, kSave);
        const std::string shared = Live("CustomFormListView");
        EXPECT_EQ(shared.rfind("QZC_", 0), 0u) << shared;
        EXPECT_EQ(Live("SaveCustomForm"), "Disable");
        const int receipt = RowOf(dialog, u"Receipt");
        if (receipt < 0) ADD_FAILURE() << qz::ui::Describe(dialog);
        ASSERT_GE(receipt, 0);
        EXPECT_EQ(RowImage(dialog, receipt), 0);

        Define(dialog, u"Mine", u"120", u"180");
        SetShare(dialog, false);
        Press(dialog, kSave);
        EXPECT_EQ(Live("CustomFormListView").rfind("QZL_", 0), 0u);
        const int mine = RowOf(dialog, u"Mine");
        ASSERT_GE(mine, 0);
        EXPECT_EQ(RowImage(dialog, mine), 1);  // no icon for the user's own

        // Delete asks first: No keeps the form, Yes removes it.
        ASSERT_TRUE(qz::ui::ClickListViewItem(Item(dialog, kList), RowOf(dialog, u"Receipt")));
        qz::PumpMessages();
        EXPECT_EQ(qz::ui::Text(Item(dialog, kName)), u"Receipt");
        EXPECT_EQ(Live("ShareCustomForm"), "On");
        qz::PushMessageBoxAnswer({IDNO, false});
        Press(dialog, kDelete);
        EXPECT_GE(RowOf(dialog, u"Receipt"), 0);
        qz::PushMessageBoxAnswer({IDYES, false});
        Press(dialog, kDelete);
        EXPECT_EQ(RowOf(dialog, u"Receipt"), -1);
        EXPECT_EQ(Live("CustomFormListView"), "None");
        seen = Captions();
    });
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"Delete Form", u"Delete Form"}));
    EXPECT_FALSE(SpoolerHas(u"Receipt"));
    const std::vector<Qzpf::FormEntry> own = OwnForms();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].formName, u"Mine");
    EXPECT_EQ(own[0].width, 120000u);
    EXPECT_EQ(own[0].length, 180000u);
}

// Save and Delete against the forms database by the printer handle's rights
// and the database's own access: what the dialog offers for the shared form
// "Kept", what the user is told, and what the spooler's database and the
// user's own store hold afterwards.
TEST_F(CustomFormDialog, SaveAndDeleteFollowTheAccessOfTheStore) {
    using Access = qz::FormsAccess;
    struct Case {
        const char* what;
        bool administer;  // the handle of the sheet may administer the printer
        Access database;
        // "new" (a form "Card"), "same name" (a new "Kept"), "change" or "delete" ("Kept")
        const char* action;
        const char* offered;      // s share box, d Delete, z size boxes for "Kept"
        std::u16string captions;  // of the messages shown, "|" between them
        LONG kept;                // the width of "Kept" afterwards (micrometres), 0 gone
        const char* card;         // where "Card" went: "spooler", "own" or ""
    };
    const Case cases[] = {
        {"full: new form", true, Access::Full, "new", "sdz", u"", 100000, "spooler"},
        {"full: change asks first", true, Access::Full, "change", "sdz", u"Change Form", 110000,
         ""},
        {"full: the same name asks first", true, Access::Full, "same name", "sdz", u"Change Form",
         90000, ""},
        {"full: delete", true, Access::Full, "delete", "sdz", u"Delete Form", 0, ""},
        // The margins of the other sizes (50 mm each side) leave no room on 100 mm.
        {"full: a change into the margins is refused", true, Access::Full, "margins", "sdz",
         u"Change Form|Information Not Available", 100000, ""},
        {"add only: new form", true, Access::AddOnly, "new", "sd", u"", 100000, "spooler"},
        {"add only: the same name is refused", true, Access::AddOnly, "same name", "sd", u"Error",
         100000, ""},
        {"add only: the failed delete is reported", true, Access::AddOnly, "delete", "sd",
         u"Delete Form|Forms", 100000, ""},
        {"use only: new forms are the user's own", false, Access::Full, "new", "", u"", 100000,
         "own"},
        {"read-only database: the user's own", true, Access::ReadOnly, "new", "", u"", 100000,
         "own"},
    };
    // The handle of a use-only sheet stays open until its forms are read.
    HANDLE useOnly = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qz::SetFormsAccess(Access::Full));
        RemoveSpoolerForms();
        AddSpoolerForm(u"Kept", 100000, 150000);
        Qzpf::seams::ResetFormsStore();
        for (const Qzpf::FormEntry& own : OwnForms())
            Qzpf::CForm::GetInstance(ui_->Data().GetDeviceModelMgr())->DeleteForm(own);
        ASSERT_TRUE(qz::SetFormsAccess(c.database));
        Qzpf::seams::ResetFormsStore();
        if (useOnly) ClosePrinter(useOnly);
        useOnly = c.administer ? nullptr : OpenPrinter(PRINTER_ACCESS_USE);
        HANDLE administer = printer_;
        if (useOnly) printer_ = useOnly;
        std::string offered;
        Run([&](HWND dialog) {
            if (qz::ui::IsVisible(Item(dialog, kShare)) && qz::ui::IsEnabled(Item(dialog, kShare)))
                offered += "s";
            const int kept = RowOf(dialog, u"Kept");
            ASSERT_GE(kept, 0);
            ASSERT_TRUE(qz::ui::ClickListViewItem(Item(dialog, kList), kept));
            qz::PumpMessages();
            if (qz::ui::IsEnabled(Item(dialog, kDelete))) offered += "d";
            if (qz::ui::IsEnabled(Item(dialog, kWidth))) offered += "z";
            const std::string action = c.action;
            qz::PushMessageBoxAnswer({IDYES, false});
            if (action == "new" || action == "same name") {
                Press(dialog, kAdd);
                Define(dialog, action == "new" ? u"Card" : u"Kept", u"90", u"150");
                Press(dialog, kSave);
            } else if (action == "change" || action == "margins") {
                if (action == "margins") {
                    SetLive("Margins_Left", "500");
                    SetLive("Margins_Right", "500");
                }
                Press(dialog, kMillimetres);
                if (action == "change")
                    Enter(dialog, kWidth, u"110");
                else
                    Enter(dialog, kLength, u"160");
                Press(dialog, kSave);
                if (action == "margins") {
                    EXPECT_EQ(qz::ui::Focus(), Item(dialog, kWidth));
                }
            } else {
                Press(dialog, kDelete);
            }
            qz::ClearMessageBoxAnswers();
        });
        printer_ = administer;
        EXPECT_EQ(offered, c.offered);
        std::u16string captions;
        for (const std::u16string& caption : Captions())
            captions += (captions.empty() ? u"" : u"|") + caption;
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(SpoolerHas(u"Kept"), c.kept != 0);
        if (c.kept != 0) EXPECT_TRUE(SpoolerHas(u"Kept", c.kept, 150000));
        EXPECT_EQ(SpoolerHas(u"Card"), std::string(c.card) == "spooler");
        bool own = false;
        for (const Qzpf::FormEntry& f : OwnForms()) own = own || f.formName == u"Card";
        EXPECT_EQ(own, std::string(c.card) == "own");
        // A shared form's imageable area is the whole sheet.
        for (const SpoolerFormView& f : SpoolerForms()) {
            if (f.name != u"Card") continue;
            EXPECT_EQ(f.size.cx, 90000);
            EXPECT_EQ(f.area.left, 0);
            EXPECT_EQ(f.area.top, 0);
            EXPECT_EQ(f.area.right, 90000);
            EXPECT_EQ(f.area.bottom, 150000);
        }
    }
    if (useOnly) ClosePrinter(useOnly);
}

// The name and size checks: a refused name brings its message and the last
// valid one back; a width beyond the largest brings its message and the
// largest; a length below the width is swapped on Save.
TEST_F(CustomFormDialog, NameAndSizeChecks) {
    struct Case {
        const char* what;
        std::u16string name, width, length;
        const char16_t* caption;  // the one message shown, or null
        std::u16string nameAfter;
        std::string sizeAfter;  // width x length kept (0.1 mm)
        bool stored;
    };
    const Case cases[] = {
        {"a blank inside", u"My form", u"100", u"150", nullptr, u"My form", "1000x1500", true},
        {"a blank first", u" Form", u"100", u"150", u"Text Too Long", u"New Form", "1000x1500",
         true},
        {"a backslash first", u"\\Form", u"100", u"150", u"Text Too Long", u"New Form", "1000x1500",
         true},
        {"length below width", u"Wide", u"297", u"210", u"Width and Length Exchanged", u"Wide",
         "2100x2970", false},
        // The largest width is 330 mm: the box shows it and the next step takes it.
        {"beyond the largest width", u"Wide", u"500", u"480", u"Settings Changed", u"Wide",
         "3300x4800", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveSpoolerForms();
        std::u16string name;
        std::string size;
        std::vector<std::u16string> captions;
        Run([&](HWND dialog) {
            Define(dialog, c.name, c.width, c.length);
            captions = Captions();
            Press(dialog, kSave);
            for (const std::u16string& caption : Captions()) captions.push_back(caption);
            name = qz::ui::Text(Item(dialog, kName));
            size = Live("CustomFormWidth") + "x" + Live("CustomFormLength");
        });
        EXPECT_EQ(captions, c.caption ? std::vector<std::u16string>{c.caption}
                                      : std::vector<std::u16string>{});
        EXPECT_EQ(name, c.nameAfter);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(SpoolerHas(c.nameAfter), c.stored);
    }
}

TEST_F(CustomFormDialog, RangeTextPreviewAndOkChoosingTheForm) {
    AddSpoolerForm(u"Postcard", 100000, 148000);
    std::u16string rangeInches, rangeMillimetres;
    RECT preview{};
    Run([&](HWND dialog) {
        rangeInches = qz::ui::Text(Item(dialog, kRange));
        Press(dialog, kMillimetres);
        rangeMillimetres = qz::ui::Text(Item(dialog, kRange));
        GetClientRect(Item(dialog, kPreview), &preview);
        ASSERT_TRUE(qz::ui::ClickListViewItem(Item(dialog, kList), RowOf(dialog, u"Postcard")));
        qz::PumpMessages();
        qz::ui::PressDialogOk(dialog);
        EXPECT_EQ(Live("PaperSize").rfind("QZC_", 0), 0u);
    });
    EXPECT_EQ(rangeInches, u"Width: 3.54 to 12.99 in, Length: 5.00 to 19.00 in");
    EXPECT_EQ(rangeMillimetres, u"Width: 90.0 to 330.0 mm, Length: 127.0 to 482.6 mm");
    // The preview keeps the ratio of the largest width and length (330 x 482 mm).
    const LONG width = preview.right - preview.left, height = preview.bottom - preview.top;
    EXPECT_GT(height, width);
    EXPECT_NEAR(static_cast<double>(width) / height, 330.0 / 482.0, 0.02);
    EXPECT_EQ(Kept("PaperSize").rfind("QZC_", 0), 0u);
}

// Opened on a custom size, the dialog starts from it; OK with no stored form
// asks, and on OK prints on the size entered.
TEST_F(CustomFormDialog, OkWithoutAStoredFormPrintsOnTheSizeEntered) {
    std::string opened;
    std::vector<std::u16string> captions;
    Run(
        [&](HWND dialog) {
            opened = Live("CustomFormWidth") + "x" + Live("CustomFormLength");
            Press(dialog, kMillimetres);
            Enter(dialog, kWidth, u"160");
            qz::ui::PressDialogOk(dialog);
            captions = Captions();
            EXPECT_EQ(Live("PaperSize"), "SpecifySize");
            EXPECT_EQ(Live("CustomPageWidth"), "1600");
            EXPECT_EQ(Live("CustomPageLength"), "2000");
        },
        [&] {
            SetLive("PaperSize", "SpecifySize");
            SetLive("CustomPageWidth", "1500");
            SetLive("CustomPageLength", "2000");
        });
    EXPECT_EQ(opened, "1500x2000");
    EXPECT_EQ(captions, std::vector<std::u16string>{u"Custom Size"});
    EXPECT_EQ(Kept("PaperSize"), "SpecifySize");
    EXPECT_EQ(Kept("CustomPageWidth"), "1600");
}

// A stored form that "PaperSize" does not offer (90 x 140 mm: inside the
// dialog's ranges, below the printer's smallest custom length of 148 mm) is
// not chosen in silence: OK says which range it breaks and the dialog stays
// open; the same for such a size typed as an unsaved size. Nothing changes.
TEST_F(CustomFormDialog, OkOnASizeThePrinterCannotTakeSaysSoAndStaysOpen) {
    AddSpoolerForm(u"Narrow", 90000, 140000);
    std::vector<std::u16string> stored, typed;
    bool storedOpen = false, typedOpen = false;
    Run([&](HWND dialog) {
        ASSERT_TRUE(qz::ui::ClickListViewItem(Item(dialog, kList), RowOf(dialog, u"Narrow")));
        qz::PumpMessages();
        const std::string keyword = Live("CustomFormListView");
        ASSERT_EQ(keyword.rfind("QZC_", 0), 0u);
        std::vector<std::string> sizes;
        ASSERT_EQ(ui_->Data().GetOptionNames("PaperSize", sizes, 0), S_OK);
        ASSERT_EQ(std::find(sizes.begin(), sizes.end(), keyword), sizes.end());
        Asked();
        qz::ui::PressDialogOk(dialog);
        stored = Captions();
        storedOpen = IsWindow(dialog) != FALSE;
        // The same size typed as a new form.
        Press(dialog, kAdd);
        Define(dialog, u"Typed", u"90", u"140");
        Asked();
        qz::ui::PressDialogOk(dialog);
        typed = Captions();
        typedOpen = IsWindow(dialog) != FALSE;
        EXPECT_EQ(Live("PaperSize"), "A4");
    });
    EXPECT_EQ(stored, std::vector<std::u16string>{u"Value Out of Range"});
    EXPECT_TRUE(storedOpen);
    EXPECT_EQ(typed, std::vector<std::u16string>{u"Value Out of Range"});
    EXPECT_TRUE(typedOpen);
    EXPECT_EQ(Kept("PaperSize"), "A4");
}

}  // namespace
}  // namespace qztest
