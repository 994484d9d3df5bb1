// The copy count and collation, the date, time and document-name comments,
// the UTF-8 switch, and duplex printing in its automatic, manual and
// letterhead forms.
#pragma once

#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

QZ_PJL_COMMAND(CPjlCommand_StringCodeSet);
QZ_PJL_COMMAND(CPjlCommand_DateComment);
QZ_PJL_COMMAND(CPjlCommand_DNameComment);
QZ_PJL_COMMAND(CPjlCommand_Copies);
QZ_PJL_COMMAND(CPjlCommand_Duplex);
QZ_PJL_COMMAND(CPjlCommand_DuplexBinding);
QZ_PJL_COMMAND(CPjlCommand_ManualDuplex);
QZ_PJL_COMMAND(CPjlCommand_JamRecovery);
QZ_PJL_COMMAND(CPjlCommand_LetterheadDuplex);

}  // namespace Qzpf
