/*
 * Answers whether a custom form may be added, shared, deleted or resized, and works out the
 * limits, text and geometry shown for it. A handler takes its base class's answer and only
 * tightens it, from form counts, write access and options read at the time of the call. Adding has
 * two stages: CheckConstraintDefault leaves a verdict and a message name in the caller's object,
 * and ResolveConstraints sets the share option. CCstMessageCreator_AddCustomForm turns that name
 * into a message. On a "Brillen" device the add and share handlers both write one remembered share
 * value, which lives outside them.
 */
#include "config/forms/custom_form_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "config/core/process_objects.h"
#include "framework/constraints/cst_messages.h"
#include "framework/features/paper_forms.h"
#include "framework/model/data_mgr.h"
#include "framework/util/units.h"
#include "platform/base/format_message.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

constexpr char kShareCustomForm[] = "ShareCustomForm";
constexpr char kWarningSharedFull[] = "WARNING_99";
constexpr char kWarningNoRoom[] = "WARNING_100";

// Division by 100 rounded up (minimum) or down (maximum), for any sign.
LONG CeilHundredth(LONG value) {
    // Widened to 64 bits because adding 99 near the top of LONG, or negating its lowest value,
    // would overflow. Division truncates toward zero, so only positive values need the 99: 98999
    // gives 990, while -150 gives -1 without it.
    const int64_t v = value;
    return static_cast<LONG>(v >= 0 ? (v + 99) / 100 : -((-v) / 100));
}
LONG FloorHundredth(LONG value) {
    const int64_t v = value;
    return static_cast<LONG>(v >= 0 ? v / 100 : -((-v + 99) / 100));
}

// Reads the leading decimal number of the attribute's first value and ignores any text after the
// digits. `value` stays untouched on failure.
bool FirstNumber(IDataMgr* data, const char* feature, const char* keyword, LONG& value) {
    std::vector<std::string> values;
    if (FAILED(data->GetFeatureAttributeValues(feature, keyword, values)) || values.empty())
        return false;
    char* end = nullptr;
    const long number = std::strtol(values[0].c_str(), &end, 10);
    // strtol leaves `end` at the start when it finds no digits, which tells unreadable text from a
    // real 0.
    if (end == values[0].c_str()) return false;
    value = static_cast<LONG>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
    return true;
}

// FormatMessageW of `pattern` with string inserts; empty when it fails.
std::u16string FormatInserts(const std::u16string& pattern,
                             const std::vector<std::u16string>& inserts) {
    // FORMAT_MESSAGE_ARGUMENT_ARRAY makes FormatMessageW read an array of pointer-sized values
    // instead of a va_list, hence the cast below. The array only points into `inserts`, which must
    // stay unchanged until the call returns.
    std::vector<DWORD_PTR> arguments;
    for (const std::u16string& insert : inserts)
        arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
    arguments.push_back(0);
    // A result too long for this buffer makes the call return 0, so the caller gets an empty
    // string and not a cut one.
    WCHAR buffer[512];
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, pattern.c_str(), 0, 0, buffer,
        static_cast<DWORD>(std::size(buffer)), reinterpret_cast<va_list*>(arguments.data()));
    return std::u16string(buffer, length);
}

std::u16string Decimal(int64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// A number with a fraction of `digits` digits as string 50128 writes it.
std::u16string WithFraction(int64_t scaled, int digits, const std::u16string& separator,
                            const CustomFormStringLoader& load) {
    const int64_t unit = digits == 2 ? 100 : 10;
    // The sign is taken off before the division and put back from `scaled` itself, so -5 tenths,
    // whose whole part is 0, still gives "-0.5".
    const int64_t magnitude = scaled < 0 ? -scaled : scaled;
    std::u16string whole = Decimal(magnitude / unit);
    if (scaled < 0) whole.insert(0, 1, u'-');
    std::u16string fraction = Decimal(magnitude % unit);
    // Hundredths below ten need their zero: 305 splits into 3 and 5 and must read 3.05, not 3.5.
    if (digits == 2 && fraction.size() < 2) fraction.insert(0, 1, u'0');
    std::u16string pattern = load ? load(50128) : std::u16string();
    if (pattern.empty()) pattern = u"%1.%2";
    std::u16string replaced;
    for (char16_t c : pattern) {
        if (c == u'.')
            replaced += separator;
        else
            replaced += c;
    }
    std::u16string text = FormatInserts(replaced, {whole, fraction});
    return text.empty() ? whole + separator + fraction : text;
}

}  // namespace

CustomFormCounts CountCustomForms(CForm* forms, IDataMgr* data) {
    CustomFormCounts counts;
    // Without a store all counts and limits stay 0, so both stores look full and the add handler
    // refuses a new form whether sharing is "On" or "Off".
    if (forms == nullptr) return counts;
    counts.own = forms->CountLocalForms();
    counts.shared = forms->CountCommonForms();
    counts.maxOwn = forms->GetMaxLocalForms(data);
    counts.maxShared = forms->GetMaxCommonForms(data);
    counts.access = forms->GetDBAccessLevel();
    return counts;
}

LONG RaiseToDimOut(LONG state) {
    return std::max(state, kCstDimOut);
}

CCstHandler_CustomForm::CCstHandler_CustomForm(ICstHandler* inner, IDataMgr* data, CForm* forms)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr),
      data_(data),
      forms_(forms) {}

std::string CCstHandler_CustomForm::Current(const char* feature) const {
    std::string option;
    if (data_ == nullptr || FAILED(data_->GetOption(feature, option))) option.clear();
    return option;
}

// A true result also means that forms_ is not null; the delete and size handlers rely on this when
// they use it unchecked.
bool CCstHandler_CustomForm::FindSelectedForm(FormEntry& entry) const {
    const std::string selected = Current("CustomFormListView");
    if (forms_ == nullptr || selected.empty() || selected == "None") return false;
    return forms_->FindFormByOptionName(selected, entry);
}

bool CCstHandler_CustomForm::IsBrillen() const {
    return Current("pfsst_DevicePF") == "Brillen";
}

// The verdict is both returned and left in `why`; the base's `kind` is returned while `why` is
// still normal. With 3 of 3 shared and 0 of 2 own forms and sharing "On", the result is
// kCstSelection with "WARNING_99" and the solution "Off". With 2 of 2 own forms as well it is
// kCstNotAllow with "WARNING_100".
LONG CCstHandler_AddCustomForm::CheckConstraintDefault(DWORD context1, DWORD context2,
                                                       const char* feature, const char* option,
                                                       CWhyCstInfo& why) {
    const LONG kind =
        CCstHandler_Override::CheckConstraintDefault(context1, context2, feature, option, why);
    // The verdict is in `why`; only switching the box on is checked.
    if (why.GetResult() != kCstNormal || Current("AddCustomForm") == "On") return kind;
    const CustomFormCounts counts = CountCustomForms(forms_, data_);
    const std::string share = Current(kShareCustomForm);
    if (counts.shared >= counts.maxShared) {
        // The shared forms are full but the user's own store has room: sharing "On" needs consent,
        // "Off" passes. This branch returns before the write access to shared forms is looked at.
        if (counts.own < counts.maxOwn) {
            // Written whether or not the share option is "On"; the share handler sets the value to
            // "On" again when its state is asked.
            if (IsBrillen()) SetSharedCustomFormValue("Off");
            if (share == "On") {
                why.SetResult(kCstSelection);
                why.AddSolution(kShareCustomForm, "Off", 0);
                why.SetMessageName(kWarningSharedFull);
            }
            return why.GetResult() == kCstNormal ? kind : why.GetResult();
        }
        if (share == "On") {
            why.SetResult(kCstNotAllow);
            why.SetMessageName(kWarningNoRoom);
            return why.GetResult();
        }
    }
    // Reached with room among the shared forms, or with both stores full and sharing not "On". A
    // full own store with sharing "Off" is refused; otherwise missing write access turns sharing
    // off without a message.
    if (counts.own < counts.maxOwn || share != "Off") {
        if (counts.access == kFormsCannotAdd) {
            why.SetResult(kCstSilentChange);
            why.AddSolution(kShareCustomForm, "Off", 0);
        }
    } else {
        why.SetResult(kCstNotAllow);
        why.SetMessageName(kWarningNoRoom);
    }
    return why.GetResult() == kCstNormal ? kind : why.GetResult();
}

bool CCstHandler_AddCustomForm::ResolveConstraints(DWORD context1, DWORD context2,
                                                   const char* feature, const char* option,
                                                   CFinalSolutionsInfo& solutions) {
    CCstHandler_Override::ResolveConstraints(context1, context2, feature, option, solutions);
    const CustomFormCounts counts = CountCustomForms(forms_, data_);
    if (counts.shared >= counts.maxShared && counts.own <= counts.maxOwn &&
        Current(kShareCustomForm) == "On")
        solutions.SetSolution(kShareCustomForm, "Off");
    // Here "Off" is set whatever the counts and the current share option are.
    if (counts.access == kFormsCannotAdd) solutions.SetSolution(kShareCustomForm, "Off");
    return true;
}

LONG CCstHandler_ShareCustomForm::GetFeatureConstraintState(const char* feature) {
    if (IsBrillen()) SetSharedCustomFormValue("On");
    LONG state = CCstHandler_Override::GetFeatureConstraintState(feature);
    const CustomFormCounts counts = CountCustomForms(forms_, data_);
    if (counts.access == kFormsCannotAdd) state = RaiseToDimOut(state);
    // This is the situation in which the add handler moves a shared form to the user's own store,
    // so the box has no choice left to offer.
    if (counts.shared >= counts.maxShared && counts.own < counts.maxOwn &&
        Current("AddCustomForm") == "On")
        state = RaiseToDimOut(state);
    return state;
}

LONG CCstHandler_DeleteCustomForm::GetFeatureConstraintState(const char* feature) {
    LONG state = CCstHandler_Override::GetFeatureConstraintState(feature);
    FormEntry entry;
    if (!FindSelectedForm(entry)) return state;
    const DWORD access = forms_->GetDBAccessLevel();
    // Own forms pass the first test. Under add-only access just the flags value FORM_PRINTER
    // blocks deleting, so a user's shared form can still go.
    if ((access == kFormsCannotAdd && entry.kind == kFormCommon) ||
        (access == kFormsAddOnly && entry.flags == FORM_PRINTER))
        state = RaiseToDimOut(state);
    return state;
}

LONG CCstHandler_Decimal_CustomForm::GetFeatureConstraintState(const char* feature) {
    LONG state = CCstHandler_Override::GetFeatureConstraintState(feature);
    FormEntry entry;
    if (FindSelectedForm(entry) &&
        !forms_->AcceptsForm(entry, static_cast<int>(forms_->GetDBAccessLevel())))
        state = RaiseToDimOut(state);
    return state;
}

// A string_view must not be made from a null pointer, so null becomes an empty name that matches
// neither warning, while the base class still gets the pointer as it came. The two messages are
// allocated here and kept nowhere, so the caller must delete them.
CCstMessage* CCstMessageCreator_AddCustomForm::CreateWarning(const char* name) {
    const std::string_view n = name != nullptr ? name : "";
    if (n == kWarningSharedFull)
        return new CCstMessage_99(GetDataMgr(), GetResourceKey(), GetOwner());
    if (n == kWarningNoRoom) return new CCstMessage_100(GetDataMgr(), GetResourceKey(), GetOwner());
    return CCstMessageCreator::CreateWarning(name);
}

CCstMessage* CCstMessageCreator_AddCustomForm::CreateForAction(LONG kind, const char* messageName) {
    const std::string_view n = messageName != nullptr ? messageName : "";
    if (n == kWarningSharedFull || n == kWarningNoRoom) return CreateWarning(messageName);
    return CCstMessageCreator::CreateForAction(kind, messageName);
}

bool IsCustomFormNameStart(const std::u16string& text) {
    return !text.empty() && text[0] != u' ' && text[0] != u'\\';
}

bool UsesPostScriptCustomRange(IDataMgr* data) {
    std::string pdl, version;
    if (data == nullptr || FAILED(data->GetOption("PDLKind", pdl)) || pdl != "PS") return false;
    if (FAILED(data->GetGlobalAttributeString("*DQDSpecVersion:", version))) return true;
    // The margin keeps rounding around 1.2 from counting as an older version: "1.1994" is 0.0006
    // below and uses the record, "1.1996" is 0.0004 below and does not. Text without a number
    // reads as 0 and counts as old.
    return 1.2 - std::atof(version.c_str()) >= 0.0005;
}

bool ReadPostScriptCustomRange(IDataMgr* data, CustomFormLimits& limits) {
    DWORD type = 0, size = 0;
    const BYTE* bytes = nullptr;
    if (data == nullptr ||
        FAILED(data->GetOptionAttribute("PageSize", "CustomPageSize", "ParamCustomPageSize", &type,
                                        &bytes, &size)) ||
        bytes == nullptr || size < 6 * sizeof(LONG))
        return false;
    // Width order, minimum and maximum, then the height's (micrometres).
    LONG record[6];
    // Copied, not cast, because a BYTE pointer need not be aligned for LONG; the size check above
    // ensures that all six values are there.
    std::memcpy(record, bytes, sizeof record);
    limits.minWidth = CeilHundredth(record[1]);
    limits.maxWidth = FloorHundredth(record[2]);
    limits.minLength = CeilHundredth(record[4]);
    limits.maxLength = FloorHundredth(record[5]);
    return true;
}

// Stops at the first value it cannot read, when earlier limits may already be overwritten, so
// `limits` counts only if the result is true.
bool ReadSettingCustomRange(IDataMgr* data, CustomFormLimits& limits) {
    return data != nullptr && FirstNumber(data, "CustomFormWidth", "*MinValue:", limits.minWidth) &&
           FirstNumber(data, "CustomFormWidth", "*MaxValue:", limits.maxWidth) &&
           FirstNumber(data, "CustomFormLength", "*MinValue:", limits.minLength) &&
           FirstNumber(data, "CustomFormLength", "*MaxValue:", limits.maxLength);
}

int CustomFormUnitKind(const std::string& units) {
    if (units == "Inches") return 1;
    if (units == "Point") return 2;
    return 0;
}

std::u16string FormatCustomFormLimit(LONG tenthsMm, int unitKind,
                                     const std::u16string& decimalSeparator,
                                     const CustomFormStringLoader& load) {
    switch (unitKind) {
        case 1:
            return WithFraction(MmToHundredthsInch(tenthsMm), 2, decimalSeparator, load);
        case 2:
            return Decimal(MmToPoints(tenthsMm));
        default:
            return WithFraction(tenthsMm, 1, decimalSeparator, load);
    }
}

std::u16string BuildCustomFormRangeText(const CustomFormLimits& limits, int unitKind,
                                        const std::u16string& decimalSeparator,
                                        const CustomFormStringLoader& load) {
    if (!load) return {};
    const UINT unitId = unitKind == 1 ? 20506 : unitKind == 2 ? 35235 : 13093;
    const std::u16string unit = load(unitId);
    auto limit = [&](LONG value) {
        return FormatCustomFormLimit(value, unitKind, decimalSeparator, load);
    };
    const std::u16string pattern = load(20505);
    if (pattern.empty()) return {};
    return FormatInserts(pattern, {limit(limits.minWidth), limit(limits.maxWidth), unit,
                                   limit(limits.minLength), limit(limits.maxLength), unit});
}

namespace {

// One narrowing search of the fit: the rectangle one step past the closest
// ratio, or none. Each step makes the rectangle one pixel smaller, and the
// search ends at the latest when it would have no size.
bool NarrowingSearch(SIZE client, double w, double l, bool width, SIZE& candidate) {
    // The difference cx * l - cy * w is 0 exactly when cx:cy equals w:l, so the ratios are
    // compared without a division.
    int64_t cx = client.cx, cy = client.cy;
    double previous = 0;
    for (;;) {
        const double difference =
            std::fabs(static_cast<double>(cx) * l - static_cast<double>(cy) * w);
        // A growing difference means the step before was the closest. For 100 x 100 and limits of
        // 210 x 297 it falls to 87 at cx 71 and rises to 210 at cx 70, so 70 x 100 is taken. A
        // previous value of 0, at the start or after an exact hit, is not compared and costs one
        // more step.
        if (previous > 0 && previous < difference) {
            // Rejects a search that moves away from the ratio: 150 x 120 for 431 x 297 starts at
            // 7170, far above 431, so the height search decides.
            if (previous >= (width ? w : l)) return false;
            candidate = SIZE{static_cast<LONG>(cx), static_cast<LONG>(cy)};
            return true;
        }
        previous = difference;
        (width ? cx : cy) -= 1;
        if (!(static_cast<double>(cx) < w && static_cast<double>(cy) < l)) return false;
        if (cx <= 0 || cy <= 0) return false;
    }
}

}  // namespace

SIZE FitCustomFormPreview(SIZE client, double largestWidth, double largestLength) {
    if (client.cx <= 0 || client.cy <= 0 || !std::isfinite(largestWidth) ||
        !std::isfinite(largestLength))
        return client;
    // Whole millimetres.
    const double w = std::trunc(largestWidth / 10);
    const double l = std::trunc(largestLength / 10);
    // Limits under one millimetre have become 0 here and, like negative ones, give no ratio.
    if (!(w > 0) || !(l > 0)) return client;
    // The widening searches (1 and 3) only find rectangles larger than the
    // client area, which are never taken: the narrowing ones decide.
    SIZE candidate{};
    if (NarrowingSearch(client, w, l, true, candidate) && candidate.cx <= client.cx &&
        candidate.cy <= client.cy)
        return candidate;
    if (NarrowingSearch(client, w, l, false, candidate) && candidate.cx <= client.cx &&
        candidate.cy <= client.cy)
        return candidate;
    return client;
}

bool CustomFormOutline(SIZE client, LONG width, LONG length, double largestWidth,
                       double largestLength, POINT& corner) {
    double boundWidth = largestWidth, boundLength = largestLength;
    if (!std::isfinite(boundWidth) || !std::isfinite(boundLength) || !(boundWidth > 0) ||
        !(boundLength > 0))
        return false;
    // Grows geometrically, so a few thousand steps pass any size.
    while (!(width < boundWidth) || !(length < boundLength)) {
        // One factor for both bounds keeps their ratio. A zero or negative bound would never pass
        // the form, which is why those are refused above. A form equal to its limits takes one
        // step: 2100 x 2970 gives bounds of 2310 x 3267.
        boundWidth *= 1.1;
        boundLength *= 1.1;
    }
    const double bound = std::max(boundWidth, boundLength);
    const double side = std::max(client.cx, client.cy);
    // One scale serves both axes, so the outline keeps the form's proportions, and the casts drop
    // the fraction. In a 70 x 99 client with those bounds, width 2100 gives 99 * 2100 / 3267 =
    // 63.6, so 63.
    corner =
        POINT{static_cast<LONG>(side * width / bound), static_cast<LONG>(side * length / bound)};
    return true;
}

}  // namespace Qzpf
