// Makes the message a constraint verdict shows the user: over the data
// manager (for texts and settings), the resource DLL of its strings and the
// owner window of any message box.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;
class CCstMessage;

class CCstMessageCreator {
  public:
    CCstMessageCreator(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner)
        : dataMgr_(dataMgr), resourceKey_(std::move(resourceKey)), owner_(owner) {}
    virtual ~CCstMessageCreator() = default;
    // New messages (the caller deletes them). "WARNING_113" and "WARNING_115"
    // have their messages; any other name a message that shows nothing.
    virtual CCstMessage* CreateWarning(const char* name);
    // The message of a constraint action (kCstNotAllow, kCstSelection,
    // kCstSelectionChange, kCstChange); for any other kind one that shows
    // nothing and consents. The base creator does not use the message name.
    virtual CCstMessage* CreateForAction(LONG kind, const char* messageName);

    IDataMgr* GetDataMgr() const { return dataMgr_; }
    const std::u16string& GetResourceKey() const { return resourceKey_; }
    HWND GetOwner() const { return owner_; }

  private:
    IDataMgr* dataMgr_;
    std::u16string resourceKey_;
    HWND owner_;
};

}  // namespace Qzpf
