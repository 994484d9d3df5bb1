// The right-click menu of a control: the items of the layout's context-menu
// element, where a "Help" or "ContextHelp" item shows the control's help
// topic and every other item runs its feature's action.
#pragma once

#include <string>

#include "config/ui/controls/menu.h"

namespace Qzpf {

class CContextMenu : public CMenu {
  public:
    CContextMenu(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                 WORD firstCommandId, std::string helpTopic);

    // The entries only: a context menu has no item of its own.
    void Prepare() override;
    // Items and separators in layout order (no doubled separators); other
    // elements are skipped.
    void BuildEntries() override;
    const std::string& GetMenuHelpTopic() const { return helpTopic_; }

  private:
    std::string helpTopic_;
};

// The help item of a context menu: opens the help on the control's topic.
class CMenuActionHelp : public CMenuAction {
  public:
    CMenuActionHelp(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                    WORD firstCommandId, std::string helpTopic);

    bool OnMenuCommand(WORD commandId) override;

  private:
    std::string helpTopic_;
};

}  // namespace Qzpf
