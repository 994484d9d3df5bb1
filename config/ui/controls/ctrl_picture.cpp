#include "config/ui/controls/ctrl_picture.h"

namespace Qzpf {

CBitmapCtrl::CBitmapCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

void CBitmapCtrl::OnShowDisplay(int) {
    UpdateDisplay();
}

CClickBitmap::CClickBitmap(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CBitmapCtrl(owner, data, dialog, std::move(name)) {}

CSelectOptionBitmap::CSelectOptionBitmap(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                         std::string name)
    : CClickBitmap(owner, data, dialog, std::move(name)) {}

CActionBitmap::CActionBitmap(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CClickBitmap(owner, data, dialog, std::move(name)) {}

CIconCtrl::CIconCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                     UINT mainIconId, UINT backgroundIconId)
    : CCtrlBase(owner, data, dialog, std::move(name), 3),
      mainIconId_(mainIconId),
      backgroundIconId_(backgroundIconId) {}

void CIconCtrl::OnShowDisplay(int) {
    UpdateDisplay();
}

CClickIconCtrl::CClickIconCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                               int mainIconX, int mainIconY)
    : CIconCtrl(owner, data, dialog, std::move(name), 0, 0),
      offsetX_(mainIconX),
      offsetY_(mainIconY) {}

}  // namespace Qzpf
