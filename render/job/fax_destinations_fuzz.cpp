// Fuzz target: a fax job's destination file as the render core takes it
// (SetFaxData): the count it announces is checked against its size before
// any destination is read, and every destination it then hands out
// (GetDestinationRecord) lies inside the bytes given.
#include <cstdint>
#include <vector>

#include "render/host/render_pdev.h"
#include "render/job/page_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RENDER_PDEV pdev;
    std::vector<BYTE> block(kFaxWorkingBytes);
    if (SetFaxData(&pdev, data, static_cast<uint32_t>(size)) == 0) {
        const uint16_t count = GetFaxDestinationCount(&pdev);
        if (kFaxFirstDestination + static_cast<uint64_t>(count) * kFaxDestinationBytes > size)
            __builtin_trap();  // a count the bytes do not hold was taken
        for (uint16_t i = 0; i < count; ++i)
            if (GetDestinationRecord(&pdev, i, block.data()) != 0) __builtin_trap();
        if (GetDestinationRecord(&pdev, count, block.data()) == 0) __builtin_trap();
    }
    FreeFaxData(&pdev);
    return 0;
}
