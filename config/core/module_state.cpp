// The module's state lives apart from its entry points, so that a program
// linking the plug-in's objects (the print tool's device-configuration
// reading) gets the state without a second set of module exports.
#include "config/core/module_state.h"

namespace Qzpf {

ConfigModuleState& ModuleState() {
    static ConfigModuleState state;
    return state;
}

}  // namespace Qzpf
