/*
 * Keeps driver records, printer records and each printer's data as text stores under the machine
 * root's spool folder, and caches what it reads. Names are encoded into file names, and a load
 * parses a file again only when its stamp differs from the cached one. Driver and printer records
 * are handed out as copies from caches with their own mutex. Printer data is instead one live
 * TextStore per file, guarded by SpoolLock: PrinterData returns it, the caller edits it, and
 * SavePrinterData writes that same object back.
 */
#include "platform/spooler/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/default_devmode.h"
#include "platform/spooler/store_seams.h"

namespace qz::spool {
namespace {

// A stored DEVMODE is used only when its size fields lie within the bytes kept: a damaged store
// must never make a reader of the DEVMODE run past them.
bool IsWholeDevMode(const std::vector<BYTE>& b) {
    constexpr size_t kSizeFieldsEnd = 72;  // dmSize at 68, dmDriverExtra at 70
    if (b.size() < kSizeFieldsEnd) return false;
    // The sizes are little-endian 16-bit values: bytes DC 00 give 220. With an extra size of 100,
    // at least 320 bytes must have been kept. Each value is at most 65535, so the sum below cannot
    // overflow.
    const size_t size = b[68] | (b[69] << 8);
    const size_t extra = b[70] | (b[71] << 8);
    return size >= kSizeFieldsEnd && size + extra <= b.size();
}

namespace fs = std::filesystem;

fs::path SpoolRoot() {
    return MachineRoot() / "spool";
}
fs::path DriverFile(std::u16string_view name) {
    return SpoolRoot() / "drivers" / (ToUtf8(EncodeName(name)) + ".txt");
}
fs::path PrinterFile(std::u16string_view name) {
    return PrinterFolder(name) / "printer.txt";
}
fs::path DataFile(std::u16string_view name) {
    return PrinterFolder(name) / "data.txt";
}

std::u16string ReadText(const StoreKey& key, std::u16string_view name) {
    const StoreValue* v = key.value(name);
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return {};
    std::u16string out;
    // Text is stored as UTF-16 with the low byte first: 41 00 42 00 00 00 reads as "AB". Reading
    // stops at the first null or at the end of the data, so a missing terminator does no harm and
    // an odd last byte is ignored.
    for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
        if (c == 0) break;
        out += c;
    }
    return out;
}

DWORD ReadDword(const StoreKey& key, std::u16string_view name, DWORD fallback) {
    const StoreValue* v = key.value(name);
    // A value of another type or length counts as missing and gives the fallback.
    if (!v || v->type != REG_DWORD || v->data.size() != 4) return fallback;
    // The top byte is widened to DWORD before its shift, because shifting it as an int could reach
    // the sign bit.
    return static_cast<DWORD>(v->data[0] | (v->data[1] << 8) | (v->data[2] << 16) |
                              (static_cast<DWORD>(v->data[3]) << 24));
}

std::vector<std::u16string> ReadMulti(const StoreKey& key, std::u16string_view name) {
    std::vector<std::u16string> out;
    const StoreValue* v = key.value(name);
    if (!v || v->type != REG_MULTI_SZ) return out;
    std::u16string cur;
    for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
        if (c != 0) {
            cur += c;
        } else {
            // A null with nothing gathered before it is the end of the list: "a", null, "b", null,
            // null gives two entries. An entry is added only once its own null has been read.
            if (cur.empty()) break;
            out.push_back(std::move(cur));
            cur.clear();
        }
    }
    return out;
}

void SetText(StoreKey& key, std::u16string_view name, std::u16string_view text) {
    key.setValue(name, REG_SZ, StringValueBytes(text));
}
void SetDword(StoreKey& key, std::u16string_view name, DWORD value) {
    key.setValue(name, REG_DWORD, DwordValueBytes(value));
}

// The plain text values of a record under their stored names: loading and saving walk the same
// table, so a field is never saved under one name and looked up under another.
template <class Record>
struct TextField {
    const char16_t* name;
    std::u16string Record::*member;
};
constexpr TextField<DriverRecord> kDriverTexts[] = {
    {u"Environment", &DriverRecord::environment},
    {u"DriverPath", &DriverRecord::driverPath},
    {u"DataFile", &DriverRecord::dataFile},
    {u"ConfigFile", &DriverRecord::configFile},
    {u"HelpFile", &DriverRecord::helpFile},
    {u"MonitorName", &DriverRecord::monitorName},
    {u"DefaultDataType", &DriverRecord::defaultDataType},
};
constexpr TextField<PrinterRecord> kPrinterTexts[] = {
    {u"Driver", &PrinterRecord::driver},
    {u"Port", &PrinterRecord::port},
    {u"Comment", &PrinterRecord::comment},
    {u"Location", &PrinterRecord::location},
};
template <class Record, size_t N>
void ReadTexts(const StoreKey& key, const TextField<Record> (&fields)[N], Record& record) {
    for (const TextField<Record>& f : fields) record.*f.member = ReadText(key, f.name);
}
template <class Record, size_t N>
void SetTexts(StoreKey& key, const TextField<Record> (&fields)[N], const Record& record) {
    for (const TextField<Record>& f : fields) SetText(key, f.name, record.*f.member);
}

// What identifies one version of a file: every atomic write renames a new
// file into place, so the inode changes even when time and size do not.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has a negative size, so -1 marks a file that stat could not read. Loaders test
    // for size >= 0 before they use the record caches. Two such stamps compare equal.
    off_t size = -1;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005.
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct CachedData {
    FileStamp stamp;
    std::unique_ptr<TextStore> store;
};

// Keyed by the data file's path, so a new machine root starts afresh.
// Keyed by the native text of the path: comparing fs::path values walks
// their components, which costs more than the rest of a read.
std::map<std::string, CachedData>& DataCache() {
    // Allocated once and never deleted, so it can still be used while static objects are destroyed
    // at exit. The map has no mutex of its own; its users here hold SpoolLock.
    static auto* cache = new std::map<std::string, CachedData>;
    return *cache;
}

// The records read last from driver and printer files, by path, valid while
// the file keeps its stamp: a record is read from every call that names a
// printer, and the files change only by whole rewrites (a new inode).
template <typename Record>
class RecordCache {
  public:
    std::optional<Record> Find(const fs::path& file, const FileStamp& stamp) {
        std::lock_guard hold(lock_);
        auto it = records_.find(file.native());
        // A stale entry is left where it is; the next Keep for that path replaces it.
        if (it == records_.end() || !(it->second.first == stamp)) return std::nullopt;
        // The record is returned by value, so a caller may change it without altering the cached
        // one.
        return it->second.second;
    }
    void Keep(const fs::path& file, const FileStamp& stamp, const Record& record) {
        std::lock_guard hold(lock_);
        // Emptying the whole table at 256 entries bounds its memory, and the only cost is reading
        // those files again.
        if (records_.size() >= 256) records_.clear();
        records_[file.native()] = {stamp, record};
    }
    void Clear() {
        std::lock_guard hold(lock_);
        records_.clear();
    }

  private:
    std::mutex lock_;
    std::map<std::string, std::pair<FileStamp, Record>> records_;
};

RecordCache<DriverRecord>& DriverCache() {
    static auto* cache = new RecordCache<DriverRecord>;
    return *cache;
}

RecordCache<PrinterRecord>& PrinterCache() {
    static auto* cache = new RecordCache<PrinterRecord>;
    return *cache;
}

}  // namespace

// Recursive, so a caller may hold it across PrinterData, its edits and SavePrinterData, which each
// lock it again.
std::recursive_mutex& SpoolLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Turns a name into a file name that ignores case: "A/B" becomes "a%002Fb". The percent sign is
// itself encoded, as %0025, so two different lower-cased names cannot give the same result. Dots
// are encoded too, so a name such as ".." cannot step out of its folder.
std::u16string EncodeName(std::u16string_view name) {
    std::u16string out;
    for (char16_t c : ToLower(name)) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'-' ||
            c == u'_') {
            out += c;
        } else {
            // One UTF-16 unit needs at most four hex digits, so the percent sign, the digits and
            // the terminator take six of the eight bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "%%%04X", static_cast<unsigned>(c));
            for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(*p);
        }
    }
    return out;
}

fs::path PrinterFolder(std::u16string_view printerName) {
    // Every printer-data call needs it: kept per machine root and printer
    // name (a small table, emptied when it grows).
    static std::mutex lock;
    static std::map<std::pair<fs::path::string_type, std::u16string>, fs::path> folders;
    const fs::path root = MachineRoot();
    std::lock_guard guard(lock);
    // The name is used as given, so spellings that differ in case get separate entries holding the
    // same folder.
    auto key = std::make_pair(root.native(), std::u16string(printerName));
    if (auto it = folders.find(key); it != folders.end()) return it->second;
    if (folders.size() >= 256) folders.clear();
    fs::path folder = root / "spool" / "printers" / ToUtf8(EncodeName(printerName));
    folders.emplace(std::move(key), folder);
    return folder;
}

std::optional<DriverRecord> LoadDriver(std::u16string_view name) {
    const fs::path file = DriverFile(name);
    // The stamp is taken before the file is read and compared again afterwards. If the file was
    // replaced in between, the record is still returned but not cached, since its content might
    // belong to the other version.
    const FileStamp stamp = StampOf(file);
    if (stamp.size >= 0) {
        if (std::optional<DriverRecord> kept = DriverCache().Find(file, stamp)) return kept;
    }
    std::optional<TextStore> store = TextStore::load(file);
    const StoreKey* key = store ? store->find(u"Driver") : nullptr;
    if (!key) return std::nullopt;
    DriverRecord d;
    d.name = ReadText(*key, u"Name");
    // The record must carry the name asked for, ignoring case; the caller gets the stored
    // spelling.
    if (!EqualsNoCase(d.name, name)) return std::nullopt;
    ReadTexts(*key, kDriverTexts, d);
    d.version = ReadDword(*key, u"Version", 3);
    d.dependentFiles = ReadMulti(*key, u"DependentFiles");
    if (stamp.size >= 0 && StampOf(file) == stamp) DriverCache().Keep(file, stamp, d);
    return d;
}

fs::path DriverRecordFile(std::u16string_view name) {
    return DriverFile(name);
}

bool SaveDriver(const DriverRecord& d) {
    return WriteDriverRecord(d, DriverFile(d.name));
}

// The target is a parameter, so a record can be written somewhere other than the place LoadDriver
// reads. The cache needs no update here, because a rewritten file has a new stamp.
bool WriteDriverRecord(const DriverRecord& d, const fs::path& file) {
    TextStore store;
    StoreKey& key = store.create(u"Driver");
    SetText(key, u"Name", d.name);
    SetTexts(key, kDriverTexts, d);
    SetDword(key, u"Version", d.version);
    key.setValue(u"DependentFiles", REG_MULTI_SZ, MultiStringValueBytes(d.dependentFiles));
    return store.save(file);
}

std::optional<PrinterRecord> LoadPrinter(std::u16string_view name) {
    std::error_code ec;
    fs::path file = PrinterFile(name);
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    // The stored record; the default DEVMODE of a record without one follows
    // the machine's settings, so it is made anew on every read.
    auto withDefault = [&](PrinterRecord p) {
        if (p.devMode.empty()) p.devMode = DefaultDevMode(p.name);
        return p;
    };
    const FileStamp stamp = StampOf(file);
    if (stamp.size >= 0) {
        if (std::optional<PrinterRecord> kept = PrinterCache().Find(file, stamp))
            return withDefault(std::move(*kept));
    }
    std::optional<TextStore> store = TextStore::load(file);
    const StoreKey* key = store ? store->find(u"Printer") : nullptr;
    if (!key) return std::nullopt;
    PrinterRecord p;
    p.name = ReadText(*key, u"Name");
    if (p.name.empty() || !EqualsNoCase(p.name, name)) return std::nullopt;
    ReadTexts(*key, kPrinterTexts, p);
    p.attributes = ReadDword(*key, u"Attributes", PRINTER_ATTRIBUTE_LOCAL);
    const std::u16string rights = ReadText(*key, u"Rights");
    // Any text other than "use" or "none", including a missing value, reads as full rights.
    p.rights = EqualsNoCase(rights, u"use")    ? PrinterRights::UseOnly
               : EqualsNoCase(rights, u"none") ? PrinterRights::None
                                               : PrinterRights::Full;
    // A DEVMODE that fails the size check is dropped and the rest of the record is still used;
    // withDefault then fills the gap.
    if (const StoreValue* dm = key->value(u"DevMode");
        dm && dm->type == REG_BINARY && IsWholeDevMode(dm->data))
        p.devMode = dm->data;
    // Users are checked one by one, so a damaged DEVMODE costs only that user's entry.
    if (const StoreKey* users = store->find(u"UserDevModes"))
        for (const StoreValue& v : users->values())
            if (v.type == REG_BINARY && IsWholeDevMode(v.data)) p.userDevModes[v.name] = v.data;
    // Cached before withDefault runs, so the cache keeps an empty devMode empty and does not
    // freeze one default.
    if (stamp.size >= 0 && StampOf(file) == stamp) PrinterCache().Keep(file, stamp, p);
    return withDefault(std::move(p));
}

bool SavePrinter(const PrinterRecord& p) {
    return WritePrinterRecord(p, PrinterFile(p.name));
}

bool WritePrinterRecord(const PrinterRecord& p, const fs::path& file) {
    TextStore store;
    StoreKey& key = store.create(u"Printer");
    SetText(key, u"Name", p.name);
    SetTexts(key, kPrinterTexts, p);
    SetDword(key, u"Attributes", p.attributes);
    SetText(key, u"Rights",
            p.rights == PrinterRights::UseOnly ? u"use"
            : p.rights == PrinterRights::None  ? u"none"
                                               : u"full");
    // Leaving out an empty DEVMODE lets LoadPrinter go on supplying the machine's default.
    if (!p.devMode.empty()) key.setValue(u"DevMode", REG_BINARY, p.devMode);
    if (!p.userDevModes.empty()) {
        StoreKey& users = store.create(u"UserDevModes");
        for (const auto& [user, dm] : p.userDevModes) users.setValue(user, REG_BINARY, dm);
    }
    return store.save(file);
}

bool RemovePrinterFiles(std::u16string_view name) {
    std::lock_guard lock(SpoolLock());
    // This destroys the cached store, so a pointer got earlier from PrinterData for this printer
    // must not be used afterwards.
    DataCache().erase(DataFile(name).native());
    std::error_code ec;
    // On an error remove_all returns the largest possible count, which would pass the > 0 test, so
    // ec is checked as well. A folder that was not there gives 0 and so false.
    return fs::remove_all(PrinterFolder(name), ec) > 0 && !ec;
}

std::vector<std::u16string> PrinterNames() {
    std::vector<std::u16string> names;
    std::error_code ec;
    fs::path folder = SpoolRoot() / "printers";
    // A missing or unreadable folder sets ec and ends the loop, giving the names found so far, or
    // none.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::optional<TextStore> store = TextStore::load(it->path() / "printer.txt");
        const StoreKey* key = store ? store->find(u"Printer") : nullptr;
        if (!key) continue;
        std::u16string name = ReadText(*key, u"Name");
        // Only records filed under their own name count.
        if (!name.empty() && it->path().filename() == ToUtf8(EncodeName(name)))
            names.push_back(std::move(name));
    }
    // Directory order is unspecified, so sorting gives callers a stable order that ignores case.
    std::sort(names.begin(), names.end(), NoCaseLess());
    return names;
}

// The cache owns the returned store, and the pointer holds only until the entry is reloaded or
// erased. Callers should therefore hold SpoolLock for as long as they use it. A reload, whether
// forced by fresh or caused by a changed stamp, discards edits that were not saved.
TextStore* PrinterData(std::u16string_view printerName, DWORD* error, bool fresh) {
    std::lock_guard lock(SpoolLock());
    std::error_code ec;
    if (!fs::is_regular_file(PrinterFile(printerName), ec)) {
        *error = ERROR_INVALID_PRINTER_NAME;
        return nullptr;
    }
    fs::path file = DataFile(printerName);
    CachedData& entry = DataCache()[file.native()];
    // Taken before loading: if the file is replaced meanwhile, the older stamp will not match at
    // the next call and the file is read again.
    FileStamp stamp = StampOf(file);
    if (fresh || !entry.store || !(entry.stamp == stamp)) {
        std::optional<TextStore> loaded = TextStore::load(file);
        if (!loaded) {
            // The lookup above may have just inserted an empty entry, so it is removed on failure.
            // The entry reference is dead from here on.
            DataCache().erase(file.native());
            *error = ERROR_REGISTRY_CORRUPT;
            return nullptr;
        }
        entry.store = std::make_unique<TextStore>(std::move(*loaded));
        entry.stamp = stamp;
    }
    *error = ERROR_SUCCESS;
    return entry.store.get();
}

bool SavePrinterData(std::u16string_view printerName) {
    std::lock_guard lock(SpoolLock());
    fs::path file = DataFile(printerName);
    auto it = DataCache().find(file.native());
    // Only data obtained through PrinterData can be saved; with no cached store there is nothing
    // to write.
    if (it == DataCache().end() || !it->second.store) return false;
    if (!it->second.store->save(file)) {
        // The edits did not reach the file, so the cached copy is dropped and the next PrinterData
        // reads what is really stored.
        DataCache().erase(it);
        return false;
    }
    RemoveLeftoverTemporaries(file);  // the caller holds the printer's lock
    // The save gave the file a new stamp; without recording it, the next PrinterData would reload
    // data already in memory.
    it->second.stamp = StampOf(file);
    return true;
}

bool ResetPrinterData(std::u16string_view printerName) {
    std::lock_guard lock(SpoolLock());
    fs::path file = DataFile(printerName);
    // Erased before the empty store is written, so even if the save fails the old cached data is
    // not served again.
    DataCache().erase(file.native());
    return TextStore().save(file);
}

fs::path PrinterLockFile(std::u16string_view printerName) {
    return PrinterFolder(printerName) / "data.lock";
}

fs::path FormsLockFile() {
    std::error_code ec;
    // Creates the spool folder first, since the lock file may be wanted before anything else has
    // been stored there. An error is not reported, and the path is returned either way.
    fs::create_directories(SpoolRoot(), ec);
    return SpoolRoot() / "forms.lock";
}

// Drops all records and stores, including unsaved printer data, so pointers from PrinterData end
// here. The folder table in PrinterFolder can stay, as its keys include the machine root.
void ForgetCachedPrinterData() {
    std::lock_guard lock(SpoolLock());
    DataCache().clear();
    DriverCache().Clear();
    PrinterCache().Clear();
}

}  // namespace qz::spool
