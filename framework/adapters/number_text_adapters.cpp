/*
 * Converts between the 32-bit values of function IDs and the text in which a feature option keeps
 * them. A read fetches the option with ReadOption, parses it and scales it; a write does the
 * reverse and ends in WriteOption. The font size, header size and stamp scale adapters each serve
 * one ID and one option. The delayed time adapter packs two IDs into one option, so a write has to
 * read it first. The density adapter uses the ID to find both the option and the position of the
 * bits.
 */
#include "framework/adapters/number_text_adapters.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/util/number_parse.h"

namespace Qzpf {

namespace {

constexpr WORD kFontSizeIds[] = {385};
constexpr WORD kHeaderHeightIds[] = {359};
constexpr WORD kStampScaleIds[] = {1856};
constexpr WORD kDelayedTimeIds[] = {451, 452};
// These must match the IDs in kDensities: an ID without a row there fails in GetValue and
// SetValue.
constexpr WORD kQualityIds[] = {392, 393, 394, 395, 396, 397, 398, 399, 400, 401, 402, 403};

constexpr WORD kDelayedHourId = 451;
constexpr WORD kDelayedMinuteId = 452;

// The shift places the level's bit in byte 0, 1 or 2 of the value, for low, middle and high
// density.
struct DensityFeature {
    WORD id;
    const char* feature;
    int shift;
};

constexpr DensityFeature kDensities[] = {
    {392, "LowDensity_Cyan", 0},       {393, "MiddleDensity_Cyan", 8},
    {394, "HighDensity_Cyan", 16},     {395, "LowDensity_Magenta", 0},
    {396, "MiddleDensity_Magenta", 8}, {397, "HighDensity_Magenta", 16},
    {398, "LowDensity_Yellow", 0},     {399, "MiddleDensity_Yellow", 8},
    {400, "HighDensity_Yellow", 16},   {401, "LowDensity_Black", 0},
    {402, "MiddleDensity_Black", 8},   {403, "HighDensity_Black", 16},
};

// Returns a pointer into the constant table, or null for an ID without a row, which callers must
// check.
const DensityFeature* FindDensity(WORD id) {
    for (const DensityFeature& d : kDensities)
        if (d.id == id) return &d;
    return nullptr;
}

// A level and its bit; level 0 (and any other level) is bit 8.
constexpr std::pair<LONG, LONG> kLevelBits[] = {
    {-3, 1}, {-2, 2}, {-1, 4}, {1, 16}, {2, 32}, {3, 64},
};
// The bits run from 1 for level -3 to 64 for level 3, so level 0 falls on 8, the fourth of seven.
constexpr LONG kMiddleBit = 8;

// 32-bit result of a product, wrapped as the stored format's arithmetic does.
LONG Wrapped(int64_t value) {
    // The conversion to uint32_t keeps the low 32 bits: 2147483647 * 10 = 21474836470 becomes -10.
    return static_cast<LONG>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

// ---- default font size --------------------------------------------------------------

CDdmAdpt_DefaultFontSize::CDdmAdpt_DefaultFontSize(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kFontSizeIds, kDdmTypeNumber) {}

// Unlike the other adapters here, an unreadable option or "nan" answers S_OK and leaves the output
// untouched, so a caller has to set it beforehand.
HRESULT CDdmAdpt_DefaultFontSize::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string option;
    if (value == nullptr) return E_FAIL;
    if (FAILED(ReadOption(devmode, size, "FontSetupNotAppFontSize", option))) return S_OK;
    // Text without a number gives 0. The NaN test and the clamp must come before the cast, because
    // converting a double outside the range of LONG is undefined.
    const double tenths = std::strtod(option.c_str(), nullptr) * 10.0;
    // Truncated toward zero; text beyond the 32-bit range (or not a number) is clamped.
    if (std::isnan(tenths)) return S_OK;
    *value =
        static_cast<LONG>(std::clamp(std::trunc(tenths), double{INT32_MIN}, double{INT32_MAX}));
    return S_OK;
}

HRESULT CDdmAdpt_DefaultFontSize::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    char text[32];
    // The division is done in float, so 95 gives "9.5", but large values lose digits: INT32_MIN is
    // written as "-214748368.0".
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(static_cast<float>(value) / 10));
    return WriteOption(devmode, size, "FontSetupNotAppFontSize", text);
}

// ---- header and footer font size ----------------------------------------------------

CDdmAdpt_HeaderLFHeight::CDdmAdpt_HeaderLFHeight(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kHeaderHeightIds, kDdmTypeNumber) {}

HRESULT CDdmAdpt_HeaderLFHeight::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string option;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "HFFontSize", option))) return E_FAIL;
    errno = 0;
    // Base 10 stops at the x of "0x10" and gives 0. Longer numbers saturate in strtoll and are
    // then clamped to 32 bits.
    const long long parsed = std::strtoll(option.c_str(), nullptr, 10);
    *value = static_cast<LONG>(std::clamp<long long>(parsed, INT32_MIN, INT32_MAX));
    return S_OK;
}

HRESULT CDdmAdpt_HeaderLFHeight::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    return WriteOption(devmode, size, "HFFontSize", IntToString(value).c_str());
}

// ---- stamp scale --------------------------------------------------------------------

CDdmAdpt_StampScale::CDdmAdpt_StampScale(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kStampScaleIds, kDdmTypeNumber) {}

HRESULT CDdmAdpt_StampScale::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string option;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "wmScale", option))) return E_FAIL;
    *value = Wrapped(int64_t{ParseIntAutoBase(option.c_str())} * 10);
    return S_OK;
}

HRESULT CDdmAdpt_StampScale::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    // The division drops the last digit toward zero: 95 is stored as "9" and reads back as 90.
    return WriteOption(devmode, size, "wmScale", IntToString(value / 10).c_str());
}

// ---- delayed print time -------------------------------------------------------------

CDdmAdpt_DelayedPrintTime::CDdmAdpt_DelayedPrintTime(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kDelayedTimeIds, kDdmTypeNumber) {}

HRESULT CDdmAdpt_DelayedPrintTime::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    std::string option;
    // The ID check matters because the code below treats whatever is not the hour as the minute.
    if (value == nullptr || !Lists(id) ||
        FAILED(ReadOption(devmode, size, "DelayedPrintTime", option)))
        return E_FAIL;
    // Unsigned, so that negative text shifts predictably: "-1" reads as 255 for both. "0x0A1E"
    // gives hour 10 and minute 30.
    const uint32_t time = static_cast<uint32_t>(ParseIntAutoBase(option.c_str()));
    *value = static_cast<LONG>(id == kDelayedHourId ? (time >> 8) & 0xFF : time & 0xFF);
    return S_OK;
}

HRESULT CDdmAdpt_DelayedPrintTime::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    std::string option;
    if (!Lists(id) || FAILED(ReadOption(devmode, size, "DelayedPrintTime", option))) return E_FAIL;
    // The old value supplies the half that is not being set. Setting minute 45 on 0x0A1E keeps the
    // 0x0A and gives 0x0A2D, written in decimal as "2605".
    uint32_t time = static_cast<uint32_t>(ParseIntAutoBase(option.c_str()));
    const uint32_t given = static_cast<uint32_t>(value);
    // The masks keep an oversized value out of the other half: hour 0x1FF is cut to 0xFF. Bits
    // above the low 16 are cleared.
    if (id == kDelayedHourId)
        time = ((given << 8) & 0xFF00) | (time & 0xFF);
    else if (id == kDelayedMinuteId)
        time = (time & 0xFF00) | (given & 0xFF);
    return WriteOption(devmode, size, "DelayedPrintTime",
                       IntToString(static_cast<LONG>(time)).c_str());
}

// ---- density levels -----------------------------------------------------------------

CDdmAdpt_FixedQuality::CDdmAdpt_FixedQuality(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kQualityIds, kDdmTypeNumber) {}

HRESULT CDdmAdpt_FixedQuality::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    const DensityFeature* density = FindDensity(id);
    std::string option;
    if (density == nullptr || value == nullptr ||
        FAILED(ReadOption(devmode, size, density->feature, option)))
        return E_FAIL;
    const LONG level = ParseIntAutoBase(option.c_str());
    // Stays in place for level 0 and for a level outside the table, such as 7.
    LONG bit = kMiddleBit;
    for (const auto& [l, b] : kLevelBits)
        if (l == level) bit = b;
    *value = bit << density->shift;
    return S_OK;
}

HRESULT CDdmAdpt_FixedQuality::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    const DensityFeature* density = FindDensity(id);
    if (density == nullptr) return E_FAIL;
    // What is left must equal one bit of the table. For ID 396, 4096 >> 8 = 16 gives level 1;
    // combined bits or a bit of another byte give level 0, not a failure. Bits below the shift are
    // lost, so 4097 gives level 1 too.
    const LONG bit = value >> density->shift;
    LONG level = 0;
    for (const auto& [l, b] : kLevelBits)
        if (b == bit) level = l;
    return WriteOption(devmode, size, density->feature, IntToString(level).c_str());
}

bool CDdmAdpt_FixedQuality::EnumValues(WORD id, std::vector<LONG>& values) {
    const DensityFeature* density = FindDensity(id);
    // An unlisted ID still answers true but adds nothing; values already in the vector are kept in
    // either case.
    if (density == nullptr) return true;
    for (LONG bit : {1, 2, 4, 8, 16, 32, 64}) values.push_back(bit << density->shift);
    return true;
}

}  // namespace Qzpf
