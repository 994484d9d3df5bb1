/*
 * Turns the QZDo inputs captured from one job into a text listing, then has Ghostscript draw the
 * job's bytes as pictures. Reassembly comes first, and its failure returns an empty listing. A
 * failure in the Ghostscript stage sets the error but keeps the listing built so far, so both
 * fields can be filled.
 */
#include "tools/qzprint/ps_watermark_page.h"

#include <filesystem>

#include "testing/ps_injection.h"

namespace qzprint {
namespace {

const char* InjectionName(WORD kind) {
    switch (kind) {
        case 17:
            return "end of setup";
        case 102:
            return "end of page setup";
        case 105:
            return "before showpage";
        default:
            return "unknown injection point";
    }
}

}  // namespace

PsWatermarkShow ShowPostScriptWatermark(const std::vector<std::vector<BYTE>>& qzdoInputs,
                                        const std::vector<BYTE>& job, const std::string& stem,
                                        int dpi) {
    PsWatermarkShow show;
    std::vector<qztest::PsInjection> texts;
    if (!qztest::ReassembleQzdo(qzdoInputs, texts, &show.error)) return show;
    show.listing = "PostScript watermark\n";
    size_t drawn = 0;
    for (const qztest::PsInjection& text : texts) {
        // Pages are counted from 0 in the texts and from 1 in the listing.
        show.listing += "  page " + std::to_string(text.page + 1) + ", " +
                        std::to_string(text.kind) + " " + InjectionName(text.kind) + ": " +
                        std::to_string(text.text.size()) + " bytes";
        // The order of these tests matters: the plain name is part of both longer strings, so
        // testing it first would report definitions and inline drawing as calls.
        if (text.text.find("globaldict /DrawWatermark") != std::string::npos)
            show.listing += ", defines DrawWatermark";
        else if (text.text.find("%%DrawWatermark") != std::string::npos)
            show.listing += ", draws inline";
        else if (text.text.find("DrawWatermark") != std::string::npos)
            show.listing += ", calls DrawWatermark";
        show.listing += "\n";
        drawn += text.text.size();
    }
    if (texts.empty()) show.listing += "  no texts\n";
    // Counts bytes, not texts: a job whose texts are all 0 bytes long gets this line too.
    if (drawn == 0) show.listing += "  no watermark code (no watermark selected)\n";
    const std::filesystem::path base(stem);
    // A bare stem such as "wm" has no parent path, so the current folder stands in; "out/wm" gives
    // "out".
    const std::filesystem::path folder =
        base.has_parent_path() ? base.parent_path() : std::filesystem::path(".");
    // Without job bytes the listing alone is the result: no error, and pictures stays 0.
    if (job.empty()) return show;
    if (!qztest::HaveGhostscript()) {
        show.error = "Ghostscript (gs) is not installed";
        return show;
    }
    const qztest::GhostscriptRun run = qztest::RunGhostscript(
        std::string(job.begin(), job.end()), folder, base.filename().string(), dpi);
    if (!run.Ok()) {
        show.error = "Ghostscript does not take the job: " + run.output;
        return show;
    }
    show.pictures = static_cast<int>(run.pngs.size());
    show.listing += "  Ghostscript: " + std::to_string(show.pictures) + " page(s) " + stem +
                    "-N.png, job " + stem + ".ps\n";
    return show;
}

}  // namespace qzprint
