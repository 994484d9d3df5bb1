// The single-feature and related paper-size kinds in a settings session on
// the sample printer, read and changed through the data manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/model/testing/settings_session.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/printer_id.h"
#include "platform/spooler/winspool.h"

namespace {

using namespace Qzpf;
using qztest::SessionCore;
using qztest::SettingsSession;

// Key below the current user's hive that Value reads and the first test writes. Values in it are
// named by the printer's identifier, alone or with IsInitialized appended.
constexpr char16_t kDontShow[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

// Each test runs once per core, given by GetParam. Current and Change open a session of their own,
// which ends when they return, so a change that Current sees has outlived the session that made
// it.
class SampleKinds : public storetest::StoreTest, public ::testing::WithParamInterface<SessionCore> {
  protected:
    // Any result other than S_OK comes back as the text E_FAIL, so a failed read shows up as a
    // mismatch in the caller's comparison. EXPECT is used because gtest's ASSERT macros need a
    // function returning void.
    std::string Current(const std::string& feature) {
        SettingsSession session;
        std::string error;
        EXPECT_TRUE(session.Open(printer_, description_, GetParam(), &error)) << error;
        std::string option;
        return session.Data().GetOption(feature, option) == S_OK ? option : "E_FAIL";
    }
    HRESULT Change(const std::string& feature, const std::string& option) {
        SettingsSession session;
        std::string error;
        EXPECT_TRUE(session.Open(printer_, description_, GetParam(), &error)) << error;
        return session.Data().SetOption(feature, option);
    }
    // Creates the identifier if the printer has none, so a test can name the registry values
    // before any feature has been used.
    std::u16string Id() {
        std::u16string id;
        EXPECT_TRUE(GetOrCreatePrinterId(printer_, id));
        return id;
    }
    // Looks into the registry directly, without a session, so the tests see what was stored and
    // not what a feature makes of it. The result tells whether the value exists; text is
    // overwritten in either case.
    static bool Value(const std::u16string& name, std::u16string* text = nullptr) {
        std::u16string read;
        const bool found = CCurrentUserRegAccess(kDontShow).ReadString(name, read);
        if (text != nullptr) *text = read;
        return found;
    }
};

TEST_P(SampleKinds, WarningAnswersAreKeptPerUserWhenThePrintersKeyExists) {
    const std::u16string id = Id();
    // Any value will do here: writing it brings the printer's key for this user into being, and
    // without that key the answer is not kept, as the next test shows.
    ASSERT_TRUE(WritePrinterUserRegString(printer_, u"NonDev", u"A", u"1"));  // the user's key
    ASSERT_EQ(Change("WarningDisplaying", "NotShow"), S_OK);
    std::u16string text;
    EXPECT_TRUE(Value(id, &text));
    EXPECT_EQ(text, u"no");
    EXPECT_TRUE(Value(id + u"IsInitialized", &text));
    EXPECT_EQ(text, u"On");
    EXPECT_EQ(Current("WarningDisplaying"), "NotShow");

    ASSERT_EQ(Change("WarningDisplaying", "Show"), S_OK);
    // Show is kept as the absence of the identifier's value, not as a word of its own, so going
    // back to Show has to delete what NotShow wrote.
    EXPECT_FALSE(Value(id));
    EXPECT_EQ(Current("WarningDisplaying"), "Show");
    // The shell's own tick counts as "do not show".
    ASSERT_TRUE(CCurrentUserRegAccess(kDontShow).WriteString(id, u"yes"));
    EXPECT_EQ(Current("WarningDisplaying"), "NotShow");
}

TEST_P(SampleKinds, WithoutThePrintersKeyNothingIsWrittenToTheRegistry) {
    const std::u16string id = Id();
    // The change still reports S_OK although nothing is kept, so a caller cannot tell from the
    // result that the answer will be gone in the next session.
    ASSERT_EQ(Change("WarningDisplaying", "NotShow"), S_OK);
    EXPECT_FALSE(Value(id));
    EXPECT_FALSE(Value(id + u"IsInitialized"));
    EXPECT_EQ(Current("WarningDisplaying"), "Show");  // the description's default
}

TEST_P(SampleKinds, WarningNeedsThePrintersIdentifier) {
    // A user who may not write printer data gets no identifier made.
    DeletePrinterDataExW(printer_, u"PrinterDriverData", u"PRNID");
    // The handle has use access only. The identifier was deleted through printer_ beforehand,
    // because one that already existed could simply be read.
    HANDLE user = Open(storetest::kPrinter, PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    SettingsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(user, description_, GetParam(), &error)) << error;
    std::u16string id;
    // Shows that opening the session did not create an identifier, so the failures below are those
    // of a printer without one.
    ASSERT_FALSE(GetPrinterId(user, id));
    std::string option;
    // Reading fails instead of falling back to the description's default, and even setting that
    // default, Show, is refused.
    EXPECT_EQ(session.Data().GetOption("WarningDisplaying", option), E_FAIL);
    EXPECT_EQ(session.Data().SetOption("WarningDisplaying", "Show"), E_FAIL);
}

TEST_P(SampleKinds, OutputPaperSizeChoosesAmongThePaperSizes) {
    SettingsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(printer_, description_, GetParam(), &error)) << error;
    std::vector<std::string> options;
    ASSERT_EQ(session.Manager().GetOptionNames("OutputPaperSize", options, 0), S_OK);
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(options.front(), "SameAsPaperSize");
    std::vector<std::string> papers;
    ASSERT_EQ(session.Manager().GetOptionNames("PaperSize", papers, 33), S_OK);
    // Starts at 1 because the first entry, SameAsPaperSize, refers to the chosen paper and is not
    // itself looked for among the paper sizes.
    for (size_t i = 1; i < options.size(); ++i)
        EXPECT_NE(std::find(papers.begin(), papers.end(), options[i]), papers.end()) << options[i];
    std::string option;
    ASSERT_EQ(session.Data().GetOption("OutputPaperSize", option), S_OK);
    EXPECT_EQ(option, "SameAsPaperSize");
    // Set and read back in the same session, so this shows that the option is accepted, not that
    // it outlasts the session.
    ASSERT_EQ(session.Data().SetOption("OutputPaperSize", "A3"), S_OK);
    ASSERT_EQ(session.Data().GetOption("OutputPaperSize", option), S_OK);
    EXPECT_EQ(option, "A3");
}

TEST_P(SampleKinds, UnitsDefaultFollowsTheUsersLocale) {
    for (const auto& [measure, expected] :
         {std::pair{u"0", "Millimeter"}, std::pair{u"1", "Inches"}}) {
        // Only the measurement system differs between the passes: 0 is metric and 1 is U.S. It is
        // set before the session opens, and each pass opens a new one, because a Units feature
        // keeps its default once it has been worked out.
        setLocale(u"49", measure, u"9");
        SettingsSession session;
        std::string error;
        ASSERT_TRUE(session.Open(printer_, description_, GetParam(), &error)) << error;
        std::vector<std::string> values;
        ASSERT_EQ(session.Manager().GetFeatureAttributeValues("Units", "DefaultOption", values),
                  S_OK);
        EXPECT_EQ(values, std::vector<std::string>{expected});
    }
}

TEST_P(SampleKinds, SameAsPaperSizeHasItsOwnName) {
    SettingsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(printer_, description_, GetParam(), &error)) << error;
    std::u16string name;
    ASSERT_TRUE(session.Manager().GetOptionDisplayName("OutputPaperSize", "SameAsPaperSize", name));
    EXPECT_EQ(name, u"Same as Paper Size");
    ASSERT_TRUE(session.Manager().GetOptionDisplayName("OutputPaperSize", "A3", name));
    // Only the start of the name is compared; whatever follows the size is left open.
    EXPECT_EQ(name.substr(0, 2), u"A3");
}

// Paper sizes in micrometres on both cores: the Unidrv core's sizes come in
// the GPD's master units, the PostScript core's in points.
TEST_P(SampleKinds, PaperDimensionsAreThePapersOwnSizes) {
    SettingsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(printer_, description_, GetParam(), &error)) << error;
    struct Case {
        const char* option;
        long width, length;
    };
    const Case cases[] = {{"A4", 210000, 297000},
                          {"A3", 297000, 420000},
                          {"Letter", 215900, 279400},
                          {"Legal", 215900, 355600},
                          {"Tabloid", 279400, 431800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::vector<std::string> values;
        ASSERT_EQ(session.Data().GetOptionAttributeValues("PaperSize", c.option, "PaperDimension",
                                                          values),
                  S_OK);
        // Width comes first, then length. The count is asserted before indexing, since values[1]
        // would otherwise read past the end of a shorter answer.
        ASSERT_EQ(values.size(), 2u);
        // A point or a master unit rounds to within a third of a millimetre.
        EXPECT_NEAR(std::stol(values[0]), c.width, 360);
        // A point is 25400 / 72 = 352.8 micrometres, just under the 360 allowed. A4's length of
        // 297000 is 841.9 points, and 842 whole points give 297039, which is 39 off.
        EXPECT_NEAR(std::stol(values[1]), c.length, 360);
    }
}

// The TEST_P bodies run only through this instantiation. The lambda ends each test's name with the
// core instead of an index, so a failure shows which core it belongs to.
INSTANTIATE_TEST_SUITE_P(BothCores, SampleKinds,
                         ::testing::Values(SessionCore::Unidrv, SessionCore::PostScript),
                         [](const auto& info) {
                             return info.param == SessionCore::Unidrv ? "Unidrv" : "PostScript";
                         });

}  // namespace
