// Feature objects over real models: the customize lock of a customized
// driver, the attribute order, plug-in features tied to core features (option
// map, option lists, set fallbacks by core), the three-model routing and its
// read by route, classifications and option filters by constraint macro.
#include "framework/features/feature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "framework/features/testing/feature_fixture.h"
#include "framework/model/dd_attribute.h"
#include "framework/storage/value_scrambling.h"
#include "platform/gdi/devmode.h"

namespace Qzpf::featuretest {
namespace {

using modeltest::HrText;

// Each feature sets up one rule. "Locked" and "Preset" differ in their customize flag, and "Free"
// has neither flag nor map. "DuplexMode" leaves "Booklet" without a core name. "Paper" is mapped
// for a PostScript core only. "Swapped" crosses names, so its "NONE" is the core's "VERTICAL".
// "Halftoning" has a map but no options. The tests compare whole lists in this order, so adding or
// moving an option changes expected results.
constexpr char kDescription[] =
    "*Feature: Locked\n"
    "{\n"
    "    *OEMDataType: TEMPORARY\n"
    "    *DataType: STR(32)\n"
    "    *CustomizeFlag: NotChange\n"
    "    *CustomizedDefault: Right\n"
    "    *DefaultOption: Left\n"
    "    *Option: None\n"
    "    *Option: Left\n"
    "    *Option: Right\n"
    "}\n"
    "*Feature: Preset\n"
    "{\n"
    "    *OEMDataType: TEMPORARY\n"
    "    *DataType: STR(32)\n"
    "    *CustomizeFlag: DefaultOption\n"
    "    *DefaultOption: Left\n"
    "    *Option: None\n"
    "    *Option: Left\n"
    "}\n"
    "*Feature: Free\n"
    "{\n"
    "    *OEMDataType: TEMPORARY\n"
    "    *DataType: STR(32)\n"
    "    *Featuretype: PRINTER_PROPERTY\n"
    "    *InputType: Text\n"
    "    *DefaultOption: B\n"
    "    *Option: A\n"
    "    *Option: B\n"
    "    *Option: C\n"
    "}\n"
    "*Feature: DuplexMode\n"
    "{\n"
    "    *OEMDataType: TEMPORARY\n"
    "    *DataType: STR(32)\n"
    "    *GPDKeywordMap: Duplex\n"
    "    *PPDKeywordMap: Duplex\n"
    "    *DefaultOption: Off\n"
    "    *Option: Off\n"
    "    {\n"
    "        *GPDKeywordMap: NONE\n"
    "        *PPDKeywordMap: None\n"
    "    }\n"
    "    *Option: LongEdge\n"
    "    {\n"
    "        *GPDKeywordMap: VERTICAL\n"
    "        *PPDKeywordMap: DuplexNoTumble\n"
    "    }\n"
    "    *Option: Booklet\n"
    "    *Option: ShortEdge\n"
    "    {\n"
    "        *GPDKeywordMap: HORIZONTAL\n"
    "        *PPDKeywordMap: DuplexTumble\n"
    "    }\n"
    "}\n"
    "*Feature: Paper\n"
    "{\n"
    "    *PPDKeywordMap: PageSize\n"
    "    *Option: A4Paper\n"
    "    {\n"
    "        *PPDKeywordMap: A4\n"
    "    }\n"
    "}\n"
    "*Feature: Swapped\n"
    "{\n"
    "    *GPDKeywordMap: Duplex\n"
    "    *Option: NONE\n"
    "    {\n"
    "        *GPDKeywordMap: VERTICAL\n"
    "    }\n"
    "    *Option: Zed\n"
    "    {\n"
    "        *GPDKeywordMap: NONE\n"
    "    }\n"
    "}\n"
    "*Feature: Halftoning\n"
    "{\n"
    "    *GPDKeywordMap: Halftone\n"
    "    *PPDKeywordMap: Resolution\n"
    "}\n";

// ---- customize lock ------------------------------------------------------------

class CustomizeLock : public FeatureFixture {
  protected:
    void SetUp() override {
        FeatureFixture::SetUp();
        // The flag decides whether the customize keywords count at all. It is read no earlier than
        // when a feature is made or used: DriverThatIsNotCustomizedHasNoLock clears it after Build
        // and still gets unlocked features.
        manager_.customized = true;
        Build(kDescription, Core::Unidrv);
    }
};

// Three names keep the sources apart: the store holds "None", the description's default is "Left"
// and the customized default is "Right". Each answer therefore tells where it came from.
TEST_F(CustomizeLock, LockedFeatureReportsAndKeepsItsCustomizedDefault) {
    auto locked = PlugIn("Locked");
    EXPECT_EQ(Attribute(*locked, "*CustomizeFlag:"), "ascii:NotChange");
    ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "Locked", "None"), S_OK);
    // What the store holds is not what a locked feature reports.
    EXPECT_EQ(Current(*locked), "Right");
    PCSTR option = nullptr;
    ASSERT_EQ(locked->GetOptionFromDevmode(nullptr, 0, &option), S_OK);
    EXPECT_STREQ(option, "Right");

    // A refused option is S_FALSE, not a failure code, so a caller that tests with SUCCEEDED does
    // not notice that nothing was written. Only a comparison with S_OK does.
    EXPECT_EQ(Set(*locked, "Left"), S_FALSE);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "Locked"), "None");
    // The comparison is exact.
    EXPECT_EQ(Set(*locked, "right"), S_FALSE);
    // The second pair alone would be accepted, as the last line of the test shows. The first pair
    // is enough to refuse the whole call, and nothing of it is stored.
    const PRINT_FEATURE_OPTION other[] = {{"Locked", "Left"}, {"Locked", "Right"}};
    DWORD written = 0, result = 0;
    EXPECT_EQ(locked->SetOptions(nullptr, 0, FALSE, other, 2, &written, &result), S_FALSE);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "Locked"), "None");
    const BYTE bytes[] = {0x01, 0x02};
    // Raw bytes get E_FAIL where a differing option name gets S_FALSE.
    EXPECT_EQ(locked->SetValue(bytes, sizeof bytes), E_FAIL);

    // The one value a locked feature takes is its customized default, and it is really written:
    // the store goes from "None" to "Right".
    EXPECT_EQ(Set(*locked, "Right"), S_OK);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "Locked"), "Right");
    EXPECT_EQ(locked->SetOptions(nullptr, 0, FALSE, &other[1], 1, &written, &result), S_OK);
}

TEST_F(CustomizeLock, AttributesInTheirOrder) {
    auto locked = PlugIn("Locked");
    auto preset = PlugIn("Preset");
    auto free = PlugIn("Free");
    struct Case {
        CFeature* feature;
        const char* keyword;
        const char* answer;
    };
    // The same keyword is asked of differently customized features. "Free" has no customize flag,
    // so its default, customized default and factory default are all "B". An unknown keyword is an
    // invalid argument, not an empty answer.
    const Case cases[] = {
        // The customized default stands for the default ...
        {locked.get(), "DefaultOption", "ascii:Right"},
        {locked.get(), "*CustomizedDefault:", "ascii:Right"},
        // ... but never for the description's own one.
        {locked.get(), "*FactoryDefault:", "ascii:Left"},
        {locked.get(), "*CustomizeFlag:", "ascii:NotChange"},
        // Without "*CustomizedDefault:" the description's default is the
        // customized one.
        {preset.get(), "DefaultOption", "ascii:Left"},
        {preset.get(), "*CustomizeFlag:", "ascii:DefaultOption"},
        {free.get(), "*CustomizeFlag:", "ascii:None"},
        {free.get(), "*CustomizedDefault:", "ascii:B"},
        {free.get(), "*FactoryDefault:", "ascii:B"},
        {free.get(), "NeedOptionUpdate", "bool:false"},
        {free.get(), "*NoSuchKeyword:", "E_INVALIDARG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Attribute(*c.feature, c.keyword), c.answer)
            << c.feature->GetName() << " " << c.keyword;

    // Lock and customized default are separate states. "NotChange" locks the feature, while the
    // flag "DefaultOption" only marks the default as customized, which is why "Preset" has the
    // second state without the first.
    EXPECT_TRUE(locked->GetCustomizeInfo().state.IsLocked());
    EXPECT_FALSE(preset->GetCustomizeInfo().state.IsLocked());
    EXPECT_TRUE(preset->GetCustomizeInfo().state.HasCustomizedDefault());
    EXPECT_EQ(free->GetCustomizeInfo().state.GetBits(), CCustomizeState::kFlagNone);

    // A feature with a customized default that is not locked changes freely.
    EXPECT_EQ(Set(*preset, "None"), S_OK);
    EXPECT_EQ(Current(*preset), "None");

    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // A missing keyword or a missing data pointer is refused before any attribute is looked up,
    // even though "DefaultOption" itself would have an answer.
    EXPECT_EQ(free->GetAttribute(nullptr, &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(free->GetAttribute("DefaultOption", &type, nullptr, &size), E_INVALIDARG);
}

TEST_F(CustomizeLock, ProtectedCustomizedDefaultIsDecoded) {
    const std::string encoded = EncodeProtectedValue("Right");
    // An empty result would put an empty customized default into the description, and the checks
    // below would then say nothing about decoding.
    ASSERT_FALSE(encoded.empty());
    // The "*Security: Encrypt" entry goes with a customized default stored in encoded form. The
    // lock has to work with the decoded text, both when it reports the option and when it compares
    // a new one.
    const std::string text =
        std::string("*Feature: Secret\n{\n    *OEMDataType: TEMPORARY\n    *DataType: STR(32)\n") +
        "    *CustomizeFlag: NotChange\n    *Security: Encrypt\n" + "    *CustomizedDefault: \"" +
        encoded + "\"\n" + "    *Option: Left\n    *Option: Right\n}\n";
    Build(text, Core::Unidrv);
    auto secret = PlugIn("Secret");
    EXPECT_EQ(Current(*secret), "Right");
    EXPECT_EQ(Attribute(*secret, "DefaultOption"), "ascii:Right");
    EXPECT_EQ(Set(*secret, "Right"), S_OK);
    // The encoded text is the literal value in the description, yet it is refused like any other
    // wrong option. This would return S_OK if the comparison used the value before decoding.
    EXPECT_EQ(Set(*secret, encoded.c_str()), S_FALSE);
}

TEST_F(CustomizeLock, DriverThatIsNotCustomizedHasNoLock) {
    // The description still says "NotChange" and "Right" for this feature. With the driver not
    // customized these keywords have no effect: the flag reads "None", the default is "Left" again
    // and a set goes through to the store.
    manager_.customized = false;
    auto locked = PlugIn("Locked");
    EXPECT_EQ(Attribute(*locked, "*CustomizeFlag:"), "ascii:None");
    EXPECT_FALSE(locked->GetCustomizeInfo().state.HasCustomizedDefault());
    EXPECT_EQ(Attribute(*locked, "DefaultOption"), "ascii:Left");
    EXPECT_EQ(Set(*locked, "None"), S_OK);
    EXPECT_EQ(Current(*locked), "None");
}

// ---- tied features --------------------------------------------------------------

class TiedFeature : public FeatureFixture {};

TEST_F(TiedFeature, UnidrvCoreMapsOptionsBothWays) {
    Build(kDescription, Core::Unidrv);
    auto duplex = PlugIn("DuplexMode");
    // A feature is tied when its node names a core feature under the keyword of the core's kind.
    // From then on the current option lives in the core, and the plug-in's description supplies
    // the names.
    ASSERT_TRUE(duplex->IsTied());
    EXPECT_EQ(duplex->GetKeywordMapFeature(), "Duplex");
    EXPECT_STREQ(duplex->KeywordMapName(), "*GPDKeywordMap:");
    PCSTR core = nullptr;
    ASSERT_TRUE(duplex->MapOptionName("LongEdge", &core));
    EXPECT_STREQ(core, "VERTICAL");
    // "Booklet" has no map entry, so there is no core name to give. For the same reason it drops
    // out of the option list below, though the description names it.
    EXPECT_FALSE(duplex->MapOptionName("Booklet", &core));

    // Plug-in options whose core name the core lists, in description order.
    EXPECT_EQ(Options(*duplex), (std::vector<std::string>{"Off", "LongEdge", "ShortEdge"}));

    EXPECT_EQ(Current(*duplex), "Off");
    ASSERT_EQ(Set(*duplex, "ShortEdge"), S_OK);
    EXPECT_EQ(Stored(kModelKeyCore, "Duplex"), "HORIZONTAL");
    EXPECT_EQ(Current(*duplex), "ShortEdge");
    // A core option without a plug-in name comes back as the core names it.
    ASSERT_EQ(Set(*duplex, "VERTICAL"), S_OK);
    // "VERTICAL" is not a plug-in option and reaches the core under that name. The read then finds
    // the plug-in option mapped to it, "LongEdge", so the caller gets another name than the one it
    // set.
    EXPECT_EQ(Current(*duplex), "LongEdge");

    // The Unidrv core refuses an option it does not have: the plug-in's own
    // store takes it, and the set succeeds.
    const std::string before = Stored(kModelKeyPlugIn, "DuplexMode");
    // Guards the check after the set: had the store held "Booklet" already, finding it there would
    // not prove that the fallback wrote it.
    EXPECT_NE(before, "Booklet");
    EXPECT_EQ(Set(*duplex, "Booklet"), S_OK);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "DuplexMode"), "Booklet");
    EXPECT_EQ(Stored(kModelKeyCore, "Duplex"), "VERTICAL");
    // Reads still come from the core alone.
    EXPECT_EQ(Current(*duplex), "LongEdge");

    // SetOptions uses the same map as a single set, so the pair's "Off" arrives in the core as
    // "NONE".
    const PRINT_FEATURE_OPTION pairs[] = {{"DuplexMode", "Off"}};
    DWORD written = 0, result = 0;
    ASSERT_EQ(duplex->SetOptions(nullptr, 0, FALSE, pairs, 1, &written, &result), S_OK);
    EXPECT_EQ(Stored(kModelKeyCore, "Duplex"), "NONE");
}

// The same description under the other core kind. "*PPDKeywordMap:" now supplies the names, so
// "LongEdge" is stored as "DuplexNoTumble". The main difference is in refused options: here they
// are an error and are not moved to the plug-in's store.
TEST_F(TiedFeature, PostScriptCoreDoesNotFallBack) {
    Build(kDescription, Core::PostScript);
    auto duplex = PlugIn("DuplexMode");
    ASSERT_TRUE(duplex->IsTied());
    EXPECT_STREQ(duplex->KeywordMapName(), "*PPDKeywordMap:");
    EXPECT_EQ(Options(*duplex), (std::vector<std::string>{"Off", "LongEdge", "ShortEdge"}));
    ASSERT_EQ(Set(*duplex, "LongEdge"), S_OK);
    EXPECT_EQ(Stored(kModelKeyCore, "Duplex"), "DuplexNoTumble");
    EXPECT_EQ(Current(*duplex), "LongEdge");

    // Kept for comparison, because a refused set has to leave both stores as they were: the
    // plug-in's at this value and the core's at "DuplexNoTumble".
    const std::string before = Stored(kModelKeyPlugIn, "DuplexMode");
    EXPECT_NE(Set(*duplex, "Booklet"), S_OK);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "DuplexMode"), before);
    EXPECT_EQ(Stored(kModelKeyCore, "Duplex"), "DuplexNoTumble");
    const PRINT_FEATURE_OPTION pairs[] = {{"DuplexMode", "Booklet"}};
    DWORD written = 0, result = 0;
    EXPECT_NE(duplex->SetOptions(nullptr, 0, FALSE, pairs, 1, &written, &result), S_OK);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "DuplexMode"), before);

    // Attributes the plug-in description lacks come from the core feature.
    EXPECT_EQ(Attribute(*duplex, "DisplayName"), "wide:Print on Both Sides");
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    HRESULT hr = duplex->GetOptionAttribute("LongEdge", "DisplayName", &type, &data, &size);
    // The plug-in model names an option without a name "unknown" and succeeds.
    EXPECT_EQ(modeltest::AnswerText(hr, type, data, size), "wide:unknown");
    // An attribute only the core has is read under the core's option name.
    auto paper = PlugIn("Paper");
    // The plug-in model has no such attribute, so the question goes to the core, with "A4Paper"
    // replaced by its mapped name "A4".
    hr = paper->GetOptionAttribute("A4Paper", "PaperDimension", &type, &data, &size);
    ASSERT_EQ(hr, S_OK);
    // Two 32-bit numbers, width and height. The size is asserted first because the cast below
    // reads both of them.
    ASSERT_EQ(size, 8u);
    const auto* dims = reinterpret_cast<const int32_t*>(data);
    // The unit is a thousandth of a millimetre, so A4 is 210000 by 297000. The tolerance leaves
    // room for sizes in whole points: 595 by 842 points come to about 209903 by 297039.
    EXPECT_NEAR(dims[0], 210000, 400);
    EXPECT_NEAR(dims[1], 297000, 400);
    // An option without a map entry is asked under its own name.
    ASSERT_EQ(paper->GetOptionAttribute("Letter", "PaperDimension", &type, &data, &size), S_OK);
    EXPECT_NEAR(reinterpret_cast<const int32_t*>(data)[0], 215900, 400);
    // Passing an unmapped name on does not make it valid; the core does not know this size and its
    // refusal is returned.
    EXPECT_NE(paper->GetOptionAttribute("NoSuchSize", "PaperDimension", &type, &data, &size), S_OK);
}

TEST_F(TiedFeature, EmptyPlugInListOffersEveryCoreOption) {
    // The same feature is tied to "Halftone" under a Unidrv core and to "Resolution" under a
    // PostScript core, so the test asks GetKeywordMapFeature for the name and does not spell it
    // out.
    for (Core core : {Core::Unidrv, Core::PostScript}) {
        Build(kDescription, core);
        auto tied = PlugIn("Halftoning");
        ASSERT_TRUE(tied->IsTied());
        const PCSTR* coreOptions = nullptr;
        DWORD coreCount = 0;
        ASSERT_EQ(Model(kModelKeyCore)
                      ->EnumOptions(tied->GetKeywordMapFeature().c_str(), &coreOptions, &coreCount),
                  S_OK);
        // With more than one option the comparison below shows that the whole list is offered, not
        // just the current option.
        ASSERT_GT(coreCount, 1u);
        EXPECT_EQ(Options(*tied), std::vector<std::string>(coreOptions, coreOptions + coreCount));
        // Without a map, the core's names are the options.
        PCSTR current = nullptr;
        ASSERT_EQ(Model(kModelKeyCore)->GetOption(tied->GetKeywordMapFeature().c_str(), &current),
                  S_OK);
        EXPECT_EQ(Current(*tied), current);
    }
}

TEST_F(TiedFeature, OptionListsStopAtTheModelsCounts) {
    struct Case {
        std::vector<PCSTR> own;
        DWORD ownShown;
        std::vector<PCSTR> core;
        DWORD coreShown;
        std::vector<std::string> expected;
    };
    // The first case hides the plug-in's own "C" beyond count 2, so it is not offered although the
    // core lists it. In the second the core stops at "B", which leaves only "A". In the third the
    // plug-in's list counts as empty, so the core's two shown options are taken. In the last "Z"
    // has no match: a list that is not empty but matches nothing stays empty and does not fall
    // back to the core's list.
    const Case cases[] = {
        {{"A", "B", "C"}, 2, {"A", "B", "C"}, 3, {"A", "B"}},
        {{"A", "C"}, 2, {"A", "B", "C"}, 2, {"A"}},
        {{"A"}, 0, {"A", "B", "C"}, 2, {"A", "B"}},
        {{"Z"}, 1, {"A", "B"}, 2, {}},
    };
    for (const Case& c : cases) {
        CDeviceModelContainer container;
        auto plugIn = std::make_unique<ListModel>(c.own, c.ownShown);
        // This is what ties the feature below; the second half of the loop leaves it unset and
        // gets an untied feature from the same lists.
        plugIn->tie = "Core";
        ASSERT_TRUE(container.SetModel(kModelKeyPlugIn, std::move(plugIn)));
        ASSERT_TRUE(
            container.SetModel(kModelKeyCore, std::make_unique<ListModel>(c.core, c.coreShown)));
        CFeature_PlugIn tied(&manager_, &container, "Mine", DqdNodeRef{0, 1});
        ASSERT_TRUE(tied.IsTied());
        EXPECT_EQ(Options(tied), c.expected);

        // Untied, the own list is the plug-in model's.
        CDeviceModelContainer plain;
        ASSERT_TRUE(
            plain.SetModel(kModelKeyPlugIn, std::make_unique<ListModel>(c.own, c.ownShown)));
        CFeature_PlugIn own(&manager_, &plain, "Mine", DqdNodeRef{0, 1});
        // Only the count limits an untied list. In the third case it is 0, and the result is empty
        // because no core stands behind it.
        EXPECT_EQ(Options(own),
                  std::vector<std::string>(c.own.begin(), c.own.begin() + c.ownShown));
    }
}

TEST_F(TiedFeature, OptionInADevmodeIsTranslatedBack) {
    Build(kDescription, Core::Unidrv);
    auto duplex = PlugIn("DuplexMode");
    std::vector<BYTE> devmode = qz::unidrv::BuildDefaultDevMode(uni_, u"QZ Test");
    ASSERT_FALSE(devmode.empty());
    // Points into the vector's buffer, so the vector must not grow or be reassigned while the
    // pointer is in use.
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    const auto size = static_cast<DWORD>(devmode.size());
    PCSTR option = nullptr;
    ASSERT_EQ(duplex->GetOptionFromDevmode(dm, size, &option), S_OK);
    EXPECT_STREQ(option, "Off");
    const PRINT_FEATURE_OPTION pair{"DuplexMode", "ShortEdge"};
    DWORD written = 0, result = 0;
    // With a devmode given, the new option goes into that buffer: "ShortEdge" is read back from
    // it, while the current option of the core stays "Off".
    ASSERT_EQ(duplex->SetOptions(dm, size, FALSE, &pair, 1, &written, &result), S_OK);
    ASSERT_EQ(duplex->GetOptionFromDevmode(dm, size, &option), S_OK);
    EXPECT_STREQ(option, "ShortEdge");
    // The core's own settings are untouched.
    EXPECT_EQ(Current(*duplex), "Off");
}

TEST_F(TiedFeature, CoreOptionTranslatesOnceToTheFirstMappedOption) {
    Build(kDescription, Core::Unidrv);
    auto swapped = PlugIn("Swapped");
    std::vector<BYTE> devmode = qz::unidrv::BuildDefaultDevMode(uni_, u"QZ Test");
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    const auto size = static_cast<DWORD>(devmode.size());
    struct Case {
        const char* core;
        const char* plugIn;
    };
    // Translation has to stop after one step. "VERTICAL" becomes the plug-in's "NONE"; a second
    // pass would take that for the core's "NONE" and turn it into "Zed". "HORIZONTAL" has no entry
    // in this feature and keeps its name.
    for (const Case& c :
         {Case{"VERTICAL", "NONE"}, Case{"NONE", "Zed"}, Case{"HORIZONTAL", "HORIZONTAL"}}) {
        // Written to the core itself, past the feature, so that the map has no part in the write
        // and only the read back is tested.
        ASSERT_EQ(StoreDirectly(kModelKeyCore, "Duplex", c.core), S_OK);
        EXPECT_EQ(Current(*swapped), c.plugIn) << c.core;
        const PRINT_FEATURE_OPTION pair{"Duplex", c.core};
        DWORD written = 0, result = 0;
        // The devmode gets the core's name in the same way, through the core model, so both kinds
        // of read start from an untranslated value.
        ASSERT_EQ(Model(kModelKeyCore)->SetOptions(dm, size, FALSE, &pair, 1, &written, &result),
                  S_OK);
        PCSTR option = nullptr;
        ASSERT_EQ(swapped->GetOptionFromDevmode(dm, size, &option), S_OK);
        EXPECT_STREQ(option, c.plugIn) << c.core;
    }
    // The plug-in's "NONE" is the core's "VERTICAL".
    ASSERT_EQ(Set(*swapped, "NONE"), S_OK);
    // The core has an option "NONE" of its own, so a set that tried the given name before the map
    // would succeed as well, but would store the wrong option.
    EXPECT_EQ(Stored(kModelKeyCore, "Duplex"), "VERTICAL");
}

TEST_F(TiedFeature, TiedToAFeatureTheCoreLacks) {
    Build(
        "*Feature: Ghost\n{\n *OEMDataType: TEMPORARY\n *DataType: STR(32)\n"
        " *GPDKeywordMap: NoSuchCoreFeature\n *DefaultOption: X\n *Option: X\n}\n",
        Core::Unidrv);
    // The description alone decides the tie, so the feature is tied although the core has nothing
    // under that name. The mismatch shows only when the list or the current option is asked for.
    auto ghost = PlugIn("Ghost");
    ASSERT_TRUE(ghost->IsTied());
    EXPECT_EQ(Options(*ghost), std::vector<std::string>{"E_FAIL"});
    // Reads of a tied feature never fall back to the plug-in's own store.
    EXPECT_EQ(Stored(kModelKeyPlugIn, "Ghost"), "X");
    // Only the wrong answer is excluded here: the value "X" from the plug-in's store. Which
    // failure the core reports is left open.
    EXPECT_NE(Current(*ghost), "X");
}

TEST_F(TiedFeature, MissingCoreModelFailsTiedReads) {
    Build(kDescription, Core::Unidrv);
    auto duplex = PlugIn("DuplexMode");
    // The same feature over a container whose core model is gone.
    auto plugInOnly = std::make_unique<CDeviceModelContainer>();
    // This container gets the plug-in model alone, built from the same description, so the node
    // looked up for the feature still belongs to it.
    ASSERT_EQ(plugInOnly->CreatePlugInModel(desc_, {}, nullptr), S_OK);
    CFeature_PlugIn untied(&manager_, plugInOnly.get(), "DuplexMode", Node("DuplexMode"));
    // Without a core the keyword is read as "*PPDKeywordMap:", still tied.
    ASSERT_TRUE(untied.IsTied());
    // A tied read needs the core model. Its absence is a failure, not a reason to answer from the
    // plug-in's store or list.
    EXPECT_EQ(Current(untied), "E_FAIL");
    EXPECT_EQ(Options(untied), std::vector<std::string>{"E_FAIL"});
}

// ---- plain routing and classifications --------------------------------------------

class Routing : public FeatureFixture {};

TEST_F(Routing, UntiedPlugInFeatureUsesThePlugInStore) {
    Build(kDescription, Core::Unidrv);
    auto free = PlugIn("Free");
    EXPECT_FALSE(free->IsTied());
    EXPECT_EQ(Options(*free), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Current(*free), "B");
    ASSERT_EQ(Set(*free, "C"), S_OK);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "Free"), "C");
    EXPECT_EQ(Current(*free), "C");

    // Description values of the feature's own node.
    CDDAttribute entry;
    // Success has to leave the entry bound to the description's values; the failing calls below
    // must leave theirs unbound.
    ASSERT_EQ(free->GetAttributeValues("*Featuretype:", &entry), S_OK);
    std::string value;
    EXPECT_TRUE(entry.IsBound());
    CDDAttribute optionEntry;
    // "A" is an option of this feature, but it has no "*Option:" entry of its own, so the lookup
    // inside the option fails.
    EXPECT_NE(free->GetOptionAttributeValues("A", "*Option:", &optionEntry), S_OK);
    EXPECT_NE(free->GetAttributeValues("*NoSuchKeyword:", &optionEntry), S_OK);
    EXPECT_FALSE(optionEntry.IsBound());

    const BYTE bytes[] = {0xAB, 0x01};
    ASSERT_EQ(free->SetValue(bytes, sizeof bytes), S_OK);
    BYTE back[8] = {};
    // Goes in as the capacity of the buffer, 8 bytes, which is more than the two bytes stored.
    DWORD size = sizeof back;
    ASSERT_EQ(free->GetValue(back, &size), S_OK);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0x01);
}

TEST_F(Routing, FeatureAndInputTypes) {
    const char* text =
        "*Feature: Printer\n{\n *Featuretype: PRINTER_PROPERTY\n *InputType: PickOne\n}\n"
        "*Feature: Document\n{\n *Featuretype: DOC_PROPERTY\n *InputType: Integer\n}\n"
        "*Feature: Plain\n{\n *InputType: Text\n}\n"
        "*Feature: Odd\n{\n *InputType: Boolean\n *Action: OpenDialog\n}\n"
        "*Feature: Button\n{\n *Action: OpenDialog\n}\n"
        "*Feature: Bare\n{\n *Option: X\n}\n";
    Build(text, Core::PostScript);
    struct Case {
        const char* feature;
        DWORD featureType;
        DWORD inputType;
    };
    // A feature without "*Featuretype:" counts as a document property. For the input type a
    // written "*InputType:" comes before "*Action:": "Odd" has both, and its "Boolean" ends as
    // pick-one. "Button" has the action alone and becomes an action. "Bare" has neither and is
    // pick-one.
    const Case cases[] = {
        {"Printer", kFeatureTypePrinter, kInputTypePickOne},
        {"Document", kFeatureTypeDocument, kInputTypeInteger},
        {"Plain", kFeatureTypeDocument, kInputTypeText},
        {"Odd", kFeatureTypeDocument, kInputTypePickOne},
        {"Button", kFeatureTypeDocument, kInputTypeAction},
        {"Bare", kFeatureTypeDocument, kInputTypePickOne},
    };
    for (const Case& c : cases) {
        auto feature = PlugIn(c.feature);
        EXPECT_EQ(feature->GetFeatureType(), c.featureType) << c.feature;
        EXPECT_EQ(feature->GetInputType(), c.inputType) << c.feature;
    }

    // Core features: installable options are printer properties.
    struct CoreCase {
        const char* feature;
        DWORD featureType;
    };
    // The plug-in description says nothing about these names, so the classification comes from the
    // core side. "Duplex" is the counterexample that stays a document property.
    for (const CoreCase& c : {CoreCase{"OptionalTray", kFeatureTypePrinter},
                              CoreCase{"InstalledMemory", kFeatureTypePrinter},
                              CoreCase{"Duplex", kFeatureTypeDocument}}) {
        CFeature_GpdPpd feature(&manager_, container_.get(), c.feature);
        EXPECT_EQ(feature.GetModelKey(), kModelKeyCore);
        EXPECT_EQ(feature.GetFeatureType(), c.featureType) << c.feature;
        EXPECT_EQ(feature.GetInputType(), kInputTypePickOne);
    }
    CFeature base(&manager_, container_.get(), "Duplex", kModelKeyPublic);
    // The base class has no classification of its own; the plug-in and core features supply
    // theirs. The description reads at the end of this test fail in the base as well.
    EXPECT_EQ(base.GetFeatureType(), kFeatureTypeNone);
    EXPECT_EQ(base.GetInputType(), kInputTypeNone);
    CDDAttribute* none = nullptr;
    EXPECT_EQ(base.GetAttributeValues("*Option:", none), E_FAIL);
    EXPECT_EQ(base.GetOptionAttributeValues("X", "*Name:", none), E_FAIL);
}

TEST_F(Routing, CoreFeatureReadsAndWritesTheCore) {
    Build(kDescription, Core::Unidrv);
    CFeature_GpdPpd halftone(&manager_, container_.get(), "Halftone");
    const PCSTR* coreOptions = nullptr;
    DWORD coreCount = 0;
    ASSERT_EQ(Model(kModelKeyCore)->EnumOptions("Halftone", &coreOptions, &coreCount), S_OK);
    // The set below uses the second option, so the list must have at least two.
    ASSERT_GT(coreCount, 1u);
    EXPECT_EQ(Options(halftone), std::vector<std::string>(coreOptions, coreOptions + coreCount));
    ASSERT_EQ(Set(halftone, coreOptions[1]), S_OK);
    // Checked in the core's store first and then through the feature, so a value that the feature
    // merely remembered would not pass.
    EXPECT_EQ(Stored(kModelKeyCore, "Halftone"), coreOptions[1]);
    EXPECT_EQ(Current(halftone), coreOptions[1]);
    // A name no model knows.
    CFeature_GpdPpd unknown(&manager_, container_.get(), "NoSuchFeature");
    // The last model's answer (the core's) is the answer.
    EXPECT_EQ(Current(unknown), "E_INVALIDARG");
    // A set with an unknown name ends with the same error as the read above, and without a written
    // value.
    EXPECT_EQ(Set(unknown, "X"), E_INVALIDARG);
}

TEST_F(Routing, PublicFeatureAndDevmodeFields) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_ORIENTATION | DM_COPIES;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmCopies = 3;
    // With a devmode given, the container gets a public model that works on this very structure,
    // so the structure has to live as long as the model is used.
    Build(kDescription, Core::Unidrv, &dm);
    CFeature copies(&manager_, container_.get(), "Copies", kModelKeyPublic);
    EXPECT_EQ(Current(copies), "3");
    ASSERT_EQ(Set(copies, "5"), S_OK);
    // The set changes the caller's structure directly, and the text "5" becomes the number in the
    // field.
    EXPECT_EQ(dm.dmCopies, 5);

    EXPECT_TRUE(copies.IsDevmodeFieldSelected(&dm, sizeof dm, DM_ORIENTATION));
    // One selected field of those asked for is enough: paper size is not set in dmFields, copies
    // is, and the answer is true. The next line asks for paper size alone and gets false.
    EXPECT_TRUE(copies.IsDevmodeFieldSelected(&dm, sizeof dm, DM_PAPERSIZE | DM_COPIES));
    EXPECT_FALSE(copies.IsDevmodeFieldSelected(&dm, sizeof dm, DM_PAPERSIZE));
    // Without the public model nothing is selected.
    Build(kDescription, Core::Unidrv);
    CFeature orphan(&manager_, container_.get(), "Copies", kModelKeyPublic);
    // The structure still has DM_ORIENTATION set, so the false answer comes from the missing model
    // and not from the flags.
    EXPECT_FALSE(orphan.IsDevmodeFieldSelected(&dm, sizeof dm, DM_ORIENTATION));
    EXPECT_EQ(Current(orphan), "E_INVALIDARG");
}

// A model that answers every option read and write with a chosen result.
class AnsweringModel : public CDeviceModel {
  public:
    // Keeps the bare pointer, so the text has to outlive the model; the routing test passes string
    // literals.
    AnsweringModel(HRESULT answer, PCSTR option) : answer_(answer), option_(option) {}
    HRESULT GetOption(PCSTR, PCSTR* option) override { return Answer(option); }
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, PCSTR, PCSTR* option) override {
        return Answer(option);
    }
    HRESULT SetOption(const PRINT_FEATURE_OPTION*, DWORD*) override {
        // Both setters count in the same variable, and they count before answering, so a refused
        // set is recorded too.
        ++sets;
        return answer_;
    }
    HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                       DWORD*) override {
        ++sets;
        return answer_;
    }
    int sets = 0;

  private:
    HRESULT Answer(PCSTR* option) {
        // The output is written on success only. A read that moves on to the next model therefore
        // finds it unchanged.
        if (answer_ == S_OK) *option = option_;
        return answer_;
    }
    HRESULT answer_;
    PCSTR option_;
};

// Stands for "no model under this key" in the routing table.
constexpr HRESULT kNoModel = static_cast<HRESULT>(0x80004004);

TEST_F(Routing, ThreeModelsAskedInOrderFirstSuccessWins) {
    struct Case {
        HRESULT plugIn, core, pub;  // kNoModel: no model
        std::string expected;
        int sets[3];
    };
    // Only S_OK ends the search. S_FALSE in the second case lets the core answer, although it is
    // no error code. When no model succeeds, the result of the last one asked is returned: the
    // fifth case ends with the core's S_FALSE, printed as "hr 1", not with the plug-in's E_FAIL.
    // Missing models are skipped, and with none at all the result is E_FAIL.
    const Case cases[] = {
        {S_OK, S_OK, S_OK, "plug-in", {1, 0, 0}},
        {S_FALSE, S_OK, S_OK, "core", {1, 1, 0}},
        {E_FAIL, E_FAIL, S_OK, "public", {1, 1, 1}},
        {kNoModel, kNoModel, S_OK, "public", {0, 0, 1}},
        {E_FAIL, S_FALSE, kNoModel, "hr 1", {1, 1, 0}},
        {S_FALSE, kNoModel, E_INVALIDARG, "E_INVALIDARG", {1, 0, 1}},
        {kNoModel, kNoModel, kNoModel, "E_FAIL", {0, 0, 0}},
    };
    const char* names[] = {"plug-in", "core", "public"};
    for (const Case& c : cases) {
        CDeviceModelContainer container;
        // Borrowed pointers for reading the counters; the container owns the models. A null entry
        // marks a model that was left out.
        AnsweringModel* models[3] = {};
        const HRESULT answers[] = {c.plugIn, c.core, c.pub};
        // The index is the model key as well as the place in names, answers and sets, so these
        // arrays have to keep the order plug-in, core, public.
        for (int key = 0; key < 3; ++key) {
            if (answers[key] == kNoModel) continue;
            auto model = std::make_unique<AnsweringModel>(answers[key], names[key]);
            models[key] = model.get();
            ASSERT_TRUE(container.SetModel(key, std::move(model)));
        }
        // The feature's own key is the public one, yet the plug-in model is asked first. The key
        // does not change the order of the search.
        CFeature feature(&manager_, &container, "Any", kModelKeyPublic);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Current(feature), c.expected);
        PCSTR option = nullptr;
        const HRESULT fromDevmode = feature.GetOptionFromDevmode(nullptr, 0, &option);
        EXPECT_EQ(fromDevmode == S_OK ? std::string(option) : HrText(fromDevmode), c.expected);
        const HRESULT set = Set(feature, "x");
        // A set returns no name, so the successful model is worked out from the expected counts:
        // the last one asked is the one that ended the search. For {1, 1, 0} that is the core.
        EXPECT_EQ(set == S_OK ? std::string(names[c.sets[2]   ? 2
                                                  : c.sets[1] ? 1
                                                              : 0])
                              : HrText(set),
                  c.expected);
        const PRINT_FEATURE_OPTION pair{"Any", "x"};
        DWORD written = 0, result = 0;
        const HRESULT sets = feature.SetOptions(nullptr, 0, FALSE, &pair, 1, &written, &result);
        EXPECT_EQ(sets, set);
        // Each model was reached once by Set and once by SetOptions if at all, hence twice the
        // count per set. The reads above do not count.
        for (int key = 0; key < 3; ++key)
            if (models[key] != nullptr) EXPECT_EQ(models[key]->sets, 2 * c.sets[key]) << key;
    }
}

// A model of the routing: answers `option` to every read unless it cannot
// hold settings (it says so), and for a locked feature of a customized
// driver the lock and the customized default.
class RouteModel : public CDeviceModel {
  public:
    // A null last argument means that this model reports no lock.
    RouteModel(PCSTR option, bool mayHold, PCSTR locked = nullptr)
        : option_(option), mayHold_(mayHold), locked_(locked) {}
    HRESULT GetOption(PCSTR, PCSTR* option) override {
        // Counted before the refusal, so asking a model that cannot hold the setting would show up
        // as well.
        ++reads;
        if (!mayHold_) return E_FAIL;
        *option = option_;
        return S_OK;
    }
    bool MayHoldOption(PCSTR) override { return mayHold_; }
    HRESULT GetFeatureAttribute(PCSTR, PCSTR keyword, DWORD* type, const BYTE** data,
                                DWORD* size) override {
        // Answers only the two keywords that make up the lock; all others fail, as if the model
        // had no such attribute. The size given back includes the closing zero, so "NotChange" has
        // size 10.
        if (locked_ == nullptr || keyword == nullptr) return E_FAIL;
        const std::string_view asked(keyword);
        const char* text = asked == "*CustomizeFlag:"       ? "NotChange"
                           : asked == "*CustomizedDefault:" ? locked_
                                                            : nullptr;
        if (text == nullptr) return E_FAIL;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(text);
        *size = static_cast<DWORD>(std::strlen(text) + 1);
        return S_OK;
    }
    int reads = 0;

  private:
    PCSTR option_;
    bool mayHold_;
    PCSTR locked_;
};

// The read by route answers as GetOption, whether the plug-in's model may
// hold the setting (asked first) or not (passed by), with and without the
// customize lock; and again after another plug-in model was put in place of
// the one passed by.
TEST_F(Routing, ReadByRouteAnswersAsGetOption) {
    // Without this the lock keywords would be ignored and the two locked cases would answer like
    // the others.
    manager_.customized = true;
    struct Case {
        bool plugInHolds;
        PCSTR locked;
        std::string expected, afterReplacement;
    };
    // In the second case the first plug-in model is passed by and the core answers. After the
    // replacement, which may hold the setting, the answer must change to "new plug-in", so a route
    // found for the old model must not be used again. With a lock the customized default is the
    // answer in all cases.
    const Case cases[] = {
        {true, nullptr, "plug-in", "new plug-in"},
        {false, nullptr, "core", "new plug-in"},
        {true, "Locked", "Locked", "Locked"},
        {false, "Locked", "Locked", "Locked"},
    };
    const auto byRoute = [](CFeature& feature) {
        PCSTR option = nullptr;
        const HRESULT hr = feature.GetOptionByRoute(&option);
        return hr == S_OK ? std::string(option) : HrText(hr);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugInHolds ? "held" : "not held") +
                     (c.locked ? ", locked" : ""));
        CDeviceModelContainer container;
        auto plugIn = std::make_unique<RouteModel>("plug-in", c.plugInHolds);
        // Borrowed for the read counter. The container owns the model and destroys it in Clear, so
        // this pointer must not be used after that call.
        RouteModel* first = plugIn.get();
        ASSERT_TRUE(container.SetModel(kModelKeyPlugIn, std::move(plugIn)));
        ASSERT_TRUE(container.SetModel(kModelKeyCore,
                                       std::make_unique<RouteModel>("core", true, c.locked)));
        CFeature feature(&manager_, &container, "Any", kModelKeyCore);
        EXPECT_EQ(byRoute(feature), c.expected);
        // Only a model that may hold the setting is asked.
        EXPECT_EQ(first->reads, c.plugInHolds ? 1 : 0);
        // The ordinary read comes between two reads by route, so the route has to give the same
        // answer before and after it.
        EXPECT_EQ(Current(feature), c.expected);
        EXPECT_EQ(byRoute(feature), c.expected);

        // Made while the first lives: another model, not the first again.
        auto replacement = std::make_unique<RouteModel>("new plug-in", true);
        auto core = std::make_unique<RouteModel>("core", true, c.locked);
        container.Clear();
        ASSERT_TRUE(container.SetModel(kModelKeyPlugIn, std::move(replacement)));
        ASSERT_TRUE(container.SetModel(kModelKeyCore, std::move(core)));
        // The feature object is the same as before the exchange. Whatever it remembers about the
        // old container content has to be noticed as stale here.
        EXPECT_EQ(Current(feature), c.afterReplacement);
        EXPECT_EQ(byRoute(feature), c.afterReplacement);
    }
}

// ---- option filters by constraint macro --------------------------------------------

class MacroFilter : public FeatureFixture {};

TEST_F(MacroFilter, MacroKeepsListedOptionsInListOrder) {
    Build(kDescription, Core::Unidrv);
    // The macro for a feature is named "@CM_" plus the feature's name. "Z" is not an option of
    // "Free" and is dropped, and the order "C", "A" of the answer does not carry over: the result
    // follows the description, "A" before "C".
    MacroAnswers answers({{"@CM_Free", {"C", "Z", "A"}}, {"@CM_Locked", {"Nothing"}}});
    auto free = PlugIn("Free");
    EXPECT_EQ(Options(*free), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(answers.asked_, std::vector<std::string>{"@CM_Free|"});
    // Built once: a later answer does not change the list.
    answers.answers_["@CM_Free"] = {"B"};
    EXPECT_EQ(Options(*free), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(answers.asked_.size(), 1u);

    // A macro that lists none of the options leaves none; no macro leaves all.
    auto locked = PlugIn("Locked");
    // An answer without a match gives an empty list. It is not treated like a missing macro, which
    // leaves "Preset" below with all its options.
    EXPECT_EQ(Options(*locked), std::vector<std::string>{});
    auto preset = PlugIn("Preset");
    EXPECT_EQ(Options(*preset), (std::vector<std::string>{"None", "Left"}));

    const PCSTR* options = nullptr;
    DWORD count = 0;
    EXPECT_EQ(preset->EnumOptions(nullptr, &count), E_INVALIDARG);
    EXPECT_EQ(preset->EnumOptions(&options, nullptr), E_INVALIDARG);
}

TEST_F(MacroFilter, RemoveMacroOptionsErasesInPlace) {
    Build(kDescription, Core::Unidrv);
    MacroAnswers answers({{"@CM_Other", {"B", "D"}}, {"@CM_Empty", {}}});
    auto free = PlugIn("Free");
    // Vectors of PCSTR compare addresses, not text. The named pointers let the expected lists hold
    // the very pointers that were put in.
    const PCSTR a = "A", b = "B", c = "C", d = "D";
    std::vector<PCSTR> list{a, b, c, d};
    free->RemoveMacroOptions("Other", list);
    EXPECT_EQ(list, (std::vector<PCSTR>{b, d}));
    // No answer exists for this macro, so the list stays as it is. The empty answer further down
    // is a different case: it allows nothing and removes everything.
    free->RemoveMacroOptions("Missing", list);
    EXPECT_EQ(list, (std::vector<PCSTR>{b, d}));
    free->RemoveMacroOptions("Empty", list);
    EXPECT_TRUE(list.empty());

    // Starts with an entry to show that the output is replaced, not extended. "Free" has no macro
    // here, so the input passes unchanged in its own order.
    std::vector<PCSTR> filtered{a};
    const PCSTR input[] = {c, b, a};
    ASSERT_EQ(free->FilterOptionsByMacro(input, 3, filtered), S_OK);
    EXPECT_EQ(filtered, (std::vector<PCSTR>{c, b, a}));
    // A null list with a count of 2 is refused, and the output is still emptied, so a caller that
    // misses the error does not work on with the three old options.
    EXPECT_EQ(free->FilterOptionsByMacro(nullptr, 2, filtered), E_INVALIDARG);
    EXPECT_TRUE(filtered.empty());
}

}  // namespace
}  // namespace Qzpf::featuretest
