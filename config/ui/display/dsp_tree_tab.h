// Tree tabs: a page of the core's sheet that shows features as the item tree
// of the common property-sheet UI (the advanced and the advanced-configuration
// tabs). Each "*Node:" of the tab's "*Tree:" becomes an item; a feature's
// options become its choices (a list, a number with arrows or a push button);
// every user action comes back through one callback, which writes the change
// through the constraint engine and refreshes the items from the constraint
// state (hidden, disabled, marked options).
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/ui/controls/subclass.h"
#include "config/ui/display/dsp_tab.h"
#include "platform/user/compstui.h"

namespace Qzpf {

class CContextMenu;
class CFontSubstitute;
class ICstHandler;
class IDataMgr;

// What one item stands for.
// The tree node after which the advanced tab lists the settings no page places.
inline constexpr char kDetailNode[] = "ND_T007_Detail";

struct CTreeItemInfo {
    std::string element;
    std::string feature;  // empty for a heading
    std::u16string displayName;
    std::vector<std::string> optionNames;
    // The "*SubNode:" feature shown by an extended check box or push button.
    std::string subFeature;
    std::u16string subDisplayName;
};

// The subclass of a tree tab's page window (the concrete tabs add to it):
// it knows the sheet's context, the settings, the tab and its page.
class CTreeTabSubClass : public CSubClassBase {
  public:
    CTreeTabSubClass() = default;
    CTreeTabSubClass(CSystemUIInfo* owner, IDataMgr* data, std::string tabName, HWND page)
        : owner_(owner), data_(data), tabName_(std::move(tabName)), page_(page) {}
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return CallPrevWndProc(window, message, wParam, lParam);
    }
    // The window is one the subclass made itself.
    virtual bool OwnsWindow(HWND) const { return false; }

  protected:
    // The tab's right-click menu at the cursor, with the tab's help topic.
    void ShowTabContextMenu();

    CSystemUIInfo* owner_ = nullptr;
    IDataMgr* data_ = nullptr;
    std::string tabName_;
    HWND page_ = nullptr;
};

class CDspTreeTab : public CDspTab {
  public:
    CDspTreeTab(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspTreeTab() override;

    // The tree page of the core's sheet (AddTreePage).
    LONG_PTR CreatePage() override;
    virtual LONG_PTR AddTreePage();

    CButtonSubClass& GetButtonSubClass() { return buttonSubClass_; }
    CSubClassBase* GetTabSubClass() const { return tabSubClass_.get(); }
    virtual LONG OnCallback(PCPSUICBPARAM param);
    virtual LONG OnApplyNow(PCPSUICBPARAM param);
    virtual LONG OnItemValueChanged(PCPSUICBPARAM param);
    virtual LONG OnCheckBoxChanged(PCPSUICBPARAM param);
    virtual LONG OnExtPush(PCPSUICBPARAM param);
    virtual LONG OnPushButton(PCPSUICBPARAM param);
    virtual LONG OnActivate(PCPSUICBPARAM param);
    virtual LONG UpdateActionButtonText(PCPSUICBPARAM param);
    virtual bool InitTab();
    virtual void BuildItems();
    virtual POPTTYPE CreateOptType(const std::string& feature);
    virtual POPTTYPE CreateListOptType(const std::string& feature);
    virtual POPTTYPE CreateRangeOptType(const std::string& feature);
    virtual POPTTYPE CreatePushButtonOptType(const std::string& feature);
    virtual bool FindTreeRoot();
    virtual bool AddOptItem(const std::string& element, bool force);
    // The features no element below the top-level elements of this sheet's
    // layout ("DOCPROP" for document properties, "DEVPROP" for the printer's)
    // places, of this sheet's kind only, in the settings' order.
    virtual void CollectTreeFeatures(std::vector<std::string>& features);
    // Adds the features of every element below `element`, at any depth.
    virtual void CollectLayoutFeatures(const std::string& element, std::set<std::string>& features);
    // One item per feature, a level below the layout element "ND_T007_Detail".
    virtual void AddDetailItems(const std::vector<std::string>& features);
    virtual bool RefreshItems();
    virtual LONG ResetToDefaults();
    virtual bool UpdateItemState(OPTITEM& item);
    virtual bool UpdateCheckBoxState(OPTITEM& item);
    virtual bool UpdateOptionStates(OPTITEM& item);
    virtual void SetWarningIcon(OPTPARAM& param);
    virtual const std::string& GetTreeRootName() const { return treeRootName_; }
    virtual void SetTreeRootName(std::string name) { treeRootName_ = std::move(name); }
    virtual void AppendItem(const OPTITEM& item) { items_.push_back(item); }
    virtual const std::u16string& GetItemNameText() const { return itemListName_; }
    virtual CTreeItemInfo* CreateItemInfo(const std::string& element);
    virtual PEXTCHKBOX CreateExtCheckBox(CTreeItemInfo& info);
    virtual PEXTPUSH CreateExtPush(CTreeItemInfo& info);
    virtual void SetItemNameText(std::u16string text) { itemListName_ = std::move(text); }
    virtual INT_PTR OpenDialogByName(const std::string& dialogName, HWND parent);
    virtual void SetConstraintHandler(ICstHandler* handler) { cstHandler_ = handler; }
    CTreeViewSubClass& GetTreeViewSubClass() { return treeViewSubClass_; }
    virtual void SetupTreeView(HWND tree);
    virtual DWORD GetLockedItemFlags(const std::string& feature, LONG action, BYTE type);
    virtual bool UpdateItemSelection(OPTITEM& item);
    void SetTabSubClass(std::unique_ptr<CSubClassBase> subClass) {
        tabSubClass_ = std::move(subClass);
    }
    // The page window's subclass; none in the base.
    virtual std::unique_ptr<CSubClassBase> CreateTabSubClass() { return nullptr; }

    const std::vector<OPTITEM>& GetItems() const { return items_; }
    static CTreeItemInfo* InfoOf(const OPTITEM& item) {
        return reinterpret_cast<CTreeItemInfo*>(item.UserData);
    }

  protected:
    static LONG CALLBACK Trampoline(PCPSUICBPARAM param);
    // A list of choices over `params`, kept by the tab.
    POPTTYPE MakeComboOptType(std::vector<OPTPARAM>& params);
    std::u16string ElementName(const std::string& element);
    bool IsCheckBoxOn(const std::string& feature);

    std::vector<OPTITEM> items_;
    std::string treeRootName_;
    std::u16string tabName_;
    std::u16string callerName_;
    std::u16string itemListName_;
    ICstHandler* cstHandler_ = nullptr;
    CButtonSubClass buttonSubClass_;
    CTreeViewSubClass treeViewSubClass_;
    std::unique_ptr<CSubClassBase> tabSubClass_;
    // What the items point to, kept at fixed addresses.
    std::list<CTreeItemInfo> infos_;
    std::list<OPTTYPE> types_;
    std::list<std::vector<OPTPARAM>> params_;
    std::list<std::u16string> texts_;
    std::list<EXTCHKBOX> checkBoxes_;
    std::list<EXTPUSH> pushes_;
    COMPROPSHEETUI sheet_{};
    DLGPAGE page_{};
};

// "TAB_T007_Advanced": initialises itself when made, with the tab's
// constraint handler (owned). Its page gets a row of buttons below the tree
// (versions, defaults, help); the offset-stacking options open their
// dialogs; the "Copies" number shows its unit.
class CDspAdvanced : public CDspTreeTab {
  public:
    CDspAdvanced(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspAdvanced() override;

    ICstHandler* GetCstHandler() const { return handler_.get(); }
    int InitCount() const { return inits_; }
    const std::u16string& GetCopiesUnitText() const { return text_; }
    bool InitTab() override;
    POPTTYPE CreateRangeOptType(const std::string& feature) override;
    bool AddOptItem(const std::string& element, bool force) override;
    LONG OnItemValueChanged(PCPSUICBPARAM param) override;
    LONG OnExtPush(PCPSUICBPARAM param) override;
    LONG OnActivate(PCPSUICBPARAM param) override;
    LONG UpdateActionButtonText(PCPSUICBPARAM param) override;
    std::unique_ptr<CSubClassBase> CreateTabSubClass() override;

    // The dialog an offset-stacking option opens; null for the others.
    static const char* OffsetStackingDialog(const std::string& option);

  protected:
    // Taking the tray from the application's form on an application's
    // document puts the tray on "Auto".
    void ApplyTrayRule(HWND page);

    std::u16string text_;
    std::unique_ptr<ICstHandler> handler_;
    int inits_ = 0;
    HWND tree_ = nullptr;
    HWND pageWindow_ = nullptr;
};

// "TAB_T008_AdvancedConfiguration": initialises itself when made. Numbers
// show their units; a row per TrueType font chooses its substitute (kept
// when the sheet applies); Defaults keeps the account-control settings;
// items of outside settings stay enabled for users without permission.
class CDspAdvancedConfiguration : public CDspTreeTab {
  public:
    // The user item ID of a font row ('f').
    static constexpr DWORD kFontRow = 102;

    CDspAdvancedConfiguration(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                              BYTE permission);
    ~CDspAdvancedConfiguration() override;

    CFontSubstitute* GetFontSubstitute() const { return fontSubstitute_.get(); }
    int InitCount() const { return inits_; }
    const std::u16string& GetTabCaption() const { return tabName_; }
    bool InitTab() override;
    POPTTYPE CreateRangeOptType(const std::string& feature) override;
    bool AddOptItem(const std::string& element, bool force) override;
    LONG OnItemValueChanged(PCPSUICBPARAM param) override;
    LONG OnApplyNow(PCPSUICBPARAM param) override;
    LONG ResetToDefaults() override;
    DWORD GetLockedItemFlags(const std::string& feature, LONG action, BYTE type) override;
    std::unique_ptr<CSubClassBase> CreateTabSubClass() override;
    // One row per TrueType font below the font table's node.
    virtual void AddFontItems();
    // The substitutes as the choices of a font row.
    virtual POPTTYPE CreateFontListOptType();

  protected:
    // The row's choice for the font's current substitute (0: none, or not listed).
    LONG_PTR SubstituteIndex(const std::u16string& font);

    std::map<std::string, std::u16string> units_;
    std::unique_ptr<CFontSubstitute> fontSubstitute_;
    std::vector<std::u16string> substitutes_;
    std::vector<std::u16string> trueTypeFonts_;
    // The font of each font row, by the row's place among the items.
    std::map<size_t, std::u16string> fontRows_;
    int inits_ = 0;
};

}  // namespace Qzpf
