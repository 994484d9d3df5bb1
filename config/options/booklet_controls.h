// The booklet choice of the basic tab (combo box and icon): its options are
// greyed beyond resolution while the poster/booklet button, the page layout
// or the booklet finishing that they need is blocked.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_icon.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class IDataMgr;

class CCstHandler_Booklet : public CCstHandler_Override {
  public:
    CCstHandler_Booklet(ICstHandler* inner, IDataMgr* data);
    // The inner states, and for "Booklet" the options whose needs are blocked
    // marked with the kind that cannot be resolved (10).
    HRESULT GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                  CCstOptionsInfo& options) override;
    IDataMgr* GetDataMgr() const { return data_; }

  private:
    bool FeatureBlocked(const std::string& feature);
    IDataMgr* data_;
};

class CComboBox_Booklet : public CIconicComboBox, public COwnedCstHandler {
  public:
    using CIconicComboBox::CIconicComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

class CClickIconCtrl_Booklet : public CClickIconCtrl, public COwnedCstHandler {
  public:
    CClickIconCtrl_Booklet(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
        : CClickIconCtrl(owner, data, dialog, std::move(name), 8, 8) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

}  // namespace Qzpf
