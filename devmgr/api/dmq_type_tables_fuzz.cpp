// Fuzz target: device values as the records take them (DateAndTime octets, the detected error
// state, type OIDs, job row indexes, texts cut into fields). None may read or write outside
// its input or field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "devmgr/api/dmq_device_status.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/api/dmq_type_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int length = static_cast<int>(size > 64 ? 64 : size);
    dmq_decode_date_time(data, length);
    dmq_pack_error_state(data, length);
    const std::string text(reinterpret_cast<const char*>(data), size);
    dmq_storage_type(text);
    dmq_device_type(text);
    dmq_job_state(text);
    char id[256];
    std::memset(id, 0x7f, sizeof id);
    if (CDMQDeviceStatus::decode_job_id(text.c_str(), id, sizeof id) == 0 && std::strlen(id) > 8)
        std::abort();
    for (size_t field : {1u, 8u, 64u}) {
        char buffer[64];
        std::memset(buffer, 0x7f, sizeof buffer);
        dmq_copy_text(buffer, field, text);
        if (std::strlen(buffer) >= field) std::abort();
    }
    return 0;
}
