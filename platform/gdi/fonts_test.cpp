// Font enumeration over the machine's font list: families and faces, what a
// printer DC sees, stopping, and the list kept in the machine's settings.
#include "platform/gdi/fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/kernel/machine.h"
#include "testing/spooler_fixture.h"

namespace {

// One callback call as the test remembers it. The defaulted comparison lets a test check a whole
// face in one expectation.
struct Seen {
    std::u16string face;
    std::u16string full;
    std::u16string style;
    DWORD type;
    DWORD flags;
    LONG weight;
    bool operator==(const Seen&) const = default;
};

// Passed through lParam. A stopAfter of -1 never stops; a value of 1 makes the first call answer
// 0.
struct Record {
    std::vector<Seen> seen;
    int stopAfter = -1;
};

int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type, LPARAM lParam) {
    auto* record = reinterpret_cast<Record*>(lParam);
    // Relies on Enumerate passing the head of the larger records; a bare LOGFONTW here would make
    // these reads run past its end.
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    const auto* tm = reinterpret_cast<const NEWTEXTMETRICEXW*>(metric);
    record->seen.push_back({font->lfFaceName, full->elfFullName, full->elfStyle, type,
                            tm->ntmTm.ntmFlags, font->lfWeight});
    // Checked after the push, so the call that stops the enumeration is itself recorded.
    if (record->stopAfter >= 0 && static_cast<int>(record->seen.size()) >= record->stopAfter)
        return 0;
    // Any nonzero answer continues. 7 differs from the 1 returned for an empty enumeration, so a
    // test can tell the callback's answer was passed on.
    return 7;
}

// Full names rather than family names, because they show which face of a family was chosen.
std::vector<std::u16string> Faces(const Record& r) {
    std::vector<std::u16string> out;
    for (const Seen& s : r.seen) out.push_back(s.full);
    return out;
}

class GdiFontsTest : public qztest::FreshMachineTest {
  protected:
    // The base set-up runs first, then the sample driver package is installed, and last the font
    // list is replaced as a whole, so the default fonts do not disturb the expected lists.
    void SetUp() override {
        FreshMachineTest::SetUp();
        qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
        // The order matters, as enumeration follows it. "arial" comes last and in lower case to
        // test that it joins the Arial family, one printer name differs in case from the other,
        // and "Another" is a printer that no test here opens.
        updateSettings([](qz::MachineSettings& s) {
            s.fonts = {
                {u"Arial", u"Arial", u"Regular", 4, 0, u""},
                {u"Arial", u"Arial Bold Italic", u"Bold Italic", 4, 0, u""},
                {u"Modern", u"Modern", u"Regular", 1, 0, u""},
                {u"QZ Gothic", u"QZ Gothic", u"Regular", 2, 0, u"QZ Sample 5500"},
                {u"QZ Open", u"QZ Open Bold", u"Bold", 2, NTM_PS_OPENTYPE, u"qz sample 5500"},
                {u"Elsewhere", u"Elsewhere", u"Regular", 2, 0, u"Another"},
                {u"arial", u"Arial Narrow", u"Regular", 4, 0, u""},
            };
        });
    }
};

TEST_F(GdiFontsTest, FamiliesThenTheFacesOfOneFamily) {
    HDC screen = GetDC(GetDesktopWindow());
    Record families;
    // Seven list entries shrink to two: three belong to printers and two are further Arial faces.
    // The result is the callback's last answer.
    EXPECT_EQ(EnumFontFamiliesW(screen, nullptr, Collect, reinterpret_cast<LPARAM>(&families)), 7);
    // One call per family (names without case), its first face; no device fonts.
    EXPECT_EQ(Faces(families), (std::vector<std::u16string>{u"Arial", u"Modern"}));
    EXPECT_EQ(families.seen[0].type, TRUETYPE_FONTTYPE);
    EXPECT_EQ(families.seen[1].type, RASTER_FONTTYPE);

    Record faces;
    // The upper-case request finds both "Arial" entries and the "arial" one, in list order.
    EnumFontFamiliesW(screen, u"ARIAL", Collect, reinterpret_cast<LPARAM>(&faces));
    ASSERT_EQ(faces.seen.size(), 3u);
    // Weight 700 and the two flags are derived from the style name alone; the list entry itself
    // has flags 0.
    EXPECT_EQ(faces.seen[1], (Seen{u"Arial", u"Arial Bold Italic", u"Bold Italic", 4,
                                   NTM_BOLD | NTM_ITALIC, 700}));
    EXPECT_EQ(faces.seen[0].flags, NTM_REGULAR);
    EXPECT_EQ(faces.seen[2].full, u"Arial Narrow");

    // The Ex form names the family in the LOGFONTW; an empty name lists families.
    LOGFONTW request{};
    request.lfCharSet = DEFAULT_CHARSET;
    Record ex;
    EnumFontFamiliesExW(screen, &request, Collect, reinterpret_cast<LPARAM>(&ex), 0);
    EXPECT_EQ(Faces(ex), Faces(families));
    std::u16string_view name = u"Modern";
    // Copies no terminator; the zeroed request supplies it.
    std::copy(name.begin(), name.end(), request.lfFaceName);
    Record modern;
    EnumFontFamiliesExW(screen, &request, Collect, reinterpret_cast<LPARAM>(&modern), 0);
    EXPECT_EQ(Faces(modern), (std::vector<std::u16string>{u"Modern"}));
    // The face name is still "Modern", which is in the list, so only the character set can be the
    // cause of the empty result.
    request.lfCharSet = 128;  // a character set no font of the list has
    Record none;
    EXPECT_EQ(EnumFontFamiliesExW(screen, &request, Collect, reinterpret_cast<LPARAM>(&none), 0),
              1);
    EXPECT_TRUE(none.seen.empty());
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiFontsTest, APrinterSeesItsOwnDeviceFontsToo) {
    // The name differs in case from the one in the font list, so this also covers the caseless
    // printer match.
    HDC printer = CreateICW(nullptr, u"QZ SAMPLE 5500", nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    Record all;
    EnumFontFamiliesW(printer, nullptr, Collect, reinterpret_cast<LPARAM>(&all));
    EXPECT_EQ(Faces(all),
              (std::vector<std::u16string>{u"Arial", u"Modern", u"QZ Gothic", u"QZ Open Bold"}));
    EXPECT_EQ(all.seen[3].type, DEVICE_FONTTYPE);
    // The flags kept in the list are joined with those derived from the style.
    EXPECT_EQ(all.seen[3].flags, NTM_PS_OPENTYPE | NTM_BOLD);
    DeleteDC(printer);
}

TEST_F(GdiFontsTest, StopsWhenTheCallbackSaysSoAndRefusesBadCalls) {
    HDC screen = GetDC(nullptr);
    Record first;
    // Arial has three faces, so a count of one proves that the enumeration was cut short.
    first.stopAfter = 1;
    EXPECT_EQ(EnumFontFamiliesW(screen, u"Arial", Collect, reinterpret_cast<LPARAM>(&first)), 0);
    EXPECT_EQ(first.seen.size(), 1u);
    Record nothing;
    // An unknown family is no error: the answer is 1 and the callback never runs.
    EXPECT_EQ(EnumFontFamiliesW(screen, u"Missing", Collect, reinterpret_cast<LPARAM>(&nothing)),
              1);
    EXPECT_TRUE(nothing.seen.empty());
    EXPECT_EQ(EnumFontFamiliesW(screen, nullptr, nullptr, 0), 0);
    ReleaseDC(nullptr, screen);
    // The same handle that worked above is refused once released, and the error code tells this 0
    // from a callback's 0.
    EXPECT_EQ(EnumFontFamiliesW(screen, nullptr, Collect, reinterpret_cast<LPARAM>(&nothing)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(EnumFontFamiliesExW(screen, nullptr, Collect, 0, 0), 0);
}

TEST(MachineFonts, KeptAsReadableLinesOfTheSettingsFile) {
    qz::MachineSettings s = qz::MachineSettings::Defaults();
    EXPECT_FALSE(s.fonts.empty());
    s.fonts = {{u"Arial", u"Arial Bold", u"Bold", 4, 0, u""},
               {u"QZ Gothic", u"QZ Gothic", u"", 2, 0x20000, u"QZ Printer"}};
    const std::string text = qz::SerializeMachineSettings(s);
    // The fields run type, flags, printer, family, full name, style, and numbering starts at 1.
    // The empty printer leaves two bars side by side.
    EXPECT_NE(text.find("Font1=4|0||Arial|Arial Bold|Bold"), std::string::npos);
    // Flags are written in decimal: 0x20000 is 131072. An empty style leaves a bar at the end of
    // the line.
    EXPECT_NE(text.find("Font2=2|131072|QZ Printer|QZ Gothic|QZ Gothic|"), std::string::npos);
    // Reading the text back must give an equal list, empty fields included.
    EXPECT_EQ(qz::ParseMachineSettings(text).fonts, s.fonts);

    // Lines without six fields, with bad numbers or without a family are left out.
    const qz::MachineSettings parsed = qz::ParseMachineSettings(
        "[Fonts]\nFont1=4|0||Arial|Arial|Regular\nFont2=4|0|Arial\nFont3=x|0||A|A|\n"
        "Font4=4|0|||A|\nFont5=4|0||A|B|C|D\nFont6=-1|0||A|A|\n");
    // Only Font1 survives. Font5, for instance, has seven fields and Font6 a negative type.
    EXPECT_EQ(parsed.fonts,
              (std::vector<qz::MachineFont>{{u"Arial", u"Arial", u"Regular", 4, 0, u""}}));
    // Without the section the defaults stand.
    EXPECT_EQ(qz::ParseMachineSettings("[Identity]\nUserName=Bob\n").fonts,
              qz::MachineSettings::Defaults().fonts);
}

}  // namespace
