// Saving and loading favourites from the sheet's small dialogs.
//
// The PostScript models save the current settings under a name
// ("DLG_D018_SaveSetting") and load a stored favourite back
// ("DLG_D019_LoadSetting"); both can delete a favourite. They work on the
// printer's favourites in the registry (CFavoriteRegInfo) and carry the name
// as the setting "SettingName"; the settings go through the data manager's
// favourite storage (SaveSettings and LoadSettings of kind 5).
//
// The PCL and ZLT models save through "DLG_D058_SaveSetting": a new name, or
// one of the user's favourites to overwrite, and a comment; OK writes the
// favourite through the favourites store (CUICmd_Favorite) and makes it the
// current one.
//
// A favourite that cannot be written is reported (strings 4700 and 4701)
// and the dialog stays open, so the user's settings are never taken as
// saved when they are not.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/dsp_info.h"
#include "framework/constraints/cst_engine.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CFavoriteRegInfo;
class IDataMgr;

// The favourite storage kind of the data manager's SaveSettings and LoadSettings.
inline constexpr int kFavoriteStorageKind = 5;
// "A favourite could not be saved" (caption, text with the name) and "could
// not be deleted".
inline constexpr UINT kFavoriteNotSavedCaption = 4700;
inline constexpr UINT kFavoriteNotSavedText = 4701;
inline constexpr UINT kFavoriteNotDeletedCaption = 4702;
inline constexpr UINT kFavoriteNotDeletedText = 4703;

// What the save dialog's OK makes of a name, in the order it checks.
enum class FavoriteSaveVerdict {
    kSave,          // a new name with room left: saved
    kEmptyName,     // message 24, the dialog stays open
    kAskOverwrite,  // a stored name: message 30 decides
    kStoreFull,     // message 29, the dialog stays open
};
FavoriteSaveVerdict JudgeFavoriteSave(const std::u16string& name, bool stored, size_t storedCount,
                                      int maxCount);

// The availability of the delete button: greyed (9) while "SettingName"
// names no favourite of the registry information, else the wrapped state.
class CCstHandler_DeleteSetting : public CCstHandler_Override {
  public:
    CCstHandler_DeleteSetting(ICstHandler* inner, IDataMgr* data, CFavoriteRegInfo* regInfo);
    LONG GetFeatureConstraintState(const char* feature) override;

  private:
    IDataMgr* data_;
    CFavoriteRegInfo* regInfo_;
};

// The name box binding of the PCL and ZLT save dialog: its options are the
// stored favourites with a comment, in the store's order (no keywords,
// state 0), filled again whenever the store's names change; its free text
// is the typed name (empty when bound).
class CDspInfo_SaveSettings_EditComboBox : public CDspInfo_SelectText {
  public:
    using CDspInfo_SelectText::CDspInfo_SelectText;
    bool BuildOptionList(std::vector<Option>& list) override;
    bool UpdateOptionStates() override { return false; }
    // The options refilled when the stored names changed; true then.
    bool ReadValue() override;
};

// Writes the current value of every feature a favourite stores as the
// favourite `name` (its earlier values deleted first, or the favourite made)
// with `comment`; false when any part of it could not be written.
bool WriteCurrentSettingsAsFavorite(IDataMgr* data, const std::u16string& name,
                                    const std::u16string& comment);

// Reports that the favourite `name` could not be saved.
void ShowFavoriteNotSaved(IDataMgr* data, HWND owner, const std::u16string& name);

}  // namespace Qzpf
