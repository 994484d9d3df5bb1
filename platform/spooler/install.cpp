// Installing driver packages and managing printers by name.
//
// An install is all or nothing. Everything it will put in place is first made
// in a staging folder of its own, "<root>/spool/install/<token>/" (the new
// files of the driver folder under "files/", the driver's record, the
// printer's folder and a plan naming the two), and the caller's check reads
// the staged files; nothing of the machine has changed until then. The install
// is then committed by one atomic write ("<root>/spool/install/committed"
// names the staging folder) and rolled forward: the files and records are
// renamed into place, the driver is asked for the printer's default DEVMODE,
// and the commit and the staging folder go. A process killed before the commit
// leaves the machine as it was (its staging folder is swept by the next
// install); one killed after it leaves a commit that any process finishes
// before it opens or lists a printer (FinishInterruptedInstall), so every
// process sees the previous printer or the new one, never a mix. Installs run
// one at a time on a machine, under "<root>/spool/install.lock".
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/kernel/textstore.h"
#include "platform/modules/module.h"
#include "platform/spooler/driver_default.h"
#include "platform/spooler/manifest.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/store.h"
#include "platform/spooler/store_seams.h"
#include "platform/spooler/winspool.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::string Shown(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Set while this process holds the machine's install lock: its own spooler
// calls during the install (the driver's default) must not wait for it.
std::atomic<int> gInstalling{0};

struct InstallingHere {
    InstallingHere() { ++gInstalling; }
    ~InstallingHere() { --gInstalling; }
    InstallingHere(const InstallingHere&) = delete;
    InstallingHere& operator=(const InstallingHere&) = delete;
};

std::mutex& HookLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::function<void(int)>& Hook() {
    static auto* hook = new std::function<void(int)>;
    return *hook;
}

// Counts the install's steps for the test seam (SetInstallStepHook).
class Steps {
  public:
    void Next() {
        ++count_;
        std::function<void(int)> hook;
        {
            std::lock_guard lock(HookLock());
            hook = Hook();
        }
        if (hook) hook(count_);
    }

  private:
    int count_ = 0;
};

fs::path InstallRoot() {
    return MachineRoot() / "spool" / "install";
}
fs::path CommitFile() {
    return InstallRoot() / "committed";
}
fs::path InstallLockFile() {
    return MachineRoot() / "spool" / "install.lock";
}

// Why `path` is no regular file to read ("" when it is one).
std::string NotAFile(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "is missing";
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file (a pipe, socket or device)";
    return {};
}

// The package's files by relative path ('\'-separated), compared without case
// as the spooler would on Windows; symbolic links are not followed. A pipe,
// socket or device among them refuses the package.
std::map<std::u16string, fs::path, NoCaseLess> PackageFiles(const fs::path& folder) {
    std::map<std::u16string, fs::path, NoCaseLess> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    if (ec) throw SpoolerError("driver package " + Shown(folder) + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw SpoolerError("driver package " + Shown(folder) + ": " + ec.message());
        const fs::file_status link = it->symlink_status(ec);
        if (fs::is_symlink(link) || fs::is_directory(link)) continue;
        if (!fs::is_regular_file(link))
            throw SpoolerError("driver package " + Shown(folder) + ": " + Shown(it->path()) +
                               " is not a regular file (a pipe, socket or device)");
        std::u16string rel = ToUtf16(fs::relative(it->path(), folder, ec).generic_string());
        for (char16_t& c : rel)
            if (c == u'/') c = u'\\';
        files.emplace(rel, it->path());
    }
    return files;
}

// A name below the driver folder as a native relative path.
fs::path RelativeNative(std::u16string_view rel) {
    std::u16string slashed(rel);
    for (char16_t& c : slashed)
        if (c == u'\\') c = u'/';
    return fs::path(ToUtf8(slashed));
}

std::string RandomToken() {
    std::random_device device;
    std::mt19937_64 rng(device() ^ (static_cast<uint64_t>(::getpid()) << 32));
    char text[32];
    std::snprintf(text, sizeof text, "%d-%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(rng()));
    return text;
}

// As the spooler does for a new printer: the driver's whole default DEVMODE
// becomes the printer's default. The driver works on the printer as it is
// (its printer data, its open handle); a driver that gives no default leaves
// the printer with the spooler's own (public part only).
void KeepDriverDefault(const std::u16string& printerName) {
    std::u16string name = printerName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &defaults)) return;
    std::vector<BYTE> devMode = spool::AskDriverForDefaultDevMode(printer);
    ClosePrinter(printer);
    if (devMode.empty()) return;
    std::lock_guard lock(spool::SpoolLock());
    FileLock fileLock(spool::PrinterLockFile(printerName));
    std::optional<spool::PrinterRecord> p = spool::LoadPrinter(printerName);
    if (!p) return;
    p->devMode = std::move(devMode);
    if (!spool::SavePrinter(*p))
        throw SpoolerError("cannot record the default DEVMODE of printer '" + ToUtf8(printerName) +
                           "'");
}

// Moves `from` onto `to` (a file): renamed, or where the two lie on different
// file systems copied whole beside it first. False when neither works.
bool MoveInto(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    const std::optional<std::string> bytes = ReadWholeFile(from);
    if (!bytes || !WriteFileAtomically(to, *bytes)) return false;
    fs::remove(from, ec);
    return true;
}

// What a committed install puts in place, read from its plan.
struct Plan {
    std::u16string printer, driver;
};

std::optional<Plan> ReadPlan(const fs::path& staging) {
    std::optional<TextStore> store = TextStore::load(staging / "plan.txt");
    const StoreKey* key = store ? store->find(u"Install") : nullptr;
    if (!key) return std::nullopt;
    auto text = [&](std::u16string_view name) {
        const StoreValue* v = key->value(name);
        std::u16string out;
        if (!v || v->type != REG_SZ) return out;
        for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
            if (c == 0) break;
            out += c;
        }
        return out;
    };
    Plan plan{text(u"Printer"), text(u"Driver")};
    if (plan.printer.empty() || plan.driver.empty()) return std::nullopt;
    return plan;
}

bool WritePlan(const fs::path& staging, const Plan& plan) {
    TextStore store;
    StoreKey& key = store.create(u"Install");
    key.setValue(u"Printer", REG_SZ, StringValueBytes(plan.printer));
    key.setValue(u"Driver", REG_SZ, StringValueBytes(plan.driver));
    return store.save(staging / "plan.txt");
}

// Puts a committed install in place; each step can be done again after a
// kill: a staged item that is gone was moved already. Call with the install
// lock held.
void RollForward(const fs::path& staging, Steps& steps) {
    const std::optional<Plan> plan = ReadPlan(staging);
    std::error_code ec;
    if (plan) {
        // The files of the driver folder, each replaced whole.
        const fs::path files = staging / "files";
        const fs::path target = NativePath(kDriverFolder);
        std::vector<fs::path> staged;
        for (fs::recursive_directory_iterator it(files, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec)) staged.push_back(it->path());
        for (const fs::path& file : staged) {
            if (!MoveInto(file, target / fs::relative(file, files, ec)))
                throw SpoolerError("cannot put " + Shown(file) + " into the driver folder");
            steps.Next();
        }
        // The driver's record.
        if (fs::exists(staging / "driver.txt", ec)) {
            if (!MoveInto(staging / "driver.txt", spool::DriverRecordFile(plan->driver)))
                throw SpoolerError("cannot record driver '" + ToUtf8(plan->driver) + "'");
            steps.Next();
        }
        // The printer's folder: the previous one set aside, the new one put in its place.
        const fs::path newPrinter = staging / "printer";
        if (fs::exists(newPrinter, ec)) {
            const fs::path live = spool::PrinterFolder(plan->printer);
            const fs::path previous = staging / "previous-printer";
            {
                std::lock_guard lock(spool::SpoolLock());
                if (fs::exists(live, ec) && !fs::exists(previous, ec)) {
                    fs::rename(live, previous, ec);
                    steps.Next();
                }
                fs::create_directories(live.parent_path(), ec);
                if (::rename(newPrinter.c_str(), live.c_str()) != 0) {
                    // Something made the folder again meanwhile: the new one takes its place.
                    fs::remove_all(live, ec);
                    if (::rename(newPrinter.c_str(), live.c_str()) != 0)
                        throw SpoolerError("cannot record printer '" + ToUtf8(plan->printer) + "'");
                }
                spool::ForgetCachedPrinterData();
            }
            steps.Next();
        }
        // As the spooler does for a new printer: the driver's default.
        KeepDriverDefault(plan->printer);
        steps.Next();
    }
    fs::remove(CommitFile(), ec);
    steps.Next();
    fs::remove_all(staging, ec);
    steps.Next();
}

// The committed install's staging folder, when one is committed.
std::optional<fs::path> Committed() {
    const std::optional<std::string> token = ReadWholeFile(CommitFile(), 256);
    if (!token || token->empty() || token->find('/') != std::string::npos ||
        token->find("..") != std::string::npos)
        return std::nullopt;
    return InstallRoot() / *token;
}

// With the install lock held: finishes a committed install, then removes what
// installs killed before their commit left (their staging folders, the
// temporaries of records and driver files written by earlier installs).
void TidyUnderLock(Steps& steps) {
    if (const std::optional<fs::path> staging = Committed()) RollForward(*staging, steps);
    std::error_code ec;
    fs::remove(CommitFile(), ec);
    for (fs::directory_iterator it(InstallRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
    for (const fs::path& folder : {NativePath(kDriverFolder), MachineRoot() / "spool" / "drivers"})
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().filename().string().find(".qztmp-") != std::string::npos) {
                std::error_code ignored;
                fs::remove(it->path(), ignored);
            }
}

}  // namespace

fs::path StagedPackage::Staged(std::u16string_view installed) const {
    const std::u16string_view prefix = kDriverFolder;
    if (installed.size() <= prefix.size() ||
        !EqualsNoCase(installed.substr(0, prefix.size()), prefix))
        return {};
    const fs::path file = folder / RelativeNative(installed.substr(prefix.size()));
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? file : fs::path();
}

void spool::FinishInterruptedInstall() {
    if (gInstalling.load() != 0) return;
    struct stat st {};
    if (::stat(CommitFile().c_str(), &st) != 0) return;
    FileLock lock(InstallLockFile());
    InstallingHere here;
    Steps steps;
    try {
        if (const std::optional<fs::path> staging = Committed()) RollForward(*staging, steps);
    } catch (const SpoolerError&) {
        // Left committed: the next call tries again.
    }
}

InstalledPrinter InstallDriverPackage(const fs::path& packageFolder, std::u16string printerName) {
    PackageInstallOptions options;
    options.printerName = std::move(printerName);
    return InstallDriverPackage(packageFolder, options);
}

InstalledPrinter InstallDriverPackage(const fs::path& packageFolder,
                                      const PackageInstallOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(packageFolder, ec))
        throw SpoolerError("driver package " + Shown(packageFolder) + " is not a folder");
    const fs::path manifestFile = packageFolder / "driver.ini";
    std::optional<std::string> text = ReadWholeFile(manifestFile, 1 << 20);
    if (!text) {
        const std::string why = NotAFile(manifestFile);
        throw SpoolerError("driver package " + Shown(packageFolder) +
                           ": no readable manifest 'driver.ini'" +
                           (why.empty() || why == "is missing" ? "" : " (it " + why + ")"));
    }
    DriverManifest manifest = ParseDriverManifest(*text);

    std::map<std::u16string, fs::path, NoCaseLess> files = PackageFiles(packageFolder);
    const std::u16string driverFolder(kDriverFolder);
    // The driver's path of a listed file, with the spelling of the file on disk.
    auto installedPath = [&](const std::u16string& listed) {
        auto it = files.find(listed);
        if (it == files.end())
            throw SpoolerError("driver package " + Shown(packageFolder) + ": listed file '" +
                               ToUtf8(listed) + "' is not in the package");
        return driverFolder + it->first;
    };

    spool::DriverRecord driver;
    driver.name = manifest.driverName;
    for (const std::u16string& f : manifest.dependentFiles)
        driver.dependentFiles.push_back(installedPath(f));
    if (!manifest.configFile.empty()) driver.configFile = installedPath(manifest.configFile);
    // The driver's own DLL: the package's, or, as for every driver built on
    // the Unidrv core, the core's DLL in the driver folder (the stand-in core
    // is not a file; the path names the folder the plug-ins find their files in).
    driver.driverPath = manifest.driverPath.empty() ? driverFolder + u"UNIDRV.DLL"
                                                    : installedPath(manifest.driverPath);
    if (!manifest.dataFile.empty()) driver.dataFile = installedPath(manifest.dataFile);
    if (!manifest.helpFile.empty()) driver.helpFile = installedPath(manifest.helpFile);
    driver.monitorName = manifest.monitorName;
    if (!manifest.defaultDataType.empty()) driver.defaultDataType = manifest.defaultDataType;

    spool::PrinterRecord printer;
    printer.name = !options.printerName.empty()    ? options.printerName
                   : !manifest.printerName.empty() ? manifest.printerName
                                                   : manifest.driverName;
    if (!IsValidPrintName(printer.name))
        throw SpoolerError("printer name '" + ToUtf8(printer.name) +
                           "' must be 1-220 characters without '\\', ',' or control characters");
    printer.driver = driver.name;
    if (!manifest.port.empty()) printer.port = manifest.port;
    printer.comment = manifest.comment;
    printer.location = manifest.location;

    // One install at a time; what earlier installs left is finished or swept first.
    FileLock lock(InstallLockFile());
    InstallingHere here;
    Steps steps;
    TidyUnderLock(steps);

    // Everything staged, each file read whole (only regular files) and written whole.
    const fs::path staging = InstallRoot() / RandomToken();
    StagedPackage staged;
    staged.folder = staging / "files";
    staged.driverName = driver.name;
    staged.printerName = printer.name;
    staged.dependentFiles = driver.dependentFiles;
    staged.configFile = driver.configFile;
    staged.dataFile = driver.dataFile;
    staged.driverPath = driver.driverPath;
    staged.helpFile = driver.helpFile;
    auto refuse = [&](const std::string& message) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw SpoolerError(message);
    };
    auto stage = [&](const std::u16string& rel, const fs::path& source) {
        std::optional<std::string> bytes = ReadWholeFile(source);
        if (!bytes) {
            const std::string why = NotAFile(source);
            refuse("cannot read " + Shown(source) + (why.empty() ? "" : ": it " + why));
        }
        const fs::path dest = staged.folder / RelativeNative(rel);
        if (!WriteFileAtomically(dest, *bytes, &ec))
            refuse("cannot write " + Shown(dest) + ": " + ec.message());
        steps.Next();
    };
    for (const auto& [rel, source] : files) stage(rel, source);
    for (const auto& [rel, source] : options.extraFiles) stage(rel, source);

    // The caller reads the staged files as their readers will.
    if (options.check) {
        std::string why;
        try {
            why = options.check(staged);
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (!why.empty()) refuse(why);
    }
    if (!spool::WriteDriverRecord(driver, staging / "driver.txt") ||
        !spool::WritePrinterRecord(printer, staging / "printer" / "printer.txt") ||
        !TextStore().save(staging / "printer" / "data.txt") ||
        !WritePlan(staging, Plan{printer.name, driver.name}))
        refuse("cannot record printer '" + ToUtf8(printer.name) + "'");
    steps.Next();

    // The commit: from here on the new printer is the machine's.
    if (!WriteFileAtomically(CommitFile(), staging.filename().string(), &ec))
        refuse("cannot commit the install of printer '" + ToUtf8(printer.name) +
               "': " + ec.message());
    steps.Next();
    RollForward(staging, steps);
    return InstalledPrinter{printer.name, driver.name, driver.dependentFiles};
}

void SetInstallStepHook(std::function<void(int step)> hook) {
    std::lock_guard lock(HookLock());
    Hook() = std::move(hook);
}

bool RemovePrinter(std::u16string_view printerName) {
    spool::FinishInterruptedInstall();
    std::lock_guard lock(spool::SpoolLock());
    if (!spool::LoadPrinter(printerName)) return false;
    return spool::RemovePrinterFiles(printerName);
}

bool PrinterExists(std::u16string_view printerName) {
    if (!IsValidPrintName(printerName)) return false;
    spool::FinishInterruptedInstall();
    return spool::LoadPrinter(printerName).has_value();
}

bool SetPrinterRights(std::u16string_view printerName, PrinterRights rights) {
    std::lock_guard lock(spool::SpoolLock());
    FileLock fileLock(spool::PrinterLockFile(printerName));
    std::optional<spool::PrinterRecord> p = spool::LoadPrinter(printerName);
    if (!p) return false;
    p->rights = rights;
    return spool::SavePrinter(*p);
}

bool SetPrinterAttributes(std::u16string_view printerName, DWORD attributes) {
    std::lock_guard lock(spool::SpoolLock());
    FileLock fileLock(spool::PrinterLockFile(printerName));
    std::optional<spool::PrinterRecord> p = spool::LoadPrinter(printerName);
    if (!p) return false;
    p->attributes = attributes;
    return spool::SavePrinter(*p);
}

}  // namespace qz
