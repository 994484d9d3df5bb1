#include "platform/gdi/document_properties.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/profile.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"

namespace qz {
namespace {

// The driver's dependent files, as GetPrinterDriverW level 3 lists them.
std::vector<std::u16string> DriverFilesOf(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    std::vector<std::u16string> files;
    for (const WCHAR* p = info->pDependentFiles; p && *p;) {
        const std::u16string_view file = WView(p);
        files.emplace_back(file);
        p += file.size() + 1;
    }
    return files;
}

std::u16string DriverFileWithExtension(const std::vector<std::u16string>& files,
                                       std::u16string_view extension) {
    for (const std::u16string& file : files)
        if (file.size() > extension.size() &&
            EqualsNoCase(std::u16string_view(file).substr(file.size() - extension.size()),
                         extension))
            return file;
    return {};
}

// The public fields an application names in dmFields, each with its flag; a
// field counts only when the DEVMODE's public part holds it.
struct NamedField {
    DWORD bit;
    size_t offset;
    size_t size;
};
constexpr NamedField kNamedFields[] = {
    {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation), sizeof(SHORT)},
    {DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize), sizeof(SHORT)},
    {DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength), sizeof(SHORT)},
    {DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth), sizeof(SHORT)},
    {DM_SCALE, offsetof(DEVMODEW, dmScale), sizeof(SHORT)},
    {DM_COPIES, offsetof(DEVMODEW, dmCopies), sizeof(SHORT)},
    {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource), sizeof(SHORT)},
    {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality), sizeof(SHORT)},
    {DM_COLOR, offsetof(DEVMODEW, dmColor), sizeof(SHORT)},
    {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex), sizeof(SHORT)},
    {DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution), sizeof(SHORT)},
    {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption), sizeof(SHORT)},
    {DM_COLLATE, offsetof(DEVMODEW, dmCollate), sizeof(SHORT)},
    {DM_FORMNAME, offsetof(DEVMODEW, dmFormName), sizeof(WCHAR) * CCHFORMNAME},
};

WORD WordAt(std::span<const BYTE> bytes, size_t at) {
    WORD w = 0;
    if (at + sizeof w <= bytes.size()) std::memcpy(&w, bytes.data() + at, sizeof w);
    return w;
}

// The public part of `bytes` with every field it does not hold zero; false
// when it does not hold dmFields.
bool PublicPartOf(std::span<const BYTE> bytes, DEVMODEW& out) {
    out = DEVMODEW{};
    const size_t dmSize = WordAt(bytes, offsetof(DEVMODEW, dmSize));
    if (dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || dmSize > bytes.size())
        return false;
    std::memcpy(&out, bytes.data(), std::min(dmSize, sizeof out));
    return true;
}

}  // namespace

DriverBinding::~DriverBinding() {
    plugin_.reset();
    if (helper_) helper_->Release();
}

IPrintCoreHelper* DriverBinding::ReleaseHelper() {
    IPrintCoreHelper* helper = helper_;
    helper_ = nullptr;
    return helper;
}

bool DriverBinding::Bind(HANDLE printer, std::u16string_view name) {
    const std::vector<std::u16string> files = DriverFilesOf(printer);
    const std::u16string gpd = DriverFileWithExtension(files, u".gpd");
    const std::u16string ppd = DriverFileWithExtension(files, u".ppd");
    core_ = GetPrinterCore(name, !gpd.empty());
    if (core_ == PrinterCore::Unidrv && !gpd.empty()) {
        IPrintCoreHelperUni* uni = nullptr;
        if (unidrv::CreateUnidrvCoreHelperFromFile(gpd, &uni) != S_OK) return false;
        helper_ = uni;
        coreDefault_ = unidrv::BuildDefaultDevMode(uni, name);
    } else if (core_ == PrinterCore::PostScript && !ppd.empty()) {
        IPrintCoreHelperPS* ps = nullptr;
        if (pscript::CreatePostScriptCoreHelperFromFile(ppd, &ps) != S_OK) return false;
        helper_ = ps;
        coreDefault_ = pscript::BuildDefaultDevMode(ps, name);
    } else {
        return false;
    }
    const std::u16string ini = DriverFileWithExtension(files, u".ini");
    WCHAR module[MAX_PATH + 1] = {};
    if (!ini.empty())
        GetPrivateProfileStringW(u"OEMFiles", u"OEMConfigFile1", u"", module, MAX_PATH + 1,
                                 ini.c_str());
    if (module[0] == 0) return true;
    auto plugin = std::make_unique<OemUIPlugIn>(
        core_ == PrinterCore::Unidrv ? core::kUnidrvCorePart : core::kPostScriptCorePart);
    if (SUCCEEDED(plugin->Load(WView(module))) && SUCCEEDED(plugin->Publish(helper_, nullptr)))
        plugin_ = std::move(plugin);
    return true;
}

bool DriverBinding::DocumentDevmode(HANDLE printer, std::span<const BYTE> application,
                                    std::vector<BYTE>& devmode) {
    return MakeDocumentDevmode(printer, helper_, plugin_.get(), coreDefault_, application, devmode);
}

namespace {

// Whether `devmode` is one of the core's own: its core part is of the
// helper's layout (which the helper reads an option from).
bool IsOwnDevmode(IPrintCoreHelper* helper, std::span<const BYTE> devmode) {
    const PCSTR* features = nullptr;
    DWORD count = 0;
    if (devmode.size() < sizeof(DEVMODEW) || helper->EnumFeatures(&features, &count) != S_OK ||
        count == 0)
        return false;
    const size_t whole = size_t{WordAt(devmode, offsetof(DEVMODEW, dmSize))} +
                         WordAt(devmode, offsetof(DEVMODEW, dmDriverExtra));
    if (whole > devmode.size()) return false;
    PCSTR option = nullptr;
    return helper->GetOption(reinterpret_cast<const DEVMODEW*>(devmode.data()),
                             static_cast<DWORD>(whole), features[0], &option) == S_OK;
}

// Merges `source` over `devmode` as a core merges a DEVMODE it is given: the
// public fields its dmFields names (all of its public part, but for the
// sizes and versions, when it is one of the core's own), the core's options
// it holds (its own), then the plug-in's private part. The public fields an
// `application` names (or those of a DEVMODE without the core's part)
// choose the core's options they stand for; a DEVMODE of the core's own
// that the spooler keeps names its options in its core part.
bool MergeDevmode(HANDLE printer, IPrintCoreHelper* helper, OemUIPlugIn* plugin,
                  std::span<const BYTE> source, std::vector<BYTE>& devmode, bool application) {
    DEVMODEW given;
    if (!PublicPartOf(source, given)) return true;  // nothing it could name
    std::vector<BYTE> in(source.begin(), source.end());
    auto* out = reinterpret_cast<DEVMODEW*>(devmode.data());
    const DWORD size = static_cast<DWORD>(devmode.size());
    const bool own = IsOwnDevmode(helper, in);
    if (own && given.dmSize >= sizeof(DEVMODEW)) {
        DEVMODEW merged = given;
        merged.dmSpecVersion = out->dmSpecVersion;
        merged.dmDriverVersion = out->dmDriverVersion;
        merged.dmSize = out->dmSize;
        merged.dmDriverExtra = out->dmDriverExtra;
        std::memcpy(out, &merged, sizeof merged);
        const PCSTR* features = nullptr;
        DWORD count = 0;
        const size_t whole = size_t{given.dmSize} + given.dmDriverExtra;
        if (helper->EnumFeatures(&features, &count) == S_OK)
            for (DWORD i = 0; i < count; ++i) {
                PCSTR option = nullptr;
                if (helper->GetOption(reinterpret_cast<const DEVMODEW*>(in.data()),
                                      static_cast<DWORD>(whole), features[i], &option) != S_OK ||
                    option == nullptr)
                    continue;
                // The answer lasts only until the helper's next call.
                const std::string kept(option);
                const PRINT_FEATURE_OPTION pair{features[i], kept.c_str()};
                DWORD written = 0, result = 0;
                helper->SetOptions(out, size, FALSE, &pair, 1, &written, &result);
            }
    } else {
        for (const NamedField& field : kNamedFields) {
            if (!(given.dmFields & field.bit) || field.offset + field.size > given.dmSize) continue;
            std::memcpy(devmode.data() + field.offset,
                        reinterpret_cast<const BYTE*>(&given) + field.offset, field.size);
            out->dmFields |= field.bit;
        }
    }
    if (application || !own) {
        // The core prints what the public part says.
        const DWORD fields = out->dmFields;
        out->dmFields = given.dmFields;
        core::TakePublicFieldsIntoCorePart(helper, out, size);
        out->dmFields = fields | given.dmFields;
    }
    // The plug-in merges its part of a DEVMODE of this core's; a DEVMODE of
    // another driver, or of the public part alone, holds none of it: the
    // plug-in merges the document as it now is (the public fields taken in,
    // its own part kept), not a block it would take for a new document's.
    if (!plugin) return true;
    if (!own) in = devmode;
    return SUCCEEDED(plugin->Merge(printer, in, devmode));
}

}  // namespace

bool MakeDocumentDevmode(HANDLE printer, IPrintCoreHelper* helper, OemUIPlugIn* plugin,
                         const std::vector<BYTE>& coreDefault, std::span<const BYTE> application,
                         std::vector<BYTE>& devmode) {
    if (!helper || coreDefault.size() < sizeof(DEVMODEW)) return false;
    // The core's default names its default options in its public part too.
    std::vector<BYTE> base = coreDefault;
    core::SyncPublicFieldsFromCorePart(helper, reinterpret_cast<DEVMODEW*>(base.data()),
                                       static_cast<DWORD>(base.size()));
    if (plugin) {
        if (FAILED(plugin->Default(printer, base, devmode))) return false;
    } else {
        devmode = std::move(base);
    }
    // The printer's current DEVMODE counts when it is one of this core's, or
    // the user's own (a program kept it: its public fields count); the
    // printer's default that another core, or the spooler alone (its public
    // part only), made leaves this core's own defaults. Without it the default is
    // merged over itself, as a new document is: the plug-in's merge gives it
    // its first-use defaults, before an application's DEVMODE comes over them.
    bool users = false;
    const std::vector<BYTE> current = PrinterCurrentDevmode(printer, &users);
    if (IsOwnDevmode(helper, current)) {
        if (!MergeDevmode(printer, helper, plugin, current, devmode, false)) return false;
    } else {
        std::vector<BYTE> self = devmode;
        if (plugin && FAILED(plugin->Merge(printer, self, devmode))) return false;
        if (users && !MergeDevmode(printer, helper, plugin, current, devmode, false)) return false;
    }
    if (!application.empty() &&
        !MergeDevmode(printer, helper, plugin, application, devmode, true))
        return false;
    // The public fields that mirror the core's options follow what the
    // merges left in its part (the plug-in's merge sets core options, such as
    // a pre-configured duplex, there): a job prints what the settings hold.
    core::SyncPublicFieldsFromCorePart(helper, reinterpret_cast<DEVMODEW*>(devmode.data()),
                                       static_cast<DWORD>(devmode.size()));
    return true;
}

std::vector<BYTE> PrinterCurrentDevmode(HANDLE printer, bool* users) {
    if (users) *users = false;
    // The user's own (level 9), else the printer's default (level 8).
    for (const DWORD level : {DWORD{9}, DWORD{8}}) {
        DWORD needed = 0;
        GetPrinterW(printer, level, nullptr, 0, &needed);
        if (needed < sizeof(PRINTER_INFO_9W)) continue;
        std::vector<BYTE> buffer(needed);
        if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) continue;
        DEVMODEW* pointer = nullptr;  // levels 8 and 9 are just the pointer
        std::memcpy(&pointer, buffer.data(), sizeof pointer);
        const auto* at = reinterpret_cast<const BYTE*>(pointer);
        if (!at || at < buffer.data() || at >= buffer.data() + buffer.size()) continue;
        const std::span<const BYTE> rest(at, buffer.data() + buffer.size());
        const size_t whole = size_t{WordAt(rest, offsetof(DEVMODEW, dmSize))} +
                             WordAt(rest, offsetof(DEVMODEW, dmDriverExtra));
        if (whole < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || whole > rest.size()) continue;
        if (users) *users = level == 9;
        return std::vector<BYTE>(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(whole));
    }
    return {};
}

}  // namespace qz

LONG WINAPI DocumentPropertiesW(HWND, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode) {
    // The sheet (DM_IN_PROMPT) is the host's to show (see qz::OemUISheetHost).
    if (fMode & DM_IN_PROMPT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    HANDLE printer = hPrinter;
    HANDLE opened = nullptr;
    if (!printer) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        if (!pDeviceName || !OpenPrinterW(pDeviceName, &opened, &defaults)) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return -1;
        }
        printer = opened;
    }
    struct Closer {
        HANDLE h;
        ~Closer() {
            if (h) ClosePrinter(h);
        }
    } closer{opened};
    std::span<const BYTE> input;
    if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
        const DEVMODEW& in = *pDevModeInput;
        if (in.dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        input = {reinterpret_cast<const BYTE*>(pDevModeInput),
                 size_t{in.dmSize} + in.dmDriverExtra};
    }
    qz::DriverBinding binding;
    std::vector<BYTE> devmode;
    if (!binding.Bind(printer, qz::PrinterNameOf(printer)) ||
        !binding.DocumentDevmode(printer, input, devmode)) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    if (fMode == 0) return static_cast<LONG>(devmode.size());
    if (fMode & DM_OUT_BUFFER) {
        if (!pDevModeOutput) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        std::memcpy(pDevModeOutput, devmode.data(), devmode.size());
    }
    return 1;  // IDOK
}
