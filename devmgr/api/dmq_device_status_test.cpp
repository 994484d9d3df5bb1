// Status reader: job identifiers and cancel indexes, and the arrays left by failed reads.
#include "devmgr/api/dmq_device_status.h"

#include <gtest/gtest.h>

#include <string>

#include "devmgr/testing/test_devices.h"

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

}  // namespace
