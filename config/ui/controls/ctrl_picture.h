// Picture controls of the pages: bitmaps chosen by the feature (plain,
// clickable, stepping through the options, running the feature's action)
// and icon pairs (shown, or clicked to step the feature).
#pragma once

#include <string>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

class CBitmapCtrl : public CCtrlBase {
  public:
    CBitmapCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    void OnShowDisplay(int argument) override;
};

// A bitmap the user can click.
class CClickBitmap : public CBitmapCtrl {
  public:
    CClickBitmap(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
};

// A clickable bitmap that steps its feature to the next option.
class CSelectOptionBitmap : public CClickBitmap {
  public:
    CSelectOptionBitmap(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    bool WasClicked() const { return clicked_; }

  private:
    bool clicked_ = false;
};

// A clickable bitmap that runs its feature's two-value "*Action:".
class CActionBitmap : public CClickBitmap {
  public:
    CActionBitmap(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
};

// A main icon over a background icon, both from the "Layout" resource DLL.
class CIconCtrl : public CCtrlBase {
  public:
    CIconCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name, UINT mainIconId,
              UINT backgroundIconId);
    void OnShowDisplay(int argument) override;
    UINT GetMainIconId() const { return mainIconId_; }
    UINT GetBackgroundIconId() const { return backgroundIconId_; }

  private:
    UINT mainIconId_;
    UINT backgroundIconId_;
};

// An icon pair that acts as a button: each click steps its feature.
class CClickIconCtrl : public CIconCtrl {
  public:
    CClickIconCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                   int mainIconX, int mainIconY);
    POINT GetMainIconOffset() const { return {offsetX_, offsetY_}; }

  private:
    int offsetX_;
    int offsetY_;
};

}  // namespace Qzpf
