#include "tools/qzdescribe/function_ids_view.h"

#include <cstdio>
#include <set>

#include "framework/adapters/ddm_adapter.h"
#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/model/testing/settings_session.h"
#include "platform/base/text.h"
#include "tools/qzdescribe/settings_view.h"

namespace qzdescribe {
namespace {

std::string Value(Qzpf::CDeviceModelMgrDdm& manager, WORD id) {
    DWORD kind = Qzpf::kDdmKindInteger;
    manager.DdmGetSize(id, &kind);
    if (kind == Qzpf::kDdmKindText) {
        PCWSTR text = nullptr;
        if (manager.DdmGetStringPtr(nullptr, 0, id, &text) != S_OK || text == nullptr)
            return "(cannot be read)";
        return "\"" + qz::ToUtf8(qz::WView(text)) + "\"";
    }
    if (kind == Qzpf::kDdmKindFont) {
        LOGFONTW font{};
        if (manager.DdmGetLogFontW(id, &font) != S_OK) return "(cannot be read)";
        return "font \"" + qz::ToUtf8(qz::WView(font.lfFaceName)) + "\" " +
               std::to_string(font.lfHeight);
    }
    LONG value = 0;
    if (FAILED(manager.DdmGetValue(nullptr, 0, id, &value))) return "(cannot be read)";
    return std::to_string(value);
}

}  // namespace

bool ShowFunctionIds(HANDLE printer, Qzpf::CDeviceDescription_PlugIn* description, std::string& out,
                     std::string& error) {
    for (bool postScript : {false, true}) {
        qztest::SettingsSession session(
            [] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
        std::string why;
        const auto core =
            postScript ? qztest::SessionCore::PostScript : qztest::SessionCore::Unidrv;
        if (!session.Open(printer, description, core, &why, KeptDocument(printer, postScript))) {
            error = std::string(postScript ? "PostScript" : "Unidrv") +
                    " core: the settings cannot be read: " + why;
            return false;
        }
        auto& manager = static_cast<Qzpf::CDeviceModelMgrDdm&>(session.Manager());
        std::vector<WORD> ids;
        manager.DdmEnumFunctionIds(ids);
        const std::set<WORD> sorted(ids.begin(), ids.end());
        out += std::string("\nFunction IDs (") + (postScript ? "PostScript" : "Unidrv") +
               " core), " + std::to_string(sorted.size()) + " served\n";
        for (WORD id : sorted) {
            char head[32];
            std::snprintf(head, sizeof head, "  %5u  0x%04X  ", id, id);
            out += head + Value(manager, id) + "\n";
        }
    }
    return true;
}

}  // namespace qzdescribe
