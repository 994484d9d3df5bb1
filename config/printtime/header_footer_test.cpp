/*
 * Checks the header and footer from the format helpers up to the drawn page. The record tests
 * build a job from fake model options and machine settings and compare what BuildJobStartRecord
 * leaves in Record(). The page tests run DrawPage on a recorded printer DC whose escapes are
 * answered by a script, then read the texts, fonts and escapes back from the recording. The
 * PostScript tests need no DC: they pass lines or a hand-filled record straight to the functions
 * and compare the result.
 */
#include "config/printtime/header_footer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "config/printtime/header_footer_ps.h"
#include "config/testing/config_fixture.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/print_front.h"
#include "testing/escape_sink.h"
#include "testing/machine_fixture.h"

namespace header_footer_test {

using Qzpf::CHeaderFooterJob;
using Qzpf::FormatPositional;
using Qzpf::HeaderFooterRecord;

// The number is argument 1 and the two texts are 2 and 3, so the numbered formats can put the same
// date in any order. The full date has 10 units and fits under a limit of 11. With 8, "2024/03"
// has 7 units, and both the second slash and the day would reach the limit.
TEST(HeaderFooterFormat, PositionalPiecesAndTheirLimits) {
    const std::vector<Qzpf::FormatArgument> date = {LONG{2024}, std::u16string(u"03"),
                                                    std::u16string(u"07")};
    struct Case {
        const char16_t* format;
        size_t max;
        std::u16string expected;
    };
    for (const Case& c : {
             Case{u"%2s/%3s/%1d", 11, u"03/07/2024"},
             Case{u"%3s/%2s/%1d", 11, u"07/03/2024"},
             Case{u"%1d/%2s/%3s", 11, u"2024/03/07"},
             Case{u"%1d/%2s/%3s", 8, u"2024/03"},  // a piece that does not fit is left out
             Case{u"%d-%s-%s", 11, u"2024-03-07"},
             Case{u"100%% %s", 20, u"100% "},  // "%s" after "%%": the first argument is a number
             Case{u"%9d %x %", 20, u" %x %"},
             Case{u"Page %d", 40, u"Page 2024"},
         })
        EXPECT_EQ(FormatPositional(c.max, c.format, date), c.expected) << qz::ToUtf8(c.format);
    std::u16string many;
    for (int i = 0; i < 25; ++i) many += u"a%d";
    // A literal and a conversion each count as a piece: the 19 allowed are ten "a" and nine "1",
    // one unit apiece. Neither the ten arguments nor the 200 units run out first.
    EXPECT_EQ(FormatPositional(200, many, std::vector<Qzpf::FormatArgument>(10, LONG{1})).size(),
              19u);

    // DrawPage passes the page number as the sole argument, which is why a text with a second "%d"
    // is refused along with one that has none.
    for (const auto& [format, ok] :
         std::vector<std::pair<std::u16string, bool>>{{u"Page %d", true},
                                                      {u"%1d / total", true},
                                                      {u"S. %d (100%%)", true},
                                                      {u"Page %s", false},
                                                      {u"%d of %d", false},
                                                      {u"Page", false},
                                                      {u"Page %n", false},
                                                      {u"%", false}})
        EXPECT_EQ(Qzpf::IsPageNumberFormat(format), ok) << qz::ToUtf8(format);
}

// A "%" at the very end of a format that has no terminator after it is a
// plain character: nothing past the format is read.
TEST(HeaderFooterFormat, AClosingPercentReadsNothingPastTheFormat) {
    // The block is exactly two units long, so reading a third would leave the allocation, where a
    // memory checker can notice it.
    auto heap = std::make_unique<char16_t[]>(2);
    heap[0] = u'a';
    heap[1] = u'%';
    EXPECT_EQ(FormatPositional(10, std::u16string_view(heap.get(), 2), {LONG{1}}), u"a%");
}

TEST(HeaderFooterFormat, TextsPassTheSystemCodePageWithinTheirLimit) {
    WCHAR field[64];
    // One text sits at the limit of 63 bytes and one is a byte over. The longer one must come back
    // empty, not cut to 63.
    const std::u16string fits(63, u'a'), over(64, u'a');
    Qzpf::ToSystemCodePage(fits, field, 63);
    EXPECT_EQ(std::u16string(field), fits);
    Qzpf::ToSystemCodePage(over, field, 63);
    EXPECT_EQ(std::u16string(field), u"");
    Qzpf::ToSystemCodePage(u"K\u00f6ln \u65e5", field, 63);  // 1252 has no 日
    EXPECT_EQ(std::u16string(field), u"K\u00f6ln ?");
    WORD code = 0;
    // Positions and owner-name methods share one table. The position puts the column in the high
    // byte and the row in the low one, so right and bottom are 3 and 3.
    EXPECT_TRUE(Qzpf::GetOptionCode("RightBottom", code));
    EXPECT_EQ(code, 0x0303);
    EXPECT_TRUE(Qzpf::GetOptionCode("OwnerNameForAllUser", code));
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(Qzpf::GetOptionCode("Middle", code));
}

// Six items with known names and a fixed clock. Both the user name and the user ID sit at
// "LeftTop", and the time has a place but is switched off, so a record that looked at the place
// alone would fail.
class HeaderFooterRecordTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        setUserName(u"alice");
        setComputerName(u"PC7");
        // SYSTEMTIME order: year, month, day of week, day, hour, minute, second. The 4 is Thursday
        // and the 7 the day of the month, so the date is 7 March 2024 and the time 09:05.
        setClock({2024, 3, 4, 7, 9, 5, 0, 0}, 0);
        // With this order the expected date is day, month, year: "07/03/2024".
        updateSettings([](qz::MachineSettings& m) { m.localeDateOrder = u"1"; });
        model.options = {{"HFUserNameToPrint", "On"},   {"HFUserNamePosition", "LeftTop"},
                         {"HFUserIDToPrint", "On"},     {"HFUserIDPosition", "LeftTop"},
                         {"HFDocNameToPrint", "On"},    {"HFDocNamePosition", "Top"},
                         {"HFPageNumberToPrint", "On"}, {"HFPageNumberPosition", "Bottom"},
                         {"HFDateToPrint", "On"},       {"HFDatePosition", "RightBottom"},
                         {"HFTimeToPrint", "Off"},      {"HFTimePosition", "RightBottom"}};
    }
    qztest::FakeDeviceModelMgr model;
};

// Bytes are written in memory order, so on a little-endian machine a WORD of 0x0201 reads "0102".
// The expected positions are spelled that way.
std::string Hex(const void* bytes, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const BYTE b = static_cast<const BYTE*>(bytes)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Pads the text with zeros to the full width of its field. `text` must not be longer than `units`,
// as the copy does not check it.
std::string Utf16Hex(std::u16string_view text, size_t units) {
    std::u16string field(units, u'\0');
    std::copy(text.begin(), text.end(), field.begin());
    return Hex(field.data(), units * 2);
}

// The job-start record byte for byte: the flag, the positions of the items
// that are on (the time is off), the texts in their fields.
TEST_F(HeaderFooterRecordTest, TheJobStartRecordIsGoldenBytes) {
    // No description, DEVMODE or printer is given: the job-start record needs the model's options
    // and the local settings alone.
    CHeaderFooterJob job(&model, nullptr, nullptr, 0, nullptr);
    // 300 characters are cut to 260, which leaves the last of the field's 261 units as the
    // terminator.
    job.SetDocumentName(std::u16string(300, u'd'));
    ASSERT_EQ(job.BuildJobStartRecord(), 1);
    const HeaderFooterRecord& r = job.Record();
    // The pieces add up to the record's 768 bytes: 4 for the flag, 12 for the positions, then 128,
    // 66, 522, 2, 22 and 12. The page number is still 0 at this point.
    const std::string expected =
        "01000000"  // active
        "0101"
        "0101"
        "0102"
        "0302"
        "0303"
        "ffff"  // positions
        + Utf16Hex(u"alice", 64) + Utf16Hex(u"alice\\PC7", 33) +
        Utf16Hex(std::u16string(260, u'd'), 261) + "0000" + Utf16Hex(u"07/03/2024", 11) +
        Utf16Hex(u"", 6);
    EXPECT_EQ(Hex(&r, sizeof r), expected);

    // The names come through the 32-byte limit of the user ID and the order of
    // the date from the locale; no computer name gives "UnknownHost".
    updateSettings([](qz::MachineSettings& m) {
        // An order of 7 gives the year first, as 2 does in the page tests below.
        m.localeDateOrder = u"7";
        m.computerName.clear();
        // A name of blanks counts as no name, so the ID falls back to "UnknownUser".
        m.userName = u"   ";
    });
    model.options["HFTimeToPrint"] = "On";
    model.options["HFUserNameToPrint"] = "Off";
    CHeaderFooterJob again(&model, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(again.BuildJobStartRecord(), 1);
    const HeaderFooterRecord& a = again.Record();
    // An item that is off has both an empty text and kHfNotPrinted as its place.
    EXPECT_EQ(std::u16string(a.userName), u"");
    EXPECT_EQ(std::u16string(a.date), u"2024/03/07");
    EXPECT_EQ(std::u16string(a.time), u"09:05");
    EXPECT_EQ(a.positions[Qzpf::kHfUserName], Qzpf::kHfNotPrinted);
    EXPECT_EQ(a.positions[Qzpf::kHfTime], 0x0303);
    const std::u16string id(a.userId);
    EXPECT_EQ(id, u"UnknownUser\\UnknownHost");
}

// A job run by the spooler's own account, with no job to ask for its owner:
// the account is never printed as the user.
TEST_F(HeaderFooterRecordTest, TheSpoolersOwnAccountIsNeverTheUser) {
    updateSettings([](qz::MachineSettings& m) { m.userName = u"SYSTEM"; });
    CHeaderFooterJob job(&model, nullptr, nullptr, 0, nullptr);
    job.BuildJobStartRecord();
    EXPECT_EQ(std::u16string(job.Record().userName), u"");
    // The user part is left out but the separator and the computer name remain, so the ID is not
    // empty.
    EXPECT_EQ(std::u16string(job.Record().userId), u"\\PC7");
}

// The account options lead to a stored owner name, which replaces the whole user ID, computer name
// included. When that stored name is empty, the ID is the login name alone, "alice", and not the
// "alice\PC7" of a job without accounting.
TEST_F(HeaderFooterRecordTest, AccountingNamesTheStoredOwner) {
    model.globals["*CapSupport_RBQ:"] = "True";
    model.options["AccountMode"] = "User";
    model.options["AccountPopup_User"] = "Off";
    model.options["SpecifyJobOwnerName_User"] = "EnterName";
    model.options["JobOwnerName_User"] = "Accounts 4";
    CHeaderFooterJob job(&model, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(job.BuildJobStartRecord(), 1);
    EXPECT_EQ(std::u16string(job.Record().userId), u"Accounts 4");
    model.options["JobOwnerName_User"] = "";
    // The same object is built a second time, so this also shows that the new ID replaces the text
    // left by the first call.
    ASSERT_EQ(job.BuildJobStartRecord(), 1);
    EXPECT_EQ(std::u16string(job.Record().userId), u"alice");
}

// Pages through a printer DC whose render side is scripted.
class HeaderFooterPageTest : public qztest::ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        setClock({2024, 3, 4, 7, 9, 5, 0, 0}, 60);
        updateSettings([](qz::MachineSettings& m) { m.localeDateOrder = u"2"; });
        script_ = std::make_shared<qztest::EscapeScript>();
        sinks_.emplace(script_);
        qz::SetPrinterCore(qztest::kConfigPrinter, qz::PrinterCore::Unidrv);
        dc_ = CreateDCW(u"WINSPOOL", qztest::kConfigPrinter, nullptr, nullptr);
        ASSERT_NE(dc_, nullptr);
        DOCINFOW info{sizeof(DOCINFOW), u"Quarterly report", nullptr, nullptr, 0};
        jobId_ = StartDocW(dc_, &info);
        ASSERT_GT(jobId_, 0);
        // Recording starts after StartDocW, so the lines hold what the page drawing does and not
        // the setup.
        qz::StartDcRecording(dc_);
        devmode_.dmPrintQuality = 600;
        model_.options = {{"HFUserNameToPrint", "Off"},  {"HFUserNamePosition", "LeftTop"},
                          {"HFUserIDToPrint", "Off"},    {"HFUserIDPosition", "LeftTop"},
                          {"HFDocNameToPrint", "On"},    {"HFDocNamePosition", "Top"},
                          {"HFPageNumberToPrint", "On"}, {"HFPageNumberPosition", "Top"},
                          {"HFDateToPrint", "On"},       {"HFDatePosition", "RightBottom"},
                          {"HFTimeToPrint", "Off"},      {"HFTimePosition", "LeftTop"},
                          {"HFFontColor", "Blue"},       {"HFFontSize", "10"},
                          {"HFFont", "Nowhere Sans"},    {"PageLayout", "Normal"},
                          {"MultipleUp", "None"}};
        script_->override = [this](int escape, std::span<const BYTE>,
                                   std::span<BYTE> out) -> std::optional<int> {
            // The default answer of 0 means the render side has no record, which sends DrawPage to
            // GetPageRecord.
            if (escape == Qzpf::kEscapeGetHeaderFooter) return renderRecord_ ? 1 : 0;
            if (escape == Qzpf::kEscapeHeaderFooterPage && out.size() == 4) {
                // This page number is where the "Page 12" in the expected texts comes from.
                const DWORD page = 12;
                std::memcpy(out.data(), &page, 4);
                return 1;
            }
            if (escape == Qzpf::kEscapeJobId && out.size() == 4) {
                // The answer is the ID that StartDocW returned, so the job found through it is the
                // one named "Quarterly report".
                std::memcpy(out.data(), &jobId_, 4);
                return 1;
            }
            // The begin and the end bracket are the same escape with different input, so this
            // value answers both; DrawPage looks at it for the begin alone.
            if (escape == Qzpf::kEscapeHeaderBracket) return beginAnswer_;
            if (escape == Qzpf::kEscapePaperOffset) return 1;
            return std::nullopt;
        };
    }
    // The document is aborted and the DC deleted while the scripted sinks are still in place; they
    // are released after that.
    void TearDown() override {
        qz::StopDcRecording(dc_);
        AbortDoc(dc_);
        DeleteDC(dc_);
        sinks_.reset();
        ConfigTest::TearDown();
    }
    INT Draw(CHeaderFooterJob& job) {
        Qzpf::PagePlaceRecord place{};
        // 4960 by 7016 pixels at the fixture's 600 dpi are about 210 by 297 mm, an A4 sheet.
        place.page[2] = place.sheet[2] = 4960;
        place.page[3] = place.sheet[3] = 7016;
        return job.DrawPage(dc_, place, 0);
    }
    // Taking the lines empties the recording, so those without the prefix are dropped as well. A
    // test that needs several kinds of line has to take them once and sort them itself, as
    // FontColourAndBracket does.
    std::vector<std::string> Lines(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : qz::TakeDcRecordLines(dc_))
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    std::shared_ptr<qztest::EscapeScript> script_;
    std::optional<qztest::ScopedEscapeSinks> sinks_;
    HDC dc_ = nullptr;
    DWORD jobId_ = 0;
    DEVMODEW devmode_{};
    qztest::FakeDeviceModelMgr model_;
    bool renderRecord_ = false;
    int beginAnswer_ = 1;
};

// Without the render side's record the page is built from the spooler's job:
// the items that are off stay off, items at one place share a line.
TEST_F(HeaderFooterPageTest, TheFallbackKeepsPlacesAndJoinsItemsOfOnePlace) {
    // Without a description the page text uses the built-in "Page %d".
    CHeaderFooterJob job(&model_, nullptr, &devmode_, sizeof devmode_, printer_);
    ASSERT_EQ(Draw(job), 1);
    const std::vector<std::string> texts = Lines("TextOutW");
    ASSERT_EQ(texts.size(), 2u);
    // The document name comes before the page number because items join in index order, not in the
    // order of the options.
    EXPECT_NE(texts[0].find("\"Quarterly report : Page 12\""), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("\"2024/03/07\""), std::string::npos) << texts[1];  // local date
    const std::vector<std::string> brackets = script_->Transcript();
    ASSERT_GE(brackets.size(), 2u);
}

TEST_F(HeaderFooterPageTest, TheJobStartRecordAtAPageKeepsItsPlacesToo) {
    CHeaderFooterJob job(&model_, nullptr, &devmode_, sizeof devmode_, printer_);
    // The job's own name differs from the spooler's "Quarterly report", so the text below shows
    // which of the two the page used.
    job.SetDocumentName(u"Report");
    ASSERT_EQ(job.BuildJobStartRecord(), 1);
    ASSERT_EQ(Draw(job), 1);
    const std::vector<std::string> texts = Lines("TextOutW");
    ASSERT_EQ(texts.size(), 2u);  // not one line of all six items tiled over the sheet
    EXPECT_NE(texts[0].find("\"Report : Page 12\""), std::string::npos) << texts[0];
    EXPECT_EQ(Lines("ExtEscape 20484").size(), 0u);
}

// A user ID at the place of other items starts their line.
TEST_F(HeaderFooterPageTest, AUserIdStartsTheLineOfItsPlace) {
    model_.options["HFUserIDToPrint"] = "On";
    model_.options["HFUserIDPosition"] = "Top";
    CHeaderFooterJob job(&model_, nullptr, &devmode_, sizeof devmode_, printer_);
    job.SetDocumentName(u"Report");
    job.BuildJobStartRecord();
    ASSERT_EQ(Draw(job), 1);
    const std::vector<std::string> texts = Lines("TextOutW");
    ASSERT_EQ(texts.size(), 2u);
    // The names in this ID are not fixed by the fixture, so the test finds the known rest of the
    // line and requires a backslash, the separator of user and computer, between the opening quote
    // and that point.
    const size_t at = texts[0].find(" : Report : Page 12\"");
    ASSERT_NE(at, std::string::npos) << texts[0];
    const size_t quote = texts[0].find('"');
    EXPECT_NE(texts[0].substr(quote, at - quote).find('\\'), std::string::npos) << texts[0];
}

TEST_F(HeaderFooterPageTest, FontColourAndBracket) {
    CHeaderFooterJob job(&model_, nullptr, &devmode_, sizeof devmode_, printer_);
    ASSERT_EQ(Draw(job), 1);
    const std::vector<std::string> lines = qz::TakeDcRecordLines(dc_);
    std::vector<std::string> fonts, colours, escapes;
    for (const std::string& l : lines) {
        // 10 points at 600 dpi are 10 * 600 / 72 = 83.3, rounded to 83 and negative as a character
        // height. The font is selected once for each of the two lines.
        if (l.rfind("SelectObject font h=-83", 0) == 0) fonts.push_back(l);
        if (l.rfind("SetTextColor", 0) == 0) colours.push_back(l);
        if (l.rfind("ExtEscape", 0) == 0) escapes.push_back(l.substr(0, 16));
    }
    EXPECT_EQ(fonts.size(), 2u);  // 10 points at 600 dpi
    EXPECT_EQ(colours.front(), "SetTextColor " + std::to_string(0xCC6633));
    ASSERT_FALSE(escapes.empty());
    // The question for the render side's record comes before any other escape of the page.
    EXPECT_EQ(escapes.front(), "ExtEscape 20486 ");  // 0x5006 first
    EXPECT_EQ(qz::TakeDcRecordLines(dc_).size(), 0u);
    // The seven colours by name; any other name is no colour (black).
    for (const auto& [name, want, known] : {std::tuple{"Black", 0x000000u, true},
                                            {"Red", 0x0033FFu, true},
                                            {"Orange", 0x3399FFu, true},
                                            {"Yellow", 0x00CCFFu, true},
                                            {"Green", 0x658963u, true},
                                            {"Blue", 0xCC6633u, true},
                                            {"Purple", 0x93518Du, true},
                                            {"Pink", 0u, false}}) {
        model_.options["HFFontColor"] = name;
        // Starts as white, so the 0 expected for "Pink" shows that the call sets black itself and
        // does not leave the old value.
        COLORREF colour = 0xFFFFFF;
        EXPECT_EQ(job.GetHFColor(colour), known) << name;
        EXPECT_EQ(colour, want) << name;
    }
    model_.options["HFFontColor"] = "Blue";
    LOGFONTW font{};
    job.BuildHFFont(font);
    // No installed font has this face, so the structure is the one made up from the name, with the
    // quality set in that branch.
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Nowhere Sans");
    EXPECT_EQ(font.lfQuality, 2);

    // The begin escape refused: nothing drawn, the end still sent.
    beginAnswer_ = 0;
    EXPECT_EQ(Draw(job), -1);
    const std::vector<std::string> refused = qz::TakeDcRecordLines(dc_);
    EXPECT_EQ(std::count_if(refused.begin(), refused.end(),
                            [](const std::string& l) { return l.rfind("TextOutW", 0) == 0; }),
              0);
    // The last call is the end bracket, whose four input bytes are the DWORD 0.
    EXPECT_EQ(refused.back(), "ExtEscape 20488 4 4 [00 00 00 00]");
}

}  // namespace header_footer_test

namespace header_footer_ps_test {

using Qzpf::BuildPsHeaderFooterCode;
using Qzpf::HeaderFooterLine;
using Qzpf::PsHeaderFooterPage;

// Each line at its place inside the printable area of the page's own
// system (y down): the x of its start from the text's width, the top row's
// baseline a text height below the area's top, the bottom row's a fifth of
// it above the area's bottom.
TEST(HeaderFooterPostScript, EachLineAtItsPlace) {
    // The area runs from 100 to 4900 and from 200 to 6800, with text 50 high. The top baseline is
    // therefore 200 + 50 = 250, the bottom one 6800 - 50 / 5 = 6790, and the centre (100 + 4900) /
    // 2 = 2500.
    PsHeaderFooterPage page;
    page.width = 5000;
    page.height = 7000;
    page.left = 100;
    page.top = 200;
    page.right = 4900;
    page.bottom = 6800;
    page.fontPixels = 50;
    page.colour = 0x0000FF;  // red
    const struct {
        WORD position;
        const char* place;  // what follows the text's width on the stack
    } cases[] = {
        {0x0101, "pop 100 250 translate"},
        {0x0201, "2 div neg 2500 add 250 translate"},
        {0x0301, "neg 4900 add 250 translate"},
        {0x0103, "pop 100 6790 translate"},
        {0x0203, "2 div neg 2500 add 6790 translate"},
        {0x0303, "neg 4900 add 6790 translate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // The text holds both parentheses and a backslash, so one string covers the three
        // characters that must be escaped.
        const std::string code = BuildPsHeaderFooterCode({{c.position, u"Doc (1)\\x"}}, page);
        EXPECT_NE(code.find("(Doc \\(1\\)\\\\x) dup stringwidth pop " + std::string(c.place) +
                            " 1 -1 scale 0 0 moveto show grestore"),
                  std::string::npos)
            << code;
        EXPECT_NE(code.find("1 0 0 setrgbcolor /Helvetica findfont 50 scalefont setfont"),
                  std::string::npos)
            << code;
    }
    // Bold and italic choose the font; no line, an empty text, a place of
    // no row or column, or a page without size draw nothing.
    page.bold = page.italic = true;
    EXPECT_NE(BuildPsHeaderFooterCode({{0x0101, u"x"}}, page).find("/Helvetica-BoldOblique"),
              std::string::npos);
    EXPECT_EQ(BuildPsHeaderFooterCode({}, page), "");
    EXPECT_EQ(BuildPsHeaderFooterCode({{0x0101, u""}}, page), "");
    // 0x0102 names the middle row and 0x0401 a fourth column; each is skipped on its own, without
    // ending the loop.
    EXPECT_EQ(BuildPsHeaderFooterCode({{0x0102, u"x"}, {0x0401, u"x"}}, page), "");
    page.width = 0;
    EXPECT_EQ(BuildPsHeaderFooterCode({{0x0101, u"x"}}, page), "");
    // A printable area outside the page is the whole page.
    page.width = 5000;
    // The left edge is clamped to 5000, past the right edge at 4900, so the area counts as empty.
    // The top of 200 is given up with it, and the baseline becomes 0 + 50.
    page.left = 6000;
    EXPECT_NE(BuildPsHeaderFooterCode({{0x0101, u"x"}}, page).find("pop 0 50 translate"),
              std::string::npos);
}

TEST(HeaderFooterPostScript, ItemsOfOnePlaceShareALine) {
    Qzpf::HeaderFooterRecord record{};
    // Needed because a zeroed position is not kHfNotPrinted: the items left at 0 would be joined
    // into an extra line.
    std::fill(std::begin(record.positions), std::end(record.positions), Qzpf::kHfNotPrinted);
    std::u16string name = u"Ann", doc = u"Report";
    // The copies write no terminator; the zeroed record supplies it.
    std::copy(name.begin(), name.end(), record.userName);
    std::copy(doc.begin(), doc.end(), record.docName);
    record.positions[Qzpf::kHfUserName] = 0x0101;
    record.positions[Qzpf::kHfDocName] = 0x0101;
    record.positions[Qzpf::kHfPageNumber] = 0x0203;
    record.positions[Qzpf::kHfUserId] = 0x0301;  // empty: a line of nothing
    // Lines follow the order of the items, not their place on the sheet: the user ID at the right
    // top comes before the page number. Its empty text still makes a line, which
    // BuildPsHeaderFooterCode then passes over.
    EXPECT_EQ(Qzpf::HeaderFooterLines(record, u"Page 3"),
              (std::vector<HeaderFooterLine>{
                  {0x0101, u"Ann : Report"}, {0x0301, u""}, {0x0203, u"Page 3"}}));
}

}  // namespace header_footer_ps_test
