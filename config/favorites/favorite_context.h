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

// What the favourites controls show: the data manager and the control that
// lists the names.
class CFavoriteUIInfo {
  public:
    CFavoriteUIInfo(IDataMgr* data, UINT nameControlId)
        : data_(data), nameControlId_(nameControlId) {}
    virtual ~CFavoriteUIInfo() = default;
    IDataMgr* GetDataMgr() const { return data_; }
    UINT GetNameControlId() const { return nameControlId_; }

  private:
    IDataMgr* data_;
    UINT nameControlId_;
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
