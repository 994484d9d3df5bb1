// What a host that shows the plug-in's pages may ask about them: the control
// objects a page or dialog of this plug-in made for its layout elements, each
// with the class it was made of. Tools list them (which element got its
// feature's own class, which the generic one of its layout type); the sheet
// itself never needs it. Not exported: the module exports only its two COM
// entries. A tool that links the plug-in's objects and shows the pages of the
// loaded module asks through its own copy, telling it which dialog procedures
// are the loaded module's (EnumControlClassesOf).
#pragma once

#include "platform/base/wintypes.h"

extern "C" {

// One control object of a display (all texts UTF-8, valid during the call).
struct QZCONTROLCLASSINFO {
    const char* display;       // the layout name of the page or dialog
    const char* displayClass;  // the class of the display object
    const char* control;       // the layout name of the element
    const char* controlClass;  // the class of the control object
    INT controlId;             // the ID of its window in the template (0: none)
};

// Called once per control object in creation order; FALSE stops the walk.
typedef BOOL(CALLBACK* QZCONTROLCLASSPROC)(const QZCONTROLCLASSINFO* info, LPARAM context);
}

namespace Qzpf {

// Walks the control objects of the display shown in `window` (a property page
// or a dialog this copy of the plug-in made). FALSE when the window shows no
// display of it, or `proc` is null; else TRUE, also when the walk was stopped.
BOOL EnumControlClasses(HWND window, QZCONTROLCLASSPROC proc, LPARAM context);

// Answers whether `dialogProc` (a window's DWLP_DLGPROC) is one of the plug-in's
// display procedures.
using DisplayProcTest = bool (*)(LONG_PTR dialogProc, void* testContext);

// As EnumControlClasses, for displays whose dialog procedure `isDisplay`
// accepts: the displays of another copy of the plug-in built from the same
// objects (the module a host loaded).
BOOL EnumControlClassesOf(HWND window, DisplayProcTest isDisplay, void* testContext,
                          QZCONTROLCLASSPROC proc, LPARAM context);

}  // namespace Qzpf
