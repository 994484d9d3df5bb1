/*
 * Turns print settings and the job record into the header's copy, comment and duplex lines. Each
 * AppendTo first rules out PDL kinds, job types or families that must not get its lines, then
 * reads the settings, and writes nothing when a needed one is unreadable. The classes hold no
 * state of their own: PDL kind, line terminator and page information come from the base, so they
 * must be set by a Build call first.
 */
#include "framework/jobheader/pjl_copies_commands.h"

#include <cstdio>

#include "framework/jobheader/job_info_record.h"
#include "platform/base/sysinfo.h"

namespace Qzpf {

namespace {

// Codes 4 and 6 are the job types "Fax" and "Form" of GetJobTypeCode.
bool FaxOrForm(const CPjlCommand& c) {
    const int type = c.GetJobTypeCode();
    return type == 4 || type == 6;
}

// An unreadable family passes as well; only a readable one other than "Brillen" is turned away.
bool FamilyRule(const CPjlCommand& c) {
    std::string family;
    return !c.ReadSetting("pfsst_DevicePF", family) || family == "Brillen";
}

// The comments go to PCL and the host-based language, and to PostScript
// for the Brillen family only.
bool CommentsWanted(const CPjlCommand& c) {
    // The vector kind must be refused first, because the next test would let it through as not
    // being PostScript.
    if (c.PdlKind() == kPdlVector) return false;
    return c.PdlKind() != kPdlPostScript || c.IsSettingEqual("pfsst_DevicePF", "Brillen");
}

// True when the device setting is anything but "False" and the user's choice is readable. What
// that choice says is left to the caller.
bool ManualDuplexSelected(const CPjlCommand& c) {
    std::string manual, selected;
    return c.ReadSetting("pfsst_ManualDuplex", manual) && manual != "False" &&
           c.ReadSetting("ManualDuplex", selected);
}

}  // namespace

void CPjlCommand_StringCodeSet::AppendTo(std::string& out) {
    if (IsUtf8Enabled()) AppendSetLine(out, "STRINGCODESET", "UTF8", false);
}

void CPjlCommand_DateComment::AppendTo(std::string& out) {
    if (!CommentsWanted(*this)) return;
    // The clock is read once, so both comment lines describe the same instant.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", now.wMonth, now.wDay, now.wYear);
    out += std::string("@PJL COMMENT DATE=") + text + terminator_;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    out += std::string("@PJL COMMENT TIME=") + text + terminator_;
}

void CPjlCommand_DNameComment::AppendTo(std::string& out) {
    if (!CommentsWanted(*this) || !record_) return;
    std::string name = record_->GetString(kJiDocumentName);
    // The limit check needs a NUL-terminated buffer that it may cut. This is a local copy, so the
    // record keeps the full name.
    name.push_back('\0');
    WORD code = 0;
    if (!CheckNarrowValue(kLimitDocumentName, name.data(), &code)) return;
    // c_str() ends the text at the first NUL, which applies a cut and leaves out the added NUL.
    // The line is not written by AppendSetLine, so the guard has to be called here.
    out += "@PJL COMMENT DNAME=" + PjlOutputValue(name.c_str(), IsUtf8Enabled()) + terminator_;
}

// Five copies give COPIES=5 with QTY=1 when PJLCollate is "Off"; otherwise COPIES is 1 and QTY
// carries the 5 if the device may collate.
void CPjlCommand_Copies::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || GetJobTypeCode() == 6) return;
    std::string copies, collate;
    if (!ReadSetting("Copies", copies) || !ReadSetting("PJLCollate", collate)) return;
    if (collate == "Off") {
        AppendSetLine(out, "COPIES", copies, false);
        AppendSetLine(out, "QTY", "1", false);
        return;
    }
    // Stays true unless a Brillen device has a readable ElectronicSort other than "On".
    bool deviceMayCollate = true;
    std::string sort;
    if (IsSettingEqual("pfsst_DevicePF", "Brillen") && ReadSetting("ElectronicSort", sort))
        deviceMayCollate = sort == "On";
    std::string deviceCollate;
    // Read before the first line goes out, so that a failure cannot leave COPIES without its QTY.
    if (!ReadSetting("DeviceCollate", deviceCollate)) return;
    AppendSetLine(out, "COPIES", "1", false);
    AppendSetLine(out, "QTY", deviceCollate == "True" && deviceMayCollate ? copies : "1", false);
}

void CPjlCommand_Duplex::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || FaxOrForm(*this)) return;
    // Comes before the other cases and so wins over them. BINDING is left out;
    // CPjlCommand_DuplexBinding writes it for manual duplex.
    if (IsSettingEqual("pfsst_ManualDuplex", "True") && IsSettingEqual("ManualDuplex", "True")) {
        AppendSetLine(out, "DUPLEX", "OFF", false);
        return;
    }
    if (GetJobTypeCode() == 5) {
        AppendSetLine(out, "DUPLEX", "OFF", false);
        AppendSetLine(out, "BINDING", "LONGEDGE", false);
        return;
    }
    // A booklet wins over the Duplex setting, even "None".
    if (IsSettingEqual("PageLayout", "Booklet")) {
        AppendSetLine(out, "DUPLEX", "ON", false);
        AppendSetLine(out, "BINDING", "SHORTEDGE", false);
        return;
    }
    std::string duplex;
    if (!ReadSetting("Duplex", duplex)) return;
    if (duplex == "None") {
        AppendSetLine(out, "DUPLEX", "OFF", false);
        AppendSetLine(out, "BINDING", "LONGEDGE", false);
        return;
    }
    std::string binding;
    if (duplex == "DuplexLongEdge")
        binding = "LONGEDGE";
    else if (duplex == "DuplexShortEdge")
        binding = "SHORTEDGE";
    else
        return;
    // SHORTEDGE becomes SHORTEDGEADJ, for example. The booklet and one-sided cases have returned
    // before this.
    if (IsSettingEqual("EnableMixSizePrint", "True")) binding += "ADJ";
    AppendSetLine(out, "DUPLEX", "ON", false);
    AppendSetLine(out, "BINDING", binding, false);
}

void CPjlCommand_DuplexBinding::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || pdlKind_ == kPdlVector || FaxOrForm(*this) ||
        !FamilyRule(*this) || !ManualDuplexSelected(*this))
        return;
    if (!IsSettingEqual("ManualDuplex", "True")) {
        AppendSetLine(out, "IWAMANUALDUP", "OFF", false);
        return;
    }
    // Kept when Duplex is unreadable; a readable value that names no edge writes nothing.
    std::string binding = "LONGEDGE";
    std::string duplex;
    if (ReadSetting("Duplex", duplex)) {
        if (duplex == "DuplexLongEdge")
            binding = "LONGEDGE";
        else if (duplex == "DuplexShortEdge")
            binding = "SHORTEDGE";
        else
            return;
    }
    AppendSetLine(out, "BINDING", binding, false);
    AppendSetLine(out, "IWAMANUALDUP", "ON", false);
}

void CPjlCommand_ManualDuplex::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || pdlKind_ == kPdlVector || FaxOrForm(*this) ||
        !FamilyRule(*this) || !pageInfo_)
        return;
    std::string manual, selected;
    if (!ReadSetting("pfsst_ManualDuplex", manual) || manual == "False" ||
        !ReadSetting("ManualDuplex", selected) || selected == "False")
        return;
    AppendSetLine(out, "IWASIDE2START",
                  std::to_string(static_cast<WORD>(pageInfo_->secondSideStartPage)), false);
}

void CPjlCommand_JamRecovery::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || pdlKind_ == kPdlVector || FaxOrForm(*this) ||
        !FamilyRule(*this))
        return;
    std::string manual;
    if (!ReadSetting("pfsst_ManualDuplex", manual) || manual == "False" ||
        !IsSettingEqual("ManualDuplex", "True"))
        return;
    std::string jam;
    if (ReadSetting("JamRecovery", jam))
        AppendSetLine(out, "IWAJAMRECOVERY", jam == "False" ? "AUTO" : "ON", false);
}

// PostScript jobs get this one too, unlike the other duplex commands here.
void CPjlCommand_LetterheadDuplex::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlVector || FaxOrForm(*this) || !FamilyRule(*this)) return;
    static const PjlPair kModes[] = {{"Auto", "AUTO"}, {"Enable", "ON"}, {"Disable", "OFF"}};
    std::string mode;
    if (!ReadSetting("LetterheadDuplex", mode)) return;
    if (const char* v = PjlLookup(kModes, mode)) AppendJobAttr(out, "DDPM", v);
}

}  // namespace Qzpf
