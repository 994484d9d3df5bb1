/*
 * Lists a manager's user forms and converts between list positions and paper-size codes; a
 * replacement source, once set, answers instead of the forms store.
 */
#include "framework/adapters/user_forms.h"

#include "framework/adapters/user_forms_seams.h"
#include "framework/features/paper_forms.h"

namespace Qzpf {

namespace {

// Local and common forms (bits 1 and 2 of the store's selection).
constexpr DWORD kUserFormSelection = 3;

std::function<std::vector<FormEntry>(IDeviceModelMgr*)>& Source() {
    static std::function<std::vector<FormEntry>(IDeviceModelMgr*)> source;
    return source;
}

}  // namespace

std::vector<FormEntry> ListUserForms(IDeviceModelMgr* manager) {
    // A replacement source is called even with a null manager, because this test comes before the
    // null check.
    if (Source()) return Source()(manager);
    std::vector<FormEntry> forms;
    if (manager == nullptr) return forms;
    CForm* store = CForm::GetInstance(manager);
    if (store != nullptr) store->EnumForms(forms, kUserFormSelection, false);
    return forms;
}

LONG UserFormCode(size_t index) {
    if (index < 5) return static_cast<LONG>(262 + index);
    // The codes form two blocks: index 4 gives 266, index 5 gives 287 and index 19 gives 301.
    if (index < kDdmUserFormCount) return static_cast<LONG>(287 + (index - 5));
    return 0;
}

int UserFormIndex(LONG code) {
    if (code >= 262 && code <= 266) return code - 262;
    if (code >= 287 && code <= 301) return code - 287 + 5;
    return -1;
}

namespace seams {

void SetUserFormsSource(std::function<std::vector<FormEntry>(IDeviceModelMgr*)> source) {
    Source() = std::move(source);
}

}  // namespace seams

}  // namespace Qzpf
