/*
 * Gives device database tests a machine with scripted services and a way to open built databases.
 * SetUp installs the services once the machine is up; TearDown closes open files and withdraws the
 * services before the machine goes. Opening builds the bytes, writes both files to the driver
 * folder and passes the .ddd path to ddd_OpenFiles.
 */
#include "render/testing/ddd_fixture.h"

#include <fstream>
#include <iterator>

#include "platform/base/text.h"

namespace dddtest {

bool FakeDatabaseServices::GetModuleDirectory(std::u16string& directory) {
    // An unset optional makes the lookup fail and leaves the output untouched.
    if (!moduleDirectory) return false;
    directory = *moduleDirectory;
    return true;
}

int FakeDatabaseServices::GetRegionalPaperDefault(int regionalFlag) {
    ++regionalCalls;
    lastRegionalFlag = regionalFlag;
    return regionalFlag == 0 ? 2 : region;
}

bool FakeDatabaseServices::GetResourceLangId(uint16_t& lang) {
    if (!langId) return false;
    lang = *langId;
    return true;
}

std::string SampleSource() {
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/samples/qzsample/src/qzsample.ddds",
                     std::ios::binary);
    // A source that cannot be opened reads as empty text, which ParseSource refuses.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

dddbuild::Database SampleDatabase() {
    return dddbuild::ParseSource(SampleSource());
}

void DatabaseTest::SetUp() {
    MachineTest::SetUp();
    services_.moduleDirectory = kDir;
    SetDeviceDatabaseServices(&services_);
}

void DatabaseTest::TearDown() {
    Close();
    SetDeviceDatabaseServices(nullptr);
    MachineTest::TearDown();
}

std::u16string DatabaseTest::Write(const dddbuild::Files& files, std::u16string_view stem) {
    const std::u16string base = std::u16string(kDir) + std::u16string(stem);
    writeFile(base + u".ddd", files.ddd);
    writeFile(base + u".cdd", files.cdd);
    return base + u".ddd";
}

uint16_t DatabaseTest::Open(const dddbuild::Database& db) {
    return OpenFiles(dddbuild::Build(db));
}

uint16_t DatabaseTest::OpenFiles(const dddbuild::Files& files) {
    // The two file members are reused, so an earlier pair is closed first.
    Close();
    const std::u16string path = Write(files);
    return ddd_OpenFiles(reinterpret_cast<const WCHAR*>(path.c_str()), &ddd_, &cdd_);
}

void DatabaseTest::Close() {
    // One mapped view is enough to need closing.
    if (ddd_.view || cdd_.view) ddd_CloseFiles(&ddd_, &cdd_);
}

}  // namespace dddtest
