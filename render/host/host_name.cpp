/*
 * Splits the process's command line and hands back the program's file name, empty on failure.
 */
#include "render/host/host_name.h"

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

bool ReadHostExecutableName(std::u16string& name) {
    name.clear();
    LPWSTR line = GetCommandLineW();
    if (!line) return false;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(line, &count);
    if (!args) return false;
    if (count > 0) name = std::u16string(qz::WView(args[0]));
    // The name is already a copy, as this frees the argument strings too.
    LocalFree(args);
    const size_t slash = name.rfind(u'\\');
    if (slash != std::u16string::npos) name = name.substr(slash + 1);
    return count > 0;
}
