/*
 * Reads the model afresh on each call: the selection straight from it, the settings block through
 * a data manager that lives only for that call.
 */
#include "config/watermarks/watermark_source.h"

#include "framework/model/data_mgr.h"
#include "framework/util/settings_queries.h"

namespace Qzpf {

bool CModelWatermarkSource::IsSelected() {
    return IsWatermarkSelected(model_);
}

bool CModelWatermarkSource::GetDefinition(WatermarkSettingsBlock& out) {
    if (!model_) return false;
    CDataMgr data;
    data.SetDeviceModelMgr(model_);
    CWatermarkInfo info(&data);
    return info.GetData(out);
}

}  // namespace Qzpf
