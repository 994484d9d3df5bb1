#include "tools/qzprint/ps_job.h"

#include "framework/description/dqd_singleton.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/pjl_header_writer.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/model/testing/settings_session.h"
#include "platform/spooler/winspool.h"
#include "tools/common/text_out.h"

namespace qzprint {

qz::pscript::PsJobHeaderSource PostScriptJobHeader(const std::u16string& printer) {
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
            Qzpf::CDeviceDescription_PlugIn_bin* description = nullptr;
            qztest::SettingsSession session;
            try {
                description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(handle);
            } catch (const std::exception& e) {
                why = std::string("the printer's description cannot be read: ") + e.what();
            }
            if (description != nullptr &&
                session.Open(handle, description, qztest::SessionCore::PostScript, &why,
                             std::vector<BYTE>(devmode.begin(), devmode.end()))) {
                Qzpf::IDeviceModelMgr& manager = session.Manager();
                manager.SetOption("PDLKind", "PS");
                Qzpf::CJobInfoRecord record(&manager);
                bool fromPacket = false;
                Qzpf::CRenderPacketReader reader(packet);
                Qzpf::RenderPacketItem item;
                while (!fromPacket && reader.Next(item) == 1)
                    if (item.id == Qzpf::kItemJobInfo) fromPacket = record.Deserialize(item.data);
                if (!fromPacket) record.FillFromSettings(handle);
                Qzpf::CPjlHeaderWriter writer(&manager, &record, nullptr);
                writer.WriteHeader(out.header);
                writer.WriteTrailer(out.trailer);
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
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string shown;
        for (char c : line) shown += c == '\x1B' ? std::string("<ESC>") : std::string(1, c);
        if (shown.rfind("<ESC>", 0) == 0 || shown.rfind("@PJL", 0) == 0 ||
            shown.rfind("%!", 0) == 0 || shown.rfind("%%", 0) == 0)
            out += "  " + qztools::Printable(shown) + "\n";
    }
    return out;
}

}  // namespace qzprint
