// Fuzz target: the favourite exchange file as a user may hand it to Import.
// The input is the file's bytes. The model check and the reader run over it:
// nothing may crash or read past the file; a read entry holds only features a
// favourite may store, never a secret, and writing it out and reading it back
// gives the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/favorites/favorite_file.h"
#include "config/testing/fuzz_settings.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"

using namespace Qzpf;

namespace {

constexpr char kDescription[] =
    "*RegSubKey: \"QZ Fuzz\\Favorite File\"\n"
    "*Feature: PaperSize\n{\n    *InputType: PickOne\n    *DefaultOption: A4\n"
    "    *DataType: WORD\n    *OEMDataType: OEMDM_MUST\n    *Featuretype: DOC_PROPERTY\n"
    "    *Option: A4\n    {\n        *Value: 0\n    }\n"
    "    *Option: A3\n    {\n        *Value: 1\n    }\n}\n"
    "*Feature: UserPin\n{\n    *InputType: Text\n    *DefaultOption: \"\"\n"
    "    *DataType: STR(8)\n    *OEMDataType: OEMDM_MUST\n    *Featuretype: DOC_PROPERTY\n"
    "    *Security: Encrypt\n}\n"
    "*Feature: FavoriteNameEdit\n{\n    *InputType: Text\n    *DefaultOption: \"\"\n"
    "    *MaxLength: 31\n    *DataType: STR(32)\n    *OEMDataType: NODATA\n"
    "    *Featuretype: DOC_PROPERTY\n}\n";

CDataMgr* g_data = nullptr;
constexpr char16_t kFile[] = u"C:\\fuzz.qzv";
constexpr char16_t kAgain[] = u"C:\\again.qzv";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_data = qztest::MakeFuzzSettings("favorite-file", kDescription);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(qz::NativePath(kFile), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CFavoriteINIFileInfo file(kFile, g_data);
    file.IsSameModel();
    CFavoriteEntry entry;
    if (!file.Read(entry)) return 0;
    if (entry.name.empty() || entry.name.size() > 31 || entry.values.count("UserPin")) std::abort();
    for (const auto& [feature, value] : entry.values)
        if (feature != "PaperSize") std::abort();
    // Windows drops one pair of quotes around a value, and the blanks around
    // it: such texts do not travel unchanged.
    auto quoted = [](const std::u16string& v) {
        auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
        if (!v.empty() && (blank(v.front()) || blank(v.back()))) return true;
        return v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
    };
    if (quoted(entry.name)) return 0;
    for (const auto& [feature, value] : entry.values)
        if (quoted(value)) return 0;
    CFavoriteINIFileInfo out(kAgain, g_data);
    if (!out.Write(entry)) return 0;  // texts the ANSI code page lacks, line breaks
    CFavoriteEntry again;
    if (!out.Read(again) || again.name != entry.name || again.values != entry.values) std::abort();
    return 0;
}
