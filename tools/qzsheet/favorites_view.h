// qzsheet's favourites: the saved settings sets of a printer for the current
// user, as the favourites dialogs see them through the plug-in's store. Lists
// them (position, name, built-in or own, comment, the values each holds),
// saves the document's current settings as one, renames or deletes one.
#pragma once

#include <string>
#include <vector>

#include "framework/model/device_model_mgr.h"
#include "platform/base/wintypes.h"

namespace qztools {

// Binds `manager` to the settings of a document (its DEVMODE with the
// private part at `privateOffset`) as the plug-in reads them for the stores
// of `situation`; false when the description cannot be used.
bool BindDocumentSettings(Qzpf::CDeviceModelMgr& manager, HANDLE printer,
                          std::vector<BYTE>& document, size_t privateOffset, IUnknown* helper,
                          bool postScript, int situation);

struct FavoritesRequest {
    enum Kind { List, Save, Rename, Delete, Export, Import } kind = List;
    std::u16string name;     // Export: the favourite exported
    std::u16string file;     // Export, Import: the exchange file (a Windows path)
    std::u16string newName;  // Rename
    std::u16string comment;  // Save
};

// Does the request on the document's printer and prints the list after it
// into `out` (text, or JSON). Returns a tool exit status; `error` says why a
// request was not done.
int RunFavorites(Qzpf::CDeviceModelMgr& manager, const FavoritesRequest& request, bool json,
                 std::string& out, std::string& error);

}  // namespace qztools
