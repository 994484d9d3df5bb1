// Folder and file texts users type or choose in the option dialogs: a form
// folder cut to its field's byte limit in the description's code page, a
// chosen file's name without its extension, and a profile path split into
// its file name. Nothing may crash or read past a text; a cut text is the
// start of the typed one and fits its limit, and a name joined to a folder
// is found again as the path's file name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/options/profile_settings.h"
#include "config/options/watermark_form_tab.h"
#include "framework/util/text_convert.h"
#include "platform/base/wintypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static constexpr UINT kCodePages[] = {1252, 932, 65001, 936};
    const UINT codePage = kCodePages[data[0] & 3];
    const size_t limit = data[1];
    std::u16string text;
    for (size_t i = 2; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    // The folder box: cut from its end, whole characters, to the byte limit.
    std::u16string folder = text;
    const bool cut = Qzpf::TruncateToAnsiLength(folder, codePage, limit);
    if (folder.size() > text.size() || text.compare(0, folder.size(), folder) != 0) std::abort();
    if (cut != (folder.size() < text.size())) std::abort();
    if (Qzpf::WideToMultiByteString(folder, codePage).size() > limit) std::abort();

    // A chosen file's name up to its last dot.
    const std::u16string name = Qzpf::FormNameWithoutExtension(text);
    if (text.compare(0, name.size(), name) != 0) std::abort();
    if (name.size() < text.size() && text[name.size()] != u'.') std::abort();
    if (name.size() == text.size() && text.find(u'.') != std::u16string::npos) std::abort();

    // A profile path's file name: after its last '\'; the typed text joined
    // to a folder is found again when it holds no '\' itself.
    const std::u16string part = Qzpf::ProfileFileNamePart(text);
    if (part.size() > text.size()) std::abort();
    if (text.find(u'\\') == std::u16string::npos && !part.empty()) std::abort();
    if (text.find(u'\\') == std::u16string::npos &&
        Qzpf::ProfileFileNamePart(folder + u"\\" + text) != text)
        std::abort();
    return 0;
}
