// The two adapter lists: the kinds and their order for each language and
// model group, the differences of the marking plug-in's list, and which kind
// answers an ID that two kinds serve.
#include "framework/adapters/adapter_lists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "framework/adapters/ddm_simple_map.h"
#include "framework/adapters/devmode_field_adapters.h"
#include "framework/adapters/finishing_edge_adapters.h"
#include "framework/adapters/multi_id_adapters.h"
#include "framework/adapters/number_text_adapters.h"
#include "framework/adapters/option_code_adapters.h"
#include "framework/adapters/paper_size_adapters.h"
#include "framework/adapters/requisite_features.h"
#include "framework/adapters/testing/ddm_test_owner.h"
#include "framework/adapters/text_option_adapters.h"
#include "framework/adapters/tray_adapters.h"

namespace Qzpf {
namespace {

using ::testing::ElementsAreArray;

using Kinds = std::vector<const std::type_info*>;

// Keeps the order of the template arguments, so an expected list reads like the registrations it
// is compared with.
template <class... Adapters>
Kinds KindsOf() {
    return {&typeid(Adapters)...};
}

// Takes the left side by value and appends to that copy, so shared pieces such as the tray list
// can be reused in several cases.
Kinds operator+(Kinds a, const Kinds& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Listed {
    Kinds kinds;
    std::vector<WORD> ids;
};

// Runs the real builder and records the type of each adapter as it is handed over. The adapters
// die at the end of each callback; the recorded pointers stay valid because type_info objects live
// until the program ends.
Listed Build(qztest::DdmTestOwner& owner, AdapterListKind kind) {
    Listed listed;
    CDdmFeature feature(&owner);
    BuildDdmAdapterList(&owner, &feature, kind, [&](std::unique_ptr<CDdmAdapter> adapter) {
        // Through a reference to the polymorphic base, typeid gives the adapter's actual class
        // rather than CDdmAdapter.
        const CDdmAdapter& made = *adapter;
        listed.kinds.push_back(&typeid(made));
        adapter->GetFunctionIds(listed.ids);
    });
    return listed;
}

// Lists are compared by name because C++ does not promise one type_info object per type, so equal
// types could have different addresses. Names also make a failed match readable.
std::vector<std::string> Names(const Kinds& kinds) {
    std::vector<std::string> names;
    for (const std::type_info* t : kinds) names.push_back(t->name());
    return names;
}

// Steps 1 and 2 of the manager's list.
Kinds ManagerHead() {
    // Split in two so that the first 14 entries are those whose order the marking list changes;
    // the marking test skips exactly that many. An adapter added to the first group must be
    // counted there too.
    return KindsOf<CDdmAdapter_SimpleMap, CDdmAdpt_OffsetCatch, CDdmAdpt_WatermarkOptions,
                   CDdmAdpt_EnableRBQ, CDdmAdpt_NupType, CDdmAdpt_DMFields, CDdmAdpt_FormName,
                   CDdmAdpt_PunchHoleSetting, CDdmAdpt_FoldingType, CDdmAdpt_ResolutionPQYR,
                   CDdmAdpt_PrintQuality, CDdmAdpt_PaperWidthLength, CDdmAdpt_DriverVersion,
                   CDdmAdpt_DMDriverVersion>() +
           KindsOf<CDdmAdpt_DMStructVersion, CDdmAdpt_ModelName, CDdmAdpt_StampNameList,
                   CDdmAdpt_StampColor, CDdmAdpt_MixStaple, CDdmAdpt_MixPunch, CDdmAdpt_Password,
                   CDdmAdpt_NetworkAddress, CDdmAdpt_ModelID, CDdmAdpt_DelayedPrintTime,
                   CDdmAdpt_UseTabCoatPaper, CDdmAdpt_DeviceName, CDdmAdpt_SpecVersion,
                   CDdmAdpt_PunchEdge, CDdmAdpt_StapleEdge, CDdmAdpt_MarginEdge,
                   CDdmAdpt_KnowledgeBoxNo, CDdmAdpt_PasswordWithEncrypting,
                   CDdmAdpt_ConfigEnableBidi, CDdmAdpt_TonerSave, CDdmAdpt_ColorTemperature,
                   CDdmAdpt_GammaCorrection>();
}

// The run that follows the tray adapter, the same for both list kinds and for every language.
Kinds Step4() {
    return KindsOf<CDdmAdpt_PaperInDevice, CDdmAdpt_FixedQuality, CDdmAdpt_CustomPaperSize,
                   CDdmAdpt_CustomPaperName, CDdmAdpt_StampScale, CDdmAdpt_PageComposeType,
                   CDdmAdpt_MixPageOrientation, CDdmAdpt_PaperSize_PerfectBinding>();
}

// The block that PostScript leaves out. The manager's version has ten entries: the output size
// first, eight common ones, then the Tovrel size. The marking version has just the eight.
Kinds NotPs(bool marking) {
    Kinds kinds = marking ? Kinds{} : KindsOf<CDdmAdpt_OutputPaperSize>();
    kinds =
        kinds + KindsOf<CDdmAdpt_ProfileInputImage, CDdmAdpt_FewColorPrint, CDdmAdpt_PrintType,
                        CDdmAdpt_AdjustObject, CDdmAdpt_DefaultFontSize, CDdmAdpt_HeaderLFHeight,
                        CDdmAdpt_MemorySelect, CDdmAdpt_GradationEnhance>();
    return marking ? kinds : kinds + KindsOf<CDdmAdpt_TovrelPaperSize>();
}

// Checks the whole list, entry by entry, so a missing, extra or misplaced adapter fails the case.
// The rows cover both tray adapters, each language the builder names, and an owner with no
// settings.
TEST(AdapterLists, ManagerListByLanguageAndModel) {
    struct Case {
        const char* pdl;  // null: unreadable
        const char* model;
        Kinds expected;
    };
    const Kinds tray = KindsOf<CDdmAdpt_TrayModuleSelect>();
    const Kinds zezed = KindsOf<CDdmAdpt_TrayModuleSelect_Zezed>();
    const Kinds requisite = KindsOf<CDdmAdpt_RequisiteFeatures>();
    const Kinds sepCenter = KindsOf<CDdmAdpt_SeparatorOptions, CDdmAdpt_CenterMargin>();
    // "0x0803" masks to 0x0800 and gets the plain tray adapter. "0x07B3" and decimal "1968" both
    // mask to 0x07B0 and get the Zezed one, which also shows that the ID is parsed in either base.
    // The last row has neither setting: it follows the non-PostScript path, without the separator
    // and margin pair.
    const Case cases[] = {
        {"PCL", "0x0803", ManagerHead() + tray + Step4() + NotPs(false) + sepCenter + requisite},
        {"PCL", "0x07B3", ManagerHead() + zezed + Step4() + NotPs(false) + sepCenter + requisite},
        {"RXPL", "1968", ManagerHead() + zezed + Step4() + NotPs(false) + sepCenter + requisite},
        {"ZLT", "0x0803",
         ManagerHead() + tray + Step4() + NotPs(false) + KindsOf<CDdmAdpt_ICMMode>() + requisite},
        {"PS", "0x0803",
         ManagerHead() + tray + Step4() + sepCenter +
             KindsOf<CDdmAdpt_OutputPaperSize_PS, CDdmAdpt_NegativeImage>()},
        {nullptr, nullptr, ManagerHead() + tray + Step4() + NotPs(false) + requisite},
    };
    for (const Case& c : cases) {
        // A fresh owner for each case keeps the settings of one row out of the next.
        qztest::DdmTestOwner owner;
        // A null entry leaves the setting out altogether, which is how the unreadable case is
        // made.
        if (c.pdl) owner.settings.options["PDLKind"] = c.pdl;
        if (c.model) owner.settings.globals["*ModelID:"] = c.model;
        EXPECT_THAT(Names(Build(owner, AdapterListKind::kManager).kinds),
                    ElementsAreArray(Names(c.expected)))
            << (c.pdl ? c.pdl : "-") << " " << (c.model ? c.model : "-");
    }
}

// Compares the full marking list for PCL, then just the two ends of the list for PostScript.
TEST(AdapterLists, MarkingListDiffersInItsHeadAndOutputSizes) {
    qztest::DdmTestOwner owner;
    owner.settings.options["PDLKind"] = "PCL";
    // Two paper sizes come first, followed by the manager's first 14 adapters with three pairs
    // swapped: form name and DMFields, paper width and print quality, and the two driver versions.
    const Kinds head =
        KindsOf<CDdmAdpt_PaperSizeForVTG, CDdmAdpt_OutputPaperSizeForVTG, CDdmAdapter_SimpleMap,
                CDdmAdpt_OffsetCatch, CDdmAdpt_WatermarkOptions, CDdmAdpt_EnableRBQ,
                CDdmAdpt_NupType, CDdmAdpt_FormName, CDdmAdpt_DMFields, CDdmAdpt_PunchHoleSetting,
                CDdmAdpt_FoldingType, CDdmAdpt_ResolutionPQYR, CDdmAdpt_PaperWidthLength,
                CDdmAdpt_PrintQuality, CDdmAdpt_DMDriverVersion, CDdmAdpt_DriverVersion>();
    const Kinds managerHead = ManagerHead();
    // Skipping 14 entries leaves out the part that `head` already spells out in marking order; the
    // rest of the manager's head is shared unchanged.
    const Kinds expected =
        head + Kinds(managerHead.begin() + 14, managerHead.end()) +
        KindsOf<CDdmAdpt_TrayModuleSelect>() + Step4() + NotPs(true) +
        KindsOf<CDdmAdpt_SeparatorOptions, CDdmAdpt_CenterMargin, CDdmAdpt_RequisiteFeatures>();
    EXPECT_THAT(Names(Build(owner, AdapterListKind::kMarking).kinds),
                ElementsAreArray(Names(expected)));

    // PostScript: the marking list still starts with its two paper sizes.
    owner.settings.options["PDLKind"] = "PS";
    // The same owner can be used again because each build reads the language anew.
    const Listed ps = Build(owner, AdapterListKind::kMarking);
    // Stops the test before the indexing below could run past a short list.
    ASSERT_GE(ps.kinds.size(), 2u);
    EXPECT_EQ(*ps.kinds[0], typeid(CDdmAdpt_PaperSizeForVTG));
    EXPECT_EQ(*ps.kinds[1], typeid(CDdmAdpt_OutputPaperSizeForVTG));
    // For PostScript the requisite adapter is not even made, so the negative image adapter closes
    // the list.
    EXPECT_EQ(*ps.kinds.back(), typeid(CDdmAdpt_NegativeImage));
}

// Works through the owner's own lookup instead of calling the builder directly, so it also checks
// how the owner enumerates IDs and finds adapters.
TEST(AdapterLists, PsManagerListsEachIdInListOrderWith262Once) {
    qztest::DdmTestOwner owner;
    owner.settings.options["PDLKind"] = "PS";
    owner.EnsureAdapters();
    std::vector<WORD> ids;
    owner.DdmEnumFunctionIds(ids);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 262), 1);
    // The ordinary output size adapter is skipped for PostScript, which leaves the PostScript one
    // to answer 262.
    const CDdmAdapter* output = owner.FindAdapter(262);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(typeid(*output), typeid(CDdmAdpt_OutputPaperSize_PS));
    // The tray table lists widths, lengths, sizes, directions, types and colours per tray.
    const auto tray = std::find(ids.begin(), ids.end(), 6190);
    ASSERT_NE(tray, ids.end());
    // Two trays of six IDs each. Every ID of the second tray is one above its partner in the
    // first, such as 6190 and 6191, so the table runs tray by tray and not property by property.
    EXPECT_THAT(
        std::vector<WORD>(tray, tray + 12),
        ElementsAreArray({6190, 6205, 6145, 6160, 6175, 6295, 6191, 6206, 6146, 6161, 6176, 6296}));
    // None of these may find an adapter under PostScript. 1883, for one, belongs to the Tovrel
    // size adapter in the ZLT case below, and that adapter is registered for other languages.
    for (WORD id : {273, 334, 336, 359, 385, 1304, 1305, 1366, 1883, 4355, 5126, 5153})
        EXPECT_EQ(owner.FindAdapter(id), nullptr) << id;
    // A sample of IDs that must stay served, so that the check above cannot pass merely because
    // lookup finds nothing.
    for (WORD id : {4357, 5889, 5948, 6314, 29277, 29299})
        EXPECT_NE(owner.FindAdapter(id), nullptr);
}

// Walks each list and checks the type of the first adapter that reports the ID, since order
// decides between adapters that share one.
TEST(AdapterLists, SharedIdsGoToTheFirstKind) {
    struct Case {
        const char* pdl;
        AdapterListKind list;
        WORD id;
        const std::type_info& kind;
    };
    // ID 8 shows the effect best: in the manager's PCL list no adapter before the requisite one at
    // the very end reports it, while the marking list answers it with its first entry. For 262
    // under PostScript, the marking list's own adapter comes before the PostScript one.
    const Case cases[] = {
        {"PCL", AdapterListKind::kManager, 8, typeid(CDdmAdpt_RequisiteFeatures)},
        {"PCL", AdapterListKind::kMarking, 8, typeid(CDdmAdpt_PaperSizeForVTG)},
        {"PS", AdapterListKind::kMarking, 8, typeid(CDdmAdpt_PaperSizeForVTG)},
        {"PCL", AdapterListKind::kManager, 262, typeid(CDdmAdpt_OutputPaperSize)},
        {"PS", AdapterListKind::kManager, 262, typeid(CDdmAdpt_OutputPaperSize_PS)},
        {"PCL", AdapterListKind::kMarking, 262, typeid(CDdmAdpt_OutputPaperSizeForVTG)},
        {"PS", AdapterListKind::kMarking, 262, typeid(CDdmAdpt_OutputPaperSizeForVTG)},
        {"ZLT", AdapterListKind::kManager, 1883, typeid(CDdmAdpt_TovrelPaperSize)},
    };
    for (const Case& c : cases) {
        qztest::DdmTestOwner owner;
        owner.settings.options["PDLKind"] = c.pdl;
        // A description that maps both IDs itself: the marking list still answers with its own.
        if (c.list == AdapterListKind::kMarking) {
            owner.settings.featureAttributes[{"PaperSize", "*DdmMap:"}] = {"8"};
            owner.settings.featureAttributes[{"OutputPaperSize", "*DdmMap:"}] = {"262"};
        }
        // Both features get one option, A4, mapped to 9. In the manager rows the features
        // themselves have no ID mapping, so the dedicated adapters are the ones expected to report
        // 8 and 262.
        owner.settings.optionLists["PaperSize"] = {"A4"};
        owner.settings.optionLists["OutputPaperSize"] = {"A4"};
        owner.settings.optionAttributes[{"PaperSize", "A4", "*DdmMap:"}] = {"9"};
        owner.settings.optionAttributes[{"OutputPaperSize", "A4", "*DdmMap:"}] = {"9"};
        size_t at = 0;
        CDdmFeature feature(&owner);
        // The first adapter of the list that lists the ID.
        BuildDdmAdapterList(&owner, &feature, c.list, [&](std::unique_ptr<CDdmAdapter> adapter) {
            std::vector<WORD> own;
            adapter->GetFunctionIds(own);
            // `at` is a flag, not a position: once an adapter has matched, later ones that share
            // the ID are ignored.
            if (at == 0 && std::find(own.begin(), own.end(), c.id) != own.end()) {
                const CDdmAdapter& made = *adapter;
                EXPECT_EQ(typeid(made), c.kind) << c.pdl << " " << c.id;
                at = 1;
            }
        });
        // Without this a list in which no adapter reports the ID would pass, as the type check
        // would never run.
        EXPECT_EQ(at, 1u) << c.pdl << " " << c.id;
    }
}

}  // namespace
}  // namespace Qzpf
