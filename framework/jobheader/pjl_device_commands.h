// Customer names and device switches (one job attribute each), and the
// attributes of a perfect-bound book: trim, body and cover sizes and kinds,
// binding edge, cut, cover printing and feeding, and the fine adjustments.
#pragma once

#include <array>
#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

QZ_PJL_COMMAND(CPjlCommand_TWBMSwitch);
QZ_PJL_COMMAND(CPjlCommand_PLORName);
QZ_PJL_COMMAND(CPjlCommand_TWBMName);
QZ_PJL_COMMAND(CPjlCommand_PeelingPrevention);
QZ_PJL_COMMAND(CPjlCommand_PaperSizeMismatch);
QZ_PJL_COMMAND(CPjlCommand_FaxECM);
QZ_PJL_COMMAND(CPjlCommand_FeedOrientation);
QZ_PJL_COMMAND(CPjlCommand_RGBGamma);
QZ_PJL_COMMAND(CPjlCommand_Brightness);
QZ_PJL_COMMAND(CPjlCommand_InvalidateColorProfile);

class CPjlCommand_PerfectBinding : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    ~CPjlCommand_PerfectBinding() override;
    void AppendTo(std::string& out) override;

    bool PrepareSizes();
    bool GetSizeKind(const std::string& feature, const char* macro, std::string& kind) const;

    void AppendSizeGroup(std::string& out);
    void AppendBindEdge(std::string& out);
    void AppendTrimCut(std::string& out);
    void AppendBodySize(std::string& out);
    void AppendTrimSize(std::string& out);
    void AppendCoverGroup(std::string& out);
    void AppendCoverPrinting(std::string& out);
    void AppendCoverSize(std::string& out);
    void AppendCoverPaperType(std::string& out);
    void AppendCoverPaperColor(std::string& out);
    void AppendCoverTray(std::string& out);
    void AppendAdjustGroup(std::string& out);
    void AppendFinishingSizeShift(std::string& out);
    // X and Y of the image position; false when a switched-on shift cannot be read.
    bool GetImagePositionShift(LONG& x, LONG& y);
    void AppendImageShiftCodes(std::string& out);
    void AppendTrimAngleShift(std::string& out);
    void AppendTrimPositionShift(std::string& out);
    void AppendCoverPositionShift(std::string& out);

  private:
    bool On(const char* feature) const { return IsSettingEqual(feature, "True"); }
    bool ReadInt(const char* feature, LONG& value) const;
    void Number(std::string& out, const char* code, LONG value) const;

    std::string trimKind_, coverKind_, bodyKind_;
    std::array<LONG, 2> trimSize_{}, coverSize_{}, bodySize_{};
    std::string cutMethod_, bindingPosition_;
};

}  // namespace Qzpf
