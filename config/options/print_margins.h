// The margins dialog's own pieces: the display information of a margin box,
// which binds the box's edge rotated by the orientation, and the constraint
// handler of the entry's paper size, which keeps each paper size to one entry
// and puts an entry's margins back to their defaults when its paper changes.
#pragma once

#include <string>

#include "config/ui/controls/dsp_info.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class IDataMgr;

// The option of "MarginsEntryList" that selects the margins of every other size.
inline constexpr const char* kMarginsOtherSizeEntry = "MarginsEntry_OtherSize";

// The paper size of a margins entry ("MarginsEntry3"): the feature of that
// name, or, in descriptions that keep it only there, "MarginsEntry3_PaperSize".
bool ReadMarginsEntryPaperSize(IDataMgr* data, const std::string& entry, std::string& paperSize);

// The margin feature shown in place of `feature` when the page is turned:
// left becomes bottom, right top, top left and bottom right; the first of
// "Bottom", "Left", "Right", "Top" found in the name is cut there and
// replaced.
std::string RotateMarginFeature(const std::string& feature);

class CDspInfo_Margins : public CDspInfo_Value {
  public:
    using CDspInfo_Value::CDspInfo_Value;

    // Remembers `feature` and binds it, rotated when "Orientation" is not "Portrait".
    bool BindFeature(const std::string& feature) override;
    // The display name of the remembered (unrotated) feature; read once.
    const std::u16string& GetDisplayName() const override;
    const std::string& GetAskedFeature() const { return asked_; }

  private:
    std::string asked_;
    mutable std::u16string askedName_;
    mutable bool nameRead_ = false;
};

class CCstHandler_PrintMarginsPaperSize : public CCstHandler_Override {
  public:
    // Neither is owned.
    CCstHandler_PrintMarginsPaperSize(ICstHandler* inner, IDataMgr* data);

    // The inner states, and the paper sizes the other entries name hidden.
    HRESULT GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                  CCstOptionsInfo& options) override;
    // A new paper size for the entry conflicts with its margins (result 1).
    LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                const char* option, CWhyCstInfo& why) override;
    // The inner solution, and the entry's four margins at their defaults.
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;
    IDataMgr* GetDataMgr() const { return data_; }

  private:
    // The option differs from the feature's current value (an unread value differs).
    bool IsNewOption(const char* feature, const char* option);

    IDataMgr* data_;
};

}  // namespace Qzpf
