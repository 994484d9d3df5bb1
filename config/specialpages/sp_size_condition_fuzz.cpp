// Fuzz target: the custom-size condition of a description's constraint macro
// ("^(100000,148000,297000,432000)^>=WIDTH(182000)-"). The parse ends for
// every text, and an operator it keeps is one of the four comparisons.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/specialpages/sp_rules.h"

namespace {

bool Known(const std::string& op) {
    return op.empty() || op == ">=" || op == ">" || op == "<=" || op == "<";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Qzpf::SPSizeCondition c = Qzpf::ParseSPSizeCondition(text);
    if (!Known(c.widthOp) || !Known(c.lengthOp)) std::abort();
    if (size > Qzpf::kSPMaxConditionText && !(c == Qzpf::SPSizeCondition{})) std::abort();
    return 0;
}
