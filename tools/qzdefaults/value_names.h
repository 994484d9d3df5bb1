// The names of the values a printer's settings request interface lists: the
// interface lists each value by number only, in the order the driver's
// settings model serves them. A model of the same printer, made here the way
// the configuration plug-in makes its own, serves the same values in the same
// order and knows what each stands for.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qzdefaults {

struct ValueName {
    std::string name;     // the setting behind the value, else what the driver's value is
    std::string display;  // the setting's display name; empty when it has none
};

// One name per value, in the values list's order; empty (with `error` set)
// when the printer's settings cannot be read.
std::vector<ValueName> ValueNames(HANDLE printer, bool postScript, std::string& error);

}  // namespace qzdefaults
