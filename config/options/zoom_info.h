// How the document's paper maps onto the paper printed on: the zoom text of
// the paper selection pages and dialogs (the zoom, or the remark that pages
// are combined; the long form names both sizes), the paper-size box whose
// custom size shows its width and length, and the application zoom check
// box and edit box.
#pragma once

#include <string>
#include <string_view>

#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/controls/dsp_info.h"

namespace Qzpf {

// Resource strings of the default string DLL.
inline constexpr UINT kStringZoomSeparator = 13500;  // between the two size names
inline constexpr UINT kStringPagesCombined = 13501;  // instead of a zoom
inline constexpr UINT kStringZoomFormat = 13502;     // one integer: the percentage

// The zoom in percent that fits `source`'s printable area onto `target`'s.
DWORD FitZoomPercent(IDataMgr* data, const std::string& source, const std::string& target);
// Pages are combined: "MultipleUp" is not "None", or "PageLayout" is "Booklet".
bool ArePagesCombined(IDataMgr* data);
// The name before its first "(", without the blanks that end it.
void TrimPaperSizeName(std::u16string& text);
// `format` with its one "%d" replaced by `value` ("%%" is a percent sign),
// cut to `limit` - 1 units. A format with any other conversion or more than
// one "%d" is not used as a format: the result is its text as it stands.
std::u16string FormatInteger(std::u16string_view format, LONG value, size_t limit);

class CStaticText_ZoomInfo_AdvancePaperSelection : public CStaticText {
  public:
    CStaticText_ZoomInfo_AdvancePaperSelection(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                               std::string name, std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}

    // The long text for the host-based language, the short one otherwise.
    int UpdateDisplay() override;
    // The zoom text; 0.
    INT_PTR OnGetToolTipText(CMsgInfo& message) override;
    // The long text may not fit the pages' boxes.
    bool UseToolTip() override;

    // "70%", or the combined-pages remark.
    bool BuildZoomInfo(std::u16string& text);
    // "A4 -> Letter 94%": the size names, then the zoom or the remark.
    bool BuildZoomInfoZLT(std::u16string& text);
    const std::u16string& GetZoomText() const { return zoom_; }

  protected:
    virtual DWORD FitZoom(const std::string& source, const std::string& target) {
        return FitZoomPercent(data_, source, target);
    }
    std::u16string zoom_;
};

// The custom size option shows the custom width and length in its text.
class CDspInfo_PaperSize : public CDspInfo_Select {
  public:
    using CDspInfo_Select::CDspInfo_Select;
    const std::u16string& GetOptionText(int index) const override;

  protected:
    mutable std::u16string custom_;
};

// Paper sizes: picking "SpecifySize" opens the custom-size dialog at once
// when nothing blocks it.
class CComboBox_PaperSize : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
};

// Checking it starts the application zoom at 100 %.
class CCheckBox_AppZoom : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    INT_PTR OnCommand(CMsgInfo& message) override;
};

// The application zoom: for PostScript without zoom to the application it
// shows (and stores) the zoom that fits the paper onto the output paper.
class CEditBox_AppZoom : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    bool BuildAppZoomText(std::u16string& text);
    const std::u16string& GetZoomValueText() const { return typed_; }

  protected:
    virtual DWORD FitZoom(const std::string& source, const std::string& target) {
        return FitZoomPercent(data_, source, target);
    }
    std::u16string typed_;
};

}  // namespace Qzpf
