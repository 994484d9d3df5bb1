// The display text of a paper size ("Name (210 x 297 mm)", "Name (8.5 x 11 in)"),
// made from the templates of the driver's string resources in the user's
// measurement system; user forms are listed by it.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;
class IResourceHandler;

// String resources of the display text.
inline constexpr UINT kPaperSizeTextMetricId = 50126;    // %1 name, %2 width, %3 length (mm)
inline constexpr UINT kPaperSizeTextInchId = 50127;      // the same in inches
inline constexpr UINT kPaperSizeTextFractionId = 50128;  // %1 whole part, %2 tenths: "%1.%2"

// The text of a size whose width and length are micrometres, filled from the
// "String" setting's resource DLL. Metric users get whole millimetres, US
// users tenths of an inch (without ".0"); the fraction's '.' becomes
// `decimalSeparator`. When a template is missing or does not fill, the name
// alone is answered.
std::u16string FormatPaperSizeText(IDataMgr* dataMgr, std::u16string_view name,
                                   std::u16string_view decimalSeparator, DWORD width, DWORD length);

// The same with the strings loaded through `handler` from `dllList`.
std::u16string FormatPaperSizeText(IResourceHandler& handler, std::u16string_view dllList,
                                   std::u16string_view name, std::u16string_view decimalSeparator,
                                   DWORD width, DWORD length);

}  // namespace Qzpf
