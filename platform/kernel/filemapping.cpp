/*
 * Serves Windows' file mapping calls with mmap. CreateFileMappingW turns a file handle into a
 * registered object with a duplicated descriptor and a fixed size; MapViewOfFile checks a request
 * against that size, maps it and records the view. UnmapViewOfFile works from this record alone, a
 * table shared under one mutex, because munmap needs a length and the Windows call passes only an
 * address.
 */
#include "platform/kernel/filemapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/handles.h"
#include "platform/kernel/file_status.h"

namespace {

constexpr uint64_t kMappingGranularity = 64 * 1024;  // GetSystemInfo's dwAllocationGranularity

// A mapping keeps a descriptor of its own: the file's handle may be closed
// before the views are made.
class FileMappingObject : public qz::KernelObject {
  public:
    FileMappingObject(int fd, uint64_t size) : fd(fd), size(size) {}
    ~FileMappingObject() override { close(); }
    bool close() override {
        // The destructor calls this again after an explicit close; the negative fd makes that
        // second call do nothing, where closing the old number could hit a descriptor opened
        // since.
        if (fd < 0) return true;
        const int r = ::close(fd);
        fd = -1;
        return r == 0;
    }
    int fd;
    uint64_t size;
};

// The views made and not unmapped yet: start address -> length.
std::mutex& ViewsLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<uintptr_t, size_t>& Views() {
    static auto* views = new std::map<uintptr_t, size_t>;
    return *views;
}

}  // namespace

HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES /*lpFileMappingAttributes*/,
                                 DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                 LPCWSTR lpName) {
    if (hFile == INVALID_HANDLE_VALUE || lpName || flProtect != PAGE_READONLY)
        return qz::Fail<HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
    bool canRead = false;
    const int fd = qz::FileDescriptorOf(hFile, &canRead);
    if (fd < 0) return nullptr;
    if (!canRead) return qz::Fail<HANDLE>(ERROR_ACCESS_DENIED, nullptr);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return qz::Fail<HANDLE>(qz::ErrorFromErrno(errno), nullptr);
    if (!S_ISREG(st.st_mode)) return qz::Fail<HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    const uint64_t asked = uint64_t{dwMaximumSizeHigh} << 32 | dwMaximumSizeLow;
    if (asked == 0 && fileSize == 0) return qz::Fail<HANDLE>(ERROR_FILE_INVALID, nullptr);
    if (asked > fileSize) return qz::Fail<HANDLE>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    // The duplicate shares the open file description, so a flock taken by CreateFileW lasts until
    // the mapping's descriptor is closed too.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return qz::Fail<HANDLE>(qz::ErrorFromErrno(errno), nullptr);
    HANDLE h =
        qz::RegisterHandle(std::make_shared<FileMappingObject>(own, asked ? asked : fileSize));
    SetLastError(ERROR_SUCCESS);
    return h;
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                            DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                            SIZE_T dwNumberOfBytesToMap) {
    auto mapping = qz::LookupHandleAs<FileMappingObject>(hFileMappingObject);
    if (!mapping || mapping->fd < 0) return qz::Fail<LPVOID>(ERROR_INVALID_HANDLE, nullptr);
    // Tested before the read bit: FILE_MAP_ALL_ACCESS contains the write bits and has to end here,
    // not as an invalid parameter.
    if (dwDesiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY))
        return qz::Fail<LPVOID>(ERROR_ACCESS_DENIED, nullptr);
    if (!(dwDesiredAccess & FILE_MAP_READ) || (dwDesiredAccess & ~FILE_MAP_ALL_ACCESS))
        return qz::Fail<LPVOID>(ERROR_INVALID_PARAMETER, nullptr);
    const uint64_t offset = uint64_t{dwFileOffsetHigh} << 32 | dwFileOffsetLow;
    if (offset % kMappingGranularity) return qz::Fail<LPVOID>(ERROR_MAPPED_ALIGNMENT, nullptr);
    // The offset is compared first so that the subtraction cannot wrap. With a size of 131082,
    // offset 131072 leaves 10 bytes, and a count of 11 is refused.
    if (offset >= mapping->size || dwNumberOfBytesToMap > mapping->size - offset)
        return qz::Fail<LPVOID>(ERROR_ACCESS_DENIED, nullptr);
    const size_t length =
        dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<size_t>(mapping->size - offset);
    // MAP_SHARED lets the view show later writes to the file.
    void* view =
        ::mmap(nullptr, length, PROT_READ, MAP_SHARED, mapping->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) return qz::Fail<LPVOID>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    std::lock_guard hold(ViewsLock());
    Views()[reinterpret_cast<uintptr_t>(view)] = length;
    return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    const auto at = reinterpret_cast<uintptr_t>(lpBaseAddress);
    uintptr_t start = 0;
    size_t length = 0;
    {
        std::lock_guard hold(ViewsLock());
        auto& views = Views();
        // The candidate is the last view starting at or below the address. For one at 0x10000 of
        // length 100, 0x10063 is inside and 0x10064 is not. Null or an empty table gives begin().
        auto it = views.upper_bound(at);
        if (it == views.begin() || at - std::prev(it)->first >= std::prev(it)->second)
            return qz::Fail(ERROR_INVALID_ADDRESS, FALSE);
        --it;
        start = it->first;
        length = it->second;
        // Erased before munmap: once the range is free, another thread's mmap may get the same
        // address, and a late erase would drop its entry.
        views.erase(it);
    }
    ::munmap(reinterpret_cast<void*>(start), length);
    return TRUE;
}
