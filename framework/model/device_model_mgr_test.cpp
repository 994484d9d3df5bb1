// The device model manager over stand-in features and models: routing by
// feature name, the PostScript core's fallback, the shaping of attribute
// values, settings maps, and the resets that follow a load.
#include "framework/model/device_model_mgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/constraints/cst_macro_seams.h"
#include "framework/model/core_kind.h"
#include "framework/model/testing/fake_core_helper.h"
#include "framework/util/devmode_emulation.h"

namespace {

using namespace Qzpf;
using Qzpf::modeltest::FakeAttribute;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A description with no entries: the manager needs one for the plug-in model
// and for splitting "*DataType:" texts.
class EmptyDescription : public CDeviceDescription_PlugIn {
  public:
    HRESULT GetValuesByKeyword(const DqdNodeRef*, std::list<std::string>&, const char*,
                               bool) override {
        return E_FAIL;
    }
    HRESULT GetValueArray(const DqdNodeRef*, const char* const**, DWORD*, const char*,
                          bool) override {
        return E_FAIL;
    }
    HRESULT FindChild(const DqdNodeRef*, DqdNodeRef*, const char*, const char*) override {
        return E_FAIL;
    }
    HRESULT FindNthChild(const DqdNodeRef*, DqdNodeRef*, const char*, DWORD) override {
        return E_FAIL;
    }
    HRESULT GetNodeValueEx(const DqdNodeRef*, const char**, DWORD*) override { return E_FAIL; }
    HRESULT GetChildValue(const DqdNodeRef*, const char**, DWORD*, const char*, DWORD) override {
        return E_FAIL;
    }
};

// What the stand-in plug-in model answers and records; one per test.
struct PlugInModelState {
    // GetGlobalAttribute returns pointers into these strings, so an entry must not be changed or
    // erased while a caller still uses the data.
    std::map<std::string, std::string> globals;
    // Keyed by store index and feature name. A pair without an entry is answered with 1, so a test
    // enters only the states that matter to it.
    std::map<std::pair<int, std::string>, int> storeInfo;
    // Saves and loads share one list, which lets a test check their order as well as their kinds.
    std::vector<std::pair<std::string, int>> storeCalls;
    bool storeAnswer = true;
};
// Models are created by a factory that passes only description, private block and printer, so the
// test's state has to reach them through this global. It must point to a live object whenever a
// model method runs.
PlugInModelState* g_plugIn = nullptr;

class FakePlugInModel : public CDeviceModel {
  public:
    FakePlugInModel(CDeviceDescription_PlugIn*, std::span<BYTE>, HANDLE) {}
    // The size counts the closing null: "0x07B3" has six characters and is reported as 7 bytes. An
    // unknown keyword fails before any output is written.
    HRESULT GetGlobalAttribute(PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override {
        auto it = g_plugIn->globals.find(keyword);
        if (it == g_plugIn->globals.end()) return E_FAIL;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(it->second.c_str());
        *size = static_cast<DWORD>(it->second.size() + 1);
        return S_OK;
    }
    // The call is recorded before the answer is chosen, so a save that is told to fail still shows
    // up in the list.
    bool SaveStore(HANDLE, int kind) override {
        g_plugIn->storeCalls.emplace_back("save", kind);
        return g_plugIn->storeAnswer;
    }
    bool LoadStore(HANDLE, int kind) override {
        g_plugIn->storeCalls.emplace_back("load", kind);
        return g_plugIn->storeAnswer;
    }
    int GetStoreInfo(int index, PCSTR feature) override {
        auto it = g_plugIn->storeInfo.find({index, feature});
        return it == g_plugIn->storeInfo.end() ? 1 : it->second;
    }
};

// What one stand-in feature answers and records.
struct FeatureState {
    // GetOption returns a pointer into this string, so assigning a new option can make pointers
    // read earlier invalid.
    std::string option;
    HRESULT getAnswer = S_OK;
    // Answers success without an option text.
    bool nullOption = false;
    // Any success code, S_FALSE included, stores the new option; a failure code leaves the old
    // one.
    HRESULT setAnswer = S_OK;
    // Left empty, it makes EnumOptions fail; it does not give a successful empty list.
    std::vector<std::string> options;
    // Attribute answers by keyword, and by option and keyword.
    std::map<std::string, FakeAttribute> attributes;
    std::map<std::pair<std::string, std::string>, FakeAttribute> optionAttributes;
    DWORD featureType = kFeatureTypeDocument;
    DWORD inputType = kInputTypePickOne;
    // Read once, in the FakeFeature constructor. A change after Initialize has no effect, unlike
    // the other fields, which are read on each call.
    std::string customizeFlag;
};

// Works on state that the test manager owns and keeps only references to it. A test can therefore
// change an option or an answer after Initialize, and the next call sees it.
class FakeFeature : public CFeature {
  public:
    FakeFeature(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name,
                FeatureState& state, std::vector<std::pair<std::string, std::string>>& sets)
        : CFeature(manager, container, name, kModelKeyPlugIn), state_(state), sets_(sets) {
        // The base constructor has already run by now, so this replaces the customize state it
        // left with one read from the test's flag text.
        customize_.state = CCustomizeState();
        customize_.state.SetFromText(state.customizeFlag);
    }
    HRESULT GetOption(PCSTR* option) override {
        // A failing answer returns before the output is touched. With nullOption set, the call
        // succeeds but hands out a null pointer, a case the manager has to catch.
        if (FAILED(state_.getAnswer)) return state_.getAnswer;
        *option = state_.nullOption ? nullptr : state_.option.c_str();
        return state_.getAnswer;
    }
    HRESULT SetOption(PCSTR option, DWORD*) override {
        // Recorded ahead of the answer, so the list shows every attempt, including the ones this
        // feature refuses.
        sets_.emplace_back(name_, option);
        if (SUCCEEDED(state_.setAnswer)) state_.option = option;
        return state_.setAnswer;
    }
    HRESULT EnumOptions(const PCSTR** options, DWORD* count, DWORD) override {
        if (state_.options.empty()) return E_FAIL;
        // The pointer array is rebuilt on each call and belongs to the feature: a caller's array
        // is good only until the next EnumOptions on the same feature.
        names_.clear();
        for (const std::string& o : state_.options) names_.push_back(o.c_str());
        *options = names_.data();
        *count = static_cast<DWORD>(names_.size());
        return S_OK;
    }
    HRESULT GetAttribute(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override {
        auto it = state_.attributes.find(keyword);
        if (it == state_.attributes.end()) return E_FAIL;
        return Answer(it->second, type, data, size);
    }
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override {
        auto it = state_.optionAttributes.find({option, keyword});
        if (it == state_.optionAttributes.end()) return E_FAIL;
        return Answer(it->second, type, data, size);
    }
    // These two forms always fail, so any attribute value seen in the tests must have come through
    // GetAttribute or GetOptionAttribute.
    HRESULT GetAttributeValues(PCSTR, CDDAttribute*) override { return E_FAIL; }
    HRESULT GetOptionAttributeValues(PCSTR, PCSTR, CDDAttribute*) override { return E_FAIL; }
    DWORD GetFeatureType() override { return state_.featureType; }
    DWORD GetInputType() override { return state_.inputType; }

  private:
    // Hands out the stored bytes without a copy, with the size in bytes. The caller's pointer
    // lasts as long as the attribute entry stays unchanged.
    static HRESULT Answer(const FakeAttribute& a, DWORD* type, const BYTE** data, DWORD* size) {
        *type = a.type;
        *data = a.bytes.data();
        *size = static_cast<DWORD>(a.bytes.size());
        return S_OK;
    }
    FeatureState& state_;
    std::vector<std::pair<std::string, std::string>>& sets_;
    std::vector<PCSTR> names_;
};

// A manager whose feature set is the test's stand-ins: listed ones and
// unlisted ones (as system features are).
class TestManager : public CDeviceModelMgr {
  public:
    // Fill this and unlisted before Initialize, because BuildFeatures makes one feature per entry
    // found at that time. Writing listed["X"] alone is enough to create a feature with default
    // answers.
    std::map<std::string, FeatureState> listed;
    std::map<std::string, FeatureState> unlisted;
    // One list for all features of this manager, so the order of sets across different features
    // can be checked.
    std::vector<std::pair<std::string, std::string>> sets;
    // Makes Initialize fail after the models have been created, which leaves a manager that has
    // models but no feature set.
    bool failBuild = false;

  protected:
    HRESULT BuildFeatures() override {
        if (failBuild) return E_FAIL;
        FeatureSet& set = Features();
        for (auto* group : {&listed, &unlisted}) {
            for (auto& [name, state] : *group) {
                auto feature =
                    std::make_unique<FakeFeature>(this, &GetContainer(), name.c_str(), state, sets);
                set.features.emplace(name, std::move(feature));
                // Both groups can be found by name, but only listed names enter the array that
                // EnumFeatures returns. They follow the map's key order, not the order in which
                // the test wrote them.
                if (group == &listed) set.names.push_back(name.c_str());
            }
        }
        set.plugInCount = static_cast<DWORD>(listed.size());
        return S_OK;
    }
};

FakeAttribute Bytes(DWORD type, std::vector<BYTE> bytes) {
    FakeAttribute a;
    a.type = type;
    a.bytes = std::move(bytes);
    return a;
}

// Packs the values as consecutive LONGs. The count is left to the caller, so one helper serves a
// rectangle of four, a size of two and an answer that is too short.
FakeAttribute Ints(std::vector<LONG> values) {
    FakeAttribute a;
    a.type = kADT_RECT;
    a.bytes.resize(values.size() * sizeof(LONG));
    std::memcpy(a.bytes.data(), values.data(), a.bytes.size());
    return a;
}

FakeAttribute Dword(DWORD value) {
    FakeAttribute a;
    a.type = kADT_DWORD;
    a.bytes.resize(sizeof value);
    std::memcpy(a.bytes.data(), &value, sizeof value);
    return a;
}

class DeviceModelMgrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to be set before Initialize, since the models created there answer through this
        // pointer.
        g_plugIn = &plugIn_;
        // The core kind belongs to the process and Initialize changes it. It is saved here and put
        // back in TearDown so that the order of tests does not matter.
        savedKind_ = GetProcessCoreKind();
        // The factory must be in place before Initialize creates the models; set later, it would
        // not replace the plug-in model already made.
        manager_.GetContainer().SetPlugInFactory(&MakePlugInModelOf<FakePlugInModel>);
        manager_.SetPlugInDescription(&description_);
        // The first option of each list is the current one until it is set, so "%PagePerSheet"
        // starts as "1".
        ps_.AddFeature("PageSize", {"A4", "Letter"});
        ps_.AddFeature("%PagePerSheet", {"1", "2", "4"});
        uni_.AddFeature("PaperSize", {"A4", "LETTER"});
        uni_.AddFeature("%Quality", {"Draft", "Best"});
    }
    void TearDown() override {
        // The evaluator is process-wide too. Some tests install a lambda, and one left behind
        // would answer macros in tests that expect none to be known.
        seams::SetMacroEvaluator({});
        SetProcessCoreKind(savedKind_);
        g_plugIn = nullptr;
    }

    // Binds the PostScript core and sets the session up.
    void InitializeOnPostScript() {
        // A test enters its listed features before calling this; later entries would get no
        // feature object.
        manager_.SetCoreHelperPS(&ps_);
        ASSERT_EQ(manager_.Initialize(1), S_OK);
    }

    // The manager keeps the addresses of the description and the cores, so it is declared after
    // them and destroyed before them.
    PlugInModelState plugIn_;
    EmptyDescription description_;
    modeltest::FakeCoreHelperPS ps_;
    modeltest::FakeCoreHelperUni uni_;
    TestManager manager_;
    int savedKind_ = kCoreKindNone;
};

TEST_F(DeviceModelMgrTest, InitializeBindsCoresAndKeepsTheMode) {
    manager_.listed["Duplex"].option = "Long";
    manager_.SetCoreHelperPS(&ps_);
    // The mode is stored as given: 7 is no special value here, only one that differs from the 1
    // used elsewhere.
    ASSERT_EQ(manager_.Initialize(7), S_OK);
    EXPECT_EQ(manager_.GetMode(), 7);
    EXPECT_EQ(GetProcessCoreKind(), kCoreKindPostScript);
    EXPECT_FALSE(manager_.GetContainer().IsGpd());

    // A second manager is needed because manager_ is already bound to the PostScript core alone.
    // It shares the cores and the description but has features of its own.
    TestManager both;
    both.GetContainer().SetPlugInFactory(&MakePlugInModelOf<FakePlugInModel>);
    both.SetPlugInDescription(&description_);
    both.listed["Duplex"];
    both.SetCoreHelperPS(&ps_);
    both.SetCoreHelperUni(&uni_);
    ASSERT_EQ(both.Initialize(1), S_OK);
    // The Unidrv core wins when both are bound; the PPD model keeps its key.
    EXPECT_EQ(GetProcessCoreKind(), kCoreKindUnidrv);
    EXPECT_FALSE(both.GetContainer().IsGpd());
    EXPECT_NE(both.GetContainer().GetModel(kModelKeyPlugIn), nullptr);
}

TEST_F(DeviceModelMgrTest, CoreFallbackOnlyOnThePostScriptCoreAndOnlyOnceSetUp) {
    PCSTR option = nullptr;
    manager_.listed["Duplex"].option = "Long";
    manager_.SetCoreHelperPS(&ps_);

    // Models exist but the feature set cannot be built: no fallback.
    manager_.failBuild = true;
    // The failure comes late on purpose. The next line shows that the core model exists by then,
    // so the E_FAIL answers that follow come from the missing feature set and not from a missing
    // model.
    EXPECT_EQ(manager_.Initialize(1), E_FAIL);
    ASSERT_NE(manager_.GetContainer().GetModel(kModelKeyCore), nullptr);
    EXPECT_EQ(manager_.GetOptionSz("%PagePerSheet", &option), E_FAIL);
    EXPECT_EQ(manager_.Rebind(1), E_FAIL);
    DWORD result = 0;
    EXPECT_EQ(manager_.SetOptionSz("%PagePerSheet", "2", &result), E_FAIL);
    // The return code alone would not show whether the write had leaked through; the call count
    // proves that the core was never reached.
    EXPECT_EQ(ps_.Calls("SetOptions"), 0);

    manager_.failBuild = false;
    // A failed Initialize is not final: the same manager can be initialized again once the feature
    // set can be built.
    ASSERT_EQ(manager_.Initialize(1), S_OK);
    ASSERT_EQ(manager_.GetOptionSz("%PagePerSheet", &option), S_OK);
    EXPECT_STREQ(option, "1");
    EXPECT_EQ(manager_.SetOptionSz("%PagePerSheet", "4", &result), S_OK);
    EXPECT_EQ(ps_.Current("%PagePerSheet"), "4");
    // With a null DEVMODE and size 0 the read answers from the current settings, hence the "4"
    // that was just written.
    EXPECT_EQ(manager_.GetOptionFromDevmode(nullptr, 0, "%PagePerSheet", &option), S_OK);
    EXPECT_STREQ(option, "4");

    // On the Unidrv core a name without a feature object is unknown.
    TestManager uni;
    uni.GetContainer().SetPlugInFactory(&MakePlugInModelOf<FakePlugInModel>);
    uni.SetPlugInDescription(&description_);
    uni.listed["Duplex"];
    uni.SetCoreHelperUni(&uni_);
    ASSERT_EQ(uni.Initialize(1), S_OK);
    EXPECT_EQ(uni.GetOptionSz("%Quality", &option), E_FAIL);
    EXPECT_EQ(uni.SetOptionSz("%Quality", "Best", &result), E_FAIL);
    EXPECT_EQ(uni.GetOptionFromDevmode(nullptr, 0, "%Quality", &option), E_FAIL);
    EXPECT_EQ(uni_.Calls("GetOption"), 0);
}

TEST_F(DeviceModelMgrTest, ReadsAndWritesGoToTheFeatureOfThatName) {
    manager_.listed["Copies"].option = "12";
    manager_.listed["Duplex"].option = "Long";
    InitializeOnPostScript();

    std::string text;
    EXPECT_EQ(manager_.GetOption("Duplex", text), S_OK);
    EXPECT_EQ(text, "Long");
    // A failed read must clear the output, so it starts with a text that would otherwise remain.
    // Names are matched by exact case, which makes "duplex" unknown although "Duplex" exists.
    text = "stale";
    EXPECT_EQ(manager_.GetOption("duplex", text), E_FAIL);
    EXPECT_EQ(text, "");
    LONG copies = -1;
    EXPECT_EQ(manager_.GetOptionInt("Copies", &copies), S_OK);
    EXPECT_EQ(copies, 12);
    EXPECT_EQ(manager_.GetOptionInt("Missing", &copies), E_FAIL);
    // The number is cleared as well: it held 12 from the read before and becomes 0, so a caller
    // who ignores the result does not go on with an old value.
    EXPECT_EQ(copies, 0);
    std::u16string wide;
    EXPECT_EQ(manager_.GetOptionW("Duplex", wide), S_OK);
    EXPECT_EQ(wide, u"Long");
    // An empty option is a failure for the wide read, which matches the wide write below that
    // refuses an empty text.
    manager_.listed["Duplex"].option = "";
    EXPECT_EQ(manager_.GetOptionW("Duplex", wide), E_FAIL);

    EXPECT_EQ(manager_.SetOptionInt("Copies", -40), S_OK);
    EXPECT_EQ(manager_.SetOptionW("Duplex", u"Short"), S_OK);
    EXPECT_EQ(manager_.SetOptionW("Duplex", u""), E_FAIL);
    // Only two sets were recorded, so the empty wide text was refused by the manager and never
    // reached the feature.
    EXPECT_THAT(manager_.sets, ElementsAre(std::pair<std::string, std::string>{"Copies", "-40"},
                                           std::pair<std::string, std::string>{"Duplex", "Short"}));
    PCSTR option = nullptr;
    EXPECT_EQ(manager_.GetOptionSz(nullptr, &option), E_FAIL);
    EXPECT_EQ(manager_.GetOptionSz("Duplex", nullptr), E_FAIL);
    // The layout handler's view is the same answer.
    ILayoutOptionSource& layout = manager_;
    EXPECT_EQ(layout.GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "-40");
}

TEST_F(DeviceModelMgrTest, SuccessWithoutAnOptionTextCountsAsFailure) {
    // The feature answers S_OK with a null pointer. Each typed read has to test the pointer as
    // well as the code, or it would convert or copy from null.
    manager_.listed["Copies"].nullOption = true;
    InitializeOnPostScript();
    LONG copies = -1;
    EXPECT_EQ(manager_.GetOptionInt("Copies", &copies), E_FAIL);
    EXPECT_EQ(copies, 0);
    std::string text = "stale";
    EXPECT_EQ(manager_.GetOption("Copies", text), E_FAIL);
    EXPECT_EQ(text, "");
    std::u16string wide;
    EXPECT_EQ(manager_.GetOptionW("Copies", wide), E_FAIL);
    EXPECT_EQ(manager_.GetCurrentSettings()->count("Copies"), 0u);
}

TEST_F(DeviceModelMgrTest, SetOptionAnswersExactlyOkOrFail) {
    struct Case {
        HRESULT featureAnswer;
        HRESULT expected;
    };
    // The feature's code is reduced to two answers by its success bit: S_FALSE counts as success
    // and becomes S_OK, while any failure code, known or not, becomes E_FAIL.
    const Case cases[] = {{S_OK, S_OK},
                          {S_FALSE, S_OK},
                          {E_INVALIDARG, E_FAIL},
                          {static_cast<HRESULT>(0x80041234u), E_FAIL},
                          {E_FAIL, E_FAIL}};
    manager_.listed["Duplex"].option = "Long";
    InitializeOnPostScript();
    for (const Case& c : cases) {
        manager_.listed["Duplex"].setAnswer = c.featureAnswer;
        EXPECT_EQ(manager_.SetOption("Duplex", "Short"), c.expected) << std::hex << c.featureAnswer;
    }
    EXPECT_EQ(manager_.SetOption("Unknown", "x"), E_FAIL);
}

TEST_F(DeviceModelMgrTest, OptionIndexAndNames) {
    manager_.listed["Duplex"].options = {"None", "Long", "Short"};
    manager_.listed["Empty"];
    InitializeOnPostScript();
    EXPECT_EQ(manager_.GetOptionIndexSz("Duplex", "None"), 0u);
    EXPECT_EQ(manager_.GetOptionIndexSz("Duplex", "Short"), 2u);
    // Three options have the indexes 0 to 2, so 3 means not found.
    EXPECT_EQ(manager_.GetOptionIndex("Duplex", "Sideways"), 3u);
    // Without any option list the count is 0, and so is the answer. An index of 0 alone therefore
    // does not tell the first option from a missing feature; "None" above gives 0 too.
    EXPECT_EQ(manager_.GetOptionIndexSz("Missing", "Short"), 0u);
    EXPECT_EQ(manager_.GetOptionIndexSz("Empty", "x"), 0u);

    std::vector<std::string> options;
    EXPECT_EQ(manager_.GetOptionNames("Duplex", options, 0), S_OK);
    EXPECT_THAT(options, ElementsAre("None", "Long", "Short"));
    std::list<std::string> list;
    EXPECT_EQ(manager_.GetOptionNameList("Missing", list, 0), E_FAIL);
    const PCSTR* array = nullptr;
    DWORD count = 0;
    // A missing pointer is told apart from a missing feature: null arguments give E_INVALIDARG, an
    // unknown name E_FAIL.
    EXPECT_EQ(manager_.EnumOptions(nullptr, &array, &count, 0), E_INVALIDARG);
    EXPECT_EQ(manager_.EnumOptions("Duplex", nullptr, &count, 0), E_INVALIDARG);
}

TEST_F(DeviceModelMgrTest, FeatureListsAndCurrentSettingsLeaveUnlistedFeaturesOut) {
    manager_.listed["Duplex"].option = "Long";
    manager_.listed["Staple"].option = "Off";
    // A feature that cannot be read stays in the name list but is left out of the settings map, so
    // the two can differ in size: three names and two settings here.
    manager_.listed["Broken"].getAnswer = E_FAIL;
    manager_.unlisted["OSType"].option = "Windows10OrLater";
    InitializeOnPostScript();

    std::vector<std::string> names;
    ASSERT_EQ(manager_.GetFeatureNames(names), S_OK);
    EXPECT_THAT(names, UnorderedElementsAre("Broken", "Duplex", "Staple"));
    std::list<std::string> list;
    ASSERT_EQ(manager_.GetFeatureNameList(list), S_OK);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(manager_.EnumFeatures(nullptr, nullptr), E_INVALIDARG);

    auto settings = manager_.GetCurrentSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(*settings, (SettingsMap{{"Duplex", "Long"}, {"Staple", "Off"}}));
    // Unlisted features still answer by name.
    PCSTR option = nullptr;
    EXPECT_EQ(manager_.GetOptionSz("OSType", &option), S_OK);
}

TEST_F(DeviceModelMgrTest, ApplySettingsSetsWhatDiffersAndAlwaysTheZoomValue) {
    manager_.listed["Duplex"].option = "Long";
    manager_.listed["Staple"].option = "Off";
    manager_.listed["Broken"].getAnswer = E_FAIL;
    manager_.listed["SpecifyZoomValue"].option = "100";
    InitializeOnPostScript();
    // "Duplex" already is "Long" and is skipped. "Staple" goes from "Off" to "On". "Broken" cannot
    // be read, so it cannot be shown to be equal and is set. "SpecifyZoomValue" is set although
    // both sides say "100".
    manager_.ApplySettings(SettingsMap{
        {"Broken", "x"}, {"Duplex", "Long"}, {"SpecifyZoomValue", "100"}, {"Staple", "On"}});
    EXPECT_THAT(manager_.sets,
                ElementsAre(std::pair<std::string, std::string>{"Broken", "x"},
                            std::pair<std::string, std::string>{"SpecifyZoomValue", "100"},
                            std::pair<std::string, std::string>{"Staple", "On"}));
}

TEST_F(DeviceModelMgrTest, OptionAttributeShapes) {
    FeatureState& paper = manager_.listed["PaperSize"];
    // A RECT holds left, top, right, bottom, here 10, 20, 30, 40. The manager returns top, bottom,
    // right, left, so the expected texts are "20", "40", "30", "10".
    paper.optionAttributes[{"A4", "ImageableArea"}] = Ints({10, 20, 30, 40});
    paper.optionAttributes[{"A4", "PaperDimension"}] = Ints({210000, 297000});
    // Three LONGs are one short of a rectangle. The size has to be checked before the fourth is
    // read, and the call fails with no values.
    paper.optionAttributes[{"Cut", "ImageableArea"}] = Ints({1, 2, 3});
    // Above the largest signed 32-bit number, so a signed conversion would print -294967296 in
    // place of 4000000000.
    paper.optionAttributes[{"A4", "*Value:"}] = Dword(4000000000u);
    paper.optionAttributes[{"A4", "*Name:"}] = FakeAttribute::Ascii("@CM_A4Name");
    paper.optionAttributes[{"A4", "*Action:"}] = FakeAttribute::Ascii("Apply");
    InitializeOnPostScript();
    // Option attributes are evaluated with an empty feature name, which the lambda checks. It
    // returns two texts to show that only the first is used, and refuses every other expression.
    seams::SetMacroEvaluator([](const char* expression, const char* feature, CstOptionSet& out) {
        EXPECT_STREQ(feature, "");
        if (std::string(expression) != "@CM_A4Name") return false;
        out = {"ISO A4", "other"};
        return true;
    });

    struct Case {
        const char* option;
        const char* keyword;
        HRESULT hr;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"A4", "ImageableArea", S_OK, {"20", "40", "30", "10"}},
        {"A4", "PaperDimension", S_OK, {"210000", "297000"}},
        {"Cut", "ImageableArea", E_FAIL, {}},  // short answer
        {"B5", "ImageableArea", E_FAIL, {}},
        {"A4", "*Value:", S_OK, {"4000000000"}},
        {"A4", "*Name:", S_OK, {"ISO A4"}},
        {"A4", "*Action:", S_OK, {"Apply"}},
        {"B5", "*Name:", E_FAIL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.keyword);
        std::vector<std::string> values;
        EXPECT_EQ(manager_.GetOptionAttributeValues("PaperSize", c.option, c.keyword, values),
                  c.hr);
        EXPECT_EQ(values, c.values);
    }
    // An unknown feature has no action and no code ranges.
    std::vector<std::string> values;
    // The action and code-range forms succeed with an empty list when nothing is found, while
    // "*Name:" for an unknown option fails. Callers have to look at the list, not only at the
    // result.
    EXPECT_EQ(manager_.GetOptionAttributeValues("Missing", "A4", "*Action:", values), S_OK);
    EXPECT_EQ(manager_.GetOptionAttributeValues("Missing", "A4", "*MinMaxSb:", values), S_OK);
    EXPECT_THAT(values, IsEmpty());
}

TEST_F(DeviceModelMgrTest, FeatureAttributeShapes) {
    FeatureState& logfont = manager_.listed["wmLogfont"];
    // With a "*DataType:" of three bytes the default is returned as hex text, two lowercase digits
    // a byte, so 01 AB 00 becomes "01ab00" and the closing zero byte is kept.
    logfont.attributes["DefaultOption"] = Bytes(kADT_BINARY, {0x01, 0xAB, 0x00});
    logfont.attributes["*DataType:"] = FakeAttribute::Ascii("BYTE(3)");
    FeatureState& copies = manager_.listed["Copies"];
    copies.attributes["DefaultOption"] = FakeAttribute::Ascii("1");
    copies.attributes["*DataType:"] = FakeAttribute::Ascii("BYTE");
    // A bitmap text is split at "=" into the DLL and the id. "plain" has no "=", so it becomes the
    // first part and the second is empty: there are two values in either case.
    copies.attributes["*Bitmap:"] = FakeAttribute::Ascii("icons.dll=@CM_Icon");
    copies.attributes["*Bitmap2:"] = FakeAttribute::Ascii("plain");
    copies.attributes["*Action:"] = FakeAttribute::Ascii("Apply");
    copies.attributes["*Name:"] = FakeAttribute::Ascii("@CM_Unknown");
    // "PageSize" is not among the listed features, so this entry can be reached only by way of the
    // core-driver model.
    ps_.featureAttributes[{"PageSize", "OpenGroupType"}] = FakeAttribute::Ascii("General");
    InitializeOnPostScript();

    struct Case {
        const char* feature;
        const char* keyword;
        HRESULT hr;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"wmLogfont", "DefaultOption", S_OK, {"01ab00"}},
        // One part only: not a byte array.
        {"Copies", "DefaultOption", S_OK, {"1"}},
        // The id stays a macro text for the facade to evaluate.
        {"Copies", "*Bitmap:", S_OK, {"icons.dll", "@CM_Icon"}},
        {"Copies", "*Bitmap2:", S_OK, {"plain", ""}},
        {"Copies", "*Action:", S_OK, {"Apply"}},
        // A macro that cannot be evaluated leaves the text as it was.
        {"Copies", "*Name:", S_OK, {"@CM_Unknown"}},
        {"Copies", "*Missing:", E_FAIL, {}},
        // Without a feature object, the core-driver model answers.
        {"PageSize", "OpenGroupType", S_OK, {"General"}},
        // The core model's own error.
        {"PageSize", "Missing", E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " " + c.keyword);
        std::vector<std::string> values;
        EXPECT_EQ(manager_.GetFeatureAttributeValues(c.feature, c.keyword, values), c.hr);
        EXPECT_EQ(values, c.values);
    }
}

TEST_F(DeviceModelMgrTest, GlobalAttributesAskTheModelsInOrder) {
    // Both models know this keyword with different texts, so the answer "0x07B3" shows that the
    // plug-in model is asked before the core.
    plugIn_.globals["*ModelID:"] = "0x07B3";
    ps_.globalAttributes["*ModelID:"] = FakeAttribute::Ascii("core");
    ps_.globalAttributes["LanguageLevel"] = FakeAttribute::Ascii("3");
    ps_.globalAttributes["Binary"] = Dword(5);
    plugIn_.globals["*Macro:"] = "@CM_Model";
    manager_.listed["Duplex"];
    InitializeOnPostScript();
    // This evaluator turns any expression into "resolved". That "0x07B3" and "3" come back
    // unchanged shows that text without a leading "@" is not passed to it.
    seams::SetMacroEvaluator([](const char*, const char*, CstOptionSet& out) {
        out = {"resolved"};
        return true;
    });
    std::string text;
    EXPECT_EQ(manager_.GetGlobalAttributeString("*ModelID:", text), S_OK);
    EXPECT_EQ(text, "0x07B3");
    EXPECT_EQ(manager_.GetGlobalAttributeString("LanguageLevel", text), S_OK);
    EXPECT_EQ(text, "3");
    EXPECT_EQ(manager_.GetGlobalAttributeString("*Macro:", text), S_OK);
    EXPECT_EQ(text, "resolved");
    // The attribute is found but is a DWORD, and the string form accepts text only.
    EXPECT_EQ(manager_.GetGlobalAttributeString("Binary", text), E_INVALIDARG);
    // The last model's answer (the PPD model's).
    EXPECT_EQ(manager_.GetGlobalAttributeString("Nowhere", text), E_INVALIDARG);

    // Never initialized, so it has no model to ask: E_FAIL here, against the E_INVALIDARG that the
    // PPD model gives for an unknown keyword.
    CDeviceModelMgr empty;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(empty.GetGlobalAttribute("*ModelID:", &type, &data, &size), E_FAIL);
}

TEST_F(DeviceModelMgrTest, ClassificationAndDisplayNames) {
    FeatureState& duplex = manager_.listed["Duplex"];
    duplex.featureType = kFeatureTypePrinter;
    duplex.inputType = kInputTypeText;
    const std::u16string name = u"Two-sided";
    FakeAttribute wide;
    wide.type = kADT_UNICODE;
    // UTF-16 with its closing null: nine characters plus one, times two, gives 20 bytes.
    wide.bytes.resize((name.size() + 1) * 2);
    std::memcpy(wide.bytes.data(), name.c_str(), wide.bytes.size());
    duplex.attributes["DisplayName"] = wide;
    duplex.optionAttributes[{"Long", "DisplayName"}] = wide;
    InitializeOnPostScript();

    EXPECT_EQ(manager_.GetFeatureType("Duplex"), kFeatureTypePrinter);
    EXPECT_EQ(manager_.GetFeatureTypeSz("Missing"), kFeatureTypeNone);
    EXPECT_EQ(manager_.GetInputType("Duplex"), kInputTypeText);
    EXPECT_EQ(manager_.GetInputTypeSz("Missing"), kInputTypeNone);

    std::u16string text;
    EXPECT_TRUE(manager_.GetFeatureDisplayName("Duplex", text));
    EXPECT_EQ(text, name);
    text.clear();
    EXPECT_TRUE(manager_.GetOptionDisplayName("Duplex", "Long", text));
    EXPECT_EQ(text, name);
    EXPECT_FALSE(manager_.GetOptionDisplayName("Duplex", "Short", text));
    EXPECT_FALSE(manager_.GetFeatureDisplayName("Missing", text));
    const BYTE* data = nullptr;
    EXPECT_EQ(manager_.GetFeatureDisplayNameSz("Duplex", &data), S_OK);
    // The Sz form returns the feature's own bytes and not a copy, so the caller must not free them
    // or keep them beyond the attribute's life.
    EXPECT_EQ(data, duplex.attributes["DisplayName"].bytes.data());
    EXPECT_EQ(manager_.GetFeatureDisplayNameSz(nullptr, &data), E_INVALIDARG);
    EXPECT_EQ(manager_.GetFeatureDisplayNameSz("Missing", &data), E_FAIL);
    EXPECT_EQ(manager_.GetOptionDisplayNameSz("Duplex", nullptr, &data), E_INVALIDARG);
    EXPECT_EQ(manager_.GetOptionDisplayNameSz("Missing", "Long", &data), E_FAIL);
}

// Features reset after a load, by storage kind; the storage states of
// kind 8 are 0 for "wmLogfont" and 3 for "SwitchPaperSize", others 1.
TEST_F(DeviceModelMgrTest, LoadSettingsResetsTheGroupOfItsKind) {
    const std::set<std::string> defaultsGroup = {"AccountingSystem", "wmLogfont", "FormFolder",
                                                 "RegionalPaperSetting", "SwitchPaperSize"};
    const std::set<std::string> paperGroup = {"SPPaperSize", "SPPaperSize2nd", "wmPreviewPaperSize",
                                              "Units"};
    // Features with a customized default: one temporary, one not.
    const std::set<std::string> customizedOnly = {"SettingName", "Duplex"};

    struct Case {
        int kind;
        // Passed as the last argument of LoadSettings. It matters for kind 0, where it turns no
        // reset at all into a reset of the paper group, and changes nothing for kind 7.
        bool flag;
        bool customized;
        std::set<std::string> reset;
    };
    auto join = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // For kind 8 a member of the defaults group is reset when its stored state is 0 or 3. The
    // others answer 1 and keep the value that was loaded.
    const std::set<std::string> kind8 = {"wmLogfont", "SwitchPaperSize"};
    // With a customized driver: every feature with a customized default
    // ("SettingName", "Duplex", and "Units" of the paper group).
    const std::set<std::string> allCustomized = {"SettingName", "Duplex", "Units"};
    const Case cases[] = {
        {0, false, false, {}},
        {0, true, false, paperGroup},
        {1, false, false, paperGroup},
        {2, false, false, paperGroup},
        {3, false, false, paperGroup},
        {4, false, false, {}},
        {6, false, false, {}},
        {9, false, false, {}},
        {7, false, false, defaultsGroup},
        {7, true, false, defaultsGroup},
        {8, false, false, kind8},
        {7, false, true, join(defaultsGroup, allCustomized)},
        {8, false, true, join(kind8, allCustomized)},
        // Other kinds reset only the temporary features with a customized default.
        {4, false, true, {"SettingName"}},
        {2, false, true, join(paperGroup, {"SettingName"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.flag ? " flag" : "") +
                     (c.customized ? " customized" : ""));
        // Each case gets fresh plug-in state and a fresh manager, because storeCalls and sets only
        // grow and would carry one case's records into the next.
        PlugInModelState plugIn;
        g_plugIn = &plugIn;
        if (c.customized) plugIn.globals["*CustomizedDriver:"] = "True";
        // The first number is the store index under which this feature's state is looked up. It
        // differs by feature, 5 here and 7 below, so a state entered under another index has no
        // effect.
        plugIn.storeInfo[{5, "wmLogfont"}] = 0;
        plugIn.storeInfo[{7, "SwitchPaperSize"}] = 3;
        // The wrong store index for this name: not consulted.
        plugIn.storeInfo[{1, "FormFolder"}] = 0;

        TestManager manager;
        manager.GetContainer().SetPlugInFactory(&MakePlugInModelOf<FakePlugInModel>);
        manager.SetPlugInDescription(&description_);
        manager.SetCoreHelperPS(&ps_);
        // Every feature of every group is present in each case, with an option that differs from
        // its default. A reset of the wrong group would therefore appear in sets.
        for (const auto* group : {&defaultsGroup, &paperGroup, &customizedOnly}) {
            for (const std::string& name : *group) {
                FeatureState& state = manager.listed[name];
                state.option = "current";
                state.attributes["DefaultOption"] = FakeAttribute::Ascii("default-" + name);
            }
        }
        manager.listed["SettingName"].attributes["*OEMDataType:"] =
            FakeAttribute::Ascii("TEMPORARY");
        manager.listed["SettingName"].customizeFlag = "DefaultOption";
        // "NotChange" also counts as a customized default: "Duplex" is expected among the resets
        // of kinds 7 and 8 when the driver is customized.
        manager.listed["Duplex"].customizeFlag = "NotChange";
        manager.listed["Units"].customizeFlag = "DefaultOption";
        // Has the flag but no "DefaultOption" attribute to read. It is in none of the expected
        // sets, so a reset without a default must be skipped.
        manager.listed["NoDefault"].customizeFlag = "DefaultOption";
        ASSERT_EQ(manager.Initialize(1), S_OK);
        // Checked before the load, since the expected resets depend on it; the manager takes it
        // from the "*CustomizedDriver:" text of the plug-in model.
        ASSERT_EQ(manager.IsCustomizedDriver(), c.customized);

        const HANDLE printer = reinterpret_cast<HANDLE>(0x51);
        EXPECT_TRUE(manager.LoadSettings(printer, c.kind, false, c.flag));
        std::set<std::string> reset;
        for (const auto& [feature, option] : manager.sets) {
            EXPECT_EQ(option, "default-" + feature);
            // A feature can qualify twice: "Units" is in the paper group and also has a customized
            // default. Inserting into the set fails on a repeat, so a second reset is reported
            // even when it sets the same option.
            EXPECT_TRUE(reset.insert(feature).second) << feature << " reset twice";
        }
        EXPECT_EQ(reset, c.reset);
        EXPECT_EQ(manager.GetLastLoadedStorageKind(), c.kind);
        EXPECT_FALSE(manager.IsSettingsLoaded());
        EXPECT_THAT(plugIn.storeCalls, ElementsAre(std::pair<std::string, int>{"load", c.kind}));
    }
    // The state used in the loop was local to each case, so the global goes back to the fixture's
    // own, which outlives manager_.
    g_plugIn = &plugIn_;
}

TEST_F(DeviceModelMgrTest, LoadAndSaveReportTheStoreAndMarkTheSession) {
    manager_.listed["Duplex"];
    EXPECT_EQ(manager_.GetLastLoadedStorageKind(), kNoStorageKindLoaded);
    InitializeOnPostScript();
    const HANDLE printer = reinterpret_cast<HANDLE>(0x52);
    // The third argument marks the session as loaded; the mark is kept apart from whether the
    // store had anything.
    EXPECT_TRUE(manager_.LoadSettings(printer, 4, true, false));
    EXPECT_TRUE(manager_.IsSettingsLoaded());
    EXPECT_TRUE(manager_.SaveSettings(printer, 6));
    plugIn_.storeAnswer = false;
    EXPECT_FALSE(manager_.SaveSettings(printer, 6));
    EXPECT_FALSE(manager_.LoadSettings(printer, 9, false, false));
    // The kind is recorded even though this load failed, so it tells which load was tried last and
    // not which one succeeded.
    EXPECT_EQ(manager_.GetLastLoadedStorageKind(), 9);
    EXPECT_TRUE(manager_.IsSettingsLoaded()) << "a later load without the flag keeps the mark";
    EXPECT_THAT(plugIn_.storeCalls, ElementsAre(std::pair<std::string, int>{"load", 4},
                                                std::pair<std::string, int>{"save", 6},
                                                std::pair<std::string, int>{"save", 6},
                                                std::pair<std::string, int>{"load", 9}));

    // With no plug-in model both calls report failure, yet the load still sets the mark it was
    // asked for.
    CDeviceModelMgr bare;
    EXPECT_FALSE(bare.SaveSettings(printer, 4));
    EXPECT_FALSE(bare.LoadSettings(printer, 4, true, false));
    EXPECT_TRUE(bare.IsSettingsLoaded());
}

TEST_F(DeviceModelMgrTest, CustomizedDefaultResetsOnlyFeaturesThatHaveOne) {
    manager_.listed["Duplex"].customizeFlag = "DefaultOption";
    manager_.listed["Duplex"].attributes["DefaultOption"] = FakeAttribute::Ascii("Long");
    // A default alone is not enough: "None" means that it is not customized, so "Staple" keeps its
    // option although "Off" could be read.
    manager_.listed["Staple"].customizeFlag = "None";
    manager_.listed["Staple"].attributes["DefaultOption"] = FakeAttribute::Ascii("Off");
    manager_.listed["Punch"].customizeFlag = "NotChange";
    InitializeOnPostScript();
    manager_.ResetCustomizedFeature("Duplex");
    manager_.ResetCustomizedFeature("Staple");
    manager_.ResetCustomizedFeature("Punch");  // no default to read
    manager_.ResetCustomizedFeature("Missing");
    EXPECT_THAT(manager_.sets, ElementsAre(std::pair<std::string, std::string>{"Duplex", "Long"}));
}

TEST_F(DeviceModelMgrTest, SolutionsAreSetInOrder) {
    manager_.listed["Duplex"];
    manager_.listed["Staple"].setAnswer = E_FAIL;
    InitializeOnPostScript();
    CFinalSolutionsInfo solutions;
    // Entered against alphabetical order, so the expected sequence shows that solutions are
    // applied in the order they were added.
    solutions.SetSolution("Staple", "On");
    solutions.SetSolution("Duplex", "Long");
    // "Staple" refuses its option, yet "Duplex" is still set and the result is true: one failed
    // set neither stops the run nor is reported.
    EXPECT_TRUE(manager_.ApplySolutions(solutions));
    EXPECT_THAT(manager_.sets, ElementsAre(std::pair<std::string, std::string>{"Staple", "On"},
                                           std::pair<std::string, std::string>{"Duplex", "Long"}));
}

TEST_F(DeviceModelMgrTest, ADescriptionWithoutRulesLetsChecksPassAndResolvesOnlyTheStart) {
    manager_.listed["Duplex"];
    InitializeOnPostScript();
    EXPECT_TRUE(manager_.CheckConstraint("Duplex"));
    ICstHandler* handler = manager_.GetCstHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(manager_.InitConstraintHandler());
    // Initializing the constraint handler again keeps the same object, so a pointer taken earlier
    // stays good.
    EXPECT_EQ(manager_.GetCstHandler(), handler);
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    ASSERT_EQ(solutions.GetSolutionList().size(), 1u);
    // The start itself is entered as a solution, the pair "Printing" and "START". With no rules in
    // the description nothing follows from it, so it is the only one.
    EXPECT_TRUE(solutions.Contains("Printing", "START"));
    EXPECT_TRUE(manager_.ApplyPrintStartConstraints());
    // The print-start check still loads the session's settings first; the
    // start is no feature, so nothing is set.
    EXPECT_THAT(plugIn_.storeCalls, ElementsAre(std::pair<std::string, int>{"load", 4}));
    EXPECT_EQ(manager_.GetLastLoadedStorageKind(), 4);
    EXPECT_FALSE(manager_.IsSettingsLoaded());
    EXPECT_TRUE(manager_.sets.empty());
}

TEST_F(DeviceModelMgrTest, ResolveMacroText) {
    seams::SetMacroEvaluator([](const char* expression, const char*, CstOptionSet& out) {
        const std::string name = expression;
        if (name == "@Two") out = {"first", "second"};
        // Three outcomes: "@Two" succeeds with texts, "@None" succeeds with none, and anything
        // else fails.
        return name == "@Two" || name == "@None";
    });
    struct Case {
        std::string in;
        bool ok;
        std::string out;
    };
    const Case cases[] = {{"plain", true, "plain"}, {"", true, ""},
                          {"a@Two", true, "a@Two"}, {"@Two", true, "first"},
                          {"@None", true, "@None"}, {"@Unknown", false, "@Unknown"}};
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(manager_.ResolveMacroText(text), c.ok) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST_F(DeviceModelMgrTest, SmallStateAndUnservedFunctionIds) {
    manager_.SetContextPair(9, 0xDEADBEEF);
    WORD small = 0;
    DWORD large = 0;
    manager_.GetContextPair(&small, &large);
    EXPECT_EQ(small, 9);
    EXPECT_EQ(large, 0xDEADBEEFu);
    EXPECT_EQ(manager_.IsPrintStartCheckSuppressed(), 0u);
    manager_.SetPrinterHandle(reinterpret_cast<HANDLE>(0x10));
    EXPECT_EQ(manager_.GetPrinterHandle(), reinterpret_cast<HANDLE>(0x10));
    EXPECT_EQ(manager_.GetVtgInfo(), nullptr);

    LONG value = 0;
    // This manager serves no function ids, so each of these calls takes its refusal path: E_FAIL,
    // size 0, false, or an empty list.
    EXPECT_EQ(manager_.DdmGetValue(nullptr, 0, 1, &value), E_FAIL);
    EXPECT_EQ(manager_.DdmSetValue(nullptr, 0, 1, 1), E_FAIL);
    PCWSTR text = nullptr;
    EXPECT_EQ(manager_.DdmGetStringPtr(nullptr, 0, 1, &text), E_FAIL);
    DWORD kind = 0;
    EXPECT_EQ(manager_.DdmGetSize(1, &kind), 0u);
    std::vector<LONG> values;
    EXPECT_FALSE(manager_.DdmEnumValues(1, values));
    std::vector<WORD> ids;
    manager_.DdmEnumFunctionIds(ids);
    EXPECT_TRUE(ids.empty());
}

TEST_F(DeviceModelMgrTest, RebindKeepsTheFeaturesAndRepointsTheModels) {
    manager_.listed["Duplex"].option = "Long";
    InitializeOnPostScript();
    modeltest::FakeCoreHelperPS other;
    // Offers only "16", a value that ps_ does not have, so the read below shows which of the two
    // cores is being asked.
    other.AddFeature("%PagePerSheet", {"16"});
    manager_.SetCoreHelperPS(&other);
    // Setting the helper alone is not relied on here; Rebind passes the new pointer to the
    // existing models and takes over the mode, without building the features again.
    EXPECT_EQ(manager_.Rebind(3), S_OK);
    EXPECT_EQ(manager_.GetMode(), 3);
    PCSTR option = nullptr;
    ASSERT_EQ(manager_.GetOptionSz("%PagePerSheet", &option), S_OK);
    EXPECT_STREQ(option, "16");
    EXPECT_NE(manager_.FindFeature("Duplex"), nullptr);
}

}  // namespace
