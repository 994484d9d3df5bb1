#include "devmgr/transport/v3_request_session.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmpusm.h>
// clang-format on

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devmgr/api/dmq_api.h"
#include "devmgr/testing/netns_lab.h"
#include "devmgr/testing/test_devices.h"
#include "devmgr/transport/v3_request_session_seams.h"

namespace {

using qztest::SnmpdRunner;
using qztest::TestDevice;

TEST(NetsnmpErrors, MapOntoTheLibrarysCodes) {
    struct {
        int snmp_errno, code;
    } cases[] = {
        {0, 0},      {-3, -2},    {-61, -2},   {-62, -3},   {-24, -203}, {-25, -204},
        {-32, -204}, {-12, -205}, {-35, -214}, {-33, -214}, {-37, -214}, {-46, -214},
        {-13, -250}, {-48, -250}, {-64, -250}, {-1, -200},  {-22, -200}, {-65, -200},
        {-66, -200}, {-67, -200}, {-69, -200}, {-70, -200}, {5, -200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pms_map_netsnmp_error(c.snmp_errno), c.code) << c.snmp_errno;
}

// Authenticated requests go only to engines that answered from an address the probe reached.
TEST(V3Discovery, TakesOnlySendersTheProbeReached) {
    struct {
        const char* probed;
        bool ipv6;
        const char* sender;
        bool taken;
    } cases[] = {
        {"127.0.0.1", false, "127.0.0.1", true},
        {"127.0.0.1", false, "127.0.0.2", false},
        {"192.0.2.7", false, "198.51.100.9", false},
        {"255.255.255.255", false, "10.200.0.11", true},
        {"255.255.255.255", false, "::1", false},
        {"255.255.255.255", false, "", false},
        {"::1", true, "::1", true},
        {"::1", true, "fe80::1", false},
        {"fe80::1%lo", true, "fe80::1", true},  // answers carry no zone
        {"fe80::1%lo", true, "fe80::2", false},
        {"ff02::1%br0", true, "fe80::1", true},
        {"ff02::1", true, "10.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pms_v3_probe_accepts(c.probed, c.ipv6, c.sender), c.taken)
            << c.probed << " <- " << c.sender;
}

// A value of net-snmp's answer as the library's value, as text ("" when none).
std::string Converted(u_char type, const void* value, size_t size, int* result) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    const oid name[] = {1, 3, 6, 1, 2, 1, 1, 2, 0};
    snmp_pdu_add_variable(pdu, name, OID_LENGTH(name), type, value, size);
    IPmsValue* converted = nullptr;
    *result = pms_v3_convert_value(pdu->variables, &converted);
    snmp_free_pdu(pdu);
    if (!converted) return "";
    int err = 0;
    IPmsOctets* text = converted->to_string(&err);
    std::string out = text ? std::string(pms_view(text)) : "?";
    if (text) text->destroy();
    converted->release();
    return out;
}

// Object identifiers count their sub-identifiers in net-snmp's own `oid` units.
TEST(V3Answers, ValuesKeepTheirKindAndWholeContent) {
    const oid family[] = {1, 3, 6, 1, 4, 1, 32473, 8, 1, 4470};
    int result = -1;
    EXPECT_EQ(Converted(ASN_OBJECT_ID, family, sizeof family, &result),
              "1.3.6.1.4.1.32473.8.1.4470");
    EXPECT_EQ(result, 0);
    const long number = -7;
    EXPECT_EQ(Converted(ASN_INTEGER, &number, sizeof number, &result), "-7");
    const char text[] = "qz";
    EXPECT_EQ(Converted(ASN_OCTET_STR, text, 2, &result), "qz");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Converted(ASN_BIT_STR, text, 2, &result), "");  // a type the library does not know
    EXPECT_EQ(result, -10);
    EXPECT_EQ(pms_v3_convert_value(nullptr, nullptr), -2);
}

TEST(V3Answers, AnswersFillThePduAndTheTarget) {
    netsnmp_pdu* answer = snmp_pdu_create(SNMP_MSG_RESPONSE);
    answer->version = SNMP_VERSION_3;
    answer->securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    answer->reqid = 77;
    answer->errstat = 99;  // outside SNMP's error numbers
    answer->errindex = 1;
    const oid name[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
    snmp_pdu_add_variable(answer, name, OID_LENGTH(name), ASN_OCTET_STR, "dev", 3);
    int err = 0;
    IPmsPdu* pdu = pms_create_pdu(&err);
    IPmsUsmTarget* target = pms_create_usm_target(&err);
    ASSERT_TRUE(pdu && target);
    ASSERT_EQ(pms_v3_convert_answer(answer, pdu, target), 0);
    EXPECT_EQ(pdu->get_error_status(), 100);
    ASSERT_EQ(pdu->get_var_bind_list()->count(), 1);
    EXPECT_EQ(target->get_security_level(), 2);
    // Not SNMPv3, or a level net-snmp does not have: refused.
    answer->securityLevel = 9;
    EXPECT_EQ(pms_v3_convert_answer(answer, pdu, target), -2);
    answer->version = SNMP_VERSION_2c;
    EXPECT_EQ(pms_v3_convert_answer(answer, pdu, target), -2);
    snmp_free_pdu(answer);
    pdu->release();
    target->release();
}

constexpr const char* kUsers =
    "createUser qzmd5 MD5 \"md5-auth-phrase\" DES \"md5-priv-phrase\"\n"
    "createUser qzsha SHA \"sha-auth-phrase\" AES \"sha-priv-phrase\"\n"
    "rouser qzmd5 priv\n"
    "rouser qzsha priv\n";

DMQUsmInfo user(const char* name, int auth, int priv, const char* auth_phrase,
                const char* priv_phrase) {
    DMQUsmInfo u{};
    std::snprintf(u.user_name, sizeof u.user_name, "%s", name);
    u.security_level = 2;
    u.auth_protocol = auth;
    u.priv_protocol = priv;
    std::snprintf(u.auth_pass_phrase, sizeof u.auth_pass_phrase, "%s", auth_phrase);
    std::snprintf(u.priv_pass_phrase, sizeof u.priv_pass_phrase, "%s", priv_phrase);
    return u;
}
DMQUsmInfo md5_des() {
    return user("qzmd5", 1, 1, "md5-auth-phrase", "md5-priv-phrase");
}
DMQUsmInfo sha_aes() {
    return user("qzsha", 2, 2, "sha-auth-phrase", "sha-priv-phrase");
}

struct Handle {
    DMQHANDLE h = nullptr;
    Handle() { EXPECT_EQ(DMQInit(&h), 0); }
    ~Handle() { DMQUnInit(h); }
};

std::string sys_name(DMQHANDLE h) {
    char buffer[256] = "";
    return DMQGetOptionValueString(h, "SysName", 0, buffer) == 0 ? buffer : "";
}

class V3Device : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        runner_ = new SnmpdRunner();
        if (!qztest::start_test_device(*runner_, TestDevice::PrinterFamily, &why_, kUsers)) {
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
        port_ = std::make_unique<qztest::ScopedSnmpPort>(runner_->port());
    }
    static SnmpdRunner* runner_;
    static std::string why_;
    std::unique_ptr<qztest::ScopedSnmpPort> port_;
};
SnmpdRunner* V3Device::runner_ = nullptr;
std::string V3Device::why_;

constexpr uint32_t kTimeout = 2000;

TEST_F(V3Device, OpensWithMd5DesAndShaAes) {
    for (const DMQUsmInfo& u : {md5_des(), sha_aes()}) {
        SCOPED_TRACE(u.user_name);
        Handle s;
        ASSERT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, u, kTimeout, 1), 0);
        ASSERT_EQ(DMQRefreshOptions(s.h), 0);
        EXPECT_EQ(sys_name(s.h), "qz-test-device");
        ASSERT_EQ(DMQInitDeviceEx(s.h, "::1", DMQ_PROTOCOL_IPV6, 2, u, kTimeout, 1), 0);
    }
}

// net-snmp caches users with their localised keys; a later call with wrong pass phrases must
// not ride on the keys of an earlier good one.
TEST_F(V3Device, WrongPassPhrasesFailRightAfterASuccess) {
    for (int round = 0; round < 2; ++round) {
        Handle s;
        ASSERT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, sha_aes(), kTimeout, 0),
                  0);
        DMQUsmInfo bad_auth = sha_aes();
        std::strcpy(bad_auth.auth_pass_phrase, "not-the-auth-phrase");
        EXPECT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, bad_auth, 500, 0), -214);
        ASSERT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, md5_des(), kTimeout, 0),
                  0);
        // The agent cannot decrypt and stays silent.
        DMQUsmInfo bad_priv = md5_des();
        std::strcpy(bad_priv.priv_pass_phrase, "not-the-priv-phrase");
        EXPECT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, bad_priv, 500, 0), -203);
    }
}

TEST_F(V3Device, ShortPassPhraseIsRefusedByKeyDerivation) {
    Handle s;
    DMQUsmInfo u = sha_aes();
    std::strcpy(u.auth_pass_phrase, "short");
    EXPECT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, u, 500, 0), -200);
}

TEST_F(V3Device, FindsTheDeviceAndLeavesOutAWrongUser) {
    Handle s;
    int32_t n = -1;
    ASSERT_EQ(
        DMQFindDeviceSNMPEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, sha_aes(), kTimeout, 0, &n), 0);
    ASSERT_EQ(n, 1);
    char address[64], model[64], third[64], oid[64];
    ASSERT_EQ(DMQGetDeviceNext(s.h, address, model, third, oid), 1);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_STREQ(oid, "1.3.6.1.4.1.32473.8.1.4470");
    DMQUsmInfo bad = sha_aes();
    std::strcpy(bad.auth_pass_phrase, "not-the-auth-phrase");
    ASSERT_EQ(DMQFindDeviceSNMPEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, bad, 500, 0, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(V3Device, TwoThreadsAtOnce) {
    int results[2] = {-1, -1};
    std::string names[2];
    auto work = [&](int i, DMQUsmInfo u) {
        Handle s;
        for (int k = 0; k < 3; ++k) {
            results[i] = DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, u, kTimeout, 1);
            if (results[i] != 0) return;
        }
        if (DMQRefreshOptions(s.h) == 0) names[i] = sys_name(s.h);
    };
    std::thread a(work, 0, md5_des());
    std::thread b(work, 1, sha_aes());
    a.join();
    b.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(names[0], "qz-test-device");
    EXPECT_EQ(names[1], "qz-test-device");
}

// A host that has more files open than a select set holds: the library's sockets get numbers
// past its end, and discovery and exchanges wait on them all the same.
TEST_F(V3Device, WorksWithMoreFilesOpenThanASelectSetHolds) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max < FD_SETSIZE + 64) GTEST_SKIP() << "the hard limit of open files is low";
    rlimit raised = before;
    raised.rlim_cur = FD_SETSIZE + 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> held;
    for (int fd = 0; fd >= 0 && fd < static_cast<int>(FD_SETSIZE) + 8;) {
        fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) held.push_back(fd);
    }
    {
        Handle s;
        EXPECT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, sha_aes(), kTimeout, 0),
                  0);
        int32_t n = -1;
        EXPECT_EQ(
            DMQFindDeviceSNMPEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, sha_aes(), 500, 0, &n), 0);
        EXPECT_EQ(n, 1);
    }
    for (int fd : held) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before);
}

// The client half runs inside the lab namespace (started by the test below).
// The client half runs inside the lab namespace: the test binary re-executed by the test below
// with the client role set. It is registered only then, so a normal run (and ctest's list)
// never shows it as a skipped test.
class NetnsV3ClientSide : public ::testing::Test {
  public:
    void TestBody() override;
};

[[maybe_unused]] const bool kV3ClientSideRegistered = [] {
    const char* role = std::getenv(qztest::kNetnsRoleVariable);
    if (!role || std::string(role) != "v3client") return false;
    ::testing::RegisterTest("NetnsV3Discovery", "ClientSide", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new NetnsV3ClientSide; });
    return true;
}();

void NetnsV3ClientSide::TestBody() {
    Handle s;
    int32_t n = 0;
    for (int round = 0; round < 10 && n < 2; ++round)
        ASSERT_EQ(DMQFindDeviceSNMPEx(s.h, "255.255.255.255", DMQ_PROTOCOL_IPV4, 2, sha_aes(), 1000,
                                      0, &n),
                  0);
    EXPECT_EQ(n, 2);
    char address[64], model[64], third[64], oid[64];
    std::string seen;
    while (DMQGetDeviceNext(s.h, address, model, third, oid) == 1)
        seen += std::string(address) + " ";
    EXPECT_NE(seen.find("10.200.0.11"), std::string::npos) << seen;
    EXPECT_NE(seen.find("10.200.0.12"), std::string::npos) << seen;
}

TEST(NetnsV3Discovery, FindsBothEngines) {
    if (std::getenv(qztest::kNetnsRoleVariable)) GTEST_SKIP() << "the client half is running";
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    qztest::NetnsLab lab;
    const std::string device = qztest::test_device_config(TestDevice::PrinterFamily) + kUsers;
    for (int n = 1; n <= 2; ++n) lab.set_device(n, device, qztest::test_device_arguments());
    std::string why;
    if (!lab.build(2, &why)) GTEST_SKIP() << "no namespace lab here: " << why;
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string output;
    const int status =
        lab.run_in_lab({self, "--gtest_filter=NetnsV3Discovery.ClientSide"},
                       {std::string(qztest::kNetnsRoleVariable) + "=v3client"}, &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// ---- secrets and the host's net-snmp ----

constexpr char kShaAuth[] = "sha-auth-phrase";
constexpr char kShaPriv[] = "sha-priv-phrase";

// The lowest address of the calling thread's stack mapping that is at most `span` bytes below
// `at`.
const char* StackFloor(const char* at, size_t span) {
    const auto here = reinterpret_cast<uintptr_t>(at);
    uintptr_t floor = here - span;
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        unsigned long start = 0, end = 0;
        char line[512];
        while (std::fgets(line, sizeof line, maps))
            if (std::sscanf(line, "%lx-%lx", &start, &end) == 2 && start <= here && here < end)
                floor = std::max<uintptr_t>(floor, start);
        std::fclose(maps);
    }
    return reinterpret_cast<const char*>(floor);
}

// How often `needle` stands in the stack below this small frame, down to `floor`: the frames
// of the calls made just before, which nothing has used since.
__attribute__((noinline, no_sanitize("address"))) int CopiesBelow(const char* floor,
                                                                  const char* needle, size_t n) {
    volatile char mark = 0;
    const char* top = const_cast<const char*>(&mark);
    int found = 0;
    for (const char* p = floor; p + n <= top; ++p) {
        size_t i = 0;
        while (i < n && p[i] == needle[i]) ++i;
        found += i == n;
    }
    return found;
}

enum class Entry { InitDeviceEx, FindDeviceSNMPEx };

// Calls the entry with the pass phrases in a record given by value, clears this frame's own
// record, and counts the copies of the phrases the calls left on the stack.
__attribute__((noinline, no_sanitize("address"))) int PhraseCopiesLeft(Entry entry) {
    char here = 0;
    const char* floor = StackFloor(&here, 256 * 1024);
    Handle s;
    DMQUsmInfo u{};
    std::memcpy(u.user_name, "qzsha", 6);
    u.security_level = 2;
    u.auth_protocol = 2;
    u.priv_protocol = 2;
    std::memcpy(u.auth_pass_phrase, kShaAuth, sizeof kShaAuth);
    std::memcpy(u.priv_pass_phrase, kShaPriv, sizeof kShaPriv);
    int32_t count = 0;
    const int32_t r =
        entry == Entry::InitDeviceEx
            ? DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, u, kTimeout, 0)
            : DMQFindDeviceSNMPEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, u, kTimeout, 0, &count);
    explicit_bzero(&u, sizeof u);
    if (r != 0) return -1;
    return CopiesBelow(floor, kShaAuth, sizeof kShaAuth - 1) +
           CopiesBelow(floor, kShaPriv, sizeof kShaPriv - 1);
}

// The record of pass phrases a caller hands over by value is cleared by the library, and so is
// every copy it makes on the way.
TEST_F(V3Device, PassPhrasesLeaveNoCopyOnTheStack) {
    EXPECT_EQ(PhraseCopiesLeft(Entry::InitDeviceEx), 0);
    EXPECT_EQ(PhraseCopiesLeft(Entry::FindDeviceSNMPEx), 0);
}

// A test body that runs in a process of its own (this binary started again by the tests
// below), so that net-snmp starts untouched.
constexpr const char* kNetsnmpRoleVariable = "QZ_NETSNMP_ROLE";

class NetsnmpStateSide : public ::testing::Test {
  public:
    explicit NetsnmpStateSide(bool hostFirst) : hostFirst_(hostFirst) {}
    void TestBody() override;

  private:
    bool hostFirst_;
};

[[maybe_unused]] const bool kNetsnmpSidesRegistered = [] {
    const char* role = std::getenv(kNetsnmpRoleVariable);
    if (!role) return false;
    const bool hostFirst = std::string(role) == "host-first";
    ::testing::RegisterTest(
        "NetsnmpState", "Side", nullptr, nullptr, __FILE__, __LINE__,
        [hostFirst]() -> ::testing::Test* { return new NetsnmpStateSide(hostFirst); });
    return true;
}();

std::vector<const struct usmUser*> Users() {
    std::vector<const struct usmUser*> users;
    for (const struct usmUser* u = usm_get_userList(); u; u = u->next) users.push_back(u);
    return users;
}

int LogHandlers() {
    int n = 0;
    for (netsnmp_log_handler* h = get_logh_head(); h; h = h->next) ++n;
    return n;
}

void NetsnmpStateSide::TestBody() {
    constexpr int kFlags[] = {NETSNMP_DS_LIB_DONT_READ_CONFIGS, NETSNMP_DS_LIB_DONT_PERSIST_STATE,
                              NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD,
                              NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE};
    if (hostFirst_) {
        // The host sets net-snmp up for itself, with a log handler and a user of its own.
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS, "/qz-host/mibs");
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_ERR);
        init_snmp("qzhost");
        struct usmUser* own = usm_create_user();
        ASSERT_NE(own, nullptr);
        own->name = strdup("qzhostuser");
        own->secName = strdup("qzhostuser");
        own->engineID = static_cast<u_char*>(std::malloc(5));
        std::memcpy(own->engineID, "\x80\x00\x1f\x88\x04", 5);
        own->engineIDLen = 5;
        usm_add_user(own);
    }
    std::vector<int> flags;
    for (int f : kFlags) flags.push_back(netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, f));
    const char* mibs = netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS);
    const std::string mibsBefore = mibs ? mibs : "(none)";
    const auto users = Users();
    const int handlers = LogHandlers();

    Handle s;
    ASSERT_EQ(DMQInitDeviceEx(s.h, "127.0.0.1", DMQ_PROTOCOL_IPV4, 2, sha_aes(), kTimeout, 1), 0);
    ASSERT_EQ(DMQRefreshOptions(s.h), 0);
    EXPECT_EQ(sys_name(s.h), "qz-test-device");

    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, kFlags[i]), flags[i]) << i;
    mibs = netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS);
    EXPECT_EQ(mibs ? mibs : "(none)", mibsBefore);
    EXPECT_EQ(Users(), users);  // the host's user stays, the library's are gone
    EXPECT_EQ(LogHandlers(), handlers);
    const char* type = netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE);
    if (hostFirst_) EXPECT_STREQ(type, "qzhost");
}

// Runs the side in a new process; its output.
std::string RunSide(const char* role, int* status) {
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "no /proc/self/exe";
    const std::string command = std::string(kNetsnmpRoleVariable) + "=" + role + " '" + self +
                                "' --gtest_filter=NetsnmpState.Side 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        *status = ::pclose(pipe);
    }
    return output;
}

// net-snmp is the host program's too: the library leaves its settings, log handlers and users
// as it finds them, whether the host started net-snmp first or the library did.
TEST_F(V3Device, TheHostsNetSnmpStaysAsItWas) {
    if (std::getenv(kNetsnmpRoleVariable)) GTEST_SKIP() << "a side is running";
    for (const char* role : {"host-first", "library-first"}) {
        SCOPED_TRACE(role);
        int status = -1;
        const std::string output = RunSide(role, &status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}

}  // namespace
