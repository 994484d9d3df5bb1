// The process-wide description cache: one binary description per description
// file set (the printer driver's description files and its ".cfg" file),
// loaded from the image cache file when its signature matches and otherwise
// parsed from the text and written to the cache for the next process.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_file_info.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDQDSingleton {
  public:
    // How the description of one file set was obtained.
    struct LoadReport {
        bool fromCache = false;
        // The cache file read, or the one written (empty when no location
        // could be written; the image is used from memory then).
        std::u16string cachePath;
        DWORD signature = 0;
        // Why the ".cfg" file was refused when the description was built
        // (the description is built without it then); empty otherwise.
        std::string preconfigError;
    };

    // The process's cache, created on first use under the process-wide lock
    // and destroyed at process exit.
    static CDQDSingleton* GetInstance();

    // A separate cache (tools and tests that need a "new process" view);
    // it shares the process-wide lock with the singleton.
    CDQDSingleton();
    CDQDSingleton(const CDQDSingleton&) = delete;
    CDQDSingleton& operator=(const CDQDSingleton&) = delete;
    virtual ~CDQDSingleton();

    // The description of the printer's file set, loaded on the first request
    // for that set as the files are now (their signature) and kept for the
    // life of the cache. Printers of the same driver share one description;
    // a printer of another driver gets its own, and so does a file set that
    // changed under the same paths (a driver upgrade): it is read again, and
    // the description of the earlier files stays valid for its holders.
    // Parse failures (std::invalid_argument) pass out and nothing is stored,
    // so the next call tries again.
    virtual CDeviceDescription_PlugIn_bin* GetDescription(HANDLE printer);
    // The signature of the description files and the ".cfg" file: names,
    // attributes, write times and sizes.
    virtual DWORD ComputeSourceSignature(const CDqdFileInfo& info, const std::u16string& cfgPath);

    // How the printer's description was loaded; false when the printer's
    // files as they are now are not loaded.
    bool GetLoadReport(HANDLE printer, LoadReport& report);
    // Number of descriptions this cache built from the text.
    size_t TextBuildCount() const { return textBuilds_; }
    // Number of distinct file sets loaded.
    size_t DescriptionCount() const { return descriptions_.size(); }

  private:
    struct Entry {
        std::unique_ptr<CDeviceDescription_PlugIn_bin> description;
        LoadReport report;
    };
    // The file paths and the ".cfg" path, with the files' signature.
    using Key = std::pair<std::vector<std::u16string>, DWORD>;

    Key KeyOf(const CDqdFileInfo& info, const std::u16string& cfgPath);
    Entry Load(const CDqdFileInfo& info, const std::u16string& cfgPath, DWORD signature);

    std::map<Key, Entry> descriptions_;
    friend void ForgetProcessDescriptions();
    HANDLE printer_ = nullptr;
    size_t textBuilds_ = 0;
};

}  // namespace Qzpf
