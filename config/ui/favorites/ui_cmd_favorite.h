// The favourites of one printer for the current user: named, saved sets of
// document settings kept below the user's per-printer key, one sub-key per
// favourite ("Favorite\<name as four hex digits per UTF-16 unit>") with its
// position ("Order"), its comment ("Comment") and one value per stored
// feature; "DriverVersion" names the driver that last wrote the store. The
// description's "FavoriteDefaultList" options are the built-in favourites:
// "Previous" is stored like a user's favourite, the others hold the values of
// their option attributes ("*" + feature + ":").
//
// Every store object opens, uses and closes its keys per operation; the
// favourites dialogs, combo box, tree and export each build one on the stack.
// A damaged store (an "Order" out of range, repeated or missing, a key name
// that is no favourite name) is repaired by renumbering the favourites found:
// no favourite is ever deleted except by DeleteFavorite.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/commands/ui_cmd.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CCurrentUserRegAccess;
class CFinalSolutionsInfo;
class IDataMgr;

// The value a favourite holds for a feature; false when it holds none.
class IFavoriteValueReader {
  public:
    virtual ~IFavoriteValueReader() = default;
    virtual bool ReadValue(const std::string& feature, std::u16string& value) = 0;
};

// One favourite's key as a whole: every value it holds ("Order", "Comment", the
// features and what else the key keeps), as text, in key order.
struct FavoriteImage {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> values;
    // Sets (or adds) one value.
    void Set(std::u16string_view value, std::u16string_view text);
    void Remove(std::u16string_view value);
    const std::u16string* Find(std::u16string_view value) const;
};

// The lock of the favourites stores, one for every process of the machine:
// each writer of a store holds it from its first read to its last write, so
// two writers never lose each other's changes. A holder that died leaves it
// abandoned, and the next writer takes it: a change reaches the store whole
// or not at all (CUICmd_Favorite::ReplaceFavorites).
class CFavoriteStoreLock {
  public:
    CFavoriteStoreLock();
    ~CFavoriteStoreLock();
    CFavoriteStoreLock(const CFavoriteStoreLock&) = delete;
    CFavoriteStoreLock& operator=(const CFavoriteStoreLock&) = delete;
    bool Held() const { return held_; }

  private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};

// The driver version the store is written for.
inline constexpr char16_t kFavoriteStoreVersion[] = u"6.7.3.1";

// The favourites of the document sheet (UI kind 1): the defaults commands'
// feature filters decide which features a favourite may hold.
class CUICmd_Favorite : public CUICmd_DefaultBase {
  public:
    // Opens the store of the data manager's printer: makes it when missing,
    // brings it to this driver version otherwise.
    explicit CUICmd_Favorite(IDataMgr* data);
    ~CUICmd_Favorite() override;
    CUICmd_Favorite(const CUICmd_Favorite&) = delete;
    CUICmd_Favorite& operator=(const CUICmd_Favorite&) = delete;

    INT_PTR Execute() override { return 0; }

    // As the defaults commands decide, and always true for "Booklet".
    bool IsResettableFeature(const std::string& feature) override;

    virtual bool IsFavoriteRegistered(std::u16string_view name);
    // Names by "Order"; a damaged numbering is repaired first (the names found
    // keep their order where it is sound, the others follow in key order).
    // False when the store cannot be read or a repair could not be written.
    virtual bool GetFavoriteNamesInOrder(std::vector<std::u16string>& names);
    // The favourites registered, built-in ones included.
    virtual DWORD GetFavoriteCount();
    virtual bool IsDefaultFavorite(std::u16string_view name);
    // Display names of the built-in favourites in option order (on a
    // customized driver only "Standard" and "Previous").
    virtual bool GetDefaultFavoriteNames(std::vector<std::u16string>& names);
    virtual std::u16string GetPreviousFavoriteName();
    virtual bool HasComment(std::u16string_view name);
    virtual bool GetCommentedFavoriteNames(std::vector<std::u16string>& names);
    // "Order" 0, 1, 2 ... in list order; false unless the list holds exactly
    // the registered names.
    virtual bool RenumberFavorites(const std::vector<std::u16string>& names);
    // A new favourite at the end of the list; false when registered.
    virtual bool CreateFavorite(std::u16string_view name);
    // A user favourite; the ones after it move up. False also when the key
    // could not be deleted.
    virtual bool DeleteFavorite(std::u16string_view name);
    // Every value copied to the new name, then the old key deleted; on any
    // failure nothing changes.
    virtual bool RenameFavorite(std::u16string_view oldName, std::u16string_view newName);
    // The stored feature values ("Order" and "Comment" stay).
    virtual bool DeleteFavoriteValues(std::u16string_view name);
    virtual bool WriteFavoritePaperSize(std::u16string_view name, const std::string& feature,
                                        std::u16string_view value);
    // A value equal to the feature's default is deleted instead (a missing
    // value means the default); false when that deletion fails.
    virtual bool WriteFavoriteValue(std::u16string_view name, const std::string& feature,
                                    std::u16string_view value);
    // The stored (or built-in) value, else the default with `usedDefault` set
    // and false.
    virtual bool ReadFavoriteValue(std::u16string_view name, const std::string& feature,
                                   std::u16string& value, bool& usedDefault);
    virtual bool WriteFavoriteComment(std::u16string_view name, std::u16string_view comment);

    // The favourite's key as it stands; false when it is not registered or
    // cannot be read.
    virtual bool ReadFavoriteImage(std::u16string_view name, FavoriteImage& image);
    // In one registry transaction, all of it or none: deletes the keys of
    // `removed`, then writes each image as the whole key of its favourite
    // (what the key held before goes). The caller holds CFavoriteStoreLock.
    virtual bool ReplaceFavorites(const std::vector<std::u16string>& removed,
                                  const std::vector<FavoriteImage>& images);
    // A feature value as WriteFavoriteValue keeps it: a value equal to the
    // feature's default is left out (removed from the image).
    void PutFeatureValue(FavoriteImage& image, const std::string& feature,
                         std::u16string_view value);
    // Saves a favourite whole, under the store's lock: a new one at the end of
    // the list, or over an existing one, whose stored feature values all go
    // (its position and the values that are no feature stay). `comment` null
    // keeps the stored comment. False, with the store unchanged, when the
    // favourite is a built-in one other than "Previous", when `mustBeNew` and
    // the name is registered, or when the write failed.
    virtual bool SaveFavorite(std::u16string_view name, const std::u16string* comment,
                              const std::vector<std::pair<std::string, std::u16string>>& values,
                              bool mustBeNew = false);
    virtual bool ReadFavoriteComment(std::u16string_view name, std::u16string& comment);
    virtual bool GetDefaultFavoriteOption(std::u16string_view displayName, std::string& option);
    // The features a favourite may hold: those the defaults commands reset on
    // a document sheet, without secrets. Made once per driver model.
    virtual const std::vector<std::string>& GetStorableFeatures();
    virtual bool GetFavoriteFeatureNames(std::u16string_view name,
                                         std::vector<std::string>& features);
    virtual bool IsDefaultValue(const std::string& feature, std::u16string_view value);
    // Whether a value has the shape the feature's readers take: for a byte
    // array empty or all of its bytes in hexadecimal, for a text at most as
    // long as its type allows, for a feature with options one of them.
    virtual bool IsWellFormedValue(const std::string& feature, std::u16string_view value);
    virtual bool GetDefaultValue(std::u16string& value, const std::string& feature);
    virtual bool FilterHeaderFooterFeatures(std::vector<std::string>& features);
    // While a favourite is applied: keeps the header and footer positions and
    // fonts the user has unless the favourite changes the matching switch.
    virtual void ReconcileHeaderFooter(IFavoriteValueReader& reader, CFinalSolutionsInfo& solutions,
                                       std::vector<std::string>& changedFeatures, bool& changed);
    virtual std::u16string GetFavoriteKeyPath(HANDLE printer);

    const std::u16string& KeyPath() const { return path_; }

  protected:
    // The accessor of one key below HKEY_CURRENT_USER that every operation
    // reads and writes through.
    virtual std::unique_ptr<CCurrentUserRegAccess> Access(std::u16string path);
    virtual bool CreateStore(const std::u16string& path);
    virtual bool ValidateStore(const std::u16string& path);
    virtual void BuildStorableFeatureList(std::vector<std::string>& features);

  private:
    // A favourite key: its name in the registry and the favourite's name.
    struct Entry {
        std::u16string key;
        std::u16string name;
        bool ordered = false;  // "Order" read and understood
        DWORD order = 0;
    };
    bool ReadEntries(std::vector<Entry>& entries);
    std::u16string SubKeyPath(std::u16string_view name) const;
    // Built-in favourites other than "Previous" are never written.
    bool IsWritable(std::u16string_view name);
    bool IsStoredLikeUserFavorite(std::u16string_view name);
    bool WriteOrder(std::u16string_view name, DWORD order);
    bool DeleteValueIfPresent(std::u16string_view name, std::u16string_view value);

    std::u16string path_;
};

// The values a favourite holds, read through a store.
class CFavoriteFromReg : public IFavoriteValueReader {
  public:
    CFavoriteFromReg(CUICmd_Favorite& store, std::u16string name)
        : store_(store), name_(std::move(name)) {}
    bool ReadValue(const std::string& feature, std::u16string& value) override;
    // Deletes the favourite's stored value of the feature (a value it does
    // not hold: nothing happens).
    void RemoveValue(const std::string& feature);

  private:
    CUICmd_Favorite& store_;
    std::u16string name_;
};

// False for the features a favourite never holds; "DeviceCollate" too when
// `excludeDeviceCollate` is exactly 1.
bool IsFavoriteStorableFeature(const std::string& feature, BYTE excludeDeviceCollate);

// A secret ("*Security:" "Encrypt", or a password or passcode by its name):
// never stored in a favourite, never exported.
bool IsSecretFavoriteFeature(IDataMgr* data, const std::string& feature);

// The current value of every storable feature into the built-in "Previous"
// favourite (its old values deleted first); nothing for a PostScript model or
// in a protected browser process.
void SavePreviousFavorite(IDataMgr* data);

// Forgets the storable feature lists (at module unload, and between tests).
void ReleaseFavoriteFeatureLists();

}  // namespace Qzpf
