#include "config/ui/display/dsp_creator.h"

#include <exception>

#include "config/ui/display/dsp_tab.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr int kLayoutTab = 1;  // "*Tab:"

}  // namespace

// The feature-specific tab classes are not built yet: every "*Tab:" element
// gets the generic page of its layout.
std::unique_ptr<CDspBase> CDspCreator::CreateTabByName(CSystemUIInfo& owner, CDataMgr& data,
                                                       BYTE permission, const std::string& name) {
    int type = -1;
    try {
        type = data.GetLayoutTypeID(name.c_str());
    } catch (const std::exception&) {
        return nullptr;  // an element the layout does not know
    }
    if (type != kLayoutTab) return nullptr;
    return std::make_unique<CDspTab>(&owner, &data, name, permission);
}

}  // namespace Qzpf
