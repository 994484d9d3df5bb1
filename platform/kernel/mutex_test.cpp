#include "platform/kernel/mutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/lasterror.h"
#include "testing/machine_fixture.h"

namespace {

constexpr char16_t kName[] = u"Local\\QZ test mutex";

class MutexTest : public qztest::MachineTest {};

// A forked process running `body`, told when to go on through a pipe, and reporting through
// another pipe. Its exit code is what `body` returns.
class Child {
  public:
    explicit Child(const std::function<int(Child&)>& body) {
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild_[1]);
            ::close(toParent_[0]);
            ::_exit(body(*this));
        }
        ::close(toChild_[0]);
        ::close(toParent_[1]);
    }
    ~Child() {
        if (pid_ > 0) Wait();
        ::close(toChild_[1]);
        ::close(toParent_[0]);
    }
    bool Started() const { return pid_ > 0; }
    // The child's side.
    void Tell() { [[maybe_unused]] const ssize_t r = ::write(toParent_[1], "x", 1); }
    void Hear() {
        char c;
        [[maybe_unused]] const ssize_t r = ::read(toChild_[0], &c, 1);
    }
    // The parent's side.
    void Go() { [[maybe_unused]] const ssize_t r = ::write(toChild_[1], "x", 1); }
    bool Heard() {
        char c;
        return ::read(toParent_[0], &c, 1) == 1;
    }
    int Wait() {
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
};

int ReadCount(const std::filesystem::path& file) {
    std::ifstream in(file);
    int n = 0;
    in >> n;
    return n;
}

void WriteCount(const std::filesystem::path& file, int n) {
    std::ofstream(file, std::ios::trunc) << n;
}

// Two processes add to one counter file, each reading and writing it back under the mutex:
// no addition is lost.
TEST_F(MutexTest, ProcessesTakeTurns) {
    const std::filesystem::path counter = root() / "counter.txt";
    WriteCount(counter, 0);
    constexpr int kAdds = 200;
    auto adder = [&](Child&) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
        if (!mutex) return 2;
        for (int i = 0; i < kAdds; ++i) {
            if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 3;
            WriteCount(counter, ReadCount(counter) + 1);
            if (!ReleaseMutex(mutex)) return 4;
        }
        return CloseHandle(mutex) ? 0 : 5;
    };
    Child a(adder), b(adder);
    ASSERT_TRUE(a.Started() && b.Started());
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    EXPECT_EQ(ReadCount(counter), 2 * kAdds);
}

// Another process's hold times a wait out; its release, or its end without a release
// (abandoned), lets the waiter in.
TEST_F(MutexTest, AnotherProcessHoldsReleasesOrDies) {
    for (const bool dies : {false, true}) {
        SCOPED_TRACE(dies ? "the holder dies" : "the holder releases");
        Child holder([&](Child& self) {
            HANDLE mutex = CreateMutexW(nullptr, TRUE, kName);
            if (!mutex || GetLastError() != ERROR_SUCCESS) return 2;
            self.Tell();
            self.Hear();
            if (dies) return 0;  // ends owning it
            return ReleaseMutex(mutex) ? 0 : 3;
        });
        ASSERT_TRUE(holder.Heard());
        // The holder made it: this process opens the same mutex, and does not own it.
        HANDLE mutex = CreateMutexW(nullptr, TRUE, kName);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, kName);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(WaitForSingleObject(opened, 30), static_cast<DWORD>(WAIT_TIMEOUT));
        holder.Go();
        EXPECT_EQ(WaitForSingleObject(mutex, 10000),
                  dies ? static_cast<DWORD>(WAIT_ABANDONED) : WAIT_OBJECT_0);
        EXPECT_EQ(holder.Wait(), 0);
        // Whoever gets it next finds it released normally.
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(opened));
        EXPECT_TRUE(CloseHandle(opened));
        EXPECT_TRUE(CloseHandle(mutex));
    }
}

// A process forked while its parent owns a mutex owns nothing itself.
TEST_F(MutexTest, AForkedProcessTakesNoneOfItsParentsOwnership) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kName);
    ASSERT_NE(mutex, nullptr);
    Child child([&](Child& self) {
        if (WaitForSingleObject(mutex, 0) != static_cast<DWORD>(WAIT_TIMEOUT)) return 2;
        if (ReleaseMutex(mutex) || GetLastError() != ERROR_NOT_OWNER) return 3;
        self.Tell();
        return WaitForSingleObject(mutex, 10000) == WAIT_OBJECT_0 && ReleaseMutex(mutex) ? 0 : 4;
    });
    ASSERT_TRUE(child.Heard());
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(CloseHandle(mutex));
}

DWORD TakesAndEnds(LPVOID parameter) {
    return WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
}

// Within a process: the owner takes it again and gives back each take; other threads wait,
// cannot release it, and get it abandoned when the owning thread ends.
TEST_F(MutexTest, ThreadsOfOneProcess) {
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), kName}) {
        SCOPED_TRACE(name ? "named" : "without a name");
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        struct Other {
            HANDLE mutex;
            BOOL released = TRUE;
        } args{mutex};
        HANDLE other = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                auto* a = static_cast<Other*>(p);
                a->released = ReleaseMutex(a->mutex);
                return WaitForSingleObject(a->mutex, 20);
            },
            &args, 0, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
        DWORD waited = 0;
        GetExitCodeThread(other, &waited);
        CloseHandle(other);
        EXPECT_FALSE(args.released);
        EXPECT_EQ(waited, static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

        HANDLE taker = CreateThread(nullptr, 0, TakesAndEnds, mutex, 0, nullptr);
        ASSERT_NE(taker, nullptr);
        ASSERT_EQ(WaitForSingleObject(taker, INFINITE), WAIT_OBJECT_0);
        CloseHandle(taker);
        EXPECT_EQ(WaitForSingleObject(mutex, 10000), static_cast<DWORD>(WAIT_ABANDONED));
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_TRUE(CloseHandle(mutex));
    }
}

TEST_F(MutexTest, NamesAndHandles) {
    SetLastError(0);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"QZ nobody made this"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    const std::u16string tooLong(MAX_PATH + 1, u'x');
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

    HANDLE made = CreateMutexW(nullptr, FALSE, u"QZ one");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    struct {
        const char16_t* name;
        DWORD error;
    } cases[] = {
        {u"QZ one", ERROR_ALREADY_EXISTS},
        {u"Local\\QZ one", ERROR_ALREADY_EXISTS},
        {u"QZ ONE", ERROR_SUCCESS},  // object names keep their case
        {u"Global\\QZ one", ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        HANDLE h = CreateMutexW(nullptr, FALSE, c.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetLastError(), c.error) << qz::ToUtf8(c.name);
        CloseHandle(h);
    }
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, u"QZ one");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_TRUE(CloseHandle(made));
    // The last handle closed, the mutex is gone (its lock file stays).
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"QZ one"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Handles of other kinds are refused.
    EXPECT_FALSE(ReleaseMutex(reinterpret_cast<HANDLE>(0x12345)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x12345), 0), WAIT_FAILED);
}

}  // namespace
