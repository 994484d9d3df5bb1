/*
 * Turns the character rules of a feature or option into byte lists and checks texts against them,
 * and applies length and blank rules to job texts. The constructor fills four lists, which the
 * checks then only read. IsAllowedString converts its text to the description's code page and
 * IsAllowedMbcsString takes bytes already in it; both hand over to WalkBytes. The free functions
 * know nothing of those lists: they count bytes and find lead bytes in the machine's ANSI code
 * page, so the two halves can disagree about where a character starts.
 */
#include "framework/jobheader/check_string_code.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/model/device_model_mgr.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

// Lead bytes of the cut and blank rules: those of the machine's ANSI code
// page, so that on a 932 machine 0x81-0x9F and 0xE0-0xFC start a character,
// and on a single-byte page such as 1252 no byte does.
bool IsLeadByteAnsi(BYTE c) {
    return IsDBCSLeadByte(c) != FALSE;
}

// Null counts as empty, which lets CheckStringLimits and IsBlankText take a null text without a
// test of their own.
size_t Length(const char* text) {
    return text ? std::strlen(text) : 0;
}

}  // namespace

CCheckStringCode::CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature)
    : manager_(manager), feature_(feature) {
    LoadAll(false);
}

CCheckStringCode::CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature,
                                   const std::string& option)
    : manager_(manager), feature_(feature), option_(option) {
    LoadAll(true);
}

CCheckStringCode::~CCheckStringCode() = default;

void CCheckStringCode::LoadAll(bool optionForm) {
    LoadCodeList("*MinMaxSb:", singleRanges_, optionForm);
    LoadCodeList("*InhibitCharsSb:", singleInhibited_, optionForm);
    LoadCodeList("*MinMaxDb:", doubleRanges_, optionForm);
    LoadCodeList("*InhibitCharsDb:", doubleInhibited_, optionForm);
}

// Appends to the list and never clears it, so a second call with the same list doubles its
// entries. A null manager or a failed query leaves the list as it was.
void CCheckStringCode::LoadCodeList(const std::string& keyword, std::vector<BYTE>& list,
                                    bool optionForm) {
    if (!manager_) return;
    std::vector<std::string> values;
    HRESULT hr = optionForm ? manager_->GetOptionAttributeValues(feature_, option_, keyword, values)
                            : manager_->GetFeatureAttributeValues(feature_, keyword, values);
    if (FAILED(hr)) return;
    for (const std::string& value : values) {
        std::string text = value;
        while (!text.empty()) {
            char* end = nullptr;
            // strtol skips leading blanks and stops at the first character that is no hex digit,
            // so "46 47,48" gives 46, the 47 is passed over on the way to the comma, and 48
            // follows.
            const long number = std::strtol(text.c_str(), &end, 16);
            // The zero test comes before the cut to one byte: 141 becomes 41 and -1 becomes FF. A
            // dropped zero leaves no gap, so later numbers move forward in the pairing.
            if (number != 0) list.push_back(static_cast<BYTE>(number & 0xFF));
            if (*end == '\0') break;
            const size_t comma = text.find(',');
            if (comma == std::string::npos) break;
            text.erase(0, comma + 1);
        }
    }
}

// The list is read as low and high pairs, both ends included; an odd last byte is ignored. An
// empty list matches nothing, so WalkBytes then refuses every single byte.
bool CCheckStringCode::InSingleByteRange(BYTE c) const {
    for (size_t i = 0; i + 1 < singleRanges_.size(); i += 2)
        if (singleRanges_[i] <= c && c <= singleRanges_[i + 1]) return true;
    return false;
}

bool CCheckStringCode::IsInhibitedSingleByte(BYTE c) const {
    return std::find(singleInhibited_.begin(), singleInhibited_.end(), c) != singleInhibited_.end();
}

// Each range takes four bytes: low lead, low trail, high lead, high trail. Characters compare as
// one 16-bit number, so with 81,40,9F,FC the pair 82 A0 passes, since 0x8140 <= 0x82A0 <= 0x9FFC.
// If the length is no multiple of four, the whole list is refused, because its grouping is
// unknown.
bool CCheckStringCode::InDoubleByteRange(BYTE lead, BYTE trail) const {
    if (doubleRanges_.size() % 4 != 0) return false;
    const unsigned value = lead * 256u + trail;
    for (size_t i = 0; i < doubleRanges_.size(); i += 4) {
        const unsigned low = doubleRanges_[i] * 256u + doubleRanges_[i + 1];
        const unsigned high = doubleRanges_[i + 2] * 256u + doubleRanges_[i + 3];
        if (low <= value && value <= high) return true;
    }
    return false;
}

bool CCheckStringCode::IsInhibitedDoubleByte(BYTE lead, BYTE trail) const {
    for (size_t i = 0; i + 1 < doubleInhibited_.size(); i += 2)
        if (doubleInhibited_[i] == lead && doubleInhibited_[i + 1] == trail) return true;
    return false;
}

// Steps by whole characters, so a trail byte is never tested against the single-byte rules. In
// page 932 the bytes 41 82 A0 are checked as 41 and then as the pair 82 A0. A page without lead
// bytes, UTF-8 among them, sends each byte through the single-byte branch.
bool CCheckStringCode::WalkBytes(std::string_view bytes, UINT codePage, bool singleByteOnly) const {
    size_t i = 0;
    while (i < bytes.size()) {
        const BYTE c = static_cast<BYTE>(bytes[i]);
        if (IsDBCSLeadByteEx(codePage, c)) {
            // A lead byte without its trail byte is not a character.
            if (i + 1 >= bytes.size()) return false;
            const BYTE trail = static_cast<BYTE>(bytes[i + 1]);
            if (singleByteOnly || !InDoubleByteRange(c, trail) || IsInhibitedDoubleByte(c, trail))
                return false;
            i += 2;
        } else {
            if (!InSingleByteRange(c) || IsInhibitedSingleByte(c)) return false;
            ++i;
        }
    }
    return true;
}

bool CCheckStringCode::IsAllowedString(std::u16string_view text, bool singleByteOnly) const {
    // Must come before the conversion, which fails for a length of zero and would turn an empty
    // text into a refused one.
    if (text.empty()) return true;
    // WideCharToMultiByte takes its length as an int; a longer text would be narrowed to a wrong
    // count.
    if (text.size() > INT_MAX) return false;
    const UINT codePage = GetDescriptionCodePage(manager_);
    // UTF-8 and UTF-7 have neither best fit nor a default character (and
    // refuse both flags): a character has its form there or the text is bad.
    const bool unicodePage = codePage == CP_UTF8 || codePage == CP_UTF7;
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS
                        : unicodePage       ? 0
                                            : WC_NO_BEST_FIT_CHARS;
    const int length = static_cast<int>(text.size());
    // A text that cannot be measured or converted is not known to be allowed.
    const int measured =
        WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (measured <= 0) return false;
    // Placed after the measuring on purpose: even without rules a text must have a form in the
    // page. Only the range lists count here, so inhibited characters have no effect when there are
    // no ranges.
    if (singleRanges_.empty() && (doubleRanges_.empty() || singleByteOnly)) return true;
    std::string bytes(static_cast<size_t>(measured), '\0');
    BOOL usedDefault = FALSE;
    const int written =
        WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), measured, nullptr,
                            unicodePage ? nullptr : &usedDefault);
    // With best fit switched off, a character the page lacks becomes the default character and
    // sets the flag, instead of passing as a lookalike.
    if (usedDefault || written <= 0) return false;
    bytes.resize(static_cast<size_t>(written));
    return WalkBytes(bytes, codePage, singleByteOnly);
}

bool CCheckStringCode::IsAllowedMbcsString(const char* text) const {
    if (!text || (singleRanges_.empty() && doubleRanges_.empty())) return true;
    return WalkBytes(text, GetDescriptionCodePage(manager_), false);
}

int CutToMaxBytes(int max, bool doubleByteSafe, char* text) {
    // A negative limit means no cut, not a cut to nothing.
    if (!text || max < 0) return 1;
    const size_t limit = static_cast<size_t>(max);
    // A text no longer than the limit has nothing to cut, and its buffer may
    // end right after its terminator.
    if (std::strlen(text) <= limit) return 1;
    text[limit] = '\0';
    if (doubleByteSafe && limit > 0) {
        bool lastWasLead = false;
        // Scans from the start because a trail byte may have a lead byte's value. In 88 9F on page
        // 932 both bytes are in the lead range, but 9F follows a lead and so ends the character.
        // Cutting 41 42 43 88 9F at 4 leaves 88 open, and it is dropped.
        for (size_t i = 0; i < limit; ++i) {
            const BYTE c = static_cast<BYTE>(text[i]);
            lastWasLead = !lastWasLead && IsLeadByteAnsi(c);
        }
        if (lastWasLead) text[limit - 1] = '\0';
    }
    return 1;
}

bool IsBlankText(const char* text, DWORD flags) {
    const size_t n = Length(text);
    if (n == 0) return false;
    const bool doubleBytes = (flags & kLimitBlankSingleBytes) == 0;
    for (size_t i = 0; i < n;) {
        const BYTE c = static_cast<BYTE>(text[i]);
        if (doubleBytes && IsLeadByteAnsi(c)) {
            if (i + 1 >= n) return false;
            if (!(c == 0x81 && static_cast<BYTE>(text[i + 1]) == 0x40)) return false;
            i += 2;
        } else {
            if (c != 0x20) return false;
            ++i;
        }
    }
    return true;
}

// Null and empty texts count as not blank and give 1. *code is written only on refusal, so the
// caller must preset it.
int CheckNotBlank(const char* text, WORD* code) {
    if (!IsBlankText(text, 0)) return 1;
    if (code) *code = kLimitBlank;
    return 0;
}

// The order of the steps decides the result. The length-only rule returns before the cut, blank
// and minimum rules are looked at. The cut comes before the measuring, so a text cut to a positive
// maximum cannot be too long, but it can become empty or too short, and it stays cut even when
// refused.
int CheckStringLimits(char* text, DWORD flags, int min, int max, WORD* code) {
    WORD local = kLimitOk;
    WORD& result = code ? *code : local;
    result = kLimitOk;
    if (Length(text) == 0) return 0;
    if (flags & kLimitLengthOnly) {
        if (Length(text) <= static_cast<size_t>(std::max(max, 0))) return 1;
        result = kLimitTooLong;
        return 0;
    }
    if (flags & kLimitCutToMax) {
        CutToMaxBytes(max, (flags & kLimitCutKeepsDoubleBytes) != 0, text);
        if (Length(text) == 0) return 0;
    }
    const size_t length = Length(text);
    // Here a maximum of 0 or less means no limit, while the length-only rule above treats it as
    // room for nothing.
    if (max > 0 && length > static_cast<size_t>(max)) {
        result = kLimitTooLong;
        return 0;
    }
    // The blank rule also needs one of the low 16 flag bits: 0x40000 alone skips it, 0x4000F
    // applies it.
    if ((flags & 0xFFFF) != 0 && (flags & kLimitRejectBlank) && IsBlankText(text, flags)) {
        result = kLimitBlank;
        return 0;
    }
    if (min > 0 && length < static_cast<size_t>(min)) {
        result = kLimitTooShort;
        return 0;
    }
    return 1;
}

int CheckWideStringLimits(WCHAR* text, DWORD flags, int min, int max, WORD* code) {
    const size_t chars = qz::WStrLen(text);
    BOOL usedDefault = FALSE;
    // The count includes the terminator, so the narrow copy is closed by the conversion itself.
    const int measured = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(chars) + 1, nullptr,
                                             0, nullptr, &usedDefault);
    if (measured <= 0 || usedDefault) {
        if (code) *code = kLimitBlank;
        return 0;
    }
    std::string narrow(
        std::max(static_cast<size_t>(measured), static_cast<size_t>(std::max(max, 0)) + 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(chars) + 1, narrow.data(), measured,
                        nullptr, nullptr);
    const int accepted = CheckStringLimits(narrow.data(), flags, min, max, code);
    if (accepted) {
        const std::u16string back = qz::FromCodePage(narrow.c_str(), CP_ACP);
        // The caller's buffer is only known to hold its original text, so a longer result is not
        // copied back. A refused text is left alone, even if the narrow copy was cut.
        if (back.size() <= chars) {
            std::copy(back.begin(), back.end(), text);
            text[back.size()] = 0;
        }
    }
    return accepted;
}

int TruncateMbcsString(int count, char* text) {
    if (!text) return 0;
    // Only the low 16 bits count: 0x10002 limits to 2 bytes, and -1 to 65535.
    const unsigned limit = static_cast<WORD>(count);
    size_t used = 0;
    for (size_t i = 0; text[i] != '\0';) {
        const bool lead = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1] != '\0';
        const size_t width = lead ? 2 : 1;
        // The cut falls before the character that would cross the limit: with a limit of 3, 41 42
        // 82 A0 ends after 42, since 2 + 2 exceeds 3.
        if (used + width > limit) {
            text[i] = '\0';
            break;
        }
        used += width;
        i += width;
    }
    return 1;
}

CCommCheckICCProFile::CCommCheckICCProFile(IDeviceModelMgr* manager, std::string feature)
    : manager_(manager), feature_(std::move(feature)) {}

DWORD CCommCheckICCProFile::GetMaxPathLength() const {
    if (!manager_) return 0;
    std::vector<std::string> values;
    if (FAILED(manager_->GetFeatureAttributeValues(feature_, "*MaxLength:", values)) ||
        values.empty())
        return 0;
    // Read as decimal; a value that does not start with a number gives 0, the same answer as no
    // value.
    return static_cast<DWORD>(std::strtoul(values.front().c_str(), nullptr, 10));
}

DWORD CCommCheckICCProFile::SwapBytes32(DWORD value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

}  // namespace Qzpf
