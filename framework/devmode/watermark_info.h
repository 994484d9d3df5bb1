// The watermark settings block: 784 bytes that carry one watermark's settings
// between the settings and the print-time code, read from and written back to
// the settings field by field by setting name ("wmType" ... "wmRepeatOnWholePage").
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/gdi/logfont.h"

namespace Qzpf {

class IDataMgr;

inline constexpr DWORD kWatermarkText = 0;
inline constexpr DWORD kWatermarkBitmap = 1;
inline constexpr DWORD kWatermarkTimeStamp = 2;

inline constexpr size_t kWatermarkTextUnits = 65;
inline constexpr size_t kWatermarkBitmapUnits = 261;

struct WatermarkSettingsBlock {
    DWORD type;                           // "wmType": 0 text, 1 bitmap, 2 time stamp
    DWORD timeFormat;                     // "wmTimeFormat" 0-7, for type 2
    WCHAR text[kWatermarkTextUnits];      // "wmText", or the formatted time for type 2
    WCHAR bitmap[kWatermarkBitmapUnits];  // "wmBitmap"
    LOGFONTW font;                        // "wmLogfont"
    DWORD color;                          // "wmColor", a COLORREF
    SHORT angle;                          // "wmAngle"
    SHORT scale;                          // "wmScale"
    SHORT density;                        // "wmDensity"
    WORD reserved;
    DWORD position;    // "wmPosition" 0-8
    LONG horizontal;   // "wmHorizontal"
    LONG vertical;     // "wmVertical"
    DWORD border;      // "wmBorder": 0 off, 1 circle, 2 square
    BYTE repeatWhole;  // "wmRepeatOnWholePage": 0 or 1
    BYTE reserved2[3];
};
static_assert(sizeof(WatermarkSettingsBlock) == 784);
static_assert(offsetof(WatermarkSettingsBlock, text) == 8);
static_assert(offsetof(WatermarkSettingsBlock, bitmap) == 138);
static_assert(offsetof(WatermarkSettingsBlock, font) == 660);
static_assert(offsetof(WatermarkSettingsBlock, color) == 752);
static_assert(offsetof(WatermarkSettingsBlock, angle) == 756);
static_assert(offsetof(WatermarkSettingsBlock, density) == 760);
static_assert(offsetof(WatermarkSettingsBlock, position) == 764);
static_assert(offsetof(WatermarkSettingsBlock, border) == 776);
static_assert(offsetof(WatermarkSettingsBlock, repeatWhole) == 780);

// Fills `block` (zeroed first) from the settings; false at the first field
// that cannot be read or holds a name outside its list, except the position:
// a place outside the nine reads as the centre. For a time stamp the text is
// the current local time in the chosen format.
bool ReadWatermarkSettings(IDataMgr* settings, WatermarkSettingsBlock& block);
// Writes the fields of `block` back by the same names; a type, time format,
// position or border outside its list is not written. Texts are taken up to
// their terminator or the end of their field. True when at least one field
// was written.
bool WriteWatermarkSettings(IDataMgr* settings, const WatermarkSettingsBlock& block);

// The current local time in time format `format` (0-7); false for another format.
bool FormatWatermarkTime(DWORD format, std::u16string& text);

class CWatermarkInfo {
  public:
    // The settings are the caller's and must outlive the object.
    explicit CWatermarkInfo(IDataMgr* settings) : settings_(settings) {}
    virtual ~CWatermarkInfo() = default;

    // Reads the block from the settings and copies it out; false, with
    // nothing copied, when any field cannot be read.
    bool GetData(WatermarkSettingsBlock& out);
    // Keeps a copy of `block` and writes every field to the settings; true
    // when at least one field was written.
    bool SetData(const WatermarkSettingsBlock& block);

  private:
    IDataMgr* settings_;
    WatermarkSettingsBlock block_{};
};

}  // namespace Qzpf
