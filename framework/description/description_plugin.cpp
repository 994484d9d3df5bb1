#include "framework/description/description_plugin.h"

#include <atomic>
#include <string_view>

namespace Qzpf {

CDeviceDescription_PlugIn::~CDeviceDescription_PlugIn() = default;

unsigned long long CDeviceDescription_PlugIn::NextLoadNumber() {
    static std::atomic<unsigned long long> last{0};
    return ++last;
}

HRESULT CDeviceDescription_PlugIn::FindAllByKeyword(const DqdNodeRef*, std::vector<DqdNodeRef>&,
                                                    const char*) {
    return S_OK;
}

const char* CDeviceDescription_PlugIn::GetValueByIndex(DWORD) {
    return nullptr;
}

const char* CDeviceDescription_PlugIn::GetNodeValue(const DqdNodeRef*) {
    return nullptr;
}

// Items run from the first non-blank character to the last non-blank one
// before the next '(' ',' or ')'. When nothing non-blank lies before the
// delimiter the item is the text up to and including it, and a text that
// starts with a delimiter gives the whole trimmed text as its first item.
bool CDeviceDescription_PlugIn::SplitList(const char* text, std::list<std::string>& items) {
    if (!text) return false;
    const std::string_view s(text);
    constexpr std::string_view kBlanks = " \n";
    constexpr std::string_view kDelimiters = "(,)";
    constexpr auto npos = std::string_view::npos;

    size_t p = 0;
    while (p < s.size()) {
        size_t a = s.find_first_not_of(kBlanks, p);
        if (a == npos) a = p;
        const size_t d = s.find_first_of(kDelimiters, a);
        // Before position 0 (and with no delimiter) the search covers the whole text.
        const size_t e = s.find_last_not_of(kBlanks, (d == 0 || d == npos) ? npos : d - 1);
        if (e != npos && a <= e)
            items.emplace_back(s.substr(a, e - a + 1));
        else
            items.emplace_back(s.substr(a, d == npos ? npos : d - a + 1));
        if (d == npos) break;
        p = d + 1;
    }
    return true;
}

void CDeviceDescription_PlugIn::SetSignature(DWORD signature) {
    signature_ = signature;
}

DWORD CDeviceDescription_PlugIn::GetSignature() {
    return signature_;
}

void CDeviceDescription_PlugIn::SetDirectoryFromPath(LPCWSTR path) {
    if (!path) return;
    std::u16string_view p(path);
    const size_t slash = p.rfind(u'\\');
    directory_ = slash == std::u16string_view::npos ? std::u16string(p)
                                                    : std::u16string(p.substr(0, slash + 1));
}

std::u16string CDeviceDescription_PlugIn::GetDirectory() {
    return directory_;
}

}  // namespace Qzpf
