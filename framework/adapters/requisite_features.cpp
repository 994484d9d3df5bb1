/*
 * Answers function IDs from a constant table, one fixed value per ID. Only GetFunctionIds asks the
 * owner whether a feature is already mapped; reads and enumeration go by the table alone, and
 * writes succeed without storing anything.
 */
#include "framework/adapters/requisite_features.h"

namespace Qzpf {

namespace {

struct Requisite {
    const char* feature;
    WORD id;
    LONG value;
};

constexpr Requisite kRequisites[] = {
    {"ImageQuality", 271, 1}, {"PrintAsGray", 1318, 0}, {"OutputColor", 270, 1},
    {"PaperSize", 8, 9},      {"Margins", 383, 0},      {"BarcodeMode", 1355, 0},
};

const Requisite* FindRequisite(WORD id) {
    for (const Requisite& r : kRequisites)
        if (r.id == id) return &r;
    return nullptr;
}

}  // namespace

CDdmAdpt_RequisiteFeatures::CDdmAdpt_RequisiteFeatures(CDeviceModelMgr* owner)
    : CDdmAdapter(owner, kDdmTypeChoice) {}

void CDdmAdpt_RequisiteFeatures::GetFunctionIds(std::vector<WORD>& ids) {
    for (const Requisite& r : kRequisites) {
        std::vector<std::string> values;
        // A missing owner, a failed lookup and an empty value list all count as unmapped, so the
        // ID is claimed.
        if (Owner() != nullptr &&
            Owner()->GetFeatureAttributeValues(r.feature, "*DdmMap:", values) == S_OK &&
            !values.empty())
            continue;
        ids.push_back(r.id);
    }
}

bool CDdmAdpt_RequisiteFeatures::HasFunctionIds() {
    std::vector<WORD> ids;
    GetFunctionIds(ids);
    return !ids.empty();
}

HRESULT CDdmAdpt_RequisiteFeatures::GetValue(DEVMODEW*, DWORD, WORD id, LONG* value) {
    // An ID outside the table leaves the output untouched but still returns S_OK.
    if (const Requisite* r = FindRequisite(id); r != nullptr && value != nullptr) *value = r->value;
    return S_OK;
}

HRESULT CDdmAdpt_RequisiteFeatures::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

bool CDdmAdpt_RequisiteFeatures::EnumValues(WORD id, std::vector<LONG>& values) {
    // An unknown ID appends nothing, and the result is true all the same.
    if (const Requisite* r = FindRequisite(id)) values.push_back(r->value);
    return true;
}

}  // namespace Qzpf
