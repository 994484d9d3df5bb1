#include "config/ui/controls/dsp_info.h"

#include "framework/constraints/cst_handler.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// Constraint actions.
constexpr LONG kActSilentChange = 1, kActChange = 2, kActSelectionChange = 3, kActSelection = 4,
               kActMarked = 5, kActNotAllow = 6, kActShow = 7, kActChecked = 8, kActDimOut = 9,
               kActHide = 10;

bool WarningDisplayOn(IDataMgr* data) {
    std::string value;
    return SUCCEEDED(data->GetOption("WarningDisplaying", value)) && value == "Show";
}

}  // namespace

ICstHandler* CDspInfo::GetCstHandler() const {
    return handler_ ? handler_ : data_->GetCstHandler();
}

bool CDspInfo::BindFeature(const std::string& feature) {
    if (feature == feature_) return false;
    feature_ = feature;
    displayName_.clear();
    if (!data_->GetFeatureDisplayName(feature, displayName_)) displayName_.clear();
    state_ = kStateNormal;
    return true;
}

bool CDspInfo::UpdateFeatureState() {
    ICstHandler* handler = GetCstHandler();
    if (!handler || feature_.empty()) return false;
    int state = state_;
    switch (handler->GetFeatureConstraintState(feature_.c_str())) {
        case 0:
        case kActShow:
            state = kStateNormal;
            break;
        case kActChecked:
            state = kStateChecked;
            break;
        case kActDimOut:
            state = kStateGreyed;
            break;
        case kActHide:
            state = kStateHidden;
            break;
        default:
            break;
    }
    if (state == state_) return false;
    state_ = state;
    return true;
}

bool CDspInfo::Refresh(const std::string& feature) {
    const bool bound = BindFeature(feature);
    const bool state = UpdateFeatureState();
    const bool options = UpdateOptionStates();
    return bound || state || options;
}

// ---- Select ----------------------------------------------------------------------------------

bool CDspInfo_Select::BindFeature(const std::string& feature) {
    const bool changed = CDspInfo::BindFeature(feature);
    if (!changed) {
        DWORD type = 0, size = 0;
        const BYTE* value = nullptr;
        if (SUCCEEDED(data_->GetFeatureAttribute(feature.c_str(), "NeedOptionUpdate", &type, &value,
                                                 &size)) &&
            value && size > 0 && value[0] == 0)
            return false;
    }
    const bool reloaded = ReloadOptions();
    return changed || reloaded;
}

bool CDspInfo_Select::BuildOptionList(std::vector<Option>& list) const {
    std::vector<std::string> names;
    if (FAILED(data_->GetOptionNames(feature_, names, 0))) return false;
    for (const std::string& name : names) {
        Option option{name, {}, 0};
        data_->GetOptionDisplayName(feature_, name, option.text);
        list.push_back(std::move(option));
    }
    return true;
}

bool CDspInfo_Select::ReloadOptions() {
    std::vector<Option> fresh;
    if (!BuildOptionList(fresh)) return false;
    bool same = fresh.size() == options_.size();
    for (size_t i = 0; same && i < fresh.size(); ++i)
        same = fresh[i].name == options_[i].name && fresh[i].text == options_[i].text;
    if (same) return false;
    options_ = std::move(fresh);
    return true;
}

bool CDspInfo_Select::UpdateOptionStates() {
    ICstHandler* handler = GetCstHandler();
    if (!handler) return false;
    CCstOptionsInfo constrained;
    handler->GetConstrainedOptions(0, 0, feature_.c_str(), constrained);
    const bool warnings = WarningDisplayOn(data_);
    bool changed = false;
    for (Option& option : options_) {
        int state = option.state;
        const CstOptionState* entry = nullptr;
        for (const CstOptionState& e : constrained.GetList())
            if (e.option == option.name) {
                entry = &e;
                break;
            }
        if (!entry) {
            state = 0;
        } else {
            switch (entry->state) {
                case kActSilentChange:
                    state = 1;
                    break;
                case kActChange:
                    state = warnings ? 2 : 1;
                    break;
                case kActSelectionChange:
                    state = warnings ? 3 : 1;
                    break;
                case kActSelection:
                    state = 3;
                    break;
                case kActMarked:
                    state = warnings ? 4 : 5;
                    break;
                case kActNotAllow:
                    state = 6;
                    break;
                case kActShow:
                    state = 0;
                    break;
                case kActDimOut:
                    state = kStateGreyed;
                    break;
                case kActHide:
                    state = kStateHidden;
                    break;
                default:
                    break;
            }
        }
        if (state != option.state) {
            option.state = state;
            changed = true;
        }
    }
    return changed;
}

bool CDspInfo_Select::ReadValue() {
    std::string current;
    data_->GetOption(feature_, current);
    int index = 0;
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].name == current) {
            index = static_cast<int>(i);
            break;
        }
    if (index == current_) return false;
    current_ = index;
    return true;
}

bool CDspInfo_Select::WriteValue() {
    if (current_ < 0 || current_ >= GetOptionCount()) return false;
    std::string current;
    data_->GetOption(feature_, current);
    if (current == options_[current_].name) return false;
    return SUCCEEDED(data_->SetOption(feature_, options_[current_].name));
}

bool CDspInfo_Select::ChangeSelection(CCstMessageCreator* creator, int shown) {
    const int index = ShownToIndex(shown);
    if (index == current_ || index >= GetOptionCount()) return false;
    current_ = index;
    return data_->ChangeOption(feature_, options_[index].name, GetCstHandler(), creator);
}

std::string CDspInfo_Select::GetOptionName(int index) const {
    return index >= 0 && index < GetOptionCount() ? options_[index].name : std::string();
}

std::u16string CDspInfo_Select::GetOptionText(int index) const {
    return index >= 0 && index < GetOptionCount() ? options_[index].text : std::u16string();
}

int CDspInfo_Select::GetOptionState(int index) const {
    return index >= 0 && index < GetOptionCount() ? options_[index].state : 0;
}

int CDspInfo_Select::IndexToShown(int index) const {
    int shown = 0;
    for (int i = 0; i < index && i < GetOptionCount(); ++i)
        if (options_[i].state != kStateHidden) ++shown;
    return shown;
}

int CDspInfo_Select::ShownToIndex(int shown) const {
    int seen = 0;
    for (int i = 0; i < GetOptionCount(); ++i) {
        if (options_[i].state == kStateHidden) continue;
        if (seen++ == shown) return i;
    }
    return 0;
}

std::unique_ptr<CDspInfo> CreateDspInfo(IDataMgr* data, const std::string& feature,
                                        ICstHandler* handler) {
    std::vector<std::string> options;
    if (!feature.empty() && SUCCEEDED(data->GetOptionNames(feature, options, 0)) &&
        !options.empty())
        return std::make_unique<CDspInfo_Select>(data, handler);
    return std::make_unique<CDspInfo>(data, handler);
}

}  // namespace Qzpf
