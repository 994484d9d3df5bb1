/*
 * Describes a job as a block of "@PJL COMMENT QZJOBINFO" lines built from the manager's options.
 * AppendTo decides whether the block is written and which items a fax or form job omits; the item
 * methods fetch options through Read and add lines through AppendItem. An option that cannot be
 * read costs at most the items built from it, never the block. The methods share nothing but the
 * output string, so the order of the calls is the order of the lines.
 */
#include "framework/jobheader/pjl_job_info_comment.h"

#include "framework/model/device_model_mgr.h"

namespace Qzpf {

// Only S_OK counts as read: another success code such as S_FALSE is treated like a missing option,
// and so is a null manager.
bool CPjlCommand_JobInfoComment::Read(const std::string& feature, std::string& value) const {
    return manager_ && manager_->GetOption(feature, value) == S_OK;
}

void CPjlCommand_JobInfoComment::AppendItem(std::string& out, std::string_view name,
                                            std::string_view value) const {
    std::string line = "@PJL COMMENT QZJOBINFO " + PjlSafeValue(name) + "=" + PjlSafeValue(value);
    // The length is measured without the terminator. A line that reaches the buffer size is
    // dropped whole, since a cut value would read as a different one.
    if (line.size() >= kPjlLineBuffer) return;
    out += line;
    out += terminator_;
}

void CPjlCommand_JobInfoComment::AppendVersion(std::string& out) const {
    AppendItem(out, "VERSION", "1.3.0");
}

void CPjlCommand_JobInfoComment::AppendPdlType(std::string& out) const {
    std::string level;
    if (Read("OutputPSLevel", level))
        AppendItem(out, "PDLTYPE", "PDL[POSTSCRIPT]:VERSION[" + level + "]");
}

// An unreadable job type returns false without writing an item, so the caller goes on as for a
// print job.
bool CPjlCommand_JobInfoComment::AppendJobType(std::string& out) const {
    std::string type;
    if (!Read("JobType", type)) return false;
    const bool fax = type == "Fax";
    const bool form = type == "Form";
    AppendItem(out, "JOBTYPE", fax ? "DIRECTFAX" : form ? "FORMREGISTRATION" : "PRINT");
    return fax || form;
}

// All three options are needed. If one is missing, both items are left out, because the split
// between them could not be told.
void CPjlCommand_JobInfoComment::AppendCopies(std::string& out) const {
    std::string copies, collate, deviceCollate;
    if (!Read("Copies", copies) || !Read("Collate", collate) ||
        !Read("DeviceCollate", deviceCollate))
        return;
    // At most one of the two numbers carries the copies. With 3 copies, uncollated gives 1 job and
    // 3 page copies, and collated by the device gives 3 and 1. Collated without the device gives 1
    // and 1.
    std::string jobCopies = "1", pageCopies = "1";
    if (collate == "Off")
        pageCopies = copies;
    else if (deviceCollate == "True")
        jobCopies = copies;
    AppendItem(out, "JOBCOPIES", jobCopies);
    AppendItem(out, "PAGECOPIES", pageCopies);
}

void CPjlCommand_JobInfoComment::AppendDuplex(std::string& out) const {
    std::string booklet, duplex;
    // A booklet overrides the duplex option, even when that says "None".
    if (Read("BookletLayout", booklet) && booklet == "On") {
        AppendItem(out, "DUPLEXTYPE", "TUMBLE");
        return;
    }
    if (!Read("Duplex", duplex)) return;
    // A value other than the two named here counts as TUMBLE, not just the short-edge one.
    AppendItem(out, "DUPLEXTYPE",
               duplex == "None"             ? "SIMPLEX"
               : duplex == "DuplexLongEdge" ? "DUPLEX"
                                            : "TUMBLE");
}

void CPjlCommand_JobInfoComment::AppendColorMode(std::string& out) const {
    std::string color;
    if (!Read("OutputColor", color)) return;
    static constexpr const char* kDual[] = {"DualColorRed",  "DualColorGreen",   "DualColorBlue",
                                            "DualColorCyan", "DualColorMagenta", "DualColorYellow"};
    // UNICOLOR is what remains for a value that no test below matches, for example "Mono".
    std::string_view mode = "UNICOLOR";
    // Full colour ("Color") is colour as much as the detected one ("Auto").
    if (color == "Auto" || color == "Color")
        mode = "COLOR";
    else if (color == "Gray")
        mode = "GRAYSCALE";
    else
        for (const char* dual : kDual)
            if (color == dual) mode = "BICOLOR";
    AppendItem(out, "COLORMODE", mode);
}

void CPjlCommand_JobInfoComment::AppendNup(std::string& out) const {
    std::string nup;
    if (!Read("MultipleUp", nup)) return;
    static const struct {
        const char* option;
        const char* value;
    } kNup[] = {{"2Up", "2"}, {"4Up", "4"}, {"6Up", "6"}, {"9Up", "9"}, {"16Up", "16"}};
    // A layout outside the table, such as "8Up", is reported as 1.
    std::string_view value = "1";
    for (const auto& n : kNup)
        if (nup == n.option) value = n.value;
    AppendItem(out, "NUP", value);
}

void CPjlCommand_JobInfoComment::AppendBookletType(std::string& out) const {
    std::string layout;
    if (!Read("PageLayout", layout)) return;
    if (layout != "Booklet") {
        AppendItem(out, "BOOKLETTYPE", "TYPE[NOBOOKLET]");
        return;
    }
    std::string divide;
    // A booklet whose division cannot be read gets no item; NONEDIVIDE is kept for a value that
    // was read and matches neither kind of subset.
    if (!Read("Divide", divide)) return;
    std::string value;
    if (divide == "AutoSubsets") {
        value = "TYPE[AUTODIVIDE]";
        std::string max;
        if (Read("MaxBookletNumber", max)) {
            // The threshold is the text after the last underscore: "Sheets_15" gives 15. Without
            // an underscore the type is still written, just without a threshold.
            const size_t underscore = max.rfind('_');
            if (underscore != std::string::npos)
                value += ":THRESHOLD[" + max.substr(underscore + 1) + "]";
        }
    } else if (divide == "CustomSubsets") {
        value = "TYPE[MANUALDIVIDE]";
        std::string sheets;
        if (Read("SheetsPerSubsets", sheets)) value += ":THRESHOLD[" + sheets + "]";
    } else {
        value = "TYPE[NONEDIVIDE]";
    }
    AppendItem(out, "BOOKLETTYPE", value);
}

void CPjlCommand_JobInfoComment::AppendStaple(std::string& out) const {
    std::string staple;
    if (Read("StapleInMenu", staple)) AppendItem(out, "STAPLE", staple == "Off" ? "OFF" : "ON");
}

// "None" is the off value here, whereas the staple option uses "Off"; the two tests cannot be
// swapped.
void CPjlCommand_JobInfoComment::AppendPunch(std::string& out) const {
    std::string punch;
    if (Read("PunchHoleInMenu", punch)) AppendItem(out, "PUNCH", punch == "None" ? "OFF" : "ON");
}

void CPjlCommand_JobInfoComment::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPclXl || pdlKind_ == kPdlVector) return;
    if (IsSettingEqual("pfsst_DevicePF", "Brillen")) return;
    // The version line goes out ahead of BEGIN, so it stands outside the marked block.
    AppendVersion(out);
    out += "@PJL COMMENT QZJOBINFO BEGIN" + terminator_;
    AppendPdlType(out);
    // Must run before the optional items: its result decides whether copies, duplex, booklet,
    // staple and punch are written.
    const bool special = AppendJobType(out);
    if (!special) {
        AppendCopies(out);
        AppendDuplex(out);
    }
    AppendColorMode(out);
    AppendNup(out);
    if (!special) {
        AppendBookletType(out);
        AppendStaple(out);
        AppendPunch(out);
    }
    // END is written even if no item was, so a BEGIN is always closed.
    out += "@PJL COMMENT QZJOBINFO END" + terminator_;
}

}  // namespace Qzpf
