/*
 * Wraps one Win32 file handle and serves byte reads from a read-ahead buffer that Refill loads in
 * chunks. Block reads first drain that buffer, then go straight to the handle. While bytes remain
 * buffered, the handle stands len_ - pos_ bytes past the caller's position, so code that uses the
 * handle's own position must first drain, drop or step back over them.
 */
#include "framework/util/qz_file.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/fileapi.h"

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
    } else if (mode == kModeCreateNew) {
        h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    } else {
        h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_READONLY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    handle_ = h;
    // Both writing modes are stored as kModeWrite, because later calls only ask whether reading
    // through the buffer is allowed.
    mode_ = mode == kModeWrite || mode == kModeCreateNew ? kModeWrite : kModeRead;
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
        // A short read does not end the loop; zero bytes or a failure does, and the bytes gathered
        // so far are still returned.
        if (!ReadFile(handle_, out + done, count - done, &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

bool CQzFile::DropReadAhead() {
    size_t ahead = len_ - pos_;
    pos_ = len_ = 0;
    if (ahead == 0) return true;
    // The distance is negative and 64 bits wide, so the high half starts as -1 to extend the sign:
    // with 100 bytes unread, the pair means 100 bytes back.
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

bool CQzFile::Seek(uint64_t offset) {
    if (!handle_) return false;
    pos_ = len_ = 0;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != FALSE;
}

int CQzFile::IsAtEnd() {
    if (!handle_) return 1;
    if (pos_ < len_) return 0;
    // Probing for the end may load a chunk, but those bytes stay buffered for the next read, so
    // the caller's position does not move. A failed read also counts as the end.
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
