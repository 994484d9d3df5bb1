// The core driver's UI helper as a configuration plug-in reaches it: the
// options of the core driver's own settings sheet, changed through the UI
// object handle the core hands to its plug-ins.
#pragma once

#include "platform/com/unknwn.h"

// The core driver's plug-in UI object; opaque to plug-ins.
using POEMUIOBJ = void*;

// SetOptions flags.
inline constexpr DWORD SETOPTIONS_FLAG_RESOLVE_CONFLICT = 1;
inline constexpr DWORD SETOPTIONS_FLAG_KEEP_CONFLICT = 2;

struct IPrintCoreUI2 : IUnknown {
    // `options`: a multi-string of feature and option names in pairs ending
    // with an empty text; `size`: its bytes, both terminators included.
    virtual HRESULT SetOptions(POEMUIOBJ uiObject, DWORD flags, PCSTR options, DWORD size,
                               DWORD* result) = 0;

  protected:
    ~IPrintCoreUI2() = default;
};

inline constexpr IID IID_IPrintCoreUI2 = {
    0x085CCFCA, 0x3ADF, 0x4C9E, {0xB4, 0x91, 0xD8, 0x51, 0xA6, 0xED, 0xC9, 0x97}};
