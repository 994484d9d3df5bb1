#pragma once

#include <string>

#include "config/ui/controls/ctrl_generic.h"

namespace Qzpf {

class CFavoriteDataCache;

// The favourites tree of the editing dialog.
class CTreeView_Favorite : public CTreeView {
  public:
    CTreeView_Favorite(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                       CFavoriteDataCache* cache)
        : CTreeView(owner, data, dialog, std::move(name)), cache_(cache) {}
    CFavoriteDataCache* GetDataCache() const { return cache_; }

  protected:
    CFavoriteDataCache* cache_;
    std::u16string selected_;
};

}  // namespace Qzpf
