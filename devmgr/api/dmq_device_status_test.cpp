// Status reader: job identifiers and cancel indexes, and the arrays left by failed reads.
#include "devmgr/api/dmq_device_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devmgr/api/dmq_connection_seams.h"
#include "devmgr/snmp/log.h"
#include "devmgr/testing/fake_device_reads.h"
#include "devmgr/testing/test_devices.h"
#include "testing/temp_dir.h"

class DmqStatusTestAccess {
  public:
    static void answer_with(CDMQDeviceStatus& status, const IDmqDeviceReads* reads) {
        dmq_answer_reads_with(status.connection_, reads);
    }
};

namespace {

TEST(DmqDeviceStatus, JobIdentifierFromTheRowIndex) {
    struct Case {
        const char* index;
        int result;
        const char* id;
    };
    const Case cases[] = {
        {"1.7.49.50.51.52.53.54.55.56", 0, "12345678"},
        {"1.7.49.50.51.52.53.54.55.56.57.58", 0, "12345678"},  // at most eight octets
        {"1.7", 0, ""},
        {"1.7.65", 0, "A"},
        {"1.7.49.256", -401, ""},
        {"1.7.49.x", -2, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        char id[256] = "unchanged";
        EXPECT_EQ(CDMQDeviceStatus::decode_job_id(c.index, id, sizeof id), c.result) << c.index;
        if (c.result == 0) EXPECT_STREQ(id, c.id) << c.index;
    }
}

TEST(DmqDeviceStatus, CancelIndexCarriesTheIdentifierAsAnOctetString) {
    EXPECT_EQ(CDMQDeviceStatus::make_cancel_index("12345678"), "101.8.49.50.51.52.53.54.55.56");
    EXPECT_EQ(CDMQDeviceStatus::make_cancel_index(""), "101.0");
    EXPECT_EQ(CDMQDeviceStatus::make_cancel_index("\xff"), "101.1.255");
}

TEST(DmqDeviceStatus, FailedCountLeavesAnEmptyArray) {
    qztest::SnmpdRunner runner;
    std::string why;
    if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why))
        GTEST_SKIP() << why;
    qztest::ScopedSnmpPort port(runner.port());
    CDMQDeviceStatus status;
    ASSERT_EQ(status.init(1, "127.0.0.1", nullptr, 1000, 0, 0), 0);
    int32_t n = 0;
    ASSERT_EQ(status.get_number_of_storage_info(&n), 0);
    ASSERT_EQ(n, 3);
    runner.stop();
    n = 77;
    DMQStorageInfo info;
    // The stopped agent's port is closed: the failure is reported without waiting.
    EXPECT_EQ(status.get_number_of_storage_info(&n), -204);
    EXPECT_EQ(n, 77);  // not written on failure
    EXPECT_EQ(status.get_storage_info(0, &info), -11);
    EXPECT_EQ(status.init(3, "127.0.0.1", nullptr, 1000, 0, 0), -2);
}

// The failing step of a read is logged under "DMQ", and only a failing one.
TEST(DmqDeviceStatus, OnlyTheFailingStepIsLogged) {
    qztest::SnmpdRunner runner;
    std::string why;
    if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why))
        GTEST_SKIP() << why;
    qztest::ScopedSnmpPort port(runner.port());
    qztest::TempDir dir;
    const std::string path = (dir.path() / "dmq.log").string();
    IPmcLogManager* manager = pmc_get_log_manager(nullptr);
    const PmcLogParams params{{"ExtentionName", path}};
    IPmcLogStream* file = manager->create_stream("file", "status-steps", &params);
    int err = 0;
    IPmcLogSession* session = manager->create_session("DMQ", &err);
    ASSERT_NE(session, nullptr);
    session->set_level_mask(PMC_LOG_ALL);
    session->add_stream(file);
    auto log = [&] {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    CDMQDeviceStatus status;
    ASSERT_EQ(status.init(1, "127.0.0.1", nullptr, 1000, 0, 0), 0);
    int32_t n = 0;
    ASSERT_EQ(status.get_number_of_storage_info(&n), 0);
    EXPECT_EQ(log().find("get_data()"), std::string::npos) << log();
    runner.stop();
    EXPECT_EQ(status.get_number_of_storage_info(&n), -204);
    EXPECT_NE(log().find("pGetData->get_data() error=-204"), std::string::npos) << log();
    session->set_level_mask(0);
}

// ---- rows of a device answered in its place ----

using qztest::FakeCell;
using qztest::FakeDeviceReads;
using qztest::FakeRow;

constexpr char kJobs[] = "1.3.6.1.4.1.32473.8.59.6.1.1.4";
constexpr char kCharSetIndex[] = "1.3.6.1.4.1.32473.8.51.3.1.1.1";
constexpr char kCharSetValue[] = "1.3.6.1.4.1.32473.8.51.4.1.1.7";
constexpr char kTexts[] = "1.3.6.1.4.1.32473.8.51.5.1.1.4";

// A row of the character-set table: row h names set v.
FakeRow CharSetRow(int h, int v) {
    return {{std::string(kCharSetIndex) + "." + std::to_string(h), PMS_INTEGER, v, {}}};
}

// A job row at `index` of job kind `kind` whose three texts have the numbers `n`.
FakeRow JobRow(const std::string& index, int32_t kind, std::array<int32_t, 3> n) {
    const std::string p = "1.3.6.1.4.1.32473.8.59.";
    auto cell = [&](const std::string& column, int k, int64_t number, std::string bytes = {}) {
        return FakeCell{p + column + "." + index, k, number, std::move(bytes)};
    };
    return {cell("6.1.1.4", PMS_OBJECT_ID, 0, "1.3.6.1.4.1.32473.8.58.2.3"),
            cell("6.1.1.9", PMS_INTEGER, kind),
            cell("6.1.1.10", PMS_INTEGER, 1),
            cell("16.1.1.5", PMS_GAUGE32, 2),
            cell("16.1.1.6", PMS_GAUGE32, 3),
            cell("6.1.1.5", PMS_INTEGER, n[0]),
            cell("6.1.1.6", PMS_INTEGER, n[1]),
            cell("10.1.1.7", PMS_INTEGER, n[2]),
            cell("6.1.1.3", PMS_OCTET_STRING, 0, "owner"),
            cell("10.1.1.10", PMS_OCTET_STRING, 0, std::string("\x07\xE0\x0C\x1F\x17\x3B\x3B", 7)),
            cell("16.1.1.4", PMS_NULL, 0),
            cell("16.1.1.7", PMS_NULL, 0)};
}

std::string TextOid(int a, int b, int charset) {
    return std::string(kTexts) + "." + std::to_string(a) + "." + std::to_string(b) + "." +
           std::to_string(charset);
}

class StatusRows : public ::testing::Test {
  protected:
    void SetUp() override {
        DmqStatusTestAccess::answer_with(status, &device);
        // The private character set: row 1 names set 3, which is MIBenum 106 (UTF-8).
        device.tables[kCharSetIndex] = {CharSetRow(1, 3)};
        device.integers[std::string(kCharSetValue) + ".1.3"] = 106;
        device.texts[TextOid(1, 5, 106)] = "Alpha";
        device.texts[TextOid(1, 7, 106)] = "Gamma";
        device.texts[TextOid(1, 8, 106)] = "Eta";
    }
    std::vector<DMQJobInfo> Jobs(int32_t kind, int expected = 0) {
        int32_t n = -1;
        EXPECT_EQ(status.get_number_of_job_info(kind, &n), expected);
        std::vector<DMQJobInfo> jobs;
        DMQJobInfo job;
        for (int32_t i = 0; status.get_job_info(i, &job) == 0; ++i) jobs.push_back(job);
        if (expected == 0) EXPECT_EQ(n, static_cast<int32_t>(jobs.size()));
        return jobs;
    }
    bool Asked(const std::string& oid) const {
        return std::find(device.asked.begin(), device.asked.end(), oid) != device.asked.end();
    }
    FakeDeviceReads device;
    CDMQDeviceStatus status;
};

// Texts by number and character set; a negative number names no text and asks nothing; the
// row index gives the job identifier, octet 255 included.
TEST_F(StatusRows, JobTextsAndIdentifiers) {
    device.tables[kJobs] = {JobRow("1.7.49.50", 3, {5, -1, 7}),
                            JobRow("1.7.255.65", 17, {8, 9, 5})};
    const std::vector<DMQJobInfo> jobs = Jobs(0);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_STREQ(jobs[0].text1, "Alpha");
    EXPECT_STREQ(jobs[0].text2, "");
    EXPECT_STREQ(jobs[0].text3, "Gamma");
    EXPECT_STREQ(jobs[0].job_id, "12");
    EXPECT_STREQ(jobs[0].text4, "owner");
    EXPECT_EQ(jobs[0].time1.year, 2016);
    EXPECT_STREQ(jobs[1].text1, "Eta");
    EXPECT_STREQ(jobs[1].job_id,
                 "\xff"
                 "A");
    for (const std::string& oid : device.asked) EXPECT_EQ(oid.find(".-"), std::string::npos) << oid;
    EXPECT_EQ(device.asked.size(), 1u + 2 + 3);  // the character set, then five texts
}

// The kind is looked at after the texts: every row's texts are asked, and a lookup that fails
// ends the reading even for a row the kind leaves out.
TEST_F(StatusRows, JobKindsFilterAfterTheTextLookups) {
    device.tables[kJobs] = {JobRow("1.7.49", 3, {5, 5, 5}), JobRow("1.7.50", 17, {8, 8, 8})};
    const std::vector<DMQJobInfo> printing = Jobs(2);
    ASSERT_EQ(printing.size(), 1u);
    EXPECT_STREQ(printing[0].job_id, "2");
    EXPECT_TRUE(Asked(TextOid(1, 5, 106)));
    EXPECT_EQ(Jobs(1).size(), 1u);
    device.failing[TextOid(1, 5, 106)] = -203;
    Jobs(2, -203);
}

// A character set the device gives as negative names none: no text is asked for. A device
// without the character-set table keeps set 0. A job index octet above 255 ends the reading.
TEST_F(StatusRows, CharacterSetsAndBadIndexes) {
    device.tables[kJobs] = {JobRow("1.7.49", 3, {5, 7, 8})};
    device.integers[std::string(kCharSetValue) + ".1.3"] = -4;
    std::vector<DMQJobInfo> jobs = Jobs(0);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_STREQ(jobs[0].text1, "");
    EXPECT_EQ(device.asked.size(), 1u);  // the character set alone

    CDMQDeviceStatus bare;
    DmqStatusTestAccess::answer_with(bare, &device);
    device.tables.erase(kCharSetIndex);
    device.asked.clear();
    int32_t n = -1, set = 77;
    ASSERT_EQ(bare.get_char_set(1, &set), 0);
    EXPECT_EQ(set, 0);
    ASSERT_EQ(bare.get_number_of_job_info(0, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(std::find(device.asked.begin(), device.asked.end(), TextOid(1, 5, 0)) !=
                device.asked.end());

    device.tables[kJobs] = {JobRow("1.7.49.256", 3, {5, 7, 8})};
    EXPECT_EQ(bare.get_number_of_job_info(0, &n), -401);
}

// Every row of the character-set table is asked for; the last row's set is the result, and a
// row that cannot be asked for ends the reading.
TEST_F(StatusRows, EveryCharacterSetRowIsAskedTheLastCounts) {
    device.tables[kCharSetIndex] = {CharSetRow(1, 3), CharSetRow(2, 4)};
    device.integers[std::string(kCharSetValue) + ".2.4"] = 2026;
    int32_t set = 0;
    ASSERT_EQ(status.get_char_set(1, &set), 0);
    EXPECT_EQ(set, 2026);
    EXPECT_EQ(device.asked, (std::vector<std::string>{std::string(kCharSetValue) + ".1.3",
                                                      std::string(kCharSetValue) + ".2.4"}));
    device.failing[std::string(kCharSetValue) + ".1.3"] = -204;
    EXPECT_EQ(status.get_char_set(1, &set), -204);
}

}  // namespace
