// What the tidying of document-properties files reads from a record, for
// tests and the fuzz target: the owner window's number and whether a name
// is one of the driver's own files.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf::docprop {

// The window a record's text names (hexadecimal, at most 16 digits); false
// for any other text.
bool ParseOwnerWindow(const std::u16string& text, HWND& window);
// True for a name directly in `folder` that begins with the driver's prefix
// "qz" (letters compared without case) and climbs nowhere.
bool IsOwnFileName(const std::u16string& name, const std::u16string& folder);

}  // namespace Qzpf::docprop
