#include "tools/qzdescribe/job_header_view.h"

#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/pjl_header_writer.h"
#include "framework/model/testing/settings_session.h"
#include "tools/qzdescribe/settings_view.h"

namespace qzdescribe {
namespace {

// The text as a reader sees it: the escape character named, "\r" shown
// before each line end it ends.
std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\x1B')
            out += "<ESC>";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

}  // namespace

bool ShowJobHeader(HANDLE printer, Qzpf::CDeviceDescription_PlugIn* description, std::string& out,
                   std::string& error) {
    struct Variant {
        bool postScript;
        const char* pdl;  // null: the model's own
    };
    // The Unidrv variant with the model's own language and as a device of the
    // vector command set, and the PostScript variant.
    for (const Variant& variant :
         {Variant{false, nullptr}, Variant{false, "ZLT"}, Variant{true, "PS"}}) {
        const bool postScript = variant.postScript;
        qztest::SettingsSession session;
        std::string why;
        const auto core =
            postScript ? qztest::SessionCore::PostScript : qztest::SessionCore::Unidrv;
        if (!session.Open(printer, description, core, &why, KeptDocument(printer, postScript))) {
            error = std::string(postScript ? "PostScript" : "Unidrv") +
                    " core: the settings cannot be read: " + why;
            return false;
        }
        Qzpf::IDeviceModelMgr& manager = session.Manager();
        if (variant.pdl) manager.SetOption("PDLKind", variant.pdl);
        std::string pdl;
        if (manager.GetOption("PDLKind", pdl) != S_OK) pdl = "PS";
        Qzpf::CJobInfoRecord record(&manager);
        record.SetString(Qzpf::kJiDocumentName, "qzdescribe");
        record.FillFromSettings(printer);
        Qzpf::CPjlHeaderWriter writer(&manager, &record, nullptr);
        std::string header, trailer;
        writer.WriteHeader(header);
        writer.WriteTrailer(trailer);
        out += std::string("\nJob header (") + (postScript ? "PostScript" : "Unidrv") +
               " core, PDLKind " + pdl + ")\n" + Visible(header);
        out += "Job trailer\n" + Visible(trailer) + "\n";
    }
    return true;
}

}  // namespace qzdescribe
