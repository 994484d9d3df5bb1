// What a user types into the user-ID, passcode, mailbox and zoom boxes, and
// the poster sizes and zooms the check multiplies: a typed text cut to a byte
// limit stays a prefix of whole characters within the limit, and no size,
// tile count or zoom overflows the verdict (UBSan watches the arithmetic).
// Also the description's texts the margins and booklet dialogs read: margin
// feature names turned with the page, paper sizes in micrometres, and the
// booklet limit's option name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/finishing/booklet_subsets.h"
#include "config/forms/poster_checker.h"
#include "config/options/print_margins.h"
#include "config/ui/controls/edit_text.h"
#include "framework/util/text_convert.h"
#include "framework/util/units.h"
#include "platform/base/text.h"

namespace {

LONG ReadLong(const uint8_t* data) {
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return static_cast<LONG>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 21) return 0;
    const LONG mode = ReadLong(data) & 0xFFFF;
    const int verdict = Qzpf::CCstPosterChecker::Verdict(
        mode, ReadLong(data + 4), ReadLong(data + 8), ReadLong(data + 12), ReadLong(data + 16),
        static_cast<int64_t>(static_cast<uint32_t>(ReadLong(data))));
    if (verdict != Qzpf::CCstPosterChecker::kFits &&
        verdict != Qzpf::CCstPosterChecker::kTooLarge &&
        verdict != Qzpf::CCstPosterChecker::kTooSmall)
        __builtin_trap();

    const uint8_t* rest = data + 20;
    const size_t restSize = size - 20;
    int64_t zoom = 0;
    if (Qzpf::CCstPosterChecker::ParseZoom(
            std::string(reinterpret_cast<const char*>(rest), restSize), zoom) &&
        zoom < 0)
        __builtin_trap();

    // The typed text: UTF-16 units after the limit byte.
    const size_t limit = rest[0];
    const UINT codePage = rest[0] & 1 ? 932 : 1252;
    std::u16string typed;
    for (size_t i = 1; i + 1 < restSize; i += 2)
        typed += static_cast<char16_t>(rest[i] | (rest[i + 1] << 8));
    std::u16string cut = typed;
    Qzpf::TruncateToAnsiLength(cut, codePage, limit);
    if (cut.size() > typed.size() || typed.compare(0, cut.size(), cut) != 0) __builtin_trap();
    Qzpf::IsBlankString(cut);

    const std::string name(reinterpret_cast<const char*>(rest), restSize);
    // A turned name keeps what comes before the edge word and ends in one.
    const std::string turned = Qzpf::RotateMarginFeature(name);
    if (turned.size() > name.size() + 6) __builtin_trap();
    if (Qzpf::ParseMaxBookletNumber(name) < 0) __builtin_trap();
    const LONG tenths = Qzpf::MicrometresToTenthsMm(ReadLong(data + 4));
    if (tenths > 21474837 || tenths < -21474836) __builtin_trap();
    return 0;
}
