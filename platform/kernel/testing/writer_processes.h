// Test support for the stores shared between processes: writer processes that run side by side,
// and a writer killed at random moments, each reporting the writes that returned success.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qztest {

// Runs `write(process, i)` for i = 0..count-1 in `processes` forked processes at once; true when
// every process ended with every write done.
inline bool RunWritersAtOnce(int processes, int count,
                             const std::function<bool(int process, int i)>& write) {
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < count; ++i) failures += write(p, i) ? 0 : 1;
            ::_exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             ok;
    }
    return ok;
}

// Forks a writer that runs `write(i)` for i = 0, 1, ... and reports each success, kills it after
// a random number of reported writes (at most `maxWrites`) and a random pause, and returns how
// many writes returned success before it died (they are 0..n-1).
inline int WritesBeforeKill(std::mt19937& rng, int maxWrites,
                            const std::function<bool(int i)>& write) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(fds[0]);
        for (int i = 0;; ++i) {
            if (!write(i)) ::_exit(1);
            if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(1);
        }
    }
    ::close(fds[1]);
    const int wanted = std::uniform_int_distribution<int>(0, maxWrites)(rng);
    int done = 0, value = 0;
    while (done < wanted && ::read(fds[0], &value, sizeof value) == sizeof value) ++done;
    ::usleep(std::uniform_int_distribution<unsigned>(0, 1500)(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (::read(fds[0], &value, sizeof value) == sizeof value) ++done;
    ::close(fds[0]);
    return done;
}

// The temporaries ("<name>.qztmp-*") lying in a folder.
inline int TemporariesIn(const std::filesystem::path& folder) {
    int n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().find(".qztmp-") != std::string::npos) ++n;
    return n;
}

}  // namespace qztest
