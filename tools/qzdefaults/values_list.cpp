/*
 * Decodes a settings list in one pass: the header gives the entry count, each entry's bounds are
 * checked before its data is touched, and an entry that fails becomes kind 0 instead of ending the
 * parse.
 */
#include "tools/qzdefaults/values_list.h"

#include <cstring>

namespace qzdefaults {

bool ParseValuesList(const std::vector<BYTE>& list, std::vector<Value>& values,
                     std::string& error) {
    values.clear();
    if (list.size() < 8) return error = "a values list shorter than its header", false;
    WORD count;
    std::memcpy(&count, list.data(), 2);
    // The highest count, 65535, gives 786428, which size_t holds. Once the next check has passed,
    // list.size() - table cannot wrap.
    const size_t table = 8 + size_t{12} * count;
    if (table > list.size()) return error = "a values list shorter than its entries", false;
    for (size_t i = 0; i < count; ++i) {
        const BYTE* e = list.data() + 8 + 12 * i;
        Value v;
        DWORD size, offset;
        std::memcpy(&v.id, e, 2);
        std::memcpy(&v.type, e + 2, 2);
        std::memcpy(&size, e + 4, 4);
        std::memcpy(&offset, e + 8, 4);
        // The offset is tested first so that the second subtraction cannot wrap. In a 40-byte list
        // with one entry the data starts at 20: offset 16 with size 4 fits, size 5 does not.
        if (offset <= list.size() - table && size <= list.size() - table - offset) {
            const BYTE* at = list.data() + table + offset;
            if (v.type == 1 && size == 4) {
                std::memcpy(&v.number, at, 4);
            } else if (v.type == 2) {
                v.text.assign(reinterpret_cast<const char*>(at),
                              strnlen(reinterpret_cast<const char*>(at), size));
            } else if (v.type == 3 && size == 60) {
                // A LOGFONTA: the face name from byte 28, at most 32 bytes.
                const char* face = reinterpret_cast<const char*>(at + 28);
                v.text.assign(face, strnlen(face, 32));
            } else {
                v.type = 0;
            }
        } else {
            v.type = 0;
        }
        values.push_back(std::move(v));
    }
    return true;
}

}  // namespace qzdefaults
