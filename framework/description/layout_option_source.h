// What the layout handler needs from the device model: the current option of
// a feature, which chooses the branch of a "*Switch:" block in the layout.
#pragma once

#include "platform/base/wintypes.h"

namespace Qzpf {

class ILayoutOptionSource {
  public:
    virtual ~ILayoutOptionSource() = default;
    // The current option of `feature`. On success `*option` points at a text
    // owned by the source that stays valid until its next call; a failure
    // (FAILED result) leaves the layout's conditional attribute unresolved.
    virtual HRESULT GetOption(PCSTR feature, PCSTR* option) = 0;
};

}  // namespace Qzpf
