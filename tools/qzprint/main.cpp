// qzprint: prints a test document on a printer of a machine root as an
// application would: the document's settings are made in a settings session
// (as the printer's property pages make them), the Unidrv core stand-in loads
// the render plug-in, enables a device context with those settings and plays
// the document's pages through the plug-in's document and drawing hooks into
// a spooler job. The job's spool file is then listed readably: the job
// header's lines, each command with its operands per page, the trailer.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/model/testing/settings_session.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_core.h"
#include "tools/common/conventions.h"
#include "tools/qzprint/spool_listing.h"

namespace {

using qztools::Fail;
using qztools::kExitBroken;
using qztools::kExitNotFound;
using qztools::kExitRefused;
constexpr int kExitOk = qztools::kExitDone;
constexpr char kTool[] = "qzprint";

const char kUsage[] =
    "usage: qzprint [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME]\n"
    "               [--pages N] [--copies N] [--nup N] [--booklet] [--reverse]\n"
    "               [--set FEATURE=OPTION]... [--abort] [--out FILE] [--quiet]\n"
    "       qzprint --list SPOOL_FILE\n"
    "Prints a test document (each page a filled box and a line of text) through the\n"
    "Unidrv core stand-in and the printer's render plug-in into a spooler job, then\n"
    "lists the job's spool file: the job header's lines, per page each command with\n"
    "its operands as the driver's player reads it, and the job trailer.\n"
    "  --machine DIR      the machine root (default: $QZ_MACHINE or\n"
    "                     ~/.local/share/qzdriver/machine)\n"
    "  --install FOLDER   install the driver package in FOLDER first\n"
    "  --printer NAME     the printer (default: the installed package's)\n"
    "  --pages N          pages of the document (default 2)\n"
    "  --copies N         collated copies (the DEVMODE's copy count)\n"
    "  --nup N            pages per sheet (MultipleUp=N)\n"
    "  --booklet          a booklet (PageLayout=Booklet)\n"
    "  --reverse          the pages in reverse order (ReverseOrder=On)\n"
    "  --set F=O          set feature F to option O for the document\n"
    "  --abort            abort the document after its pages\n"
    "  --out FILE         also write the spool file's bytes to FILE\n"
    "  --quiet            print only the summary line, not the listing\n"
    "  --list FILE        list a spool file written before, print nothing\n"
    "  -h, --help         this text; --version the tool's version\n"
    "Exit status: 0 done (also an aborted document whose job was withdrawn),\n"
    "1 broken: a package, module or spool file that cannot be used, a listing\n"
    "that stops, an output file that cannot be written, 2 bad usage, 3 not found:\n"
    "the machine root, printer, plug-in module or spool file, 5 refused: a\n"
    "setting the printer does not take, a device context or a job the plug-in\n"
    "refuses.\n";

int Usage(const std::string& problem) {
    return qztools::UsageError(kTool, problem, kUsage);
}

std::filesystem::path BuildFolder() {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    // build/<kind>/tools/qzprint/qzprint -> build/<kind>
    return std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path() / ".." /
           "..";
}

// Puts the build's render plug-in and the sample devices' page-description
// library into the driver folder when it has none; false (not found) when
// the build has none either.
bool InstallModules(std::string& error) {
    const std::filesystem::path folder = qz::NativePath(qz::kDriverFolder);
    const std::pair<const char*, std::filesystem::path> modules[] = {
        {"qzrender.so", BuildFolder() / "render" / "qzrender.so"},
        {"qzrxzd.so", BuildFolder() / "samples" / "qzrxzd.so"},
    };
    std::filesystem::create_directories(folder);
    for (const auto& [name, source] : modules) {
        if (std::filesystem::exists(folder / name)) continue;
        if (!std::filesystem::exists(source)) {
            error = "no " + std::string(name) + " in the driver folder nor at " + source.string();
            return false;
        }
        std::filesystem::copy_file(source, folder / name);
    }
    return true;
}

struct Options {
    std::string machine, install, printer, out, list;
    int pages = 2;
    int copies = 1;
    bool abort = false;
    bool quiet = false;
    std::vector<std::pair<std::string, std::string>> settings;
};

// The document's settings: each option is made in a settings session over
// the printer (so the printer's rules must allow it) and written into the
// device's DEVMODE.
bool MakeSettings(HANDLE printer, const Options& options, std::vector<BYTE>& devmode,
                  std::string& error) {
    Qzpf::CDeviceDescription_PlugIn_bin* description = nullptr;
    try {
        description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
    } catch (const std::exception& e) {
        error = std::string("the printer's description cannot be read: ") + e.what();
        return false;
    }
    qztest::SettingsSession session;
    if (!session.Open(printer, description, qztest::SessionCore::Unidrv, &error)) return false;
    for (const auto& [feature, option] : options.settings) {
        std::string current;
        if (!session.Data().ChangeOptionWithCaption(feature, option, session.Constraints(),
                                                    nullptr) ||
            session.Data().GetOption(feature, current) != S_OK || current != option) {
            error = "the printer does not take " + feature + "=" + option;
            return false;
        }
    }
    // Written into the device's DEVMODE as the property pages write them
    // into the application's.
    for (const auto& [feature, option] : options.settings) {
        if (session.Manager().SetOptionInDevmode(reinterpret_cast<DEVMODEW*>(devmode.data()),
                                                 static_cast<DWORD>(devmode.size()),
                                                 feature.c_str(), option.c_str()) != S_OK) {
            error = "the DEVMODE does not keep " + feature;
            return false;
        }
    }
    return true;
}

qz::unidrv::Document TestDocument(int pages) {
    qz::unidrv::Document d;
    d.name = u"qzprint test page";
    for (int i = 1; i <= pages; ++i)
        d.pages.push_back({{qz::unidrv::DocumentOp::Fill, RECTL{600, 600, 3600, 1800}, {}},
                           {qz::unidrv::DocumentOp::Text, RECTL{600, 2400, 3600, 2520},
                            qz::ToUtf16("Page " + std::to_string(i))}});
    return d;
}

bool ParseCount(const std::string& text, int low, int high, int& out) {
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used != text.size() || v < low || v > high) return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Prints the listing; 0, or kExitBroken when the commands cannot all be read.
int PrintListing(const std::vector<BYTE>& spool) {
    std::string error;
    std::printf("%s", qzprint::ListSpool(spool, &error).c_str());
    if (error.empty()) return kExitOk;
    return Fail(kTool, kExitBroken, "the listing stops at " + error);
}

int ListFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return Fail(kTool, kExitNotFound, path + ": no such spool file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(kTool, kExitBroken, path + " cannot be read");
    const std::vector<BYTE> spool((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    return PrintListing(spool);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (const std::optional<int> done = qztools::StandardOption(kTool, arg, kUsage)) {
            return *done;
        } else if (arg == "--machine") {
            if (!value(options.machine)) return Usage("--machine needs a folder");
        } else if (arg == "--install") {
            if (!value(options.install)) return Usage("--install needs a package folder");
        } else if (arg == "--printer") {
            if (!value(options.printer)) return Usage("--printer needs a name");
        } else if (arg == "--out") {
            if (!value(options.out)) return Usage("--out needs a file");
        } else if (arg == "--pages") {
            if (!value(text) || !ParseCount(text, 1, 10000, options.pages))
                return Usage("--pages needs a count from 1 to 10000");
        } else if (arg == "--copies") {
            if (!value(text) || !ParseCount(text, 1, 999, options.copies))
                return Usage("--copies needs a count from 1 to 999");
        } else if (arg == "--nup") {
            int nup = 0;
            if (!value(text) || !ParseCount(text, 1, 32, nup))
                return Usage("--nup needs a count of pages per sheet");
            options.settings.emplace_back("MultipleUp", text);
        } else if (arg == "--booklet") {
            options.settings.emplace_back("PageLayout", "Booklet");
        } else if (arg == "--reverse") {
            options.settings.emplace_back("ReverseOrder", "On");
        } else if (arg == "--set") {
            const size_t eq = value(text) ? text.find('=') : std::string::npos;
            if (eq == std::string::npos || eq == 0) return Usage("--set needs FEATURE=OPTION");
            options.settings.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        } else if (arg == "--list") {
            if (!value(options.list)) return Usage("--list needs a spool file");
        } else if (arg == "--abort") {
            options.abort = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else {
            return Usage("unknown option " + arg);
        }
    }
    if (!options.list.empty()) return ListFile(options.list);
    if (options.install.empty() && options.printer.empty())
        return Usage("name a package (--install) or a printer (--printer)");

    std::u16string printer = qz::ToUtf16(options.printer);
    std::string error;
    // A machine root is made only to install a package into it.
    if (!qztools::ChooseMachine(options.machine, !options.install.empty(), error))
        return Fail(kTool, kExitNotFound, error);
    try {
        if (!options.install.empty()) {
            if (!std::filesystem::is_directory(options.install))
                return Fail(kTool, kExitNotFound, options.install + ": no such package folder");
            printer = qz::InstallDriverPackage(std::filesystem::path(options.install), printer)
                          .printerName;
        }
    } catch (const std::exception& e) {
        return Fail(kTool, kExitBroken, e.what());
    }
    if (!qz::PrinterExists(printer))
        return Fail(kTool, kExitNotFound, "no printer \"" + qz::ToUtf8(printer) + "\"");
    try {
        if (!InstallModules(error)) return Fail(kTool, kExitNotFound, error);
    } catch (const std::exception& e) {
        return Fail(kTool, kExitBroken, e.what());
    }

    qz::unidrv::UnidrvCore core;
    if (core.Open(printer, &error) != S_OK || core.LoadPlugin(&error) != S_OK)
        return Fail(kTool, kExitBroken, error);
    qz::unidrv::CoreDevice device;
    if (core.BuildDevmode(device.devmode) != S_OK)
        return Fail(kTool, kExitRefused, "the plug-in gives no DEVMODE");
    if (!MakeSettings(core.Printer(), options, device.devmode, error))
        return Fail(kTool, kExitRefused, error);
    DEVMODEW* dm = device.Devmode();
    dm->dmCopies = static_cast<short>(options.copies);
    dm->dmCollate = DMCOLLATE_TRUE;
    dm->dmFields |= DM_COPIES | DM_COLLATE;
    if (core.EnableDriver() != S_OK || core.EnablePDEV(device) != S_OK)
        return Fail(kTool, kExitRefused, "the plug-in does not enable a device context");
    qz::unidrv::Document test = TestDocument(options.pages);
    test.abort = options.abort;
    qz::unidrv::PrintRun run;
    core.PrintDocument(device, test, &run);
    core.DisablePDEV(device);
    core.DisableDriver();

    const std::vector<BYTE> spool = run.jobId ? qz::ReadJobData(run.jobId) : std::vector<BYTE>();
    const bool withdrawn = options.abort || !run.endDoc;
    std::printf("Printed %d page(s) on %s: StartDoc %s, EndDoc %s, job %u, %zu bytes%s\n",
                options.pages, qz::ToUtf8(printer).c_str(), run.startDoc ? "TRUE" : "FALSE",
                run.endDoc ? "TRUE" : "FALSE", run.jobId, spool.size(),
                withdrawn ? " (the job was withdrawn)" : "");
    if (!options.out.empty()) {
        std::ofstream out(options.out, std::ios::binary);
        out.write(reinterpret_cast<const char*>(spool.data()),
                  static_cast<std::streamsize>(spool.size()));
        if (!out) return Fail(kTool, kExitBroken, options.out + " cannot be written");
    }
    // An aborted document must leave no job behind.
    if (options.abort)
        return spool.empty() ? kExitOk
                             : Fail(kTool, kExitBroken, "the aborted document left a job");
    if (!run.endDoc) return Fail(kTool, kExitRefused, "the plug-in refused the end of the job");
    return options.quiet ? kExitOk : PrintListing(spool);
}
