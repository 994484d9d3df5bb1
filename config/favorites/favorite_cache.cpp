/*
 * Keeps an in-memory list of favourites over a store, and tries imported favourites against the
 * constraint rules. Most list methods go through EnsureLoaded, so the first question reads names
 * and comments and picks the initial row; the index current_ then decides which entry the
 * "current" methods work on. Values of stored favourites are not held here: StoredNameOfCurrent
 * finds the store key, and the value readers fetch from the store, the current settings, the entry
 * itself or the defaults. CheckImportedFavorite works apart from the list: it sets the entry's
 * values on the live data manager, collects what the rules object to, puts the settings back and
 * only then edits the entry.
 */
#include "config/favorites/favorite_cache.h"

#include <algorithm>
#include <cstdlib>

#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/util/customize_info.h"
#include "framework/util/customize_sources.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
// A null data manager, a failed query and an attribute without values all give the same empty
// string, so callers cannot tell them apart.
std::string FirstFeatureAttribute(IDataMgr* data, const std::string& feature, const char* keyword) {
    std::vector<std::string> values;
    if (!data || FAILED(data->GetFeatureAttributeValues(feature, keyword, values)) ||
        values.empty())
        return {};
    return values.front();
}

namespace {

// The customisation check's view of a data manager.
class CustomizeData final : public ICustomizeDataMgr {
  public:
    explicit CustomizeData(IDataMgr* data) : data_(data), source_(data) {}
    ICustomizeModelMgr* GetCustomizeModelMgr() override { return &source_; }
    HANDLE GetPrinterHandle() override { return data_->GetPrinterHandle(); }
    HRESULT GetOption(const char* feature, std::string& option) override {
        return data_->GetOption(feature, option);
    }
    // Conflicts are appended to the caller's vector, which is not cleared first; the return code
    // is the data manager's own.
    LONG CheckConstraintDefault(const char* feature, const char* option,
                                std::vector<CustomizeFeatureOption>& conflicts) override {
        CWhyCstInfo why;
        const LONG code = data_->CheckConstraintDefault(0, 0, feature, option, why);
        for (const CstRecord& r : why.GetConflictList()) conflicts.push_back({r.feature, r.option});
        return code;
    }
    bool SolveConstraintFor(const char* feature, const char* option,
                            std::vector<CustomizeFeatureOption>& changes) override {
        CFinalSolutionsInfo solutions;
        const bool ok = data_->SolveConstraintFor(0, 0, feature, option, solutions);
        for (const CstSolution& s : solutions.GetSolutionList())
            changes.push_back({s.feature, s.option});
        return ok;
    }

  private:
    IDataMgr* data_;
    DataMgrCustomizeSource source_;
};

}  // namespace

CFavoriteDataCache::CFavoriteDataCache(IDataMgr* data) : data_(data) {}

CFavoriteDataCache::~CFavoriteDataCache() {
    entries_.clear();
    store_.reset();
}

// The store object is created on first need and then kept, so all methods of one cache work
// through the same instance.
CUICmd_Favorite& CFavoriteDataCache::Store() {
    if (!store_) store_ = std::make_unique<CUICmd_Favorite>(data_);
    return *store_;
}

void CFavoriteDataCache::EnsureLoaded() {
    if (loaded_) return;
    // Set before the work starts, so the list is read once, even when the store turns out to hold
    // nothing.
    loaded_ = true;
    Load();
    SelectInitial();
}

// Rereads the list and drops every unsaved edit and imported entry. It leaves current_ alone, and
// because it marks the list as loaded, EnsureLoaded will not run SelectInitial after a direct
// call.
void CFavoriteDataCache::Load() {
    loaded_ = true;
    entries_.clear();
    std::vector<std::u16string> names;
    Store().GetFavoriteNamesInOrder(names);
    for (const std::u16string& name : names) {
        auto entry = std::make_unique<CFavoriteEntry>();
        // Both names start equal. SetCurrentName later changes only name, so storedName remains
        // the key under which the store knows the favourite.
        entry->storedName = entry->name = name;
        if (!Store().ReadFavoriteComment(name, entry->comment)) entry->comment.clear();
        entries_.push_back(std::move(entry));
    }
}

// Both options must be readable and IsFavoriteChanged must be exactly "False"; otherwise row 0 is
// taken. A remembered name that is no longer listed also ends at row 0, through IndexOf.
void CFavoriteDataCache::SelectInitial() {
    std::string changed;
    std::u16string selected;
    if (data_ && SUCCEEDED(data_->GetOption("IsFavoriteChanged", changed)) && changed == "False" &&
        SUCCEEDED(data_->GetOptionW("FavoriteCurrentSelName", selected)))
        current_ = IndexOf(selected);
    else
        current_ = 0;
}

size_t CFavoriteDataCache::GetCount() {
    EnsureLoaded();
    return entries_.size();
}

DWORD CFavoriteDataCache::GetCurrentIndex() {
    EnsureLoaded();
    return current_;
}

// Loading comes first, because a later first load would run SelectInitial and overwrite the index
// set here. The index is not checked against the list: one past the end makes GetCurrent return
// null.
void CFavoriteDataCache::SetCurrentIndex(DWORD index) {
    EnsureLoaded();
    current_ = index;
}

CFavoriteEntry* CFavoriteDataCache::GetCurrent() {
    return GetAt(GetCurrentIndex());
}

std::u16string CFavoriteDataCache::GetCurrentName() {
    CFavoriteEntry* entry = GetCurrent();
    return entry ? entry->name : std::u16string();
}

std::u16string CFavoriteDataCache::GetCurrentComment() {
    CFavoriteEntry* entry = GetCurrent();
    return entry ? entry->comment : std::u16string();
}

CFavoriteEntry* CFavoriteDataCache::GetAt(size_t index) {
    EnsureLoaded();
    return index < entries_.size() ? entries_[index].get() : nullptr;
}

void CFavoriteDataCache::GetNames(std::vector<std::u16string>& names) {
    EnsureLoaded();
    for (const auto& entry : entries_) names.push_back(entry->name);
}

bool CFavoriteDataCache::Contains(std::u16string_view name) {
    EnsureLoaded();
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return entry->name == name; });
}

// Does not load the list itself, since SelectInitial calls it during loading. A result of 0 can
// mean the first row or no match; Contains tells the two apart.
DWORD CFavoriteDataCache::IndexOf(std::u16string_view name) {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->name == name) return static_cast<DWORD>(i);
    return 0;
}

bool CFavoriteDataCache::IsDefaultFavorite(std::u16string_view name) {
    return Store().IsDefaultFavorite(name);
}

bool CFavoriteDataCache::CanMoveUp() {
    return GetCurrentIndex() != 0;
}

bool CFavoriteDataCache::CanMoveDown() {
    EnsureLoaded();
    // The test for an empty list must come first: size() is unsigned, so 0 - 1 would wrap to a
    // huge number and the comparison would hold.
    return !entries_.empty() && current_ < entries_.size() - 1;
}

void CFavoriteDataCache::MoveUp() {
    // CanMoveUp only asks whether the index is 0, so an index past the end has to be stopped here
    // before the swap.
    if (!CanMoveUp() || current_ >= entries_.size()) return;
    std::swap(entries_[current_], entries_[current_ - 1]);
    // The index follows the moved entry, so the same favourite stays selected.
    --current_;
}

void CFavoriteDataCache::MoveDown() {
    if (!CanMoveDown()) return;
    std::swap(entries_[current_], entries_[current_ + 1]);
    ++current_;
}

void CFavoriteDataCache::SetCurrentName(const std::u16string& name) {
    if (CFavoriteEntry* entry = GetCurrent(); entry && entry->name != name) entry->name = name;
}

void CFavoriteDataCache::SetCurrentComment(const std::u16string& comment) {
    if (CFavoriteEntry* entry = GetCurrent()) entry->comment = comment;
}

void CFavoriteDataCache::Add(std::unique_ptr<CFavoriteEntry> entry) {
    if (!entry) return;
    EnsureLoaded();
    // Checked before the append, when size() is still the index the new entry will get: with four
    // rows and a name already among them, current_ becomes 4, the new fifth row. For a new name
    // the selection stays.
    if (Contains(entry->name)) current_ = static_cast<DWORD>(entries_.size());
    entries_.push_back(std::move(entry));
}

// An empty selection and a built-in favourite count as success with nothing done. For an entry
// without a stored name, only the list changes.
bool CFavoriteDataCache::DeleteCurrent() {
    CFavoriteEntry* entry = GetCurrent();
    if (!entry) return true;
    const std::u16string name = entry->name;
    if (IsDefaultFavorite(name)) return true;
    // Both names are copied before the erase, which destroys the entry; the stored name also
    // depends on current_ still pointing at it.
    const std::u16string stored = StoredNameOfCurrent();
    entries_.erase(entries_.begin() + current_);
    std::u16string fallback;
    // The name to fall back on is the display name of the list's default option, or the option's
    // own text when no display name is found.
    const std::string option =
        FirstFeatureAttribute(data_, "FavoriteDefaultList", "*DefaultOption:");
    if (!data_->GetOptionDisplayName("FavoriteDefaultList", option, fallback))
        fallback = Utf8ToWide(option);
    bool ok = true;
    if (!stored.empty()) {
        ok = Store().DeleteFavorite(stored);
        std::u16string selected;
        // The setting is redirected only if it names the deleted favourite, under either its
        // edited or its stored name, so that it does not go on naming a favourite that was
        // deleted.
        if (SUCCEEDED(data_->GetOptionW("FavoriteCurrentSelName", selected)) && !selected.empty() &&
            (selected == name || selected == stored))
            data_->SetOptionW("FavoriteCurrentSelName", fallback);
    }
    // The erase shifted the rows, so the selection is looked up afresh; without a row of the
    // fallback name it becomes 0.
    current_ = IndexOf(fallback);
    return ok;
}

bool CFavoriteDataCache::IsExternalFeature(const std::string& feature) {
    return FirstFeatureAttribute(data_, feature, "*OEMDataType:") == "EXTERNAL";
}

// An empty result means that the store cannot answer for this entry, and callers then use the
// entry's own values. The fromFile test matters for an imported entry that shares its name with a
// stored one: without it, the stored favourite would be read or deleted instead.
std::u16string CFavoriteDataCache::StoredNameOfCurrent() {
    CFavoriteEntry* entry = GetCurrent();
    // A favourite renamed in the dialog is still stored under its old name
    // until the list is written back; an imported one is not stored at all.
    if (!entry || entry->fromFile || !Store().IsFavoriteRegistered(entry->storedName)) return {};
    return entry->storedName;
}

// Sources are tried in order: the store, the current setting for an external feature, the values
// of an unregistered entry, then the default. An external feature of an imported entry is thus
// answered from the current settings, even if the entry holds a value for it.
bool CFavoriteDataCache::GetValueText(const std::string& feature, std::u16string& text,
                                      bool& isDefault) {
    isDefault = true;
    CFavoriteEntry* entry = GetCurrent();
    if (!entry) return false;
    const std::u16string name = StoredNameOfCurrent();
    const bool registered = !name.empty();
    if (registered) {
        bool usedDefault = false;
        if (Store().ReadFavoriteValue(name, feature, text, usedDefault)) {
            isDefault = false;
            return true;
        }
    }
    if (IsExternalFeature(feature)) {
        if (FAILED(data_->GetOptionW(feature, text))) text.clear();
        isDefault = Store().IsDefaultValue(feature, text);
        return true;
    }
    if (!registered) {
        auto it = entry->values.find(feature);
        if (it != entry->values.end()) {
            text = it->second;
            isDefault = false;
            return true;
        }
    }
    // isDefault is still true from the start of the method.
    Store().GetDefaultValue(text, feature);
    return true;
}

bool CFavoriteDataCache::GetValueUtf8(const std::string& feature, std::string& text,
                                      bool& isDefault) {
    std::u16string wide;
    if (!GetValueText(feature, wide, isDefault)) return false;
    text = WideToUtf8(wide);
    return true;
}

bool CFavoriteDataCache::GetValueInt(const std::string& feature, LONG& value, bool& isDefault) {
    std::string text;
    if (!GetValueUtf8(feature, text, isDefault) || text.empty()) return false;
    // At least one character must follow the prefix. "0x10" is parsed as "10" in base 16 and gives
    // 16; a bare "0x" is parsed as decimal, stops at the x and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    // The whole text must be used up and at least one digit read, so "12abc" fails and value keeps
    // what it had.
    if (!end || *end != '\0' || end == text.c_str() + (hex ? 2 : 0)) return false;
    value = static_cast<LONG>(parsed);
    return true;
}

bool CFavoriteDataCache::GetValueBytes(const std::string& feature, BYTE* bytes, size_t size,
                                       size_t& count, bool& isDefault) {
    count = 0;
    std::string text;
    if (!GetValueUtf8(feature, text, isDefault)) return false;
    // Length is checked before anything is written. Four digits need two bytes, so "0a0B" fits a
    // size of 2 and fails for 1. An empty text succeeds with a count of 0.
    if (text.size() % 2 != 0 || text.size() / 2 > size) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        // Pairs before the bad one are already in the buffer, and count says how many.
        if (high < 0 || low < 0) return false;
        bytes[count++] = static_cast<BYTE>(high * 16 + low);
    }
    return true;
}

bool CFavoriteDataCache::CollectValues(std::map<std::string, std::u16string>& values) {
    CFavoriteEntry* entry = GetCurrent();
    if (!entry) return false;
    const std::u16string name = StoredNameOfCurrent();
    if (name.empty()) {
        // This replaces the caller's whole map, while the stored branch below adds to it, so pass
        // an empty map to get only this favourite's values.
        values = entry->values;
        return true;
    }
    std::vector<std::string> features;
    if (!Store().GetFavoriteFeatureNames(name, features)) return false;
    for (const std::string& feature : features) {
        std::u16string value;
        bool usedDefault = false;
        // One unreadable value fails the collection; the values read before it remain in the map.
        if (!Store().ReadFavoriteValue(name, feature, value, usedDefault)) return false;
        values[feature] = value;
    }
    return true;
}

bool CFavoriteFromFile::ReadValue(const std::string& feature, std::u16string& value) {
    auto it = entry_.values.find(feature);
    if (it == entry_.values.end()) {
        value.clear();
        return false;
    }
    value = it->second;
    return true;
}

void CFavoriteFromFile::RemoveValue(const std::string& feature) {
    entry_.values.erase(feature);
}

// The trial changes the live settings, so each path that leaves after it began must first run the
// loop that restores them. The entry itself is edited only at the end, when nothing was locked and
// something has to change.
ImportCheckResult CheckImportedFavorite(IDataMgr* data, CUICmd_Favorite& store,
                                        CFavoriteEntry& entry, HWND owner,
                                        const FavoriteLockCheck& mayChange) {
    ImportCheckResult result;
    if (!data || !data->GetCstHandler()) return result;  // no rules to check against
    std::vector<std::string> features = store.GetStorableFeatures();
    store.FilterHeaderFooterFeatures(features);

    CustomizeData customize(data);
    std::vector<std::pair<std::string, std::string>> remembered;
    for (const std::string& feature : features) {
        std::u16string value;
        auto it = entry.values.find(feature);
        if (it != entry.values.end())
            value = it->second;
        else
            store.GetDefaultValue(value, feature);
        const std::string option = WideToUtf8(value);
        if (mayChange ? !mayChange(feature, option)
                      : !CanChangeFeatureUnderCustomization(&customize, feature.c_str(),
                                                            option.c_str())) {
            // A locked value is not tried, but the loop goes on with the other features.
            result.lockedOut = true;
            continue;
        }
        std::u16string current;
        if (FAILED(data->GetOptionW(feature, current))) {
            std::string narrow;
            if (FAILED(data->GetOption(feature, narrow))) continue;
            current = Utf8ToWide(narrow);
        }
        if (current == value) continue;
        // Only options that really change are remembered, so the restore touches nothing else.
        remembered.emplace_back(feature, WideToUtf8(current));
        if (value.empty())
            data->SetOption(feature, std::string());
        else
            data->SetOptionW(feature, value);
    }
    CFinalSolutionsInfo solutions;
    data->SolveConstraintFor(0, 0, "DocProp", "OPEN", solutions);
    // The engine answers "DocProp" "OPEN" with the rules of opening the sheet
    // only: what each value the favourite sets brings along is asked too, and
    // a solution that would change a setting now made is a conflict.
    for (const auto& [feature, previous] : remembered) {
        std::string value;
        if (FAILED(data->GetOption(feature, value))) continue;
        CFinalSolutionsInfo along;
        data->SolveConstraintFor(0, 0, feature.c_str(), value.c_str(), along);
        for (const CstSolution& s : along.GetSolutionList()) {
            // A solution counts only if it differs from the value now set and is not yet in the
            // list; one that confirms the present value is no conflict.
            std::string now;
            if (SUCCEEDED(data->GetOption(s.feature, now)) && now != s.option &&
                !solutions.Contains(s.feature, s.option))
                solutions.SetSolution(s.feature, s.option);
        }
    }
    CFavoriteFromFile reader(entry);
    std::vector<std::string> removed;
    bool differs = false;
    store.ReconcileHeaderFooter(reader, solutions, removed, differs);
    // Undone last first, the reverse of the order in which the trial set the options.
    for (auto it = remembered.rbegin(); it != remembered.rend(); ++it)
        data->SetOption(it->first, it->second);

    std::string device;
    const BYTE flag = SUCCEEDED(data->GetOption("pfsst_DevicePF", device)) && device == "Brillen";
    // Solutions for features a favourite cannot store are left out, as the entry has no place for
    // them.
    for (const CstSolution& s : solutions.GetSolutionList())
        if (IsFavoriteStorableFeature(s.feature, flag))
            result.conflicts.push_back({s.feature, s.option, 0});
    // A header or footer difference alone is enough to count as a change, even with an empty
    // conflict list.
    result.changed = differs || !result.conflicts.empty();

    std::u16string dlls;
    data->GetDefaultDll("String", dlls);
    // Locks take precedence: the entry stays untouched even when conflicts were found, and only
    // the one message is shown.
    if (result.lockedOut) {
        CCstMessage_112(data, dlls, owner).Show();
        return result;
    }
    if (!result.changed) return result;
    CCstMessage_61(data, dlls, owner, "Favorites", entry.name).ConfirmFeature(result.conflicts);
    for (const std::string& feature : removed) reader.RemoveValue(feature);
    for (const CstRecord& conflict : result.conflicts) {
        const std::u16string option = Utf8ToWide(conflict.option);
        // Noted before the erase, because the test below needs to know whether the entry had a
        // value of its own.
        const bool held = entry.values.count(conflict.feature) != 0;
        if (held) entry.values.erase(conflict.feature);
        // A solution without an option only clears the value.
        if (option.empty() || conflict.feature == "DocProp") continue;
        // A default that replaces a held value is left out, since a missing value already reads as
        // the default. If Duplex was held as DuplexLongEdge and the solution is None, the entry
        // ends without Duplex when None is the default, and with None otherwise. A feature not
        // held before gets the option written in either case.
        if (!held || !store.IsDefaultValue(conflict.feature, option))
            entry.values[conflict.feature] = option;
    }
    return result;
}

}  // namespace Qzpf
