/*
 * Copies its arguments into a window specification and creates the window from it, so a test names
 * only the fields it needs.
 */
#include "testing/windows.h"

namespace qztest {

HWND MakeWindow(std::u16string_view className, std::u16string_view text, HWND parent, int id,
                DWORD style, HWND owner, HINSTANCE module) {
    qz::WindowSpec spec;
    spec.className = className;
    spec.text = text;
    spec.parent = parent;
    spec.id = id;
    spec.style = style;
    spec.owner = owner;
    spec.module = module;
    return qz::CreateWindowFromSpec(spec);
}

}  // namespace qztest
