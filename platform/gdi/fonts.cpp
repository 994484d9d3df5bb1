/*
 * Walks the machine's font list and reports each fitting font to a callback as a LOGFONTW and
 * metrics record. Both exported functions reduce their arguments to a family name and meet in
 * Enumerate, which first asks FontsOf for the fonts the DC may see. The size metrics are fixed
 * values; only names, weight, slant, flags and type come from the font. The callback's answer
 * steers the loop and becomes the result.
 */
#include "platform/gdi/fonts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/gdi/dc_internal.h"
#include "platform/kernel/machine.h"

namespace {

// Copies `text` into a field of `units` units, cut to leave the terminator.
template <size_t N>
void Put(WCHAR (&field)[N], std::u16string_view text) {
    // A name of 40 units in a field of 32 keeps its first 31.
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, field);
    field[n] = 0;
}

// Style is matched as a whole name, so "Bold Italic" satisfies both this and Bold, while a style
// such as "Oblique" satisfies neither.
bool Italic(const qz::MachineFont& f) {
    return qz::EqualsNoCase(f.style, u"Italic") || qz::EqualsNoCase(f.style, u"Bold Italic");
}

bool Bold(const qz::MachineFont& f) {
    return qz::EqualsNoCase(f.style, u"Bold") || qz::EqualsNoCase(f.style, u"Bold Italic");
}

// The fonts a DC sees, in the machine's order.
bool FontsOf(HDC hdc, std::vector<qz::MachineFont>& out) {
    std::u16string printer;
    if (!qz::GetDcFontSource(hdc, &printer)) return false;
    for (qz::MachineFont& f : qz::GetMachineSettings().fonts) {
        // With an empty printer name only fonts that belong to no printer pass.
        if (f.printer.empty() || (!printer.empty() && qz::EqualsNoCase(f.printer, printer)))
            out.push_back(std::move(f));
    }
    return true;
}

int Enumerate(HDC hdc, std::u16string_view family, FONTENUMPROCW proc, LPARAM lParam) {
    if (proc == nullptr) return 0;
    std::vector<qz::MachineFont> fonts;
    if (!FontsOf(hdc, fonts)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Stays 1 when no font fits, which keeps "nothing found" apart from a callback that stopped
    // with 0.
    int answer = 1;
    std::vector<std::u16string> seen;
    for (const qz::MachineFont& f : fonts) {
        if (family.empty()) {
            // One call per family: the first face listed for it.
            if (std::any_of(seen.begin(), seen.end(),
                            [&](const std::u16string& s) { return qz::EqualsNoCase(s, f.family); }))
                continue;
            // Recorded before the callback runs; later faces of the family, in whatever case, are
            // then skipped.
            seen.push_back(f.family);
        } else if (!qz::EqualsNoCase(f.family, family)) {
            continue;
        }
        // Fresh zeroed records for each font, so nothing a callback reads is left over from the
        // previous one.
        ENUMLOGFONTEXW logFont{};
        NEWTEXTMETRICEXW metric{};
        LOGFONTW& lf = logFont.elfLogFont;
        lf.lfHeight = 16;
        lf.lfWeight = Bold(f) ? 700 : 400;
        lf.lfItalic = Italic(f) ? 1 : 0;
        lf.lfCharSet = ANSI_CHARSET;
        Put(lf.lfFaceName, f.family);
        Put(logFont.elfFullName, f.fullName);
        Put(logFont.elfStyle, f.style);
        Put(logFont.elfScript, u"Western");
        NEWTEXTMETRICW& tm = metric.ntmTm;
        tm.tmHeight = 16;
        tm.tmAscent = 13;
        tm.tmDescent = 3;
        tm.tmWeight = lf.lfWeight;
        tm.tmItalic = lf.lfItalic;
        tm.tmCharSet = ANSI_CHARSET;
        tm.tmFirstChar = 0x20;
        tm.tmLastChar = 0xFF;
        tm.tmDefaultChar = 0x1F;
        tm.tmBreakChar = 0x20;
        // Bold and italic can combine (0x20 | 0x1 = 0x21); regular is set only when neither
        // applies.
        tm.ntmFlags = f.metricFlags | (Bold(f) ? NTM_BOLD : 0) | (Italic(f) ? NTM_ITALIC : 0) |
                      (!Bold(f) && !Italic(f) ? NTM_REGULAR : 0);
        tm.ntmSizeEM = 2048;
        tm.ntmCellHeight = 2048;
        tm.ntmAvgWidth = 1000;
        // lf is the first member of logFont, which lets the callback cast its pointer back to the
        // larger record.
        answer = proc(&lf, reinterpret_cast<const TEXTMETRICW*>(&metric), f.type, lParam);
        if (answer == 0) break;
    }
    return answer;
}

}  // namespace

int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam) {
    return Enumerate(hdc, qz::WView(lpszFamily), lpProc, lParam);
}

int WINAPI EnumFontFamiliesExW(HDC hdc, const LOGFONTW* lpLogfont, FONTENUMPROCW lpProc,
                               LPARAM lParam, DWORD) {
    if (lpLogfont == nullptr) return 0;
    if (lpLogfont->lfCharSet != ANSI_CHARSET && lpLogfont->lfCharSet != DEFAULT_CHARSET) {
        // The DC is still checked, so a bad handle fails with 0 even though no font could match
        // the character set.
        std::vector<qz::MachineFont> fonts;
        if (!FontsOf(hdc, fonts)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        return 1;
    }
    const WCHAR* face = lpLogfont->lfFaceName;
    // The search is bounded by the array, so a face name that fills all its units needs no
    // terminator.
    const size_t n = std::find(face, face + LF_FACESIZE, u'\0') - face;
    return Enumerate(hdc, std::u16string_view(face, n), lpProc, lParam);
}
