/*
 * Builds the column texts for the special pages of a job, and compares and copies the elements
 * behind them. Each kind joins its own settings with the shared DescribePaper, which asks the data
 * manager for display names and formats custom sizes itself. Names are looked up on every call and
 * not kept, so a text follows the data manager's present state. A null data manager or a failed
 * lookup leaves a piece of the text empty instead of stopping it. Comparison is layered: the base
 * settles null, kind and paper before a derived class looks at its own settings.
 */
#include "config/specialpages/sp_element.h"

#include <cstdio>
#include <cstdlib>

#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

constexpr const char* kTabTypes[] = {"Tab1", "Tab2",          "Tab3",
                                     "Tab4", "Tab1Exception", "Tab2Exception"};

// Clearing after a failed load keeps anything the call may have written out of the column; the two
// name helpers below do the same.
std::u16string Str(IDataMgr* data, UINT id) {
    std::u16string text;
    if (data == nullptr || !data->LoadDefaultString(id, text)) text.clear();
    return text;
}

std::u16string OptionName(IDataMgr* data, const std::string& feature, const std::string& option) {
    std::u16string text;
    if (data == nullptr || !data->GetOptionDisplayName(feature, option, text)) text.clear();
    return text;
}

std::u16string FeatureName(IDataMgr* data, const std::string& feature) {
    std::u16string text;
    if (data == nullptr || !data->GetFeatureDisplayName(feature, text)) text.clear();
    return text;
}

std::u16string Decimal(long long value) {
    return qz::ToUtf16(std::to_string(value));
}

// "On" with the inserter shown: the paper column names the inserter only.
bool ShowsInserter(IDataMgr* data, const std::string& tray8) {
    // Without a data manager this is false, so the caller goes on to the paper text. Every state
    // except kCstHide counts as shown.
    return tray8 == "On" && data != nullptr &&
           data->GetFeatureConstraintState("SPTray8Inserter") != kCstHide;
}

// Tenths of a millimetre in hundredths of an inch or in points, rounded
// half up on the magnitude; 64-bit so that no stored value overflows.
long long ToInchHundredths(LONG v) {
    // Widened before taking the magnitude, because that of the smallest 32-bit value does not fit
    // in 32 bits. 2100 gives 2100000 / 254 = 8267 thousandths of an inch, then (8267 + 5) / 10 =
    // 827, shown as 8.27.
    const long long m = std::llabs(static_cast<long long>(v));
    const long long r = (m * 1000 / 254 + 5) / 10;
    return v < 0 ? -r : r;
}

long long ToPoints(LONG v) {
    const long long m = std::llabs(static_cast<long long>(v));
    // Thousandths of an inch times 72 / 100 are tenths of a point: 2100 gives 8267, then 5952,
    // then (5952 + 5) / 10 = 595.
    const long long r = (m * 1000 / 254 * 72 / 100 + 5) / 10;
    return v < 0 ? -r : r;
}

}  // namespace

bool IsTabPaperType(const std::string& type) {
    // Whole keywords are compared, so another type that merely begins with "Tab" is not matched.
    for (const char* tab : kTabTypes)
        if (type == tab) return true;
    return false;
}

std::u16string FormatSPCustomSize(IDataMgr* data, const std::string& units, LONG width,
                                  LONG length) {
    const char* format = nullptr;
    const char* unitText = nullptr;
    double w = 0;
    double l = 0;
    if (units == "Millimeter") {
        format = "%.1f";
        unitText = "mm";
        w = width / 10.0;
        l = length / 10.0;
    } else if (units == "Inches") {
        format = "%.2f";
        unitText = "Inches";
        w = static_cast<double>(ToInchHundredths(width)) / 100.0;
        l = static_cast<double>(ToInchHundredths(length)) / 100.0;
    } else if (units == "Point") {
        format = "%.0f";
        unitText = "Points";
        w = static_cast<double>(ToPoints(width));
        l = static_cast<double>(ToPoints(length));
    } else {
        // Must return here: format and unitText are still null for an unknown keyword.
        return {};
    }
    char a[64];
    char b[64];
    std::snprintf(a, sizeof a, format, w);
    std::snprintf(b, sizeof b, format, l);
    std::u16string text = qz::ToUtf16(std::string(a) + " x " + b + " " + unitText);
    // Both numbers take the user's decimal separator.
    std::u16string separator;
    if (data == nullptr || FAILED(data->GetOptionW("DecimalComma", separator))) return text;
    const size_t first = text.find(u'.');
    // Sizes in points are whole numbers, so they leave here unchanged.
    if (first == std::u16string::npos) return text;
    const size_t last = text.rfind(u'.');
    // The later point goes first, since a separator that is not exactly one character long would
    // shift it. Equal positions mean a single point, which must be replaced only once.
    if (last != first) text.replace(last, 1, separator);
    text.replace(first, 1, separator);
    return text;
}

bool CSPElement::PaperDiffers(const CSPElement& o) const {
    // Units and custom measures count even when the size keyword is not the custom one, so two A4
    // papers with different units differ.
    return GetPaperSize() != o.GetPaperSize() || GetPaperColor() != o.GetPaperColor() ||
           GetPaperType() != o.GetPaperType() || GetUnits() != o.GetUnits() ||
           GetCustomLength() != o.GetCustomLength() || GetCustomWidth() != o.GetCustomWidth();
}

bool CSPElement::Differs(const CSPElement* other) const {
    return other == nullptr || other->GetKind() != GetKind() || PaperDiffers(*other);
}

std::u16string CSPElement::DescribePaper(IDataMgr* data) const {
    std::u16string text;
    if (GetPaperSize() == kSPCustomSize)
        text += FormatSPCustomSize(data, GetUnits(), GetCustomWidth(), GetCustomLength());
    else
        text += OptionName(data, "SPPaperSize", GetPaperSize());
    text += u", ";
    // The prefix is joined without a space, so any gap has to come from the resource string
    // itself.
    if (GetPaperColor().find("Custom") != std::string::npos) text += Str(data, kStringCustomColor);
    text += OptionName(data, "SPPaperColor", GetPaperColor());
    text += u", ";
    if (GetPaperType().find("Custom") != std::string::npos) text += Str(data, kStringCustomType);
    text += OptionName(data, "SPPaperType", GetPaperType());
    if (IsTabPaperType(GetPaperType())) {
        LONG sequence = 0;
        // A sequence number that can't be read is shown as 0, so the parentheses are never left
        // empty.
        if (data == nullptr || FAILED(data->GetOptionInt("NumberInSequence", &sequence)))
            sequence = 0;
        text += FeatureName(data, "Parentheses_Left") + Decimal(sequence) +
                FeatureName(data, "Parentheses_Right");
    }
    return text;
}

// Covers.

std::u16string CSP_CoverElement::GetPositionText(IDataMgr* data) const {
    return Str(data,
               GetKind() == kSPFrontCover ? kStringFrontCoverPosition : kStringBackCoverPosition);
}

std::u16string CSP_CoverElement::GetKindText(IDataMgr* data) const {
    return Str(data, kStringCoverKind);
}

std::u16string CSP_CoverElement::GetPaperDescription(IDataMgr* data) const {
    std::u16string text = OptionName(data, "CoverPrintingOptions", printingOption_) + u"; ";
    if (ShowsInserter(data, tray8_)) return text + FeatureName(data, "SPTray8Inserter");
    return text + DescribePaper(data);
}

bool CSP_CoverElement::Differs(const CSPElement* other) const {
    // The base test must come first: it returns true for null or another kind, and the short
    // circuit then keeps `other` from being dereferenced.
    return CSPElement::Differs(other) || other->GetCoverOption() != coverOption_ ||
           other->GetPrintingOption() != printingOption_ || other->GetTray8Inserter() != tray8_;
}

std::unique_ptr<CSPElement> CSP_CoverElement::Clone() const {
    return std::make_unique<CSP_CoverElement>(*this);
}

// Inserts.

std::u16string CSP_InsertElement::GetPositionText(IDataMgr* data) const {
    // Page 0 or below means before the first page, so a name is shown in place of a number.
    if (page_ < 1) return OptionName(data, "InsertOptions", "Before");
    return Decimal(page_);
}

std::u16string CSP_InsertElement::GetKindText(IDataMgr* data) const {
    return Str(data, kStringInsertKind);
}

std::u16string CSP_InsertElement::GetPaperDescription(IDataMgr* data) const {
    std::u16string text = Str(data, kStringInsertSheets) + Decimal(quantity_) + u"; ";
    if (ShowsInserter(data, tray8_)) return text + FeatureName(data, "SPTray8Inserter");
    return text + DescribePaper(data);
}

bool CSP_InsertElement::Differs(const CSPElement* other) const {
    return CSPElement::Differs(other) || other->GetInsertOption() != insertOption_ ||
           other->GetTray8Inserter() != tray8_ || other->GetQuantity() != quantity_ ||
           other->GetPage() != page_;
}

std::unique_ptr<CSPElement> CSP_InsertElement::Clone() const {
    return std::make_unique<CSP_InsertElement>(*this);
}

// Exceptions.

std::u16string CSP_ExceptionElement::GetPositionText(IDataMgr*) const {
    // A range needs first below last; 5 to 5 shows "5", and a reversed 9 to 5 shows just "9".
    if (first_ < last_) return Decimal(first_) + u"-" + Decimal(last_);
    return Decimal(first_);
}

std::u16string CSP_ExceptionElement::GetKindText(IDataMgr* data) const {
    return Str(data, kStringExceptionKind);
}

std::u16string CSP_ExceptionElement::GetPaperDescription(IDataMgr* data) const {
    std::u16string text = DescribePaper(data);
    // Only the keyword "None" drops the prefix; any other value, even an empty one, puts a name
    // and "; " in front.
    if (duplex_ != "None") text = OptionName(data, "ExceptionDuplex", duplex_) + u"; " + text;
    return text;
}

bool CSP_ExceptionElement::Differs(const CSPElement* other) const {
    return CSPElement::Differs(other) || other->GetDuplexOption() != duplex_ ||
           other->GetFirstPage() != first_ || other->GetLastPage() != last_;
}

std::unique_ptr<CSPElement> CSP_ExceptionElement::Clone() const {
    // The copy constructor carries the list state along, so a clone of a selected row is selected
    // too.
    return std::make_unique<CSP_ExceptionElement>(*this);
}

}  // namespace Qzpf
