/*
 * Answers yes-or-no questions from the user's Windows locale settings. Values are fetched as short
 * texts, and country codes are then parsed strictly as decimal numbers; a failure at either step
 * makes the answer false.
 */
#include "framework/util/locale_helpers.h"

#include <optional>
#include <string>

#include "framework/util/number_parse.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"

namespace Qzpf {

namespace {

std::optional<std::u16string> UserLocaleText(LCTYPE type) {
    WCHAR buffer[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 16) <= 0) return std::nullopt;
    buffer[15] = 0;
    return std::u16string(buffer);
}

std::optional<DWORD> UserCountryCode() {
    const auto text = UserLocaleText(LOCALE_ICOUNTRY);
    // The empty text needs its own check, since the parser would accept it as 0.
    if (!text || text->empty()) return std::nullopt;
    DWORD code = 0;
    if (!ParseUnsignedDecimal(WideToUtf8(*text).c_str(), &code)) return std::nullopt;
    return code;
}

}  // namespace

bool IsUserMeasureUS() {
    const auto measure = UserLocaleText(LOCALE_IMEASURE);
    return measure.has_value() && *measure != u"0";
}

bool IsLetterCountry() {
    const auto code = UserCountryCode();
    if (!code) return false;
    const DWORD c = *code;
    // The ranges leave gaps on purpose: 55 and 593 give false while their neighbours give true.
    return (c >= 1 && c <= 2) || (c >= 50 && c <= 54) || (c >= 56 && c <= 59) ||
           (c >= 500 && c <= 592) || (c >= 594 && c <= 599);
}

bool IsUserCountryRuGrBg() {
    const auto code = UserCountryCode();
    return code.has_value() && (*code == 7 || *code == 30 || *code == 359);
}

}  // namespace Qzpf
