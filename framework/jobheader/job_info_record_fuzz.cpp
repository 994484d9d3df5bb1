// The job-information blob arrives from another process (by escape or in a
// file): read it, and write back what was accepted.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/jobheader/job_info_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Qzpf::CJobInfoRecord record;
    if (record.Deserialize(std::span<const BYTE>(data, size))) {
        std::vector<BYTE> out(record.GetBlobSize());
        record.Serialize(out.data(), static_cast<DWORD>(out.size()));
        WCHAR text[300];
        for (int i = 1; i <= Qzpf::CJobInfoRecord::kLastEntry; ++i) {
            record.GetStringW(i, text, sizeof text);
            record.GetGuardedStringW(i, text, sizeof text);
        }
    }
    return 0;
}
