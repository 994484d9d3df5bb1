// The paper texts that the tray lists and the paper-in-tray menu show: the
// paper size, type, colour and feed direction loaded in a tray as the
// device reports them in the per-tray settings ("PaperSize_Tray" + n and its
// siblings), each display name without its bracketed detail, and the sizes
// that sit in more than one tray (whose full names are kept apart).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// Resource strings of the default string DLL these texts use.
inline constexpr UINT kStringFeedLongEdge = 35089;
inline constexpr UINT kStringFeedShortEdge = 35090;
inline constexpr UINT kStringSizeBrackets = 35091;
inline constexpr UINT kStringTypeBrackets = 35092;

// Removes the last part between the two characters of string `stringId` (and
// the blank before it) from `text`; nothing when the string has no two characters.
void CutBracketedPart(std::u16string& text, UINT stringId, IDataMgr* data);
// The display name of the feature's current option with its bracketed part cut.
bool GetPaperTypeSummaryText(IDataMgr* data, const std::string& feature, std::u16string& text);
// The display name of the paper colour a tray setting names; false when it
// names none ("*Undefined" or empty).
bool GetPaperColorSummaryText(const std::string& setting, std::u16string& text, IDataMgr* data);
// "LEF" and "SEF" as the device's feed direction texts ("FB" devices swap them).
bool GetTrayFeedDirectionText(const std::string& setting, std::u16string& text, IDataMgr* data);
// The paper size a tray setting names: its short display name (unless that
// short name stands in `severalTrays`), or a custom size "*Size:w,l" in
// millimetres or inches by the "Units" default.
bool GetTrayPaperSizeText(const std::string& setting, std::u16string& text,
                          const std::u16string& severalTrays, IDataMgr* data);
// Every short paper size name loaded in more than one tray, each between "|".
void ListPaperSizesOnSeveralTrays(std::u16string& text, IDataMgr* data);

// A custom size given as "*Size:" + width + "," + length (thousandths of a
// millimetre); false for any other text.
bool ParseCustomSizeText(const std::string& text, LONG& width, LONG& length);

}  // namespace Qzpf
