/*
 * Adds the booklet option's dependencies to the constraint states that another handler reports. A
 * query for "Booklet" first collects the inner states, then looks up the button's feature, the
 * page layout and the finishing, and appends a mark for the options whose need is blocked. Both
 * controls install such a handler at the end of their own Initialize, once the base class has
 * succeeded.
 */
#include "config/options/booklet_controls.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "config/ui/controls/dsp_info.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr LONG kUnresolvable = kCstHide;

// The action kinds no automatic resolution gets past.
bool Blocks(LONG kind) {
    return kind == kCstNotAllow || kind == kCstDimOut || kind == kCstHide;
}

// An option without an entry in the list counts as free.
bool OptionBlocked(CCstOptionsInfo& states, const std::string& option) {
    const auto& list = states.GetList();
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& s) { return s.option == option && Blocks(s.state); });
}

// The feature of a control of the layout; empty when the layout has none.
std::string LayoutFeature(IDataMgr* data, const char* control) {
    std::string feature;
    // A layout without the button, or a lookup that throws, gives an empty name, which
    // FeatureBlocked takes as not blocked.
    try {
        if (!data->GetLayoutFeature(control, feature)) feature.clear();
    } catch (const std::exception&) {
        feature.clear();
    }
    return feature;
}

// Binds the control's "Booklet" through its own booklet handler.
template <class Control>
void InstallBookletHandler(Control& control) {
    IDataMgr* data = control.GetDataMgr();
    auto handler = std::make_unique<CCstHandler_Booklet>(data->GetCstHandler(), data);
    // The display information gets the bare pointer before ownership moves to the control. Moving
    // the unique_ptr leaves the handler at the same address, so the pointer stays good.
    control.SetDspInfo(CreateDspInfo(data, "Booklet", handler.get()));
    control.SetOwnedCstHandler(std::move(handler));
}

}  // namespace

CCstHandler_Booklet::CCstHandler_Booklet(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

bool CCstHandler_Booklet::FeatureBlocked(const std::string& feature) {
    return !feature.empty() && Blocks(GetFeatureConstraintState(feature.c_str()));
}

HRESULT CCstHandler_Booklet::GetConstrainedOptions(DWORD context1, DWORD context2,
                                                   const char* feature, CCstOptionsInfo& options) {
    const HRESULT hr =
        CCstHandler_Override::GetConstrainedOptions(context1, context2, feature, options);
    if (FAILED(hr)) return hr;
    if (!feature || std::string(feature) != "Booklet") return hr;
    auto mark = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) options.Add(name, kUnresolvable, "");
    };
    // These needs are common to the three booklet options, so one blocked feature settles the
    // answer and the finer checks are skipped.
    if (FeatureBlocked(LayoutFeature(data_, "BTN_T013_OpenPosterBooklet")) ||
        FeatureBlocked("PageLayout")) {
        mark({"On", "OnFold", "OnFoldAndStaple"});
        return hr;
    }
    CCstOptionsInfo layout;
    // The qualified call asks for the inner states directly, without passing through this override
    // again.
    CCstHandler_Override::GetConstrainedOptions(context1, context2, "PageLayout", layout);
    if (OptionBlocked(layout, "Booklet")) {
        mark({"On", "OnFold", "OnFoldAndStaple"});
    } else if (FeatureBlocked("BookletFinishing")) {
        mark({"OnFold", "OnFoldAndStaple"});
    } else {
        CCstOptionsInfo finishing;
        CCstHandler_Override::GetConstrainedOptions(context1, context2, "BookletFinishing",
                                                    finishing);
        // Two separate checks, since folding alone and folding with stapling can be blocked
        // independently or together.
        if (OptionBlocked(finishing, "Fold")) mark({"OnFold"});
        if (OptionBlocked(finishing, "FoldAndStaple")) mark({"OnFoldAndStaple"});
    }
    return hr;
}

bool CComboBox_Booklet::Initialize(CToolTip* toolTip) {
    if (!CIconicComboBox::Initialize(toolTip)) return false;
    InstallBookletHandler(*this);
    return true;
}

bool CClickIconCtrl_Booklet::Initialize(CToolTip* toolTip) {
    if (!CClickIconCtrl::Initialize(toolTip)) return false;
    InstallBookletHandler(*this);
    return true;
}

}  // namespace Qzpf
