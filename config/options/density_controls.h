// What the colour and image dialogs show of the user's adjustments before
// printing: the density indicator (three bars of seven cells for the low,
// middle and high density of the chosen toner), the image settings preview
// (a 256-colour sample whose palette is recoloured by the lightness,
// contrast and saturation of the whole page or of images, text and
// graphics), the density boxes' range message, and the colour correction
// boxes that the general graphics mode disables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_picture.h"
#include "platform/gdi/dib.h"

namespace Qzpf {

class IDataMgr;

// ---- density indicator ------------------------------------------------------------------------

inline constexpr int kDensityRows = 3;     // Low, Mid, High
inline constexpr int kDensityColumns = 7;  // M3, M2, M1, Standard, P1, P2, P3

// "TargetColor": "Cyan" 0, "Magenta" 1, "Black" 3, anything else 2 (yellow).
int TargetColorIndex(std::string_view option);
// The colour of a lit cell of `row` (0-2) for the toner `colour` (0-3).
COLORREF DensityCellColor(int colour, int row);
// The cells of one refresh: the colour of every cell, row by row; white
// for a cell that is not lit. A row's setting v (-3 to 3) lights the
// columns 0 to v + 3.
using DensityCells = std::array<std::array<COLORREF, kDensityColumns>, kDensityRows>;
DensityCells ComputeDensityCells(int colour, const std::array<LONG, kDensityRows>& settings,
                                 bool colouring);
// The cells for the settings of `data`: the toner's three row settings, and
// colouring unless a "Brillen" device has its colour balance off.
DensityCells ReadDensityCells(IDataMgr* data);

class CBitmapCtrl_Indicator : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    ~CBitmapCtrl_Indicator() override;
    // The first show prepares the picture and finds the cells.
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    // Paints the prepared picture.
    bool OnPaint() override;

    bool IsPrepared() const { return prepared_; }
    // A cell's rectangle in the control's client coordinates.
    const RECT& GetCellRect(int row, int column) const {
        return cells_[static_cast<size_t>(row * kDensityColumns + column)];
    }
    HDC GetPictureDC() const { return memory_; }

  protected:
    void Prepare();
    // A rectangle outlined in one colour and filled with another.
    void DrawCell(const RECT& rect, COLORREF outline, COLORREF fill);

    bool prepared_ = false;
    HDC memory_ = nullptr;
    HBITMAP picture_ = nullptr;
    HGDIOBJ previousPicture_ = nullptr;
    std::array<RECT, kDensityRows * kDensityColumns> cells_{};
};

// The range message of the density and adjustment boxes: the label's first
// line from its first blank, up to its placeholder, with the range.
class CSpinEditBox_Density : public CSpinEditBox {
  public:
    using CSpinEditBox::CSpinEditBox;
    void ShowInputError() override;
    // The label as the message shows it.
    std::u16string RangeMessageTitle();
};

// ---- image settings preview -------------------------------------------------------------------

// The colour matrix of lightness, saturation and contrast (each clamped to
// -100..100) in 16.16 fixed point: three output rows of three input
// coefficients, and one offset per output.
struct ColorMatrix {
    std::array<std::array<int32_t, 3>, 3> coefficients{};  // [output][input]: red, green, blue
    std::array<int32_t, 3> offsets{};
};
ColorMatrix BuildColorMatrix(LONG lightness, LONG saturation, LONG contrast);
// The entry through the matrix (channels widened to 16 bits, clamped to 0-255).
void ApplyColorMatrix(const ColorMatrix& matrix, RGBQUAD& entry);
// An entry whose channels differ becomes grey.
void MakeGrey(RGBQUAD& entry);
// The preview palette for the settings of `data`: the records of the whole
// page, or of images, text and graphics, each over its palette entries.
void AdjustPreviewPalette(IDataMgr* data, std::array<RGBQUAD, 256>& palette);

class CBitmapCtrl_ImageSettingsPreview : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    bool NeedsRedraw(int flags, bool valueChanged) override;
    // A 256-colour picture with its palette adjusted; any other unchanged.
    HBITMAP LoadBitmapImage(HMODULE module, int id) override;
};

// ---- lightness scales -------------------------------------------------------------------------

// A scale picture stretched over the control's whole width.
class CBitmapCtrl_Lightness : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    // The control's client width, whatever the picture's.
    int ScaleWidth(int width) override;
};

// ---- colour correction ------------------------------------------------------------------------

// Greyed in the general graphics mode.
class CComboBox_RGBColorCorrection : public CComboBox {
  public:
    using CComboBox::CComboBox;
    void UpdateState() override;
};

}  // namespace Qzpf
