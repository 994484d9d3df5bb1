#include "tools/common/job_choices.h"

namespace qztools {

std::string UncarriedChoice(const std::string& feature, const std::string& option,
                            const std::string& defaultOption, bool unidrv) {
    if (unidrv && feature == "Resolution" && option != defaultOption)
        return "Resolution=" + option +
               " is refused: the job tells the device the resolution that ImageQuality "
               "chooses, and nothing makes ImageQuality follow Resolution (the pages would go "
               "out at another resolution than the job header names)";
    return {};
}

}  // namespace qztools
