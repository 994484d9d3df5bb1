/*
 * Keeps named sets of print settings in the user's registry, one sub-key for each favourite below
 * the printer's "Favorite" key. The sub-key is named by the hexadecimal form of the favourite's
 * name and holds its position in "Order", an optional comment, and the feature values that differ
 * from their defaults. Opening a store creates or upgrades the key and prepares the feature list
 * shared by the driver model. Built-in favourites take their values from the printer description,
 * except "Previous", which is stored like a user's own. SaveFavorite edits an in-memory image
 * under a mutex shared between processes and replaces the sub-key in one registry transaction,
 * while the smaller writers change values directly.
 */
#include "config/ui/favorites/ui_cmd_favorite.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "framework/constraints/cst_info.h"
#include "framework/description/user_registry_path.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/display_text.h"
#include "framework/util/hex_text.h"
#include "framework/util/number_parse.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/threads.h"
#include "platform/registry/registry.h"

namespace Qzpf {
namespace {

// The options of this feature are the built-in favourites. Code compares the option names below,
// but the registry and the callers use the display names.
constexpr char kDefaultList[] = "FavoriteDefaultList";
constexpr char kStandard[] = "Standard";
constexpr char kPrevious[] = "Previous";
// "Order" and "Comment" sit in the same sub-key as the feature values and are told apart by the
// storable feature list. "DriverVersion" is written on the favourites key itself.
constexpr char16_t kOrder[] = u"Order";
constexpr char16_t kComment[] = u"Comment";
constexpr char16_t kDriverVersion[] = u"DriverVersion";
// The string of the default string DLL that names the header and footer font
// when the setting holds none.
constexpr UINT kDefaultHeaderFooterFont = 20540;

struct SwitchAndPosition {
    const char* printSwitch;
    const char* position;
};
// ReconcileHeaderFooter handles the two features of a pair together, because a position is judged
// by whether its switch still agrees.
constexpr SwitchAndPosition kHeaderFooterPairs[] = {
    {"HFUserNameToPrint", "HFUserNamePosition"}, {"HFUserIDToPrint", "HFUserIDPosition"},
    {"HFDocNameToPrint", "HFDocNamePosition"},   {"HFPageNumberToPrint", "HFPageNumberPosition"},
    {"HFDateToPrint", "HFDatePosition"},         {"HFTimeToPrint", "HFTimePosition"}};
constexpr const char* kHeaderFooterFonts[] = {"HFFont", "HFFontSize", "HFFontBold", "HFFontItalic",
                                              "HFFontColor"};

// ---- the registry below the favourites key ----------------------------------------------------

// An open key closed at the end of its scope.
class Key {
  public:
    Key(std::u16string_view path, REGSAM access) {
        // The view need not end in a NUL, which the registry call needs, hence the copy. A failed
        // open leaves the handle null, so callers test get() before use.
        const std::u16string p(path);
        if (RegOpenKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, access, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// Every sub-key name, or every value name, of a key in enumeration order. The
// buffer is as long as the key's longest name (RegQueryInfoKeyW), so a long
// name never ends the list early. False when the key cannot be read.
bool EnumNames(std::u16string_view path, bool subKeys, std::vector<std::u16string>& names) {
    names.clear();
    Key key(path, KEY_READ);
    if (!key.get()) return false;
    DWORD longestKey = 0, longestValue = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, &longestKey, nullptr,
                         nullptr, &longestValue, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    // The reported lengths leave out the final NUL, so a longest name of 5 units needs a buffer of
    // 6.
    std::vector<char16_t> buffer((subKeys ? longestKey : longestValue) + 1);
    for (DWORD i = 0;; ++i) {
        // The call overwrites the length with that of the name it found, so it must be set back to
        // the full buffer size in each round.
        DWORD length = static_cast<DWORD>(buffer.size());
        const LSTATUS rc = subKeys ? RegEnumKeyExW(key.get(), i, buffer.data(), &length, nullptr,
                                                   nullptr, nullptr, nullptr)
                                   : RegEnumValueW(key.get(), i, buffer.data(), &length, nullptr,
                                                   nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        // Another process changed the key while it was listed.
        if (rc != ERROR_SUCCESS) return false;
        names.emplace_back(buffer.data(), std::min<size_t>(length, buffer.size() - 1));
    }
}

bool ValueExists(std::u16string_view path, std::u16string_view name) {
    Key key(path, KEY_QUERY_VALUE);
    if (!key.get()) return false;
    const std::u16string n(name);
    DWORD size = 0;
    // Without a data buffer the call just reports the size, so a value of whatever type counts as
    // present, even one that cannot be read as text.
    return RegQueryValueExW(key.get(), n.c_str(), nullptr, nullptr, nullptr, &size) ==
           ERROR_SUCCESS;
}

void LogSkippedKey(std::u16string_view key) {
    std::u16string line = u"qzconfig: the favourites key \"";
    line += key;
    line += u"\" names no favourite; it is left as it is\n";
    OutputDebugStringW(line.c_str());
}

// ---- the storable feature lists ---------------------------------------------------------------

std::mutex& ListsLock() {
    static std::mutex lock;
    return lock;
}

// One list per driver model, named by the model's per-user key; never rebuilt.
std::map<std::u16string, std::unique_ptr<std::vector<std::string>>>& Lists() {
    // The lists are reached with ListsLock held. Adding a model does not move the vectors of
    // others, so references handed out earlier stay valid until the map is cleared.
    static std::map<std::u16string, std::unique_ptr<std::vector<std::string>>> lists;
    return lists;
}

std::u16string ModelKey(IDataMgr* data) {
    try {
        // An exception from the path lookup ends here and becomes an empty key, so asking for the
        // feature list does not throw because of it.
        return GetUserRegistryPath(data ? data->GetPrinterHandle() : nullptr);
    } catch (const std::exception&) {
        return {};
    }
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               // Folds the ASCII letters alone, independent of the locale: "UserPassword" contains
               // "password".
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
               return lower(a) == lower(b);
           }) != text.end();
}

template <class Keep>
void Filter(std::vector<std::string>& features, Keep keep) {
    features.erase(std::remove_if(features.begin(), features.end(),
                                  [&](const std::string& f) { return !keep(f); }),
                   features.end());
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------

CUICmd_Favorite::CUICmd_Favorite(IDataMgr* data) : CUICmd_DefaultBase(data, 1) {
    // An empty path means there is no store: the constructor stops without touching the registry,
    // and later methods test path_ before they list or change anything.
    path_ = GetFavoriteKeyPath(data_ ? data_->GetPrinterHandle() : nullptr);
    if (path_.empty()) return;
    if (Access(path_)->KeyExists())
        ValidateStore(path_);
    else
        CreateStore(path_);
    // The result is dropped on purpose; the call fills the model's shared list while the store is
    // being opened.
    GetStorableFeatures();
}

CUICmd_Favorite::~CUICmd_Favorite() = default;

std::u16string CUICmd_Favorite::GetFavoriteKeyPath(HANDLE printer) {
    std::u16string path;
    if (!printer || !GetPrinterUserRegistryPath(printer, path)) return {};
    return path + u"\\Favorite";
}

std::unique_ptr<CCurrentUserRegAccess> CUICmd_Favorite::Access(std::u16string path) {
    return std::make_unique<CCurrentUserRegAccess>(std::move(path));
}

std::u16string CUICmd_Favorite::SubKeyPath(std::u16string_view name) const {
    // Coding the name as hexadecimal digits keeps characters such as a backslash from splitting
    // the path; "A" becomes "0041". An empty name would yield the favourites key itself, so
    // callers must rule it out first.
    return path_ + u"\\" + WideToHexString(name);
}

// ---- feature filters --------------------------------------------------------------------------

namespace {

std::string FirstValue(IDataMgr* data, const std::string& feature, const char* keyword,
                       bool* found = nullptr) {
    std::vector<std::string> values;
    // The found flag reports that the attribute could be read, even when it has no values. The
    // returned text is empty in both cases.
    const bool ok = SUCCEEDED(data->GetFeatureAttributeValues(feature, keyword, values));
    if (found) *found = ok;
    return ok && !values.empty() ? values.front() : std::string();
}

}  // namespace

bool CUICmd_Favorite::IsResettableFeature(const std::string& feature) {
    return feature == "Booklet" || CUICmd_DefaultBase::IsResettableFeature(feature);
}

// ---- the storable features --------------------------------------------------------------------

void CUICmd_Favorite::BuildStorableFeatureList(std::vector<std::string>& features) {
    features.clear();
    if (FAILED(data_->GetFeatureNames(features))) features.clear();
    // The steps narrow the list in turn, so a feature must pass every one of them to stay, apart
    // from the one added below.
    RemoveInvocationFeatures(features);
    KeepStoredFeatures(features);
    FilterByUIKind(features);
    RemoveExternalFeatures(features);
    KeepResettableFeatures(features);
    std::string pdl;
    // Added after the narrowing steps, so they cannot remove it for this kind of printer; the two
    // filters below still apply. The search avoids a second entry when it survived by itself.
    if (SUCCEEDED(data_->GetOption("PDLKind", pdl)) && pdl == "ZLT" &&
        std::find(features.begin(), features.end(), "WarningDisplaying") == features.end())
        features.push_back("WarningDisplaying");
    Filter(features, [](const std::string& f) {
        return f != "Veritaging" && IsFavoriteStorableFeature(f, 0);
    });
    // "Previous" is written at every OK: a favourite never keeps a secret.
    Filter(features, [&](const std::string& f) { return !IsSecretFavoriteFeature(data_, f); });
}

const std::vector<std::string>& CUICmd_Favorite::GetStorableFeatures() {
    // The lock stays held while the list is built, so nothing called from BuildStorableFeatureList
    // may ask for this list again: the mutex is not recursive and the thread would block on
    // itself.
    std::lock_guard guard(ListsLock());
    std::unique_ptr<std::vector<std::string>>& list = Lists()[ModelKey(data_)];
    // The map lookup inserts a null pointer for a model seen for the first time. Later calls find
    // the finished list, so a model's features are worked out once until the lists are released.
    if (!list) {
        list = std::make_unique<std::vector<std::string>>();
        if (data_) BuildStorableFeatureList(*list);
    }
    return *list;
}

bool IsSecretFavoriteFeature(IDataMgr* data, const std::string& feature) {
    // Either sign is enough: a telling word in the feature's name, in whatever case, or "Encrypt"
    // as the first value of its security attribute. Without a data manager the name alone decides.
    return ContainsNoCase(feature, "password") || ContainsNoCase(feature, "passcode") ||
           (data && FirstValue(data, feature, "*Security:") == "Encrypt");
}

bool IsFavoriteStorableFeature(const std::string& feature, BYTE excludeDeviceCollate) {
    // "DocPropFileName" names a temporary file of this machine.
    static constexpr const char* kNeverStored[] = {"DocProp",
                                                   "DocPropFileName",
                                                   "PrintPositionBitmap",
                                                   "PJLOutputBin",
                                                   "OpenAdvancedPaperSelection",
                                                   "PageLayout_Poster"};
    for (const char* name : kNeverStored)
        if (feature == name) return false;
    // Exactly 1 excludes this feature; any other number leaves it storable, and the feature list
    // is built with 0.
    return !(excludeDeviceCollate == 1 && feature == "DeviceCollate");
}

void SavePreviousFavorite(IDataMgr* data) {
    if (!data) return;
    std::string value;
    if (SUCCEEDED(data->GetOption("IsIEProtectedProcess", value)) && value == "True") return;
    if (SUCCEEDED(data->GetOption("PDLKind", value)) && value == "PS") return;
    // Opening the store creates a missing favourites key together with the built-in entries, so
    // "Previous" can already be registered at the very first save.
    CUICmd_Favorite store(data);
    const std::u16string previous = store.GetPreviousFavoriteName();
    // A copy: the list is shared by every store of the model.
    const std::vector<std::string> features = store.GetStorableFeatures();
    std::vector<std::pair<std::string, std::u16string>> values;
    for (const std::string& feature : features) {
        std::u16string option;
        // A setting that cannot be read is left out of the list. SaveFavorite removes the old
        // stored value all the same, so that feature then reads as its default.
        if (FAILED(data->GetOptionW(feature, option))) continue;
        values.emplace_back(feature, std::move(option));
    }
    // Written whole: the old values stay until the new ones are all in.
    if (store.IsFavoriteRegistered(previous)) store.SaveFavorite(previous, nullptr, values);
}

void ReleaseFavoriteFeatureLists() {
    std::lock_guard guard(ListsLock());
    // References returned by GetStorableFeatures become invalid here, so no store may still be
    // using one. The next request builds the list again.
    Lists().clear();
}

// ---- built-in favourites ----------------------------------------------------------------------

bool CUICmd_Favorite::GetDefaultFavoriteNames(std::vector<std::u16string>& names) {
    names.clear();
    std::vector<std::string> options;
    if (!data_ || FAILED(data_->GetOptionNames(kDefaultList, options, 0))) return false;
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    const bool customized = manager && manager->IsCustomizedDriver();
    for (const std::string& option : options) {
        // A customized driver offers two built-in favourites at most: from Standard, Previous and
        // Large, the last is left out.
        if (customized && option != kStandard && option != kPrevious) continue;
        std::u16string name;
        data_->GetOptionDisplayName(kDefaultList, option, name);
        names.push_back(name);
    }
    return true;
}

bool CUICmd_Favorite::IsDefaultFavorite(std::u16string_view name) {
    std::vector<std::u16string> names;
    GetDefaultFavoriteNames(names);
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::u16string CUICmd_Favorite::GetPreviousFavoriteName() {
    std::u16string name;
    if (data_) data_->GetOptionDisplayName(kDefaultList, kPrevious, name);
    return name;
}

bool CUICmd_Favorite::GetDefaultFavoriteOption(std::u16string_view displayName,
                                               std::string& option) {
    std::vector<std::string> options;
    if (!data_ || FAILED(data_->GetOptionNames(kDefaultList, options, 0))) return false;
    // Searches all options, including those GetDefaultFavoriteNames hides for a customized driver.
    // The first option whose display name matches exactly wins.
    for (const std::string& candidate : options) {
        std::u16string name;
        if (data_->GetOptionDisplayName(kDefaultList, candidate, name) && name == displayName) {
            option = candidate;
            return true;
        }
    }
    return false;
}

bool CUICmd_Favorite::IsStoredLikeUserFavorite(std::u16string_view name) {
    // "Previous" is built in by name, but its values change with use and so live in the registry.
    // The other built-in favourites are read from the description, and IsWritable refuses changes
    // to their values.
    return !IsDefaultFavorite(name) || name == GetPreviousFavoriteName();
}

bool CUICmd_Favorite::IsWritable(std::u16string_view name) {
    return IsFavoriteRegistered(name) && IsStoredLikeUserFavorite(name);
}

// ---- the list of favourites -------------------------------------------------------------------

bool CUICmd_Favorite::IsFavoriteRegistered(std::u16string_view name) {
    // An empty name would be the favourites key itself.
    if (name.empty() || path_.empty()) return false;
    return Access(SubKeyPath(name))->KeyExists();
}

bool CUICmd_Favorite::ReadEntries(std::vector<Entry>& entries) {
    entries.clear();
    std::vector<std::u16string> keys;
    if (path_.empty() || !EnumNames(path_, true, keys)) return false;
    for (std::u16string& key : keys) {
        Entry entry;
        // A sub-key whose name does not decode is neither changed nor counted, so the positions 0
        // to n-1 cover just the real favourites.
        if (!DecodeHexName(key, entry.name)) {
            LogSkippedKey(key);
            continue;
        }
        std::u16string order;
        // Decimal, or hexadecimal after "0x".
        if (Access(path_ + u"\\" + key)->ReadString(kOrder, order))
            if (const std::optional<DWORD> n = ParseUnsignedNumber(order)) {
                entry.ordered = true;
                entry.order = *n;
            }
        // The key text is moved last because the path above still needs it.
        entry.key = std::move(key);
        entries.push_back(std::move(entry));
    }
    return true;
}

DWORD CUICmd_Favorite::GetFavoriteCount() {
    std::vector<Entry> entries;
    ReadEntries(entries);
    return static_cast<DWORD>(entries.size());
}

bool CUICmd_Favorite::WriteOrder(std::u16string_view name, DWORD order) {
    // Always writes decimal text. CreateFavorite and CreateStore count on this write to bring a
    // missing sub-key into being.
    return Access(SubKeyPath(name))->WriteString(kOrder, Utf8ToWide(std::to_string(order)));
}

bool CUICmd_Favorite::GetFavoriteNamesInOrder(std::vector<std::u16string>& names) {
    names.clear();
    std::vector<Entry> entries;
    if (!ReadEntries(entries)) return false;
    const size_t n = entries.size();
    // Sound: every "Order" read, below the count and given once.
    std::vector<bool> taken(n, false);
    bool sound = true;
    for (const Entry& e : entries) {
        // The range is tested before the order is used as an index. A number that is missing, too
        // large or already taken ends the check.
        if (!e.ordered || e.order >= n || taken[e.order]) {
            sound = false;
            break;
        }
        taken[e.order] = true;
    }
    if (sound) {
        // With n different numbers that are all below n, each position is filled exactly once, so
        // no name stays empty.
        names.resize(n);
        for (const Entry& e : entries) names[e.order] = e.name;
        return true;
    }
    // Repair: the first favourite of each sound position keeps it, the others
    // follow in key order; then "Order" is written anew where it differs.
    std::fill(taken.begin(), taken.end(), false);
    std::vector<std::pair<uint64_t, size_t>> rank;
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        // Take A=1, B=1, C=0 in key order. A keeps 1 and C keeps 0, while B gets rank 3, the
        // count, and sorts behind them. The result is C, A, B, and B alone is rewritten, as 2.
        // Equal ranks are settled by the index, which keeps key order.
        const bool keeps = e.ordered && e.order < n && !taken[e.order];
        if (keeps) taken[e.order] = true;
        rank.emplace_back(keeps ? e.order : n, i);
    }
    std::sort(rank.begin(), rank.end());
    bool written = true;
    for (size_t position = 0; position < n; ++position) {
        const Entry& e = entries[rank[position].second];
        names.push_back(e.name);
        // After a failed write no other is tried, but the loop goes on, so the caller still gets
        // the complete list in repaired order along with the false result.
        if ((!e.ordered || e.order != position) && written)
            written = WriteOrder(e.name, static_cast<DWORD>(position));
    }
    OutputDebugStringW(u"qzconfig: the favourites were numbered anew\n");
    return written;
}

bool CUICmd_Favorite::HasComment(std::u16string_view name) {
    return IsFavoriteRegistered(name) && ValueExists(SubKeyPath(name), kComment);
}

bool CUICmd_Favorite::GetCommentedFavoriteNames(std::vector<std::u16string>& names) {
    const bool ok = GetFavoriteNamesInOrder(names);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::u16string& n) { return !HasComment(n); }),
                names.end());
    return ok;
}

bool CUICmd_Favorite::RenumberFavorites(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> registered;
    GetFavoriteNamesInOrder(registered);
    // A list of the wrong length or with an unknown name is refused before this method writes its
    // first number.
    if (registered.size() != names.size()) return false;
    for (const std::u16string& name : names)
        if (std::find(registered.begin(), registered.end(), name) == registered.end()) return false;
    for (size_t i = 0; i < names.size(); ++i)
        if (!WriteOrder(names[i], static_cast<DWORD>(i))) return false;
    return true;
}

bool CUICmd_Favorite::CreateFavorite(std::u16string_view name) {
    if (name.empty() || path_.empty() || IsFavoriteRegistered(name)) return false;
    // Numbers run from 0 without gaps, so the count is the next free position: after 0, 1 and 2
    // the new favourite gets 3.
    return WriteOrder(name, GetFavoriteCount());
}

bool CUICmd_Favorite::DeleteFavorite(std::u16string_view name) {
    if (IsDefaultFavorite(name)) return false;
    std::vector<std::u16string> names;
    GetFavoriteNamesInOrder(names);
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return false;
    if (!Access(path_)->DeleteSubKey(WideToHexString(name))) return false;
    // Those behind the deleted favourite move up by one: deleting B from A, B, C, D writes 1 for C
    // and 2 for D. If a write fails, the favourite is already gone, and the next ordered listing
    // repairs the numbering.
    for (auto next = it + 1; next != names.end(); ++next)
        if (!WriteOrder(*next, static_cast<DWORD>(next - names.begin() - 1))) return false;
    return true;
}

bool CUICmd_Favorite::RenameFavorite(std::u16string_view oldName, std::u16string_view newName) {
    if (!IsFavoriteRegistered(oldName) || IsDefaultFavorite(oldName) || newName.empty() ||
        IsFavoriteRegistered(newName))
        return false;
    std::vector<std::u16string> values;
    if (!EnumNames(SubKeyPath(oldName), false, values)) return false;
    const auto from = Access(SubKeyPath(oldName));
    const auto to = Access(SubKeyPath(newName));
    bool copied = true;
    for (const std::u16string& value : values) {
        std::u16string text;
        // "Order" and "Comment" are copied like any other value, so the favourite keeps its place.
        // A value that cannot be read as text stops the rename, since deleting the old key would
        // lose it.
        if (!from->ReadString(value, text) || !to->WriteString(value, text)) {
            copied = false;
            break;
        }
    }
    const auto favorites = Access(path_);
    // The old key goes only after the copy is complete, so a failure up to here leaves the
    // original in place.
    if (copied && favorites->DeleteSubKey(WideToHexString(oldName))) return true;
    // Nothing changes: a half copy is taken away again.
    favorites->DeleteSubKey(WideToHexString(newName));
    return false;
}

// ---- values -----------------------------------------------------------------------------------

bool CUICmd_Favorite::DeleteValueIfPresent(std::u16string_view name, std::u16string_view value) {
    const std::u16string key = SubKeyPath(name);
    if (Access(key)->DeleteValue(value)) return true;
    // A failed delete still counts as success when the value does not exist, so resetting a
    // feature that was never stored is no error.
    return !ValueExists(key, value);
}

bool CUICmd_Favorite::GetFavoriteFeatureNames(std::u16string_view name,
                                              std::vector<std::string>& features) {
    features.clear();
    if (!IsFavoriteRegistered(name)) return false;
    const std::vector<std::string>& storable = GetStorableFeatures();
    if (IsStoredLikeUserFavorite(name)) {
        std::vector<std::u16string> values;
        if (!EnumNames(SubKeyPath(name), false, values)) return false;
        for (const std::u16string& value : values) {
            std::string feature = WideToUtf8(value);
            // Names outside the storable list are passed over. DeleteFavoriteValues and
            // SaveFavorite rely on this to leave values such as "Order" alone.
            if (std::find(storable.begin(), storable.end(), feature) != storable.end())
                features.push_back(std::move(feature));
        }
        return true;
    }
    std::string option;
    if (!GetDefaultFavoriteOption(name, option)) return false;
    for (const std::string& feature : storable) {
        std::vector<std::string> values;
        // The description names a setting by its feature: a line "*PaperSize: A3" inside the
        // option makes PaperSize part of that favourite.
        if (SUCCEEDED(data_->GetOptionAttributeValues(kDefaultList, option, "*" + feature + ":",
                                                      values)) &&
            !values.empty())
            features.push_back(feature);
    }
    return true;
}

bool CUICmd_Favorite::DeleteFavoriteValues(std::u16string_view name) {
    if (!IsWritable(name)) return false;
    std::vector<std::string> features;
    if (!GetFavoriteFeatureNames(name, features)) return false;
    const auto key = Access(SubKeyPath(name));
    for (const std::string& feature : features)
        if (!key->DeleteValue(Utf8ToWide(feature))) return false;
    return true;
}

bool CUICmd_Favorite::WriteFavoritePaperSize(std::u16string_view name, const std::string& feature,
                                             std::u16string_view value) {
    if (!IsWritable(name)) return false;
    const auto key = Access(SubKeyPath(name));
    std::string formType;
    // Form name and form type are stored next to the paper size so that they stay together. Unlike
    // WriteFavoriteValue, this also writes a value equal to the default. An unreadable form type
    // is stored as empty text.
    if (FAILED(data_->GetOption("SelectedFormType", formType))) formType.clear();
    key->WriteString(Utf8ToWide(feature), value);
    key->WriteString(u"SelectedFormName", value);
    return key->WriteString(u"SelectedFormType", Utf8ToWide(formType));
}

bool CUICmd_Favorite::WriteFavoriteValue(std::u16string_view name, const std::string& feature,
                                         std::u16string_view value) {
    if (!IsWritable(name)) return false;
    const std::u16string valueName = Utf8ToWide(feature);
    // A default is expressed by having no value, so the old one is deleted instead of overwritten.
    // Reading then takes the default from the current description.
    if (IsDefaultValue(feature, value)) return DeleteValueIfPresent(name, valueName);
    return Access(SubKeyPath(name))->WriteString(valueName, value);
}

bool CUICmd_Favorite::ReadFavoriteValue(std::u16string_view name, const std::string& feature,
                                        std::u16string& value, bool& usedDefault) {
    // For an unregistered name the method returns before it touches value or usedDefault, so the
    // caller's earlier contents remain.
    if (!IsFavoriteRegistered(name)) return false;
    usedDefault = true;
    bool found = false;
    if (IsStoredLikeUserFavorite(name)) {
        found = Access(SubKeyPath(name))->ReadString(Utf8ToWide(feature), value);
    } else {
        std::string option;
        std::vector<std::string> values;
        found = GetDefaultFavoriteOption(name, option) &&
                SUCCEEDED(data_->GetOptionAttributeValues(kDefaultList, option, "*" + feature + ":",
                                                          values)) &&
                !values.empty();
        if (found) value = Utf8ToWide(values.front());
    }
    if (found) {
        usedDefault = false;
        return true;
    }
    // The result is false although value now holds the default; usedDefault, still true, tells
    // this case from an unknown favourite.
    GetDefaultValue(value, feature);
    return false;
}

bool CUICmd_Favorite::WriteFavoriteComment(std::u16string_view name, std::u16string_view comment) {
    if (!IsFavoriteRegistered(name) || IsDefaultFavorite(name)) return false;
    return Access(SubKeyPath(name))->WriteString(kComment, comment);
}

bool CUICmd_Favorite::ReadFavoriteComment(std::u16string_view name, std::u16string& comment) {
    if (!IsFavoriteRegistered(name)) return false;
    // "Previous" counts as built in here, so its comment comes from the description even though
    // its values come from the registry. WriteFavoriteComment refuses it for the same reason.
    if (!IsDefaultFavorite(name)) return Access(SubKeyPath(name))->ReadString(kComment, comment);
    std::string option;
    std::vector<std::string> values;
    if (!GetDefaultFavoriteOption(name, option) ||
        FAILED(data_->GetOptionAttributeValues(kDefaultList, option, "*Comment:", values)) ||
        values.empty())
        return false;
    comment = Utf8ToWide(values.front());
    return true;
}

bool CUICmd_Favorite::GetDefaultValue(std::u16string& value, const std::string& feature) {
    value.clear();
    if (!data_) return false;
    if (IsByteArrayFeature(feature)) {
        DWORD size = 0;
        // Called without a buffer to learn the size. The hexadecimal text covers the smaller of
        // this size and the stored length: size 2 with 4 stored bytes gives two bytes, or four
        // digits.
        data_->GetFeatureValue(feature, nullptr, &size);
        DWORD type = 0, stored = 0;
        const BYTE* bytes = nullptr;
        if (FAILED(data_->GetFeatureAttribute(feature.c_str(), "DefaultOption", &type, &bytes,
                                              &stored)) ||
            !bytes)
            return false;
        // Never past the default's own bytes.
        value = Utf8ToWide(BytesToHexString(bytes, std::min(size, stored)));
        return true;
    }
    bool found = false;
    value = Utf8ToWide(FirstValue(data_, feature, "DefaultOption", &found));
    return found;
}

bool CUICmd_Favorite::IsWellFormedValue(const std::string& feature, std::u16string_view value) {
    if (!data_) return false;
    // The n of "BYTE(n)" or "STR(n)"; 0 when none is given.
    auto typeLength = [&] {
        std::vector<std::string> type;
        if (!Attribute(feature, "*DataType:", type) || type.empty()) return 0ul;
        const size_t open = type.front().find('(');
        if (open == std::string::npos) return 0ul;
        // For "BYTE(2)" the parse starts just after the bracket and stops at the closing one,
        // giving 2.
        return std::strtoul(type.front().c_str() + open + 1, nullptr, 10);
    };
    if (IsByteArrayFeature(feature)) {
        if (value.empty()) return true;
        const unsigned long size = typeLength();
        // Two digits stand for one byte, so "BYTE(2)" accepts exactly four, such as "0102".
        // Without a declared length a non-empty value cannot be checked and is refused.
        if (size == 0 || value.size() != size * 2u) return false;
        return std::all_of(value.begin(), value.end(), [](char16_t c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
    }
    if (IsStringFeature(feature)) {
        const unsigned long limit = typeLength();
        // Here a missing length means no limit. The length is counted in UTF-16 units, so a
        // character outside the basic plane counts as two.
        return limit == 0 || value.size() <= limit;
    }
    std::vector<std::string> options;
    // A feature that lists no options accepts whatever text it gets; otherwise the value must
    // equal an option name, including case.
    if (FAILED(data_->GetOptionNames(feature, options, 0)) || options.empty()) return true;
    return std::find(options.begin(), options.end(), WideToUtf8(value)) != options.end();
}

bool CUICmd_Favorite::IsDefaultValue(const std::string& feature, std::u16string_view value) {
    std::u16string defaultValue;
    // When no default can be found the text stays empty, so an empty value is then the one that
    // counts as default.
    GetDefaultValue(defaultValue, feature);
    return value == defaultValue;
}

bool CUICmd_Favorite::FilterHeaderFooterFeatures(std::vector<std::string>& features) {
    RemoveHeaderFooterFeatures(features);
    return true;
}

// ---- the store as a whole ---------------------------------------------------------------------

bool CUICmd_Favorite::CreateStore(const std::u16string& path) {
    // WriteOrder works from path_, not from this argument, so both must name the same key.
    if (!Access(path)->WriteString(kDriverVersion, kFavoriteStoreVersion)) return false;
    std::vector<std::u16string> defaults;
    GetDefaultFavoriteNames(defaults);
    // Positions follow the order of the description: Standard 0, Previous 1, Large 2.
    for (size_t i = 0; i < defaults.size(); ++i)
        if (!WriteOrder(defaults[i], static_cast<DWORD>(i))) return false;
    return true;
}

bool CUICmd_Favorite::ValidateStore(const std::u16string& path) {
    const auto store = Access(path);
    std::u16string version;
    // A matching version ends the check here; the numbering is not looked at and is left to
    // GetFavoriteNamesInOrder.
    if (store->ReadString(kDriverVersion, version) && version == kFavoriteStoreVersion) return true;
    // Another driver version (or none) wrote the store: every favourite it
    // holds stays, numbered without gaps, and the built-in ones are added.
    std::vector<std::u16string> names, defaults;
    GetFavoriteNamesInOrder(names);
    GetDefaultFavoriteNames(defaults);
    RenumberFavorites(names);
    DWORD next = static_cast<DWORD>(names.size());
    for (const std::u16string& name : defaults) {
        // Missing built-in favourites go behind the existing ones: with two names present the
        // first one added gets 2. An empty display name is skipped, since it would address the
        // favourites key itself.
        if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
        if (!WriteOrder(name, next++)) return false;
    }
    // The version is written last, so a store whose upgrade failed above still shows the old one
    // and is worked on again at the next opening.
    return store->WriteString(kDriverVersion, kFavoriteStoreVersion);
}

// ---- whole favourites -------------------------------------------------------------------------

void FavoriteImage::Set(std::u16string_view value, std::u16string_view text) {
    // Registry value names ignore case, so "order" and "Order" must share one entry. A replaced
    // entry keeps its place and its first spelling.
    for (auto& [name, stored] : values)
        if (CompareNoCaseAscii(name, value) == 0) {
            stored = std::u16string(text);
            return;
        }
    values.emplace_back(std::u16string(value), std::u16string(text));
}

void FavoriteImage::Remove(std::u16string_view value) {
    values.erase(
        std::remove_if(values.begin(), values.end(),
                       [&](const auto& v) { return CompareNoCaseAscii(v.first, value) == 0; }),
        values.end());
}

const std::u16string* FavoriteImage::Find(std::u16string_view value) const {
    // The returned pointer refers into the image and is valid until its values change.
    for (const auto& [name, stored] : values)
        if (CompareNoCaseAscii(name, value) == 0) return &stored;
    return nullptr;
}

namespace {
// The "Local" prefix limits the name to one logon session, whose processes then share the mutex.
constexpr char16_t kStoreMutex[] = u"Local\\QZ Favorite Store";
constexpr DWORD kStoreWaitMs = 30000;
}  // namespace

CFavoriteStoreLock::CFavoriteStoreLock() : mutex_(CreateMutexW(nullptr, FALSE, kStoreMutex)) {
    if (!mutex_) return;
    const DWORD waited = WaitForSingleObject(mutex_, kStoreWaitMs);
    // An abandoned mutex also belongs to the waiter: its last owner ended without releasing it.
    // After a timeout or an error the lock is not held, so callers must ask Held() before they
    // write.
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

CFavoriteStoreLock::~CFavoriteStoreLock() {
    // Releasing is allowed only to the owner, so a lock that timed out just closes its handle.
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
}

bool CUICmd_Favorite::ReadFavoriteImage(std::u16string_view name, FavoriteImage& image) {
    image = FavoriteImage{std::u16string(name), {}};
    if (!IsFavoriteRegistered(name)) return false;
    std::vector<std::u16string> values;
    if (!EnumNames(SubKeyPath(name), false, values)) return false;
    const auto key = Access(SubKeyPath(name));
    for (const std::u16string& value : values) {
        std::u16string text;
        // One unreadable value fails the whole read. ReplaceFavorites drops the old sub-key, so an
        // incomplete image would lose that value when written back.
        if (!key->ReadString(value, text)) return false;
        image.values.emplace_back(value, std::move(text));
    }
    return true;
}

namespace {

// A transaction closed at the end of its scope (uncommitted: dropped).
class Transaction {
  public:
    Transaction() : handle_(CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr)) {}
    ~Transaction() {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // CreateTransaction reports failure as INVALID_HANDLE_VALUE, not as null; mapping it to null
    // gives callers a single test.
    HANDLE get() const { return handle_ == INVALID_HANDLE_VALUE ? nullptr : handle_; }
    bool Commit() { return get() && CommitTransaction(handle_); }

  private:
    HANDLE handle_;
};

// A registry key opened or created inside a transaction and closed with its scope. Changes made
// through it take effect when the transaction commits.
class TransactedKey {
  public:
    TransactedKey(HKEY parent, std::u16string_view sub, HANDLE txn) {
        const std::u16string s(sub);
        if (RegCreateKeyTransactedW(parent, s.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &key_, nullptr, txn, nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~TransactedKey() {
        if (key_) RegCloseKey(key_);
    }
    TransactedKey(const TransactedKey&) = delete;
    TransactedKey& operator=(const TransactedKey&) = delete;
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

}  // namespace

bool CUICmd_Favorite::ReplaceFavorites(const std::vector<std::u16string>& removed,
                                       const std::vector<FavoriteImage>& images) {
    if (path_.empty()) return false;
    // Declared before the keys, so on an early return the keys close first and the uncommitted
    // transaction after them, which discards the work done so far.
    Transaction txn;
    if (!txn.get()) return false;
    TransactedKey favorites(HKEY_CURRENT_USER, path_, txn.get());
    if (!favorites.get()) return false;
    auto drop = [&](std::u16string_view name) {
        // A favourite that is not there needs no deletion and counts as success. This check reads
        // the registry directly, not through the transaction.
        if (name.empty() || !IsFavoriteRegistered(name)) return true;
        const std::u16string key = WideToHexString(name);
        return RegDeleteKeyTransactedW(favorites.get(), key.c_str(), 0, 0, txn.get(), nullptr) ==
               ERROR_SUCCESS;
    };
    for (const std::u16string& name : removed)
        if (!drop(name)) return false;
    for (const FavoriteImage& image : images) {
        // The old sub-key is dropped before a new one is made, so values missing from the image
        // disappear instead of mixing with the new ones.
        if (image.name.empty() || !drop(image.name)) return false;
        TransactedKey key(favorites.get(), WideToHexString(image.name), txn.get());
        if (!key.get()) return false;
        for (const auto& [value, text] : image.values)
            if (RegSetValueExW(key.get(), value.c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(text.data()),
                               static_cast<DWORD>(text.size() * sizeof(char16_t))) != ERROR_SUCCESS)
                return false;
    }
    return txn.Commit();
}

void CUICmd_Favorite::PutFeatureValue(FavoriteImage& image, const std::string& feature,
                                      std::u16string_view value) {
    const std::u16string name = Utf8ToWide(feature);
    // The image counterpart of WriteFavoriteValue: a default is kept as an absent entry here too.
    if (IsDefaultValue(feature, value))
        image.Remove(name);
    else
        image.Set(name, value);
}

bool CUICmd_Favorite::SaveFavorite(
    std::u16string_view name, const std::u16string* comment,
    const std::vector<std::pair<std::string, std::u16string>>& values, bool mustBeNew) {
    if (name.empty() || path_.empty()) return false;
    // Held from the first read to the commit, so the image and the position taken from the count
    // cannot go stale through another holder of this lock. A thread that already holds the mutex
    // can take it again.
    CFavoriteStoreLock lock;
    if (!lock.Held()) return false;
    FavoriteImage image;
    if (IsFavoriteRegistered(name)) {
        if (mustBeNew || !IsStoredLikeUserFavorite(name) || !ReadFavoriteImage(name, image))
            return false;
        std::vector<std::string> features;
        if (!GetFavoriteFeatureNames(name, features)) return false;
        // Storable features are cleared first, so one that is absent from the new values returns
        // to its default. "Order", an existing comment and values of unknown features stay in the
        // image.
        for (const std::string& feature : features) image.Remove(Utf8ToWide(feature));
    } else {
        image.name = std::u16string(name);
        image.Set(kOrder, Utf8ToWide(std::to_string(GetFavoriteCount())));
    }
    if (comment) {
        // Refusing here is still harmless, as nothing has reached the registry yet.
        if (IsDefaultFavorite(name)) return false;
        image.Set(kComment, *comment);
    }
    for (const auto& [feature, value] : values) PutFeatureValue(image, feature, value);
    return ReplaceFavorites({}, {image});
}

// ---- header and footer ------------------------------------------------------------------------

void CUICmd_Favorite::ReconcileHeaderFooter(IFavoriteValueReader& reader,
                                            CFinalSolutionsInfo& solutions,
                                            std::vector<std::string>& changedFeatures,
                                            bool& changed) {
    std::string enabled;
    if (FAILED(data_->GetOption("IsEnableChangeHF", enabled)) || enabled != "True") return;
    auto current = [&](const char* feature) {
        std::u16string value;
        if (FAILED(data_->GetOptionW(feature, value))) value.clear();
        return value;
    };
    for (const SwitchAndPosition& pair : kHeaderFooterPairs) {
        std::u16string storedSwitch, storedPosition;
        // A favourite that does not store the switch says nothing about this pair, so it is left
        // as it is.
        if (!reader.ReadValue(pair.printSwitch, storedSwitch)) continue;
        const bool holdsPosition = reader.ReadValue(pair.position, storedPosition);
        const std::u16string position = current(pair.position);
        if (storedSwitch != current(pair.printSwitch)) {
            changed = true;
            // When the switch itself differs, the position solution is set to empty text. The
            // position is listed as changed only if the favourite stores one.
            solutions.SetSolution(pair.position, "");
            changedFeatures.push_back(pair.printSwitch);
            if (holdsPosition) changedFeatures.push_back(pair.position);
        } else if (holdsPosition) {
            if (storedPosition != position) {
                // The switches agree but the positions do not: the position now in force is handed
                // on as the solution, not the stored one.
                solutions.SetSolution(pair.position, WideToUtf8(position));
                changed = true;
                changedFeatures.push_back(pair.printSwitch);
                changedFeatures.push_back(pair.position);
            }
        } else {
            std::u16string defaultPosition;
            // Favourites leave out defaults, so a missing position stands for the default one and
            // the current position is compared with that. Only the switch is listed then, because
            // there is no stored position to name.
            GetDefaultValue(defaultPosition, pair.position);
            if (position != defaultPosition) {
                solutions.SetSolution(pair.position, WideToUtf8(position));
                changed = true;
                changedFeatures.push_back(pair.printSwitch);
            }
        }
    }
    for (const char* feature : kHeaderFooterFonts) {
        std::u16string stored;
        if (!reader.ReadValue(feature, stored)) continue;
        std::u16string value = current(feature);
        // An empty current font means the default one. Its real name is loaded before comparing,
        // otherwise a favourite that stores that name would seem to differ.
        if (value.empty() && std::string_view(feature) == "HFFont")
            data_->LoadDefaultString(kDefaultHeaderFooterFont, value);
        if (stored != value) {
            changed = true;
            solutions.SetSolution(feature, WideToUtf8(value));
            changedFeatures.push_back(feature);
        }
    }
}

bool CFavoriteFromReg::ReadValue(const std::string& feature, std::u16string& value) {
    bool usedDefault = true;
    // True means the value is really there. A default filled in by the store is reported as
    // missing, which ReconcileHeaderFooter needs to tell the two apart.
    return store_.ReadFavoriteValue(name_, feature, value, usedDefault) && !usedDefault;
}

void CFavoriteFromReg::RemoveValue(const std::string& feature) {
    // With an empty name the path would lead to the favourites key itself, and the delete would
    // hit a value there.
    if (store_.KeyPath().empty() || name_.empty()) return;
    CCurrentUserRegAccess(store_.KeyPath() + u"\\" + WideToHexString(name_))
        .DeleteValue(Utf8ToWide(feature));
}

}  // namespace Qzpf
