/*
 * Keeps the ID list of an adapter that serves a fixed set of function IDs, and offers linear
 * searches that translate between option text and numeric codes, where the first matching row wins
 * in either direction.
 */
#include "framework/adapters/ddm_fixed_ids.h"

#include <algorithm>

namespace Qzpf {

CDdmAdpt_FixedIds::CDdmAdpt_FixedIds(CDeviceModelMgr* owner, std::span<const WORD> ids,
                                     DWORD valueType, DWORD byteWidth)
    : CDdmAdapter(owner, valueType, byteWidth), ids_(ids) {}

void CDdmAdpt_FixedIds::GetFunctionIds(std::vector<WORD>& ids) {
    // Appends without clearing, so one vector can collect the IDs of several adapters in turn.
    ids.insert(ids.end(), ids_.begin(), ids_.end());
}

bool CDdmAdpt_FixedIds::Lists(WORD id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

// Writes *code only on a match, so the caller's value survives a miss. The text must match
// exactly, case included.
bool CodeForOption(std::span<const OptionCode> table, std::string_view option, LONG* code) {
    for (const OptionCode& row : table) {
        if (option == row.option) {
            *code = row.code;
            return true;
        }
    }
    return false;
}

const char* OptionForCode(std::span<const OptionCode> table, LONG code) {
    for (const OptionCode& row : table)
        if (row.code == code) return row.option;
    return nullptr;
}

bool AppendValues(std::vector<LONG>& values, std::initializer_list<LONG> listed) {
    values.insert(values.end(), listed.begin(), listed.end());
    return true;
}

}  // namespace Qzpf
