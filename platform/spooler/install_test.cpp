// A driver package install is all or nothing: one refused by its check, or
// one whose process is killed at any step, leaves the previous printer as it
// was or the new one whole, never a mix; what killed installs left is swept
// by the next. Each state is read in a new process, through the spooler's
// calls and the files of the driver folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/store_seams.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kInstalled[] = u"QZ Sample 5500";

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A spooler buffer through the size protocol; empty on failure.
template <typename Call>
std::vector<BYTE> Info(Call call) {
    DWORD needed = 0;
    call(nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!call(buffer.data(), needed, &needed)) return {};
    return buffer;
}

// Everything an install makes of the printer, as a process that starts now
// sees it: the printers listed, the driver's paths, the printer's port,
// comment and default DEVMODE, its printer data and every file of the
// driver folder.
std::string Snapshot() {
    std::string out;
    DWORD count = 0;
    const std::vector<BYTE> printers = Info([&](BYTE* b, DWORD n, DWORD* needed) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, n, needed, &count);
    });
    for (DWORD i = 0; i < count; ++i)
        out +=
            "printer " +
            qz::ToUtf8(reinterpret_cast<const PRINTER_INFO_4W*>(printers.data())[i].pPrinterName) +
            "\n";
    std::u16string name = kInstalled;
    HANDLE h = nullptr;
    if (OpenPrinterW(name.data(), &h, nullptr)) {
        const std::vector<BYTE> driver = Info([&](BYTE* b, DWORD n, DWORD* needed) {
            return GetPrinterDriverW(h, nullptr, 3, b, n, needed);
        });
        if (!driver.empty()) {
            const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(driver.data());
            out +=
                "driver " + qz::ToUtf8(d->pName) + " config " + qz::ToUtf8(d->pConfigFile) + "\n";
            for (const WCHAR* p = d->pDependentFiles; p && *p; p += qz::WStrLen(p) + 1)
                out += "  " + qz::ToUtf8(p) + "\n";
        }
        const std::vector<BYTE> two =
            Info([&](BYTE* b, DWORD n, DWORD* needed) { return GetPrinterW(h, 2, b, n, needed); });
        if (!two.empty()) {
            const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(two.data());
            out +=
                "port " + qz::ToUtf8(p->pPortName) + " comment " + qz::ToUtf8(p->pComment) + "\n";
            if (p->pDevMode) {
                const auto* dm = reinterpret_cast<const BYTE*>(p->pDevMode);
                out += "devmode " +
                       std::string(reinterpret_cast<const char*>(dm),
                                   p->pDevMode->dmSize + p->pDevMode->dmDriverExtra) +
                       "\n";
            }
        }
        DWORD values = 0;
        const std::vector<BYTE> data = Info([&](BYTE* b, DWORD n, DWORD* needed) {
            return EnumPrinterDataExW(h, u"PrinterDriverData", b, n, needed, &values) ==
                   ERROR_SUCCESS;
        });
        for (DWORD i = 0; i < values; ++i)
            out += "data " +
                   qz::ToUtf8(
                       reinterpret_cast<const PRINTER_ENUM_VALUESW*>(data.data())[i].pValueName) +
                   "\n";
        ClosePrinter(h);
    }
    const fs::path folder = qz::NativePath(qz::kDriverFolder);
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files[fs::relative(it->path(), folder).string()] = Bytes(it->path());
    for (const auto& [file, bytes] : files) out += "file " + file + " " + bytes + "\n";
    return out;
}

// The snapshot as a new process of the machine takes it.
std::string SnapshotInANewProcess() {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        qz::spool::ForgetCachedPrinterData();
        const std::string s = Snapshot();
        for (size_t done = 0; done < s.size();) {
            const ssize_t w = ::write(pipeEnds[1], s.data() + done, s.size() - done);
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string s;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        s.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return s;
}

// Installs `package` in a new process that ends itself at step `killAt` (0:
// never); answers the steps it went through (a whole install's count).
int InstallInANewProcess(const fs::path& package, int killAt,
                         const qz::PackageInstallOptions& options = {}) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        int steps = 0;
        qz::SetInstallStepHook([&](int step) {
            steps = step;
            if (step == killAt) ::_exit(0);  // killed here: nothing after this runs
        });
        try {
            qz::InstallDriverPackage(package, options);
        } catch (const std::exception&) {
            steps = -steps - 1;
        }
        [[maybe_unused]] const ssize_t w = ::write(pipeEnds[1], &steps, sizeof steps);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    int steps = 0;
    if (::read(pipeEnds[0], &steps, sizeof steps) != sizeof steps) steps = 0;
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return steps;
}

// What installs leave behind them: staging folders and temporaries.
size_t Leftovers(const fs::path& root) {
    size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(".qztmp-") != std::string::npos ||
            it->path().parent_path() == root / "spool" / "install")
            ++n;
    }
    return n;
}

void CopyTree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

class InstallTest : public qztest::FreshMachineTest {
  protected:
    // The old package: the small sample with the sample's GPD (the driver's
    // default DEVMODE is the core's over it).
    fs::path OldPackage() {
        const fs::path p = qztest::WriteSamplePackage(
            dir_, "old",
            "[Driver]\nName=QZ Sample 5500 PCL/PS-Series\n"
            "DependentFiles=qzsample.dqd,qzsample.dqdt,inc\\qzsample.dqds,qzsample.cfg,"
            "qzsample_res.rc,qzsample.gpd\nConfigFile=qzsample.cfg\n"
            "[Printer]\nName=QZ Sample 5500\nPort=FILE:\nComment=old\n");
        fs::copy_file(qztest::sourceDir() / "samples" / "qzsample" / "qzsample.gpd",
                      p / "qzsample.gpd", fs::copy_options::overwrite_existing);
        return p;
    }
    // The new one: other descriptions, another default paper in its GPD, a
    // file more, another port and comment.
    fs::path NewPackage() {
        const fs::path p = qztest::WriteSamplePackage(
            dir_, "new",
            "[Driver]\nName=QZ Sample 5500 PCL/PS-Series\n"
            "DependentFiles=qzsample.dqd,qzsample.dqdt,inc\\qzsample.dqds,qzsample.cfg,"
            "qzsample_res.rc,qzsample.gpd,added.dqdi\nConfigFile=qzsample.cfg\n"
            "[Printer]\nName=QZ Sample 5500\nPort=LPT1:\nComment=new\n");
        dir_.write("new/qzsample.dqd", "*Feature: Duplex\n*Feature: Punch\n");
        dir_.write("new/inc/qzsample.dqds", "*Feature: Staple2\n");
        dir_.write("new/added.dqdi", "*Feature: Added\n");
        std::string gpd = Bytes(qztest::sourceDir() / "samples" / "qzsample" / "qzsample.gpd");
        const size_t at = gpd.find("*DefaultOption: A4");
        if (at != std::string::npos) gpd.replace(at, 18, "*DefaultOption: A3");
        dir_.write("new/qzsample.gpd", gpd);
        return p;
    }
};

TEST_F(InstallTest, ARefusedInstallChangesNothing) {
    qz::InstallDriverPackage(OldPackage());
    const std::string before = SnapshotInANewProcess();
    ASSERT_NE(before.find("comment old"), std::string::npos) << before;
    qz::PackageInstallOptions options;
    bool asked = false;
    options.check = [&](const qz::StagedPackage& staged) -> std::string {
        asked = true;
        // The check reads the staged files as they will be installed.
        EXPECT_EQ(Bytes(staged.Staged(std::u16string(qz::kDriverFolder) + u"added.dqdi")),
                  "*Feature: Added\n");
        EXPECT_TRUE(staged.Staged(u"C:\\elsewhere\\added.dqdi").empty());
        return "added.dqdi: refused";
    };
    try {
        qz::InstallDriverPackage(NewPackage(), options);
        ADD_FAILURE() << "installed";
    } catch (const qz::SpoolerError& e) {
        EXPECT_STREQ(e.what(), "added.dqdi: refused");
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(SnapshotInANewProcess(), before);
    // A first install refused leaves no printer.
    qz::RemovePrinter(kInstalled);
    const std::string none = SnapshotInANewProcess();
    EXPECT_THROW(qz::InstallDriverPackage(NewPackage(), options), qz::SpoolerError);
    EXPECT_EQ(SnapshotInANewProcess(), none);
    EXPECT_EQ(none.find("printer QZ Sample 5500"), std::string::npos);
    EXPECT_EQ(Leftovers(root()), 0u);
}

// A re-install killed at random steps, 100 times: every state a new process
// sees afterwards is the old printer or the new one, and the next install
// sweeps what the killed ones left.
TEST_F(InstallTest, AReinstallKilledAtAnyStepLeavesTheOldPrinterOrTheNew) {
    qz::InstallDriverPackage(OldPackage());
    const fs::path oldPackage = OldPackage(), newPackage = NewPackage();
    const fs::path saved = dir_.path() / "machine-before";
    CopyTree(root(), saved);
    const std::string before = SnapshotInANewProcess();
    const int steps = InstallInANewProcess(newPackage, 0);
    ASSERT_GT(steps, 10);
    const std::string after = SnapshotInANewProcess();
    ASSERT_NE(before, after);
    ASSERT_NE(after.find("port LPT1: comment new"), std::string::npos) << after;
    ASSERT_NE(after.find("added.dqdi"), std::string::npos);

    std::mt19937 random(20260302);
    int sawOld = 0, sawNew = 0;
    for (int run = 0; run < 100; ++run) {
        // Every step once, then steps at random.
        const int killAt = run < steps ? run + 1 : 1 + static_cast<int>(random() % steps);
        SCOPED_TRACE("killed at step " + std::to_string(killAt) + " of " + std::to_string(steps));
        CopyTree(saved, root());
        qz::spool::ForgetCachedPrinterData();
        InstallInANewProcess(newPackage, killAt);
        const std::string seen = SnapshotInANewProcess();
        if (seen == before) {
            ++sawOld;
        } else {
            ++sawNew;
            ASSERT_EQ(seen, after);
        }
        // A second look sees the same.
        ASSERT_EQ(SnapshotInANewProcess(), seen);
        if (run % 10 == 9) {
            // The next install finishes or sweeps whatever the killed one left.
            ASSERT_GT(InstallInANewProcess(oldPackage, 0), 0);
            EXPECT_EQ(Leftovers(root()), 0u);
            // (The new package's added file stays in the driver folder, as files do.)
            EXPECT_NE(SnapshotInANewProcess().find("port FILE: comment old"), std::string::npos);
        }
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

// A first install killed: no printer, or the new one.
TEST_F(InstallTest, AFirstInstallKilledLeavesNoPrinterOrTheNewOne) {
    const fs::path package = NewPackage();
    const fs::path empty = dir_.path() / "machine-empty";
    CopyTree(root(), empty);
    const std::string none = SnapshotInANewProcess();
    const int steps = InstallInANewProcess(package, 0);
    const std::string installed = SnapshotInANewProcess();
    ASSERT_NE(installed.find("printer QZ Sample 5500"), std::string::npos);
    for (int killAt = 1; killAt <= steps; ++killAt) {
        SCOPED_TRACE(killAt);
        CopyTree(empty, root());
        qz::spool::ForgetCachedPrinterData();
        InstallInANewProcess(package, killAt);
        const std::string seen = SnapshotInANewProcess();
        EXPECT_TRUE(seen == none || seen == installed) << seen;
    }
}

}  // namespace
