// The context objects of the favourites dialogs: the save and load dialogs
// share the store of the printer's saved settings sets and the name list
// they show (CDspFavoriteInfo); the editing dialog keeps the settings sets it
// edits (CFavoriteDataCache, config/favorites/favorite_cache.h). The dialogs' controls keep them
// without owning them.
#pragma once

#include <memory>

#include "config/favorites/favorite_cache.h"
#include "framework/storage/current_user_reg.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// What the favourites controls show: the data manager, the control that
// lists the names, the name limits ("*MaxLength:" and "*MinLength:" of
// "SettingName") and how many favourites the store takes (the options of
// "SettingNameSelect" but its first); `changed` asks the name list to be
// filled again (set at first and by a deletion).
class CFavoriteUIInfo {
  public:
    CFavoriteUIInfo(IDataMgr* data, UINT nameControlId)
        : data_(data), nameControlId_(nameControlId) {
        ReadFavoriteNameLimits(data, maxLength_, minLength_, maxCount_);
    }
    virtual ~CFavoriteUIInfo() = default;
    IDataMgr* GetDataMgr() const { return data_; }
    virtual UINT GetNameControlId() const { return nameControlId_; }
    virtual int GetMaxLength() const { return maxLength_; }
    virtual int GetMinLength() const { return minLength_; }
    virtual int GetMaxCount() const { return maxCount_; }
    virtual bool IsChanged() const { return changed_; }
    virtual void SetChanged(bool changed) { changed_ = changed; }

    // The limits as the description gives them (0 for a missing one).
    static void ReadFavoriteNameLimits(IDataMgr* data, int& maxLength, int& minLength,
                                       int& maxCount);

  private:
    IDataMgr* data_;
    UINT nameControlId_;
    int maxLength_ = 0;
    int minLength_ = 0;
    int maxCount_ = 0;
    bool changed_ = true;
};

class CDspFavoriteInfo {
  public:
    CDspFavoriteInfo(HANDLE printer, IDataMgr* data, UINT nameControlId)
        : regInfo_(printer), uiInfo_(data, nameControlId) {}
    virtual ~CDspFavoriteInfo() = default;
    CFavoriteRegInfo& RegInfo() { return regInfo_; }
    CFavoriteUIInfo& UIInfo() { return uiInfo_; }

  private:
    CFavoriteRegInfo regInfo_;
    CFavoriteUIInfo uiInfo_;
};

}  // namespace Qzpf
