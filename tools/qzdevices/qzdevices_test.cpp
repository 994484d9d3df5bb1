// qzdevices run as a program against the test devices (snmpd on loopback): its reports, JSON,
// net-snmp's flags and agents, and the exit status of time-outs, refusals and bad addresses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "devmgr/testing/fake_agent.h"
#include "devmgr/testing/test_devices.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::ToolRun;

// The string is shell text, not an argument vector: cases further down rely on quotes, on '' for
// an empty argument and on "$(printf ...)". A value with spaces or brackets therefore has to be
// quoted by the caller.
ToolRun run_tool(const std::string& args) {
    return qztest::RunTool("qzdevices", args);
}

bool has(const ToolRun& r, const std::string& text) {
    return qztest::Has(r, text);
}

// What the tool writes on standard error alone.
std::string errors_of(const std::string& args) {
    // The order of the redirections matters: 2>&1 first sends standard error to where the output
    // is captured, and only then does standard output go to /dev/null. The other way round both
    // would be discarded, and the checks for an empty result could not fail.
    return qztest::RunShellCommand(qztest::Quote(qztest::ToolPath("qzdevices").string()) + " " +
                                   args + " 2>&1 >/dev/null")
        .out;
}

// Starts one agent for each test, as GoogleTest builds a new fixture object every time. A test may
// therefore cancel a job or stop the agent without changing what the next one sees.
class QzDevicesOnPrinter : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        // Where the agent cannot be started the tests are skipped with the reason in `why`, not
        // failed. A skip in SetUp also keeps the test body from running, so the bodies may take a
        // running agent for granted.
        if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why))
            GTEST_SKIP() << why;
        // The blanks at both ends let the tests join this directly with the options and commands
        // that follow it.
        port = " --port " + std::to_string(runner.port()) + " ";
    }
    qztest::SnmpdRunner runner;
    // Kept as text so that the port number can still be used after runner.stop(), when a test
    // wants a port that nobody listens on.
    std::string port;
};

// Checks the readable report as a whole: each expected text only has to occur somewhere, so
// neither the order of the sections nor the lines between them are fixed. The numbers in
// parentheses after the headings are the counts of entries.
TEST_F(QzDevicesOnPrinter, DeviceReport) {
    const ToolRun r = run_tool(port + "device 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* line :
         {"Device 127.0.0.1", "System name:       qz-test-device",
          "Controller:        Printer Controller v1.2.3 - Processor", "Memory (KB):       1536",
          "Fax unit:          yes", "Input trays (5)",
          "Printer status printing (4), detected errors inputTrayMissing (0x00008000)",
          "Storage (3)", "Devices (6)", "Output trays (2)", "Toner (2)", "Alerts (2)", "Jobs (2)",
          "12345678   state 3  alice", "Character sets: 106 (device), 17 (private)"})
        EXPECT_TRUE(has(r, line)) << line << "\n" << r.out;
}

// The Printer MIB's special levels (-3 some remaining, -2 unknown) and a tray that
// does not count in sheets are shown by their meaning, never as negative counts.
TEST_F(QzDevicesOnPrinter, TrayLevelsByMeaning) {
    const ToolRun r = run_tool(port + "device 127.0.0.1");
    // Fatal on purpose: after a failed run the checks for absent texts below would pass without
    // proving anything.
    ASSERT_EQ(r.status, 0) << r.out;
    // A known level is shown as a share of the capacity: 125 of 250 sheets gives 50%. Where either
    // number is one of the special negative values, words take its place.
    for (const char* line :
         {"250 sheets  50%", "100 sheets  level unknown", "500 sheets  level unknown",
          "capacity unknown  level unknown", "level some remaining of 100", "level unknown of 500"})
        EXPECT_TRUE(has(r, line)) << line << "\n" << r.out;
    // These three catch a special value that slipped through as a count, as a percentage or as a
    // raw level.
    EXPECT_FALSE(has(r, "-1 sheets")) << r.out;
    EXPECT_FALSE(has(r, "-1%")) << r.out;
    EXPECT_FALSE(has(r, "level -")) << r.out;
    // JSON keeps the device's numbers.
    const ToolRun j = run_tool(port + "--json device 127.0.0.1");
    // Must stop here on failure, since an error message is not JSON and parse() would throw on it.
    ASSERT_EQ(j.status, 0) << j.out;
    const nlohmann::json report = nlohmann::json::parse(j.out);
    // The JSON array counts from 0, so [2] is the third tray, shown as "some remaining" above, and
    // [3] is the fourth, shown as "unknown".
    EXPECT_EQ(report["status"]["inputTrays"][2]["currentLevel"], -3) << j.out;
    EXPECT_EQ(report["status"]["inputTrays"][3]["currentLevel"], -2) << j.out;
}

// The SNMPv3 users of the test device: qzmd5 reads with privacy only, qzsha with
// authentication, qznopriv has no privacy key.
constexpr const char* kUsers =
    "createUser qzmd5 MD5 \"md5-auth-phrase\" DES \"md5-priv-phrase\"\n"
    "createUser qzsha SHA \"sha-auth-phrase\" AES \"sha-priv-phrase\"\n"
    "createUser qznopriv MD5 \"nopriv-auth-phrase\"\n"
    "rouser qzmd5 priv\nrouser qzsha auth\nrouser qznopriv auth\n";

// Every version with its flags as net-snmp's tools take them (value apart or joined), and the
// agent as they take it (host name, transport, port), against one device: each run reads the
// device itself, and writes nothing on standard error.
TEST(QzDevices, NetSnmpFlagsAndAgents) {
    qztest::SnmpdRunner runner;
    std::string why;
    // kUsers is added to the agent's configuration; without it the SNMPv3 cases would have no user
    // to log in as. This is also why the test starts its own agent and does not use the fixture.
    if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why, kUsers))
        GTEST_SKIP() << why;
    const std::string port = std::to_string(runner.port());
    // A host name is shown with the address it resolved to in parentheses, a literal address
    // alone. The cases also cover what may be left out: the --port case gives no community, and
    // the last one gives neither -v nor -l, as -u alone selects SNMPv3.
    const struct {
        std::string args;
        const char* shows;
    } cases[] = {
        {"-v 1 -c public device localhost:" + port, "Device localhost (127.0.0.1)"},
        {"-v1 -cpublic device udp:127.0.0.1:" + port, "Device 127.0.0.1"},
        {"-v 2c -c public device udp6:[::1]:" + port, "Device ::1"},
        {"-v2c -c private device [::1]:" + port, "Device ::1"},
        {"--port " + port + " -v 2c device localhost", "Device localhost (127.0.0.1)"},
        {"-v2c -cpublic discover localhost:" + port, "Found 1 device(s) on localhost (127.0.0.1)"},
        {"-v 3 -u qzsha -l authNoPriv -a SHA -A sha-auth-phrase device localhost:" + port,
         "Device localhost (127.0.0.1)"},
        {"-v3 -uqzmd5 -lauthPriv -aMD5 -Amd5-auth-phrase -xDES -Xmd5-priv-phrase device "
         "udp6:[::1]:" +
             port,
         "Device ::1"},
        {"-v 3 -u qzmd5 -l ap -a md5 -A md5-auth-phrase -x des -X md5-priv-phrase device "
         "127.0.0.1:" +
             port,
         "Device 127.0.0.1"},
        {"-u qzsha -a SHA -A sha-auth-phrase -x AES -X sha-priv-phrase discover udp:localhost:" +
             port,
         "Found 1 device(s) on localhost (127.0.0.1)"},
    };
    for (const auto& c : cases) {
        // The time-out goes in front, so each case's own text can end with the agent, as a user
        // would type it.
        const ToolRun r = run_tool("--timeout 3000 " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.out;
        EXPECT_TRUE(has(r, c.shows)) << c.args << "\n" << r.out;
        // The expected text tells which command ran. "Device ..." comes from device, whose report
        // must hold the system name; otherwise it was discover, whose table must list the model
        // with its object identifier.
        if (std::string(c.shows).rfind("Device", 0) == 0)
            EXPECT_TRUE(has(r, "System name:       qz-test-device")) << c.args << "\n" << r.out;
        else
            EXPECT_TRUE(has(r, "Ombrel K4470     1.3.6.1.4.1.32473.8.1.4470")) << c.args;
        // Runs the tool a second time, because errors_of throws standard output away and so cannot
        // serve the checks above.
        EXPECT_EQ(errors_of("--timeout 3000 " + c.args), "") << c.args;
    }
    // A community the device does not know is not answered, as with net-snmp's tools.
    const ToolRun r =
        run_tool("-v 2c -c nobody --timeout 200 --retries 0 device localhost:" + port);
    // Status 4 stands for no answer. With --retries 0 there is a single try, so the silence costs
    // about 200 ms.
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_TRUE(has(r, "no answer within the time-out")) << r.out;
}

// An SNMPv3 request the device refuses ends with status 5 and the reason in net-snmp's words:
// the reports of the user-based security model and the access control's authorizationError;
// never "not a device of the supported family". A privacy pass phrase the agent cannot decrypt
// with is not answered at all (status 4), as net-snmp's tools time out there.
TEST(QzDevices, SnmpV3RefusalsGiveNetSnmpsReason) {
    qztest::SnmpdRunner runner;
    std::string why;
    if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why, kUsers))
        GTEST_SKIP() << why;
    // Begins with a blank because here the options come first and the command is appended to them.
    const std::string agent = " device 127.0.0.1:" + std::to_string(runner.port());
    // The first case gives no -a, yet gets as far as access control, so its digest was accepted:
    // MD5 is what the tool uses by default. The case of the user without privacy gives -X but no
    // -l and is refused for its security level, so the level follows from the pass phrases given.
    // The three reports of the security model share code -214, and only their text tells them
    // apart.
    const struct {
        const char* name;
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"a level below the user's group", "-v 3 -u qzmd5 -l authNoPriv -A md5-auth-phrase", 5,
         "opening 127.0.0.1: the device refused the request: authorizationError (access denied "
         "to that object) (code -7)"},
        {"no authentication at all", "-v 3 -u qzmd5 -l noAuthNoPriv", 5,
         "authorizationError (access denied to that object)"},
        {"an unknown user", "-v 3 -u nobody -A some-auth-phrase", 5,
         "the SNMPv3 request was refused: Unknown user name (code -214)"},
        {"a wrong digest", "-v 3 -u qzsha -a SHA -A wrong-auth-phrase", 5,
         "the SNMPv3 request was refused: Authentication failure (incorrect password, community "
         "or key) (code -214)"},
        {"privacy for a user without it",
         "-v 3 -u qznopriv -A nopriv-auth-phrase -X nopriv-priv-phrase", 5,
         "the SNMPv3 request was refused: Unsupported security level (code -214)"},
        {"a wrong privacy pass phrase",
         "-v 3 -u qzmd5 -A md5-auth-phrase -X wrong-priv-phrase --timeout 300 --retries 0", 4,
         "no answer within the time-out (code -203)"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool(std::string(c.args) + agent);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        EXPECT_TRUE(has(r, c.says)) << c.name << "\n" << r.out;
        // Opening a device includes finding out its family, so a refused read could be mistaken
        // for a foreign device; see ForeignDeviceIsRefused for the case where that message is
        // right.
        EXPECT_FALSE(has(r, "supported family")) << c.name << "\n" << r.out;
        // The system name must not appear, as none of these requests may have read anything from
        // the device.
        EXPECT_FALSE(has(r, "qz-test-device")) << c.name << "\n" << r.out;
    }
}

// Statuses by the names the Host Resources and Printer MIBs give them, with their number; a
// value the MIBs do not define stays a number. The device reports every availability of a
// tray, every flag of a sub-unit status, detected errors in several octets and values outside
// the MIBs' ranges.
TEST(QzDevices, StatusesAreNamedAsTheMibsNameThem) {
    // The family's usual configuration is edited as text, so that everything not listed in
    // `changes` keeps its usual value.
    std::string config = qztest::test_device_config(qztest::TestDevice::PrinterFamily);
    // Each pair holds the old text and the new one. The old value is part of the text searched
    // for, so a change in the base configuration shows up as a failed search.
    const std::pair<const char*, const char*> changes[] = {
        // hrDeviceStatus of devices 103 and 104, and a value outside the MIB's
        {".1.3.6.1.2.1.25.3.2.1.5.103 integer 2", ".1.3.6.1.2.1.25.3.2.1.5.103 integer 3"},
        {".1.3.6.1.2.1.25.3.2.1.5.104 integer 5", ".1.3.6.1.2.1.25.3.2.1.5.104 integer 4"},
        {".1.3.6.1.2.1.25.3.2.1.5.105 integer 2", ".1.3.6.1.2.1.25.3.2.1.5.105 integer 1"},
        {".1.3.6.1.2.1.25.3.2.1.5.108 integer 2", ".1.3.6.1.2.1.25.3.2.1.5.108 integer 9"},
        // the last printer: warmup, noPaper and jammed in octet 0, bit 15 in octet 1
        {".1.3.6.1.2.1.25.3.5.1.1.102 integer 4", ".1.3.6.1.2.1.25.3.5.1.1.102 integer 5"},
        {".1.3.6.1.2.1.25.3.5.1.2.102 octet_str 0x0080",
         ".1.3.6.1.2.1.25.3.5.1.2.102 octet_str 0x4401"},
        // prtInputStatus of the five trays
        {".1.3.6.1.2.1.43.8.2.1.11.1.1 integer 0", ".1.3.6.1.2.1.43.8.2.1.11.1.1 integer 2"},
        {".1.3.6.1.2.1.43.8.2.1.11.1.2 integer 0", ".1.3.6.1.2.1.43.8.2.1.11.1.2 integer 6"},
        {".1.3.6.1.2.1.43.8.2.1.11.1.3 integer 0", ".1.3.6.1.2.1.43.8.2.1.11.1.3 integer 1"},
        {".1.3.6.1.2.1.43.8.2.1.11.1.4 integer 4", ".1.3.6.1.2.1.43.8.2.1.11.1.4 integer 5"},
        {".1.3.6.1.2.1.43.8.2.1.11.1.5 integer 0", ".1.3.6.1.2.1.43.8.2.1.11.1.5 integer 7"},
        // prtOutputStatus: broken with every flag; out of range
        {".1.3.6.1.2.1.43.9.2.1.6.1.1 integer 0", ".1.3.6.1.2.1.43.9.2.1.6.1.1 integer 123"},
        {".1.3.6.1.2.1.43.9.2.1.6.1.2 integer 8", ".1.3.6.1.2.1.43.9.2.1.6.1.2 integer 127"},
        // prtAlertSeverityLevel: warningBinaryChangeEvent, and 2 (not defined)
        {".1.3.6.1.2.1.43.18.1.1.2.1.1 integer 4", ".1.3.6.1.2.1.43.18.1.1.2.1.1 integer 5"},
        {".1.3.6.1.2.1.43.18.1.1.2.1.2 integer 3", ".1.3.6.1.2.1.43.18.1.1.2.1.2 integer 2"},
    };
    for (const auto& [from, to] : changes) {
        // Only the first match is replaced. The assertion stops the test when the text is gone, as
        // it would otherwise run on with the unchanged value and fail far from the cause.
        const size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        // The length is that of the old text, since the new one may be longer, as when "integer 0"
        // becomes "integer 123".
        config.replace(at, std::strlen(from), to);
    }
    qztest::SnmpdRunner runner;
    // An edited configuration is started through the runner itself, so the arguments of the test
    // devices have to be supplied here, before start().
    runner.set_extra_arguments(qztest::test_device_arguments());
    std::string why;
    if (!runner.start(config, &why)) GTEST_SKIP() << why;
    const std::string port = " --port " + std::to_string(runner.port()) + " ";
    const ToolRun r = run_tool(port + "device 127.0.0.1");
    ASSERT_EQ(r.status, 0) << r.out;
    // A sub-unit status is a sum: 123 is 3 (unavailable because broken) + 8 (non-critical) + 16
    // (critical) + 32 (off-line) + 64 (transitioning). 127 has the same flags, but its low three
    // bits give 7, which is no defined availability, so the number stands alone. The blanks after
    // "status 7" and the line end after "status 127" make sure that no name follows.
    for (const char* line : {
             "  Printer status warmup (5), detected errors noPaper, jammed, bit 15 (0x00000144)",
             "type 5  running (2)  Printer Controller",
             "type 102  running (2)  Scanner unit",
             "type 103  warning (3)  Copier unit",
             "type 104  testing (4)  Fax unit",
             "type 105  unknown (1)  Finisher",
             "  9  Inserter",
             "Tray 1               level 125 of 250  status available and standby (2)",
             "Tray 2               level 1 of 250  status available and busy (6)",
             "Bypass               level some remaining of 100  status unavailable on request (1)",
             "Tray 4               level unknown of 500  status unknown (5)",
             "Large capacity tray  level 400 of 1000  status 7  ",
             "Main tray            type 3  status unavailable because broken, non-critical alert, "
             "critical alert, off-line, transitioning (123)",
             "Finisher tray        type 4  status 127\n",
             "severity warningBinaryChangeEvent (5)  code 808  Tray 4 empty",
             "severity 2  code 1104  Cyan toner low",
         })
        EXPECT_TRUE(has(r, line)) << line << "\n" << r.out;
    const ToolRun j = run_tool(port + "--json device 127.0.0.1");
    ASSERT_EQ(j.status, 0) << j.out;
    const nlohmann::json report = nlohmann::json::parse(j.out);
    const nlohmann::json& status = report["status"];
    // JSON carries the number and the name in separate fields, so a reader need not take the
    // readable form apart.
    EXPECT_EQ(status["printerStatus"], 5);
    EXPECT_EQ(status["printerStatusName"], "warmup");
    // The first octet becomes the low byte: octets 44 01 give 0x44 + (0x01 << 8) = 0x144. Bit 0 of
    // the MIB is the highest bit of the first octet, so 0x44 sets bits 1 (noPaper) and 5 (jammed),
    // and the 0x01 of the second octet sets bit 15.
    EXPECT_EQ(status["detectedErrorState"], 0x144);
    // Compares arrays, so the order counts too: the errors are listed by rising bit number.
    EXPECT_EQ(status["detectedErrors"], nlohmann::json({"noPaper", "jammed", "bit 15"}));
    EXPECT_EQ(status["devices"][3]["status"], 4);
    EXPECT_EQ(status["devices"][3]["statusName"], "testing");
    // A value without a name, here the 9 of the last device, gives an empty string; the field
    // itself is still there.
    EXPECT_EQ(status["devices"][5]["statusName"], "");
    EXPECT_EQ(status["inputTrays"][1]["status"], 6);
    EXPECT_EQ(status["inputTrays"][1]["statusName"], "available and busy");
    // The same holds for a sub-unit status: 127 has no defined availability, so even its valid
    // flags are not named.
    EXPECT_EQ(status["outputTrays"][1]["statusName"], "");
    EXPECT_EQ(status["alerts"][0]["severityName"], "warningBinaryChangeEvent");
}

TEST_F(QzDevicesOnPrinter, JsonDiscoveryAndCancel) {
    // Reads the device over IPv6. The text searched for also fixes that the output is compact and
    // begins with the address, followed by the options.
    ToolRun r = run_tool(port + "--json device ::1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "{\"address\":\"::1\",\"options\":{\"sysName\":\"qz-test-device\""))
        << r.out;
    EXPECT_TRUE(has(r, "\"jobs\":[{\"id\":\"12345678\",\"state\":3")) << r.out;
    r = run_tool(port + "discover 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "Found 1 device(s) on 127.0.0.1")) << r.out;
    EXPECT_TRUE(has(r, "Ombrel K4470     1.3.6.1.4.1.32473.8.1.4470")) << r.out;
    // A filter that leaves no device is no error: the status is 0, and the whole output is
    // compared to show an empty array, not a missing one.
    r = run_tool(port + "--json --filter 9 discover 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "{\"broadcast\":\"127.0.0.1\",\"devices\":[]}\n");
    // This job ID is one the device listed above, so the cancellation is accepted.
    r = run_tool(port + "--cancel 12345678 device 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    // Eight digits pass the tool's own check of a job ID, so this one reaches the device and is
    // refused there: status 5, where a malformed ID would give 2.
    r = run_tool(port + "--cancel 00000000 device 127.0.0.1");
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(has(r, "the device refused the request")) << r.out;
}

// Tells apart two failures that share status 4, silence (-203) and a closed port (-204), and sets
// both against status 3 for an address that cannot be used at all.
TEST_F(QzDevicesOnPrinter, TimeOutsAndBadAddresses) {
    qztest::SilentUdpPort silent;
    // Port 0 means that no port was obtained; the tool would reject it as a usage error, and the
    // test would check the wrong thing.
    ASSERT_NE(silent.port(), 0);
    const std::string silentPort = " --port " + std::to_string(silent.port()) + " ";
    // One retry makes two tries, so the run takes about 2 x 100 ms, and the message must give both
    // numbers.
    ToolRun r = run_tool(silentPort + "--timeout 100 --retries 1 device 127.0.0.1");
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_TRUE(has(r, "no answer within the time-out (code -203)")) << r.out;
    EXPECT_TRUE(has(r, "waited 100 ms for each of 2 tries")) << r.out;
    runner.stop();  // a closed port is reported at once, not after the time-out
    // 60000 ms is the longest time-out the tool accepts. If the closed port were not noticed, this
    // run would visibly hang for a minute or more.
    r = run_tool(port + "--timeout 60000 device 127.0.0.1");
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_TRUE(has(r, "port unreachable")) << r.out;
    EXPECT_TRUE(has(r, "(code -204)")) << r.out;
    // 300 is too large for an octet, so this is no IPv4 address and is left to be tried as a host
    // name.
    r = run_tool("device 300.1.1.1");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(has(r, "'300.1.1.1' is no address and no host name that resolves")) << r.out;
    // The top-level domain .invalid is reserved and never resolves, so the result does not depend
    // on the network of the machine.
    r = run_tool("discover printer.invalid");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(has(r, "'printer.invalid' is no address and no host name that resolves")) << r.out;
}

// Texts from a device that a terminal would act on, or that are not UTF-8: the
// readable report shows their bytes, JSON stays valid and reads back as Latin-1.
TEST(QzDevices, OutsideTextsAreShownSafely) {
    qztest::SnmpdRunner runner;
    std::string why;
    // The location holds E9, which is "é" in Latin-1 but not valid UTF-8 here, and ESC [2J, which
    // clears a terminal's screen.
    if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why,
                                   "sysLocation Caf\xE9\x1B[2J\n"))
        GTEST_SKIP() << why;
    const std::string port = " --port " + std::to_string(runner.port()) + " ";
    ToolRun r = run_tool(port + "device 127.0.0.1");
    EXPECT_EQ(r.status, 0) << r.out;
    // The whole value is written as hex, including the harmless letters 43 61 66 ("Caf"), not just
    // the two bytes that cause it.
    EXPECT_TRUE(has(r, "Location:          Hex: 43 61 66 E9 1B 5B 32 4A\n")) << r.out;
    // Searches the complete output, so the escape byte may not slip through on another line
    // either.
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
    r = run_tool(port + "--json device 127.0.0.1");
    ASSERT_EQ(r.status, 0) << r.out;
    const nlohmann::json report = nlohmann::json::parse(r.out);  // throws when not valid JSON
    // E9 read as Latin-1 is U+00E9, in UTF-8 the two bytes C3 A9. The escape character comes back
    // unchanged, and as JSON allows no raw control characters in strings, it must have been
    // written in escaped form.
    EXPECT_EQ(report["options"]["sysLocation"], "Caf\xC3\xA9\x1B[2J");
    EXPECT_EQ(report["options"]["sysName"], "qz-test-device");
    EXPECT_EQ(report["status"]["jobs"][0]["id"], "12345678");
    EXPECT_EQ(report["address"], "127.0.0.1");
}

// A failure of the device library that is neither a refusal nor a time-out is a failure: exit
// 1 with the library's code, not "refused". The agent answers every request tooBig, so that the
// request is split until a single binding still does not fit.
TEST(QzDevices, AnAgentAnsweringEveryRequestTooBigFailsTheRun) {
    qztest::FakeAgent agent;
    // Set before the tool runs, since the script decides the answer to each request. A datagram
    // without a decoded message gets an empty list, so no reply.
    agent.set_script([](const qztest::AgentRequest& r) {
        if (!r.message) return std::vector<qztest::AgentReply>{};
        // Error status 1 is SNMP's tooBig; the answer carries no bindings and error index 0. Being
        // the same for every request, it also meets the requests the library has made smaller.
        return std::vector<qztest::AgentReply>{{qztest::wire::response(*r.message, {}, 1, 0)}};
    });
    const std::string port = " --port " + std::to_string(agent.port()) + " ";
    const ToolRun r = run_tool(port + "--timeout 2000 --retries 0 device 127.0.0.1");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r, "qzdevices: opening 127.0.0.1: SNMP failure (code -212)")) << r.out;
    EXPECT_FALSE(has(r, "refused")) << r.out;
    // Shows that the failure came from the agent's answers, not from something that went wrong
    // before the first request.
    EXPECT_FALSE(agent.requests().empty());
}

// The two commands treat a foreign device differently: device was asked for just this one and
// fails with status 5, while discover leaves it out and succeeds with a count of 0.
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

// No agent is started: these runs must end at their arguments or at the address, before an answer
// is needed. Status 2 is a usage error, 3 an address that cannot be used, and 0 help or version.
TEST(QzDevices, Usage) {
    // Many cases sit on a limit: port 65536 is one above the highest, a job ID of 9 digits one too
    // long. 4294967295 is the largest 32-bit unsigned number and would turn into -1 in a signed
    // int, so it has to be refused as out of range. In the last case the shell's printf makes \033
    // (octal) into the byte 1B, which the message must show as \x1B.
    const struct {
        const char* args;
        int status;
        // Just a part of the message, enough to show which check spoke; several cases share status
        // 2.
        const char* text;
    } cases[] = {
        {"", 2, "say discover or device"},
        {"device", 2, "device needs one agent"},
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
        {"-u u --v2c device 127.0.0.1", 2, "-v 1 and -v 2c take no SNMPv3 options"},
        {"-v 2c -u u device 127.0.0.1", 2, "-v 1 and -v 2c take no SNMPv3 options"},
        {"-v 1 -A secret-phrase device 127.0.0.1", 2, "-v 1 and -v 2c take no SNMPv3 options"},
        {"-v 3 device 127.0.0.1", 2, "-v 3 needs a user (-u USER)"},
        {"-v 4 device 127.0.0.1", 2, "-v needs 1, 2c or 3"},
        {"-v2 device 127.0.0.1", 2, "-v needs 1, 2c or 3"},
        {"-v", 2, "-v needs a value"},
        {"-v 1 --v2c device 127.0.0.1", 2, "the SNMP version is given twice"},
        {"-v1 -v 3 -u u device 127.0.0.1", 2, "the SNMP version is given twice"},
        {"-c '' device 127.0.0.1", 2, "-c cannot be empty"},
        {"-u u -c public device 127.0.0.1", 2, "-c and --write-community go with -v 1 or 2c"},
        {"-u u --write-community w device 127.0.0.1", 2, "go with -v 1 or 2c"},
        {"-u u -l ap device 127.0.0.1", 2, "needs an authentication pass phrase"},
        {"-u u -l 4 -A 12345678 device 127.0.0.1", 2, "-l needs noAuthNoPriv"},
        {"-uu -aSHA-256 -A 12345678 device 127.0.0.1", 2, "-a needs MD5 or SHA"},
        {"device tcp:127.0.0.1", 2, "the devices are reached over UDP only"},
        {"device udp:", 2, "no host given"},
        {"device 127.0.0.1:0", 2, "the port must be a number from 1 to 65535"},
        {"device 127.0.0.1:65536", 2, "the port must be a number from 1 to 65535"},
        {"device localhost:161x", 2, "the port must be a number"},
        {"device '[::1'", 2, "a '[' without its ']'"},
        {"device '[::1]161'", 2, "only ':PORT' may follow ']'"},
        {"device udp6:127.0.0.1", 2, "the other IP version than its address"},
        {"device udp:::1", 2, "the other IP version than its address"},
        {"--port 1 device 127.0.0.1:2", 2, "--port and the agent's :PORT name different ports"},
        {"device no-such-printer.invalid", 3, "'no-such-printer.invalid' is no address"},
        {"discover 'udp6:[no-such-printer.invalid]'", 3, "is no address and no host name"},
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
        {"device 127.0.0.1%foo", 3, "'127.0.0.1%foo' is no address and no host name"},
        {"device ::1%no-such-if0", 3, "not an IPv4 or IPv6 address (with a zone, of an"},
        {"device ::1%", 3, "'::1%' is no address"},
        {"device \"$(printf '1.2.3.4\\033')\"", 3, "'1.2.3.4\\x1B' is no address"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_TRUE(has(r, c.text)) << c.args << "\n" << r.out;
    }
}

}  // namespace

namespace {

// The examples of the tool's manual (docs/tools/qzdevices.md), run against the test device
// the manual describes: each block after `<!-- example: NAME [status=N] -->` holds commands
// after "$ " and what they print (standard error included), "..." standing for any lines.
struct ManualExample {
    std::string name;
    // The exit status expected, 0 unless the marker says otherwise.
    int status = 0;
    // One command for each example: a further "$ " line in the same block would replace it.
    std::string command;
    std::vector<std::string> expected;
};

// Reads the manual line by line and skips everything outside marked blocks. A marker counts only
// at the very start of a line.
std::vector<ManualExample> ManualExamples(const std::string& text) {
    std::vector<ManualExample> examples;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string marker = "<!-- example: ";
        if (line.rfind(marker, 0) != 0) continue;
        ManualExample e;
        std::istringstream words(line.substr(marker.size()));
        words >> e.name;
        // For "<!-- example: bad-port status=2 -->" the name is "bad-port", "status=2" gives 2,
        // and the closing "-->" is passed over like any other word.
        for (std::string w; words >> w;)
            if (w.rfind("status=", 0) == 0) e.status = std::stoi(w.substr(7));
        // Skips one line unseen, so the fence must stand directly below the marker. With a blank
        // line between them the loop below would end at the opening fence and leave the command
        // empty, which the test reports.
        std::getline(in, line);  // the opening fence
        while (std::getline(in, line) && line.rfind("```", 0) != 0) {
            if (line.rfind("$ ", 0) == 0)
                e.command = line.substr(2);
            else
                e.expected.push_back(line);
        }
        examples.push_back(e);
    }
    return examples;
}

// Whether `lines` show `expected` in order, "..." standing for any number of lines.
bool ShowsInOrder(const std::vector<std::string>& expected, size_t e,
                  const std::vector<std::string>& lines, size_t l) {
    // Once the pattern is used up, no output may be left over. An example that does not show the
    // end of the output therefore needs a final "...".
    if (e == expected.size()) return l == lines.size();
    if (expected[e] == "...") {
        // Tries each place where the rest could go on. k = l lets "..." stand for no line at all,
        // and k = lines.size() lets it take everything to the end. With a, ..., c against a, b, c
        // the rest is tried at b, fails, and then fits at c.
        for (size_t k = l; k <= lines.size(); ++k)
            if (ShowsInOrder(expected, e + 1, lines, k)) return true;
        return false;
    }
    // Lines must match exactly, blanks included. The length is tested first, so that a pattern
    // longer than the output gives false and reads nothing past the end.
    return l < lines.size() && lines[l] == expected[e] &&
           ShowsInOrder(expected, e + 1, lines, l + 1);
}

TEST(QzDevicesManual, EveryExamplePrintsWhatItShows) {
    std::ifstream file(std::string(QZ_SOURCE_DIR) + "/docs/tools/qzdevices.md");
    ASSERT_TRUE(file) << "docs/tools/qzdevices.md not found";
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function, not a string.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::vector<ManualExample> examples = ManualExamples(text);
    // Without this the test would pass with nothing checked if the form of the markers in the
    // manual changed.
    ASSERT_FALSE(examples.empty());
    qztest::SnmpdRunner runner;
    std::string why;
    if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why, kUsers))
        GTEST_SKIP() << why;
    // Defines a shell function with the tool's name, so the manual's commands run the tool under
    // test as they are written, without it being on the PATH. "$@" hands every argument on
    // unchanged, empty ones and those with blanks included.
    const std::string prelude =
        "qzdevices() { " + qztest::Quote(qztest::ToolPath("qzdevices").string()) + " \"$@\"; }; ";
    for (const ManualExample& e : examples) {
        // Adds the example's name to each failure, as the checks below are the same lines for all
        // examples.
        SCOPED_TRACE("example " + e.name);
        ASSERT_FALSE(e.command.empty());
        // A copy is changed, so that the failure messages still show the command as the manual has
        // it.
        std::string command = e.command;
        // The manual is written for port 16161, while the agent has its own port; each mention is
        // replaced, however many the command holds.
        for (size_t at; (at = command.find("16161")) != std::string::npos;)
            command.replace(at, 5, std::to_string(runner.port()));
        const ToolRun r = qztest::RunShellCommand(prelude + command + " 2>&1");
        EXPECT_EQ(r.status, e.status) << "$ " << e.command << "\n" << r.out;
        // Split with getline, as the manual was, so the line end after the last line does not
        // count as one more, empty line.
        std::vector<std::string> lines;
        std::istringstream out(r.out);
        for (std::string l; std::getline(out, l);) lines.push_back(l);
        EXPECT_TRUE(ShowsInOrder(e.expected, 0, lines, 0)) << "$ " << e.command << "\n" << r.out;
    }
}

}  // namespace
