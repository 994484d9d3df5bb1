// The render data packet as the render plug-in reads it: every item handed
// over lies inside the packet, and a walk ends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/jobheader/render_send_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> packet(data, data + size);
    Qzpf::CRenderPacketReader reader(packet);
    Qzpf::RenderPacketItem item;
    size_t items = 0;
    while (reader.Next(item) == 1) {
        if (item.data.data() < packet.data() ||
            item.data.data() + item.data.size() > packet.data() + packet.size())
            __builtin_trap();
        if (++items > size / 8 + 1) __builtin_trap();
    }
    return 0;
}
