/*
 * Computes and paints what the density, image and colour controls show for the current settings.
 * The density indicator measures its cells once, repaints them into a memory bitmap at each update
 * and copies from there when the window is painted. The preview loads an 8-bit picture, runs part
 * of its palette through a fixed-point colour matrix built from the lightness, contrast and
 * saturation settings, and makes a screen bitmap from the result. The iconic lists draw their rows
 * with measures given at 96 dpi and scaled to the device.
 */
#include "config/options/density_controls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/ui/creation/specific_list.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/modules/resource.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The three row tables share one index, and so do the colour names and the first index of
// kCellColours. A change of order in one has to be made in its partners.
constexpr const char* kRowNames[kDensityRows] = {"Low", "Mid", "High"};
constexpr const char* kColumnNames[kDensityColumns] = {"M3", "M2", "M1", "Standard",
                                                       "P1", "P2", "P3"};
constexpr const char* kRowSettings[kDensityRows] = {"LowDensity_", "MiddleDensity_",
                                                    "HighDensity_"};
constexpr const char* kColourNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// [colour][row]
constexpr COLORREF kCellColours[4][kDensityRows] = {
    {RGB(164, 249, 249), RGB(0, 255, 255), RGB(48, 205, 205)},
    {RGB(249, 164, 249), RGB(255, 0, 255), RGB(205, 30, 205)},
    {RGB(249, 249, 164), RGB(255, 255, 0), RGB(205, 205, 48)},
    {RGB(120, 120, 120), RGB(70, 70, 70), RGB(0, 0, 0)},
};

// A null manager or a failed read gives false, the same answer as a different value. Callers that
// negate the result therefore treat an unreadable option as "not this value".
bool Reads(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return data && SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

}  // namespace

// ---- density indicator ------------------------------------------------------------------------

int TargetColorIndex(std::string_view option) {
    if (option == "Cyan") return 0;
    if (option == "Magenta") return 1;
    if (option == "Black") return 3;
    // Yellow is also the answer for an unknown or empty name.
    return 2;
}

COLORREF DensityCellColor(int colour, int row) {
    if (colour < 0 || colour > 3 || row < 0 || row >= kDensityRows) return kWhite;
    return kCellColours[colour][row];
}

DensityCells ComputeDensityCells(int colour, const std::array<LONG, kDensityRows>& settings,
                                 bool colouring) {
    DensityCells cells{};
    for (int row = 0; row < kDensityRows; ++row) {
        // The setting counts from the "Standard" column, index 3: 0 lights columns 0 to 3, -3 just
        // column 0, and 3 the whole row of seven. At -4 or below nothing is lit.
        const LONG lit = settings[static_cast<size_t>(row)] + 3;
        for (int column = 0; column < kDensityColumns; ++column)
            cells[static_cast<size_t>(row)][static_cast<size_t>(column)] =
                colouring && column <= lit ? DensityCellColor(colour, row) : kWhite;
    }
    return cells;
}

DensityCells ReadDensityCells(IDataMgr* data) {
    std::string target;
    if (!data || FAILED(data->GetOption("TargetColor", target))) target.clear();
    const int colour = TargetColorIndex(target);
    std::array<LONG, kDensityRows> settings{};
    for (int row = 0; row < kDensityRows; ++row) {
        // A setting that cannot be read counts as 0, so its row is lit up to "Standard".
        LONG value = 0;
        if (data && SUCCEEDED(data->GetOptionInt(
                        std::string(kRowSettings[row]) + kColourNames[colour], &value)))
            settings[static_cast<size_t>(row)] = value;
    }
    // The cells go white in one case: the device option reads "Brillen" and the colour balance
    // does not read "On".
    const bool colouring =
        !Reads(data, "pfsst_DevicePF", "Brillen") || Reads(data, "AdjustColorBalance", "On");
    return ComputeDensityCells(colour, settings, colouring);
}

CBitmapCtrl_Indicator::~CBitmapCtrl_Indicator() {
    if (memory_) {
        // GDI does not delete a bitmap that is still selected into a device context, so the former
        // one goes back in before both are released.
        SelectObject(memory_, previousPicture_);
        DeleteDC(memory_);
    }
    if (picture_) DeleteObject(picture_);
}

void CBitmapCtrl_Indicator::DrawCell(const RECT& rect, COLORREF outline, COLORREF fill) {
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(memory_, pen);
    HGDIOBJ oldBrush = SelectObject(memory_, brush);
    Rectangle(memory_, rect.left, rect.top, rect.right, rect.bottom);
    // The old pen and brush are put back first, because the new ones must not be deleted while
    // selected.
    SelectObject(memory_, oldPen);
    SelectObject(memory_, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

void CBitmapCtrl_Indicator::Prepare() {
    RECT client{};
    GetClientRect(window_, &client);
    HDC screen = GetDC(window_);
    memory_ = screen ? CreateCompatibleDC(screen) : nullptr;
    // Compatible with the screen, not with memory_: a new memory context holds a monochrome
    // bitmap, and one made to match it would lose the colours.
    picture_ = memory_ ? CreateCompatibleBitmap(screen, client.right, client.bottom) : nullptr;
    if (screen) ReleaseDC(window_, screen);
    if (memory_ && picture_) {
        previousPicture_ = SelectObject(memory_, picture_);
        DrawCell(client, kBlack, kWhite);
    }
    for (int row = 0; row < kDensityRows; ++row) {
        for (int column = 0; column < kDensityColumns; ++column) {
            // Cells lie row after row: row 2, column 6 is 2 * 7 + 6 = 20. The rectangle is emptied
            // first, so a cell without a dialog item stays empty.
            RECT& cell = cells_[static_cast<size_t>(row * kDensityColumns + column)];
            cell = {};
            const std::string name =
                std::string("BMP_D023_") + kRowNames[row] + "_" + kColumnNames[column];
            std::u16string dlls;
            UINT id = 0;
            HWND item = nullptr;
            try {
                if (data_->GetLayoutResource(name.c_str(), "Resource", dlls, id) && id != 0)
                    item = GetDlgItem(dialog_, static_cast<int>(id));
            } catch (const std::exception&) {
                item = nullptr;
            }
            if (!item) continue;
            GetWindowRect(item, &cell);
            // GetWindowRect answers in screen coordinates, while the drawing needs those of this
            // window. The rectangle is converted as two points.
            MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&cell), 2);
        }
    }
    // Set even when the context or bitmap could not be made, so preparation is not tried again.
    // The drawing methods test the handles themselves.
    prepared_ = true;
}

void CBitmapCtrl_Indicator::OnShowDisplay(int argument) {
    if (!prepared_ && window_) Prepare();
    CBitmapCtrl::OnShowDisplay(argument);
}

int CBitmapCtrl_Indicator::UpdateDisplay() {
    const DensityCells colours = ReadDensityCells(data_);
    // The new cells go into the memory bitmap before the window is invalidated, so the paint that
    // follows copies the new colours.
    if (memory_ && picture_) {
        for (int row = 0; row < kDensityRows; ++row)
            for (int column = 0; column < kDensityColumns; ++column)
                DrawCell(GetCellRect(row, column), kBlack,
                         colours[static_cast<size_t>(row)][static_cast<size_t>(column)]);
    }
    Subclass();
    UpdateState();
    if (window_) RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE);
    return 1;
}

bool CBitmapCtrl_Indicator::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window_, &paint);
    // Just the area to be repainted is copied, from the same coordinates, since the bitmap has the
    // size of the client area. BeginPaint and EndPaint run even without a bitmap, or the window
    // would keep asking to be painted.
    if (dc && memory_)
        BitBlt(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
               paint.rcPaint.bottom - paint.rcPaint.top, memory_, paint.rcPaint.left,
               paint.rcPaint.top, SRCCOPY);
    EndPaint(window_, &paint);
    return true;
}

// ---- density boxes ----------------------------------------------------------------------------

std::u16string CSpinEditBox_Density::RangeMessageTitle() {
    // Cuts the label down to its name. With "A Low: %s" and a second line, the line feed ends the
    // text, the part before the first blank goes, leaving " Low: %s", and the placeholder is cut
    // off, leaving " Low: ". The leading blank stays.
    std::u16string text = RemoveMnemonics(GetDisplayText());
    const size_t lineFeed = text.find(u'\n');
    if (lineFeed != std::u16string::npos) text.resize(lineFeed);
    const size_t blank = text.find(u' ');
    if (blank != std::u16string::npos) text.erase(0, blank);
    const size_t placeholder = text.find(u"%s");
    if (placeholder != std::u16string::npos) text.resize(placeholder);
    return text;
}

void CSpinEditBox_Density::ShowInputError() {
    LONG maximum = 0, minimum = 0;
    // GetRange fills the maximum first, while the message below takes the minimum first.
    GetRange(maximum, minimum);
    CCstMessage_01(data_, StringDlls(data_), dialog_)
        .ShowMessage(RangeMessageTitle(), FormatValue(minimum), FormatValue(maximum));
}

// ---- image settings preview -------------------------------------------------------------------

ColorMatrix BuildColorMatrix(LONG lightness, LONG saturation, LONG contrast) {
    const double l = std::clamp<LONG>(lightness, -100, 100);
    const double s0 = std::clamp<LONG>(saturation, -100, 100);
    const double c = std::clamp<LONG>(contrast, -100, 100);
    // Contrast 100 gives a factor of 1.3 and -100 gives 0.7. Saturation runs from 0.5 to 2.0, with
    // a steeper slope above zero than below.
    const double k = 1.0 + 0.003 * c;
    const double s = s0 >= 0 ? 1.0 + 0.01 * s0 : 1.0 + 0.005 * s0;
    // The offset holds white in place when the contrast changes: at contrast 100 and lightness 0
    // it is -76.5, and 255 * 1.3 - 76.5 = 255. Lightness shifts the result by up to 50 either way.
    const double t = 255.0 * (1.0 - k) + 0.5 * l;
    constexpr double kWeights[3] = {0.3, 0.59, 0.11};
    ColorMatrix matrix;
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) {
            const double w = kWeights[j];
            // A row adds up to k, because the saturation parts cancel out. Greys therefore keep
            // equal channels whatever the saturation, and with the three settings at 0 the matrix
            // is the identity.
            const double value = i == j ? k * w + s * (1.0 - w) : k * w - s * w;
            // Fixed point with 16 fraction bits: 1.0 is stored as 65536.
            matrix.coefficients[i][j] = static_cast<int32_t>(value * 65536.0);
        }
        matrix.offsets[i] = static_cast<int32_t>(t * 65536.0);
    }
    return matrix;
}

void ApplyColorMatrix(const ColorMatrix& matrix, RGBQUAD& entry) {
    const int64_t input[3] = {entry.rgbRed * 257, entry.rgbGreen * 257, entry.rgbBlue * 257};
    BYTE output[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        int64_t sum = 0;
        // Times 257 widens a byte to 16 bits, 255 to 65535, and a quarter of the coefficient turns
        // 1.0 into 16384. Their product shifted down by 22 bits is 255 again, so an identity
        // matrix leaves the channel as it was.
        for (size_t j = 0; j < 3; ++j) sum += int64_t{matrix.coefficients[i][j] / 4} * input[j];
        const int64_t value = matrix.offsets[i] / 65536 + (sum >> 22);
        output[i] = static_cast<BYTE>(std::clamp<int64_t>(value, 0, 255));
    }
    entry.rgbRed = output[0];
    entry.rgbGreen = output[1];
    entry.rgbBlue = output[2];
}

void MakeGrey(RGBQUAD& entry) {
    if (entry.rgbRed == entry.rgbGreen && entry.rgbGreen == entry.rgbBlue) return;
    const BYTE grey =
        static_cast<BYTE>(((entry.rgbBlue + entry.rgbRed) * 85 + entry.rgbGreen * 86) / 256);
    entry.rgbRed = entry.rgbGreen = entry.rgbBlue = grey;
}

namespace {

// A range of palette entries, both ends included, and the options that adjust it.
struct AdjustmentRecord {
    size_t first;
    size_t last;
    const char* lightness;
    const char* contrast;
    const char* saturation;
};
constexpr AdjustmentRecord kAllRecord = {2, 127, "LightnessAll", "ContrastAll", "SaturationAll"};
// The three ranges follow on from one another without overlap and together cover the 2 to 127 of
// kAllRecord. Entries 0, 1 and those from 128 up are left alone.
constexpr AdjustmentRecord kElementRecords[] = {
    {2, 97, "LightnessImage", "ContrastImage", "SaturationImage"},
    {98, 113, "LightnessText", "ContrastText", "SaturationText"},
    {114, 127, "LightnessGraph", "ContrastGraph", "SaturationGraph"},
};

void ApplyRecord(IDataMgr* data, const AdjustmentRecord& record, bool mono,
                 std::array<RGBQUAD, 256>& palette) {
    LONG lightness = 0, contrast = 0, saturation = 0;
    if (FAILED(data->GetOptionInt(record.lightness, &lightness))) lightness = 0;
    if (FAILED(data->GetOptionInt(record.contrast, &contrast))) contrast = 0;
    if (FAILED(data->GetOptionInt(record.saturation, &saturation))) saturation = 0;
    // Saturation means nothing in a picture that ends up grey. Once dropped, it cannot cause a
    // matrix pass by itself.
    if (mono) saturation = 0;
    if (lightness != 0 || contrast != 0 || saturation != 0) {
        // BuildColorMatrix takes saturation before contrast, unlike the order of the record.
        const ColorMatrix matrix = BuildColorMatrix(lightness, saturation, contrast);
        for (size_t i = record.first; i <= record.last; ++i) ApplyColorMatrix(matrix, palette[i]);
    }
    // Greying follows the matrix, so lightness and contrast work on the original colours. It also
    // runs when the settings are 0.
    if (mono)
        for (size_t i = record.first; i <= record.last; ++i) MakeGrey(palette[i]);
}

}  // namespace

void AdjustPreviewPalette(IDataMgr* data, std::array<RGBQUAD, 256>& palette) {
    if (!data) return;
    const bool mono = Reads(data, "ColorSwitch", "Mono") || Reads(data, "OutputColor", "Gray");
    // An unreadable mode falls through to the separate records, like a mode other than "All".
    if (Reads(data, "ElementSettingsMode", "All")) {
        ApplyRecord(data, kAllRecord, mono, palette);
        return;
    }
    for (const AdjustmentRecord& record : kElementRecords) ApplyRecord(data, record, mono, palette);
}

bool CBitmapCtrl_ImageSettingsPreview::NeedsRedraw(int, bool) {
    // The picture depends on settings that its resource id does not show, so the same id can need
    // a new bitmap.
    return true;
}

HBITMAP CBitmapCtrl_ImageSettingsPreview::LoadBitmapImage(HMODULE module, int id) {
    if (!module || id <= 0) return nullptr;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
    if (!found) return nullptr;
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    BITMAPINFOHEADER header{};
    if (!bytes || size < sizeof(header)) return nullptr;
    std::memcpy(&header, bytes, sizeof(header));
    // A colour count of 0 in an 8-bit picture stands for the full 256.
    const bool indexed256 =
        header.biSize == sizeof(header) &&
        (header.biClrUsed == 256 || (header.biClrUsed == 0 && header.biBitCount == 8));
    if (!indexed256) return CBitmapCtrl::LoadBitmapImage(module, id);
    // A palette picture: header and the 256 colours, then the pixels.
    constexpr size_t kHeaderAndPalette = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
    const LONG width = header.biWidth;
    // A negative height marks rows stored from the top down. It is widened before the sign changes
    // because the lowest LONG has no positive counterpart; that value comes back negative and is
    // turned down below.
    const LONG height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    // Rows are padded to four bytes: 5 pixels of 8 bits are 40 bits, which take 8 bytes.
    const uint64_t stride = ((uint64_t(width > 0 ? width : 0) * header.biBitCount + 31) / 32) * 4;
    // The width test comes before the division, so the stride is not 0 there. Dividing the
    // remaining bytes avoids a product that could overflow: 24 bytes at a stride of 8 hold 3 rows.
    if (header.biBitCount != 8 || header.biCompression != BI_RGB || width <= 0 || height <= 0 ||
        size < kHeaderAndPalette || (size - kHeaderAndPalette) / stride < uint64_t(height))
        return nullptr;
    // The palette is changed in a copy of the header block, since resource memory is read-only.
    // The pixels are still read from the resource.
    std::vector<BYTE> info(kHeaderAndPalette);
    std::memcpy(info.data(), bytes, kHeaderAndPalette);
    std::array<RGBQUAD, 256> palette{};
    std::memcpy(palette.data(), info.data() + sizeof(header), 256 * sizeof(RGBQUAD));
    AdjustPreviewPalette(data_, palette);
    std::memcpy(info.data() + sizeof(header), palette.data(), 256 * sizeof(RGBQUAD));

    // LOGPALETTE already contains one entry, hence room for 255 more.
    std::vector<BYTE> logical(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* description = reinterpret_cast<LOGPALETTE*>(logical.data());
    description->palVersion = 0x300;
    description->palNumEntries = 256;
    for (size_t i = 0; i < 256; ++i)
        description->palPalEntry[i] = {palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue,
                                       0};
    HPALETTE logicalPalette = CreatePalette(description);
    HDC screen = GetDC(window_);
    HBITMAP bitmap =
        screen && logicalPalette ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap) {
        HPALETTE previous = SelectPalette(screen, logicalPalette, FALSE);
        RealizePalette(screen);
        if (!SetDIBits(screen, bitmap, 0, static_cast<UINT>(height), bytes + kHeaderAndPalette,
                       reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS)) {
            // A bitmap without its pixels is dropped, so the caller gets null and not a blank
            // picture.
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
        // The former palette goes back before the logical one is deleted and the context released.
        SelectPalette(screen, previous, FALSE);
    }
    if (screen) ReleaseDC(window_, screen);
    if (logicalPalette) DeleteObject(logicalPalette);
    return bitmap;
}

// ---- iconic lists -----------------------------------------------------------------------------

void CIconicListBox::SetItemHeight(HDC dc) {
    if (!window_) return;
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    const int height = MulDiv(geometry_.itemHeight, dpi, 96);
    SendMessageW(window_, LB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
    SendMessageW(window_, LB_SETITEMHEIGHT, 0, height);
}

void CIconicListBox::DrawItemIcon(DRAWITEMSTRUCT* item) {
    if (!info_ || info_->GetOptionCount() == 0) return;
    // The row number counts the options shown, so it is turned into an option index before the
    // name is looked up.
    const int index = info_->ShownToIndex(static_cast<int>(item->itemID));
    const UINT id = IconOf(info_->GetOptionName(index));
    std::u16string dlls;
    data_->GetDefaultDll("Layout", dlls);
    HMODULE module = data_->GetResourceModule(dlls, id, RT_GROUP_ICON, 0);
    if (!module) return;
    auto icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    if (!icon) return;
    const int dpiX = GetDeviceCaps(item->hDC, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(item->hDC, LOGPIXELSY);
    // The left edge comes from the geometry and the top from the row, so the icon stands at the
    // same place across the list whatever rcItem.left holds.
    DrawIconEx(item->hDC, MulDiv(geometry_.iconLeft, dpiX, 96), item->rcItem.top, icon,
               MulDiv(geometry_.iconSize, dpiX, 96), MulDiv(geometry_.iconSize, dpiY, 96), 0,
               nullptr, DI_NORMAL);
    // The icon was loaded without LR_SHARED, so it belongs to this method, which has to free it at
    // each drawing.
    DestroyIcon(icon);
}

void CIconicListBox::DrawItemText(DRAWITEMSTRUCT* item) {
    SetBkMode(item->hDC, TRANSPARENT);
    const std::u16string text = GetItemText(static_cast<int>(item->itemID));
    RECT rect = item->rcItem;
    // The text starts at a fixed distance from the list's edge, which keeps it aligned in rows
    // that have no icon.
    rect.left = MulDiv(geometry_.textLeft, GetDeviceCaps(item->hDC, LOGPIXELSX), 96);
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER);
}

// ---- lightness scales -------------------------------------------------------------------------

int CBitmapCtrl_Lightness::ScaleWidth(int) {
    RECT client{};
    // Without a window the width is 0. Otherwise it is the current client width, whatever argument
    // is passed.
    if (!window_ || !GetClientRect(window_, &client)) return 0;
    return client.right - client.left;
}

// ---- colour correction ------------------------------------------------------------------------

void CComboBox_RGBColorCorrection::UpdateState() {
    // An unreadable graphics mode leaves the control in its own state, as a mode other than
    // "General" does.
    SetState(Reads(data_, "GraphicsMode", "General") ? kStateGreyed : GetState(), nullptr);
}

}  // namespace Qzpf
