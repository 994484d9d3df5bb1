#include "framework/description/dqd_file_info.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "framework/util/spooler_info.h"
#include "platform/kernel/fileapi.h"

namespace Qzpf {

CDqdFileInfo::CDqdFileInfo(HANDLE printer) : printer_(printer) {
    try {
        CDriverInfo3 driver(printer);
        DRIVER_INFO_3W* d = driver.GetInfo();
        if (!d) throw std::runtime_error("no driver information");
        if (d->pName) driverName_ = d->pName;
        for (LPCWSTR e = d->pDependentFiles; e && *e; e = NextMultiSzEntry(e))
            dependent_.emplace_back(e);
        const std::vector<std::u16string>& entries = dependent_;
        using Group = std::array<std::u16string_view, 2>;
        const Group groups[] = {{u".dqdb", u".dqd"}, {u".dqdt", u""}, {u".dqds", u""}};
        for (const Group& group : groups) {
            for (const std::u16string& entry : entries) {
                if (HasFileExtension(entry, group[0]) ||
                    (!group[1].empty() && HasFileExtension(entry, group[1])))
                    files_.push_back(entry);
            }
        }
    } catch (const std::exception&) {
        // The cause stays nested in the exception (DescribeException shows it).
        std::throw_with_nested(std::invalid_argument("CDqdFileInfo"));
    }
    if (!files_.empty()) {
        const size_t slash = files_.front().find_last_of(u'\\');
        if (slash != std::u16string::npos) folder_ = files_.front().substr(0, slash + 1);
    }
}

CDqdFileInfo::~CDqdFileInfo() = default;

DWORD CDqdFileInfo::GetFileCount() const {
    return static_cast<DWORD>(files_.size());
}

std::u16string CDqdFileInfo::GetFileName(DWORD i) const {
    return i < files_.size() ? files_[i] : std::u16string();
}

std::u16string CDqdFileInfo::getCacheFileName() const {
    try {
        for (const std::u16string& entry : dependent_) {
            if (!HasFileExtension(entry, u".dqdc")) continue;
            const size_t slash = entry.find_last_of(u'\\');
            if (slash == std::u16string::npos) continue;
            std::u16string name = entry.substr(slash + 1);
            if (!name.empty()) return name;
        }
        // A driver without a name gives the bare ".dqdc": the description
        // still loads and caches, as it does for any other driver.
        const std::u16string& driver = driverName_;
        // A driver name may hold characters that cannot be part of a file name
        // ("PCL/PS-Series"); they would send the cache into a folder that does
        // not exist.
        std::u16string name = driver;
        for (char16_t& c : name) {
            if (c < 0x20 ||
                std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
                c = u'_';
        }
        return name + u".dqdc";
    } catch (const std::exception&) {
        std::throw_with_nested(std::invalid_argument("getCacheFileName"));
    }
}

std::u16string CDqdFileInfo::GetConfigFilePath() const {
    for (const std::u16string& entry : dependent_) {
        if (HasFileExtension(entry, u".cfg")) return entry;
    }
    return {};
}

std::u16string CDqdFileInfo::GetCacheFilePath(DWORD i) const {
    std::u16string folder = u"C:\\temp\\";
    if (i == 0) {
        folder = folder_;
    } else if (i == 1) {
        // Folders longer than 8191 characters are not taken. A short buffer
        // first: the answer tells the size a longer folder needs.
        WCHAR shortBuffer[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, shortBuffer);
        if (n <= MAX_PATH) {
            folder.assign(shortBuffer, n);
        } else if (n <= 8192) {
            std::u16string buffer(8192, u'\0');
            n = GetTempPathW(8192, buffer.data());
            folder = n < 8192 ? buffer.substr(0, n) : folder;
        }
    }
    if (folder.empty()) return {};
    return folder + getCacheFileName();
}

}  // namespace Qzpf
