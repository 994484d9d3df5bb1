// What qzsheet adds for the special pages and other dialogs a page opens: the
// steps a script runs in the next modal dialog ("type ID=TEXT; pick ID=ITEM;
// click ID; menu ID=ITEM; ok" ...), and the special pages the kept document
// carries, decoded from its "SpecialPagesSummary" value as the render side
// reads it, each page with its options named by their summary codes.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {
class IDataMgr;
class IDeviceModelMgr;
}  // namespace Qzpf

namespace qzsheet {

struct DialogStep {
    enum Kind { Type, Pick, Click, Menu, Ok, Cancel } kind;
    int id = 0;
    std::u16string text;
};

// Parses a dialog script; false with `error` set for a step it cannot read.
bool ParseDialogScript(const std::string& script, std::vector<DialogStep>& steps,
                       std::string& error);
// Runs the steps in the dialog; the results, one line per step ("done" or
// why not). A dialog the steps leave open is cancelled.
std::vector<std::string> RunDialogScript(HWND dialog, const std::vector<DialogStep>& steps);

// The special pages of the settings, one line per page in job order,
// after a heading with the value's size and record count; "no special pages"
// when the value holds none.
std::string SpecialPagesText(Qzpf::IDeviceModelMgr& manager);

}  // namespace qzsheet
