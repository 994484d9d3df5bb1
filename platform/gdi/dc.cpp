/*
 * Owns the live device contexts and implements the calls that create, look up, query and delete
 * them. A handle is the address of a QzDC in the table, and it is valid for as long as the table
 * holds it. Make builds and registers a DC with its own copy of the capabilities, and Remove
 * releases its objects and destroys it. One mutex covers the table and the contents of the DCs;
 * other GDI code shares it through GdiLock and FindDC.
 */
#include "platform/gdi/dc.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/base/text.h"
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/dc_seams.h"
#include "platform/gdi/dc_state.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"
#include "platform/user/window.h"

namespace qz {
namespace {

// `lock` guards both maps and the DCs that `live` owns. It is not recursive, so code holding it
// must not call a function that takes it again.
struct DcTable {
    std::mutex lock;
    std::map<QzDC*, std::unique_ptr<QzDC>> live;
    std::map<int, int> screenOverrides;
};

DcTable& Table() {
    // Never destroyed, so DCs can still be used or deleted from static destructors at exit.
    static auto* table = new DcTable;
    return *table;
}

// The desktop window is a fixed non-null value; no window object stands behind it.
HWND DesktopWindow() {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
}

// The defaults agree with each other: 1920 pixels at 96 dpi are 20 inches, or 508 mm. Overrides
// replace or add entries in this copy only.
std::map<int, int> ScreenCaps(const std::map<int, int>& overrides) {
    std::map<int, int> caps = {
        {DRIVERVERSION, 0x4000}, {TECHNOLOGY, DT_RASDISPLAY},
        {HORZSIZE, 508},         {VERTSIZE, 286},
        {HORZRES, 1920},         {VERTRES, 1080},
        {BITSPIXEL, 32},         {PLANES, 1},
        {NUMCOLORS, -1},         {LOGPIXELSX, 96},
        {LOGPIXELSY, 96},
    };
    for (const auto& [k, v] : overrides) caps[k] = v;
    return caps;
}

// A4 at 96 dpi with no unprintable margin; the printer's own resolution and
// margins come with the driver's device model later.
std::map<int, int> PrinterCaps() {
    // 210 mm at 96 dpi is 793.7 pixels, rounded to 794; 297 mm is 1122.5, rounded to 1123.
    return {
        {DRIVERVERSION, 0x4000}, {TECHNOLOGY, DT_RASPRINTER},
        {HORZSIZE, 210},         {VERTSIZE, 297},
        {HORZRES, 794},          {VERTRES, 1123},
        {BITSPIXEL, 24},         {PLANES, 1},
        {NUMCOLORS, -1},         {LOGPIXELSX, 96},
        {LOGPIXELSY, 96},        {PHYSICALWIDTH, 794},
        {PHYSICALHEIGHT, 1123},  {PHYSICALOFFSETX, 0},
        {PHYSICALOFFSETY, 0},
    };
}

// Takes the table lock itself, so callers must not hold it. The DC enters the table only after its
// capabilities and objects are set up, so no other thread can find a half-built one.
HDC Make(QzDC::Kind kind, HWND window = nullptr, std::u16string_view printer = {}) {
    DcTable& t = Table();
    std::lock_guard lock(t.lock);
    auto dc = std::make_unique<QzDC>();
    dc->kind = kind;
    dc->window = window;
    dc->printer = printer;
    dc->caps = kind == QzDC::Kind::Printer ? PrinterCaps() : ScreenCaps(t.screenOverrides);
    detail::InitDcObjects(*dc);
    QzDC* raw = dc.get();
    t.live.emplace(raw, std::move(dc));
    return raw;
}

// The caller holds the lock. The handle is only compared as a key, never dereferenced, so an
// unknown pointer gives null.
QzDC* Find(DcTable& t, HDC hdc) {
    auto it = t.live.find(hdc);
    return it == t.live.end() ? nullptr : it->second.get();
}

bool Remove(HDC hdc) {
    DcTable& t = Table();
    std::lock_guard lock(t.lock);
    QzDC* dc = Find(t, hdc);
    if (!dc) return false;
    // Must come before the erase, which destroys the QzDC.
    detail::ReleaseDcObjects(*dc);
    return t.live.erase(hdc) > 0;
}

}  // namespace

bool GetDcFontSource(HDC hdc, std::u16string* printer) {
    DcTable& t = Table();
    std::lock_guard lock(t.lock);
    QzDC* dc = Find(t, hdc);
    if (!dc) return false;
    printer->clear();
    if (dc->kind == QzDC::Kind::Printer) *printer = dc->printer;
    return true;
}

namespace detail {

std::mutex& GdiLock() {
    return Table().lock;
}

// Takes no lock: hold GdiLock() during the call and for as long as the pointer is used, since a
// concurrent Remove would free the DC.
QzDC* FindDC(HDC hdc) {
    return Find(Table(), hdc);
}

}  // namespace detail

bool SetDeviceCaps(HDC hdc, int index, int value) {
    DcTable& t = Table();
    std::lock_guard lock(t.lock);
    QzDC* dc = Find(t, hdc);
    if (!dc) return false;
    // Going from 96 to 300 dpi turns a width of 794 into 794 * 300 / 96 = 2481. The division
    // truncates, so going back to 96 gives 793. Capabilities the DC lacks, such as PHYSICALWIDTH
    // on a screen DC, are not added, and a value of zero or less scales nothing.
    auto scale = [&](int resIndex, int oldDpi) {
        if (oldDpi > 0 && value > 0 && dc->caps.count(resIndex))
            dc->caps[resIndex] =
                static_cast<int>(static_cast<int64_t>(dc->caps[resIndex]) * value / oldDpi);
    };
    if (index == LOGPIXELSX) {
        scale(HORZRES, dc->caps[LOGPIXELSX]);
        scale(PHYSICALWIDTH, dc->caps[LOGPIXELSX]);
    } else if (index == LOGPIXELSY) {
        scale(VERTRES, dc->caps[LOGPIXELSY]);
        scale(PHYSICALHEIGHT, dc->caps[LOGPIXELSY]);
    }
    // Stored last, because the scaling above needs the old resolution.
    dc->caps[index] = value;
    return true;
}

void SetScreenDeviceCaps(int index, int value) {
    DcTable& t = Table();
    std::lock_guard lock(t.lock);
    t.screenOverrides[index] = value;
}

void ResetScreenDeviceCaps() {
    DcTable& t = Table();
    std::lock_guard lock(t.lock);
    t.screenOverrides.clear();
}

}  // namespace qz

HWND WINAPI GetDesktopWindow() {
    return qz::DesktopWindow();
}

HDC WINAPI GetDC(HWND hWnd) {
    // Tested before IsWindow, as no window object stands behind the desktop value.
    if (!hWnd || hWnd == qz::DesktopWindow()) return qz::Make(QzDC::Kind::Screen);
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return qz::Make(QzDC::Kind::Window, hWnd);
}

HDC WINAPI GetWindowDC(HWND hWnd) {
    return GetDC(hWnd);
}

// The window is ignored; the DC handle alone decides, and a second release returns 0.
int WINAPI ReleaseDC(HWND, HDC hDC) {
    return qz::Remove(hDC) ? 1 : 0;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    if (hdc) {
        // The given DC only has to exist; nothing is copied from it. The lock must be dropped at
        // the end of this block, because Make locks the same mutex.
        qz::DcTable& t = qz::Table();
        std::lock_guard lock(t.lock);
        if (!qz::Find(t, hdc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    return qz::Make(QzDC::Kind::Memory);
}

HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR, const DEVMODEW*) {
    // The driver name matters only for DISPLAY, in any letter case; otherwise the device name
    // alone picks the printer.
    if (qz::EqualsNoCase(qz::WView(pszDriver), u"DISPLAY")) return qz::Make(QzDC::Kind::Screen);
    if (!pszDevice || !qz::PrinterExists(qz::WView(pszDevice))) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    return qz::Make(QzDC::Kind::Printer, nullptr, qz::WView(pszDevice));
}

HDC WINAPI CreateDCW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
    return CreateICW(pszDriver, pszDevice, pszPort, pdm);
}

BOOL WINAPI DeleteDC(HDC hdc) {
    if (!qz::Remove(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// A 0 can also be a real value, such as PHYSICALOFFSETX of a printer DC.
int WINAPI GetDeviceCaps(HDC hdc, int index) {
    qz::DcTable& t = qz::Table();
    std::lock_guard lock(t.lock);
    QzDC* dc = qz::Find(t, hdc);
    if (!dc) return 0;
    auto it = dc->caps.find(index);
    return it == dc->caps.end() ? 0 : it->second;
}

int WINAPI SetGraphicsMode(HDC hdc, int iMode) {
    qz::DcTable& t = qz::Table();
    std::lock_guard lock(t.lock);
    QzDC* dc = qz::Find(t, hdc);
    if (!dc || (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED)) return 0;
    // Back to GM_COMPATIBLE only with the identity as world transform.
    const XFORM& w = dc->world;
    // The comparison is exact, so a transform that rounding has left slightly off the identity
    // still blocks the change.
    if (iMode == GM_COMPATIBLE &&
        (w.eM11 != 1 || w.eM12 != 0 || w.eM21 != 0 || w.eM22 != 1 || w.eDx != 0 || w.eDy != 0))
        return 0;
    int old = dc->graphicsMode;
    dc->graphicsMode = iMode;
    return old;
}

int WINAPI GetGraphicsMode(HDC hdc) {
    qz::DcTable& t = qz::Table();
    std::lock_guard lock(t.lock);
    QzDC* dc = qz::Find(t, hdc);
    return dc ? dc->graphicsMode : 0;
}
