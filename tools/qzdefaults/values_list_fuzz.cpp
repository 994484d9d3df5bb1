// The values list as a driver answers it, on any bytes: read without a read
// past the answer, every entry kept in its place or the list refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/qzdefaults/values_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<BYTE> list(data, data + size);
    std::vector<qzdefaults::Value> values;
    std::string error;
    const bool read = qzdefaults::ParseValuesList(list, values, error);
    if (read != error.empty()) __builtin_trap();
    if (read) {
        WORD count;
        std::memcpy(&count, data, 2);
        if (values.size() != count) __builtin_trap();
        for (const qzdefaults::Value& v : values)
            if (v.type > 3 || v.text.size() > size) __builtin_trap();
    }
    return 0;
}
