/*
 * Builds the text in two rounds of template filling: each dimension is turned into digits, through
 * the fraction template if it has tenths, and then the name and both dimensions go into the metric
 * or inch template. The two public overloads only wrap their string source in a loader callback
 * and share Format. A string that does not load or a template that does not fill ends in the bare
 * name, so callers have no error to handle.
 */
#include "framework/util/paper_size_text.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "framework/description/resource_handler.h"
#include "framework/model/data_mgr.h"
#include "framework/util/locale_helpers.h"
#include "framework/util/units.h"
#include "platform/base/format_message.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

using StringLoader = std::function<bool(UINT id, std::u16string& text)>;

std::u16string Utf16Decimal(LONG value) {
    return qz::ToUtf16(std::to_string(value));
}

// FormatMessageW over `tmpl` with the given inserts; nullopt when it refuses.
std::optional<std::u16string> Fill(const std::u16string& tmpl,
                                   std::initializer_list<LPCWSTR> texts) {
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the inserts are read as pointer-sized values, so only the
    // addresses are passed and the texts must outlive the call.
    std::vector<DWORD_PTR> inserts;
    for (LPCWSTR text : texts) inserts.push_back(reinterpret_cast<DWORD_PTR>(text));
    inserts.push_back(0);  // the end of the inserts given
    LPWSTR block = nullptr;
    SetLastError(ERROR_SUCCESS);
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        tmpl.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&block), 0,
        reinterpret_cast<va_list*>(inserts.data()));
    // The block decides, not the count, because a count of 0 could also stand for an empty result.
    if (block == nullptr) return std::nullopt;
    std::u16string text(block, n);
    LocalFree(block);
    return text;
}

// A length in tenths of the unit, written without ".0".
std::optional<std::u16string> TenthsText(LONG tenths, std::u16string_view decimalSeparator,
                                         const StringLoader& load) {
    // 85 gives "8" and "5", joined by the fraction template; 110 gives "11" and returns before
    // that template is loaded.
    const std::u16string whole = Utf16Decimal(tenths / 10);
    if (tenths % 10 == 0) return whole;
    std::u16string fraction;
    if (!load(kPaperSizeTextFractionId, fraction)) return std::nullopt;
    const size_t dot = fraction.find(u'.');
    if (dot != std::u16string::npos) fraction.replace(dot, 1, decimalSeparator);
    const std::u16string part = Utf16Decimal(tenths % 10);
    return Fill(fraction, {whole.c_str(), part.c_str()});
}

std::u16string Format(const StringLoader& load, std::u16string_view name,
                      std::u16string_view decimalSeparator, DWORD width, DWORD length) {
    const bool us = IsUserMeasureUS();
    auto tenths = [us](DWORD micrometres) -> LONG {
        // 215900 becomes 2159 tenths of a millimetre, then 850 hundredths of an inch, then 85. The
        // last division cuts instead of rounding, so 210000 ends as 82, written "8.2".
        if (us) return MmToHundredthsInch(static_cast<LONG>(micrometres / 100)) / 10;
        // Multiplying after the cut keeps the last digit 0, so metric texts never need the
        // fraction template: 99500 gives 99, then 990, written "99".
        return static_cast<LONG>(micrometres / 1000) * 10;
    };
    std::u16string tmpl;
    if (!load(us ? kPaperSizeTextInchId : kPaperSizeTextMetricId, tmpl))
        return std::u16string(name);
    const auto w = TenthsText(tenths(width), decimalSeparator, load);
    const auto l = TenthsText(tenths(length), decimalSeparator, load);
    if (!w || !l) return std::u16string(name);
    const std::u16string nameText(name);
    const auto text = Fill(tmpl, {nameText.c_str(), w->c_str(), l->c_str()});
    return text ? *text : nameText;
}

}  // namespace

std::u16string FormatPaperSizeText(IDataMgr* dataMgr, std::u16string_view name,
                                   std::u16string_view decimalSeparator, DWORD width,
                                   DWORD length) {
    if (dataMgr == nullptr) return std::u16string(name);
    std::u16string dll;
    // Whatever a failed read left in `dll` is dropped; the strings are still asked for, with an
    // empty module name.
    if (dataMgr->GetOptionW("String", dll) != S_OK) dll.clear();
    return Format(
        [&](UINT id, std::u16string& text) { return dataMgr->LoadResourceString(dll, id, text); },
        name, decimalSeparator, width, length);
}

std::u16string FormatPaperSizeText(IResourceHandler& handler, std::u16string_view dllList,
                                   std::u16string_view name, std::u16string_view decimalSeparator,
                                   DWORD width, DWORD length) {
    return Format(
        [&](UINT id, std::u16string& text) { return handler.LoadString(dllList, id, text); }, name,
        decimalSeparator, width, length);
}

}  // namespace Qzpf
