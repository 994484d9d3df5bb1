// One paper size as the paper-size features and the forms store list it: a
// description size known to the spooler, a user's common or local form, or
// the custom size. Lengths are micrometres, as in the spooler's forms.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

enum FormKind : DWORD {
    kFormFixed = 0,   // a description option with a spooler form
    kFormCommon = 1,  // a user form in the spooler's forms database
    kFormLocal = 2,   // a user form in the current user's registry branch
    kFormCustom = 3,  // the custom size "SpecifySize"
};

// DEVMODE paper numbers of user forms and of the custom sizes of the two cores.
inline constexpr DWORD kUserPaperId = 256;
inline constexpr DWORD kUniCustomPaperId = 256;
inline constexpr DWORD kPSCustomPaperId = 32767;

struct FormEntry {
    DWORD id = 0;
    DWORD width = 0;
    DWORD length = 0;
    // Imageable area, x from the left edge and y from the top edge.
    LONG left = 0;
    LONG bottom = 0;
    LONG right = 0;
    LONG top = 0;
    DWORD kind = kFormFixed;
    std::string optionName;
    std::u16string formName;
    DWORD flags = 0;
    std::u16string displayName;

    // Equal in everything but the display name.
    bool SameFormAs(const FormEntry& other) const {
        return id == other.id && width == other.width && length == other.length &&
               left == other.left && bottom == other.bottom && right == other.right &&
               top == other.top && kind == other.kind && optionName == other.optionName &&
               formName == other.formName && flags == other.flags;
    }
};

}  // namespace Qzpf
