// The picture that previews the page layout (pages per sheet, booklet,
// poster) on the layout tabs and the booklet dialogs. The pictures are bitmap
// resources; the control only chooses the identifier: it composes a short key
// from the current settings and looks it up in one of two tables filled when
// the control is made.
#pragma once

#include <map>
#include <string>

#include "config/ui/controls/ctrl_picture.h"

namespace Qzpf {

class CBitmapCtrl_NupBooklet : public CBitmapCtrl {
  public:
    CBitmapCtrl_NupBooklet(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);

    // The resource identifier of the picture for the current settings; 0 when
    // the settings have none (the bitmap control loads and draws it).
    int GetBitmapId() override;
    // The picture changes with many settings: it is drawn again at every refresh.
    bool NeedsRedraw(int, bool) override { return true; }

    // The tables by key; 0 for a key they do not hold.
    UINT LookupLayout(const std::string& key) const;
    UINT LookupPoster(const std::string& key) const;

    // The keys of the current settings.
    std::string PagesPerSheetKey();
    std::string BookletKey();
    std::string PosterKey();

  private:
    UINT PictureId();
    std::string Option(const char* feature);
    char ColorLetter();
    char OrientationLetter();
    char RotationLetter();
    bool OutlinesOn();
    // The picture of a booklet of several pages per sheet: 14000 to 14167.
    UINT BookletMultipleUpId(int count);

    std::map<std::string, UINT> layout_;
    std::map<std::string, UINT> poster_;
};

}  // namespace Qzpf
