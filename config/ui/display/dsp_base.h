// The base of every display of a sheet run (tabs, dialogs, property pages):
// what the sheet run asks of the tabs it owns.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

class CDspBase {
  public:
    virtual ~CDspBase() = default;
    // Adds the display's page to the core's sheet through the UI context's
    // callback; the page handle, 0 (or negative) when the core refused it.
    // Every display kind that can be a tab answers it itself.
    virtual LONG_PTR CreatePage() = 0;
};

}  // namespace Qzpf
