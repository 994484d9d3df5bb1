/*
 * Runs whole dialog statements through ParseDialogTemplate and compares the resulting structure,
 * or the error, with values written out by hand. One large statement covers the header fields and
 * a range of control forms, and a short one covers the style given to a plain DIALOG. The rest
 * feed in malformed or oversized text and expect DialogTemplateError. The tests share no state,
 * and the expected styles are raw numbers, so a wrong constant in the reader cannot hide behind
 * the same name here.
 */
#include "platform/modules/dialog_template.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qz::DialogTemplate;
using qz::DialogTemplateError;
using qz::ParseDialogTemplate;

TEST(DialogTemplateTest, ReadsTheHeaderAndEveryControlForm) {
    const std::map<std::string, uint32_t> defines = {{"IDC_COPIES", 1000}, {"IDI_PRINTER", 101}};
    const DialogTemplate t = ParseDialogTemplate(R"(IDD_PAGE DIALOGEX 0, 0, 252, 218, 55
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
EXSTYLE WS_EX_CONTROLPARENT
CAPTION "Lay""out \"A\""
FONT 8, "MS Shell Dlg", 700, 1, 0x80
BEGIN
    // a comment
    LTEXT           "&Copies:", -1, 7, 9, 40, 8
    EDITTEXT        IDC_COPIES, 50, 7, 40, 14, ES_NUMBER | NOT WS_BORDER
    CONTROL         "", 1002, UPDOWN_CLASS, UDS_SETBUDDYINT, 90, 7, 10, 14, WS_EX_STATICEDGE, 9
    CONTROL         IDI_PRINTER, 1003, "Static", SS_ICON, 200, 7, 21, 20
    ICON            IDI_PRINTER, 1004, 220, 7
    COMBOBOX        1005, 7, 45, 120, 80, CBS_DROPDOWNLIST | WS_VSCROLL
    AUTORADIOBUTTON "Portrait", 1006, 14, 92, 60, 10, WS_GROUP
    /* block
       comment */
    CONTROL         "x", 1007, "QzCustom", 0x5 + 0x10, -1, -2, 3, 4
END)",
                                                 defines);
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(t.cx, 252);
    EXPECT_EQ(t.helpId, 55u);
    EXPECT_EQ(t.caption, u"Lay\"out \"A\"");
    // DS_SETFONT, DS_CONTROL, WS_CHILD and WS_CAPTION in that order. The comparison is exact, so
    // an explicit STYLE must not pick up the defaults a dialog without one gets.
    EXPECT_EQ(t.style, 0x40u | 0x400u | 0x40000000u | 0x00C00000u);
    EXPECT_EQ(t.exStyle, 0x10000u);
    EXPECT_EQ(t.fontSize, 8);
    EXPECT_EQ(t.fontFace, u"MS Shell Dlg");
    EXPECT_EQ(t.fontWeight, 700);
    EXPECT_TRUE(t.fontItalic);
    EXPECT_EQ(t.fontCharset, 0x80);

    struct Expected {
        const char16_t* cls;
        int id;
        DWORD style;
        int x, cx;
    };
    const DWORD child = 0x50000000;  // WS_CHILD | WS_VISIBLE
    // One row per control, in statement order. ICON gives no size and must read as cx 0, and the
    // last row's 0x5 + 0x10 must come out as 0x15.
    const Expected expected[] = {
        {u"Static", -1, child | 0x20000, 7, 40},
        {u"Edit", 1000, child | 0x10000 | 0x2000, 50,
         40},  // NOT WS_BORDER removed the default border
        {u"msctls_updown32", 1002, child | 0x2, 90, 10},
        {u"Static", 1003, child | 0x3, 200, 21},
        {u"Static", 1004, child | 0x3, 220, 0},
        {u"ComboBox", 1005, child | 0x10000 | 0x3 | 0x200000, 7, 120},
        {u"Button", 1006, child | 0x9 | 0x20000, 14, 60},
        {u"QzCustom", 1007, child | 0x15, -1, 3},
    };
    // Must be an ASSERT: the loop indexes `expected` by the parsed count, so a surplus control
    // would read past the array.
    ASSERT_EQ(t.controls.size(), std::size(expected));
    for (size_t i = 0; i < t.controls.size(); ++i) {
        SCOPED_TRACE(i);
        const qz::DialogControl& c = t.controls[i];
        EXPECT_EQ(c.className, expected[i].cls);
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_EQ(c.style, expected[i].style);
        EXPECT_EQ(c.x, expected[i].x);
        EXPECT_EQ(c.cx, expected[i].cx);
    }
    // The two values after a CONTROL's size are its extended style, then its help id.
    EXPECT_EQ(t.controls[2].exStyle, 0x20000u);
    EXPECT_EQ(t.controls[2].helpId, 9u);
    EXPECT_EQ(t.controls[3].textId, 101);
    EXPECT_EQ(t.controls[0].text, u"&Copies:");
}

TEST(DialogTemplateTest, OldDialogsGetTheDefaultStyle) {
    const DialogTemplate t =
        ParseDialogTemplate("1 DIALOG DISCARDABLE 0, 0, 10, 10 CAPTION \"T\" { }");
    EXPECT_FALSE(t.extended);
    // WS_POPUP, WS_BORDER and WS_SYSMENU stand in for the absent STYLE, and CAPTION adds
    // WS_CAPTION.
    EXPECT_EQ(t.style, 0x80000000u | 0x00800000u | 0x00080000u | 0x00C00000u);
    EXPECT_TRUE(t.controls.empty());
}

TEST(DialogTemplateTest, BadTemplatesAreErrorsWithTheirLine) {
    struct Case {
        std::string text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"1 MENU 0,0,1,1 BEGIN END", 1, "DIALOG or DIALOGEX"},
        {"1 DIALOGEX 0,0,1 BEGIN END", 1, "','"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n  FANCY \"x\", 1, 0,0,1,1\nEND", 3,
         "unknown control statement"},
        {"1 DIALOGEX 0,0,1,1 BEGIN LTEXT \"x\", IDC_NOWHERE, 0,0,1,1 END", 1, "unknown name"},
        {"1 DIALOGEX 0,0,1,1 BEGIN CONTROL \"x\", 1, SOMECLASS, 0, 0,0,1,1 END", 1,
         "unknown control class"},
        {"1 DIALOGEX 0,0,1,1 BEGIN LTEXT \"x\", 1, 0,0,1,1", 1, "END expected"},
        {"1 DIALOGEX 0,0,1,1 CAPTION \"open", 1, "unterminated string"},
        {"1 DIALOGEX 0,0,99999999999,1 BEGIN END", 1, "too large"},
        {"1 DIALOGEX 0,0,1,1 STYLE " + std::string(200, '(') + "1" + std::string(200, ')') +
             " BEGIN END",
         1, "nested too deeply"},
        {"1 DIALOGEX 0,0,1,1 BEGIN CONTROL 70000, 1, \"Static\", 0, 0,0,1,1 END", 1,
         "ordinal out of range"},
        {"1 DIALOGEX 0,0,1,1 WHATEVER BEGIN END", 1, "unknown dialog statement"},
        {"", 1, "dialog name expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        try {
            ParseDialogTemplate(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const DialogTemplateError& e) {
            EXPECT_EQ(e.line(), c.line);
            // Looks for a fragment, so the reader may word the rest of its message freely.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(DialogTemplateTest, TooManyControlsAreRefused) {
    std::string text = "1 DIALOGEX 0,0,1,1 BEGIN\n";
    // `<=` writes 4097 controls, one more than kMaxDialogControls allows.
    for (size_t i = 0; i <= qz::kMaxDialogControls; ++i) text += "LTEXT \"\", 1, 0,0,1,1\n";
    text += "END";
    EXPECT_THROW(ParseDialogTemplate(text), DialogTemplateError);
}

}  // namespace
