// The data manager facade: what it does itself (the PostScript memory setting,
// changes under the constraints, bitmap references) and that everything else
// reaches the handler it belongs to, unchanged, through the facade's getters.
#include "framework/model/data_mgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/constraints/cst_message_creator.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/com/testing/core_ui_recorder.h"

namespace {

using namespace Qzpf;
using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::StrEq;

// The fixture wraps these mocks in NiceMock, so a call to a method without an expectation passes
// quietly with gmock's default answer, here false or 0. Once a method has an expectation, a call
// whose arguments match none of them fails the test.
class MockLayoutHandler : public ILayoutHandler {
  public:
    MOCK_METHOD(bool, Init, (CDeviceDescription_PlugIn*, ILayoutOptionSource*), (override));
    MOCK_METHOD(bool, EnumResourceDlls, (std::list<std::string>&), (override));
    MOCK_METHOD(bool, GetDefaultDll, (const char*, std::u16string&), (override));
    MOCK_METHOD(bool, EnumTopLevels, (const char*, std::list<std::string>&), (override));
    MOCK_METHOD(bool, EnumTabs, (const char*, std::list<std::string>&), (override));
    MOCK_METHOD(bool, EnumDescendants, (const char*, std::list<std::string>&, bool), (override));
    MOCK_METHOD(bool, EnumLayout, (const char*, std::list<std::string>&, bool), (override));
    MOCK_METHOD(bool, GetResource, (const char*, const char*, std::u16string&, UINT&), (override));
    MOCK_METHOD(bool, GetFeature, (const char*, std::string&), (override));
    MOCK_METHOD(bool, EnumFeatures, (const char*, std::vector<std::string>&), (override));
    MOCK_METHOD(int, GetLayoutTypeID, (const char*), (override));
    MOCK_METHOD(bool, GetLayoutAttrID, (std::string&, const char*, const char*), (override));
    MOCK_METHOD(int, GetLayoutLevel, (const char*), (override));
    MOCK_METHOD(bool, CollectDescendants, (const char*, std::list<std::string>&), (override));
};

// No module is loaded in these tests. The default answers are a null module and false, and the
// forwarding test looks only at the arguments LoadDefaultString receives and the answer it passes
// back.
class MockResourceHandler : public IResourceHandler {
  public:
    MOCK_METHOD(HMODULE, GetModule, (std::u16string_view, UINT, LPCWSTR, DWORD), (override));
    MOCK_METHOD(void, SetDirectory, (std::u16string_view), (override));
    MOCK_METHOD(bool, LoadDefaultString, (CDeviceDescription_PlugIn*, UINT, std::u16string&),
                (override));
    MOCK_METHOD(bool, LoadString, (std::u16string_view, UINT, std::u16string&), (override));
};

// Tests use separate objects of this class for the handler stored in the facade and for the one
// passed to a change, so that the expectations tell which of the two was asked.
class MockCstHandler : public ICstHandler {
  public:
    MOCK_METHOD(HRESULT, GetConstrainedFeatures, (DWORD, DWORD, CCstFeaturesInfo&), (override));
    MOCK_METHOD(HRESULT, GetConstrainedOptions, (DWORD, DWORD, const char*, CCstOptionsInfo&),
                (override));
    MOCK_METHOD(LONG, CheckConstraint, (DWORD, DWORD, const char*, const char*, CWhyCstInfo&, bool),
                (override));
    MOCK_METHOD(LONG, CheckAllConstraints, (DWORD, DWORD, const char*, const char*, CWhyCstInfo&),
                (override));
    MOCK_METHOD(LONG, CheckConstraintDefault,
                (DWORD, DWORD, const char*, const char*, CWhyCstInfo&), (override));
    MOCK_METHOD(bool, ResolveConstraints,
                (DWORD, DWORD, const char*, const char*, CFinalSolutionsInfo&), (override));
    MOCK_METHOD(void, RefreshConstraintState, (), (override));
    MOCK_METHOD(LONG, GetFeatureConstraintState, (const char*), (override));
    MOCK_METHOD(bool, EvaluateMacro, (const char*, const char*, CstOptionSet&), (override));
    // Without an expectation this answers null, which the facade has to take as "no action". An
    // action returned from here passes to the facade, which must delete it; the tests check that
    // through ActionLog::deleted.
    MOCK_METHOD(CConstraintAction*, CreateConstraintActionFor,
                (const char*, const char*, CWhyCstInfo&), (override));
    MOCK_METHOD(CCstDMM*, GetCstDMM, (), (override));
    MOCK_METHOD(bool, CanResolveAutomatically, (LONG), (override));
};

// What an action saw, kept beyond the action's life.
struct ActionLog {
    // Copies of the texts, because the pointers an action receives need not outlive the call.
    std::string method;
    std::string feature;
    std::string option;
    // These pointers are compared after the call and not followed, so it does not matter whether
    // the objects behind them still exist.
    IDeviceModelMgr* target = nullptr;
    ICstHandler* handler = nullptr;
    CCstMessageCreator* creator = nullptr;
    // Read from the creator while Execute runs. The key, owner and data manager keep their
    // defaults when Execute gets no creator and when TrySolve runs instead.
    std::u16string creatorKey;
    HWND creatorOwner = nullptr;
    IDataMgr* creatorDataMgr = nullptr;
    // Written by the action's destructor, so true means that the facade released the action before
    // the test looked.
    bool deleted = false;
};

// Solves nothing: both entry points write down their arguments and return the answer fixed at
// construction. The log is held by reference and must outlive the action, whose destructor still
// writes to it.
class RecordingAction : public CConstraintAction {
  public:
    RecordingAction(ActionLog& log, bool answer)
        : CConstraintAction(kCstChange), log_(log), answer_(answer) {}
    ~RecordingAction() override { log_.deleted = true; }
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo&,
                 ICstHandler* handler, CCstMessageCreator* creator) override {
        Record("Execute", feature, option, target, handler);
        log_.creator = creator;
        // ChangeOptionInt is tested with a null creator, which must not be asked for its key.
        if (creator != nullptr) {
            log_.creatorKey = creator->GetResourceKey();
            log_.creatorOwner = creator->GetOwner();
            log_.creatorDataMgr = creator->GetDataMgr();
        }
        return answer_;
    }
    bool TrySolve(const char* feature, const char* option, IDeviceModelMgr* target,
                  ICstHandler* handler) override {
        Record("TrySolve", feature, option, target, handler);
        return answer_;
    }

  private:
    // The method name tells a test which entry point the facade chose. Feature and option must not
    // be null, since they are assigned to std::string.
    void Record(const char* method, const char* feature, const char* option,
                IDeviceModelMgr* target, ICstHandler* handler) {
        log_.method = method;
        log_.feature = feature;
        log_.option = option;
        log_.target = target;
        log_.handler = handler;
    }
    ActionLog& log_;
    bool answer_;
};

// An arbitrary value that is only compared, never followed. It shows that the facade hands the
// helper the UI object it was given.
POEMUIOBJ const kUiObject = reinterpret_cast<POEMUIOBJ>(0x5150);

// Wires one facade to a fake manager, three mock handlers and a recorder for the core driver's
// helper. The facade is declared last and so is destroyed first, while the objects it points to
// still exist.
class DataMgrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        facade_.SetDeviceModelMgr(&manager_);
        facade_.SetCstHandler(&stored_);
        facade_.SetLayoutHandler(&layout_);
        facade_.SetResourceHandler(&resources_);
        // The helper and its UI object are set together, because each recorded call must carry
        // that object.
        facade_.SetCoreUIHelper(&coreUI_, kUiObject);
    }

    qztest::FakeDeviceModelMgr manager_;
    ::testing::NiceMock<MockCstHandler> stored_;
    ::testing::NiceMock<MockLayoutHandler> layout_;
    ::testing::NiceMock<MockResourceHandler> resources_;
    qztest::CoreUIRecorder coreUI_;
    CDataMgr facade_;
};

// The bytes the core driver must receive for a value: "%PSMemory", NUL, the
// value, then zero bytes to the end of the 64-byte buffer.
std::string PSMemoryBytes(const std::string& value) {
    // The explicit length 9 covers the keyword without its terminator; the NUL that separates it
    // from the value is added by the next step.
    std::string bytes("%PSMemory", 9);
    bytes.push_back('\0');
    bytes += value;
    // Pads to the full buffer. For "16384" the text takes 9 + 1 + 5 = 15 bytes, followed by 49
    // zero bytes.
    bytes.resize(64, '\0');
    return bytes;
}

// The four narrow-text setters must all recognise the name and take the same route to the helper.
// Each is run in turn against one recorder, and at the end the manager must have seen none of
// them.
TEST_F(DataMgrTest, UsedPSMemoryGoesToTheCoreUIHelperFromEverySetter) {
    const PRINT_FEATURE_OPTION pair{"UsedPSMemory", "16384"};
    // A common signature lets one loop drive all four. SetOption has no result parameter, so its
    // lambda ignores the pointer, and the check of the result word leaves it out.
    const std::vector<std::pair<const char*, std::function<HRESULT(DWORD*)>>> setters = {
        {"SetOption", [&](DWORD*) { return facade_.SetOption("UsedPSMemory", "16384"); }},
        {"SetOptionSz",
         [&](DWORD* result) { return facade_.SetOptionSz("UsedPSMemory", "16384", result); }},
        {"SetOptionPair", [&](DWORD* result) { return facade_.SetOptionPair(&pair, result); }},
        {"SetOptions",
         [&](DWORD* result) {
             // SetOptions needs somewhere to report a count; this test does not look at it.
             DWORD written = 0;
             return facade_.SetOptions(nullptr, 0, TRUE, &pair, 1, &written, result);
         }},
    };
    for (const auto& [name, set] : setters) {
        SCOPED_TRACE(name);
        // Clearing the recorder makes the count of one below hold for each setter by itself.
        coreUI_.calls.clear();
        coreUI_.resultWord = 0x77;
        // S_FALSE differs from both S_OK and E_FAIL, so seeing it again shows that the helper's
        // own answer came back and not one the facade made up.
        coreUI_.answer = S_FALSE;
        DWORD result = 0;
        EXPECT_EQ(set(&result), S_FALSE);
        ASSERT_EQ(coreUI_.calls.size(), 1u);
        const auto& call = coreUI_.calls[0];
        EXPECT_EQ(call.uiObject, kUiObject);
        EXPECT_EQ(call.flags, SETOPTIONS_FLAG_KEEP_CONFLICT);
        // Only the used part of the buffer is announced: 9 bytes of keyword, a NUL, 5 of value and
        // two terminators make 17.
        EXPECT_EQ(call.size, 17u);
        EXPECT_EQ(call.bytes, PSMemoryBytes("16384").substr(0, 17));
        // The word the recorder was told to report must reach the caller's result, which started
        // at 0.
        if (std::string(name) != "SetOption") EXPECT_EQ(result, 0x77u);
    }
    EXPECT_TRUE(manager_.setCalls.empty());
}

// Checks both sides of the length limit: the longest value goes out whole, and one byte more is
// refused before the helper is called.
TEST_F(DataMgrTest, SetUsedPSMemoryFillsTheWholeBufferAndRefusesLongerValues) {
    // 52 bytes fill the buffer up to its two terminators.
    const std::string longest(kMaxPSMemoryValue, '7');
    DWORD result = 0;
    EXPECT_EQ(facade_.SetUsedPSMemory(longest, &result), S_OK);
    ASSERT_EQ(coreUI_.calls.size(), 1u);
    // 9 + 1 + 52 + 2 = 64, so the announced size equals the buffer and no padding is left.
    EXPECT_EQ(coreUI_.calls[0].size, 64u);
    EXPECT_EQ(coreUI_.calls[0].bytes, PSMemoryBytes(longest));

    // One byte more would overwrite the terminators (and more past them).
    for (const std::string& value : {longest + "7", std::string(300, '9')}) {
        // Both the direct call and the route through SetOptionSz must refuse, so the limit does
        // not depend on which entry point the caller uses.
        EXPECT_EQ(facade_.SetUsedPSMemory(value, &result), E_INVALIDARG);
        EXPECT_EQ(facade_.SetOptionSz("UsedPSMemory", value.c_str(), &result), E_INVALIDARG);
    }
    // Still the one call from the accepted value: the four refused ones sent nothing, not even a
    // shortened value, and did not fall back to the manager.
    EXPECT_EQ(coreUI_.calls.size(), 1u);
    EXPECT_TRUE(manager_.setCalls.empty());
}

TEST_F(DataMgrTest, SetUsedPSMemoryWithoutCoreUIHelperFails) {
    // This facade has a manager but no helper. The setting must fail here and must not be passed
    // to the manager as an ordinary option.
    CDataMgr bare;
    bare.SetDeviceModelMgr(&manager_);
    DWORD result = 0;
    EXPECT_EQ(bare.SetUsedPSMemory("1024", &result), E_FAIL);
    EXPECT_EQ(bare.SetOption("UsedPSMemory", "1024"), E_FAIL);
    EXPECT_TRUE(manager_.setCalls.empty());
}

// Only the first pair decides the route. When it names UsedPSMemory the call is spent on that
// setting: the Duplex pair behind it is dropped, yet the answer is S_OK.
TEST_F(DataMgrTest, SetOptionsNamingUsedPSMemoryFirstAppliesNothingElse) {
    const PRINT_FEATURE_OPTION pairs[] = {{"UsedPSMemory", "8192"}, {"Duplex", "VERTICAL"}};
    // 0xAA is a marker: finding it again shows that the count of written options is left untouched
    // on this route.
    DWORD written = 0xAA, result = 0;
    EXPECT_EQ(facade_.SetOptions(nullptr, 0, TRUE, pairs, 2, &written, &result), S_OK);
    ASSERT_EQ(coreUI_.calls.size(), 1u);
    // "8192" is one byte shorter than the value used above, so the size is 9 + 1 + 4 + 2 = 16.
    EXPECT_EQ(coreUI_.calls[0].bytes, PSMemoryBytes("8192").substr(0, 16));
    EXPECT_EQ(written, 0xAAu);
    EXPECT_TRUE(manager_.setCalls.empty());

    // An empty pair list names nothing: the manager answers it.
    EXPECT_EQ(facade_.SetOptions(nullptr, 0, TRUE, pairs, 0, &written, &result), E_FAIL);
    EXPECT_EQ(coreUI_.calls.size(), 1u);

    // Named second, it is the manager's like any other pair list.
    const PRINT_FEATURE_OPTION later[] = {{"Duplex", "VERTICAL"}, {"UsedPSMemory", "8192"}};
    EXPECT_EQ(facade_.SetOptions(nullptr, 0, TRUE, later, 2, &written, &result), S_OK);
    // The helper's count has not moved since the first call, although UsedPSMemory is in this list
    // too.
    EXPECT_EQ(coreUI_.calls.size(), 1u);
    EXPECT_EQ(manager_.setCalls.size(), 1u);
}

// Marks the limits of the special case: the integer and wide setters do not look for the name, and
// the narrow ones compare it whole and with case, so neither a longer name nor a lowercase one is
// diverted.
TEST_F(DataMgrTest, WideAndIntegerSettersAndOtherNamesGoToTheManager) {
    EXPECT_EQ(facade_.SetOptionInt("UsedPSMemory", 4096), S_OK);
    EXPECT_EQ(facade_.SetOptionW("UsedPSMemory", u"2048"), S_OK);
    DWORD result = 0;
    EXPECT_EQ(facade_.SetOptionSz("UsedPSMemoryX", "1", &result), S_OK);
    EXPECT_EQ(facade_.SetOption("usedpsmemory", "1"), S_OK);
    EXPECT_TRUE(coreUI_.calls.empty());
    // ElementsAre checks order as well as content, so each call must have arrived once. The
    // integer and the wide text both show up as narrow text in the fake's list.
    EXPECT_THAT(manager_.setCalls,
                ElementsAre(std::pair<std::string, std::string>{"UsedPSMemory", "4096"},
                            std::pair<std::string, std::string>{"UsedPSMemory", "2048"},
                            std::pair<std::string, std::string>{"UsedPSMemoryX", "1"},
                            std::pair<std::string, std::string>{"usedpsmemory", "1"}));
}

// --- Bitmap and icon references -------------------------------------------

std::vector<std::string> MacroAnswer(std::vector<std::string> values) {
    // SetArgReferee deduces the type of its argument, which a braced list does not have. Passing
    // the list through this function gives it one.
    return values;
}

// For a feature the manager already delivers file and id as two values, so the facade only has to
// resolve an id that is a macro. "@CM_DuplexIcon" evaluates to 131 and 132, and the first is
// taken.
TEST_F(DataMgrTest, FeatureBitmapTakesTheManagersSplitAndEvaluatesMacroIds) {
    manager_.featureAttributes[{"Duplex", "*Bitmap:"}] = {"icons.dll", "@CM_DuplexIcon"};
    manager_.featureAttributes[{"Duplex", "*Bitmap2:"}] = {"icons.dll", "120"};
    EXPECT_CALL(stored_, EvaluateMacro(StrEq("@CM_DuplexIcon"), StrEq(""), _))
        .WillOnce(DoAll(SetArgReferee<2>(MacroAnswer({"131", "132"})), Return(true)));

    // The entry already there must survive, which shows that results are appended and the caller's
    // list is not cleared.
    std::vector<std::string> values{"kept"};
    EXPECT_EQ(facade_.GetFeatureAttributeValues("Duplex", "*Bitmap:", values), S_OK);
    EXPECT_THAT(values, ElementsAre("kept", "icons.dll", "131"));

    values.clear();
    // "120" is a plain id. Asking the handler to evaluate it would match no expectation and fail
    // the test.
    EXPECT_EQ(facade_.GetFeatureAttributeValues("Duplex", "*Bitmap2:", values), S_OK);
    EXPECT_THAT(values, ElementsAre("icons.dll", "120"));

    values.clear();
    // The manager has no such entry; its failure comes back and nothing is added.
    EXPECT_EQ(facade_.GetFeatureAttributeValues("Missing", "*Bitmap:", values), E_FAIL);
    EXPECT_TRUE(values.empty());
}

// For an option the manager delivers file and id joined in one value, and the facade splits them.
// Exactly one value is required: none or two give E_FAIL, since there would be no single reference
// to return.
TEST_F(DataMgrTest, OptionBitmapSplitsOneValueAtTheFirstEquals) {
    manager_.optionAttributes[{"Duplex", "Long", "*Icon:"}] = {"icons.dll=@CM_Long"};
    manager_.optionAttributes[{"Duplex", "Long", "*Bitmap:"}] = {"art.dll=7=8"};
    manager_.optionAttributes[{"Duplex", "Long", "*Bitmap2:"}] = {"plain.dll"};
    manager_.optionAttributes[{"Duplex", "Short", "*Bitmap:"}] = {"a.dll=1", "b.dll=2"};
    // An entry that exists but holds no values, as opposed to "*Bitmap2:" for the same option,
    // which has no entry.
    manager_.optionAttributes[{"Duplex", "Short", "*Icon:"}] = {};
    EXPECT_CALL(stored_, EvaluateMacro(StrEq("@CM_Long"), StrEq(""), _))
        .WillOnce(DoAll(SetArgReferee<2>(MacroAnswer({"205"})), Return(true)));

    struct Case {
        const char* option;
        const char* keyword;
        HRESULT hr;
        std::vector<std::string> values;
    };
    // "art.dll=7=8" splits into "art.dll" and "7=8", so a later '=' stays in the id. "plain.dll"
    // has no '=' and is returned as both file and id.
    const Case cases[] = {
        {"Long", "*Icon:", S_OK, {"icons.dll", "205"}},
        {"Long", "*Bitmap:", S_OK, {"art.dll", "7=8"}},
        {"Long", "*Bitmap2:", S_OK, {"plain.dll", "plain.dll"}},
        {"Short", "*Bitmap:", E_FAIL, {}},
        {"Short", "*Icon:", E_FAIL, {}},
        {"Short", "*Bitmap2:", E_FAIL, {}},  // the manager's failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.keyword);
        // A fresh list for each case, so the failing ones also prove that nothing was added before
        // the failure.
        std::vector<std::string> values;
        EXPECT_EQ(facade_.GetOptionAttributeValues("Duplex", c.option, c.keyword, values), c.hr);
        EXPECT_EQ(values, c.values);
    }
}

// Two ways for a macro to yield nothing: evaluation succeeds with an empty answer, or it fails. In
// the second case the "9" left in the answer must be ignored, because the return value counts
// first.
TEST_F(DataMgrTest, MacroIdWithoutAnyValueGivesNoReference) {
    manager_.optionAttributes[{"Duplex", "Long", "*Icon:"}] = {"icons.dll=@CM_Empty"};
    manager_.featureAttributes[{"Duplex", "*Bitmap:"}] = {"icons.dll", "@CM_Failing"};
    EXPECT_CALL(stored_, EvaluateMacro(StrEq("@CM_Empty"), _, _)).WillOnce(Return(true));
    EXPECT_CALL(stored_, EvaluateMacro(StrEq("@CM_Failing"), _, _))
        .WillOnce(DoAll(SetArgReferee<2>(MacroAnswer({"9"})), Return(false)));
    std::vector<std::string> values;
    EXPECT_EQ(facade_.GetOptionAttributeValues("Duplex", "Long", "*Icon:", values), E_FAIL);
    EXPECT_EQ(facade_.GetFeatureAttributeValues("Duplex", "*Bitmap:", values), E_FAIL);
    // Neither call may leave "icons.dll" behind without its id; the file name is added only once
    // the id is known.
    EXPECT_TRUE(values.empty());
}

// "*Icon:" is special for options but not for features, so the feature's value comes back unsplit
// and its macro unevaluated. "*Name:" is special for neither.
TEST_F(DataMgrTest, OtherKeywordsReachTheManagerUntouched) {
    manager_.featureAttributes[{"Duplex", "*Icon:"}] = {"icons.dll=@CM_NotEvaluated"};
    manager_.optionAttributes[{"Duplex", "Long", "*Name:"}] = {"x.dll=@M"};
    EXPECT_CALL(stored_, EvaluateMacro(_, _, _)).Times(0);
    std::vector<std::string> values;
    EXPECT_EQ(facade_.GetFeatureAttributeValues("Duplex", "*Icon:", values), S_OK);
    EXPECT_EQ(facade_.GetOptionAttributeValues("Duplex", "Long", "*Name:", values), S_OK);
    // Both calls appended to the same list, which is why the two values stand side by side.
    EXPECT_THAT(values, ElementsAre("icons.dll=@CM_NotEvaluated", "x.dll=@M"));
}

// --- Changes under the constraints -----------------------------------------

TEST_F(DataMgrTest, ChangeOptionAsksTheGivenHandlerAndRunsItsAction) {
    ::testing::NiceMock<MockCstHandler> given;
    // Running with both answers shows that the action's result is returned and not a fixed one.
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        ActionLog log;
        // The facade has a stored handler, but a change must ask the handler passed in and leave
        // the stored one alone.
        EXPECT_CALL(stored_, CreateConstraintActionFor(_, _, _)).Times(0);
        // Each pass adds a new expectation. gmock tries the newest first, so the second pass gets
        // its own action and not the used-up one of the first.
        EXPECT_CALL(given, CreateConstraintActionFor(StrEq("Duplex"), StrEq("Long"), _))
            .WillOnce(Return(new RecordingAction(log, answer)));
        CCstMessageCreator creator(&facade_, u"strings.dll", nullptr);
        EXPECT_EQ(facade_.ChangeOption("Duplex", "Long", &given, &creator), answer);
        EXPECT_EQ(log.method, "Execute");
        EXPECT_EQ(log.feature, "Duplex");
        EXPECT_EQ(log.option, "Long");
        // The action works on the manager the facade holds, together with the same handler that
        // created it.
        EXPECT_EQ(log.target, &manager_);
        EXPECT_EQ(log.handler, &given);
        EXPECT_EQ(log.creator, &creator);
        // The action is gone when ChangeOption returns, even when it answered false.
        EXPECT_TRUE(log.deleted);
    }
}

// Same path as ChangeOption up to the created action, but the trial entry point runs, and there is
// no message creator to pass.
TEST_F(DataMgrTest, TryChangeOptionRunsTheActionsTrySolve) {
    ::testing::NiceMock<MockCstHandler> given;
    ActionLog log;
    EXPECT_CALL(given, CreateConstraintActionFor(StrEq("Duplex"), StrEq("Short"), _))
        .WillOnce(Return(new RecordingAction(log, true)));
    EXPECT_TRUE(facade_.TryChangeOption("Duplex", "Short", &given));
    EXPECT_EQ(log.method, "TrySolve");
    EXPECT_EQ(log.target, &manager_);
    EXPECT_EQ(log.handler, &given);
    EXPECT_TRUE(log.deleted);
}

// There is no action either because there is no handler to ask or because the handler creates
// none. Each case must answer false before anything is called through a null pointer.
TEST_F(DataMgrTest, ChangeWithoutHandlerOrActionChangesNothing) {
    EXPECT_FALSE(facade_.ChangeOption("Duplex", "Long", nullptr, nullptr));
    EXPECT_FALSE(facade_.TryChangeOption("Duplex", "Long", nullptr));
    EXPECT_CALL(stored_, CreateConstraintActionFor(_, _, _)).WillRepeatedly(Return(nullptr));
    EXPECT_FALSE(facade_.ChangeOption("Duplex", "Long", &stored_, nullptr));
    EXPECT_FALSE(facade_.TryChangeOption("Duplex", "Long", &stored_));
}

TEST_F(DataMgrTest, IntegerChangesAreDecimalTextAndCaptionsBuildAMessageCreator) {
    ::testing::NiceMock<MockCstHandler> given;
    ActionLog log;
    // The smallest LONG is the hardest to convert: its magnitude does not fit a positive LONG, and
    // the text is the longest possible, a sign and ten digits.
    EXPECT_CALL(given, CreateConstraintActionFor(StrEq("Copies"), StrEq("-2147483648"), _))
        .WillOnce(Return(new RecordingAction(log, true)));
    // Written as a subtraction because 2147483648 does not fit a 32-bit LONG, so negating that
    // literal would start from another type.
    EXPECT_TRUE(facade_.ChangeOptionInt("Copies", LONG(-2147483647 - 1), &given, nullptr));
    EXPECT_EQ(log.option, "-2147483648");

    const HWND owner = reinterpret_cast<HWND>(0x42);
    // The message creator is keyed by the layout's default DLL for "String". WillRepeatedly covers
    // both caption calls below.
    EXPECT_CALL(layout_, GetDefaultDll(StrEq("String"), _))
        .WillRepeatedly(DoAll(SetArgReferee<1>(std::u16string(u"qzstr.dll")), Return(true)));
    // A log of its own, so that values recorded by the first action cannot satisfy these checks.
    ActionLog captioned;
    EXPECT_CALL(given, CreateConstraintActionFor(StrEq("Copies"), StrEq("12"), _))
        .WillOnce(Return(new RecordingAction(captioned, true)));
    EXPECT_TRUE(facade_.ChangeOptionIntWithCaption("Copies", 12, &given, owner));
    // The creator is built inside the facade, so its contents can only be checked through what the
    // action copied during Execute.
    EXPECT_EQ(captioned.creatorKey, u"qzstr.dll");
    EXPECT_EQ(captioned.creatorOwner, owner);
    EXPECT_EQ(captioned.creatorDataMgr, &facade_);

    ActionLog named;
    EXPECT_CALL(given, CreateConstraintActionFor(StrEq("Duplex"), StrEq("Long"), _))
        .WillOnce(Return(new RecordingAction(named, false)));
    // The named variant builds the same kind of creator, and the false answer shows that its
    // result is passed on too.
    EXPECT_FALSE(facade_.ChangeOptionWithCaption("Duplex", "Long", &given, owner));
    EXPECT_EQ(named.creatorKey, u"qzstr.dll");
    EXPECT_EQ(named.creatorOwner, owner);
    EXPECT_NE(named.creator, nullptr);
}

// --- Forwarding --------------------------------------------------------------

// A facade whose getters answer other handlers: all forwarding follows them.
class RedirectedFacade : public CDataMgr {
  public:
    // Set directly by the test and null until then; the getters below return whatever stands here.
    IDeviceModelMgr* manager = nullptr;
    ICstHandler* cst = nullptr;
    ILayoutHandler* layout = nullptr;
    IResourceHandler* resources = nullptr;
    // The base class setters still store their pointers, but callers of the getters see these
    // instead. A forwarder that read the stored pointer directly would reach the wrong object.
    IDeviceModelMgr* GetDeviceModelMgr() override { return manager; }
    ICstHandler* GetCstHandler() override { return cst; }
    ILayoutHandler* GetLayoutHandler() override { return layout; }
    IResourceHandler* GetResourceHandler() override { return resources; }
};

// The stored handlers and the redirected ones are both set, so a call that bypasses a getter lands
// on the wrong one and shows up, not as a crash but as a failed check.
TEST_F(DataMgrTest, ForwardingGoesThroughTheFacadesOwnGetters) {
    qztest::FakeDeviceModelMgr other;
    other.options["Duplex"] = "Long";
    // Compared only, never followed: it must arrive at LoadDefaultString as the description.
    other.description = reinterpret_cast<CDeviceDescription_PlugIn*>(0x1234);
    ::testing::NiceMock<MockCstHandler> otherCst;
    ::testing::NiceMock<MockLayoutHandler> otherLayout;
    ::testing::NiceMock<MockResourceHandler> otherResources;

    RedirectedFacade facade;
    facade.SetDeviceModelMgr(&manager_);
    facade.SetCstHandler(&stored_);
    facade.SetLayoutHandler(&layout_);
    facade.SetResourceHandler(&resources_);
    facade.manager = &other;
    facade.cst = &otherCst;
    facade.layout = &otherLayout;
    facade.resources = &otherResources;

    std::string option;
    EXPECT_EQ(facade.GetOption("Duplex", option), S_OK);
    EXPECT_EQ(option, "Long");
    EXPECT_EQ(facade.SetOption("Duplex", "Short"), S_OK);
    // The write must be missing from the stored manager as well as present in the other one.
    EXPECT_TRUE(manager_.setCalls.empty());
    EXPECT_EQ(other.setCalls.size(), 1u);

    EXPECT_CALL(otherCst, GetFeatureConstraintState(StrEq("Duplex"))).WillOnce(Return(kCstDimOut));
    EXPECT_EQ(facade.GetFeatureConstraintState("Duplex"), kCstDimOut);
    EXPECT_CALL(otherLayout, GetLayoutLevel(StrEq("TAB_Main"))).WillOnce(Return(3));
    EXPECT_EQ(facade.GetLayoutLevel("TAB_Main"), 3);
    // This call needs two getters: the description comes from the redirected manager and the
    // loading from the redirected resource handler.
    EXPECT_CALL(otherResources, LoadDefaultString(other.description, 4011u, _))
        .WillOnce(Return(true));
    std::u16string text;
    EXPECT_TRUE(facade.LoadDefaultString(4011, text));
}

// One call for each kind of result the manager gives: wide text, number, borrowed pointer, list,
// index, global value and printer handle.
TEST_F(DataMgrTest, ManagerCallsArriveUnchanged) {
    manager_.options = {{"Duplex", "Long"}, {"Copies", "3"}};
    manager_.optionLists["Duplex"] = {"None", "Long", "Short"};
    manager_.globals["*ModelID:"] = "0x07B3";
    manager_.printer = reinterpret_cast<HANDLE>(0x99);

    std::u16string wide;
    EXPECT_EQ(facade_.GetOptionW("Duplex", wide), S_OK);
    EXPECT_EQ(wide, u"Long");
    LONG copies = 0;
    EXPECT_EQ(facade_.GetOptionInt("Copies", &copies), S_OK);
    EXPECT_EQ(copies, 3);
    PCSTR option = nullptr;
    EXPECT_EQ(facade_.GetOptionFromDevmode(nullptr, 0, "Duplex", &option), S_OK);
    EXPECT_STREQ(option, "Long");
    std::vector<std::string> names;
    EXPECT_EQ(facade_.GetOptionNames("Duplex", names, 0), S_OK);
    EXPECT_THAT(names, ElementsAre("None", "Long", "Short"));
    // Indexes count from 0 in the manager's list: None is 0, Long is 1 and Short is 2.
    EXPECT_EQ(facade_.GetOptionIndex("Duplex", "Short"), 2u);
    EXPECT_EQ(facade_.GetOptionIndexSz("Duplex", "Long"), 1u);
    std::string text;
    EXPECT_EQ(facade_.GetGlobalAttributeString("*ModelID:", text), S_OK);
    EXPECT_EQ(text, "0x07B3");
    EXPECT_EQ(facade_.GetGlobalAttributeString("*Missing:", text), E_FAIL);
    EXPECT_EQ(facade_.GetPrinterHandle(), manager_.printer);
    // The setter must reach the manager too; the facade may not keep a handle of its own that
    // could differ.
    facade_.SetPrinterHandle(reinterpret_cast<HANDLE>(0x77));
    EXPECT_EQ(manager_.printer, reinterpret_cast<HANDLE>(0x77));
}

}  // namespace
