/*
 * Takes a printer's settings from the core driver's default DEVMODE to the document a run works
 * on, and back to the spooler. A CoreDriver has to be opened first, because LoadConfigPlugIn
 * publishes its helper and OpenDocument merges over its default. OpenDocument then selects the
 * core, takes over a kept file, merges, and loads the result's options into the helper. Options
 * changed in the helper reach the document only through CopyOptions, so that copy has to come
 * before KeepDocument. The core selection is shared by the whole process, which is why both
 * OpenDocument and KeepDocument set it before they touch the spooler.
 */
#include "tools/common/printer_document.h"

#include <cstring>
#include <fstream>

#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/document_properties.h"
#include "platform/gdi/print_front.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"
#include "tools/common/plugin_module.h"

namespace qztools {

namespace fs = std::filesystem;

namespace {

// "<file>, line N: why" (or "<file>: why") of a core's file.
std::string InFile(const std::u16string& file, const std::string& why) {
    const std::string path = qz::ToUtf8(file);
    // Searching backwards from position 0 can match only at the very start, so a "line " further
    // into the reason still gets the colon.
    return path + (why.rfind("line ", 0) == 0 ? ", " : ": ") + why;
}

}  // namespace

// Helper() and Unknown() hand out these pointers without adding a reference, so a caller that
// takes none of its own must be done with them before the CoreDriver goes.
CoreDriver::~CoreDriver() {
    if (uni_) uni_->Release();
    if (ps_) ps_->Release();
}

bool CoreDriver::Open(HANDLE printer, bool postScript, std::string& error) {
    // Set before anything can fail, so PostScript() and Layout() answer for the requested core
    // even when Open returns false.
    postScript_ = postScript;
    const std::u16string driver = Qzpf::GetPrinterDriverName(printer);
    std::string why;
    if (postScript) {
        const std::u16string ppd = Qzpf::FindDependentFileByExtension(printer, u".ppd");
        if (ppd.empty()) {
            error = "the driver has no PPD file";
            return false;
        }
        if (qz::pscript::CreatePostScriptCoreHelperFromFile(ppd, &ps_, &why) != S_OK) {
            error = InFile(ppd, why);
            return false;
        }
        defaultDevmode_ = qz::pscript::BuildDefaultDevMode(ps_, driver);
    } else {
        const std::u16string gpd = Qzpf::FindDependentFileByExtension(printer, u".gpd");
        if (gpd.empty()) {
            error = "the driver has no GPD file";
            return false;
        }
        if (qz::unidrv::CreateUnidrvCoreHelperFromFile(gpd, &uni_, &why) != S_OK) {
            error = InFile(gpd, why);
            return false;
        }
        defaultDevmode_ = qz::unidrv::BuildDefaultDevMode(uni_, driver);
    }
    // Later code reads this buffer as a DEVMODEW, so a result shorter than the public part, an
    // empty one included, is refused here. The helper is already held at this point, and the
    // destructor releases it.
    if (defaultDevmode_.size() < sizeof(DEVMODEW)) {
        error = "the core driver gives no default DEVMODE";
        return false;
    }
    return true;
}

// Open fills one of the two pointers at most, so the order of the tests does not matter; without a
// helper the result is null.
IPrintCoreHelper* CoreDriver::Helper() const {
    if (uni_) return uni_;
    return ps_;
}

IUnknown* CoreDriver::Unknown() const {
    if (uni_) return uni_;
    return ps_;
}

const qz::core::CorePartLayout& CoreDriver::Layout() const {
    return postScript_ ? qz::core::kPostScriptCorePart : qz::core::kUnidrvCorePart;
}

// Copies feature by feature through the helper. A feature whose option cannot be read is skipped,
// and a refused write does not stop the rest. Without a helper, or when the features cannot be
// listed, the document stays as it is.
void CoreDriver::CopyOptions(std::vector<BYTE>& document, bool fromDocument) {
    IPrintCoreHelper* helper = Helper();
    const PCSTR* names = nullptr;
    DWORD count = 0;
    if (!helper || helper->EnumFeatures(&names, &count) != S_OK) return;
    auto* devmode = reinterpret_cast<DEVMODEW*>(document.data());
    const auto size = static_cast<DWORD>(document.size());
    // A null DEVMODE stands for the helper's own settings, so one side is the document and the
    // other is null. Swapping the two reverses the direction of the same loop.
    DEVMODEW* from = fromDocument ? devmode : nullptr;
    DEVMODEW* to = fromDocument ? nullptr : devmode;
    for (DWORD i = 0; i < count; ++i) {
        PCSTR option = nullptr;
        if (helper->GetOption(from, from ? size : 0, names[i], &option) != S_OK) continue;
        const PRINT_FEATURE_OPTION pair{names[i], option};
        DWORD written = 0, result = 0;
        // FALSE leaves conflict resolution off: each pair is written alone, and resolving at that
        // moment could change other features while the copy is only half done.
        helper->SetOptions(to, to ? size : 0, FALSE, &pair, 1, &written, &result);
    }
}

void CoreDriver::SyncPublicFields(std::vector<BYTE>& document) const {
    if (document.size() < sizeof(DEVMODEW)) return;
    qz::core::SyncPublicFieldsFromCorePart(Helper(), reinterpret_cast<DEVMODEW*>(document.data()),
                                           static_cast<DWORD>(document.size()));
}

bool LoadConfigPlugIn(qz::OemUIPlugIn& plugin, const CoreDriver& core,
                      const std::string& namedModule, std::string& error) {
    const fs::path target = qz::NativePath(qz::kDriverFolder) / "qzconfig.so";
    const bool named = !namedModule.empty();
    const fs::path source = named ? fs::path(namedModule) : BuiltModule("config/qzconfig.so");
    // The module has to be in the driver folder before Load, which finds it by name and not by
    // path.
    if (!InstallPlugInModule(source, named, target, error)) return false;
    // The name asked for here and the file name in `target` belong together: same stem, other
    // extension. Change both or neither.
    if (FAILED(plugin.Load(u"qzconfig.dll"))) {
        const std::string why = qz::LastModuleLoadError();
        error = "the configuration plug-in qzconfig.dll (" + target.string() +
                ") cannot be loaded" + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    // Publishing comes last because it needs the loaded plug-in, and `core` must have been opened
    // so that there is a helper to hand over.
    if (FAILED(plugin.Publish(core.Unknown(), nullptr))) {
        error = "the configuration plug-in refuses the core driver's helper";
        return false;
    }
    return true;
}

void UseCore(std::u16string_view printerName, bool postScript) {
    qz::SetPrinterCore(printerName,
                       postScript ? qz::PrinterCore::PostScript : qz::PrinterCore::Unidrv);
}

namespace {

// Whether the user keeps a DEVMODE of the printer on the core in use (level 9).
bool HasUserDevmode(HANDLE printer) {
    // The first call has no buffer and only asks for the size. `needed` starts at 0, so a call
    // that reports no size ends at the check below.
    DWORD needed = 0;
    GetPrinterW(printer, 9, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_9W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 9, buffer.data(), needed, &needed)) return false;
    PRINTER_INFO_9W info;
    // The DEVMODE pointer is only compared with null; what it points to may lie in `buffer`, which
    // ends with this function.
    std::memcpy(&info, buffer.data(), sizeof info);
    return info.pDevMode != nullptr;
}

// A DEVMODE an earlier version kept in the documents folder becomes the
// user's (once, when the user has none on this core). The file is then set
// aside as "<file>.migrated" (also when the user has one already, or it is
// no DEVMODE of this core), never read again.
void MigrateKeptFile(HANDLE printer, std::u16string_view printerName, qz::OemUIPlugIn& plugin,
                     const CoreDriver& core) {
    const fs::path path = KeptDocumentPath(printerName, core.PostScript());
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    std::vector<BYTE> fresh;
    // Made before the file is touched: when the plug-in gives no default there is nothing to
    // compare with, and the file stays for a later run.
    if (FAILED(plugin.Default(printer, core.DefaultDevmode(), fresh))) return;
    const auto setAside = [&] { fs::rename(path, path.string() + ".migrated", ec); };
    if (HasUserDevmode(printer)) return setAside();
    // A DEVMODE is at most 64 KiB of public part and 64 KiB of driver extra.
    const auto size = fs::file_size(path, ec);
    std::vector<BYTE> bytes;
    // 0x20000 is 131072, twice 65536. The bound is checked before the resize, so an oversized file
    // is never read into memory; whatever fails here leaves `bytes` empty.
    if (!ec && size >= sizeof(DEVMODEW) && size <= 0x20000) {
        std::ifstream in(path, std::ios::binary);
        bytes.resize(static_cast<size_t>(size));
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            bytes.clear();
    }
    // Only a DEVMODE of the shape this core makes (its sizes) is taken.
    DEVMODEW kept{}, made{};
    if (bytes.size() == fresh.size() && fresh.size() >= sizeof(DEVMODEW)) {
        std::memcpy(&kept, bytes.data(), sizeof kept);
        std::memcpy(&made, fresh.data(), sizeof made);
    }
    // Both structures start zeroed and stay so when the lengths differ. Without the test for 0
    // they would then compare equal, and a wrong or empty buffer would go to the spooler.
    if (kept.dmSize != 0 && kept.dmSize == made.dmSize &&
        kept.dmDriverExtra == made.dmDriverExtra) {
        DEVMODEW* devmode = reinterpret_cast<DEVMODEW*>(bytes.data());
        // Level 9 takes a PRINTER_INFO_9W, whose one member is the DEVMODE pointer, so the address
        // of a local pointer serves as the structure. On failure the file keeps its name and the
        // next run tries again.
        if (!SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&devmode), 0)) return;
    }
    setAside();
}

}  // namespace

bool OpenDocument(qz::OemUIPlugIn& plugin, HANDLE printer, std::u16string_view printerName,
                  CoreDriver& core, std::vector<BYTE>& document, std::string& error,
                  std::span<const BYTE> application) {
    // Must come first: the level 9 calls in the migration go by the core selected here.
    UseCore(printerName, core.PostScript());
    // Before the merge, so that settings taken from the file already count as the printer's
    // current ones.
    MigrateKeptFile(printer, printerName, plugin, core);
    if (!qz::MakeDocumentDevmode(printer, core.Helper(), &plugin, core.DefaultDevmode(),
                                 application, document)) {
        error = "the configuration plug-in cannot merge the document's settings";
        return false;
    }
    core.TakeOptionsFrom(document);
    return true;
}

bool KeepDocument(HANDLE printer, std::u16string_view printerName, bool postScript,
                  const std::vector<BYTE>& document, std::string& error) {
    UseCore(printerName, postScript);
    if (document.size() < sizeof(DEVMODEW)) {
        error = "the document's DEVMODE is too short to keep";
        return false;
    }
    // SetPrinterW takes a writable pointer while `document` is const, so a copy is handed over.
    std::vector<BYTE> copy = document;
    DEVMODEW* devmode = reinterpret_cast<DEVMODEW*>(copy.data());
    if (SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&devmode), 0)) return true;
    error = "the spooler does not keep the user's settings of \"" + qz::ToUtf8(printerName) +
            "\" (SetPrinter level 9, error " + std::to_string(GetLastError()) + ")";
    return false;
}

fs::path KeptDocumentPath(std::u16string_view printerName, bool postScript) {
    std::string name = qz::ToUtf8(printerName);
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as 0xC3 would
    // otherwise be negative, count as below 0x20 and be replaced.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // With separators already replaced, "../up" is ".._up" here and becomes "_.._up"; an empty
    // name becomes "_".
    if (name.empty() || name[0] == '.') name.insert(0, "_");
    return qz::MachineRoot() / "documents" /
           (name + (postScript ? ".postscript" : ".unidrv") + ".devmode");
}

}  // namespace qztools
