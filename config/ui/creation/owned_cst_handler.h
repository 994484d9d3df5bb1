// The feature-specific constraint handler a control owns: made by the
// control's own first initialisation (the behaviour of its dialog), null
// until then, deleted with the control.
#pragma once

#include <memory>

#include "framework/constraints/cst_handler.h"

namespace Qzpf {

class COwnedCstHandler {
  public:
    ICstHandler* GetOwnedCstHandler() const { return handler_.get(); }
    // Called by the control's initialisation; a handler it had goes.
    void SetOwnedCstHandler(std::unique_ptr<ICstHandler> handler) { handler_ = std::move(handler); }

  private:
    std::unique_ptr<ICstHandler> handler_;
};

}  // namespace Qzpf
