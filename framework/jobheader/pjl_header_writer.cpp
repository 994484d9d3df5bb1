/*
 * Assembles the text sent before and after a job's pages by running a fixed sequence of command
 * objects and joining what they produce. The constructor reads the page language once; WriteHeader
 * then derives family and vendor conditions from the settings and picks one of two bodies, one for
 * PostScript and one for the other languages. Append is the only path from a command to the
 * output, so the groups share one manager, record, dialect and language. A dialect other than the
 * default has to be set before writing, since it is read at each Append.
 */
#include "framework/jobheader/pjl_header_writer.h"

#include "framework/jobheader/pjl_accounting.h"
#include "framework/jobheader/pjl_copies_commands.h"
#include "framework/jobheader/pjl_device_commands.h"
#include "framework/jobheader/pjl_finishing_commands.h"
#include "framework/jobheader/pjl_job_control.h"
#include "framework/jobheader/pjl_job_info_comment.h"
#include "framework/jobheader/pjl_paper_commands.h"
#include "framework/jobheader/pjl_quality_commands.h"
#include "framework/jobheader/pjl_selection.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {

// The base pair reports success without touching the output, so a writer that overrides neither
// yields a job with no header or trailer text.
bool CJobHeaderWriterBase::WriteHeader(std::string&) {
    return true;
}

bool CJobHeaderWriterBase::WriteTrailer(std::string&) {
    return true;
}

CPjlHeaderWriter::CPjlHeaderWriter(IDeviceModelMgr* manager, CJobInfoRecord* record,
                                   const PjlPageInfo* pageInfo)
    : manager_(manager), record_(record), pageInfo_(pageInfo) {
    ReadPdlKind();
}

// Only a match assigns pdlKind_. A null manager, a failed read or an unlisted text leaves the
// present value, which is the PostScript default during construction but the earlier result on a
// later call. The comparison is case sensitive, so "ps" matches nothing.
void CPjlHeaderWriter::ReadPdlKind() {
    std::string kind;
    if (!manager_ || manager_->GetOption("PDLKind", kind) != S_OK) return;
    static const struct {
        const char* option;
        int kind;
    } kKinds[] = {
        {"PS", kPdlPostScript}, {"PCL", kPdlPclXl}, {"ZLT", kPdlVector}, {"RXPL", kPdlHostBased}};
    for (const auto& k : kKinds)
        if (kind == k.option) pdlKind_ = k.kind;
}

// The command lives for this call only and builds into an empty string, so it never sees what
// earlier groups wrote. withPageInfo selects the build call that also receives pageInfo_, which
// can be null.
template <typename Command>
void CPjlHeaderWriter::Append(std::string& out, bool withPageInfo) {
    Command command(manager_, record_);
    std::string text;
    if (withPageInfo)
        command.BuildForPdlWithOption(text, dialect_, pdlKind_, pageInfo_);
    else
        command.BuildForPdl(text, dialect_, pdlKind_);
    out += text;
}

bool CPjlHeaderWriter::WriteHeader(std::string& out) {
    // Leaves before any setting is read or the constraint handler is set up.
    if (dialect_ == 0) return true;
    std::string deviceType, oem, family;
    // A failed read counts as an empty text, so without a manager none of the comparisons below
    // match and the job gets the full header of an unnamed family.
    if (!manager_ || manager_->GetOption("pfsst_DeviceType", deviceType) != S_OK)
        deviceType.clear();
    if (!manager_ || manager_->GetOption("pfsst_OEM", oem) != S_OK) oem.clear();
    if (!manager_ || manager_->GetOption("pfsst_DevicePF", family) != S_OK) family.clear();
    const bool brillen = family == "Brillen";
    const bool reduced = pdlKind_ == kPdlHostBased && deviceType == "Printer" && oem == "Pellor";
    // The cast gives null for a null manager or another implementation of the interface, and the
    // step is then skipped. It comes ahead of the first Append so that the commands run after the
    // handler has been set up.
    if (auto* full = dynamic_cast<CDeviceModelMgr*>(manager_)) full->InitConstraintHandler();

    // The exit sequence has to open the header: it brings the printer back to PJL, where the
    // following lines are understood.
    Append<CPjlCommand_UEL>(out);
    Append<CPjlCommand_StringCodeSet>(out);
    // PCL and RXPL run both comment groups here, PostScript runs the date for Brillen and the name
    // for other families, and ZLT runs neither.
    const bool pclOrHost = pdlKind_ == kPdlPclXl || pdlKind_ == kPdlHostBased;
    if (pclOrHost || (pdlKind_ == kPdlPostScript && brillen)) Append<CPjlCommand_DateComment>(out);
    if (pclOrHost || (pdlKind_ == kPdlPostScript && !brillen))
        Append<CPjlCommand_DNameComment>(out);
    Append<CPjlCommand_JobMode>(out);

    if (pdlKind_ == kPdlPostScript)
        AppendPostScriptBody(out, brillen);
    else
        AppendOtherBody(out, brillen, reduced);

    Append<CPjlCommand_PerfectBinding>(out);
    // Has to stay last: after this line the printer reads the data as the page language, so a
    // later "@PJL" line would reach the interpreter instead.
    Append<CPjlCommand_EnterLanguage>(out);
    return true;
}

void CPjlHeaderWriter::AppendPostScriptBody(std::string& out, bool brillen) {
    Append<CPjlCommand_JobClientId>(out);
    Append<CPjlCommand_JobAttrText>(out);
    Append<CPjlCommand_CNAM>(out);
    Append<CPjlCommand_Poster>(out);
    Append<CPjlCommand_Accounting>(out);
    Append<CPjlCommand_JOAP>(out);
    Append<CPjlCommand_BillingId>(out);
    Append<CPjlCommand_ACEP>(out);
    Append<CPjlCommand_PjlInfo>(out);
    Append<CPjlCommand_JobType>(out);
    Append<CPjlCommand_UserId>(out);
    Append<CPjlCommand_JobName>(out);
    if (brillen) Append<CPjlCommand_OutputColor>(out);
    Append<CPjlCommand_TonerSave>(out);
    Append<CPjlCommand_ImageEnhancement>(out);
    Append<CPjlCommand_ColorBalance>(out);
    if (brillen) {
        Append<CPjlCommand_RGBGamma>(out);
        Append<CPjlCommand_Brightness>(out);
        Append<CPjlCommand_InvalidateColorProfile>(out);
        Append<CPjlCommand_ImageQuality>(out);
    }
    Append<CPjlCommand_SkipBlankPages>(out);
    Append<CPjlCommand_BannerSheet>(out);
    Append<CPjlCommand_JCRQ>(out);
    Append<CPjlCommand_TabMarginShift>(out);
    Append<CPjlCommand_Fax>(out);
    Append<CPjlCommand_UserName>(out);
    Append<CPjlCommand_OutputBin>(out);
    Append<CPjlCommand_NumberInSequence>(out);
    Append<CPjlCommand_BookletTrim>(out);
    Append<CPjlCommand_SquareFold>(out);
    Append<CPjlCommand_Screen>(out);
    if (brillen) {
        Append<CPjlCommand_ColorProcessing>(out);
        Append<CPjlCommand_TextGraphicsQuality>(out);
    }
    Append<CPjlCommand_LetterheadDuplex>(out);
    Append<CPjlCommand_BindPosition>(out);
    Append<CPjlCommand_OutputOrder>(out);
    Append<CPjlCommand_Resolution>(out);
    // The date group already ran in the head for this family, so a Brillen PostScript header
    // carries the date twice and the name once.
    if (brillen) {
        Append<CPjlCommand_DNameComment>(out);
        Append<CPjlCommand_DateComment>(out);
    }
    Append<CPjlCommand_JobInfoComment>(out);
}

// `brillen` matters only for the Sharpness group. `reduced` can be true only for RXPL, so PCL and
// ZLT jobs run each of the `full` blocks.
void CPjlHeaderWriter::AppendOtherBody(std::string& out, bool brillen, bool reduced) {
    const bool full = !reduced;
    Append<CPjlCommand_UserName>(out);
    Append<CPjlCommand_Duplex>(out);
    Append<CPjlCommand_DuplexBinding>(out);
    // Page information goes to three groups of this body: manual duplex, booklet division and jam
    // recovery. The PostScript body passes it to none.
    Append<CPjlCommand_ManualDuplex>(out, true);
    if (full) Append<CPjlCommand_SizeSubstitution>(out);
    Append<CPjlCommand_BypassPaperType>(out);
    Append<CPjlCommand_JobType>(out);
    Append<CPjlCommand_UserId>(out);
    Append<CPjlCommand_JobName>(out);
    Append<CPjlCommand_OutputColor>(out);
    Append<CPjlCommand_TonerSave>(out);
    Append<CPjlCommand_ImageEnhancement>(out);
    Append<CPjlCommand_ColorBalance>(out);
    Append<CPjlCommand_BitmapSmoothing>(out);
    Append<CPjlCommand_ImageQuality>(out);
    Append<CPjlCommand_JobClientId>(out);
    if (full) {
        Append<CPjlCommand_JOAP>(out);
        Append<CPjlCommand_BillingId>(out);
        Append<CPjlCommand_ACEP>(out);
        Append<CPjlCommand_MTFCorrection>(out);
        Append<CPjlCommand_TextSmoothing>(out);
        Append<CPjlCommand_LineSmoothing>(out);
    }
    Append<CPjlCommand_FaxECM>(out);
    Append<CPjlCommand_BannerSheet>(out);
    Append<CPjlCommand_JCRQ>(out);
    Append<CPjlCommand_BookletDivide>(out, true);
    Append<CPjlCommand_JobAttrText>(out);
    Append<CPjlCommand_Fax>(out);
    Append<CPjlCommand_Accounting>(out);
    Append<CPjlCommand_CNAM>(out);
    if (full) {
        Append<CPjlCommand_SeparatorTray>(out);
        Append<CPjlCommand_Staple>(out);
        Append<CPjlCommand_PunchPosition>(out);
        Append<CPjlCommand_Punch>(out);
    }
    Append<CPjlCommand_Copies>(out);
    if (full) {
        Append<CPjlCommand_BookletBindEdge>(out);
        Append<CPjlCommand_BookletSubsets>(out);
        Append<CPjlCommand_OutputBin>(out);
    }
    Append<CPjlCommand_InputBin>(out);
    Append<CPjlCommand_SlipSheet>(out);
    Append<CPjlCommand_BypassFeedOrientation>(out);
    Append<CPjlCommand_ComplementaryColor>(out);
    Append<CPjlCommand_Resolution>(out);
    // ZLT gets both of these groups, PCL only the first and RXPL neither.
    if (pdlKind_ == kPdlPclXl || pdlKind_ == kPdlVector) Append<CPjlCommand_PrintAsGray>(out);
    if (pdlKind_ == kPdlVector) Append<CPjlCommand_EcoPrint>(out);
    Append<CPjlCommand_Screen>(out);
    Append<CPjlCommand_ColorProcessing>(out);
    Append<CPjlCommand_TextGraphicsQuality>(out);
    if (full) Append<CPjlCommand_TransparentProcessing>(out);
    Append<CPjlCommand_GradationCorrection>(out);
    Append<CPjlCommand_MonoFaster>(out);
    if (full) Append<CPjlCommand_LetterheadDuplex>(out);
    Append<CPjlCommand_SharpnessAdjustment>(out);
    Append<CPjlCommand_JamRecovery>(out, true);
    if (full) {
        Append<CPjlCommand_PaperColor>(out);
        Append<CPjlCommand_BindPosition>(out);
    }
    Append<CPjlCommand_OutputOrder>(out);
    if (full) Append<CPjlCommand_Interposer>(out);
    // Left out only for PCL on Brillen; ZLT and RXPL keep the group on that family too.
    if (!(pdlKind_ == kPdlPclXl && brillen)) Append<CPjlCommand_Sharpness>(out);
    if (pdlKind_ == kPdlVector) {
        Append<CPjlCommand_TWBMSwitch>(out);
        Append<CPjlCommand_PLORName>(out);
        Append<CPjlCommand_TWBMName>(out);
    }
    Append<CPjlCommand_PeelingPrevention>(out);
    Append<CPjlCommand_PaperSizeMismatch>(out);
    Append<CPjlCommand_FeedOrientation>(out);
}

bool CPjlHeaderWriter::WriteTrailer(std::string& out) {
    // Stopping here keeps the output untouched: the EOJ command's AppendTo adds a terminator
    // whatever the dialect.
    if (dialect_ == 0) return true;
    // The exit ends the page data so that the printer reads the EOJ line as PJL.
    Append<CPjlCommand_UEL>(out);
    Append<CPjlCommand_EOJ>(out);
    return true;
}

}  // namespace Qzpf
