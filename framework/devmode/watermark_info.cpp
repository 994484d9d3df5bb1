/*
 * Converts one watermark's settings between named options and a fixed-layout block. Reading zeroes
 * the block and fills it through small readers that return false on failure, so the first failure
 * ends the work; a time stamp takes its text from the clock instead of the stored text. Writing
 * goes through the same names in the same order, but carries on after a refused field and reports
 * whether at least one write succeeded. The name tables serve both directions: a name becomes its
 * index on reading, and the index becomes the name again on writing.
 */
#include "framework/devmode/watermark_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/model/data_mgr.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

// The index is the value stored in the block, so the order must match kWatermarkText,
// kWatermarkBitmap and kWatermarkTimeStamp (0, 1, 2).
constexpr std::array<const char*, 3> kTypes = {"Text", "Bitmap", "TimeStamp"};
// Runs parallel to kTimePatterns: entry 5, "WeekdayDateTimeAndTimeZone", is drawn by pattern 5, "a
// x X Z". A new format needs an entry at the same index in both.
constexpr std::array<const char*, 8> kTimeFormats = {
    "DateAndTime",         "Date",           "Time",
    "WeekdayDateAndTime",  "WeekdayAndDate", "WeekdayDateTimeAndTimeZone",
    "DateTimeAndTimeZone", "TimeAndTimeZone"};
// The pattern of each time format: x date, X time, a weekday, Z time zone.
constexpr std::array<const char*, 8> kTimePatterns = {"x X", "x",       "X",     "a x X",
                                                      "a x", "a x X Z", "x X Z", "X Z"};
// Row by row through a three by three grid, so the index is row * 3 + column: "RightBottom" is 2 *
// 3 + 2 = 8.
constexpr std::array<const char*, 9> kPositions = {
    "LeftTop", "Top", "RightTop", "Left", "Center", "Right", "LeftBottom", "Bottom", "RightBottom"};
constexpr std::array<const char*, 3> kBorders = {"Off", "Circle", "Square"};

// Index of `text` in `names`; -1 when it is none of them.
template <size_t N>
int IndexOf(const std::array<const char*, N>& names, std::string_view text) {
    // The match is exact, with case and spaces counting: "center" is not "Center".
    for (size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<int>(i);
    return -1;
}

// Reads an option and stores its index in the table. `out` is left as it was when the option
// cannot be read or its name is unknown.
template <size_t N>
bool ReadName(IDataMgr* settings, const char* feature, const std::array<const char*, N>& names,
              DWORD& out) {
    std::string text;
    if (settings->GetOption(feature, text) != S_OK) return false;
    const int index = IndexOf(names, text);
    if (index < 0) return false;
    out = static_cast<DWORD>(index);
    return true;
}

// "wmPosition": a place outside the nine (a description may offer more) is
// the centre, so that every drawing of the block draws it once, in the same
// place; a setting that cannot be read fails.
bool ReadPosition(IDataMgr* settings, DWORD& out) {
    std::string text;
    if (settings->GetOption("wmPosition", text) != S_OK) return false;
    const int index = IndexOf(kPositions, text);
    out = static_cast<DWORD>(index < 0 ? IndexOf(kPositions, "Center") : index);
    return true;
}

// A text into a field of `units` units, cut to leave room for the terminator.
// Read with the narrow reader, so that an empty text is a text and not a failure.
bool ReadText(IDataMgr* settings, const char* feature, WCHAR* field, size_t units) {
    std::string text;
    if (settings->GetOption(feature, text) != S_OK) return false;
    const std::u16string wide = qz::ToUtf16(text);
    // `units` must be at least 1, or the subtraction wraps. The 65-unit text field takes at most
    // 64 units and the terminator.
    const size_t n = std::min(wide.size(), units - 1);
    std::copy_n(wide.data(), n, field);
    field[n] = 0;
    return true;
}

bool ReadNumber(IDataMgr* settings, const char* feature, LONG& out) {
    return settings->GetOptionInt(feature, &out) == S_OK;
}

template <typename T>
bool ReadNumberAs(IDataMgr* settings, const char* feature, T& out) {
    LONG value = 0;
    if (!ReadNumber(settings, feature, value)) return false;
    out = static_cast<T>(value);
    return true;
}

// The text of a field: up to its terminator or the end of the field.
std::u16string FieldText(const WCHAR* field, size_t units) {
    // Without a terminator std::find returns the end of the field, so the text stops there instead
    // of running into the next member.
    return std::u16string(field, std::find(field, field + units, u'\0'));
}

// Days since 1970-01-01 in the Gregorian calendar. Years are counted from March, which puts the
// leap day last. For 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 584388
// + 135080 - 719468 = 0.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For March onwards the -3 turns into a large unsigned number and the sum wraps back to the
    // right month, with March as 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t Minutes(const SYSTEMTIME& t) {
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 1440 + t.wHour * 60 + t.wMinute;
}

}  // namespace

bool FormatWatermarkTime(DWORD format, std::u16string& text) {
    if (format >= kTimePatterns.size()) return false;
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const int64_t days = DaysFromCivil(local.wYear, local.wMonth, local.wDay);
    // Day 0 gives 11 % 7 = 4, "Thu". The 11 is 4 + 7: the extra week keeps the sum positive for
    // days before 1970, whose remainder is negative.
    const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    std::string out;
    char part[32];
    for (const char* p = kTimePatterns[format]; *p; ++p) {
        switch (*p) {
            case 'x':
                // The remainders hold each number to two digits, so the year 2026 prints as 26.
                std::snprintf(part, sizeof part, "%02u/%02u/%02u", local.wMonth % 100u,
                              local.wDay % 100u, local.wYear % 100u);
                break;
            case 'X':
                std::snprintf(part, sizeof part, "%02u:%02u:%02u", local.wHour % 100u,
                              local.wMinute % 100u, local.wSecond % 100u);
                break;
            case 'a':
                std::snprintf(part, sizeof part, "%s", kDays[weekday]);
                break;
            case 'Z': {
                // Whole dates are compared, not just clock times: 00:59 local against 15:59 UTC
                // the day before is +540 minutes, "UTC+09:00".
                const int64_t offset = Minutes(local) - Minutes(utc);
                const int64_t magnitude = offset < 0 ? -offset : offset;
                if (offset == 0)
                    std::snprintf(part, sizeof part, "UTC");
                else
                    std::snprintf(part, sizeof part, "UTC%c%02d:%02d", offset < 0 ? '-' : '+',
                                  static_cast<int>(magnitude / 60 % 100),
                                  static_cast<int>(magnitude % 60));
                break;
            }
            default:
                std::snprintf(part, sizeof part, "%c", *p);
                break;
        }
        out += part;
    }
    text = qz::ToUtf16(out);
    return true;
}

bool ReadWatermarkSettings(IDataMgr* settings, WatermarkSettingsBlock& block) {
    // Zeroing first clears the reserved bytes too, terminates the time stamp's text and leaves
    // timeFormat 0 for the other types.
    block = WatermarkSettingsBlock{};
    if (settings == nullptr) return false;
    if (!ReadName(settings, "wmType", kTypes, block.type)) return false;
    if (block.type == kWatermarkTimeStamp) {
        if (!ReadName(settings, "wmTimeFormat", kTimeFormats, block.timeFormat)) return false;
        std::u16string stamp;
        if (!FormatWatermarkTime(block.timeFormat, stamp)) return false;
        const size_t n = std::min(stamp.size(), kWatermarkTextUnits - 1);
        std::copy_n(stamp.data(), n, block.text);
    } else if (!ReadText(settings, "wmText", block.text, kWatermarkTextUnits)) {
        return false;
    }
    if (!ReadText(settings, "wmBitmap", block.bitmap, kWatermarkBitmapUnits)) return false;
    // Passes in the room available in the font field.
    DWORD size = sizeof block.font;
    if (settings->GetFeatureValue("wmLogfont", reinterpret_cast<BYTE*>(&block.font), &size) != S_OK)
        return false;
    return ReadNumberAs(settings, "wmColor", block.color) &&
           ReadNumberAs(settings, "wmAngle", block.angle) &&
           ReadNumberAs(settings, "wmScale", block.scale) &&
           ReadNumberAs(settings, "wmDensity", block.density) &&
           ReadPosition(settings, block.position) &&
           ReadNumberAs(settings, "wmHorizontal", block.horizontal) &&
           ReadNumberAs(settings, "wmVertical", block.vertical) &&
           ReadName(settings, "wmBorder", kBorders, block.border) && [&] {
               // "Off" and "False" need no store, since the flag is already 0 from the zeroing.
               std::string text;
               if (settings->GetOption("wmRepeatOnWholePage", text) != S_OK) return false;
               if (text == "On" || text == "True") {
                   block.repeatWhole = 1;
               } else if (text != "Off" && text != "False") {
                   return false;
               }
               return true;
           }();
}

bool WriteWatermarkSettings(IDataMgr* settings, const WatermarkSettingsBlock& block) {
    if (settings == nullptr) return false;
    bool wrote = false;
    // The setter has already run when its result arrives here, so the short circuit skips no
    // write.
    auto note = [&wrote](HRESULT hr) { wrote = wrote || hr == S_OK; };
    if (block.type < kTypes.size()) note(settings->SetOption("wmType", kTypes[block.type]));
    // The text field holds the formatted time for a time stamp: the stored
    // text and format are each written back only by the type that reads them.
    if (block.type == kWatermarkTimeStamp) {
        if (block.timeFormat < kTimeFormats.size())
            note(settings->SetOption("wmTimeFormat", kTimeFormats[block.timeFormat]));
    } else {
        note(settings->SetOptionW("wmText", FieldText(block.text, kWatermarkTextUnits)));
    }
    note(settings->SetOptionW("wmBitmap", FieldText(block.bitmap, kWatermarkBitmapUnits)));
    note(settings->SetFeatureValue("wmLogfont", reinterpret_cast<const BYTE*>(&block.font),
                                   sizeof block.font));
    note(settings->SetOptionInt("wmColor", static_cast<LONG>(block.color)));
    note(settings->SetOptionInt("wmAngle", block.angle));
    note(settings->SetOptionInt("wmScale", block.scale));
    note(settings->SetOptionInt("wmDensity", block.density));
    if (block.position < kPositions.size())
        note(settings->SetOption("wmPosition", kPositions[block.position]));
    note(settings->SetOptionInt("wmHorizontal", block.horizontal));
    note(settings->SetOptionInt("wmVertical", block.vertical));
    if (block.border < kBorders.size())
        note(settings->SetOption("wmBorder", kBorders[block.border]));
    note(settings->SetOption("wmRepeatOnWholePage", block.repeatWhole ? "On" : "Off"));
    return wrote;
}

bool CWatermarkInfo::GetData(WatermarkSettingsBlock& out) {
    // Reading goes into block_ first, because a failure can leave a block half filled; `out`
    // changes only after a full read, while block_ is overwritten either way.
    if (!ReadWatermarkSettings(settings_, block_)) return false;
    out = block_;
    return true;
}

bool CWatermarkInfo::SetData(const WatermarkSettingsBlock& block) {
    block_ = block;
    return WriteWatermarkSettings(settings_, block_);
}

}  // namespace Qzpf
