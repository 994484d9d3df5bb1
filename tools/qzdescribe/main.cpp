// qzdescribe-full, the whole of qzdescribe (the program qzdescribe starts for
// every run on a printer, start/main.cpp): installs a driver package
// (optionally), opens its printer, loads the printer's description through
// the process-wide description cache (as the plug-ins do: from the cache file
// when it is current, else from the text with the pre-configuration merged)
// and prints it as a readable summary or, with --raw, as the full outline,
// or its reports. --write-image writes the compiled image. Description files
// (--files) are read as qzdescribe reads them (describe_files.h).
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/settings_lock.h"
#include "platform/spooler/winspool.h"
#include "tools/common/conventions.h"
#include "tools/common/package_check.h"
#include "tools/common/package_install.h"
#include "tools/common/plugin_module.h"
#include "tools/common/text_out.h"
#include "tools/qzdescribe/command_line.h"
#include "tools/qzdescribe/describe_files.h"
#include "tools/qzdescribe/function_ids_view.h"
#include "tools/qzdescribe/job_header_view.h"
#include "tools/qzdescribe/settings_view.h"

namespace {

using namespace qztools;
using qzdescribe::kTool;
using qzdescribe::Options;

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

// "set F=O: <what is missing>" for each change no core found.
std::vector<std::string> NotFoundLines(const std::vector<VariantReport>& reports, size_t changes) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < changes; ++i) {
        const qzdescribe::ChangeResult* missing = nullptr;
        for (const VariantReport& r : reports) {
            if (r.changes[i].outcome != qzdescribe::Outcome::NotFound) {
                missing = nullptr;
                break;
            }
            if (!missing) missing = &r.changes[i];
        }
        if (missing)
            lines.push_back("set " + missing->change.feature + "=" + missing->change.option + ": " +
                            missing->notFound);
    }
    return lines;
}

// What an install without a report prints: the printer made, where its
// description came from, and where to look next (the description's outline
// is behind --outline).
std::string InstallSummary(const Options& options, const std::string& printer,
                           const std::string& header) {
    std::string out = "Installed " + options.install + " on the machine at " +
                      qz::MachineRoot().string() + ": printer \"" + printer + "\"\n";
    // The header's lines after its first ("Printer NAME").
    out += header.substr(header.find('\n') + 1);
    return out + "Its choices: --printer '" + printer +
           "' --options; the whole description: --outline\n";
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
        if (options.settings || options.options) {
            // --options alone lists the user's choices, as its text does.
            std::vector<qzdescribe::FeatureView> shown;
            for (const qzdescribe::FeatureView& f : r.features)
                if (options.settings || options.allOptions || qzdescribe::IsUserChoice(f))
                    shown.push_back(f);
            out += ", \"settings\": " + qzdescribe::SettingsJson(shown);
        }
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
    if (const auto status = qzdescribe::ReadCommandLine(argc, argv, options)) return *status;
    if (options.filesMode) return qzdescribe::DescribeFiles(options);

    Qzpf::RegisterBinaryDescriptionLoader();
    gPackage = options.install;

    std::vector<std::u16string> files;
    std::u16string printerName;
    std::string header;
    try {
        std::string error;
        if (!options.install.empty())
            if (const int code =
                    CheckPath(options.install, "package folder", PathUse::InputFolder, error))
                return Fail(kTool, code, error);
        if (!ChooseMachine(options.machine, !options.install.empty(), error))
            return Fail(kTool, kExitNotFound, error);
        std::u16string printer = qz::ToUtf16(options.printer);
        if (!options.install.empty()) {
            // The configuration plug-in goes in with the package: the new
            // printer's default DEVMODE is the driver's whole default.
            qz::InstalledPrinter installed =
                InstallPackage(options.install, printer, {ConfigPlugIn()});
            printer = installed.printerName;
        }
        std::vector<std::u16string> dependent;
        if (!PrinterDependentFiles(printer, dependent, error))
            return Fail(kTool, qz::PrinterExists(printer) ? kExitBroken : kExitNotFound, error);
        files = DescriptionFiles(dependent);
        header = "Printer " + qz::ToUtf8(printer) + "\n";
        printerName = printer;
    } catch (const std::exception& e) {
        return Broken(e.what());
    }
    if (files.empty()) return Fail(kTool, kExitBroken, "the driver has no description files");

    // The printer's cached description is printed as it is, without building
    // a parse tree.
    Qzpf::CDqdTree tree;
    const Qzpf::BinaryDescription* image = nullptr;
    std::vector<VariantReport> reports;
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
    // The printer's settings are this run's until it ends: no other program
    // changes them between the reading and the keeping, and the run's
    // changes are kept whole or not at all.
    qz::PrinterSettingsLock settingsLock(printerName);
    if (settingsLock.UndidUnfinished())
        std::fprintf(stderr,
                     "qzdescribe: a change of the settings a program left unfinished was undone\n");
    if (!options.changes.empty()) {
        std::string error;
        if (!settingsLock.Begin(error)) {
            ClosePrinter(handle);
            return Fail(kTool, kExitBroken, error);
        }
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
            return Broken("the description of printer \"" + qz::ToUtf8(printerName) + "\": " + why);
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
            if (!session.Open(error) ||
                (!options.changes.empty() && !session.Change(options.changes, r.changes, error))) {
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
    if (std::string error; !settingsLock.Keep(error)) return Broken(error);

    if (const int status = qzdescribe::WriteImage(options, nullptr, tree); status != kExitDone)
        return status;
    if (options.json) {
        std::fputs(ReportsJson(options, qz::ToUtf8(printerName), reports).c_str(), stdout);
    } else {
        if (options.raw || (!options.Reports() && (options.install.empty() || options.outline)))
            qzdescribe::WriteDescription(options, header, files, image, tree);
        else if (!options.Reports())
            std::fputs(InstallSummary(options, qz::ToUtf8(printerName), header).c_str(), stdout);
        std::fputs(ReportsText(options, reports).c_str(), stdout);
    }
    const int status = ChangesStatus(reports, options.changes.size());
    if (status == kExitNotFound)
        for (const std::string& line : NotFoundLines(reports, options.changes.size()))
            Fail(kTool, kExitNotFound, line);
    if (status == kExitRefused)
        std::fprintf(stderr, "qzdescribe: a change was refused or not kept\n");
    return status;
}
