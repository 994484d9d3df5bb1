// The header/footer dialog's controls: the printed-items list (item, printed
// or not, position; a double click steps the item's setting), the font list
// of the printer's fonts, the bold and italic boxes drawn in their own font,
// the colour list with its swatches, and the two editable size boxes: whole
// points for the header/footer text, half points (with the user's decimal
// separator) for the font set-up dialog. Typed sizes are outside input:
// only digits (and one separator) within the feature's range are taken.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/dsp_info.h"

namespace Qzpf {

class CFontSubstitute;

// Resource strings: the default header/footer font and the face of the
// bold and italic boxes' own font.
inline constexpr UINT kStringDefaultHFFont = 20540;
inline constexpr UINT kStringHFCheckBoxFace = 20555;

// The resource string of a position name ("LeftTop" 20521 ... "RightBottom"
// 20526); 0 for any other name.
UINT HFPositionStringId(std::string_view position);
// The swatch of a colour option ("Black", "Red", ...; black for any other).
COLORREF HFFontColorOf(std::string_view option);

// A whole-point size: digits only, `minLength`..`maxLength` characters, and
// a value within [minimum, maximum]. The value in `value`.
bool ParseWholePointSize(std::u16string_view text, int minLength, int maxLength, LONG minimum,
                         LONG maximum, LONG& value);
// A size with at most one decimal after `separator` (the user's decimal
// separator, one or more characters), as tenths of a point, within
// [minimum x 10, maximum x 10]. Only digits and the separator are taken.
bool ParseHalfPointSize(std::u16string_view text, std::u16string_view separator, LONG minimum,
                        LONG maximum, LONG& tenths);
// Tenths of a point snapped down to a half point (negative values mirrored).
LONG SnapToHalfPoint(LONG tenths);
// "10.5" with the separator for tenths of a point.
std::u16string FormatHalfPointSize(LONG tenths, std::u16string_view separator);

// The printed items: three columns per row.
class CListBox_HFPrintedItems : public CListBox {
  public:
    using CListBox::CListBox;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    std::u16string GetItemText(int shown) override;
    // Steps the row's "ToPrint" setting; 1 when it changed it (or the user
    // may not change settings), else 0.
    virtual INT_PTR OnItemDoubleClick(CMsgInfo& message);
    // The three columns of a row.
    std::vector<std::u16string> RowColumns(int shown);
};

// The fonts of the printer: TrueType fonts first, then the device's.
class CDspInfo_HFFont : public CDspInfo_Select {
  public:
    using CDspInfo_Select::CDspInfo_Select;
    bool BuildOptionList(std::vector<Option>& list) override;
    bool ReadValue() override;
    bool WriteValue() override;
    bool ChangeSelection(CCstMessageCreator* creator, int shown) override;
    // The stored font; the default font (stored) when none is.
    std::u16string CurrentFont();

  protected:
    // The printer's font substitution table; null when it cannot be made.
    virtual std::unique_ptr<CFontSubstitute> MakeFontTable();
};

class CComboBox_HFFont : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    std::u16string GetCurrentOptionDisplayName() override;
};

class CComboBox_HFFontColor : public CComboBox {
  public:
    using CComboBox::CComboBox;
    void DrawItemIcons(DRAWITEMSTRUCT* item) override;
};

// Bold and italic show their captions in a bold (italic) 10-point font.
class CCheckBox_HFFontBoldItalic : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    ~CCheckBox_HFFontBoldItalic() override;
    void OnShowDisplay(int argument) override;
    HFONT GetOwnFont() const { return font_; }

  protected:
    HFONT font_ = nullptr;
};

// The header/footer size in whole points.
class CEditComboBox_HFFontSize : public CEditComboBox {
  public:
    using CEditComboBox::CEditComboBox;
    void OnShowDisplay(int argument) override;
    // Also shows the stored size again, unless the user is typing in the box.
    int UpdateDisplay() override;
    bool Validate() override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    LONG GetMinimum() const { return minimum_; }
    LONG GetMaximum() const { return maximum_; }

  protected:
    // Reads the limits of the feature and limits the text to `extra` more
    // characters than the display information allows.
    virtual void InitInput();
    void LimitText(int extra);
    // The typed text as a stored value; false when it is not valid.
    virtual bool ParseTyped(const std::u16string& text, std::u16string& stored);
    // The stored value as the box shows it.
    virtual std::u16string StoredText();
    // Message 01 with the box's name and range.
    virtual void ShowRangeMessage();
    void ReadLimits();

    LONG minimum_ = 0;
    LONG maximum_ = 0;
    bool reporting_ = false;
};

// The font set-up size: half points, with the user's decimal separator.
class CEditComboBox_FontSize : public CEditComboBox_HFFontSize {
  public:
    using CEditComboBox_HFFontSize::CEditComboBox_HFFontSize;
    std::u16string SelectVariant(const std::u16string& text) override;
    const std::u16string& GetSeparator() const { return separator_; }

  protected:
    void InitInput() override;
    bool ParseTyped(const std::u16string& text, std::u16string& stored) override;
    std::u16string StoredText() override;
    void ReadSeparator();

    std::u16string separator_;
};

}  // namespace Qzpf
