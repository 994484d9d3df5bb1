// A thin file object over the Win32 file calls, with a read buffer so that
// byte-by-byte readers (the description parser) cost no system call per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CQzFile {
  public:
    static constexpr int kModeRead = 0;
    static constexpr int kModeWrite = 1;
    static constexpr int kModeCreateNew = 2;
    static constexpr size_t kBufferSize = 64 * 1024;

    CQzFile();
    CQzFile(const CQzFile&) = delete;
    CQzFile& operator=(const CQzFile&) = delete;
    // Closes an open handle.
    virtual ~CQzFile();

    // Closes an open handle first. Mode 1 creates the file for writing (an
    // existing one is emptied); mode 2 creates it for writing only when no file
    // of that name exists, shared with nobody; any other mode opens an existing
    // file for reading. True when a handle was got.
    virtual bool Open(LPCWSTR path, int mode);
    // Returns the CloseHandle result; 0 when nothing was open.
    virtual BOOL Close();
    // The next byte (0-255), or -1 at the end, on failure or with no file open.
    // Buffered, with exactly the results of one-byte reads.
    virtual int ReadByte();
    // Bytes read or written; 0 on failure or with no file open.
    virtual DWORD Read(void* buffer, DWORD count);
    virtual DWORD Write(const void* buffer, DWORD count);
    // 1 at the end of the file or with no file open, else 0 (position unchanged).
    virtual int IsAtEnd();
    // The file's size in bytes (position unchanged); 0 with no file open.
    virtual uint64_t GetSize();
    // Moves to `offset` from the file's start (bytes read ahead dropped);
    // false on failure or with no file open.
    virtual bool Seek(uint64_t offset);

    bool IsOpen() const { return handle_ != nullptr; }

    // Inline forms of ReadByte and IsAtEnd for readers' inner loops.
    int NextByte() { return pos_ < len_ ? buffer_[pos_++] : NextByteSlow(); }
    bool AtEnd() { return pos_ >= len_ && IsAtEnd() != 0; }
    // The bytes already read ahead (they come next), and consuming some of them.
    std::span<const uint8_t> Buffered() const { return {buffer_.get() + pos_, len_ - pos_}; }
    void Consume(size_t count) { pos_ += count < len_ - pos_ ? count : len_ - pos_; }

  private:
    int NextByteSlow();
    // Reads the next chunk into the empty buffer; false at the end or on failure.
    bool Refill();
    // Moves the handle back over bytes read ahead but not consumed.
    bool DropReadAhead();

    HANDLE handle_ = nullptr;
    int mode_ = kModeRead;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t pos_ = 0;
    size_t len_ = 0;
};

}  // namespace Qzpf
