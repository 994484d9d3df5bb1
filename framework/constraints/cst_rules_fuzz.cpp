// Fuzz target: every line of the input is parsed as a rule text straight from
// the fuzzer's buffer (so a read past its end is caught); then the input is
// read as a description whose constraint arrays the engine loads over a small
// set of settings, and the changes its rules name are checked, resolved and
// made; the handler's ResolveConstraints (over its compiled tables where it
// can) must answer each change as solving by names alone does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/constraints/cst_actions.h"
#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_engine.h"
#include "framework/constraints/cst_rules.h"
#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_access.h"
#include "framework/description/dqd_tree.h"
#include "framework/model/testing/fake_device_model_mgr.h"

using namespace Qzpf;

namespace {

void Settings(qztest::FakeDeviceModelMgr& manager) {
    manager.options = {{"PaperSize", "A4"},
                       {"OutputPaperSize", "SameAsPaperSize"},
                       {"Duplex", "On"},
                       {"Staple", "Off"},
                       {"Copies", "2"},
                       {"UserName", "Bob"},
                       {"WarningDisplaying", "Show"}};
    manager.optionLists["PaperSize"] = {"A4", "A3", "A5", "Letter"};
    manager.optionLists["Duplex"] = {"On", "Off"};
    manager.optionAttributes[{"PaperSize", "A4", "PaperDimension"}] = {"2100", "2970"};
    manager.optionAttributes[{"PaperSize", "A3", "PaperDimension"}] = {"2970", "4200"};
    manager.featureAttributes[{"PaperSize", "*FactoryDefault:"}] = {"A4"};
    manager.featureAttributes[{"Staple", "*CustomizeFlag:"}] = {"NotChange"};
    manager.globals["*DimoutNotAllowPolicy:"] = "NOTALLOW";
}

void ParseLines(std::string_view input, CCstDMM& view, CDQDAccess& access) {
    size_t lines = 0;
    while (!input.empty() && lines++ < 256) {
        const size_t end = input.find('\n');
        CConstraint rule(&view, &access);
        if (rule.ParseLine(input.substr(0, end))) {
            CWhyCstInfo why;
            rule.SubjectMatches(rule.GetSubjectFeature(), "A4");
            rule.StringSubjectHolds(rule.GetSubjectFeature(), u"Alice");
            CCstOptionsInfo options;
            rule.CollectConstrainedOptions(options);
            rule.AddConflictTo(why);
            rule.AddSolutionsTo(why);
        }
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
}

void Exercise(CCstHandler& handler, qztest::FakeDeviceModelMgr& manager) {
    // The changes the rules name: each subject with each target's option.
    std::vector<std::pair<std::string, std::string>> changes;
    for (bool forced : {false, true}) {
        for (const auto& array : handler.GetArrays(forced)) {
            for (const auto& rule : array->GetRules()) {
                for (const CstRuleTarget& target : rule->GetTargets()) {
                    changes.emplace_back(rule->GetSubjectFeature(), target.option);
                    changes.emplace_back(target.feature, target.option);
                }
                changes.emplace_back(rule->GetSubjectFeature(), "A4");
            }
        }
    }
    if (changes.size() > 48) changes.resize(48);
    CCstFeaturesInfo features;
    handler.GetConstrainedFeatures(0, 0, features);
    handler.RefreshConstraintState();
    for (const auto& [feature, option] : changes) {
        // Both ways over the same settings (the last change's action may
        // have changed them in the manager).
        CFinalSolutionsInfo byNames, named;
        const bool resolved =
            handler.ResolveByNames(0, 0, feature.c_str(), option.c_str(), byNames);
        if (handler.ResolveConstraints(0, 0, feature.c_str(), option.c_str(), named) != resolved ||
            named.GetSolutionList().size() != byNames.GetSolutionList().size())
            __builtin_trap();
        for (size_t i = 0; i < named.GetSolutionList().size(); ++i)
            if (named.GetSolutionList()[i].feature != byNames.GetSolutionList()[i].feature ||
                named.GetSolutionList()[i].option != byNames.GetSolutionList()[i].option)
                __builtin_trap();
        CWhyCstInfo why;
        handler.CheckAllConstraints(0, 0, feature.c_str(), option.c_str(), why);
        CCstOptionsInfo options;
        handler.GetConstrainedOptions(0, 0, feature.c_str(), options);
        handler.GetFeatureConstraintState(feature.c_str());
        CFinalSolutionsInfo final;
        handler.SolveConstraintFor(0, 0, feature.c_str(), option.c_str(), final);
        CWhyCstInfo verdict;
        std::unique_ptr<CConstraintAction> action(
            handler.CreateConstraintActionFor(feature.c_str(), option.c_str(), verdict));
        action->TrySolve(feature.c_str(), option.c_str(), &manager, &handler);
        if (!handler.GetCstDMM()->GetOverlay().empty()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    qztest::FakeDeviceModelMgr manager;
    Settings(manager);
    CCstDMM view(&manager);
    CDQDAccess noDescription(nullptr);
    ParseLines(input, view, noDescription);

    CDqdTree tree;
    try {
        tree.LoadText(std::span<const uint8_t>(data, size), u"C:\\fuzz\\rules.dqd");
    } catch (const std::invalid_argument&) {
        // The part read so far is used.
    }
    auto image = std::make_unique<BinaryDescription>();
    if (!image->BuildFromTree(tree)) return 0;
    CDeviceDescription_PlugIn_bin description(std::move(image));
    manager.customized = size % 2 == 1;
    std::unique_ptr<CCstHandler> handler = CreateCstHandler(&description, &manager);
    if (handler) Exercise(*handler, manager);
    return 0;
}
