// Fuzz target: the expression evaluator over arbitrary constraint-rule texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/description/expr_evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Qzpf::CExprScanner scanner(text);
    (void)Qzpf::Evaluate(scanner);
    (void)Qzpf::Evaluate(scanner);
    return 0;
}
