// Fuzz target: the record of a document-properties file as the tidying reads
// it from the user's registry (any program of the user can write it): the
// owner-window text and the file name against the temporary folder. Input:
// UTF-16LE units; the first 0x0000 unit ends the window text, the second
// the folder, the rest is the file name. A name taken as the driver's own
// must lie directly in the folder and begin with "qz".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/printtime/doc_prop_file_seams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::u16string> parts(1);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0 && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back().push_back(unit);
    }
    parts.resize(3);
    HWND window = nullptr;
    if (Qzpf::docprop::ParseOwnerWindow(parts[0], window) && parts[0].size() > 16) std::abort();
    const std::u16string& folder = parts[1];
    const std::u16string& name = parts[2];
    if (Qzpf::docprop::IsOwnFileName(name, folder)) {
        if (folder.empty() || name.size() < folder.size() + 2) std::abort();
        const std::u16string rest = name.substr(folder.size());
        if (rest.find_first_of(u"\\/") != std::u16string::npos) std::abort();
        if (rest.find(u"..") != std::u16string::npos) std::abort();
        if ((rest[0] | 0x20) != u'q' || (rest[1] | 0x20) != u'z') std::abort();
    }
    return 0;
}
