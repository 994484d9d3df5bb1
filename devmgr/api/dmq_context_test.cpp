// A host's whole session through the exported interface against the test devices: snmpd as a
// device of the family and as a foreign device on loopback, and the namespace lab (root only)
// for broadcast discovery of both families.
#include "devmgr/api/dmq_context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devmgr/api/dmq_api.h"
#include "devmgr/api/dmq_family.h"
#include "devmgr/snmp/log.h"
#include "devmgr/testing/netns_lab.h"
#include "devmgr/testing/test_devices.h"
#include "testing/temp_dir.h"

namespace {

using qztest::ScopedSnmpPort;
using qztest::SnmpdRunner;
using qztest::TestDevice;

// Drives the exported C functions against real SNMP agents and compares the results with the
// values configured in the test devices. The fixture starts one family device for its whole suite
// and redirects the SNMP port to it during each test, while the other tests set up a foreign
// device, a silent port or a closed one. Each test opens its own library handle, so communities,
// filters and opened devices do not leak between tests. Broadcast discovery needs several hosts,
// so the last test builds a network lab and runs this same binary again inside it as the client.
// Where an agent or the lab cannot start, the tests are skipped with the reason.
constexpr uint32_t kTimeout = 1000;

// Ties the library handle to a scope, so a failed ASSERT that leaves the test early still releases
// it.
struct Handle {
    DMQHANDLE h = nullptr;
    Handle() { EXPECT_EQ(DMQInit(&h), 0); }
    ~Handle() { DMQUnInit(h); }
};

// Starting an agent is slow, so one serves the whole suite. That works because the tests leave its
// configured values as they are, and a new test should do the same or start its own agent.
class PrinterDevice : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        runner_ = new SnmpdRunner();
        // A failed start leaves runner_ null and the reason in why_. SetUp() then skips each test
        // instead of reporting failures on machines without the agent.
        if (!qztest::start_test_device(*runner_, TestDevice::PrinterFamily, &why_)) {
            delete runner_;
            runner_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete runner_;
        runner_ = nullptr;
    }
    void SetUp() override {
        if (!runner_) GTEST_SKIP() << why_;
        // The exported functions take no port, so this object is what leads them to the agent. As
        // a fixture member it outlives the handle declared in the test body.
        port_ = std::make_unique<ScopedSnmpPort>(runner_->port());
    }
    static SnmpdRunner* runner_;
    static std::string why_;
    std::unique_ptr<ScopedSnmpPort> port_;
};
SnmpdRunner* PrinterDevice::runner_ = nullptr;
std::string PrinterDevice::why_;

std::string option_text(DMQHANDLE h, const char* name, uint16_t index = 0) {
    char buffer[256];
    // Filled with 'x' so that a result without a terminator, or one never written, shows up in the
    // comparison instead of passing as an empty text.
    std::memset(buffer, 'x', sizeof buffer);
    const int32_t r = DMQGetOptionValueString(h, name, index, buffer);
    EXPECT_EQ(r, 0) << name;
    return r == 0 ? buffer : "";
}

int32_t option_int(DMQHANDLE h, const char* name, uint16_t index = 0) {
    // The start value is one that no test expects, so a call that returns 0 without writing fails
    // the comparison.
    int32_t v = -12345;
    EXPECT_EQ(DMQGetOptionValueInteger(h, name, index, &v), 0) << name << " " << index;
    return v;
}

// One entry of the discovery list, as DMQGetDeviceNext fills it.
struct FoundDevice {
    char address[64], model[64], third[64], oid[64];
    int32_t next(DMQHANDLE h) { return DMQGetDeviceNext(h, address, model, third, oid); }
};

bool option_bool(DMQHANDLE h, const char* name) {
    uint16_t v = 7;
    // Index 99 is far beyond the five trays and must still succeed, because flags belong to the
    // device and the context drops the index for them.
    EXPECT_EQ(DMQGetOptionValueBoolean(h, name, 99, &v), 0) << name;
    EXPECT_TRUE(v == 0 || v == 1);
    return v == 1;
}

TEST_F(PrinterDevice, OptionsOfTheOpenedDevice) {
    Handle s;
    ASSERT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, kTimeout, 1), 0);
    // An empty or null OID is true here only because a device is open. The foreign device test
    // asks the same question with nothing open and gets 0.
    EXPECT_EQ(DMQIsSupportedOID(s.h, ""), 1);
    EXPECT_EQ(DMQIsSupportedOID(s.h, nullptr), 1);
    EXPECT_EQ(DMQIsSupportedOID(s.h, DMQ_FAMILY_OID_PREFIX), 1);
    EXPECT_EQ(DMQIsSupportedOID(s.h, "1.3.6.1.4.1.32473.8.1.4470"), 1);
    EXPECT_EQ(DMQIsSupportedOID(s.h, "1.3.6.1.4.1.32473.9"), 0);
    // Until the first refresh every option answers its cleared value.
    EXPECT_EQ(option_text(s.h, "SysName"), "");
    // With no trays read yet, index 0 is already one past the end, so tray options give -11 while
    // device-wide options answer 0 or an empty text.
    EXPECT_EQ(option_int(s.h, "NumberOfInputTray"), 0);
    int32_t v = 0;
    EXPECT_EQ(DMQGetOptionValueInteger(s.h, "InputTrayType", 0, &v), -11);

    ASSERT_EQ(DMQRefreshOptions(s.h), 0);
    EXPECT_EQ(option_text(s.h, "SysName"), "qz-test-device");
    EXPECT_EQ(option_text(s.h, "SysLocation"), "Floor 2, copy room");
    EXPECT_EQ(option_text(s.h, "PrinterRomVersion"), "Printer Controller v1.2.3 - Processor");
    EXPECT_EQ(option_text(s.h, "NetWareSAPUnitName"), "QZ-NW-0042");
    EXPECT_TRUE(option_bool(s.h, "Scanner"));
    EXPECT_TRUE(option_bool(s.h, "Copier"));
    EXPECT_TRUE(option_bool(s.h, "FAXUnit"));  // listed, although it is down
    EXPECT_TRUE(option_bool(s.h, "DuplexModule"));
    EXPECT_TRUE(option_bool(s.h, "InTrayMSI"));
    // The same memory in two units: 1536 / 1024 is 1.5, and the megabyte value is cut to 1, not
    // rounded up to 2.
    EXPECT_EQ(option_int(s.h, "MemorySizeInKByte"), 1536);
    EXPECT_EQ(option_int(s.h, "MemorySizeInMByte"), 1);
    EXPECT_EQ(option_int(s.h, "PaperSizeGroupSetting"), 3);
    EXPECT_EQ(option_int(s.h, "PaperSize8KSetting"), 0);  // the device's -1
    ASSERT_EQ(option_int(s.h, "NumberOfInputTray"), 5);

    struct Tray {
        int32_t index, type, sheets, percent, size, direction, feed, xfeed;
        const char* name;
        const char* model;
        const char* media;
    };
    // Trays 1 and 2 have the same size code with swapped dimensions, and only the direction
    // differs. Tray 3 is 1900 and 1500 above 297000 by 210000 and still matches size 25, while
    // tray 5 is 2500 over in one dimension and gets 10000. Tray 4's dimensions are passed on as
    // they are and match no size either. The 0 percent of tray 2 and the -1 of trays 3 to 5 are
    // different answers and must stay apart.
    const Tray trays[] = {
        {1, 4, 250, 50, 25, 3, 297000, 210000, "Tray 1", "PF-250", "stationery"},
        {2, 4, 250, 0, 25, 2, 210000, 297000, "Tray 2", "PF-250", "stationery"},
        {3, 5, 100, -1, 25, 3, 298900, 211500, "Bypass", "MF-100", "cardstock"},
        {4, 4, 500, -1, 10000, 1, 116900, 82700, "Tray 4", "PF-500", "stationery"},
        {5, 3, -1, -1, 10000, 1, 297000, 212500,
         "Large capacity tray with a name longer than sixty-three charact", "LC-1000",
         "stationery"},
    };
    // Options count trays from 0, while the device's own index starts at 1, so option index 0
    // returns InputTrayIndex 1.
    for (uint16_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Tray& t = trays[i];
        EXPECT_EQ(option_int(s.h, "InputTrayIndex", i), t.index);
        EXPECT_EQ(option_int(s.h, "InputTrayType", i), t.type);
        EXPECT_EQ(option_int(s.h, "InputTrayMaxCapacityInSheets", i), t.sheets);
        EXPECT_EQ(option_int(s.h, "InputTrayCurrentLevelInPercent", i), t.percent);
        EXPECT_EQ(option_int(s.h, "InputTrayMediaSize", i), t.size);
        EXPECT_EQ(option_int(s.h, "InputTrayMediaDirection", i), t.direction);
        EXPECT_EQ(option_int(s.h, "InputTrayMediaDimFeedDirChosen", i), t.feed);
        EXPECT_EQ(option_int(s.h, "InputTrayMediaDimXFeedDirChosen", i), t.xfeed);
        EXPECT_EQ(option_text(s.h, "InputTrayName", i), t.name);
        EXPECT_EQ(option_text(s.h, "InputTrayModelName", i), t.model);
        EXPECT_EQ(option_text(s.h, "InputTrayMediaType", i), t.media);
    }
    // A device text longer than the option's field is cut with its terminator.
    const std::string description = option_text(s.h, "InputTrayDescription", 4);
    EXPECT_EQ(description.size(), 255u);
    EXPECT_EQ(description.rfind("Large capacity tray: 0123456789", 0), 0u);
    // Five trays have indexes 0 to 4, so 5 is the first one refused, for numbers and texts alike.
    EXPECT_EQ(DMQGetOptionValueInteger(s.h, "InputTrayType", 5, &v), -11);
    char buffer[256];
    EXPECT_EQ(DMQGetOptionValueString(s.h, "InputTrayName", 5, buffer), -11);
    // The next checks fix what -5 means: a known name asked for with the wrong type, or a name in
    // the wrong case. Even signed and unsigned are separate types here, so MemorySizeInKByte is
    // not available as an unsigned value.
    EXPECT_EQ(DMQGetOptionValueString(s.h, "MemorySizeInKByte", 0, buffer), -5);
    EXPECT_EQ(DMQGetOptionValueInteger(s.h, "SysName", 0, &v), -5);
    uint16_t b = 0;
    EXPECT_EQ(DMQGetOptionValueBoolean(s.h, "scanner", 0, &b), -5);
    uint32_t u = 0;
    EXPECT_EQ(DMQGetOptionValueUInteger(s.h, "MemorySizeInKByte", 0, &u), -5);
}

TEST_F(PrinterDevice, StatusRecordsOfTheOpenedDevice) {
    Handle s;
    ASSERT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, kTimeout, 1), 0);
    int32_t n = -1;
    DMQStorageInfo storage;
    // Records come from the list that the matching count call reads. Asking for a record first
    // finds an empty list and gives -11, so hosts have to call the count function before the
    // record function.
    EXPECT_EQ(DMQGetStorageInfo(s.h, 0, &storage), -11);  // nothing read yet
    ASSERT_EQ(DMQGetNumberOfStorageInfo(s.h, &n), 0);
    ASSERT_EQ(n, 3);
    const struct {
        int32_t type, units, size;
        const char* text;
    } storages[] = {{4, 4096, 1000000, "Hard disk"},
                    {8, 1024, 65536, "RAM disk"},
                    {0, 512, 2048, "Font store"}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DMQGetStorageInfo(s.h, i, &storage), 0);
        EXPECT_EQ(storage.storage_type, storages[i].type);
        EXPECT_EQ(storage.allocation_units, storages[i].units);
        EXPECT_EQ(storage.size, storages[i].size);
        EXPECT_STREQ(storage.description, storages[i].text);
    }
    // Both ends of the range are checked, since the index is signed: 3 is one past the last record
    // and -1 lies before the first.
    EXPECT_EQ(DMQGetStorageInfo(s.h, 3, &storage), -11);
    EXPECT_EQ(DMQGetStorageInfo(s.h, -1, &storage), -11);

    ASSERT_EQ(DMQGetNumberOfDeviceInfo(s.h, &n), 0);
    ASSERT_EQ(n, 6);
    DMQDeviceInfo device;
    const int32_t types[] = {5, 102, 103, 104, 105, 0};
    // The entry with status 5 is listed with the others. A device that is down is still reported
    // here, just as the option test still sees its fax unit.
    const int32_t statuses[] = {2, 2, 2, 5, 2, 2};
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(DMQGetDeviceInfo(s.h, i, &device), 0);
        EXPECT_EQ(device.device_type, types[i]) << i;
        EXPECT_EQ(device.status, statuses[i]) << i;
    }
    // The record still holds index 5, the last one of the loop. Its type is 0, so the description
    // is what tells a host what it is.
    EXPECT_STREQ(device.description, "Inserter");

    // Both fields start with values that differ from the expected ones, so a call that fills in
    // only one of them is noticed.
    DMQPrinterInfo printer{-1, 1};
    ASSERT_EQ(DMQGetPrinterInfo(s.h, &printer), 0);
    EXPECT_EQ(printer.printer_status, 4);  // the second row
    EXPECT_EQ(printer.detected_error_state, 0x8000u);

    ASSERT_EQ(DMQGetNumberOfInputTrayInfo(s.h, &n), 0);
    ASSERT_EQ(n, 5);
    DMQInputTrayInfo tray;
    ASSERT_EQ(DMQGetInputTrayInfo(s.h, 0, &tray), 0);
    EXPECT_EQ(tray.input_type, 4);
    EXPECT_EQ(tray.dimension_unit, 4);
    EXPECT_EQ(tray.declared_feed_dimension, 297000);
    EXPECT_EQ(tray.declared_xfeed_dimension, 210000);
    EXPECT_EQ(tray.chosen_feed_dimension, 297000);
    EXPECT_EQ(tray.chosen_xfeed_dimension, 210000);
    EXPECT_EQ(tray.capacity_unit, 8);
    EXPECT_EQ(tray.max_capacity, 250);
    // 125 of 250 is the source of the 50 percent that the option test expects for the same tray.
    EXPECT_EQ(tray.current_level, 125);
    EXPECT_EQ(tray.status, 0);
    EXPECT_STREQ(tray.media_name, "Plain A4");
    EXPECT_STREQ(tray.name, "Tray 1");
    EXPECT_STREQ(tray.description, "Standard tray");
    EXPECT_STREQ(tray.media_type, "stationery");
    EXPECT_STREQ(tray.media_color, "white");
    // Over-long texts end with their terminator inside the field, the rest of it zero.
    std::memset(&tray, 0x55, sizeof tray);
    ASSERT_EQ(DMQGetInputTrayInfo(s.h, 4, &tray), 0);
    EXPECT_EQ(std::strlen(tray.media_name), 63u);
    EXPECT_EQ(std::strlen(tray.name), 63u);
    EXPECT_EQ(std::strlen(tray.description), 255u);
    EXPECT_EQ(tray.media_color[5], 0);
    EXPECT_EQ(tray.media_color[63], 0);

    ASSERT_EQ(DMQGetNumberOfOutputTrayInfo(s.h, &n), 0);
    ASSERT_EQ(n, 2);
    DMQOutputTrayInfo out;
    ASSERT_EQ(DMQGetOutputTrayInfo(s.h, 1, &out), 0);
    EXPECT_EQ(out.output_type, 4);
    EXPECT_EQ(out.status, 8);
    EXPECT_STREQ(out.name, "Finisher tray");
    EXPECT_STREQ(out.description, "Finisher output");

    ASSERT_EQ(DMQGetNumberOfTonerInfo(s.h, &n), 0);
    // Toner records are numbered after filtering, so their index does not have to match the row in
    // the device's supply table.
    ASSERT_EQ(n, 2);  // the waste toner box is no toner
    DMQTonerInfo toner;
    ASSERT_EQ(DMQGetTonerInfo(s.h, 1, &toner), 0);
    EXPECT_EQ(toner.supply_unit, 19);
    EXPECT_EQ(toner.max_capacity, 100);
    EXPECT_EQ(toner.level, 15);
    EXPECT_STREQ(toner.description, "Cyan toner");

    ASSERT_EQ(DMQGetNumberOfAlertInfo(s.h, &n), 0);
    ASSERT_EQ(n, 2);
    DMQAlertInfo alert;
    ASSERT_EQ(DMQGetAlertInfo(s.h, 0, &alert), 0);
    EXPECT_EQ(alert.severity_level, 4);
    EXPECT_EQ(alert.group, 8);
    EXPECT_EQ(alert.group_index, 4);
    EXPECT_EQ(alert.location, 801);
    EXPECT_EQ(alert.code, 808);
    EXPECT_STREQ(alert.description, "Tray 4 empty");

    int32_t cs = 0;
    ASSERT_EQ(DMQGetCharSet(s.h, 0, &cs), 0);
    EXPECT_EQ(cs, 106);
    ASSERT_EQ(DMQGetCharSet(s.h, 1, &cs), 0);
    EXPECT_EQ(cs, 17);
}

TEST_F(PrinterDevice, JobsAndCancel) {
    Handle s;
    ASSERT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, kTimeout, 1), 0);
    int32_t n = -1;
    // Kind 0 returns both jobs. Kinds 1 and 2 further down return one each: the job with state 3
    // for kind 1 and the job with state 12 for kind 2.
    ASSERT_EQ(DMQGetNumberOfJobInfo(s.h, 0, &n), 0);
    ASSERT_EQ(n, 2);
    DMQJobInfo job;
    ASSERT_EQ(DMQGetJobInfo(s.h, 0, &job), 0);
    EXPECT_EQ(job.job_state, 3);
    EXPECT_EQ(job.value1, 3);
    EXPECT_EQ(job.value2, 5);
    EXPECT_EQ(job.value3, 2u);
    EXPECT_EQ(job.value4, 4u);
    EXPECT_STREQ(job.text1, "alice");
    EXPECT_STREQ(job.text2, "quarterly-report.pdf");
    EXPECT_STREQ(job.text3, "Print");
    EXPECT_STREQ(job.job_id, "12345678");
    EXPECT_STREQ(job.text4, "job-0001");
    // The last second of a year is used because a shift or a swapped field would change several
    // parts at once.
    EXPECT_EQ(job.time1.year, 2016);
    EXPECT_EQ(job.time1.month, 12);
    EXPECT_EQ(job.time1.day, 31);
    EXPECT_EQ(job.time1.hour, 23);
    EXPECT_EQ(job.time1.minutes, 59);
    EXPECT_EQ(job.time1.seconds, 59);
    EXPECT_EQ(job.time2.year, 2017);  // two octets only: the rest stays 0
    EXPECT_EQ(job.time2.month, 0);
    EXPECT_EQ(job.time3.year, 2017);
    EXPECT_EQ(job.time3.minutes, 30);
    ASSERT_EQ(DMQGetJobInfo(s.h, 1, &job), 0);
    EXPECT_EQ(job.job_state, 12);
    EXPECT_STREQ(job.job_id, "98765432");
    EXPECT_STREQ(job.text1, "bob");
    EXPECT_EQ(DMQGetJobInfo(s.h, 2, &job), -11);

    // A new count call replaces the job list, so index 0 refers to whichever kind was read last:
    // first job 12345678, then 98765432. An index kept from an earlier kind must not be reused.
    ASSERT_EQ(DMQGetNumberOfJobInfo(s.h, 1, &n), 0);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(DMQGetJobInfo(s.h, 0, &job), 0);
    EXPECT_STREQ(job.job_id, "12345678");
    ASSERT_EQ(DMQGetNumberOfJobInfo(s.h, 2, &n), 0);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(DMQGetJobInfo(s.h, 0, &job), 0);
    EXPECT_STREQ(job.job_id, "98765432");

    // The write community is "private" unless the host sets another one.
    EXPECT_EQ(DMQCancelJob(s.h, "12345678"), 0);
    // A job the device does not know gives -7, which separates it from a transport failure such as
    // a timeout.
    EXPECT_EQ(DMQCancelJob(s.h, "00000000"), -7);
}

TEST_F(PrinterDevice, CommunitiesApplyToTheNextOpening) {
    Handle s;
    // The community is only stored here. It takes effect when DMQInitDevice creates the option
    // object and the status reader, which is why this call succeeds even with a wrong one.
    ASSERT_EQ(DMQCommandString(s.h, "CmdSetCommunityGetOption", "wrong"), 0);
    // snmpd does not answer an unknown community: the opening times out.
    EXPECT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 200, 0), -203);
    int32_t n = 0;
    EXPECT_EQ(DMQGetNumberOfStorageInfo(s.h, &n), -8);  // no status reader after a failure
    ASSERT_EQ(DMQCommandString(s.h, "CmdSetCommunityGetOption", "public"), 0);
    // "public" replaces the default write community, which prepares the cancel at the end of the
    // test to fail.
    ASSERT_EQ(DMQCommandString(s.h, "CmdSetCommunityWrite", "public"), 0);
    ASSERT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, kTimeout, 0), 0);
    // Set after the opening: the opened device keeps its communities.
    ASSERT_EQ(DMQCommandString(s.h, "CmdSetCommunityGetOption", "wrong"), 0);
    // This would time out like the first opening if the refresh used the community stored a moment
    // ago.
    EXPECT_EQ(DMQRefreshOptions(s.h), 0);
    // A read-only community cannot cancel.
    EXPECT_NE(DMQCancelJob(s.h, "12345678"), 0);
}

TEST_F(PrinterDevice, OpensOverIpv6) {
    Handle s;
    // The agent listens on both loopback addresses, so the same values have to come back. This
    // checks the address handling and the port choice for IPv6, not the tables again.
    ASSERT_EQ(DMQInitDevice(s.h, "::1", DMQ_PROTOCOL_IPV6, kTimeout, 1), 0);
    ASSERT_EQ(DMQRefreshOptions(s.h), 0);
    EXPECT_EQ(option_text(s.h, "SysName"), "qz-test-device");
    int32_t n = 0;
    EXPECT_EQ(DMQGetNumberOfTonerInfo(s.h, &n), 0);
    EXPECT_EQ(n, 2);
}

TEST_F(PrinterDevice, SnmpV2cAndUnknownV3User) {
    Handle s;
    // Zeroed settings are enough for SNMPv2c, which uses the community and not the user fields.
    DMQUsmInfo usm{};
    ASSERT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, DMQ_SNMP_V2C, usm, kTimeout, 1),
              0);
    ASSERT_EQ(DMQRefreshOptions(s.h), 0);
    EXPECT_EQ(option_int(s.h, "MemorySizeInKByte"), 1536);
    // The built-in SNMPv3 user is not configured on this device.
    EXPECT_NE(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, usm, kTimeout, 0), 0);
}

TEST_F(PrinterDevice, DiscoveryOnLoopbackKeepsTheFamilyAndAppliesFilters) {
    Handle s;
    int32_t n = -1;
    // A unicast address works as the broadcast target, which lets discovery be tested without a
    // network of several hosts.
    ASSERT_EQ(DMQFindDeviceSNMP(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 500, 0, &n), 0);
    ASSERT_EQ(n, 1);
    FoundDevice found;
    // The third text must come back empty, so it is filled first. Otherwise an untouched buffer
    // might pass by chance.
    std::memset(found.third, 'x', sizeof found.third);
    ASSERT_EQ(found.next(s.h), 1);
    EXPECT_STREQ(found.address, "127.0.0.1");
    EXPECT_STREQ(found.model, DMQ_FAMILY_MODEL_NAME);
    EXPECT_STREQ(found.third, "");
    EXPECT_STREQ(found.oid, "1.3.6.1.4.1.32473.8.1.4470");
    // Asked twice to show that the end of the list is stable: the position does not wrap round to
    // the first device until it is reset.
    EXPECT_EQ(found.next(s.h), 0);
    EXPECT_EQ(found.next(s.h), 0);
    DMQFindResetPosition(s.h);
    EXPECT_EQ(found.next(s.h), 1);

    // "9" is no prefix of the device's OID, so the device answers but is left out and the count is
    // 0.
    ASSERT_EQ(DMQFindAddFilter(s.h, "9"), 0);
    ASSERT_EQ(DMQFindDeviceSNMP(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 300, 0, &n), 0);
    EXPECT_EQ(n, 0);
    // The filter "9" is still set, and yet the device is found again. Filters are alternatives:
    // one match is enough, and adding one can only widen the result.
    ASSERT_EQ(DMQFindAddFilter(s.h, "1.3.6.1.4.1"), 0);
    ASSERT_EQ(DMQFindDeviceSNMP(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 300, 0, &n), 0);
    EXPECT_EQ(n, 1);
    DMQFindClearFilter(s.h);
    ASSERT_EQ(DMQFindDeviceSNMP(s.h, "::1", DMQ_PROTOCOL_IPV6, 300, 0, &n), 0);
    EXPECT_EQ(n, 1);
    // No reset is needed after a new search, because the position starts again with the new list.
    ASSERT_EQ(found.next(s.h), 1);
    EXPECT_STREQ(found.address, "::1");
    // A wrong community gets no answers: an empty list, not an error.
    ASSERT_EQ(DMQCommandString(s.h, "CmdSetCommunityFind", "nobody"), 0);
    ASSERT_EQ(DMQFindDeviceSNMP(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 200, 0, &n), 0);
    EXPECT_EQ(n, 0);
}

// Every session writes everything into one file while a host works with communities and pass
// phrases of its own and the built-in ones; none of them may appear in the log.
TEST_F(PrinterDevice, CommunitiesAndPassPhrasesAreNeverLogged) {
    qztest::TempDir dir;
    const std::string path = (dir.path() / "dmq.log").string();
    IPmcLogManager* manager = pmc_get_log_manager(nullptr);
    const PmcLogParams params{{"ExtentionName", path}};
    IPmcLogStream* file = manager->create_stream("file", "secrets-check", &params);
    std::vector<IPmcLogSession*> sessions;
    // Several sessions feed the same file so that messages from the socket and SNMP layers are
    // searched too, not just those of this interface.
    for (const char* name : {"All", "DMQ", "socket", "snmp"}) {
        int err = 0;
        IPmcLogSession* session = manager->create_session(name, &err);
        // All levels are switched on, because a secret in a debug message counts as much as one in
        // an error.
        session->set_level_mask(PMC_LOG_ALL);
        session->add_stream(file);
        sessions.push_back(session);
    }
    {
        // The scope ends the handle before the log is read, so messages written while closing are
        // part of the search. The calls inside fail on purpose, since failing steps are the ones
        // that get logged.
        Handle s;
        ASSERT_EQ(DMQCommandString(s.h, "CmdSetCommunityGetOption", "read-secret"), 0);
        EXPECT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 200, 0), -203);
        ASSERT_EQ(DMQCommandString(s.h, "CmdSetCommunityGetOption", "public"), 0);
        ASSERT_EQ(DMQCommandString(s.h, "CmdSetCommunityWrite", "write-secret"), 0);
        ASSERT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, kTimeout, 0), 0);
        EXPECT_NE(DMQCancelJob(s.h, "12345678"), 0);
        DMQUsmInfo usm{};
        std::strcpy(usm.auth_pass_phrase, "caller-auth-secret");
        EXPECT_NE(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, usm, 200, 0), 0);
        int32_t n = 0;
        // Discovery returns 0 even though no device accepts these settings. A search without
        // usable answers is an empty result, unlike an opening, which fails.
        EXPECT_EQ(DMQFindDeviceSNMPEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, usm, 200, 0, &n), 0);
    }
    // The sessions belong to the log manager and outlive this test, so they are silenced to keep
    // later tests from writing into its file.
    for (IPmcLogSession* session : sessions) session->set_level_mask(0);
    std::ifstream in(path);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty log would pass the search for secrets without proving anything. The failed openings
    // above have to leave at least one error line first.
    EXPECT_NE(log.find("error"), std::string::npos) << "nothing was logged";
    for (const char* secret : {"read-secret", "write-secret", "caller-auth-secret",
                               "k9WopLy2cQsNe7Tbv4Hx", "Gh5nWe8rKxP2daYm3sLo", "Ydrivers"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(OtherDevice, IsRefusedAndNotDiscovered) {
    SnmpdRunner runner;
    std::string why;
    if (!qztest::start_test_device(runner, TestDevice::OtherFamily, &why)) GTEST_SKIP() << why;
    ScopedSnmpPort port(runner.port());
    Handle s;
    // The device answers, so this is no timeout: the opening is refused with -2 because its
    // sysObjectID is outside the family. The option object is dropped again, which the -8 results
    // below depend on.
    EXPECT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, kTimeout, 0), -2);
    EXPECT_EQ(DMQIsSupportedOID(s.h, ""), 0);  // nothing is open
    int32_t n = -1;
    EXPECT_EQ(DMQRefreshOptions(s.h), -8);
    EXPECT_EQ(DMQGetNumberOfStorageInfo(s.h, &n), -8);
    ASSERT_EQ(DMQFindDeviceSNMP(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 300, 0, &n), 0);
    // The answer arrives here too, but the model table does not list the device, so it is not
    // counted and no error is raised.
    EXPECT_EQ(n, 0);
}

TEST(SilentDevice, TimesOut) {
    // The port is open but never answers, so the request has to run into its timeout. A closed
    // port behaves differently, as the next test shows.
    qztest::SilentUdpPort silent;
    ASSERT_NE(silent.port(), 0);
    ScopedSnmpPort port(silent.port());
    Handle s;
    EXPECT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 100, 1), -203);
}

TEST(SilentDevice, AClosedPortFailsAtOnce) {
    ScopedSnmpPort port(9);  // nothing listens: the port-unreachable answer ends the request
    Handle s;
    // The code is -204 and not the timeout's -203. With a timeout of 60000 ms, a client that
    // ignored the unreachable message would hold up the test for a minute instead of failing at
    // once.
    EXPECT_EQ(DMQInitDevice(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 60000, 0), -204);
}

// ---- broadcast in the namespace lab ----

// The client half runs inside the lab namespace: the test binary re-executed by the test below
// with the client role set. It is registered only then, so a normal run (and ctest's list)
// never shows it as a skipped test.
class DmqNetnsClientSide : public ::testing::Test {
  public:
    void TestBody() override;
};

// Runs inside the lab, searching once by IPv4 and once by IPv6. The link-local multicast address
// needs an interface, so the bridge name is appended as its zone, giving for example
// "ff02::1%br0".
void DmqNetnsClientSide::TestBody() {
    const std::string v6 =
        std::string("ff02::1%") +
        (std::getenv("QZ_NETNS_BRIDGE") ? std::getenv("QZ_NETNS_BRIDGE") : "br0");
    Handle s;
    struct Case {
        const char* address;
        int32_t protocol;
    };
    for (const Case& c : {Case{nullptr, DMQ_PROTOCOL_IPV4}, Case{v6.c_str(), DMQ_PROTOCOL_IPV6}}) {
        SCOPED_TRACE(c.address ? c.address : "default");
        int32_t n = 0;
        // The agents may still be starting: a few rounds until the family device answered.
        for (int round = 0; round < 10 && n < 1; ++round)
            ASSERT_EQ(DMQFindDeviceSNMP(s.h, c.address, c.protocol, 500, 0, &n), 0);
        // Two agents run in the lab, so exactly 1 shows that the foreign one was left out and that
        // the family device was not listed twice.
        ASSERT_EQ(n, 1);
        FoundDevice found;
        ASSERT_EQ(found.next(s.h), 1);
        EXPECT_STREQ(found.oid, "1.3.6.1.4.1.32473.8.1.4470");
        EXPECT_STREQ(found.model, DMQ_FAMILY_MODEL_NAME);
        if (c.protocol == DMQ_PROTOCOL_IPV4) EXPECT_STREQ(found.address, "10.200.0.11");
        EXPECT_EQ(found.next(s.h), 0);
    }
}

// Runs while static objects are initialised, before main() starts the tests, because a test
// registered later would not be run. The value itself is not needed, only the side effect.
[[maybe_unused]] const bool kDmqClientSideRegistered = [] {
    const char* role = std::getenv(qztest::kNetnsRoleVariable);
    if (!role || std::string(role) != "client") return false;
    ::testing::RegisterTest("DmqNetnsDiscovery", "ClientSide", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new DmqNetnsClientSide; });
    return true;
}();

TEST(DmqNetnsDiscovery, FindsTheFamilyAmongTwoDevices) {
    // Keeps the client process from building a lab of its own inside the lab.
    if (std::getenv(qztest::kNetnsRoleVariable)) GTEST_SKIP() << "the client half is running";
    qztest::NetnsLab lab;
    lab.set_device(1, qztest::test_device_config(TestDevice::PrinterFamily),
                   qztest::test_device_arguments());
    lab.set_device(2, qztest::test_device_config(TestDevice::OtherFamily),
                   qztest::test_device_arguments());
    std::string why;
    if (!lab.build(2, &why)) GTEST_SKIP() << "no namespace lab here: " << why;
    char self[4096] = {};
    // readlink() adds no terminator. The zeroed buffer and the byte kept back by the -1 provide
    // it, even for a path that fills the rest.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string output;
    // The filter has to match the suite and test name used at registration. If either is renamed,
    // the client finds no test to run.
    const int status = lab.run_in_lab({self, "--gtest_filter=DmqNetnsDiscovery.ClientSide"},
                                      {std::string(qztest::kNetnsRoleVariable) + "=client",
                                       std::string("QZ_NETNS_BRIDGE=") + lab.bridge()},
                                      &output);
    EXPECT_EQ(status, 0) << output;
    // Exit status 0 is not enough, since a filter that matches nothing also ends with 0. The
    // summary line proves that the client test ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
