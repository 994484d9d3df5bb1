// Fuzzes the registry-hive text loader: bad text is refused cleanly, and a
// store that loads writes text that loads back to the same store.
#include <cstdlib>
#include <string>

#include "platform/kernel/textstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto store = qz::TextStore::parse(text, &error);
    if (!store) {
        if (error.empty()) std::abort();
        return 0;
    }
    const std::string once = store->serialize();
    auto again = qz::TextStore::parse(once, &error);
    if (!again || again->serialize() != once) std::abort();
    return 0;
}
