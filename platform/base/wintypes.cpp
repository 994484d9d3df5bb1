// Layout checks of the fixed-width types; the layer's own code adds to them.
#include "platform/base/wintypes.h"

static_assert(sizeof(WCHAR) == 2);
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(HRESULT) == 4);
