// Fuzzes the reader of a change's journal (a file a killed process may have
// left cut short or damaged): any bytes are read without a crash or a read
// past their end, and what it reads stops at the first record that is not whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/write_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths;
    const bool journal = qz::ReadWriteJournal(bytes, &paths);
    if (!journal && !paths.empty()) std::abort();
    // Every record holds at least its 8-byte head and a few bytes of body.
    if (paths.size() * 8 > size) std::abort();
    return 0;
}
