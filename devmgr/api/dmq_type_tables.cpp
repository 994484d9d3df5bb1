// Type tables and value conversions of the exported records.
#include "devmgr/api/dmq_type_tables.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace {

// Turns a braced list of literals into a std::array of N views during compilation, so the tables
// need no start-up initialisation. N is stated by hand: more than N rows does not compile, but
// fewer would leave empty views at the end.
template <size_t N>
consteval std::array<std::string_view, N> rows(std::array<std::string_view, N> a) {
    return a;
}

constexpr auto kStorageTypes = rows<8>({
    "1.3.6.1.2.1.25.2.1.1",
    "1.3.6.1.2.1.25.2.1.2",
    "1.3.6.1.2.1.25.2.1.3",
    "1.3.6.1.2.1.25.2.1.4",
    "1.3.6.1.2.1.25.2.1.5",
    "1.3.6.1.2.1.25.2.1.6",
    "1.3.6.1.2.1.25.2.1.7",
    "1.3.6.1.2.1.25.2.1.8",
});

constexpr auto kDeviceTypes = rows<38>({
    "1.3.6.1.2.1.25.3.1.1",         "1.3.6.1.2.1.25.3.1.2",         "1.3.6.1.2.1.25.3.1.3",
    "1.3.6.1.2.1.25.3.1.4",         "1.3.6.1.2.1.25.3.1.5",         "1.3.6.1.2.1.25.3.1.6",
    "1.3.6.1.2.1.25.3.1.10",        "1.3.6.1.2.1.25.3.1.11",        "1.3.6.1.2.1.25.3.1.12",
    "1.3.6.1.2.1.25.3.1.13",        "1.3.6.1.2.1.25.3.1.14",        "1.3.6.1.2.1.25.3.1.15",
    "1.3.6.1.2.1.25.3.1.16",        "1.3.6.1.2.1.25.3.1.17",        "1.3.6.1.2.1.25.3.1.18",
    "1.3.6.1.2.1.25.3.1.19",        "1.3.6.1.2.1.25.3.1.20",        "1.3.6.1.2.1.25.3.1.21",
    "1.3.6.1.4.1.32473.8.52.2.101", "1.3.6.1.4.1.32473.8.52.2.102", "1.3.6.1.4.1.32473.8.52.2.103",
    "1.3.6.1.4.1.32473.8.52.2.104", "1.3.6.1.4.1.32473.8.52.2.105", "1.3.6.1.4.1.32473.8.52.2.106",
    "1.3.6.1.4.1.32473.8.52.2.107", "1.3.6.1.4.1.32473.8.52.2.108", "1.3.6.1.4.1.32473.8.52.2.109",
    "1.3.6.1.4.1.32473.8.52.2.151", "1.3.6.1.4.1.32473.8.52.2.152", "1.3.6.1.4.1.32473.8.52.2.153",
    "1.3.6.1.4.1.32473.8.52.2.154", "1.3.6.1.4.1.32473.8.52.2.201", "1.3.6.1.4.1.32473.8.52.2.202",
    "1.3.6.1.4.1.32473.8.52.2.203", "1.3.6.1.4.1.32473.8.52.2.204", "1.3.6.1.4.1.32473.8.52.2.205",
    "1.3.6.1.4.1.32473.8.52.2.206", "1.3.6.1.4.1.32473.8.52.2.207",
});

constexpr auto kJobStates = rows<12>({
    "1.3.6.1.4.1.32473.8.58.2.1",
    "1.3.6.1.4.1.32473.8.58.2.2",
    "1.3.6.1.4.1.32473.8.58.2.3",
    "1.3.6.1.4.1.32473.8.58.2.4",
    "1.3.6.1.4.1.32473.8.58.2.5",
    "1.3.6.1.4.1.32473.8.58.2.6",
    "1.3.6.1.4.1.32473.8.58.2.7",
    "1.3.6.1.4.1.32473.8.58.2.8",
    "1.3.6.1.4.1.32473.8.58.2.9",
    "1.3.6.1.4.1.32473.8.58.2.10",
    "1.3.6.1.4.1.32473.8.58.2.11",
    "1.3.6.1.4.1.32473.8.58.2.12",
});

}  // namespace

// Compares whole texts, so a leading dot or an appended ".0" makes an OID unlisted. The code is
// read from the matching row, not from its position: "1.3.6.1.2.1.25.2.1.4" matches, the text
// after its last dot is "4", and the result is 4. Row order therefore does not matter.
int dmq_lookup_type_code(std::string_view oid, std::span<const std::string_view> table) {
    for (std::string_view row : table) {
        if (row != oid) continue;
        const size_t dot = row.rfind('.');
        int code = 0;
        std::from_chars(row.data() + dot + 1, row.data() + row.size(), code);
        return code;
    }
    // 0 can stand for "not listed" because no row has 0 as its last sub-identifier.
    return 0;
}

std::span<const std::string_view> dmq_storage_type_table() {
    return kStorageTypes;
}
std::span<const std::string_view> dmq_device_type_table() {
    return kDeviceTypes;
}
std::span<const std::string_view> dmq_job_state_table() {
    return kJobStates;
}

int dmq_storage_type(std::string_view oid) {
    return dmq_lookup_type_code(oid, kStorageTypes);
}
int dmq_device_type(std::string_view oid) {
    return dmq_lookup_type_code(oid, kDeviceTypes);
}
int dmq_job_state(std::string_view oid) {
    return dmq_lookup_type_code(oid, kJobStates);
}

// Fields are not range-checked: a month of 13 is passed on as 13. Octets after the seventh are
// ignored.
DMQDateTime dmq_decode_date_time(const uint8_t* octets, int length) {
    DMQDateTime t{};
    if (octets == nullptr || length <= 0) return t;
    // Going through int8_t makes the octet signed, so 0x80 becomes -128. The length check keeps
    // short values from being read past their end.
    auto sbyte = [&](int i) -> int16_t {
        return i < length ? static_cast<int16_t>(static_cast<int8_t>(octets[i])) : 0;
    };
    // The year is octet 0 times 256 plus octet 1, both unsigned; the record's 16-bit field
    // keeps the low 16 bits of years past 32767.
    const unsigned high = octets[0];
    const unsigned low = length > 1 ? octets[1] : 0;
    // For example 0x07 0xE0 is 7 * 256 + 224 = 2016.
    t.year = static_cast<int16_t>(static_cast<uint16_t>(high * 256 + low));
    t.month = sbyte(2);
    t.day = sbyte(3);
    t.hour = sbyte(4);
    t.minutes = sbyte(5);
    t.seconds = sbyte(6);
    return t;
}

// Octet i lands in bits 8 * i and up, so {0x00, 0x80} gives 0x8000. A null pointer or a length of
// 0 or less gives 0. The cast to uint32_t comes before the shift, because an octet of 0x80 or more
// shifted by 24 would not fit a signed int.
uint32_t dmq_pack_error_state(const uint8_t* octets, int length) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && i < length && octets != nullptr; ++i)
        v |= static_cast<uint32_t>(octets[i]) << (8 * i);
    return v;
}
