// The font substitution table of both cores, over the machine's font list
// (enumerated by GDI), a data manager that answers the device fonts, and the
// printer data of an installed printer.
#include "framework/features/font_substitute.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/description/feature_data_cache.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/testing/fake_core_helper.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "framework/model/testing/small_description.h"
#include "framework/util/text_convert.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace Qzpf {
namespace {

using Faces = std::vector<std::u16string>;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// The printer that SetUp installs in both fixtures. The font list also gives it as the owner of
// the device fonts, so the two must match.
constexpr char16_t kPrinter[] = u"QZ Font Printer";
constexpr char16_t kDont[] = u"Do not substitute";

// One device font as the fake data manager answers it. An empty string or list stands for a
// missing attribute and makes the matching query fail.
struct DeviceFont {
    std::string name;
    std::u16string display;  // empty: the display name cannot be read
    std::string metrics;     // empty: no "*KFMName:"
    std::vector<std::string> substitutes;
};

// Device fonts, the don't-substitute text and the PostScript core's
// substitutions, as the description and the core would answer them.
class FontSettings : public qztest::FakeDataMgr {
  public:
    std::vector<DeviceFont> fonts;
    std::map<std::u16string, std::u16string> coreTable;
    // Kept as a list in call order, so that clearing the same font twice shows up as two entries.
    std::vector<std::pair<std::u16string, std::u16string>> coreSets;  // "<none>" for no name
    std::map<std::string, DWORD> featureTypes;
    bool hasDontText = true;

    // Answers a single feature, the one whose display name is the text of the don't-substitute
    // choice. On false, `name` is left untouched.
    bool GetFeatureDisplayName(const std::string& feature, std::u16string& name) override {
        if (feature != "DontSubstiture" || !hasDontText) return false;
        name = kDont;
        return true;
    }
    // A feature without an entry answers kFeatureTypeNone, so a test lists just the features whose
    // type matters to it.
    DWORD GetFeatureType(const std::string& feature) override {
        auto it = featureTypes.find(feature);
        return it == featureTypes.end() ? kFeatureTypeNone : it->second;
    }
    HRESULT GetDeviceFontNames(std::vector<std::string>& names) override {
        for (const DeviceFont& f : fonts) names.push_back(f.name);
        return S_OK;
    }
    // A font without substitutes fails here instead of answering an empty list. Found names are
    // appended, so entries the caller already has stay in place.
    HRESULT GetSubstituteFontNames(const std::string& font,
                                   std::vector<std::string>& names) override {
        const DeviceFont* f = Find(font);
        if (f == nullptr || f->substitutes.empty()) return E_FAIL;
        names.insert(names.end(), f->substitutes.begin(), f->substitutes.end());
        return S_OK;
    }
    // On success `*data` points into the strings held in `fonts`, so it is valid until that entry
    // changes. On failure the three outputs are not written.
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR keyword, DWORD* type, const BYTE** data,
                                   DWORD* size) override {
        const DeviceFont* f = Find(font);
        if (f == nullptr) return E_FAIL;
        // The size is in bytes and counts the NUL: "QZ Courier" has 10 units, so it answers (10 +
        // 1) * 2 = 22.
        if (std::string(keyword) == "DisplayName" && !f->display.empty()) {
            *type = kADT_UNICODE;
            *data = reinterpret_cast<const BYTE*>(f->display.c_str());
            *size = static_cast<DWORD>((f->display.size() + 1) * 2);
            return S_OK;
        }
        // An ASCII value, one byte per character plus the NUL: "MA" answers 3. An empty metrics
        // name falls through to E_FAIL.
        if (std::string(keyword) == "*KFMName:" && !f->metrics.empty()) {
            *type = kADT_ASCII;
            *data = reinterpret_cast<const BYTE*>(f->metrics.c_str());
            *size = static_cast<DWORD>(f->metrics.size() + 1);
            return S_OK;
        }
        return E_FAIL;
    }
    // A font without a substitution is not an error: the answer is S_OK with a null name. A found
    // name points into `coreTable` and is valid while that entry is unchanged.
    HRESULT GetFontSubstitution(PCWSTR font, PCWSTR* device) override {
        auto it = coreTable.find(font);
        *device = it == coreTable.end() ? nullptr : it->second.c_str();
        return S_OK;
    }
    HRESULT SetFontSubstitution(PCWSTR font, PCWSTR device) override {
        coreSets.emplace_back(font, device ? device : u"<none>");
        return S_OK;
    }

  private:
    // Null when no font has the name. The pointer refers to an element of `fonts`, so it must not
    // be kept across changes to the vector.
    const DeviceFont* Find(const std::string& name) const {
        for (const DeviceFont& f : fonts)
            if (f.name == name) return &f;
        return nullptr;
    }
};

// Gives each test an installed printer opened with full access, a known machine font list and a
// data manager with three device fonts. The printer's GDI fonts and the data manager's fonts
// differ on purpose, which shows where each core takes its choices from.
class FontSubstituteTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", kPrinter);
        // OpenPrinterW takes a writable string, so the constant is copied first.
        std::u16string name(kPrinter);
        // Full access is needed because the tests write and delete printer data.
        // AFailedSaveIsReported opens a second handle without it to get a refusal.
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &access));
        // Each entry gives the family first and the full name second. "Arial" and "Arial Bold"
        // share the family Arial, so a list of full names has both while a list of families has
        // one. The doubled Arial Bold entry checks that duplicates are dropped.
        updateSettings([](qz::MachineSettings& s) {
            s.fonts = {
                {u"Times New Roman", u"Times New Roman", u"Regular", 4, 0, u""},
                {u"Arial", u"Arial", u"Regular", 4, 0, u""},
                {u"Arial", u"Arial Bold", u"Bold", 4, 0, u""},
                {u"Arial", u"Arial Bold", u"Bold", 4, 0, u""},  // installed twice
                {u"Modern", u"Modern", u"Regular", 1, 0, u""},  // raster: never substituted
                {u"Courier New", u"Courier New", u"Regular", 4, 0, u""},
                // The printer's own fonts, and one of another printer.
                {u"QZ Gothic", u"QZ Gothic", u"Regular", 2, 0, kPrinter},
                {u"QZ Courier", u"QZ Courier", u"Regular", 2, 0, kPrinter},
                {u"QZ Open", u"QZ Open", u"Regular", 2, 0x20000, kPrinter},
                {u"QZ TrueDevice", u"QZ TrueDevice", u"Regular", 6, 0, kPrinter},
                {u"Other Device", u"Other Device", u"Regular", 2, 0, u"Another Printer"},
            };
        });
        // The order matters: QZCourier and QZScript both name "Times New Roman", and the later one
        // wins on a reset. "Wingdings" is missing from the machine list above, and QZScript has no
        // metrics name to store.
        settings_.fonts = {
            {"QZCourier", u"QZ Courier", "MA", {"Courier New", "Times New Roman"}},
            {"QZGothic", u"QZ Gothic", "MC", {"Arial", "Wingdings"}},
            {"QZScript", u"QZ Script", "", {"Times New Roman"}},
        };
    }
    void TearDown() override {
        // The handle is null when SetUp stopped before opening the printer.
        if (printer_) ClosePrinter(printer_);
        MachineTest::TearDown();
    }

    // The stored bytes, or an empty vector when the value is missing or cannot be read. Tests use
    // the empty answer to check that nothing was saved.
    std::vector<BYTE> StoredTable() {
        DWORD type = 0;
        DWORD needed = 0;
        // The first call passes no buffer and serves to learn the size. Its result is ignored
        // because `needed` stays 0 when there is no value.
        GetPrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTable", &type, nullptr, 0,
                          &needed);
        std::vector<BYTE> bytes(needed);
        if (needed == 0 || GetPrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTable", &type,
                                             bytes.data(), needed, &needed) != ERROR_SUCCESS)
            return {};
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        return bytes;
    }
    DWORD StoredSize() {
        DWORD type = 0;
        DWORD needed = 0;
        // Stays 0 when the read fails; the expectations below then report the failure without
        // stopping the test.
        DWORD value = 0;
        EXPECT_EQ(GetPrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTableSize", &type,
                                    reinterpret_cast<BYTE*>(&value), sizeof value, &needed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        return value;
    }

    HANDLE printer_ = nullptr;
    FontSettings settings_;
};

// Follows the Unidrv table through a whole round: set, save, compare the exact bytes, load into a
// second object, remove one entry and save again.
TEST_F(FontSubstituteTest, UnidrvTableStoredInPrinterData) {
    settings_.options["PluginType"] = "Unidrv";
    std::unique_ptr<CFontSubstitute> table = CreateFontSubstitute(&settings_, printer_);
    ASSERT_NE(dynamic_cast<CFontSubstituteUni*>(table.get()), nullptr);
    // 'TA' to the font whose metrics name is 'MA', 'TB' to the one of 'MC'.
    ASSERT_EQ(table->SetSubstitution(u"TB", u"QZ Gothic"), S_OK);
    // Set after "TB" yet stored before it, because the table is ordered by face name and not by
    // the order of the calls.
    ASSERT_EQ(table->SetSubstitution(u"TA", u"QZ Courier"), S_OK);
    ASSERT_EQ(table->Save(), S_OK);
    const std::vector<BYTE> expected = {'T', 0,   'A', 0, 0, 0,   'M', 0,   'A', 0, 0, 0, 'T',
                                        0,   'B', 0,   0, 0, 'M', 0,   'C', 0,   0, 0, 0, 0};
    // Four texts of two units with their NULs and the closing NUL: 13 units.
    EXPECT_EQ(StoredTable(), expected);
    // The size value counts bytes, not units: 13 units are 26 bytes.
    EXPECT_EQ(StoredSize(), expected.size());

    // A new object reads the same table back; removing a substitution and
    // saving leaves only the other.
    std::unique_ptr<CFontSubstitute> again = CreateFontSubstitute(&settings_, printer_);
    again->Load();
    FontSubstitutionMap map;
    again->GetTable(map);
    EXPECT_EQ(map, (FontSubstitutionMap{{u"TA", u"QZ Courier"}, {u"TB", u"QZ Gothic"}}));
    std::u16string choice;
    ASSERT_EQ(again->GetSubstitution(u"TB", choice), S_OK);
    EXPECT_EQ(choice, u"QZ Gothic");
    // A font without an entry answers the don't-substitute text with S_OK, so a caller can show
    // the choice as it is.
    ASSERT_EQ(again->GetSubstitution(u"Arial", choice), S_OK);
    EXPECT_EQ(choice, kDont);
    // Choosing the don't-substitute text removes the entry; the text itself is never stored.
    ASSERT_EQ(again->SetSubstitution(u"TB", kDont), S_OK);
    again->Save();
    EXPECT_EQ(ParseFontSubTable(StoredTable()), (Pairs{{u"TA", u"MA"}}));
    // One pair is left: "TA" and "MA" with their NULs are 6 units, the closing NUL makes 7, so 14
    // bytes. The size must shrink along with the table.
    EXPECT_EQ(StoredSize(), 14u);
}

TEST_F(FontSubstituteTest, AFailedSaveIsReported) {
    // A user who may not change the printer's data.
    std::u16string name(kPrinter);
    HANDLE readOnly = nullptr;
    // Without printer defaults the handle gets no right to change printer data, so the write in
    // Save is refused.
    ASSERT_TRUE(OpenPrinterW(name.data(), &readOnly, nullptr));
    CFontSubstituteUni table(&settings_, readOnly);
    table.SetTable({{u"Arial", u"QZ Gothic"}});
    EXPECT_EQ(table.Save(), E_FAIL);
    EXPECT_TRUE(StoredTable().empty());
    ClosePrinter(readOnly);
    // The same table saves through the full-access handle, which shows that the failure above came
    // from the handle's rights and not from the table's content.
    CFontSubstituteUni writable(&settings_, printer_);
    writable.SetTable({{u"Arial", u"QZ Gothic"}});
    EXPECT_EQ(writable.Save(), S_OK);
}

// Load merges into the map. An entry already there wins over the stored one, and a metrics name
// that no device font has still yields an entry, with an empty display name.
TEST_F(FontSubstituteTest, UnidrvLoadKeepsWhatItHasAndNamesUnknownMetricsEmpty) {
    const Pairs stored = {{u"Arial", u"MC"}, {u"Courier New", u"ZZ"}, {u"Times New Roman", u""}};
    std::vector<BYTE> bytes = BuildFontSubTable(stored);
    // Written straight to the spooler, since a table with the unknown name "ZZ" could not come
    // from the device fonts of this fixture.
    ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTable", REG_BINARY,
                                bytes.data(), static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
    CFontSubstituteUni table(&settings_, printer_);
    // The stored "MC" would turn Arial into "QZ Gothic"; this earlier entry must survive the load.
    table.SetTable({{u"Arial", u"QZ Courier"}});
    table.Load();
    FontSubstitutionMap map;
    table.GetTable(map);
    EXPECT_EQ(map,
              (FontSubstitutionMap{
                  {u"Arial", u"QZ Courier"}, {u"Courier New", u""}, {u"Times New Roman", u""}}));

    // A missing value leaves the map as it is.
    DeletePrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTable");
    CFontSubstituteUni empty(&settings_, printer_);
    empty.SetTable({{u"X", u"Y"}});
    empty.Load();
    // `map` still holds the three entries from above, so the comparison also shows that GetTable
    // replaces the caller's content.
    empty.GetTable(map);
    EXPECT_EQ(map, (FontSubstitutionMap{{u"X", u"Y"}}));
}

TEST_F(FontSubstituteTest, TrueTypeFontsAndChoices) {
    // "PluginType" is not set here, which selects the Unidrv kind.
    std::unique_ptr<CFontSubstitute> uni = CreateFontSubstitute(&settings_, printer_);
    Faces list = {u"(caller's)"};
    ASSERT_EQ(uni->GetTrueTypeFonts(list), S_OK);
    // Full names of every TrueType face, sorted, each once; no raster or device font.
    EXPECT_EQ(list,
              (Faces{u"Arial", u"Arial Bold", u"Courier New", u"Times New Roman", u"(caller's)"}));
    // Unlike GetTrueTypeFonts, which keeps the caller's entries behind its own, this call replaces
    // the list: "old" must be gone.
    Faces choices = {u"old"};
    ASSERT_EQ(uni->GetSubstituteChoices(choices), S_OK);
    EXPECT_EQ(choices, (Faces{kDont, u"QZ Courier", u"QZ Gothic", u"QZ Script"}));
    // One device font whose display name cannot be read, here QZGothic, fails the whole list
    // instead of being skipped.
    settings_.fonts[1].display.clear();
    EXPECT_EQ(uni->GetSubstituteChoices(choices), E_FAIL);
    // Arial has no substitution, so the answer would be the don't-substitute text. Without that
    // text the query has to fail.
    settings_.hasDontText = false;
    std::u16string choice;
    EXPECT_EQ(uni->GetSubstitution(u"Arial", choice), E_FAIL);

    // A machine without TrueType fonts.
    updateSettings([](qz::MachineSettings& s) {
        s.fonts = {{u"Modern", u"Modern", u"Regular", 1, 0, u""}};
    });
    // New objects are created after the change because the font list is collected when an object
    // is built. Both kinds must report E_FAIL and leave the list empty.
    for (const char* kind : {"Unidrv", "PScript"}) {
        settings_.options["PluginType"] = kind;
        std::unique_ptr<CFontSubstitute> none = CreateFontSubstitute(&settings_, printer_);
        Faces nothing;
        EXPECT_EQ(none->GetTrueTypeFonts(nothing), E_FAIL) << kind;
        EXPECT_TRUE(nothing.empty());
    }
}

TEST_F(FontSubstituteTest, ResetToDefaultsOnlyForInstalledFonts) {
    CFontSubstituteUni table(&settings_, printer_);
    // The object is constructed directly, not through CreateFontSubstitute, so it has to be built
    // here. Without the enumerated fonts the reset could not tell which ones are installed.
    table.Build();
    // An entry outside the defaults, to show that a reset replaces the table and does not add to
    // it.
    table.SetTable({{u"Old", u"QZ Courier"}});
    EXPECT_EQ(table.ResetToDefaults(), S_OK);
    FontSubstitutionMap map;
    table.GetTable(map);
    // "Wingdings" is not installed; "QZ Script" comes later than "QZ Courier"
    // and takes "Times New Roman" over.
    EXPECT_EQ(map, (FontSubstitutionMap{{u"Arial", u"QZ Gothic"},
                                        {u"Courier New", u"QZ Courier"},
                                        {u"Times New Roman", u"QZ Script"}}));
    // Saved: "QZ Script" has no metrics name.
    EXPECT_EQ(ParseFontSubTable(StoredTable()),
              (Pairs{{u"Arial", u"MC"}, {u"Courier New", u"MA"}, {u"Times New Roman", u""}}));
}

// With the PostScript core the object keeps no table: queries and changes go to the data manager,
// device fonts come from GDI, and Save works by setting a printer property.
TEST_F(FontSubstituteTest, PostScriptForwardsToTheCore) {
    settings_.options["PluginType"] = "PScript";
    std::unique_ptr<CFontSubstitute> table = CreateFontSubstitute(&settings_, printer_);
    ASSERT_NE(dynamic_cast<CFontSubstitutePS*>(table.get()), nullptr);

    Faces faces;
    ASSERT_EQ(table->GetTrueTypeFonts(faces), S_OK);
    EXPECT_EQ(faces, (Faces{u"Arial", u"Courier New", u"Times New Roman"}));  // family names
    // Device fonts of this printer only, neither TrueType nor PostScript OpenType.
    Faces choices;
    // "QZ Script" is missing although the data manager knows it, because this kind takes its
    // choices from the printer's GDI fonts. "QZ Open", "QZ TrueDevice" and "Other Device" are
    // filtered out.
    ASSERT_EQ(table->GetSubstituteChoices(choices), S_OK);
    EXPECT_EQ(choices, (Faces{kDont, u"QZ Courier", u"QZ Gothic"}));

    // Changed after the object was built, yet seen by the next query, since each query asks the
    // core.
    settings_.coreTable[u"Arial"] = u"QZ Gothic";
    std::u16string choice;
    ASSERT_EQ(table->GetSubstitution(u"Arial", choice), S_OK);
    EXPECT_EQ(choice, u"QZ Gothic");
    ASSERT_EQ(table->GetSubstitution(u"Courier New", choice), S_OK);
    EXPECT_EQ(choice, kDont);

    // The don't-substitute text and an empty choice clear the substitution.
    EXPECT_EQ(table->SetSubstitution(u"Arial", kDont), S_OK);
    EXPECT_EQ(table->SetSubstitution(u"Arial", u""), S_OK);
    EXPECT_EQ(table->SetSubstitution(u"Courier New", u"QZ Courier"), S_OK);
    EXPECT_EQ(
        settings_.coreSets,
        (Pairs{{u"Arial", u"<none>"}, {u"Arial", u"<none>"}, {u"Courier New", u"QZ Courier"}}));

    // Saving sets the first printer property with a PPD keyword to itself.
    settings_.options["Duplex"] = "On";
    settings_.options["InstalledMemory"] = "256MB";
    settings_.options["Stapler"] = "Installed";
    // Duplex has a keyword but is a document feature, and InstalledMemory is a printer feature
    // without a keyword. Stapler is the only one that meets both conditions, so it alone is set,
    // to its present value "Installed".
    settings_.featureTypes = {{"Duplex", kFeatureTypeDocument},
                              {"InstalledMemory", kFeatureTypePrinter},
                              {"Stapler", kFeatureTypePrinter}};
    settings_.featureAttributes[{"Duplex", "*PPDKeywordMap:"}] = {"Duplex"};
    settings_.featureAttributes[{"Stapler", "*PPDKeywordMap:"}] = {"Stapler"};
    settings_.setCalls.clear();
    EXPECT_EQ(table->Save(), S_OK);
    EXPECT_EQ(settings_.setCalls,
              (std::vector<std::pair<std::string, std::string>>{{"Stapler", "Installed"}}));
    // When the data manager refuses the property, Save must report it.
    settings_.refusedFeatures = {"Stapler"};
    EXPECT_EQ(table->Save(), E_FAIL);
    // Nothing is kept in printer data for this core.
    EXPECT_TRUE(StoredTable().empty());
}

TEST(FontSubTable, ReadsCompletePairsOnly) {
    // Lays out each unit low byte first, as in the stored value. `oddByte` adds half a unit at the
    // end.
    auto bytes = [](std::u16string_view units, bool oddByte = false) {
        std::vector<BYTE> out;
        for (char16_t u : units) {
            out.push_back(static_cast<BYTE>(u & 0xFF));
            out.push_back(static_cast<BYTE>(u >> 8));
        }
        if (oddByte) out.push_back('x');
        return out;
    };
    using std::u16string_view;
    struct Case {
        const char* name;
        std::vector<BYTE> value;
        Pairs pairs;
    };
    // The views carry explicit lengths because the texts contain NULs, where a plain literal would
    // end early. In "metrics name cut" the seventh unit, N, has no NUL after it, so B is dropped
    // and only the complete pair A, M is left.
    const Case cases[] = {
        {"two pairs", bytes(u16string_view(u"A\0M\0B\0N\0\0", 9)), {{u"A", u"M"}, {u"B", u"N"}}},
        {"no closing NUL", bytes(u16string_view(u"A\0M\0", 4)), {{u"A", u"M"}}},
        {"metrics name cut", bytes(u16string_view(u"A\0M\0B\0N", 7)), {{u"A", u"M"}}},
        {"face cut", bytes(u16string_view(u"A\0M\0BB", 6)), {{u"A", u"M"}}},
        {"odd last byte", bytes(u16string_view(u"A\0M\0", 4), true), {{u"A", u"M"}}},
        {"empty face ends", bytes(u16string_view(u"\0X\0Y\0", 5)), {}},
        {"empty metrics name", bytes(u16string_view(u"A\0\0\0", 4)), {{u"A", u""}}},
        {"nothing", {}, {}},
        {"one byte", {'A'}, {}},
        {"non-ASCII units",
         bytes(u16string_view(u"\u00C9\uFFFF\0\u3042\0", 5)),
         {{u"\u00C9\uFFFF", u"\u3042"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseFontSubTable(c.value), c.pairs);
    }
    // An empty metrics name in a pair does not end the table; only an empty face name does. So "B"
    // survives the round trip.
    const Pairs pairs = {{u"Arial", u"MA"}, {u"B", u""}};
    EXPECT_EQ(ParseFontSubTable(BuildFontSubTable(pairs)), pairs);
    // No pairs still give the closing NUL, one unit of two bytes.
    EXPECT_EQ(BuildFontSubTable({}), (std::vector<BYTE>{0, 0}));
}

}  // namespace
}  // namespace Qzpf

// ---- over a real device model manager -------------------------------------------

namespace Qzpf {
namespace {

// A small description with the don't-substitute text and three device fonts, each with a metrics
// name and one default TrueType font. "MS Mincho" is there as a default that must be left out for
// lack of the font.
constexpr char kFontDescription[] = R"dqd(
*Feature: DontSubstiture
{
    *Name: "Keep the TrueType font"
    *InputType: PickOne
    *DefaultOption: None
    *OEMDataType: TEMPORARY
    *Option: None
    {
        *Value: 0
    }
}
*DeviceFont: QZCourier
{
    *Name: "QZ Courier"
    *KFMName: "QZCOUR.KFM"
    *SubstFont:
    {
        *rcNameID: "Courier New"
    }
}
*DeviceFont: QZGothic
{
    *Name: "QZ Gothic"
    *KFMName: "QZGOTH.KFM"
    *SubstFont:
    {
        *rcNameID: "Arial"
    }
}
*DeviceFont: QZMincho
{
    *Name: "QZ Mincho"
    *KFMName: "QZMIN.KFM"
    *SubstFont:
    {
        *rcNameID: "MS Mincho"
    }
}
)dqd";

// Runs the table over the real data manager and device model manager, so that names, metrics names
// and defaults come from a parsed description and not from prepared answers.
class FontSubstituteOnARealManager : public modeltest::SmallDescriptionTest {
  protected:
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", kPrinter);
        std::u16string name(kPrinter);
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &access));
        CDeviceDescription_PlugIn* description = Describe(kFontDescription);
        ASSERT_NE(description, nullptr);
        // The manager gets its core helper and the description before Initialize, and the data
        // manager is connected only once that has succeeded.
        manager_.SetCoreHelperUni(&core_);
        manager_.SetPlugInDescription(description);
        ASSERT_EQ(manager_.Initialize(1), S_OK);
        data_.SetDeviceModelMgr(&manager_);
    }
    void TearDown() override {
        if (printer_) ClosePrinter(printer_);
        SmallDescriptionTest::TearDown();
    }
    // The order of these members matters: they are destroyed in reverse, so `data_` goes before
    // the manager it points to, and the manager before its core helper.
    modeltest::FakeCoreHelperUni core_;
    CDeviceModelMgr manager_;
    CDataMgr data_;
    HANDLE printer_ = nullptr;
};

TEST_F(FontSubstituteOnARealManager, DefaultsFromTheDescriptionStoredByMetricsName) {
    std::unique_ptr<CFontSubstitute> table = CreateFontSubstitute(&data_, printer_);
    Faces choices;
    ASSERT_EQ(table->GetSubstituteChoices(choices), S_OK);
    EXPECT_EQ(choices,
              (Faces{u"Keep the TrueType font", u"QZ Courier", u"QZ Gothic", u"QZ Mincho"}));

    // "MS Mincho" is not installed on this machine (the default font list).
    table->ResetToDefaults();
    FontSubstitutionMap map;
    table->GetTable(map);
    EXPECT_EQ(map,
              (FontSubstitutionMap{{u"Arial", u"QZ Gothic"}, {u"Courier New", u"QZ Courier"}}));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(GetPrinterDataByteVector(printer_, u"", u"FontSubTable", bytes));
    EXPECT_EQ(ParseFontSubTable(bytes),
              (Pairs{{u"Arial", u"QZGOTH.KFM"}, {u"Courier New", u"QZCOUR.KFM"}}));

    ASSERT_EQ(table->SetSubstitution(u"Arial", u"Keep the TrueType font"), S_OK);
    // A device font can be chosen for a font other than its default: QZ Mincho got no entry from
    // the reset but is still a valid choice.
    ASSERT_EQ(table->SetSubstitution(u"Times New Roman", u"QZ Mincho"), S_OK);
    table->Save();
    std::unique_ptr<CFontSubstitute> again = CreateFontSubstitute(&data_, printer_);
    // The printer data holds "QZCOUR.KFM" and "QZMIN.KFM"; loading has to turn them back into
    // display names. Arial, cleared above, must not return.
    again->Load();
    again->GetTable(map);
    EXPECT_EQ(map, (FontSubstitutionMap{{u"Courier New", u"QZ Courier"},
                                        {u"Times New Roman", u"QZ Mincho"}}));
}

}  // namespace
}  // namespace Qzpf
