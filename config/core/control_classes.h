// What a host that shows the plug-in's pages may ask about them: the control
// objects a page or dialog of this plug-in made for its layout elements, each
// with the class it was made of. Tools list them (which element got its
// feature's own class, which the generic one of its layout type); the sheet
// itself never needs it. Exported by name from qzconfig beside the COM entries.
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

// Walks the control objects of the display shown in `window` (a property
// page or a dialog this module made). FALSE when the window shows no display
// of this module, or `proc` is null; else TRUE, also when the walk was stopped.
__attribute__((visibility("default"))) BOOL WINAPI QzEnumControlClasses(HWND window,
                                                                        QZCONTROLCLASSPROC proc,
                                                                        LPARAM context);

// The export's name, for GetProcAddress.
inline constexpr char kQzEnumControlClassesName[] = "QzEnumControlClasses";
}
