// Small pieces the SNMP object classes share: the optional error out-parameter, the end of a
// clone and the equality of members that may be absent. Internal to the library.
#pragma once

#include "devmgr/snmp/pms_status.h"

namespace pms_detail {

inline void set_err(int* err, int code) {
    if (err != nullptr) *err = code;
}

// Ends a clone: the copy when `rc` is PMS_OK, otherwise null (a partly made copy is deleted);
// `rc` goes to `err` either way.
template <class T>
T* finish_clone(T* copy, int rc, int* err) {
    if (rc != PMS_OK && copy != nullptr) {
        delete copy;
        copy = nullptr;
    }
    set_err(err, rc);
    return copy;
}

// Equality of two objects either of which may be absent: absent equals absent only.
template <class T>
bool same(const T* a, const T* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->equals(b);
}

}  // namespace pms_detail
