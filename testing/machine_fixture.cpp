/*
 * Points the process-wide machine at a fresh temporary folder before a test and puts the earlier
 * root and flush setting back after it. The setters all go through updateSettings, and the file
 * helpers map Windows paths with qz::NativePath, so both act on the machine that is current. A
 * derived fixture that overrides SetUp or TearDown must therefore still call these.
 */
#include "testing/machine_fixture.h"

#include <fstream>

#include "platform/kernel/machine_seams.h"
#include "platform/kernel/persist.h"
#include "platform/registry/registry.h"

namespace qztest {

void MachineTest::SetUp() {
    // Read before the switch below; it stays empty when no root was set, and TearDown then resets
    // the machine instead of restoring a root.
    previousRoot_ = qz::CurrentMachineRootIfSet();
    previousDurable_ = qz::DurableWrites();
    qz::SetDurableWrites(false);
    dir_ = std::make_unique<TempDir>();
    qz::SetMachineRoot(dir_->path());
}

void MachineTest::TearDown() {
    // Comes first, while the test's root is still current and its folder still exists.
    qz::FlushRegistry();
    if (previousRoot_)
        qz::SetMachineRoot(*previousRoot_);
    else
        qz::ResetMachine();
    // The folder's owner is released only once the machine root no longer points into it.
    dir_.reset();
    qz::SetDurableWrites(previousDurable_);
}

std::filesystem::path MachineTest::native(std::u16string_view winPath) const {
    return qz::NativePath(winPath);
}

std::filesystem::path MachineTest::writeFile(std::u16string_view winPath,
                                             std::string_view bytes) const {
    const std::filesystem::path p = qz::NativePath(winPath);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since the stream then stays failed. The failure is non-fatal:
    // the test runs on and still gets the path.
    if (!out) ADD_FAILURE() << "cannot write " << p;
    return p;
}

std::string MachineTest::readFile(std::u16string_view winPath) const {
    // An empty file and one that yields no value look the same to the caller.
    return qz::ReadWholeFile(qz::NativePath(winPath)).value_or("");
}

void MachineTest::updateSettings(const std::function<void(qz::MachineSettings&)>& change) {
    qz::UpdateMachineSettings(change);
}

void MachineTest::setUserName(std::u16string_view name) {
    updateSettings([&](qz::MachineSettings& s) {
        s.userName = name;
        // Field and variable change together here; a later setEnvironment on this name changes the
        // variable alone.
        s.environment[u"USERNAME"] = name;
    });
}

void MachineTest::setComputerName(std::u16string_view name) {
    updateSettings([&](qz::MachineSettings& s) {
        s.computerName = name;
        s.environment[u"COMPUTERNAME"] = name;
    });
}

void MachineTest::setProcess(std::u16string_view imageName, std::u16string_view commandLine) {
    updateSettings([&](qz::MachineSettings& s) {
        s.imageName = imageName;
        s.commandLine = commandLine;
    });
}

void MachineTest::setOsVersion(DWORD major, DWORD minor, DWORD build, WORD servicePackMajor) {
    updateSettings([&](qz::MachineSettings& s) {
        s.osMajor = major;
        s.osMinor = minor;
        s.osBuild = build;
        s.servicePackMajor = servicePackMajor;
    });
}

void MachineTest::setProcessorArchitecture(WORD architecture) {
    updateSettings([&](qz::MachineSettings& s) { s.processorArchitecture = architecture; });
}

void MachineTest::setLocale(std::u16string_view country, std::u16string_view measure,
                            std::u16string_view paperSize) {
    updateSettings([&](qz::MachineSettings& s) {
        s.localeCountry = country;
        s.localeMeasure = measure;
        s.localePaperSize = paperSize;
    });
}

void MachineTest::setAnsiCodePage(UINT codePage) {
    updateSettings([&](qz::MachineSettings& s) { s.ansiCodePage = codePage; });
}

void MachineTest::setClock(const SYSTEMTIME& utc, int utcOffsetMinutes) {
    updateSettings([&](qz::MachineSettings& s) {
        s.fixedUtcTime = utc;
        s.utcOffsetMinutes = utcOffsetMinutes;
    });
}

void MachineTest::setEnvironment(std::u16string_view name, std::optional<std::u16string> value) {
    updateSettings([&](qz::MachineSettings& s) {
        if (value)
            s.environment[std::u16string(name)] = *value;
        else
            s.environment.erase(std::u16string(name));
    });
}

}  // namespace qztest
