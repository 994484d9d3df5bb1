// The description file set of a printer's driver: which dependent files hold
// the description (in load order) and where its image cache file lives.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Built for a printer handle; construction raises std::invalid_argument
// ("CDqdFileInfo") when the driver's dependent files cannot be read, with the
// cause nested in it (std::rethrow_if_nested).
class CDqdFileInfo {
  public:
    explicit CDqdFileInfo(HANDLE printer);
    virtual ~CDqdFileInfo();

    // ".dqd" and ".dqdb" files (as listed), then ".dqdt", then ".dqds".
    virtual DWORD GetFileCount() const;
    // Path i, empty past the end.
    virtual std::u16string GetFileName(DWORD i) const;
    virtual DWORD GetCacheLocationCount() const { return 2; }
    // Location 0: the description folder; 1: the temporary folder. Empty when
    // the location has no folder (no description file with a folder, or no
    // temporary folder), so that a bare name is never resolved against
    // whatever the current folder happens to be.
    virtual std::u16string GetCacheFilePath(DWORD i) const;

    // The name part of the first ".dqdc" dependent file given with a folder,
    // else "<driver name>.dqdc" (characters that cannot be part of a file
    // name written as '_'; ".dqdc" for a driver without a name). Any failure
    // raises std::invalid_argument ("getCacheFileName") with its cause nested.
    std::u16string getCacheFileName() const;
    // The first ".cfg" dependent file; empty when there is none.
    std::u16string GetConfigFilePath() const;

    const std::vector<std::u16string>& Files() const { return files_; }
    const std::u16string& Folder() const { return folder_; }
    HANDLE Printer() const { return printer_; }

  private:
    // The driver information is read once: every answer comes from it.
    std::vector<std::u16string> dependent_;
    std::u16string driverName_;
    std::vector<std::u16string> files_;
    std::u16string folder_;
    HANDLE printer_;
};

}  // namespace Qzpf
