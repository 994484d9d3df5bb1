// Resource references of the description: texts such as
// "RESDLL.StringRes.2001" that name an option of the feature "RESDLL" (whose
// "*Name:" lists the DLLs) and a resource id in them.
#pragma once

#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Finds "RESDLL." anywhere in `text`; the option is what follows up to the
// next '.', the id text everything after that '.'. False without "RESDLL."
// or without the second '.'.
bool SplitResourceReference(std::string_view text, std::string_view& option,
                            std::string_view& idText);

// A plain decimal number: one or more digits and nothing else, at most
// 0xFFFFFFFF. False (and `id` unchanged) otherwise.
bool ParseResourceId(std::string_view text, UINT& id);

}  // namespace Qzpf
