// Test fixture of the constraint engine: rule arrays written as description
// text, read into a real description, and a map-backed device model manager
// holding the settings the rules test and change.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "framework/constraints/cst_engine.h"
#include "framework/constraints/testing/scripted_messages.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/model/testing/small_description.h"

namespace qztest {

// One "*ConstraintsArray:" (or, with `forced`, "*ForcedConstraintsArray:")
// block holding `rules` in order.
inline std::string RuleArray(std::string_view name, std::initializer_list<std::string_view> rules,
                             bool forced = false) {
    std::string text = forced ? "*ForcedConstraintsArray: " : "*ConstraintsArray: ";
    text.append(name).append("\n{\n");
    for (std::string_view rule : rules) text.append("    *Constraint: ").append(rule).append("\n");
    return text.append("}\n");
}

class CstEngineTest : public Qzpf::modeltest::SmallDescriptionTest {
  protected:
    // A new handler over the description `text` and the fake manager.
    Qzpf::CCstHandler& Load(std::string_view text) {
        handler_ = Qzpf::CreateCstHandler(Describe(text), &manager_);
        return *handler_;
    }
    // The verdict of the change (forced rules first).
    LONG Verdict(const char* feature, const char* option) {
        Qzpf::CWhyCstInfo why;
        handler_->CheckConstraint(0, 0, feature, option, why, true);
        return why.GetResult();
    }
    // The settings the resolution of the change consists of, as
    // "Feature=Option" texts in order; empty when it cannot be resolved.
    std::vector<std::string> Resolve(const char* feature, const char* option) {
        Qzpf::CFinalSolutionsInfo final;
        if (!handler_->ResolveConstraints(0, 0, feature, option, final)) return {};
        std::vector<std::string> list;
        for (const auto& s : final.GetSolutionList()) list.push_back(s.feature + "=" + s.option);
        return list;
    }
    // The dialogs' change: the verdict's action run with scripted messages.
    bool Change(const char* feature, const char* option) {
        Qzpf::CWhyCstInfo why;
        std::unique_ptr<Qzpf::CConstraintAction> action(
            handler_->CreateConstraintActionFor(feature, option, why));
        return action->Execute(feature, option, &manager_, why, handler_.get(), &creator_);
    }

    FakeDeviceModelMgr manager_;
    ScriptedCreator creator_;
    std::unique_ptr<Qzpf::CCstHandler> handler_;
};

}  // namespace qztest
