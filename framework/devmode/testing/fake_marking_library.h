// Installs the recording fake of the marking plug-in library on the test
// machine as the real one is installed: the library file under
// "C:\Program Files\Velmora\", its path in HKEY_LOCAL_MACHINE, and the
// drivers it supports under "PRINTERS". The fake's answers are scripted and
// its calls read back from a log file (see testing/fakes/vtg/fake_vtg.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qztest {

class FakeMarkingLibrary {
  public:
    static constexpr char16_t kPath[] = u"C:\\Program Files\\Velmora\\qzvtgif.dll";

    // `minimal`: the build of the fake with only the handle calls.
    // `logFolder`: a native folder for the call log.
    FakeMarkingLibrary(const std::filesystem::path& logFolder, bool minimal = false);
    ~FakeMarkingLibrary();

    // Writes "DRVIFInstallPath" (the default: the installed file).
    static void RegisterPath(std::u16string_view path);
    // Adds a value under the key's "PRINTERS" sub-key.
    static void AddPrintersValue(std::u16string_view name, std::u16string_view data);
    // Removes the whole registration.
    static void Unregister();

    // "Key=value;..." answers of the fake (see fake_vtg.cpp).
    void Script(const std::string& script);
    // The calls logged so far, one per line; the log is emptied.
    std::vector<std::string> TakeCalls();

  private:
    std::filesystem::path log_;
};

}  // namespace qztest
