// The controls of the perfect-binding dialogs: the body and finished paper
// sizes and the cut method (a change of the cut method puts every shift
// setting back to its default in the same change), the finished width and
// length that switch the finished size to a custom one, the spin boxes that
// follow the dialogs' own unit setting, the pictures chosen by binding
// position and cut method, and the summary list of every setting with its
// value and constraint mark.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

// The shift settings a new cut method puts back to their defaults, in order.
inline constexpr std::array<const char*, 16> kCutMethodResetFeatures = {
    "EnableFinishingSizeShift",      "FinishingSizeShift_HeadTail", "FinishingSizeShift_Fore",
    "EnableImagePositionShift",      "ImagePositionShift_Height",   "ImagePositionShift_Width",
    "EnableTrimAngleShift_HeadTail", "EnableTrimAngleShift_Fore",   "TrimAngleShift_Head",
    "TrimAngleShift_Tail",           "TrimAngleShift_Fore",         "EnableTrimPositionShift",
    "TrimPositionShift_HeadTail",    "EnableCoverPositionShift",    "CoverPositionShift_Vertical",
    "CoverPositionShift_Horizontal"};

// The summary's settings whose values are lengths (tenths of a millimetre).
inline constexpr std::array<const char*, 12> kPerfectBindingLengths = {
    "FinishingSizeWidth",         "FinishingSizeLength",         "FinishingSizeShift_HeadTail",
    "FinishingSizeShift_Fore",    "ImagePositionShift_Height",   "ImagePositionShift_Width",
    "TrimAngleShift_Head",        "TrimAngleShift_Tail",         "TrimAngleShift_Fore",
    "TrimPositionShift_HeadTail", "CoverPositionShift_Vertical", "CoverPositionShift_Horizontal"};

// Resource strings of the unit names after a length.
inline constexpr UINT kStringMillimetreUnit = 13093;
inline constexpr UINT kStringInchUnit = 13094;

// "BindingPosition": "LeftBind" 0, "TopBind" 1, "RightBind" 2, else 0.
int BindingPositionIndex(std::string_view option);
// "CutMethod": "FACE" and "CutMinForeEdge" 1, "FULLBLEED" and
// "CutMinThreeEdges" 2, anything else ("OFF" too) 0.
int CutMethodIndex(std::string_view option);
// A picture table: row = binding position, column = cut method; 0 outside.
using PictureTable = std::array<std::array<UINT, 3>, 3>;
inline constexpr PictureTable kCutMethodPictures = {
    {{28469, 28480, 28481}, {28482, 28483, 28484}, {28485, 28486, 28487}}};
inline constexpr PictureTable kFinishingSizeShiftPictures = {
    {{28566, 28567, 28568}, {28569, 28570, 28571}, {28572, 28573, 28574}}};
// The picture of the table at (binding, cut); the first one outside the table.
UINT PictureOf(const PictureTable& table, int binding, int cut);
// A stored length `option` (decimal, or hexadecimal after "0x") written in
// the unit of "PerfectBindingUnits" `units`: "-1.5 mm" with `millimetre` or
// "0.06 in" with `inch` after a blank; any other unit gives the sign and a
// blank only. A text that is no number counts as 0.
std::u16string FormatPerfectBindingLength(std::string_view option, std::string_view units,
                                          const std::u16string& millimetre,
                                          const std::u16string& inch);

// The override of the cut method: its change resets every shift setting.
class CCstHandler_CutMethod : public CCstHandler_Override {
  public:
    CCstHandler_CutMethod(ICstHandler* inner, IDataMgr* data);
    LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                const char* option, CWhyCstInfo& why) override;
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;
    // The change sets "CutMethod" to another option than its current one.
    bool IsCutMethodChange(const char* feature, const char* option);

  private:
    IDataMgr* data_;
};

// The body and finished paper sizes: picking one makes it the size the
// dialogs centre on.
class CComboBox_PerfectBindingPaperSize : public CComboBox, public COwnedCstHandler {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
};

// The perfect-binding lengths follow "PerfectBindingUnits" rather than "Units".
class CSpinEditBox_PerfectBinding : public CSpinEditBox_Decimal {
  public:
    using CSpinEditBox_Decimal::CSpinEditBox_Decimal;
    int GetUnit() override;
};

// The finished width and length: a value the user gives makes the finished
// size a custom one.
class CSpinEditBox_FinishingSize : public CSpinEditBox_PerfectBinding {
  public:
    CSpinEditBox_FinishingSize(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                               int digits, int scale)
        : CSpinEditBox_PerfectBinding(owner, data, dialog, std::move(name), digits, scale, true) {}
    INT_PTR OnDeltaPos(CMsgInfo& message) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    // "FinishingSize" becomes "SpecifySize" and the size the dialogs centre on.
    virtual void SwitchToCustomSize();
};

// The width and length show the finished size's own dimensions when it has them.
class CSpinEditBox_FinishingSizeWidth : public CSpinEditBox_FinishingSize {
  public:
    using CSpinEditBox_FinishingSize::CSpinEditBox_FinishingSize;
    int UpdateDisplay() override;
};
class CSpinEditBox_FinishingSizeLength : public CSpinEditBox_FinishingSize {
  public:
    using CSpinEditBox_FinishingSize::CSpinEditBox_FinishingSize;
    int UpdateDisplay() override;
};

// A picture chosen by binding position and cut method ("Auto" follows how
// the finished size lies on the body paper).
class CBitmapCtrl_PerfectBinding : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    bool NeedsRedraw(int flags, bool valueChanged) override;
    int GetBitmapId() override;
    virtual UINT SelectPicture(int binding, int cut);
    // The cut method index the picture uses.
    int CurrentCutIndex();
};

// The summary of every perfect-binding setting: "label: value" rows,
// indented by rank, the marked ones with the warning or information icon.
class CListBox_PB_Summary : public CListBox {
  public:
    using CListBox::CListBox;
    ~CListBox_PB_Summary() override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    void SetItemTextColor(DRAWITEMSTRUCT* item, COLORREF& old) override;
    void DrawItemIcon(DRAWITEMSTRUCT* item) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    std::u16string GetItemText(int shown) override;
    virtual int GetItemIndent(int shown);
    virtual SIZE LimitIconSize(SIZE size);
    // 0 without a DC, else the text height less 2 at the DC's resolution.
    virtual int GetItemHeight(HDC dc);

    // The feature a row summarises.
    std::string RowFeature(int shown);
    // The row's current option is marked by the constraints.
    bool IsRowMarked(int shown);
    int GetRememberedWidth() const { return width_; }
    int GetWidestRow() const { return widest_; }

  protected:
    HICON summaryWarning_ = nullptr;
    HICON summaryInfo_ = nullptr;
    int width_ = 0;
    int widest_ = 0;
};

}  // namespace Qzpf

// The cut method and the two pictures stand outside the plug-in's namespace.
class CComboBox_CutMethod : public Qzpf::CComboBox, public Qzpf::COwnedCstHandler {
  public:
    using CComboBox::CComboBox;
    bool Initialize(Qzpf::CToolTip* toolTip = nullptr) override;
};
class CBitmapCtrl_CutMethod : public Qzpf::CBitmapCtrl_PerfectBinding {
  public:
    using CBitmapCtrl_PerfectBinding::CBitmapCtrl_PerfectBinding;
    UINT SelectPicture(int binding, int cut) override;
};
class CBitmapCtrl_FinishingSizeShift : public Qzpf::CBitmapCtrl_PerfectBinding {
  public:
    using CBitmapCtrl_PerfectBinding::CBitmapCtrl_PerfectBinding;
    UINT SelectPicture(int binding, int cut) override;
};
