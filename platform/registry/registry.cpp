#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/sysinfo.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/kernel/textstore.h"

namespace {

namespace fs = std::filesystem;

// What tells one version of a hive file from another: the file's identity, size and times.
// Every writer puts a new version into a new file or into the spare file
// (qz::ReplaceFileUnderLock), which gives each version a later change time than the version
// before in that file. A file's identity is taken again only by a file made after it was
// deleted: the hive keeps the file it read open (Hive::held), so no other file can take it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;  // 0: no file
    off_t size = -1;
    struct timespec mtime {};
    struct timespec ctime {};
    mode_t mode = 0;  // the permissions (not part of the version: a change of them moves ctime)
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameVersion(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           SameTime(a.mtime, b.mtime) && SameTime(a.ctime, b.ctime);
}

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_mode & 07777};
}

// One hive file held in memory; reloaded when another process changed it.
struct Hive {
    fs::path file;
    qz::TextStore store;
    bool loaded = false;
    FileStamp stamp;            // the version `store` holds
    int held = -1;              // that version's file, open while it is the one in memory; -1: none
    bool heldWritable = false;  // `held` is open for writing (this process wrote that version)
    // The file this process's last change swapped out, open for writing: the spare the next
    // change writes into, while the spare's name still leads to it (qz::ReplaceKept).
    int spare = -1;
    dev_t spareDevice = 0;
    ino_t spareInode = 0;
    bool lockedHere = false;  // this process holds the hive's lock (a change is under way)
    bool swept = false;       // this process has removed what killed writers left
};

struct OpenKey {
    fs::path hiveFile;
    std::u16string path;  // below the hive's root, '\'-separated, as resolved
    REGSAM access;
    HANDLE txn = nullptr;  // the transaction its changes go to, if any
};

struct Registry {
    std::recursive_mutex mutex;
    std::map<std::string, Hive> hives;  // by the hive file's native path
    // The hive files of the machine whose generation is `filesOf` (qz::MachineGeneration).
    uint64_t filesOf = ~uint64_t{0};
    fs::path machineHive, userHive;
    // The hives that hold their file open, the one held longest first. A process that meets
    // many machine folders (tests) keeps only the last few open.
    static constexpr size_t kMaxHeld = 4;
    std::vector<Hive*> holding;
    std::unordered_map<uintptr_t, OpenKey> keys;
    uintptr_t next = 0x1000;
};

Registry& Reg() {
    static Registry* r = new Registry;
    return *r;
}

std::function<void(const qz::DamagedHive&)>& DamageReporter() {
    static auto* reporter = new std::function<void(const qz::DamagedHive&)>;
    return *reporter;
}

std::string SafeFileName(std::u16string_view name) {
    std::string out;
    for (char c : qz::ToUtf8(name)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                        static_cast<unsigned char>(c) >= 0x80;
        if (ok) {
            out += c;
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        }
    }
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

// The hive file of a predefined key, found again only when the machine root or its settings
// change. The caller holds the registry's lock.
const fs::path& HiveFileOf(uintptr_t predefined) {
    Registry& r = Reg();
    if (const uint64_t generation = qz::MachineGeneration(); generation != r.filesOf) {
        const fs::path dir = qz::MachineRoot() / "registry";
        r.machineHive = dir / "HKLM.txt";
        r.userHive = dir / "HKCU" / (SafeFileName(qz::GetMachineSettings().userName) + ".txt");
        r.filesOf = generation;
    }
    return predefined == 0x80000002u || predefined == 0x80000000u ? r.machineHive : r.userHive;
}

// The version of the hive file at `file` now; no file gives an inode of 0.
FileStamp Stamp(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return StampOf(st);
}

// Closes what the hive holds open: its file and its spare.
void LetGo(Hive& h) {
    if (h.held >= 0) ::close(h.held);
    if (h.spare >= 0) ::close(h.spare);
    h.held = h.spare = -1;
    h.heldWritable = false;
}

// Makes `fd` (or, for -1, the file at the hive's path opened now) the hive's held file and
// takes its stamp; `writable` tells that `fd` is open for writing. The caller holds the hive's
// lock, so the file is the hive's version.
void Hold(Hive& h, int fd, bool writable = false) {
    std::vector<Hive*>& holding = Reg().holding;
    std::erase(holding, &h);
    if (h.held >= 0) ::close(h.held);
    h.held = fd >= 0 ? fd : ::open(h.file.c_str(), O_RDONLY | O_CLOEXEC);
    h.heldWritable = fd >= 0 && writable;
    struct stat st {};
    if (h.held >= 0 && ::fstat(h.held, &st) == 0) {
        h.stamp = StampOf(st);
        holding.push_back(&h);
        if (holding.size() > Registry::kMaxHeld) {
            // Its next change reads its file again.
            LetGo(*holding.front());
            holding.erase(holding.begin());
        }
        return;
    }
    LetGo(h);
    h.stamp = Stamp(h.file);
}

fs::path LockFileOf(const fs::path& hiveFile) {
    return fs::path(hiveFile.string() + ".lock");
}

Hive& LoadHive(const fs::path& file) {
    Hive& h = Reg().hives[file.native()];
    const FileStamp now = Stamp(file);
    if (h.loaded && SameVersion(now, h.stamp)) return h;
    // Read under the hive's lock, shared: a writer rewrites the file it swapped out the time
    // before, which a reader that opened it then could still be reading.
    std::optional<qz::FileLock> reading;
    if (now.inode != 0 && !h.lockedHere) reading.emplace(LockFileOf(file), qz::FileLock::kShared);
    h.file = file;
    Hold(h, -1);
    std::string error;
    auto store = qz::TextStore::load(file, &error);
    if (store) {
        h.store = std::move(*store);
    } else {
        // A damaged hive is set aside for a person to look at, never overwritten, and the
        // process that finds it says so.
        std::error_code ec;
        const fs::path setAside(file.string() + ".damaged");
        fs::rename(file, setAside, ec);
        h.store = qz::TextStore{};
        qz::DamagedHive damaged{file, ec ? fs::path() : setAside, file == Reg().userHive, error};
        if (const auto& reporter = DamageReporter()) reporter(damaged);
    }
    h.loaded = true;
    return h;
}

bool IsPredefined(HKEY k) {
    const auto v = reinterpret_cast<uintptr_t>(k);
    return v >= 0x80000000u && v <= 0x80000002u;
}

// Writes a changed hive at once, so a change that returned success outlives its process. The
// caller holds the hive's lock (HiveChange). A failed write drops the change and reports it.
LSTATUS Changed(Hive& h) {
    int written = -1;
    // What the change before left: the spare it swapped out and the permissions of the file
    // (the stamp is the version in the file: LoadHive made sure under the lock).
    qz::ReplaceKept kept;
    kept.spare = std::exchange(h.spare, -1);
    kept.device = h.spareDevice;
    kept.inode = h.spareInode;
    kept.mode = h.stamp.inode != 0 ? static_cast<int>(h.stamp.mode) : -1;
    if (!qz::ReplaceFileUnderLock(h.file, h.store.serializeKeepingText(), nullptr, &written,
                                  &kept)) {
        h.loaded = false;
        return static_cast<LSTATUS>(ERROR_CANTWRITE);
    }
    // Killed writers leave temporaries only through the first save of a process (the one that
    // makes the spare file) or a save made without the spare: the first save of each process
    // removes them.
    if (!h.swept) {
        qz::RemoveLeftoverTemporaries(h.file);
        h.swept = true;
    }
    // The version held until now was swapped out to the spare's name: the next change writes
    // into it, without opening it again.
    if (written >= 0 && h.held >= 0 && h.heldWritable) {
        h.spare = std::exchange(h.held, -1);
        h.spareDevice = h.stamp.device;
        h.spareInode = h.stamp.inode;
    }
    // What this process holds is the version now in the file: the next change reads nothing
    // unless another process changed the hive meanwhile.
    Hold(h, written, true);
    return ERROR_SUCCESS;
}

std::u16string Join(std::u16string_view a, std::u16string_view b) {
    if (a.empty()) return std::u16string(b);
    if (b.empty()) return std::u16string(a);
    return std::u16string(a) + u'\\' + std::u16string(b);
}

LSTATUS Resolve(HKEY k, OpenKey& out);

// Held around every change of a hive: the lock between processes, taken before the hive is read
// again, so the change applies to the latest file and no other process's change is lost.
class HiveChange {
  public:
    LSTATUS begin(HKEY hKey) {
        OpenKey k;
        if (LSTATUS s = Resolve(hKey, k)) return s;
        return beginFile(k.hiveFile);
    }
    LSTATUS beginFile(const fs::path& hiveFile) {
        lock_.emplace(LockFileOf(hiveFile));
        // The hive in memory is read again only when the file holds another version (see
        // FileStamp); without its file held open its stamp could name a later file.
        hive_ = &Reg().hives[hiveFile.native()];
        if (hive_->held < 0) hive_->loaded = false;
        hive_->lockedHere = true;
        return ERROR_SUCCESS;
    }
    ~HiveChange() {
        if (hive_) hive_->lockedHere = false;
    }

  private:
    std::optional<qz::FileLock> lock_;
    Hive* hive_ = nullptr;
};

// Resolves a handle to (hive, path, access); HKEY_CLASSES_ROOT is
// HKLM\Software\Classes as on a machine without per-user classes.
LSTATUS Resolve(HKEY k, OpenKey& out) {
    const auto v = reinterpret_cast<uintptr_t>(k);
    if (IsPredefined(k)) {
        out.hiveFile = HiveFileOf(v);
        out.path = v == 0x80000000u ? u"Software\\Classes" : u"";
        out.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    auto it = Reg().keys.find(v);
    if (it == Reg().keys.end()) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    out = it->second;
    return ERROR_SUCCESS;
}

// Validates a sub-key path: no leading '\', components of at most 255 units.
LSTATUS CheckSubKey(std::u16string_view sub, std::u16string& normalized) {
    normalized.clear();
    size_t depth = 0;
    if (!sub.empty() && sub.front() == u'\\') return static_cast<LSTATUS>(ERROR_BAD_PATHNAME);
    size_t i = 0;
    while (i < sub.size()) {
        size_t j = sub.find(u'\\', i);
        if (j == std::u16string_view::npos) j = sub.size();
        std::u16string_view c = sub.substr(i, j - i);
        if (c.size() > 255) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
        if (!c.empty()) {
            if (++depth > qz::TextStore::kMaxDepth)
                return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
            normalized = Join(normalized, c);
        }
        i = j + 1;
    }
    return ERROR_SUCCESS;
}

// The key rights a requested access stands for: generic rights mapped as Windows maps them for
// keys, MAXIMUM_ALLOWED as everything (keys carry no security here).
REGSAM KeyRightsOf(REGSAM desired) {
    constexpr REGSAM kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u,
                     kGenericExecute = 0x20000000u, kGenericAll = 0x10000000u,
                     kMaximumAllowed = 0x02000000u;
    REGSAM rights =
        desired & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
    if (desired & kGenericRead) rights |= KEY_READ;
    if (desired & kGenericWrite) rights |= KEY_WRITE;
    if (desired & kGenericExecute) rights |= KEY_EXECUTE;
    if (desired & (kGenericAll | kMaximumAllowed)) rights |= KEY_ALL_ACCESS;
    return rights;
}

HKEY NewHandle(OpenKey key) {
    Registry& r = Reg();
    const uintptr_t v = r.next;
    r.next += 4;
    r.keys.emplace(v, std::move(key));
    return reinterpret_cast<HKEY>(v);
}

// The key an open handle names; null with ERROR_KEY_DELETED when it is gone.
qz::StoreKey* KeyOf(const OpenKey& k, Hive*& hive, LSTATUS& status) {
    hive = &LoadHive(k.hiveFile);
    qz::StoreKey* key = k.path.empty() ? &hive->store.root() : hive->store.find(k.path);
    status = key ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_KEY_DELETED);
    return key;
}

std::u16string ValueName(LPCWSTR name) {
    return std::u16string(qz::WView(name));
}

// The stored key behind an open handle, checked for the access `need` (none
// when 0); null with the failure in `status`. The caller holds the lock.
qz::StoreKey* HandleKey(HKEY hKey, REGSAM need, Hive*& hive, LSTATUS& status) {
    OpenKey k;
    if ((status = Resolve(hKey, k))) return nullptr;
    if (need && !(k.access & need)) {
        status = static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return KeyOf(k, hive, status);
}

// Resolves a handle and a sub-key path below it: `base` is the handle's own
// key (which must still exist), `full` the checked path of the sub-key in
// `hive`. The caller holds the lock.
LSTATUS ResolveSubKey(HKEY hKey, LPCWSTR lpSubKey, OpenKey& base, Hive*& hive,
                      std::u16string& full) {
    if (LSTATUS s = Resolve(hKey, base)) return s;
    std::u16string sub;
    if (LSTATUS s = CheckSubKey(qz::WView(lpSubKey), sub)) return s;
    LSTATUS status;
    // A predefined key always exists, also HKEY_CLASSES_ROOT before anything
    // has been registered below it.
    if (IsPredefined(hKey))
        hive = &LoadHive(base.hiveFile);
    else if (!KeyOf(base, hive, status))
        return status;
    full = Join(base.path, sub);
    return ERROR_SUCCESS;
}

// Hands out a value's type and data the way RegQueryValueExW and
// RegEnumValueW do: the size alone when there is no buffer, ERROR_MORE_DATA
// with the size needed when the buffer is short.
LSTATUS CopyValue(const qz::StoreValue& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpType) *lpType = v.type;
    const DWORD size = static_cast<DWORD>(v.data.size());
    if (lpData) {
        if (*lpcbData < size) {
            *lpcbData = size;
            return static_cast<LSTATUS>(ERROR_MORE_DATA);
        }
        if (size) std::memcpy(lpData, v.data.data(), size);
    }
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
}

}  // namespace

namespace {

// A transaction's recorded changes, applied in order at its commit.
struct TxnChange {
    enum Kind { kCreateKey, kSetValue, kDeleteValue, kDeleteKey } kind;
    std::u16string path;
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

class Transaction : public qz::KernelObject {
  public:
    bool active = true;
    fs::path hiveFile;  // empty until the first change
    std::vector<TxnChange> changes;
};

constexpr LSTATUS kTransactionNotActive = 6701;  // ERROR_TRANSACTION_NOT_ACTIVE

// The live transaction of a handle; null with the failure in `status`.
std::shared_ptr<Transaction> TransactionOf(HANDLE h, LSTATUS& status) {
    auto txn = qz::LookupHandleAs<Transaction>(h);
    status = ERROR_SUCCESS;
    if (!txn)
        status = static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    else if (!txn->active)
        status = kTransactionNotActive;
    return status == ERROR_SUCCESS ? txn : nullptr;
}

// Records a change of the hive `hiveFile` in the transaction.
LSTATUS Record(HANDLE h, const fs::path& hiveFile, TxnChange change) {
    LSTATUS status;
    auto txn = TransactionOf(h, status);
    if (!txn) return status;
    if (txn->hiveFile.empty()) txn->hiveFile = hiveFile;
    if (txn->hiveFile != hiveFile) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    txn->changes.push_back(std::move(change));
    return ERROR_SUCCESS;
}

}  // namespace

namespace {

// The key's last-write time becomes the machine's time now.
void Touch(qz::StoreKey* key) {
    if (!key) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    key->setWritten((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
}

// The key at `path` and the key above it (a new or removed sub-key changes both).
void TouchWithParent(qz::TextStore& store, const std::u16string& path) {
    Touch(store.find(path));
    const size_t cut = path.rfind(u'\\');
    Touch(cut == std::u16string::npos ? &store.root() : store.find(path.substr(0, cut)));
}

}  // namespace

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
    if (!phkResult) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    if (dwOptions & ~(REG_OPTION_VOLATILE | 0x4u /*backup*/))
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(Reg().mutex);
    HiveChange change;
    if (LSTATUS s = change.begin(hKey)) return s;
    OpenKey base;
    Hive* hive;
    std::u16string full;
    if (LSTATUS s = ResolveSubKey(hKey, lpSubKey, base, hive, full)) return s;
    if (static_cast<size_t>(std::count(full.begin(), full.end(), u'\\')) + 1 >
        qz::TextStore::kMaxDepth)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    const bool existed = full.empty() || hive->store.find(full) != nullptr;
    if (!existed) {
        if (!(base.access & KEY_CREATE_SUB_KEY) && !IsPredefined(hKey))
            return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        hive->store.create(full);
        TouchWithParent(hive->store, full);
        if (LSTATUS s = Changed(*hive)) return s;
    }
    // Keep the stored spelling of each component.
    *phkResult = NewHandle(OpenKey{base.hiveFile, full, KeyRightsOf(samDesired)});
    if (lpdwDisposition) *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired,
                             PHKEY phkResult) {
    if (!phkResult) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    std::lock_guard lock(Reg().mutex);
    OpenKey base;
    Hive* hive;
    std::u16string full;
    if (LSTATUS s = ResolveSubKey(hKey, lpSubKey, base, hive, full)) return s;
    if (!full.empty() && !hive->store.find(full)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    *phkResult = NewHandle(OpenKey{base.hiveFile, full, KeyRightsOf(samDesired)});
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().keys.find(reinterpret_cast<uintptr_t>(hKey));
    if (it == Reg().keys.end()) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    Reg().keys.erase(it);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(Reg().mutex);
    Hive* hive;
    LSTATUS status;
    qz::StoreKey* key = HandleKey(hKey, KEY_QUERY_VALUE, hive, status);
    if (!key) return status;
    const qz::StoreValue* v = key->value(ValueName(lpValueName));
    if (!v) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    return CopyValue(*v, lpType, lpData, lpcbData);
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType,
                              const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return static_cast<LSTATUS>(998 /*ERROR_NOACCESS*/);
    if (qz::WStrLen(lpValueName) > 16383) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(Reg().mutex);
    if (OpenKey k; !Resolve(hKey, k) && k.txn) {
        if (!(k.access & KEY_SET_VALUE)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        return Record(k.txn, k.hiveFile,
                      {TxnChange::kSetValue, k.path, ValueName(lpValueName), dwType,
                       std::vector<BYTE>(lpData, lpData ? lpData + cbData : lpData)});
    }
    HiveChange change;
    if (LSTATUS s = change.begin(hKey)) return s;
    Hive* hive;
    LSTATUS status;
    qz::StoreKey* key = HandleKey(hKey, KEY_SET_VALUE, hive, status);
    if (!key) return status;
    key->setValue(ValueName(lpValueName), dwType,
                  std::span<const BYTE>(lpData, lpData ? cbData : 0));
    Touch(key);
    if (LSTATUS s = Changed(*hive)) return s;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    std::lock_guard lock(Reg().mutex);
    if (OpenKey k; !Resolve(hKey, k) && k.txn) {
        if (!(k.access & KEY_SET_VALUE)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        return Record(k.txn, k.hiveFile,
                      {TxnChange::kDeleteValue, k.path, ValueName(lpValueName), 0, {}});
    }
    HiveChange change;
    if (LSTATUS s = change.begin(hKey)) return s;
    Hive* hive;
    LSTATUS status;
    qz::StoreKey* key = HandleKey(hKey, KEY_SET_VALUE, hive, status);
    if (!key) return status;
    if (!key->removeValue(ValueName(lpValueName)))
        return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    Touch(key);
    if (LSTATUS s = Changed(*hive)) return s;
    return ERROR_SUCCESS;
}

namespace {

LSTATUS DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool recursive) {
    if (!lpSubKey) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(Reg().mutex);
    HiveChange change;
    if (LSTATUS s = change.begin(hKey)) return s;
    OpenKey base;
    Hive* hive;
    std::u16string full;
    if (LSTATUS s = ResolveSubKey(hKey, lpSubKey, base, hive, full)) return s;
    if (full.empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);  // a hive root stays
    // The key above is looked up once: it loses the key and takes the time of the change.
    const size_t cut = full.rfind(u'\\');
    qz::StoreKey* parent = cut == std::u16string::npos
                               ? &hive->store.root()
                               : hive->store.find(std::u16string_view(full).substr(0, cut));
    const std::u16string_view leaf = cut == std::u16string::npos
                                         ? std::u16string_view(full)
                                         : std::u16string_view(full).substr(cut + 1);
    qz::StoreKey* key = parent ? parent->child(leaf) : nullptr;
    if (!key) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    if (!recursive && !key->children().empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    parent->removeChild(leaf);
    Touch(parent);
    if (LSTATUS s = Changed(*hive)) return s;
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    return DeleteKey(hKey, lpSubKey, false);
}

LSTATUS WINAPI SHDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey) {
    return DeleteKey(hKey, pszSubKey ? pszSubKey : u"", true);
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                             LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(Reg().mutex);
    Hive* hive;
    LSTATUS status;
    qz::StoreKey* key = HandleKey(hKey, KEY_ENUMERATE_SUB_KEYS, hive, status);
    if (!key) return status;
    if (dwIndex >= key->children().size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    auto it = key->children().begin();
    std::advance(it, dwIndex);
    const std::u16string& name = it->second->name();
    if (name.size() + 1 > *lpcchName) return static_cast<LSTATUS>(ERROR_MORE_DATA);
    std::copy(name.begin(), name.end(), lpName);
    lpName[name.size()] = 0;
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime =
            FILETIME{static_cast<DWORD>(key->written()), static_cast<DWORD>(key->written() >> 32)};
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyExW(hKey, lpSubKey ? lpSubKey : u"", 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, phkResult, nullptr);
}

LSTATUS WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
    if (dwType != REG_SZ || !lpData) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    HKEY key = nullptr;
    if (LSTATUS s = RegCreateKeyW(hKey, lpSubKey, &key)) return s;
    const DWORD bytes = static_cast<DWORD>((qz::WStrLen(lpData) + 1) * sizeof(WCHAR));
    const LSTATUS s =
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData), bytes);
    RegCloseKey(key);
    return s;
}

LSTATUS WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
    DWORD chars = cchName;
    return RegEnumKeyExW(hKey, dwIndex, lpName, &chars, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(Reg().mutex);
    Hive* hive;
    LSTATUS status;
    qz::StoreKey* key = HandleKey(hKey, KEY_QUERY_VALUE, hive, status);
    if (!key) return status;
    if (dwIndex >= key->values().size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    const qz::StoreValue& v = key->values()[dwIndex];
    if (v.name.size() + 1 > *lpcchValueName) return static_cast<LSTATUS>(ERROR_MORE_DATA);
    std::copy(v.name.begin(), v.name.end(), lpValueName);
    lpValueName[v.name.size()] = 0;
    *lpcchValueName = static_cast<DWORD>(v.name.size());
    return CopyValue(v, lpType, lpData, lpcbData);
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
    std::lock_guard lock(Reg().mutex);
    Hive* hive;
    LSTATUS status;
    qz::StoreKey* key = HandleKey(hKey, KEY_QUERY_VALUE, hive, status);
    if (!key) return status;
    size_t maxKey = 0, maxName = 0, maxData = 0;
    for (const auto& [name, child] : key->children())
        maxKey = std::max(maxKey, child->name().size());
    for (const auto& v : key->values()) {
        maxName = std::max(maxName, v.name.size());
        maxData = std::max(maxData, v.data.size());
    }
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->children().size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxKey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(key->values().size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime =
            FILETIME{static_cast<DWORD>(key->written()), static_cast<DWORD>(key->written() >> 32)};
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegFlushKey(HKEY hKey) {
    std::lock_guard lock(Reg().mutex);
    OpenKey k;
    // Every change is written when it is made.
    return Resolve(hKey, k);
}

namespace qz {

LSTATUS FlushRegistry() {
    return ERROR_SUCCESS;  // every change is written when it is made
}

void SetDamagedHiveReporter(std::function<void(const DamagedHive&)> reporter) {
    std::lock_guard lock(Reg().mutex);
    DamageReporter() = std::move(reporter);
}

}  // namespace qz

// ---- transactions ------------------------------------------------------------------------------

HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES, GUID*, DWORD, DWORD, DWORD, DWORD, LPWSTR) {
    return qz::RegisterHandle(std::make_shared<Transaction>());
}

BOOL WINAPI RollbackTransaction(HANDLE TransactionHandle) {
    std::lock_guard lock(Reg().mutex);
    LSTATUS status;
    auto txn = TransactionOf(TransactionHandle, status);
    if (!txn) {
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    txn->active = false;
    txn->changes.clear();
    return TRUE;
}

BOOL WINAPI CommitTransaction(HANDLE TransactionHandle) {
    std::lock_guard lock(Reg().mutex);
    LSTATUS status;
    auto txn = TransactionOf(TransactionHandle, status);
    if (!txn) {
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    txn->active = false;
    if (txn->changes.empty()) return TRUE;
    HiveChange change;
    change.beginFile(txn->hiveFile);
    Hive& hive = LoadHive(txn->hiveFile);
    qz::TextStore& store = hive.store;
    status = ERROR_SUCCESS;
    for (const TxnChange& c : txn->changes) {
        qz::StoreKey* key = c.path.empty() ? &store.root() : store.find(c.path);
        switch (c.kind) {
            case TxnChange::kCreateKey:
                if (!key) {
                    store.create(c.path);
                    TouchWithParent(store, c.path);
                }
                break;
            case TxnChange::kSetValue:
                if (!key) {
                    status = static_cast<LSTATUS>(ERROR_KEY_DELETED);
                    break;
                }
                key->setValue(c.name, c.type, c.data);
                Touch(key);
                break;
            case TxnChange::kDeleteValue:
                if (!key) {
                    status = static_cast<LSTATUS>(ERROR_KEY_DELETED);
                    break;
                }
                if (key->removeValue(c.name)) Touch(key);
                break;
            case TxnChange::kDeleteKey:
                if (!key) break;
                if (c.path.empty() || !key->children().empty()) {
                    status = static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
                    break;
                }
                store.remove(c.path);
                TouchWithParent(store, c.path);
                break;
        }
        if (status != ERROR_SUCCESS) break;
    }
    txn->changes.clear();
    if (status == ERROR_SUCCESS) status = Changed(hive);
    if (status != ERROR_SUCCESS) {
        // Nothing of a failed commit stays, not even in this process's copy of the hive.
        hive.loaded = false;
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    return TRUE;
}

LSTATUS WINAPI RegCreateKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions,
                                       REGSAM samDesired, const LPSECURITY_ATTRIBUTES,
                                       PHKEY phkResult, LPDWORD lpdwDisposition,
                                       HANDLE hTransaction, LPVOID) {
    if (!phkResult) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    if (dwOptions & ~(REG_OPTION_VOLATILE | 0x4u))
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(Reg().mutex);
    OpenKey base;
    Hive* hive;
    std::u16string full;
    if (LSTATUS s = ResolveSubKey(hKey, lpSubKey, base, hive, full)) return s;
    if (static_cast<size_t>(std::count(full.begin(), full.end(), u'\\')) + 1 >
        qz::TextStore::kMaxDepth)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    const bool existed = full.empty() || hive->store.find(full) != nullptr;
    if (!existed && !(base.access & KEY_CREATE_SUB_KEY) && !IsPredefined(hKey))
        return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    // Also for a key that exists now: the transaction may delete it first.
    if (LSTATUS s = Record(hTransaction, base.hiveFile, {TxnChange::kCreateKey, full, {}, 0, {}}))
        return s;
    *phkResult = NewHandle(OpenKey{base.hiveFile, full, KeyRightsOf(samDesired), hTransaction});
    if (lpdwDisposition) *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired,
                                     PHKEY phkResult, HANDLE hTransaction, LPVOID) {
    if (!phkResult) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    std::lock_guard lock(Reg().mutex);
    LSTATUS status;
    if (!TransactionOf(hTransaction, status)) return status;
    OpenKey base;
    Hive* hive;
    std::u16string full;
    if (LSTATUS s = ResolveSubKey(hKey, lpSubKey, base, hive, full)) return s;
    if (!full.empty() && !hive->store.find(full)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    *phkResult = NewHandle(OpenKey{base.hiveFile, full, KeyRightsOf(samDesired), hTransaction});
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD,
                                       HANDLE hTransaction, LPVOID) {
    if (!lpSubKey) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(Reg().mutex);
    OpenKey base;
    Hive* hive;
    std::u16string full;
    if (LSTATUS s = ResolveSubKey(hKey, lpSubKey, base, hive, full)) return s;
    if (full.empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    const qz::StoreKey* key = hive->store.find(full);
    if (!key) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    if (!key->children().empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    return Record(hTransaction, base.hiveFile, {TxnChange::kDeleteKey, full, {}, 0, {}});
}
