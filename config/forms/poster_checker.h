// The check of poster printing against the other settings when a sheet
// opens: it collects the values the poster rules look at and, when they
// conflict, tells the user. The poster rules themselves are not written yet:
// the checker finds no conflict and shows nothing.
#pragma once

#include <string>

namespace Qzpf {

class IDataMgr;

class CCstPosterChecker {
  public:
    explicit CCstPosterChecker(IDataMgr* data) : data_(data) {}
    virtual ~CCstPosterChecker() = default;

    // Collects the values for a rule group and trigger ("DocProp", "OPEN");
    // true when they conflict.
    virtual bool CollectValues(const std::string& group, const std::string& trigger);
    // Shows the conflict message of the last collection; false when none was due.
    virtual bool ShowConflictMessage();

  private:
    IDataMgr* data_;
    bool conflict_ = false;
};

}  // namespace Qzpf
