// The small preview picture of the graphics settings: the current colour
// mode, image type, image quality and colour-matching options make a number,
// the preview key, and the key names the bitmap in a table of the PDL family
// the control was made for ("PS" or the printer languages).
#pragma once

#include <map>
#include <string>

#include "config/ui/controls/ctrl_picture.h"

namespace Qzpf {

class IDataMgr;

// The option values and the preview table of one PDL family.
class CImageTypePreviewTables {
  public:
    explicit CImageTypePreviewTables(bool postScript);
    // The value of an option name (0 for a name the table lacks; looking it up adds it).
    int OptionValue(const std::string& option);
    // The bitmap of a key; 0 for a key the table lacks.
    int BitmapFor(int key) const;
    // The key of the current settings; false when "PDLKind" names no family
    // with a preview.
    bool ComputeKey(IDataMgr* data, int& key);
    // The bitmap of the current settings (0: no picture).
    int BitmapId(IDataMgr* data);

  private:
    int Value(IDataMgr* data, const char* feature);

    std::map<std::string, int> optionValues_;
    std::map<int, int> previews_;
};

class CBitmapCtrl_ImageTypePreview : public CBitmapCtrl {
  public:
    // The preview table follows "PDLKind" as it reads now.
    CBitmapCtrl_ImageTypePreview(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name);
    int GetBitmapId() override;
    const CImageTypePreviewTables& GetTables() const { return tables_; }

  protected:
    CImageTypePreviewTables tables_;
};

}  // namespace Qzpf
