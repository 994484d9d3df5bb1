#include "framework/constraints/cst_message_creator.h"

namespace Qzpf {

// The messages come with the constraint engine; until then nothing is shown.
CCstMessage* CCstMessageCreator::CreateWarning(const char*) {
    return nullptr;
}

CCstMessage* CCstMessageCreator::CreateForAction(LONG, const char*) {
    return nullptr;
}

}  // namespace Qzpf
