// Copying texts that come from devices or callers into fixed-size fields: never past the
// field, always terminated, the rest of the field zero.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Copies `text` (up to its first zero byte) into `field` of `size` bytes. A text that does not
// fit is cut to size - 1 bytes, and a UTF-8 sequence that the cut would split is left out
// whole. Returns whether the text was cut. Without `pad` only the text and its terminator are
// written (caller buffers whose size is only known as a minimum).
inline bool dmq_copy_text(char* field, size_t size, std::string_view text, bool pad = true) {
    if (field == nullptr || size == 0) return false;
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    size_t n = text.size();
    const bool cut = n > size - 1;
    if (cut) {
        n = size - 1;
        // Back up over continuation bytes, then over their lead byte.
        size_t k = n;
        while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
        if (k < n || (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n = k;
    }
    if (n > 0) std::memcpy(field, text.data(), n);  // an empty text may have no bytes at all
    std::memset(field + n, 0, pad ? size - n : 1);
    return cut;
}

template <size_t N>
bool dmq_copy_text(char (&field)[N], std::string_view text) {
    return dmq_copy_text(field, N, text);
}
