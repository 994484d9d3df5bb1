// Feeds arbitrary bytes to the dialog-template reader, as a resource module
// hands a DIALOGEX statement to the window system: it must parse or throw
// DialogTemplateError, never crash, hang or read past the input.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/modules/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const std::map<std::string, uint32_t> defines = {{"IDC_DUPLEX", 1001},
                                                            {"IDD_PAGE", 100}};
    try {
        qz::DialogTemplate t = qz::ParseDialogTemplate(text, defines);
        if (t.controls.size() > qz::kMaxDialogControls) __builtin_trap();
    } catch (const qz::DialogTemplateError&) {
    }
    return 0;
}
