// The favourites edit dialog's working list: the favourites of the store in
// display order, with a current position, on which the dialog renames,
// comments, reorders, deletes and adds (imports); only a deletion reaches the
// store at once, the rest is written back when the user confirms. The list
// also answers, for the selected favourite, which value it holds for a
// feature and whether that is the default, and gathers its values for an
// export.
//
// An imported favourite passes CheckImportedFavorite before it joins the
// list: its values are tried against the device's constraints, and
// conflicting ones replaced by the values the constraint engine chooses
// (constraint message 61), or, when a customised driver locks one of them,
// the user is told (message 112) and the favourite joins unchanged.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/favorites/favorite_file.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// The first value of a feature's attribute; empty when it has none.
std::string FirstFeatureAttribute(IDataMgr* data, const std::string& feature, const char* keyword);

class CFavoriteDataCache {
  public:
    // The list is read from the store on first use, so that a display that
    // never shows it leaves the store alone.
    explicit CFavoriteDataCache(IDataMgr* data);
    virtual ~CFavoriteDataCache();
    CFavoriteDataCache(const CFavoriteDataCache&) = delete;
    CFavoriteDataCache& operator=(const CFavoriteDataCache&) = delete;

    IDataMgr* GetDataMgr() const { return data_; }
    CUICmd_Favorite& Store();

    // The store's favourites with their comments, no values.
    void Load();
    // The favourite just applied when nothing changed since, else the first.
    void SelectInitial();

    size_t GetCount();
    DWORD GetCurrentIndex();
    // The list control sets the selection directly.
    void SetCurrentIndex(DWORD index);
    // Null when the list is empty.
    CFavoriteEntry* GetCurrent();
    std::u16string GetCurrentName();
    std::u16string GetCurrentComment();
    CFavoriteEntry* GetAt(size_t index);
    void GetNames(std::vector<std::u16string>& names);
    bool Contains(std::u16string_view name);
    // The first entry of that name; 0 when there is none.
    DWORD IndexOf(std::u16string_view name);
    bool IsDefaultFavorite(std::u16string_view name);
    bool CanMoveUp();
    bool CanMoveDown();
    void MoveUp();
    void MoveDown();
    void SetCurrentName(const std::u16string& name);
    void SetCurrentComment(const std::u16string& comment);
    // Appends the entry; an entry whose name is in the list already becomes
    // the selection.
    void Add(std::unique_ptr<CFavoriteEntry> entry);
    // Removes the selected favourite (never a built-in one) from the list and
    // from the store; false only when the store refused.
    bool DeleteCurrent();
    bool IsExternalFeature(const std::string& feature);

    // The selected favourite's value of a feature, and whether it is the
    // default. False for an empty list.
    bool GetValueText(const std::string& feature, std::u16string& text, bool& isDefault);
    bool GetValueUtf8(const std::string& feature, std::string& text, bool& isDefault);
    // Decimal, or hexadecimal after "0x"; false for a text that is no number.
    bool GetValueInt(const std::string& feature, LONG& value, bool& isDefault);
    // Hexadecimal digit pairs into `bytes`: false (nothing written past
    // `size`) for more bytes than `size`, an odd length or a non-digit;
    // `count` is the number of bytes decoded.
    bool GetValueBytes(const std::string& feature, BYTE* bytes, size_t size, size_t& count,
                       bool& isDefault);
    // The selected favourite's stored values: from the store under the
    // name it was stored under (a favourite renamed in the dialog and not yet
    // written back still exports its values), else the entry's own.
    bool CollectValues(std::map<std::string, std::u16string>& values);

  private:
    void EnsureLoaded();
    // The store's name of the selected favourite: its stored name when the
    // store holds it, else its name.
    std::u16string StoredNameOfCurrent();

    IDataMgr* data_;
    std::unique_ptr<CUICmd_Favorite> store_;
    std::vector<std::unique_ptr<CFavoriteEntry>> entries_;
    DWORD current_ = 0;
    bool loaded_ = false;
};

// The values of a favourite read from a file, as the header and footer
// comparison reads them.
class CFavoriteFromFile : public IFavoriteValueReader {
  public:
    explicit CFavoriteFromFile(CFavoriteEntry& entry) : entry_(entry) {}
    bool ReadValue(const std::string& feature, std::u16string& value) override;
    void RemoveValue(const std::string& feature);

  private:
    CFavoriteEntry& entry_;
};

// What the check of an imported favourite found.
struct ImportCheckResult {
    bool lockedOut = false;  // a value the customised driver locks: message 112
    bool changed = false;    // conflicts replaced: message 61
    std::vector<CstRecord> conflicts;
};

// Checks an imported favourite against the constraints before it joins the
// list; shows message 112 or 61 (owner: `owner`) and fits the entry's values
// as described above. The current settings are put back afterwards. A data
// manager without constraint rules checks nothing.
// `mayChange` (feature, option) stands in for the customised driver's locks
// when given.
using FavoriteLockCheck = std::function<bool(const std::string&, const std::string&)>;
ImportCheckResult CheckImportedFavorite(IDataMgr* data, CUICmd_Favorite& store,
                                        CFavoriteEntry& entry, HWND owner,
                                        const FavoriteLockCheck& mayChange = {});

}  // namespace Qzpf
