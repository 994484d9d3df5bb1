// Test seams of the diagnostic log: the time and ids written into line prefixes.
#pragma once

#include <cstdint>
#include <functional>

struct PmcLogStamp {
    int year, month, day, hour, minute, second, millisecond;
    uint32_t process_id, thread_id;
};
// An empty function restores the real clock, process id and thread id.
void pmc_log_set_stamp_source(std::function<PmcLogStamp()> source);
