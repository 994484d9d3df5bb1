// What the advanced tree tabs add to the tree page: the advanced tab's row
// of buttons below the tree and the page subclass that routes them, the
// configuration tab's page subclass, the advanced tab's constraint handler
// (which hides what the tab never shows), and the operator comparison of the
// special-pages size rules.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/display/dsp_tree_tab.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

// A button the advanced tab makes itself on its page: its own window and ID
// stand for both the control and its title.
class CButton_Advanced : public CButton {
  public:
    CButton_Advanced(CSystemUIInfo* owner, IDataMgr* data, HWND page, std::string name,
                     std::string tabName, HWND window, int id);
    // The tab's defaults; on the PostScript and PCL models the variant that
    // also resets by function ID.
    void ExecuteDefault() override;
};

class CAdvancedTabSubClass : public CTreeTabSubClass {
  public:
    // Button size and the room below the tree, in dialog units.
    static constexpr int kButtonWidth = 83;
    static constexpr int kButtonHeight = 14;
    static constexpr int kButtonRowHeight = 21;

    // Adds the buttons "BTN_T007_Versions", "BTN_T007_Defaults" and
    // "BTN_T007_Help" below the tree of `page`.
    CAdvancedTabSubClass(CSystemUIInfo* owner, IDataMgr* data, std::string tabName, HWND page);
    // Deletes the buttons' controls and destroys their windows.
    ~CAdvancedTabSubClass() override;

    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OwnsWindow(HWND window) const override { return buttons_.count(window) != 0; }
    CButton_Advanced* ButtonOf(HWND window) const;

  private:
    void AddButtons();
    HWND AddButton(const char* name, const std::u16string& text, RECT rect, int id);

    std::map<HWND, std::unique_ptr<CButton_Advanced>> buttons_;
};

class CAdvancedConfigurationTabSubClass : public CTreeTabSubClass {
  public:
    using CTreeTabSubClass::CTreeTabSubClass;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The advanced tab's handler: "RESDLL" and "PageRegion" are always hidden,
// "UseDocumentMonitor" while the document monitor is not installed;
// everything else as the sheet's handler says.
class CCstHandler_Corvexa : public CCstHandler_Override {
  public:
    // Neither is owned; the document monitor is probed once here.
    CCstHandler_Corvexa(ICstHandler* inner, IDataMgr* data);
    LONG GetFeatureConstraintState(const char* feature) override;
    bool IsDokvisAvailable() const { return dokvis_; }

  private:
    bool dokvis_ = false;
};

// `value` against `limit` by the rule's operator ("<=", ">=", "<", ">");
// any other text allows every value.
bool CompareByOperator(const std::string& op, LONG limit, LONG value);

}  // namespace Qzpf
