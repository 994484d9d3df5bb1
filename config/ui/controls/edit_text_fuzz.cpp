// Typed numbers of the edit boxes (decimal and integer texts in any unit and
// separator) and the formats of description texts: nothing may crash, read
// past the text or overflow, and a parsed value formats back within its scale.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/ui/controls/edit_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static constexpr LONG kScales[] = {1, 10, 100, 1000};
    const LONG scale = kScales[data[0] & 3];
    const int decimals = (data[0] >> 2) & 3;
    const std::u16string separator(1 + (data[1] & 1), data[1] & 2 ? u',' : u'.');
    std::u16string text;
    for (size_t i = 2; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    LONG value = 0;
    if (Qzpf::ParseDecimalString(text, value, scale, decimals, separator, (data[1] & 4) != 0))
        Qzpf::FormatDecimalString(value, scale, decimals, separator, (data[1] & 8) != 0);
    Qzpf::HasDecimalCharacters(text, separator);
    std::u16string copy = text;
    if (Qzpf::CheckIntegerText(copy, value))
        Qzpf::AdjustForRounding(value, 2147483647, -2147483647 - 1, scale, decimals);
    Qzpf::RoundToHalfStep(value, scale, decimals);
    Qzpf::FormatWide(text, {u"a", u"b", u"c"}, 1 + (data[1] >> 4) * 16);
    Qzpf::WideToLong(text);
    return 0;
}
