// Fuzz target: the multi-string and key/value lists over the texts outside
// components hand over (the printer DLL, the user-identification answer).
// Input: one byte choosing the separator (0, '=' or ':'), then the texts;
// two NULs are put after them, so a list that reads past its multi-string's
// end is caught. Every string a list gives lies in its block, and the block
// keeps its final NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/printtime/multi_sz.h"

namespace {

void CheckInside(const Qzps::CMultiSzA& list, const char* item) {
    if (!item) return;
    const std::string_view block = list.Block();
    if (item < list.First() || item >= list.First() + block.size()) std::abort();
    if (std::strlen(item) >= Qzps::kMultiSzBlockSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr char kSeparators[] = {0, '=', ':'};
    const char separator = kSeparators[data[0] % 3];
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    text.push_back(0);

    Qzps::CMultiSzPairA pairs(text.data(), separator);
    const std::string_view block = pairs.Block();
    if (block.size() > Qzps::kMultiSzBlockSize || block.back() != 0) std::abort();
    for (size_t n = 0; n < pairs.Count() + 2; ++n) {
        const char* item = pairs.ItemAt(n);
        CheckInside(pairs, item);
        if (!item) continue;
        std::string value;
        if (pairs.GetValue(item, value) && value.size() >= Qzps::kMultiSzBlockSize) std::abort();
        CheckInside(pairs, pairs.FindKey(item));
    }
    for (size_t n = 0; n <= pairs.Count() + 1; ++n) CheckInside(pairs, pairs.Next());

    Qzps::CMultiSzA plain(text.data());
    Qzps::CMultiSzA copy;
    size_t taken = 0;
    for (size_t n = 0; n < plain.Count(); ++n) {
        const char* item = plain.ItemAt(n);
        CheckInside(plain, item);
        if (!item || !copy.Append(item)) continue;
        ++taken;
        if (!copy.Contains(item)) std::abort();
    }
    if (copy.Count() != taken || copy.Block().back() != 0) std::abort();
    if (plain.Count() > 0 && !Qzps::CMultiSzA().AppendList(text.data())) std::abort();
    return 0;
}
