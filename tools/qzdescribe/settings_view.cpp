#include "tools/qzdescribe/settings_view.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/model/testing/settings_session.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"

namespace qzdescribe {
namespace {

namespace fs = std::filesystem;

struct Variant {
    qztest::SessionCore core;
    const char* title;
    const char* file;
};

constexpr Variant kVariants[] = {
    {qztest::SessionCore::Unidrv, "Unidrv core", "unidrv"},
    {qztest::SessionCore::PostScript, "PostScript core", "postscript"},
};

// Where a variant's document settings (its whole DEVMODE) are kept between
// runs: below the machine root, as an application keeps a document's settings.
fs::path DocumentPath(HANDLE printer, const Variant& variant) {
    std::string name = qz::ToUtf8(Qzpf::GetPrinterDriverName(printer));
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return qz::MachineRoot() / "documents" / "qzdescribe" /
           (name + "." + variant.file + ".devmode");
}

std::vector<BYTE> ReadDocument(const fs::path& path) {
    // A DEVMODE is at most 64 KiB of public part plus 64 KiB of driver extra;
    // anything larger is not one (the session then starts from the defaults).
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > 0x20000) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return {};
    return bytes;
}

bool WriteDocument(const fs::path& path, const std::vector<BYTE>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    fs::rename(temp, path, ec);
    return !ec;
}

std::string Quoted(const std::u16string& text) {
    return "\"" + qz::ToUtf8(text) + "\"";
}

void AppendFeatures(Qzpf::CDataMgr& data, std::string& out) {
    std::vector<std::string> names;
    if (FAILED(data.GetFeatureNames(names))) {
        out += "  (the features cannot be listed)\n";
        return;
    }
    for (const std::string& feature : names) {
        std::u16string display;
        std::string current;
        std::vector<std::string> offered;
        const bool hasName = data.GetFeatureDisplayName(feature, display);
        const bool hasCurrent = data.GetOption(feature, current) == S_OK;
        data.GetOptionNames(feature, offered, 0);
        out += "  " + feature;
        if (hasName && !display.empty()) out += " " + Quoted(display);
        out += ": " + (hasCurrent ? current : std::string("(none)"));
        if (!offered.empty()) {
            out += "  [";
            for (size_t i = 0; i < offered.size(); ++i) out += (i ? ", " : "") + offered[i];
            out += "]";
        }
        out += "\n";
    }
}

}  // namespace

bool ShowSettings(HANDLE printer, Qzpf::CDeviceDescription_PlugIn* description,
                  const std::vector<SettingChange>& changes, std::string& out, std::string& error,
                  bool& refused) {
    // A change counts as refused when no variant takes it (a feature of one
    // core only is refused by the other).
    std::vector<bool> taken(changes.size(), false);
    for (const Variant& variant : kVariants) {
        const fs::path document = DocumentPath(printer, variant);
        qztest::SettingsSession session;
        std::string why;
        if (!session.Open(printer, description, variant.core, &why, ReadDocument(document))) {
            error = std::string(variant.title) + ": " + why;
            return false;
        }
        out += std::string("Settings (") + variant.title + ")\n";
        Qzpf::CDataMgr& data = session.Data();
        if (!changes.empty()) {
            for (size_t i = 0; i < changes.size(); ++i) {
                const SettingChange& change = changes[i];
                const HRESULT hr = data.SetOption(change.feature, change.option);
                out += "  set " + change.feature + "=" + change.option + ": " +
                       (hr == S_OK ? "done" : "refused") + "\n";
                taken[i] = taken[i] || hr == S_OK;
            }
            // Settings kept per user, then the document's own settings.
            const bool saved = data.SaveSettings(printer, 4);
            const bool kept = WriteDocument(document, session.Document());
            if (!saved || !kept) {
                error = std::string(variant.title) + ": the settings cannot be saved";
                return false;
            }
        }
        AppendFeatures(data, out);
    }
    refused = false;
    for (bool t : taken) refused = refused || !t;
    return true;
}

}  // namespace qzdescribe
