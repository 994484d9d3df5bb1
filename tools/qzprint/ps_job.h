// The PostScript core's jobs as the print tool makes them: the PJL job header
// and trailer that the PostScript render side puts around the PostScript job,
// made by the job-header writer from the DC's DEVMODE (PDLKind "PS") and the
// job-information record the configuration plug-in sent in its render data
// packet (the printer's settings when no packet came).
#pragma once

#include <string>
#include <vector>

#include "platform/pscript/ps_core.h"

namespace qzprint {

qz::pscript::PsJobHeaderSource PostScriptJobHeader(const std::u16string& printer);

// The job's PJL lines and PostScript comment lines (the universal exit
// language written <ESC>), one a line, under "PostScript job: N bytes".
std::string ListPostScriptJob(const std::vector<BYTE>& job);

}  // namespace qzprint
