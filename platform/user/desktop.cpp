/*
 * Keeps one 1920 by 1080 window behind a mutex, so threads asking at once share it, and replaces a
 * handle that IsWindow rejects.
 */
#include "platform/user/desktop.h"

#include <mutex>

#include "platform/user/messages.h"
#include "platform/user/window.h"

HWND WINAPI GetDesktopWindow() {
    static std::mutex lock;
    static HWND desktop = nullptr;
    std::lock_guard guard(lock);
    if (!desktop || !IsWindow(desktop))
        desktop = CreateWindowExW(0, u"#32769", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080,
                                  nullptr, nullptr, nullptr, nullptr);
    return desktop;
}
