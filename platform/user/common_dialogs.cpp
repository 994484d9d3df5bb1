/*
 * Runs the colour and font choosers without showing a window: a call checks the caller's
 * structure, takes the next queued answer, writes an accepted choice back and appends a record to
 * a log. Answers and logs sit in one process-wide state behind a mutex, and answers leave their
 * queue first in, first out. An empty queue counts as Cancel. A request refused by the checks
 * returns before the queue, so it uses up no answer and leaves no record.
 */
#include "platform/user/common_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/base/muldiv.h"
#include "platform/gdi/dc.h"
#include "platform/modules/builtin_modules.h"
#include "platform/user/file_dialog.h"
#include "platform/user/user_internal.h"

namespace qz {
namespace {

struct ColorFontDialogs {
    std::mutex lock;
    std::deque<ChooseColorAnswer> colors;
    std::deque<ChooseFontAnswer> fonts;
    std::vector<ChooseColorRecord> colorLog;
    std::vector<ChooseFontRecord> fontLog;
};

// Allocated on first use and never deleted, so it stays usable while other static objects are
// being destroyed.
ColorFontDialogs& ColorFont() {
    static auto* d = new ColorFontDialogs;
    return *d;
}

template <class T>
T TakeFront(std::deque<T>& queue, T none) {
    // The mutex is not recursive: it is released when this function ends, and the dialogs take it
    // again to append their record.
    std::lock_guard lock(ColorFont().lock);
    if (queue.empty()) return none;
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

// The screen's vertical resolution, as the font dialog converts points.
int ScreenDpiY() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // MulDiv divides by this value, so zero or less falls back to 96.
    return dpi > 0 ? dpi : 96;
}

BOOL RunChooseColor(LPCHOOSECOLORW cc) {
    // Cleared first, so that FALSE with error 0 means Cancel and not a leftover error.
    detail::SetCommDlgError(0);
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
        detail::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    ChooseColorRecord record;
    record.owner = cc->hwndOwner;
    record.flags = cc->Flags;
    record.initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
    // The caller's array must hold 16 colours; a null pointer leaves the logged list empty.
    if (cc->lpCustColors) record.custom.assign(cc->lpCustColors, cc->lpCustColors + 16);
    const ChooseColorAnswer answer = TakeFront(ColorFont().colors, ChooseColorAnswer{});
    BOOL result = FALSE;
    if (answer.color) {
        // The dialog shows and returns colours without the top byte.
        cc->rgbResult = *answer.color & 0x00FFFFFF;
        record.result = cc->rgbResult;
        result = TRUE;
    }
    std::lock_guard lock(ColorFont().lock);
    ColorFont().colorLog.push_back(std::move(record));
    return result;
}

BOOL RunChooseFont(LPCHOOSEFONTW cf) {
    detail::SetCommDlgError(0);
    if (!cf || cf->lStructSize != sizeof(CHOOSEFONTW)) {
        detail::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (!cf->lpLogFont) {
        detail::SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) {
        detail::SetCommDlgError(CFERR_MAXLESSTHANMIN);
        return FALSE;
    }
    ChooseFontRecord record;
    record.owner = cf->hwndOwner;
    record.flags = cf->Flags;
    LOGFONTW font{};
    // Without this flag the dialog starts from a zeroed font, whatever *lpLogFont holds.
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) font = *cf->lpLogFont;
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    record.offered = font;
    record.color = cf->rgbColors;
    record.sizeMin = cf->nSizeMin;
    record.sizeMax = cf->nSizeMax;
    // The fallback sets cancel explicitly, as a default-constructed answer would accept the
    // offered font.
    const ChooseFontAnswer answer =
        TakeFront(ColorFont().fonts, ChooseFontAnswer{std::nullopt, 0, std::nullopt, true});
    const int dpi = ScreenDpiY();
    BOOL result = FALSE;
    if (!answer.cancel) {
        if (answer.faceName) {
            // Cleared first, or the tail of a longer name would stay: "Arial" over "Courier New"
            // would read "Arialer New".
            std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), WCHAR(0));
            const size_t n = std::min<size_t>(answer.faceName->size(), LF_FACESIZE - 1);
            std::copy_n(answer.faceName->begin(), n, font.lfFaceName);
        }
        if (answer.weight) font.lfWeight = *answer.weight;
        INT points = answer.points;
        // Points come from the offered height: 64 pixels at 96 dpi give 64 * 72 / 96 = 48. A zero
        // height gives 0, which a lower limit above 0 rejects.
        if (points == 0) points = font.lfHeight == 0 ? 0 : MulDiv(std::abs(font.lfHeight), 72, dpi);
        const bool withinLimits =
            !(cf->Flags & CF_LIMITSIZE) || (points >= cf->nSizeMin && points <= cf->nSizeMax);
        if (withinLimits) {
            // A kept size keeps its exact height, with no rounding through points. A new one
            // becomes a negative character height, 12 points at 96 dpi being -16, and width 0
            // leaves the width to the font mapper.
            if (answer.points != 0) {
                font.lfHeight = -MulDiv(points, dpi, 72);
                font.lfWidth = 0;
            }
            *cf->lpLogFont = font;
            cf->iPointSize = points * 10;
            record.result = font;
            result = TRUE;
        }
    }
    // Cancelled and out-of-limits calls are logged too, with result left empty.
    std::lock_guard lock(ColorFont().lock);
    ColorFont().fontLog.push_back(std::move(record));
    return result;
}

}  // namespace

namespace detail {

std::span<const BuiltinExportRecord> ColorFontExports() {
    static constexpr BuiltinExportRecord kExports[] = {
        {"ChooseColorW", &ExportAddress<&ChooseColorW>},
        {"ChooseFontW", &ExportAddress<&ChooseFontW>},
    };
    return kExports;
}

}  // namespace detail

void PushChooseColorAnswer(ChooseColorAnswer answer) {
    std::lock_guard lock(ColorFont().lock);
    ColorFont().colors.push_back(answer);
}

std::vector<ChooseColorRecord> TakeChooseColorLog() {
    std::lock_guard lock(ColorFont().lock);
    // Hands over the log and leaves an empty one under the same lock, so no record is lost or
    // returned twice.
    return std::exchange(ColorFont().colorLog, {});
}

void PushChooseFontAnswer(ChooseFontAnswer answer) {
    std::lock_guard lock(ColorFont().lock);
    ColorFont().fonts.push_back(std::move(answer));
}

std::vector<ChooseFontRecord> TakeChooseFontLog() {
    std::lock_guard lock(ColorFont().lock);
    return std::exchange(ColorFont().fontLog, {});
}

void ResetColorFontDialogs() {
    std::lock_guard lock(ColorFont().lock);
    ColorFont().colors.clear();
    ColorFont().fonts.clear();
    ColorFont().colorLog.clear();
    ColorFont().fontLog.clear();
}

}  // namespace qz

BOOL WINAPI ChooseColorW(LPCHOOSECOLORW lpcc) {
    return qz::RunChooseColor(lpcc);
}

BOOL WINAPI ChooseFontW(LPCHOOSEFONTW lpcf) {
    return qz::RunChooseFont(lpcf);
}
