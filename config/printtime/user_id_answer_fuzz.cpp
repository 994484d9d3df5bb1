// Fuzz target: the user-identification component's answer as the entry
// copies it into the caller's record. Input: one byte choosing whether the
// password is protected, then the answer's bytes (cut to the component's
// 1024-character buffer, two NULs after it, as the entry holds it). The
// record lies between guard units that must stay untouched, and each field
// keeps a terminator within its width.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config/printtime/user_id_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool scramble = data[0] & 1;
    std::vector<char> answer(data + 1, data + std::min<size_t>(size, Qzpf::kUserIdAnswerSize + 1));
    answer.resize(Qzpf::kUserIdAnswerSize + 2, '\0');
    answer[Qzpf::kUserIdAnswerSize] = answer[Qzpf::kUserIdAnswerSize + 1] = '\0';

    constexpr WCHAR kGuard = 0xA5A5;
    constexpr size_t kGuards = 8;
    std::array<WCHAR, Qzpf::kUserIdRecordUnits + 2 * kGuards> units{};
    units.fill(kGuard);
    WCHAR* record = units.data() + kGuards;
    std::fill(record, record + Qzpf::kUserIdRecordUnits, WCHAR{0});
    Qzpf::CUserIdEntry entry(record, scramble);
    entry.TakeAnswer(answer.data());

    for (size_t i = 0; i < kGuards; ++i)
        if (units[i] != kGuard || units[kGuards + Qzpf::kUserIdRecordUnits + i] != kGuard)
            std::abort();
    for (auto [offset, width] : {std::pair<size_t, size_t>{Qzpf::kUserIdUserOffset, 33},
                                 {Qzpf::kUserIdPasswordOffset, 17},
                                 {Qzpf::kUserIdAccountOffset, 33}}) {
        bool ended = false;
        for (size_t i = 0; i < width && !ended; ++i) ended = record[offset + i] == 0;
        if (!ended) std::abort();
    }
    return 0;
}
