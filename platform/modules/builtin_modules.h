// The system libraries the layer itself implements, as constant tables: each
// export a name and a function that gives its address, so that nothing runs
// when the layer is loaded. The module loader reads a table when a caller
// first asks for its module (not for use outside platform/).
#pragma once

#include <span>
#include <string_view>

#include "platform/modules/module.h"

namespace qz::detail {

struct BuiltinExportRecord {
    const char* name;
    FARPROC (*address)();
};

// The address of `Function` as GetProcAddress hands it out (through void*, so
// that no compiler sees a cast between unrelated function types). Hidden: the
// tables' pointers to it are then filled in without a symbol look-up.
template <auto* Function>
[[gnu::visibility("hidden")]] FARPROC ExportAddress() {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(Function));
}

// Each defined beside the functions it lists.
std::span<const BuiltinExportRecord> Kernel32Exports();
std::span<const BuiltinExportRecord> Ws2_32Exports();
std::span<const BuiltinExportRecord> Wsock32Exports();
std::span<const BuiltinExportRecord> IphlpapiExports();
std::span<const BuiltinExportRecord> FileDialogExports();  // comdlg32
std::span<const BuiltinExportRecord> ColorFontExports();   // comdlg32
std::span<const BuiltinExportRecord> Shell32Exports();

struct BuiltinModuleRecord {
    std::u16string_view fileName;  // as the system spells it
    std::span<const BuiltinExportRecord> (*exports)();
};

// Several records of one module add up, in this order.
inline constexpr BuiltinModuleRecord kBuiltinModules[] = {
    {u"kernel32.dll", &Kernel32Exports},   {u"ws2_32.dll", &Ws2_32Exports},
    {u"wsock32.dll", &Wsock32Exports},     {u"iphlpapi.dll", &IphlpapiExports},
    {u"comdlg32.dll", &FileDialogExports}, {u"comdlg32.dll", &ColorFontExports},
    {u"SHELL32.dll", &Shell32Exports},
};

}  // namespace qz::detail
