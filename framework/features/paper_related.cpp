/*
 * Implements the features whose options are derived from those of "PaperSize": output paper,
 * margin entries, preview paper, perfect binding papers and the custom page limits. A ListOptions
 * method gathers names from the manager and filters them by constraint macros or size limits, and
 * BuildOptionList turns them into a pointer array for the caller. Attribute queries mostly end in
 * PaperAttribute, which asks the manager about the same option of "PaperSize"; special options are
 * answered from members. Those members own the memory behind returned pointers, so a later call on
 * the same object can replace an earlier answer.
 */
#include "framework/features/paper_related.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/description/resource_handler.h"
#include "framework/features/attribute_text.h"
#include "framework/features/paper_size_uni.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/hash.h"
#include "framework/util/locale_helpers.h"
#include "framework/util/number_parse.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
constexpr char kSpecifySize[] = "SpecifySize";
// Resource string ids for the display names of the two options that are not papers; LoadString
// resolves them.
constexpr UINT kSameAsPaperSizeName = 23052;
constexpr UINT kNotDefinedName = 35409;
// Divides the codes stored for margin entries: below it they stand for fixed papers and come from
// "*DdmMap:", from it upwards they stand for forms and come from a hash of the name.
constexpr LONG kFormCodeBase = 20000;

// A null text equals nothing, so callers may pass unchecked keywords and options; expected must
// not be null.
bool Equals(PCSTR text, const char* expected) {
    return text != nullptr && std::strcmp(text, expected) == 0;
}

bool Contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A failed query, an empty list and a text that is no number all give nullopt. The manager is not
// checked here, so callers test it first.
std::optional<LONG> FirstNumber(IDeviceModelMgr* manager, const std::string& feature,
                                const char* keyword) {
    std::vector<std::string> values;
    LONG value = 0;
    if (manager->GetFeatureAttributeValues(feature, keyword, values) != S_OK || values.empty() ||
        !ParseSignedDecimal(values.front().c_str(), &value))
        return std::nullopt;
    return value;
}

}  // namespace

// ---- shared helpers ----

PCSTR CFeature_PaperSizeRelated::Keep(const std::string& text) {
    // A text that is already present yields its existing entry, so the pointer outlives the local
    // string it was made from and repeated listings do not pile up copies.
    return kept_.insert(text).first->c_str();
}

// The array belongs to list_ and is rebuilt by the next call, which ends the life of the one
// handed out before. The texts it points to stay in kept_.
HRESULT CFeature_PaperSizeRelated::BuildOptionList(const PCSTR** options, DWORD* count) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    list_.clear();
    for (const std::string& option : ListOptions()) list_.push_back(Keep(option));
    *options = list_.data();
    *count = static_cast<DWORD>(list_.size());
    return S_OK;
}

HRESULT CFeature_PaperSizeRelated::EnumOptions(const PCSTR** options, DWORD* count, DWORD) {
    return BuildOptionList(options, count);
}

// A failed query looks the same as an empty list to the callers, which then offer just their own
// special options.
std::vector<std::string> CFeature_PaperSizeRelated::PaperOptions(DWORD mask) {
    std::vector<std::string> options;
    if (manager_ == nullptr || manager_->GetOptionNames(kPaperSize, options, mask) != S_OK)
        return {};
    return options;
}

// Width comes first, then length, in micrometres. Both must be numbers; further values are
// ignored.
std::optional<std::array<LONG, 2>> CFeature_PaperSizeRelated::PaperDimension(
    const std::string& option) {
    std::vector<std::string> values;
    LONG w = 0, l = 0;
    if (manager_ == nullptr ||
        manager_->GetOptionAttributeValues(kPaperSize, option, "PaperDimension", values) != S_OK ||
        values.size() < 2 || !ParseSignedDecimal(values[0].c_str(), &w) ||
        !ParseSignedDecimal(values[1].c_str(), &l))
        return std::nullopt;
    return std::array<LONG, 2>{w, l};
}

// The limits are in tenths of a millimetre and the papers in micrometres, hence the factor of 100:
// a maximum of 2970 admits a side of up to 297000, the limit itself included. The products are
// formed in 64 bits so that a large limit cannot overflow. If one of the four limits is missing,
// no paper is returned at all, rather than an unbounded list.
std::vector<std::string> CFeature_PaperSizeRelated::PaperOptionsWithinBounds(DWORD mask) {
    if (manager_ == nullptr) return {};
    const auto maxW = FirstNumber(manager_, "CustomPageWidth", "*MaxValue:");
    const auto minW = FirstNumber(manager_, "CustomPageWidth", "*MinValue:");
    const auto maxL = FirstNumber(manager_, "CustomPageLength", "*MaxValue:");
    const auto minL = FirstNumber(manager_, "CustomPageLength", "*MinValue:");
    if (!maxW || !minW || !maxL || !minL) return {};
    auto inside = [](LONG v, LONG lo, LONG hi) {
        return int64_t{v} >= int64_t{lo} * 100 && int64_t{v} <= int64_t{hi} * 100;
    };
    std::vector<std::string> within;
    for (const std::string& option : PaperOptions(mask)) {
        // A paper whose dimension cannot be read is left out, since it cannot be shown to fit.
        const auto size = PaperDimension(option);
        if (size && inside((*size)[0], *minW, *maxW) && inside((*size)[1], *minL, *maxL))
            within.push_back(option);
    }
    return within;
}

// If the macro cannot be evaluated, the options stay as they are.
void CFeature_PaperSizeRelated::RemoveListed(const char* macro, const char* feature,
                                             std::vector<std::string>& options) {
    CstOptionSet listed;
    if (!EvaluateConstraintMacro(manager_, macro, feature, listed)) return;
    std::erase_if(options, [&](const std::string& o) { return Contains(listed, o); });
}

// The base method filters a list of pointers, and these point into the strings of options. The
// survivors are therefore copied into a second vector before options is replaced; assigning to it
// directly would destroy the texts while they are being read.
void CFeature_PaperSizeRelated::RemoveByOwnMacro(const char* name,
                                                 std::vector<std::string>& options) {
    std::vector<PCSTR> pointers;
    for (const std::string& o : options) pointers.push_back(o.c_str());
    CFeature::RemoveMacroOptions(name, pointers);
    std::vector<std::string> kept(pointers.begin(), pointers.end());
    options = std::move(kept);
}

// Copies the bytes into answer_, so callers may pass local arrays. The result holds until the next
// answer of this object, and bytes must not point into answer_ itself, which is overwritten.
HRESULT CFeature_PaperSizeRelated::Answer(DWORD type, const void* bytes, DWORD size, DWORD* outType,
                                          const BYTE** data, DWORD* outSize) {
    if (outType == nullptr || data == nullptr || outSize == nullptr) return E_INVALIDARG;
    answer_.assign(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + size);
    // Two zero bytes are needed to end a UTF-16 text.
    answer_.push_back(0);  // texts end with a NUL beyond the size
    answer_.push_back(0);
    *outType = type;
    *data = answer_.data();
    *outSize = size;
    return S_OK;
}

HRESULT CFeature_PaperSizeRelated::AnswerWide(const std::u16string& text, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    // The size counts bytes, two for each UTF-16 unit.
    return Answer(kADT_UNICODE, text.data(), static_cast<DWORD>(text.size() * 2), type, data, size);
}

// Needs the description of the plug-in for the directory of its resources; without a manager or a
// description it reports false and leaves text alone.
bool CFeature_PaperSizeRelated::LoadString(UINT id, std::u16string& text) {
    CDeviceDescription_PlugIn* description =
        manager_ != nullptr ? manager_->GetPlugInDescription() : nullptr;
    if (description == nullptr) return false;
    CResourceHandler resources(description->GetDirectory());
    return resources.LoadDefaultString(description, id, text);
}

// Asks about the option as one of "PaperSize", whichever feature this object is. "DisplayName" is
// rewritten to "DisplayNameBase" on the way, so code that needs the manager's "DisplayName" has to
// call the manager directly, as OptionCode does.
HRESULT CFeature_PaperSizeRelated::PaperAttribute(PCSTR option, PCSTR keyword, DWORD* type,
                                                  const BYTE** data, DWORD* size) {
    if (manager_ == nullptr) return E_FAIL;
    if (Equals(keyword, "DisplayName")) keyword = "DisplayNameBase";
    return manager_->GetOptionAttribute(kPaperSize, option, keyword, type, data, size);
}

HRESULT CFeature_PaperSizeRelated::GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type,
                                                      const BYTE** data, DWORD* size) {
    return PaperAttribute(option, keyword, type, data, size);
}

// ---- OutputPaperSize ----

std::vector<std::string> CFeature_OutputPaperSize::ListOptions() {
    // The order matters: the feature's own macro runs over the alias and the fixed papers, before
    // the forms are added. Forms are therefore filtered by the custom page limits alone.
    std::vector<std::string> options{kSameAsPaperSize};
    std::vector<std::string> fixed = PaperOptions(33);
    RemoveListed("@CM_PaperSize_Fixed_CannotOutput", kPaperSize, fixed);
    options.insert(options.end(), fixed.begin(), fixed.end());
    RemoveByOwnMacro(name_, options);
    const std::vector<std::string> forms = PaperOptionsWithinBounds(12);
    options.insert(options.end(), forms.begin(), forms.end());
    return options;
}

HRESULT CFeature_OutputPaperSize::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                                   DWORD* size) {
    // The alias becomes the default just when the macro can be evaluated and lists it; in other
    // cases the inherited answer stands. The size given includes the final NUL, 16 bytes for the
    // 15 letters.
    if (Equals(keyword, "DefaultOption")) {
        CstOptionSet listed;
        if (EvaluateConstraintMacro(manager_, "@CM_OutputPaperSize", "", listed) &&
            Contains(listed, kSameAsPaperSize)) {
            if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
            *type = kADT_ASCII;
            *data = reinterpret_cast<const BYTE*>(kSameAsPaperSize);
            *size = sizeof kSameAsPaperSize;
            return S_OK;
        }
    }
    return CFeature_PaperSizeRelated::GetAttributeImpl(keyword, type, data, size);
}

// Reduces the form name of an option to 16 bits, so that a later change of the name can be noticed
// without storing it. An option with no form name has no check value.
std::optional<WORD> CFeature_OutputPaperSize::FormNameCheck(PCSTR option) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (GetOptionAttribute(option, "FormName", &type, &data, &size) != S_OK || data == nullptr ||
        size == 0)
        return std::nullopt;
    return ComputeNameCrc16(data, size);
}

bool CFeature_OutputPaperSize::StoredIsLocalForm() {
    PCSTR stored = nullptr;
    // Reads through the base class because this class's own getter may report a local form as
    // "SpecifySize", which would hide the prefix looked for here.
    return CFeature_PlugIn::GetOptionImpl(&stored) == S_OK && stored != nullptr &&
           std::strncmp(stored, "QZL_", 4) == 0;
}

// Moves a value over from the feature named by "*InheritFrom:". Setting the source to "INITIAL"
// afterwards marks it as taken; without that, the next read would copy it again over a newer
// choice. Callers must have checked manager_.
void CFeature_OutputPaperSize::Inherit() {
    std::string from;
    if (CFeature_PlugIn::GetAttributeText("*InheritFrom:", from) != S_OK || from.empty() ||
        from == name_)
        return;
    std::string value;
    if (manager_->GetOption(from, value) != S_OK || value == "INITIAL") return;
    DWORD result = 0;
    CFeature_PlugIn::SetOptionImpl(value.c_str(), &result);
    manager_->SetOption(from, "INITIAL");
}

// A read that may also write: it first takes over an inherited value, then fetches the stored
// option, and puts back the factory default if the name of the chosen form no longer matches its
// recorded check value. Both getters share it; a null devmode stands for the stored settings.
HRESULT CFeature_OutputPaperSize::Current(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    if (manager_ == nullptr) return E_FAIL;
    Inherit();
    // Goes to the base getters, since the overrides of this class lead back here.
    auto read = [&](PCSTR* out) {
        return devmode == nullptr ? CFeature_PlugIn::GetOptionImpl(out)
                                  : CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, out);
    };
    HRESULT hr = read(option);
    if (hr != S_OK || *option == nullptr) return hr;
    // In mode 0 a local form is shown as "SpecifySize". Its size can still be found, because
    // GetOptionAttribute answers "PaperDimension" from the values AfterSet recorded. The form name
    // is not compared on this path.
    if (std::strncmp(*option, "QZL_", 4) == 0 && manager_->GetMode() == 0) {
        *option = Keep(kSpecifySize);
        return S_OK;
    }
    LONG selected = 0;
    // Zero means that no check value was recorded, so there is nothing to compare.
    if (manager_->GetOptionInt("SelectedOutputFormCRC", &selected) != S_OK || selected == 0)
        return hr;
    const auto check = FormNameCheck(*option);
    // Just the low 16 bits count, as the check value is a WORD. An option that has no form name
    // now is treated like a changed one.
    if (check && static_cast<WORD>(selected & 0xFFFF) == *check) return hr;
    // The chosen form has changed (renamed or deleted) since it was chosen.
    std::string factory;
    if (CFeature_PlugIn::GetAttributeText("*FactoryDefault:", factory) != S_OK) return hr;
    DWORD result = 0;
    // The default is written to the place the option was read from.
    if (devmode == nullptr) {
        CFeature_PlugIn::SetOptionImpl(factory.c_str(), &result);
    } else {
        const PRINT_FEATURE_OPTION pair{name_, factory.c_str()};
        DWORD written = 0;
        CFeature_PlugIn::SetOptionsImpl(devmode, size, FALSE, &pair, 1, &written, &result);
    }
    // Reads again instead of returning factory, which is a local string and would leave the caller
    // with a dangling pointer.
    return read(option);
}

HRESULT CFeature_OutputPaperSize::GetOptionImpl(PCSTR* option) {
    return Current(nullptr, 0, option);
}

HRESULT CFeature_OutputPaperSize::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                           PCSTR* option) {
    return Current(devmode, size, option);
}

// Records what later reads rely on: the check value that Current compares and, for a local form,
// the width and length that GetOptionAttribute reports for "SpecifySize".
void CFeature_OutputPaperSize::AfterSet(PCSTR option) {
    if (const auto check = FormNameCheck(option))
        manager_->SetOptionInt("SelectedOutputFormCRC", *check);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    INT kind = 0;
    if (PaperAttribute(option, "FormType", &type, &data, &size) != S_OK || data == nullptr ||
        size < sizeof kind)
        return;
    // Copied rather than cast, because a byte pointer does not promise the alignment of an INT.
    std::memcpy(&kind, data, sizeof kind);
    if (kind != static_cast<INT>(kFormLocal)) return;
    if (const auto dimension = PaperDimension(option)) {
        manager_->SetOptionInt("SelectedLocalFormWidth", (*dimension)[0]);
        manager_->SetOptionInt("SelectedLocalFormLength", (*dimension)[1]);
    }
}

HRESULT CFeature_OutputPaperSize::SetOptionImpl(PCSTR option, DWORD* result) {
    const HRESULT hr = CFeature_PlugIn::SetOptionImpl(option, result);
    // Runs after a successful set alone, so a refused option does not replace the records of the
    // one still in force.
    if (hr == S_OK && manager_ != nullptr) AfterSet(option);
    return hr;
}

HRESULT CFeature_OutputPaperSize::SetOptionsImpl(DEVMODEW* devmode, DWORD size,
                                                 BOOL resolveConflicts,
                                                 const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                                 DWORD* pairsWritten, DWORD* result) {
    const HRESULT hr = CFeature_PlugIn::SetOptionsImpl(devmode, size, resolveConflicts, pairs,
                                                       count, pairsWritten, result);
    // The first pair is taken as the choice for this feature; the others leave no record.
    if (hr == S_OK && manager_ != nullptr && pairs != nullptr && count > 0)
        AfterSet(pairs[0].pszOption);
    return hr;
}

HRESULT CFeature_OutputPaperSize::GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type,
                                                     const BYTE** data, DWORD* size) {
    if (option == nullptr || keyword == nullptr || manager_ == nullptr) return E_FAIL;
    if (Equals(option, kSameAsPaperSize)) {
        if (Equals(keyword, "DisplayName")) {
            if (!LoadString(kSameAsPaperSizeName, displayText_)) return E_FAIL;
            return AnswerWide(displayText_, type, data, size);
        }
        // A fixed name keeps the check value of the alias the same when "PaperSize" changes. With
        // the name of the current paper, Current would take such a change for a renamed form and
        // reset the option.
        if (Equals(keyword, "FormName")) return AnswerWide(u"\\", type, data, size);
        // For the remaining keywords the alias speaks for whatever paper is selected now.
        std::string current;
        if (manager_->GetOption(kPaperSize, current) != S_OK) return E_FAIL;
        return PaperAttribute(Keep(current), keyword, type, data, size);
    }
    // Applies while the stored option is a local form, the one Current may show as "SpecifySize".
    // Otherwise the manager's own answer for "SpecifySize" is used.
    if (Equals(option, kSpecifySize) && Equals(keyword, "PaperDimension") && StoredIsLocalForm()) {
        LONG sizes[2] = {};
        if (manager_->GetOptionInt("SelectedLocalFormWidth", &sizes[0]) != S_OK ||
            manager_->GetOptionInt("SelectedLocalFormLength", &sizes[1]) != S_OK)
            return E_FAIL;
        return Answer(kADT_SIZE, sizes, sizeof sizes, type, data, size);
    }
    return PaperAttribute(option, keyword, type, data, size);
}

// ---- MarginsEntryN_PaperSize ----

std::vector<std::string> CFeature_MarginsPaperSize::ListOptions() {
    // The "not defined" entry is put in front after the macro has run over the fixed papers, so
    // the macro cannot remove it. Forms are again limited by size alone.
    std::vector<std::string> options{notDefined_};
    std::vector<std::string> fixed = PaperOptions(33);
    RemoveByOwnMacro(name_, fixed);
    options.insert(options.end(), fixed.begin(), fixed.end());
    const std::vector<std::string> forms = PaperOptionsWithinBounds(4);
    options.insert(options.end(), forms.begin(), forms.end());
    return options;
}

HRESULT CFeature_MarginsPaperSize::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                                    DWORD* size) {
    // The entries after the first start out undefined, while the first keeps its inherited
    // default. The pointer refers to a member and the size includes the NUL.
    if (Equals(keyword, "DefaultOption") && !Equals(name_, "MarginsEntry1_PaperSize")) {
        if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(notDefined_.c_str());
        *size = static_cast<DWORD>(notDefined_.size() + 1);
        return S_OK;
    }
    return CFeature_PaperSizeRelated::GetAttributeImpl(keyword, type, data, size);
}

// Hashes the part of the name before its last bracket, so a change inside the brackets keeps the
// code: "Card (A6)" and "Card (A5)" both hash "Card " with the space. A name with no bracket, or
// with nothing before it, gives 0, which means not defined. Results below 20000 are raised by
// 20000 to stay clear of the fixed papers: 1234 becomes 21234, while 30000 stays.
LONG CFeature_MarginsPaperSize::FormCode(std::u16string_view displayName) {
    const size_t open = displayName.rfind(u'(');
    if (open == std::u16string_view::npos || open == 0) return 0;
    std::vector<BYTE> bytes;
    // Low byte first, whatever the byte order of the machine, followed by two zero bytes. Stored
    // codes depend on this exact sequence, so altering it would orphan them.
    for (char16_t unit : displayName.substr(0, open)) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    const LONG code = ComputeNameCrc16(bytes.data(), bytes.size());
    return code < kFormCodeBase ? code + kFormCodeBase : code;
}

// Turns an option into the number that is stored for it: the first "*DdmMap:" value for a fixed
// paper, a hash of the display name for the rest. 0 covers the undefined entry as well as failed
// lookups.
LONG CFeature_MarginsPaperSize::OptionCode(const std::string& option) {
    if (option == notDefined_ || manager_ == nullptr) return 0;
    if (Contains(PaperOptions(33), option)) {
        std::vector<std::string> values;
        if (manager_->GetOptionAttributeValues(kPaperSize, option, "*DdmMap:", values) != S_OK ||
            values.empty())
            return 0;
        return ParseIntAutoBase(values.front().c_str());
    }
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager_->GetOptionAttribute(kPaperSize, option.c_str(), "DisplayName", &type, &data,
                                     &size) != S_OK)
        return 0;
    return FormCode(Utf8ToWide(AttributeText(type, data, size)));
}

// A code cannot be turned back into a name, so the candidates are listed and their codes computed
// until one agrees; if several share a code, the first listed wins. A code with no match, such as
// that of a form since removed, reads as not defined.
PCSTR CFeature_MarginsPaperSize::FromCode(PCSTR stored) {
    LONG code = 0;
    if (stored == nullptr || !ParseSignedDecimal(stored, &code) || code == 0)
        return notDefined_.c_str();
    if (code < kFormCodeBase) {
        for (const std::string& option : PaperOptions(33))
            if (OptionCode(option) == code) return Keep(option);
    } else {
        for (const std::string& option : PaperOptionsWithinBounds(4))
            if (OptionCode(option) == code) return Keep(option);
    }
    return notDefined_.c_str();
}

// Once the out pointer is valid this succeeds even if the stored value cannot be read; the caller
// then gets the undefined entry.
HRESULT CFeature_MarginsPaperSize::GetOptionImpl(PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    PCSTR stored = nullptr;
    *option = FromCode(CFeature_PlugIn::GetOptionImpl(&stored) == S_OK ? stored : nullptr);
    return S_OK;
}

HRESULT CFeature_MarginsPaperSize::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                            PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    PCSTR stored = nullptr;
    *option = FromCode(CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, &stored) == S_OK
                           ? stored
                           : nullptr);
    return S_OK;
}

HRESULT CFeature_MarginsPaperSize::SetOptionImpl(PCSTR option, DWORD* result) {
    if (option == nullptr) return E_INVALIDARG;
    // An option without a code is stored as "0" and so reads back as not defined, not as an error.
    const std::string code = std::to_string(OptionCode(option));
    return CFeature_PlugIn::SetOptionImpl(code.c_str(), result);
}

// Replaces the caller's pairs by a single one holding this feature's name and the code of the
// first option, then hands it straight to the plug-in model. Passing the pairs on unchanged would
// store an option name where FromCode expects a number.
HRESULT CFeature_MarginsPaperSize::SetOptionsImpl(DEVMODEW* devmode, DWORD size,
                                                  BOOL resolveConflicts,
                                                  const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                                  DWORD* pairsWritten, DWORD* result) {
    if (pairs == nullptr || count == 0 || pairs[0].pszOption == nullptr) return E_INVALIDARG;
    CDeviceModel* plugIn = Model(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    const std::string code = std::to_string(OptionCode(pairs[0].pszOption));
    const PRINT_FEATURE_OPTION pair{name_, code.c_str()};
    return plugIn->SetOptions(devmode, size, resolveConflicts, &pair, 1, pairsWritten, result);
}

HRESULT CFeature_MarginsPaperSize::GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type,
                                                      const BYTE** data, DWORD* size) {
    // The undefined entry is no paper, so its display name comes from the resources.
    if (Equals(option, notDefined_.c_str()) && Equals(keyword, "DisplayName")) {
        if (!LoadString(kNotDefinedName, displayText_)) return E_FAIL;
        return AnswerWide(displayText_, type, data, size);
    }
    return PaperAttribute(option, keyword, type, data, size);
}

// ---- wmPreviewPaperSize / TovrelPaperSize ----

std::vector<std::string> CFeature_wmPreviewPaperSize::ListOptions() {
    // The macro is evaluated for an empty feature name, and "SpecifySize" is then dropped by name,
    // whether or not the macro lists it.
    std::vector<std::string> options = PaperOptions(15);
    RemoveListed("@CM_PaperSize_LONGX", "", options);
    std::erase(options, std::string(kSpecifySize));
    return options;
}

// ---- perfect binding ----

std::vector<std::string> CFeature_PaperSize_PerfectBinding::ListOptions() {
    std::vector<std::string> options = PaperOptions(15);
    RemoveByOwnMacro(name_, options);
    return options;
}

// Fills dimensions_ once, on the first size query. The flag is set before the work, so papers that
// could not be read are not tried again. Without a manager PaperOptions is empty and the loop,
// which uses manager_ unchecked, is not entered.
void CFeature_PaperSize_PerfectBinding::BuildDimensions() {
    if (dimensionsBuilt_) return;
    dimensionsBuilt_ = true;
    for (const std::string& option : PaperOptions(1)) {
        std::vector<std::string> values;
        if (manager_->GetOptionAttributeValues(kPaperSize, option, "*MMDimensions:", values) !=
                S_OK ||
            values.empty())
            continue;
        std::string text;
        // The dimension may arrive as two values or as one text. "2100" and "2970" are joined to
        // "(2100,2970)", the form ParseGpdPair reads; a text with its own brackets is left as it
        // is.
        for (const std::string& v : values) text += (text.empty() ? "" : ",") + v;
        if (text.find('(') == std::string::npos) text = "(" + text + ")";
        LONG w = 0, l = 0;
        // The upper limit keeps the product below in range: 10000000 * 100 is 1000000000, which
        // still fits a 32-bit LONG. From 2100 the product makes 210000 micrometres.
        if (!ParseGpdPair(text, w, l) || w < 0 || l < 0 || w > 10000000 || l > 10000000) continue;
        dimensions_[option] = {w * 100, l * 100};
    }
}

HRESULT CFeature_PaperSize_PerfectBinding::GetOptionAttribute(PCSTR option, PCSTR keyword,
                                                              DWORD* type, const BYTE** data,
                                                              DWORD* size) {
    if (option != nullptr && manager_ != nullptr && Equals(keyword, "PaperDimension")) {
        BuildDimensions();
        // Papers with no usable "*MMDimensions:" fall through to the manager's own
        // "PaperDimension".
        if (auto it = dimensions_.find(option); it != dimensions_.end())
            return Answer(kADT_SIZE, it->second.data(), sizeof(LONG) * 2, type, data, size);
    }
    return PaperAttribute(option, keyword, type, data, size);
}

PCSTR CFeature_PaperSize_PerfectBinding_CoverPaperSize::GetRegionalDefaultPaper() {
    return IsLetterCountry() ? "Tabloid" : "A3";
}

// Takes the four limits together or none: haveBounds_ is set after all of them were read, and
// without it ComputeFinishingSize does not clamp. Without a manager the flag stays clear, so a
// later call can still read them.
void CFeature_PaperSize_PerfectBinding_FinishingSize::ReadBounds() {
    if (boundsRead_ || manager_ == nullptr) return;
    boundsRead_ = true;
    const auto maxL = FirstNumber(manager_, "FinishingSizeLength", "*MaxValue:");
    const auto minL = FirstNumber(manager_, "FinishingSizeLength", "*MinValue:");
    const auto maxW = FirstNumber(manager_, "FinishingSizeWidth", "*MaxValue:");
    const auto minW = FirstNumber(manager_, "FinishingSizeWidth", "*MinValue:");
    if (!maxL || !minL || !maxW || !minW) return;
    haveBounds_ = true;
    maxLength_ = *maxL;
    minLength_ = *minL;
    maxWidth_ = *maxW;
    minWidth_ = *minW;
}

// Gives the size after cutting, in tenths of a millimetre. "Auto" returns the two finishing
// options as they are, without clamping; the two minimum cuts subtract the trim from the body
// paper; other methods give 0 x 0. With a body of 2100 x 2970, a "*MinLength:" of 3000 and a
// "*MaxLength:" of 6000, the result before clamping is 2070 x 2910.
std::array<LONG, 2> CFeature_PaperSize_PerfectBinding_FinishingSize::ComputeFinishingSize() {
    ReadBounds();
    std::string method;
    if (manager_ == nullptr || manager_->GetOption("CutMethod", method) != S_OK) return {0, 0};
    if (method == "Auto") {
        LONG w = 0, l = 0;
        manager_->GetOptionInt("FinishingSizeWidth", &w);
        manager_->GetOptionInt("FinishingSizeLength", &l);
        return {w, l};
    }
    if (method != "CutMinForeEdge" && method != "CutMinThreeEdges") return {0, 0};
    // The division brings micrometres to tenths of a millimetre and drops the rest, so 650 becomes
    // 6. A trim that cannot be read counts as none.
    auto trim = [&](const char* keyword) -> LONG {
        std::vector<std::string> values;
        LONG v = 0;
        if (manager_->GetOptionAttributeValues("CutMethod", method, keyword, values) != S_OK ||
            values.empty() || !ParseSignedDecimal(values.front().c_str(), &v))
            return 0;
        return v / 100;
    };
    const LONG minTrim = trim("*MinLength:");
    const LONG maxTrim = trim("*MaxLength:");
    std::array<LONG, 2> body{};
    GetPaperDimensionMm(manager_, "BodyPaperSize", body);
    LONG width = body[0] - minTrim;
    LONG length = body[1] - maxTrim;
    // Clamp without assuming the bounds are ordered.
    auto clamp = [](LONG v, LONG lo, LONG hi) { return v > hi ? hi : (v < lo ? lo : v); };
    if (haveBounds_) {
        width = clamp(width, minWidth_, maxWidth_);
        length = clamp(length, minLength_, maxLength_);
    }
    return {width, length};
}

HRESULT CFeature_PaperSize_PerfectBinding_FinishingSize::GetOptionAttribute(
    PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) {
    if (Equals(option, kSpecifySize) && Equals(keyword, "PaperDimension")) {
        // Computed anew for each query, because the cut method, the finishing options and the body
        // paper may have changed since the last one.
        const auto finished = ComputeFinishingSize();
        computedWidth_ = finished[0];
        computedLength_ = finished[1];
        // Widened before the multiplication and then held to the range of LONG, so an extreme
        // option value ends at the limit instead of wrapping round.
        const int64_t wide[2] = {int64_t{computedWidth_} * 100, int64_t{computedLength_} * 100};
        LONG sizes[2];
        for (int i = 0; i < 2; ++i)
            sizes[i] = static_cast<LONG>(std::clamp<int64_t>(
                wide[i], std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
        return Answer(kADT_SIZE, sizes, sizeof sizes, type, data, size);
    }
    return CFeature_PaperSize_PerfectBinding::GetOptionAttribute(option, keyword, type, data, size);
}

// ---- CustomPageWidth / CustomPageLength ----

bool CFeature_CustomSize::Build() {
    // Finds both limits on first use and remembers the outcome, failures included. They come from
    // this feature's own attributes, or from the core model's custom page size when that model
    // exists, is not GPD, and the stated version is missing or below 1.2.
    if (built_) return ok_;
    built_ = true;
    auto own = [&](const char* keyword, std::string& out) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        // Calls the base class, because the override in this class would come back to Build and
        // find it marked as done but not yet successful.
        if (CFeature_PlugIn::GetAttributeImpl(keyword, &type, &data, &size) != S_OK) return false;
        out = AttributeText(type, data, size);
        return true;
    };
    bool fromPpd = false;
    if (container_ != nullptr && container_->GetModel(kModelKeyCore) != nullptr &&
        !container_->IsGpd()) {
        std::string version;
        // The small tolerance keeps a text of "1.2" out of the old branch despite floating point
        // rounding: the border is 1.1995, so "1.1" is in and "1.2" is not. A text that is no
        // number reads as 0 and counts as old.
        fromPpd = manager_ == nullptr ||
                  manager_->GetGlobalAttributeString("*DQDSpecVersion:", version) != S_OK ||
                  std::atof(version.c_str()) <= 1.2 - 0.0005;
    }
    if (!fromPpd) {
        ok_ = own("*MinValue:", min_) && own("*MaxValue:", max_);
        return ok_;
    }
    CDeviceModel* core = Model(kModelKeyCore);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // Six LONGs are needed because the length limits sit in the last two.
    if (core == nullptr ||
        core->GetOptionAttribute("PageSize", "CustomPageSize", "ParamCustomPageSize", &type, &data,
                                 &size) != S_OK ||
        data == nullptr || size < 6 * sizeof(LONG))
        return false;
    // Each parameter takes three LONGs, and its minimum and maximum are the second and third.
    // Width therefore starts at index 1 and length at index 4.
    const size_t parameter = Equals(name_, "CustomPageLength") ? 1 : 0;
    LONG bounds[2] = {};
    std::memcpy(bounds, data + (3 * parameter + 1) * sizeof(LONG), sizeof bounds);
    // Kept as text in tenths of a millimetre, the unit PaperOptionsWithinBounds multiplies by 100
    // again: 210000 becomes "2100".
    min_ = std::to_string(bounds[0] / 100);
    max_ = std::to_string(bounds[1] / 100);
    ok_ = true;
    return ok_;
}

HRESULT CFeature_CustomSize::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                              DWORD* size) {
    // The two limits are answered from Build, other keywords by the base class. The size leaves
    // out the final NUL, and the pointer stays good because Build does its work once.
    const bool max = Equals(keyword, "*MaxValue:");
    if (!max && !Equals(keyword, "*MinValue:"))
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
    if (!Build()) return E_FAIL;
    const std::string& text = max ? max_ : min_;
    *type = kADT_ASCII;
    *data = reinterpret_cast<const BYTE*>(text.c_str());
    *size = static_cast<DWORD>(text.size());
    return S_OK;
}

}  // namespace Qzpf
