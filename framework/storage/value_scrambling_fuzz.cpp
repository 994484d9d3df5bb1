// Fuzz target: decoding of protected values read from printer data and the
// registry (Base64 text of any bytes), and the round trip of what decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "framework/storage/value_scrambling.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string plain = Qzpf::DecodeProtectedValue(text);
    if (!plain.empty() && Qzpf::DecodeProtectedValue(Qzpf::EncodeProtectedValue(plain)) != plain)
        std::abort();

    // The primitive with an exact-size output buffer.
    if (size > 0) {
        std::vector<BYTE> out(3 * ((size + 3) / 4));
        int outLength = 0;
        (void)Qzpf::Base64Decode(text.data(), static_cast<int>(size), out.data(), &outLength,
                                 static_cast<int>(out.size()));
    }
    return 0;
}
