// The module entry of the shared library: the loader's attach and detach run
// DllMain's process-attach and process-detach work.
#include "render/host/render_module.h"

__attribute__((constructor)) static void RenderModuleAttach() {
    RenderDllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) static void RenderModuleDetach() {
    RenderDllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}
