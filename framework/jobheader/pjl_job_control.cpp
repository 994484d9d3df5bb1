/*
 * Writes the parts of a print job's header and trailer that frame and identify the job: exit, job
 * mode, language hand-over, client, user and host names, banner, fax and page layout. Each
 * command's AppendTo looks at the dialect, the page language, the job type code and the settings
 * it needs, then appends its lines or nothing at all. Settings come through Read and job data
 * through Entry, which turn a missing manager or record into "not set" and empty text. Extra lines
 * supplied with a fax job pass a filter of their own, so that they cannot open, end or hand over
 * the job.
 */
#include "framework/jobheader/pjl_job_control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/jobheader/check_string_code.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {

namespace {

// `value` counts only when this returns true; callers test the result before comparing.
bool Read(const CPjlCommand& c, const std::string& feature, std::string& value) {
    return c.Manager() && c.Manager()->GetOption(feature, value) == S_OK;
}

std::string Entry(const CPjlCommand& c, int index) {
    return c.Record() ? std::string(c.Record()->GetString(index)) : std::string();
}

// The leading decimal integer of a text (0 when it has none), as atoi.
long LeadingNumber(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // The casts to unsigned char are needed because toupper is undefined for negative values,
    // which bytes from 0x80 up can be in a signed char.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

void CPjlCommand_UEL::AppendTo(std::string& out) {
    // No terminator follows, so the next command's line starts directly behind the exit, as in
    // "\x1B%-12345X@PJL EOJ".
    if (dialect_ != 0) out += "\x1B%-12345X";
}

void CPjlCommand_EOJ::AppendTo(std::string& out) {
    if (dialect_ == 1)
        out += "@EOJO";
    else if (dialect_ == 2 || dialect_ == 3)
        out += "@PJL EOJ";
    out += terminator_;
}

void CPjlCommand_JobMode::AppendTo(std::string& out) {
    // Returns before the terminator as well, so this combination leaves no empty line.
    if (pdlKind_ == kPdlPostScript && IsSettingEqual("pfsst_DevicePF", "Brillen")) return;
    if (dialect_ == 1)
        out += "@JOMO=PRINTER";
    else if (dialect_ == 2)
        out += "@PJL SET JOBMODE=PRINTER";
    else if (dialect_ == 3)
        out += GetJobTypeCode() == 4 ? "@PJL JOB MODE=DIRECTFAX" : "@PJL JOB MODE=PRINTER";
    out += terminator_;
}

void CPjlCommand_EnterLanguage::AppendTo(std::string& out) {
    // Both tables are indexed by pdlKind_, so their order must follow the kind values 0 to 3. They
    // differ only in the case of the PostScript entry.
    static constexpr const char* kNames[] = {"PostScript", "PCLXL", "ZLT", "RXPL"};
    static constexpr const char* kPjlNames[] = {"POSTSCRIPT", "PCLXL", "ZLT", "RXPL"};
    // Keeps the index inside the four names; another kind gets the terminator alone.
    if (pdlKind_ >= 0 && pdlKind_ <= 3) {
        if (dialect_ == 1)
            out += std::string("@PL>") + kNames[pdlKind_];
        else if (dialect_ == 2 || dialect_ == 3)
            out += std::string("@PJL ENTER LANGUAGE=") + kPjlNames[pdlKind_];
    }
    out += terminator_;
}

void CPjlCommand_JobClientId::AppendTo(std::string& out) {
    // At most one client id is written: the monitor's id wins, and the JobID setting is used only
    // when the first attempt wrote nothing.
    if (!AppendMonitorClientId(out)) AppendJobId(out);
}

bool CPjlCommand_JobClientId::AppendMonitorClientId(std::string& out) {
    std::string monitor;
    // A missing capability, an unreadable setting and "Off" all lead to the JobID fallback, and so
    // does an empty monitor id below.
    if (!IsCapabilitySupported("CapSupport_DOKVIS") ||
        !Read(*this, "UseDocumentMonitor", monitor) || monitor == "Off")
        return false;
    const std::string id = Entry(*this, kJiMonitorClientId);
    return !id.empty() && WriteClientIdLine(out, id);
}

bool CPjlCommand_JobClientId::AppendJobId(std::string& out) {
    std::string id;
    return Read(*this, "JobID", id) && !id.empty() && WriteClientIdLine(out, id);
}

// Returns true in every case so that both callers can chain it behind their checks and report that
// a line was written.
bool CPjlCommand_JobClientId::WriteClientIdLine(std::string& out, const std::string& id) {
    // This line is put together by hand, so the id goes through PjlSafeValue here.
    if (dialect_ == 2)
        out += "@PJL JOBINFO JOBCLIENTID=" + PjlSafeValue(id) + terminator_;
    else
        AppendJobAttr(out, "JCID", id);
    return true;
}

void CPjlCommand_BannerSheet::AppendTo(std::string& out) {
    if (!IsCapabilitySupported("CapSupport_BANNERPRINT")) return;
    // The job type outranks the setting. Type 7 with "StartPage" still sends BANR=OFF, types 4 and
    // 6 send nothing, and types not listed, such as 2, follow the setting and would send START.
    switch (GetJobTypeCode()) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
            AppendJobAttr(out, "BANR", "OFF");
            return;
        case 4:
        case 6:
            return;
        default:
            break;
    }
    std::string banner;
    if (!Read(*this, "BannerSheet", banner)) return;
    if (banner == "Printer")
        AppendJobAttr(out, "BANR", "DEVICE");
    else if (banner == "StartPage")
        AppendJobAttr(out, "BANR", "START");
    else if (banner == "None")
        AppendJobAttr(out, "BANR", "OFF");
}

void CPjlCommand_JCRQ::AppendTo(std::string& out) {
    const std::string address = Entry(*this, kJiMailAddress);
    if (!address.empty()) AppendJobAttr(out, "JCRQ", address);
}

void CPjlCommand_TabMarginShift::AppendTo(std::string& out) {
    const int type = GetJobTypeCode();
    if (type == 4 || type == 6) return;
    std::string shift;
    if (!Read(*this, "TabMarginShift", shift)) return;
    if (shift == "NoShift") {
        AppendJobAttr(out, "TABS", "OFF");
        return;
    }
    std::string value;
    // Only the leading whole number is sent: "12mm" gives 12, "7.5" gives 7 and a text without
    // digits gives 0. An unreadable value writes no line.
    if (Read(*this, "TabMarginShiftValue", value))
        AppendJobAttr(out, "TABS", std::to_string(LeadingNumber(value)));
}

namespace {

bool IsExtraLineAllowed(std::string_view line) {
    if (!StartsWithNoCase(line, "@PJL")) return false;
    // A device reads the command after any run of spaces (or tabs, which the
    // line no longer holds) behind "@PJL", in any case.
    std::string_view command = line.substr(4);
    // With nothing but spaces after "@PJL" the search returns npos; min turns that into the full
    // length, since remove_prefix may not go past the end.
    command.remove_prefix(std::min(command.find_first_not_of(' '), command.size()));
    // A prefix test, so "@PJL JOBINFO" is refused along with "@PJL JOB", while "@PJL SET JOBATTR"
    // passes because its command starts with SET.
    for (std::string_view frame : {"JOB", "EOJ", "ENTER"})
        if (StartsWithNoCase(command, frame)) return false;
    return true;
}

}  // namespace

// Takes only text that ends in a line feed; a tail after the last one is dropped. From "@PJL SET
// A=1\r\n@PJL EOJ\n@PJL SET B=2" only the first line is written, without its carriage return and
// with the given terminator instead.
std::string ExtraJobControlLines(std::string_view entry, const std::string& terminator) {
    std::string out;
    size_t start = 0;
    for (size_t lf = entry.find('\n'); lf != std::string_view::npos;
         start = lf + 1, lf = entry.find('\n', start)) {
        std::string line;
        for (char c : entry.substr(start, lf - start)) {
            const auto unit = static_cast<unsigned char>(c);
            if (unit == '\t')
                line.push_back(' ');  // white space of a PJL line
            else if (unit >= 0x20 && unit != 0x7F)
                line.push_back(c);
        }
        // The check has to see the cleaned line: "J\x01OB" becomes "JOB" once the control
        // character is gone, and is then refused.
        if (!IsExtraLineAllowed(line)) continue;
        out += line;
        out += terminator;
    }
    return out;
}

void CPjlCommand_Fax::AppendTo(std::string& out) {
    if (GetJobTypeCode() != 4) return;
    std::string value;
    if (Read(*this, "FaxResolution", value)) {
        // "Standard" and "Fine" share 200 as resolution and are told apart only by the FARE
        // attribute. An option not listed writes neither line.
        static const struct {
            const char* option;
            const char* resolution;
            const char* fare;
        } kResolutions[] = {{"Standard", "200", "NORMAL"},
                            {"Fine", "200", "FINE"},
                            {"Superfine400dpi", "400", "SUPERFINE"},
                            {"Superfine600dpi", "600", "ULTRAFINE"}};
        for (const auto& r : kResolutions) {
            if (value != r.option) continue;
            AppendSetLine(out, "RESOLUTION", r.resolution, false);
            AppendJobAttr(out, "FARE", r.fare);
        }
    }
    if (Read(*this, "FaxPrintReport", value)) {
        if (value == "Always")
            AppendJobAttr(out, "TRRE", "ON");
        else if (value == "OnError")
            AppendJobAttr(out, "TRRE", "ONERROR");
        else if (value == "NoReport")
            AppendJobAttr(out, "TRRE", "OFF");
    }
    if (Read(*this, "FaxSendMarker", value)) {
        if (value == "On")
            AppendJobAttr(out, "TXHE", "ON");
        else if (value == "Off")
            AppendJobAttr(out, "TXHE", "OFF");
    }
    if (IsSettingEqual("pfsst_DevicePF", "Brillen")) {
        std::string cover;
        // Kept because the sender block needs it too: only a cover page that was read as "None"
        // suppresses the sender lines, while an unreadable setting does not.
        const bool coverRead = Read(*this, "FaxCoverPage", cover);
        if (coverRead) {
            if (cover == "None")
                AppendJobAttr(out, "FCSS", "OFF");
            else if (cover == "Attach")
                AppendJobAttr(out, "FCSS", "ON");
            else if (cover == "UsePrinterSettings")
                AppendJobAttr(out, "FCSS", "DEVICE");
        }
        std::string sender;
        if (Read(*this, "Sender", sender) && !(coverRead && cover == "None")) {
            if (sender == "EnterSenderName") {
                AppendJobAttr(out, "FCSH", "DRIVER");
                std::string name;
                if (Read(*this, "SenderName", name)) AppendJobAttr(out, "FCHN", name);
            } else if (sender == "UsePrinterSettings") {
                AppendJobAttr(out, "FCSH", "DEVICE");
            }
        }
    }
    // Comes after the job's own fax lines and does not depend on the device family, but the return
    // at the top limits it to job type 4.
    out += ExtraJobControlLines(Entry(*this, kJiExtraJobControl), terminator_);
}

void CPjlCommand_UserName::AppendTo(std::string& out) {
    if (GetJobTypeCode() == 6) return;
    // The name from AppendLUNA takes precedence; the record's user name is used only when that
    // wrote nothing.
    if (AppendLUNA(out)) return;
    const std::string user = Entry(*this, kJiUserName);
    if (user.empty()) return;
    WORD code = 0;
    // An empty name writes no line at all, whereas a name that fails the check is replaced by
    // "UnknownUser".
    AppendJobAttr(out, "LUNA", CheckNotBlank(user.c_str(), &code) ? user : "UnknownUser");
}

void CPjlCommand_UserId::AppendTo(std::string& out) {
    const int type = GetJobTypeCode();
    // Only these four job types carry the id: as an ACID attribute in dialect 1, as a USERNAME
    // line in the others.
    if (type != 1 && type != 2 && type != 7 && type != 8) return;
    const std::string id = Entry(*this, kJiSecureUserId);
    if (id.empty()) return;
    if (dialect_ == 1)
        AppendJobAttr(out, "ACID", id);
    else
        AppendSetLine(out, "USERNAME", id, true);
}

void CPjlCommand_JobAttrText::AppendTo(std::string& out) {
    AppendJobAttrText(out, Entry(*this, kJiHostAddressString));
}

void CPjlCommand_CNAM::AppendTo(std::string& out) {
    if (!manager_) return;
    std::vector<std::string> values;
    if (manager_->GetOptionAttributeValues("PJLInfo", "CNAM", "*MaxLength:", values) != S_OK ||
        values.empty())
        return;
    // The limit has to be in place before CheckNarrowValue runs below, as both use the
    // kLimitHostName slot.
    if (!SetCheckLimit(kLimitHostName, static_cast<WORD>(LeadingNumber(values.front())))) return;
    std::string host = Entry(*this, kJiHostName);
    host.push_back('\0');  // the check may cut in place
    WORD code = 0;
    if (!CheckNarrowValue(kLimitHostName, host.data(), &code)) {
        AppendJobAttr(out, "CNAM", "UnknownHost");
        return;
    }
    // Built from c_str(), so the copy ends at the first zero and drops the extra one added above,
    // or whatever the check cut off.
    const std::string checked(host.c_str());
    // The second test applies the character rules of this option. A name that fails either test is
    // sent as "UnknownHost", so a line is written in both cases.
    CCheckStringCode rules(manager_, "PJLInfo", "CNAM");
    AppendJobAttr(out, "CNAM",
                  rules.IsAllowedMbcsString(checked.c_str()) ? checked : "UnknownHost");
}

void CPjlCommand_Poster::AppendTo(std::string& out) {
    std::string layout;
    // PostScript skips the layout and goes straight to the count at the end. So does "Booklet" on
    // families other than Brillen.
    if (pdlKind_ != kPdlPostScript && Read(*this, "PageLayout", layout)) {
        if (layout == "Booklet" && IsSettingEqual("pfsst_DevicePF", "Brillen")) {
            AppendJobAttr(out, "NLPP", "N2");
            return;
        }
        if (layout == "Poster") {
            // The value is the product of the two factors, so "1x4" and "2x2" both give P4 and
            // "4x4" gives P16.
            static const struct {
                const char* mode;
                const char* value;
            } kModes[] = {{"1x2", "P2"}, {"1x3", "P3"}, {"1x4", "P4"},
                          {"2x2", "P4"}, {"3x3", "P9"}, {"4x4", "P16"}};
            // A poster job never falls back to the N-up count: with an unreadable or unlisted mode
            // it returns without a line.
            std::string mode;
            if (Read(*this, "PosterMode", mode))
                for (const auto& m : kModes)
                    if (mode == m.mode) AppendJobAttr(out, "NLPP", m.value);
            return;
        }
    }
    // A missing record, 0 and 1 all give "1"; a count of 4 gives "N4".
    const WORD n = record_ ? record_->GetShort(kJiNupCount) : 0;
    AppendJobAttr(out, "NLPP", n > 1 ? "N" + std::to_string(n) : "1");
}

}  // namespace Qzpf
