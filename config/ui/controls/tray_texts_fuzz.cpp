// The tray texts the device and the rules hand over: "ValidTray" lists and
// "*Size:" custom sizes. Nothing may crash, read past the text or overflow,
// and every parsed tray name is a non-empty part of the text without "#".
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/options/paper_texts.h"
#include "config/ui/controls/ctrl_tray_combo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& tray : Qzpf::ParseValidTrays(text))
        if (tray.empty() || tray.find('#') != std::string::npos) __builtin_trap();
    LONG width = 0, length = 0;
    if (Qzpf::ParseCustomSizeText(text, width, length) && (width < 0 || length < 0))
        __builtin_trap();
    return 0;
}
