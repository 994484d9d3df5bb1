// The mixed paper size dialog: its two texts (the partner paper size and a
// hint), and its three pictures of the resulting stack: one bitmap chosen by
// a key of eight settings, one chosen by a code of the "Second" pattern
// dialog, and the layered picture of the ZLT models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/finishing/finishing_bitmap.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/display/dsp_dlg.h"

namespace Qzpf {

class IDataMgr;

// ---- the rules -----------------------------------------------------------------------------

// The pictures shown while mixed sizes are off (and for unknown settings).
inline constexpr int kMixDefaultPortrait = 56568;
inline constexpr int kMixDefaultLandscape = 56569;
inline constexpr int kMixSecondDefaultPortrait = 27264;
inline constexpr int kMixSecondDefaultLandscape = 27265;

// The paper size's place in the description's size lists: "@CM_PaperSize_Small"
// and "@CM_PaperSize_Big" of "PaperSize".
enum class MixPaperClass { kNone, kSmall, kBig };
MixPaperClass GetMixPaperClass(IDataMgr* data, const std::string& paperSize);

// The key of the eight settings; false (key unused) when one of them has a
// value the key has no digit for.
bool GetMixBitmapKey(IDataMgr* data, DWORD& key);
// The picture for a key; 0 when the table lists none.
int LookUpMixBitmap(DWORD key);
// The picture of the plain dialog: by the key while mixed sizes are checked,
// otherwise by orientation.
int GetMixBitmapId(IDataMgr* data, bool mixedChecked);

// The code of the "Second" pattern picture; 0 when a setting cannot be read
// or the paper is in neither size list.
DWORD GetMixSecondCode(IDataMgr* data);
int LookUpMixSecondBitmap(DWORD code);
int GetMixSecondBitmapId(IDataMgr* data);

// True when the hint is the second text ("MixSizeInfo_B").
bool IsMixInfoSecondText(IDataMgr* data);

// What the ZLT picture depends on; -1 for an index that is none.
struct ZltMixIndexes {
    int16_t i0 = -1;
    int16_t i2 = -1;
    int16_t i4 = -1;
    int16_t i6 = -1;
    int16_t i8 = -1;
    int16_t active = 0;
    int16_t binding = 0;
    bool operator==(const ZltMixIndexes&) const = default;
};
ZltMixIndexes ReadZltMixIndexes(IDataMgr* data);
// The layers of the ZLT picture for the current settings (design 154 x 143).
std::vector<PreviewLayer> BuildZltMixLayers(IDataMgr* data, const ZltMixIndexes& indexes);
// An entry of the ZLT position table; false for a code it does not list.
bool FindZltMixPosition(const std::string& code, PreviewLayer& entry);
size_t ZltMixPositionCount();

// ---- the dialog and its controls -----------------------------------------------------------

// "IsOpenMixSizeDialog" is "True" while the dialog is open; OK (when every
// control accepts) and Cancel set it back to "False".
class CDlgMixedSizeSettings : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnInitDialog() override;
    INT_PTR OnOK() override;
    INT_PTR OnCancel() override;
};

// The display name of the partner of the current paper size.
class CStaticText_MixPageSize : public CStaticText {
  public:
    CStaticText_MixPageSize(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                            std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    void SetTitleFont() override { CCtrlBase::SetTitleFont(); }
    int UpdateDisplay() override;
    std::u16string BuildPartnerText();
};

// One of the two hints.
class CStaticText_MixPageInfo : public CStaticText {
  public:
    CStaticText_MixPageInfo(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                            std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    int UpdateDisplay() override;
    std::u16string BuildHintText();
};

// The plain picture: one bitmap.
class CBitmapCtrl_MixBitmap : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    int GetBitmapId() override;
    HMODULE GetBitmapModule(int id) override;
    bool IsImageMixed() override { return false; }
    int UpdateDisplay() override;
    // The dialog's mixed-size check box is checked.
    bool IsMixedChecked();
};

class CBitmapCtrl_MixBitmap_Second : public CBitmapCtrl_MixBitmap {
  public:
    using CBitmapCtrl_MixBitmap::CBitmapCtrl_MixBitmap;
    int GetBitmapId() override;
};

// The ZLT picture: the finishing picture's painting over its own layers.
class CBitmapCtrl_MixBitmap_ZLT : public CFinishingBitmap {
  public:
    CBitmapCtrl_MixBitmap_ZLT(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    bool RefreshPreview(bool& ok) override;
    void BuildLayers(std::vector<PreviewLayer>& layers) override;
    SIZE GetDesignSize() const override { return {154, 143}; }
    const ZltMixIndexes& GetIndexes() const { return indexes_; }

  private:
    ZltMixIndexes indexes_;
    bool read_ = false;
};

}  // namespace Qzpf
