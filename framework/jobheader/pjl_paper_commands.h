// The commands that name the document and describe the paper and its
// trays: job name, document name as account name, input tray, bypass paper
// type and feed direction, size substitution, slip and separator sheets,
// interposer and paper colour.
#pragma once

#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

QZ_PJL_COMMAND(CPjlCommand_JobName);
QZ_PJL_COMMAND(CPjlCommand_PjlInfo);
QZ_PJL_COMMAND(CPjlCommand_InputBin);
QZ_PJL_COMMAND(CPjlCommand_BypassPaperType);
QZ_PJL_COMMAND(CPjlCommand_BypassFeedOrientation);
QZ_PJL_COMMAND(CPjlCommand_SizeSubstitution);
QZ_PJL_COMMAND(CPjlCommand_SeparatorTray);
QZ_PJL_COMMAND(CPjlCommand_Interposer);
QZ_PJL_COMMAND(CPjlCommand_PaperColor);

class CPjlCommand_SlipSheet : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;
    void AppendFeederTray(std::string& out);
};

}  // namespace Qzpf
