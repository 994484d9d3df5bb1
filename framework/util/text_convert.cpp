/*
 * Converts text between UTF-16 and a code page with the platform's two conversion calls. Each
 * conversion runs in two passes, the first asking for the size and the second filling a buffer of
 * that size. The UTF-8 and ANSI helpers only fix the code page of the two general string
 * functions. Failure is reported as an empty string, a 0 or a false, and running out of memory for
 * the result buffer counts as such a failure.
 */
#include "framework/util/text_convert.h"

#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "platform/base/text.h"

namespace Qzpf {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Byte length of `text` in `codePage`, or -1 when it cannot be converted.
int64_t ByteLength(std::u16string_view text, UINT codePage) {
    // Handled apart because the platform call rejects a length of 0, and an empty text is no
    // error.
    if (text.empty()) return 0;
    // The platform call takes an int length.
    if (text.size() > INT_MAX) return -1;
    const int n = WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWSTR>(text.data()),
                                      static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    return n > 0 ? n : -1;
}

}  // namespace

int MultiByteToNewWide(const char* text, WCHAR** out, UINT codePage) {
    // Cleared before any other check, so every later failure leaves the caller with null.
    if (out == nullptr) return 0;
    *out = nullptr;
    if (text == nullptr) return 0;
    // Length -1 means up to and including the NUL, so the count covers the terminator: "" needs 1.
    const int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0) return 0;
    // The nothrow form turns a failed allocation into the 0 result. The unique_ptr frees the
    // buffer if the second pass fails; on success ownership goes to the caller.
    std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[static_cast<size_t>(needed)]);
    if (!buffer) return 0;
    const int written = MultiByteToWideChar(codePage, 0, text, -1, buffer.get(), needed);
    if (written <= 0) return 0;
    *out = buffer.release();
    return written;
}

// Takes the length from the view, so no NUL is needed at the end and NULs inside are converted
// like other characters. An empty result can mean empty input or failure; a caller that cares must
// check the input.
std::u16string MultiByteToWideString(std::string_view text, UINT codePage) {
    std::u16string wide;
    if (text.empty() || text.size() > INT_MAX) return wide;
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return wide;
    try {
        wide.resize(static_cast<size_t>(needed));
    } catch (const std::bad_alloc&) {
        return {};
    }
    const int written = MultiByteToWideChar(codePage, 0, text.data(), length,
                                            reinterpret_cast<LPWSTR>(wide.data()), needed);
    if (written <= 0) return {};
    // Trims to what the second pass really wrote.
    wide.resize(static_cast<size_t>(written));
    return wide;
}

// Mirror of MultiByteToWideString. The null default-character arguments let the page use its own
// substitute for characters it lacks.
std::string WideToMultiByteString(std::u16string_view text, UINT codePage) {
    std::string narrow;
    if (text.empty() || text.size() > INT_MAX) return narrow;
    const auto* wide = reinterpret_cast<LPCWSTR>(text.data());
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return narrow;
    try {
        narrow.resize(static_cast<size_t>(needed));
    } catch (const std::bad_alloc&) {
        return {};
    }
    const int written =
        WideCharToMultiByte(codePage, 0, wide, length, narrow.data(), needed, nullptr, nullptr);
    if (written <= 0) return {};
    narrow.resize(static_cast<size_t>(written));
    return narrow;
}

std::u16string Utf8ToWide(std::string_view text) {
    return MultiByteToWideString(text, CP_UTF8);
}
std::string WideToUtf8(std::u16string_view text) {
    return WideToMultiByteString(text, CP_UTF8);
}
std::u16string AnsiToWide(std::string_view text) {
    return MultiByteToWideString(text, CP_ACP);
}
std::string WideToAnsi(std::u16string_view text) {
    return WideToMultiByteString(text, CP_ACP);
}
// Goes through UTF-16, as there is no direct conversion between two code pages.
std::string AnsiToUtf8(std::string_view text) {
    return WideToUtf8(AnsiToWide(text));
}

bool TruncateToAnsiLength(std::u16string& text, UINT codePage, size_t maxBytes) {
    // Byte lengths are additive per character in the stateless pages used here,
    // so each character is measured once instead of re-converting the whole text
    // after every removal.
    std::vector<size_t> ends;  // end index of each character
    std::vector<int64_t> bytes;
    int64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        size_t next = i + 1;
        // A high surrogate without its low half is measured alone, as one unit.
        if (IsHighSurrogate(text[i]) && next < text.size() && IsLowSurrogate(text[next])) ++next;
        const int64_t n = ByteLength(std::u16string_view(text).substr(i, next - i), codePage);
        if (n < 0) return false;  // unknown page: leave the text alone
        bytes.push_back(n);
        ends.push_back(next);
        total += n;
        i = next;
    }
    // Drops whole characters from the end. For one single-byte and two double-byte characters with
    // a limit of 4, the total goes from 5 to 3, count to 2, and ends[1] gives the units to keep.
    size_t count = bytes.size();
    while (count > 0 && total > static_cast<int64_t>(maxBytes)) total -= bytes[--count];
    const size_t keep = count == 0 ? 0 : ends[count - 1];
    // Nothing was dropped, so the text already fitted.
    if (keep == text.size()) return false;
    text.resize(keep);
    return true;
}

// Works on bytes without the C locale, so the bytes of multi-byte characters in UTF-8 pass
// unchanged.
std::string UpperCaseAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace Qzpf
