// GoogleTest fixture giving each test a fresh machine: a new machine root in
// a temporary folder, made current for the test and forgotten afterwards,
// with helpers that set the machine's identity and write files on its drives.
// Writes skip the disk flush during a test (see qz::SetDurableWrites).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/machine.h"
#include "testing/temp_dir.h"

namespace qztest {

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& root() const { return dir_->path(); }
    // Native path of a Windows path on this machine.
    std::filesystem::path native(std::u16string_view winPath) const;
    // Writes bytes to a file given by its Windows path (creating folders).
    std::filesystem::path writeFile(std::u16string_view winPath, std::string_view bytes) const;
    // The bytes of a file given by its Windows path ("" when missing).
    std::string readFile(std::u16string_view winPath) const;

    // Identity and environment (saved into the machine's settings).
    void setUserName(std::u16string_view name);
    void setComputerName(std::u16string_view name);
    void setProcess(std::u16string_view imageName, std::u16string_view commandLine);
    void setOsVersion(DWORD major, DWORD minor, DWORD build = 0, WORD servicePackMajor = 0);
    void setProcessorArchitecture(WORD architecture);
    void setLocale(std::u16string_view country, std::u16string_view measure,
                   std::u16string_view paperSize);
    void setAnsiCodePage(UINT codePage);
    void setClock(const SYSTEMTIME& utc, int utcOffsetMinutes = 0);
    // nullopt removes the variable.
    void setEnvironment(std::u16string_view name, std::optional<std::u16string> value);
    void updateSettings(const std::function<void(qz::MachineSettings&)>& change);

  private:
    std::unique_ptr<TempDir> dir_;
    std::optional<std::filesystem::path> previousRoot_;
    bool previousDurable_ = true;
};

}  // namespace qztest
