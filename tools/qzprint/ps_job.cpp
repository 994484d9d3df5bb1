/*
 * Makes the PJL header, trailer and page layout for a PostScript job, and lists the readable lines
 * of a finished one. PostScriptJobHeader returns a callback that opens the printer, gets its
 * description, opens a settings session on the job's DEVMODE and lets the header writer work from
 * that session. Each step needs the one before it, and the callback returns false if one fails.
 * ListPostScriptJob stands apart and needs only the job's bytes.
 */
#include "tools/qzprint/ps_job.h"

#include <cstdio>

#include "framework/description/dqd_singleton.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/pjl_header_writer.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/model/testing/settings_session.h"
#include "platform/spooler/winspool.h"
#include "tools/common/text_out.h"

namespace qzprint {

namespace {

// A poster of the settings' "PosterMode" (columns x rows) when "PageLayout"
// is "Poster"; a booklet when it is "Booklet".
qz::pscript::PsJobLayout LayoutOf(Qzpf::IDeviceModelMgr& manager) {
    qz::pscript::PsJobLayout layout;
    std::string pageLayout, poster;
    if (manager.GetOption("PageLayout", pageLayout) != S_OK) return layout;
    layout.booklet = pageLayout == "Booklet";
    if (pageLayout != "Poster" || manager.GetOption("PosterMode", poster) != S_OK) return layout;
    int columns = 0, rows = 0;
    char extra = 0;
    // The trailing %c catches leftover text: "2x3" converts two values and gives 2 columns by 3
    // rows, while "2x3a" converts three and is refused. A refused or out-of-range value such as
    // "5x2" leaves the layout's defaults.
    if (std::sscanf(poster.c_str(), "%dx%d%c", &columns, &rows, &extra) == 2 && columns >= 1 &&
        columns <= 4 && rows >= 1 && rows <= 4) {
        layout.posterColumns = columns;
        layout.posterRows = rows;
    }
    return layout;
}

}  // namespace

qz::pscript::PsJobHeaderSource PostScriptJobHeader(const std::u16string& printer) {
    // The name is captured by value because the callback may run after the caller's string is
    // gone.
    return [printer](std::span<const BYTE> devmode, std::span<const BYTE> packet,
                     qz::pscript::PsJobHeader& out, std::string& why) {
        std::u16string name = printer;
        HANDLE handle = nullptr;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        if (!OpenPrinterW(name.data(), &handle, &defaults)) {
            why = "the printer cannot be opened";
            return false;
        }
        bool made = false;
        {
            // This block ends the session before ClosePrinter closes the handle it was opened
            // with.
            Qzpf::CDeviceDescription_PlugIn_bin* description = nullptr;
            qztest::SettingsSession session;
            try {
                description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(handle);
            } catch (const std::exception& e) {
                // The description stays null here, so the session is skipped and control still
                // reaches ClosePrinter.
                why = std::string("the printer's description cannot be read: ") + e.what();
            }
            if (description != nullptr &&
                session.Open(handle, description, qztest::SessionCore::PostScript, &why,
                             std::vector<BYTE>(devmode.begin(), devmode.end()))) {
                Qzpf::IDeviceModelMgr& manager = session.Manager();
                // Set before the record and the writer are built on this manager, so both work
                // with PostScript as the job's language.
                manager.SetOption("PDLKind", "PS");
                Qzpf::CJobInfoRecord record(&manager);
                bool fromPacket = false;
                Qzpf::CRenderPacketReader reader(packet);
                Qzpf::RenderPacketItem item;
                // Stops at the first job-information item that can be read; one that fails is
                // passed over. If none succeeds, the printer's settings fill the record.
                while (!fromPacket && reader.Next(item) == 1)
                    if (item.id == Qzpf::kItemJobInfo) fromPacket = record.Deserialize(item.data);
                if (!fromPacket) record.FillFromSettings(handle);
                Qzpf::CPjlHeaderWriter writer(&manager, &record, nullptr);
                writer.WriteHeader(out.header);
                writer.WriteTrailer(out.trailer);
                out.layout = LayoutOf(manager);
                made = true;
            }
        }
        ClosePrinter(handle);
        return made;
    };
}

std::string ListPostScriptJob(const std::vector<BYTE>& job) {
    std::string out = "PostScript job: " + std::to_string(job.size()) + " bytes\n";
    const std::string text(job.begin(), job.end());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line end runs to the end of the text, and the step past it then
        // ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string shown;
        // The escape character is replaced before the prefix tests, which is why they look for
        // "<ESC>". Lines with none of the four prefixes, such as page content, are left out.
        for (char c : line) shown += c == '\x1B' ? std::string("<ESC>") : std::string(1, c);
        if (shown.rfind("<ESC>", 0) == 0 || shown.rfind("@PJL", 0) == 0 ||
            shown.rfind("%!", 0) == 0 || shown.rfind("%%", 0) == 0)
            out += "  " + qztools::Printable(shown) + "\n";
    }
    return out;
}

}  // namespace qzprint
