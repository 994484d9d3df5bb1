// Tree tabs: a page of the core's sheet whose settings are items of a tree
// (the advanced and the advanced-configuration tabs). This holds what the
// displays made by the factory need of them: the subclasses of the tree, the
// tab and the action button, the root element of the tree and the item
// list, and the tab's own initialisation. The tree page itself is the core's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/display/dsp_tab.h"

namespace Qzpf {

class CFontSubstitute;
class ICstHandler;

class CDspTreeTab : public CDspTab {
  public:
    CDspTreeTab(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspTreeTab() override;

    void* GetButtonSubClass() const { return buttonSubClass_; }
    void* GetTabSubClass() const { return tabSubClass_; }
    void SetTabSubClass(void* subClass) { tabSubClass_ = subClass; }
    void* GetTreeViewSubClass() const { return treeViewSubClass_; }
    const std::string& GetTreeRootName() const { return treeRootName_; }
    void SetTreeRootName(std::string name) { treeRootName_ = std::move(name); }
    void AppendItem(std::string item) { items_.push_back(std::move(item)); }
    const std::vector<std::string>& GetItems() const { return items_; }

  protected:
    void* buttonSubClass_ = nullptr;
    void* tabSubClass_ = nullptr;
    void* treeViewSubClass_ = nullptr;
    std::string treeRootName_;
    std::vector<std::string> items_;
};

// "TAB_T007_Advanced": initialises itself when made, with the tab's
// constraint handler (owned).
class CDspAdvanced : public CDspTreeTab {
  public:
    CDspAdvanced(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission);
    ~CDspAdvanced() override;

    ICstHandler* GetCstHandler() const { return handler_.get(); }
    int InitCount() const { return inits_; }

  protected:
    void InitTab();

    std::u16string text_;
    std::unique_ptr<ICstHandler> handler_;
    int inits_ = 0;
};

// "TAB_T008_AdvancedConfiguration": initialises itself when made; owns the
// font substitution table once one is made.
class CDspAdvancedConfiguration : public CDspTreeTab {
  public:
    CDspAdvancedConfiguration(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                              BYTE permission);
    ~CDspAdvancedConfiguration() override;

    CFontSubstitute* GetFontSubstitute() const { return fontSubstitute_.get(); }
    int InitCount() const { return inits_; }

  protected:
    void InitTab();

    std::vector<std::string> entries_;
    std::unique_ptr<CFontSubstitute> fontSubstitute_;
    std::vector<std::string> deviceFonts_;
    std::vector<std::string> substitutes_;
    int inits_ = 0;
};

}  // namespace Qzpf
