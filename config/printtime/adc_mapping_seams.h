// What the mapping of the device's tray media reads from a media name, for
// tests and the fuzz target.
#pragma once

#include <string>

namespace Qzpf::adcmap {

// "name(custom)": `name` keeps the text before the first "(", `custom` gets
// the text after it up to the last ")", or all the rest when no ")" follows
// the "(". A name without "(" is left as it is.
void SplitCustomName(std::string& name, std::string& custom);

}  // namespace Qzpf::adcmap
