// The output tray ("OutputBin") follows from the finisher settings: the
// installed finisher, the output method, stapling, punching, folding, booklet
// making, covers and separators, offset stacking and perfect binding. This
// override handler computes the tray and proposes it as the solution; the
// device model manager runs it when printing starts.
#pragma once

#include <string>

#include "framework/constraints/cst_engine.h"

namespace Qzpf {

// The settings the choice depends on, as codes.
struct FinisherConfiguration {
    BYTE finisher =
        0;  // 0 none, 1 Light, 2 B, 3 C, 4 D, 5 C booklet, 6 D fold, 7 SB, 10 A, 15 other
    BYTE stacker = 0;
    BYTE outputMethod =
        0;  // 0 none, 1 large stack, 2 face up, 3-12 mail bins, 13 face down, 14 top, 18 HC stack
    DWORD offsetCatchTray = 0;
    BYTE offsetStacking = 0;
    BYTE stapleKind = 0;
    BYTE pageLayout = 0;  // 0 none, 1 poster, 2 other
    DWORD bookletFoldAndStaple = 0;
    BYTE punchKind = 0;
    BYTE foldingKind = 0;
    DWORD innerOutputTray = 0;
    DWORD interposer = 0;
    DWORD coilPunch = 0;
    DWORD perfectBinding = 0;

    bool operator==(const FinisherConfiguration&) const = default;
};

class CCstHandler_OutputBin : public CCstHandler_Override {
  public:
    using CCstHandler_Override::CCstHandler_Override;

    // Chooses the tray from the current settings and, when it differs from
    // the current "OutputBin", sets ("OutputBin", tray) in `solutions`
    // (nothing when the current tray cannot be read). The feature and option
    // are not used. True.
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;

    // The configuration read from the current settings. A setting that
    // cannot be read matches none of the values it is compared with.
    virtual void FillFinisherConfiguration(FinisherConfiguration& config);
    virtual std::string ChooseOutputBin(const FinisherConfiguration& config);

  private:
    // The current option, or "" (which no rule compares with) when it cannot be read.
    bool Read(const char* feature, std::string& option);
    bool Is(const char* feature, const char* option);
    // The tray of the "AFinisher" finisher with its side tray on.
    std::string ChooseAFinisherTray();
};

}  // namespace Qzpf
