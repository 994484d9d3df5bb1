// The DEVMODE handler's operations that change the settings a merged or
// default DEVMODE carries: the emulation of other drivers' DEVMODEs, the
// first-use defaults of a fresh private block, and the defaults a customized
// driver fixes.
#include <cstring>
#include <exception>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/preconfig.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/modify_devmode.h"
#include "framework/model/core_kind.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/device_model_plugin.h"
#include "framework/model/device_model_public.h"
#include "framework/model/dm_lite_access.h"
#include "framework/util/customize_info.h"
#include "framework/util/devmode_emulation.h"
#include "framework/util/locale_helpers.h"
#include "framework/util/number_parse.h"
#include "framework/util/printer_data.h"
#include "framework/util/spooler_info.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

// Media-type numbers of the emulation start at the first user-defined type.
constexpr DWORD kMediaTypeBase = 513;
constexpr DWORD kIcmIntentSaturate = 1;

// The customize questions of the handler, over its light access.
class LiteCustomizeSource : public ICustomizeLiteAccess {
  public:
    // The source keeps only a reference, so the light access must outlive it. The callers here
    // build it on the stack around *liteAccess_ for one question at a time.
    explicit LiteCustomizeSource(CDMLiteAccess& access) : access_(access) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::list<std::string>& values) override {
        // A customized driver keeps its customized default under its own keyword.
        if (keyword != nullptr && std::strcmp(keyword, "*DefaultOption:") == 0)
            return access_.GetFeatureAttributeValue(feature, keyword, values);
        return access_.GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        return access_.GetGlobalAttributeString(keyword, text);
    }

  private:
    CDMLiteAccess& access_;
};

// The same questions over a device model manager.
class ManagerCustomizeSource : public ICustomizeModelMgr {
  public:
    // The manager is borrowed by reference and must outlive this object. Each override turns a
    // null name into E_INVALIDARG before the manager is reached.
    explicit ManagerCustomizeSource(IDeviceModelMgr& manager) : manager_(manager) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::vector<std::string>& values) override {
        if (feature == nullptr || keyword == nullptr) return E_INVALIDARG;
        return manager_.GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        if (keyword == nullptr) return E_INVALIDARG;
        return manager_.GetGlobalAttributeString(keyword, text);
    }
    HRESULT GetOption(const char* feature, std::string& option) override {
        if (feature == nullptr) return E_INVALIDARG;
        return manager_.GetOption(feature, option);
    }

  private:
    IDeviceModelMgr& manager_;
};

// A core kind other than these two makes both tests false, so !IsPostScript() is not the same as
// IsUnidrv(). Code below uses both forms, and the difference matters when changing a branch.
bool IsUnidrv() {
    return GetProcessCoreKind() == kCoreKindUnidrv;
}

bool IsPostScript() {
    return GetProcessCoreKind() == kCoreKindPostScript;
}

// True when the DEVMODE's own size covers `bytes` bytes of the field at `offset`.
bool Covers(const DEVMODEW* devmode, size_t offset, size_t bytes) {
    // dmSize counts the public part only, without dmDriverExtra. For example, dmCollate lies at
    // offset 100 and takes 2 bytes, so it needs a dmSize of at least 102. A null DEVMODE covers
    // nothing, which spares callers a separate test.
    return devmode != nullptr && devmode->dmSize >= offset + bytes;
}
// The null pointer stands only inside sizeof, which does not evaluate its operand, so nothing is
// dereferenced.
#define QZ_COVERS(devmode, field) \
    Covers(devmode, offsetof(DEVMODEW, field), sizeof(static_cast<DEVMODEW*>(nullptr)->field))

// Only S_OK with a non-empty list counts, and otherwise out keeps its old value. Callers rely on
// that by presetting a fallback in it. They also fill the list in the first argument, which works
// because the list is bound by reference and read only in the body.
bool FirstValue(HRESULT hr, const std::list<std::string>& values, std::string& out) {
    if (hr != S_OK || values.empty()) return false;
    out = values.front();
    return true;
}

// The "*DdmMap:" number of an option (hexadecimal after "0x", else decimal).
bool DdmMapNumber(CDMLiteAccess& access, const char* feature, const char* option, DWORD& number) {
    std::list<std::string> values;
    std::string text;
    // The text is parsed only once a value was found, so a missing attribute and an unreadable
    // number both give false.
    return FirstValue(access.GetOptionAttributeValues(feature, option, "*DdmMap:", values), values,
                      text) &&
           ParseUnsignedNumber(text.c_str(), &number);
}

// The print quality and y resolution of the printer's per-user default
// DEVMODE; false when there is none or it is too short to hold them.
bool ReadUserResolution(HANDLE printer, SHORT& quality, SHORT& yResolution) {
    DWORD needed = 0;
    // The first call passes no buffer and serves only to learn the size. Its return value is
    // ignored, and a size too small for the structure is taken as no answer.
    GetPrinterW(printer, 9, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_9W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 9, buffer.data(), needed, &needed)) return false;
    PRINTER_INFO_9W info;
    // The structure is copied out of the byte buffer, but its pDevMode still points into that
    // buffer. The two values must therefore be read before the vector goes out of scope.
    std::memcpy(&info, buffer.data(), sizeof info);
    const auto* own = reinterpret_cast<const BYTE*>(info.pDevMode);
    const BYTE* end = buffer.data() + buffer.size();
    // One past the last byte needed: dmYResolution starts at 96 and takes 2 bytes, which gives 98.
    // dmPrintQuality lies before it and is covered too.
    constexpr size_t kEnd = offsetof(DEVMODEW, dmYResolution) + sizeof(SHORT);
    // The pointer tests come first because QZ_COVERS reads dmSize through the pointer. A printer
    // with no per-user default has a null pDevMode.
    if (own == nullptr || own < buffer.data() || size_t(end - own) < kEnd ||
        !QZ_COVERS(info.pDevMode, dmYResolution))
        return false;
    quality = info.pDevMode->dmPrintQuality;
    yResolution = info.pDevMode->dmYResolution;
    return true;
}

// Resolution options of a customized driver and their dots per inch.
struct ResolutionName {
    const char* option;
    LONG dpi;
};
// Names are compared exactly, case included, so "DPI600" matches only in this table and "dpi600"
// only in the next one.
constexpr ResolutionName kPsResolutions[] = {{"DPI600", 600}, {"DPI1200", 1200}};
constexpr ResolutionName kUnidrvResolutions[] = {
    {"dpi200", 200}, {"dpi300", 300}, {"dpi400", 400}, {"dpi600", 600}, {"dpi1200", 1200}};

}  // namespace

// ---- the light access and the core ---------------------------------------------------------

CDMLiteAccess* CDevmodeHandler::PointLiteAccess(DEVMODEW* publicDevmode,
                                                std::span<BYTE> privateBlock,
                                                IPrintCoreHelper* coreHelper) {
    CDeviceDescription_PlugIn* description = Description();
    if (description == nullptr) return nullptr;
    // One access is kept and reused between calls. The helper is given only at construction, so a
    // different helper means a new access, while new buffers are simply set on the old one. The
    // returned pointer belongs to the handler and dies at the next rebuild.
    if (!liteAccess_ || liteHelper_ != coreHelper) {
        auto access = std::make_unique<CDMLiteAccess>(printer_, description, publicDevmode,
                                                      privateBlock, coreHelper);
        // The lists are loaded before the new access replaces the member. If loading throws, the
        // former access and its matching liteHelper_ stay as they were.
        access->LoadFeatureLists(true);
        liteAccess_ = std::move(access);
        liteHelper_ = coreHelper;
    } else {
        liteAccess_->SetPublicDevmode(publicDevmode);
        liteAccess_->SetPrivateDevmode(privateBlock);
    }
    return liteAccess_.get();
}

// Sets one feature of the core driver inside the DEVMODE. False covers missing arguments, a
// refusal by the core and an exception alike, and callers treat it as the signal to try another
// place for the setting.
bool CDevmodeHandler::SetCoreOption(DEVMODEW* publicDevmode, IPrintCoreHelper* coreHelper,
                                    const char* feature, const char* option) {
    if (publicDevmode == nullptr || coreHelper == nullptr || feature == nullptr ||
        option == nullptr)
        return false;
    const PRINT_FEATURE_OPTION pair{feature, option};
    DWORD written = 0;
    DWORD result = 0;
    try {
        // The helper is told the whole DEVMODE size, public part plus driver extra: 220 and 1000
        // would give 1220. TRUE asks it to resolve conflicts with other options. Only S_OK counts
        // as success; the pair count and the result code are not looked at.
        return coreHelper->SetOptions(publicDevmode,
                                      DWORD(publicDevmode->dmSize) + publicDevmode->dmDriverExtra,
                                      TRUE, &pair, 1, &written, &result) == S_OK;
    } catch (...) {
        return false;  // a fault inside the core driver's helper
    }
}

// ---- the emulation --------------------------------------------------------------------------

bool CDevmodeHandler::IsDevmodeEmulationOn() {
    // A value stored for the printer decides alone: exactly "On" switches the emulation on, and
    // other text switches it off without asking the description. The description's default is
    // consulted only when no value can be read.
    std::u16string stored;
    if (GetPrinterDataString(printer_, u"DriverSettings", u"DevmodeEmulation", stored))
        return stored == u"On";
    CDeviceDescription_PlugIn* description = Description();
    if (description == nullptr) return false;
    // This temporary access has no DEVMODE, private block or helper, since only the description is
    // asked. The shared liteAccess_ and the buffers it points at stay untouched.
    CDMLiteAccess access(printer_, description, nullptr, {}, nullptr);
    std::list<std::string> values;
    std::string option;
    return FirstValue(
               access.GetFeatureAttributeValue("DevmodeEmulation", "*DefaultOption:", values),
               values, option) &&
           option == "On";
}

// Rewrites the output DEVMODE in place, in an order that matters: translation, then the valid
// fields, then resolution, color and media type. Without an emulation, or with a header word other
// than 1, the call succeeds and changes nothing.
HRESULT CDevmodeHandler::ApplyDevmodeEmulation(OEMDMPARAM* param) {
    if (param == nullptr) return E_FAIL;
    if (!emulation_ || emulation_->GetHeaderWord() != 1) return S_OK;
    CDeviceDescription_PlugIn* description = Description();
    DEVMODEW* devmode = param->pPublicDMOut;
    // dmFields is read and written below, so a DEVMODE whose dmSize ends before it is rejected at
    // once.
    if (description == nullptr || devmode == nullptr ||
        !Covers(devmode, offsetof(DEVMODEW, dmFields), sizeof(DWORD)))
        return E_FAIL;
    try {
        CDeviceModel_PlugIn model(description, OutputBlock(*param), printer_);
        if (!IsDevmodeEmulationOn()) return S_OK;

        // Trays, media types and collation of other drivers become ours, and
        // only the fields the definition keeps stay valid.
        if (emulation_->TranslateDevmode(devmode) != kDmeSuccess) return E_FAIL;
        // A DEVMODE too short to hold dmCollate is evaluated as if collation were 0.
        SHORT collate = QZ_COVERS(devmode, dmCollate) ? devmode->dmCollate : 0;
        DWORD fields = 0;
        if (emulation_->EvaluateItems(devmode->dmFields, collate, &fields) != kDmeSuccess)
            return E_FAIL;
        // From here on dmFields holds the evaluated set. The DM_MEDIATYPE test further down
        // therefore looks at what the definition kept, not at what the application sent.
        devmode->dmFields = fields;

        SHORT value = 0;
        if (emulation_->GetModeValue(kDmeResolution, &value) == kDmeSuccess && value != 0) {
            // The resolution is the user's own default, not the application's.
            // A user who never chose a default of their own keeps the
            // document's resolution: failing here would fail every print.
            SHORT quality = 0;
            SHORT yResolution = 0;
            // Both values change together or not at all. They need a readable user default and an
            // output DEVMODE long enough for dmYResolution.
            if (ReadUserResolution(printer_, quality, yResolution) &&
                QZ_COVERS(devmode, dmYResolution)) {
                devmode->dmPrintQuality = quality;
                devmode->dmYResolution = yResolution;
            }
        }

        value = 0;
        if (emulation_->GetModeValue(kDmeColor, &value) == kDmeSuccess && value != 0) {
            // A DEVMODE without room for dmColor counts as not color and ends up as "Gray".
            const bool color = QZ_COVERS(devmode, dmColor) && devmode->dmColor == DMCOLOR_COLOR;
            // The mode value matters only for color documents: 2 gives "Auto" and another nonzero
            // value gives "Color". Zero never gets here and leaves OutputColor alone.
            const char* output = !color ? "Gray" : (value == 2 ? "Auto" : "Color");
            const PRINT_FEATURE_OPTION pair{"OutputColor", output};
            DWORD result = 0;
            if (model.SetOption(&pair, &result) != S_OK) return E_FAIL;
        }

        value = 0;
        // The media type is considered only if its field bit survived the evaluation and the
        // structure really holds it. The looked-up value just has to be nonzero; the search below
        // compares dmMediaType itself.
        if ((devmode->dmFields & DM_MEDIATYPE) && QZ_COVERS(devmode, dmMediaType) &&
            emulation_->LookupValue(kDmeMedia, &value) == kDmeSuccess && value != 0) {
            const PCSTR* options = nullptr;
            DWORD count = 0;
            if (model.EnumOptions("BypassPaperType", &options, &count) == S_OK &&
                options != nullptr) {
                for (DWORD i = 0; i < count; ++i) {
                    DWORD type = 0;
                    DWORD size = 0;
                    const BYTE* data = nullptr;
                    DWORD number = 0;
                    // An option is skipped when its map number is missing, unreadable or
                    // different. A number of 5 stands for media type 5 + 513 = 518. The attribute
                    // is cut with strnlen to its reported size because it need not end in a zero,
                    // and the sum is done in 64 bits so that a huge number cannot wrap into a
                    // false match.
                    if (options[i] == nullptr ||
                        model.GetOptionAttribute("BypassPaperType", options[i], "*DdmMap:", &type,
                                                 &data, &size) != S_OK ||
                        data == nullptr ||
                        !ParseUnsignedNumber(
                            std::string(reinterpret_cast<const char*>(data),
                                        strnlen(reinterpret_cast<const char*>(data), size))
                                .c_str(),
                            &number) ||
                        uint64_t(number) + kMediaTypeBase != devmode->dmMediaType)
                        continue;
                    const PRINT_FEATURE_OPTION pair{"BypassPaperType", options[i]};
                    DWORD result = 0;
                    // The first match ends the search. Unlike the color step, a refusal here is
                    // ignored, and finding no match at all still returns S_OK.
                    model.SetOption(&pair, &result);
                    break;
                }
            }
        }
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

// ---- after a merge ------------------------------------------------------------------------

void CDevmodeHandler::LoadSettingsFromDevmode(DEVMODEW* publicDevmode, std::span<BYTE> privateBlock,
                                              IPrintCoreHelper* coreHelper) {
    try {
        // This must come first: the steps below work on liteAccess_, and this call creates it or
        // points it at the current buffers.
        CDMLiteAccess* access = PointLiteAccess(publicDevmode, privateBlock, coreHelper);
        if (access == nullptr || privateBlock.size() < kPrivateDevmodeHeaderSize) return;
        // A reference into the caller's block, so clearing it at the end is what makes the
        // first-use defaults run once. If an exception cuts the work short, the flag stays 1 and
        // the next call applies them again.
        BYTE& firstUse = privateBlock[offsetof(QzPrivateDevmode, firstUse)];
        const bool fresh = firstUse == 1;
        // First-use defaults go in before the customized options, so a customized value for the
        // same setting overwrites them.
        if (fresh) ApplyFirstUseDefaults(publicDevmode, privateBlock, coreHelper);

        if (access->IsCustomizedDriver() && QZ_COVERS(publicDevmode, dmFields)) {
            // The customized options choose settings, not which fields the
            // application gave.
            const DWORD fields = publicDevmode->dmFields;
            // A fresh block takes the customized defaults. Later calls apply only the locked
            // features, so a user's choice for an unlocked one is kept.
            const int mode = fresh ? kCustomizeDefault : kCustomizeLocked;
            ApplyCustomizedOptions(mode, publicDevmode, coreHelper);
            if (IsUnidrv()) ApplyCustomizedInputBin(mode, publicDevmode, coreHelper);
            publicDevmode->dmFields = fields;
        }

        // Reconciling runs after the other settings so that it sees their final values, and after
        // dmFields has been restored.
        CModifyDevmode(nullptr, access, Description()).ReconcileAfterMerge(coreHelper);
        firstUse = 0;
    } catch (const std::exception&) {
        // a broken description: the DEVMODE keeps what the merge gave it
    }
}

// Requires liteAccess_ to be set and the block to hold at least the private header;
// LoadSettingsFromDevmode checks both. The result of each core write is ignored, so one refused
// default does not stop the others.
void CDevmodeHandler::ApplyFirstUseDefaults(DEVMODEW* publicDevmode, std::span<BYTE> privateBlock,
                                            IPrintCoreHelper* coreHelper) {
    CDMLiteAccess& access = *liteAccess_;
    // The paper of the locale, by the core's name for it (the GPD writes "LETTER").
    const char* paper = privateBlock[offsetof(QzPrivateDevmode, letterFlag)] == 1 ? "Letter" : "A4";
    std::list<std::string> mapped;
    // Preset with the paper's own name, which is used unchanged when the description has no
    // keyword mapping for it.
    std::string corePaper = paper;
    FirstValue(access.GetOptionAttributeValues(
                   "PaperSize", paper, IsUnidrv() ? "*GPDKeywordMap:" : "*PPDKeywordMap:", mapped),
               mapped, corePaper);
    SetCoreOption(publicDevmode, coreHelper, IsUnidrv() ? "PaperSize" : "PageSize",
                  corePaper.c_str());
    ApplyPreconfiguredDuplex(publicDevmode, coreHelper);

    std::string device;
    if (access.GetOption("pfsst_DevicePF", device) == S_OK && device == "Brillen") {
        std::list<std::string> values;
        std::string option;
        bool described = FirstValue(
            access.GetFeatureAttributeValue("TTOption", "*DefaultOption:", values), values, option);
        // The description's default wins. Only when it gives none is the public DEVMODE model
        // asked, and if that has none either, both TrueType settings are left alone.
        if (!described) {
            // The public field's own default.
            DWORD type = 0, size = 0;
            const BYTE* data = nullptr;
            CDeviceModel_public model(publicDevmode);
            described = model.GetFeatureAttribute("TTOption", "DefaultOption", &type, &data,
                                                  &size) == S_OK &&
                        data != nullptr;
            if (described)
                option.assign(reinterpret_cast<const char*>(data),
                              strnlen(reinterpret_cast<const char*>(data), size));
        }
        // The second option is written only if the first was accepted, which keeps the pair
        // consistent.
        if (described && SetLiteOption(access, Description(), "TTOption", option.c_str()) == S_OK)
            SetLiteOption(access, Description(), "TrueTypeFont",
                          "UseTrueTypeFontReplacePrinterFont");
    }
    // This runs after the block above and may write TTOption again, in which case its value is the
    // one that stays.
    ApplyPclTrueTypeDefault();

    if (IsPostScript()) {
        SetCoreOption(publicDevmode, coreHelper, "%MetafileSpooling", "False");
    } else if (QZ_COVERS(publicDevmode, dmICMIntent)) {
        publicDevmode->dmICMIntent = kIcmIntentSaturate;
    }
}

// Translates a preconfigured duplex default into the core's own wording. "DuplexShortEdge", for
// instance, becomes "DuplexTumble" for PostScript and "HORIZONTAL" otherwise. No preconfigured
// value, or one with another name, leaves the core's duplex setting unchanged.
void CDevmodeHandler::ApplyPreconfiguredDuplex(DEVMODEW* publicDevmode,
                                               IPrintCoreHelper* coreHelper) {
    CPreConfigInfo preconfig(printer_, nullptr);
    std::string duplex;
    if (!preconfig.GetDefaultValue("Duplex", duplex)) return;
    const bool ps = IsPostScript();
    const char* core = nullptr;
    if (duplex == "DuplexLongEdge")
        core = ps ? "DuplexNoTumble" : "VERTICAL";
    else if (duplex == "DuplexShortEdge")
        core = ps ? "DuplexTumble" : "HORIZONTAL";
    if (core != nullptr) SetCoreOption(publicDevmode, coreHelper, "Duplex", core);
}

// The locale's TTOption is the last resort. It is written only when the PDL is PCL, no customized
// TrueTypeFont default exists, and the preconfiguration neither presets nor enforces that feature.
// Needs liteAccess_ to be set.
void CDevmodeHandler::ApplyPclTrueTypeDefault() {
    CDMLiteAccess& access = *liteAccess_;
    std::string pdl;
    if (access.GetOption("PDLKind", pdl) != S_OK || pdl != "PCL") return;
    if (access.IsCustomizedDriver()) {
        LiteCustomizeSource source(access);
        if (CCustomizeInfo(nullptr, &source).HasCustomizedDefault("TrueTypeFont")) return;
    }
    CPreConfigInfo preconfig(printer_, nullptr);
    std::string option;
    // Only the existence of a value matters here; the text read into option is not used.
    if (preconfig.GetDefaultValue("TrueTypeFont", option) ||
        preconfig.GetEnforcedValue("TrueTypeFont", option))
        return;
    SetLiteOption(access, Description(), "TTOption", IsUserCountryRuGrBg() ? "Bitmap" : "SubDev");
}

// ---- customized drivers ---------------------------------------------------------------------

bool CDevmodeHandler::IsCustomized(const char* feature, int mode) {
    // Any mode other than kCustomizeDefault asks whether the feature is locked. Without a light
    // access nothing counts as customized.
    if (!liteAccess_) return false;
    LiteCustomizeSource source(*liteAccess_);
    CCustomizeInfo info(nullptr, &source);
    return mode == kCustomizeDefault ? info.HasCustomizedDefault(feature) : info.IsLocked(feature);
}

// Applies the customized features of the mode, then those of the running core. The result is true
// only if each step succeeded, but a failure does not end the run.
bool CDevmodeHandler::ApplyCustomizedOptions(int mode, DEVMODEW* publicDevmode,
                                             IPrintCoreHelper* coreHelper) {
    static constexpr const char* kDefaultModeFeatures[] = {
        "PaperSize",   "PaperType", "Resolution", "Duplex",       "Collate",
        "Orientation", "ColorMode", "InputBin",   "AppZoomValue", "TTOption",
        "Copies",      "ICMMethod", "ICMIntent"};
    static constexpr const char* kLockedModeFeatures[] = {"InputBin", "ColorMode", "TTOption",
                                                          "PaperType"};
    static constexpr const char* kPostScriptFeatures[] = {
        "MetafileSpool",  "MirroringImage",   "NegativeImage", "Orientation",
        "OutputPSFormat", "OutputPSLevel",    "PageOrder",     "MultipleUp",
        "PSErrorHandler", "TTDownloadFormat", "ImageOrder"};
    bool ok = true;
    auto apply = [&](const char* feature, bool noFallback) {
        // The call stands before "&& ok" on purpose: the other way round, the first failure would
        // short-circuit and skip all later features.
        ok = ApplyCustomizedCoreOption(feature, mode, noFallback, publicDevmode, coreHelper) && ok;
    };
    if (mode == kCustomizeDefault) {
        for (const char* feature : kDefaultModeFeatures) apply(feature, false);
    } else {
        for (const char* feature : kLockedModeFeatures) apply(feature, false);
    }
    if (IsUnidrv()) {
        ok = ApplyCustomizedResolution(mode) && ok;
        ok = ApplyCustomizedTrueType(mode) && ok;
    } else if (IsPostScript()) {
        for (const char* feature : kPostScriptFeatures) apply(feature, true);
        ok = ApplyCustomizedResolution(mode) && ok;
    }
    return ok;
}

// Tries the core first and falls back to the plug-in's own setting. A feature that is not
// customized in this mode returns true because there is nothing to do; false means a customized
// value could not be placed.
bool CDevmodeHandler::ApplyCustomizedCoreOption(const char* feature, int mode, bool noFallback,
                                                DEVMODEW* publicDevmode,
                                                IPrintCoreHelper* coreHelper) {
    if (!liteAccess_ || feature == nullptr) return false;
    CDMLiteAccess& access = *liteAccess_;
    const bool ps = IsPostScript();
    // Outside PostScript the tray feature is looked up as "DefaultSource". The literal "InputBin"
    // is handled separately by ApplyCustomizedInputBin.
    const std::string name =
        !ps && std::strcmp(feature, "InputBin") == 0 ? "DefaultSource" : feature;
    if (!IsCustomized(name.c_str(), mode)) return true;
    LiteCustomizeSource source(access);
    std::string option;
    if (!CCustomizeInfo(nullptr, &source).GetCustomizedDefault(name.c_str(), option)) return false;

    const char* mapKeyword = ps ? "*PPDKeywordMap:" : "*GPDKeywordMap:";
    std::list<std::string> values;
    std::string coreFeature;
    // With no mapping coreFeature stays empty, and the core call below is skipped unless a
    // PostScript special case fills it in.
    FirstValue(access.GetFeatureAttributeValues(name.c_str(), mapKeyword, values), values,
               coreFeature);
    values.clear();
    std::string coreOption;
    const bool mapped = FirstValue(
        access.GetOptionAttributeValues(name.c_str(), option.c_str(), mapKeyword, values), values,
        coreOption);
    // The core gets the page count as decimal text: a map number of "0x4" becomes "4". Without a
    // usable number the text is empty, and the next step may substitute the option name.
    if (ps && name == "MultipleUp") {
        DWORD number = 0;
        coreFeature = "%PagePerSheet";
        coreOption = DdmMapNumber(access, name.c_str(), option.c_str(), number)
                         ? std::to_string(number)
                         : std::string();
    } else if (ps && name == "InputBin") {
        coreFeature = "InputSlot";
    }
    // A PostScript option without a mapping is passed under its own name. For other cores the name
    // stays empty, so the setting goes to the fallback.
    if (ps && !mapped && coreOption.empty()) coreOption = option;

    if (!coreFeature.empty() && !coreOption.empty() &&
        SetCoreOption(publicDevmode, coreHelper, coreFeature.c_str(), coreOption.c_str()))
        return true;

    // The core refused: the setting goes into the plug-in's own copy.
    std::string privateOption = option;
    // Here the fallback stores the tray's map number as text instead of its name, if the
    // description gives a number.
    if (coreFeature == "InputBin") {
        DWORD number = 0;
        if (DdmMapNumber(access, name.c_str(), option.c_str(), number))
            privateOption = std::to_string(number);
    }
    // These features have no fallback in the plug-in, so a refusal by the core is reported as a
    // failure.
    if (name == "PaperType" || coreFeature == "InputSlot" || noFallback) return false;
    return SetLiteOption(access, Description(), name.c_str(), privateOption.c_str()) == S_OK;
}

// Acts only under Unidrv and only when the tray selection method is "Application". Returning true
// also covers the cases where there is nothing to apply.
bool CDevmodeHandler::ApplyCustomizedInputBin(int mode, DEVMODEW* publicDevmode,
                                              IPrintCoreHelper* coreHelper) {
    if (!liteAccess_ || !IsUnidrv()) return true;
    CDMLiteAccess& access = *liteAccess_;
    std::string method;
    if (access.GetOption("PaperTraySelectionMethod", method) != S_OK || method != "Application")
        return true;
    LiteCustomizeSource source(access);
    CCustomizeInfo info(nullptr, &source);
    std::string flag;
    // The flag text is read only to learn that it exists; its content is not examined.
    if (!info.ReadCustomizeFlagText("InputBin", flag) || !IsCustomized("InputBin", mode))
        return true;
    std::string option;
    if (!info.GetCustomizedDefault("InputBin", option)) return false;
    std::list<std::string> values;
    std::string coreOption = option;
    FirstValue(
        access.GetOptionAttributeValues("InputBin", option.c_str(), "*GPDKeywordMap:", values),
        values, coreOption);
    if (SetCoreOption(publicDevmode, coreHelper, "InputBin", coreOption.c_str())) return true;
    DWORD number = 0;
    // When the core refuses the tray, its map number is stored through the light access instead.
    // Without a number the step fails.
    return DdmMapNumber(access, "InputBin", option.c_str(), number) &&
           access.SetOptionInt("InputBin", static_cast<LONG>(number)) == S_OK;
}

// Writes one dpi value to both print quality and y resolution: "dpi600" under Unidrv sets 600
// twice. No customized value, or "Auto" outside PostScript, leaves both as they are and counts as
// success.
bool CDevmodeHandler::ApplyCustomizedResolution(int mode) {
    if (!liteAccess_) return true;
    const bool ps = IsPostScript();
    const char* feature = ps ? "Resolution" : "DriverResolution";
    if (!IsCustomized(feature, mode)) return true;
    LiteCustomizeSource source(*liteAccess_);
    std::string value;
    if (!CCustomizeInfo(nullptr, &source).GetCustomizedDefault(feature, value)) return true;
    if (!ps && value == "Auto") return true;
    LONG dpi = 0;
    for (const ResolutionName& r : ps ? std::span<const ResolutionName>(kPsResolutions)
                                      : std::span<const ResolutionName>(kUnidrvResolutions))
        if (value == r.option) dpi = r.dpi;
    // Zero means the name was not in the table for this core, so nothing is written.
    if (dpi == 0) return false;
    // Both writes are made before their results are combined, so a failed first one does not
    // prevent the second.
    const bool quality = liteAccess_->SetOptionInt("PrintQuality", dpi) == S_OK;
    const bool y = liteAccess_->SetOptionInt("YResolution", dpi) == S_OK;
    return quality && y;
}

bool CDevmodeHandler::ApplyCustomizedTrueType(int mode) {
    if (!liteAccess_ || !IsCustomized("TrueTypeFont", mode)) return true;
    return CModifyDevmode(nullptr, liteAccess_.get(), Description())
        .SyncTrueTypeSettings("TTOption");
}

// ---- the render side and printer initialisation ---------------------------------------------

void CDevmodeHandler::LoadSettingsFromDefaults(DEVMODEW* publicDevmode,
                                               std::span<BYTE> privateBlock,
                                               IPrintCoreHelper* coreHelper) {
    try {
        bool detected = false;
        CDriverCustomizeInfo stored(nullptr, nullptr, printer_);
        // The stored information ends the work only when it gives a definite no. If nothing was
        // detected, the decision falls to the light access below.
        if (!stored.IsCustomizedDriver(&detected) && detected) return;
        CDMLiteAccess* access = PointLiteAccess(publicDevmode, privateBlock, coreHelper);
        if (access == nullptr || !access->IsCustomizedDriver()) return;
        // Only locked features are applied here. The first-use defaults are not run and the
        // block's first-use flag is not touched.
        ApplyCustomizedOptions(kCustomizeLocked, publicDevmode, coreHelper);
        if (IsUnidrv()) ApplyCustomizedInputBin(kCustomizeLocked, publicDevmode, coreHelper);
    } catch (const std::exception&) {
        // a broken description: the DEVMODE keeps what the merge gave it
    }
}

// Copies customized values into the device model under PostScript. True also means that nothing
// applied: no manager, another core or a driver that is not customized.
bool CDevmodeHandler::ApplyCustomizedDefaults(IDeviceModelMgr* manager) {
    if (manager == nullptr || !IsPostScript() || !manager->IsCustomizedDriver()) return true;
    static constexpr const char* kKeywords[] = {
        "AddEuro",         "SendCtrlDAfter", "SendCtrlDBefore",     "ConvertGraphicsTrueGray",
        "InstalledMemory", "JobTimeOut",     "MaxFontSizeAsBitmap", "MinFontSizeAsOutline",
        "OutputProtocol",  "UsedPSMemory",   "ConvertTextTrueGray", "WaitTimeOut"};
    ManagerCustomizeSource source(*manager);
    CCustomizeInfo info(&source, nullptr);
    bool ok = true;
    for (const char* keyword : kKeywords) {
        // Either a customized default or a lock is enough here, unlike IsCustomized, where the
        // mode selects one of the two questions.
        if (!info.HasCustomizedDefault(keyword) && !info.IsLocked(keyword)) continue;
        std::string option;
        // A keyword whose value cannot be read or set only marks the result as failed; the
        // remaining keywords are still processed.
        if (!info.GetCustomizedDefault(keyword, option) ||
            manager->SetOption(keyword, option) != S_OK)
            ok = false;
    }
    return ok;
}

}  // namespace Qzpf
