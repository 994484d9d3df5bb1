#include "tools/common/printer_document.h"

#include <cstring>
#include <fstream>

#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/pscript/ps_helper.h"
#include "platform/unidrv/unidrv_helper.h"
#include "tools/common/plugin_module.h"

namespace qztools {

namespace fs = std::filesystem;

namespace {

// "<file>, line N: why" (or "<file>: why") of a core's file.
std::string InFile(const std::u16string& file, const std::string& why) {
    const std::string path = qz::ToUtf8(file);
    return path + (why.rfind("line ", 0) == 0 ? ", " : ": ") + why;
}

}  // namespace

CoreDriver::~CoreDriver() {
    if (uni_) uni_->Release();
    if (ps_) ps_->Release();
}

bool CoreDriver::Open(HANDLE printer, bool postScript, std::string& error) {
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
    if (defaultDevmode_.size() < sizeof(DEVMODEW)) {
        error = "the core driver gives no default DEVMODE";
        return false;
    }
    return true;
}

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

void CoreDriver::CopyOptions(std::vector<BYTE>& document, bool fromDocument) {
    IPrintCoreHelper* helper = Helper();
    const PCSTR* names = nullptr;
    DWORD count = 0;
    if (!helper || helper->EnumFeatures(&names, &count) != S_OK) return;
    auto* devmode = reinterpret_cast<DEVMODEW*>(document.data());
    const auto size = static_cast<DWORD>(document.size());
    DEVMODEW* from = fromDocument ? devmode : nullptr;
    DEVMODEW* to = fromDocument ? nullptr : devmode;
    for (DWORD i = 0; i < count; ++i) {
        PCSTR option = nullptr;
        if (helper->GetOption(from, from ? size : 0, names[i], &option) != S_OK) continue;
        const PRINT_FEATURE_OPTION pair{names[i], option};
        DWORD written = 0, result = 0;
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
    if (!InstallPlugInModule(source, named, target, error)) return false;
    if (FAILED(plugin.Load(u"qzconfig.dll"))) {
        const std::string why = qz::LastModuleLoadError();
        error = "the configuration plug-in qzconfig.dll (" + target.string() +
                ") cannot be loaded" + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    if (FAILED(plugin.Publish(core.Unknown(), nullptr))) {
        error = "the configuration plug-in refuses the core driver's helper";
        return false;
    }
    return true;
}

namespace {

// A kept DEVMODE takes the place of the default when it has the default's
// shape (the same public size and driver-extra size): the core keeps its
// public and core part, and the plug-in merges its private part.
bool SameShape(const std::vector<BYTE>& kept, const std::vector<BYTE>& fresh) {
    if (kept.size() != fresh.size() || kept.size() < sizeof(DEVMODEW)) return false;
    DEVMODEW a, b;
    std::memcpy(&a, kept.data(), sizeof a);
    std::memcpy(&b, fresh.data(), sizeof b);
    return a.dmSize == b.dmSize && a.dmDriverExtra == b.dmDriverExtra;
}

}  // namespace

bool OpenDocument(qz::OemUIPlugIn& plugin, HANDLE printer, std::u16string_view printerName,
                  CoreDriver& core, std::vector<BYTE>& document, std::string& error) {
    if (FAILED(plugin.Default(printer, core.DefaultDevmode(), document))) {
        error = "the configuration plug-in gives no default DEVMODE";
        return false;
    }
    std::vector<BYTE> input = ReadKeptDocument(printerName, core.PostScript());
    if (SameShape(input, document)) {
        const size_t corePart = plugin.PrivateOffset(document);
        std::memcpy(document.data(), input.data(), corePart);
    } else {
        input = document;
    }
    if (FAILED(plugin.Merge(printer, input, document))) {
        error = "the configuration plug-in cannot merge the document's settings";
        return false;
    }
    core.TakeOptionsFrom(document);
    return true;
}

fs::path KeptDocumentPath(std::u16string_view printerName, bool postScript) {
    std::string name = qz::ToUtf8(printerName);
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    if (name.empty() || name[0] == '.') name.insert(0, "_");
    return qz::MachineRoot() / "documents" /
           (name + (postScript ? ".postscript" : ".unidrv") + ".devmode");
}

std::vector<BYTE> ReadKeptDocument(std::u16string_view printerName, bool postScript) {
    const fs::path path = KeptDocumentPath(printerName, postScript);
    // A DEVMODE is at most 64 KiB of public part and 64 KiB of driver extra.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    const auto size = fs::file_size(path, ec);
    if (ec || size < sizeof(DEVMODEW) || size > 0x20000) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return {};
    return bytes;
}

bool KeepDocument(std::u16string_view printerName, bool postScript,
                  const std::vector<BYTE>& document, std::string& error) {
    const fs::path path = KeptDocumentPath(printerName, postScript);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temporary = path.string() + ".new";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(document.data()),
                  static_cast<std::streamsize>(document.size()));
        out.flush();
        written = static_cast<bool>(out);
    }
    if (written) fs::rename(temporary, path, ec);
    if (!written || ec) {
        fs::remove(temporary, ec);
        error = "the document's settings cannot be written to " + path.string();
        return false;
    }
    return true;
}

}  // namespace qztools
