/*
 * Lists the controls of a page or dialog, starting from nothing but its window. The window's
 * dialog procedure is tested first, and only when it is accepted is the DWLP_USER slot read as a
 * display object. The callback then gets one record per control, with class names taken from
 * run-time type information. EnumControlClasses is the same walk with this copy's own procedures
 * as the test.
 */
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
    // The demangler allocates its result with malloc, hence the std::free deleter above. When it
    // fails, the mangled name is returned, so the result still names the class.
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// This copy's own display procedures: a window running one of them keeps one
// of our displays in its DWLP_USER slot.
bool OwnDisplayProc(LONG_PTR proc, void*) {
    return proc == reinterpret_cast<LONG_PTR>(&DspPropPageProc) ||
           proc == reinterpret_cast<LONG_PTR>(&DspDialogProc);
}

}  // namespace

BOOL EnumControlClassesOf(HWND window, DisplayProcTest isDisplay, void* testContext,
                          QZCONTROLCLASSPROC proc, LPARAM context) {
    return GuardEntry("EnumControlClasses", BOOL{FALSE}, [&]() -> BOOL {
        if (!window || !proc || !isDisplay || !IsWindow(window)) return FALSE;
        // This test must come before the slot is read: what DWLP_USER holds depends on the dialog
        // procedure, and the cast below checks nothing.
        if (!isDisplay(GetWindowLongPtrW(window, DWLP_DLGPROC), testContext)) return FALSE;
        auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
        if (!display) return FALSE;
        const std::string displayClass = ClassName(typeid(*display));
        for (size_t i = 0; i < display->ControlCount(); ++i) {
            const CCtrlBase* control = display->ControlAt(i);
            const std::string controlClass = ClassName(typeid(*control));
            // The class text of the control lives for one pass of the loop, so a callback that
            // keeps it must copy it.
            const QZCONTROLCLASSINFO info{display->GetName().c_str(), displayClass.c_str(),
                                          control->GetName().c_str(), controlClass.c_str(),
                                          control->GetControlID()};
            if (!proc(&info, context)) break;
        }
        return TRUE;
    });
}

BOOL EnumControlClasses(HWND window, QZCONTROLCLASSPROC proc, LPARAM context) {
    return EnumControlClassesOf(window, &OwnDisplayProc, nullptr, proc, context);
}

}  // namespace Qzpf
