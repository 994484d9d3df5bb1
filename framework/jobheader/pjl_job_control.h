// The commands that frame a job and identify it: universal exit language,
// job mode, language hand-over, end of job, client ID, owner, user and host
// names, banner sheet, tab margin shift, fax settings with their extra
// job-control lines, mail notice and the pages-per-sheet attribute.
#pragma once

#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

QZ_PJL_COMMAND(CPjlCommand_UEL);
QZ_PJL_COMMAND(CPjlCommand_EOJ);
QZ_PJL_COMMAND(CPjlCommand_JobMode);
QZ_PJL_COMMAND(CPjlCommand_EnterLanguage);
QZ_PJL_COMMAND(CPjlCommand_BannerSheet);
QZ_PJL_COMMAND(CPjlCommand_JCRQ);
QZ_PJL_COMMAND(CPjlCommand_TabMarginShift);
QZ_PJL_COMMAND(CPjlCommand_Fax);
QZ_PJL_COMMAND(CPjlCommand_UserName);
QZ_PJL_COMMAND(CPjlCommand_UserId);
QZ_PJL_COMMAND(CPjlCommand_JobAttrText);
QZ_PJL_COMMAND(CPjlCommand_CNAM);
QZ_PJL_COMMAND(CPjlCommand_Poster);

class CPjlCommand_JobClientId : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;
    virtual bool AppendMonitorClientId(std::string& out);
    virtual bool AppendJobId(std::string& out);
    virtual bool WriteClientIdLine(std::string& out, const std::string& id);
};

// The extra job-control lines of a job (LF-separated "@PJL" lines) as the
// header writes them: each line ended by `terminator`, text after the last
// line feed dropped. A line keeps no control character (a tab becomes a
// space; its quotes are its own and stay), and a line that is not a PJL
// command, or that would end the job or change its language or frame
// ("@PJL JOB", "@PJL EOJ", "@PJL ENTER", compared in any case and with any
// run of spaces after "@PJL"), is left out.
std::string ExtraJobControlLines(std::string_view entry, const std::string& terminator);

}  // namespace Qzpf
