// Job record files as the spooler reads them back: any bytes are refused or
// give a record, never a crash or a read past their end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/spooler/jobtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::spool::ParseJobRecord(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
