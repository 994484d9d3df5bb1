/*
 * Caches what a control shows for one feature and moves it to and from the data manager. The
 * factory picks a kind from the feature's options and attributes; the caller then binds it, takes
 * the constraint states and reads the value, in that order, because states and the current index
 * are matched against the options that binding loads. Edits leave by two routes: the write path
 * stores the cache directly if it differs from the feature, while the change path hands the user's
 * choice to the data manager along with the constraint handler. The base class gives neutral
 * answers for whatever a kind does not hold.
 */
#include "config/ui/controls/dsp_info.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "framework/constraints/cst_handler.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/util/customize_info.h"

namespace Qzpf {
namespace {

// Constraint actions.
constexpr LONG kActNormal = 0, kActSilentChange = 1, kActChange = 2, kActSelectionChange = 3,
               kActSelection = 4, kActMarked = 5, kActNotAllow = 6, kActShow = 7, kActChecked = 8,
               kActDimOut = 9, kActHide = 10;

// Asks the customization data whether the feature is fixed to this option. The source is a named
// local because the temporary built on it takes its address and needs it until the call returns.
bool IsLockedTo(IDataMgr* data, const std::string& feature, const std::string& option) {
    DataMgrCustomizeSource source(data);
    return CCustomizeInfo(&source, nullptr).IsLockedTo(feature.c_str(), option.c_str());
}

// An unreadable setting, or any value but "Show", counts as warnings off.
bool WarningDisplayOn(IDataMgr* data) {
    std::string value;
    return SUCCEEDED(data->GetOption("WarningDisplaying", value)) && value == "Show";
}

// A description's integer text: optional blanks and sign, then digits;
// anything after them is ignored, nothing readable gives 0, and values
// beyond the int range stop at its ends.
int ParseInt(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long is wider than int, strtol can return values that int cannot hold, so the clamp
    // comes before the cast: "99999999999" gives INT_MAX, not a wrapped number.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The first value of a feature attribute; false when it cannot be read or has none.
bool FirstValue(IDataMgr* data, const std::string& feature, const char* keyword,
                std::string& value) {
    std::vector<std::string> values;
    // `value` is written only on success, so callers may look at it only after true. An attribute
    // that exists with an empty list counts as absent.
    if (FAILED(data->GetFeatureAttributeValues(feature, keyword, values)) || values.empty())
        return false;
    value = values.front();
    return true;
}

bool HasValue(IDataMgr* data, const std::string& feature, const char* keyword) {
    std::string value;
    return FirstValue(data, feature, keyword, value);
}

// The text limits of the Text and SelectText kinds.
void ReadLengths(IDataMgr* data, const std::string& feature, int& maxLength, int& minLength) {
    // Both limits go back to 0 first, so a feature without these attributes does not inherit the
    // limits of the one bound before.
    maxLength = 0;
    minLength = 0;
    std::string value;
    if (FirstValue(data, feature, "*MaxLength:", value)) maxLength = ParseInt(value);
    if (FirstValue(data, feature, "*MinLength:", value)) minLength = ParseInt(value);
}

std::u16string ReadText(IDataMgr* data, const std::string& feature) {
    std::u16string text;
    // A failed read counts as an empty text, whatever the call may have left in the string.
    if (FAILED(data->GetOptionW(feature, text))) text.clear();
    return text;
}

// A cleared text is written as the empty option: the wide form refuses a
// text that converts to no bytes.
HRESULT WriteText(IDataMgr* data, const std::string& feature, const std::u16string& text) {
    return text.empty() ? data->SetOption(feature, std::string()) : data->SetOptionW(feature, text);
}

}  // namespace

// ---- CDspInfo --------------------------------------------------------------------------------

bool CDspInfo::BindFeature(const std::string& feature) {
    // The same name again ends here, so the display name is not fetched a second time and the
    // state is kept. Derived kinds use this result to decide whether their own data must be loaded
    // again.
    if (feature == feature_) return false;
    feature_ = feature;
    displayName_.clear();
    if (!data_->GetFeatureDisplayName(feature, displayName_)) displayName_.clear();
    // The state belonged to the previous feature; UpdateFeatureState then compares against normal.
    state_ = kStateNormal;
    return true;
}

bool CDspInfo::UpdateFeatureState() {
    ICstHandler* handler = GetCstHandler();
    if (!handler) return false;
    // Starts from the held state, so an action without a case below leaves it alone: dim-out gives
    // 8, and a following silent change still leaves 8.
    int state = state_;
    switch (handler->GetFeatureConstraintState(feature_.c_str())) {
        case kActNormal:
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

bool CDspInfo::UpdateOptionStates() {
    return false;
}

// Each result goes into its own variable because a chain of || would stop at the first true and
// skip the later updates. Binding comes first: both state updates ask about the bound feature, and
// the second walks the options that binding loaded.
bool CDspInfo::Refresh(const std::string& feature) {
    const bool bound = BindFeature(feature);
    const bool state = UpdateFeatureState();
    const bool options = UpdateOptionStates();
    return bound || state || options;
}

bool CDspInfo::ReadValue() {
    return false;
}

bool CDspInfo::WriteValue() {
    return false;
}

bool CDspInfo::ChangeValue(CCstMessageCreator*, int) {
    return false;
}

bool CDspInfo::ChangeSelection(CCstMessageCreator*, int) {
    return false;
}

const std::string& CDspInfo::GetFeatureName() const {
    return feature_;
}

const std::u16string& CDspInfo::GetDisplayName() const {
    return displayName_;
}

int CDspInfo::GetState() const {
    return state_;
}

int CDspInfo::GetOptionCount() const {
    return 0;
}

// The empty member, not a temporary, backs the returned reference, so it stays valid as long as
// this object.
const std::string& CDspInfo::GetOptionName(int) const {
    return emptyName_;
}

const std::u16string& CDspInfo::GetOptionText(int) const {
    return emptyText_;
}

int CDspInfo::GetOptionState(int) const {
    return 0;
}

int CDspInfo::GetCurrentIndex() const {
    return 0;
}

void CDspInfo::SetCurrentIndex(int) {}

int CDspInfo::IndexToShown(int) const {
    return 0;
}

int CDspInfo::ShownToIndex(int) const {
    return 0;
}

int CDspInfo::FindOption(const std::string&) const {
    return 0;
}

int CDspInfo::NextSelectableIndex() const {
    return 0;
}

int CDspInfo::GetMaxLength() const {
    return 0;
}

int CDspInfo::GetMinLength() const {
    return 0;
}

const std::u16string& CDspInfo::GetText() const {
    return emptyText_;
}

void CDspInfo::SetText(const std::u16string&) {}

int CDspInfo::GetMaxValue() const {
    return 0;
}

int CDspInfo::GetMinValue() const {
    return 0;
}

int CDspInfo::GetValue() const {
    return 0;
}

void CDspInfo::SetValue(int) {}

IDataMgr* CDspInfo::GetDataMgr() const {
    return data_;
}

ICstHandler* CDspInfo::GetCstHandler() const {
    // Looked up at each call instead of being stored, so the updates follow the data manager if
    // its handler changes.
    return handler_ ? handler_ : data_->GetCstHandler();
}

// The cast also succeeds for classes derived from Select, which is how SelectText counts as an
// option kind.
bool CDspInfo::IsOptionKind() const {
    return dynamic_cast<const CDspInfo_Select*>(this) != nullptr;
}

// ---- CDspInfo_Value --------------------------------------------------------------------------

bool CDspInfo_Value::BindFeature(const std::string& feature) {
    // Limits are loaded only for a new feature. The cached value is not touched here, so ReadValue
    // has to follow before GetValue speaks for the new feature.
    if (!CDspInfo::BindFeature(feature)) return false;
    maxValue_ = 0;
    minValue_ = 0;
    minLength_ = 1;
    maxLength_ = 1;
    std::string text;
    if (FirstValue(data_, feature_, "*MaxValue:", text)) {
        maxValue_ = ParseInt(text);
        // The length counts characters of the attribute's text, sign included, not digits of the
        // parsed number.
        maxLength_ = static_cast<int>(text.size());
    }
    if (FirstValue(data_, feature_, "*MinValue:", text)) {
        minValue_ = ParseInt(text);
        // The longer of the two texts wins: "9999" with "-1000" gives 5, so that the lowest value
        // can be typed too.
        if (static_cast<int>(text.size()) > maxLength_) maxLength_ = static_cast<int>(text.size());
    }
    return true;
}

bool CDspInfo_Value::ReadValue() {
    LONG value = 0;
    // A failed read keeps the cached number, unlike the text kinds, where it reads as empty.
    if (FAILED(data_->GetOptionInt(feature_, &value)) || value == value_) return false;
    value_ = value;
    return true;
}

bool CDspInfo_Value::WriteValue() {
    LONG current = 0;
    // An equal value is not written again. If the current value cannot be read, there is nothing
    // to compare with and the write is tried.
    if (SUCCEEDED(data_->GetOptionInt(feature_, &current)) && current == value_) return false;
    return SUCCEEDED(data_->SetOptionInt(feature_, value_));
}

bool CDspInfo_Value::ChangeValue(CCstMessageCreator* creator, int value) {
    if (value == value_) return false;
    // The cache takes the value before the data manager answers. If the feature ends up with
    // another value, the next ReadValue finds the difference and reports it.
    value_ = value;
    return data_->ChangeOptionInt(feature_, value, GetCstHandler(), creator);
}

int CDspInfo_Value::GetMaxLength() const {
    return maxLength_;
}

int CDspInfo_Value::GetMinLength() const {
    return minLength_;
}

int CDspInfo_Value::GetMaxValue() const {
    return maxValue_;
}

int CDspInfo_Value::GetMinValue() const {
    return minValue_;
}

int CDspInfo_Value::GetValue() const {
    return value_;
}

void CDspInfo_Value::SetValue(int value) {
    value_ = value;
}

// ---- CDspInfo_Text ---------------------------------------------------------------------------

bool CDspInfo_Text::BindFeature(const std::string& feature) {
    if (!CDspInfo::BindFeature(feature)) return false;
    // With the old text gone, the next ReadValue reports a change only when the new feature has a
    // non-empty text.
    text_.clear();
    ReadLengths(data_, feature_, maxLength_, minLength_);
    return true;
}

bool CDspInfo_Text::ReadValue() {
    std::u16string text = ReadText(data_, feature_);
    if (text == text_) return false;
    text_ = std::move(text);
    return true;
}

bool CDspInfo_Text::WriteValue() {
    // An unreadable text compares as empty, so an empty cache writes nothing over it.
    if (ReadText(data_, feature_) == text_) return false;
    return SUCCEEDED(WriteText(data_, feature_, text_));
}

int CDspInfo_Text::GetMaxLength() const {
    return maxLength_;
}

int CDspInfo_Text::GetMinLength() const {
    return minLength_;
}

const std::u16string& CDspInfo_Text::GetText() const {
    return text_;
}

void CDspInfo_Text::SetText(const std::u16string& text) {
    text_ = text;
}

// ---- CDspInfo_Select -------------------------------------------------------------------------

bool CDspInfo_Select::BindFeature(const std::string& feature) {
    const bool changed = CDspInfo::BindFeature(feature);
    if (!changed) {
        DWORD type = 0, size = 0;
        const BYTE* value = nullptr;
        // Only a readable attribute with at least one byte, the first being 0, skips the rebuild.
        // The pointer and size are tested before the byte is read; a missing or empty attribute
        // means rebuild.
        if (SUCCEEDED(data_->GetFeatureAttribute(feature_.c_str(), "NeedOptionUpdate", &type,
                                                 &value, &size)) &&
            value && size > 0 && value[0] == 0)
            return false;
    }
    const bool reloaded = ReloadOptions();
    return changed || reloaded;
}

// Appends to `list`, so the caller passes an empty one. An option without a display name stays in
// the list with an empty text; only unreadable names fail the whole build.
bool CDspInfo_Select::BuildOptionList(std::vector<Option>& list) {
    std::vector<std::string> names;
    if (FAILED(data_->GetOptionNames(feature_, names, 0))) return false;
    for (const std::string& name : names) {
        Option option{name, {}, 0};
        if (!data_->GetOptionDisplayName(feature_, name, option.text)) option.text.clear();
        list.push_back(std::move(option));
    }
    return true;
}

// Builds into a separate list, so a failed build leaves the held options as they were.
bool CDspInfo_Select::ReloadOptions() {
    std::vector<Option> fresh;
    if (!BuildOptionList(fresh)) return false;
    // States are left out of the comparison, which Option's own == would include: fresh options
    // all have state 0, so any constrained option would look like a change and lose its state.
    // Unequal sizes also keep the loop from running past the shorter list.
    bool same = fresh.size() == options_.size();
    for (size_t i = 0; same && i < fresh.size(); ++i)
        same = fresh[i].name == options_[i].name && fresh[i].text == options_[i].text;
    if (same) return false;
    // The new options start in state 0 until the next UpdateOptionStates, and current_ keeps its
    // number, so ReadValue is needed to match it to the new list.
    options_ = std::move(fresh);
    return true;
}

// The other options move up by one while current_ keeps its number, so it then points at the
// option before the former current one.
void CDspInfo_Select::InsertOption(const std::string& name, const std::u16string& text, int state) {
    options_.insert(options_.begin(), Option{name, text, state});
}

void CDspInfo_Select::ClearOptions() {
    if (options_.empty()) return;
    options_.clear();
    current_ = 0;
}

// Fetches the feature's constrained options once and matches them to the held options by name.
// Without a handler the held states stay.
bool CDspInfo_Select::UpdateOptionStates() {
    ICstHandler* handler = GetCstHandler();
    if (!handler) return false;
    CCstOptionsInfo constrained;
    handler->GetConstrainedOptions(0, 0, feature_.c_str(), constrained);
    // Read once before the loop, so that one pass treats all options alike.
    const bool warnings = WarningDisplayOn(data_);
    bool changed = false;
    for (Option& option : options_) {
        int state = option.state;
        const auto& entries = constrained.GetList();
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& e) { return e.option == option.name; });
        if (entry == entries.end()) {
            // No entry means no constraint, which also clears a state left by an earlier pass.
            state = kStateNormal;
        } else {
            switch (entry->state) {
                case kActSilentChange:
                    state = kOptionSilent;
                    break;
                case kActChange:
                    // With warnings off, an option that would change others counts as silent (1
                    // instead of 2), which also makes it eligible in NextSelectableIndex.
                    state = warnings ? kOptionChange : kOptionSilent;
                    break;
                case kActSelectionChange:
                    state = warnings ? kOptionSelection : kOptionSilent;
                    break;
                case kActSelection:
                    state = kOptionSelection;
                    break;
                case kActMarked:
                    state = warnings ? kOptionMarkedWarning : kOptionMarked;
                    break;
                case kActNotAllow:
                    state = kOptionNotAllowed;
                    break;
                case kActShow:
                    state = kStateNormal;
                    break;
                case kActDimOut:
                    state = kStateGreyed;
                    break;
                case kActHide:
                    // An option the feature is locked to keeps its previous state instead of
                    // vanishing, so the fixed choice can still be shown.
                    if (!IsLockedTo(data_, feature_, option.name)) state = kStateHidden;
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
    if (FAILED(data_->GetOption(feature_, current))) current.clear();
    // An unreadable option, or one not in the list, ends up at index 0, as FindOption answers 0
    // for no match.
    const int index = FindOption(current);
    if (index == current_) return false;
    current_ = index;
    return true;
}

bool CDspInfo_Select::WriteValue() {
    // SetCurrentIndex stores any number, so the range is tested before the list is indexed.
    if (current_ < 0 || current_ >= GetOptionCount()) return false;
    std::string current;
    if (FAILED(data_->GetOption(feature_, current))) current.clear();
    if (current == options_[current_].name) return false;
    return SUCCEEDED(data_->SetOption(feature_, options_[current_].name));
}

bool CDspInfo_Select::ChangeSelection(CCstMessageCreator* creator, int shown) {
    // `shown` counts only visible options: with A hidden in A, B, C, a pick of 0 is B at index 1.
    const int index = ShownOption(shown);
    if (index < 0 || index == current_) return false;
    current_ = index;
    return data_->ChangeOption(feature_, options_[index].name, GetCstHandler(), creator);
}

// Makes three steps out of two options: Collate off, on, and on with RotateSort on. Each call
// makes one step.
bool CDspInfo_Select::ChangeSelectionCollate(CCstMessageCreator* creator, int shown) {
    const int index = ShownOption(shown);
    if (index < 0 || index == current_) return false;
    ICstHandler* handler = GetCstHandler();
    if (feature_ == "Collate" && GetOptionName(current_) == "On") {
        std::string rotate;
        // Collate stays on in this step and current_ is not moved, so the next pick of the other
        // option passes the check above and comes back here with RotateSort on.
        if (SUCCEEDED(data_->GetOption("RotateSort", rotate)) && rotate == "Off")
            return data_->ChangeOption("RotateSort", "On", handler, creator);
        // RotateSort is turned off before Collate leaves "On"; this also runs when its value could
        // not be read.
        data_->ChangeOption("RotateSort", "Off", handler, creator);
    }
    current_ = index;
    return data_->ChangeOption(feature_, options_[index].name, handler, creator);
}

int CDspInfo_Select::GetOptionCount() const {
    return static_cast<int>(options_.size());
}

const std::string& CDspInfo_Select::GetOptionName(int index) const {
    return index >= 0 && index < GetOptionCount() ? options_[index].name : emptyName_;
}

const std::u16string& CDspInfo_Select::GetOptionText(int index) const {
    return index >= 0 && index < GetOptionCount() ? options_[index].text : emptyText_;
}

int CDspInfo_Select::GetOptionState(int index) const {
    return index >= 0 && index < GetOptionCount() ? options_[index].state : 0;
}

int CDspInfo_Select::GetCurrentIndex() const {
    return current_;
}

void CDspInfo_Select::SetCurrentIndex(int index) {
    current_ = index;
}

// Counts the visible options before `index`. With the first of three hidden, index 2 gives 1; an
// index past the end gives the number of visible options, and a negative one gives 0.
int CDspInfo_Select::IndexToShown(int index) const {
    int shown = 0;
    for (int i = 0; i < index && i < GetOptionCount(); ++i)
        if (options_[i].state != kStateHidden) ++shown;
    return shown;
}

int CDspInfo_Select::ShownToIndex(int shown) const {
    const int index = ShownOption(shown);
    return index < 0 ? 0 : index;
}

int CDspInfo_Select::ShownOption(int shown) const {
    int seen = 0;
    for (int i = 0; i < GetOptionCount(); ++i) {
        if (options_[i].state == kStateHidden) continue;
        // The counter goes up only for visible options and starts at 0, so a negative position
        // never matches and the result is -1.
        if (seen++ == shown) return i;
    }
    return -1;
}

int CDspInfo_Select::FindOption(const std::string& name) const {
    for (int i = 0; i < GetOptionCount(); ++i)
        if (options_[i].name == name) return i;
    // 0 is also the first option's index; a caller that must tell the two apart has to compare the
    // name.
    return 0;
}

int CDspInfo_Select::NextSelectableIndex() const {
    const int count = GetOptionCount();
    // Leaves before the remainder below, which would divide by zero.
    if (count == 0) return current_;
    for (int step = 1; step < count; ++step) {
        // current_ may be outside the list, so it is first brought into 0 to count - 1: for -1 and
        // three options, -1 % 3 is -1, plus 3 gives 2, and step 1 tries index 0.
        const int i = ((current_ % count + count) % count + step) % count;
        if (options_[i].state == kStateNormal || options_[i].state == kOptionSilent) return i;
    }
    return current_;
}

// ---- CDspInfo_SelectText ---------------------------------------------------------------------

bool CDspInfo_SelectText::BindFeature(const std::string& feature) {
    // Taken before the base call, which overwrites feature_. The base result cannot replace it,
    // since that is also true when only the list changed, and the text should survive that.
    const bool bound = feature != feature_;
    const bool changed = CDspInfo_Select::BindFeature(feature);
    if (bound) {
        text_.clear();
        ReadLengths(data_, feature_, maxLength_, minLength_);
    }
    return changed;
}

bool CDspInfo_SelectText::ReadValue() {
    std::u16string text = ReadText(data_, feature_);
    // One past the last index stands for no current option. It is set before the comparison, so an
    // unchanged text returns false with no option current.
    current_ = GetOptionCount();
    if (text == text_) return false;
    text_ = std::move(text);
    for (int i = 0; i < GetOptionCount(); ++i)
        if (options_[i].text == text_) {
            current_ = i;
            break;
        }
    return true;
}

bool CDspInfo_SelectText::WriteValue() {
    // Only the text is compared and written; current_ plays no part in this kind's write.
    if (ReadText(data_, feature_) == text_) return false;
    return SUCCEEDED(WriteText(data_, feature_, text_));
}

int CDspInfo_SelectText::GetMaxLength() const {
    return maxLength_;
}

int CDspInfo_SelectText::GetMinLength() const {
    return minLength_;
}

const std::u16string& CDspInfo_SelectText::GetText() const {
    return text_;
}

void CDspInfo_SelectText::SetText(const std::u16string& text) {
    text_ = text;
}

// ---- Factory ---------------------------------------------------------------------------------

std::unique_ptr<CDspInfo> CreateDspInfo(IDataMgr* data, const std::string& feature,
                                        ICstHandler* handler) {
    std::vector<std::string> options;
    // Options decide first. An unreadable or empty option list falls through to the attribute
    // tests.
    if (SUCCEEDED(data->GetOptionNames(feature, options, 0)) && !options.empty()) {
        if (HasValue(data, feature, "*MaxLength:"))
            return std::make_unique<CDspInfo_SelectText>(data, handler);
        return std::make_unique<CDspInfo_Select>(data, handler);
    }
    // Tested before the text length, so a feature with both attributes becomes a Value.
    if (HasValue(data, feature, "*MaxValue:"))
        return std::make_unique<CDspInfo_Value>(data, handler);
    if (HasValue(data, feature, "*MaxLength:"))
        return std::make_unique<CDspInfo_Text>(data, handler);
    return std::make_unique<CDspInfo>(data, handler);
}

}  // namespace Qzpf
