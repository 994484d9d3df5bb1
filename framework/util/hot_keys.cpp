/*
 * Translates hot-key characters to virtual-key codes; the table search sends each entry through
 * the same mapping, so letter case does not matter there either.
 */
#include "framework/util/hot_keys.h"

namespace Qzpf {

UINT MapHotKeyChar(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c;
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    if (c >= u'A' && c <= u'Z' && c != u'D' && c != u'H') return c;
    return 0;
}

bool HotKeyTableHasKey(const char* table, UINT keyCode) {
    if (table == nullptr) return false;
    for (; *table != '\0'; ++table) {
        // The cast stops a high byte from being sign-extended: "\xC1" becomes 0xC1.
        if (MapHotKeyChar(static_cast<unsigned char>(*table)) == keyCode) return true;
    }
    return false;
}

}  // namespace Qzpf
