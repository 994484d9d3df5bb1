/*
 * Draws a preview made of stacked bitmaps and keeps its tool tips in step with the settings.
 * UpdateDisplay() reads the settings into a snapshot and asks for a repaint when it differs from
 * the last one. CollectMixedImages() turns the snapshot into layers, and DrawImages() composes
 * them on a canvas of the design size, which Present() stretches over a tiled pattern. One colour,
 * kFinishingTransparent, links the steps: the canvas starts filled with it, and what still has it
 * at the end shows the pattern. PaintLayeredPicture() does the same drawing without a control.
 */
#include "config/finishing/finishing_bitmap.h"

#include <algorithm>
#include <new>

#include "config/ui/controls/tool_tip.h"
#include "framework/model/data_mgr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/modules/resource.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The zero sizes without LR_DEFAULTSIZE load the bitmap at its own size. Null means no module, no
// valid id or a failed load.
HBITMAP LoadLayoutBitmap(HMODULE module, int id) {
    if (!module || id <= 0) return nullptr;
    return static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

// A memory DC with a bitmap of its own, freed together.
class MemoryCanvas {
  public:
    // The colour bitmap is made compatible with `like`, not with the new DC: a fresh memory DC
    // holds a 1 x 1 monochrome bitmap, and one compatible with it would be monochrome too.
    MemoryCanvas(HDC like, int width, int height, bool mono = false)
        : dc_(CreateCompatibleDC(like)),
          bitmap_(mono ? CreateBitmap(width, height, 1, 1, nullptr)
                       : CreateCompatibleBitmap(like, width, height)) {
        if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryCanvas() {
        if (dc_) {
            // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
            // first.
            if (old_) SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (bitmap_) DeleteObject(bitmap_);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;
    bool Ok() const { return dc_ && bitmap_ && old_; }
    HDC Dc() const { return dc_; }

  private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_ = nullptr;
};

void FillTransparent(HDC canvas, int width, int height) {
    HBRUSH brush = CreateSolidBrush(kFinishingTransparent);
    const RECT all{0, 0, width, height};
    FillRect(canvas, &all, brush);
    DeleteObject(brush);
}

// `moduleOf` names the module that holds a picture.
template <class ModuleOf>
void DrawLayers(HDC canvas, const ModuleOf& moduleOf, const std::vector<PreviewLayer>& layers) {
    // Later layers are drawn over earlier ones, so the order of the vector is the stacking order.
    // A picture that cannot be masked is skipped and the rest still appear.
    for (const PreviewLayer& layer : layers) {
        CBitmapCtrl::MaskedImage image;
        if (!MaskPicture(LoadLayoutBitmap(moduleOf(layer.id), layer.id), canvas, image)) continue;
        DrawMaskedPicture(canvas, layer.x, layer.y, image);
        FreeMaskedPicture(image);
    }
}

// Stretches `canvas` (design size) over `target`, whose background is the
// tiled pattern: a monochrome mask of the transparent colour cuts the
// picture's place out of the background (AND), the picture with its
// transparent colour turned black goes over it (OR).
bool Present(HDC target, int width, int height, HDC canvas, SIZE design, HMODULE module) {
    // The result is built off screen and reaches `target` in one copy, so the steps between do not
    // flicker. If either canvas fails, `target` is left untouched.
    MemoryCanvas memory(target, width, height);
    MemoryCanvas mask(canvas, design.cx, design.cy, true);
    if (!memory.Ok() || !mask.Ok()) return false;
    const RECT all{0, 0, width, height};
    HBITMAP pattern = LoadLayoutBitmap(module, kFinishingPatternBitmap);
    HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
    FillRect(memory.Dc(), &all, brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (brush) DeleteObject(brush);
    if (pattern) DeleteObject(pattern);
    // The mask: white where the picture is transparent.
    const COLORREF oldBack = SetBkColor(canvas, kFinishingTransparent);
    // Copying colour to monochrome makes pixels of the source's background colour white and the
    // others black, which is why the background colour is set to the transparent one first.
    BitBlt(mask.Dc(), 0, 0, design.cx, design.cy, canvas, 0, 0, SRCCOPY);
    SetBkColor(canvas, oldBack);
    // The picture's transparent pixels become black.
    const COLORREF canvasBack = SetBkColor(canvas, 0);
    const COLORREF canvasText = SetTextColor(canvas, 0xFFFFFF);
    BitBlt(canvas, 0, 0, design.cx, design.cy, mask.Dc(), 0, 0, SRCAND);
    SetBkColor(canvas, canvasBack);
    SetTextColor(canvas, canvasText);
    // The colours are now the other way round: the AND keeps the pattern where the picture is
    // transparent and blackens the picture's place. The OR below then adds the picture to black
    // there, and black to the pattern elsewhere.
    const COLORREF memoryBack = SetBkColor(memory.Dc(), 0xFFFFFF);
    const COLORREF memoryText = SetTextColor(memory.Dc(), 0);
    StretchBlt(memory.Dc(), 0, 0, width, height, mask.Dc(), 0, 0, design.cx, design.cy, SRCAND);
    SetBkColor(memory.Dc(), memoryBack);
    SetTextColor(memory.Dc(), memoryText);
    StretchBlt(memory.Dc(), 0, 0, width, height, canvas, 0, 0, design.cx, design.cy, SRCPAINT);
    BitBlt(target, 0, 0, width, height, memory.Dc(), 0, 0, SRCCOPY);
    return true;
}

}  // namespace

bool PaintLayeredPicture(HDC target, int width, int height, SIZE design, HMODULE module,
                         const std::vector<PreviewLayer>& layers) {
    if (width <= 0 || height <= 0) return false;
    MemoryCanvas canvas(target, design.cx, design.cy);
    if (!canvas.Ok()) return false;
    FillTransparent(canvas.Dc(), design.cx, design.cy);
    DrawLayers(
        canvas.Dc(), [module](int) { return module; }, layers);
    return Present(target, width, height, canvas.Dc(), design, module);
}

// ---- tool texts ------------------------------------------------------------------------------

CFinishingBitmapTT::CFinishingBitmapTT(CToolTip* toolTip, IDataMgr* data, CFinishingBitmap* picture)
    : toolTip_(toolTip), data_(data), picture_(picture) {}

CFinishingBitmapTT::~CFinishingBitmapTT() = default;

bool CFinishingBitmapTT::EnsureBlock() {
    // The block is made once and not replaced, so the text pointers given to the tool tip stay
    // valid while this object lives. An allocation failure shows as false, not as an exception.
    if (!block_) block_.reset(new (std::nothrow) Region[kFinishingToolRegions]);
    return block_ != nullptr;
}

const CFinishingBitmapTT::Region* CFinishingBitmapTT::GetRegion(int region) const {
    if (!block_ || region < 0 || region >= kFinishingToolRegions) return nullptr;
    return &block_[region];
}

bool CFinishingBitmapTT::Register() {
    if (!EnsureBlock() || !toolTip_) return false;
    // The texts are still empty unless Refresh() has run; the same id, first id plus region, lets
    // Refresh() find each tool again.
    for (int r = 0; r < kFinishingToolRegions; ++r)
        toolTip_->AddToolRect(kFinishingFirstToolId + r, RECT{}, block_[r].text);
    return true;
}

bool CFinishingBitmapTT::Refresh() {
    if (!EnsureBlock()) return false;
    const auto texts = ComposeFinishingToolTips(data_, picture_->GetName());
    const POINT origin = picture_->GetOriginInDialog();
    for (int r = 0; r < kFinishingToolRegions; ++r) {
        Region& region = block_[r];
        const std::u16string& text = texts[r];
        // At most 255 characters fit before the closing zero: a text of 300 is cut to its first
        // 255.
        const size_t length = std::min<size_t>(text.size(), std::size(region.text) - 1);
        std::copy_n(text.begin(), length, region.text);
        region.text[length] = 0;
        region.hasText = length != 0;
        // Without a tool tip the texts are still kept for GetRegion().
        if (!toolTip_) continue;
        toolTip_->UpdateToolRectText(kFinishingFirstToolId + r, region.text);
        toolTip_->SetToolRect(kFinishingFirstToolId + r,
                              region.hasText ? FinishingToolRegion(origin, r) : RECT{});
    }
    return true;
}

// ---- the control -----------------------------------------------------------------------------

CFinishingBitmap::CFinishingBitmap(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                   std::string name)
    : CBitmapCtrl(owner, data, dialog, std::move(name)) {
    if (data_ && FAILED(data_->GetOption("PDLKind", pdlKind_))) pdlKind_.clear();
    RECT client{};
    if (window_) GetClientRect(window_, &client);
    // In a constructor this reaches the GetDesignSize() of this class, not an override. A derived
    // class with another design size has to call SetDesignScale() again itself.
    SetDesignScale(client.right - client.left, client.bottom - client.top);
}

CFinishingBitmap::~CFinishingBitmap() = default;

void CFinishingBitmap::SetDesignScale(int width, int height) {
    const SIZE design = GetDesignSize();
    // The cast keeps the fraction: a design 300 wide on 200 pixels gives 1.5. An empty client area
    // gives 1.0 instead of a division by zero.
    designX_ = width > 0 ? static_cast<double>(design.cx) / width : 1.0;
    designY_ = height > 0 ? static_cast<double>(design.cy) / height : 1.0;
}

bool CFinishingBitmap::Initialize(CToolTip* toolTip) {
    // Once info_ is set, a further call changes nothing and ignores its tool tip.
    if (info_) return true;
    std::string feature;
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    info_ = CreateDspInfo(data_, feature, nullptr);
    if (toolTip) tips_ = std::make_unique<CFinishingBitmapTT>(toolTip, data_, this);
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

POINT CFinishingBitmap::GetOriginInDialog() const {
    RECT rect{};
    if (!window_) return {0, 0};
    GetWindowRect(window_, &rect);
    POINT origin{rect.left, rect.top};
    // GetWindowRect() gives screen coordinates of the outer corner, frame included; a null source
    // window means the screen.
    MapWindowPoints(nullptr, dialog_, &origin, 1);
    return origin;
}

void CFinishingBitmap::OnShowDisplay(int argument) {
    if (tips_) tips_->Register();
    SetFrameStyle();
    CBitmapCtrl::OnShowDisplay(argument);
}

void CFinishingBitmap::SetFrameStyle() {
    if (!window_) return;
    SetWindowLongW(window_, GWL_EXSTYLE, GetWindowLongW(window_, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // Windows applies a changed frame style only after SetWindowPos() with SWP_FRAMECHANGED; the
    // other flags keep size, place, order and activation.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool CFinishingBitmap::RefreshPreview(bool& ok) {
    ok = true;
    auto fresh = std::make_unique<FinishingPreviewState>();
    ReadFinishingPreviewState(data_, pdlKind_, *fresh);
    // An equal snapshot is dropped and the old one kept, which spares the repaint.
    if (state_ && *state_ == *fresh) return false;
    state_ = std::move(fresh);
    return true;
}

int CFinishingBitmap::UpdateDisplay() {
    GetUpdateFlags();
    Subclass();
    UpdateState();
    bool ok = true;
    const bool changed = RefreshPreview(ok);
    if (!ok) return 1;
    // This only marks the window for repainting; the drawing follows with the next paint message,
    // from the snapshot stored above.
    if (changed && window_)
        RedrawWindow(window_, nullptr, nullptr,
                     RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_INTERNALPAINT);
    // The tips are refreshed even when the picture is unchanged, as their texts and the control's
    // place are worked out separately.
    if (tips_) tips_->Refresh();
    return 0;
}

void CFinishingBitmap::BuildLayers(std::vector<PreviewLayer>& layers) {
    // A paint can come before the first UpdateDisplay(), so the snapshot is read here if there is
    // none yet.
    if (!state_) {
        bool ok = true;
        RefreshPreview(ok);
    }
    layers = state_ ? BuildFinishingLayers(*state_, pdlKind_) : std::vector<PreviewLayer>();
}

bool CFinishingBitmap::CollectMixedImages() {
    layers_.clear();
    BuildLayers(layers_);
    for (const PreviewLayer& layer : layers_) images_.push_back({layer.id, layer.x, layer.y, 1});
    return true;
}

void CFinishingBitmap::DrawBackground(HDC canvas, int width, int height) {
    FillTransparent(canvas, width, height);
}

void CFinishingBitmap::PresentPicture(HDC target, HDC canvas, int width, int height) {
    std::u16string dlls;
    data_->GetDefaultDll("Layout", dlls);
    HMODULE module = data_->GetResourceModule(dlls, kFinishingPatternBitmap, RT_BITMAP, 0);
    Present(target, width, height, canvas, GetDesignSize(), module);
}

void CFinishingBitmap::DrawImages(HDC dc, const std::vector<Image>& images) {
    RECT client{};
    GetClientRect(window_, &client);
    const SIZE design = GetDesignSize();
    MemoryCanvas canvas(dc, design.cx, design.cy);
    if (!canvas.Ok()) return;
    DrawBackground(canvas.Dc(), design.cx, design.cy);
    std::u16string dlls;
    data_->GetDefaultDll("Layout", dlls);
    std::vector<PreviewLayer> layers;
    // Positions stay in design units; the stretch to the client size comes last, in
    // PresentPicture().
    for (const Image& record : images) layers.push_back({record.id, record.x, record.y});
    DrawLayers(
        canvas.Dc(),
        [&](int id) { return data_->GetResourceModule(dlls, static_cast<UINT>(id), RT_BITMAP, 0); },
        layers);
    PresentPicture(dc, canvas.Dc(), client.right - client.left, client.bottom - client.top);
}

}  // namespace Qzpf
