// The commands that tell the device how to finish and deliver the sheets:
// staple and punch positions, the binding rotation of mixed-size jobs,
// offset stacking, face-up or face-down delivery, booklet subsets, bind edge
// and trimming, square folding and the number-in-sequence attribute.
#pragma once

#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

class CPjlCommand_Staple : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;
    // True for portrait, after the N-up layouts that turn the page.
    virtual bool GetLayoutOrientation();
    virtual bool IsLargeMixedPaper();
    virtual void SinglePosition(std::string& out);
    virtual void DualPosition(std::string& out);
    virtual void QuadPosition(std::string& out);
    virtual void SinglePositionForPattern(std::string& out);
    virtual void DualPositionForPattern(std::string& out);
    virtual void QuadPositionForPattern(std::string& out);
    virtual void BindPositionStaple(std::string& out, const std::string& staple);
};

QZ_PJL_COMMAND(CPjlCommand_PunchPosition);
QZ_PJL_COMMAND(CPjlCommand_Punch);
QZ_PJL_COMMAND(CPjlCommand_BindPosition);
QZ_PJL_COMMAND(CPjlCommand_OutputBin);
QZ_PJL_COMMAND(CPjlCommand_BookletSubsets);
QZ_PJL_COMMAND(CPjlCommand_BookletBindEdge);
QZ_PJL_COMMAND(CPjlCommand_BookletDivide);
QZ_PJL_COMMAND(CPjlCommand_SquareFold);
QZ_PJL_COMMAND(CPjlCommand_NumberInSequence);

class CPjlCommand_OutputOrder : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;
    static bool IsCoated1Paper(const std::string& keyword);
    static bool IsTabPaper(const std::string& keyword);
    bool IsTabOrCoatedPaper() const;
    bool IsCoilPunch() const;
    void AppendAutoFace(std::string& out) const;
};

class CPjlCommand_BookletTrim : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;
    // Half the paper's long edge in millimetres less the trim width; 0 when
    // a setting is missing.
    LONG GetTrimMargin() const;
};

}  // namespace Qzpf
