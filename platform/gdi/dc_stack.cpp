// The DC's state stack, its kept modes and origins, and the record of calls.
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/dc_state.h"

using qz::detail::FindDC;
using qz::detail::GdiLock;

namespace qz {
namespace {

// A DC is being recorded exactly while its handle has an entry here, even an empty one. The lock
// is separate from the GDI lock.
struct Recorder {
    std::mutex lock;
    std::map<HDC, std::vector<DcCall>> calls;
};
Recorder& Records() {
    static auto* r = new Recorder;
    return *r;
}

}  // namespace

// Builds a line such as TextOutW 5 6 "ABC". Font selections add the main LOGFONTW fields, and only
// ExtEscape shows its data.
std::string DcCall::Describe() const {
    std::string line = name;
    for (int64_t a : args) line += " " + std::to_string(a);
    if (name == "SelectObject font") {
        // snprintf cuts a line that is too long for the buffer instead of overrunning it.
        char buf[160];
        std::snprintf(buf, sizeof buf, " h=%d w=%d esc=%d orient=%d weight=%d italic=%d \"%s\"",
                      font.lfHeight, font.lfWidth, font.lfEscapement, font.lfOrientation,
                      font.lfWeight, font.lfItalic, ToUtf8(WView(font.lfFaceName)).c_str());
        line += buf;
    }
    // The two text calls get quotes even when their text is empty, so an empty string stays
    // visible in the record.
    if (!text.empty() || name == "TextOutW" || name == "DrawTextW")
        line += " \"" + ToUtf8(text) + "\"";
    if (name == "ExtEscape" && !data.empty()) {
        line += " [";
        // At most 16 bytes are shown; 17 bytes print as 16 hex pairs followed by an ellipsis. Each
        // piece is at most a space, two digits and the terminator, which fills `hex`.
        for (size_t i = 0; i < data.size() && i < 16; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%s%02x", i ? " " : "", data[i]);
            line += hex;
        }
        line += data.size() > 16 ? " ...]" : "]";
    }
    return line;
}

void StartDcRecording(HDC hdc) {
    std::lock_guard lock(Records().lock);
    // The subscript creates the entry if there is none, and that is what turns recording on; on a
    // running record it just empties it.
    Records().calls[hdc].clear();
}

void StopDcRecording(HDC hdc) {
    std::lock_guard lock(Records().lock);
    Records().calls.erase(hdc);
}

std::vector<DcCall> TakeDcRecord(HDC hdc) {
    std::lock_guard lock(Records().lock);
    auto it = Records().calls.find(hdc);
    if (it == Records().calls.end()) return {};
    // The entry stays behind with an empty list, so recording goes on after the calls are taken.
    return std::exchange(it->second, {});
}

std::vector<std::string> TakeDcRecordLines(HDC hdc) {
    std::vector<std::string> lines;
    // The record lock is already released here, so the lines are formatted without holding up
    // other threads.
    for (const DcCall& call : TakeDcRecord(hdc)) lines.push_back(call.Describe());
    return lines;
}

namespace detail {

// Often called with the GDI lock held, as by the WithDc users below. The lock order is therefore
// GDI first, record second; code holding the record lock must not take the GDI lock.
void RecordDcCall(HDC hdc, DcCall call) {
    std::lock_guard lock(Records().lock);
    auto it = Records().calls.find(hdc);
    if (it != Records().calls.end()) it->second.push_back(std::move(call));
}

bool IsDcRecorded(HDC hdc) {
    std::lock_guard lock(Records().lock);
    return Records().calls.count(hdc) != 0;
}

}  // namespace detail
}  // namespace qz

namespace {

// Runs `f` on the live DC under the GDI lock; `bad` for an unknown DC.
template <typename R, typename F>
R WithDc(HDC hdc, R bad, F f) {
    // Held while `f` runs, so `f` must work on the DC directly: calling another function that
    // takes this lock would deadlock.
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return bad;
    }
    return f(*dc);
}

}  // namespace

int WINAPI SaveDC(HDC hdc) {
    return WithDc(hdc, 0, [&](QzDC& dc) {
        // The values must stand in the order of the fields of QzDC::Saved, and RestoreDC must copy
        // back each one. A selected bitmap is not among them, so saving and restoring leave it
        // alone.
        dc.saved.push_back({dc.brush, dc.pen, dc.font, dc.palette, dc.bkColor, dc.textColor,
                            dc.dcBrushColor, dc.bkMode, dc.stretchMode, dc.position, dc.world,
                            dc.graphicsMode, dc.polyFillMode, dc.mapMode, dc.viewportOrg,
                            dc.windowOrg, dc.textAlign, dc.rop2, dc.clipped});
        // Counted after the push, so the first save returns 1 and 0 is left to mean failure.
        const int depth = static_cast<int>(dc.saved.size());
        qz::detail::RecordDcCall(hdc, {"SaveDC", {depth}});
        return depth;
    });
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
    return WithDc(hdc, FALSE, [&](QzDC& dc) -> BOOL {
        const int64_t depth = static_cast<int64_t>(dc.saved.size());
        // Negative numbers count back from the newest state: at depth 3, -1 is level 3, -3 is
        // level 1 and -4 gives 0, which is refused. The 64-bit sum cannot overflow, even for
        // INT_MIN.
        const int64_t level = nSavedDC < 0 ? depth + nSavedDC + 1 : nSavedDC;
        if (nSavedDC == 0 || level < 1 || level > depth) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Copied before the resize, which destroys this state along with all newer ones. Restoring
        // level 1 at depth 3 leaves the stack empty.
        const QzDC::Saved s = dc.saved[static_cast<size_t>(level - 1)];
        dc.saved.resize(static_cast<size_t>(level - 1));
        dc.brush = s.brush;
        dc.pen = s.pen;
        dc.font = s.font;
        dc.palette = s.palette;
        dc.bkColor = s.bkColor;
        dc.textColor = s.textColor;
        dc.dcBrushColor = s.dcBrushColor;
        dc.bkMode = s.bkMode;
        dc.stretchMode = s.stretchMode;
        dc.position = s.position;
        dc.world = s.world;
        dc.graphicsMode = s.graphicsMode;
        dc.polyFillMode = s.polyFillMode;
        dc.mapMode = s.mapMode;
        dc.viewportOrg = s.viewportOrg;
        dc.windowOrg = s.windowOrg;
        dc.textAlign = s.textAlign;
        dc.rop2 = s.rop2;
        dc.clipped = s.clipped;
        // Keeps the number as the caller gave it, so a replay with the same stack reaches the same
        // state. Refused calls return earlier and are not recorded.
        qz::detail::RecordDcCall(hdc, {"RestoreDC", {nSavedDC}});
        return TRUE;
    });
}

int WINAPI SetMapMode(HDC hdc, int iMode) {
    // Checked before the DC is looked up, so a bad mode returns 0 without setting the last error.
    if (iMode < MM_TEXT || iMode > MM_ANISOTROPIC) return 0;
    return WithDc(hdc, 0, [&](QzDC& dc) {
        qz::detail::RecordDcCall(hdc, {"SetMapMode", {iMode}});
        return std::exchange(dc.mapMode, iMode);
    });
}

int WINAPI GetMapMode(HDC hdc) {
    return WithDc(hdc, 0, [](QzDC& dc) { return dc.mapMode; });
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return WithDc(hdc, FALSE, [&](QzDC& dc) {
        // The old origin is handed out before it is overwritten. The pointer is optional here,
        // while GetViewportOrgEx fails without one.
        if (lppt) *lppt = dc.viewportOrg;
        dc.viewportOrg = {x, y};
        qz::detail::RecordDcCall(hdc, {"SetViewportOrgEx", {x, y}});
        return TRUE;
    });
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppt) {
    return WithDc(hdc, FALSE, [&](QzDC& dc) {
        if (!lppt) return FALSE;
        *lppt = dc.viewportOrg;
        return TRUE;
    });
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return WithDc(hdc, FALSE, [&](QzDC& dc) {
        if (lppt) *lppt = dc.windowOrg;
        dc.windowOrg = {x, y};
        qz::detail::RecordDcCall(hdc, {"SetWindowOrgEx", {x, y}});
        return TRUE;
    });
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppt) {
    return WithDc(hdc, FALSE, [&](QzDC& dc) {
        if (!lppt) return FALSE;
        *lppt = dc.windowOrg;
        return TRUE;
    });
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    // Failure has its own value because 0 is a valid alignment (left and top). The flags are
    // stored unchecked.
    return WithDc(hdc, GDI_ERROR_ALIGN, [&](QzDC& dc) {
        qz::detail::RecordDcCall(hdc, {"SetTextAlign", {align}});
        return std::exchange(dc.textAlign, align);
    });
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
    return WithDc(hdc, RGN_ERROR, [&](QzDC& dc) {
        // Only a null region is accepted, which ends clipping. Any other is refused with `clipped`
        // unchanged and nothing recorded.
        if (hrgn) {
            SetLastError(ERROR_INVALID_HANDLE);
            return RGN_ERROR;
        }
        dc.clipped = false;
        qz::detail::RecordDcCall(hdc, {"SelectClipRgn", {0}});
        return NULLREGION;
    });
}

int WINAPI SetROP2(HDC hdc, int rop2) {
    // The valid operations start at 1, so 0 can only mean failure.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    return WithDc(hdc, 0, [&](QzDC& dc) {
        qz::detail::RecordDcCall(hdc, {"SetROP2", {rop2}});
        return std::exchange(dc.rop2, rop2);
    });
}

int WINAPI GetROP2(HDC hdc) {
    return WithDc(hdc, 0, [](QzDC& dc) { return dc.rop2; });
}
