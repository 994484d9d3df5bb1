// Questions about the user's locale that choose default paper and units.
#pragma once

namespace Qzpf {

// True unless the user's measurement system (LOCALE_IMEASURE) is metric ("0");
// false when it cannot be read.
bool IsUserMeasureUS();
// True for the country codes whose default paper is Letter: 1-2, 50-54, 56-59,
// 500-592, 594-599 (LOCALE_ICOUNTRY); false otherwise or when unreadable.
bool IsLetterCountry();
// True for Russia (7), Greece (30) and Bulgaria (359).
bool IsUserCountryRuGrBg();

}  // namespace Qzpf
