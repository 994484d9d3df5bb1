// The values list a printer's settings request interface answers (request 1):
// a count and the data size, then per value a 12-byte entry (request ID, kind,
// size, offset into the data) and the data. Read from the driver's bytes,
// every size and offset checked against them first.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qzdefaults {

// One entry: its request ID, kind and value.
struct Value {
    WORD id = 0;
    WORD type = 0;  // 1 integer, 2 text, 3 font; 0 an entry whose value cannot be read
    LONG number = 0;
    std::string text;  // a text's value, a font's face name
};

// The entries of `list` in their order (an entry whose value lies outside
// the data keeps its place, of kind 0); false with `error` set when the list
// is shorter than its header or its entries.
bool ParseValuesList(const std::vector<BYTE>& list, std::vector<Value>& values, std::string& error);

}  // namespace qzdefaults
