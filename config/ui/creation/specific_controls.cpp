// Construction and destruction of the feature-specific controls that do more
// than hand their arguments to their base.
#include <cstdlib>
#include <new>

#include "config/core/prop_sheet.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_list.h"
#include "config/ui/creation/specific_picture.h"
#include "config/ui/creation/specific_static.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/devmode/vtg_handler.h"
#include "framework/features/paper_forms.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "platform/gdi/gdi.h"
#include "platform/user/messages.h"

namespace Qzpf {

UINT CIconicListBox::IconOf(const std::string& option) {
    // The bound feature, also before the control is initialised.
    std::string feature = GetFeatureName();
    if (feature.empty() && data_ && !data_->GetLayoutFeature(name_.c_str(), feature))
        feature.clear();
    std::vector<std::string> icon;
    if (data_ && SUCCEEDED(data_->GetOptionAttributeValues(feature, option, "*Icon:", icon)) &&
        icon.size() >= 2) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(icon[1].c_str(), &end, 10);
        if (end != icon[1].c_str() && *end == '\0' && id <= 0xFFFF) return static_cast<UINT>(id);
    }
    return geometry_.defaultIcon;
}

}  // namespace Qzpf
