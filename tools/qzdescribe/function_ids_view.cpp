/*
 * Reads the function IDs a session's manager enumerates and renders them as text or JSON.
 * MakeFunctionIds collects the IDs, works out which belong to secret settings, reads each value by
 * its kind and masks secret texts before anything is returned. Both renderers work from the
 * finished views alone, so they never see an unmasked secret text. An ID that cannot be read stays
 * in the list with the reason in place of a value.
 */
#include "tools/qzdescribe/function_ids_view.h"

#include <cstdio>
#include <set>

#include "framework/adapters/ddm_adapter.h"
#include "framework/adapters/device_model_mgr_ddm.h"
#include "platform/base/text.h"
#include "tools/common/conventions.h"
#include "tools/common/text_out.h"

namespace qzdescribe {
namespace {

// The ten characters and the terminator fit the buffer: a 32-bit code prints as exactly eight
// digits.
std::string Hresult(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

FunctionIdView Value(Qzpf::CDeviceModelMgrDdm& manager, WORD id) {
    FunctionIdView view;
    view.id = id;
    // Integer is the starting kind, so an ID for which DdmGetSize sets none is read as a number.
    DWORD kind = Qzpf::kDdmKindInteger;
    manager.DdmGetSize(id, &kind);
    auto unreadable = [&](HRESULT hr) {
        view.kind = "unreadable";
        view.why =
            "the manager answers " + Hresult(hr) +
            (hr == S_FALSE ? " (no value: the setting behind it is not set or not there)" : "");
        return view;
    };
    if (kind == Qzpf::kDdmKindText) {
        PCWSTR text = nullptr;
        const HRESULT hr = manager.DdmGetStringPtr(nullptr, 0, id, &text);
        // Success with a null pointer is reported as S_FALSE, which brings the "no value"
        // explanation with it.
        if (hr != S_OK || text == nullptr) return unreadable(hr == S_OK ? S_FALSE : hr);
        view.kind = "text";
        view.value = qz::ToUtf8(qz::WView(text));
        return view;
    }
    if (kind == Qzpf::kDdmKindFont) {
        LOGFONTW font{};
        const HRESULT hr = manager.DdmGetLogFontW(id, &font);
        if (hr != S_OK) return unreadable(hr);
        view.kind = "font";
        view.value = qz::ToUtf8(qz::WView(font.lfFaceName)) + " " + std::to_string(font.lfHeight);
        return view;
    }
    LONG value = 0;
    const HRESULT hr = manager.DdmGetValue(nullptr, 0, id, &value);
    // Only a failure code makes a number unreadable; texts and fonts above need exactly S_OK.
    if (FAILED(hr)) return unreadable(hr);
    view.kind = "number";
    view.value = std::to_string(value);
    return view;
}

}  // namespace

std::vector<FunctionIdView> MakeFunctionIds(PrinterSession& session) {
    // The cast is unchecked: the session's manager must really be a CDeviceModelMgrDdm.
    auto& manager = static_cast<Qzpf::CDeviceModelMgrDdm&>(session.Session().Manager());
    std::vector<WORD> ids;
    manager.DdmEnumFunctionIds(ids);
    // The IDs that carry a secret setting (a password) are listed, their
    // values never shown.
    std::set<WORD> secret;
    std::vector<std::string> features;
    manager.GetFeatureNames(features);
    for (const std::string& feature : features) {
        std::vector<std::string> security, map;
        if (manager.GetFeatureAttributeValues(feature, "*Security:", security) != S_OK ||
            security.empty() || manager.GetFeatureAttributeValues(feature, "*DdmMap:", map) != S_OK)
            continue;
        // The bounds given to ParseNumber make the cast to WORD lossless; a map entry that is not
        // a number in that range is skipped.
        for (const std::string& id : map)
            if (const auto n = qztools::ParseNumber(id, 0, 0xFFFF))
                secret.insert(static_cast<WORD>(*n));
    }
    std::vector<FunctionIdView> views;
    // The set sorts the IDs and drops repeats: 7, 3, 7 is listed as 3, 7.
    for (WORD id : std::set<WORD>(ids.begin(), ids.end())) {
        views.push_back(Value(manager, id));
        if (secret.count(id) && views.back().kind == "text")
            views.back().value = qztools::MaskedSecret(views.back().value);
    }
    return views;
}

std::string FunctionIdsText(const std::vector<FunctionIdView>& ids, const char* title) {
    size_t unreadable = 0;
    for (const FunctionIdView& v : ids) unreadable += v.kind == "unreadable";
    std::string out = std::string("\nFunction IDs (") + title + "), " + std::to_string(ids.size()) +
                      " served, " + std::to_string(unreadable) + " without a value\n";
    for (const FunctionIdView& v : ids) {
        char head[32];
        // The ID is printed in decimal and hexadecimal: 300 gives "300" padded to five places,
        // then 0x012C. The longest line head is 17 characters.
        std::snprintf(head, sizeof head, "  %5u  0x%04X  ", v.id, v.id);
        std::string value;
        if (v.kind == "text")
            value = "\"" + qztools::Printable(v.value) + "\"";
        else if (v.kind == "font")
            value = "font \"" + qztools::Printable(v.value) + "\"";
        else if (v.kind == "number")
            value = v.value;
        else
            value = "(no value: " + v.why + ")";
        out += head + value + "\n";
    }
    return out;
}

// The same four keys are written for every ID, so `why` is an empty string for a readable one and
// `value` for an unreadable one.
std::string FunctionIdsJson(const std::vector<FunctionIdView>& ids) {
    std::string out = "[";
    for (size_t i = 0; i < ids.size(); ++i) {
        const FunctionIdView& v = ids[i];
        out += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(v.id) +
               ", \"kind\": " + qztools::JsonString(v.kind) +
               ", \"value\": " + qztools::JsonString(v.value) +
               ", \"why\": " + qztools::JsonString(v.why) + "}";
    }
    return out + "]";
}

}  // namespace qzdescribe
