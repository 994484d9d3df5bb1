/*
 * Builds one name per value of a printer's settings by opening a settings session of its own on
 * the printer's description and walking the function IDs its manager enumerates. For each ID it
 * asks the adapter first, then the feature mapping, and last falls back to the adapter's class
 * name. Results carry no ID, so a caller matches them to the values list by position alone.
 */
#include "tools/qzdefaults/value_names.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "framework/adapters/ddm_feature.h"
#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/dqd_singleton.h"
#include "framework/model/testing/settings_session.h"
#include "platform/base/text.h"
#include "tools/common/text_out.h"

namespace qzdefaults {
namespace {

// What a driver's own value (one no setting of the description is behind)
// stands for: the name of the part of the driver that serves it, as its
// class is named ("Qzpf::CDdmAdpt_PaperWidthLength" serves "PaperWidthLength").
std::string ServedBy(const Qzpf::CDdmAdapter& adapter) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If
    // demangling fails, the raw type name is used instead.
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(typeid(adapter).name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && readable ? readable.get() : typeid(adapter).name();
    const size_t colon = name.rfind("::");
    if (colon != std::string::npos) name.erase(0, colon + 2);
    // The bare "CDdm" must come last: tried first, it would turn "CDdmAdpt_PaperWidthLength" into
    // "Adpt_PaperWidthLength". The size test keeps a name that is nothing but a prefix from
    // becoming empty.
    for (const char* prefix : {"CDdmAdpt_", "CDdmAdapter_", "CDdm"})
        if (name.rfind(prefix, 0) == 0 && name.size() > std::string(prefix).size()) {
            name.erase(0, std::string(prefix).size());
            break;
        }
    return name;
}

}  // namespace

std::vector<ValueName> ValueNames(HANDLE printer, bool postScript, std::string& error) {
    Qzpf::CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
    } catch (const std::exception& e) {
        error = e.what();
        return {};
    }
    qztest::SettingsSession session([] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
    if (!session.Open(printer, description,
                      postScript ? qztest::SessionCore::PostScript : qztest::SessionCore::Unidrv,
                      &error))
        return {};
    // The cast holds because the factory given to the session makes exactly this type.
    auto& manager = static_cast<Qzpf::CDeviceModelMgrDdm&>(session.Manager());
    std::vector<WORD> ids;
    manager.DdmEnumFunctionIds(ids);
    std::vector<ValueName> names;
    for (const WORD id : ids) {
        ValueName value;
        std::string feature;
        DWORD type = 0, bytes = 0;
        Qzpf::CDdmAdapter* adapter = manager.FindAdapter(id);
        if (adapter && adapter->GetDataType(id, feature, &type, &bytes) && !feature.empty()) {
            value.name = feature;
        } else if (Qzpf::CDdmFeature* mapped = manager.GetDdmFeature();
                   mapped && mapped->GetMapping(id, feature, &type, &bytes) && !feature.empty()) {
            value.name = feature;
        } else if (adapter) {
            value.name = ServedBy(*adapter);
        }
        std::u16string display;
        // A value named by its adapter's class has no feature to look up, so its display name
        // stays empty.
        if (!feature.empty() && session.Data().GetFeatureDisplayName(feature, display)) {
            value.display = qztools::CleanDisplayName(qz::ToUtf8(display));
            if (value.display == "unknown") value.display.clear();
        }
        // Added even when no name was found, since skipping an ID would shift every later name
        // onto the wrong value.
        names.push_back(std::move(value));
    }
    return names;
}

}  // namespace qzdefaults
