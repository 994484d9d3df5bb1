// Making headless windows in tests from the fields that matter to a test.
#pragma once

#include <string_view>

#include "platform/user/window.h"

namespace qztest {

HWND MakeWindow(std::u16string_view className, std::u16string_view text = u"",
                HWND parent = nullptr, int id = 0, DWORD style = 0, HWND owner = nullptr,
                HINSTANCE module = nullptr);

}  // namespace qztest
