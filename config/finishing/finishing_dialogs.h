// The finishing dialogs' own controls and rules: booklet creation (centre
// margin, subsets, booklet finishing), folding (the folding type with its
// group titles) and trimming (the trimming size shown in place of the trim
// width), with the subset limit that fold-and-staple booklets share.
#pragma once

#include <memory>
#include <string>

#include "config/options/unit_controls.h"
#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "config/ui/display/dsp_dialogs.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class IDataMgr;

// The larger "PaperDimension" number of the standard paper ("StandardPaperSize"
// names its feature), in tenths of a millimetre; false when a setting or the
// paper cannot be read.
bool StandardPaperLongEdge(IDataMgr* data, LONG& longEdge);

// ---- constraint handlers ----------------------------------------------------------------------

// The handlers that keep fold-and-staple booklets within the subset limit:
// each asks the sheet's handler first and adds its own conflict.
class CCstHandler_SubsetLimit : public CCstHandler_Override {
  public:
    // Neither is owned.
    CCstHandler_SubsetLimit(ICstHandler* inner, IDataMgr* data);
    LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                const char* option, CWhyCstInfo& why) override;
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;
    // The requested change makes subsets larger than the limit.
    virtual bool IsConflict(const char* feature, const char* option) = 0;
    // The explanation of a conflict: a silent change by default.
    virtual void Explain(CWhyCstInfo& why);
    IDataMgr* GetDataMgr() const { return data_; }

  protected:
    IDataMgr* data_;
};

// Custom subsets chosen while booklets are folded and stapled.
class CCstHandler_Divide : public CCstHandler_SubsetLimit {
  public:
    using CCstHandler_SubsetLimit::CCstHandler_SubsetLimit;
    bool IsConflict(const char* feature, const char* option) override;
    // "ZLT" asks the user to choose among the four settings.
    void Explain(CWhyCstInfo& why) override;
};

// Fold and staple chosen for custom subsets (PostScript).
class CCstHandler_BookletFinishing : public CCstHandler_SubsetLimit {
  public:
    using CCstHandler_SubsetLimit::CCstHandler_SubsetLimit;
    bool IsConflict(const char* feature, const char* option) override;
};

// Bi-fold and staple of sets chosen for custom subsets (PostScript); a group
// title is greyed when both its options are dimmed.
class CCstHandler_FoldingType : public CCstHandler_SubsetLimit {
  public:
    using CCstHandler_SubsetLimit::CCstHandler_SubsetLimit;
    bool IsConflict(const char* feature, const char* option) override;
    LONG GetFeatureConstraintState(const char* feature) override;
};

// ---- booklet creation -------------------------------------------------------------------------

// Controls bound through a handler of their own, made by their first
// initialisation.
template <class Base, class Handler>
class COverrideBound : public Base, public COwnedCstHandler {
  public:
    using Base::Base;
    bool Initialize(CToolTip* toolTip = nullptr) override {
        if (this->HasDspInfo()) return true;
        if (!Base::Initialize(toolTip)) return false;
        BindThroughOverride<Handler>(*this, *this);
        return true;
    }
};

class CRadioButtons_Divide : public COverrideBound<CRadioButtons, CCstHandler_Divide> {
  public:
    using COverrideBound::COverrideBound;
};
class CRadioButtons_BookletFinishing
    : public COverrideBound<CRadioButtons, CCstHandler_BookletFinishing> {
  public:
    using COverrideBound::COverrideBound;
};
class CRadioButtons_BookletCreationUnits
    : public CRadioButtons_UnitsOverride<CCstHandler_BookletCreationUnits> {
  public:
    using CRadioButtons_UnitsOverride::CRadioButtons_UnitsOverride;
};
class CStaticText_BookletCreationUnits
    : public CStaticText_UnitsOverride<CCstHandler_BookletCreationUnitsText> {
  public:
    using CStaticText_UnitsOverride::CStaticText_UnitsOverride;
};

// Sheets per subset: beyond the limit of fold-and-staple booklets, the
// finishing and folding go off.
class CEditBox_SheetsPerSubsets : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
};

// The centre margin (tenths of a millimetre), shown in inches as hundredths
// of an inch held to a tenth of an inch.
class CSpinEditBox_CenterMarginWidth : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_CenterMarginWidth(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                   std::string name)
        : CSpinEditBox_Decimal(owner, data, dialog, std::move(name), 0, 10, true) {}
    LONG ToStored(LONG value) override;
    LONG ToDisplay(LONG value) override;
};

// The conversions of the centre margin in inch display (hundredths of an
// inch, tenths of a millimetre). `rounding` off truncates the inches.
LONG CenterMarginInchesToStored(LONG hundredthsInch);
LONG CenterMarginStoredToInches(LONG tenthsMm, bool rounding);

// ---- folding ---------------------------------------------------------------------------------

class CRadioButtons_FoldingType : public COverrideBound<CRadioButtons, CCstHandler_FoldingType> {
  public:
    using COverrideBound::COverrideBound;
};

class CStaticTextTitle_FoldingType : public CStaticTextTitle, public COwnedCstHandler {
  public:
    CStaticTextTitle_FoldingType(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name, std::string textKey)
        : CStaticTextTitle(owner, data, dialog, std::move(name), std::move(textKey), 3) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// ---- trimming --------------------------------------------------------------------------------

// The long edge of the booklet sheet (tenths of a millimetre): the standard
// paper's while trimming, else the one OK kept; false when unreadable.
bool GetTrimLongEdge(IDataMgr* data, LONG& longEdge);
// Half the long edge minus `trimWidth`; 0 when the long edge cannot be read.
LONG TrimmingSizeFor(IDataMgr* data, LONG trimWidth);
// A length as the trim texts show it: "%d.%1d" of tenths of a millimetre, or
// "%d.%02d" of hundredths of an inch, the sign dropped, the first "."
// replaced by the decimal separator.
std::u16string FormatTrimLength(LONG value, bool inches, const std::u16string& separator);

// The trim width's value is the trimming size.
class CDspInfo_TrimWidth : public CDspInfo_Value {
  public:
    using CDspInfo_Value::CDspInfo_Value;
    int GetMaxValue() const override;
    int GetMinValue() const override;
    bool ReadValue() override;
    bool WriteValue() override;
    bool ChangeValue(CCstMessageCreator* creator, int value) override;
};

class CSpinEditBox_TrimWidth : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_TrimWidth(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           int digits, int scale)
        : CSpinEditBox_Decimal(owner, data, dialog, std::move(name), digits, scale, true) {}
    // Binds a trim-width display info (the base's input message shows its range).
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The spin box's range.
class CStaticText_DisplayTrimWidth : public CStaticText {
  public:
    CStaticText_DisplayTrimWidth(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name, std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
    int UpdateDisplay() override;
    std::u16string BuildRangeText();

  protected:
    std::u16string shown_;
};

// The trim width in the label's "%1" and its unit in "%2".
class CStaticText_TrimmingSize : public CStaticText {
  public:
    CStaticText_TrimmingSize(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                             std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    int UpdateDisplay() override;
    std::u16string BuildSizeText();

  protected:
    std::u16string shown_;
};

// Trimming on for a PostScript job on a paper the booklet cannot take picks
// the booklet output paper of the region.
class CCheckBox_TrimWidth : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    INT_PTR OnCommand(CMsgInfo& message) override;
};

// The output tray beside the finishing picture: each refresh first moves
// the output to the tray the finishing settings need, when exactly one
// change is asked for.
class CStaticText_OutputBin : public CStaticTextDescription, public COwnedCstHandler {
  public:
    using CStaticTextDescription::CStaticTextDescription;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    int UpdateDisplay() override;
};

// OK keeps the standard paper's long edge while trimming is on.
class CDlgTrimmerSquareFold : public CDlgWithOpenSetting {
  public:
    CDlgTrimmerSquareFold(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
        : CDlgWithOpenSetting(owner, data, std::move(name), permission,
                              "IsOpenTrimmerSquareFoldDialog") {}
    INT_PTR OnOK() override;
};

}  // namespace Qzpf
