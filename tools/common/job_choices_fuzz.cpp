// A typed choice against every kind of feature shape, on any bytes: a
// verdict, a reason exactly when the value is not taken, never a read past
// the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/common/job_choices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const qztools::FeatureShape shapes[] = {
        {"PickOne", {"On", "Off"}, "", "", ""},
        {"Integer", {}, "1", "99", "WORD"},
        {"Integer", {}, "", "", "DWORD"},
        {"Integer", {}, "25", "400", "FLOAT"},
        {"Integer", {}, value, value, "LONG"},
        {"Logfont", {}, "", "", "BYTE(4)"},
        {"Logfont", {}, "", "", "BYTE(" + value + ")"},
        {"Text", {}, "", "", ""},
    };
    for (const qztools::FeatureShape& shape : shapes) {
        const qztools::ChoiceCheck check = qztools::CheckChoiceShape("F", value, shape);
        if (check.reason.empty() != (check.fit == qztools::ChoiceFit::Taken)) __builtin_trap();
        if (qztools::SameChoice(shape, value, value) != true) __builtin_trap();
    }
    return 0;
}
