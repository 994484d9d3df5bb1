/*
 * Builds two lists of paper entries and answers enumeration, get, set and attribute calls from
 * them. BuildFixedList must run before RebuildFormList, because the latter matches its forms
 * against fixed_; the lookups ensure this through EnsureLists, while EnumOptions reloads the forms
 * on each call. Settings pass through ReadSetting and WriteSetting, which use the DEVMODE when one
 * is given and the manager otherwise. Entries hold micrometres and the settings tenths of a
 * millimetre, so a factor of 100 appears wherever the two meet. Pointers to entries last only
 * until the next rebuild, but names handed out through Keep last as long as the feature.
 */
#include "framework/features/paper_size.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/features/paper_forms.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/locale_helpers.h"
#include "framework/util/number_parse.h"
#include "framework/util/settings_queries.h"
#include "framework/util/units.h"
#include "platform/base/text.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

namespace {

constexpr char kSpecifySize[] = "SpecifySize";
// Field bits dropped when a common form is chosen, because the paper number alone then names the
// paper and an older size or form name must not stay marked as valid.
constexpr DWORD kClearedForCommonForm = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
constexpr DWORD kSetForCustomSize = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;

// Takes 64 bits so that callers can multiply first and limit afterwards; a result outside the
// range of LONG becomes the nearest limit instead of wrapping.
LONG ClampToLong(int64_t v) {
    return static_cast<LONG>(
        std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// These texts are stored as "SelectedFormType". IsSelectedFormLocal compares that setting with
// "Local", so the two spellings must stay the same.
PCSTR FormTypeText(DWORD kind) {
    switch (kind) {
        case kFormFixed:
            return "Fixed";
        case kFormCommon:
            return "Common";
        case kFormLocal:
            return "Local";
        default:
            return "Custom";
    }
}

}  // namespace

// ---- CFeature_PaperSize_Common ----

CFeature_PaperSize_Common::CFeature_PaperSize_Common(IDeviceModelMgr* manager,
                                                     CDeviceModelContainer* container, PCSTR name,
                                                     const DqdNodeRef& node)
    : CFeature_PlugIn(manager, container, name, node, true) {}

// The result is a string literal, so GetAttributeImpl can hand out the pointer without keeping a
// copy.
PCSTR CFeature_PaperSize_Common::GetRegionalDefaultPaper() {
    return IsLetterCountry() ? "Letter" : "A4";
}

HRESULT CFeature_PaperSize_Common::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                                    DWORD* size) {
    // Only this keyword needs the three output pointers checked here; other keywords go to the
    // base class untouched. The size includes the closing NUL, so "Letter" gives 7 and "A4" gives
    // 3.
    if (keyword != nullptr && std::strcmp(keyword, "DefaultOption") == 0) {
        if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
        PCSTR paper = GetRegionalDefaultPaper();
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(paper);
        *size = static_cast<DWORD>(std::strlen(paper) + 1);
        return S_OK;
    }
    return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
}

// ---- CFeature_PaperSize ----

CFeature_PaperSize::CFeature_PaperSize(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                       PCSTR name, const DqdNodeRef& node)
    : CFeature_PaperSize_Common(manager, container, name, node) {}

CFeature_PaperSize::~CFeature_PaperSize() = default;

// Elements of a std::set do not move when others are inserted, so the returned pointer stays valid
// while the lists are rebuilt. A name already kept yields its earlier pointer, which means
// repeated calls do not grow the set.
PCSTR CFeature_PaperSize::Keep(const std::string& name) {
    return kept_.insert(name).first->c_str();
}

std::optional<std::string> CFeature_PaperSize::ReadSetting(const char* name, DEVMODEW* devmode,
                                                           DWORD size) {
    // No value means a missing manager, a failed read or, for a DEVMODE, a null option. Success
    // codes other than S_OK count as failures too.
    if (manager_ == nullptr) return std::nullopt;
    if (devmode != nullptr) {
        PCSTR option = nullptr;
        if (manager_->GetOptionFromDevmode(devmode, size, name, &option) != S_OK ||
            option == nullptr)
            return std::nullopt;
        return std::string(option);
    }
    std::string text;
    if (manager_->GetOption(name, text) != S_OK) return std::nullopt;
    return text;
}

HRESULT CFeature_PaperSize::WriteSetting(const char* name, const std::string& value,
                                         DEVMODEW* devmode, DWORD size) {
    // Chooses its target just as ReadSetting does, so a value written with a given DEVMODE is read
    // back from that same DEVMODE.
    if (manager_ == nullptr) return E_FAIL;
    if (devmode != nullptr) return manager_->SetOptionInDevmode(devmode, size, name, value.c_str());
    return manager_->SetOption(name, value);
}

std::optional<LONG> CFeature_PaperSize::ReadNumber(const char* name, DEVMODEW* devmode,
                                                   DWORD size) {
    const auto text = ReadSetting(name, devmode, size);
    LONG value = 0;
    // Text that is not a number gives no value rather than 0, which lets callers tell a real zero
    // from an unreadable setting.
    if (!text || !ParseSignedDecimal(text->c_str(), &value)) return std::nullopt;
    return value;
}

std::optional<std::string> CFeature_PaperSize::OptionText(PCSTR option, PCSTR keyword) {
    if (manager_ == nullptr || option == nullptr) return std::nullopt;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager_->GetOptionAttribute("PaperSize", option, keyword, &type, &data, &size) != S_OK ||
        data == nullptr)
        return std::nullopt;
    // The text may arrive as UTF-16 or as bytes, and both end up as a std::string. An odd last
    // byte is dropped here: a size of 7 gives 3 characters. Conversion then stops at the first
    // NUL.
    if (type == kADT_UNICODE) {
        std::u16string text(size / 2, u'\0');
        std::memcpy(text.data(), data, text.size() * 2);
        return qz::ToUtf8(text.c_str());
    }
    const char* text = reinterpret_cast<const char*>(data);
    // The attribute need not end with a NUL, so the length is bounded by the size reported with
    // it.
    return std::string(text, strnlen(text, size));
}

DWORD CFeature_PaperSize::GetDevmodePaperId(PCSTR option) {
    const auto text = OptionText(option, "*dmPaperSize:");
    DWORD id = 0;
    // 0 stands both for a missing attribute and for text that cannot be parsed.
    if (!text || !ParseUnsignedNumber(text->c_str(), &id)) return 0;
    return id;
}

void CFeature_PaperSize::SwapTopBottom(RECTL& rect) {
    std::swap(rect.top, rect.bottom);
}

bool CFeature_PaperSize::IsOversizedPaperHidden() {
    // A missing setting compares unequal to "Off", so oversized papers are shown unless the
    // setting says otherwise.
    return ReadSetting("DisplayOversizedPaper") == "Off";
}

bool CFeature_PaperSize::IsSelectedFormLocal() {
    return ReadSetting("SelectedFormType") == "Local";
}

LONG CFeature_PaperSize::ToPoints(LONG value, LONG divisor, bool rounding) {
    if (divisor == 0) return 0;
    // The product is formed in 64 bits because value * 10 can exceed a LONG. With a value of
    // 210000 and a divisor of 1000, MmToPointsEx receives 2100.
    return MmToPointsEx(ClampToLong(int64_t{value} * 10 / divisor), rounding);
}

LONG CFeature_PaperSize::FromPoints(LONG value, LONG multiplier, bool rounding) {
    // Multiplying before dividing by 10 keeps the fraction: a converted 2105 with a multiplier of
    // 1 gives 210, but with a multiplier of 1000 it gives 210500.
    return ClampToLong(int64_t{multiplier} * PointsToMmEx(value, rounding) / 10);
}

DWORD CFeature_PaperSize::GetDevmodePaperSize(DEVMODEW* devmode, DWORD size) {
    const auto value = ReadNumber("dmPaperSize", devmode, size);
    // Missing, unreadable, zero and negative paper numbers all come back as 0.
    return value && *value > 0 ? static_cast<DWORD>(*value) : 0;
}

bool CFeature_PaperSize::GetDevmodePaperLength(DEVMODEW* devmode, DWORD size, LONG& length) {
    const auto value = ReadNumber("PaperLength", devmode, size);
    // On failure the caller's variable keeps its old value. Negative numbers are passed on, so a
    // caller that needs a size has to check the sign itself.
    if (!value) return false;
    length = *value;
    return true;
}

bool CFeature_PaperSize::GetDevmodePaperWidth(DEVMODEW* devmode, DWORD size, LONG& width) {
    const auto value = ReadNumber("PaperWidth", devmode, size);
    if (!value) return false;
    width = *value;
    return true;
}

bool CFeature_PaperSize::GetDevmodeFormName(std::u16string& name) {
    // Read without a DEVMODE, so the name comes from the manager's current settings.
    const auto text = ReadSetting("dmFormName");
    if (!text) return false;
    name = qz::ToUtf16(*text);
    return true;
}

bool CFeature_PaperSize::ReadCustomSizeFromSettings() {
    const auto width = ReadNumber("CustomPageWidth");
    const auto length = ReadNumber("CustomPageLength");
    // Both numbers are checked before either member changes, so a failed read leaves the previous
    // width and length together as a pair.
    if (!width || !length || *width < 0 || *length < 0) return false;
    // Tenths of a millimetre become micrometres: 2100 turns into 210000. The 64-bit product is
    // capped at the largest DWORD, which takes effect from 42949673 upwards.
    customWidth_ = static_cast<DWORD>(std::min<int64_t>(int64_t{*width} * 100, UINT32_MAX));
    customLength_ = static_cast<DWORD>(std::min<int64_t>(int64_t{*length} * 100, UINT32_MAX));
    return true;
}

bool CFeature_PaperSize::ReadCustomSizeFromDevmode() {
    LONG width = 0, length = 0;
    // The null DEVMODE makes both reads go to the manager's "PaperWidth" and "PaperLength"
    // settings. As in the other reader, nothing is stored unless both values are usable.
    if (!GetDevmodePaperWidth(nullptr, 0, width) || !GetDevmodePaperLength(nullptr, 0, length) ||
        width < 0 || length < 0)
        return false;
    customWidth_ = static_cast<DWORD>(width) * 100;
    customLength_ = static_cast<DWORD>(length) * 100;
    return true;
}

bool CFeature_PaperSize::ReadCustomSize() {
    if (manager_ == nullptr) return false;
    // The manager's mode decides which pair of settings describes the custom size:
    // "CustomPageWidth" and "CustomPageLength" for a nonzero mode, "PaperWidth" and "PaperLength"
    // for mode 0.
    return manager_->GetMode() != 0 ? ReadCustomSizeFromSettings() : ReadCustomSizeFromDevmode();
}

bool CFeature_PaperSize::HasValidCustomSize() {
    // The size is read first, so LoadCustomMargins runs only once customWidth_ and customLength_
    // are current. GetOptionAttribute reads these members and customArea_ right after a true
    // result.
    return ReadCustomSize() && LoadCustomMargins();
}

// This hook and the three after it accept the entry's area as it stands. A derived class may
// change the entry it is given, since GetOptionAttribute passes its own copy, or return false to
// make the "ImageableArea" query fail.
bool CFeature_PaperSize::GetCustomImageableArea(FormEntry&) {
    return true;
}
bool CFeature_PaperSize::GetImageableArea(FormEntry&) {
    return true;
}
bool CFeature_PaperSize::ApplyNoMargins(FormEntry&) {
    return true;
}
bool CFeature_PaperSize::ApplySpecifiedMargins(FormEntry&) {
    return true;
}

DWORD CFeature_PaperSize::GetUserPaperId() {
    return kUserPaperId;
}

HRESULT CFeature_PaperSize::WriteCustomSizeToDevmode(DEVMODEW* devmode, DWORD size, DWORD width,
                                                     DWORD length, DWORD) {
    // Each write is checked: a DEVMODE left half-changed is not reported as done.
    HRESULT hr = WriteSetting("dmPaperSize", std::to_string(kUserPaperId), devmode, size);
    // Width and length come in as micrometres and are stored as tenths of a millimetre, with the
    // remainder cut off: 215900 becomes 2159 and 210050 becomes 2100.
    if (hr == S_OK) hr = WriteSetting("PaperLength", std::to_string(length / 100), devmode, size);
    if (hr == S_OK) hr = WriteSetting("PaperWidth", std::to_string(width / 100), devmode, size);
    if (hr != S_OK) return E_FAIL;
    // An unreadable "DMFields" counts as 0, leaving just the three size bits. The other bits are
    // preserved, except DM_FORMNAME, because the paper is now described by its measurements and
    // not by a form name.
    const DWORD fields = static_cast<DWORD>(ReadNumber("DMFields", devmode, size).value_or(0));
    const DWORD changed = (fields | kSetForCustomSize) & ~DM_FORMNAME;
    return WriteSetting("DMFields", std::to_string(changed), devmode, size) == S_OK ? S_OK : E_FAIL;
}

// ---- the lists ----

void CFeature_PaperSize::BuildFixedList() {
    // Keeps only those options that the spooler also has as forms, plus the custom size. Each
    // early return leaves the list empty, and since an empty list is what triggers a build, the
    // next lookup tries again.
    fixed_.clear();
    if (manager_ == nullptr) return;
    std::vector<SpoolerForm> forms;
    CFormDBAccess access(manager_->GetPrinterHandle());
    if (!access.ReadAll(forms)) return;
    const PCSTR* options = nullptr;
    DWORD count = 0;
    if (BuildOptionList(&options, &count) != S_OK || options == nullptr) return;
    for (DWORD k = 0; k < count; ++k) {
        PCSTR option = options[k];
        if (option == nullptr) continue;
        // An index at or beyond the number of forms means that the option has no matching form.
        const DWORD i = FindFormIndex(option, forms);
        FormEntry e;
        if (i < forms.size()) {
            const SpoolerForm& form = forms[i];
            // Paper numbers count from 1, so the form at index 0 gets id 1.
            e.id = i + 1;
            e.kind = kFormFixed;
            e.optionName = option;
            e.formName = form.name;
            // The dimensions given for the option win; the spooler form's size is the fallback.
            // Negative sizes are raised to 0 before the cast, which would otherwise make them
            // huge.
            if (!GetPaperDimensions(option, e.width, e.length)) {
                e.width = static_cast<DWORD>(std::max<LONG>(form.size.cx, 0));
                e.length = static_cast<DWORD>(std::max<LONG>(form.size.cy, 0));
            }
            // The swap and the crossed assignments below cancel out by default. A form with top
            // 4000 and bottom 293000 is swapped to top 293000 and bottom 4000, then stored as
            // bottom 293000 and top 4000. A derived class that overrides SwapTopBottom to do
            // nothing gets the two edges exchanged.
            RECTL area = form.area;
            SwapTopBottom(area);
            e.left = area.left;
            e.bottom = area.top;
            e.right = area.right;
            e.top = area.bottom;
        } else if (std::strcmp(option, kSpecifySize) == 0) {
            e.id = GetCustomPaperId();
            e.kind = kFormCustom;
            e.optionName = kSpecifySize;
            // With no registered name the entry keeps an empty form name. FindSelectedFormEntry
            // rejects empty names, so such an entry is never found that way.
            if (!GetRegisteredFormName(kSpecifySize, e.formName)) e.formName.clear();
        } else {
            // An option that is neither a spooler form nor the custom size is not offered.
            continue;
        }
        // Must come before the move, which leaves e.optionName unspecified.
        Keep(e.optionName);
        fixed_.push_back(std::move(e));
    }
}

void CFeature_PaperSize::RebuildFormList() {
    // Clearing the lists invalidates every FormEntry pointer into them, so callers copy what they
    // need before anything can trigger a rebuild.
    forms_.clear();
    otherForms_.clear();
    if (manager_ == nullptr) return;
    CForm* store = CForm::GetInstance(manager_);
    store->EnumForms(forms_, 3, false);
    // Under emulation, a spooler form whose name matches a fixed entry only lends that entry its
    // display name; the rest are added to forms_. If fixed_ were still empty, every one of them
    // would be added as a separate form.
    if (manager_->IsDevmodeEmulationActive()) {
        store->EnumForms(otherForms_, 2, true);
        for (const FormEntry& other : otherForms_) {
            auto fixed = std::find_if(fixed_.begin(), fixed_.end(), [&](const FormEntry& f) {
                return f.formName == other.formName;
            });
            if (fixed != fixed_.end())
                fixed->displayName = other.displayName;
            else
                forms_.push_back(other);
        }
    }
    for (const FormEntry& e : forms_) Keep(e.optionName);
    // Set only at the end, so a call without a manager leaves the list marked as not built and
    // EnsureLists tries again.
    formsBuilt_ = true;
}

void CFeature_PaperSize::EnsureLists() {
    // The fixed list comes first because RebuildFormList looks for matches in it.
    if (fixed_.empty()) BuildFixedList();
    if (!formsBuilt_) RebuildFormList();
}

bool CFeature_PaperSize::IsAmongOtherForms(const FormEntry& entry) const {
    // EnumOptions uses this to tell the common forms of mask bit 4 from those of bit 16, as both
    // sit in forms_ with the same kind.
    return std::any_of(otherForms_.begin(), otherForms_.end(),
                       [&](const FormEntry& o) { return o.SameFormAs(entry); });
}

const FormEntry* CFeature_PaperSize::FindEntryByOption(std::string_view option) {
    // The fixed list is searched first, so a fixed size wins over a form with the same option
    // name. The result points into the lists and is valid until they are rebuilt.
    EnsureLists();
    for (const auto* list : {&fixed_, &forms_})
        for (const FormEntry& e : *list)
            if (e.optionName == option) return &e;
    return nullptr;
}

const FormEntry* CFeature_PaperSize::FindEntryByFormName(std::u16string_view name) {
    EnsureLists();
    // The same form name may exist both as a local form and as a spooler form. When the stored
    // type is "Local", the fixed list is skipped and only entries with kUserPaperId match;
    // otherwise those entries are the ones left out.
    const bool local = IsSelectedFormLocal();
    if (!local)
        for (const FormEntry& e : fixed_)
            if (e.formName == name) return &e;
    for (const FormEntry& e : forms_)
        if (e.formName == name && (e.id == kUserPaperId) == local) return &e;
    return nullptr;
}

bool CFeature_PaperSize::EntryMatchesDevmode(const FormEntry& entry, LONG paper, DEVMODEW* devmode,
                                             DWORD size) {
    // The sign is tested first, since a negative number cast to DWORD could equal a large id.
    if (paper < 0 || static_cast<DWORD>(paper) != entry.id) return false;
    // Several forms can share the custom or the user paper number, so for these the measurements
    // must agree as well: a length of 297000 matches a stored 2970. A measurement that cannot be
    // read does not rule the entry out. The custom entry itself is matched by number alone.
    if ((entry.id == GetCustomPaperId() || entry.id == GetUserPaperId()) &&
        entry.kind != kFormCustom) {
        LONG length = 0, width = 0;
        if (GetDevmodePaperLength(devmode, size, length) &&
            int64_t{length} != int64_t{entry.length / 100})
            return false;
        if (GetDevmodePaperWidth(devmode, size, width) &&
            int64_t{width} != int64_t{entry.width / 100})
            return false;
    }
    return true;
}

const FormEntry* CFeature_PaperSize::FindEntryForDevmode(DEVMODEW* devmode, DWORD size) {
    // The paper number is read once: every entry is compared with the same
    // DEVMODE, and each read goes through the settings stores.
    if (!IsDevmodeFieldSelected(devmode, size, DM_PAPERSIZE)) return nullptr;
    const auto paper = ReadNumber("dmPaperSize", devmode, size);
    if (!paper) return nullptr;
    EnsureLists();
    // The custom entry matches any size that carries its number, so it is set aside and tried
    // last. Otherwise it would hide a form with the same number whose measurements fit exactly.
    const FormEntry* custom = nullptr;
    for (const FormEntry& e : fixed_) {
        if (e.kind == kFormCustom) {
            custom = &e;
            continue;
        }
        if (EntryMatchesDevmode(e, *paper, devmode, size)) return &e;
    }
    for (const FormEntry& e : forms_)
        if (EntryMatchesDevmode(e, *paper, devmode, size)) return &e;
    if (custom != nullptr && EntryMatchesDevmode(*custom, *paper, devmode, size)) return custom;
    return nullptr;
}

std::u16string CFeature_PaperSize::GetSelectedFormName(DEVMODEW*, DWORD) {
    // The default ignores both parameters and reads the manager's current settings; a derived
    // class can use the DEVMODE.
    const auto text = ReadSetting("SelectedFormName");
    return text ? qz::ToUtf16(*text) : std::u16string();
}

const FormEntry* CFeature_PaperSize::FindSelectedFormEntry(DEVMODEW* devmode, DWORD size) {
    const std::u16string name = GetSelectedFormName(devmode, size);
    // Without this test an empty name would match an entry that has no form name, such as a custom
    // size that is not registered.
    if (name.empty()) return nullptr;
    return FindEntryByFormName(name);
}

bool CFeature_PaperSize::ReadCustomBounds(DWORD& minWidth, DWORD& maxWidth, DWORD& minLength,
                                          DWORD& maxLength) {
    if (manager_ == nullptr) return false;
    auto read = [&](const char* feature, const char* keyword, DWORD& out) {
        std::vector<std::string> values;
        LONG value = 0;
        if (manager_->GetFeatureAttributeValues(feature, keyword, values) != S_OK ||
            values.empty() || !ParseSignedDecimal(values.front().c_str(), &value))
            return false;
        // Only the first value of the attribute counts. It is converted to micrometres, so 3200
        // becomes 320000, and a negative bound becomes 0.
        out = static_cast<DWORD>(std::clamp<int64_t>(int64_t{value} * 100, 0, UINT32_MAX));
        return true;
    };
    // Reading stops at the first failure, so some of the outputs may already be set when the
    // result is false; callers must then use none of them.
    return read("CustomPageWidth", "*MaxValue:", maxWidth) &&
           read("CustomPageWidth", "*MinValue:", minWidth) &&
           read("CustomPageLength", "*MaxValue:", maxLength) &&
           read("CustomPageLength", "*MinValue:", minLength);
}

HRESULT CFeature_PaperSize::EnumOptions(const PCSTR** options, DWORD* count, DWORD filter) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    // The array handed out is this cache, so it is valid only until the next call. The names in it
    // come from Keep and outlive it.
    optionCache_.clear();
    if (fixed_.empty()) BuildFixedList();
    RebuildFormList();
    // 31 is 1 + 2 + 4 + 8 + 16, which selects all the groups but not bit 32, so the macro filter
    // applies by default. A filter of 33 lists the fixed sizes without it.
    const DWORD mask = filter == 0 ? 31 : filter;

    if ((mask & 1) != 0) {
        std::vector<PCSTR> fixedNames;
        for (const FormEntry& e : fixed_)
            if (e.kind == kFormFixed) fixedNames.push_back(Keep(e.optionName));
        bool keep = true;
        if (IsOversizedPaperHidden()) {
            CstOptionSet cannotOutput;
            if (!EvaluateConstraintMacro(manager_, "@CM_PaperSize_Fixed_CannotOutput", "PaperSize",
                                         cannotOutput)) {
                // If the macro cannot be evaluated, no fixed size is listed at all; the other
                // groups are not affected.
                keep = false;
            } else {
                std::erase_if(fixedNames, [&](PCSTR name) {
                    return std::find(cannotOutput.begin(), cannotOutput.end(), name) !=
                           cannotOutput.end();
                });
            }
        }
        if (keep) {
            if ((mask & 32) == 0) RemoveMacroOptions("PaperSize", fixedNames);
            optionCache_.insert(optionCache_.end(), fixedNames.begin(), fixedNames.end());
        }
    }

    const bool userSizes = ReadSetting("pfsst_DisplayUserSize") == "On";
    DWORD minW = 0, maxW = 0, minL = 0, maxL = 0;
    const bool bounded = ReadCustomBounds(minW, maxW, minL, maxL);
    auto within = [&](const FormEntry& e) {
        // Limits are inclusive. When any of the four bounds is unreadable no form passes, so the
        // list then holds just the fixed sizes and "SpecifySize".
        return bounded && e.width >= minW && e.width <= maxW && e.length >= minL &&
               e.length <= maxL;
    };
    // Common forms depend on the user-size setting as well as on the mask, whereas the local forms
    // below need only their mask bit and a size within bounds.
    if (userSizes && (mask & 4) != 0)
        for (const FormEntry& e : forms_)
            if (e.kind == kFormCommon && !IsAmongOtherForms(e) && within(e))
                optionCache_.push_back(Keep(e.optionName));
    if ((mask & 8) != 0)
        for (const FormEntry& e : forms_)
            if (e.kind == kFormLocal && within(e)) optionCache_.push_back(Keep(e.optionName));
    if ((mask & 2) != 0)
        for (const FormEntry& e : fixed_)
            if (e.kind == kFormCustom) {
                optionCache_.push_back(Keep(e.optionName));
                // "SpecifySize" is listed once at most.
                break;
            }
    if (manager_ != nullptr && manager_->IsDevmodeEmulationActive() && userSizes &&
        (mask & 16) != 0)
        for (const FormEntry& e : forms_)
            if (e.kind == kFormCommon && IsAmongOtherForms(e) && within(e))
                optionCache_.push_back(Keep(e.optionName));

    *options = optionCache_.data();
    *count = static_cast<DWORD>(optionCache_.size());
    // An empty list is also a success, with a count of 0.
    return S_OK;
}

// ---- current option ----

HRESULT CFeature_PaperSize::GetOptionFromDevmodeRaw(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    // Both calls name the base class explicitly. A plain call to GetOptionImpl would come back
    // here through GetOptionFromDevmodeImpl and never end.
    if (devmode == nullptr) return CFeature_PlugIn::GetOptionImpl(option);
    return CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, option);
}

HRESULT CFeature_PaperSize::GetOptionImpl(PCSTR* option) {
    return GetOptionFromDevmodeImpl(nullptr, 0, option);
}

HRESULT CFeature_PaperSize::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    const int loaded = manager_ != nullptr ? manager_->GetLastLoadedStorageKind() : 0;
    // With no storage kind loaded there is nothing to match an entry against, so the base class
    // answers.
    if (loaded != 0 && loaded != kNoStorageKindLoaded) {
        const FormEntry* entry = nullptr;
        // The stored form name is consulted only when no DEVMODE is passed. For kinds 3 and 4 an
        // option must also have been set through this feature: with kind 3 and changedBySet_ at 0
        // the paper number decides, and after a successful set the name is tried first.
        if (devmode == nullptr && (changedBySet_ != 0 || (loaded != 3 && loaded != 4)))
            entry = FindSelectedFormEntry(nullptr, 0);
        if (entry == nullptr) entry = FindEntryForDevmode(devmode, size);
        // The name goes out through Keep, because the entry and its string disappear at the next
        // rebuild.
        if (entry != nullptr) {
            *option = Keep(entry->optionName);
            return S_OK;
        }
    }
    return GetOptionFromDevmodeRaw(devmode, size, option);
}

// ---- setting an option ----

HRESULT CFeature_PaperSize::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                           const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                           DWORD* pairsWritten, DWORD* result) {
    // The first pair alone picks the entry; the others matter only for a fixed size, where all
    // pairs go on to the base class.
    if (pairs == nullptr || count == 0 || pairs[0].pszOption == nullptr) return E_INVALIDARG;
    const FormEntry* found = FindEntryByOption(pairs[0].pszOption);
    if (found == nullptr) return E_FAIL;
    const FormEntry entry = *found;  // the lists may be rebuilt below

    // The type is written only once the name has been stored, so that a new type is not paired
    // with an old name. Neither result affects what the call returns.
    if (WriteSetting("SelectedFormName", qz::ToUtf8(entry.formName), devmode, size) == S_OK)
        WriteSetting("SelectedFormType", FormTypeText(entry.kind), devmode, size);

    HRESULT hr = E_FAIL;
    // Tells whether the base class has already dealt with pairsWritten; for the other kinds the
    // count is filled in at the end.
    bool counted = false;
    switch (entry.kind) {
        case kFormFixed:
            hr = CFeature_PlugIn::SetOptionsImpl(devmode, size, resolveConflicts, pairs, count,
                                                 pairsWritten, result);
            counted = true;
            break;
        case kFormCustom: {
            const auto width = ReadNumber("CustomPageWidth", devmode, size);
            const auto length = ReadNumber("CustomPageLength", devmode, size);
            // Negative values are refused before the casts to DWORD, which would turn them into
            // very large sizes.
            if (!width || !length || *width < 0 || *length < 0) return E_FAIL;
            hr = SetCustomPaperSize(devmode, size, static_cast<DWORD>(*width) * 100,
                                    static_cast<DWORD>(*length) * 100, 0);
            break;
        }
        case kFormCommon: {
            // A common form is identified by its paper number alone, so the size and form-name
            // bits are cleared afterwards and the other field bits stay as they were.
            hr = WriteSetting("dmPaperSize", std::to_string(entry.id), devmode, size);
            if (hr != S_OK) break;
            const DWORD fields =
                static_cast<DWORD>(ReadNumber("DMFields", devmode, size).value_or(0));
            hr = WriteSetting("DMFields", std::to_string(fields & ~kClearedForCommonForm), devmode,
                              size);
            break;
        }
        case kFormLocal:
            // A local form is stored as a user size under kUserPaperId, so the paper number does
            // not say which form was chosen; that is known from the stored name and type, or by
            // comparing the measurements.
            hr = WriteCustomSizeToDevmode(devmode, size, entry.width, entry.length, 0);
            break;
        default:
            break;
    }
    if (hr == S_OK) {
        // From now on GetOptionFromDevmodeImpl consults the stored form name for storage kinds 3
        // and 4 as well.
        changedBySet_ = 1;
        if (!counted && pairsWritten != nullptr) *pairsWritten = 1;
    }
    return hr;
}

HRESULT CFeature_PaperSize::SetOptionImpl(PCSTR option, DWORD* result) {
    // Runs the same path as a set of several options, with one pair and no DEVMODE, so the
    // manager's settings change. A null option is rejected there.
    const PRINT_FEATURE_OPTION pair{"PaperSize", option};
    DWORD written = 0;
    return SetOptionsImpl(nullptr, 0, TRUE, &pair, 1, &written, result);
}

// ---- attributes ----

HRESULT CFeature_PaperSize::AnswerAttribute(DWORD type, const void* bytes, DWORD size,
                                            DWORD* outType, const BYTE** data, DWORD* outSize) {
    // The bytes are copied, so callers may pass local variables, but not a pointer into attribute_
    // itself. The answer stays valid until the next attribute is answered here.
    attribute_.assign(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + size);
    // Two zero bytes are added because a UTF-16 NUL takes two: "A4" has a size of 4 in a buffer of
    // 6.
    attribute_.push_back(0);  // texts end with a NUL beyond the size
    attribute_.push_back(0);
    *outType = type;
    *data = attribute_.data();
    *outSize = size;
    return S_OK;
}

HRESULT CFeature_PaperSize::GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type,
                                               const BYTE** data, DWORD* size) {
    // Keywords answered from the entry lists; a null option, a null keyword or any other keyword
    // goes to the base class.
    static constexpr std::string_view kOwn[] = {
        "DisplayName", "DisplayNameBase", "PaperDimension", "ImageableArea",
        "FormID",      "FormType",        "FormName"};
    if (option == nullptr || keyword == nullptr ||
        std::find(std::begin(kOwn), std::end(kOwn), keyword) == std::end(kOwn))
        return CFeature_PlugIn::GetOptionAttribute(option, keyword, type, data, size);
    if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
    const FormEntry* found = FindEntryByOption(option);
    if (found == nullptr) return E_FAIL;
    // A copy, because the imageable-area hooks below may change the entry, and the list must keep
    // its original values.
    FormEntry entry = *found;
    const std::string_view key(keyword);
    auto unicode = [&](const std::u16string& text) {
        return AnswerAttribute(kADT_UNICODE, text.data(), static_cast<DWORD>(text.size() * 2), type,
                               data, size);
    };

    // Under emulation, fixed and common papers show their spooler form name. "DisplayNameBase"
    // skips this case and still gives the usual display name.
    if (key == "DisplayName" && manager_ != nullptr && manager_->IsDevmodeEmulationActive() &&
        (entry.kind == kFormFixed || entry.kind == kFormCommon))
        return unicode(entry.formName);
    if (key == "DisplayName" || key == "DisplayNameBase") {
        if (entry.kind == kFormCommon || entry.kind == kFormLocal)
            return unicode(entry.displayName);
        // The base class is asked for "DisplayName" whichever of the two keywords came in.
        return CFeature_PlugIn::GetOptionAttribute(option, "DisplayName", type, data, size);
    }
    if (key == "PaperDimension") {
        LONG v[2] = {ClampToLong(entry.width), ClampToLong(entry.length)};
        // The custom entry has no size of its own, so the current one is read anew for each query,
        // and the query fails if it is not usable.
        if (entry.optionName == kSpecifySize) {
            if (!HasValidCustomSize()) return E_FAIL;
            v[0] = ClampToLong(customWidth_);
            v[1] = ClampToLong(customLength_);
        }
        return AnswerAttribute(kADT_SIZE, v, sizeof v, type, data, size);
    }
    if (key == "ImageableArea") {
        // The order is left, bottom, right, top, as in PaperArea, and not the left, top, right,
        // bottom of a RECT.
        LONG v[4];
        if (entry.optionName == kSpecifySize) {
            if (!HasValidCustomSize()) return E_FAIL;
            v[0] = customArea_.left;
            v[1] = customArea_.bottom;
            v[2] = customArea_.right;
            v[3] = customArea_.top;
        } else {
            const bool ok =
                entry.kind == kFormFixed ? GetImageableArea(entry) : GetCustomImageableArea(entry);
            // The steps run in this order on the same copy, so each sees what the one before it
            // changed, and the first false fails the query.
            if (!ok || !ApplyNoMargins(entry) || !ApplySpecifiedMargins(entry)) return E_FAIL;
            v[0] = entry.left;
            v[1] = entry.bottom;
            v[2] = entry.right;
            v[3] = entry.top;
        }
        return AnswerAttribute(kADT_RECT, v, sizeof v, type, data, size);
    }
    if (key == "FormID") return AnswerAttribute(kADT_DWORD, &entry.id, 4, type, data, size);
    if (key == "FormType") {
        const INT kind = static_cast<INT>(entry.kind);
        return AnswerAttribute(kADT_INT, &kind, 4, type, data, size);
    }
    // Only "FormName" is left at this point. A keyword added to kOwn without a branch above would
    // also be answered with the form name.
    return unicode(entry.formName);
}

}  // namespace Qzpf
