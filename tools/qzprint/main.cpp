// qzprint: prints a test document on a printer of a machine root as an
// application would: the document's settings are made in a settings session
// (as the printer's property pages make them), the Unidrv core stand-in loads
// the render plug-in, enables a device context with those settings and plays
// the document's pages through the plug-in's document and drawing hooks into
// a spooler job. The job's spool file is then listed readably: the job
// header's lines, each command with its operands per page, the trailer.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/jobheader/render_escape_codes.h"
#include "framework/model/testing/settings_session.h"
#include "framework/util/settings_queries.h"
#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/pscript/ps_core.h"
#include "platform/spooler/settings_lock.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_core.h"
#include "platform/unidrv/unidrv_dc_sink.h"
#include "render/testing/picture_escape.h"
#include "tools/common/conventions.h"
#include "tools/common/package_install.h"
#include "tools/qzprint/both_plugins.h"
#include "tools/qzprint/capabilities.h"
#include "tools/qzprint/device_config.h"
#include "tools/qzprint/job_document.h"
#include "tools/qzprint/page_pictures.h"
#include "tools/qzprint/pclxl_listing.h"
#include "tools/qzprint/picture_file.h"
#include "tools/qzprint/print_time_drawing.h"
#include "tools/qzprint/ps_job.h"
#include "tools/qzprint/ps_watermark_page.h"
#include "tools/qzprint/sampler.h"
#include "tools/qzprint/spool_listing.h"
#include "tools/qzprint/ticket.h"

namespace {

using qztools::Fail;
using qztools::kExitBroken;
using qztools::kExitNotFound;
using qztools::kExitRefused;
using qztools::ReadInputFile;
using qztools::WhyNotAFile;
// Success has a short name here because nearly every helper below returns an exit code: 0 lets a
// caller go on, anything else is handed up as the tool's own status.
constexpr int kExitOk = qztools::kExitDone;
constexpr char kTool[] = "qzprint";
// The largest input files read whole: a picture, a render data packet, a spool
// file (a thousand-page job with copies stays far below it).
constexpr size_t kMaxPictureBytes = size_t{64} << 20;
// A shift by 20 counts in MiB, so 16 << 20 is 16777216 bytes and 512 << 20 is 536870912. Each
// limit is passed to ReadInputFile together with the kind of file it belongs to.
constexpr size_t kMaxPacketBytes = size_t{16} << 20;
constexpr size_t kMaxSpoolBytes = size_t{512} << 20;
constexpr size_t kMaxTicketBytes = size_t{16} << 20;

// One text serves both the help option and every usage error. The exit statuses at its end are the
// ones the Fail calls below return, so a new failure kind has to be fitted into that list.
const char kUsage[] =
    "usage: qzprint [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME]\n"
    "               [--core unidrv|ps] [--pages N] [--copies N] [--nup N] [--booklet]\n"
    "               [--reverse] [--set FEATURE=OPTION | -o FEATURE=OPTION]...\n"
    "               [--devmode FILE] [--abort] [--out FILE] [--png STEM] [--sampler]\n"
    "               [--picture FILE] [--quiet] [--events] [--packet FILE]\n"
    "               [--reset-at N] [--watermark STEM] [--header ITEM[=PLACE][,...]]\n"
    "       qzprint [--machine DIR] [--install FOLDER] [--printer NAME] [--core unidrv|ps]\n"
    "               --caps | --ticket FILE\n"
    "       qzprint [--machine DIR] [--install FOLDER] [--printer NAME] [--set F=O]...\n"
    "               --adc [--device PROFILE]\n"
    "       qzprint --list SPOOL_FILE [--png STEM] | --list-packet PACKET_FILE\n"
    "Prints a test document (each page a filled box, a line of text, an ellipse and a\n"
    "dashed line) as an application prints on a printer DC: the document starts from\n"
    "the printer's current settings (what qzdescribe --options stars, qzsheet's OK\n"
    "and qzdefaults keep), the configuration plug-in's document events and\n"
    "print-time drawing run, and the render plug-in on the Unidrv core (or the\n"
    "PostScript core) writes the spooler job; then the job's spool file is listed:\n"
    "the job header's lines, per page each command with its operands as the\n"
    "driver's player reads it, and the job trailer.\n"
    "  --machine DIR      the machine root (default: $QZ_MACHINE or\n"
    "                     ~/.local/share/qzdriver/machine)\n"
    "  --install FOLDER   install the driver package in FOLDER first\n"
    "  --printer NAME     the printer (default: the installed package's)\n"
    "  --core unidrv|ps   the core the printer runs on (default: its driver's own,\n"
    "                     the Unidrv core when it has a GPD): unidrv, the render\n"
    "                     plug-in writes the job; ps, the PostScript core writes a\n"
    "                     PostScript job, listed by its PJL and comment lines\n"
    "  --pages N          pages of the document (default 2)\n"
    "  --copies N         copies (the DEVMODE's copy count), collated unless the\n"
    "                     document's Collate is Off (default: the settings' own)\n"
    "  --nup N            pages per sheet (MultipleUp=None for 1, else NUp)\n"
    "  --booklet          a booklet (PageLayout=Booklet)\n"
    "  --reverse          the pages in reverse order (ReverseOrder=On)\n"
    "  --set F=O, -o F=O  set feature F to option O for this document, as the user\n"
    "                     does in the application's print dialog (the printer's\n"
    "                     rules apply; a choice the document does not keep is\n"
    "                     refused), e.g. a watermark: --set wmName=Draft\n"
    "                     --set wmText=DRAFT\n"
    "  --devmode FILE     the application's own DEVMODE (a file of its bytes): its\n"
    "                     settings over the printer's, as an application that\n"
    "                     passes its DEVMODE to CreateDC\n"
    "  --document         the printer's current settings (what every job starts\n"
    "                     from; kept for scripts that name them)\n"
    "  --abort            abort the document after its pages\n"
    "  --sampler          print the drawing sampler instead of the test document: one\n"
    "                     page of solid, hatch and pattern fills, an XOR fill, a small\n"
    "                     bitmap of each format (1 to 32 bits a pixel) blitted, and\n"
    "                     the pattern and inversion raster operations of BitBlt\n"
    "                     (Unidrv core)\n"
    "  --picture FILE     place the JPEG or PNG (8-bit RGB) picture FILE on each page\n"
    "                     as an application does, through the printer's picture\n"
    "                     escapes (the private gate, then the picture's data)\n"
    "                     (Unidrv core)\n"
    "  --out FILE         also write the spool file's bytes to FILE\n"
    "  --png STEM         also draw each page into STEM-N.png (a quarter of the\n"
    "                     device's pixels; paths, shapes and outline text)\n"
    "  --quiet            print only the summary line, not the listing\n"
    "  --list FILE        list a spool file written before, print nothing\n"
    "  --list-packet FILE list a render data packet written by --packet, as the\n"
    "                     render plug-in reads it; print nothing\n"
    "  --events           also list the document events the configuration plug-in\n"
    "                     answered, the escapes it sent to the render side and the\n"
    "                     render data packet, and (Unidrv core) what it drew on the\n"
    "                     printer DC at each page step\n"
    "  --packet FILE      write the render data packet's bytes to FILE\n"
    "  --reset-at N       the application resets its DC (ResetDC with the DC's\n"
    "                     DEVMODE) before page N\n"
    "  --watermark STEM   --core ps: list the print-time watermark's PostScript\n"
    "                     texts per page and injection point, write the job they\n"
    "                     were placed in (STEM.ps) and draw its pages with\n"
    "                     Ghostscript (STEM-N.png); Unidrv core: list what the\n"
    "                     configuration plug-in drew on the printer DC at each page\n"
    "                     step (the watermark, the header and footer) and draw each\n"
    "                     step's drawing with the GDI stand-in (STEM-N.png)\n"
    "  --header ITEMS     Unidrv core: print a header and footer (the settings\n"
    "                     HF...ToPrint=On and HF...Position), ITEMS a comma list\n"
    "                     of user, userid, document, page, date, time, each with\n"
    "                     =PLACE (LeftTop, Top, RightTop, LeftBottom, Bottom,\n"
    "                     RightBottom) or at its default place, e.g.\n"
    "                     --header document=Top,page=Bottom\n"
    "  --caps             print nothing; list the configuration plug-in's device\n"
    "                     capability answers (DeviceCapabilities) for the document\n"
    "  --ticket FILE      print nothing; convert the PrintTicket in FILE through the\n"
    "                     configuration plug-in's PrintTicket provider and list its\n"
    "                     answers and the ticket after the conversion back\n"
    "  --adc              print nothing; read the device's configuration as the\n"
    "                     printer's device button does (the device-configuration\n"
    "                     DLL the printer names; the build's fake device when the\n"
    "                     driver folder has none), keep it in the printer's\n"
    "                     settings and list each setting before, as read, and kept\n"
    "  --device PROFILE   with --adc: the fake device's profile file (the machine's\n"
    "                     QZ_ADC_PROFILE for this run)\n"
    "  -h, --help         this text; --version the tool's version\n"
    "Exit status: 0 done (also an aborted document whose job was withdrawn),\n"
    "1 broken: a package, module, DEVMODE or spool file that cannot be used, a\n"
    "listing that stops, an output file that cannot be written, 2 bad usage, 3 not\n"
    "found: the machine root, printer, plug-in module, spool file, device profile,\n"
    "device-configuration DLL, or a feature or option --set names, 4 no answer:\n"
    "the device cannot be read (--adc),\n"
    "5 refused: a setting the printer does not take or keep, a choice the job's\n"
    "core or page language would drop, device communication switched off, a\n"
    "device context, a drawing call or a job the plug-in refuses.\n";

// Returns the exit code for bad usage, so that a caller can leave with a plain return of this
// call.
int Usage(const std::string& problem) {
    return qztools::UsageError(kTool, problem, kUsage);
}

// Finds the build tree from the running executable, not from the current folder, so the tool can
// be started from anywhere. The result still holds the two ".." steps; it is joined with module
// paths and never compared as text.
std::filesystem::path BuildFolder() {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminator, so the string is built from the returned length. An
    // unreadable link gives an empty path.
    if (n <= 0) return {};
    // build/<kind>/tools/qzprint/qzprint -> build/<kind>
    return std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path() / ".." /
           "..";
}

// Puts the build's render plug-in and the sample devices' page-description
// library into the driver folder when it has none.
bool InstallModules(std::string& error) {
    const std::filesystem::path folder = qz::NativePath(qz::kDriverFolder);
    const std::pair<const char*, std::filesystem::path> modules[] = {
        {"qzrender.so", BuildFolder() / "render" / "qzrender.so"},
        {"qzrxzd.so", BuildFolder() / "samples" / "qzrxzd.so"},
        {"qzconfig.so", BuildFolder() / "config" / "qzconfig.so"},
    };
    // The folder has to exist before the copying, since copy_file makes no folders. File system
    // errors here and in the loop are thrown, and main turns them into the "broken" status, while
    // a missing source is reported through the return value and ends as "not found".
    std::filesystem::create_directories(folder);
    for (const auto& [name, source] : modules) {
        // A module already in the folder stays, even when the build has a newer one. To try a
        // rebuilt module on a machine used before, the old copy must be removed first.
        if (std::filesystem::exists(folder / name)) continue;
        if (!std::filesystem::exists(source)) {
            error = "no " + std::string(name) + " in the driver folder nor at " + source.string();
            return false;
        }
        std::filesystem::copy_file(source, folder / name);
    }
    return true;
}

// Filled by main from the command line and then read by the helpers. Empty strings and zero counts
// mean that the option was not given, which the checks in main rely on.
struct Options {
    std::string machine, install, printer, out, list, packet, ticket, listPacket, png, device,
        picture, watermark, devmode;
    // Tells "--core unidrv" from no --core at all, as postScript is false in both cases. Without
    // it Print could not know when to ask the printer's driver for its core.
    bool coreGiven = false;
    bool events = false;
    // The header items themselves go into the settings; this flag only remembers that --header was
    // used, so that it can be refused with the PostScript core or without printing.
    bool header = false;
    bool adc = false;
    bool caps = false;
    // The page number as given, from 1; 0 means that the DC is not reset.
    int resetAt = 0;
    bool postScript = false;
    int pages = 2;
    int copies = 0;  // 0: not given
    bool document = false;
    bool abort = false;
    bool quiet = false;
    bool sampler = false;
    // Feature and option pairs in the order of the command line. Besides --set, the options --nup,
    // --booklet, --reverse and --header add their pairs here, so all of them pass through the same
    // printer rules later.
    std::vector<std::pair<std::string, std::string>> settings;
};

// --header: the header and footer items by the names the tool takes.
struct HeaderItem {
    const char* name;
    const char* setting;  // "HF<setting>ToPrint", "HF<setting>Position"
};
// Adding an item takes a row here; its setting part is put between "HF" and "ToPrint" or
// "Position". For example "document" becomes HFDocNameToPrint and HFDocNamePosition.
constexpr HeaderItem kHeaderItems[] = {
    {"user", "UserName"},   {"userid", "UserID"}, {"document", "DocName"},
    {"page", "PageNumber"}, {"date", "Date"},     {"time", "Time"},
};
// Written out by hand for the error message, so it must be kept in step with the table above, as
// must the item list in the usage text.
constexpr char kHeaderItemNames[] = "user, userid, document, page, date, time";

// Turns each item of "ITEM[=PLACE],..." on (at PLACE when given); false for
// an empty list, an unknown item or an empty place.
bool AddHeaderItems(const std::string& list,
                    std::vector<std::pair<std::string, std::string>>& settings) {
    if (list.empty()) return false;
    size_t at = 0;
    // The bound includes the list's own size so that a trailing comma is caught: for "page," the
    // second round starts at 5, the size of the list, finds an empty entry and returns false.
    // After a last entry without a comma, the position is size + 1 and the loop ends.
    while (at <= list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string entry = list.substr(at, comma - at);
        const size_t eq = entry.find('=');
        // Without "=" the position is npos and substr takes the whole entry as the name.
        // "page=Bottom" gives "page", with "Bottom" as its place.
        const std::string name = entry.substr(0, eq);
        const HeaderItem* item = nullptr;
        for (const HeaderItem& known : kHeaderItems)
            if (name == known.name) item = &known;
        // Pairs of earlier items may already have been added when a later one fails here. That
        // does no harm to the only caller, which ends with a usage error.
        if (!item || (eq != std::string::npos && eq + 1 == entry.size())) return false;
        settings.emplace_back("HF" + std::string(item->setting) + "ToPrint", "On");
        // The place is not checked here. It is made as an ordinary setting later, so a wrong one
        // is reported by the printer's own choice checks.
        if (eq != std::string::npos)
            settings.emplace_back("HF" + std::string(item->setting) + "Position",
                                  entry.substr(eq + 1));
        at = comma + 1;
    }
    return true;
}

// Each page is made when it is asked for, so a document of 10000 pages holds no list of drawings
// in memory. Every page has the same eight operations and differs only in its page number text.
qz::unidrv::Document TestDocument(int pages) {
    qz::unidrv::Document d;
    d.name = u"qzprint test page";
    // A negative count would turn into a huge one when cast to size_t, so it is raised to 0 first.
    d.pageCount = static_cast<size_t>(std::max(pages, 0));
    d.makePage = [](size_t index) -> std::vector<qz::unidrv::DocumentOp> {
        return {{qz::unidrv::DocumentOp::Fill, RECTL{600, 600, 3600, 1800}, {}},
                {qz::unidrv::DocumentOp::Text, RECTL{600, 2400, 3600, 2520},
                 qz::ToUtf16("Page " + std::to_string(index + 1))},
                {qz::unidrv::DocumentOp::Ellipse, RECTL{600, 3000, 1800, 3900}, {}},
                {qz::unidrv::DocumentOp::Line, RECTL{2100, 3000, 3600, 3900}, {}},
                {qz::unidrv::DocumentOp::Hatch, RECTL{600, 4200, 1800, 4800}, {}},
                {qz::unidrv::DocumentOp::Blit, RECTL{2100, 4200, 3600, 4800}, {}},
                {qz::unidrv::DocumentOp::Blit, RECTL{3700, 4200, 3716, 4216}, {}},
                {qz::unidrv::DocumentOp::ClippedFill, RECTL{600, 5100, 1800, 5700}, {}}};
    };
    return d;
}

// The picture file placed at the foot of each page through the picture
// escapes; false with the reason when it cannot be read or placed.
int AddPicture(const std::string& file, qz::unidrv::Document& document, std::string& error) {
    std::vector<uint8_t> bytes;
    // A nonzero code is the exit status to end with, and the reason is already in error.
    if (const int code = ReadInputFile(file, "picture", kMaxPictureBytes, bytes, error))
        return code;
    qzprint::PictureFile picture;
    std::string why;
    if (!qzprint::ReadPictureFile(bytes, &picture, &why)) {
        error = file + ": " + why;
        return kExitBroken;
    }
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<qz::unidrv::DocumentOp> escapes;
    // One picture may take several escapes. They are kept in the order they are returned, since
    // the private gate has to come before the picture's data.
    for (const picturetest::PictureEscape& e : picturetest::PictureEscapes(
             data, picture.compression, picture.width, picture.height, 24, 2100, 5100)) {
        qz::unidrv::DocumentOp op(qz::unidrv::DocumentOp::Escape);
        op.escape = e.escape;
        op.input = e.input;
        escapes.push_back(std::move(op));
    }
    // The stored pages get copies of the escapes, and this has to happen before the next statement
    // moves the escapes away.
    for (auto& page : document.pages) page.insert(page.end(), escapes.begin(), escapes.end());
    // A document that makes its pages on demand has its maker wrapped. The old function is moved
    // into the new one before the assignment, so the new one calls the old and then appends the
    // picture; it does not call itself. The escapes are held by the wrapper because this function
    // has returned by the time pages are made.
    if (document.makePage)
        document.makePage = [made = std::move(document.makePage),
                             escapes = std::move(escapes)](size_t index) {
            std::vector<qz::unidrv::DocumentOp> page = made(index);
            page.insert(page.end(), escapes.begin(), escapes.end());
            return page;
        };
    return kExitOk;
}

// Leaves out untouched unless the whole text is a number within low and high, both included, so
// defaults survive a refused value.
bool ParseCount(const std::string& text, int low, int high, int& out) {
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used);
        // stoi stops at the first character that is not a digit: "12x" gives 12 with used at 2,
        // and the text's size of 3 shows the rest. Text without a number or a number too large for
        // int throws and is refused below.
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
    // A job whose header enters PCL XL carries a PCL XL stream, read as such.
    if (qzprint::PclXlStreamStart(spool) != std::string::npos)
        std::printf("%s", qzprint::ListPclXlJob(spool, &error).c_str());
    else
        std::printf("%s", qzprint::ListSpool(spool, &error).c_str());
    // Whatever the listing returned has been printed by now, so the message comes after the part
    // that could be read.
    if (error.empty()) return kExitOk;
    return Fail(kTool, kExitBroken, "the listing stops at " + error);
}

int ListPacketFile(const std::string& path) {
    std::vector<BYTE> packet;
    std::string error;
    if (const int code = ReadInputFile(path, "packet file", kMaxPacketBytes, packet, error))
        return Fail(kTool, code, error);
    const std::string listing = qzprint::ListPacket(packet);
    std::printf("%s", listing.c_str());
    // The status hangs on the words "not readable" in the listing's text. A change of that wording
    // in the packet listing changes the exit status here too.
    return listing.find("not readable") == std::string::npos ? kExitOk : kExitBroken;
}

// Draws the pages as PNG pictures; 0, or kExitBroken when they cannot be drawn.
int DrawPictures(const std::vector<BYTE>& spool, const std::string& stem) {
    // No stem means that --png was not given. This counts as success, so callers need not test for
    // it.
    if (stem.empty()) return kExitOk;
    std::string error;
    const int pages = qzprint::DrawSpoolPages(spool, stem, 4, &error);
    // A negative count reports failure; 0 is taken as a drawing that worked but had no pages.
    if (pages < 0) return Fail(kTool, kExitBroken, "the pages cannot be drawn: " + error);
    std::fprintf(stderr, "qzprint: %d page picture(s) %s-N.png\n", pages, stem.c_str());
    return kExitOk;
}

// Lists a spool file from disk without a printer or a machine root, which is why main comes here
// before it looks for either.
int ListFile(const std::string& path, const std::string& png) {
    std::vector<BYTE> spool;
    std::string error;
    if (const int code = ReadInputFile(path, "spool file", kMaxSpoolBytes, spool, error))
        return Fail(kTool, code, error);
    if (!qzprint::LooksLikeSpool(spool))
        return Fail(kTool, kExitBroken,
                    path + " is not a spool file: it does not begin with a job header");
    // The pictures are drawn even when the listing stopped, so a damaged file still shows what can
    // be drawn of it.
    const int listed = PrintListing(spool);
    const int drawn = DrawPictures(spool, png);
    // An incomplete job is told only when the listing itself found no fault; otherwise a second
    // message would follow the one already given. At the end the listing's status goes before that
    // of the drawing.
    if (const std::string why = qzprint::JobNotWhole(spool); !why.empty() && listed == kExitOk)
        return Fail(kTool, kExitBroken, path + ": " + why);
    return listed != kExitOk ? listed : drawn;
}

bool WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The printed job: its bytes when the run needs them whole (a listing, a
// drawing, a check of what it holds), else only its size; --out copies
// its file a piece at a time then, so that a long job is never whole in
// memory.
struct PrintedJob {
    // The spooler's job number; 0 when no job was started, and then bytes stay empty and size
    // stays 0.
    DWORD id = 0;
    // Says whether bytes holds the job. When false, bytes is empty even for a job with data, and
    // only size tells of it; WriteJob then goes to the job's file.
    bool whole = false;
    std::vector<BYTE> bytes;
    uint64_t size = 0;
};

PrintedJob ReadPrintedJob(DWORD id, bool whole) {
    PrintedJob job;
    job.id = id;
    job.whole = whole;
    // Without a job there is no file to ask for, so the empty record goes back as it is.
    if (id == 0) return job;
    if (whole) {
        job.bytes = qz::ReadJobData(id);
        job.size = job.bytes.size();
    } else {
        std::error_code ec;
        job.size = std::filesystem::file_size(qz::JobDataPath(id), ec);
        // On an error file_size returns the largest value of its type, so the size is set back to
        // 0. A withdrawn job whose file is gone thus counts as empty, which is what the check
        // after --abort looks for.
        if (ec) job.size = 0;
    }
    return job;
}

bool WriteJob(const std::string& path, const PrintedJob& job) {
    // With no job this writes an empty output file, replacing the contents of an older one.
    if (job.whole || job.id == 0) return WriteBytes(path, job.bytes);
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return false;
    const int in = ::open(qz::JobDataPath(job.id).c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = true;  // no job file: nothing written
    if (in >= 0) {
        // The kernel copies from file to file: the bytes never pass through
        // this process. A file system that cannot is copied through a buffer.
        ssize_t n = 0;
        bool sent = false;
        // With a null offset each call reads on from where the last one ended, and it may copy
        // less than the 1 GiB asked for: a job of 2.5 GiB takes at least three rounds. A result of
        // 0 is the end of the file, and an interrupted call is repeated.
        while ((n = ::sendfile(out, in, nullptr, 1 << 30)) > 0 || (n < 0 && errno == EINTR))
            sent = sent || n > 0;
        // The buffered copy takes over only when the kernel refused before the first byte. After a
        // part was sent, an error is a real failure and is reported.
        if (n < 0 && !sent && (errno == EINVAL || errno == ENOSYS)) {
            char piece[1 << 16];
            // A write that takes fewer bytes than were read breaks out while n is still positive,
            // and a read error leaves it negative. Only a clean end of the input leaves 0.
            while ((n = ::read(in, piece, sizeof piece)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0 && ::write(out, piece, static_cast<size_t>(n)) != n) break;
        }
        // This one test covers both ways of copying, as each of them ends with n at 0 only when
        // the whole input was read and passed on.
        ok = n == 0;
        ::close(in);
    }
    // The file is closed first, whatever ok says; with the operands the other way round a failed
    // copy would leave it open. The result of close counts because some file systems report a
    // failed write only then.
    return ::close(out) == 0 && ok;
}

// The largest page or sheet the render side's page placement answers
// (0x5001) gave, in device pixels: the print-time drawing's place is either.
void SheetExtent(const qzprint::BothPluginsRun& run, LONG& width, LONG& height) {
    // Width and height are only ever raised, so the caller starts them at 0 and they remain 0 when
    // no answer can be used.
    for (const qzprint::EscapeSeen& e : run.escapes) {
        // Only successful answers of exactly 44 bytes are read: 12 bytes that are skipped and then
        // eight floats of 4 bytes each. The size check keeps the copy below within the output.
        if (e.name != "0x5001" || e.answer <= 0 || e.output.size() != 44) continue;
        float r[8];
        // Copied instead of cast, because a position inside a byte vector need not be aligned for
        // floats.
        std::memcpy(r, e.output.data() + 12, sizeof r);
        const auto extent = [](float a, float b) {
            // The corners may come in either order, hence the absolute value. Infinite, NaN or
            // very large results become 0 before the cast to LONG, which would be undefined for a
            // value that does not fit, and a 0 never wins the maximum.
            const float d = std::fabs(b - a);
            return std::isfinite(d) && d < 1.0e5f ? static_cast<LONG>(d) : 0;
        };
        // The eight floats are two rectangles, each with its two corners. With 0, 0, 4800, 6600
        // and 0, 0, 9600, 6600 the first round gives 4800 by 6600 and the second raises the width,
        // so the result is 9600 by 6600.
        for (int i = 0; i < 8; i += 4) {
            width = std::max(width, extent(r[i], r[i + 2]));
            height = std::max(height, extent(r[i + 1], r[i + 3]));
        }
    }
}

// The document through both plug-ins on a printer DC made with `devmode`;
// with --events the events, escapes and packet, then the spool file's listing.
int PrintThroughDc(const std::u16string& printer, const Options& options,
                   const std::vector<BYTE>& devmode, const qz::unidrv::Document& test) {
    // The run is described completely here before anything starts; the two callbacks below supply
    // the driver part and the drawing of each page.
    qzprint::Printing printing;
    printing.printer = printer;
    printing.postScript = options.postScript;
    printing.devmode = devmode;
    printing.document = test.name;
    printing.pages = static_cast<int>(test.PageCount());
    printing.abort = options.abort;
    printing.resetAt = options.resetAt;
    // What the configuration plug-in draws itself at the page steps.
    printing.recordDrawing = !options.postScript;
    // The Unidrv core with the render plug-in, or the PostScript core with
    // the render side of its plug-in (the PostScript core stand-in).
    const qzprint::DriverPartFactory factory =
        [&](const qz::PrinterDcInfo& info, std::string& why) -> std::unique_ptr<qz::PrinterDcSink> {
        // Either branch returns null with the reason in why when the driver part cannot be opened.
        if (options.postScript)
            return qz::pscript::PostScriptDcSink::Open(info, qzprint::PostScriptJobHeader(printer),
                                                       &why);
        std::unique_ptr<qz::unidrv::UnidrvDcSink> sink = qz::unidrv::UnidrvDcSink::Open(info, &why);
        // The core lays a PCL printer's pages on sheets as the job's settings ask.
        if (sink) {
            const HANDLE core = sink->Core().Printer();
            // The source is called after this factory has returned and the sink has moved to its
            // new owner, so it holds a copy of the printer handle and no reference to the local
            // pointer. It works from the DEVMODE it is handed, not from the one this run started
            // with.
            sink->Core().SetPclXlLayoutSource([core](const std::vector<BYTE>& devmode) {
                return qzprint::PclXlLayoutOf(core, devmode);
            });
        }
        return sink;
    };
    // Each drawing call's answer, in order: a call the driver refused is told.
    std::vector<bool> drawn;
    // Called with the page's index counted from 0; the test page adds 1 for the number it prints.
    // Answers are gathered in drawn across all pages.
    const qzprint::PageDrawer draw = [&](qz::PrinterDcSink& part, int page) {
        const size_t index = static_cast<size_t>(page);
        // A document has either a page maker or a stored list. For the list, at() throws on an
        // index past its end instead of reading beyond it.
        const std::vector<qz::unidrv::DocumentOp> ops =
            test.makePage ? test.makePage(index) : test.pages.at(index);
        // Only this core's answers are recorded, so the count of refused calls further down stays
        // 0 for a PostScript job.
        if (auto* core = dynamic_cast<qz::unidrv::UnidrvDcSink*>(&part))
            for (const qz::unidrv::DocumentOp& op : ops) drawn.push_back(core->Draw(op));
        // The PostScript core is given fills, text and lines only. The ellipse, hatch, blits and
        // clipped fill of the test page are passed over, so its pages carry three drawings where
        // the Unidrv core gets eight.
        if (auto* core = dynamic_cast<qz::pscript::PostScriptDcSink*>(&part))
            for (const qz::unidrv::DocumentOp& op : ops) {
                using Kind = qz::pscript::PsDrawing::Kind;
                if (op.kind == qz::unidrv::DocumentOp::Fill)
                    core->Draw({Kind::Fill, op.rect, {}});
                else if (op.kind == qz::unidrv::DocumentOp::Text)
                    core->Draw({Kind::Text, op.rect, qz::ToUtf8(op.text)});
                else if (op.kind == qz::unidrv::DocumentOp::Line)
                    core->Draw({Kind::Line, op.rect, {}});
            }
    };
    // The whole job runs inside this call. Both callbacks refer to locals of this function, so
    // they must not be kept or called once it has returned.
    const qzprint::BothPluginsRun run = qzprint::PrintThroughBothPlugins(printing, factory, draw);
    // The bytes are loaded when something below looks into them; a quiet Unidrv run without
    // pictures needs only the size. A new use of spool further down has to be added to this
    // condition, or it will see an empty vector.
    const PrintedJob job = ReadPrintedJob(
        run.jobId > 0 ? static_cast<DWORD>(run.jobId) : 0,
        !options.quiet || options.postScript || !options.watermark.empty() || !options.png.empty());
    const std::vector<BYTE>& spool = job.bytes;
    // A job whose EndDoc failed is treated like an aborted one: its spool file is not expected to
    // hold anything, so the checks for a written job are passed over.
    const bool withdrawn = options.abort || !run.ended;
    std::printf("Printed %zu page(s) on %s: StartDoc %s, EndDoc %s, job %d, %zu bytes%s\n",
                test.PageCount(), qz::ToUtf8(printer).c_str(), run.jobId > 0 ? "TRUE" : "FALSE",
                run.ended ? "TRUE" : "FALSE", std::max(run.jobId, 0), static_cast<size_t>(job.size),
                withdrawn ? " (the job was withdrawn)" : "");
    if (!run.error.empty()) std::fprintf(stderr, "qzprint: %s\n", run.error.c_str());
    if (!run.reset) std::fprintf(stderr, "qzprint: ResetDC failed\n");
    size_t refused = 0;
    // Calls are numbered from 1 over the whole document. The plain test page has eight operations,
    // so call 9 is the first one of the second page drawn.
    for (size_t i = 0; i < drawn.size(); ++i)
        if (!drawn[i]) {
            std::fprintf(stderr, "qzprint: drawing call %zu refused\n", i + 1);
            ++refused;
        }
    if (options.events) {
        std::printf("%s", qzprint::ListTranscript(run).c_str());
        if (!run.packet.empty()) std::printf("%s", qzprint::ListPacket(run.packet).c_str());
    }
    if (!options.postScript) {
        // The marks are gathered for every Unidrv run but listed only when the events or the
        // watermark were asked for.
        const std::vector<qzprint::PrintTimeMark> marks =
            qzprint::ReadPrintTimeMarks(run.drawing, printing.pages);
        if (options.events || !options.watermark.empty())
            std::printf("%s", qzprint::ListPrintTimeMarks(marks).c_str());
        if (!options.watermark.empty()) {
            LONG width = 0, height = 0;
            // The pictures need the size of the page or sheet, which the recorded drawing is
            // placed on; it comes from the escape answers of this same run.
            SheetExtent(run, width, height);
            std::string why;
            const int drawnPictures =
                qzprint::DrawPrintTimeMarks(marks, width, height, options.watermark, 4, &why);
            if (drawnPictures < 0)
                return Fail(kTool, kExitBroken, "the drawing cannot be drawn: " + why);
            std::printf("  %d picture(s) %s-N.png\n", drawnPictures, options.watermark.c_str());
        }
    }
    if (options.postScript && !withdrawn) {
        // An empty job is an error only for a document that should have been printed, which is why
        // withdrawn ones do not get here. The reason of the run is added when there is one.
        if (spool.empty())
            return Fail(kTool, kExitBroken,
                        "the PostScript core wrote no job" +
                            (run.error.empty() ? std::string() : ": " + run.error));
        if (!options.quiet) std::printf("%s", qzprint::ListPostScriptJob(spool).c_str());
    }
    if (!options.watermark.empty() && options.postScript) {
        std::vector<std::vector<BYTE>> qzdo;
        // rfind with position 0 can match only at the start, so this picks the escapes whose names
        // begin with "QZDo". Their inputs keep the order in which they were sent.
        for (const qzprint::EscapeSeen& e : run.escapes)
            if (e.name.rfind("QZDo", 0) == 0) qzdo.push_back(e.input);
        const qzprint::PsWatermarkShow show =
            qzprint::ShowPostScriptWatermark(qzdo, spool, options.watermark, 48);
        std::printf("%s", show.listing.c_str());
        if (!show.error.empty()) return Fail(kTool, kExitBroken, show.error);
    }
    // The output files are written before the verdict on the job, so a refused or aborted run
    // still leaves its packet and whatever the job holds for a closer look.
    if (!options.packet.empty() && !WriteBytes(options.packet, run.packet))
        return Fail(kTool, kExitBroken, options.packet + " cannot be written");
    if (!options.out.empty() && !WriteJob(options.out, job)) {
        const std::string why = qztools::WhyNotWritable(options.out);
        return Fail(kTool, kExitBroken,
                    options.out + " cannot be written" + (why.empty() ? "" : ": " + why));
    }
    // An aborted document must leave no job behind.
    if (options.abort) {
        // An abort proves nothing when StartDoc already failed, so this is reported as a refusal
        // and not as a successful withdrawal.
        if (run.jobId <= 0) return Fail(kTool, kExitRefused, "the document was never started");
        return job.size == 0 ? kExitOk
                             : Fail(kTool, kExitBroken, "the aborted document left a job");
    }
    // From here on the statuses go from the gravest to the mildest: no job, no end of the job, a
    // failed reset, pictures, listing, and last the single drawing calls.
    if (run.jobId <= 0)
        return Fail(kTool, kExitRefused,
                    run.error.empty() ? "the printer DC refused the job" : run.error);
    if (!run.ended) return Fail(kTool, kExitRefused, "the plug-in refused the end of the job");
    // The message was printed right after the run, so only the status is left to give.
    if (!run.reset) return kExitRefused;
    if (!options.postScript && DrawPictures(spool, options.png) != kExitOk) return kExitBroken;
    const int listed = options.quiet || options.postScript ? kExitOk : PrintListing(spool);
    // A listing that stopped keeps its own status. Refused drawing calls decide the result only
    // when the job could otherwise be listed, or was not to be listed at all.
    if (listed != kExitOk || refused == 0) return listed;
    return Fail(kTool, kExitRefused,
                std::to_string(refused) +
                    " drawing call(s) refused by the plug-in: the job lacks their drawing");
}

// --caps and --ticket: the configuration plug-in asked as the core asks it.
int AskPlugin(const std::u16string& printer, const Options& options) {
    std::vector<unsigned char> ticket;
    std::string why;
    // The ticket file is read before the printer is opened, so an unreadable file ends the run
    // with no handle to close.
    if (!options.ticket.empty())
        if (const int code =
                ReadInputFile(options.ticket, "PrintTicket", kMaxTicketBytes, ticket, why))
            return Fail(kTool, code, why);
    // OpenPrinterW takes a pointer to writable text, so it gets a copy of the name.
    std::u16string name = printer;
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &handle, &defaults))
        return Fail(kTool, kExitNotFound, "no printer \"" + qz::ToUtf8(printer) + "\"");
    std::string listing, error;
    // main lets exactly one of --caps and --ticket through, so whatever is not the one is the
    // other.
    const bool done =
        options.caps
            ? qzprint::ListCapabilities(handle, printer, options.postScript, listing, error)
            : qzprint::ConvertTicket(handle, printer, options.postScript, options.ticket,
                                     std::string(ticket.begin(), ticket.end()), listing, error);
    // Closed before the result is looked at, so both ways out leave no open handle. The listing is
    // printed even on failure, since it may hold the answers given up to then.
    ClosePrinter(handle);
    std::printf("%s", listing.c_str());
    if (done) return kExitOk;
    return Fail(kTool, kExitBroken, error);
}

// --adc: the device's configuration read, kept and listed.
int ReadDevice(const std::u16string& printer, const Options& options) {
    if (!options.device.empty()) {
        std::error_code ec;
        // The path is made absolute because the profile is opened by other code, through the
        // environment variable, and should not depend on the current folder there.
        const std::filesystem::path profile = std::filesystem::absolute(options.device, ec);
        if (const std::string why = WhyNotAFile(options.device); !why.empty())
            return Fail(kTool, kExitBroken, "device profile " + why);
        if (ec || !std::filesystem::is_regular_file(profile, ec))
            return Fail(kTool, kExitNotFound, options.device + ": no such device profile");
        // For this run only; the machine's own environment keeps its value.
        const std::u16string value = qz::ToUtf16(profile.string());
        // This must be set before the reading starts, since the fake device is loaded and asked
        // within that call.
        SetEnvironmentVariableW(u"QZ_ADC_PROFILE", value.c_str());
    }
    // The reading is kept in the printer's settings, as an administrator keeps it.
    std::u16string name = printer;
    HANDLE handle = nullptr;
    // Full access is asked for, unlike the plain use access for printing and asking, because the
    // result is written into the printer's settings.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &handle, &defaults))
        return Fail(kTool, kExitNotFound, "no printer \"" + qz::ToUtf8(printer) + "\"");
    // The --set choices go along and are made before the device is asked. The fake device's path
    // is passed in any case; whether it is needed is decided by what the driver folder holds.
    const qzprint::DeviceReading reading = qzprint::ReadDeviceConfiguration(
        handle, printer, options.settings,
        BuildFolder() / "testing" / "fakes" / "adc" / "qzadcfake.so");
    ClosePrinter(handle);
    // What was read before a failure is still shown, and the reason follows with the exit status
    // the reading chose.
    std::printf("%s", reading.listing.c_str());
    if (reading.exitCode == kExitOk) return kExitOk;
    return Fail(kTool, reading.exitCode, reading.error);
}

// The core a printer's DCs run on when the run names none: its driver's own
// (the Unidrv core over a GPD, else the PostScript core).
bool RunsOnPostScript(HANDLE printer, const std::u16string& name) {
    // The presence of a .gpd file among the driver's files is only a hint handed to
    // GetPrinterCore, which has the last word.
    const bool gpd = !Qzpf::FindDependentFileByExtension(printer, u".gpd").empty();
    return qz::GetPrinterCore(name, gpd) == qz::PrinterCore::PostScript;
}

// The application's own DEVMODE from its file: its dmSize + dmDriverExtra
// bytes; 0, or the exit code with `error` set.
int ReadApplicationDevmode(const std::string& file, std::vector<BYTE>& devmode,
                           std::string& error) {
    // A DEVMODE is at most 64 KiB of public part and 64 KiB of driver extra.
    if (const int code = ReadInputFile(file, "DEVMODE", 0x20000, devmode, error)) return code;
    // Puts the two bytes together with the low one first. For example the bytes DC 00 give 220.
    // The index is not checked, so the callers below look at the file's size first.
    auto word = [&](size_t at) { return static_cast<size_t>(devmode[at] | devmode[at + 1] << 8); };
    // The smallest DEVMODE that is accepted: everything up to and including dmFields, without
    // which no reader could tell which settings are given.
    constexpr size_t kFields = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
    // A file too short to hold these members reads as size 0 and so fails the next check with the
    // message about dmSize.
    const size_t size = devmode.size() >= kFields ? word(offsetof(DEVMODEW, dmSize)) : 0;
    const size_t extra = devmode.size() >= kFields ? word(offsetof(DEVMODEW, dmDriverExtra)) : 0;
    // Both sizes come from the file, so their sum is held against the bytes that are there. With
    // dmSize 220 and 1000 bytes of driver extra, a file of 1300 bytes passes and one of 1200 does
    // not.
    if (size < kFields || size + extra > devmode.size()) {
        error = file + " is not a DEVMODE: " +
                (size < kFields ? std::string("its dmSize does not cover its dmFields")
                                : "its dmSize and dmDriverExtra (" + std::to_string(size) + " + " +
                                      std::to_string(extra) + " bytes) pass its end (" +
                                      std::to_string(devmode.size()) + " bytes)");
        return kExitBroken;
    }
    // Bytes after the two parts are cut off, so the vector is exactly as long as the DEVMODE says
    // it is: in the example above, 1220 bytes remain of 1300.
    devmode.resize(size + extra);
    return kExitOk;
}

// A document printed as an application prints it: see the usage.
int Print(const std::u16string& printer, Options options) {
    std::u16string name = printer;
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &handle, &defaults))
        return Fail(kTool, kExitNotFound, "no printer \"" + qz::ToUtf8(printer) + "\"");
    // Closes the printer on every return below. It is declared before the settings lock and the
    // run's file, so it is destroyed after them and the handle stays open until both are done.
    struct Closer {
        HANDLE h;
        ~Closer() { ClosePrinter(h); }
    } closer{handle};
    // This is why the options are taken by value: the core is settled only now that the printer is
    // open, and the later steps read it from here.
    if (!options.coreGiven) options.postScript = RunsOnPostScript(handle, printer);
    if (options.postScript && (options.sampler || !options.picture.empty()))
        return Usage("--sampler and --picture print on the Unidrv core");
    // main makes the same two checks when --core is named. They are repeated because a core taken
    // from the driver is not known until this point.
    if (options.header && options.postScript) return Usage("--header goes with the Unidrv core");
    std::string error;
    // The printer's settings are read whole: no change of another program
    // comes in between.
    qz::PrinterSettingsLock settingsLock(printer);
    if (settingsLock.UndidUnfinished())
        std::fprintf(stderr,
                     "qzprint: a change of the settings a program left unfinished was undone\n");
    // Stays empty without --devmode, which JobDocument takes as no DEVMODE of the application's
    // own.
    std::vector<BYTE> application;
    if (!options.devmode.empty())
        if (const int code = ReadApplicationDevmode(options.devmode, application, error))
            return Fail(kTool, code, error);
    // The document the application prints: the printer's current settings
    // (its own DEVMODE over them), as its print dialog starts from them.
    std::vector<BYTE> document =
        qzprint::JobDocument(handle, printer, options.postScript, application, error);
    if (document.empty()) return Fail(kTool, kExitBroken, error);
    // The page language is the printer model's: a document cannot choose
    // another one (the render side reads the model's, whatever is asked).
    for (const auto& [feature, option] : options.settings) {
        // Naming the language the printer already has is allowed and goes on as an ordinary
        // choice; any other is refused here with its own message. A language that cannot be read
        // comes back empty and matches no named one.
        if (feature != "PDLKind") continue;
        const std::string language =
            qzprint::DocumentOption(handle, document, options.postScript, "PDLKind");
        if (option != language)
            return Fail(kTool, kExitRefused,
                        "PDLKind " + option + " is not kept: the printer's page language is " +
                            language + ", which only a printer of another model changes");
    }
    // The document's settings file made for this run's choices: gone with the run.
    struct RunFile {
        std::u16string path;
        // Runs when Print returns, and as the printing is part of the return statement, the file
        // is still there for the whole job. The path stays empty when no file was made.
        ~RunFile() {
            if (!path.empty()) DeleteFileW(path.c_str());
        }
    } runFile;
    int status = kExitOk;
    // The user's choices, made in the print dialog over the application's DEVMODE.
    if (!options.settings.empty() &&
        !qzprint::MakeDocument(handle, options.settings, document, error, status, runFile.path,
                               options.postScript))
        return Fail(kTool, status, error);
    // This has to follow the user's choices, since it copies the collation they lead to into the
    // DEVMODE. The Unidrv core needs no such step here.
    if (options.postScript && !qzprint::CarryCollation(handle, document, error))
        return Fail(kTool, kExitBroken, error);
    // The copy count the application asks for; whether the copies are
    // collated stays the document's choice ("Collate").
    if (options.copies) {
        // The copy count is written straight into the public part, after the settings sessions are
        // through with the document. At most 999 is let through by main, which fits a short, and
        // the DM_COPIES bit marks the member as given.
        auto* dm = reinterpret_cast<DEVMODEW*>(document.data());
        dm->dmCopies = static_cast<short>(options.copies);
        dm->dmFields |= DM_COPIES;
    }
    // A choice the job would drop is refused before anything is printed.
    if (!qzprint::JobCarriesChoices(handle, document, options.postScript, error, status))
        return Fail(kTool, status, error);
    // The --pages count applies to the test document only; the sampler brings its own page.
    qz::unidrv::Document test =
        options.sampler ? qzprint::SamplerDocument() : TestDocument(options.pages);
    if (!options.picture.empty())
        if (const int code = AddPicture(options.picture, test, error))
            return Fail(kTool, code, error);
    // The locals above, among them the settings lock and the run's file, live until this call has
    // returned.
    return PrintThroughDc(printer, options, document, test);
}

}  // namespace

// Works in stages: the command line is parsed, contradictory options are refused, paths are
// checked, then the machine, package and modules are made ready, and only then one of the three
// kinds of run starts. Bad usage thus leaves a machine root untouched.
int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value and moves the loop past it, whatever it looks like:
        // "--out --quiet" writes to a file named "--quiet". It returns false only at the end of
        // the line.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        // An exit code here means that the option was dealt with completely, as help and version
        // are, so the tool ends with it.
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
            // The option of that many pages a sheet ("None", "2Up", "4Up"...).
            options.settings.emplace_back("MultipleUp", Qzpf::NupKeyword(text));
        } else if (arg == "--booklet") {
            options.settings.emplace_back("PageLayout", "Booklet");
        } else if (arg == "--reverse") {
            options.settings.emplace_back("ReverseOrder", "On");
        } else if (qztools::IsSetOption(arg, text)) {
            // text is already filled when the option carried its value with it; otherwise the next
            // argument is taken. The split is at the first "=", so "wmText=A=B" sets wmText to
            // "A=B", and "wmText=" passes an empty option on.
            const size_t eq = !text.empty() || value(text) ? text.find('=') : std::string::npos;
            if (eq == std::string::npos || eq == 0) return Usage(arg + " needs FEATURE=OPTION");
            options.settings.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        } else if (arg == "--list-packet") {
            if (!value(options.listPacket)) return Usage("--list-packet needs a packet file");
        } else if (arg == "--png") {
            if (!value(options.png)) return Usage("--png needs a file name stem");
        } else if (arg == "--list") {
            if (!value(options.list)) return Usage("--list needs a spool file");
        } else if (arg == "--events") {
            options.events = true;
        } else if (arg == "--core") {
            if (!value(text) || (text != "unidrv" && text != "ps"))
                return Usage("--core needs unidrv or ps");
            // A later --core overrides an earlier one, as with the other options that take one
            // value.
            options.postScript = text == "ps";
            options.coreGiven = true;
        } else if (arg == "--devmode") {
            if (!value(options.devmode)) return Usage("--devmode needs a DEVMODE file");
        } else if (arg == "--reset-at") {
            if (!value(text) || !ParseCount(text, 1, 10000, options.resetAt))
                return Usage("--reset-at needs a page number");
        } else if (arg == "--adc") {
            options.adc = true;
        } else if (arg == "--device") {
            if (!value(options.device)) return Usage("--device needs a profile file");
        } else if (arg == "--caps") {
            options.caps = true;
        } else if (arg == "--ticket") {
            if (!value(options.ticket)) return Usage("--ticket needs a file");
        } else if (arg == "--watermark") {
            if (!value(options.watermark)) return Usage("--watermark needs a file name stem");
        } else if (arg == "--header") {
            if (!value(text) || !AddHeaderItems(text, options.settings))
                return Usage("--header needs ITEM[=PLACE] items: " + std::string(kHeaderItemNames));
            options.header = true;
        } else if (arg == "--packet") {
            if (!value(options.packet)) return Usage("--packet needs a file");
        } else if (arg == "--abort") {
            options.abort = true;
        } else if (arg == "--document") {
            options.document = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--sampler") {
            options.sampler = true;
        } else if (arg == "--picture") {
            if (!value(options.picture)) return Usage("--picture needs a JPEG or PNG file");
        } else {
            return Usage("unknown option " + arg);
        }
    }
    // These two read a file and need no printer, so they come before the demand for one and before
    // any machine root is chosen.
    if (!options.list.empty()) return ListFile(options.list, options.png);
    if (!options.listPacket.empty()) return ListPacketFile(options.listPacket);
    if (options.install.empty() && options.printer.empty())
        return Usage("name a package (--install) or a printer (--printer)");
    const bool asking = options.caps || !options.ticket.empty();
    const bool printing = !asking && !options.adc;
    // Since --caps and --ticket together still make asking a single true, the sum sees only a
    // clash with --adc; the second half catches those two with each other.
    if (int{asking} + int{options.adc} > 1 || (options.caps && !options.ticket.empty()))
        return Usage("--caps, --ticket and --adc go one at a time");
    // Options that shape or inspect a print job are refused instead of being ignored, so nobody
    // takes a listing without them for an answer that respected them. A new printing option
    // belongs in this list and in its message.
    if (!printing &&
        (options.events || !options.packet.empty() || options.resetAt ||
         !options.watermark.empty() || options.header || options.sampler ||
         !options.picture.empty() || !options.devmode.empty() || options.document || options.abort))
        return Usage(
            "--events, --packet, --reset-at, --watermark, --header, --sampler, --picture, "
            "--devmode, --document and --abort go with printing, not with --caps, --ticket or "
            "--adc");
    if (!options.device.empty() && !options.adc) return Usage("--device goes with --adc");
    // The --set choices are allowed with --adc, unlike with --caps and --ticket below, because the
    // reading makes them before it asks the device.
    if (options.adc && options.coreGiven) return Usage("--core does not go with --adc");
    if (asking && (!options.settings.empty() || options.copies))
        return Usage(
            "--caps and --ticket ask about the printer's settings: they take no --set, --nup, "
            "--booklet, --reverse or --copies");
    // With the core named, what it cannot print is bad usage before anything runs.
    if (options.coreGiven && options.postScript && (options.sampler || !options.picture.empty()))
        return Usage("--sampler and --picture print on the Unidrv core");
    if (options.coreGiven && options.postScript && options.header)
        return Usage("--header goes with the Unidrv core");
    if (options.sampler && !options.picture.empty())
        return Usage("--sampler and --picture go one at a time");

    std::u16string printer = qz::ToUtf16(options.printer);
    std::string error;
    // Every path given is what it must be before anything is done with it.
    using qztools::CheckPath;
    using qztools::PathUse;
    // The table points at the strings in options and does not copy them. The output files are
    // checked here too, so a long job is not printed first only to fail at the writing.
    const std::pair<const std::string*, std::pair<const char*, PathUse>> paths[] = {
        {&options.install, {"package folder", PathUse::InputFolder}},
        {&options.out, {"output file", PathUse::OutputFile}},
        {&options.packet, {"packet file", PathUse::OutputFile}},
        {&options.device, {"device profile", PathUse::InputFile}},
    };
    // Options that were not given are passed over, as an empty path would fail the check. The
    // first bad path ends the run with the status CheckPath chose.
    for (const auto& [path, use] : paths)
        if (!path->empty())
            if (const int code = CheckPath(*path, use.first, use.second, error))
                return Fail(kTool, code, error);
    // A machine root is made only to install a package into it.
    if (!qztools::ChooseMachine(options.machine, !options.install.empty(), error))
        return Fail(kTool, kExitNotFound, error);
    try {
        if (!options.install.empty()) {
            // The name comes back from the installation, so the printer is known even when only
            // --install was given. Everything after this uses that name and not the option's text.
            printer = qztools::InstallPackage(options.install, printer,
                                              {qztools::ConfigPlugIn(), qztools::RenderPlugIn()})
                          .printerName;
        }
    } catch (const std::exception& e) {
        return Fail(kTool, kExitBroken, e.what());
    }
    // Checked after the installation, which may be what makes the printer. A name that was only
    // mistyped ends here, before any module is copied.
    if (!qz::PrinterExists(printer))
        return Fail(kTool, kExitNotFound, "no printer \"" + qz::ToUtf8(printer) + "\"");
    try {
        // The plug-ins must be in the driver folder before any of the runs below, since all of
        // them load at least one from there.
        if (!InstallModules(error)) return Fail(kTool, kExitNotFound, error);
    } catch (const std::exception& e) {
        return Fail(kTool, kExitBroken, e.what());
    }

    if (asking) return AskPlugin(printer, options);
    if (options.adc) return ReadDevice(printer, options);
    return Print(printer, options);
}
