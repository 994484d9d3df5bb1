/*
 * Works out answers for print features whose default or current option depends on the locale, the
 * pre-configuration, the registry or other settings. Defaults are answered in GetAttributeImpl for
 * the keyword "DefaultOption", current options in GetOptionImpl and its DEVMODE twin, and changes
 * go through SetOptionImpl and SetOptionsImpl. An override settles its special case and usually
 * leaves the rest to CFeature_Kind. Other settings are reached through the manager, from its
 * current state or from a given DEVMODE. Answers are pointers into members, statics or literals,
 * so a feature object must outlive the use of what it returned. Several defaults are computed on
 * first request and then kept, so a later locale change does not reach an object that has already
 * answered.
 */
#include "framework/features/feature_kinds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>

#include "framework/description/preconfig.h"
#include "framework/features/attribute_text.h"
#include "framework/features/paper_geometry.h"
#include "framework/features/user_id_component.h"
#include "framework/model/default_doc_folder.h"
#include "framework/model/device_model_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/hex_text.h"
#include "framework/util/number_parse.h"
#include "framework/util/printer_id.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/com/combase.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

namespace {

// A null text compares unequal here instead of reaching strcmp, so callers can pass a keyword or
// option unchecked.
bool Equals(PCSTR text, const char* expected) {
    return text != nullptr && std::strcmp(text, expected) == 0;
}

// The locale holds the country code as decimal text, so "49" becomes 49. A failed query or a text
// that is not a number gives no value, and callers then keep their general default.
std::optional<DWORD> UserCountry() {
    WCHAR buffer[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, 16) <= 0) return std::nullopt;
    buffer[15] = 0;
    DWORD code = 0;
    if (!ParseUnsignedDecimal(WideToUtf8(buffer).c_str(), &code)) return std::nullopt;
    return code;
}

// The pre-configuration's default, else its enforced value, of `feature`.
bool PreConfigured(IDeviceModelMgr* manager, const std::string& feature, std::string& value) {
    // Without a manager there is no printer handle to look the configuration up by, so the caller
    // goes on to its own default.
    if (manager == nullptr) return false;
    CPreConfigInfo config(manager->GetPrinterHandle(), nullptr);
    return config.GetDefaultValue(feature, value) || config.GetEnforcedValue(feature, value);
}

}  // namespace

// ---- shared helpers ----

bool CFeature_Kind::Read(const char* feature, std::string& option, DEVMODEW* devmode, DWORD size) {
    // There are two separate sources: without a DEVMODE the manager's current option, with one
    // only that DEVMODE. A setting missing from the DEVMODE is reported as unreadable and not
    // looked up in the manager instead.
    if (manager_ == nullptr) return false;
    if (devmode == nullptr) return manager_->GetOption(feature, option) == S_OK;
    PCSTR text = nullptr;
    if (manager_->GetOptionFromDevmode(devmode, size, feature, &text) != S_OK || text == nullptr)
        return false;
    // Copied at once, so the caller does not depend on how long the pointer handed back by the
    // manager stays valid.
    option = text;
    return true;
}

bool CFeature_Kind::IsSetting(const char* feature, const char* value, DEVMODEW* devmode,
                              DWORD size) {
    // An unreadable setting gives false, so a negated call means "different or unreadable". Where
    // the two must be told apart, use Read directly.
    std::string option;
    return Read(feature, option, devmode, size) && option == value;
}

HRESULT CFeature_Kind::AnswerText(const std::string& text, DWORD* type, const BYTE** data,
                                  DWORD* size) {
    // The answer points into `text` itself, so callers must pass a member or a static, never a
    // temporary. The size counts the terminator: "Off" is answered with size 4.
    if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
    *type = kADT_ASCII;
    *data = reinterpret_cast<const BYTE*>(text.c_str());
    *size = static_cast<DWORD>(text.size() + 1);
    return S_OK;
}

bool CFeature_Kind::IsDefaultOption(PCSTR keyword) {
    return Equals(keyword, "DefaultOption");
}

// ---- AccountingSystem ----

bool CanCreateAccountingComponent() {
    // A failure here can mean that the thread already runs COM in another mode. COM is usable
    // then, so the creation is tried regardless, and only a successful initialization is balanced
    // below.
    const HRESULT init = CoInitialize(nullptr);
    void* object = nullptr;
    const HRESULT hr = CoCreateInstance(kUserIdServerClass, nullptr, CLSCTX_INPROC_SERVER,
                                        kUserIdServerInterface, &object);
    // The object has to be released before CoUninitialize, which may unload the server that holds
    // its code.
    if (object != nullptr) static_cast<IUnknown*>(object)->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    return SUCCEEDED(hr) && object != nullptr;
}

HRESULT CFeature_AccountingSystem::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                                    DWORD* size) {
    // The base answer is fetched first and only then replaced by "Standard". That happens when the
    // feature set is readable and is either not "QZ" or is "QZ" without a creatable component.
    // With an unreadable feature set the base answer stands. The component is tried only for "QZ",
    // because the other test comes first.
    const HRESULT hr = CFeature_Kind::GetAttributeImpl(keyword, type, data, size);
    if (!IsDefaultOption(keyword) || data == nullptr || size == nullptr) return hr;
    std::string featureSet;
    if (Read("pfsst_FeatureSet", featureSet) &&
        (featureSet != "QZ" || !CanCreateAccountingComponent())) {
        *data = reinterpret_cast<const BYTE*>(standard_.c_str());
        *size = static_cast<DWORD>(standard_.size() + 1);
    }
    return hr;
}

// ---- WarningDisplaying ----

namespace {

constexpr char16_t kDontShowKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

}  // namespace

// The choice is kept as the presence of a registry value named after the printer id: present means
// "NotShow", absent means "Show". The second value, the id followed by "IsInitialized", separates
// a chosen "Show" from a printer that was never asked about.
HRESULT CFeature_WarningDisplaying::GetOptionImpl(PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    std::u16string id;
    if (manager_ == nullptr || !GetPrinterId(manager_->GetPrinterHandle(), id)) return E_FAIL;
    CCurrentUserRegAccess key(kDontShowKey);
    std::u16string text;
    if (key.ReadString(id + u"IsInitialized", text)) {
        current_ = key.ReadString(id, text) ? "NotShow" : "Show";
        DWORD result = 0;
        // The base version is called by name so that its option follows the registry. This class's
        // own SetOptionImpl would write the registry again during a read.
        CFeature_Kind::SetOptionImpl(current_.c_str(), &result);
        *option = current_.c_str();
        return S_OK;
    }
    // Never asked on this printer: the description's default.
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = GetAttribute("DefaultOption", &type, &data, &size);
    if (hr != S_OK) return hr;
    // The text is kept in the member because the caller receives only a pointer to it.
    current_ = AttributeText(type, data, size);
    *option = current_.c_str();
    return S_OK;
}

// The DEVMODE is ignored because the choice belongs to the user's registry, so the answer is the
// same for whichever DEVMODE is passed.
HRESULT CFeature_WarningDisplaying::GetOptionFromDevmodeImpl(DEVMODEW*, DWORD, PCSTR* option) {
    return GetOptionImpl(option);
}

HRESULT CFeature_WarningDisplaying::SetOptionImpl(PCSTR option, DWORD* result) {
    if (option == nullptr) return E_INVALIDARG;
    std::u16string id;
    if (manager_ == nullptr || !GetPrinterId(manager_->GetPrinterHandle(), id)) return E_FAIL;
    std::u16string userKey;
    // The registry is written only when the printer's own user key exists. Otherwise the choice
    // goes to the base option alone.
    if (GetPrinterUserRegistryPath(manager_->GetPrinterHandle(), userKey) &&
        CCurrentUserRegAccess(userKey).KeyExists()) {
        CCurrentUserRegAccess key(kDontShowKey);
        // Reading back tests only whether the value exists, so "Show" has to delete it; writing
        // some other text would still read as "NotShow". An option other than "Show" counts as
        // hiding the dialog.
        if (Equals(option, "Show"))
            key.DeleteValue(id);
        else
            key.WriteString(id, u"no");
        std::u16string initialized;
        // The marker is rewritten only when it is missing or differs from "On", which spares a
        // write on later changes.
        if (!key.ReadString(id + u"IsInitialized", initialized) || initialized != u"On")
            key.WriteString(id + u"IsInitialized", u"On");
    }
    return CFeature_Kind::SetOptionImpl(option, result);
}

HRESULT CFeature_WarningDisplaying::SetOptionsImpl(DEVMODEW*, DWORD, BOOL,
                                                   const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                                   DWORD* pairsWritten, DWORD* result) {
    // Only the first pair is applied, and the DEVMODE is left alone. With three pairs and a
    // successful change, `pairsWritten` becomes 1.
    if (pairs == nullptr || count == 0) return E_INVALIDARG;
    DWORD local = 0;
    const HRESULT hr = SetOptionImpl(pairs[0].pszOption, result != nullptr ? result : &local);
    if (pairsWritten != nullptr) *pairsWritten = hr == S_OK ? 1 : 0;
    return hr;
}

// ---- FunctionSettings ----

PCSTR CFeature_FunctionSettings::Derive(DEVMODEW* devmode, DWORD size) {
    // The tests run in order of precedence and the first match wins. With offset stacking and
    // stapling both set the answer is "FS_Offset", and stapling is never looked at. The results
    // are literals, so the returned pointer needs no owner.
    auto is = [&](const char* feature, const char* value) {
        return IsSetting(feature, value, devmode, size);
    };
    // Read and different: an unreadable setting does not count as set.
    auto isNot = [&](const char* feature, const char* value) {
        std::string option;
        return Read(feature, option, devmode, size) && option != value;
    };
    // Offset is the only function combined with another one: with punching also set it gives
    // "FS_Punch_Offset", and punching alone is caught by the next test.
    if (isNot("OffsetStacking", "None"))
        return isNot("PunchHoleInMenu", "None") ? "FS_Punch_Offset" : "FS_Offset";
    if (isNot("PunchHoleInMenu", "None")) return "FS_Punch";
    if (isNot("StapleInMenu", "Off")) return "FS_Staple";
    if (is("FoldingType", "BiFoldAndStapleMultiple")) return "FS_SaddleStaple";
    if (is("FoldingType", "BiFoldSingleInside") || is("FoldingType", "BiFoldSingleOutside") ||
        is("FoldingType", "BiFoldMutiple"))
        return "FS_BiFold";
    if (is("FoldingType", "CTriFoldSingleInside") || is("FoldingType", "CTriFoldSingleOutside"))
        return "FS_CFold";
    if (is("FoldingType", "ZTriFoldSingleInside") || is("FoldingType", "ZTriFoldSingleOutside"))
        return "FS_ZFold";
    // A tray set to "Interposer" counts only while its cover or separator is switched on, so a
    // tray choice left over from a cover now off has no effect.
    if ((is("AddFrontCover", "On") && is("FrontCoverTray", "Interposer")) ||
        (is("AddBackCover", "On") && is("BackCoverTray", "Interposer")) ||
        (is("InsertSeparators", "True") && is("SeparatorTray", "Interposer")))
        return "FS_Interposer";
    // Reached only when nothing above matched. A stacker setting that cannot be read falls through
    // to "FS_Default".
    if (isNot("Stacker", "False")) return "FS_HCStacker";
    return "FS_Default";
}

HRESULT CFeature_FunctionSettings::GetOptionImpl(PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    *option = Derive(nullptr, 0);
    return S_OK;
}

HRESULT CFeature_FunctionSettings::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                            PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    *option = Derive(devmode, size);
    return S_OK;
}

// ---- TrueTypeFont / TTOption ----

PCSTR CFeature_TrueTypeFont::GetRegionalDefault() {
    // The feature's own name picks one of two vocabularies for the same decision. Country 30 gives
    // "Bitmap" for "TTOption" and "UseTrueTypeFont" otherwise; country 49, or no known country,
    // gives "SubDev" or "UseTrueTypeFontReplacePrinterFont".
    const bool option = Equals(name_, "TTOption");
    const auto country = UserCountry();
    if (country && (*country == 7 || *country == 30 || *country == 359))
        return option ? "Bitmap" : "UseTrueTypeFont";
    return option ? "SubDev" : "UseTrueTypeFontReplacePrinterFont";
}

HRESULT CFeature_TrueTypeFont::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                                DWORD* size) {
    // The PDL is checked on each call, before the kept default is used, so switching away from PCL
    // brings back the base answer even after a default was computed.
    if (!IsDefaultOption(keyword) || !IsSetting("PDLKind", "PCL"))
        return CFeature_Kind::GetAttributeImpl(keyword, type, data, size);
    // An empty member means "not computed yet". The pre-configuration goes before the regional
    // choice.
    if (default_.empty() && !PreConfigured(manager_, "TrueTypeFont", default_))
        default_ = GetRegionalDefault();
    return AnswerText(default_, type, data, size);
}

// ---- SpecifyZoomValue ----

HRESULT CFeature_SpecifyZoomValue::Compute(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    // Both sizes must come from the same source, the manager or the DEVMODE, or the zoom would
    // relate two unconnected settings. If either is unreadable the call fails and `*option` stays
    // as it was.
    std::string paper, output;
    if (!Read("PaperSize", paper, devmode, size) || !Read("OutputPaperSize", output, devmode, size))
        return E_FAIL;
    // The zoom is bounded to four digits, so the text always fits.
    const DWORD zoom = std::min(CalcFitZoomPercent(manager_, paper, output), kMaxFitZoomPercent);
    // DWORD is an unsigned long, so the cast is needed to match %u. The text lives in the member
    // and is overwritten by the next computation.
    std::snprintf(zoom_, sizeof zoom_, "%u", static_cast<unsigned>(zoom));
    *option = zoom_;
    return S_OK;
}

HRESULT CFeature_SpecifyZoomValue::GetOptionImpl(PCSTR* option) {
    // With application zoom off, the stored option is passed over and the fit zoom is worked out
    // anew, so it follows a change of either paper size.
    if (IsSetting("ApplicationZoom", "Off")) return Compute(nullptr, 0, option);
    return CFeature_Kind::GetOptionImpl(option);
}

HRESULT CFeature_SpecifyZoomValue::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                            PCSTR* option) {
    if (IsSetting("ApplicationZoom", "Off")) return Compute(devmode, size, option);
    return CFeature_Kind::GetOptionFromDevmodeImpl(devmode, size, option);
}

// ---- IndependentScaling ----

bool CFeature_IndependentScaling::Shown() {
    // Asked again on each call, not kept. A missing manager counts as hidden, which leads the
    // callers to answer "Off".
    if (manager_ == nullptr) return false;
    CPreConfigInfo config(manager_->GetPrinterHandle(), nullptr);
    return config.IsDisplayShown(name_);
}

HRESULT CFeature_IndependentScaling::GetOptionImpl(PCSTR* option) {
    if (Shown()) return CFeature_Kind::GetOptionImpl(option);
    if (option == nullptr) return E_INVALIDARG;
    *option = "Off";
    return S_OK;
}

HRESULT CFeature_IndependentScaling::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                              PCSTR* option) {
    // While the feature is hidden, a value stored in the DEVMODE is masked by "Off" but not
    // altered, so it counts again once the feature is shown.
    if (Shown()) return CFeature_Kind::GetOptionFromDevmodeImpl(devmode, size, option);
    if (option == nullptr) return E_INVALIDARG;
    *option = "Off";
    return S_OK;
}

// ---- wmPreviewInColor ----

HRESULT CFeature_PreviewInColor::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                                  DWORD* size) {
    if (!IsDefaultOption(keyword))
        return CFeature_Kind::GetAttributeImpl(keyword, type, data, size);
    // Static, because the answer hands out a pointer into the string that must stay valid after
    // the return.
    static const std::string kOff = "Off", kOn = "On";
    // Either setting is enough for "Off". If neither can be read, the default is "On".
    const bool mono = IsSetting("ColorSwitch", "Mono") || IsSetting("OutputColor", "Gray");
    return AnswerText(mono ? kOff : kOn, type, data, size);
}

// ---- Units ----

HRESULT CFeature_Units::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                         DWORD* size) {
    if (!IsDefaultOption(keyword))
        return CFeature_Kind::GetAttributeImpl(keyword, type, data, size);
    if (default_.empty()) {
        WCHAR measure[4] = {};
        // LOCALE_IMEASURE is the text "0" for metric and "1" for U.S. units. Only exactly "0"
        // gives millimetres, so a failed query ends up as "Inches".
        const bool metric = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4) > 0 &&
                            measure[0] == u'0' && measure[1] == 0;
        default_ = metric ? "Millimeter" : "Inches";
    }
    return AnswerText(default_, type, data, size);
}

// ---- RegionalPaperSetting / SwitchPaperSize ----

namespace {

// One row holds only the regional paper; the switch paper size is derived from the country code
// during the lookup.
struct CountryPaper {
    DWORD country;
    PCSTR regional;
};

// Rows are grouped by paper and not sorted by code, so the table must be searched row by row. Each
// code occurs once.
constexpr CountryPaper kCountryPapers[] = {
    {1, "Inch"},      {2, "Inch"},      {51, "Legal"},    {52, "Legal"},    {54, "Legal"},
    {55, "Legal"},    {56, "Legal"},    {57, "Legal"},    {58, "Legal"},    {593, "Legal"},
    {60, "Kai"},      {62, "Kai"},      {63, "Kai"},      {65, "Kai"},      {66, "Kai"},
    {82, "Kai"},      {84, "Kai"},      {86, "Kai"},      {852, "Kai"},     {886, "Kai"},
    {81, "Mm"},       {7, "Legal13"},   {20, "Legal13"},  {27, "Legal13"},  {30, "Legal13"},
    {31, "Legal13"},  {32, "Legal13"},  {33, "Legal13"},  {34, "Legal13"},  {36, "Legal13"},
    {39, "Legal13"},  {40, "Legal13"},  {41, "Legal13"},  {43, "Legal13"},  {44, "Legal13"},
    {45, "Legal13"},  {46, "Legal13"},  {47, "Legal13"},  {48, "Legal13"},  {49, "Legal13"},
    {61, "Legal13"},  {64, "Legal13"},  {90, "Legal13"},  {91, "Legal13"},  {92, "Legal13"},
    {212, "Legal13"}, {213, "Legal13"}, {216, "Legal13"}, {254, "Legal13"}, {263, "Legal13"},
    {351, "Legal13"}, {353, "Legal13"}, {358, "Legal13"}, {359, "Legal13"}, {420, "Legal13"},
    {421, "Legal13"}, {961, "Legal13"}, {962, "Legal13"}, {963, "Legal13"}, {965, "Legal13"},
    {966, "Legal13"}, {967, "Legal13"}, {968, "Legal13"}, {971, "Legal13"}, {972, "Legal13"},
    {973, "Legal13"}, {974, "Legal13"}, {981, "Legal13"},
};
// Adding or removing a row stops the build until this number is changed too, which catches a row
// lost by accident.
static_assert(std::size(kCountryPapers) == 68);

}  // namespace

bool LookupRegionalPaper(DWORD country, PCSTR& regional, PCSTR& switchPaper) {
    // On a miss both references keep what the caller put in them. For example, 86 gives "Kai" and
    // "GCO", 886 gives "Kai" and "Taiwan", and 999 changes nothing and returns false.
    for (const CountryPaper& row : kCountryPapers)
        if (row.country == country) {
            regional = row.regional;
            switchPaper = country == 86 || country == 852 ? "GCO" : "Taiwan";
            return true;
        }
    return false;
}

HRESULT CFeature_RegionalPaperSetting::GetAttributeImpl(PCSTR keyword, DWORD* type,
                                                        const BYTE** data, DWORD* size) {
    if (!IsDefaultOption(keyword))
        return CFeature_Kind::GetAttributeImpl(keyword, type, data, size);
    // The lookup uses the feature's own name, so the derived switch-paper feature finds its own
    // pre-configured entry with this same code.
    if (default_.empty() && !PreConfigured(manager_, name_, default_)) {
        // These presets are the answer for an unknown country as well as for a code outside the
        // table, so the lookup's result need not be checked.
        PCSTR regional = "Legal13";
        PCSTR switchPaper = "Taiwan";
        if (const auto country = UserCountry())
            LookupRegionalPaper(*country, regional, switchPaper);
        // The virtual call picks the column: for country 1 this class keeps "Inch", while the
        // derived class keeps "Taiwan".
        default_ = FromTable(regional, switchPaper);
    }
    return AnswerText(default_, type, data, size);
}

// ---- MarginShiftPosition ----

HRESULT CFeature_MarginShiftPosition::GetOption(PCSTR* option) {
    // Calling the Impl step directly is what leaves the lock out. Anything else the inherited
    // GetOption does around that step is skipped as well, and the same holds for SetOption below.
    return GetOptionImpl(option);
}

HRESULT CFeature_MarginShiftPosition::SetOption(PCSTR option, DWORD* result) {
    return SetOptionImpl(option, result);
}

// ---- InputBin ----

CFeature_InputBin::CFeature_InputBin(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                     PCSTR name, const DqdNodeRef& node)
    : CFeature_Kind(manager, container, name, node) {
    // Option-level keyword maps count even when the feature itself is not tied.
    if (optionMap_.empty()) BuildOptionMap(container);
}

// The core counts as PostScript when its model is loaded and its description is not a GPD. The
// missing-model test keeps a container without a core from being taken for PostScript.
bool CFeature_InputBin::OnPostScript() const {
    return container_ != nullptr && container_->GetModel(kModelKeyCore) != nullptr &&
           !container_->IsGpd();
}

void CFeature_InputBin::Reconcile(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    // Brings bin and core slot together, preferring to change the bin. Say the bin maps to S1
    // while the slot is S2: the first selectable bin that maps to S2 is taken, and only without
    // one is the slot set to S1. The caller must have checked that `*option` is not null.
    std::string slot;
    PCSTR mapped = nullptr;
    // Nothing is changed when the slot is unreadable, the bin has no mapping or both already
    // agree. Read also fails without a manager, so the manager can be used freely below.
    if (!Read("InputSlot", slot, devmode, size) || !MapOptionName(*option, &mapped) ||
        mapped == nullptr || slot == mapped)
        return;
    // Bins the constraint currently rules out must not be picked, even when they map to the right
    // slot.
    CstOptionSet excluded;
    EvaluateConstraintMacro(manager_, "@CM_InputBin_CannotSelectWhen_HCFTray", "InputBin",
                            excluded);
    // The map is walked by reference because the chosen name is handed out as a pointer. A copied
    // entry would be gone after the return. When several bins share a slot, the first in map order
    // wins.
    for (const auto& [bin, core] : optionMap_) {
        if (core != slot || std::find(excluded.begin(), excluded.end(), bin) != excluded.end())
            continue;
        *option = bin.c_str();
        if (devmode == nullptr) {
            DWORD result = 0;
            // The base version stores the bin only. This class's own override would also write the
            // slot, which already has the wanted value.
            CFeature_Kind::SetOptionImpl(*option, &result);
        } else {
            const PRINT_FEATURE_OPTION pair{name_, *option};
            DWORD written = 0, result = 0;
            CFeature_Kind::SetOptionsImpl(devmode, size, FALSE, &pair, 1, &written, &result);
        }
        return;
    }
    // No bin feeds the core's slot: the core follows the bin.
    const std::string core = mapped;
    // The slot is written to the same place it was read from, so reconciling a DEVMODE leaves the
    // manager's current state alone.
    if (devmode == nullptr)
        manager_->SetOption("InputSlot", core);
    else
        manager_->SetOptionInDevmode(devmode, size, "InputSlot", core.c_str());
}

HRESULT CFeature_InputBin::GetOptionImpl(PCSTR* option) {
    // Reading is not free of side effects on PostScript: Reconcile may store another bin or change
    // the core's slot before the answer is returned.
    const HRESULT hr = CFeature_Kind::GetOptionImpl(option);
    if (hr == S_OK && OnPostScript() && option != nullptr && *option != nullptr)
        Reconcile(nullptr, 0, option);
    return hr;
}

HRESULT CFeature_InputBin::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    const HRESULT hr = CFeature_Kind::GetOptionFromDevmodeImpl(devmode, size, option);
    if (hr == S_OK && OnPostScript() && option != nullptr && *option != nullptr)
        Reconcile(devmode, size, option);
    return hr;
}

HRESULT CFeature_InputBin::SetOptionImpl(PCSTR option, DWORD* result) {
    const HRESULT hr = CFeature_Kind::SetOptionImpl(option, result);
    PCSTR mapped = nullptr;
    // The slot has to follow at once. Otherwise the next read would find the old slot and
    // Reconcile could turn the new bin back into the one belonging to it.
    if (hr == S_OK && OnPostScript() && MapOptionName(option, &mapped) && mapped != nullptr)
        manager_->SetOption("InputSlot", mapped);
    return hr;
}

HRESULT CFeature_InputBin::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                          const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                          DWORD* pairsWritten, DWORD* result) {
    const HRESULT hr = CFeature_Kind::SetOptionsImpl(devmode, size, resolveConflicts, pairs, count,
                                                     pairsWritten, result);
    PCSTR mapped = nullptr;
    // Only the first pair is taken as the bin choice, and the slot follows only after the base
    // call returned S_OK.
    if (hr == S_OK && OnPostScript() && pairs != nullptr && count > 0 &&
        MapOptionName(pairs[0].pszOption, &mapped) && mapped != nullptr) {
        if (devmode == nullptr)
            manager_->SetOption("InputSlot", mapped);
        else
            manager_->SetOptionInDevmode(devmode, size, "InputSlot", mapped);
    }
    return hr;
}

// ---- DefaultSource ----

HRESULT CFeature_DefaultSource::GetOptionImpl(PCSTR* option) {
    // A null DEVMODE stands for the current state, which the shared code below checks through the
    // manager's public DEVMODE.
    return GetOptionFromDevmodeImpl(nullptr, 0, option);
}

HRESULT CFeature_DefaultSource::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                         PCSTR* option) {
    if (option == nullptr) return E_INVALIDARG;
    DEVMODEW* source = devmode != nullptr ? devmode : manager_->GetPublicDevmode();
    // Only a DEVMODE that reaches the field is read (an older or short one does not).
    constexpr DWORD kNeeded = offsetof(DEVMODEW, dmDefaultSource) + sizeof(SHORT);
    // `dmDefaultSource` ends at byte 90, so a `dmSize` of 88 is too short. A passed size of 0 is
    // taken as "not given", which leaves `dmSize` as the only test. Without a passed DEVMODE the
    // size does not matter.
    const bool readable = source != nullptr && source->dmSize >= kNeeded &&
                          (devmode == nullptr || size == 0 || size >= kNeeded);
    // Form-based bin selection is a value of the public field, so it overrides whatever option the
    // feature itself has stored.
    if (readable && source->dmDefaultSource == DMBIN_FORMSOURCE) {
        *option = formSource_.c_str();
        return S_OK;
    }
    if (devmode == nullptr) return CFeature_Kind::GetOptionImpl(option);
    return CFeature_Kind::GetOptionFromDevmodeImpl(devmode, size, option);
}

// ---- wmLogfont ----

namespace {

// Null data and a length of 0 both count as all zero, so an absent value is treated like an unset
// font.
bool AllZero(const BYTE* data, DWORD length) {
    return data == nullptr || std::all_of(data, data + length, [](BYTE b) { return b == 0; });
}

// The text form of the same test: null, a text with no characters and a run of '0' digits all mean
// that no font is set.
bool ZeroText(PCSTR option) {
    return option == nullptr ||
           std::all_of(option, option + std::strlen(option), [](char c) { return c == '0'; });
}

}  // namespace

CFeature_LogFont::CFeature_LogFont(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                   PCSTR name, const DqdNodeRef& node)
    : CFeature_Kind(manager, container, name, node) {}

CFeature_LogFont::~CFeature_LogFont() = default;

void CFeature_LogFont::Build() {
    if (built_) return;
    // Set before the work is done, so a missing description or resource is not retried and the
    // defaults found the first time stay.
    built_ = true;
    default_ = LOGFONTW{};
    default_.lfHeight = 72;
    default_.lfWeight = 400;
    default_.lfQuality = 2;
    CDeviceDescription_PlugIn* description =
        manager_ != nullptr ? manager_->GetPlugInDescription() : nullptr;
    if (description != nullptr) {
        CResourceHandler resources(description->GetDirectory());
        std::u16string text;
        DWORD charset = 0;
        // The charset is changed only if the resource exists and parses as a number; otherwise it
        // stays 0 from the reset above.
        if (resources.LoadDefaultString(description, 21090, text) &&
            ParseUnsignedDecimal(WideToUtf8(text).c_str(), &charset))
            default_.lfCharSet = static_cast<BYTE>(charset);
        if (resources.LoadDefaultString(description, 50109, text)) {
            // At most 31 characters are copied into the 32-unit name. The rest is already zero
            // from the reset, which provides the terminator.
            const size_t units = std::min<size_t>(text.size(), LF_FACESIZE - 1);
            std::copy_n(text.begin(), units, default_.lfFaceName);
        }
    }
    // Must come last: the text is made from the finished bytes, so a field set after this would be
    // missing from it.
    hex_ = BytesToHexString(reinterpret_cast<const BYTE*>(&default_), sizeof default_);
}

const LOGFONTW& CFeature_LogFont::DefaultFont() {
    Build();
    return default_;
}

const std::string& CFeature_LogFont::DefaultHex() {
    Build();
    return hex_;
}

HRESULT CFeature_LogFont::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                           DWORD* size) {
    if (!IsDefaultOption(keyword))
        return CFeature_Kind::GetAttributeImpl(keyword, type, data, size);
    if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
    Build();
    *type = kADT_BINARY;
    *data = reinterpret_cast<const BYTE*>(&default_);
    *size = sizeof default_;
    return S_OK;
}

HRESULT CFeature_LogFont::GetValueImpl(BYTE* buffer, DWORD* size) {
    if (buffer == nullptr || size == nullptr) return E_INVALIDARG;
    // Kept because the base call may overwrite `*size`, while both the zero test and the room
    // check need the caller's original buffer size.
    const DWORD capacity = *size;
    const HRESULT hr = CFeature_Kind::GetValueImpl(buffer, size);
    // The smaller of the two sizes keeps the test inside the caller's buffer even if the base
    // reports more bytes than fit.
    if (hr != S_OK || !AllZero(buffer, std::min(*size, capacity))) return hr;
    if (capacity < sizeof(LOGFONTW)) {
        *size = sizeof(LOGFONTW);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    Build();
    std::memcpy(buffer, &default_, sizeof default_);
    *size = sizeof default_;
    return S_OK;
}

HRESULT CFeature_LogFont::SetValueImpl(const BYTE* data, DWORD length) {
    // An all-zero font is replaced by the full default before it is stored, whatever length was
    // passed in.
    if (!AllZero(data, length)) return CFeature_Kind::SetValueImpl(data, length);
    Build();
    return CFeature_Kind::SetValueImpl(reinterpret_cast<const BYTE*>(&default_), sizeof default_);
}

PCSTR CFeature_LogFont::Fill(PCSTR option) {
    // Returns either the caller's own pointer or one into the default's hex text. That text does
    // not change once built, so the pointer lasts as long as the feature.
    return ZeroText(option) ? DefaultHex().c_str() : option;
}

HRESULT CFeature_LogFont::GetOptionImpl(PCSTR* option) {
    const HRESULT hr = CFeature_Kind::GetOptionImpl(option);
    if (hr == S_OK && option != nullptr) *option = Fill(*option);
    return hr;
}

HRESULT CFeature_LogFont::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    const HRESULT hr = CFeature_Kind::GetOptionFromDevmodeImpl(devmode, size, option);
    if (hr == S_OK && option != nullptr) *option = Fill(*option);
    return hr;
}

HRESULT CFeature_LogFont::SetOptionImpl(PCSTR option, DWORD* result) {
    return CFeature_Kind::SetOptionImpl(Fill(option), result);
}

HRESULT CFeature_LogFont::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                         const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                         DWORD* pairsWritten, DWORD* result) {
    // An empty call goes to the base untouched, because the copy and the access to the first
    // element below need at least one pair.
    if (pairs == nullptr || count == 0)
        return CFeature_Kind::SetOptionsImpl(devmode, size, resolveConflicts, pairs, count,
                                             pairsWritten, result);
    // The caller's array is const, so a copy takes the replacement. Only the first pair is filled
    // in, and the other option texts still belong to the caller.
    std::vector<PRINT_FEATURE_OPTION> filled(pairs, pairs + count);
    filled[0].pszOption = Fill(filled[0].pszOption);
    return CFeature_Kind::SetOptionsImpl(devmode, size, resolveConflicts, filled.data(), count,
                                         pairsWritten, result);
}

// ---- FormFolder ----

HRESULT CFeature_FormFolder::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                              DWORD* size) {
    if (!IsDefaultOption(keyword))
        return CFeature_Kind::GetAttributeImpl(keyword, type, data, size);
    // A flag is used instead of testing for an empty string, so a path that comes out empty is not
    // built again on each request.
    if (!built_) {
        built_ = true;
        DefaultDocFolder folder(manager_ != nullptr ? manager_->GetPlugInDescription() : nullptr,
                                kFolderSegmentId);
        folder_ = WideToUtf8(folder.BuildPath());
    }
    return AnswerText(folder_, type, data, size);
}

// ---- SpecialPagesSummary ----

DWORD CFeature_SpecialPageSummary::BlockSize() {
    if (blockSize_ != 0) return blockSize_;
    // The fallback is stored before the declaration is tried, so a failed attempt is kept too and
    // not parsed again.
    blockSize_ = kDefaultBlockSize;
    std::string declared;
    CDeviceDescription_PlugIn* description =
        manager_ != nullptr ? manager_->GetPlugInDescription() : nullptr;
    std::list<std::string> parts;
    DWORD count = 0;
    // The size is the second part of the declared list: 4096 is taken as it is, while 0, 70000 or
    // a text that is no number leaves 8283. The part count must be tested before std::next steps
    // to that part.
    if (description != nullptr && GetAttributeText("*DataType:", declared) == S_OK &&
        description->SplitList(declared.c_str(), parts) && parts.size() > 1 &&
        ParseUnsignedDecimal(std::next(parts.begin())->c_str(), &count) && count > 0 &&
        count <= kMaxBlockSize)
        blockSize_ = count;
    return blockSize_;
}

HRESULT CFeature_SpecialPageSummary::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                                      DWORD* size) {
    if (!IsDefaultOption(keyword))
        return CFeature_Kind::GetAttributeImpl(keyword, type, data, size);
    if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
    // The zeroed block is created once and its size is never 0, so later calls do not reallocate
    // it and pointers already handed out stay valid.
    if (block_.empty()) block_.assign(BlockSize(), 0);
    *type = kADT_BINARY;
    *data = block_.data();
    *size = static_cast<DWORD>(block_.size());
    return S_OK;
}

}  // namespace Qzpf
