// The device database source reader and builder on any text: a source is
// either refused with a SourceError or built into files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "render/testing/ddd_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const dddbuild::Database db =
            dddbuild::ParseSource(std::string_view(reinterpret_cast<const char*>(data), size));
        const dddbuild::Files files = dddbuild::Build(db);
        if (files.ddd.empty()) __builtin_trap();
    } catch (const dddbuild::SourceError&) {
    }
    return 0;
}
