// The device model manager's constraint handler: made over the printer's
// description on first need, and at print start the perfect-binding reset
// and the resolution of "Printing"/"START". Over a small description with a
// manager whose settings are a map, and over the sample printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/constraints/cst_engine.h"
#include "framework/devmode/private_devmode.h"
#include "framework/model/core_kind.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/testing/settings_session.h"
#include "framework/model/testing/small_description.h"
#include "framework/storage/testing/store_fixture.h"

namespace Qzpf {
namespace {

// A real manager whose settings come from a map.
class MapManager : public CDeviceModelMgr {
  public:
    std::map<std::string, std::string> options;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::string> defaults;
    std::vector<std::pair<std::string, std::string>> sets;

    HRESULT GetOption(const std::string& feature, std::string& option) override {
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string text;
        if (GetOption(feature, text) != S_OK) return E_FAIL;
        option.assign(text.begin(), text.end());
        return S_OK;
    }
    HRESULT SetOption(const std::string& feature, const std::string& option) override {
        sets.emplace_back(feature, option);
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetFeatureNames(std::vector<std::string>& names) override {
        for (const auto& entry : options) names.push_back(entry.first);
        return S_OK;
    }
    HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& out,
                           DWORD) override {
        auto it = lists.find(feature);
        if (it == lists.end()) return E_FAIL;
        out.insert(out.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                      std::vector<std::string>& values) override {
        auto it = defaults.find(feature);
        if (keyword != "DefaultOption" || it == defaults.end()) return E_FAIL;
        values.push_back(it->second);
        return S_OK;
    }
};

constexpr char kBindingDescription[] =
    "*ConstraintsArray: Cover\n{\n"
    "    *Constraint: M( CoverPaperSize.A3 , MARKED , NONE )\n}\n"
    "*ConstraintsArray: Start\n{\n"
    "    *Constraint: S( Printing.START , SILENTCHANGE , Stamp.Off )\n}\n"
    "*ConstraintsArray: Hidden\n{\n"
    "    *Constraint: H( Stamp , HIDE , NONE )\n"
    "    *Constraint: D( Cover , DIMOUT , NONE )\n"
    "    *Constraint: N( Stamp.On , NORMAL , NONE )\n}\n"
    "*Tab: TAB_T018_PerfectBinding\n{\n"
    "    *CheckBox: CHK_Binding\n    {\n        *Feature: EnablePerfectBinding\n    }\n}\n"
    "*Dialog: DLG_Sizes\n{\n"
    "    *ComboBox: CMB_Finishing\n    {\n        *Feature: FinishingSize\n    }\n"
    "    *ComboBox: CMB_Cover\n    {\n        *Feature: CoverPaperSize\n    }\n}\n"
    "*LayoutHierarchy: DOCPROP\n{\n"
    "    *Tab: TAB_T018_PerfectBinding\n    {\n        *Dialog: DLG_Sizes\n    }\n}\n";

class PrintStart : public modeltest::SmallDescriptionTest {
  protected:
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        manager_.options = {{"EnablePerfectBinding", "True"},
                            {"FinishingSize", "A4"},
                            {"BodyPaperSize", "A4"},
                            {"CoverPaperSize", "A4"},
                            {"Stamp", "On"}};
        for (const char* f : {"FinishingSize", "BodyPaperSize", "CoverPaperSize"}) {
            manager_.lists[f] = {"A4", "A3", "B5"};
            manager_.defaults[f] = "B5";
        }
        manager_.SetPlugInDescription(Describe(kBindingDescription));
    }
    std::vector<std::pair<std::string, std::string>> TakeSets() {
        std::vector<std::pair<std::string, std::string>> sets = manager_.sets;
        manager_.sets.clear();
        return sets;
    }
    MapManager manager_;
};

using Sets = std::vector<std::pair<std::string, std::string>>;

TEST_F(PrintStart, TheHandlerIsMadeOnceAndItsStatesAnswerTheFeatureCheck) {
    EXPECT_EQ(manager_.GetCstHandler(), nullptr);
    // Stamp is hidden while it is on, Cover dimmed: both below DIMOUT fail.
    EXPECT_FALSE(manager_.CheckConstraint("Stamp"));
    ICstHandler* handler = manager_.GetCstHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(manager_.CheckConstraint("Cover"));
    EXPECT_TRUE(manager_.CheckConstraint("FinishingSize"));
    // A second set-up refreshes the same handler's states.
    manager_.options["Stamp"] = "Off";
    EXPECT_FALSE(manager_.CheckConstraint("Stamp"));
    EXPECT_TRUE(manager_.InitConstraintHandler());
    EXPECT_EQ(manager_.GetCstHandler(), handler);
    EXPECT_TRUE(manager_.CheckConstraint("Stamp"));
}

TEST(PrintStartWithoutDescription, NoHandlerCanBeMade) {
    MapManager manager;
    EXPECT_FALSE(manager.InitConstraintHandler());
    EXPECT_TRUE(manager.CheckConstraint("Anything"));
    CFinalSolutionsInfo solutions;
    EXPECT_FALSE(manager.EvaluateStartConstraints(solutions));
}

TEST_F(PrintStart, SizesThatAreOfferedAndNotMarkedStay) {
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    EXPECT_TRUE(TakeSets().empty());
    // "Printing"/"START" is resolved into the caller's result.
    EXPECT_TRUE(solutions.Contains("Printing", "START"));
    EXPECT_TRUE(solutions.Contains("Stamp", "Off"));
}

TEST_F(PrintStart, ASizeNotOfferedResetsTheTabsSettings) {
    manager_.options["BodyPaperSize"] = "Letter";
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    EXPECT_EQ(TakeSets(), (Sets{{"FinishingSize", "B5"}, {"CoverPaperSize", "B5"}}));
}

TEST_F(PrintStart, AMarkedSizeResetsTheTabsSettings) {
    manager_.options["CoverPaperSize"] = "A3";
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    EXPECT_EQ(TakeSets(), (Sets{{"FinishingSize", "B5"}, {"CoverPaperSize", "B5"}}));
    // Without perfect binding nothing is reset, and the start is still resolved.
    manager_.options["CoverPaperSize"] = "A3";
    manager_.options["EnablePerfectBinding"] = "False";
    CFinalSolutionsInfo second;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(second));
    EXPECT_TRUE(TakeSets().empty());
    EXPECT_TRUE(second.Contains("Printing", "START"));
}

TEST_F(PrintStart, TheOutputTrayFollowsTheFinisherBeforeTheStartIsResolved) {
    manager_.options["EnablePerfectBinding"] = "False";
    manager_.options["OutputBin"] = "Auto";
    manager_.options["Finisher"] = "DFinisher";
    manager_.options["Stacker"] = "True";
    manager_.options["OffsetStacking"] = "None";
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(solutions));
    EXPECT_EQ(TakeSets(), (Sets{{"OutputBin", "HCSTopTray"}}));
    // The tray is set on the manager, not handed to the caller.
    EXPECT_FALSE(solutions.Contains("OutputBin", "HCSTopTray"));
    EXPECT_TRUE(solutions.Contains("Printing", "START"));
    // A tray that already fits is left alone.
    CFinalSolutionsInfo again;
    EXPECT_TRUE(manager_.EvaluateStartConstraints(again));
    EXPECT_TRUE(TakeSets().empty());
}

// ---- the sample printer -------------------------------------------------------------------

// The PostScript core of a customized driver whose PPD locks some of its own
// features: "*CustomizedDriver: True" among the global attributes and, for
// each locked feature, "*CustomizeFlag: NotChange" and its
// "*CustomizedDefault:". Every other question goes to the core's helper.
class LockingCore final : public IPrintCoreHelperPS {
  public:
    explicit LockingCore(std::map<std::string, std::string> locked) : locked_(std::move(locked)) {}
    IPrintCoreHelperPS* Over(IPrintCoreHelperPS* core) {
        core_ = core;
        return this;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintCoreHelper) ||
            IsEqualIID(iid, IID_IPrintCoreHelperPS)) {
            *object = static_cast<IPrintCoreHelperPS*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                               DWORD* size) override {
        if (attribute != nullptr && std::string_view(attribute) == "*CustomizedDriver:")
            return Text(kTrue, type, data, size);
        return core_->GetGlobalAttribute(attribute, type, data, size);
    }
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type, const BYTE** data,
                                DWORD* size) override {
        const auto it = feature != nullptr ? locked_.find(feature) : locked_.end();
        if (it != locked_.end() && attribute != nullptr) {
            if (std::string_view(attribute) == "*CustomizeFlag:")
                return Text(kNotChange, type, data, size);
            if (std::string_view(attribute) == "*CustomizedDefault:")
                return Text(it->second, type, data, size);
        }
        return core_->GetFeatureAttribute(feature, attribute, type, data, size);
    }

    HRESULT GetBaseAttributeNames(const PCSTR** names, DWORD* count) override {
        return core_->GetBaseAttributeNames(names, count);
    }
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                               const BYTE** data, DWORD* size) override {
        return core_->GetOptionAttribute(feature, option, attribute, type, data, size);
    }
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result) override {
        return core_->SetOptions(devmode, size, resolveConflicts, pairs, count, pairsWritten,
                                 result);
    }
    HRESULT GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR* option) override {
        return core_->GetOption(devmode, size, feature, option);
    }
    HRESULT EnumConstrainedOptions(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                   const PCSTR** options, DWORD* count) override {
        return core_->EnumConstrainedOptions(devmode, size, feature, options, count);
    }
    HRESULT WhyConstrained(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR option,
                           const PRINT_FEATURE_OPTION** constraints, DWORD* count) override {
        return core_->WhyConstrained(devmode, size, feature, option, constraints, count);
    }
    HRESULT EnumFeatures(const PCSTR** features, DWORD* count) override {
        return core_->EnumFeatures(features, count);
    }
    HRESULT EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count) override {
        return core_->EnumOptions(feature, options, count);
    }
    HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) override {
        return core_->GetFontSubstitution(trueTypeFont, deviceFont);
    }
    HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) override {
        return core_->SetFontSubstitution(trueTypeFont, deviceFont);
    }
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                        void** object) override {
        return core_->CreateInstanceOfMSXMLObject(clsid, outer, context, iid, object);
    }

  private:
    static constexpr char kTrue[] = "True";
    static constexpr char kNotChange[] = "NotChange";
    static HRESULT Text(const std::string& text, DWORD* type, const BYTE** data, DWORD* size) {
        if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(text.c_str());
        *size = static_cast<DWORD>(text.size() + 1);
        return S_OK;
    }
    static HRESULT Text(const char* text, DWORD* type, const BYTE** data, DWORD* size) {
        if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(text);
        *size = static_cast<DWORD>(std::strlen(text) + 1);
        return S_OK;
    }
    std::map<std::string, std::string> locked_;
    IPrintCoreHelperPS* core_ = nullptr;
};

class SampleConstraints : public storetest::StoreTest {
  protected:
    // Runs `body` over a settings session of the sample opened on each core;
    // a fatal failure in it ends the test.
    void OnEachCore(
        const std::function<void(qztest::SessionCore, qztest::SettingsSession&)>& body) {
        for (const auto core : {qztest::SessionCore::Unidrv, qztest::SessionCore::PostScript}) {
            SCOPED_TRACE(core == qztest::SessionCore::Unidrv ? "Unidrv" : "PostScript");
            qztest::SettingsSession session;
            std::string error;
            ASSERT_TRUE(session.Open(printer_, description_, core, &error)) << error;
            body(core, session);
            if (HasFatalFailure()) return;
        }
    }

    // The session's DEVMODE as it stands, body and private block.
    static std::vector<BYTE> CopyOfDevmode(qztest::SettingsSession& session) {
        const auto* bytes = reinterpret_cast<const BYTE*>(session.Devmode());
        return std::vector<BYTE>(bytes, bytes + session.DevmodeSize());
    }
    static int CoreKindOf(qztest::SessionCore core) {
        return core == qztest::SessionCore::PostScript ? kCoreKindPostScript : kCoreKindUnidrv;
    }

    using Changes = std::vector<std::pair<std::string, std::string>>;
    // Every option of every feature the handler resolves over its tables,
    // resolved by it over them (reading the manager's settings by number) and
    // by names alone (reading them by name): the same answers. Then every
    // feature of `names` read by number and by name: the same answers. Counts
    // the options compared in `overTables`; answers a few changes to apply.
    static Changes CompareRound(CDeviceModelMgr& manager, CCstHandler& handler,
                                const std::vector<std::string>& names, int& overTables) {
        const auto texts = [](bool resolved, CFinalSolutionsInfo& final) {
            std::vector<std::string> list{resolved ? "resolved" : "refused"};
            for (const auto& s : final.GetSolutionList())
                list.push_back(s.feature + "=" + s.option);
            return list;
        };
        Changes apply;
        for (const std::string& feature : names) {
            if (!handler.ResolvesOverTables(feature.c_str())) continue;
            std::vector<std::string> options;
            if (manager.GetOptionNames(feature, options, 0) != S_OK) continue;
            for (const std::string& option : options) {
                SCOPED_TRACE(feature + "=" + option);
                CFinalSolutionsInfo tables, named;
                const auto expected = texts(
                    handler.ResolveByNames(0, 0, feature.c_str(), option.c_str(), named), named);
                EXPECT_EQ(
                    texts(handler.ResolveConstraints(0, 0, feature.c_str(), option.c_str(), tables),
                          tables),
                    expected);
                ++overTables;
                if (expected.front() == "resolved" && expected.size() > 2 && apply.size() < 6)
                    for (size_t i = 1; i < expected.size(); ++i) {
                        const size_t eq = expected[i].find('=');
                        apply.emplace_back(expected[i].substr(0, eq), expected[i].substr(eq + 1));
                    }
            }
        }
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const DWORD number = manager.FeatureNumber(name);
            if (number == IDeviceModelMgr::kNoFeatureNumber) continue;
            std::string byName;
            const HRESULT named = manager.GetOption(name, byName);
            PCSTR byNumber = nullptr;
            EXPECT_EQ(manager.GetOptionByNumber(number, &byNumber) == S_OK, named == S_OK);
            if (named == S_OK && byNumber != nullptr) EXPECT_EQ(std::string(byNumber), byName);
        }
        return apply;
    }
};

TEST_F(SampleConstraints, ChangesThroughTheDataManagerFollowTheRules) {
    qztest::SettingsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(printer_, description_, qztest::SessionCore::Unidrv, &error)) << error;
    CDeviceModelMgr& manager = session.Manager();
    ASSERT_TRUE(manager.InitConstraintHandler());
    auto* handler = dynamic_cast<CCstHandler*>(manager.GetCstHandler());
    ASSERT_NE(handler, nullptr);
    std::vector<DqdNodeRef> arrays;
    description_->FindAllByKeyword(nullptr, arrays, "*ConstraintsArray:");
    EXPECT_EQ(handler->GetArrays(false).size(), arrays.size());
    EXPECT_FALSE(arrays.empty());

    // The session's data manager has a handler of its own.
    CDataMgr& data = session.Data();
    ASSERT_NE(session.Constraints(), nullptr);
    EXPECT_EQ(data.GetCstHandler(), session.Constraints());
    std::string option;
    ASSERT_EQ(data.SetOption("InputBin", "Tray1"), S_OK);
    // The bypass tray allows simplex printing only: a silent change.
    ASSERT_EQ(data.SetOption("Duplex", "DuplexLongEdge"), S_OK);
    EXPECT_TRUE(data.TryChangeOption("InputBin", "Bypass", data.GetCstHandler()));
    ASSERT_EQ(data.GetOption("Duplex", option), S_OK);
    EXPECT_EQ(option, "None");
    ASSERT_EQ(data.GetOption("InputBin", option), S_OK);
    EXPECT_EQ(option, "Bypass");

    // The sample has no finisher settings: at print start its tray becomes
    // the centre tray.
    ASSERT_EQ(manager.GetOption("OutputBin", option), S_OK);
    EXPECT_EQ(option, "Auto");
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(manager.EvaluateStartConstraints(solutions));
    EXPECT_TRUE(solutions.Contains("Printing", "START"));
    ASSERT_EQ(manager.GetOption("OutputBin", option), S_OK);
    EXPECT_EQ(option, "CenterTray");
}

// The manager's reads by number answer as its reads by name, for every
// feature of the sample, before and after changes; a number is the
// manager's own, and a derived manager gives none.
TEST_F(SampleConstraints, ReadsByNumberAnswerAsReadsByName) {
    OnEachCore([&](qztest::SessionCore core, qztest::SettingsSession& session) {
        CDeviceModelMgr& manager = session.Manager();
        std::vector<std::string> names;
        ASSERT_EQ(manager.GetFeatureNames(names), S_OK);
        names.push_back("NoSuchFeature");
        const uint64_t set = manager.FeatureSetNumber();
        EXPECT_NE(set, 0u);
        std::map<std::string, DWORD> numbers;
        for (const std::string& name : names) numbers[name] = manager.FeatureNumber(name);
        EXPECT_EQ(numbers["NoSuchFeature"], IDeviceModelMgr::kNoFeatureNumber);
        EXPECT_NE(numbers["Duplex"], IDeviceModelMgr::kNoFeatureNumber);
        const auto compare = [&] {
            for (const std::string& name : names) {
                SCOPED_TRACE(name);
                // The same number again, while the set stands.
                EXPECT_EQ(manager.FeatureNumber(name), numbers[name]);
                if (numbers[name] == IDeviceModelMgr::kNoFeatureNumber) continue;
                std::string byName;
                const HRESULT named = manager.GetOption(name, byName);
                PCSTR byNumber = nullptr;
                const HRESULT numbered = manager.GetOptionByNumber(numbers[name], &byNumber);
                EXPECT_EQ(numbered == S_OK, named == S_OK);
                if (numbered == S_OK && named == S_OK) EXPECT_EQ(std::string(byNumber), byName);
            }
        };
        compare();
        ASSERT_EQ(session.Data().SetOption("InputBin", "Bypass"), S_OK);
        ASSERT_EQ(session.Data().SetOption("Duplex", "None"), S_OK);
        compare();
        EXPECT_EQ(manager.FeatureSetNumber(), set);
        // A number past the last one given, next to it and far from it.
        DWORD last = 0;
        for (const auto& [name, number] : numbers)
            if (number != IDeviceModelMgr::kNoFeatureNumber) last = std::max(last, number);
        for (const DWORD past : {last + 1, last + 1000}) {
            PCSTR none = "x";
            EXPECT_EQ(manager.GetOptionByNumber(past, &none), E_FAIL);
            EXPECT_EQ(none, nullptr);
        }

        // Another manager's numbers are not these.
        std::string error;
        qztest::SettingsSession other;
        ASSERT_TRUE(other.Open(printer_, description_, core, &error)) << error;
        EXPECT_NE(other.Manager().FeatureSetNumber(), set);
        // A derived manager that answers GetOption its own way, over the
        // same features, gives no number.
        qztest::SettingsSession derived([] { return std::make_unique<MapManager>(); });
        ASSERT_TRUE(derived.Open(printer_, description_, core, &error)) << error;
        ASSERT_NE(derived.Manager().FindFeature("Duplex"), nullptr);
        EXPECT_EQ(derived.Manager().FeatureNumber("Duplex"), IDeviceModelMgr::kNoFeatureNumber);
    });
}

// Every option of every feature of the sample, resolved by the handler (over
// its tables where it can, reading the manager's settings by number) and by
// names alone (reading them by name): the same answers, and the manager's
// reads by number answer as its reads by name. With the settings at their
// defaults; after the answers of a round were applied; after resets of the
// DEVMODE the manager works on (without a private block, then back to the
// one kept before the changes); and after the manager numbered its features
// again.
TEST_F(SampleConstraints, TheTablesAnswerAsTheNamesOverTheManagersSettings) {
    OnEachCore([&](qztest::SessionCore core, qztest::SettingsSession& session) {
        CDeviceModelMgr& manager = session.Manager();
        CCstHandler* handler = session.Constraints();
        ASSERT_NE(handler, nullptr);
        std::vector<std::string> names;
        ASSERT_EQ(manager.GetFeatureNames(names), S_OK);
        int overTables = 0;
        const auto round = [&](const std::string& when) {
            SCOPED_TRACE(when);
            return CompareRound(manager, *handler, names, overTables);
        };
        // The DEVMODE before any change, kept for the reset.
        std::vector<BYTE> kept = CopyOfDevmode(session);
        for (const auto& [feature, option] : round("defaults")) manager.SetOption(feature, option);
        for (const auto& [feature, option] : round("changed")) manager.SetOption(feature, option);
        const auto pointAt = [&](DEVMODEW* devmode, std::span<BYTE> privateBlock) {
            manager.SetPublicDevmode(devmode);
            manager.SetPrivateDevmode(privateBlock);
            return manager.Rebind(1);
        };
        const int kind = CoreKindOf(core);
        const uint64_t set = manager.FeatureSetNumber();
        // Without a private block first: the settings kept there are read
        // elsewhere or not at all, and again from the block that comes next.
        ASSERT_EQ(pointAt(reinterpret_cast<DEVMODEW*>(kept.data()), {}), S_OK);
        round("reset without a private block");
        ASSERT_EQ(pointAt(reinterpret_cast<DEVMODEW*>(kept.data()),
                          FindPrivateDevmodeBytes(std::span<BYTE>(kept), kind)),
                  S_OK);
        EXPECT_EQ(manager.FeatureSetNumber(), set);
        round("reset to the DEVMODE kept");
        manager.CreatePublicFeatures();
        EXPECT_NE(manager.FeatureSetNumber(), set);
        round("numbered again");
        EXPECT_GT(overTables, 0);
        // The session's own DEVMODE again: the kept one ends with this body.
        EXPECT_EQ(pointAt(session.Devmode(), session.PrivateBlock()), S_OK);
    });
}

// Where a read by number finds a setting is decided again when the stores'
// blocks change: reads first made while the manager works on a DEVMODE
// without a private block answer as the reads by name once the block is
// back.
TEST_F(SampleConstraints, ReadsByNumberFollowThePrivateBlockBack) {
    OnEachCore([&](qztest::SessionCore core, qztest::SettingsSession& session) {
        CDeviceModelMgr& manager = session.Manager();
        CCstHandler* handler = session.Constraints();
        ASSERT_NE(handler, nullptr);
        std::vector<std::string> names;
        ASSERT_EQ(manager.GetFeatureNames(names), S_OK);
        std::vector<BYTE> kept = CopyOfDevmode(session);
        auto* devmode = reinterpret_cast<DEVMODEW*>(kept.data());
        const int kind = CoreKindOf(core);
        int overTables = 0;
        manager.SetPublicDevmode(devmode);
        manager.SetPrivateDevmode({});
        ASSERT_EQ(manager.Rebind(1), S_OK);
        {
            SCOPED_TRACE("without a private block");
            CompareRound(manager, *handler, names, overTables);
        }
        manager.SetPrivateDevmode(FindPrivateDevmodeBytes(std::span<BYTE>(kept), kind));
        ASSERT_EQ(manager.Rebind(1), S_OK);
        {
            SCOPED_TRACE("with the block back");
            CompareRound(manager, *handler, names, overTables);
        }
        EXPECT_GT(overTables, 0);
        // The session's own DEVMODE again: the kept one ends with this body.
        manager.SetPublicDevmode(session.Devmode());
        manager.SetPrivateDevmode(session.PrivateBlock());
        EXPECT_EQ(manager.Rebind(1), S_OK);
    });
}

// A customized driver whose PostScript core locks two of its own features,
// which no settings store of the plug-in holds (a read by number passes the
// plug-in's model by): read by number as by name, each answers its locked
// option, not the one the core keeps; and the handler's tables answer as the
// names. With the settings at their defaults; after changes (a locked
// feature refuses another option); after the core was set to other options
// behind the manager's back; and after the manager numbered its features
// again.
TEST_F(SampleConstraints, LockedFeaturesReadByNumberAsByName) {
    const std::map<std::string, std::string> locks{{"OptionalTray", "True"}, {"PageRegion", "A3"}};
    LockingCore locking(locks);
    IPrintCoreHelperPS* core = nullptr;
    qztest::SettingsSession session;
    session.HandPostScriptCoreThrough([&](IPrintCoreHelperPS* helper) {
        core = helper;
        return locking.Over(helper);
    });
    std::string error;
    ASSERT_TRUE(session.Open(printer_, description_, qztest::SessionCore::PostScript, &error))
        << error;
    CDeviceModelMgr& manager = session.Manager();
    ASSERT_TRUE(manager.IsCustomizedDriver());
    CCstHandler* handler = session.Constraints();
    ASSERT_NE(handler, nullptr);
    std::vector<std::string> names;
    ASSERT_EQ(manager.GetFeatureNames(names), S_OK);
    int overTables = 0;
    const auto round = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (const auto& [feature, option] : locks) {
            SCOPED_TRACE(feature);
            const CFeature* object = manager.FindFeature(feature.c_str());
            EXPECT_TRUE(object != nullptr && object->GetCustomizeInfo().state.IsLocked());
            std::string byName;
            EXPECT_EQ(manager.GetOption(feature, byName), S_OK);
            EXPECT_EQ(byName, option);
            const DWORD number = manager.FeatureNumber(feature);
            EXPECT_NE(number, IDeviceModelMgr::kNoFeatureNumber);
            PCSTR byNumber = nullptr;
            EXPECT_EQ(manager.GetOptionByNumber(number, &byNumber), S_OK);
            EXPECT_EQ(byNumber != nullptr ? std::string(byNumber) : "none", option);
        }
        return CompareRound(manager, *handler, names, overTables);
    };
    // The core keeps other options: only the lock answers the locked ones.
    const auto coreKeeps = [&](const std::string& feature) {
        PCSTR kept = nullptr;
        return core->GetOption(nullptr, 0, feature.c_str(), &kept) == S_OK ? std::string(kept)
                                                                           : "none";
    };
    EXPECT_EQ(coreKeeps("OptionalTray"), "False");
    EXPECT_EQ(coreKeeps("PageRegion"), "A4");
    for (const auto& [feature, option] : round("defaults")) manager.SetOption(feature, option);
    // Another option of a locked feature is refused.
    for (const auto& [feature, option] : locks) {
        std::vector<std::string> options;
        ASSERT_EQ(manager.GetOptionNames(feature, options, 0), S_OK);
        for (const std::string& other : options)
            if (other != option) manager.SetOption(feature, other);
    }
    for (const auto& [feature, option] : round("changed")) manager.SetOption(feature, option);
    // The core set to each option of the locked features but the locked one.
    for (const auto& [feature, option] : locks) {
        const PCSTR* options = nullptr;
        DWORD count = 0;
        ASSERT_EQ(core->EnumOptions(feature.c_str(), &options, &count), S_OK);
        for (DWORD i = 0; i < count; ++i) {
            if (option == options[i]) continue;
            const PRINT_FEATURE_OPTION pair{feature.c_str(), options[i]};
            DWORD written = 0, result = 0;
            ASSERT_EQ(core->SetOptions(nullptr, 0, FALSE, &pair, 1, &written, &result), S_OK);
            ASSERT_EQ(coreKeeps(feature), options[i]);
            round(std::string("the core's ") + feature + " set to " + options[i]);
        }
    }
    const uint64_t set = manager.FeatureSetNumber();
    manager.CreatePublicFeatures();
    EXPECT_NE(manager.FeatureSetNumber(), set);
    round("numbered again");
    EXPECT_GT(overTables, 0);
}

}  // namespace
}  // namespace Qzpf
