// Test support of the device database: recording stand-ins for the render
// core's services, and a fixture that writes built databases onto a fresh
// machine and opens them.
#pragma once

#include <optional>
#include <string>

#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_services.h"
#include "render/testing/ddd_builder.h"
#include "testing/machine_fixture.h"

namespace dddtest {

class FakeDatabaseServices : public DeviceDatabaseServices {
  public:
    bool GetModuleDirectory(std::u16string& directory) override;
    int GetRegionalPaperDefault(int regionalFlag) override;
    bool GetResourceLangId(uint16_t& langId) override;

    std::optional<std::u16string> moduleDirectory;
    int region = 2;  // answer for a non-zero flag
    std::optional<uint16_t> langId;
    int regionalCalls = 0;
    int lastRegionalFlag = -1;
};

// The sample package's database source.
std::string SampleSource();
dddbuild::Database SampleDatabase();

class DatabaseTest : public qztest::MachineTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the pair as <dir>\<stem>.ddd / .cdd on the machine; the path of the .ddd.
    std::u16string Write(const dddbuild::Files& files, std::u16string_view stem = u"qzsample");
    uint16_t Open(const dddbuild::Database& db);
    uint16_t OpenFiles(const dddbuild::Files& files);
    void Close();

    static constexpr char16_t kDir[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    FakeDatabaseServices services_;
    DDD_FILE ddd_;
    DDD_FILE cdd_;
};

}  // namespace dddtest
