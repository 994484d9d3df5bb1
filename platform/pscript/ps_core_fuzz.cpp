// Fuzzes the PostScript core's reassembly of the QZDo injection blocks: the
// input is cut into blocks at each 2-byte length prefix; every block is taken
// or refused within its bytes, and every text read back stays within what the
// blocks carried.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/pscript/ps_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::pscript::PsInjectionTexts texts;
    size_t carried = 0;
    while (size >= 2) {
        const size_t length = std::min<size_t>(size - 2, size_t{data[0]} | size_t{data[1]} << 8);
        const std::span<const BYTE> block(data + 2, length);
        if (texts.Take(block)) carried += length;
        data += 2 + length;
        size -= 2 + length;
    }
    for (WORD kind : {17, 102, 105})
        for (WORD page = 0; page < 4; ++page)
            if (texts.Text(kind, page).size() > carried + 2) std::abort();
    return 0;
}
