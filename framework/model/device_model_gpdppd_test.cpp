// The core-driver models over recording fakes of the core helpers: what is
// passed to the helper, what happens without one or when it faults, the
// PostScript model's own display names, and the core options kept in a saved
// settings set.
#include "framework/model/device_model_gpdppd.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/model/testing/fake_core_helper.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/testing/store_fixture.h"

namespace Qzpf {
namespace {

using modeltest::FakeAttribute;
using modeltest::FakeCoreHelperPS;
using modeltest::FakeCoreHelperUni;

// Seven features in a fixed order that tests index and compare against. The first option of a list
// is expected to be current at the start, as "1" is for "%PagePerSheet".
void AddPsFeatures(FakeCoreHelperPS& ps) {
    ps.AddFeature("PageSize", {"A4", "Letter", "CustomPageSize"});
    ps.AddFeature("Duplex", {"None", "DuplexNoTumble", "DuplexTumble"});
    ps.AddFeature("Resolution", {"DPI600", "DPI1200"});
    ps.AddFeature("%PagePerSheet", {"1", "2", "4"});
    ps.AddFeature("Option1", {"False", "True"});
    ps.AddFeature("Collate", {"True", "False"});
    ps.AddFeature("InputSlot", {"Auto", "Tray1"});
    // Two features carry a group type, so the tests can tell that its value, and not its mere
    // presence, leaves a feature out of a saved set.
    ps.featureAttributes[{"Option1", "OpenGroupType"}] = FakeAttribute::Ascii("InstallableOptions");
    ps.featureAttributes[{"InputSlot", "OpenGroupType"}] = FakeAttribute::Ascii("General");
}

// Two of these four, Duplex and Orientation, are public pseudo-features and drop out of a saved
// set; PaperSize and Resolution stay.
void AddGpdFeatures(FakeCoreHelperUni& uni) {
    uni.AddFeature("PaperSize", {"A4", "LETTER"});
    uni.AddFeature("Duplex", {"NONE", "VERTICAL", "HORIZONTAL"});
    uni.AddFeature("Orientation", {"PORTRAIT", "LANDSCAPE_CC90"});
    uni.AddFeature("Resolution", {"600dpi", "1200dpi"});
}

// --- forwarding ---

TEST(CoreModel, OptionsGoToTheHelperAsGiven) {
    FakeCoreHelperUni uni;
    AddGpdFeatures(uni);
    CDeviceModel_Gpd model(&uni);

    PCSTR option = nullptr;
    ASSERT_EQ(model.GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "NONE");
    // The short form has no devmode of its own, so the helper must see null and 0, not a buffer
    // made up by the model.
    EXPECT_EQ(uni.lastGet.devmode, nullptr);
    EXPECT_EQ(uni.lastGet.size, 0u);
    EXPECT_EQ(uni.lastGet.feature, "Duplex");

    DEVMODEW dm{};
    // The 300 is not taken from sizeof, so a model that put in its own size would be caught.
    ASSERT_EQ(model.GetOptionFromDevmode(&dm, 300, "PaperSize", &option), S_OK);
    EXPECT_EQ(uni.lastGet.devmode, &dm);
    EXPECT_EQ(uni.lastGet.size, 300u);
    EXPECT_EQ(uni.lastGet.feature, "PaperSize");

    // One pair into the helper's own settings, conflicts resolved, the
    // caller's result word filled by the helper.
    uni.resultWord = SETOPTIONS_RESULT_CONFLICT_RESOLVED;
    const PRINT_FEATURE_OPTION pair{"Duplex", "VERTICAL"};
    // Starts at a value the helper is not set to return, so the later check proves the word was
    // written.
    DWORD result = 77;
    ASSERT_EQ(model.SetOption(&pair, &result), S_OK);
    EXPECT_EQ(uni.lastSet.devmode, nullptr);
    EXPECT_EQ(uni.lastSet.size, 0u);
    EXPECT_EQ(uni.lastSet.resolve, TRUE);
    EXPECT_EQ(uni.lastSet.count, 1u);
    // Compares addresses: the helper writes into the caller's word directly and not into a copy.
    EXPECT_EQ(uni.lastSet.result, &result);
    EXPECT_EQ(uni.lastSet.pairs,
              (std::vector<std::pair<std::string, std::string>>{{"Duplex", "VERTICAL"}}));
    EXPECT_EQ(result, SETOPTIONS_RESULT_CONFLICT_RESOLVED);
    EXPECT_EQ(uni.Current("Duplex"), "VERTICAL");
    // Without a result word of the caller's the helper still gets one.
    ASSERT_EQ(model.SetOption(&pair, nullptr), S_OK);
    // Only compared with null and never read, because the word it pointed to was a local of
    // SetOption and is gone by now.
    EXPECT_NE(uni.lastSet.result, nullptr);

    const PRINT_FEATURE_OPTION pairs[] = {{"Duplex", "NONE"}, {"Resolution", "1200dpi"}};
    DWORD written = 0;
    ASSERT_EQ(model.SetOptions(&dm, 400, FALSE, pairs, 2, &written, &result), S_OK);
    EXPECT_EQ(uni.lastSet.devmode, &dm);
    EXPECT_EQ(uni.lastSet.size, 400u);
    // FALSE here and TRUE above: SetOptions passes the caller's choice on, while SetOption fixes
    // it to TRUE.
    EXPECT_EQ(uni.lastSet.resolve, FALSE);
    EXPECT_EQ(uni.lastSet.count, 2u);
    EXPECT_EQ(uni.lastSet.pairsWritten, &written);
    EXPECT_EQ(uni.lastSet.result, &result);
    EXPECT_EQ(written, 2u);

    // The helper's answers come back unchanged.
    uni.FailIn("SetOptions", E_INVALIDARG);
    // E_INVALIDARG differs from the model's own E_FAIL, so a model that folded all failures into
    // one code would not pass.
    EXPECT_EQ(model.SetOption(&pair, &result), E_INVALIDARG);
    uni.FailIn("GetOption", S_FALSE);
    // S_FALSE is a success code other than S_OK, and it too must arrive as it is.
    EXPECT_EQ(model.GetOption("Duplex", &option), S_FALSE);
}

TEST(CoreModel, ListsAndFontSubstitutionFromTheHelper) {
    FakeCoreHelperPS ps;
    AddPsFeatures(ps);
    CDeviceModel_Ppd model(&ps);
    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model.EnumFeatures(&names, &count), S_OK);
    // All seven are listed, public and installable ones included; the filter applies only to saved
    // settings sets.
    EXPECT_EQ(count, 7u);
    // Index 3 is the position in AddPsFeatures, so the order of the helper's list is kept.
    EXPECT_STREQ(names[3], "%PagePerSheet");
    ASSERT_EQ(model.EnumOptions("Resolution", &names, &count), S_OK);
    EXPECT_EQ(std::vector<std::string>(names, names + count),
              (std::vector<std::string>{"DPI600", "DPI1200"}));
    // An unknown feature is refused by the helper, not the model, which would have answered
    // E_FAIL.
    EXPECT_EQ(model.EnumOptions("Nothing", &names, &count), E_INVALIDARG);

    ASSERT_EQ(model.SetFontSubstitution(u"Arial", u"Helvetica"), S_OK);
    PCWSTR device = nullptr;
    ASSERT_EQ(model.GetFontSubstitution(u"Arial", &device), S_OK);
    EXPECT_EQ(std::u16string(device), u"Helvetica");
    // A null device font takes the substitution away, so the lookup that follows finds nothing.
    ASSERT_EQ(model.SetFontSubstitution(u"Arial", nullptr), S_OK);
    EXPECT_EQ(model.GetFontSubstitution(u"Arial", &device), E_FAIL);
    EXPECT_EQ(ps.Calls("SetFontSubstitution"), 2);
    // The second lookup returned E_FAIL, which is also the model's answer without a helper. The
    // count of 2 shows that this one came from the helper.
    EXPECT_EQ(ps.Calls("GetFontSubstitution"), 2);
}

// --- without a helper, and faults inside it ---

using ModelCall = std::function<HRESULT(CDeviceModel_GpdPpd&)>;

// One row per operation, as a name for the failure message and a call on the shared base class, so
// the same table runs against both model kinds. The callers expect each call to fail and look only
// at the returned code, so the output variables are left unset and never read. A new operation
// needs a row here to be covered by the tests without a helper.
std::vector<std::pair<const char*, ModelCall>> EveryOperation() {
    // Static, so the lambdas can use both without capturing them and the objects outlive this
    // function's return.
    static DEVMODEW dm{};
    static const PRINT_FEATURE_OPTION pair{"Duplex", "None"};
    return {
        {"EnumFeatures",
         [](CDeviceModel_GpdPpd& m) {
             const PCSTR* n;
             DWORD c;
             return m.EnumFeatures(&n, &c);
         }},
        {"EnumOptions",
         [](CDeviceModel_GpdPpd& m) {
             const PCSTR* n;
             DWORD c;
             return m.EnumOptions("Duplex", &n, &c);
         }},
        {"GetFontSubstitution",
         [](CDeviceModel_GpdPpd& m) {
             PCWSTR d;
             return m.GetFontSubstitution(u"Arial", &d);
         }},
        {"SetFontSubstitution",
         [](CDeviceModel_GpdPpd& m) { return m.SetFontSubstitution(u"Arial", u"Courier"); }},
        {"GetOption",
         [](CDeviceModel_GpdPpd& m) {
             PCSTR o;
             return m.GetOption("Duplex", &o);
         }},
        {"GetOptionFromDevmode",
         [](CDeviceModel_GpdPpd& m) {
             PCSTR o;
             return m.GetOptionFromDevmode(&dm, sizeof dm, "Duplex", &o);
         }},
        {"SetOption",
         [](CDeviceModel_GpdPpd& m) {
             DWORD r;
             return m.SetOption(&pair, &r);
         }},
        {"SetOptions",
         [](CDeviceModel_GpdPpd& m) {
             DWORD w, r;
             return m.SetOptions(&dm, sizeof dm, TRUE, &pair, 1, &w, &r);
         }},
        {"GetFeatureAttribute",
         [](CDeviceModel_GpdPpd& m) {
             DWORD t, s;
             const BYTE* d;
             return m.GetFeatureAttribute("Duplex", "DisplayName", &t, &d, &s);
         }},
        {"GetFeatureAttribute %",
         [](CDeviceModel_GpdPpd& m) {
             // A '%' feature's display name is built by the model itself, so this row checks that
             // the missing helper is noticed first.
             DWORD t, s;
             const BYTE* d;
             return m.GetFeatureAttribute("%PagePerSheet", "DisplayName", &t, &d, &s);
         }},
        {"GetGlobalAttribute",
         [](CDeviceModel_GpdPpd& m) {
             DWORD t, s;
             const BYTE* d;
             return m.GetGlobalAttribute("LanguageLevel", &t, &d, &s);
         }},
        {"GetOptionAttribute",
         [](CDeviceModel_GpdPpd& m) {
             DWORD t, s;
             const BYTE* d;
             return m.GetOptionAttribute("Duplex", "None", "DisplayName", &t, &d, &s);
         }},
        {"GetOptionAttribute %",
         [](CDeviceModel_GpdPpd& m) {
             // The same check for an option of a '%' feature, which takes a separate path in the
             // PostScript model.
             DWORD t, s;
             const BYTE* d;
             return m.GetOptionAttribute("%PagePerSheet", "2", "DisplayName", &t, &d, &s);
         }},
    };
}

TEST(CoreModel, EveryOperationFailsWithoutAHelper) {
    CDeviceModel_Gpd gpd(nullptr);
    CDeviceModel_Ppd ppd(nullptr);
    for (auto& [name, call] : EveryOperation()) {
        EXPECT_EQ(call(gpd), E_FAIL) << "GPD " << name;
        EXPECT_EQ(call(ppd), E_FAIL) << "PPD " << name;
    }
    // Filled beforehand so the check below proves that the list is emptied even when the call
    // fails.
    std::vector<std::string> favorites{"stale"};
    EXPECT_FALSE(gpd.EnumFavoriteFeatures(favorites));
    EXPECT_TRUE(favorites.empty());
    EXPECT_FALSE(ppd.EnumFavoriteFeatures(favorites));
}

TEST(CoreModel, HelperTakenAwayAgainFailsAgain) {
    FakeCoreHelperUni uni;
    AddGpdFeatures(uni);
    FakeCoreHelperPS ps;
    AddPsFeatures(ps);
    CDeviceModel_Gpd gpd(&uni);
    CDeviceModel_Ppd ppd(&ps);
    PCSTR option = nullptr;
    // Both models have to work first; otherwise the failures below would not show that taking the
    // helper away caused them.
    ASSERT_EQ(gpd.GetOption("Duplex", &option), S_OK);
    ASSERT_EQ(ppd.GetOption("Duplex", &option), S_OK);
    gpd.SetCoreHelperUni(nullptr);
    // The PostScript kind holds two pointers. The attribute rows of the table would succeed or
    // crash on a stale typed one, and the other rows on a stale base one.
    ppd.SetCoreHelperPS(nullptr);
    for (auto& [name, call] : EveryOperation()) {
        EXPECT_EQ(call(gpd), E_FAIL) << "GPD " << name;
        EXPECT_EQ(call(ppd), E_FAIL) << "PPD " << name;
    }
}

TEST(CoreModel, EachKindTakesOnlyItsOwnHelper) {
    // Two helpers of each kind, so that the call counts tell which one answered.
    FakeCoreHelperUni uni, otherUni;
    FakeCoreHelperPS ps, otherPs;
    AddGpdFeatures(uni);
    AddGpdFeatures(otherUni);
    AddPsFeatures(ps);
    AddPsFeatures(otherPs);
    PCSTR option = nullptr;

    CDeviceModel_Gpd gpd(&uni);
    // The setter for the other kind must leave the model as it was: the next read is counted on
    // uni and not on ps.
    gpd.SetCoreHelperPS(&ps);
    ASSERT_EQ(gpd.GetOption("Duplex", &option), S_OK);
    EXPECT_EQ(uni.Calls("GetOption"), 1);
    EXPECT_EQ(ps.Calls("GetOption"), 0);
    // Re-pointing takes effect at once, without building a new model.
    gpd.SetCoreHelperUni(&otherUni);
    ASSERT_EQ(gpd.GetOption("Duplex", &option), S_OK);
    EXPECT_EQ(otherUni.Calls("GetOption"), 1);

    CDeviceModel_Ppd ppd(&ps);
    ppd.SetCoreHelperUni(&uni);
    ASSERT_EQ(ppd.GetOption("Duplex", &option), S_OK);
    EXPECT_EQ(ps.Calls("GetOption"), 1);
    // Still 1 from the GPD model's first read; the PostScript model added nothing to it.
    EXPECT_EQ(uni.Calls("GetOption"), 1);
    ppd.SetCoreHelperPS(&otherPs);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // An attribute query is used here because it goes through the typed pointer, while GetOption
    // above went through the base one. Were only the base pointer replaced, the count would land
    // on ps.
    ASSERT_EQ(ppd.GetFeatureAttribute("Option1", "OpenGroupType", &type, &data, &size), S_OK);
    EXPECT_EQ(otherPs.Calls("GetFeatureAttribute"), 1);
    EXPECT_EQ(ps.Calls("GetFeatureAttribute"), 0);
}

TEST(CoreModel, FaultInsideTheHelperBecomesEFail) {
    FakeCoreHelperPS ps;
    AddPsFeatures(ps);
    CDeviceModel_Ppd model(&ps);
    DEVMODEW dm{};
    const PRINT_FEATURE_OPTION pair{"Duplex", "DuplexTumble"};
    // A marker that shows the output is left alone when the helper throws.
    PCSTR option = "<unchanged>";
    DWORD written = 0, result = 0;

    ps.ThrowIn("GetOption");
    // Run with both forms, since the short one has no catch of its own and depends on the devmode
    // form for it.
    EXPECT_EQ(model.GetOption("Duplex", &option), E_FAIL);
    EXPECT_EQ(model.GetOptionFromDevmode(&dm, sizeof dm, "Duplex", &option), E_FAIL);
    EXPECT_STREQ(option, "<unchanged>");
    ps.ThrowIn("SetOptions");
    EXPECT_EQ(model.SetOption(&pair, &result), E_FAIL);
    EXPECT_EQ(model.SetOptions(&dm, sizeof dm, FALSE, &pair, 1, &written, &result), E_FAIL);
    // Two calls for two reads: each E_FAIL came from a throw inside the helper, not from an early
    // exit, and none was retried.
    EXPECT_EQ(ps.Calls("GetOption"), 2);
    EXPECT_EQ(ps.Calls("SetOptions"), 2);

    // The model keeps working once the helper does.
    ps.Heal();
    // A caught exception leaves no mark on the model: it keeps its pointer and goes on forwarding.
    ASSERT_EQ(model.SetOption(&pair, &result), S_OK);
    ASSERT_EQ(model.GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "DuplexTumble");
}

// --- attributes ---

TEST(CoreModel, UnidrvHasNoAttributes) {
    FakeCoreHelperUni uni;
    AddGpdFeatures(uni);
    CDeviceModel_Gpd model(&uni);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(model.GetFeatureAttribute("Duplex", "DisplayName", &type, &data, &size), E_FAIL);
    // The rule that a '%' name is its own display name belongs to the PostScript kind alone.
    EXPECT_EQ(model.GetFeatureAttribute("%Foo", "DisplayName", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model.GetGlobalAttribute("ModelName", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model.GetOptionAttribute("Duplex", "NONE", "DisplayName", &type, &data, &size),
              E_FAIL);
}

TEST(CoreModel, PostScriptAttributesFromTheHelper) {
    FakeCoreHelperPS ps;
    AddPsFeatures(ps);
    ps.globalAttributes["LanguageLevel"] = FakeAttribute::Ascii("3");
    // A display name is set for a feature without '%', so its text can only have come from the
    // helper.
    ps.featureAttributes[{"Duplex", "DisplayName"}] = FakeAttribute::Ascii("Two-sided");
    ps.optionAttributes[{"Duplex", "DuplexTumble", "DisplayName"}] =
        FakeAttribute::Ascii("Flip on short edge");
    // Set on a '%' feature to show that only the "DisplayName" attribute is answered by the model.
    ps.featureAttributes[{"%PagePerSheet", "DefaultOption"}] = FakeAttribute::Ascii("1");
    CDeviceModel_Ppd model(&ps);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;

    ASSERT_EQ(model.GetGlobalAttribute("LanguageLevel", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "3");
    ASSERT_EQ(model.GetFeatureAttribute("Duplex", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "Two-sided");
    ASSERT_EQ(
        model.GetOptionAttribute("Duplex", "DuplexTumble", "DisplayName", &type, &data, &size),
        S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "Flip on short edge");
    // A "%" feature's other attributes still come from the helper.
    ASSERT_EQ(model.GetFeatureAttribute("%PagePerSheet", "DefaultOption", &type, &data, &size),
              S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "1");
    // One call for Duplex and one for "%PagePerSheet", which proves that the '%' feature's
    // "DefaultOption" was forwarded.
    EXPECT_EQ(ps.Calls("GetFeatureAttribute"), 2);
    EXPECT_EQ(ps.Calls("GetOptionAttribute"), 1);
    EXPECT_EQ(ps.Calls("GetGlobalAttribute"), 1);
    // An attribute the helper does not know keeps the helper's own error code.
    EXPECT_EQ(model.GetFeatureAttribute("Duplex", "Nothing", &type, &data, &size), E_INVALIDARG);
}

TEST(CoreModel, PercentFeaturesAreTheirOwnDisplayNames) {
    FakeCoreHelperPS ps;
    AddPsFeatures(ps);
    CDeviceModel_Ppd model(&ps);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;

    ASSERT_EQ(model.GetFeatureAttribute("%PagePerSheet", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(type, DWORD{kADT_UNICODE});
    EXPECT_EQ(size, 28u);  // 13 units and the terminator
    // Kept across the next query, which stores another text, to check that stored texts do not
    // move.
    const auto* feature = reinterpret_cast<const char16_t*>(data);
    EXPECT_EQ(std::u16string(feature), u"%PagePerSheet");

    ASSERT_EQ(model.GetOptionAttribute("%PagePerSheet", "4", "DisplayName", &type, &data, &size),
              S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"4");
    // One unit and the terminator at two bytes each: (1 + 1) * 2 = 4.
    EXPECT_EQ(size, 4u);
    // Neither display name was set up in the helper, and the zero counts show that it was not even
    // asked.
    EXPECT_EQ(ps.Calls("GetFeatureAttribute"), 0);
    EXPECT_EQ(ps.Calls("GetOptionAttribute"), 0);
    // Earlier answers stay valid while the model lives.
    EXPECT_EQ(std::u16string(feature), u"%PagePerSheet");
    // Only the data output is needed.
    ASSERT_EQ(model.GetFeatureAttribute("%X", "DisplayName", nullptr, &data, nullptr), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"%X");
    // Without a data output there is nowhere to put the answer, so the model refuses it before
    // storing a text.
    EXPECT_EQ(model.GetFeatureAttribute("%X", "DisplayName", &type, nullptr, &size), E_INVALIDARG);
    // The answer would be the option's name, so a null option is refused although the feature
    // qualifies.
    EXPECT_EQ(model.GetOptionAttribute("%X", nullptr, "DisplayName", &type, &data, &size),
              E_INVALIDARG);
    // "%" must be the first character; the attribute name is exact.
    EXPECT_EQ(model.GetFeatureAttribute("Page%", "DisplayName", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(model.GetFeatureAttribute("%X", "displayname", &type, &data, &size), E_INVALIDARG);
    // Only the last two feature queries reached the helper, so their E_INVALIDARG is its answer.
    // The earlier one, for the null data output, came from the model.
    EXPECT_EQ(ps.Calls("GetFeatureAttribute"), 2);
}

// --- saved settings sets ---

TEST(CoreModel, FavoriteFeaturesLeaveOutPublicAndInstallableOnes) {
    FakeCoreHelperPS ps;
    AddPsFeatures(ps);
    CDeviceModel_Ppd ppd(&ps);
    // A leftover name that must be gone from the result, since the list is replaced and not
    // appended to.
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(ppd.EnumFavoriteFeatures(names));
    // Seven features less three: Duplex and Collate are public, and Option1 is marked installable.
    // InputSlot has a group type too, but "General" does not exclude it. The helper's order is
    // kept.
    EXPECT_EQ(names,
              (std::vector<std::string>{"PageSize", "Resolution", "%PagePerSheet", "InputSlot"}));

    // The installable mark is read as text up to its terminator or its size.
    ps.featureAttributes[{"Resolution", "OpenGroupType"}] = {
        kADT_ASCII,
        {'I', 'n', 's', 't', 'a', 'l', 'l', 'a', 'b', 'l', 'e', 'O', 'p', 't', 'i', 'o', 'n', 's'}};
    // One character more than the mark. The whole text is compared and not a prefix, so PageSize
    // stays.
    ps.featureAttributes[{"PageSize", "OpenGroupType"}] =
        FakeAttribute::Ascii("InstallableOptionsX");
    // The type alone rules this answer out, whatever its bytes are, so InputSlot stays.
    ps.featureAttributes[{"InputSlot", "OpenGroupType"}] = {kADT_UNICODE, {'I', 0, 'n', 0, 0, 0}};
    ASSERT_TRUE(ppd.EnumFavoriteFeatures(names));
    // Only Resolution has gone since the first list: its 18 bytes match the mark without a
    // terminator.
    EXPECT_EQ(names, (std::vector<std::string>{"PageSize", "%PagePerSheet", "InputSlot"}));

    ps.FailIn("EnumFeatures", E_FAIL);
    EXPECT_FALSE(ppd.EnumFavoriteFeatures(names));
    // The earlier three names do not survive a failed listing.
    EXPECT_TRUE(names.empty());

    FakeCoreHelperUni uni;
    AddGpdFeatures(uni);
    CDeviceModel_Gpd gpd(&uni);
    ASSERT_TRUE(gpd.EnumFavoriteFeatures(names));
    // The GPD kind cannot answer the group type query, so only the public features are taken out.
    EXPECT_EQ(names, (std::vector<std::string>{"PaperSize", "Resolution"}));
}

// Adds a reader for saved values to the store fixture, which supplies the printer and the user's
// settings.
class CoreModelFavorites : public storetest::StoreTest {
  protected:
    std::string Saved(std::u16string_view set, std::u16string_view feature) {
        return UserString(MakeFavoriteSubKeyName(set), feature);
    }
};

TEST_F(CoreModelFavorites, CoreOptionsRoundTripThroughTheUsersSet) {
    FakeCoreHelperPS ps;
    AddPsFeatures(ps);
    ps.AddFeature("NoAnswer", {});  // its option cannot be read
    CDeviceModel_Ppd model(&ps);
    DWORD result = 0;
    // None of these is the first option of its list, so a saved value can be told from a starting
    // one.
    const PRINT_FEATURE_OPTION chosen[] = {
        {"PageSize", "Letter"}, {"Resolution", "DPI1200"}, {"Duplex", "DuplexTumble"}};
    for (const auto& pair : chosen) ASSERT_EQ(model.SetOption(&pair, &result), S_OK);

    model.SaveOptionsToFavorite(printer_, u"Draft A");
    EXPECT_EQ(Saved(u"Draft A", u"PageSize"), "Letter");
    EXPECT_EQ(Saved(u"Draft A", u"Resolution"), "DPI1200");
    // Never chosen above, yet saved: a set records the current option of each listed feature, not
    // just the changed ones.
    EXPECT_EQ(Saved(u"Draft A", u"%PagePerSheet"), "1");
    // Duplex was changed too, but it is a public pseudo-feature and therefore not part of the set.
    EXPECT_EQ(Saved(u"Draft A", u"Duplex"), "<none>");
    EXPECT_EQ(Saved(u"Draft A", u"Option1"), "<none>");
    // This feature passes the filter, but its option cannot be read; it is skipped without
    // spoiling the rest of the set.
    EXPECT_EQ(Saved(u"Draft A", u"NoAnswer"), "<none>");
    CFavoriteRegInfo favorites(printer_);
    ASSERT_TRUE(favorites.ReadNames());
    // Saving also enters the set's name in the printer's list of favorites, not only the values.
    EXPECT_EQ(favorites.Names(), std::vector<std::u16string>{u"Draft A"});

    // Moves two saved features away from their saved values, so that loading has something to
    // restore. Duplex is left as it is.
    const PRINT_FEATURE_OPTION back[] = {{"PageSize", "A4"}, {"Resolution", "DPI600"}};
    for (const auto& pair : back) ASSERT_EQ(model.SetOption(&pair, &result), S_OK);
    // Taken after the setup calls, so that the difference below counts only what loading does.
    const int setsBefore = ps.Calls("SetOptions");
    model.LoadOptionsFromFavorite(printer_, u"Draft A");
    EXPECT_EQ(ps.Current("PageSize"), "Letter");
    EXPECT_EQ(ps.Current("Resolution"), "DPI1200");
    // Still the option chosen at the start, since loading does not touch a feature that is not in
    // the set.
    EXPECT_EQ(ps.Current("Duplex"), "DuplexTumble");
    // One SetOption per value found: PageSize, Resolution, %PagePerSheet, InputSlot.
    EXPECT_EQ(ps.Calls("SetOptions") - setsBefore, 4);
    // Values are loaded through SetOption, which asks the helper to resolve conflicts.
    EXPECT_EQ(ps.lastSet.resolve, TRUE);
}

TEST_F(CoreModelFavorites, NothingWithoutPrinterSetNameOrFeatureList) {
    FakeCoreHelperUni uni;
    AddGpdFeatures(uni);
    CDeviceModel_Gpd model(&uni);
    // No printer, an empty name and a null name each have to stop the save before an option is
    // read.
    model.SaveOptionsToFavorite(nullptr, u"Set");
    model.SaveOptionsToFavorite(printer_, u"");
    model.SaveOptionsToFavorite(printer_, nullptr);
    uni.FailIn("EnumFeatures", E_FAIL);
    // Printer and name are good this time; only the feature list is missing, which ends the save
    // before the shared routine is reached.
    model.SaveOptionsToFavorite(printer_, u"Set");
    // Covers all four attempts above: not one read an option.
    EXPECT_EQ(uni.Calls("GetOption"), 0);
    CFavoriteRegInfo favorites(printer_);
    // The return value is not checked, since only the empty list of names matters here.
    favorites.ReadNames();
    EXPECT_TRUE(favorites.Names().empty());

    uni.Heal();
    // The same call with the list available again. It proves that the arguments were good and
    // leaves a real set for the loads below.
    model.SaveOptionsToFavorite(printer_, u"Set");
    EXPECT_EQ(Saved(u"Set", u"PaperSize"), "A4");
    // Baseline for the four loads that follow, none of which may set an option.
    const int sets = uni.Calls("SetOptions");
    model.LoadOptionsFromFavorite(nullptr, u"Set");
    model.LoadOptionsFromFavorite(printer_, u"");
    // A valid name with nothing saved under it: no values are found, so nothing is set.
    model.LoadOptionsFromFavorite(printer_, u"Missing");
    uni.FailIn("EnumFeatures", E_FAIL);
    // This set exists and has values, so only the failed feature listing can be what stops the
    // load.
    model.LoadOptionsFromFavorite(printer_, u"Set");
    EXPECT_EQ(uni.Calls("SetOptions"), sets);
}

}  // namespace
}  // namespace Qzpf
