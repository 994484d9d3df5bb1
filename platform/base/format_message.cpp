/*
 * Fills a message template with text inserts and delivers the result in the caller's buffer or a
 * newly allocated block. FormatMessageW checks the flags, then Expand walks the template once,
 * using ReadSpecifier for the part after an insert number and Inserts to fetch the text. The whole
 * result is built in a string first, so a refused template leaves the output untouched. Failures
 * go through Fail, which sets the last error and returns 0.
 */
#include "platform/base/format_message.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/sysinfo.h"

namespace {

constexpr int kMaxInsert = 99;

// The inserts given: the entries of the array before its first null one,
// counted only as far as the template needs them.
class Inserts {
  public:
    explicit Inserts(const DWORD_PTR* array) : array_(array) {}

    // Insert `n` (1-based), or null when fewer were given.
    LPCWSTR Get(int n) {
        // Counting goes no further than asked and stops for good at the null entry. With two
        // inserts, Get(3) counts both, meets the 0, sets ended_ and returns null; Get(1) still
        // works afterwards.
        while (counted_ < n && !ended_) {
            if (array_ == nullptr || array_[counted_] == 0)
                ended_ = true;
            else
                ++counted_;
        }
        return n <= counted_ ? reinterpret_cast<LPCWSTR>(array_[n - 1]) : nullptr;
    }

  private:
    const DWORD_PTR* array_;
    int counted_ = 0;
    bool ended_ = false;
};

// Reads the "!...!" specifier after an insert number. Only text specifiers
// are accepted; `spec` gets the specifier with its '!' marks.
bool ReadSpecifier(std::u16string_view text, size_t& pos, std::u16string_view& spec) {
    spec = {};
    if (pos >= text.size() || text[pos] != u'!') return true;
    const size_t close = text.find(u'!', pos + 1);
    if (close == std::u16string_view::npos) return false;
    std::u16string_view inner = text.substr(pos + 1, close - pos - 1);
    if (inner != u"s" && inner != u"ws" && inner != u"ls") return false;
    spec = text.substr(pos, close + 1 - pos);
    pos = close + 1;
    return true;
}

// Returns nullopt for a refused template, which keeps it apart from a valid one that expands to
// empty text.
std::optional<std::u16string> Expand(std::u16string_view text, bool ignoreInserts,
                                     Inserts& inserts) {
    std::u16string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const char16_t c = text[pos++];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (pos >= text.size()) return std::nullopt;
        const char16_t e = text[pos++];
        if (e == u'0') return out;
        if (e >= u'1' && e <= u'9') {
            // Both '%' and the digit are consumed by now, so this is the index of the '%', from
            // where the pass-through copy starts.
            const size_t start = pos - 2;
            int n = e - u'0';
            if (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
                n = n * 10 + (text[pos++] - u'0');
            static_assert(kMaxInsert == 99, "two digits at most");
            std::u16string_view spec;
            if (!ReadSpecifier(text, pos, spec)) return std::nullopt;
            if (ignoreInserts) {
                out.append(text.substr(start, pos - start));
                continue;
            }
            LPCWSTR insert = inserts.Get(n);
            if (insert == nullptr) return std::nullopt;
            // The insert is copied as it is and not scanned again: an insert holding "%1" appears
            // literally.
            out.append(insert);
            continue;
        }
        switch (e) {
            case u'n':
                out += u"\r\n";
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            default:
                out += e;
                break;
        }
    }
    return out;
}

// An empty result also returns 0 but sets no error here, so a caller telling the two apart must
// clear the last error before the call.
DWORD Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD /*dwMessageId*/,
                            DWORD /*dwLanguageId*/, LPWSTR lpBuffer, DWORD nSize,
                            va_list* Arguments) {
    if ((dwFlags & FORMAT_MESSAGE_FROM_STRING) == 0 || lpSource == nullptr || lpBuffer == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0) return Fail(ERROR_INVALID_PARAMETER);
    const bool ignoreInserts = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    // Without the array flag a non-null Arguments would be a va_list, which is refused; null
    // simply means no inserts.
    if (!ignoreInserts && Arguments != nullptr && (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) == 0)
        return Fail(ERROR_INVALID_PARAMETER);

    Inserts inserts(ignoreInserts ? nullptr : reinterpret_cast<const DWORD_PTR*>(Arguments));
    std::optional<std::u16string> text =
        Expand(std::u16string_view(static_cast<LPCWSTR>(lpSource)), ignoreInserts, inserts);
    if (!text) return Fail(ERROR_INVALID_PARAMETER);
    // Keeps the length, and the length plus its NUL, within a DWORD.
    if (text->size() >= 0x7FFFFFFF) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const DWORD length = static_cast<DWORD>(text->size());

    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        // nSize is a minimum here, not a limit: three characters with nSize 0 still get four
        // units.
        const SIZE_T units = length + 1 > nSize ? length + 1 : nSize;
        auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
        if (block == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(block, text->c_str(), (length + 1) * sizeof(WCHAR));
        *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
        // The block now belongs to the caller, who releases it with LocalFree.
        return length;
    }
    if (length + 1 > nSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpBuffer, text->c_str(), (length + 1) * sizeof(WCHAR));
    return length;
}
