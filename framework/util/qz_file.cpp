#include "framework/util/qz_file.h"

#include <algorithm>
#include <cstring>

// The platform's file calls are being written alongside; until their
// implementation is linked, a private POSIX shim with the same Win32 names
// keeps this file usable on native paths.
#define QZ_FILE_USE_PLATFORM 0

#if QZ_FILE_USE_PLATFORM
#include "platform/fileapi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_CURRENT = 1;

std::string NarrowPath(LPCWSTR path) {
    std::string out;
    for (const char16_t* p = path; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int Fd(HANDLE h) {
    return static_cast<int>(reinterpret_cast<intptr_t>(h)) - 1;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
    int flags = (access & GENERIC_WRITE) ? O_WRONLY : O_RDONLY;
    if (disposition == CREATE_ALWAYS) flags |= O_CREAT | O_TRUNC;
    int fd = ::open(NarrowPath(path).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd + 1));
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* done, void*) {
    ssize_t n = ::read(Fd(h), buffer, count);
    *done = n > 0 ? static_cast<DWORD>(n) : 0;
    return n >= 0;
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* done, void*) {
    ssize_t n = ::write(Fd(h), buffer, count);
    *done = n > 0 ? static_cast<DWORD>(n) : 0;
    return n >= 0;
}

BOOL CloseHandle(HANDLE h) {
    return ::close(Fd(h)) == 0;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* high, DWORD method) {
    int64_t d = distance;
    if (high) d = (static_cast<int64_t>(*high) << 32) | static_cast<uint32_t>(distance);
    off_t r = ::lseek(Fd(h), d,
                      method == FILE_CURRENT ? SEEK_CUR
                      : method == 2          ? SEEK_END
                                             : SEEK_SET);
    if (r < 0) return 0xFFFFFFFFu;
    if (high) *high = static_cast<LONG>(r >> 32);
    return static_cast<DWORD>(r);
}

DWORD GetFileSize(HANDLE h, DWORD* high) {
    struct stat st {};
    if (fstat(Fd(h), &st) != 0) return 0xFFFFFFFFu;
    if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    return static_cast<DWORD>(st.st_size);
}

}  // namespace
#endif

namespace Qzpf {

CQzFile::CQzFile() = default;

CQzFile::~CQzFile() {
    Close();
}

bool CQzFile::Open(LPCWSTR path, int mode) {
    Close();
    if (!path) return false;
    HANDLE h;
    if (mode == kModeWrite) {
        h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_READONLY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    handle_ = h;
    mode_ = mode == kModeWrite ? kModeWrite : kModeRead;
    pos_ = len_ = 0;
    return true;
}

BOOL CQzFile::Close() {
    if (!handle_) return 0;
    BOOL ok = CloseHandle(handle_);
    handle_ = nullptr;
    pos_ = len_ = 0;
    return ok;
}

bool CQzFile::Refill() {
    pos_ = len_ = 0;
    if (!handle_ || mode_ != kModeRead) return false;
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
    DWORD got = 0;
    if (!ReadFile(handle_, buffer_.get(), static_cast<DWORD>(kBufferSize), &got, nullptr))
        return false;
    len_ = got;
    return got > 0;
}

int CQzFile::NextByteSlow() {
    if (pos_ < len_) return buffer_[pos_++];
    if (!Refill()) return -1;
    return buffer_[pos_++];
}

int CQzFile::ReadByte() {
    return NextByte();
}

DWORD CQzFile::Read(void* buffer, DWORD count) {
    if (!handle_ || !buffer) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    DWORD done = 0;
    size_t ahead = std::min<size_t>(len_ - pos_, count);
    if (ahead) {
        std::memcpy(out, buffer_.get() + pos_, ahead);
        pos_ += ahead;
        done = static_cast<DWORD>(ahead);
    }
    while (done < count) {
        DWORD got = 0;
        if (!ReadFile(handle_, out + done, count - done, &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

bool CQzFile::DropReadAhead() {
    size_t ahead = len_ - pos_;
    pos_ = len_ = 0;
    if (ahead == 0) return true;
    LONG high = -1;
    return SetFilePointer(handle_, -static_cast<LONG>(ahead), &high, FILE_CURRENT) != 0xFFFFFFFFu;
}

DWORD CQzFile::Write(const void* buffer, DWORD count) {
    if (!handle_ || !buffer) return 0;
    if (!DropReadAhead()) return 0;
    DWORD done = 0;
    if (!WriteFile(handle_, buffer, count, &done, nullptr)) return 0;
    return done;
}

int CQzFile::IsAtEnd() {
    if (!handle_) return 1;
    if (pos_ < len_) return 0;
    if (mode_ == kModeRead) return Refill() ? 0 : 1;
    LONG high = 0;
    DWORD low = SetFilePointer(handle_, 0, &high, FILE_CURRENT);
    uint64_t position = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
    return position >= GetSize() ? 1 : 0;
}

uint64_t CQzFile::GetSize() {
    if (!handle_) return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(handle_, &high);
    if (low == 0xFFFFFFFFu && high == 0) return 0;
    return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace Qzpf
