// The about dialog's texts and pictures: the model name cut at its page-description
// word, ampersands shown as themselves, the version line's format used only
// when its placeholders are the values given, the plug-in's version and
// legal notice from a module's version information, and each static text
// composed from its sources.
#include "config/options/about_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/options/launcher_controls.h"
#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"
#include "platform/modules/resource.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "testing/bmp_file.h"

namespace qztest {
namespace {

// The pairs with mismatched words show that only the word for the given pdl cuts: a " PCL" name
// under "PS" stays whole, as does any name under an unknown pdl. The last row checks that the
// UTF-8 bytes before the cut come out as one character.
TEST(AboutTexts, TheModelNameIsCutAtItsPageDescriptionWord) {
    struct Case {
        const char* model;
        const char* pdl;
        const char16_t* shown;
    } cases[] = {
        {"QZ 5500 PCL 6", "PCL", u"QZ 5500"},
        {"QZ 5500 PS 3", "PS", u"QZ 5500"},
        {"QZ 5500 PCL 6", "PS", u"QZ 5500 PCL 6"},
        {"QZ 5500 PS", "PCL", u"QZ 5500 PS"},
        {"QZ 5500", "PCL", u"QZ 5500"},
        {"QZ 5500 PCLX PCL", "PCL", u"QZ 5500"},  // the first " PCL"
        {"QZ 5500 PS", "ZLT", u"QZ 5500 PS"},
        {" PS", "PS", u""},
        {"QZ \xc3\xa9 PS", "PS", u"QZ \u00e9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qzpf::CutModelName(c.model, c.pdl), c.shown) << c.model << " / " << c.pdl;
}

TEST(AboutTexts, AmpersandsAreDoubled) {
    // Each '&' is doubled on its own, without regard to its neighbour: four in the input give
    // eight. Doubling twice would therefore change the text again.
    EXPECT_EQ(Qzpf::DoubleAmpersands(u"A&B && C&"), u"A&&B &&&& C&&");
    EXPECT_EQ(Qzpf::DoubleAmpersands(u""), u"");
    EXPECT_EQ(Qzpf::DoubleAmpersands(u"\uff06"), u"\uff06");  // the full-width one is no mnemonic
}

TEST(AboutTexts, AFormatIsUsedOnlyWhenItsPlaceholdersAreTheValues) {
    // The same kinds in the same order as FormatVersionLine passes: four numbers, a text, a
    // number.
    const std::vector<Qzpf::FormatArgument> values = {6LL, 7LL, 3LL, 1LL, std::u16string(u"x64"),
                                                      2LL};
    // The refused rows fail in two places. One placeholder too many and the two swapped kinds are
    // parsed and then rejected against the values; %n, %p, a precision, a five-digit width, a lone
    // '%' and '*' are already rejected by the parser.
    struct Case {
        const char16_t* format;
        const char16_t* filled;  // null: refused
    } cases[] = {
        {u"%d.%d.%d.%d %s (%d)", u"6.7.3.1 x64 (2)"},
        {u"%u.%02u.%x.%X %ls [%3d]", u"6.07.3.1 x64 [  2]"},
        {u"100%% %d.%d.%d.%d %-5s|%d", u"100% 6.7.3.1 x64  |2"},
        {u"%d.%d.%d.%d", u"6.7.3.1"},          // the last ones left out
        {u"%d.%d.%d.%d %s (%d) %d", nullptr},  // too many: nothing read past the values
        {u"%s.%d.%d.%d %s (%d)", nullptr},     // a text asked for a number
        {u"%d.%d.%d.%d %d (%d)", nullptr},     // a number asked for a text
        {u"%d.%d.%d.%d %n (%d)", nullptr},     // never writes
        {u"%d.%d.%d.%d %s (%p)", nullptr},
        {u"%d.%d.%d.%d %s (%.5d)", nullptr},
        {u"%d.%d.%d.%d %s (%99999d)", nullptr},
        {u"%d.%d.%d.%d %s (%", nullptr},
        {u"%d.%d.%d.%d %s (%*d)", nullptr},
    };
    for (const Case& c : cases) {
        // Starts nonempty so that a refused format is seen to clear it, not merely to leave it
        // alone.
        std::u16string out = u"kept";
        EXPECT_EQ(Qzpf::FormatWithCheckedPlaceholders(c.format, values, out), c.filled != nullptr)
            << qz::ToUtf8(c.format);
        EXPECT_EQ(out, c.filled ? c.filled : u"") << qz::ToUtf8(c.format);
    }
}

// Two kinds of bad string behave differently: a format that does not fit the values gives the bare
// digits, while a missing one is an empty format that fits and gives an empty line.
TEST(AboutTexts, TheVersionLineFallsBackToTheBareVersion) {
    LayoutDataMgr data;
    data.defaultStrings[Qzpf::kAboutVersionDetail] = u"x64";
    // The major number sits in the high half of each DWORD, so these two read as 6.7.3.1.
    const DWORD ms = (6u << 16) | 7u, ls = (3u << 16) | 1u;
    struct Case {
        const char16_t* format;  // null: string 8303 missing
        std::u16string line;
    } cases[] = {
        {u"Version %d.%d.%d.%d (%s) %d", u"Version 6.7.3.1 (x64) 2"},
        {u"Version %s", u"6.7.3.1"},
        {nullptr, u""},  // a missing string leaves the line empty
    };
    for (const Case& c : cases) {
        // The rows share one data manager, so the null row has to remove the string the row before
        // it set.
        if (c.format)
            data.defaultStrings[Qzpf::kAboutVersionFormat] = c.format;
        else
            data.defaultStrings.erase(Qzpf::kAboutVersionFormat);
        const std::u16string line = Qzpf::FormatVersionLine(&data, ms, ls, 2);
        EXPECT_EQ(line, c.line);
    }
    // At most 127 characters.
    const std::u16string tail(200, u'x');
    data.defaultStrings[Qzpf::kAboutVersionFormat] = u"%d.%d.%d.%d " + tail;
    EXPECT_EQ(Qzpf::FormatVersionLine(&data, ms, ls, 2), (u"6.7.3.1 " + tail).substr(0, 127));
}

// The module under test: a version block and four empty statics. The table name "040904b0" must
// agree with the Translation pair, as 1200 is 04b0 in hex; otherwise no string would be found. The
// script writes "LegalCopyright" where the code asks for "LegalCopyRight", so the lookup is
// expected to ignore case.
constexpr char kAboutScript[] = R"rc(
1 VERSIONINFO
FILEVERSION 6,7,3,1
PRODUCTVERSION 6,7,3,1
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904b0"
        BEGIN
            VALUE "ProductVersion", "6.7.3.1"
            VALUE "LegalCopyright", "(C) QZ Sample & Co."
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
100 DIALOGEX 0, 0, 240, 160
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    LTEXT           "", 3801, 5, 5, 200, 20
    LTEXT           "", 3802, 5, 30, 200, 20
    LTEXT           "", 3807, 5, 55, 200, 20
    LTEXT           "", 3805, 5, 80, 200, 20
END
)rc";

// Shows a dialog from kAboutScript and fills the data manager for a "PCL" model without a product
// id; the tests change single entries from there.
class AboutDialogTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The same call provides qzabout.dll, whose version block the tests read.
        ShowDialog(kAboutScript, "qzabout");
        data_.globals["*ModelName:"] = "QZ Sample 5500 PCL 6";
        data_.options["PDLKind"] = "PCL";
        // Has no placeholder for the sixth value, so the caller detail does not appear in the
        // expected texts.
        data_.defaultStrings[Qzpf::kAboutVersionFormat] = u"%d.%d.%d.%d %s";
        data_.defaultStrings[Qzpf::kAboutVersionDetail] = u"(64-bit)";
        data_.defaultStrings[Qzpf::kAboutVersionTitle] = u"Configuration";
        data_.defaultStrings[Qzpf::kAboutVersionSuffix] = u"Release";
        data_.defaultStrings[Qzpf::kAboutProductIdNote] = u"Customized";
        data_.defaultStrings[Qzpf::kAboutCommentTitle] = u"Note: ";
        const struct {
            const char* name;
            UINT id;
        } items[] = {{"TXT_D029_AboutModelName", 3801},
                     {"TXT_D029_VersionInfo", 3802},
                     {"TXT_D029_CommentInfo", 3807},
                     {"TXT_D029_CopyRightInfo", 3805}};
        // Ties each text's name to a static of the script, the one the control for that name is to
        // fill.
        for (const auto& item : items) data_.layoutResources[{item.name, "Resource"}] = item.id;
    }
    std::u16string Text(const char* name) {
        // Names the test's module in place of OwnModulePath, so the version is the script's. The
        // null owner leaves the caller detail at 0.
        return Qzpf::BuildAboutText(&data_, nullptr, dialog_, name, u"qzabout.dll");
    }
    LayoutDataMgr data_;
};

// Covers both outcomes with the same variables: the second call must clear the notice left by the
// first.
TEST_F(AboutDialogTest, ThePluginsVersionAndLegalNoticeComeFromItsModule) {
    DWORD ms = 0, ls = 0;
    std::u16string legal;
    ASSERT_TRUE(Qzpf::ReadModuleVersionInfo(u"qzabout.dll", ms, ls, legal));
    EXPECT_EQ(ms, (6u << 16) | 7u);
    EXPECT_EQ(ls, (3u << 16) | 1u);
    EXPECT_EQ(legal, u"(C) QZ Sample & Co.");
    EXPECT_FALSE(Qzpf::ReadModuleVersionInfo(u"qzmissing.dll", ms, ls, legal));
    EXPECT_TRUE(legal.empty());
}

// The steps build on each other: each change to data_ stays in force until it is erased or
// overwritten, so their order matters.
TEST_F(AboutDialogTest, EachTextIsComposedFromItsSources) {
    EXPECT_EQ(Text("TXT_D029_AboutModelName"), u"QZ Sample 5500");
    EXPECT_EQ(Text("TXT_D029_VersionInfo"), u"Configuration\n6.7.3.1 (64-bit) Release");
    // Empty although the title string exists, because no product id is given yet.
    EXPECT_EQ(Text("TXT_D029_CommentInfo"), u"");
    EXPECT_EQ(Text("TXT_D029_CopyRightInfo"), u"\n\n(C) QZ Sample & Co.");
    EXPECT_EQ(Text("TXT_D029_Other"), u"");

    // A customised driver: the product-ID note and the comment line, whose
    // ampersand shows as itself.
    data_.globals["*PDCTID:"] = "QZ-1";
    data_.globals["*AdditionalVersionComment:"] = "Sales & Service";
    EXPECT_EQ(Text("TXT_D029_VersionInfo"), u"Configuration\n6.7.3.1 (64-bit) Release Customized");
    EXPECT_EQ(Text("TXT_D029_CommentInfo"), u"Note: Sales && Service");
    data_.globals.erase("*AdditionalVersionComment:");
    // With a product id but no attribute, the title stands alone.
    EXPECT_EQ(Text("TXT_D029_CommentInfo"), u"Note: ");
    // Present but empty, which must count the same as absent.
    data_.globals["*PDCTID:"] = "";
    EXPECT_EQ(Text("TXT_D029_CommentInfo"), u"");

    // The OEM build shows no plug-in notice; a PostScript model's ends with
    // the core driver's (none without a printer).
    data_.options["pfsst_OEM"] = "Pellor";
    // The notice is left out, yet the two leading line breaks of a "PCL" model remain.
    EXPECT_EQ(Text("TXT_D029_CopyRightInfo"), u"\n\n");
    data_.options.erase("pfsst_OEM");
    data_.options["PDLKind"] = "PS";
    // The line break before the core driver's part is added even though that part is empty, and
    // the leading breaks are gone.
    EXPECT_EQ(Text("TXT_D029_CopyRightInfo"), u"(C) QZ Sample & Co.\n");
    data_.globals.erase("*ModelName:");
    EXPECT_EQ(Text("TXT_D029_AboutModelName"), u"");
}

TEST_F(AboutDialogTest, TheTextsShowInTheirFonts) {
    // Set before the font is made: it fixes the resolution at 96 dots per inch, so the height
    // expected below does not depend on the machine's screen.
    data_.options["pfsst_NewCI"] = "On";
    Qzpf::CStaticText_VersionInfo model(&owner_, &data_, dialog_, "TXT_D029_AboutModelName", "");
    Qzpf::CStaticText_VersionInfo legal(&owner_, &data_, dialog_, "TXT_D029_CopyRightInfo", "");
    // GetLogFont still holds points here; only the font handed to the window is in pixels.
    EXPECT_EQ(model.GetLogFont().lfHeight, 18);
    EXPECT_EQ(model.GetLogFont().lfWeight, 700);
    EXPECT_EQ(legal.GetLogFont().lfHeight, 9);
    EXPECT_EQ(legal.GetLogFont().lfWeight, 400);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(model.GetLogFont().lfFaceName)),
              u"Arial");
    // UpdateDisplay fills nothing without a window, so the control is initialized first.
    model.Initialize(nullptr);
    model.UpdateDisplay();
    EXPECT_EQ(ItemText(3801), u"QZ Sample 5500");
    auto font = reinterpret_cast<HFONT>(SendMessageW(Item(3801), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW made{};
    // Reads the font back from the window's own handle, so the check covers what the static really
    // uses and not what the control meant to make.
    GetObjectW(font, sizeof made, &made);
    EXPECT_EQ(made.lfHeight, -24);  // 18 points at 96 dots per inch
    EXPECT_EQ(made.lfWeight, 700);
    // Black text on a transparent background.
    HDC dc = GetDC(Item(3801));
    // Built as the system would send it: the device context in wParam, the static in lParam.
    Qzpf::CMsgInfo colour(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(Item(3801)), dialog_);
    EXPECT_EQ(model.OnCtlColorStatic(colour),
              reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    ReleaseDC(Item(3801), dc);
    data_.options["pfsst_NewCI"] = "Off";
    // A null device context is enough, as the option is checked before it is used.
    Qzpf::CMsgInfo plain(WM_CTLCOLORSTATIC, 0, 0, dialog_);
    EXPECT_EQ(model.OnCtlColorStatic(plain), 0);
}

// Item 3806 is the bitmap static the logo fills, and 30081 marks the bottom of the texts. Item
// 3808 is a plain static for the other picture class. Items 3803 and 1 are the ones that must move
// without stretching.
constexpr char kLogoScript[] = R"rc(
500 BITMAP "qzlogo.bmp"
100 DIALOGEX 0, 0, 200, 120
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    LTEXT           "", 3801, 5, 5, 100, 10
    LTEXT           "", 3802, 5, 20, 100, 10
    LTEXT           "", 3807, 5, 35, 100, 10
    LTEXT           "", 3805, 5, 50, 100, 10
    LTEXT           "", 3803, 5, 70, 100, 10
    LTEXT           "", 30081, 5, 85, 100, 4
    CONTROL         "", 3806, "Static", SS_BITMAP, 120, 5, 10, 10
    LTEXT           "", 3808, 120, 60, 10, 10
    DEFPUSHBUTTON   "OK", 1, 140, 100, 50, 14
END
)rc";

// A data manager whose resource DLLs are the test's module.
class LogoData : public LayoutDataMgr {
  public:
    // Null until the fixture has loaded the DLL; until then no resource is found.
    HMODULE module = nullptr;
    HMODULE GetResourceModule(std::u16string_view, UINT id, LPCWSTR type, DWORD) override {
        // Answers with the module only for a resource it really contains, so asking for bitmap 501
        // gives null.
        return module && FindResourceW(module, MAKEINTRESOURCEW(id), type) ? module : nullptr;
    }
};

// Writes a bitmap, builds it into a DLL along with the dialog, and maps two picture names to that
// bitmap through the "CorporateLogo" feature.
class AboutLogoTest : public OptionDialogTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        BmpSpec spec;
        // Large against the dialog, so that the logo reaches past both the right edge and the
        // bottom mark.
        spec.width = 400;
        spec.height = 300;
        spec.pixels.assign(400 * 300, 0x00FFFFFF);
        // Written before ShowDialog, because the script names this file as bitmap 500.
        writeFile(std::u16string(qz::kDriverFolder) + u"qzlogo.bmp", MakeBmp(spec));
        ShowDialog(kLogoScript, "qzlogo");
        // Takes a reference of the fixture's own, which TearDown gives back.
        data_.module = LoadLibraryW(u"qzlogo.dll");
        ASSERT_NE(data_.module, nullptr);
        for (const auto& [name, id] : {std::pair<const char*, UINT>{"BMP_D029_CORPORATELOGO", 3806},
                                       {"BMP_D029_CORPORATELOGO2", 3808}}) {
            data_.layoutFeature[name] = "CorporateLogo";
            data_.layoutResources[{name, "Resource"}] = id;
        }
        data_.options["CorporateLogo"] = "A";
        // The DLL and the resource number, as text, for option "A"; 500 is the bitmap in the
        // script.
        data_.featureAttributes[{"CorporateLogo", "*Bitmap:"}] = {"qzlogo.dll", "500"};
    }
    void TearDown() override {
        // The check matters because TearDown also runs when the assertion in SetUp has failed and
        // no module was loaded.
        if (data_.module) FreeLibrary(data_.module);
        OptionDialogTest::TearDown();
    }
    // Gives an item's rectangle in dialog client coordinates, the system the logo control works
    // in, so values from before and after can be compared directly.
    RECT InDialog(int id) const {
        RECT rect{};
        GetWindowRect(Item(id), &rect);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    LogoData data_;
};

TEST_F(AboutLogoTest, TheDialogGrowsToHoldTheLogo) {
    RECT frame{};
    GetWindowRect(dialog_, &frame);
    // Taken before the logo is shown, since showing it moves the first two.
    const RECT ok = InDialog(1), moved = InDialog(3803), bottom = InDialog(30081);
    Qzpf::CBitmapCtrl_CorporationLogo logo(&owner_, &data_, dialog_, "BMP_D029_CORPORATELOGO");
    // Gives the control its window; OnShowDisplay does nothing without one.
    ASSERT_TRUE(logo.Initialize(nullptr));
    logo.OnShowDisplay(0);
    EXPECT_NE(SendMessageW(Item(3806), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    // Read after the showing, when the static has taken the bitmap's size.
    const RECT shown = InDialog(3806);
    RECT client{};
    GetClientRect(dialog_, &client);
    RECT grown{};
    GetWindowRect(dialog_, &grown);
    // Differences of the outer frame, which equal the growth of the client area because the border
    // does not change.
    const int dx = (grown.right - grown.left) - (frame.right - frame.left);
    const int dy = (grown.bottom - grown.top) - (frame.bottom - frame.top);
    EXPECT_GT(dx, 0);
    EXPECT_GT(dy, 0);
    EXPECT_EQ(grown.left, frame.left);
    EXPECT_EQ(grown.top, frame.top);
    // The bottom mark is not moved by the growth, so its earlier rectangle is still the one the
    // height was computed from.
    EXPECT_EQ(dy, shown.bottom - bottom.bottom);
    // The button keeps its distance from the lower right corner, so it moves by exactly the growth
    // in both directions.
    EXPECT_EQ(InDialog(1).left, ok.left + dx);
    EXPECT_EQ(InDialog(1).top, ok.top + dy);
    EXPECT_EQ(InDialog(3803).top, moved.top + dy);
    // A second showing changes nothing more.
    logo.OnShowDisplay(0);
    RECT again{};
    GetWindowRect(dialog_, &again);
    EXPECT_EQ(again.right - again.left, grown.right - grown.left);
}

// Unlike the logo, this picture is checked only for its own size: the corner stays and the item
// becomes 400 by 300, the size of the bitmap.
TEST_F(AboutLogoTest, TheCorporatePictureTakesItsBitmapsSize) {
    Qzpf::CActionBitmap_Corporation picture(&owner_, &data_, dialog_, "BMP_D029_CORPORATELOGO2");
    ASSERT_TRUE(picture.Initialize(nullptr));
    const RECT before = InDialog(3808);
    picture.OnShowDisplay(0);
    const RECT after = InDialog(3808);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, 400);
    EXPECT_EQ(after.bottom - after.top, 300);
    // Without a readable picture it keeps its size.
    data_.featureAttributes[{"CorporateLogo", "*Bitmap:"}] = {"qzlogo.dll", "501"};
    // Uses the other name and so item 3806, which the first picture has not resized.
    Qzpf::CActionBitmap_Corporation other(&owner_, &data_, dialog_, "BMP_D029_CORPORATELOGO");
    ASSERT_TRUE(other.Initialize(nullptr));
    const RECT kept = InDialog(3806);
    other.OnShowDisplay(0);
    EXPECT_EQ(InDialog(3806).right, kept.right);
}

}  // namespace
}  // namespace qztest
