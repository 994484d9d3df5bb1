// Namespace lab for broadcast tests.
#include "devmgr/testing/netns_lab.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace qztest {
namespace {

// Runs a command without a shell; returns its exit status and collects its output.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        std::string* output) {
    int fds[2];
    // The result is -1 when no pipe can be made, and also at the end when the child was killed by
    // a signal, so callers only need to compare with 0.
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // putenv keeps the pointer instead of copying the text. That works because this runs only
        // in the child, where `env` stays alive until execvp replaces the process; the parent's
        // environment is unchanged.
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    std::array<char, 4096> buf;
    ssize_t n;
    // The output is read to its end before waitpid: a child that fills the pipe would otherwise
    // block in its write while the parent waits for it. The loop can end because the parent has
    // closed its own write end above.
    while ((n = ::read(fds[0], buf.data(), buf.size())) > 0)
        out.append(buf.data(), static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (output) *output = out;
    // A command that could not be executed shows up as 127, the status the child exits with after
    // a failed execvp.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The process id in the name keeps test processes that run at the same time from claiming the same
// namespace.
NetnsLab::NetnsLab() : lab_("qzlab" + std::to_string(::getpid())) {}

NetnsLab::~NetnsLab() {
    agents_.clear();  // stops each snmpd by its process id
    // The agents go first because a namespace lives on, even without its name, while a process is
    // still in it. Failures are ignored, so this also copes with a build that stopped halfway.
    for (const auto& d : devices_) run({"ip", "netns", "del", d}, {}, nullptr);
    run({"ip", "netns", "del", lab_}, {}, nullptr);
}

bool NetnsLab::ip(const std::vector<std::string>& args, std::string* why) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    if (run(argv, {}, &out) == 0) return true;
    // The output holds stdout and stderr together, so the reason shows the command followed by
    // what the tool printed, such as "ip netns add qzlab42: ...".
    if (why) {
        *why = "ip";
        for (const auto& a : args) *why += " " + a;
        *why += ": " + out;
    }
    return false;
}

bool NetnsLab::build(int devices, std::string* why) {
    if (::geteuid() != 0) {
        if (why) *why = "network namespaces need root (CAP_SYS_ADMIN)";
        return false;
    }
    if (!ip({"netns", "add", lab_}, why)) return false;
    // Puts "-n <namespace>" in front, so {"link", "set", "lo", "up"} runs as "ip -n <namespace>
    // link set lo up" and this process never has to enter the namespace itself.
    auto in = [](const std::string& ns, std::vector<std::string> args) {
        args.insert(args.begin(), {"-n", ns});
        return args;
    };
    auto no_dad = [&](const std::string& ns) {
        // Link-local addresses are usable at once (no duplicate detection wait).
        run({"ip", "netns", "exec", ns, "sysctl", "-qw", "net.ipv6.conf.all.accept_dad=0",
             "net.ipv6.conf.default.accept_dad=0"},
            {}, nullptr);
    };
    // This comes before any interface is added, because new interfaces take their setting from
    // "default". The exit status is dropped, so a failing sysctl does not stop the build.
    no_dad(lab_);
    // The order matters: the bridge must exist before it gets an address, and must be up before
    // the kernel accepts a route through it. The first failing step ends the chain and leaves its
    // reason in `why`.
    if (!ip(in(lab_, {"link", "set", "lo", "up"}), why) ||
        !ip(in(lab_, {"link", "add", "br0", "type", "bridge"}), why) ||
        !ip(in(lab_, {"addr", "add", "10.200.0.1/24", "dev", "br0"}), why) ||
        !ip(in(lab_, {"link", "set", "br0", "up"}), why) ||
        !ip(in(lab_, {"route", "add", "default", "dev", "br0"}), why))
        return false;
    for (int i = 1; i <= devices; ++i) {
        const std::string dev = "qzdev" + std::to_string(i) + "-" + std::to_string(::getpid());
        const std::string veth = "veth" + std::to_string(i);
        if (!ip({"netns", "add", dev}, why)) return false;
        // Recorded as soon as the namespace exists, so the destructor removes it even if a later
        // step fails.
        devices_.push_back(dev);
        no_dad(dev);
        if (!ip(in(lab_,
                   {"link", "add", veth, "type", "veth", "peer", "name", "eth0", "netns", dev}),
                why) ||
            !ip(in(lab_, {"link", "set", veth, "master", "br0", "up"}), why) ||
            !ip(in(dev, {"link", "set", "lo", "up"}), why) ||
            !ip(in(dev, {"addr", "add", "10.200.0.1" + std::to_string(i) + "/24", "dev", "eth0"}),
                why) ||
            !ip(in(dev, {"link", "set", "eth0", "up"}), why) ||
            !ip(in(dev, {"route", "add", "default", "dev", "eth0"}), why))
            return false;
        auto agent = std::make_unique<SnmpdRunner>();
        std::string extra;
        // The setup list may be shorter than the number of devices; those beyond its end start
        // with the defaults alone.
        if (static_cast<size_t>(i) <= device_setup_.size()) {
            extra = device_setup_[i - 1].first;
            agent->set_extra_arguments(device_setup_[i - 1].second);
        }
        if (!agent->start_in_namespace(dev,
                                       "sysName dev" + std::to_string(i) + "\nsysObjectID ." +
                                           kTestSysObjectId + "." + std::to_string(i) + "\n" +
                                           extra,
                                       why))
            return false;
        // Only a started agent is kept; one that fails to start is destroyed on the return above.
        agents_.push_back(std::move(agent));
    }
    return true;
}

void NetnsLab::set_device(int n, std::string extra, std::vector<std::string> arguments) {
    if (n < 1) return;
    // Grows the list but never shrinks it, so devices can be set in any order. Setting device 3
    // first leaves empty entries for 1 and 2, which add nothing to their defaults.
    if (device_setup_.size() < static_cast<size_t>(n)) device_setup_.resize(n);
    device_setup_[n - 1] = {std::move(extra), std::move(arguments)};
}

int NetnsLab::run_in_lab(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::string* output) const {
    // The variables are set on the `ip` process, and the command it executes inside the namespace
    // inherits them.
    std::vector<std::string> full{"ip", "netns", "exec", lab_};
    full.insert(full.end(), argv.begin(), argv.end());
    return run(full, env, output);
}

}  // namespace qztest
