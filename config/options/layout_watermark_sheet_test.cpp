// The layout and watermark tab as a user meets it: the sample printer's
// document properties through the PostScript core's property-sheet host with
// the tab and its watermark menu. A watermark made with New (the edit dialog
// played by the test's opener, which stores it as the dialog's OK does) is
// listed in the menu and shown in the summary; after OK the job printed with
// the kept document carries it: its drawing code is sent for every page, and
// Ghostscript draws its colour on the page. Choosing no watermark in the
// menu takes it off the next job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/options/layout_watermark_tab.h"
#include "config/ui/controls/testing/sheet_session.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/jobheader/render_escape_codes.h"
#include "framework/model/data_mgr.h"
#include "platform/com/oem_ui_host.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/print_front.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"
#include "testing/escape_sink.h"
#include "testing/ps_injection.h"

namespace qztest {
namespace {

constexpr char kLayoutWatermarkSite[] = R"(
#DEFINE WMT RESDLL.WmTabTest
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "qzsample_res.dll,qzwmtab_res.dll"
    }
    *Option: WmTabTest
    {
        *Name: "qzwmtab_res.dll"
    }
}
*Feature: WmTabSelectWatermark
{
    *rcNameID: WMT.4903
    *OEMDataType: TEMPORARY
    *Action: OpenMenu
    {
        *Target: MN_SelectWatermark
    }
}
*Feature: WmTabSummary
{
    *rcNameID: WMT.4903
    *OEMDataType: NODATA
}
*Menu: MN_SelectWatermark
{
    *MenuItem: MI_Watermark
    {
        *Feature: Watermark
    }
    *MenuSeparator: SEP_WmTab
    *MenuItem: MI_NewWatermark
    {
        *Feature: NewWatermark
    }
    *MenuItem: MI_EditWatermark
    {
        *Feature: EditWatermark
    }
    *MenuItem: MI_DeleteWatermark
    {
        *Feature: DeleteWatermark
    }
}
*Tab: TAB_T006_LayoutWatermark
{
    *Resource: WMT.4900
    *rcNameID: WMT.4901
    *EditBox: EDT_T006_Watermark
    {
        *Resource: WMT.4910
        *Feature: WmTabSummary
    }
    *PushButton: BTN_T006_Watermark
    {
        *Resource: WMT.4911
        *Feature: WmTabSelectWatermark
    }
}
*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T001_Basic
    *Tab: TAB_T006_LayoutWatermark
    {
        *Menu: MN_SelectWatermark
    }
}
)";

constexpr char kLayoutWatermarkResources[] = R"(// The layout and watermark page of the test.
LANGUAGE 9, 1
STRINGTABLE
BEGIN
    4901, "Layout & Watermark"
    4903, "Watermark"
    4063, "Watermark Stored"
    4064, "The watermark was stored as a new one."
END
4900 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
CAPTION "Layout & Watermark"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    EDITTEXT        4910, 7, 7, 150, 14, ES_READONLY | NOT WS_TABSTOP
    PUSHBUTTON      "...", 4911, 160, 7, 20, 14, WS_TABSTOP
END
)";

class LayoutWatermarkSheetTest : public SheetSessionTest {
  protected:
    std::string ExtraSite() const override { return kLayoutWatermarkSite; }
    std::vector<std::pair<std::string, std::string>> ExtraFiles() const override {
        return {{"qzwmtab_res.rc", kLayoutWatermarkResources}};
    }
    Core SheetCore() const override { return Core::PostScript; }
    void SetUp() override {
        SheetSessionTest::SetUp();
        Qzpf::ReleaseWaterMarkLists();
        Asked();
    }
    void TearDown() override {
        Qzpf::SetWatermarkEditorOpener(nullptr);
        Qzpf::ReleaseWaterMarkLists();
        sinks_.reset();
        SheetSessionTest::TearDown();
    }

    // Opens the watermark menu with the summary's button and picks the
    // item whose text starts with `text` (nothing when none does); the
    // items shown, "*" before the checked one.
    std::vector<std::u16string> PickInMenu(HWND page, std::u16string text) {
        std::vector<std::u16string> shown;
        qz::SetMenuScript([&](HMENU menu, HWND, POINT) -> UINT {
            UINT chosen = 0;
            for (const qz::MenuItemRecord& item : qz::DescribeMenu(menu)) {
                if (item.type & MFT_SEPARATOR) continue;
                // (The first item is padded with blanks to the box's width.)
                std::u16string label = item.text;
                label.erase(label.find_last_not_of(u' ') + 1);
                shown.push_back(((item.state & MFS_CHECKED) ? u"*" : u"") + label);
                if (!chosen && !text.empty() && item.text.rfind(text, 0) == 0) chosen = item.id;
            }
            return chosen;
        });
        EXPECT_TRUE(qz::ui::Click(Control(page, menuButton_)));
        Pump();
        qz::SetMenuScript({});
        return shown;
    }

    // Prints one page with the kept document on the PostScript core; the
    // texts sent for the watermark.
    std::vector<PsInjection> PrintKeptDocument() {
        if (!sinks_) {
            qz::OemUIPlugIn host(Layout(Core::PostScript));
            EXPECT_EQ(host.Load(u"qzconfig.dll"), S_OK);
            EXPECT_EQ(host.Publish(Helper(Core::PostScript), nullptr), S_OK);
            EXPECT_EQ(
                host.Object()->PrinterEvent(printerName_.data(), PRINTER_EVENT_INITIALIZE, 0, 0),
                S_OK);
            script_ = std::make_shared<EscapeScript>();
            sinks_.emplace(script_);
            qz::SetPrinterCore(printerName_, qz::PrinterCore::PostScript);
        }
        script_->calls.clear();
        HDC dc = CreateDCW(u"WINSPOOL", printerName_.c_str(), nullptr,
                           reinterpret_cast<const DEVMODEW*>(document_.data()));
        EXPECT_NE(dc, nullptr);
        if (!dc) return {};
        DOCINFOW info{sizeof(DOCINFOW), u"Minutes", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &info), 0);
        EXPECT_GT(StartPage(dc), 0);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        EXPECT_TRUE(DeleteDC(dc));
        std::vector<PsInjection> texts;
        std::string error;
        EXPECT_TRUE(ReassembleQzdo(script_->Inputs(Qzpf::kEscapeQZDo), texts, &error)) << error;
        return texts;
    }

    // The inked pixels of the job's first page (drawn by Ghostscript at 24
    // dots per inch, 198 x 281) below its own heading line "Page 1", which
    // ends 41 rows down: what the watermark put there.
    size_t InkBelowHeading(const std::vector<PsInjection>& texts) {
        const std::filesystem::path folder = root() / "gs";
        std::filesystem::create_directories(folder);
        const std::filesystem::path job = folder / "job.ps";
        const std::filesystem::path picture = folder / "job.ppm";
        std::ofstream(job, std::ios::binary) << AssemblePsJob(texts);
        const std::string command =
            "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r24 "
            "-dFirstPage=1 -dLastPage=1 -sOutputFile='" +
            picture.string() + "' '" + job.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(picture, std::ios::binary);
        // "P6", then width, height and the maximum, with comment lines between.
        std::vector<std::string> header;
        while (header.size() < 4 && in) {
            std::string token;
            in >> token;
            if (!token.empty() && token[0] == '#')
                std::getline(in, token);
            else
                header.push_back(token);
        }
        in.get();
        EXPECT_EQ(header.size(), 4u);
        if (header.size() < 4) return 0;
        const std::string magic = header[0];
        const size_t width = std::stoul(header[1]), height = std::stoul(header[2]);
        EXPECT_EQ(magic, "P6");
        std::vector<unsigned char> rgb(width * height * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        size_t inked = 0;
        for (size_t i = 50 * width * 3; i + 2 < rgb.size(); i += 3)
            inked += rgb[i] < 250 || rgb[i + 1] < 250 || rgb[i + 2] < 250;
        return inked;
    }

    std::shared_ptr<EscapeScript> script_;
    std::optional<ScopedEscapeSinks> sinks_;
    int menuButton_ = 4911;
};

TEST_F(LayoutWatermarkSheetTest, AWatermarkMadeOnTheTabIsListedAndPrinted) {
    // The edit dialog: a red text watermark named "Ours", stored on OK.
    int edited = 0;
    Qzpf::SetWatermarkEditorOpener([&](Qzpf::IDataMgr* data, HWND) {
        ++edited;
        EXPECT_EQ(Live("IsNewWatermark"), "True");
        data->SetOptionW("wmName", u"Ours");
        data->SetOptionW("wmText", u"OURS");
        data->SetOption("wmType", "Text");
        data->SetOptionInt("wmColor", 0x0000FF);
        Qzpf::CWaterMarkList* list = Qzpf::FindWaterMarkList(data);
        return list && SUCCEEDED(list->SaveAs(data, u"Ours"));
    });
    ASSERT_TRUE(RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Layout & Watermark");
        ASSERT_NE(page, nullptr);
        Pump();
        const std::u16string none = qz::ui::Text(Control(page, 4910));
        EXPECT_FALSE(none.empty());
        const std::vector<std::u16string> before = PickInMenu(page, u"New");
        ASSERT_GE(before.size(), 5u);
        EXPECT_EQ(before[0], u"*" + none);
        EXPECT_EQ(edited, 1);
        // Listed after the predefined ones, checked, and shown in the summary.
        const std::vector<std::u16string> after = PickInMenu(page, u"");
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_NE(std::find(after.begin(), after.end(), u"*Ours"), after.end());
        EXPECT_EQ(qz::ui::Text(Control(page, 4910)), u"Ours");
        EXPECT_EQ(Live("wmName"), "Ours");
        qz::ui::PressOk(sheet);
    }));
    EXPECT_TRUE(Asked().empty());

    const std::vector<PsInjection> marked = PrintKeptDocument();
    std::string all;
    for (const PsInjection& text : marked) all += text.text;
    EXPECT_NE(all.find("/DrawWatermark {"), std::string::npos) << all;
    EXPECT_NE(all.find("\r\nDrawWatermark\r\n"), std::string::npos) << all;
    if (HaveGhostscript()) EXPECT_GT(InkBelowHeading(marked), 20u);

    // Chosen again, the watermark loads from the store; no watermark takes it off.
    ASSERT_TRUE(RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Layout & Watermark");
        ASSERT_NE(page, nullptr);
        Pump();
        EXPECT_EQ(qz::ui::Text(Control(page, 4910)), u"Ours");
        const std::vector<std::u16string> items = PickInMenu(page, u"");
        ASSERT_FALSE(items.empty());
        EXPECT_NE(std::find(items.begin(), items.end(), u"*Ours"), items.end());
        const std::u16string noWatermark = items[0].substr(items[0].front() == u'*' ? 1 : 0);
        PickInMenu(page, noWatermark);
        EXPECT_EQ(Live("wmName"), "");
        EXPECT_NE(qz::ui::Text(Control(page, 4910)), u"Ours");
        qz::ui::PressOk(sheet);
    }));
    const std::vector<PsInjection> plain = PrintKeptDocument();
    std::string none;
    for (const PsInjection& text : plain) none += text.text;
    EXPECT_EQ(none.find("DrawWatermark"), std::string::npos) << none;
}

// Entering the tab with a watermark name no list holds (as the edit dialog
// leaves a new one) stores it as a user watermark and says so.
TEST_F(LayoutWatermarkSheetTest, EnteringTheTabStoresANewlyNamedWatermark) {
    ASSERT_TRUE(RunSheet([&](HWND sheet) {
        ASSERT_EQ(ui_->Data().SetOptionW("wmName", u"Brand New"), S_OK);
        ASSERT_EQ(ui_->Data().SetOptionW("wmText", u"NEW"), S_OK);
        HWND page = OpenPage(sheet, u"Layout & Watermark");
        ASSERT_NE(page, nullptr);
        Pump();
        const std::vector<qz::MessageBoxRecord> asked = Asked();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, u"Watermark Stored");
        EXPECT_EQ(qz::ui::Text(Control(page, 4910)), u"Brand New");
        const std::vector<std::u16string> items = PickInMenu(page, u"");
        EXPECT_NE(std::find(items.begin(), items.end(), u"*Brand New"), items.end());
        qz::ui::PressOk(sheet);
    }));
    Qzpf::CWaterMarkList* list = Qzpf::FindWaterMarkList(&ui_->Data());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsUserDefined(u"Brand New"));
}

// The sample printer itself: its "Layout/Watermark" page, whose New opens the
// watermark edit dialog. The dialog names the watermark and gives its text,
// the preview shows the current paper, OK stores it; the tab lists and shows
// it, and the job printed with the kept document draws it.
class SampleWatermarkSheetTest : public LayoutWatermarkSheetTest {
  protected:
    std::string ExtraSite() const override { return {}; }
    std::vector<std::pair<std::string, std::string>> ExtraFiles() const override { return {}; }
    void SetUp() override {
        LayoutWatermarkSheetTest::SetUp();
        menuButton_ = 4916;
    }
};

TEST_F(SampleWatermarkSheetTest, TheEditDialogMakesAWatermarkThatIsListedShownAndPrinted) {
    constexpr int kEditDialog = 4800, kNameBox = 41002, kTextBox = 4861, kPreview = 4885;
    bool edited = false;
    qz::SetDialogScript(kEditDialog, [&](HWND dialog) {
        edited = true;
        EXPECT_EQ(Live("IsNewWatermark"), "True");
        // The preview shows the job's paper.
        EXPECT_EQ(Live("wmPreviewPaperSize"), Live("PaperSize"));
        EXPECT_TRUE(qz::ui::IsVisible(GetDlgItem(dialog, kPreview)));
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"Ours");
        qz::ui::Type(GetDlgItem(dialog, kTextBox), u"OURS");
        qz::PumpMessages();
        qz::ui::PressDialogOk(dialog);
    });
    ASSERT_TRUE(RunSheet([&](HWND sheet) {
        HWND page = OpenPage(sheet, u"Layout/Watermark");
        ASSERT_NE(page, nullptr);
        Pump();
        PickInMenu(page, u"New");
        EXPECT_TRUE(edited);
        EXPECT_EQ(qz::ui::Text(Control(page, 4915)), u"Ours");
        const std::vector<std::u16string> items = PickInMenu(page, u"");
        EXPECT_NE(std::find(items.begin(), items.end(), u"*Ours"), items.end());
        EXPECT_EQ(Live("wmText"), "OURS");
        qz::ui::PressOk(sheet);
    }));
    Qzpf::CWaterMarkList* list = Qzpf::FindWaterMarkList(&ui_->Data());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsUserDefined(u"Ours"));

    const std::vector<PsInjection> marked = PrintKeptDocument();
    std::string all;
    for (const PsInjection& text : marked) all += text.text;
    EXPECT_NE(all.find("\r\nDrawWatermark\r\n"), std::string::npos) << all;
    if (HaveGhostscript()) EXPECT_GT(InkBelowHeading(marked), 20u);
}

}  // namespace
}  // namespace qztest
