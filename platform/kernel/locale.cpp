/*
 * Answers locale and language queries from the machine settings. LocaleText turns one locale type
 * into text, and GetLocaleInfoW wraps it in the Windows buffer rules, either as a string or as a
 * number. The language id calls all derive from the one LCID in the settings, so user and system
 * answers agree. Nothing is cached, so each call sees the current settings.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"

namespace {

template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

}  // namespace

namespace {

// No value means an unsupported type, which the caller turns into ERROR_INVALID_FLAGS; an empty
// text is a valid answer.
std::optional<std::u16string> LocaleText(const qz::MachineSettings& s, LCTYPE type) {
    const std::u16string lang = s.uiLanguage;
    const size_t dash = lang.find(u'-');
    char buf[16];
    switch (type) {
        case LOCALE_ICOUNTRY:
            return s.localeCountry;
        case LOCALE_IMEASURE:
            return s.localeMeasure;
        case LOCALE_IPAPERSIZE:
            return s.localePaperSize;
        case LOCALE_SDECIMAL:
            return s.localeDecimal;
        case LOCALE_IDATE:
            return s.localeDateOrder;
        case LOCALE_ILANGUAGE:
            // Four hex digits of the low word: an LCID of 0x0409 gives "0409".
            std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(s.userLcid & 0xFFFF));
            return qz::ToUtf16(buf);
        case LOCALE_IDEFAULTANSICODEPAGE:
            return qz::ToUtf16(std::to_string(s.ansiCodePage));
        case LOCALE_SNAME:
            return lang;
        case LOCALE_SISO639LANGNAME:
            // Without a dash, substr runs to the end and the whole name is the language: "en-US"
            // gives "en", and "en" gives "en".
            return lang.substr(0, dash);
        case LOCALE_SISO3166CTRYNAME:
            return dash == std::u16string::npos ? u"" : lang.substr(dash + 1);
        default:
            return std::nullopt;
    }
}

}  // namespace

int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
    if (cchData < 0 || (cchData > 0 && !lpLCData)) return Fail(ERROR_INVALID_PARAMETER, 0);
    const qz::MachineSettings s = qz::GetMachineSettings();
    if (Locale != LOCALE_USER_DEFAULT && Locale != LOCALE_SYSTEM_DEFAULT && Locale != 0 &&
        Locale != s.userLcid && Locale != LOCALE_INVARIANT)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    const bool asNumber = LCType & LOCALE_RETURN_NUMBER;
    // The number flag is masked off first, because the switch compares whole values.
    auto text = LocaleText(s, LCType & ~LOCALE_RETURN_NUMBER);
    if (!text) return Fail(ERROR_INVALID_FLAGS, 0);
    if (asNumber) {
        std::string t = qz::ToUtf8(*text);
        char* end = nullptr;
        // The language id text is hexadecimal: "0409" has to become 1033, not 409.
        const int base = (LCType & ~LOCALE_RETURN_NUMBER) == LOCALE_ILANGUAGE ? 16 : 10;
        unsigned long v = std::strtoul(t.c_str(), &end, base);
        // The text must be a number to its last character, so a decimal separator such as "," is
        // refused.
        if (t.empty() || *end) return Fail(ERROR_INVALID_FLAGS, 0);
        // Sizes count WCHARs, and a DWORD fills two of them.
        if (cchData == 0) return 2;
        if (cchData < 2) return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
        const DWORD d = static_cast<DWORD>(v);
        // Copied bytewise, since a WCHAR buffer need not be aligned for a DWORD.
        std::memcpy(lpLCData, &d, sizeof d);
        return 2;
    }
    const int needed = static_cast<int>(text->size() + 1);
    // A size of 0 asks for the length, NUL included, and writes nothing.
    if (cchData == 0) return needed;
    if (cchData < needed) return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::copy(text->begin(), text->end(), lpLCData);
    lpLCData[text->size()] = 0;
    return needed;
}

LCID WINAPI GetUserDefaultLCID() {
    return qz::GetMachineSettings().userLcid;
}
LCID WINAPI GetSystemDefaultLCID() {
    return qz::GetMachineSettings().userLcid;
}
LANGID WINAPI GetUserDefaultLangID() {
    return static_cast<LANGID>(qz::GetMachineSettings().userLcid & 0xFFFF);
}
LANGID WINAPI GetSystemDefaultLangID() {
    return GetUserDefaultLangID();
}
LANGID WINAPI GetUserDefaultUILanguage() {
    return GetUserDefaultLangID();
}

BOOL WINAPI GetUserPreferredUILanguages(DWORD dwFlags, PULONG pulNumLanguages, PZZWSTR buffer,
                                        PULONG pcch) {
    // Ids and names cannot be asked for together; with neither flag the name is returned.
    if (!pulNumLanguages || !pcch || (dwFlags & MUI_LANGUAGE_ID && dwFlags & MUI_LANGUAGE_NAME))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const qz::MachineSettings s = qz::GetMachineSettings();
    std::u16string lang;
    if (dwFlags & MUI_LANGUAGE_ID) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(s.userLcid & 0xFFFF));
        lang = qz::ToUtf16(hex);
    } else {
        lang = s.uiLanguage;
    }
    // The list ends with an additional NUL, so "en-US" needs 5 + 2 = 7.
    const ULONG needed = static_cast<ULONG>(lang.size() + 2);
    *pulNumLanguages = 1;
    // A null buffer is a size query and succeeds, whatever *pcch holds.
    if (!buffer) {
        *pcch = needed;
        return TRUE;
    }
    if (*pcch < needed) {
        *pcch = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::copy(lang.begin(), lang.end(), buffer);
    buffer[lang.size()] = 0;
    buffer[lang.size() + 1] = 0;
    *pcch = needed;
    return TRUE;
}
