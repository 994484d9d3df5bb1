// The answer cache of the plug-in device model: typed data blocks by key, so
// that an answer made once (a converted text, a fixed size) is handed out
// again as the same pointer for the model's life.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CDataCache {
  public:
    CDataCache() = default;
    CDataCache(const CDataCache&) = delete;
    CDataCache& operator=(const CDataCache&) = delete;
    virtual ~CDataCache();

    // True with the stored type, block and size when `key` is present; the
    // block lives as long as the cache.
    virtual bool Lookup(std::string_view key, DWORD* type, const BYTE** data, DWORD* size) const;
    // Keeps a copy of `size` bytes of `data` under `key`. Nothing is stored
    // for a null `data` or a key already present (the first answer stays, so
    // pointers handed out before remain valid); true when stored.
    virtual bool Store(std::string_view key, DWORD type, const BYTE* data, DWORD size);

  private:
    struct Entry {
        DWORD type = 0;
        std::unique_ptr<BYTE[]> data;
        DWORD size = 0;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace Qzpf
