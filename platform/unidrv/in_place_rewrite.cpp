#include "platform/unidrv/in_place_rewrite.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace qz::unidrv {
namespace {

class Rewrite {
  public:
    explicit Rewrite(int fd) : fd_(fd) {}
    // The bytes [from, to) of the file are in `piece`.
    void Read(const BYTE* piece, uint64_t from, uint64_t to) {
        piece_ = reinterpret_cast<uintptr_t>(piece);
        pieceAt_ = from;
        readTo_ = to;
    }
    void Keep(const BYTE* bytes, size_t size) {
        if (size == 0 || failed_) return;
        // The piece's own bytes at their own place: already in the file.
        const auto at = reinterpret_cast<uintptr_t>(bytes);
        if (!changed_ && at >= piece_ && at - piece_ < readTo_ - pieceAt_ &&
            pieceAt_ + (at - piece_) == written_) {
            written_ += size;
            return;
        }
        changed_ = true;
        held_.insert(held_.end(), bytes, bytes + size);
        if (held_.size() >= kHeld) WriteHeld(readTo_);
    }
    // Writes what is held, up to the file offset `limit`.
    void WriteHeld(uint64_t limit) {
        size_t done = 0;
        while (!failed_ && done < held_.size() && written_ < limit) {
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>(held_.size() - done, limit - written_));
            const ssize_t w = ::pwrite(fd_, held_.data() + done, n, static_cast<off_t>(written_));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                failed_ = true;
                break;
            }
            done += static_cast<size_t>(w);
            written_ += static_cast<uint64_t>(w);
        }
        held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(done));
    }
    // Everything held written, the file cut after it (also when bytes at
    // its end were only left out).
    bool End() {
        if (!changed_ && written_ != readTo_) changed_ = true;
        if (!changed_) return !failed_;
        WriteHeld(std::numeric_limits<uint64_t>::max());
        return !failed_ && held_.empty() && ::ftruncate(fd_, static_cast<off_t>(written_)) == 0;
    }
    bool Failed() const { return failed_; }
    bool Changed() const { return changed_; }

  private:
    // Held bytes go out once this many gather (as far as the read allows).
    static constexpr size_t kHeld = 256 * 1024;
    const int fd_;
    uintptr_t piece_ = 0;
    uint64_t pieceAt_ = 0, readTo_ = 0;
    uint64_t written_ = 0;  // the file is final before this offset
    bool changed_ = false;
    bool failed_ = false;
    std::vector<BYTE> held_;
};

}  // namespace

bool RewriteInPlace(int fd, size_t pieceBytes,
                    const std::function<void(const BYTE*, size_t, const KeepBytes&)>& pass,
                    const std::function<void(const KeepBytes&)>& end, bool* changed) {
    if (changed) *changed = false;
    pieceBytes = std::max<size_t>(pieceBytes, 1);
    std::unique_ptr<BYTE[]> piece(new BYTE[pieceBytes]);
    Rewrite rewrite(fd);
    const KeepBytes keep = [&rewrite](const BYTE* bytes, size_t size) {
        rewrite.Keep(bytes, size);
    };
    for (uint64_t at = 0;;) {
        const ssize_t n = ::pread(fd, piece.get(), pieceBytes, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        rewrite.Read(piece.get(), at, at + static_cast<uint64_t>(n));
        pass(piece.get(), static_cast<size_t>(n), keep);
        at += static_cast<uint64_t>(n);
        rewrite.WriteHeld(at);
        if (rewrite.Failed()) break;
    }
    if (!rewrite.Failed()) end(keep);
    const bool ok = rewrite.End();
    if (changed) *changed = rewrite.Changed();
    return ok;
}

}  // namespace qz::unidrv
