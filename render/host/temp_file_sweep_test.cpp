// The sweep of page-store files a killed job left without a record: only
// empty "QZP*.tmp" files of the user's temporary folder that no record names
// and no process holds go.
#include "render/host/temp_file_sweep.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/fileapi.h"
#include "render/host/temp_file_records.h"
#include "testing/spooler_fixture.h"

namespace qztest {
namespace {

class TempFileSweepTest : public FreshMachineTest {
  protected:
    // The temporary folder with a closing backslash, joined the same way as in the sweep, so that
    // both name the same files.
    std::u16string Temp() {
        WCHAR buffer[MAX_PATH + 1] = {};
        const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        std::u16string folder(buffer, n);
        if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
        return folder;
    }
};

// Each row but the first breaks exactly one condition of the sweep, so a lost check shows up as
// one named file.
TEST_F(TempFileSweepTest, OnlyEmptyUnrecordedFilesNoOneHoldsGo) {
    const std::u16string temp = Temp();
    ASSERT_FALSE(temp.empty());
    struct Case {
        const char16_t* name;
        const char* bytes;
        bool recorded, heldHere, heldElsewhere, stays;
    };
    const Case cases[] = {
        {u"QZP1.tmp", "", false, false, false, false},  // a killed job's leftover
        {u"QZP2.tmp", "page", false, false, false, true},
        {u"QZP3.tmp", "", true, false, false, true},
        {u"QZP4.tmp", "", false, true, false, true},
        {u"QZP5.tmp", "", false, false, true, true},
        {u"ABC6.tmp", "", false, false, false, true},
        {u"QZP7.txt", "", false, false, false, true},
    };
    // All files exist before the first sweep; the two held ones are then opened by name below, so
    // renaming their rows means changing those calls too.
    for (const Case& c : cases) {
        writeFile(temp + c.name, c.bytes);
        if (c.recorded) ASSERT_EQ(RegisterTempFileRecord((temp + c.name).c_str()), 0);
    }
    // A file this process holds, and one another process holds, sharing nothing.
    HANDLE here = CreateFileW((temp + u"QZP4.tmp").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(here, INVALID_HANDLE_VALUE);
    // The child reports through "ready" that its file is open, and waits on "done" until the
    // parent has swept.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves by _exit, so it never runs the rest of the test or the framework's
    // shutdown.
    if (pid == 0) {
        HANDLE h = CreateFileW((temp + u"QZP5.tmp").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        const char ok = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
        [[maybe_unused]] ssize_t r = ::write(ready[1], &ok, 1);
        // The handle stays open while this read blocks, which keeps QZP5.tmp held during the first
        // sweep.
        char go;
        r = ::read(done[0], &go, 1);
        ::_exit(0);
    }
    char ok = 0;
    // Without this wait the sweep could run before the child has opened its file, and would delete
    // it.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    // Only QZP1.tmp goes: QZP2 has bytes, QZP3 a record, QZP4 and QZP5 are held, and the last two
    // miss the pattern.
    EXPECT_EQ(SweepUnrecordedTempFiles(), 1);
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(native(temp + c.name)), c.stays) << qz::ToUtf8(c.name);

    // The byte itself releases the child; closing the parent's ends would not, as the child has
    // its own copy of the write end.
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    // Waiting for the child's end makes sure its handle is gone before the second sweep.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    CloseHandle(here);
    // Let go of, both go at the next sweep.
    EXPECT_EQ(SweepUnrecordedTempFiles(), 2);
    EXPECT_FALSE(std::filesystem::exists(native(temp + u"QZP4.tmp")));
    EXPECT_FALSE(std::filesystem::exists(native(temp + u"QZP5.tmp")));
    // Its record still protects the empty file, although no one holds it.
    EXPECT_TRUE(std::filesystem::exists(native(temp + u"QZP3.tmp")));
}

}  // namespace
}  // namespace qztest
