// The special-pages state of each property sheet: its special-pages lists by
// key (0 the sheet's own list; 1 the list the favorites tree decodes stored
// favorites into) and its special-page constraint manager. A sheet is known
// by its data manager, so two sheets in one process keep their own lists;
// the sheet's owner releases them when the data manager goes. Lookups run
// under the special-pages lock; the objects are used on the sheet's
// user-interface thread without it.
#pragma once

#include "config/specialpages/sp_constraint_mgr.h"
#include "config/specialpages/sp_list.h"

namespace Qzpf {

class IDataMgr;

inline constexpr LONG kSPSheetList = 0;
inline constexpr LONG kSPFavoriteList = 1;

// The list of `key` of the sheet, made empty on first request; null without a sheet.
CSP_ListViewDisplayInfo* FindOrCreateSPListViewDisplayInfo(IDataMgr* sheet, LONG key);
// The sheet's own list (key 0).
CSP_ListViewDisplayInfo* GetSheetSPList(IDataMgr* sheet);
// The sheet's constraint manager, made (with empty sets) on first request.
CSPConstraintMgr* GetSPConstraintMgr(IDataMgr* sheet);
// Deletes the lists and the constraint manager of the sheet.
void ReleaseSheetSpecialPages(IDataMgr* sheet);

}  // namespace Qzpf
