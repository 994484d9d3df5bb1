/*
 * Records, for the calling thread, how to undo each file write made while its journal is open, and
 * plays the records back when the change is dropped. OpenWriteJournal makes the file and puts its
 * descriptor in the thread's state; RecordWrite then appends a record before a write, holding
 * either the store operations that Undo works out or the whole former content. CloseWriteJournal
 * removes the file or hands it to RecoverWriteJournal, which parses the records and undoes them
 * from last to first. The busy flag in the thread's state keeps the writes made while undoing from
 * being recorded themselves.
 */
#include "platform/kernel/write_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/kernel/textstore.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[4] = {'Q', 'Z', 'J', '1'};
// A record's body is at most this long (a store file is far smaller).
constexpr uint32_t kMaxRecord = uint32_t{1} << 30;

// These numbers are stored in journal files that a later process may read, so changing one would
// make an older journal undo the wrong thing. ParseRecord also relies on kSetValue being the
// lowest operation and kCreateKey the highest.
enum : uint8_t { kWholeFile = 1, kStoreChanges = 2 };
enum : uint8_t { kSetValue = 1, kRemoveValue = 2, kRemoveKey = 3, kCreateKey = 4 };

struct JournalState {
    int fd = -1;
    fs::path file;
    bool busy = false;  // recording or undoing: the layer's own writes are not recorded
    std::vector<fs::path> heldLocks;
};

JournalState& State() {
    thread_local JournalState state;
    return state;
}

uint32_t Fnv1a(std::string_view bytes) {
    uint32_t h = 2166136261u;
    for (const char c : bytes) {
        // Through uint8_t, so that a byte above 0x7F is not sign-extended into the upper bits
        // where char is signed.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

// ---- writing a record ------------------------------------------------------------------------

class Out {
  public:
    void U8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void Bytes(std::string_view v) {
        U32(static_cast<uint32_t>(v.size()));
        bytes_.append(v);
    }
    void Text(std::u16string_view v) {
        // The length counts UTF-16 units, not bytes: "ab" becomes 2 followed by the four bytes 61
        // 00 62 00.
        U32(static_cast<uint32_t>(v.size()));
        for (const char16_t c : v) {
            bytes_.push_back(static_cast<char>(c & 0xFF));
            bytes_.push_back(static_cast<char>(c >> 8));
        }
    }
    std::string& Result() { return bytes_; }

  private:
    std::string bytes_;
};

// ---- reading a record ------------------------------------------------------------------------

class In {
  public:
    explicit In(std::string_view bytes) : bytes_(bytes) {}
    bool U8(uint8_t& v) {
        if (at_ + 1 > bytes_.size()) return false;
        v = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    bool U32(uint32_t& v) {
        // at_ never passes the size, so this subtraction cannot wrap, whereas adding a length read
        // from the file to at_ might.
        if (bytes_.size() - at_ < 4) return false;
        v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes_[at_ + i]);
        at_ += 4;
        return true;
    }
    bool Bytes(std::string& v) {
        uint32_t n = 0;
        if (!U32(n) || bytes_.size() - at_ < n) return false;
        v.assign(bytes_.substr(at_, n));
        at_ += n;
        return true;
    }
    bool Text(std::u16string& v) {
        uint32_t n = 0;
        // Checked before the resize, so a damaged count allocates nothing. With 5 bytes left, 5 /
        // 2 = 2 units fit and a count of 3 fails.
        if (!U32(n) || (bytes_.size() - at_) / 2 < n) return false;
        v.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            v[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes_[at_ + 2 * i]) |
                                         static_cast<uint8_t>(bytes_[at_ + 2 * i + 1]) << 8);
        at_ += size_t{2} * n;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

  private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// Which fields matter depends on the kind: type and data for kSetValue, name for that and
// kRemoveValue, only the key for the other two. Unused fields are still written, empty, so the
// operations share one layout.
struct StoreOp {
    uint8_t kind = 0;
    std::u16string key, name;
    uint32_t type = 0;
    std::string data;
};

struct Record {
    uint8_t kind = 0;
    std::string path, lock;  // below the machine root
    bool existed = false;    // whole file: there was one
    std::string before;      // whole file: its content
    std::vector<StoreOp> ops;
};

bool ParseRecord(std::string_view body, Record& r) {
    In in(body);
    if (!in.U8(r.kind) || !in.Bytes(r.path) || !in.Bytes(r.lock)) return false;
    if (r.kind == kWholeFile) {
        uint8_t existed = 0;
        if (!in.U8(existed) || existed > 1 || !in.Bytes(r.before)) return false;
        r.existed = existed == 1;
        return in.AtEnd();
    }
    if (r.kind != kStoreChanges) return false;
    uint32_t count = 0;
    if (!in.U32(count)) return false;
    // Nothing is reserved from the count: an operation takes at least 17 bytes, so a count that is
    // too large fails once the body runs out.
    for (uint32_t i = 0; i < count; ++i) {
        StoreOp op;
        if (!in.U8(op.kind) || op.kind < kSetValue || op.kind > kCreateKey || !in.Text(op.key) ||
            !in.Text(op.name) || !in.U32(op.type) || !in.Bytes(op.data))
            return false;
        r.ops.push_back(std::move(op));
    }
    return in.AtEnd();
}

// The records of a journal's bytes, up to the first one cut short or damaged;
// false when the bytes do not begin as a journal.
bool ParseJournal(std::string_view bytes, std::vector<Record>& records) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    std::string_view rest = bytes.substr(sizeof kMagic);
    while (rest.size() >= 8) {
        In head(rest.substr(0, 8));
        uint32_t size = 0, hash = 0;
        head.U32(size);
        head.U32(hash);
        if (size > kMaxRecord || rest.size() - 8 < size) break;
        const std::string_view body = rest.substr(8, size);
        Record r;
        // The hash is checked before the body is parsed. Stopping here still returns true with the
        // records read so far, so a torn last record does not keep the earlier writes from being
        // undone.
        if (Fnv1a(body) != hash || !ParseRecord(body, r)) break;
        records.push_back(std::move(r));
        rest.remove_prefix(8 + size);
    }
    return true;
}

// ---- what undoes a change of a store file ----------------------------------------------------

std::u16string Join(const std::u16string& path, const std::u16string& name) {
    return path.empty() ? name : path + u"\\" + name;
}

std::string DataOf(const StoreValue& v) {
    return std::string(reinterpret_cast<const char*>(v.data.data()), v.data.size());
}

// Puts back `key` (at `path`) whole: the key, its values and keys below it.
void Restore(const StoreKey& key, const std::u16string& path, std::vector<StoreOp>& ops) {
    // The key itself comes first, so one with neither values nor children is brought back too.
    ops.push_back({kCreateKey, path, {}, 0, {}});
    for (const StoreValue& v : key.values())
        ops.push_back({kSetValue, path, v.name, v.type, DataOf(v)});
    for (const auto& [name, child] : key.children())
        Restore(*child, Join(path, child->name()), ops);
}

// What turns `now` back into `was` (the key at `path` in both).
void Undo(const StoreKey& was, const StoreKey& now, const std::u16string& path,
          std::vector<StoreOp>& ops) {
    // Say key A held x=1 and the write set x=2, added y to A and added key B: the operations are
    // remove B, set x=1 in A, remove y from A. What is equal on both sides yields nothing.
    for (const auto& [name, child] : now.children())
        if (!was.child(child->name()))
            ops.push_back({kRemoveKey, Join(path, child->name()), {}, 0, {}});
    for (const auto& [name, child] : was.children()) {
        const StoreKey* kept = now.child(child->name());
        if (!kept)
            Restore(*child, Join(path, child->name()), ops);
        else
            Undo(*child, *kept, Join(path, child->name()), ops);
    }
    for (const StoreValue& v : was.values()) {
        const StoreValue* n = now.value(v.name);
        if (!n || n->type != v.type || n->data != v.data)
            ops.push_back({kSetValue, path, v.name, v.type, DataOf(v)});
    }
    for (const StoreValue& v : now.values())
        if (!was.value(v.name)) ops.push_back({kRemoveValue, path, v.name, 0, {}});
}

void Apply(const std::vector<StoreOp>& ops, TextStore& store) {
    for (const StoreOp& op : ops) {
        switch (op.kind) {
            case kSetValue:
                store.create(op.key).setValue(
                    op.name, op.type,
                    std::span<const BYTE>(reinterpret_cast<const BYTE*>(op.data.data()),
                                          op.data.size()));
                break;
            case kRemoveValue:
                if (StoreKey* key = store.find(op.key)) key->removeValue(op.name);
                break;
            case kRemoveKey:
                if (!op.key.empty()) store.remove(op.key);
                break;
            case kCreateKey:
                store.create(op.key);
                break;
        }
    }
}

// ---- paths below the machine root ------------------------------------------------------------

std::optional<std::string> BelowRoot(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    // Both paths are resolved the same way, links included, before they are compared.
    // weakly_canonical accepts a path whose last parts do not exist yet, as with a file about to
    // be made.
    const fs::path root = fs::weakly_canonical(MachineRoot(), ec);
    if (ec || root.empty()) return std::nullopt;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return std::nullopt;
    const fs::path rel = full.lexically_relative(root);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return std::nullopt;
    return rel.generic_string();
}

// Turns a path read from a journal back into a full one. An absolute path or one with a dot part
// is refused, so the result cannot climb out of the root by its parts; an empty one gives nothing,
// which for a lock means that none was recorded.
std::optional<fs::path> UnderRoot(const std::string& rel) {
    const fs::path p(rel);
    if (rel.empty() || p.is_absolute()) return std::nullopt;
    for (const fs::path& part : p)
        if (part == ".." || part == ".") return std::nullopt;
    return MachineRoot() / p;
}

bool Holds(const JournalState& s, const fs::path& lock) {
    for (const fs::path& held : s.heldLocks)
        if (held == lock) return true;
    return false;
}

// Undoes one recorded write; false when the file cannot be written.
bool UndoRecord(const Record& r) {
    const std::optional<fs::path> path = UnderRoot(r.path);
    if (!path) return true;  // not one of the machine's files: nothing of ours to undo
    // Held for the rest of the function, unless this thread has the lock already, as when a change
    // is undone under the lock it was made under.
    std::optional<FileLock> lock;
    if (const std::optional<fs::path> lockFile = UnderRoot(r.lock);
        lockFile && !Holds(State(), *lockFile))
        lock.emplace(*lockFile);
    std::error_code ec;
    // A file that is not there, in a folder that is not there, never got the
    // write (it failed): nothing of it to undo.
    if (!fs::is_directory(path->parent_path(), ec)) return true;
    if (r.kind == kWholeFile) {
        if (r.existed) return WriteFileAtomically(*path, r.before);
        // remove reports no error for a missing file, so undoing the same record a second time
        // succeeds as well.
        fs::remove(*path, ec);
        return !ec;
    }
    if (!fs::exists(*path, ec)) return true;
    std::optional<TextStore> store = TextStore::load(*path);
    if (!store) store.emplace();  // a file damaged since: its values are lost already
    Apply(r.ops, *store);
    return store->save(*path);
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// Flushes the folder's entry of a file made or removed.
void SyncFolderOf(const fs::path& file) {
    if (!DurableWrites()) return;
    const int dfd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

}  // namespace

bool OpenWriteJournal(const fs::path& journal, std::string* error) {
    JournalState& s = State();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (s.fd >= 0) return fail("a change is under way already");
    std::error_code ec;
    fs::create_directories(journal.parent_path(), ec);
    // O_EXCL makes an existing journal an error instead of reusing it: it may hold the only means
    // to undo an earlier change.
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(journal.string() + " cannot be made: " + std::strerror(errno));
    // A half-made journal is removed again, else O_EXCL would refuse the next open.
    if (!WriteAll(fd, std::string_view(kMagic, sizeof kMagic)) ||
        (DurableWrites() && ::fsync(fd) != 0)) {
        ::close(fd);
        ::unlink(journal.c_str());
        return fail(journal.string() + " cannot be written");
    }
    SyncFolderOf(journal);
    s.fd = fd;
    s.file = journal;
    return true;
}

bool WriteJournalOpen() {
    return State().fd >= 0;
}

bool CloseWriteJournal(bool keep) {
    JournalState& s = State();
    if (s.fd < 0) return false;
    ::close(s.fd);
    // Cleared before either way out, so the thread counts as having no journal even when the
    // removing or undoing fails.
    s.fd = -1;
    const fs::path file = std::move(s.file);
    s.file.clear();
    if (!keep) return RecoverWriteJournal(file);
    std::error_code ec;
    fs::remove(file, ec);
    SyncFolderOf(file);
    return !ec;
}

bool RecoverWriteJournal(const fs::path& journal) {
    std::error_code ec;
    if (!fs::exists(journal, ec)) return !ec;
    const std::optional<std::string> bytes = ReadWholeFile(journal);
    if (!bytes) return false;
    std::vector<Record> records;
    ParseJournal(*bytes, records);  // a file that is no journal undoes nothing
    JournalState& s = State();
    const bool wasBusy = s.busy;
    // UndoRecord writes files too, and without the flag those writes could be recorded in a
    // journal open on this thread. The former value is put back afterwards, not plain false.
    s.busy = true;
    bool undone = true;
    // Backwards, because a file may have been written twice: if it went from A to B to C, the
    // records hold A and B, and only undoing B first ends at A. UndoRecord stands left of && so
    // that the remaining records are still tried after a failure.
    for (auto it = records.rbegin(); it != records.rend(); ++it) undone = UndoRecord(*it) && undone;
    s.busy = wasBusy;
    // The journal stays for another try; its records hold former values rather than differences,
    // so applying them again does no harm to those already put back.
    if (!undone) return false;
    fs::remove(journal, ec);
    SyncFolderOf(journal);
    return !ec;
}

bool ReadWriteJournal(std::string_view bytes, std::vector<std::string>* paths) {
    std::vector<Record> records;
    if (!ParseJournal(bytes, records)) return false;
    if (paths)
        for (const Record& r : records) paths->push_back(r.path);
    return true;
}

namespace detail {

bool RecordWrite(const fs::path& path, std::string_view bytes) {
    JournalState& s = State();
    // True here means that there is nothing to record and the writer may go ahead, as for a path
    // outside the root below.
    if (s.fd < 0 || s.busy) return true;
    const std::optional<std::string> rel = BelowRoot(path);
    if (!rel) return true;
    s.busy = true;
    struct Done {
        JournalState& s;
        ~Done() { s.busy = false; }
    } done{s};
    Out body;
    const std::optional<std::string> old = ReadWholeFile(path);
    // With no former content an empty store stands in, so the first write of a store file is
    // undone by removing the keys and values it added, not the file.
    std::optional<TextStore> was =
        old ? TextStore::parse(*old) : std::optional<TextStore>(TextStore());
    std::optional<TextStore> now = was ? TextStore::parse(bytes) : std::nullopt;
    const fs::path lock = InnermostHeldLock();
    // No lock, or one outside the root, is recorded as an empty string, and UndoRecord then takes
    // none.
    const std::string lockRel = lock.empty() ? std::string() : BelowRoot(lock).value_or("");
    if (was && now) {
        std::vector<StoreOp> ops;
        Undo(was->root(), now->root(), u"", ops);
        if (ops.empty()) return true;  // the write changes nothing
        body.U8(kStoreChanges);
        body.Bytes(*rel);
        body.Bytes(lockRel);
        body.U32(static_cast<uint32_t>(ops.size()));
        for (const StoreOp& op : ops) {
            body.U8(op.kind);
            body.Text(op.key);
            body.Text(op.name);
            body.U32(op.type);
            body.Bytes(op.data);
        }
    } else {
        body.U8(kWholeFile);
        body.Bytes(*rel);
        body.Bytes(lockRel);
        body.U8(old ? 1 : 0);
        body.Bytes(old ? *old : std::string());
    }
    const std::string& b = body.Result();
    // ParseJournal stops at a record above this size and would miss those after it too, so the
    // write is refused instead.
    if (b.size() > kMaxRecord) return false;
    Out head;
    head.U32(static_cast<uint32_t>(b.size()));
    head.U32(Fnv1a(b));
    std::string record = std::move(head.Result());
    record += b;
    // With durable writes the record is flushed before true is returned, because the caller
    // changes the file next: a crash in between must not leave a changed file without its record.
    return WriteAll(s.fd, record) && (!DurableWrites() || ::fdatasync(s.fd) == 0);
}

void PushHeldLock(const fs::path& lock) {
    State().heldLocks.push_back(lock);
}

void PopHeldLock(const fs::path& lock) {
    std::vector<fs::path>& held = State().heldLocks;
    // From the back, so that the latest of equal entries goes. A reverse iterator's base() is one
    // past its element, hence the next: popping a from {a, b, a} erases index 2.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (*it == lock) {
            held.erase(std::next(it).base());
            return;
        }
}

fs::path InnermostHeldLock() {
    const std::vector<fs::path>& held = State().heldLocks;
    return held.empty() ? fs::path() : held.back();
}

}  // namespace detail
}  // namespace qz
