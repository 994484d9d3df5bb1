// Feeds outside texts (attribute values, registry and INI values, resource
// strings) to the utility parsers: none may crash, hang or read past its input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "framework/util/display_text.h"
#include "framework/util/hex_text.h"
#include "framework/util/number_parse.h"
#include "framework/util/text_convert.h"

using namespace Qzpf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    // Exact-size heap copies (a string's spare capacity would hide a read one
    // past the end); the narrow text has its NUL for the C-string parsers.
    const size_t n = size - 1;
    std::unique_ptr<char[]> narrowCopy(new char[n + 1]);
    std::memcpy(narrowCopy.get(), data + 1, n);
    narrowCopy[n] = '\0';
    const std::string_view narrow(narrowCopy.get(), n);
    std::unique_ptr<char16_t[]> wideCopy(new char16_t[n / 2]);
    for (size_t i = 0; i < n / 2; ++i)
        wideCopy[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    const std::u16string_view wide(wideCopy.get(), n / 2);

    switch (selector % 6) {
        case 0: {
            DWORD u = 0;
            LONG s = 0;
            ParseUnsignedNumber(narrowCopy.get(), &u);
            ParseSignedNumber(narrowCopy.get(), &s);
            ParseHexDigits(narrowCopy.get(), &u);
            ParseIntAutoBase(narrowCopy.get());
            break;
        }
        case 1: {
            BYTE out[64];
            DWORD capacity = selector & 0x40 ? 0 : sizeof out;
            HexPairsToBytes(narrowCopy.get(), out, &capacity);
            UrlEncode(narrow);
            break;
        }
        case 2: {
            const std::u16string decoded = HexStringToWide(wide);
            WideToHexString(decoded);
            break;
        }
        case 3:
            RemoveMnemonics(wide);
            CutTextAtPlaceholder(wide);
            RemoveLineFeeds(wide);
            IsBlankText(wide);
            break;
        case 4: {
            // The key is taken from the front of the text.
            const size_t keyLength = wide.empty() ? 0 : wide[0] % 8;
            const std::string_view key = narrow.substr(0, std::min(keyLength, narrow.size()));
            SelectTextVariant(wide, key);
            break;
        }
        case 5: {
            std::u16string text = Utf8ToWide(narrow);
            WideToUtf8(wide);
            WideToMultiByteString(wide, selector & 0x80 ? 932 : CP_ACP);
            MultiByteToWideString(narrow, selector & 0x80 ? 932 : CP_ACP);
            TruncateToAnsiLength(text, selector & 0x80 ? 932 : CP_UTF8, selector & 0x1F);
            break;
        }
    }
    return 0;
}
