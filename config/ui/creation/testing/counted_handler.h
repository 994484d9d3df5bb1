// A constraint handler that counts the live ones, to see that the controls
// owning one delete it with themselves.
#pragma once

#include "config/ui/controls/testing/control_data.h"

namespace qztest {

class CountedHandler : public ControlCstHandler {
  public:
    CountedHandler(FakeDataMgr& data, int& live) : ControlCstHandler(data), live_(live) { ++live_; }
    ~CountedHandler() override { --live_; }

  private:
    int& live_;
};

}  // namespace qztest
