/*
 * Serves up to three function IDs from one feature by way of a row table. An ID is first turned
 * into a column; reading then finds the row of the current option and takes that column's value,
 * while writing finds the first row with the wanted value and stores its option. Because the IDs
 * share one feature, setting one can change what the others read.
 */
#include "framework/adapters/ddm_multi_ids.h"

#include <algorithm>
#include <cstring>

namespace Qzpf {

CDdmAdpt_MultiIDs::CDdmAdpt_MultiIDs(CDeviceModelMgr* owner, const MultiIdHeader* header,
                                     std::span<const MultiIdRow> rows)
    : CDdmAdapter(owner, kDdmTypeChoice), header_(header), rows_(rows) {}

int CDdmAdpt_MultiIDs::Column(WORD id) const {
    // Zero marks an unused header slot, so without this test ID 0 would match such a slot.
    if (id == 0) return -1;
    for (int c = 0; c < 3; ++c)
        if (header_->ids[c] == id) return c;
    return -1;
}

void CDdmAdpt_MultiIDs::GetFunctionIds(std::vector<WORD>& ids) {
    ids.push_back(header_->ids[0]);
    for (int c = 1; c < 3; ++c)
        if (header_->ids[c] != 0) ids.push_back(header_->ids[c]);
}

HRESULT CDdmAdpt_MultiIDs::TableGet(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    const int column = Column(id);
    if (column < 0 || value == nullptr) return E_FAIL;
    std::string option;
    if (FAILED(ReadOption(devmode, size, header_->feature, option))) return E_FAIL;
    for (const MultiIdRow& row : rows_) {
        if (option == row.option) {
            *value = row.values[column];
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CDdmAdpt_MultiIDs::TableSet(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    const int column = Column(id);
    if (column < 0) return E_FAIL;
    // Values may repeat within a column: with rows A {1, 10, 0} and B {1, 20, 0}, setting the
    // first ID to 1 writes A, which gives the second ID the value 10.
    for (const MultiIdRow& row : rows_)
        if (row.values[column] == value)
            return WriteOption(devmode, size, header_->feature, row.option);
    return E_FAIL;
}

HRESULT CDdmAdpt_MultiIDs::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    return TableGet(devmode, size, id, value);
}

HRESULT CDdmAdpt_MultiIDs::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    return TableSet(devmode, size, id, value);
}

bool CDdmAdpt_MultiIDs::EnumValues(WORD id, std::vector<LONG>& values) {
    const int column = Column(id);
    if (column < 0) return false;
    bool appended = false;
    for (const MultiIdRow& row : rows_) {
        const LONG v = row.values[column];
        // Rows may share a value, so a column holding 5, 5, 7 lists 5 and 7. Values the caller
        // left in the vector count as present too.
        if (std::find(values.begin(), values.end(), v) != values.end()) continue;
        values.push_back(v);
        appended = true;
    }
    return appended;
}

}  // namespace Qzpf
