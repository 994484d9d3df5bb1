// The paper texts that the tray lists and the paper-in-tray menu show: the
// paper size, type, colour and feed direction loaded in a tray as the
// device reports them in the per-tray settings ("PaperSize_Tray" + n and its
// siblings), each display name without its bracketed detail, and the sizes
// that sit in more than one tray (whose full names are kept apart).
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// Resource strings of the default string DLL these texts use.
inline constexpr UINT kStringFeedLongEdge = 35089;
inline constexpr UINT kStringFeedShortEdge = 35090;
inline constexpr UINT kStringSizeBrackets = 35091;
inline constexpr UINT kStringTypeBrackets = 35092;

// Removes the part between the last opening and the last closing character of
// string `stringId` (and one blank before it) from `text`; nothing when the
// string has no two characters or the closing one comes first.
void CutBracketedPart(std::u16string& text, UINT stringId, IDataMgr* data);
// The text of a paper type or colour setting: the user's own name of a
// "Custom" option, else the display name of its "PaperType" (bracketed part
// cut) or "PaperColor" option.
bool GetPaperTypeSummaryText(IDataMgr* data, const std::string& feature, std::u16string& text);
bool GetPaperColorSummaryText(const std::string& setting, std::u16string& text, IDataMgr* data);
// "LEF" and "SEF" as the device's feed direction texts ("QV" devices cross them).
bool GetTrayFeedDirectionText(const std::string& setting, std::u16string& text, IDataMgr* data);
// The paper size a tray setting names: its short display name (unless that
// short name stands in `severalTrays`), or a custom size "*Size:w,l" in
// millimetres or inches by the "Units" default.
bool GetTrayPaperSizeText(const std::string& setting, std::u16string& text,
                          const std::u16string& severalTrays, IDataMgr* data);
// As GetTrayPaperSizeText, with the size's "DisplayNameBase" for its name
// (the paper menus' form).
bool GetPaperSizeMenuText(const std::string& setting, std::u16string& text, IDataMgr* data,
                          const std::u16string& severalTrays);
// The options of `feature` whose constraint state is `state`.
void CollectConstrainedOptions(const std::string& feature, LONG state,
                               std::vector<std::string>& options, IDataMgr* data);
// Every short paper size name loaded in more than one tray (trays the
// constraints hide left out), each between "|", in the order of the names.
void ListPaperSizesOnSeveralTrays(std::u16string& text, IDataMgr* data);

// For the paper types "Tab1" to "Tab4": "NumberInSequence" between the
// display names of "Parentheses_Left" and "Parentheses_Right" after `text`.
void AppendTabNumber(const std::string& paperType, std::u16string& text, IDataMgr* data);
// The tray number of an "InputBin" option: its position among the shown
// options (less one beside "Auto_Type_Color") as the device numbers trays;
// -1 for an option "InputBin" does not have.
LONG GetTrayNumberOfBin(const std::string& tray, IDataMgr* data);
// What the device reports loaded in the tray: size, colour and type, joined
// by ", "; false when device communication is off or nothing is known.
bool GetTrayContentsText(const std::string& tray, std::u16string& text, IDataMgr* data);

// A custom size given as "*Size:" + width + "," + length (thousandths of a
// millimetre); false for any other text.
bool ParseCustomSizeText(const std::string& text, LONG& width, LONG& length);

}  // namespace Qzpf
