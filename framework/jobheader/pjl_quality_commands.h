// The image-quality and colour switches of a job: colour or gray rendering,
// toner saving, colour balance, smoothing, image enhancement, trapping,
// gray-guaranteed output, gradation correction, transparency processing,
// sharpness, eco printing and the engine-specific options.
#pragma once

#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

QZ_PJL_COMMAND(CPjlCommand_OutputColor);
QZ_PJL_COMMAND(CPjlCommand_TonerSave);
QZ_PJL_COMMAND(CPjlCommand_ImageEnhancement);
QZ_PJL_COMMAND(CPjlCommand_ColorBalance);
QZ_PJL_COMMAND(CPjlCommand_SkipBlankPages);
QZ_PJL_COMMAND(CPjlCommand_PrintAsGray);
QZ_PJL_COMMAND(CPjlCommand_TextSmoothing);
QZ_PJL_COMMAND(CPjlCommand_LineSmoothing);
QZ_PJL_COMMAND(CPjlCommand_BitmapSmoothing);
QZ_PJL_COMMAND(CPjlCommand_MTFCorrection);
QZ_PJL_COMMAND(CPjlCommand_TextGraphicsQuality);
QZ_PJL_COMMAND(CPjlCommand_ImageQuality);
QZ_PJL_COMMAND(CPjlCommand_TransparentProcessing);
QZ_PJL_COMMAND(CPjlCommand_GradationCorrection);
QZ_PJL_COMMAND(CPjlCommand_EcoPrint);
QZ_PJL_COMMAND(CPjlCommand_MonoFaster);
QZ_PJL_COMMAND(CPjlCommand_ComplementaryColor);
QZ_PJL_COMMAND(CPjlCommand_SharpnessAdjustment);
QZ_PJL_COMMAND(CPjlCommand_Sharpness);

// The colour-balance rows: attribute code and the feature it reads.
struct PjlColorBalanceRow {
    const char* code;
    const char* feature;
};
extern const PjlColorBalanceRow kPjlColorBalanceRows[12];

}  // namespace Qzpf
