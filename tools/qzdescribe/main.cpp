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
#include "tools/common/conventions.h"
#include "tools/common/package_check.h"
#include "tools/common/text_out.h"
#include "tools/qzdescribe/function_ids_view.h"
#include "tools/qzdescribe/job_header_view.h"
#include "tools/qzdescribe/settings_view.h"

namespace {

using namespace qztools;

constexpr const char* kTool = "qzdescribe";

const char kUsage[] =
    "usage: qzdescribe [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME]\n"
    "                  [--core unidrv|ps] [--settings] [--options] [--set FEATURE=OPTION]...\n"
    "                  [--function-ids] [--job-header] [--json] [--raw] [--write-image FILE]\n"
    "       qzdescribe [--raw] [--write-image FILE] --files FILE...\n"
    "\n"
    "Loads a printer's description (its .dqd and .dqdb files first, then .dqdt, then\n"
    "the .dqds, each in the order of the driver's dependent files, and the\n"
    "pre-configuration of its .cfg file) through the description cache and prints\n"
    "it, saying whether it came from the cache file or was built from the text.\n"
    "With a report (--settings, --options, --set, --function-ids, --job-header)\n"
    "only the reports are printed; --raw adds the full description outline.\n"
    "\n"
    "  --machine DIR      the machine root to work on (default: $QZ_MACHINE or\n"
    "                     ~/.local/share/qzdriver/machine); it must exist unless\n"
    "                     --install makes it\n"
    "  --install FOLDER   install the driver package in FOLDER first (replacing an\n"
    "                     earlier install of its printer)\n"
    "  --printer NAME     the printer to describe (default: the installed package's)\n"
    "  --files FILE...    describe these description files instead (no printer)\n"
    "  --raw              print the full tree instead of the summary\n"
    "  --write-image FILE also write the compiled description image (BDQD) to FILE\n"
    "  --core unidrv|ps   the reports of one core driver only (default: both;\n"
    "                     --options alone: unidrv)\n"
    "  --settings         show the printer's settings as a user sees them: each\n"
    "                     feature with its display name, current option and the\n"
    "                     options offered with what the constraint rules make of\n"
    "                     them (dimmed, hidden, not allowed, ...); secrets are\n"
    "                     masked, control characters escaped\n"
    "  --options          the settings one line each, as lpoptions -l gives them:\n"
    "                     FEATURE/Display name: option *current option ...; only\n"
    "                     what a user chooses: --all adds the package's internal\n"
    "                     settings (those without a name of their own)\n"
    "  --set F=O          set feature F to option O (a text for a text feature,\n"
    "                     checked against the description's length and character\n"
    "                     rules; a whole number within its bounds for a number)\n"
    "                     under the constraint rules and keep it where the\n"
    "                     system keeps that setting (the document's settings every\n"
    "                     tool shares; printer data for a printer property, with\n"
    "                     the rights to administer the printer); the change is read\n"
    "                     back as the next run reads it and reported as kept, not\n"
    "                     kept (with why), refused or not found; prints the other\n"
    "                     settings the rules changed with it and every question the\n"
    "                     user would be asked, answered with its default button;\n"
    "                     implies --settings\n"
    "  --function-ids     list every function ID the printer serves: the ID, in\n"
    "                     hexadecimal, and its value (a number, a text or a font)\n"
    "  --job-header       print the PJL job header and trailer the current settings\n"
    "                     give a job (with this run's date and time), in the language\n"
    "                     the settings choose (PDLKind on the Unidrv core)\n"
    "  --json             print the reports as one JSON document\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "Errors name the file and line they come from. A description text larger than\n"
    "1024 MiB, a folder or a device is refused.\n"
    "\n"
    "Exit status: 0 done, 1 broken package or printer data, 2 bad usage, 3 machine,\n"
    "printer, file, feature or option not found, 5 a change refused or not kept.\n";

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
    bool options = false;
    bool allOptions = false;  // --options --all: the internal settings too
    bool functionIds = false;
    bool jobHeader = false;
    bool json = false;
    int core = -1;  // -1 both, 0 Unidrv, 1 PostScript
    bool Reports() const { return settings || options || functionIds || jobHeader; }
};

int Usage(const std::string& problem) {
    return UsageError(kTool, problem, kUsage);
}

// The package folder given with --install: messages about the installed
// copies of its files name the package's own files.
std::string gPackage;

int Broken(const std::string& message) {
    return Fail(kTool, kExitBroken, gPackage.empty() ? message : PackagePaths(message, gPackage));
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

namespace {

// The reports of one core driver.
struct VariantReport {
    std::string title, key;
    std::vector<qzdescribe::ChangeResult> changes;
    std::vector<qzdescribe::FeatureView> features;
    std::vector<qzdescribe::FunctionIdView> functionIds;
    qzdescribe::JobHeaderView jobHeader;
};

// The exit status of the changes over every core: a name no core knows is
// not found; a change a core that knows it did not keep is refused.
int ChangesStatus(const std::vector<VariantReport>& reports, size_t changes) {
    int status = kExitDone;
    for (size_t i = 0; i < changes; ++i) {
        bool found = false, refused = false;
        for (const VariantReport& r : reports) {
            const qzdescribe::Outcome o = r.changes[i].outcome;
            if (o == qzdescribe::Outcome::NotFound) continue;
            found = true;
            refused = refused || o != qzdescribe::Outcome::Kept;
        }
        if (!found && status == kExitDone) status = kExitNotFound;
        if (refused) status = kExitRefused;
    }
    return status;
}

std::string ReportsText(const Options& options, const std::vector<VariantReport>& reports) {
    std::string out;
    for (const VariantReport& r : reports) {
        if (options.settings) {
            out += "Settings (" + r.title + ")\n" + qzdescribe::ChangesText(r.changes) +
                   qzdescribe::SettingsText(r.features);
        }
        if (options.options) {
            if (reports.size() > 1) out += "Options (" + r.title + ")\n";
            out += qzdescribe::OptionsText(r.features, options.allOptions);
        }
        if (options.functionIds) out += qzdescribe::FunctionIdsText(r.functionIds, r.title.c_str());
        if (options.jobHeader) out += qzdescribe::JobHeaderText(r.jobHeader, r.title.c_str());
    }
    return out;
}

std::string ReportsJson(const Options& options, const std::string& printer,
                        const std::vector<VariantReport>& reports) {
    std::string out = "{\"printer\": " + JsonString(printer) + ", \"cores\": [";
    for (size_t i = 0; i < reports.size(); ++i) {
        const VariantReport& r = reports[i];
        out += std::string(i ? ", " : "") + "{\"core\": " + JsonString(r.key) +
               ", \"changes\": " + qzdescribe::ChangesJson(r.changes);
        if (options.settings || options.options)
            out += ", \"settings\": " + qzdescribe::SettingsJson(r.features);
        if (options.functionIds)
            out += ", \"functionIds\": " + qzdescribe::FunctionIdsJson(r.functionIds);
        if (options.jobHeader) out += ", \"jobHeader\": " + qzdescribe::JobHeaderJson(r.jobHeader);
        out += "}";
    }
    return out + "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool coreGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (auto code = StandardOption(kTool, arg, kUsage)) {
            return *code;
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
        } else if (arg == "--core") {
            if (!value(text) || (text != "unidrv" && text != "ps"))
                return Usage("--core is unidrv or ps");
            options.core = text == "ps" ? 1 : 0;
            coreGiven = true;
        } else if (arg == "--function-ids") {
            options.functionIds = true;
        } else if (arg == "--job-header") {
            options.jobHeader = true;
        } else if (arg == "--settings") {
            options.settings = true;
        } else if (arg == "--options") {
            options.options = true;
        } else if (arg == "--all") {
            options.allOptions = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--set") {
            std::string pair;
            if (!value(pair)) return Usage("--set needs FEATURE=OPTION");
            const size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0)
                return Usage("--set needs FEATURE=OPTION, not " + Printable(pair));
            options.changes.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
            options.settings = true;
        } else if (arg == "--files") {
            options.filesMode = true;
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                options.files.push_back(argv[++i]);
            }
        } else {
            return Usage("unknown option " + Printable(arg));
        }
    }
    if (options.filesMode && options.files.empty()) return Usage("--files needs at least one file");
    if (options.allOptions && !options.options) return Usage("--all goes with --options");
    if (options.filesMode && (!options.install.empty() || !options.printer.empty()))
        return Usage("--files cannot be combined with --install or --printer");
    if (options.filesMode && options.Reports())
        return Usage(
            "--settings, --options, --set, --function-ids and --job-header need a "
            "printer, not --files");
    if (options.filesMode && options.json) return Usage("--json needs a report of a printer");
    if (!options.filesMode && options.install.empty() && options.printer.empty())
        return Usage("name a package (--install), a printer (--printer) or files (--files)");
    if (options.json && !options.Reports())
        return Usage(
            "--json needs a report (--settings, --options, --set, --function-ids or "
            "--job-header)");
    if (options.options && !options.settings && !options.functionIds && !options.jobHeader &&
        !coreGiven)
        options.core = 0;

    Qzpf::RegisterBinaryDescriptionLoader();
    gPackage = options.install;

    std::vector<std::u16string> files;
    std::u16string printerName;
    std::string header;
    try {
        if (options.filesMode) {
            for (const auto& f : options.files) {
                std::error_code ec;
                if (!std::filesystem::exists(f, ec))
                    return Fail(kTool, kExitNotFound, f + " is not found");
                files.push_back(qz::ToUtf16(f));
            }
        } else {
            std::string error;
            if (!ChooseMachine(options.machine, !options.install.empty(), error))
                return Fail(kTool, kExitNotFound, error);
            std::u16string printer = qz::ToUtf16(options.printer);
            if (!options.install.empty()) {
                if (const std::string why = CheckPackageFiles(options.install); !why.empty())
                    return Fail(kTool, kExitBroken, why);
                qz::InstalledPrinter installed =
                    qz::InstallDriverPackage(std::filesystem::path(options.install), printer);
                printer = installed.printerName;
            }
            std::vector<std::u16string> dependent;
            if (!PrinterDependentFiles(printer, dependent, error))
                return Fail(kTool, qz::PrinterExists(printer) ? kExitBroken : kExitNotFound, error);
            files = DescriptionFiles(dependent);
            header = "Printer " + qz::ToUtf8(printer) + "\n";
            printerName = printer;
        }
    } catch (const std::exception& e) {
        return Broken(e.what());
    }
    if (files.empty()) return Fail(kTool, kExitBroken, "the driver has no description files");

    Qzpf::CDqdTree tree;
    // A compiled image read as it is (a lone image file, or the printer's
    // cached description): printed without building a parse tree.
    const Qzpf::BinaryDescription* image = nullptr;
    Qzpf::BinaryDescription loadedImage;
    std::vector<VariantReport> reports;
    if (options.filesMode) {
        if (files.size() == 1 && IsImageFile(files[0])) {
            if (!loadedImage.LoadFromFile(files[0].c_str()))
                return Fail(kTool, kExitBroken,
                            qz::ToUtf8(files[0]) +
                                " is not a valid description image: " + loadedImage.LastError());
            image = &loadedImage;
        } else {
            for (const auto& file : files) {
                try {
                    tree.Load(file);
                } catch (const std::invalid_argument& e) {
                    return Broken(e.what());
                }
            }
        }
    } else {
        HANDLE handle = nullptr;
        std::u16string name = printerName;
        // As the printer's administrator where the user is one (the settings
        // kept per printer need it), else with the rights to use it.
        PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ALL_ACCESS};
        bool administrator = true;
        if (!OpenPrinterW(name.data(), &handle, &administer)) {
            administrator = false;
            if (!OpenPrinterW(name.data(), &handle, nullptr))
                return Fail(kTool, kExitBroken,
                            "printer \"" + qz::ToUtf8(printerName) + "\" cannot be opened");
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
            // The core drivers' own files are read (the PPD through libcups, a
            // costly load) only when the description itself leaves a layout
            // feature undefined.
            std::string why = MissingLayoutFeature(*image, {});
            if (!why.empty()) why = MissingLayoutFeature(*image, CoreFeatureNames(handle));
            if (!why.empty()) {
                ClosePrinter(handle);
                return Broken("the description of printer \"" + qz::ToUtf8(printerName) +
                              "\": " + why);
            }
            // The image written is a fresh build (magic "BDQD", no signature),
            // not the cache file's bytes.
            if (!options.writeImage.empty()) tree.LoadFromImage(description->Image(), 0);
            for (int core = 0; core < 2 && options.Reports(); ++core) {
                if (options.core >= 0 && options.core != core) continue;
                qzdescribe::PrinterSession session(handle, printerName, description, core == 1,
                                                   administrator);
                VariantReport r;
                r.title = session.Title();
                r.key = session.Key();
                std::string error;
                if (!session.Open(error) || (!options.changes.empty() &&
                                             !session.Change(options.changes, r.changes, error))) {
                    ClosePrinter(handle);
                    return Broken(std::string(session.Title()) + ": " + error);
                }
                if (options.settings || options.options) r.features = session.Features();
                if (options.functionIds) r.functionIds = qzdescribe::MakeFunctionIds(session);
                if (options.jobHeader) r.jobHeader = qzdescribe::MakeJobHeader(session);
                reports.push_back(std::move(r));
            }
        } catch (const std::exception& e) {
            ClosePrinter(handle);
            return Broken(e.what());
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
        if (!ok)
            return Fail(kTool, kExitBroken,
                        "the image cannot be written to " + options.writeImage +
                            (written->LastError().empty() ? "" : ": " + written->LastError()));
    }

    // The outline (megabytes for a large description) is written as it was
    // made, not copied into the rest of the text first; the summary is
    // written in pieces as it is made.
    std::string out, described;
    const bool describe = !options.json && (!options.Reports() || options.raw);
    if (options.json) {
        out = ReportsJson(options, qz::ToUtf8(printerName), reports);
    } else if (describe) {
        out = header + "Description files\n";
        for (const auto& file : files) out += "  " + qz::ToUtf8(file) + "\n";
        if (options.raw) described = image ? Qzpf::DqdOutline(*image) : Qzpf::DqdOutline(tree);
    }
    std::fputs(out.c_str(), stdout);
    if (describe && !options.raw) {
        const auto write = [](std::string_view piece) {
            std::fwrite(piece.data(), 1, piece.size(), stdout);
        };
        if (image)
            Qzpf::DqdWriteSummary(*image, write);
        else
            Qzpf::DqdWriteSummary(tree, write);
    }
    std::fputs(described.c_str(), stdout);
    if (!options.json) std::fputs(ReportsText(options, reports).c_str(), stdout);
    const int status = ChangesStatus(reports, options.changes.size());
    if (status == kExitNotFound)
        std::fprintf(stderr, "qzdescribe: a change names no known setting\n");
    if (status == kExitRefused)
        std::fprintf(stderr, "qzdescribe: a change was refused or not kept\n");
    return status;
}
