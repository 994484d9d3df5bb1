// The PJL job header and trailer the current settings of one core's session
// give a job: in the language the settings choose ("PDLKind" on the Unidrv
// core, PostScript on the PostScript core).
#pragma once

#include <string>

#include "tools/qzdescribe/settings_view.h"

namespace qzdescribe {

struct JobHeaderView {
    std::string pdl;
    std::string header;
    std::string trailer;
};

JobHeaderView MakeJobHeader(PrinterSession& session);
// The text as a reader sees it: the escape character as <ESC>, a carriage
// return as \r before the line end, any other control byte as \xHH.
std::string JobHeaderText(const JobHeaderView& view, const char* title);
std::string JobHeaderJson(const JobHeaderView& view);

}  // namespace qzdescribe
