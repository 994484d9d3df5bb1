// Feeds arbitrary bytes to the resource-script reader: it must either parse
// or throw ResourceScriptError, never crash or read past the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/modules/resource_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        qz::ResourceScript script = qz::ResourceScript::Parse(text);
        for (const auto& [id, s] : script.strings()) {
            const std::u16string* found = script.FindString(id);
            if (found && found->size() > 65535) __builtin_trap();
        }
    } catch (const qz::ResourceScriptError&) {
    }
    return 0;
}
