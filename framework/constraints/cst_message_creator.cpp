/*
 * Picks the message class for a warning name or an action kind. Each call hands out an object made
 * with new and keeps no pointer to it, so the caller has to delete it.
 */
#include "framework/constraints/cst_message_creator.h"

#include <string_view>

#include "framework/constraints/cst_messages.h"

namespace Qzpf {

CCstMessage* CCstMessageCreator::CreateWarning(const char* name) {
    // A null name is compared as empty text and so gets the base message.
    const std::string_view n = name != nullptr ? name : "";
    if (n == "WARNING_113") return new CCstMessage_113(dataMgr_, resourceKey_, owner_);
    if (n == "WARNING_115") return new CCstMessage_115(dataMgr_, resourceKey_, owner_);
    return new CCstMessage(dataMgr_, resourceKey_, owner_);
}

CCstMessage* CCstMessageCreator::CreateForAction(LONG kind, const char*) {
    switch (kind) {
        case kCstNotAllow:
            return new CCstMessage_07(dataMgr_, resourceKey_, owner_);
        case kCstSelection:
            return new CCstMessage_08(dataMgr_, resourceKey_, owner_, kCstStyleYesNo);
        case kCstSelectionChange:
            return new CCstMessage_08_WithCheck(dataMgr_, resourceKey_, owner_, kCstStyleYesNo);
        case kCstChange:
            return new CCstMessage_16(dataMgr_, resourceKey_, owner_);
        // Other kinds, such as kCstHide, get the base class, whose Show answers 0 and whose
        // confirmations agree without asking.
        default:
            return new CCstMessage(dataMgr_, resourceKey_, owner_);
    }
}

}  // namespace Qzpf
