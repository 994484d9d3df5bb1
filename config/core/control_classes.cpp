#include "config/core/control_classes.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/display/dsp_basic.h"
#include "config/ui/display/dsp_dlg.h"
#include "config/ui/display/dsp_tab.h"
#include "framework/util/entry_guard.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The readable name of a class ("Qzpf::CComboBox_JobType").
std::string ClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The display of a window, when the window runs one of this module's dialog
// procedures: only then is its DWLP_USER slot one of our displays.
CDspBasic* DisplayOf(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    const auto proc = GetWindowLongPtrW(window, DWLP_DLGPROC);
    if (proc != reinterpret_cast<LONG_PTR>(&DspPropPageProc) &&
        proc != reinterpret_cast<LONG_PTR>(&DspDialogProc))
        return nullptr;
    return reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
}

}  // namespace
}  // namespace Qzpf

extern "C" BOOL WINAPI QzEnumControlClasses(HWND window, QZCONTROLCLASSPROC proc, LPARAM context) {
    return Qzpf::GuardEntry("QzEnumControlClasses", BOOL{FALSE}, [&]() -> BOOL {
        Qzpf::CDspBasic* display = Qzpf::DisplayOf(window);
        if (!display || !proc) return FALSE;
        const std::string displayClass = Qzpf::ClassName(typeid(*display));
        for (size_t i = 0; i < display->ControlCount(); ++i) {
            const Qzpf::CCtrlBase* control = display->ControlAt(i);
            const std::string controlClass = Qzpf::ClassName(typeid(*control));
            const QZCONTROLCLASSINFO info{display->GetName().c_str(), displayClass.c_str(),
                                          control->GetName().c_str(), controlClass.c_str(),
                                          control->GetControlID()};
            if (!proc(&info, context)) break;
        }
        return TRUE;
    });
}
