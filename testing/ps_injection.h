// What a PostScript render side does with the print-time texts it receives by
// QZDo: reassembles each text from its blocks per injection kind and page,
// places the texts at their injection points of a PostScript job (document
// setup, page setup, before showpage), and runs the job through Ghostscript
// as a parse check and to draw its pages as PNG.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qztest {

// One reassembled text.
struct PsInjection {
    WORD kind = 0;
    WORD page = 0;
    std::string text;
    bool operator==(const PsInjection&) const = default;
};

// The texts of a sequence of QZDo inputs, in the order they began. A block
// with continuation 0 begins a text, one with continuation 1 continues the
// text begun last, which must have the same kind and page. The chunk of a
// block runs to its first 0 byte. False (with `error`) for a block shorter
// than its header, of another version, without a 0 byte after its chunk, or
// a continuation that continues nothing.
bool ReassembleQzdo(const std::vector<std::vector<BYTE>>& blocks, std::vector<PsInjection>& out,
                    std::string* error = nullptr);

// The documents of a reassembled sequence: a new document begins with each
// text of page 0 that comes after a text of a later page.
std::vector<std::vector<PsInjection>> SplitDocuments(const std::vector<PsInjection>& texts);

// A PostScript job of one document: its pages (one for each page that got a
// text), A4 portrait, each page drawing a line "Page N" as its own content;
// kind 17 at the end of the setup, kind 102 at the end of each page's setup,
// kind 105 before its showpage.
std::string AssemblePsJob(const std::vector<PsInjection>& document);

// Result of one Ghostscript run.
struct GhostscriptRun {
    bool ran = false;  // Ghostscript was found and started
    int exitCode = -1;
    std::string output;                       // what it wrote to stdout and stderr
    std::vector<std::filesystem::path> pngs;  // one per page drawn
    // Ran, exited with 0 and reported no error.
    bool Ok() const;
};

// True when "gs" can be run.
bool HaveGhostscript();
// Runs `gs -dSAFER -dBATCH -dNOPAUSE` over `job` (written to `folder`); with
// `dpi` above 0 it draws each page as "<stem>-<n>.png" in `folder`, else it
// only interprets the job (device nullpage).
GhostscriptRun RunGhostscript(const std::string& job, const std::filesystem::path& folder,
                              const std::string& stem, int dpi);

}  // namespace qztest
