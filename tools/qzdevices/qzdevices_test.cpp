// qzdevices run as a program against the test devices (snmpd on loopback): its reports, JSON,
// and the exit status of time-outs, refusals and bad addresses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "devmgr/testing/test_devices.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::ToolRun;

ToolRun run_tool(const std::string& args) {
    return qztest::RunTool("qzdevices", args);
}

bool has(const ToolRun& r, const std::string& text) {
    return qztest::Has(r, text);
}

class QzDevicesOnPrinter : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why))
            GTEST_SKIP() << why;
        port = " --port " + std::to_string(runner.port()) + " ";
    }
    qztest::SnmpdRunner runner;
    std::string port;
};

TEST_F(QzDevicesOnPrinter, DeviceReport) {
    const ToolRun r = run_tool(port + "device 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* line :
         {"Device 127.0.0.1", "System name:       qz-test-device",
          "Controller:        Printer Controller v1.2.3 - Processor", "Memory (KB):       1536",
          "Fax unit:          yes", "Input trays (5)",
          "Printer status 4, detected errors 0x00008000", "Storage (3)", "Devices (6)",
          "Output trays (2)", "Toner (2)", "Alerts (2)", "Jobs (2)", "12345678   state 3  alice",
          "Character sets: 106 (device), 17 (private)"})
        EXPECT_TRUE(has(r, line)) << line << "\n" << r.out;
}

// The Printer MIB's special levels (-3 some remaining, -2 unknown) and a tray that
// does not count in sheets are shown by their meaning, never as negative counts.
TEST_F(QzDevicesOnPrinter, TrayLevelsByMeaning) {
    const ToolRun r = run_tool(port + "device 127.0.0.1");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* line :
         {"250 sheets  50%", "100 sheets  level unknown", "500 sheets  level unknown",
          "capacity unknown  level unknown", "level some remaining of 100", "level unknown of 500"})
        EXPECT_TRUE(has(r, line)) << line << "\n" << r.out;
    EXPECT_FALSE(has(r, "-1 sheets")) << r.out;
    EXPECT_FALSE(has(r, "-1%")) << r.out;
    EXPECT_FALSE(has(r, "level -")) << r.out;
    // JSON keeps the device's numbers.
    const ToolRun j = run_tool(port + "--json device 127.0.0.1");
    ASSERT_EQ(j.status, 0) << j.out;
    const nlohmann::json report = nlohmann::json::parse(j.out);
    EXPECT_EQ(report["status"]["inputTrays"][2]["currentLevel"], -3) << j.out;
    EXPECT_EQ(report["status"]["inputTrays"][3]["currentLevel"], -2) << j.out;
}

// SNMPv3 with net-snmp's options, against an snmpd that knows two users.
TEST(QzDevices, SnmpV3Users) {
    qztest::SnmpdRunner runner;
    std::string why;
    if (!qztest::start_test_device(
            runner, qztest::TestDevice::PrinterFamily, &why,
            "createUser qzmd5 MD5 \"md5-auth-phrase\" DES \"md5-priv-phrase\"\n"
            "createUser qzsha SHA \"sha-auth-phrase\" AES \"sha-priv-phrase\"\n"
            "rouser qzmd5 priv\nrouser qzsha auth\n"))
        GTEST_SKIP() << why;
    const std::string port = " --port " + std::to_string(runner.port()) + " --timeout 2000 ";
    const struct {
        const char* args;
        int status;
        const char* text;
    } cases[] = {
        {"-u qzmd5 -A md5-auth-phrase -X md5-priv-phrase device 127.0.0.1", 0,
         "System name:       qz-test-device"},
        {"-u qzmd5 -l authPriv -a MD5 -A md5-auth-phrase -x DES -X md5-priv-phrase device ::1", 0,
         "System name:       qz-test-device"},
        {"-u qzsha -a SHA -A sha-auth-phrase device 127.0.0.1", 0,
         "System name:       qz-test-device"},
        {"-u qzsha -a SHA -A sha-auth-phrase -x AES -X sha-priv-phrase discover 127.0.0.1", 0,
         "Found 1 device(s) on 127.0.0.1"},
        // qzmd5 may read only with privacy; a wrong pass phrase is no answer, never a report.
        {"-u qzmd5 -A md5-auth-phrase device 127.0.0.1", 5, ""},
        {"-u qzsha -a SHA -A wrong-auth-phrase device 127.0.0.1", 5, "SNMPv3 security failure"},
        {"-u nobody -A some-auth-phrase device 127.0.0.1", 5, "SNMPv3 security failure"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool(port + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_TRUE(has(r, c.text)) << c.args << "\n" << r.out;
        if (c.status != 0) EXPECT_FALSE(has(r, "qz-test-device")) << c.args << "\n" << r.out;
    }
}

TEST_F(QzDevicesOnPrinter, JsonDiscoveryAndCancel) {
    ToolRun r = run_tool(port + "--json device ::1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "{\"address\":\"::1\",\"options\":{\"sysName\":\"qz-test-device\""))
        << r.out;
    EXPECT_TRUE(has(r, "\"jobs\":[{\"id\":\"12345678\",\"state\":3")) << r.out;
    r = run_tool(port + "discover 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "Found 1 device(s) on 127.0.0.1")) << r.out;
    EXPECT_TRUE(has(r, "Ombrel K4470     1.3.6.1.4.1.32473.8.1.4470")) << r.out;
    r = run_tool(port + "--json --filter 9 discover 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "{\"broadcast\":\"127.0.0.1\",\"devices\":[]}\n");
    r = run_tool(port + "--cancel 12345678 device 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    r = run_tool(port + "--cancel 00000000 device 127.0.0.1");
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(has(r, "the device refused the request")) << r.out;
}

TEST_F(QzDevicesOnPrinter, TimeOutsAndBadAddresses) {
    qztest::SilentUdpPort silent;
    ASSERT_NE(silent.port(), 0);
    const std::string silentPort = " --port " + std::to_string(silent.port()) + " ";
    ToolRun r = run_tool(silentPort + "--timeout 100 --retries 1 device 127.0.0.1");
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_TRUE(has(r, "no answer within the time-out (code -203)")) << r.out;
    EXPECT_TRUE(has(r, "waited 100 ms for each of 2 tries")) << r.out;
    runner.stop();  // a closed port is reported at once, not after the time-out
    r = run_tool(port + "--timeout 60000 device 127.0.0.1");
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_TRUE(has(r, "port unreachable")) << r.out;
    EXPECT_TRUE(has(r, "(code -204)")) << r.out;
    r = run_tool("device 300.1.1.1");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(has(r, "'300.1.1.1' is not an IPv4 or IPv6 address")) << r.out;
    r = run_tool("discover printer.example");
    EXPECT_EQ(r.status, 3) << r.out;
}

// Texts from a device that a terminal would act on, or that are not UTF-8: the
// readable report shows their bytes, JSON stays valid and reads back as Latin-1.
TEST(QzDevices, OutsideTextsAreShownSafely) {
    qztest::SnmpdRunner runner;
    std::string why;
    if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why,
                                   "sysLocation Caf\xE9\x1B[2J\n"))
        GTEST_SKIP() << why;
    const std::string port = " --port " + std::to_string(runner.port()) + " ";
    ToolRun r = run_tool(port + "device 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "Location:          Hex: 43 61 66 E9 1B 5B 32 4A\n")) << r.out;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
    r = run_tool(port + "--json device 127.0.0.1");
    ASSERT_EQ(r.status, 0) << r.out;
    const nlohmann::json report = nlohmann::json::parse(r.out);  // throws when not valid JSON
    EXPECT_EQ(report["options"]["sysLocation"], "Caf\xC3\xA9\x1B[2J");
    EXPECT_EQ(report["options"]["sysName"], "qz-test-device");
    EXPECT_EQ(report["status"]["jobs"][0]["id"], "12345678");
    EXPECT_EQ(report["address"], "127.0.0.1");
}

TEST(QzDevices, ForeignDeviceIsRefused) {
    qztest::SnmpdRunner runner;
    std::string why;
    if (!qztest::start_test_device(runner, qztest::TestDevice::OtherFamily, &why))
        GTEST_SKIP() << why;
    const std::string port = " --port " + std::to_string(runner.port()) + " ";
    ToolRun r = run_tool(port + "device 127.0.0.1");
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(has(r, "127.0.0.1 is not a device of the supported family")) << r.out;
    r = run_tool(port + "discover 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "Found 0 device(s) on 127.0.0.1")) << r.out;
}

TEST(QzDevices, Usage) {
    const struct {
        const char* args;
        int status;
        const char* text;
    } cases[] = {
        {"", 2, "say discover or device"},
        {"device", 2, "device needs one address"},
        {"--port 0 device 127.0.0.1", 2, "--port needs a port number"},
        {"--timeout x device 127.0.0.1", 2, "--timeout needs a number"},
        {"--bogus device 127.0.0.1", 2, "unknown option --bogus"},
        {"--cancel 1 discover", 2, "--cancel goes with device"},
        {"--cancel x device 127.0.0.1", 2, "--cancel needs a job ID of 1 to 8 digits"},
        {"--cancel 123456789 device 127.0.0.1", 2, "--cancel needs a job ID"},
        {"--cancel '' device 127.0.0.1", 2, "--cancel needs a job ID"},
        {"--cancel '1.2' device 127.0.0.1", 2, "--cancel needs a job ID"},
        {"-A secret-phrase device 127.0.0.1", 2, "the SNMPv3 options need a user (-u)"},
        {"-u '' device 127.0.0.1", 2, "-u needs a user name of 1 to 63 characters"},
        {"-u u --v2c device 127.0.0.1", 2, "--v2c and -u (SNMPv3) exclude each other"},
        {"-u u -l everything device 127.0.0.1", 2, "-l needs noAuthNoPriv"},
        {"-u u -a SHA512 -A 12345678 device 127.0.0.1", 2, "-a needs MD5 or SHA"},
        {"-u u -x 3DES -A 12345678 -X 12345678 device 127.0.0.1", 2, "-x needs DES or AES"},
        {"-u u -l authNoPriv device 127.0.0.1", 2, "needs an authentication pass phrase"},
        {"-u u -A short device 127.0.0.1", 2, "of 8 to 63 characters"},
        {"-u u -l authPriv -A 12345678 device 127.0.0.1", 2, "needs a privacy pass phrase"},
        {"-u", 2, "-u needs a value"},
        {"--help", 0, "usage: qzdevices"},
        {"-h", 0, "usage: qzdevices"},
        {"--version", 0, "qzdevices (qzdriver) "},
        {"--timeout 4294967295 device 127.0.0.1", 2, "--timeout needs a number of milliseconds"},
        {"--timeout 0 device 127.0.0.1", 2, "from 1 to 60000"},
        {"--retries 4294967295 device 127.0.0.1", 2, "--retries needs a number from 0 to 100"},
        {"--community '' device 127.0.0.1", 2, "--community cannot be empty"},
        {"--write-community '' device 127.0.0.1", 2, "--write-community cannot be empty"},
        {"frobnicate", 2, "the commands are discover and device"},
        {"device 127.0.0.1%foo", 3, "'127.0.0.1%foo' is not an IPv4 or IPv6 address"},
        {"device ::1%no-such-if0", 3, "is not an IPv4 or IPv6 address"},
        {"device ::1%", 3, "is not an IPv4 or IPv6 address"},
        {"device \"$(printf '1.2.3.4\\033')\"", 3, "'1.2.3.4\\x1B' is not"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_TRUE(has(r, c.text)) << c.args << "\n" << r.out;
    }
}

}  // namespace
