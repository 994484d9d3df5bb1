// Fuzz target: the record of a document-properties file as the tidying reads
// it from the user's registry (any program of the user can write it): the
// value's bytes and the file name against the temporary folder. Input: one
// byte of value size (0 to 15), that many value bytes, then UTF-16LE units;
// the first 0x0000 unit ends the folder, the rest is the file name. A name
// taken as the driver's own must lie directly in the folder and begin with "qz".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "config/printtime/doc_prop_file_seams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t valueSize = data[0] & 0x0F;
    if (size < 1 + valueSize) return 0;
    DWORD window = 0, instance = 0;
    const bool parsed =
        Qzpf::docprop::ParseRecord(std::span(data + 1, valueSize), window, instance);
    if (parsed != (valueSize == 8)) std::abort();
    std::vector<std::u16string> parts(1);
    for (size_t i = 1 + valueSize; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0 && parts.size() < 2)
            parts.emplace_back();
        else
            parts.back().push_back(unit);
    }
    parts.resize(2);
    const std::u16string& folder = parts[0];
    const std::u16string& name = parts[1];
    if (Qzpf::docprop::IsOwnFileName(name, folder)) {
        if (folder.empty() || name.size() < folder.size() + 2) std::abort();
        const std::u16string rest = name.substr(folder.size());
        if (rest.find_first_of(u"\\/") != std::u16string::npos) std::abort();
        if (rest.find(u"..") != std::u16string::npos) std::abort();
        if ((rest[0] | 0x20) != u'q' || (rest[1] | 0x20) != u'z') std::abort();
    }
    return 0;
}
