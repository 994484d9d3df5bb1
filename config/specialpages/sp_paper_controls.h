// The controls with which the special-page dialogs choose the paper of
// covers, inserts and exception pages: the option lists with a "NoChange"
// entry while several pages are edited at once, the paper menus that keep
// the front and back cover equal in "Both" mode, the paper summaries, the
// defaults button and its defaults command, and the constraint overrides of
// the cover and insert options.
#pragma once

#include <string>

#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/menu.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class IDataMgr;

inline constexpr UINT kStringNoChange = 54210;
// The picture of the "NoChange" entry.
inline constexpr int kBitmapNoChange = 54227;
inline constexpr char kNoChange[] = "NoChange";

// "CoverOptions" is "Both": the front and back cover are kept equal.
bool IsCoverBothMode(IDataMgr* data);
// Copies the pairs of front-cover settings and their "2nd" twins, from the
// front to the back (`toBack`) or the other way.
void CopyCoverPairs(IDataMgr* data, bool toBack);
// The sheet's list is editing several inserts or exceptions at once.
bool IsSPMultiEdit(IDataMgr* data);

// The special-page defaults: the dialog's features (with those of the paper
// menus its buttons open) without the advanced-selection switches, and in
// multi-edit without the page texts.
class CUICmd_Default_SP : public CUICmd_Default {
  public:
    using CUICmd_Default::CUICmd_Default;
    void CollectFeatures(const std::string& name, FeatureList& list) override;
    FeatureList BuildFeatureList() override;
};

// A special-page paper feature; the custom size shows its width and length.
class CDspInfo_SPPaper : public CDspInfo_Select {
  public:
    using CDspInfo_Select::CDspInfo_Select;
    bool BuildOptionList(std::vector<Option>& list) override;
};

// The same with a leading "NoChange" entry, kept in the flag setting of the
// feature's name + "NoChange".
class CDspInfo_NoChange : public CDspInfo_SPPaper {
  public:
    using CDspInfo_SPPaper::CDspInfo_SPPaper;
    bool BindFeature(const std::string& feature) override;
    bool BuildOptionList(std::vector<Option>& list) override;
    bool ReadValue() override;
    bool WriteValue() override;
    bool ChangeSelection(CCstMessageCreator* creator, int shown) override;
    const std::string& GetFlagName() const { return flag_; }

  private:
    std::string flag_;
};

// The display information a special-page paper control uses, not bound
// yet: with "NoChange" in multi-edit.
std::unique_ptr<CDspInfo> CreateSPPaperDspInfo(IDataMgr* data, ICstHandler* handler);

class CComboBox_NoChange : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
};

// "BMP_D037_ExceptionDuplex": the picture of the current option ("*Bitmap:"),
// with the "NoChange" entry of multi-edit; that entry has its own picture
// when the feature's first option has one.
class CSelectOptionBitmap_NoChange : public CSelectOptionBitmap {
  public:
    using CSelectOptionBitmap::CSelectOptionBitmap;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    int GetBitmapId() override;
};

class CMenuItems_SPPaper : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    bool OnMenuCommand(WORD commandId) override;
};

// "MI_SPNoChange": in multi-edit, leaves size, colour and type alone.
class CMenuAction_SPNoChange : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    void BuildItems() override;
    UINT GetMenuFlags() override;
    bool OnMenuCommand(WORD commandId) override;
};

// "MI_SPTray8Inserter", "MI_SPTray8Inserter2nd": the inserter tray instead of paper.
class CMenuAction_SPTray8Inserter : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    UINT GetMenuFlags() override;
    bool OnMenuCommand(WORD commandId) override;

  protected:
    const char* Feature() const;
};

// The read-only paper summaries of the special-page dialogs.
class CEditBox_SPPaperSummary : public CEditBox_Summary {
  public:
    using CEditBox_Summary::CEditBox_Summary;
    int UpdateDisplay() override;
    std::string GetMenuName() override;
    // The text the box shows.
    std::u16string BuildSummaryText();

  protected:
    std::u16string Line(const std::string& feature);
};

// The defaults buttons of the special-page dialogs.
class CButton_DefaultSPPaper : public CButton {
  public:
    CButton_DefaultSPPaper(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
};

// "CMB_D035_CoverOptions": a change to "Both" starts the back cover equal to
// the front cover.
class CCstHandler_CoverOptions : public CCstHandler_Override {
  public:
    CCstHandler_CoverOptions(ICstHandler* inner, IDataMgr* data);
    LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                const char* option, CWhyCstInfo& why) override;
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;

  private:
    bool BecomesBoth(const char* feature, const char* option);
    IDataMgr* data_;
};

// "CMB_D036_InsertOptions" and the page boxes: hidden in multi-edit.
class CCstHandler_InsertOptions : public CCstHandler_Override {
  public:
    CCstHandler_InsertOptions(ICstHandler* inner, IDataMgr* data);
    LONG GetFeatureConstraintState(const char* feature) override;

  private:
    IDataMgr* data_;
};

class CComboBox_CoverOptions : public CComboBox, public COwnedCstHandler {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;
};

class CComboBox_InsertOptions : public CComboBox, public COwnedCstHandler {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

}  // namespace Qzpf
