// Fuzz target: keeping a DEVMODE at the document events (the application's
// at CREATEDCPRE and RESETDCPRE, the render side's answer to QZDm) and
// finding the plug-in's private block after the core's part. Input: one
// byte (bit 0: the PostScript kind; bit 1: the second DEVMODE keeps the
// first one's private settings; bits 2-7: bytes cut from the second's end),
// then the DEVMODE bytes, kept twice: whole, then cut. The copy holds no
// more than was given, and the private block lies inside the kept bytes,
// after the public part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "config/printtime/doc_event.h"
#include "config/printtime/doc_event_pclzlt.h"
#include "platform/gdi/devmode.h"

namespace {

// The copy holds what was kept; the block lies after the public part, inside it.
void Check(Qzpf::CDocEvent& event, DWORD kept, size_t given) {
    if (kept > given) std::abort();
    if (kept == 0) return;
    if (event.KeptBytes().size() != kept) std::abort();
    const std::span<BYTE> block = event.PrivateBlock();
    if (block.empty()) return;
    const BYTE* start = event.KeptBytes().data();
    const WORD publicSize = reinterpret_cast<const DEVMODEW*>(start)->dmSize;
    if (block.data() < start + publicSize || block.data() + block.size() > start + kept)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool postScript = data[0] & 1;
    const bool keepPrivate = data[0] & 2;
    const size_t cut = std::min<size_t>(data[0] >> 2, size - 1);
    std::unique_ptr<Qzpf::CDocEvent> event;
    if (postScript)
        event = std::make_unique<Qzpf::CDocEventPS>(nullptr);
    else
        event = std::make_unique<Qzpf::CDocEventPCLZLT>(nullptr);
    // Each DEVMODE in a buffer of exactly its bytes.
    for (const size_t given : {size - 1, size - 1 - cut}) {
        std::vector<BYTE> bytes(data + 1, data + 1 + given);
        const auto* devmode = reinterpret_cast<const DEVMODEW*>(bytes.data());
        const DWORD kept =
            event->KeepDevmode(given ? devmode : nullptr, given, given != size - 1 && keepPrivate);
        Check(*event, kept, given);
    }
    return 0;
}
