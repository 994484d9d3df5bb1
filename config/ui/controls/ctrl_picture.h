// Bitmap controls: a subclassed static window that paints the picture its
// feature (or the current option) names in "*Bitmap:", with magenta as the
// transparent colour over the background it covers, scaled to the screen's
// resolution. A mixed picture ("*ImageMixed:") composes several option
// pictures at their offsets. The clickable kinds show the hand cursor and
// step their feature's option or run its "*Action:" on a click.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/controls/ctrl_icon.h"

namespace Qzpf {

class CBitmapCtrl : public CCtrlBase {
  public:
    // One picture to draw: its resource id and place in unscaled pixels.
    struct Image {
        int id = 0;
        int x = 0;
        int y = 0;
        int flag = 1;
    };
    // A picture ready to draw: the picture and its inverted magenta mask.
    struct MaskedImage {
        HDC imageDc = nullptr;
        HBITMAP image = nullptr;
        HDC maskDc = nullptr;
        HBITMAP mask = nullptr;
        int width = 0;
        int height = 0;
    };

    CBitmapCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    ~CBitmapCtrl() override;

    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;

    virtual void MoveTo(const RECT& rect);
    virtual LRESULT OnMessage(CMsgInfo& message);
    virtual bool OnPaint();
    virtual RECT GetRectInParent();
    virtual void Redraw();
    virtual bool NeedsRedraw(int flags, bool valueChanged);
    virtual bool PrepareMaskedImage(HMODULE module, int id, HDC dc, MaskedImage& image);
    virtual void FreeMaskedImage(MaskedImage& image);
    virtual void Subclass();
    virtual LRESULT CallDefaultProc(CMsgInfo& message);
    virtual void PaintImages();
    virtual void AddImage(int id, int x, int y);
    virtual void DrawImages(HDC dc, const std::vector<Image>& images);
    virtual HBITMAP LoadBitmapImage(HMODULE module, int id);
    virtual void BeforeShow() {}
    virtual int GetBitmapId();
    virtual bool CollectMixedImages();
    virtual bool CaptureBackground(HDC target, int width, int height);
    virtual HMODULE GetBitmapModule(int id);
    virtual void ClearImages();
    virtual bool IsImageMixed();
    virtual SIZE GetDrawSize();
    virtual int ScaleX(int value);
    virtual int ScaleY(int value);
    virtual SIZE GetImageSize(int id);
    virtual void BlitToScreen(HDC target, HDC source, int width, int height);
    // The width on the screen of a picture `width` pixels wide.
    virtual int ScaleWidth(int width);

    const std::vector<Image>& GetImages() const { return images_; }
    SIZE GetMinimumSize() const { return {minWidth_, minHeight_}; }

  protected:
    // The "*Bitmap:" values of the current option (options) or the feature.
    bool BitmapValues(std::vector<std::string>& values);

    std::vector<Image> images_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    HDC cacheDc_ = nullptr;
    HBITMAP cacheBitmap_ = nullptr;
    HGDIOBJ cacheOld_ = nullptr;
    SIZE cacheSize_{0, 0};
    WNDPROC previous_ = nullptr;
    int minWidth_ = 0;
    int minHeight_ = 0;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// Makes `image` of `picture` (which it then owns) with magenta as the
// transparent colour; false (nothing kept) without a picture or a DC.
bool MaskPicture(HBITMAP picture, HDC dc, CBitmapCtrl::MaskedImage& image);
void FreeMaskedPicture(CBitmapCtrl::MaskedImage& image);
// Paints the picture at (x, y) of `target`, the target showing through its magenta.
void DrawMaskedPicture(HDC target, int x, int y, const CBitmapCtrl::MaskedImage& image);

// A picture the user can click: the hand cursor, and the click swallowed.
class CClickBitmap : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    void OnShowDisplay(int argument) override;
    LRESULT OnMessage(CMsgInfo& message) override;
    virtual void OnSetCursor();
    virtual INT_PTR OnPictureClick(CMsgInfo& message);
};

// A clickable picture that steps its feature to the next selectable option.
class CSelectOptionBitmap : public CClickBitmap {
  public:
    using CClickBitmap::CClickBitmap;
    void Redraw() override;
    bool NeedsRedraw(int flags, bool valueChanged) override;
    INT_PTR OnPictureClick(CMsgInfo& message) override;
    bool WasClicked() const { return clicked_; }

  private:
    bool clicked_ = false;
};

// A clickable picture that runs its feature's two-value "*Action:".
class CActionBitmap : public CClickBitmap {
  public:
    using CClickBitmap::CClickBitmap;
    INT_PTR OnPictureClick(CMsgInfo& message) override;
};

}  // namespace Qzpf
