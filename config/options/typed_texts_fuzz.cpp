// Texts users type into the option dialogs and values read back from stored
// settings: font sizes (whole and half points with any separator), e-mail
// addresses cut to their field's byte limit, web addresses checked before
// a browser may open them, perfect-binding lengths and CAC passwords in
// protected form. Nothing may crash or read past a text; a parsed size
// formats back to a size that parses to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/options/hf_font_controls.h"
#include "config/options/perfect_binding.h"
#include "config/printtime/start_job_checks.h"
#include "framework/storage/protected_secret.h"
#include "framework/util/text_convert.h"
#include "platform/base/wintypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static constexpr const char16_t* kSeparators[] = {u".", u",", u"' ", u"\u066b"};
    const std::u16string separator = kSeparators[data[0] & 3];
    const LONG minimum = (data[0] >> 2) & 15;
    const LONG maximum = minimum + data[1];
    std::u16string text;
    std::string narrow;
    for (size_t i = 2; i + 1 < size; i += 2) {
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        narrow += static_cast<char>(data[i]);
    }

    LONG value = 0;
    if (Qzpf::ParseWholePointSize(text, 0, 8, minimum, maximum, value) &&
        (value < minimum || value > maximum))
        std::abort();
    LONG tenths = 0;
    if (Qzpf::ParseHalfPointSize(text, separator, minimum, maximum, tenths)) {
        const LONG snapped = Qzpf::SnapToHalfPoint(tenths);
        const std::u16string shown = Qzpf::FormatHalfPointSize(snapped, separator);
        LONG again = 0;
        if (!Qzpf::ParseHalfPointSize(shown, separator, 0, maximum, again) || again != snapped)
            std::abort();
    }

    // An e-mail address cut to a field of up to 63 bytes in either code page.
    std::u16string address = text;
    const size_t limit = data[1] & 63;
    Qzpf::TruncateToAnsiLength(address, data[0] & 128 ? 932 : 1252, limit);
    if (address.size() > text.size()) std::abort();

    // A web address is opened only as http or https.
    if (Qzpf::IsWebAddress(text)) Qzpf::BuildAccountingAddress(text, u"user");

    Qzpf::FormatPerfectBindingLength(narrow, data[0] & 64 ? "Inches" : "Millimeter", u"mm", u"in");
    if (Qzpf::IsProtectedSecret(narrow)) Qzpf::MatchesProtectedSecret(text.substr(0, 8), narrow);
    return 0;
}
