/*
 * Turns the argument vector into an Options record, or into an exit status when the run ends at
 * the command line. One left-to-right loop records what each argument asks for and stops at the
 * first malformed one. Rules about combinations are checked only after the loop, so the order in
 * which options are given does not matter to them. The last step narrows the core for a plain
 * options listing, which needs the complete set of reports to be known.
 */
#include "tools/qzdescribe/command_line.h"

#include <cstring>
#include <string_view>

#include "tools/common/conventions.h"
#include "tools/common/text_out.h"

namespace qzdescribe {

namespace {

using namespace qztools;

// Goes to both StandardOption and UsageError, so help and error output share one text. The
// combinations and defaults it promises are enforced in ReadCommandLine; change the two together.
const char kUsage[] =
    "usage: qzdescribe [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME]\n"
    "                  [--core unidrv|ps] [--settings] [--options [--all]]\n"
    "                  [--set FEATURE=OPTION | -o FEATURE=OPTION]...\n"
    "                  [--function-ids] [--job-header] [--json] [--outline] [--raw]\n"
    "                  [--write-image FILE]\n"
    "       qzdescribe [--raw] [--write-image FILE] --files FILE...\n"
    "\n"
    "Loads a printer's description (its .dqd and .dqdb files first, then .dqdt, then\n"
    "the .dqds, each in the order of the driver's dependent files, and the\n"
    "pre-configuration of its .cfg file) through the description cache and prints\n"
    "it, saying whether it came from the cache file or was built from the text.\n"
    "An install prints a short summary (--outline adds the description's outline).\n"
    "With a report (--settings, --options, --set, --function-ids, --job-header)\n"
    "only the reports are printed; --raw adds the full description tree.\n"
    "\n"
    "  --machine DIR      the machine root to work on (default: $QZ_MACHINE or\n"
    "                     ~/.local/share/qzdriver/machine); it must exist unless\n"
    "                     --install makes it\n"
    "  --install FOLDER   install the driver package in FOLDER first (replacing an\n"
    "                     earlier install of its printer)\n"
    "  --printer NAME     the printer to describe (default: the installed package's)\n"
    "  --files FILE...    describe these description files instead (no printer)\n"
    "  --outline          with --install: print the description's outline as a run\n"
    "                     on a printer does (global keywords, features, layouts)\n"
    "  --raw              print the full tree instead of the outline\n"
    "  --write-image FILE also write the compiled description image (BDQD) to FILE\n"
    "  --core unidrv|ps   the reports of one core driver only (default: both;\n"
    "                     --options alone: unidrv)\n"
    "  --settings         show the printer's settings as a user sees them: each\n"
    "                     feature with its display name, current option and the\n"
    "                     options offered with what the constraint rules make of\n"
    "                     them (dimmed, hidden, not allowed, ...); secrets are\n"
    "                     masked, control characters escaped\n"
    "  --options          the choices a user makes, one line each as lpoptions -l\n"
    "                     gives them: FEATURE/Display name: option *current ...;\n"
    "                     --all adds every other setting (texts, numbers, the\n"
    "                     pages' buttons and working values, the package's\n"
    "                     internal settings)\n"
    "  --set F=O, -o F=O  set feature F to option O (a text for a text feature,\n"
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

// Answers the exit status, so a failed check can report its problem and leave ReadCommandLine in
// one return.
int Usage(const std::string& problem) {
    return UsageError(kTool, problem, kUsage);
}

}  // namespace

// Fields are set or appended to but never cleared first, so `options` should come in freshly
// constructed. When a status is returned, `options` may be half filled: the arguments before the
// bad one have already been stored.
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options) {
    bool coreGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves `i` onto it, so the loop does
        // not read it again as an option. The argument is taken whatever it starts with. It
        // answers false, leaving `out` alone, when the option is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        // Asked before the tool's own options; a status from it ends the run at once, and
        // arguments further on are not looked at.
        if (auto code = StandardOption(kTool, arg, kUsage)) {
            return *code;
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--outline") {
            options.outline = true;
        } else if (arg == "--machine") {
            if (!value(options.machine)) return Usage("--machine needs a folder");
        } else if (arg == "--install") {
            if (!value(options.install)) return Usage("--install needs a package folder");
        } else if (arg == "--write-image") {
            if (!value(options.writeImage)) return Usage("--write-image needs a file");
        } else if (arg == "--printer") {
            if (!value(options.printer)) return Usage("--printer needs a name");
        } else if (arg == "--core") {
            // The value is read inside the condition, so a missing value and an unknown core name
            // get the same message.
            if (!value(text) || (text != "unidrv" && text != "ps"))
                return Usage("--core is unidrv or ps");
            // Only 0 or 1 is stored here; -1, both cores, remains when the option is not given.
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
        } else if (std::string pair; IsSetOption(arg, pair)) {
            // An empty `pair` means the change was not part of this argument, so the next argument
            // supplies it.
            if (pair.empty() && !value(pair))
                return Usage(std::string(arg) + " needs FEATURE=OPTION");
            // The split is at the first equals sign, so an option's text may contain more of them:
            // "Name=a=b" gives feature "Name" and option "a=b". "Name=" is accepted with an empty
            // option, while "=a" is refused for want of a feature name.
            const size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0)
                return Usage(std::string(arg) + " needs FEATURE=OPTION, not " + Printable(pair));
            options.changes.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
            // A change counts as a settings report from here on: it satisfies the --json check, is
            // refused with --files, and keeps --options from narrowing the core.
            options.settings = true;
        } else if (arg == "--files") {
            options.filesMode = true;
            // Up to the next option ("--x", or "-o"; a file named "-x" is "./-x").
            while (i + 1 < argc && !(argv[i + 1][0] == '-' && argv[i + 1][1] != '\0')) {
                // For "--files a.dqd b.dqd --raw" this takes two names and leaves --raw to the
                // outer loop. A lone "-" is taken as a file name, and a repeated --files adds to
                // the same list.
                options.files.push_back(argv[++i]);
            }
        } else {
            return Usage("unknown option " + Printable(arg));
        }
    }
    // From here on the whole command line is known. The checks run in order and the first that
    // fails gives the message.
    if (options.filesMode && options.files.empty()) return Usage("--files needs at least one file");
    if (options.allOptions && !options.options) return Usage("--all goes with --options");
    if (options.filesMode && (!options.install.empty() || !options.printer.empty()))
        return Usage("--files cannot be combined with --install or --printer");
    if (options.filesMode && options.Reports())
        return Usage(
            "--settings, --options, --set, --function-ids and --job-header need a "
            "printer, not --files");
    if (options.filesMode && options.json) return Usage("--json needs a report of a printer");
    // --install alone is enough, since the printer then defaults to the package's own.
    if (!options.filesMode && options.install.empty() && options.printer.empty())
        return Usage("name a package (--install), a printer (--printer) or files (--files)");
    if (options.json && !options.Reports())
        return Usage(
            "--json needs a report (--settings, --options, --set, --function-ids or "
            "--job-header)");
    // The reports default to both cores, but --options as the only report covers Unidrv alone. So
    // "--options --json" gives core 0, "--options --settings" stays at -1, and "--options --core
    // ps" keeps 1 because coreGiven is set.
    if (options.options && !options.settings && !options.functionIds && !options.jobHeader &&
        !coreGiven)
        options.core = 0;

    return std::nullopt;
}

}  // namespace qzdescribe
