/*
 * Maps a printer handle to a loaded binary description. GetDescription lists the printer's files,
 * hashes their metadata into a signature and looks up the paths and signature together; on a miss,
 * Load takes a matching cache image from disk or else parses the text, merges the
 * pre-configuration and saves a new image. The map owns the results and callers get bare pointers.
 * One lock shared by all instances is held for the whole of a lookup and load, so a second request
 * for the same set waits and then finds the entry.
 */
#include "framework/description/dqd_singleton.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_singleton_seams.h"
#include "framework/description/dqd_tree.h"
#include "framework/description/preconfig.h"
#include "framework/util/file_helpers.h"
#include "framework/util/hash.h"
#include "framework/util/spooler_info.h"
#include "platform/kernel/fileapi.h"

namespace Qzpf {

namespace {

// Made when the module is loaded, before the singleton, so that it outlives
// the singleton's destruction when the module is unloaded.
std::recursive_mutex g_cacheLock;

// The mutex has to be recursive: ForgetProcessDescriptions holds it while GetInstance takes it
// again on the same thread.
std::recursive_mutex& CacheLock() {
    return g_cacheLock;
}

// The size test comes first because the comparison reads four bytes inside the header. An image
// with another magic is turned down here even when it loaded without error.
bool IsCacheImage(const BinaryDescription& image) {
    const auto bytes = image.Bytes();
    return bytes.size() >= BinaryDescription::kHeaderSize &&
           std::memcmp(bytes.data() + BinaryDescription::kMagicOffset, "CDQD", 4) == 0;
}

// Deletes the pre-configuration's temporary file on every path.
class TempFile {
  public:
    explicit TempFile(std::u16string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

  private:
    std::u16string path_;
};

}  // namespace

CDQDSingleton* CDQDSingleton::GetInstance() {
    std::lock_guard<std::recursive_mutex> hold(CacheLock());
    static std::unique_ptr<CDQDSingleton> instance;
    if (!instance) instance = std::make_unique<CDQDSingleton>();
    return instance.get();
}

// Clearing destroys the descriptions, so pointers that GetDescription handed out earlier must not
// be used afterwards. The build count is not reset.
void ForgetProcessDescriptions() {
    std::lock_guard<std::recursive_mutex> hold(CacheLock());
    CDQDSingleton::GetInstance()->descriptions_.clear();
}

CDQDSingleton::CDQDSingleton() = default;

CDQDSingleton::~CDQDSingleton() {
    std::lock_guard<std::recursive_mutex> hold(CacheLock());
    descriptions_.clear();
}

// The ".cfg" path goes last even when it is empty, so two description files give a list of three
// paths.
CDQDSingleton::Key CDQDSingleton::KeyOf(const CDqdFileInfo& info, const std::u16string& cfgPath) {
    std::vector<std::u16string> paths = info.Files();
    paths.push_back(cfgPath);
    return Key{std::move(paths), ComputeSourceSignature(info, cfgPath)};
}

CDeviceDescription_PlugIn_bin* CDQDSingleton::GetDescription(HANDLE printer) {
    std::lock_guard<std::recursive_mutex> hold(CacheLock());
    printer_ = printer;
    CDqdFileInfo info(printer);
    const std::u16string cfgPath = info.GetConfigFilePath();
    Key key = KeyOf(info, cfgPath);
    auto it = descriptions_.find(key);
    if (it == descriptions_.end()) {
        const DWORD signature = key.second;
        // Load runs before anything is inserted, so an exception from it leaves the map unchanged.
        // Map entries do not move on later insertions, and an entry for older files stays beside
        // the new one.
        it = descriptions_.emplace(std::move(key), Load(info, cfgPath, signature)).first;
    }
    return it->second.description.get();
}

bool CDQDSingleton::GetLoadReport(HANDLE printer, LoadReport& report) {
    std::lock_guard<std::recursive_mutex> hold(CacheLock());
    CDqdFileInfo info(printer);
    auto it = descriptions_.find(KeyOf(info, info.GetConfigFilePath()));
    if (it == descriptions_.end()) return false;
    report = it->second.report;
    return true;
}

DWORD CDQDSingleton::ComputeSourceSignature(const CDqdFileInfo& info,
                                            const std::u16string& cfgPath) {
    std::vector<std::u16string> paths = info.Files();
    paths.push_back(cfgPath);
    CMyHash outer;
    for (const std::u16string& path : paths) {
        // A path that is empty or not found still adds the value of an untouched inner hash, which
        // keeps the place of each file in the sequence. File contents are not read.
        CMyHash inner;
        WIN32_FIND_DATAW found{};
        if (!path.empty() && FileExists(path.c_str(), &found)) {
            const size_t slash = path.find_last_of(u'\\');
            if (slash != std::u16string::npos) {
                const std::u16string name = path.substr(slash + 1);
                inner.AddWideString(name.c_str());
            }
            inner.AddDword(found.dwFileAttributes);
            inner.AddDword(found.ftLastWriteTime.dwLowDateTime);
            inner.AddDword(found.nFileSizeLow);
        }
        outer.AddDword(inner.GetValue());
    }
    return outer.GetValue();
}

CDQDSingleton::Entry CDQDSingleton::Load(const CDqdFileInfo& info, const std::u16string& cfgPath,
                                         DWORD signature) {
    // Binary images among the description files load through the image
    // loader, which validates them whole.
    RegisterBinaryDescriptionLoader();
    Entry entry;
    entry.report.signature = signature;

    std::unique_ptr<BinaryDescription> image;
    std::vector<std::u16string> locations;
    for (DWORD i = 0; i < info.GetCacheLocationCount(); ++i)
        locations.push_back(info.GetCacheFilePath(i));
    for (const std::u16string& path : locations) {
        if (image) break;
        if (path.empty()) continue;
        auto cached = std::make_unique<BinaryDescription>();
        // A cache file is taken only when it validated whole, is a cache
        // image and belongs to these very sources; anything else is rebuilt.
        if (cached->LoadFromFile(path.c_str()) && IsCacheImage(*cached) &&
            cached->Signature() == signature) {
            image = std::move(cached);
            entry.report.fromCache = true;
            entry.report.cachePath = path;
        }
    }

    if (!image) {
        CDqdTree tree(info.GetFileName(0));
        for (DWORD i = 1; i < info.GetFileCount(); ++i) tree.Load(info.GetFileName(i));
        CPreConfigInfo preconfig(info.Printer(), cfgPath.empty() ? nullptr : cfgPath.c_str());
        entry.report.preconfigError = preconfig.LastError();
        std::u16string textPath;
        if (preconfig.WriteText(textPath)) {
            // The guard exists before the parse, so the file is also deleted when Load throws.
            TempFile remove(textPath);
            tree.Load(textPath);
        }
        image = std::make_unique<BinaryDescription>();
        if (!image->BuildFromTree(tree))
            throw std::invalid_argument("description image: " + image->LastError());
        // Reached only after a successful build, so failed attempts are not counted.
        ++textBuilds_;
        // The first location that accepts the image ends the loop. A failed save is no error: the
        // image in memory is used either way.
        for (const std::u16string& path : locations) {
            if (!path.empty() && image->SaveCache(path.c_str(), signature)) {
                entry.report.cachePath = path;
                break;
            }
        }
    }

    entry.description = std::make_unique<CDeviceDescription_PlugIn_bin>(std::move(image));
    entry.description->SetDirectoryFromPath(info.GetFileName(0).c_str());
    entry.description->SetSignature(signature);
    return entry;
}

}  // namespace Qzpf
