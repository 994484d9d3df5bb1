/*
 * Checks the layout handler against three kinds of input. SampleLayout installs the sample driver
 * package on a test machine and compares whole tables of tabs, containers, children, types and
 * resources. TextLayout parses small description texts, each written for one rule such as name
 * clashes, switch branches or nesting limits. GraphDescription implements the query interface by
 * hand so that entries can contain themselves. FakeOptions supplies the current options throughout
 * and records what was asked, which lets tests check not only the answer but also which switches
 * were read to get it.
 */
#include "framework/description/layout_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "framework/description/resource_access.h"
#include "framework/description/resource_handler.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

using Names = std::list<std::string>;
using Features = std::vector<std::string>;

// Current options by feature; a feature set to nullopt fails, one that is
// missing answers E_FAIL too, and "<null>" succeeds without a text.
class FakeOptions : public ILayoutOptionSource {
  public:
    // Failure and an empty success are separate cases here: a missing feature or nullopt returns
    // E_FAIL and leaves *option alone, while "<null>" returns S_OK with a null text. The tests
    // expect neither to choose a branch.
    HRESULT GetOption(PCSTR feature, PCSTR* option) override {
        // Recorded before the lookup, so requests that fail are in the list too; a case with no
        // options at all still expects to see both of its switches asked.
        asked.emplace_back(feature ? feature : "<null>");
        auto it = options.find(feature ? feature : "");
        if (it == options.end() || !it->second) return E_FAIL;
        if (*it->second == "<null>") {
            *option = nullptr;
            return S_OK;
        }
        *option = it->second->c_str();
        // The text belongs to the options map, so it stays valid only until a test replaces or
        // clears that map.
        return S_OK;
    }
    // Tests replace the whole map between cases, so no option is left over from the case before.
    std::map<std::string, std::optional<std::string>> options;
    // Features in the order they were requested, repeats included; tests clear it before each case
    // they compare.
    std::vector<std::string> asked;
};

// Runs the text through the same steps as a real description: parsed into a tree, built into a
// binary image, and wrapped in a plug-in that takes over the image. Null means the image could not
// be built, which Load turns into a test failure.
std::unique_ptr<CDeviceDescription_PlugIn_bin> DescriptionOf(const std::string& text) {
    CDqdTree tree;
    tree.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                  u"C:\\Drivers\\QZ\\layout.dqd");
    auto image = std::make_unique<BinaryDescription>();
    if (!image->BuildFromTree(tree)) return nullptr;
    return std::make_unique<CDeviceDescription_PlugIn_bin>(std::move(image));
}

// Message of the std::invalid_argument `call` raises, or what went wrong.
std::string InvalidArgument(const std::function<void()>& call) {
    // invalid_argument derives from std::exception, so its handler has to come first. A different
    // exception, such as the runtime_error of GetInterpreter, comes back with a prefix and so
    // cannot be mistaken for the expected message.
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

// Flattens a list so that order, count and spelling are compared in one string: {"A", "B"} gives
// "A,B" and an empty list gives "".
std::string Join(const Names& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

// Feature lists are vectors, so they are copied into a list to share the format above.
std::string Join(const Features& names) {
    return Join(Names(names.begin(), names.end()));
}

// The sample driver package installed in the machine's driver folder, with
// its resource module, read by a layout handler.
class SampleLayout : public qztest::MachineTest {
  protected:
    // The base class comes first because the files below are written to the machine it sets up. A
    // failed ASSERT here ends SetUp, and the framework then skips the test body but still calls
    // TearDown.
    void SetUp() override {
        MachineTest::SetUp();
        // The resource access object is one instance shared by the whole process, so it is reset
        // before and after each test to keep one test's state out of the next.
        CResourceAccess::Instance().Reset();
        const std::filesystem::path package = qztest::sourceDir() / "samples" / "qzsample";
        const std::u16string folder(qz::kDriverFolder);
        std::vector<std::string> names = qztest::sampleDescriptionFiles();
        names.push_back("qzsample_res.rc");
        for (const std::string& name : names) {
            // Binary mode copies the bytes unchanged, including line ends and any encoding mark.
            std::ifstream in(package / name, std::ios::binary);
            ASSERT_TRUE(in) << name;
            std::stringstream bytes;
            bytes << in.rdbuf();
            writeFile(folder + qz::ToUtf16(name), bytes.str());
        }
        // All three files go into the same tree, one after the other, so the image holds their
        // combined result. Expectations further down depend on this: a tab given again by a later
        // file replaces the earlier one with all its controls.
        CDqdTree tree;
        for (const char16_t* name : {u"qzsample.dqd", u"qzsample.dqdt", u"qzsample.dqds"})
            tree.Load(qz::ToUtf16(native(folder + name).string()));
        auto image = std::make_unique<BinaryDescription>();
        ASSERT_TRUE(image->BuildFromTree(tree)) << image->LastError();
        desc_ = std::make_unique<CDeviceDescription_PlugIn_bin>(std::move(image));
        // Gives the description the driver folder, which ResourcesAndTheirTexts later takes from
        // GetDirectory to find the resource module.
        desc_->SetDirectoryFromPath((folder + u"qzsample.dqd").c_str());
        ASSERT_TRUE(layout_.Init(desc_.get(), &options_));
    }
    // The shared instance is reset while the machine still exists, the reverse of the order in
    // SetUp.
    void TearDown() override {
        CResourceAccess::Instance().Reset();
        MachineTest::TearDown();
    }

    // The handler owns neither the description nor the option source. Members are destroyed in
    // reverse order, so declaring layout_ last makes it go first, while both are still alive.
    std::unique_ptr<CDeviceDescription_PlugIn_bin> desc_;
    FakeOptions options_;
    CLayoutHandler layout_;
};

// Tabs are expected in the order the hierarchy lists them, top levels sorted by name. The second
// list also holds nested containers: DLG_T003_FinishingDetails lies inside TAB_T003_Finishing and
// still appears, next to the tabs themselves.
TEST_F(SampleLayout, TabsAndContainersOfBothHierarchies) {
    struct Case {
        const char* hierarchy;
        const char* tabs;
        const char* topLevels;  // sorted
    } cases[] = {
        {"DOCPROP",
         "TAB_T001_Basic,TAB_T002_Paper,TAB_T003_Finishing,TAB_T004_Layout,TAB_T005_JobType,"
         "TAB_T006_Quality,TAB_T007_Eco,TAB_T007_Advanced,TAB_T091_AllControls,TAB_T092_Entry,"
         "TAB_T010_SpecialPages,TAB_T005_Graphics,TAB_T014_WatermarkForm,TAB_T018_PerfectBinding,"
         "TAB_T003_PaperOutput,TAB_T006_LayoutWatermark",
         "CTAB_C004_EdgeErase,CTAB_C008_BodyFinishingSettings,DLG_D018_SaveSetting,"
         "DLG_D019_LoadSetting,DLG_D029_About,DLG_D030_EnterUserDetails,"
         "DLG_D035_AddCovers,DLG_D036_AddInserts,DLG_D037_AddExceptions,"
         "DLG_D040_SPSpecifyPaperSize,DLG_D040_SPSpecifyPaperSize2nd,"
         "DLG_D043_SpecifyPage,DLG_D045_SpecialPages,DLG_D048_EditSetting,"
         "DLG_D052_CustomForm,DLG_D054_FontSetup,DLG_D056_HeaderFooter,"
         "DLG_D058_SaveSetting,DLG_D071_Margins,DLG_D091_Tovrel,"
         "DLG_D095_PerfectBindingDetails,DLG_T003_FinishingDetails,DLG_T005_JobDetails,"
         "MN_BackCoverSelectPaper,MN_CoverSelectPaper,MN_ExceptionSelectPaper,"
         "MN_InsertSelectPaper,MN_SelectWatermark,TAB_T001_Basic,TAB_T002_Paper,"
         "TAB_T003_Finishing,TAB_T003_PaperOutput,TAB_T004_Layout,TAB_T005_Graphics,"
         "TAB_T005_JobType,TAB_T006_LayoutWatermark,TAB_T006_Quality,TAB_T007_Advanced,"
         "TAB_T007_Eco,TAB_T010_SpecialPages,TAB_T014_WatermarkForm,"
         "TAB_T018_PerfectBinding,TAB_T091_AllControls,TAB_T092_Entry"},
        {"DEVPROP", "TAB_T010_DeviceOptions",
         "DLG_D032_InstallableOptions,DLG_D038_Communication,MNU_T010_Maintenance,"
         "TAB_T010_DeviceOptions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hierarchy);
        // Fresh lists for each hierarchy, because the calls add to the list they are given.
        Names tabs, tops;
        EXPECT_TRUE(layout_.EnumTabs(c.hierarchy, tabs));
        EXPECT_EQ(Join(tabs), c.tabs);
        EXPECT_TRUE(layout_.EnumTopLevels(c.hierarchy, tops));
        EXPECT_EQ(Join(tops), c.topLevels);
    }
}

// The unsorted lists show the depth-first order: TAB_T001_Basic is followed by its own dialogs
// before TAB_T002_Paper appears. "Root" spans both hierarchies, so the DEVPROP tab
// TAB_T010_DeviceOptions and its three containers come last, since Init reads DOCPROP first.
TEST_F(SampleLayout, DescendantsOfContainers) {
    struct Case {
        const char* name;
        bool sort;
        const char* descendants;
    } cases[] = {
        {"Root", false,
         "TAB_T001_Basic,DLG_D048_EditSetting,DLG_D018_SaveSetting,DLG_D019_LoadSetting,"
         "DLG_D058_SaveSetting,TAB_T002_Paper,DLG_D045_SpecialPages,DLG_D052_CustomForm,"
         "DLG_D091_Tovrel,TAB_T003_Finishing,DLG_T003_FinishingDetails,TAB_T004_Layout,"
         "TAB_T005_JobType,DLG_T005_JobDetails,DLG_D030_EnterUserDetails,"
         "TAB_T006_Quality,TAB_T007_Eco,TAB_T007_Advanced,DLG_D043_SpecifyPage,"
         "DLG_D071_Margins,TAB_T091_AllControls,TAB_T092_Entry,TAB_T010_SpecialPages,"
         "DLG_D035_AddCovers,DLG_D036_AddInserts,DLG_D037_AddExceptions,"
         "DLG_D040_SPSpecifyPaperSize,DLG_D040_SPSpecifyPaperSize2nd,"
         "MN_CoverSelectPaper,MN_BackCoverSelectPaper,MN_InsertSelectPaper,"
         "MN_ExceptionSelectPaper,TAB_T005_Graphics,TAB_T014_WatermarkForm,"
         "TAB_T018_PerfectBinding,DLG_D095_PerfectBindingDetails,"
         "CTAB_C008_BodyFinishingSettings,CTAB_C004_EdgeErase,TAB_T003_PaperOutput,"
         "DLG_D029_About,DLG_D056_HeaderFooter,DLG_D054_FontSetup,"
         "TAB_T006_LayoutWatermark,MN_SelectWatermark,TAB_T010_DeviceOptions,"
         "DLG_D032_InstallableOptions,DLG_D038_Communication,MNU_T010_Maintenance"},
        {"TAB_T003_Finishing", false, "DLG_T003_FinishingDetails"},
        {"TAB_T018_PerfectBinding", false,
         "DLG_D095_PerfectBindingDetails,CTAB_C008_BodyFinishingSettings,CTAB_C004_EdgeErase"},
        {"TAB_T010_DeviceOptions", true,
         "DLG_D032_InstallableOptions,DLG_D038_Communication,MNU_T010_Maintenance"},
        {"TAB_T001_Basic", false,
         "DLG_D048_EditSetting,DLG_D018_SaveSetting,DLG_D019_LoadSetting,DLG_D058_SaveSetting"},
        {"CMB_T001_PaperSize", false, ""},  // an element, not a container
        {"Nothing", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Names names;
        // True even for "Nothing" and for a combo box: the call reports only whether a name was
        // given, so an empty list is what tells a caller that there is no container below.
        EXPECT_TRUE(layout_.EnumDescendants(c.name, names, c.sort));
        EXPECT_EQ(Join(names), c.descendants);
    }
    Names sorted;
    // Sorting goes by name across both hierarchies and all depths, so the first and last entries
    // differ from those of the unsorted case.
    layout_.EnumDescendants("Root", sorted, true);
    EXPECT_EQ(sorted.front(), "CTAB_C004_EdgeErase");
    EXPECT_EQ(sorted.back(), "TAB_T092_Entry");
}

// The same children are asked for twice, grouped by the element table and then as the description
// lists them. In TAB_T003_Finishing the group GRP_T003_Binding leads the table order, although
// CMB_T003_OutputBin and CHK_T003_Collate stand before it in the description.
TEST_F(SampleLayout, ChildrenOfElementsInTableAndDocumentOrder) {
    struct Case {
        const char* name;
        const char* tableOrder;
        const char* documentOrder;
    } cases[] = {
        // Level-2 kinds (the group) before level-3 ones (static text, combo
        // box, push button, check box) in table order.
        {"TAB_T003_Finishing",
         "GRP_T003_Binding,TXT_T003_BindingNote,CMB_T003_OutputBin,BTN_T003_Details,"
         "CHK_T003_Collate,BMP_T016_FinishingBitmap",
         "CMB_T003_OutputBin,CHK_T003_Collate,GRP_T003_Binding,TXT_T003_BindingNote,"
         "BTN_T003_Details,BMP_T016_FinishingBitmap"},
        // The site file's tab replaced the main file's.
        {"TAB_T001_Basic",
         "RDO_T001_Orientation,CMB_T001_PaperSize,CMB_T001_Duplex,BTN_T001_EditFavorites,"
         "BTN_T001_SaveSetting,BTN_T001_LoadSetting,BTN_T001_FavoriteSaveSetting,CHK_T001_EcoMode",
         "CMB_T001_PaperSize,RDO_T001_Orientation,CMB_T001_Duplex,CHK_T001_EcoMode,"
         "BTN_T001_EditFavorites,BTN_T001_SaveSetting,BTN_T001_LoadSetting,"
         "BTN_T001_FavoriteSaveSetting"},
        {"GRP_T003_Binding", "CMB_T003_Staple,CMB_T003_Punch", "CMB_T003_Staple,CMB_T003_Punch"},
        {"TAB_T010_DeviceOptions",
         "TRE_T010_Administration,CMB_T010_InstalledMemory,CMB_T010_HardDisk,"
         "CMB_T010_TrayComposition,CMB_T010_AccountingSystem,BTN_T010_Accounting,"
         "BTN_T010_InstallableOptions,BTN_T010_Communication",
         "CMB_T010_InstalledMemory,CMB_T010_HardDisk,CMB_T010_TrayComposition,"
         "CMB_T010_AccountingSystem,BTN_T010_Accounting,BTN_T010_InstallableOptions,"
         "BTN_T010_Communication,TRE_T010_Administration"},
        {"TRE_T010_Administration", "NOD_T010_Account,NOD_T010_Network",
         "NOD_T010_Account,NOD_T010_Network"},
        {"NOD_T010_Account", "SUB_T010_AccountMode,SUB_T010_JobOwnerName",
         "SUB_T010_AccountMode,SUB_T010_JobOwnerName"},
        {"MNU_T010_Maintenance",
         "MIT_T010_WarningDisplaying,MIT_T010_PrinterPreference,SEP_T010_Maintenance",
         "MIT_T010_WarningDisplaying,SEP_T010_Maintenance,MIT_T010_PrinterPreference"},
        // A push button's "*Dialog:" names the dialog it opens; it is no child.
        {"BTN_T003_Details", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Names table, document;
        // The return value says whether a child was found, so the button without children must
        // give false as well as an empty list.
        EXPECT_EQ(layout_.EnumLayout(c.name, table, false), *c.tableOrder != '\0');
        EXPECT_EQ(Join(table), c.tableOrder);
        layout_.EnumLayout(c.name, document, true);
        EXPECT_EQ(Join(document), c.documentOrder);
    }
}

// The level counts the element and everything it lies in, so it depends on nesting and not on the
// kind. CMB_T003_Staple is a combo box in a group in a tab and has level 3, while
// CMB_T001_PaperSize lies directly in its tab and has level 2. SUB_T010_AccountMode has level 4:
// tab, tree, node and itself.
TEST_F(SampleLayout, TypeLevelAndFeatureOfEachKindOfElement) {
    struct Case {
        const char* name;
        int type;
        int level;
        const char* feature;  // "" for none
    } cases[] = {
        {"TAB_T001_Basic", 1, 1, ""},
        {"DLG_T003_FinishingDetails", 2, 1, ""},
        {"MNU_T010_Maintenance", 26, 1, ""},
        {"CMB_T001_PaperSize", 9, 2, "PaperSize"},
        {"CHK_T001_EcoMode", 18, 2, "EcoMode"},
        {"RDO_T001_Orientation", 15, 2, "Orientation"},
        {"SPN_T002_CustomPageWidth", 19, 2, "CustomPageWidth"},
        {"GRP_T003_Binding", 6, 2, ""},
        {"CMB_T003_Staple", 9, 3, "StapleInMenu"},
        {"TXT_T003_BindingNote", 5, 2, ""},
        {"BTN_T003_Details", 14, 2, ""},
        {"ICB_T003_Staple", 10, 2, "StapleInMenu"},
        {"CMB_T003_DetailOutputBin", 9, 2, "OutputBin"},
        {"EDT_T005_SecurePrintUserID", 12, 2, "SecurePrintUserID"},
        {"CHK_T007_EcoMode", 18, 2, "EcoMode"},
        {"TRE_T010_Administration", 29, 2, ""},
        {"NOD_T010_Account", 30, 3, ""},
        {"SUB_T010_AccountMode", 31, 4, "AccountMode"},
        {"MIT_T010_WarningDisplaying", 27, 2, "WarningDisplaying"},
        {"SEP_T010_Maintenance", 28, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout_.GetLayoutTypeID(c.name), c.type);
        EXPECT_EQ(layout_.GetLayoutLevel(c.name), c.level);
        std::string feature = "stale";
        EXPECT_EQ(layout_.GetFeature(c.name, feature), *c.feature != '\0');
        // The text is compared only after a success; what a failed GetFeature leaves in it is not
        // fixed by this test.
        if (*c.feature) EXPECT_EQ(feature, c.feature);
        Features features;
        // Unlike GetFeature, this succeeds for a known element that has no feature and reports
        // that through an empty list.
        EXPECT_TRUE(layout_.EnumFeatures(c.name, features));
        EXPECT_EQ(Join(features), c.feature);
    }
}

// EDT_T005_JobCode takes its feature and title from a switch on JobType. An option that matches no
// case falls to the default branch, but an option that cannot be read, or is read without a text,
// chooses no branch at all, not even the default.
TEST_F(SampleLayout, SwitchChoosesTheBranchOfTheCurrentOption) {
    struct Case {
        const char* name;
        std::optional<std::string> jobType;
        bool found;
        const char* feature;
        const char* title;
    } cases[] = {
        {"secure print", "SecurePrint", true, "SecurePrintPasscode", "RESDLL.StringRes.2037"},
        {"mailbox", "SaveToMailBox", true, "SecurePrintPasscode", "RESDLL.StringRes.2038"},
        {"other option: default", "NormalPrint", true, "JobOwnerName", "RESDLL.StringRes.2039"},
        {"unknown option: default", "Nonsense", true, "JobOwnerName", "RESDLL.StringRes.2039"},
        {"option not readable", std::nullopt, false, "", ""},
        {"success without a text", "<null>", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options_.options = {{"JobType", c.jobType}};
        // Cleared for each case so that the comparison below sees only the two requests made here.
        options_.asked.clear();
        std::string feature = "stale", title = "stale";
        EXPECT_EQ(layout_.GetFeature("EDT_T005_JobCode", feature), c.found);
        EXPECT_EQ(layout_.GetLayoutAttrID(title, "*Title:", "EDT_T005_JobCode"), c.found);
        if (c.found) EXPECT_EQ(feature, c.feature);
        // Checked for failures as well: a title that is not found must come back empty, so the
        // earlier "stale" may not survive.
        EXPECT_EQ(title, c.title);
        // Two requests for two queries: the option is read again each time and not remembered, so
        // a change between calls takes effect at once.
        EXPECT_EQ(options_.asked, (std::vector<std::string>{"JobType", "JobType"}));
        // Every branch counts, whatever the current option.
        Features features;
        // Features come back sorted and without repeats. The secure print and mailbox branches
        // both name SecurePrintPasscode, yet it is listed once, after JobOwnerName from the
        // default branch.
        EXPECT_TRUE(layout_.EnumFeatures("EDT_T005_JobCode", features));
        EXPECT_EQ(Join(features), "JobOwnerName,SecurePrintPasscode");
    }
}

// The note has no name of its own outside the switch. Both duplex kinds lead to the same text,
// 2032, and only "None" gives 2031.
TEST_F(SampleLayout, AttributesFollowTheDuplexSwitch) {
    struct Case {
        const char* duplex;
        const char* text;
    } cases[] = {
        {"None", "RESDLL.StringRes.2031"},
        {"DuplexLongEdge", "RESDLL.StringRes.2032"},
        {"DuplexShortEdge", "RESDLL.StringRes.2032"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duplex);
        options_.options = {{"Duplex", c.duplex}};
        std::string text;
        EXPECT_TRUE(layout_.GetLayoutAttrID(text, "*rcNameID:", "TXT_T003_BindingNote"));
        EXPECT_EQ(text, c.text);
    }
    // A plain attribute; a missing one gives the empty text.
    std::string text = "stale";
    EXPECT_TRUE(layout_.GetLayoutAttrID(text, "*Dialog:", "BTN_T003_Details"));
    EXPECT_EQ(text, "DLG_T003_FinishingDetails");
    EXPECT_FALSE(layout_.GetLayoutAttrID(text, "*Title:", "BTN_T003_Details"));
    EXPECT_EQ(text, "");
    // A missing keyword is an ordinary failure and returns false, whereas a missing element name
    // raises an exception.
    EXPECT_FALSE(layout_.GetLayoutAttrID(text, nullptr, "BTN_T003_Details"));
}

// Follows a reference all the way: from element and kind to a DLL list and a number, then to the
// text in the built resource module. That text proves that the number belongs to the right string
// and that the DLL is found in the driver folder.
TEST_F(SampleLayout, ResourcesAndTheirTexts) {
    CResourceHandler resources(desc_->GetDirectory());
    struct Case {
        const char* name;
        const char* kind;
        bool found;
        UINT id;
        const char* text;  // from the resource module, "" when not a string
    } cases[] = {
        {"TAB_T001_Basic", "Resource", true, 2001, "Basic"},
        {"TAB_T007_Eco", "Resource", true, 2007, "Eco"},
        {"TAB_T010_DeviceOptions", "Resource", true, 2010, "Device Options"},
        {"DLG_T003_FinishingDetails", "Title", true, 2034, "Finishing Details"},
        {"BTN_T003_Details", "Resource", true, 2033, "Details..."},
        {"GRP_T003_Binding", "Name", true, 2030, "Binding"},
        {"NOD_T010_Network", "Name", true, 2041, "Network"},
        {"MNU_T010_Maintenance", "Name", true, 2042, "Maintenance"},
        {"ICB_T003_Staple", "SubResource", true, 120, ""},
        {"TAB_T001_Basic", "Title", false, 0, ""},
        {"CMB_T001_PaperSize", "FavoriteName", false, 0, ""},
        // Resources are read from the element itself, not from a branch.
        {"TXT_T003_BindingNote", "Name", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.kind);
        std::u16string dlls = u"stale";
        // Starts at a value no case uses, so the zero expected after a failure must have been
        // written by the call.
        UINT id = 99;
        EXPECT_EQ(layout_.GetResource(c.name, c.kind, dlls, id), c.found);
        EXPECT_EQ(id, c.id);
        // After a failure only the id is fixed; the DLL list is not compared.
        if (!c.found) continue;
        EXPECT_EQ(dlls, u"qzsample_res.dll");
        // ICB_T003_Staple refers to a resource that is not a string, so only its DLL and number
        // are checked.
        if (!*c.text) continue;
        std::u16string text;
        ASSERT_TRUE(resources.LoadString(dlls, id, text));
        EXPECT_EQ(qz::ToUtf8(text), c.text);
    }
    Names dlls;
    EXPECT_TRUE(layout_.EnumResourceDlls(dlls));
    EXPECT_EQ(Join(dlls), "qzsample_res.dll");
    std::u16string list;
    // Only the kind "Layout" has a default here. An unknown kind and a null one both return false
    // without raising.
    EXPECT_TRUE(layout_.GetDefaultDll("Layout", list));
    EXPECT_EQ(list, u"qzsample_res.dll");
    EXPECT_FALSE(layout_.GetDefaultDll("Other", list));
    EXPECT_FALSE(layout_.GetDefaultDll(nullptr, list));
}

// The message names the method that refused the call, which shows how far each call came. Unknown,
// empty and null names stop at the element lookup. A bad resource kind is refused later, by the
// interpreter, so those cases use the existing TAB_T001_Basic to get past the lookup. Hierarchy
// names are checked by the root interpreter and are case-sensitive: "docprop" raises.
TEST_F(SampleLayout, NamesThatAreNoElementsAndBadArgumentsRaise) {
    std::string text;
    std::u16string dlls;
    UINT id = 0;
    // Shared by reference between all the calls, so the check at the end covers every one that
    // could have added a name before raising.
    Names names;
    Features features;
    constexpr char kLookup[] = "CLayoutHandler::GetInterpreter()";
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        // Removed by the site file, a hierarchy, the table's own root, none.
        {"GetFeature of a replaced control",
         [&] { layout_.GetFeature("CMB_T001_OutputPaperSize", text); }, kLookup},
        {"EnumLayout of a hierarchy", [&] { layout_.EnumLayout("DOCPROP", names, false); },
         kLookup},
        {"GetLayoutLevel of Root", [&] { layout_.GetLayoutLevel("Root"); }, kLookup},
        {"EnumFeatures of null", [&] { layout_.EnumFeatures(nullptr, features); }, kLookup},
        {"GetResource of an unknown name",
         [&] { layout_.GetResource("Nothing", "Resource", dlls, id); }, kLookup},
        {"GetLayoutAttrID of an empty name", [&] { layout_.GetLayoutAttrID(text, "*Title:", ""); },
         kLookup},
        {"GetLayoutTypeID", [&] { layout_.GetLayoutTypeID("Nothing"); },
         "CLayoutHandler::GetLayoutTypeID()"},
        {"GetLayoutTypeID of null", [&] { layout_.GetLayoutTypeID(nullptr); },
         "CLayoutHandler::GetLayoutTypeID()"},
        {"GetResource of kind Icon",
         [&] { layout_.GetResource("TAB_T001_Basic", "Icon", dlls, id); },
         "CDQDInterpreter::GetResource"},
        {"GetResource of no kind",
         [&] { layout_.GetResource("TAB_T001_Basic", nullptr, dlls, id); },
         "CDQDInterpreter::GetResource"},
        {"EnumTabs Other", [&] { layout_.EnumTabs("Other", names); }, "CRootInterpreter::EnumTabs"},
        {"EnumTabs lower case", [&] { layout_.EnumTabs("docprop", names); },
         "CRootInterpreter::EnumTabs"},
        {"EnumTabs null", [&] { layout_.EnumTabs(nullptr, names); }, "CRootInterpreter::EnumTabs"},
        {"EnumTopLevels Other", [&] { layout_.EnumTopLevels("Root", names); },
         "CRootInterpreter::EnumTopLevels"},
    };
    for (const Case& c : cases) EXPECT_EQ(InvalidArgument(c.call), c.message) << c.name;
    EXPECT_TRUE(names.empty());
}

// Which interpreter answers for each row of the element table.
TEST(LayoutInterpreters, EachRowHasOneInterpreter) {
    // Deciding who handles an element needs only its table row, so access without a description
    // and interpreters without options are enough.
    CDQDLayoutAccess access(nullptr);
    CRootInterpreter root(&access, nullptr);
    CDlgInterpreter dialogs(&access, nullptr);
    CCtrlInterpreter controls(&access, nullptr);
    for (size_t row = 0; row < kLayoutElementTable.size(); ++row) {
        // The row number is the only part that varies; node, name and the absent parent are
        // fillers.
        const CLayoutInfo element({0, 1}, nullptr, static_cast<int>(row), "x");
        const LayoutElementRow& r = kLayoutElementTable[row];
        SCOPED_TRACE(std::to_string(row) + " " + r.keyword);
        // The expected split by row: 0 is the root, 1 to 4 are dialog kinds and the rest are
        // controls. A row inserted near the top of the table shifts these limits and has to be
        // matched here.
        const char* expected = row == 0   ? "root"
                               : row <= 4 ? "dialog"
                                          : "control";  // menus and trees too
        // Names are joined without a separator, so a row claimed twice gives something like
        // "rootdialog" and an unclaimed row gives "". Neither equals an expected value, so one
        // comparison proves exactly one interpreter.
        std::string handledBy;
        if (root.IsHandled(element)) handledBy += "root";
        if (dialogs.IsHandled(element)) handledBy += "dialog";
        if (controls.IsHandled(element)) handledBy += "control";
        EXPECT_EQ(handledBy, expected);
    }
}

// Small descriptions, each written for one behaviour.
class TextLayout : public ::testing::Test {
  protected:
    // May be called several times in one test. Replacing desc_ frees the description the handler
    // was using, so Init has to follow before any other call on layout_.
    void Load(const std::string& text) {
        desc_ = DescriptionOf(text);
        ASSERT_NE(desc_, nullptr);
        ASSERT_TRUE(layout_.Init(desc_.get(), &options_));
    }
    // As in SampleLayout, layout_ stands last because it borrows the two members above it.
    std::unique_ptr<CDeviceDescription_PlugIn_bin> desc_;
    FakeOptions options_;
    CLayoutHandler layout_;
};

// A menu may stand at the top or inside another container. It keeps type 26 in both places, while
// its level, and that of its items, follows the nesting: Item is at 2 under TopMenu, Inner at 3
// under TabMenu in T.
TEST_F(TextLayout, MenusAtTheTopAndInsideATab) {
    Load(
        "*Menu: TopMenu\n{\n*MenuItem: Item\n{\n*Feature: A\n}\n}\n"
        "*Tab: T\n{\n*Menu: TabMenu\n{\n*MenuItem: Inner\n{\n*Feature: B\n}\n}\n"
        "*StaticText: Note\n{\n*Title: x\n}\n}\n");
    struct Case {
        const char* name;
        int type;
        int level;
    } cases[] = {
        {"TopMenu", 26, 1}, {"Item", 27, 2},  {"T", 1, 1},
        {"TabMenu", 26, 2}, {"Inner", 27, 3}, {"Note", 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout_.GetLayoutTypeID(c.name), c.type);
        EXPECT_EQ(layout_.GetLayoutLevel(c.name), c.level);
    }
}

TEST_F(TextLayout, TheFirstElementOfANameWins) {
    // Top-level elements are read before anything inside them, so the
    // dialog D wins over the check box D that comes first in the text.
    Load(
        "*Tab: A\n{\n*ComboBox: X\n{\n*Feature: First\n}\n*CheckBox: D\n{\n*Feature: F\n}\n}\n"
        "*Tab: B\n{\n*ComboBox: X\n{\n*Feature: Second\n}\n}\n"
        "*Dialog: D\n{\n*Title: dialog\n}\n");
    // Both combo boxes lie in tabs, and tab A is read before tab B, so the map keeps the X of A
    // and ignores the second one.
    std::string feature;
    EXPECT_TRUE(layout_.GetFeature("X", feature));
    EXPECT_EQ(feature, "First");
    EXPECT_EQ(layout_.GetLayoutTypeID("D"), 2);
    // A dialog has no feature. Finding "F" here would mean that the check box had taken the name.
    EXPECT_FALSE(layout_.GetFeature("D", feature));
}

TEST_F(TextLayout, HierarchiesThatAreMissing) {
    Load("*LayoutHierarchy: DOCPROP\n{\n*Tab: A\n*Tab: B\n}\n");
    // The entry put in beforehand shows that a failing call neither clears the list nor adds to
    // it.
    Names names{"kept"};
    EXPECT_FALSE(layout_.EnumTabs("DEVPROP", names));
    EXPECT_FALSE(layout_.EnumTopLevels("DEVPROP", names));
    EXPECT_EQ(Join(names), "kept");
    names.clear();
    EXPECT_TRUE(layout_.EnumTabs("DOCPROP", names));
    EXPECT_EQ(Join(names), "A,B");
    // Tabs listed by a hierarchy but never defined are no elements.
    EXPECT_EQ(InvalidArgument([&] { layout_.GetLayoutTypeID("A"); }),
              "CLayoutHandler::GetLayoutTypeID()");
    // Containers come from the hierarchy alone. A and B are recorded although no element of either
    // name exists, which is why the type query above raises while these entries are present.
    ASSERT_EQ(layout_.Containers().size(), 2u);
    EXPECT_EQ(layout_.Containers()[1].parent, "Root");
    EXPECT_EQ(layout_.Containers()[1].hierarchy, 1);
}

// The text puts DEVPROP first and mixes in kinds that are no containers. The combo box and the
// node must be left out, while the tree R, which holds that node, is recorded.
TEST_F(TextLayout, ContainersRecordTheirParentAndHierarchy) {
    Load(
        "*LayoutHierarchy: DEVPROP\n{\n*Tab: D\n{\n*PropSheet: S\n{\n*PropPage: P\n{\n"
        "*ComboBox: notAContainer\n{\n*Feature: F\n}\n}\n}\n}\n}\n"
        "*LayoutHierarchy: DOCPROP\n{\n*Tab: A\n{\n*Dialog: G\n*Tree: R\n{\n*Node: N\n{\n"
        "*Feature: F\n}\n}\n}\n*Tab: B\n}\n");
    std::string all;
    // Each container becomes name<parent:hierarchy, so "G<A:1" reads as G inside A in DOCPROP. The
    // order of the string is the order of containers_.
    for (const LayoutContainer& c : layout_.Containers())
        all += c.name + "<" + c.parent + ":" + std::to_string(c.hierarchy) + " ";
    // DOCPROP first; depth first; level-1 kinds only, in table order.
    EXPECT_EQ(all, "A<Root:1 G<A:1 R<A:1 B<Root:1 D<Root:2 S<D:2 P<S:2 ");
    Names names;
    // Nested containers count as top levels too, and the result is sorted: found as D, S, P,
    // returned as D, P, S.
    layout_.EnumTopLevels("DEVPROP", names);
    EXPECT_EQ(Join(names), "D,P,S");
}

TEST_F(TextLayout, ContainersNamedLikeTheirAncestors) {
    // A tab holding a dialog of its own name: by name the dialog is its own
    // child, so the descent must stop.
    Load(
        "*LayoutHierarchy: DOCPROP\n{\n*Tab: A\n{\n*Dialog: A\n{\n*Dialog: B\n{\n"
        "*Dialog: A\n}\n}\n}\n*Tab: C\n}\n");
    // Five containers are recorded: A in Root, A in A, B in A, A in B and C in Root. From "Root"
    // the first A leads to the second, which leads by name to the same children again; the second
    // A is already listed, so B follows, then the A inside B, whose children are all listed, and
    // finally C. That gives A,A,B,A,C.
    struct Case {
        const char* name;
        const char* descendants;
    } cases[] = {
        {"Root", "A,A,B,A,C"},
        {"A", "A,B,A"},
        {"B", "A,A,B"},
        {"C", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Names names;
        EXPECT_TRUE(layout_.CollectDescendants(c.name, names));
        EXPECT_EQ(Join(names), c.descendants);
    }
    Names sorted;
    // The same walk sorted: the three containers named A collapse into one.
    EXPECT_TRUE(layout_.EnumDescendants("Root", sorted, true));
    EXPECT_EQ(Join(sorted), "A,B,C");
}

// Each combo box isolates one rule of switch handling, and the expected list of requested options
// proves the path taken as well as the result.
TEST_F(TextLayout, SwitchesInOrderNestedAndWithoutBranch) {
    Load(
        "*Tab: T\n{\n"
        // The first switch has no branch for Color and no default: the
        // second switch answers.
        "*ComboBox: Two\n{\n"
        "*Switch: Color\n{\n*Case: Mono\n{\n*Feature: FromColor\n}\n}\n"
        "*Switch: Duplex\n{\n*Case: None\n{\n*Feature: Simplex\n}\n"
        "*Default:\n{\n*Feature: Both\n}\n}\n}\n"
        // Nested: Duplex chooses, then JobType.
        "*ComboBox: Nested\n{\n*Switch: Duplex\n{\n*Case: None\n{\n"
        "*Switch: JobType\n{\n*Case: Secure\n{\n*Feature: Pin\n}\n}\n}\n"
        "*Default:\n{\n*Feature: Plain\n}\n}\n}\n"
        // A direct value is taken before any switch.
        "*ComboBox: Direct\n{\n*Switch: Duplex\n{\n*Default:\n{\n*Feature: Never\n}\n}\n"
        "*Feature: Own\n}\n}\n");
    // In "Two", a switch that yields nothing passes on to the next, whether its option has no
    // branch ("Full") or cannot be read. With no options at all, even the default of the second
    // switch is not used. In "Nested", JobType "Normal" finds no branch, and the search does not
    // fall back to the outer default "Plain", because Duplex had already chosen its case.
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> options;
        const char* feature;  // "" for none
        std::vector<std::string> asked;
    } cases[] = {
        {"Two", {{"Color", "Full"}, {"Duplex", "None"}}, "Simplex", {"Color", "Duplex"}},
        {"Two", {{"Color", "Mono"}, {"Duplex", "None"}}, "FromColor", {"Color"}},
        {"Two", {{"Color", std::nullopt}, {"Duplex", "Long"}}, "Both", {"Color", "Duplex"}},
        {"Two", {}, "", {"Color", "Duplex"}},
        {"Nested", {{"Duplex", "None"}, {"JobType", "Secure"}}, "Pin", {"Duplex", "JobType"}},
        {"Nested", {{"Duplex", "None"}, {"JobType", "Normal"}}, "", {"Duplex", "JobType"}},
        {"Nested", {{"Duplex", "Long"}}, "Plain", {"Duplex"}},
        {"Direct", {{"Duplex", "None"}}, "Own", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options_.options = c.options;
        options_.asked.clear();
        std::string feature;
        EXPECT_EQ(layout_.GetFeature(c.name, feature), *c.feature != '\0');
        if (*c.feature) EXPECT_EQ(feature, c.feature);
        // The order matters too: outer before inner and first before second. "Direct" expects no
        // requests, since its own feature is found before the switch is considered.
        EXPECT_EQ(options_.asked, c.asked);
    }
    // EnumFeatures gathers every branch regardless of the options. "Two" therefore lists
    // FromColor, Simplex and Both, sorted by name and not by position in the text.
    struct All {
        const char* name;
        const char* features;
    } all[] = {
        {"Two", "Both,FromColor,Simplex"},
        {"Nested", "Pin,Plain"},
        {"Direct", "Own"},  // the switches only count without own features
    };
    for (const All& a : all) {
        Features features;
        EXPECT_TRUE(layout_.EnumFeatures(a.name, features));
        EXPECT_EQ(Join(features), a.features) << a.name;
    }
}

// Without a source even a default branch is not taken, as with an option that cannot be read.
// Listing all features needs no option, so it still finds F.
TEST_F(TextLayout, WithoutAnOptionSourceSwitchesAreNotFollowed) {
    desc_ = DescriptionOf(
        "*Tab: T\n{\n*ComboBox: C\n{\n*Switch: Duplex\n{\n*Default:\n{\n"
        "*Feature: F\n}\n}\n}\n}\n");
    ASSERT_TRUE(layout_.Init(desc_.get(), nullptr));
    std::string feature;
    EXPECT_FALSE(layout_.GetFeature("C", feature));
    Features features;
    layout_.EnumFeatures("C", features);
    EXPECT_EQ(Join(features), "F");
}

// Each level opens two blocks, the switch and its default branch, so two are closed per level. The
// last line closes the combo box and the tab. The feature sits in the innermost branch and is
// reachable only by passing through all the levels.
std::string NestedSwitches(int depth) {
    std::string text = "*Tab: T\n{\n*ComboBox: C\n{\n";
    for (int i = 0; i < depth; ++i) text += "*Switch: S\n{\n*Default:\n{\n";
    text += "*Feature: Deep\n";
    for (int i = 0; i < depth; ++i) text += "}\n}\n";
    return text + "}\n}\n";
}

TEST_F(TextLayout, SwitchNestingIsBounded) {
    // "x" matches no case, so every switch on the way goes to its default branch.
    options_.options = {{"S", "x"}};
    // Tests both sides of the limit: a depth equal to kMaxSwitchDepth is still followed, one more
    // is not. The last case goes far beyond it, where the result must be the same quiet failure.
    struct Case {
        int depth;
        bool found;
    } cases[] = {
        {1, true},
        {CDQDInterpreter::kMaxSwitchDepth, true},
        {CDQDInterpreter::kMaxSwitchDepth + 1, false},
        {3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Load(NestedSwitches(c.depth));
        std::string feature;
        EXPECT_EQ(layout_.GetFeature("C", feature), c.found);
        Features features;
        // Listing features obeys the same limit as looking one up, so "Deep" appears in both
        // results or in neither.
        layout_.EnumFeatures("C", features);
        EXPECT_EQ(Join(features), c.found ? "Deep" : "");
    }
}

// Two separate chains of 5000: menus that become elements, and tabs that exist only in the
// hierarchy. The menus exercise the element list and the count of levels, the tabs exercise the
// building and walking of containers. All of these must work without one stack frame per level.
TEST_F(TextLayout, DeepNestingNeedsNoDeepStack) {
    constexpr int kDepth = 5000;
    std::string menus, hierarchy = "*LayoutHierarchy: DOCPROP\n{\n";
    for (int i = 0; i < kDepth; ++i) {
        menus += "*Menu: M" + std::to_string(i) + "\n{\n";
        hierarchy += "*Tab: T" + std::to_string(i) + "\n{\n";
    }
    // Closes all the menus and tabs; the block of the hierarchy itself is closed in the call to
    // Load.
    for (int i = 0; i < kDepth; ++i) {
        menus += "}\n";
        hierarchy += "}\n";
    }
    Load(menus + hierarchy + "}\n");
    const std::string last = std::to_string(kDepth - 1);
    // The names count from 0, so the innermost menu is M4999 and lies at level 5000, itself
    // included.
    EXPECT_EQ(layout_.GetLayoutLevel(("M" + last).c_str()), kDepth);
    EXPECT_EQ(layout_.GetLayoutTypeID(("M" + last).c_str()), 26);
    Names names;
    EXPECT_TRUE(layout_.CollectDescendants("Root", names));
    EXPECT_EQ(names.size(), static_cast<size_t>(kDepth));
    // Depth-first order in a single chain puts the innermost tab last.
    EXPECT_EQ(names.back(), "T" + last);
    Names tops;
    EXPECT_TRUE(layout_.EnumTopLevels("DOCPROP", tops));
    EXPECT_EQ(tops.size(), static_cast<size_t>(kDepth));
}

// A reference is read as RESDLL, an option of that feature and a decimal number, separated by
// dots; text before RESDLL is allowed. The number must fit 32 bits: 4294967295 is accepted and
// 4294967296 refused, as are signs, blanks, letters and a further dot. An option without a name
// still resolves, with an empty DLL list, while an option that does not exist fails.
TEST_F(TextLayout, ResourceReferences) {
    struct Case {
        const char* reference;
        bool found;
        UINT id;
        const char16_t* dlls;
    } cases[] = {
        {"RESDLL.Strings.2001", true, 2001, u"a.dll, b.dll"},
        {"prefix RESDLL.Strings.7", true, 7, u"a.dll, b.dll"},
        {"RESDLL.Strings.4294967295", true, 4294967295u, u"a.dll, b.dll"},
        {"RESDLL.Strings.0", true, 0, u"a.dll, b.dll"},
        {"RESDLL.Unnamed.5", true, 5, u""},
        {"RESDLL.Strings.4294967296", false, 0, nullptr},
        {"RESDLL.Strings.12a", false, 0, nullptr},
        {"RESDLL.Strings.-1", false, 0, nullptr},
        {"RESDLL.Strings. 1", false, 0, nullptr},
        {"RESDLL.Strings.1.2", false, 0, nullptr},
        {"RESDLL.Strings.", false, 0, nullptr},
        {"RESDLL.Strings", false, 0, nullptr},
        {"RESDLL.Missing.1", false, 0, nullptr},
        {"RESDLL..1", false, 0, nullptr},
        {"Strings.1", false, 0, nullptr},
        {"1", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        Load(std::string("*Feature: RESDLL\n{\n*Option: Strings\n{\n*Name: \"a.dll, b.dll\"\n}\n"
                         "*Option: Unnamed\n{\n*Title: x\n}\n}\n"
                         "*Tab: T\n{\n*Resource: \"") +
             c.reference + "\"\n}\n");
        std::u16string dlls = u"stale";
        // Preset so that the 0 expected for each refused reference shows that the call resets the
        // number.
        UINT id = 99;
        EXPECT_EQ(layout_.GetResource("T", "Resource", dlls, id), c.found);
        EXPECT_EQ(id, c.id);
        // Null in the table means that the DLL list is not compared, which applies to each failing
        // case.
        if (c.dlls) EXPECT_EQ(dlls, c.dlls);
    }
    // Without the feature nothing resolves and there are no DLLs to list.
    Load("*Tab: T\n{\n*Resource: RESDLL.Strings.1\n}\n");
    std::u16string dlls;
    UINT id = 99;
    EXPECT_FALSE(layout_.GetResource("T", "Resource", dlls, id));
    EXPECT_EQ(id, 0u);
    Names names;
    EXPECT_FALSE(layout_.EnumResourceDlls(names));
}

TEST_F(TextLayout, ResourceKindsChooseTheirKeyword) {
    Load(
        "*Feature: RESDLL\n{\n*Option: S\n{\n*Name: s.dll\n}\n}\n"
        "*Tab: T\n{\n*Resource: RESDLL.S.1\n*Title: RESDLL.S.2\n*rcNameID: RESDLL.S.3\n"
        "*SubResource: RESDLL.S.4\n*FavoriteName: RESDLL.S.5\n}\n");
    // In the order of the numbers 1 to 5 used in the text, so kind i has to return i + 1 and a
    // mix-up of two keywords shows at once. The kind "Name" is the odd one: it reads "*rcNameID:",
    // not a keyword spelled like itself.
    const char* kinds[] = {"Resource", "Title", "Name", "SubResource", "FavoriteName"};
    for (UINT i = 0; i < 5; ++i) {
        std::u16string dlls;
        UINT id = 0;
        EXPECT_TRUE(layout_.GetResource("T", kinds[i], dlls, id)) << kinds[i];
        EXPECT_EQ(id, i + 1) << kinds[i];
        EXPECT_EQ(dlls, u"s.dll");
    }
}

// Options A to C name z.dll, a.dll and z.dll, which gives a.dll once and z.dll once. Option D has
// no name and adds nothing.
TEST_F(TextLayout, ResourceDllsAreSortedWithoutDuplicates) {
    Load(
        "*Feature: RESDLL\n{\n*Option: A\n{\n*Name: z.dll\n}\n*Option: B\n{\n*Name: a.dll\n}\n"
        "*Option: C\n{\n*Name: z.dll\n}\n*Option: D\n{\n*Title: none\n}\n}\n");
    Names names;
    EXPECT_TRUE(layout_.EnumResourceDlls(names));
    EXPECT_EQ(Join(names), "a.dll,z.dll");
}

// A description whose entries may form cycles, which an image cannot hold
// but another implementation of the query interface could.
class GraphDescription : public CDeviceDescription_PlugIn {
  public:
    // Children are indexes into entries instead of nested objects, so an entry can list itself or
    // one of its ancestors.
    struct Entry {
        std::string keyword, value;
        std::vector<DWORD> children;
    };
    // Entry 0 is the top level.
    std::vector<Entry> entries;

    // Adds to the list without clearing it and succeeds even when nothing matches.
    HRESULT GetValuesByKeyword(const DqdNodeRef* parent, std::list<std::string>& values,
                               const char* keyword, bool prefix) override {
        for (DWORD c : Children(parent))
            if (Matches(c, keyword, prefix)) values.push_back(entries[c].value);
        return S_OK;
    }
    HRESULT GetValueArray(const DqdNodeRef* parent, const char* const** values, DWORD* count,
                          const char* keyword, bool prefix) override {
        // The caller receives a pointer into this array, so every call gets a new one that lives
        // as long as the description.
        std::vector<const char*>& array = arrays_.emplace_back();
        for (DWORD c : Children(parent))
            if (Matches(c, keyword, prefix)) array.push_back(entries[c].value.c_str());
        *count = static_cast<DWORD>(array.size());
        // The closing null is added after the count is taken and so is not part of it. The address
        // must be read after this step, because adding the element can move the array.
        array.push_back(nullptr);
        *values = array.data();
        return S_OK;
    }
    HRESULT FindChild(const DqdNodeRef* parent, DqdNodeRef* found, const char* keyword,
                      const char* value) override {
        // Compares keyword and value in full and returns the first match; *found is written only
        // on success.
        for (DWORD c : Children(parent)) {
            if (Matches(c, keyword, false) && entries[c].value == value) {
                *found = {0, c};
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    HRESULT FindNthChild(const DqdNodeRef* parent, DqdNodeRef* found, const char* keyword,
                         DWORD n) override {
        for (DWORD c : Children(parent)) {
            // Counts down on matching children only, since the keyword is tested first, and n
            // starts at zero. For n = 1 the first match lowers it to 0 and the second is returned.
            if (Matches(c, keyword, false) && n-- == 0) {
                *found = {0, c};
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    HRESULT GetNodeValueEx(const DqdNodeRef* node, const char** text, DWORD* length) override {
        // The index is checked before it is used, and the length given back includes the closing
        // NUL, so the value "T" has length 2.
        if (!node || node->index >= entries.size()) return E_FAIL;
        *text = entries[node->index].value.c_str();
        *length = static_cast<DWORD>(entries[node->index].value.size() + 1);
        return S_OK;
    }
    HRESULT GetChildValue(const DqdNodeRef* parent, const char** text, DWORD* length,
                          const char* keyword, DWORD n) override {
        DqdNodeRef found;
        // Combines the two methods above: the nth child of that keyword, then its own value.
        if (FindNthChild(parent, &found, keyword, n) != S_OK) return E_INVALIDARG;
        return GetNodeValueEx(&found, text, length);
    }

  private:
    // No parent means the top level, entry 0. The empty list is static because a reference to it
    // is returned; it serves every index beyond the entries.
    const std::vector<DWORD>& Children(const DqdNodeRef* parent) const {
        static const std::vector<DWORD> none;
        const DWORD i = parent ? parent->index : 0;
        return i < entries.size() ? entries[i].children : none;
    }
    bool Matches(DWORD c, const char* keyword, bool prefix) const {
        const std::string& k = entries[c].keyword;
        // With prefix, "*Tab" would match "*Tab:"; without it the keyword has to be identical,
        // colon included.
        return prefix ? k.starts_with(keyword) : k == keyword;
    }
    // A list and not a vector, so adding an array never moves the earlier ones that callers may
    // still point at.
    std::list<std::vector<const char*>> arrays_;
};

TEST(LayoutHandlerCycles, EntriesThatContainThemselvesEndTheWalks) {
    GraphDescription desc;
    // Entry 2 is a menu inside itself. Entries 4 and 6 are a switch and its default branch, each
    // holding the other. Entry 7 is a tab holding itself and the dialog 8, which has the same name
    // and holds 7 again. A walk that does not remember where it has been would never leave any of
    // these.
    desc.entries = {
        {"", "", {1, 5}},         {"*Tab:", "T", {2, 3}}, {"*Menu:", "M", {2}},  // its own child
        {"*ComboBox:", "C", {4}}, {"*Switch:", "S", {6}}, {"*LayoutHierarchy:", "DOCPROP", {7}},
        {"*Default:", "", {4}},  // the branch holds its own switch
        {"*Tab:", "H", {7, 8}},  // a container inside itself
        {"*Dialog:", "H", {7}},  // ... and one named like it holding it
    };
    FakeOptions options;
    options.options = {{"S", "x"}};
    CLayoutHandler layout;
    ASSERT_TRUE(layout.Init(&desc, &options));
    // M becomes an element once, under T, so the chain is T and M; its second appearance, as its
    // own child, adds no level.
    EXPECT_EQ(layout.GetLayoutLevel("M"), 2);
    Names children;
    // The direct children are still reported as given, so M is listed as a child of itself, once.
    EXPECT_TRUE(layout.EnumLayout("M", children, false));
    EXPECT_EQ(Join(children), "M");
    std::string feature;
    EXPECT_FALSE(layout.GetFeature("C", feature));
    // The switch is read once. Its default branch leads back to the same switch, which is not
    // asked again, so the lookup ends without a feature.
    EXPECT_EQ(options.asked.size(), 1u);
    Features features;
    EXPECT_TRUE(layout.EnumFeatures("C", features));
    EXPECT_TRUE(features.empty());
    Names names;
    // Two containers are recorded, the tab under "Root" and the dialog under "H". The descent by
    // name from the dialog reaches only itself, already listed, and stops.
    EXPECT_TRUE(layout.CollectDescendants("Root", names));
    EXPECT_EQ(Join(names), "H,H");
    names.clear();
    // Names are without repeats here, so the tab and the dialog give a single H.
    EXPECT_TRUE(layout.EnumTopLevels("DOCPROP", names));
    EXPECT_EQ(Join(names), "H");
}

// Separates two empty states. Before Init there is no interpreter, so hierarchy and DLL queries
// just return false. After Init without a description there is one, so a valid hierarchy name
// returns false but an invalid one raises.
TEST(LayoutHandlerState, BeforeInitAndWithoutDescription) {
    CLayoutHandler layout;
    Names names;
    std::u16string dlls;
    EXPECT_FALSE(layout.EnumTabs("DOCPROP", names));
    EXPECT_FALSE(layout.EnumResourceDlls(names));
    EXPECT_FALSE(layout.GetDefaultDll("String", dlls));
    // With no containers a name still succeeds and adds nothing; only a null name is refused.
    EXPECT_TRUE(layout.CollectDescendants("Root", names));
    EXPECT_FALSE(layout.CollectDescendants(nullptr, names));
    EXPECT_TRUE(names.empty());
    std::string feature;
    // Element queries look in a map that is still empty, so they raise the ordinary error for an
    // unknown name.
    EXPECT_EQ(InvalidArgument([&] { layout.GetFeature("T", feature); }),
              "CLayoutHandler::GetInterpreter()");
    EXPECT_FALSE(layout.Init(nullptr, nullptr));
    EXPECT_FALSE(layout.EnumTabs("DOCPROP", names));
    EXPECT_EQ(InvalidArgument([&] { layout.EnumTabs("X", names); }), "CRootInterpreter::EnumTabs");
}

// The second description has neither the tab A nor any hierarchy, so anything still found under
// those names would be left over from the first. Both descriptions stay alive to the end, as the
// handler requires.
TEST(LayoutHandlerState, InitAgainForgetsTheEarlierLayout) {
    auto first = DescriptionOf(
        "*Tab: A\n{\n*Title: x\n}\n"
        "*LayoutHierarchy: DOCPROP\n{\n*Tab: A\n}\n");
    auto second = DescriptionOf("*Tab: B\n{\n*Title: x\n}\n");
    CLayoutHandler layout;
    ASSERT_TRUE(layout.Init(first.get(), nullptr));
    EXPECT_EQ(layout.GetLayoutTypeID("A"), 1);
    ASSERT_TRUE(layout.Init(second.get(), nullptr));
    EXPECT_EQ(layout.GetLayoutTypeID("B"), 1);
    EXPECT_EQ(InvalidArgument([&] { layout.GetLayoutTypeID("A"); }),
              "CLayoutHandler::GetLayoutTypeID()");
    // "Root" had the child A before; an empty result shows that the containers and their index by
    // parent were both cleared.
    Names names;
    EXPECT_TRUE(layout.CollectDescendants("Root", names));
    EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace Qzpf
