// Small pieces the SNMP object classes share: the optional error out-parameter, the end of
// making an object, the setting of owned members and the equality of members that may be absent.
// Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devmgr/snmp/pms_status.h"

namespace pms_detail {

inline void set_err(int* err, int code) {
    if (err != nullptr) *err = code;
}

// Ends the making of an object (a clone, a factory's product): the object when `rc` is PMS_OK,
// otherwise null (a partly made object is deleted); `rc` goes to `err` either way.
template <class T>
T* finish_make(T* made, int rc, int* err) {
    if (rc != PMS_OK && made != nullptr) {
        delete made;
        made = nullptr;
    }
    set_err(err, rc);
    return made;
}

// Sets an owned member, releasing the object it held unless that is the new one.
template <class T>
void replace(T*& field, T* value) {
    if (field != nullptr && field != value) field->release();
    field = value;
}

// Equality of two objects either of which may be absent: absent equals absent only.
template <class T>
bool same(const T* a, const T* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->equals(b);
}

// Copies n <= 32 bytes (names and most values) without a call: whole words, the last one
// overlapping, or single bytes below 8. The two ranges must not overlap.
inline void copy_short(uint8_t* to, const uint8_t* from, size_t n) {
    if (n >= 8) {
        uint64_t word;
        for (size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&word, from + i, 8);
            std::memcpy(to + i, &word, 8);
        }
        std::memcpy(&word, from + n - 8, 8);
        std::memcpy(to + n - 8, &word, 8);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

}  // namespace pms_detail
