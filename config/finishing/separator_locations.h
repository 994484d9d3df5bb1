// Separator sheets: the page numbers after which a separator sheet goes in,
// kept in the twenty integer settings "SeparatorLocation01" to
// "SeparatorLocation20" (ascending, 0 after the last page), and typed by the
// user as a comma-separated list ("5,12,3"). The list is outside input: the
// parse reads bounded numbers and ends for every text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/ui/controls/dsp_info.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CEditBox;

inline constexpr int kSeparatorLocationCount = 20;
inline constexpr int kSeparatorFirstPage = 2;
inline constexpr int kSeparatorLastPage = 9999;

// Answers of the separator-location parse.
enum SeparatorParseCode : int {
    kSeparatorParseOk = 0,
    kSeparatorParseOnlyCommas = 1,
    kSeparatorParseBadCharacter = 2,
    kSeparatorParseOutOfRange = 3,
    kSeparatorParseTooMany = 4,
};

// The page numbers of `text` in text order, duplicates kept. Only "0"-"9"
// and "," are allowed; each number lies within 2..9999; at most twenty. On
// an error `pages` holds what was read before it.
int ParseSeparatorLocations(std::u16string_view text, std::vector<int>& pages);

// The feature name of location `index` (0-based): "SeparatorLocation01"...
std::string SeparatorLocationFeature(int index);

// The stored separator pages joined by "," (no blanks); empty for none. An
// unreadable location counts as 0 and is left out.
std::u16string SeparatorLocationsText(IDataMgr* data);

// Parses `text` and writes its pages ascending into the twenty settings, 0
// beyond the last; nothing is written on a parse error. The parse code (a
// failed write gives kSeparatorParseOk with `written` false).
int StoreSeparatorLocations(IDataMgr* data, std::u16string_view text, bool* written = nullptr);

// The message for a parse code, owned by `owner`: codes 1-3 the first, 4 the
// second message; 0 and other codes nothing. False when nothing was shown.
bool ShowSeparatorParseError(IDataMgr* data, HWND owner, int code);

// The text of the separator-location box: the stored list as text, kept as
// the user typed it until it is stored.
class CDspInfo_SeparatorLocations : public CDspInfo_Text {
  public:
    CDspInfo_SeparatorLocations(IDataMgr* data, CEditBox* box);

    // The stored list when the box is empty (an empty list empties it);
    // true when the text was taken from the settings.
    bool ReadValue() override;
    // The text parsed and stored; false on a parse error.
    bool WriteValue() override;
    // Room for twenty four-digit pages and their commas, with slack.
    int GetMaxLength() const override { return 255; }
    int GetMinLength() const override { return 0; }

    const std::vector<std::string>& GetFeatureNames() const { return features_; }
    CEditBox* GetEditBox() const { return box_; }

  private:
    std::vector<std::string> features_;
    CEditBox* box_;
};

}  // namespace Qzpf
