#include "framework/model/data_cache.h"

#include <cstring>

namespace Qzpf {

CDataCache::~CDataCache() = default;

bool CDataCache::Lookup(std::string_view key, DWORD* type, const BYTE** data, DWORD* size) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    if (type) *type = it->second.type;
    if (data) *data = it->second.data.get();
    if (size) *size = it->second.size;
    return true;
}

bool CDataCache::Store(std::string_view key, DWORD type, const BYTE* data, DWORD size) {
    if (!data || entries_.find(key) != entries_.end()) return false;
    Entry entry;
    entry.type = type;
    // A block of at least one byte, so that an empty answer still has an
    // address of its own.
    entry.data = std::make_unique<BYTE[]>(size ? size : 1);
    if (size) std::memcpy(entry.data.get(), data, size);
    entry.size = size;
    entries_.emplace(std::string(key), std::move(entry));
    return true;
}

}  // namespace Qzpf
