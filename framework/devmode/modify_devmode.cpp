/*
 * Keeps paired settings in step by reading one side by feature name, working out the option the
 * other side should have, and writing it back. The three entry points choose their steps by the
 * process's core kind and return true when every step whose result they collect did. Steps call
 * the four accessors at the top, which go to the manager or else to the light access. No step
 * result is cached: a later step sees an earlier one's work by reading the settings again, so the
 * order inside an entry point matters. SyncPublicCollate, for one, has to come before
 * SyncCollateField.
 */
#include "framework/devmode/modify_devmode.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <vector>

#include "framework/model/core_kind.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/dm_lite_access.h"
#include "framework/util/locale_helpers.h"
#include "framework/util/number_parse.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {
namespace {

// Compared exactly with what "pfsst_DevicePF" reads, here in IsBrillen and again in
// SyncCollateField.
constexpr char kBrillen[] = "Brillen";
// Copies a Brillen device cannot take from an application.
constexpr LONG kBrillenCopiesLimit = 1000;
// The public paper fields are tenths of a millimetre, form sizes micrometres.
constexpr LONG kMicrometresPerTenthMm = 100;

bool IsUnidrv() {
    return GetProcessCoreKind() == kCoreKindUnidrv;
}

// A separate test, not the opposite of IsUnidrv: when both are false, the entry points skip their
// core-specific steps and keep the shared ones.
bool IsPostScript() {
    return GetProcessCoreKind() == kCoreKindPostScript;
}

// An unreadable "PDLKind" counts as not PCL, and the user's country is looked up only once the
// language is known to be PCL.
bool IsPclForRuGrBg(CModifyDevmode& modify) {
    std::string pdl;
    return modify.GetOption("PDLKind", pdl) == S_OK && pdl == "PCL" && IsUserCountryRuGrBg();
}

}  // namespace

// Tries the access first and falls back to the description when that fails. The fallback finds the
// kept record of the feature, then the option's node under it, then that node's first "*Value:".
// An option whose value text is "2" is thus written as the number 2. A failed lookup returns the
// error of the first try, so the caller learns why the plain write failed.
HRESULT SetLiteOption(CDMLiteAccess& access, CDeviceDescription_PlugIn* description,
                      const char* feature, const char* option) {
    if (feature == nullptr || option == nullptr) return E_INVALIDARG;
    const HRESULT hr = access.SetOption(feature, option);
    // S_FALSE is an answer, not a failure: the customize lock refused the change, and going on
    // would try the same change again as a number.
    if (hr == S_OK || hr == S_FALSE || description == nullptr) return hr;
    for (const LiteFeatureRecord& record : access.DevmodeKept()) {
        if (record.name != feature) continue;
        DqdNodeRef optionNode;
        DqdNodeRef valueNode;
        DWORD number = 0;
        // The searches run left to right, the value search starting from the option node just
        // found. Index 0 counts as not found even when the call returned S_OK.
        if (description->FindChild(&record.node, &optionNode, "*Option:", option) != S_OK ||
            optionNode.index == 0 ||
            description->FindNthChild(&optionNode, &valueNode, "*Value:", 0) != S_OK ||
            valueNode.index == 0)
            return hr;
        const char* text = description->GetNodeValue(&valueNode);
        if (text == nullptr || !ParseUnsignedDecimal(text, &number)) return hr;
        return access.SetOptionInt(feature, static_cast<LONG>(number));
    }
    return hr;
}

// ---- accessors ----------------------------------------------------------------------------

HRESULT CModifyDevmode::GetOption(const char* feature, std::string& option) {
    if (feature == nullptr) return E_INVALIDARG;
    // A std::exception from either source ends here as E_FAIL, the same result as having no
    // source, so the steps need to check only the returned HRESULT. The other three accessors do
    // likewise.
    try {
        if (manager_ != nullptr) return manager_->GetOption(feature, option);
        if (liteAccess_ != nullptr) return liteAccess_->GetOption(feature, option);
    } catch (const std::exception&) {
    }
    return E_FAIL;
}

HRESULT CModifyDevmode::GetOptionInt(const char* feature, LONG* value) {
    if (feature == nullptr || value == nullptr) return E_INVALIDARG;
    try {
        if (manager_ != nullptr) return manager_->GetOptionInt(feature, value);
        if (liteAccess_ != nullptr) return liteAccess_->GetOptionInt(feature, value);
    } catch (const std::exception&) {
    }
    return E_FAIL;
}

HRESULT CModifyDevmode::SetOption(const char* feature, const char* option) {
    if (feature == nullptr || option == nullptr) return E_INVALIDARG;
    try {
        if (manager_ != nullptr) return manager_->SetOption(feature, option);
        // The light access goes through SetLiteOption for its fallback by number. A refusal comes
        // back as S_FALSE, which the steps that compare with S_OK count as a failure.
        if (liteAccess_ != nullptr)
            return SetLiteOption(*liteAccess_, description_, feature, option);
    } catch (const std::exception&) {
    }
    return E_FAIL;
}

HRESULT CModifyDevmode::SetOptionInt(const char* feature, LONG value) {
    if (feature == nullptr) return E_INVALIDARG;
    try {
        if (manager_ != nullptr) return manager_->SetOptionInt(feature, value);
        if (liteAccess_ != nullptr) return liteAccess_->SetOptionInt(feature, value);
    } catch (const std::exception&) {
    }
    return E_FAIL;
}

// False also when the feature cannot be read, so a false answer does not mean that another option
// is set.
bool CModifyDevmode::Reads(const char* feature, const char* value) {
    std::string option;
    return GetOption(feature, option) == S_OK && option == value;
}

std::string CModifyDevmode::ReadOr(const char* feature, const char* fallback) {
    std::string option;
    return GetOption(feature, option) == S_OK ? option : std::string(fallback);
}

bool CModifyDevmode::IsBrillen() {
    return Reads("pfsst_DevicePF", kBrillen);
}

// Reads the whole mask, changes the given bits and writes it back, which keeps the other bits.
// With fields 0x13 and bits 0x10, clearing writes 0x03 and setting writes 0x13 again. The
// arithmetic is done on DWORD because the accessors carry the mask as a signed LONG.
bool CModifyDevmode::ChangeFields(DWORD bits, bool set) {
    LONG fields = 0;
    if (GetOptionInt("DMFields", &fields) != S_OK) return false;
    DWORD value = static_cast<DWORD>(fields);
    value = set ? (value | bits) : (value & ~bits);
    return SetOptionInt("DMFields", static_cast<LONG>(value)) == S_OK;
}

// ---- entry points -------------------------------------------------------------------------

bool CModifyDevmode::ReconcileAfterMerge(IPrintCoreHelper* coreHelper) {
    bool ok = true;
    if (IsUnidrv()) {
        // The step stands left of "&& ok" so that it runs even after an earlier one failed; with
        // the operands swapped, the first failure would skip the rest. The other entry points use
        // the same form.
        ok = SyncIcmMethod() && ok;
        ok = SyncZoomField() && ok;
    } else if (IsPostScript()) {
        if (IsBrillen()) ok = SyncZoomField() && ok;
        ok = SyncCollateField(coreHelper) && ok;
    }
    // The device takes fewer copies than an application may ask for.
    LONG copies = 0;
    // Runs whatever the core. A count of 1000 or more becomes 1, not the highest count allowed:
    // 1500 gives 1, while 999 stays. Neither a failed read nor a failed write here changes the
    // returned result.
    if (IsBrillen() && GetOptionInt("Copies", &copies) == S_OK && copies >= kBrillenCopiesLimit)
        SetOptionInt("Copies", 1);
    return ok;
}

bool CModifyDevmode::SyncPublicFromPrivate() {
    bool ok = true;
    if (IsUnidrv()) {
        ok = SyncTrueTypeSettings("TTOption") && ok;
        ok = SyncPaperSource("DefaultSource") && ok;
        ok = SyncIcmMethod() && ok;
        ok = SyncColorMode() && ok;
        ok = SyncZoomField() && ok;
        ok = RefreshPaperSizeWithFields() && ok;
    } else if (IsPostScript()) {
        if (IsBrillen()) ok = SyncZoomField() && ok;
        // The PostScript core collates by the public field alone: it says
        // what the settings say before the device's own rule may drop it.
        ok = SyncPublicCollate() && ok;
        // May take away the DM_COLLATE bit that the step before has just set; in the reverse order
        // the bit would come back for a device that cannot collate. Without a core helper the
        // spooling setting comes from "MetafileSpool".
        ok = SyncCollateField(nullptr) && ok;
        ok = RefreshPaperSize() && ok;
    }
    return ok;
}

bool CModifyDevmode::SyncPublicCollate() {
    std::string collate;
    if (GetOption("Collate", collate) != S_OK || (collate != "On" && collate != "Off")) return true;
    // Same preference as in the accessors, so the field written here belongs to the DEVMODE whose
    // "DMFields" ChangeFields updates below.
    DEVMODEW* devmode = manager_ != nullptr      ? manager_->GetPublicDevmode()
                        : liteAccess_ != nullptr ? liteAccess_->GetPublicDevmode()
                                                 : nullptr;
    // dmSize says how much of the structure the caller really has. In the standard wide layout
    // dmCollate takes bytes 100 and 101, so a dmSize of 102 passes and 100 fails before anything
    // is written.
    if (devmode == nullptr ||
        devmode->dmSize < offsetof(DEVMODEW, dmCollate) + sizeof devmode->dmCollate)
        return false;
    devmode->dmCollate = collate == "On" ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    // The bit is set for "Off" as well: it says that dmCollate holds a valid value, not that
    // copies are collated.
    return ChangeFields(DM_COLLATE, true);
}

bool CModifyDevmode::SyncPrivateFromPublic() {
    bool ok = true;
    if (IsUnidrv()) {
        ok = SyncTrueTypeSettings("TrueTypeFont") && ok;
        ok = SyncPaperSource("InputBin") && ok;
        if (IsBrillen()) ok = SyncColorFromPublic() && ok;
    }
    // The paper steps run on both cores and build on one another. First the remembered paper may
    // replace the current option, then the custom size is copied if the option is still
    // "SpecifySize", and last the rewrite works from the final option and sizes. Over the light
    // access the first of them fails, so the whole direction returns false although the others
    // have run.
    ok = SyncPaperSizeFromPublic() && ok;
    ok = SyncCustomPageSize() && ok;
    ok = RefreshPaperSize() && ok;
    return ok;
}

// ---- paper --------------------------------------------------------------------------------

bool CModifyDevmode::RefreshPaperSize() {
    // Writing the same option makes the paper-size feature rewrite its
    // DEVMODE fields.
    std::string paper;
    return GetOption("PaperSize", paper) == S_OK && SetOption("PaperSize", paper.c_str()) == S_OK;
}

bool CModifyDevmode::RefreshPaperSizeWithFields() {
    std::string paper;
    if (GetOption("PaperSize", paper) != S_OK) return false;
    bool withFields = false;
    LONG fields = 0;
    // The mask is read before the paper option is written, since that write makes the feature
    // rewrite its DEVMODE fields. The saved mask, with the length and width bits added, is put
    // back afterwards.
    if (Reads("ChangePaperInfoHandling", "On") && GetOptionInt("DMFields", &fields) == S_OK) {
        fields = static_cast<LONG>(static_cast<DWORD>(fields) | DM_PAPERLENGTH | DM_PAPERWIDTH);
        withFields = true;
    }
    if (SetOption("PaperSize", paper.c_str()) != S_OK) return false;
    if (withFields) return SetOptionInt("DMFields", fields) == S_OK;
    return true;
}

// Copies the public length and width unchanged into the custom size: 1500 wide stays 1500. The
// result is true in every case, also when the paper is another one and nothing is copied.
bool CModifyDevmode::SyncCustomPageSize() {
    LONG length = 0;
    LONG width = 0;
    if (Reads("PaperSize", "SpecifySize") && GetOptionInt("PaperLength", &length) == S_OK &&
        GetOptionInt("PaperWidth", &width) == S_OK) {
        SetOptionInt("CustomPageWidth", width);
        SetOptionInt("CustomPageLength", length);
    }
    return true;
}

// Goes back to the paper of the last merge when the form number has changed since but the public
// length and width still fit that paper. True means that the current number could be read, not
// that the paper was replaced.
bool CModifyDevmode::SyncPaperSizeFromPublic() {
    if (manager_ == nullptr) return false;
    LONG current = 0;
    if (GetOptionInt("dmPaperSize", &current) != S_OK) return false;
    WORD remembered = 0;
    DWORD hadPaperSize = 0;
    manager_->GetContextPair(&remembered, &hadPaperSize);
    std::string option;
    // The remembered number counts only if the merge also noted a paper size (hadPaperSize not 0).
    // The search through the options comes last, so it is done only when the numbers differ.
    if (current != static_cast<LONG>(remembered) && hadPaperSize != 0 &&
        FindPaperOptionByFormId(remembered, option))
        SetOption("PaperSize", option.c_str());
    return true;
}

bool CModifyDevmode::FindPaperOptionByFormId(WORD index, std::string& option) {
    if (manager_ == nullptr) return false;
    LONG length = 0;
    LONG width = 0;
    if (GetOptionInt("PaperLength", &length) != S_OK || GetOptionInt("PaperWidth", &width) != S_OK)
        return false;
    try {
        std::vector<std::string> options;
        if (manager_->GetOptionNames("PaperSize", options, 0) != S_OK) return false;
        for (const std::string& name : options) {
            std::vector<std::string> ids;
            DWORD id = 0;
            // Only the first "FormID" value of an option is compared. An option without one, or
            // with text that is not a number, is passed over and does not end the search.
            if (manager_->GetOptionAttributeValues("PaperSize", name, "FormID", ids) != S_OK ||
                ids.empty() || !ParseUnsignedDecimal(ids.front().c_str(), &id) ||
                static_cast<WORD>(id) != index)
                continue;
            DWORD type = 0;
            DWORD size = 0;
            const BYTE* data = nullptr;
            // The attribute has to be exactly two INTs, width first and then length; other sizes
            // are skipped so that the copy below stays inside the data.
            if (manager_->GetOptionAttribute("PaperSize", name.c_str(), "PaperDimension", &type,
                                             &data, &size) != S_OK ||
                data == nullptr || size != 2 * sizeof(INT))
                continue;
            INT dimension[2];
            std::memcpy(dimension, data, sizeof dimension);
            // The division drops the remainder, so a form of 215900 by 279400 micrometres matches
            // a public width of 2159 and length of 2794, and 215950 would still count as 2159. The
            // first option that fits wins.
            if (dimension[0] / kMicrometresPerTenthMm == width &&
                dimension[1] / kMicrometresPerTenthMm == length) {
                option = name;
                return true;
            }
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool CModifyDevmode::SyncPaperSource(const char* target) {
    std::string method;
    if (GetOption("PaperTraySelectionMethod", method) != S_OK) return false;
    // Unless the application selects the tray, the two settings may differ, and leaving them alone
    // is a success.
    if (method != "Application" || target == nullptr) return true;
    const char* other = nullptr;
    if (std::strcmp(target, "InputBin") == 0)
        other = "DefaultSource";
    else if (std::strcmp(target, "DefaultSource") == 0)
        other = "InputBin";
    else
        return true;
    // Both sides are read before anything is written. The option name is then copied as it stands,
    // "Tray2" to "Tray2", and equal names need no write.
    std::string otherValue;
    std::string targetValue;
    if (GetOption(other, otherValue) != S_OK || GetOption(target, targetValue) != S_OK)
        return false;
    if (otherValue == targetValue) return true;
    // The form's own tray is not a tray the tray list offers.
    if (std::strcmp(target, "InputBin") == 0 && otherValue == "FormSource") return true;
    return SetOption(target, otherValue.c_str()) == S_OK;
}

// ---- fonts --------------------------------------------------------------------------------

bool CModifyDevmode::SyncTrueTypeSettings(const char* target) {
    if (target == nullptr) return false;
    const bool toTrueTypeFont = std::strcmp(target, "TrueTypeFont") == 0;
    if (!toTrueTypeFont && std::strcmp(target, "TTOption") != 0) return false;

    // PCL printers of these countries print TrueType as bitmaps.
    if (toTrueTypeFont && IsPclForRuGrBg(*this)) SetOption("TTOption", "Bitmap");
    // Read after the write above, so that the choice below sees its effect: for PCL in Bulgaria a
    // "TTOption" of "SubDev" already reads "Bitmap" here, and the wanted font option becomes
    // "UseTrueTypeFont".
    std::string ttOption;
    std::string trueTypeFont;
    if (GetOption("TTOption", ttOption) != S_OK || GetOption("TrueTypeFont", trueTypeFont) != S_OK)
        return false;

    std::string wanted;
    // Towards "TrueTypeFont", anything but "SubDev" means plain TrueType. With "SubDev" the choice
    // of printer fonts is kept, and the remaining options become replacement by printer fonts.
    if (toTrueTypeFont) {
        if (ttOption != "SubDev")
            wanted = "UseTrueTypeFont";
        else if (trueTypeFont == "UsePrinterFont")
            wanted = trueTypeFont;
        else
            wanted = "UseTrueTypeFontReplacePrinterFont";
    } else {
        wanted = trueTypeFont == "UseTrueTypeFont" || IsPclForRuGrBg(*this) ? "Bitmap" : "SubDev";
    }
    const std::string& current = toTrueTypeFont ? trueTypeFont : ttOption;
    if (wanted == current) return true;
    return SetOption(target, wanted.c_str()) == S_OK;
}

// ---- colour -------------------------------------------------------------------------------

bool CModifyDevmode::SyncIcmMethod() {
    std::string method;
    // The value read is not used further; the read makes the step fail early when the feature is
    // missing.
    if (GetOption("ICMMethod", method) != S_OK) return false;
    const char* wanted = "None";
    if (Reads("ImageAdjustmentMode", "ICMAdjustment") &&
        !(Reads("PDLKind", "ZLT") && Reads("GraphicsMode", "General")))
        wanted = "System";
    if (SetOption("ICMMethod", wanted) != S_OK) return false;
    // The field is named as valid for "None" too, so the public side states the absence of colour
    // matching as well.
    return ChangeFields(DM_ICMMETHOD, true);
}

bool CModifyDevmode::SyncColorMode() {
    std::string output;
    // An unreadable output colour is treated as gray for the mode below, but the limit then does
    // not write "OutputColor".
    const bool outputRead = GetOption("OutputColor", output) == S_OK;
    if (!outputRead) output = "Gray";
    std::string limit;
    if (GetOption("LimitColorMode", limit) == S_OK && outputRead && limit == "On" &&
        output != "Gray") {
        if (SetOption("OutputColor", "Gray") != S_OK) return false;
        output = "Gray";
    }
    const char* mode = nullptr;
    if (Reads("ApplicationSpecifyDmColor", "On")) {
        mode = output == "Gray" ? "Mono" : "Color";
    } else {
        std::string halftone;
        if (GetOption("HalftonePrint", halftone) != S_OK) return false;
        // Without the application's say, gray becomes "Mono" only when halftone printing is "Off";
        // gray with halftone "On" is sent as "Color".
        mode = output == "Gray" && halftone == "Off" ? "Mono" : "Color";
    }
    return SetOption("ColorMode", mode) == S_OK;
}

bool CModifyDevmode::SyncColorFromPublic() {
    std::string appColor;
    if (GetOption("ApplicationSpecifyDmColor", appColor) != S_OK) return SyncColorMode();
    // A colour limit overrules the application: its say is switched off first, and SyncColorMode
    // then turns the output gray and derives the public mode from it.
    if (Reads("LimitColorMode", "On")) {
        if (SetOption("ApplicationSpecifyDmColor", "Off") != S_OK) return false;
        return SyncColorMode();
    }
    std::string output;
    GetOption("OutputColor", output);
    LONG fields = 0;
    const bool fieldsRead = GetOptionInt("DMFields", &fields) == S_OK;
    const bool colorField = fieldsRead && (static_cast<DWORD>(fields) & DM_COLOR) != 0;
    // With the application's colour "Off", the private setting wins and is copied outwards. The
    // exception is a print ticket whose colour field is named in dmFields while the output is not
    // gray.
    if (appColor == "Off" && !(IsSetByPrintTicket() && output != "Gray" && colorField))
        return SyncColorMode();
    // The public side can only take colour away: "Mono" turns the output gray, while "Color"
    // leaves a gray output gray.
    if (output != "Gray" && colorField && Reads("ColorMode", "Mono") &&
        SetOption("OutputColor", "Gray") != S_OK)
        return false;
    return true;
}

bool CModifyDevmode::IsSetByPrintTicket() {
    return Reads("IsSetByPrintTicket", "True");
}

// ---- zoom and collation -------------------------------------------------------------------

bool CModifyDevmode::SyncZoomField() {
    std::string apply;
    LONG fields = 0;
    if (GetOption("ApplyZoomToApplication", apply) != S_OK ||
        GetOptionInt("DMFields", &fields) != S_OK)
        return false;
    DWORD value = static_cast<DWORD>(fields);
    // An option other than "On" and "Off" is treated differently by device: it clears DM_SCALE in
    // general but sets it for Brillen, where only "Off" clears it and also puts the zoom value
    // back to 100.
    bool scale = apply == "On";
    if (IsBrillen()) {
        scale = apply != "Off";
        if (!scale) SetOptionInt("AppZoomValue", 100);
    }
    value = scale ? (value | DM_SCALE) : (value & ~DM_SCALE);
    return SetOptionInt("DMFields", static_cast<LONG>(value)) == S_OK;
}

bool CModifyDevmode::SyncCollateField(IPrintCoreHelper* coreHelper) {
    std::string collate;
    if (GetOption("Collate", collate) != S_OK) return false;
    // Uncollated output leaves DM_COLLATE as it was; the steps below can clear the bit but do not
    // set it.
    if (collate == "Off") return true;

    std::string spooling;
    if (coreHelper != nullptr) {
        spooling = "On";  // an unreadable core setting does not say "True"
        DEVMODEW* devmode = nullptr;
        if (manager_ != nullptr)
            devmode = manager_->GetPublicDevmode();
        else if (liteAccess_ != nullptr)
            devmode = liteAccess_->GetPublicDevmode();
        PCSTR option = nullptr;
        try {
            if (devmode != nullptr &&
                coreHelper->GetOption(devmode, DWORD(devmode->dmSize) + devmode->dmDriverExtra,
                                      "%MetafileSpooling", &option) == S_OK &&
                option != nullptr)
                spooling = option;
        } catch (...) {
            // a fault inside the core driver's helper: the value stays "On"
        }
    } else if (GetOption("MetafileSpool", spooling) != S_OK) {
        return false;
    }

    // Read directly and not through IsBrillen, because an unreadable device has to fail the step
    // here instead of passing as another device.
    std::string device;
    if (GetOption("pfsst_DevicePF", device) != S_OK) return false;
    if (device != kBrillen) {
        if (spooling == "True") return true;
        // Without a disk the device cannot collate the copies itself.
        if (ReadOr("HardDisk", "True") == "False" && ReadOr("RamDisk", "False") == "False")
            return ChangeFields(DM_COLLATE, false);
        return true;
    }
    // A Brillen device keeps the field only when both settings allow it. The fallbacks are the
    // refusing values, so a setting that cannot be read clears the bit. For other devices an
    // unreadable "HardDisk" counts as present and keeps it.
    if (ReadOr("DeviceCollate", "False") != "False" && ReadOr("ElectronicSort", "Off") != "Off")
        return true;
    return ChangeFields(DM_COLLATE, false);
}

}  // namespace Qzpf
