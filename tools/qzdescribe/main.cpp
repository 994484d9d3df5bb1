// qzdescribe: installs a driver package (optionally), opens its printer, loads
// the printer's description through the process-wide description cache (as
// the plug-ins do: from the cache file when it is current, else from the text
// with the pre-configuration merged) and prints it as a readable summary or,
// with --raw, as the full outline. --write-image writes the compiled image.
// A compiled image given alone with --files is read as it is, without a
// parse tree.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_outline.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "tools/qzdescribe/function_ids_view.h"
#include "tools/qzdescribe/job_header_view.h"
#include "tools/qzdescribe/settings_view.h"

namespace {

constexpr int kExitBroken = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;

const char kUsage[] =
    "usage: qzdescribe [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME] [--raw]\n"
    "                  [--write-image FILE] [--settings] [--set FEATURE=OPTION]...\n"
    "                  [--function-ids] [--job-header]\n"
    "       qzdescribe [--raw] [--write-image FILE] --files FILE...\n"
    "\n"
    "Loads a printer's description (its .dqd and .dqdb files first, then .dqdt, then\n"
    "the .dqds, each in the order of the driver's dependent files, and the\n"
    "pre-configuration of its .cfg file) through the description cache and prints\n"
    "it, saying whether it came from the cache file or was built from the text.\n"
    "\n"
    "  --machine DIR      the machine root to work on (default: $QZ_MACHINE or\n"
    "                     ~/.local/share/qzdriver/machine)\n"
    "  --install FOLDER   install the driver package in FOLDER first (replacing an\n"
    "                     earlier install of its printer)\n"
    "  --printer NAME     the printer to describe (default: the installed package's)\n"
    "  --files FILE...    describe these description files instead (no printer)\n"
    "  --raw              print the full tree instead of the summary\n"
    "  --write-image FILE also write the compiled description image (BDQD) to FILE\n"
    "  --settings         also show the printer's settings as a user sees them: each\n"
    "                     feature with its display name, current option and the\n"
    "                     options offered with what the constraint rules make of\n"
    "                     them (dimmed, hidden, not allowed, ...), for the Unidrv\n"
    "                     and the PostScript variant\n"
    "  --set F=O          set feature F to option O in both variants under the\n"
    "                     constraint rules and keep it (the user's settings and the\n"
    "                     document's DEVMODE, read again by the next run): prints\n"
    "                     the other settings the rules changed with it and every\n"
    "                     question the user would be asked, answered with its\n"
    "                     default button; implies --settings\n"
    "  --function-ids     also list every function ID the printer serves, for the\n"
    "                     Unidrv and the PostScript variant: the ID, in hexadecimal,\n"
    "                     and its value (a number, a text or a font)\n"
    "  --job-header       also print the PJL job header and trailer the printer's\n"
    "                     current settings give a job (with this run's date and\n"
    "                     time), for the Unidrv and the PostScript variant\n"
    "  --help             this text\n"
    "\n"
    "Errors name the file and line they come from. A description text larger than\n"
    "1024 MiB, a folder or a device is refused.\n"
    "\n"
    "Exit status: 0 done, 1 broken package or printer, 2 bad usage, 3 a change that\n"
    "no variant accepts.\n";

struct Options {
    std::string machine;
    std::string install;
    std::string printer;
    std::vector<std::string> files;
    std::string writeImage;
    std::vector<qzdescribe::SettingChange> changes;
    bool filesMode = false;
    bool raw = false;
    bool settings = false;
    bool functionIds = false;
    bool jobHeader = false;
};

int Usage(const char* problem) {
    std::fprintf(stderr, "qzdescribe: %s\n%s", problem, kUsage);
    return kExitUsage;
}

// The description files among the dependent files: ".dqd" (or a ".dqdb"
// image) first, then ".dqdt", then ".dqds", each group in list order.
std::vector<std::u16string> DescriptionFiles(const std::vector<std::u16string>& dependent) {
    std::vector<std::u16string> chosen;
    const std::u16string_view groups[][2] = {{u".dqd", u".dqdb"}, {u".dqdt", u""}, {u".dqds", u""}};
    for (const auto& group : groups) {
        for (const auto& file : dependent) {
            size_t dot = file.find_last_of(u'.');
            if (dot == std::u16string::npos) continue;
            std::u16string_view ext = std::u16string_view(file).substr(dot);
            if (qz::EqualsNoCase(ext, group[0]) ||
                (!group[1].empty() && qz::EqualsNoCase(ext, group[1])))
                chosen.push_back(file);
        }
    }
    return chosen;
}

// "installed printers: A, B" or a hint when there are none.
std::string InstalledPrinters() {
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    std::string names;
    if (needed &&
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (!names.empty()) names += ", ";
            names += "\"" + qz::ToUtf8(info[i].pPrinterName) + "\"";
        }
    }
    if (names.empty()) return "no printer is installed there (install one with --install FOLDER)";
    return "installed printers: " + names;
}

// The dependent files of the printer's driver, or an error text.
bool PrinterDependentFiles(const std::u16string& printer, std::vector<std::u16string>& files,
                           std::string& error) {
    HANDLE handle = nullptr;
    std::u16string name = printer;
    if (!OpenPrinterW(name.data(), &handle, nullptr)) {
        error = "printer \"" + qz::ToUtf8(printer) + "\" is not installed on the machine at " +
                qz::MachineRoot().string() + "; " + InstalledPrinters();
        return false;
    }
    DWORD needed = 0;
    GetPrinterDriverW(handle, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    bool ok = needed > 0 && GetPrinterDriverW(handle, nullptr, 3, buffer.data(),
                                              static_cast<DWORD>(buffer.size()), &needed);
    ClosePrinter(handle);
    if (!ok) {
        error = "the driver of printer \"" + qz::ToUtf8(printer) + "\" cannot be read";
        return false;
    }
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    for (const WCHAR* p = info->pDependentFiles; p && *p; p += qz::WStrLen(p) + 1) {
        files.emplace_back(p);
    }
    return true;
}

// A file the parser would read as a compiled image.
bool IsImageFile(const std::u16string& path) {
    // Folders and devices are left to the parser's message (a pipe would
    // block the probe's open).
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    try {
        Qzpf::CDqdTree probe;
        return probe.IsBinaryImageFile(path);
    } catch (const std::invalid_argument&) {
        return false;  // the parser says what is wrong when it loads the file
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--machine") {
            if (!value(options.machine)) return Usage("--machine needs a folder");
        } else if (arg == "--install") {
            if (!value(options.install)) return Usage("--install needs a package folder");
        } else if (arg == "--write-image") {
            if (!value(options.writeImage)) return Usage("--write-image needs a file");
        } else if (arg == "--printer") {
            if (!value(options.printer)) return Usage("--printer needs a name");
        } else if (arg == "--function-ids") {
            options.functionIds = true;
        } else if (arg == "--job-header") {
            options.jobHeader = true;
        } else if (arg == "--settings") {
            options.settings = true;
        } else if (arg == "--set") {
            std::string pair;
            if (!value(pair)) return Usage("--set needs FEATURE=OPTION");
            const size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0)
                return Usage(("--set needs FEATURE=OPTION, not " + pair).c_str());
            options.changes.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
            options.settings = true;
        } else if (arg == "--files") {
            options.filesMode = true;
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                options.files.push_back(argv[++i]);
            }
        } else {
            return Usage(("unknown argument: " + std::string(arg)).c_str());
        }
    }
    if (options.filesMode && options.files.empty()) return Usage("--files needs at least one file");
    if (options.filesMode && (!options.install.empty() || !options.printer.empty()))
        return Usage("--files cannot be combined with --install or --printer");
    if (options.filesMode && options.settings)
        return Usage("--settings and --set need a printer, not --files");
    if (options.filesMode && options.functionIds)
        return Usage("--function-ids needs a printer, not --files");
    if (options.filesMode && options.jobHeader)
        return Usage("--job-header needs a printer, not --files");
    if (!options.filesMode && options.install.empty() && options.printer.empty())
        return Usage("name a package (--install), a printer (--printer) or files (--files)");

    Qzpf::RegisterBinaryDescriptionLoader();

    std::vector<std::u16string> files;
    std::u16string printerName;
    std::string header;
    try {
        if (options.filesMode) {
            for (const auto& f : options.files) files.push_back(qz::ToUtf16(f));
        } else {
            if (!options.machine.empty()) qz::SetMachineRoot(options.machine);
            std::u16string printer = qz::ToUtf16(options.printer);
            if (!options.install.empty()) {
                qz::InstalledPrinter installed =
                    qz::InstallDriverPackage(std::filesystem::path(options.install), printer);
                printer = installed.printerName;
            }
            std::vector<std::u16string> dependent;
            std::string error;
            if (!PrinterDependentFiles(printer, dependent, error)) {
                std::fprintf(stderr, "qzdescribe: %s\n", error.c_str());
                return kExitBroken;
            }
            files = DescriptionFiles(dependent);
            header = "Printer " + qz::ToUtf8(printer) + "\n";
            printerName = printer;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qzdescribe: %s\n", e.what());
        return kExitBroken;
    }
    if (files.empty()) {
        std::fprintf(stderr, "qzdescribe: the driver has no description files\n");
        return kExitBroken;
    }

    Qzpf::CDqdTree tree;
    // A compiled image read as it is (a lone image file, or the printer's
    // cached description): printed without building a parse tree.
    const Qzpf::BinaryDescription* image = nullptr;
    Qzpf::BinaryDescription loadedImage;
    std::string settingsText;
    bool refused = false;
    if (options.filesMode) {
        if (files.size() == 1 && IsImageFile(files[0])) {
            if (!loadedImage.LoadFromFile(files[0].c_str())) {
                std::fprintf(stderr, "qzdescribe: %s is not a valid description image: %s\n",
                             qz::ToUtf8(files[0]).c_str(), loadedImage.LastError().c_str());
                return kExitBroken;
            }
            image = &loadedImage;
        } else {
            for (const auto& file : files) {
                try {
                    tree.Load(file);
                } catch (const std::invalid_argument& e) {
                    std::fprintf(stderr, "qzdescribe: %s\n", e.what());
                    return kExitBroken;
                }
            }
        }
    } else {
        HANDLE handle = nullptr;
        std::u16string name = printerName;
        // As the printer's administrator where the user is one (the settings
        // kept per printer need it), else with the rights to use it.
        PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(name.data(), &handle, &administer) &&
            !OpenPrinterW(name.data(), &handle, nullptr)) {
            std::fprintf(stderr, "qzdescribe: printer \"%s\" cannot be opened\n",
                         qz::ToUtf8(printerName).c_str());
            return kExitBroken;
        }
        try {
            Qzpf::CDQDSingleton* cache = Qzpf::CDQDSingleton::GetInstance();
            Qzpf::CDeviceDescription_PlugIn_bin* description = cache->GetDescription(handle);
            Qzpf::CDQDSingleton::LoadReport report;
            cache->GetLoadReport(handle, report);
            if (report.fromCache)
                header += "description: loaded from cache " + qz::ToUtf8(report.cachePath) + "\n";
            else if (!report.cachePath.empty())
                header += "description: built from text, cache written to " +
                          qz::ToUtf8(report.cachePath) + "\n";
            else
                header += "description: built from text, no cache location could be written\n";
            image = &description->Image();
            // The image written is a fresh build (magic "BDQD", no signature),
            // not the cache file's bytes.
            if (!options.writeImage.empty()) tree.LoadFromImage(description->Image(), 0);
            std::string error;
            if (options.settings && !qzdescribe::ShowSettings(handle, description, options.changes,
                                                              settingsText, error, refused)) {
                ClosePrinter(handle);
                std::fprintf(stderr, "qzdescribe: %s\n", error.c_str());
                return kExitBroken;
            }
            if (options.functionIds &&
                !qzdescribe::ShowFunctionIds(handle, description, settingsText, error)) {
                ClosePrinter(handle);
                std::fprintf(stderr, "qzdescribe: %s\n", error.c_str());
                return kExitBroken;
            }
            if (options.jobHeader &&
                !qzdescribe::ShowJobHeader(handle, description, settingsText, error)) {
                ClosePrinter(handle);
                std::fprintf(stderr, "qzdescribe: %s\n", error.c_str());
                return kExitBroken;
            }
        } catch (const std::exception& e) {
            ClosePrinter(handle);
            std::fprintf(stderr, "qzdescribe: %s\n", e.what());
            return kExitBroken;
        }
        ClosePrinter(handle);
    }

    if (!options.writeImage.empty()) {
        const std::u16string target = std::filesystem::absolute(options.writeImage).u16string();
        Qzpf::BinaryDescription built;
        const Qzpf::BinaryDescription* written = &built;
        bool ok;
        if (image && options.filesMode) {
            written = image;
            ok = image->SaveToFile(target.c_str());
        } else {
            ok = built.BuildFromTree(tree) && built.SaveToFile(target.c_str());
        }
        if (!ok) {
            std::fprintf(stderr, "qzdescribe: the image cannot be written to %s%s%s\n",
                         options.writeImage.c_str(), written->LastError().empty() ? "" : ": ",
                         written->LastError().c_str());
            return kExitBroken;
        }
    }

    std::string out = header + "Description files\n";
    for (const auto& file : files) out += "  " + qz::ToUtf8(file) + "\n";
    if (image)
        out += options.raw ? Qzpf::DqdOutline(*image) : Qzpf::DqdSummary(*image);
    else
        out += options.raw ? Qzpf::DqdOutline(tree) : Qzpf::DqdSummary(tree);
    out += settingsText;
    std::fputs(out.c_str(), stdout);
    if (refused) {
        std::fprintf(stderr, "qzdescribe: a change was refused by both variants\n");
        return kExitRefused;
    }
    return 0;
}
