// The watermark dialog ("DLG_D026_EditWatermark"): it edits the watermark
// settings in place and, on OK, stores them as a user watermark. The OK
// rules (a predefined name, a full list, another watermark's name, a bitmap
// watermark without a readable bitmap) and the clearing of what the
// watermark's kind does not use are here as plain functions, the dialog's
// overrides in this file's source.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CDataMgr;
class CSystemUIInfo;
class CWaterMarkList;
class IDataMgr;

// Opens the watermark dialog under `parent`: for a new watermark, or for the
// one "wmName" names. Cancel restores the settings. True when OK stored the
// watermark.
bool OpenWatermarkEditDialog(CSystemUIInfo& owner, CDataMgr& data, HWND parent, bool isNew);

// What OK finds.
struct WatermarkOkFacts {
    bool isNew = true;            // "IsNewWatermark" is not "False"
    bool nameEmpty = false;       // "wmName"
    bool predefinedName = false;  // a predefined watermark has the name
    bool userNameExists = false;  // a user watermark has the name
    bool renamed = false;         // the name differs from "wmOldName"
    bool listFull = false;        // predefined + user count reaches the capacity
    bool bitmapKind = false;      // "wmType" is "Bitmap"
    bool bitmapReadable = false;  // "wmBitmap" names a bitmap file on a local drive
};

// What OK does: the messages shown in order (81, 29, 30, 80), whether the
// watermark is stored, and the dialog item that gets the focus when it is
// not (0: none moves).
struct WatermarkOkOutcome {
    std::vector<int> messages;
    bool store = false;
    int focusItem = 0;
};
// `askOverwrite` shows message 30 and answers true for OK.
WatermarkOkOutcome DecideWatermarkOk(const WatermarkOkFacts& facts,
                                     const std::function<bool()>& askOverwrite);

// Clears what the watermark's kind does not use: a text watermark has no
// bitmap, scale 100 and the default time format; any other kind the text
// `otherText`, and then a time stamp no bitmap and scale 100, a bitmap no
// border, angle, colour, time format, and the default font.
void ClearUnusedWatermarkSettings(IDataMgr* data, const std::u16string& otherText);

// The facts of the current settings against the list.
WatermarkOkFacts ReadWatermarkOkFacts(IDataMgr* data, CWaterMarkList& list);

// Stores the settings as the user watermark `name`: refused (E_FAIL) for an
// empty or predefined name, otherwise the user list's answer.
HRESULT SaveWatermarkAs(CWaterMarkList& list, IDataMgr* data, std::u16string_view name);

}  // namespace Qzpf
