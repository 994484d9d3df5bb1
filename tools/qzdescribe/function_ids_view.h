// Every function ID the printer serves for one core's session, with its
// value, as the render plug-in, the print-time requests and the marking
// plug-in read them.
#pragma once

#include <string>
#include <vector>

#include "tools/qzdescribe/settings_view.h"

namespace qzdescribe {

struct FunctionIdView {
    WORD id = 0;
    std::string kind;   // "number", "text", "font" or "unreadable"
    std::string value;  // the number, the text, or the font's face and height
    std::string why;    // for an unreadable ID: what the manager answered
};

std::vector<FunctionIdView> MakeFunctionIds(PrinterSession& session);
std::string FunctionIdsText(const std::vector<FunctionIdView>& ids, const char* title);
std::string FunctionIdsJson(const std::vector<FunctionIdView>& ids);

}  // namespace qzdescribe
