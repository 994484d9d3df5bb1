// Test support for the controls: a data manager whose layout (control and
// title IDs, bound features, element types, help topics), display names and
// default strings come from maps, with a constraint handler over the same
// feature and option states; a sheet context whose help file is given.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/core/prop_sheet.h"
#include "framework/constraints/cst_handler.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/testing/fake_data_mgr.h"

namespace qztest {

// Each lookup below reads one map and reports failure for a missing entry, leaving the output
// argument untouched, so a test fills in just the entries its control needs. Feature and option
// values themselves stay in FakeDataMgr.
class ControlData : public FakeDataMgr {
  public:
    // {element, "Resource" or "Title"} -> control ID.
    std::map<std::pair<std::string, std::string>, UINT> layoutIds;
    // Element -> the feature it binds.
    std::map<std::string, std::string> layoutFeature;
    // Element -> type ID; an element without an entry has type 0.
    std::map<std::string, int> layoutTypes;
    // Element -> help topic, given out under the "*HelpTopic:" keyword.
    std::map<std::string, std::string> helpTopics;
    // Feature -> the name shown for it.
    std::map<std::string, std::u16string> displayNames;
    // {feature, option} -> the name shown for the option, so two features can share an option name
    // and show it differently.
    std::map<std::pair<std::string, std::string>, std::u16string> optionDisplayNames;
    // String ID -> text for LoadDefaultString.
    std::map<UINT, std::u16string> strings;
    // "NeedOptionUpdate" attribute bytes by feature.
    std::map<std::string, std::vector<BYTE>> needOptionUpdate;
    // Every ChangeOption / ChangeOptionInt, in order.
    std::vector<std::pair<std::string, std::string>> changes;

    // The key is the pair of name and kind, so an element can have a control ID and no title. The
    // text argument is not written: an entry gives an ID only.
    bool GetLayoutResource(const char* name, const char* kind, std::u16string&, UINT& id) override {
        auto it = layoutIds.find({name, kind});
        if (it == layoutIds.end()) return false;
        id = it->second;
        return true;
    }
    bool GetLayoutFeature(const char* name, std::string& feature) override {
        auto it = layoutFeature.find(name);
        if (it == layoutFeature.end()) return false;
        feature = it->second;
        return true;
    }
    int GetLayoutTypeID(const char* name) override {
        auto it = layoutTypes.find(name);
        return it == layoutTypes.end() ? 0 : it->second;
    }
    // The keyword must match in full, with star and colon. An element with a topic still fails for
    // another keyword.
    bool GetLayoutAttrID(std::string& text, const char* keyword, const char* name) override {
        auto it = helpTopics.find(name);
        if (std::string(keyword) != "*HelpTopic:" || it == helpTopics.end()) return false;
        text = it->second;
        return true;
    }
    bool GetFeatureDisplayName(const std::string& feature, std::u16string& name) override {
        auto it = displayNames.find(feature);
        if (it == displayNames.end()) return false;
        name = it->second;
        return true;
    }
    bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                              std::u16string& name) override {
        auto it = optionDisplayNames.find({feature, option});
        if (it == optionDisplayNames.end()) return false;
        name = it->second;
        return true;
    }
    bool LoadDefaultString(UINT id, std::u16string& text) override {
        auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }
    // Answers for "NeedOptionUpdate" only. The data pointer leads into the map's own vector
    // without a copy, so it holds only until that entry is changed or removed.
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR keyword, DWORD* type, const BYTE** data,
                                DWORD* size) override {
        auto it = needOptionUpdate.find(feature);
        if (std::string(keyword) != "NeedOptionUpdate" || it == needOptionUpdate.end())
            return E_FAIL;
        *type = 0;
        *data = it->second.data();
        *size = static_cast<DWORD>(it->second.size());
        return S_OK;
    }
    // The call is noted before the base class handles it, so a change that is refused appears in
    // the list as well. The number is stored as text: 5 becomes "5".
    bool ChangeOptionInt(const std::string& feature, LONG value, Qzpf::ICstHandler* handler,
                         Qzpf::CCstMessageCreator* creator) override {
        changes.emplace_back(feature, std::to_string(value));
        return FakeDataMgr::ChangeOptionInt(feature, value, handler, creator);
    }
    // Noted first as above, in the same list, so the order between number and name changes is
    // kept.
    bool ChangeOption(const std::string& feature, const std::string& option,
                      Qzpf::ICstHandler* handler, Qzpf::CCstMessageCreator* creator) override {
        changes.emplace_back(feature, option);
        return FakeDataMgr::ChangeOption(feature, option, handler, creator);
    }
};

// The constraint handler of a ControlData: its feature and option states.
class ControlCstHandler : public Qzpf::ICstHandler {
  public:
    // Holds a reference, so the data object must outlive the handler.
    explicit ControlCstHandler(FakeDataMgr& data) : data_(data) {}
    // Succeeds without touching the result, so the caller sees no feature added.
    HRESULT GetConstrainedFeatures(DWORD, DWORD, Qzpf::CCstFeaturesInfo&) override { return S_OK; }
    // Option states come from the data object at the time of the call; a state changed by the test
    // shows at the next query without a refresh.
    HRESULT GetConstrainedOptions(DWORD a, DWORD b, const char* feature,
                                  Qzpf::CCstOptionsInfo& options) override {
        return data_.GetConstrainedOptions(a, b, feature, options);
    }
    // Reports 0 for whatever is asked and leaves the reason object alone. States set in the data
    // object affect the two state queries, not these checks.
    LONG CheckConstraint(DWORD, DWORD, const char*, const char*, Qzpf::CWhyCstInfo&,
                         bool) override {
        return 0;
    }
    LONG CheckAllConstraints(DWORD, DWORD, const char*, const char*, Qzpf::CWhyCstInfo&) override {
        return 0;
    }
    // No solution is offered: the result stays as passed in.
    bool ResolveConstraints(DWORD, DWORD, const char*, const char*,
                            Qzpf::CFinalSolutionsInfo&) override {
        return false;
    }
    // Nothing to refresh, because no state is cached here.
    void RefreshConstraintState() override {}
    // Read from the same object as the option states, so a control and this handler agree on the
    // state of a feature.
    LONG GetFeatureConstraintState(const char* feature) override {
        return data_.GetFeatureConstraintState(feature);
    }
    bool EvaluateMacro(const char*, const char*, Qzpf::CstOptionSet&) override { return false; }
    // Callers get null and must cope without an action.
    Qzpf::CConstraintAction* CreateConstraintActionFor(const char*, const char*,
                                                       Qzpf::CWhyCstInfo&) override {
        return nullptr;
    }
    Qzpf::CCstDMM* GetCstDMM() override { return nullptr; }
    bool CanResolveAutomatically(LONG) override { return false; }

  private:
    FakeDataMgr& data_;
};

// A sheet context without a core sheet, with the permission and help file given.
class ControlOwner : public Qzpf::CSystemUIInfo {
  public:
    // The three null arguments leave the context without the objects a real sheet passes in; the
    // permission is set afterwards through the setter.
    ControlOwner(int uiKind, bool permission, std::u16string helpFile = u"")
        : CSystemUIInfo(uiKind, nullptr, nullptr, nullptr), helpFile_(std::move(helpFile)) {
        SetPermission(permission ? 1 : 0);
    }
    // An empty name counts as no help file: the result is false, though the argument has been
    // overwritten with the empty text.
    bool GetHelpFile(std::u16string& name) override {
        name = helpFile_;
        return !name.empty();
    }

  private:
    std::u16string helpFile_;
};

}  // namespace qztest
