// Reader of DIALOG and DIALOGEX statements as a resource module keeps them
// (the statement's text, see resource_script.h): the dialog's position,
// styles, caption, font and class, and one entry per control line (CONTROL
// and the short forms LTEXT, PUSHBUTTON, EDITTEXT, COMBOBOX, ...). Style
// names are Windows' (WS_*, DS_*, BS_*, ES_*, CBS_*, LBS_*, SS_*, and the
// common controls' TBS_*, UDS_*, TVS_*, DTS_*, LVS_*, TTS_*); other names come
// from the script's #defines. The text is outside input: bad input is a
// DialogTemplateError with its line, never a crash.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace qz {

struct DialogControl {
    std::u16string className;  // "Button", "Edit", ... or a custom class
    std::u16string text;
    std::optional<uint16_t> textId;  // an ordinal text (an icon or bitmap resource)
    int32_t id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD helpId = 0;
};

struct DialogTemplate {
    bool extended = false;  // DIALOGEX
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    std::u16string caption;
    std::u16string className;  // empty: the dialog class "#32770"
    std::u16string menu;
    int fontSize = 0;  // points; 0 without FONT
    std::u16string fontFace;
    int fontWeight = 0;
    bool fontItalic = false;
    int fontCharset = 1;
    std::vector<DialogControl> controls;
};

class DialogTemplateError : public std::runtime_error {
  public:
    DialogTemplateError(int line, const std::string& message);
    int line() const { return line_; }

  private:
    int line_;
};

// At most this many controls in one dialog.
constexpr size_t kMaxDialogControls = 4096;

// Parses the statement (starting at its name: "IDD_X DIALOGEX 0, 0, 100, 50 ...").
// `defines` resolves names that are not Windows' own.
DialogTemplate ParseDialogTemplate(std::string_view text,
                                   const std::map<std::string, uint32_t>& defines = {});

}  // namespace qz
