// Choices the printer's rules allow but a printed job would not carry where
// the device reads it; the tools refuse them rather than print a job that
// says otherwise.
#pragma once

#include <string>

namespace qztools {

// Why `feature`=`option` is refused (empty: it is not), `defaultOption`
// being the feature's default in the printer's description, on the Unidrv
// core (`unidrv`) or the PostScript core.
//
// "Resolution" on the Unidrv core: the job header tells the device the resolution that
// "ImageQuality" chooses (RESOLUTION=), and no rule of the printer makes
// either follow the other; a resolution other than the description's
// default would send pages of one resolution under a header that names
// another. (The PostScript core writes the chosen resolution into the job's
// own set-up.)
std::string UncarriedChoice(const std::string& feature, const std::string& option,
                            const std::string& defaultOption, bool unidrv);

}  // namespace qztools
