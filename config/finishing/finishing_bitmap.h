// The finishing preview control: a layered picture control that composes
// the finishing preview (finishing_preview.h) on a canvas of the design
// size, stretches it over a tiled background pattern, and keeps six tool
// regions beside its icon column whose tips name the settings behind them.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "config/finishing/finishing_preview.h"
#include "config/ui/controls/ctrl_picture.h"

namespace Qzpf {

class CFinishingBitmap;
class CToolTip;

// The tool texts of the picture: six regions, each a has-text flag and 256
// wide characters, made on first use.
class CFinishingBitmapTT {
  public:
    struct Region {
        DWORD hasText = 0;
        WCHAR text[256] = {};
    };

    // None of them is owned.
    CFinishingBitmapTT(CToolTip* toolTip, IDataMgr* data, CFinishingBitmap* picture);
    virtual ~CFinishingBitmapTT();
    CFinishingBitmapTT(const CFinishingBitmapTT&) = delete;
    CFinishingBitmapTT& operator=(const CFinishingBitmapTT&) = delete;

    // Adds the six tools (ids 23300..23305) with empty rectangles.
    bool Register();
    // Recomputes the texts and gives each region with text its rectangle, the
    // others an empty one.
    bool Refresh();
    // The region's text; null before the block is made.
    const Region* GetRegion(int region) const;

  private:
    bool EnsureBlock();

    CToolTip* toolTip_;
    IDataMgr* data_;
    CFinishingBitmap* picture_;
    std::unique_ptr<Region[]> block_;
};

class CFinishingBitmap : public CBitmapCtrl {
  public:
    CFinishingBitmap(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    ~CFinishingBitmap() override;

    bool Initialize(CToolTip* toolTip = nullptr) override;
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    bool IsImageMixed() override { return true; }
    bool CollectMixedImages() override;
    void DrawImages(HDC dc, const std::vector<Image>& images) override;

    // The sunken client edge, with the frame redrawn.
    virtual void SetFrameStyle();
    // Reads the settings; true when the picture changed (the first reading
    // always does). False in `ok` when the settings could not be read.
    virtual bool RefreshPreview(bool& ok);
    virtual void BuildLayers(std::vector<PreviewLayer>& layers);
    // Fills the design canvas with the transparent colour.
    virtual void DrawBackground(HDC canvas, int width, int height);
    // Shows the composed canvas stretched over the background pattern.
    virtual void PresentPicture(HDC target, HDC canvas, int width, int height);
    virtual SIZE GetDesignSize() const { return {kFinishingDesignWidth, kFinishingDesignHeight}; }

    // The layers of the last paint.
    const std::vector<PreviewLayer>& GetLayers() const { return layers_; }
    const FinishingPreviewState* GetPreviewState() const { return state_.get(); }
    CFinishingBitmapTT* GetToolTips() const { return tips_.get(); }
    const std::string& GetPdlKind() const { return pdlKind_; }
    // Design units per client pixel.
    double GetDesignScaleX() const { return designX_; }
    double GetDesignScaleY() const { return designY_; }
    // The control's top-left corner in its dialog (pixels).
    POINT GetOriginInDialog() const;

  protected:
    // Sets the design scale factors from the client rectangle.
    void SetDesignScale(int width, int height);

    std::string pdlKind_;
    std::unique_ptr<FinishingPreviewState> state_;
    std::unique_ptr<CFinishingBitmapTT> tips_;
    std::vector<PreviewLayer> layers_;
    double designX_ = 1.0;
    double designY_ = 1.0;
};

// Composes `layers` on a canvas of `design` size filled with the transparent
// colour and shows it stretched to `target`'s `width` x `height` over the
// pattern bitmap of `module` (a solid white background without one).
// Bitmaps that do not load are left out.
bool PaintLayeredPicture(HDC target, int width, int height, SIZE design, HMODULE module,
                         const std::vector<PreviewLayer>& layers);

}  // namespace Qzpf
