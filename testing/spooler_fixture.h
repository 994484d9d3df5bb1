// Test support for the spooler, module and resource tests: a fresh machine
// root per test and a small driver package written to disk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace qztest {

// A fresh machine per test, and a folder outside it for driver packages.
class FreshMachineTest : public MachineTest {
  protected:
    // Writes a file below the machine's C: drive ("Windows/System32/x.rc").
    std::filesystem::path WriteOnDriveC(const std::string& relative, const std::string& bytes) {
        std::u16string path = u"C:\\" + qz::ToUtf16(relative);
        for (char16_t& c : path)
            if (c == u'/') c = u'\\';
        return writeFile(path, bytes);
    }

    TempDir dir_;
};

// The manifest of the package WriteSamplePackage makes.
inline const char* kSampleManifest =
    "; sample package\n"
    "[Driver]\n"
    "Name=QZ Sample 5500 PCL/PS-Series     ; driver name, may contain blanks, '/', '-'\n"
    "DependentFiles=qzsample.dqd,qzsample.dqdt,inc\\qzsample.dqds,qzsample.cfg,qzsample_res.rc\n"
    "ConfigFile=qzsample.cfg\n"
    "[Printer]\n"
    "Name=QZ Sample 5500                   ; default printer name\n";

// The jobs of a printer still in its queue and those it printed whose files its
// per-job port keeps, in the order they were made (ids only grow).
inline std::vector<DWORD> QueuedAndPrintedJobIds(std::u16string_view printer) {
    std::vector<DWORD> ids = qz::JobIds(printer);
    for (DWORD id : qz::PrintedJobIds(printer)) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// A driver package in <dir>/<name>: the manifest and every listed file.
inline std::filesystem::path WriteSamplePackage(const TempDir& dir, const std::string& name = "pkg",
                                                const std::string& manifest = kSampleManifest) {
    dir.write(name + "/driver.ini", manifest);
    dir.write(name + "/qzsample.dqd", "*Feature: Duplex\n");
    dir.write(name + "/qzsample.dqdt", "*Feature: Tray\n");
    dir.write(name + "/inc/qzsample.dqds", "*Feature: Staple\n");
    dir.write(name + "/qzsample.cfg", "[Log]\nLog=0\n");
    dir.write(name + "/qzsample_res.rc", "STRINGTABLE\nBEGIN\n  100, \"Duplex\"\nEND\n");
    return dir.path() / name;
}

}  // namespace qztest
