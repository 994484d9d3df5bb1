/*
 * Builds a right-click menu from the children of one layout element and opens the help topic when
 * its help item is chosen. Prepare turns each item or separator child into an entry, and a running
 * command ID is handed from one entry to the next, so every entry starts where the one before it
 * stopped. The topic given to the menu is passed on to its help entries, which join it to the
 * owner's help file name when their command arrives.
 */
#include "config/ui/controls/context_menu.h"

#include <list>
#include <memory>

#include "config/core/prop_sheet.h"
#include "config/ui/creation/ctrl_creator.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/user/activation.h"
#include "platform/user/window.h"

namespace Qzpf {

CContextMenu::CContextMenu(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           WORD firstCommandId, std::string helpTopic)
    : CMenu(owner, data, dialog, std::move(name), firstCommandId),
      helpTopic_(std::move(helpTopic)) {}

void CContextMenu::Prepare() {
    BuildEntries();
}

void CContextMenu::BuildEntries() {
    std::list<std::string> children;
    if (!data_->EnumLayout(name_.c_str(), children, true)) return;
    bool afterSeparator = false;
    for (const std::string& child : children) {
        const int type = data_->GetLayoutTypeID(child.c_str());
        std::unique_ptr<CMenuEntry> entry;
        if (type == kLayoutMenuItem) {
            std::string feature;
            data_->GetLayoutFeature(child.c_str(), feature);
            if (feature == "Help" || feature == "ContextHelp")
                entry = std::make_unique<CMenuActionHelp>(owner_, data_, dialog_, child,
                                                          nextCommandId_, helpTopic_);
            else if (feature == "OpenVersions")
                entry = std::make_unique<CMenuAction_OpenVersions>(owner_, data_, dialog_, child,
                                                                   nextCommandId_);
            else
                entry =
                    std::make_unique<CMenuAction>(owner_, data_, dialog_, child, nextCommandId_);
            // Elements of other types leave the flag alone, so the sequence item, separator, other
            // element, separator yields only one separator.
            afterSeparator = false;
        } else if (type == kLayoutMenuSeparator && !afterSeparator) {
            entry = std::make_unique<CMenuSeparator>(owner_, data_, dialog_, child, nextCommandId_);
            afterSeparator = true;
        }
        if (!entry) continue;
        entry->Prepare();
        // The next free ID has to be read before the move below, which leaves the local pointer
        // null.
        nextCommandId_ = entry->GetNextCommandID();
        AddEntry(std::move(entry));
    }
}

CMenuActionHelp::CMenuActionHelp(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name, WORD firstCommandId, std::string helpTopic)
    : CMenuAction(owner, data, dialog, std::move(name), firstCommandId),
      helpTopic_(std::move(helpTopic)) {}

bool CMenuActionHelp::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    std::u16string file;
    if (owner_) owner_->GetHelpFile(file);
    if (!helpTopic_.empty()) {
        // HTML Help takes the topic after "::", so file "a.chm" and topic "/b.htm" become
        // "a.chm::/b.htm".
        const std::u16string target = file + u"::" + qz::ToUtf16(helpTopic_);
        HtmlHelpW(GetDesktopWindow(), target.c_str(), HH_DISPLAY_TOPIC, 0);
    }
    // An owned command counts as handled even when the topic is empty and nothing opens.
    return true;
}

}  // namespace Qzpf
