// Makes the controls of a display by their layout element names.
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/ctrl_base.h"

namespace Qzpf {

class CCtrCreator {
  public:
    CCtrCreator(CSystemUIInfo* owner, CDataMgr* data) : owner_(owner), data_(data) {}
    // The control of a layout element, by the element's layout type; null for
    // a kind that is not built yet or an element the layout does not know.
    std::unique_ptr<CCtrlBase> CreateControl(const std::string& name, HWND dialog);

  private:
    CSystemUIInfo* owner_;
    CDataMgr* data_;
};

}  // namespace Qzpf
