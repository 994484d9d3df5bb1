/*
 * Builds a sample job's PJL header and trailer from the session's settings, then renders them with
 * control bytes made visible for a reader, or as JSON strings for a program.
 */
#include "tools/qzdescribe/job_header_view.h"

#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/pjl_header_writer.h"
#include "tools/common/text_out.h"

namespace qzdescribe {
namespace {

std::string Visible(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Multi-byte characters go to Printable whole. The step is at least one byte, so the loop
        // ends on malformed text too.
        const size_t length = qztools::Utf8SequenceAt(text, i);
        if (text[i] == '\x1B')
            out += "<ESC>";
        else if (text[i] == '\n')
            out += '\n';
        else
            out += qztools::Printable(text.substr(i, length > 1 ? length : 1));
        i += length > 1 ? length : 1;
    }
    return out;
}

}  // namespace

JobHeaderView MakeJobHeader(PrinterSession& session) {
    JobHeaderView view;
    Qzpf::IDeviceModelMgr& manager = session.Session().Manager();
    // Set before the record and the writer use the manager, so both work under PostScript. The
    // change is made in the session's own manager.
    if (session.PostScript()) manager.SetOption("PDLKind", "PS");
    if (manager.GetOption("PDLKind", view.pdl) != S_OK) view.pdl = "PS";
    Qzpf::CJobInfoRecord record(&manager);
    record.SetString(Qzpf::kJiDocumentName, "qzdescribe");
    // The record must be filled before the writer uses it.
    record.FillFromSettings(session.Printer());
    Qzpf::CPjlHeaderWriter writer(&manager, &record, nullptr);
    writer.WriteHeader(view.header);
    writer.WriteTrailer(view.trailer);
    return view;
}

std::string JobHeaderText(const JobHeaderView& view, const char* title) {
    return std::string("\nJob header (") + title + ", PDLKind " + view.pdl + ")\n" +
           Visible(view.header) + "Job trailer\n" + Visible(view.trailer) + "\n";
}

std::string JobHeaderJson(const JobHeaderView& view) {
    // Header and trailer skip Visible here, so a program gets the characters themselves, not
    // "<ESC>".
    return "{\"pdl\": " + qztools::JsonString(view.pdl) +
           ", \"header\": " + qztools::JsonString(view.header) +
           ", \"trailer\": " + qztools::JsonString(view.trailer) + "}";
}

}  // namespace qzdescribe
