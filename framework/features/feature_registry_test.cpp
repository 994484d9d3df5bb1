// The feature set over real models: kinds by name, which plug-in features
// take over which core features, the order of the listed names, and the
// features that answer by name without being listed.
#include "framework/features/feature_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <typeinfo>

#include "framework/features/paper_size.h"
#include "framework/features/paper_size_ps.h"
#include "framework/features/paper_size_uni.h"
#include "framework/features/testing/feature_fixture.h"

namespace Qzpf::featuretest {
namespace {

// Looks each name up for both cores. TrueTypeFont is the one row whose two expected kinds differ;
// PaperSize expects the same kind twice, because its class is chosen later, in MakePlugInFeature.
TEST(FeatureKindForName, WholeTable) {
    struct Case {
        const char* name;
        FeatureKind unidrv;
        FeatureKind postScript;
    };
    using K = FeatureKind;
    // After the table's own names come near misses: wrong case, a trailing space, an entry number
    // one past the last, and PreviewInColor, which is the name of a kind while the feature is
    // called wmPreviewInColor.
    const Case cases[] = {
        {"PaperSize", K::PaperSize, K::PaperSize},
        {"OutputPaperSize", K::OutputPaperSize, K::OutputPaperSize},
        {"CustomPageWidth", K::CustomSize, K::CustomSize},
        {"CustomPageLength", K::CustomSize, K::CustomSize},
        {"BookletOutputPaperSize", K::PaperSizeCommon, K::PaperSizeCommon},
        {"SPPaperSize", K::PaperSizeCommon, K::PaperSizeCommon},
        {"SPPaperSize2nd", K::PaperSizeCommon, K::PaperSizeCommon},
        {"AccountingSystem", K::AccountingSystem, K::AccountingSystem},
        {"wmPreviewPaperSize", K::wmPreviewPaperSize, K::wmPreviewPaperSize},
        {"wmLogfont", K::LogFont, K::LogFont},
        {"FormFolder", K::FormFolder, K::FormFolder},
        {"SpecialPagesSummary", K::SpecialPageSummary, K::SpecialPageSummary},
        {"InputBin", K::InputBin, K::InputBin},
        {"WarningDisplaying", K::WarningDisplaying, K::WarningDisplaying},
        {"MarginsEntry1_PaperSize", K::MarginsPaperSize, K::MarginsPaperSize},
        {"MarginsEntry2_PaperSize", K::MarginsPaperSize, K::MarginsPaperSize},
        {"MarginsEntry3_PaperSize", K::MarginsPaperSize, K::MarginsPaperSize},
        {"MarginsEntry4_PaperSize", K::MarginsPaperSize, K::MarginsPaperSize},
        {"MarginsEntry5_PaperSize", K::MarginsPaperSize, K::MarginsPaperSize},
        {"MarginsEntry6_PaperSize", K::MarginsPaperSize, K::MarginsPaperSize},
        {"DefaultSource", K::DefaultSource, K::DefaultSource},
        {"FunctionSettings", K::FunctionSettings, K::FunctionSettings},
        {"TrueTypeFont", K::TrueTypeFont, K::PlugIn},
        {"TTOption", K::TrueTypeFont, K::TrueTypeFont},
        {"SpecifyZoomValue", K::SpecifyZoomValue, K::SpecifyZoomValue},
        {"IndependentScaling", K::IndependentScaling, K::IndependentScaling},
        {"wmPreviewInColor", K::PreviewInColor, K::PreviewInColor},
        {"Units", K::Units, K::Units},
        {"PerfectBindingUnits", K::Units, K::Units},
        {"RegionalPaperSetting", K::RegionalPaperSetting, K::RegionalPaperSetting},
        {"SwitchPaperSize", K::SwitchPaperSize, K::SwitchPaperSize},
        {"MarginShiftPosition", K::MarginShiftPosition, K::MarginShiftPosition},
        {"FinishingSize", K::PerfectBindingFinishingSize, K::PerfectBindingFinishingSize},
        {"BodyPaperSize", K::PerfectBindingBodyPaperSize, K::PerfectBindingBodyPaperSize},
        {"CoverPaperSize", K::PerfectBindingCoverPaperSize, K::PerfectBindingCoverPaperSize},
        {"TovrelPaperSize", K::TovrelPaperSize, K::TovrelPaperSize},
        // Exact, case-sensitive names; everything else is a plain plug-in feature.
        {"papersize", K::PlugIn, K::PlugIn},
        {"PaperSize ", K::PlugIn, K::PlugIn},
        {"MarginsEntry7_PaperSize", K::PlugIn, K::PlugIn},
        {"PreviewInColor", K::PlugIn, K::PlugIn},
        {"Stapling", K::PlugIn, K::PlugIn},
        {"", K::PlugIn, K::PlugIn},
        {nullptr, K::PlugIn, K::PlugIn},
    };
    for (const Case& c : cases) {
        // Gives the null row a readable label in a failure message.
        const char* name = c.name ? c.name : "(null)";
        EXPECT_EQ(FeatureKindForName(c.name, true), c.unidrv) << name;
        EXPECT_EQ(FeatureKindForName(c.name, false), c.postScript) << name;
    }
}

// Adds lookups over a FeatureSet to the shared fixture. It prepares no models itself, so each test
// calls Build or fills a container of its own before building a set.
class Registry : public FeatureFixture {
  protected:
    // Copies the borrowed pointers into strings, so that lists are compared by text and not by
    // address.
    static std::vector<std::string> Listed(const FeatureSet& set) {
        return std::vector<std::string>(set.names.begin(), set.names.end());
    }
    // Returns null for an unknown name, which lets tests check absence. The object still belongs
    // to the set and must not be used after it.
    static CFeature* Find(const FeatureSet& set, const char* name) {
        auto it = set.features.find(name);
        return it == set.features.end() ? nullptr : it->second.get();
    }
};

// Sends every kind through the factory for both cores, with one node that has the single option X,
// and checks class, update flag and option list.
TEST_F(Registry, PaperSizeFamilyAsksForOptionUpdates) {
    Build("*Feature: Any\n{\n *Option: X\n}\n", Core::Unidrv);
    using K = FeatureKind;
    // Kinds expected to report the flag as true; the others must report false. PaperSizeCommon is
    // the one kind here that still lists plain X, so it is missing from the condition further
    // down.
    const K updating[] = {K::PaperSize,
                          K::OutputPaperSize,
                          K::PaperSizeCommon,
                          K::wmPreviewPaperSize,
                          K::MarginsPaperSize,
                          K::PerfectBindingFinishingSize,
                          K::PerfectBindingBodyPaperSize,
                          K::PerfectBindingCoverPaperSize,
                          K::TovrelPaperSize};
    // Walks the enum by number, so PlugIn must stay the first enumerator and TovrelPaperSize the
    // last, with no gaps between. A kind added after TovrelPaperSize would go untested.
    for (int k = static_cast<int>(K::PlugIn); k <= static_cast<int>(K::TovrelPaperSize); ++k) {
        const auto kind = static_cast<K>(k);
        const bool expected =
            std::find(std::begin(updating), std::end(updating), kind) != std::end(updating);
        for (bool unidrv : {true, false}) {
            auto feature =
                MakePlugInFeature(kind, &manager_, container_.get(), "Any", Node("Any"), unidrv);
            // An ASSERT, because the lines below dereference the object.
            ASSERT_NE(feature, nullptr) << k;
            // Each kind has to yield a CFeature_PlugIn or a class derived from it, whatever
            // special behaviour it adds.
            EXPECT_NE(dynamic_cast<CFeature_PlugIn*>(feature.get()), nullptr) << k;
            EXPECT_EQ(Attribute(*feature, "NeedOptionUpdate"),
                      expected ? "bool:true" : "bool:false")
                << k;
            // "PaperSize" lists the sizes the spooler knows as forms ("X" is
            // none), and the kinds that choose among them follow it.
            if (kind == K::PaperSize || kind == K::OutputPaperSize ||
                kind == K::wmPreviewPaperSize || kind == K::MarginsPaperSize ||
                kind == K::PerfectBindingFinishingSize || kind == K::PerfectBindingBodyPaperSize ||
                kind == K::PerfectBindingCoverPaperSize || kind == K::TovrelPaperSize)
                EXPECT_NE(Options(*feature), std::vector<std::string>{"X"}) << k;
            else
                EXPECT_EQ(Options(*feature), std::vector<std::string>{"X"}) << k;
        }
    }
}

// The container is a Unidrv one throughout, yet passing false yields the PostScript class: the
// factory follows its flag and does not ask the container.
TEST_F(Registry, PaperSizeKindsByCore) {
    Build("*Feature: Any\n{\n *Option: X\n}\n", Core::Unidrv);
    auto uni = MakePlugInFeature(FeatureKind::PaperSize, &manager_, container_.get(), "PaperSize",
                                 Node("Any"), true);
    EXPECT_NE(dynamic_cast<CFeature_PaperSize_Uni*>(uni.get()), nullptr);
    auto ps = MakePlugInFeature(FeatureKind::PaperSize, &manager_, container_.get(), "PaperSize",
                                Node("Any"), false);
    EXPECT_NE(dynamic_cast<CFeature_PaperSize_PS*>(ps.get()), nullptr);
    auto common = MakePlugInFeature(FeatureKind::PaperSizeCommon, &manager_, container_.get(),
                                    "SPPaperSize", Node("Any"), true);
    ASSERT_NE(dynamic_cast<CFeature_PaperSize_Common*>(common.get()), nullptr);
    // The common class is not a CFeature_PaperSize, so a cast to that type cannot be used to
    // recognise SPPaperSize and its like.
    EXPECT_EQ(dynamic_cast<CFeature_PaperSize*>(common.get()), nullptr);
}

// One entry for each case. Stapling is untied; DuplexMode is tied on both cores and has no options
// of its own; Ghost is tied only through the GPD keyword, to a name the core lacks. InputBin and
// PaperSize have different targets on the two cores. OSType and Copies share their names with a
// system and a public feature, which shows who wins.
constexpr char kRegistryDescription[] =
    "*Feature: Stapling\n{\n *Option: Off\n *Option: On\n}\n"
    "*Feature: DuplexMode\n{\n *GPDKeywordMap: Duplex\n *PPDKeywordMap: Duplex\n}\n"
    "*Feature: Ghost\n{\n *GPDKeywordMap: NoSuchCoreFeature\n *Option: X\n}\n"
    "*Feature: InputBin\n{\n *GPDKeywordMap: InputBin\n *PPDKeywordMap: InputSlot\n}\n"
    "*Feature: PaperSize\n{\n *GPDKeywordMap: PaperSize\n *PPDKeywordMap: PageSize\n}\n"
    "*Feature: OSType\n{\n *OEMDataType: TEMPORARY\n *DataType: STR(32)\n *Option: Mine\n}\n"
    "*Feature: Copies\n{\n *OEMDataType: TEMPORARY\n *DataType: STR(32)\n *Option: Many\n}\n";

// Follows the whole build on a Unidrv core: the listed order, what is left out, the class and
// model key of each object, and the total in the map.
TEST_F(Registry, UnidrvCoreTakeOver) {
    Build(kRegistryDescription, Core::Unidrv);
    FeatureSet set;
    ASSERT_EQ(BuildFeatureSet(&manager_, container_.get(), set), S_OK);
    // Plug-in features in description order ("Ghost" is tied to a feature
    // this core lacks, so it does not exist), then the core's own features
    // that nothing took over, without "RESDLL".
    EXPECT_EQ(Listed(set),
              (std::vector<std::string>{"Stapling", "DuplexMode", "InputBin", "PaperSize", "OSType",
                                        "Copies", "Orientation", "Resolution", "Collate",
                                        "Halftone", "IsSetByPrintTicket"}));
    // Seven described entries less Ghost.
    EXPECT_EQ(set.plugInCount, 6u);
    EXPECT_EQ(Find(set, "Ghost"), nullptr);
    EXPECT_TRUE(container_->IsGpd());
    // DuplexMode took this name over. Build was given no DEVMODE here, so no public setting
    // answers to it either; PublicFeaturesAnswerWithoutBeingListed covers the other outcome.
    EXPECT_EQ(Find(set, "Duplex"), nullptr);
    EXPECT_EQ(Find(set, "RESDLL"), nullptr);
    // Only names from the core are stored in the set. The six plug-in names are borrowed from the
    // model and do not appear here.
    EXPECT_EQ(set.coreOnlyNames, (std::list<std::string>{"Orientation", "Resolution", "Collate",
                                                         "Halftone", "IsSetByPrintTicket"}));

    for (const char* name :
         {"Stapling", "DuplexMode", "InputBin", "PaperSize", "OSType", "Copies"}) {
        CFeature* feature = Find(set, name);
        ASSERT_NE(dynamic_cast<CFeature_PlugIn*>(feature), nullptr) << name;
        EXPECT_EQ(feature->GetModelKey(), kModelKeyPlugIn);
    }
    // Core features that nothing took over get their own class and carry the core's model key, so
    // their reads and writes concern the core model.
    for (const char* name :
         {"Orientation", "Resolution", "Collate", "Halftone", "IsSetByPrintTicket"}) {
        CFeature* feature = Find(set, name);
        ASSERT_NE(dynamic_cast<CFeature_GpdPpd*>(feature), nullptr) << name;
        EXPECT_EQ(feature->GetModelKey(), kModelKeyCore);
    }
    // The plug-in "OSType" came first and stays; the other system features
    // answer by name without being listed.
    EXPECT_EQ(Current(*Find(set, "OSType")), "Mine");
    ASSERT_NE(dynamic_cast<CFeature_CPUType*>(Find(set, "CPUType")), nullptr);
    ASSERT_NE(dynamic_cast<CFeature_PluginType*>(Find(set, "PluginType")), nullptr);
    EXPECT_EQ(Current(*Find(set, "PluginType")), "UniDrv");
    // Eleven listed names plus CPUType and PluginType. OSType adds nothing, as the plug-in feature
    // already holds that name.
    EXPECT_EQ(set.features.size(), 13u);

    // Features made by name take their kind's flags and their tie.
    EXPECT_EQ(Attribute(*Find(set, "PaperSize"), "NeedOptionUpdate"), "bool:true");
    EXPECT_EQ(Attribute(*Find(set, "Stapling"), "NeedOptionUpdate"), "bool:false");
    // The cast is sound because InputBin passed the dynamic_cast check above.
    EXPECT_EQ(static_cast<CFeature_PlugIn*>(Find(set, "InputBin"))->GetKeywordMapFeature(),
              "InputBin");
}

// Uses the same description as the Unidrv test, so the differences in the result come from the
// core and the PPD keyword.
TEST_F(Registry, PostScriptCoreTakeOver) {
    Build(kRegistryDescription, Core::PostScript);
    const PCSTR* coreNames = nullptr;
    DWORD coreCount = 0;
    ASSERT_EQ(Model(kModelKeyCore)->EnumFeatures(&coreNames, &coreCount), S_OK);
    // Makes sure first that the core does list a '%' name; otherwise the later checks that the set
    // has none would prove nothing.
    bool hasPercent = false;
    for (DWORD i = 0; i < coreCount; ++i) hasPercent = hasPercent || coreNames[i][0] == '%';
    ASSERT_TRUE(hasPercent) << "the sample PPD's core lists '%' features";

    FeatureSet set;
    ASSERT_EQ(BuildFeatureSet(&manager_, container_.get(), set), S_OK);
    // "Ghost" has no "*PPDKeywordMap:", so it is an ordinary plug-in feature here.
    EXPECT_EQ(Listed(set),
              (std::vector<std::string>{"Stapling", "DuplexMode", "Ghost", "InputBin", "PaperSize",
                                        "OSType", "Copies", "PageRegion", "Resolution",
                                        "OptionalTray", "InstalledMemory"}));
    // All seven entries count, Ghost included.
    EXPECT_EQ(set.plugInCount, 7u);
    // Looks through the map and not just the list, since an object can exist without being listed.
    for (const auto& [name, feature] : set.features) EXPECT_NE(name[0], '%') << name;
    // What the manager's core fallback relies on: a '%' name has no object,
    // and the core model answers it.
    for (DWORD i = 0; i < coreCount; ++i) {
        if (coreNames[i][0] != '%') continue;
        EXPECT_EQ(Find(set, coreNames[i]), nullptr) << coreNames[i];
        PCSTR option = nullptr;
        // Asks the core model directly, without going through a feature object.
        EXPECT_EQ(Model(kModelKeyCore)->GetOption(coreNames[i], &option), S_OK) << coreNames[i];
    }
    EXPECT_FALSE(container_->IsGpd());
    // The targets of the PPD keywords, which differ from the feature names: PaperSize replaces
    // PageSize and InputBin replaces InputSlot.
    for (const char* taken : {"PageSize", "InputSlot", "Duplex"})
        EXPECT_EQ(Find(set, taken), nullptr) << taken;
    EXPECT_EQ(Current(*Find(set, "PluginType")), "PScript");
}

// Covers public settings: they can be found by name, do not change the listed names, and give way
// to plug-in and core features.
TEST_F(Registry, PublicFeaturesAnswerWithoutBeingListed) {
    // Passing a DEVMODE to Build brings in the public model, and the colour field gives ColorMode
    // a value to read back.
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmColor = DMCOLOR_COLOR;
    Build(kRegistryDescription, Core::Unidrv, &dm);
    FeatureSet set;
    ASSERT_EQ(BuildFeatureSet(&manager_, container_.get(), set), S_OK);
    EXPECT_EQ(set.plugInCount, 6u);
    // The same six and eleven as in the Unidrv test without a DEVMODE, so public features went
    // into the map alone.
    EXPECT_EQ(set.names.size(), 11u);
    CFeature* color = Find(set, "ColorMode");
    ASSERT_NE(color, nullptr);
    // Compares the exact type: a public feature is a plain CFeature and not one of the derived
    // classes.
    EXPECT_EQ(typeid(*color), typeid(CFeature));
    EXPECT_EQ(color->GetModelKey(), kModelKeyPublic);
    EXPECT_EQ(Current(*color), "Color");
    // Names that already have an object keep it.
    EXPECT_EQ(Current(*Find(set, "Copies")), "Many");
    EXPECT_NE(dynamic_cast<CFeature_GpdPpd*>(Find(set, "Orientation")), nullptr);
    // The taken-over core "Duplex" exists only as the public setting.
    CFeature* duplex = Find(set, "Duplex");
    ASSERT_NE(duplex, nullptr);
    // A takeover removes only the core's object. The name is then free in the map, and the public
    // setting of that name fills it.
    EXPECT_EQ(duplex->GetModelKey(), kModelKeyPublic);

    // Adding again makes nothing new.
    const size_t before = set.features.size();
    AddPublicFeatures(&manager_, container_.get(), set);
    EXPECT_EQ(set.features.size(), before);
    // The same pointer as before shows that the object was kept, not replaced by an equal one; the
    // unchanged size alone would not show that.
    EXPECT_EQ(Find(set, "ColorMode"), color);
}

// Goes through the ways a build can fail and checks that the caller's set comes out untouched.
TEST_F(Registry, MissingModelsBuildNothing) {
    FeatureSet set;
    // Marker content: had a failed build cleared or partly filled the set, the checks below would
    // notice.
    set.names.push_back("kept");
    set.plugInCount = 1;
    Build(kRegistryDescription, Core::Missing);
    EXPECT_EQ(BuildFeatureSet(&manager_, container_.get(), set), E_FAIL);
    // An empty description is expected to fail too, not to give a set made of core features alone.
    Build("", Core::Unidrv);
    EXPECT_EQ(BuildFeatureSet(&manager_, container_.get(), set), E_FAIL);
    EXPECT_EQ(BuildFeatureSet(&manager_, nullptr, set), E_FAIL);
    // Checked once after all three failures, so it holds for each of them.
    EXPECT_EQ(Listed(set), std::vector<std::string>{"kept"});
    EXPECT_EQ(set.plugInCount, 1u);
    EXPECT_TRUE(set.features.empty());
    // Without a public model no public feature is made.
    AddPublicFeatures(&manager_, container_.get(), set);
    EXPECT_TRUE(set.features.empty());
}

// Uses hand-made models whose arrays are longer than the counts they report: C lies beyond the
// plug-in's count of 2 and W beyond the core's count of 4. Reading past a count would bring those
// names into the list.
TEST_F(Registry, ListsStopAtTheModelsCounts) {
    CDeviceModelContainer container;
    auto plugIn = std::make_unique<ListModel>(std::vector<PCSTR>{"A", "B", "C"}, 2);
    // Has to equal the two reported names, or the build would refuse the pair.
    plugIn->nodeCount = 2;
    // Ownership passes to the container below; this pointer lets the test change the model between
    // builds and is valid as long as the container keeps it.
    ListModel* plugInModel = plugIn.get();
    ASSERT_TRUE(container.SetModel(kModelKeyPlugIn, std::move(plugIn)));
    ASSERT_TRUE(container.SetModel(
        kModelKeyCore,
        std::make_unique<ListModel>(std::vector<PCSTR>{"X", "RESDLL", "%Y", "Z", "W"}, 4)));
    FeatureSet set;
    ASSERT_EQ(BuildFeatureSet(&manager_, &container, set), S_OK);
    // A and B from the plug-in, then X and Z. RESDLL and %Y are within the core's count but are
    // skipped by name.
    EXPECT_EQ(Listed(set), (std::vector<std::string>{"A", "B", "X", "Z"}));
    // The four listed features and the three system features; this container has no public model.
    EXPECT_EQ(set.features.size(), 7u);

    // Every entry tied to a core feature the core does not list: none exists.
    plugInModel->tie = "W";
    FeatureSet tiedAway;
    ASSERT_EQ(BuildFeatureSet(&manager_, &container, tiedAway), S_OK);
    EXPECT_EQ(Listed(tiedAway), (std::vector<std::string>{"X", "Z"}));
    EXPECT_EQ(tiedAway.plugInCount, 0u);
    // Tied to a listed one: it is taken over by both.
    plugInModel->tie = "Z";
    FeatureSet tiedToZ;
    ASSERT_EQ(BuildFeatureSet(&manager_, &container, tiedToZ), S_OK);
    EXPECT_EQ(Listed(tiedToZ), (std::vector<std::string>{"A", "B", "X"}));

    // Entries and names that do not pair up build nothing.
    plugInModel->tie.clear();
    // Three entries now face two names, so an index could no longer pair a node with its name.
    plugInModel->nodeCount = 3;
    FeatureSet unpaired;
    EXPECT_EQ(BuildFeatureSet(&manager_, &container, unpaired), E_FAIL);
    EXPECT_TRUE(unpaired.features.empty());
}

// `names` points into the set's own string storage, so a move must carry those strings along
// without changing their addresses.
TEST_F(Registry, SetSurvivesBeingMoved) {
    Build(kRegistryDescription, Core::Unidrv);
    FeatureSet built;
    ASSERT_EQ(BuildFeatureSet(&manager_, container_.get(), built), S_OK);
    FeatureSet moved = std::move(built);
    // The last listed name is a core-only one, so its pointer leads into coreOnlyNames and not to
    // a string of the model. A plug-in name would not test the move.
    EXPECT_STREQ(moved.names.back(), "IsSetByPrintTicket");
    // The object was given a pointer to the same stored string, so its name has to survive the
    // move as well.
    EXPECT_STREQ(moved.features.at("IsSetByPrintTicket")->GetName(), "IsSetByPrintTicket");
}

}  // namespace
}  // namespace Qzpf::featuretest
