// snmpd started and stopped for one test.
#include "devmgr/testing/snmpd_runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "devmgr/testing/snmp_wire.h"

namespace qztest {
namespace {

// A port that is free on 127.0.0.1 and ::1 for UDP (a race with other programs remains;
// start() retries with another port when snmpd does not come up).
uint16_t free_port() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int v4 = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(v4, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(v4, reinterpret_cast<sockaddr*>(&a), &len);
        const uint16_t port = ntohs(a.sin_port);
        const int v6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 b{};
        b.sin6_family = AF_INET6;
        b.sin6_addr = in6addr_loopback;
        b.sin6_port = htons(port);
        const bool ok = ::bind(v6, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
        ::close(v4);
        ::close(v6);
        if (ok) return port;
    }
    return 0;
}

// Asks sysDescr.0 until this snmpd answers with its own token (another snmpd that got the same
// port first would answer with another text).
bool answers(uint16_t port, const std::string& token) {
    wire::Message m;
    m.community = "public";
    m.request_id = 4242;
    m.bindings.push_back({"1.3.6.1.2.1.1.1.0", 0x05, {}});
    const wire::Bytes request = wire::encode(m);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    bool ok = false;
    for (int i = 0; i < 50 && !ok; ++i) {
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            wire::Bytes buf(4096);
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0) continue;
            buf.resize(static_cast<size_t>(n));
            const auto reply = wire::parse(buf);
            if (!reply || reply->bindings.empty()) continue;
            const auto& v = reply->bindings.front().value;
            if (std::string(v.begin(), v.end()) != token) break;  // someone else's agent
            ok = true;
        }
    }
    ::close(fd);
    return ok;
}

bool snmpd_installed(std::string* why) {
    if (::access(kSnmpdPath, X_OK) == 0) return true;
    if (why) *why = std::string(kSnmpdPath) + " is not installed (Debian package snmpd)";
    return false;
}

// Appends snmpd's own arguments to `argv` (which the caller ends with a null): in the
// foreground, logging to its output, reading only the configuration `conf` and the MIB folder
// `dir`. The strings must outlive the start.
void append_snmpd_args(std::vector<const char*>& argv, const std::string& conf,
                       const std::string& pidfile, const std::string& dir,
                       const std::string& listen, const std::vector<std::string>& extra = {}) {
    argv.insert(argv.end(),
                {"-f", "-Lo", "-C", "-c", conf.c_str(), "-p", pidfile.c_str(), "-M", dir.c_str()});
    for (const std::string& a : extra) argv.push_back(a.c_str());
    argv.insert(argv.end(), {listen.c_str(), nullptr});
}

// Starts `path` with `argv`, its output going to `log` and net-snmp pointed at the folder
// `dir` alone (configuration, MIBs, persistent state). The child's id, or -1.
pid_t spawn(const char* path, const std::vector<const char*>& argv, const std::string& dir,
            const std::string& log) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::setenv("SNMPCONFPATH", dir.c_str(), 1);
        ::setenv("MIBDIRS", dir.c_str(), 1);
        ::setenv("MIBS", "", 1);
        ::setenv("SNMP_PERSISTENT_DIR", (dir + "/persist").c_str(), 1);
        ::execv(path, const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    return child;
}

}  // namespace

bool SnmpdRunner::start(const std::string& extra, std::string* why) {
    if (!snmpd_installed(why)) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = free_port();
        if (port_ == 0) break;
        const std::string token =
            "qz-test-" + std::to_string(::getpid()) + "-" + std::to_string(port_);
        const auto conf = dir_.path() / "snmpd.conf";
        {
            std::ofstream out(conf);
            out << "rocommunity public 127.0.0.1\n"
                << "rwcommunity private 127.0.0.1\n"
                << "rocommunity6 public ::1\n"
                << "rwcommunity6 private ::1\n"
                << "sysName qz-test-device\n"
                << "sysObjectID ." << kTestSysObjectId << "\n"
                << "sysDescr " << token << "\n"
                << extra << "\n";
        }
        const std::string dir = dir_.path().string();
        const std::string listen =
            "udp:127.0.0.1:" + std::to_string(port_) + ",udp6:[::1]:" + std::to_string(port_);
        const std::string pidfile = (dir_.path() / "snmpd.pid").string();
        const std::string log = log_path().string();
        const std::string conf_text = conf.string();
        std::vector<const char*> argv{"snmpd"};
        append_snmpd_args(argv, conf_text, pidfile, dir, listen, extra_arguments_);
        const pid_t child = spawn(kSnmpdPath, argv, dir, log);
        if (child < 0) break;
        pid_ = child;
        if (answers(port_, token)) return true;
        stop();
    }
    if (why) *why = "snmpd did not come up (see its log)";
    return false;
}

bool SnmpdRunner::start_in_namespace(const std::string& netns, const std::string& extra,
                                     std::string* why) {
    if (!snmpd_installed(why)) return false;
    const auto conf = dir_.path() / "snmpd.conf";
    {
        std::ofstream out(conf);
        out << "rocommunity public\n"
            << "rocommunity6 public\n"
            << extra << "\n";
    }
    const std::string dir = dir_.path().string();
    const std::string pidfile = (dir_.path() / "snmpd.pid").string();
    const std::string log = log_path().string();
    const std::string conf_text = conf.string();
    const std::string listen = "udp:161,udp6:161";
    // "ip netns exec" replaces itself with snmpd, so the child's id is snmpd's.
    std::vector<const char*> argv{"ip", "netns", "exec", netns.c_str(), kSnmpdPath};
    append_snmpd_args(argv, conf_text, pidfile, dir, listen, extra_arguments_);
    const pid_t child = spawn("/usr/bin/ip", argv, dir, log);
    if (child < 0) {
        if (why) *why = "fork failed";
        return false;
    }
    pid_ = child;
    port_ = 161;
    return true;
}

void SnmpdRunner::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace qztest
