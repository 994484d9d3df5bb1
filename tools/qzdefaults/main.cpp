// qzdefaults: reads and changes a printer's default settings as a management
// program of the driver package does: it makes the driver's request mutex,
// creates a printer DC and sends request blocks with escape 4608 on it
// (through the GDI front, to the configuration plug-in's document events),
// then reads the answers from the same blocks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/jobheader/doc_event_gates.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/print_front.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/mutex.h"
#include "platform/modules/module.h"
#include "platform/spooler/settings_lock.h"
#include "platform/spooler/winspool.h"
#include "tools/common/conventions.h"
#include "tools/common/package_install.h"
#include "tools/common/plugin_module.h"
#include "tools/common/text_out.h"
#include "tools/qzdefaults/value_names.h"
#include "tools/qzdefaults/values_list.h"

namespace {

using namespace qztools;

// Turns the actions of the command line into request blocks, sends them over one printer DC and
// prints what comes back in them. main checks all arguments, installs the package or plug-in,
// takes the settings lock, then makes the mutex and the DC. Requests 1000 and 1001 must succeed
// before any action runs, and 1002 writes back at the end when --commit is given. The first
// failure stops the run, and the settings lock then undoes what was stored. The functions between
// build and decode the blocks, all passing through Session::Send.
constexpr const char* kTool = "qzdefaults";
// main matches the action words listed here twice, once when it reads the arguments and once when
// it runs the actions, so a new action needs both places and this text.
constexpr const char* kUsage =
    "usage: qzdefaults [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME]\n"
    "                  [--core unidrv|ps] [--printer-default] [--module FILE]\n"
    "                  [--commit] [ACTION...]\n"
    "\n"
    "Reads and changes a printer's default settings through the driver's\n"
    "settings request escape (4608) on a printer DC, as a management program\n"
    "does. Without --printer-default it works on the user's printing\n"
    "preferences, with it on the printer's default (which needs --commit to\n"
    "reopen the printer with full access). Nothing is stored without --commit.\n"
    "\n"
    "actions (run in order; default: values):\n"
    "  values            every value by request ID, once: ID, type, value and what\n"
    "                    it stands for (the setting behind it and its display name)\n"
    "  set ID=VALUE      set an integer value of the list; refused (5) when the\n"
    "                    driver does not take it, not found (3) when the list has\n"
    "                    no such ID\n"
    "  fonts             the font substitution pairs (TrueType face = device font)\n"
    "  font FACE=DEVICE  add or replace a font substitution pair\n"
    "  margins           the margins and the paper codes that have margins\n"
    "  watermarks        the watermark names\n"
    "  watermark NAME    make that watermark the current one\n"
    "\n"
    "options:\n"
    "  --machine DIR       the machine root (default: $QZ_MACHINE or the user's)\n"
    "  --install FOLDER    install the driver package first\n"
    "  --printer NAME      the printer (default: the installed package's)\n"
    "  --core unidrv|ps    the core driver the printer runs under (default unidrv)\n"
    "  --printer-default   the printer's default instead of the user's preferences\n"
    "  --module FILE       the configuration plug-in to put in the driver folder\n"
    "  --commit            write the changes back at the end\n"
    "  -h, --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 broken package or plug-in module, 2 bad usage,\n"
    "3 machine, printer, plug-in module file or value not found, 5 a request\n"
    "refused (its result code is named) or a value the driver did not take.\n";

// One block, used for the question and the answer. The header takes 16 bytes: result at 0 (4
// bytes), kind at 4 (2), code at 6 (2), flags at 8 (4) and data size at 12 (4); the data follows.
// The block must hold at least the header, as MakeRequest ensures. Fields are copied with memcpy
// because a byte vector promises no alignment or type for them.
struct Request {
    std::vector<BYTE> block;
    LONG Result() const {
        LONG v;
        std::memcpy(&v, block.data(), 4);
        return v;
    }
    // Before sending this is the size MakeRequest was given; after a size query it is the size the
    // driver wrote there.
    DWORD Size() const {
        DWORD v;
        std::memcpy(&v, block.data() + 12, 4);
        return v;
    }
    // Copies everything after the header, so its length is that of the block as made, whatever the
    // size field says by now.
    std::vector<BYTE> Data() const { return {block.begin() + 16, block.end()}; }
};

// The kinds used in this tool are 0 for a command, 1 for a size query, 2 to get and 3 to set. The
// code says which list or command is meant.
Request MakeRequest(WORD kind, WORD code, DWORD flags, DWORD size,
                    const std::vector<BYTE>& data = {}) {
    Request r;
    // Zero-filled, so the result starts at 0, which Send takes to mean that nobody answered.
    r.block.assign(16 + size, 0);
    std::memcpy(r.block.data() + 4, &kind, 2);
    std::memcpy(r.block.data() + 6, &code, 2);
    std::memcpy(r.block.data() + 8, &flags, 4);
    std::memcpy(r.block.data() + 12, &size, 4);
    // Copies at most `size` bytes: longer data is cut, and shorter data leaves zeros behind it.
    // For a get there is no data, and the area is just room for the answer.
    if (!data.empty())
        std::memcpy(r.block.data() + 16, data.data(), std::min<size_t>(size, data.size()));
    return r;
}

const char* ResultName(LONG code) {
    switch (code) {
        case -4:
            return "flags not 1";
        case -5:
            return "data area too small";
        case -8:
            return "DEVMODE of another size";
        case -10:
            return "failed";
        case -12:
            return "unknown list";
        case -21:
            return "no paper for that code";
        case -22:
            return "no such watermark";
        case -26:
            return "printer not writable";
        case -35:
            return "not supported";
        default:
            // The codes from -34 to -27 share one text, so -30 gives "device configuration
            // failed", while a code without a text, such as -7, gives "refused".
            return code <= -27 && code >= -34 ? "device configuration failed" : "refused";
    }
}

// Borrows the DC and never deletes it: main does that after the last request, so a Session must
// not be used beyond that point.
class Session {
  public:
    explicit Session(HDC dc) : dc_(dc) {}
    // Sends the request; false (with `error`) when the driver did not
    // handle it or answered another result than 1.
    bool Send(Request& r, std::string& error) {
        // The escape's own answer comes from the device; the driver's is the
        // block's result word, left at 0 when the request was not handled.
        ExtEscape(dc_, 4608, static_cast<int>(r.block.size()),
                  reinterpret_cast<LPCSTR>(r.block.data()), 0, nullptr);
        if (r.Result() == 0) {
            error = "the driver did not answer the settings request";
            return false;
        }
        if (r.Result() != 1) {
            WORD code;
            // The code is read back from the block, so callers need not pass it. Request 6
            // answered with -22 gives "request 6 refused: -22 (no such watermark)".
            std::memcpy(&code, r.block.data() + 6, 2);
            error = "request " + std::to_string(code) + " refused: " + std::to_string(r.Result()) +
                    " (" + ResultName(r.Result()) + ")";
            return false;
        }
        return true;
    }
    // Size query then get.
    bool Get(WORD code, DWORD flags, std::vector<BYTE>& data, std::string& error) {
        // The query carries no data area; the driver puts the size it needs in the header. An
        // answer of 40 makes the second block 16 + 40 = 56 bytes long. Both requests must carry
        // the same code and flags, or the size would belong to another list. `data` is left alone
        // on failure.
        Request query = MakeRequest(1, code, flags, 0);
        if (!Send(query, error)) return false;
        Request get = MakeRequest(2, code, flags, query.Size());
        if (!Send(get, error)) return false;
        data = get.Data();
        return true;
    }

  private:
    HDC dc_;
};

// NUL-separated texts up to the empty one.
std::vector<std::string> Texts(const std::vector<BYTE>& data) {
    std::vector<std::string> texts;
    size_t at = 0;
    // The bytes "A", 0, "B", 0, 0 give the two texts A and B. A last text without its zero runs to
    // the end of the data, and empty data gives no texts. An empty text always ends the list, so
    // one cannot be an entry.
    while (at < data.size() && data[at] != 0) {
        const size_t end = std::find(data.begin() + at, data.end(), BYTE{0}) - data.begin();
        texts.emplace_back(data.begin() + at, data.begin() + end);
        at = end + 1;
    }
    return texts;
}

bool ReadValues(Session& s, std::vector<qzdefaults::Value>& values, std::string& error) {
    std::vector<BYTE> list;
    // The list is parsed only when it was read, so `error` holds the reason of the step that
    // failed.
    return s.Get(1, 0, list, error) && qzdefaults::ParseValuesList(list, values, error);
}

// "Feature "Display"" of the value at `index` of the list, when known.
std::string NameOf(const std::vector<qzdefaults::ValueName>& names, size_t index) {
    // An empty result means that no name is known; callers choose their own wording for that. The
    // bound lets them pass an empty list of names with any index.
    if (index >= names.size() || names[index].name.empty()) return {};
    const qzdefaults::ValueName& n = names[index];
    return n.name + (n.display.empty() ? "" : " \"" + n.display + "\"");
}

// Each value the requests can name once (the list may hold an ID twice, and
// values no request ID names as 0): its ID, kind, value and name.
bool PrintValues(Session& s, const std::vector<qzdefaults::ValueName>& names, std::string& error) {
    std::vector<qzdefaults::Value> values;
    if (!ReadValues(s, values, error)) return false;
    // The names go with the list when both count the same values.
    const std::vector<qzdefaults::ValueName> none;
    // Names are matched by position, not by ID. With differing counts the positions could be
    // shifted and give wrong names, so then all names are dropped and the values print as
    // "(unnamed)".
    const auto& named = names.size() == values.size() ? names : none;
    std::set<WORD> shown;
    for (size_t i = 0; i < values.size(); ++i) {
        const qzdefaults::Value& v = values[i];
        // The ID is recorded last, so an entry skipped for its type does not use it up; of two
        // usable entries with one ID the first is shown. `i` counts skipped entries as well, which
        // keeps it in step with the names.
        if (v.id == 0 || v.type == 0 || !shown.insert(v.id).second) continue;
        std::string line = std::to_string(v.id) + "\t";
        if (v.type == 1)
            line += "integer\t" + std::to_string(v.number);
        else
            line += std::string(v.type == 2 ? "text" : "font") + "\t\"" + Printable(v.text) + "\"";
        const std::string name = NameOf(named, i);
        // The fourth column is always filled, so a line has the same number of tab-separated
        // fields whether or not the name is known.
        line += "\t" + (name.empty() ? std::string("(unnamed)") : Printable(name));
        std::printf("%s\n", line.c_str());
    }
    return true;
}

// The ID and value of a "set" operand, when it is one.
std::optional<std::pair<long long, long long>> ParseAssignment(const std::string& assignment) {
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) return std::nullopt;
    // IDs start at 1 because 0 marks a list entry that no request can name, and 65535 is the most
    // a WORD holds. The value must fit a 32-bit LONG. "12=3" gives the pair 12 and 3; "0=3" gives
    // nothing.
    const auto id = ParseNumber(assignment.substr(0, eq), 1, 65535);
    const auto value = ParseNumber(assignment.substr(eq + 1), INT32_MIN, INT32_MAX);
    if (!id || !value) return std::nullopt;
    return std::make_pair(*id, *value);
}

bool IsFontPair(const std::string& pair) {
    // Splits at the first "=", so a device name may contain another one. Neither side may be
    // empty, because in the list that is sent an empty text marks the end.
    const size_t eq = pair.find('=');
    return eq != std::string::npos && eq != 0 && eq + 1 != pair.size();
}

// Sets an integer value and reads it back: a value the printer does not list,
// one that is not a number, or one the driver leaves at another value is
// refused (`status` says how), as the interface itself does not report it.
bool SetValue(Session& s, const std::string& assignment,
              const std::vector<qzdefaults::ValueName>& names, int& status, std::string& error) {
    const auto parsed = ParseAssignment(assignment);
    // The comma expression stores the message and then returns false. `status` is not touched
    // here, so the caller's preset value stands; the same holds when a request fails.
    if (!parsed) return error = "set needs ID=VALUE, got \"" + assignment + "\"", false;
    // Neither cast loses anything, as ParseAssignment has already limited both numbers to these
    // types.
    const auto id = static_cast<WORD>(parsed->first);
    const auto value = static_cast<LONG>(parsed->second);
    std::vector<qzdefaults::Value> before;
    if (!ReadValues(s, before, error)) return false;
    // Takes the first entry with the ID. The same search runs on the lists before and after the
    // change, so both look at the same entry.
    auto find = [&](const std::vector<qzdefaults::Value>& values) {
        return std::find_if(values.begin(), values.end(),
                            [&](const qzdefaults::Value& v) { return v.id == id; });
    };
    const auto listed = find(before);
    const std::string what = "set " + assignment + ": ";
    // An ID that is not listed is caught before anything is sent and is the one case that exits
    // with 3 instead of 5.
    if (listed == before.end()) {
        status = kExitNotFound;
        return error = what + "the printer lists no value " + std::to_string(id) +
                       " (\"values\" lists them)",
               false;
    }
    // The name goes by the position in the list, and only when the counts agree, as in
    // PrintValues.
    const std::string name =
        NameOf(names.size() == before.size() ? names : std::vector<qzdefaults::ValueName>{},
               static_cast<size_t>(listed - before.begin()));
    const std::string called = std::to_string(id) + (name.empty() ? "" : " (" + name + ")");
    // The list built below can carry only a 4-byte integer, so text and font values are turned
    // away here.
    if (listed->type != 1) {
        status = kExitRefused;
        return error = what + called + " is a " + (listed->type == 2 ? "text" : "font") +
                       ", not a number",
               false;
    }
    // A list of one value in 24 bytes: a header of 8 (count at 0, size of the data at 4), an entry
    // of 12 (ID at 8, type at 10, size at 12, offset at 16) and the value itself at 20. The offset
    // is 0 because it counts from the start of the data after the entries. With the request header
    // the block is 40 bytes long.
    std::vector<BYTE> list(8 + 12 + 4, 0);
    const WORD count = 1, type = 1;
    const DWORD dataSize = 4, size = 4, offset = 0;
    std::memcpy(list.data(), &count, 2);
    std::memcpy(list.data() + 4, &dataSize, 4);
    std::memcpy(list.data() + 8, &id, 2);
    std::memcpy(list.data() + 10, &type, 2);
    std::memcpy(list.data() + 12, &size, 4);
    std::memcpy(list.data() + 16, &offset, 4);
    std::memcpy(list.data() + 20, &value, 4);
    Request r = MakeRequest(3, 1, 0, static_cast<DWORD>(list.size()), list);
    if (!s.Send(r, error)) return false;
    // The list is read again, since the first copy still holds the old value.
    std::vector<qzdefaults::Value> after;
    if (!ReadValues(s, after, error)) return false;
    const auto now = find(after);
    // The comparison with end() comes first, as `now` may only be used when the ID is still
    // listed. If 7 was to become 500 and stays at 100, the message says that the driver kept 7 at
    // 100.
    if (now == after.end() || now->type != 1 || now->number != value) {
        status = kExitRefused;
        return error = what + "the driver kept " + called + " at " +
                       (now == after.end() || now->type != 1 ? std::string("no number")
                                                             : std::to_string(now->number)),
               false;
    }
    return true;
}

bool SetFont(Session& s, const std::string& pair, std::string& error) {
    // May be npos at this point; it is used as an index only after IsFontPair has confirmed the
    // "=".
    const size_t eq = pair.find('=');
    if (!IsFontPair(pair)) return error = "font needs FACE=DEVICE, got \"" + pair + "\"", false;
    std::vector<BYTE> data(pair.begin(), pair.end());
    // "Arial=Helv" becomes "Arial", 0, "Helv", 0, 0, which is 12 bytes. The first "=" turns into
    // the end of the face name, the next zero ends the device name, and the last is the empty text
    // that closes the list.
    data[eq] = 0;
    data.push_back(0);
    data.push_back(0);
    Request r = MakeRequest(3, 3, 0, static_cast<DWORD>(data.size()), data);
    return s.Send(r, error);
}

bool PrintFonts(Session& s, std::string& error) {
    std::vector<BYTE> data;
    if (!s.Get(3, 0, data, error)) return false;
    const std::vector<std::string> texts = Texts(data);
    // Texts come in twos, face then device font. The bound i + 1 drops a last text without a
    // partner instead of reading past the end.
    for (size_t i = 0; i + 1 < texts.size(); i += 2)
        std::printf("%s = %s\n", texts[i].c_str(), texts[i + 1].c_str());
    return true;
}

bool PrintMargins(Session& s, std::string& error) {
    // Sent without a size query because the answer has a fixed size, four WORDs or 8 bytes.
    Request margins = MakeRequest(2, 11, 0, 8);
    if (!s.Send(margins, error)) return false;
    WORD m[4];
    std::memcpy(m, margins.block.data() + 16, 8);
    std::printf("margins: left %u top %u right %u bottom %u\n", m[0], m[1], m[2], m[3]);
    std::vector<BYTE> codes;
    // The codes are a list of unknown length, so they go through the size query in Get. The
    // margins are already printed when this request fails.
    if (!s.Get(9, 0, codes, error)) return false;
    std::string line;
    for (const std::string& code : Texts(codes)) line += (line.empty() ? "" : " ") + code;
    std::printf("paper codes with margins: %s\n", line.c_str());
    return true;
}

bool PrintWatermarks(Session& s, std::string& error) {
    std::vector<BYTE> names;
    // Request 5 lists the names; choosing one is request 6, in SelectWatermark.
    if (!s.Get(5, 0, names, error)) return false;
    for (const std::string& name : Texts(names)) std::printf("%s\n", name.c_str());
    return true;
}

// Makes the named watermark (predefined or the user's) the current one.
bool SelectWatermark(Session& s, const std::string& name, std::string& error) {
    std::vector<BYTE> data(name.begin(), name.end());
    // A single name with its ending zero, not a list, so no second zero follows as it does in
    // SetFont.
    data.push_back(0);
    Request r = MakeRequest(3, 6, 1, static_cast<DWORD>(data.size()), data);
    return s.Send(r, error);
}

}  // namespace

int main(int argc, char** argv) {
    std::string machine, install, printer, module;
    bool postScript = false, printerDefault = false, commit = false;
    std::vector<std::string> actions;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (auto code = StandardOption(kTool, arg, kUsage)) return *code;
        // Takes the next argument and moves `i` past it, so the loop does not read the operand as
        // an option. It returns false at the end of the line, where each caller reports its own
        // usage error.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--machine") {
            if (!value(machine)) return UsageError(kTool, "--machine needs a folder", kUsage);
        } else if (arg == "--install") {
            if (!value(install)) return UsageError(kTool, "--install needs a folder", kUsage);
        } else if (arg == "--printer") {
            if (!value(printer)) return UsageError(kTool, "--printer needs a name", kUsage);
        } else if (arg == "--module") {
            if (!value(module)) return UsageError(kTool, "--module needs a file", kUsage);
        } else if (arg == "--core") {
            std::string core;
            if (!value(core) || (core != "unidrv" && core != "ps"))
                return UsageError(kTool, "--core takes unidrv or ps", kUsage);
            // The text has been checked to be one of the two names, so anything other than "ps"
            // means unidrv from here on.
            postScript = core == "ps";
        } else if (arg == "--printer-default") {
            printerDefault = true;
        } else if (arg == "--commit") {
            commit = true;
        } else if (arg == "values" || arg == "fonts" || arg == "margins" || arg == "watermarks") {
            // Actions are kept as text in the order given, because a later one may depend on an
            // earlier one, as "values" after "set" shows the new value.
            actions.push_back(arg);
        } else if (arg == "set" || arg == "font" || arg == "watermark") {
            std::string operand;
            if (!value(operand)) return UsageError(kTool, arg + " needs an operand", kUsage);
            // An operand that cannot be sent is bad usage, found before anything runs.
            if (arg == "set" && !ParseAssignment(operand))
                return UsageError(kTool,
                                  "set needs ID=VALUE, an ID from 1 to 65535 and a whole number, "
                                  "got \"" +
                                      Printable(operand) + "\"",
                                  kUsage);
            // Checked here although SetFont checks again, so a bad pair ends the run before a
            // package is installed or a request sent.
            if (arg == "font" && !IsFontPair(operand))
                return UsageError(
                    kTool, "font needs FACE=DEVICE, got \"" + Printable(operand) + "\"", kUsage);
            // The word and its operand are joined by one blank, and main later cuts off just that
            // prefix, so a watermark name may itself contain blanks.
            actions.push_back(arg + " " + operand);
        } else {
            return UsageError(kTool, "unknown option or action " + arg, kUsage);
        }
    }
    // --commit alone runs no action: the settings are opened and written back without a listing.
    if (actions.empty() && !commit) actions.push_back("values");

    std::string error;
    // A bad plug-in path is reported before the machine is chosen or anything is installed on it.
    if (!module.empty() && NamedModuleStatus(module, error) != kExitDone)
        return Fail(kTool, kExitNotFound, error);
    if (!install.empty())
        if (const int code = CheckPath(install, "package folder", PathUse::InputFolder, error))
            return Fail(kTool, code, error);
    if (!ChooseMachine(machine, !install.empty(), error)) return Fail(kTool, kExitNotFound, error);
    // The plug-in is in the driver folder before a printer is added: the
    // spooler asks the driver for the new printer's default DEVMODE.
    const std::filesystem::path target = qz::NativePath(qz::kDriverFolder) / "qzconfig.so";
    // Used only when no package is installed; with --install the plug-in is passed to
    // InstallPackage together with the package.
    const std::filesystem::path source =
        module.empty() ? BuiltModule("config/qzconfig.so") : std::filesystem::path(module);
    std::u16string name = qz::ToUtf16(printer);
    if (!install.empty()) {
        // With a printer name given, the core is chosen before the install, so it is already set
        // when the driver is asked for the default DEVMODE. Without one the name is known only
        // afterwards, and the core is set further down.
        if (!name.empty())
            qz::SetPrinterCore(name,
                               postScript ? qz::PrinterCore::PostScript : qz::PrinterCore::Unidrv);
        try {
            // The returned name replaces the one given, so a run without --printer goes on with
            // the printer the package installed.
            name = InstallPackage(install, name, {ConfigPlugIn(module)}).printerName;
        } catch (const std::exception& e) {
            return Fail(kTool, kExitBroken, e.what());
        }
    }
    if (name.empty()) return UsageError(kTool, "--printer or --install is needed", kUsage);
    // What each value of the printer stands for, when values are shown or set.
    std::vector<qzdefaults::ValueName> names;
    {
        // OpenPrinterW takes a pointer to writable text, so it gets a copy and `name` stays as it
        // is for the calls that follow.
        std::u16string copy = name;
        HANDLE h = nullptr;
        // Also serves as the test that the printer exists: a wrong name exits with 3 before the
        // plug-in is copied or the settings are locked.
        if (!OpenPrinterW(copy.data(), &h, nullptr))
            return Fail(kTool, kExitNotFound,
                        "printer \"" + qz::ToUtf8(name) + "\" is not installed on the machine at " +
                            qz::MachineRoot().string());
        // The names are used only by "values" and "set", so the other actions do without reading
        // them. The blank in "set " is part of the stored action.
        const bool named = std::any_of(actions.begin(), actions.end(), [](const std::string& a) {
            return a == "values" || a.rfind("set ", 0) == 0;
        });
        // Unnamed values are still listed when the names cannot be read.
        std::string why;
        if (named) names = qzdefaults::ValueNames(h, postScript, why);
        ClosePrinter(h);
    }
    // On a printer installed earlier the plug-in still has to be in the driver folder before the
    // DC is made. The flag tells whether the user named the module.
    if (install.empty() && !InstallPlugInModule(source, !module.empty(), target, error))
        return Fail(kTool, kExitBroken, error);

    // The printer's settings are this run's until it ends; a commit keeps
    // every store it writes, or (when a request fails) none.
    qz::PrinterSettingsLock settingsLock(name);
    // Only a notice, and the run goes on. It goes to stderr so that the values on stdout can still
    // be read by a program.
    if (settingsLock.UndidUnfinished())
        std::fprintf(stderr,
                     "qzdefaults: a change of the settings a program left unfinished was undone\n");
    // Without --commit no change is begun. It stands before the DC and the first request, so
    // whatever the requests store falls inside the change and can be undone.
    if (commit && !settingsLock.Begin(error)) return Fail(kTool, kExitBroken, error);
    // The mutex that lets the escape through to the driver, held while the DC lives.
    HANDLE mutex =
        CreateMutexW(nullptr, TRUE, postScript ? Qzpf::kEscapeMutexPS : Qzpf::kEscapeMutexUni);
    // Covers the runs that did not set the core before, those without --install and those whose
    // printer name came from the package. It must precede CreateDCW, so that the DC is opened
    // under the chosen core.
    qz::SetPrinterCore(name, postScript ? qz::PrinterCore::PostScript : qz::PrinterCore::Unidrv);
    HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr, nullptr);
    if (!dc) {
        if (mutex) CloseHandle(mutex);
        return Fail(kTool, kExitBroken, "no printer DC for \"" + qz::ToUtf8(name) + "\"");
    }
    Session session(dc);
    int status = kExitDone;
    // Flag 1 selects the printer's default and 0 the user's preferences. The commit request at the
    // end must carry the same flag.
    Request create = MakeRequest(0, 1000, printerDefault ? 1 : 0, 0);
    Request open = MakeRequest(0, 1001, 0, 0);
    // Request 1001 is not sent when 1000 fails, so `error` keeps the message of the first failure.
    if (!session.Send(create, error) || !session.Send(open, error)) {
        status = kExitRefused;
    } else {
        for (const std::string& action : actions) {
            bool ok = true;
            // The exit code of a failed action unless the action says otherwise; SetValue changes
            // it to "not found" for an ID that is not listed.
            int refusal = kExitRefused;
            if (action == "values")
                ok = PrintValues(session, names, error);
            else if (action == "fonts")
                ok = PrintFonts(session, error);
            else if (action == "margins")
                ok = PrintMargins(session, error);
            else if (action == "watermarks")
                ok = PrintWatermarks(session, error);
            else if (action.rfind("set ", 0) == 0)
                ok = SetValue(session, action.substr(4), names, refusal, error);
            else if (action.rfind("font ", 0) == 0)
                ok = SetFont(session, action.substr(5), error);
            else if (action.rfind("watermark ", 0) == 0)
                ok = SelectWatermark(session, action.substr(10), error);
            // The actions after a failed one are not run, and the changed status also keeps the
            // commit below from being sent.
            if (!ok) {
                status = refusal;
                break;
            }
        }
        // Writes back once, after all actions have succeeded, so a half-done set of changes is
        // never committed.
        if (status == kExitDone && commit) {
            Request r = MakeRequest(0, 1002, printerDefault ? 1 : 0, 0);
            if (!session.Send(r, error)) status = kExitRefused;
        }
    }
    // Taken down in the reverse order of creation, because the mutex has to be held for as long as
    // the DC lives. This runs for failed requests too.
    DeleteDC(dc);
    if (mutex) CloseHandle(mutex);
    if (status != kExitDone) {
        // Undo here and Keep below are also reached without --commit, when Begin was never called.
        settingsLock.Undo();
        return Fail(kTool, status, error);
    }
    // If the changes cannot be kept, the run ends with 1 even though its actions succeeded and
    // their output is already printed.
    if (!settingsLock.Keep(error)) return Fail(kTool, kExitBroken, error);
    return kExitDone;
}
