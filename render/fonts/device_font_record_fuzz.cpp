// Fuzz target: a font record of the device database as BuildDeviceFontRecord
// takes it. Every offset and count in the record is outside input: the
// builder must stay inside the bytes and inside the record it plans, and the
// record must say what it holds.
#include <cstdint>
#include <cstring>

#include "platform/kernel/heapapi.h"
#include "render/fonts/device_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    static HANDLE heap = HeapCreate(0, 0, 0);
    RENDER_PDEV pdev;
    pdev.heap = heap;
    BYTE* record =
        BuildDeviceFontRecord(&pdev, data, static_cast<uint32_t>(size), u"Family", u"Style");
    if (!record) return 0;
    const DEVICE_FONT_HEAD* head = DeviceFontHead(record);
    if (head->rawOffset + head->rawSize != head->recordSize || head->rawSize != size ||
        std::memcmp(record + head->rawOffset, data, size) != 0)
        __builtin_trap();
    if (DeviceFontMetrics(record)->cKerningPairs != head->kerningPairs) __builtin_trap();
    HeapFree(heap, 0, record);
    pdev.heap = nullptr;
    return 0;
}
