// The two pictures of the finished output beside the finishing summary of the
// paper/output tab: A for folding, booklet, stapling and collation, B for hole
// punching. Each derives its bitmap from the finishing settings instead of a
// "*Bitmap:" of its feature; 0 shows no picture.
#pragma once

#include "config/ui/controls/ctrl_picture.h"

namespace Qzpf {

class IDataMgr;

// True when the "Second" mixed-size pattern fits to orientation: every
// picture with a binding side then uses its left-binding variant.
bool IsFinisherFitPattern(IDataMgr* data);
// The bitmap IDs of pictures A and B for the current settings.
int GetFinisherSummaryAId(IDataMgr* data);
int GetFinisherSummaryBId(IDataMgr* data);

class CBitmapCtrl_FinisherSummaryA : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    int GetBitmapId() override;

  protected:
    // The fit-pattern flag of the last call.
    BYTE fitPattern_ = 0;
};

class CBitmapCtrl_FinisherSummaryB : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    int GetBitmapId() override;

  protected:
    BYTE fitPattern_ = 0;
};

}  // namespace Qzpf
