/*
 * Lists a printer's custom paper forms as text or JSON, with the write access to shared forms and
 * the limits the description sets. RunForms asks the forms store that belongs to the given
 * manager, so the manager must be bound to the printer's settings beforehand. The status is done
 * in both formats, an empty list included.
 */
#include "tools/qzsheet/forms_view.h"

#include <vector>

#include "framework/features/paper_forms.h"
#include "platform/base/text.h"
#include "tools/common/conventions.h"
#include "tools/common/text_out.h"

namespace qztools {
namespace {

// "Full": shared forms may be added and changed; "add only": added but not
// changed; "none": shared forms cannot be written.
const char* AccessText(DWORD level) {
    // A level other than the two named ones reads as "none", so an unknown level does not promise
    // access.
    switch (level) {
        case Qzpf::kFormsAddAndChange:
            return "full";
        case Qzpf::kFormsAddOnly:
            return "add only";
        default:
            return "none";
    }
}

// Micrometres as millimetres with one decimal.
std::string Millimetres(DWORD micrometres) {
    // Adding 50 before the division rounds to the nearest tenth: 215900 gives 2159 and prints
    // 215.9, while 279 gives 3 and prints 0.3.
    const DWORD tenths = (micrometres + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

int RunForms(Qzpf::CDeviceModelMgr& manager, bool json, std::string& out) {
    Qzpf::CForm* forms = Qzpf::CForm::GetInstance(&manager);
    std::vector<Qzpf::FormEntry> list;
    forms->EnumForms(list, 3, false);
    const DWORD access = forms->GetDBAccessLevel();
    std::string maxShared, maxOwn;
    // The limits stay texts as the description gives them; one that cannot be read prints as 0.
    if (FAILED(manager.GetGlobalAttributeString("*MaxCommonForm:", maxShared))) maxShared = "0";
    if (FAILED(manager.GetGlobalAttributeString("*MaxLocalForm:", maxOwn))) maxOwn = "0";
    if (json) {
        out += "{\"access\": " + JsonString(AccessText(access)) +
               ", \"maxShared\": " + JsonString(maxShared) + ", \"maxOwn\": " + JsonString(maxOwn) +
               ", \"forms\": [";
        for (size_t i = 0; i < list.size(); ++i) {
            const Qzpf::FormEntry& f = list[i];
            // Width and length go out here as the store's whole numbers; the text listing below
            // turns them into millimetres.
            out += std::string(i ? ", " : "") + "{\"keyword\": " + JsonString(f.optionName) +
                   ", \"name\": " + JsonString(qz::ToUtf8(f.formName)) +
                   ", \"shared\": " + (f.kind == Qzpf::kFormCommon ? "true" : "false") +
                   ", \"width\": " + std::to_string(f.width) +
                   ", \"length\": " + std::to_string(f.length) +
                   ", \"flags\": " + std::to_string(f.flags) + "}";
        }
        out += "]}\n";
        return kExitDone;
    }
    out += "Custom forms (shared forms: " + std::string(AccessText(access)) + " access, at most " +
           maxShared + " shared and " + maxOwn + " own):\n";
    if (list.empty()) out += "  (none)\n";
    for (const Qzpf::FormEntry& f : list)
        out += "  " + f.optionName + "  " + qz::ToUtf8(f.formName) + "  " + Millimetres(f.width) +
               " x " + Millimetres(f.length) + " mm  " +
               (f.kind == Qzpf::kFormCommon ? "shared" : "own") + "\n";
    return kExitDone;
}

}  // namespace qztools
