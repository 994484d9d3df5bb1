/*
 * Translates between the numeric paper-size codes exchanged under function IDs and the named
 * options kept in a DEVMODE. A read takes the option name with ReadOption and turns it into a code
 * through the "*DdmMap:" attribute. A write searches an option list for the name that carries the
 * code and stores it with WriteOption, and enumeration collects the codes of a whole list. The two
 * form adapters work differently: they answer from ListUserForms and never touch the DEVMODE. The
 * adapter classes add no fields of their own, so each call works from its arguments and the owner
 * held by the base.
 */
#include "framework/adapters/paper_size_adapters.h"

#include <array>

#include "framework/adapters/user_forms.h"
#include "framework/util/number_parse.h"
#include "framework/util/settings_queries.h"

namespace Qzpf {

namespace {

// These three IDs must stay in step with the switch in PerfectBindingFeature; an ID listed only
// here would be refused by every method of the adapter.
constexpr WORD kPerfectBindingIds[] = {29277, 29280, 29299};
constexpr WORD kPaperSizeVtgIds[] = {8};
constexpr WORD kOutputPaperSizeIds[] = {262};
constexpr WORD kTovrelIds[] = {1883};

// Each form takes one ID in each of three runs, at the same offset. The widths start at 5889, the
// lengths at 5909 and the names at 5929, which leaves room for 20 forms per run.
constexpr WORD kFirstFormWidthId = 5889;
constexpr WORD kFirstFormLengthId = 5909;
constexpr WORD kFirstFormNameId = 5929;
// Form codes of the paper-size lists start at 10000.
constexpr LONG kFirstListedFormCode = 10000;
// These two codes are written under the fixed option names LONG_A and LONG_B, without needing a
// "PaperSize" option that maps to them.
constexpr LONG kLongPaperA = 311;
constexpr LONG kLongPaperB = 312;

// Builds consecutive IDs at compile time: IdRun<5929, 3> would give 5929, 5930, 5931. The cast is
// needed because First + i is computed as size_t.
template <WORD First, size_t Count>
constexpr std::array<WORD, Count> IdRun() {
    std::array<WORD, Count> ids{};
    for (size_t i = 0; i < Count; ++i) ids[i] = static_cast<WORD>(First + i);
    return ids;
}

// One unbroken run covers widths and then lengths, so it is right only while kFirstFormLengthId
// equals kFirstFormWidthId + kDdmUserFormCount.
constexpr std::array<WORD, 2 * kDdmUserFormCount> kFormSizeIds = [] {
    std::array<WORD, 2 * kDdmUserFormCount> ids{};
    for (size_t i = 0; i < 2 * kDdmUserFormCount; ++i)
        ids[i] = static_cast<WORD>(kFirstFormWidthId + i);
    return ids;
}();
constexpr std::array<WORD, kDdmUserFormCount> kFormNameIds =
    IdRun<kFirstFormNameId, kDdmUserFormCount>();

// Returns null for an unknown ID, which callers must test before using the name; they turn it into
// E_FAIL or false.
const char* PerfectBindingFeature(WORD id) {
    switch (id) {
        case 29277:
            return "BodyPaperSize";
        case 29280:
            return "FinishingSize";
        case 29299:
            return "CoverPaperSize";
        default:
            return nullptr;
    }
}

// Lists the option names of a feature. A null owner counts as E_FAIL, and a failed listing yields
// an empty vector even if some names had been filled in, so callers can loop over the return value
// without a check. Pass `result` when an empty list must be told apart from a failed one.
std::vector<std::string> OptionsOf(CDeviceModelMgr* owner, const char* feature, HRESULT* result) {
    std::vector<std::string> options;
    const HRESULT hr = owner == nullptr ? E_FAIL : owner->GetOptionNames(feature, options, 0);
    if (result != nullptr) *result = hr;
    if (FAILED(hr)) options.clear();
    return options;
}

// The "*DdmMap:" codes, read in "PaperSize", of the options of `feature`
// other than "SameAsPaperSize".
void AppendMappedCodes(CDeviceModelMgr* owner, const char* feature, std::vector<LONG>& values) {
    // A failed listing appends nothing and is not reported, so the EnumValues methods that use
    // this helper still return true.
    for (const std::string& option : OptionsOf(owner, feature, nullptr)) {
        LONG code = 0;
        if (option != "SameAsPaperSize" && OptionDdmMap(owner, "PaperSize", option, &code))
            values.push_back(code);
    }
}

// The first "PaperSize" option whose code is `value`, or empty.
std::string PaperOptionForCode(CDeviceModelMgr* owner, LONG value) {
    for (const std::string& option : OptionsOf(owner, "PaperSize", nullptr))
        if (PaperSizeCode(owner, option) == value) return option;
    return {};
}

}  // namespace

LONG PaperSizeCode(CDeviceModelMgr* owner, const std::string& option) {
    return ParseIntAutoBase(MapPaperSizeThroughDdmMap(owner, option).c_str());
}

// Only an exact S_OK counts as found, and `code` is left untouched when the result is false.
// Unlike PaperSizeCode, this lets a caller tell a missing code from a code of 0.
bool OptionDdmMap(CDeviceModelMgr* owner, const char* feature, const std::string& option,
                  LONG* code) {
    std::vector<std::string> values;
    if (owner == nullptr ||
        owner->GetOptionAttributeValues(feature, option, "*DdmMap:", values) != S_OK ||
        values.empty())
        return false;
    *code = ParseIntAutoBase(values.front().c_str());
    return true;
}

// ---- perfect binding ------------------------------------------------------------------

CDdmAdpt_PaperSize_PerfectBinding::CDdmAdpt_PaperSize_PerfectBinding(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kPerfectBindingIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_PaperSize_PerfectBinding::GetValue(DEVMODEW* devmode, DWORD size, WORD id,
                                                    LONG* value) {
    const char* feature = PerfectBindingFeature(id);
    std::string option;
    if (feature == nullptr || value == nullptr ||
        FAILED(ReadOption(devmode, size, feature, option)))
        return E_FAIL;
    *value = PaperSizeCode(Owner(), option);
    return S_OK;
}

HRESULT CDdmAdpt_PaperSize_PerfectBinding::SetValue(DEVMODEW* devmode, DWORD size, WORD id,
                                                    LONG value) {
    const char* feature = PerfectBindingFeature(id);
    if (feature == nullptr) return E_FAIL;
    // OptionsOf sets `listed` before the first pass of the loop. A code that no option carries
    // therefore writes nothing and returns the result of the listing, which is S_OK when the
    // listing worked.
    HRESULT listed = S_OK;
    for (const std::string& option : OptionsOf(Owner(), feature, &listed))
        if (PaperSizeCode(Owner(), option) == value)
            return WriteOption(devmode, size, feature, option.c_str());
    return listed;
}

bool CDdmAdpt_PaperSize_PerfectBinding::EnumValues(WORD id, std::vector<LONG>& values) {
    const char* feature = PerfectBindingFeature(id);
    HRESULT listed = E_FAIL;
    if (feature == nullptr) return false;
    for (const std::string& option : OptionsOf(Owner(), feature, &listed)) {
        LONG code = 0;
        // Options without a code in "PaperSize" are left out, and the call still succeeds; only an
        // unknown ID or a failed listing gives false.
        if (OptionDdmMap(Owner(), "PaperSize", option, &code)) values.push_back(code);
    }
    return SUCCEEDED(listed);
}

// ---- paper size for the marking plug-in ------------------------------------------------

CDdmAdpt_PaperSizeForVTG::CDdmAdpt_PaperSizeForVTG(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kPaperSizeVtgIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_PaperSizeForVTG::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    if (id != 8 || value == nullptr) return E_FAIL;
    std::string option;
    std::vector<std::string> mapped;
    // The order of the tests matters: the map is looked up only once the option has been read. An
    // unreadable option, "SpecifySize" and an option without a map all succeed with 256.
    if (FAILED(ReadOption(devmode, size, "PaperSize", option)) || option == "SpecifySize" ||
        Owner()->GetOptionAttributeValues("PaperSize", option, "*DdmMap:", mapped) != S_OK ||
        mapped.empty()) {
        *value = kPaperCodeNone;
        return S_OK;
    }
    LONG code = 0;
    // A map entry that exists but is not a number is an error, not 256, and `value` is left unset.
    if (!ParseSignedNumber(mapped.front().c_str(), &code)) return E_FAIL;
    *value = code;
    return S_OK;
}

HRESULT CDdmAdpt_PaperSizeForVTG::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return E_FAIL;
}

// ---- output paper size ----------------------------------------------------------------

CDdmAdpt_OutputPaperSize::CDdmAdpt_OutputPaperSize(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kOutputPaperSizeIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_OutputPaperSize::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    if (id != 262 || value == nullptr) return E_FAIL;
    std::string pdl;
    std::string fit;
    // For any PDLKind but "ZLT", FitToNewPage "Off" settles the answer as 267, whatever
    // OutputPaperSize still holds. For "ZLT", or when either option cannot be read,
    // OutputPaperSize alone decides.
    if (SUCCEEDED(ReadOption(devmode, size, "PDLKind", pdl)) && pdl != "ZLT" &&
        SUCCEEDED(ReadOption(devmode, size, "FitToNewPage", fit)) && fit == "Off") {
        *value = kPaperCodeSameAsPaper;
        return S_OK;
    }
    std::string output;
    if (FAILED(ReadOption(devmode, size, "OutputPaperSize", output))) return E_FAIL;
    *value = output == "SameAsPaperSize" ? kPaperCodeSameAsPaper : PaperSizeCode(Owner(), output);
    return S_OK;
}

HRESULT CDdmAdpt_OutputPaperSize::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (id != 262) return E_FAIL;
    // Mirrors GetValue: "ZLT" expresses 267 through OutputPaperSize itself, the other kinds
    // through the FitToNewPage switch, leaving the stored output size as it was.
    if (value == kPaperCodeSameAsPaper) {
        std::string pdl;
        const HRESULT hr = ReadOption(devmode, size, "PDLKind", pdl);
        if (FAILED(hr)) return hr;
        if (pdl == "ZLT") return WriteOption(devmode, size, "OutputPaperSize", "SameAsPaperSize");
        return WriteOption(devmode, size, "FitToNewPage", "Off");
    }
    HRESULT result = S_OK;
    const std::string paper = PaperOptionForCode(Owner(), value);
    if (!paper.empty()) {
        // Both writes are carried out, in this order, before FirstFailure looks at their results,
        // so a failed first write does not prevent the second.
        result = FirstFailure({WriteOption(devmode, size, "FitToNewPage", "On"),
                               WriteOption(devmode, size, "OutputPaperSize", paper.c_str())});
    }
    // Runs after the lookup so that the fixed names win for 311 and 312 even if a "PaperSize"
    // option has the same code. Any other code without a match leaves `result` at S_OK with
    // nothing written.
    if (value == kLongPaperA || value == kLongPaperB) {
        result = FirstFailure({WriteOption(devmode, size, "FitToNewPage", "On"),
                               WriteOption(devmode, size, "OutputPaperSize",
                                           value == kLongPaperA ? "LONG_A" : "LONG_B")});
    }
    return result;
}

bool CDdmAdpt_OutputPaperSize::EnumValues(WORD id, std::vector<LONG>& values) {
    if (id != 262) return false;
    // 267 stands for "SameAsPaperSize", which AppendMappedCodes skips.
    values.push_back(kPaperCodeSameAsPaper);
    AppendMappedCodes(Owner(), "OutputPaperSize", values);
    return true;
}

CDdmAdpt_OutputPaperSizeForVTG::CDdmAdpt_OutputPaperSizeForVTG(CDeviceModelMgr* owner)
    : CDdmAdpt_OutputPaperSize(owner) {}

HRESULT CDdmAdpt_OutputPaperSizeForVTG::GetValue(DEVMODEW* devmode, DWORD size, WORD id,
                                                 LONG* value) {
    const HRESULT hr = CDdmAdpt_OutputPaperSize::GetValue(devmode, size, id, value);
    // Reading `value` is safe after success because the base method rejects a null pointer. For
    // example, 10005 becomes 262, while 267 passes through unchanged.
    if (SUCCEEDED(hr) && *value >= kFirstListedFormCode) *value = 262;
    return hr;
}

// This override is what makes the adapter read-only; the inherited SetValue would write to the
// DEVMODE.
HRESULT CDdmAdpt_OutputPaperSizeForVTG::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return E_FAIL;
}

bool CDdmAdpt_OutputPaperSizeForVTG::EnumValues(WORD, std::vector<LONG>&) {
    return false;
}

// ---- output paper size, PostScript -----------------------------------------------------

CDdmAdpt_OutputPaperSize_PS::CDdmAdpt_OutputPaperSize_PS(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kOutputPaperSizeIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_OutputPaperSize_PS::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    if (id != 262 || value == nullptr) return E_FAIL;
    *value = kPaperCodeSameAsPaper;
    std::string bookletFit;
    std::string bookletOutput;
    LONG code = 0;
    // The booklet size wins only if all four conditions hold. Its code comes from the map of
    // "BookletOutputPaperSize" itself; without one, control falls through to the ordinary output
    // size.
    if (SUCCEEDED(ReadOption(devmode, size, "BookletFitToNewPage", bookletFit)) &&
        bookletFit == "On" &&
        SUCCEEDED(ReadOption(devmode, size, "BookletOutputPaperSize", bookletOutput)) &&
        OptionDdmMap(Owner(), "BookletOutputPaperSize", bookletOutput, &code)) {
        *value = code;
        return S_OK;
    }
    std::string fit;
    std::string output;
    // If FitToNewPage is not "On", or either option cannot be read, the 267 set at the start
    // stands.
    if (SUCCEEDED(ReadOption(devmode, size, "FitToNewPage", fit)) && fit == "On" &&
        SUCCEEDED(ReadOption(devmode, size, "OutputPaperSize", output))) {
        std::string device;
        // Only the "Brillen" device answers "SameAsPaperSize" directly with 267. Elsewhere that
        // name is looked up in "PaperSize" like any other, and gives 256 when it has no code.
        if (CurrentOption("pfsst_DevicePF", device) && device == "Brillen" &&
            output == "SameAsPaperSize")
            *value = kPaperCodeSameAsPaper;
        else
            *value = OptionDdmMap(Owner(), "PaperSize", output, &code) ? code : kPaperCodeNone;
    }
    return S_OK;
}

HRESULT CDdmAdpt_OutputPaperSize_PS::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (id != 262) return E_FAIL;
    std::string bookletFit;
    // The booklet switch decides which feature is written, so a failure to read it ends the call
    // before any change.
    const HRESULT hr = ReadOption(devmode, size, "BookletFitToNewPage", bookletFit);
    if (FAILED(hr)) return hr;
    if (value == kPaperCodeSameAsPaper) {
        if (bookletFit != "Off") return WriteOption(devmode, size, "BookletFitToNewPage", "Off");
        return WriteOption(devmode, size, "FitToNewPage", "Off");
    }
    HRESULT result = S_OK;
    // Any setting other than "Off" counts as booklet here, whereas GetValue asks for exactly "On".
    const bool booklet = bookletFit != "Off";
    const char* feature = booklet ? "BookletOutputPaperSize" : "OutputPaperSize";
    // The loop does not stop at a match: if several options share the code, each is written in
    // turn, and the last one stays and supplies the result.
    for (const std::string& option : OptionsOf(Owner(), feature, nullptr)) {
        LONG code = 0;
        if (!OptionDdmMap(Owner(), feature, option, &code) || code != value) continue;
        if (booklet)
            result = WriteOption(devmode, size, feature, option.c_str());
        else
            result = FirstFailure({WriteOption(devmode, size, "FitToNewPage", "On"),
                                   WriteOption(devmode, size, feature, option.c_str())});
    }
    return result;
}

bool CDdmAdpt_OutputPaperSize_PS::EnumValues(WORD id, std::vector<LONG>& values) {
    if (id != 262) return false;
    // Lists the ordinary output sizes whatever the booklet setting, and does not add 267 as the
    // Unidrv variant does.
    AppendMappedCodes(Owner(), "OutputPaperSize", values);
    return true;
}

// ---- Tovrel paper size ----------------------------------------------------------------

CDdmAdpt_TovrelPaperSize::CDdmAdpt_TovrelPaperSize(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kTovrelIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_TovrelPaperSize::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    if (id != 1883 || value == nullptr) return E_FAIL;
    std::string option;
    const HRESULT hr = ReadOption(devmode, size, "TovrelPaperSize", option);
    if (FAILED(hr)) return hr;
    *value = PaperSizeCode(Owner(), option);
    return S_OK;
}

HRESULT CDdmAdpt_TovrelPaperSize::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (id != 1883 || value == kPaperCodeSameAsPaper) return E_FAIL;
    // The name is found in the "PaperSize" list but written to "TovrelPaperSize", so both features
    // must use the same option names. A code without a match succeeds and changes nothing.
    const std::string paper = PaperOptionForCode(Owner(), value);
    if (paper.empty()) return S_OK;
    return WriteOption(devmode, size, "TovrelPaperSize", paper.c_str());
}

bool CDdmAdpt_TovrelPaperSize::EnumValues(WORD id, std::vector<LONG>& values) {
    if (id != 1883) return false;
    AppendMappedCodes(Owner(), "TovrelPaperSize", values);
    return true;
}

// ---- user forms -----------------------------------------------------------------------

CDdmAdpt_CustomPaperSize::CDdmAdpt_CustomPaperSize(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kFormSizeIds, kDdmTypeNumber) {}

HRESULT CDdmAdpt_CustomPaperSize::GetValue(DEVMODEW*, DWORD, WORD id, LONG* value) {
    // The Lists check must come first: it keeps the subtraction below from running on an ID under
    // the first width ID.
    if (value == nullptr || !Lists(id)) return E_FAIL;
    const bool width = id < kFirstFormLengthId;
    // ID 5911 is not below 5909, so it is a length, and 5911 - 5909 = 2 selects the third form. A
    // position past the end of the list reads as 0, and a stored width of 210000 is returned as
    // 2100.
    const size_t index = id - (width ? kFirstFormWidthId : kFirstFormLengthId);
    const std::vector<FormEntry> forms = ListUserForms(Owner());
    if (index >= forms.size()) {
        *value = 0;
        return S_OK;
    }
    *value = static_cast<LONG>((width ? forms[index].width : forms[index].length) / 100);
    return S_OK;
}

// Reports success although nothing is stored, unlike the plug-in adapters above, which refuse
// writes with E_FAIL.
HRESULT CDdmAdpt_CustomPaperSize::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

CDdmAdpt_CustomPaperName::CDdmAdpt_CustomPaperName(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kFormNameIds, kDdmTypeText, 2 * 32) {}

HRESULT CDdmAdpt_CustomPaperName::GetString(DEVMODEW*, DWORD, WORD id, std::u16string& text) {
    if (!Lists(id)) return E_FAIL;
    const size_t index = id - kFirstFormNameId;
    const std::vector<FormEntry> forms = ListUserForms(Owner());
    // An ID without a form gives an empty name and still succeeds, matching the 0 returned for its
    // width and length.
    text = index < forms.size() ? forms[index].displayName : std::u16string();
    return S_OK;
}

HRESULT CDdmAdpt_CustomPaperName::SetString(DEVMODEW*, DWORD, WORD, const std::u16string&) {
    return S_OK;
}

}  // namespace Qzpf
