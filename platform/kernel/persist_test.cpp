#include "platform/kernel/persist.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <random>

#include "platform/kernel/testing/writer_processes.h"
#include "platform/kernel/textstore.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(Persist, ReplacesWholeFileAndCreatesFolders) {
    qztest::TempDir dir;
    const fs::path p = dir.path() / "a" / "b" / "state.txt";
    ASSERT_TRUE(qz::WriteFileAtomically(p, std::string_view("first")));
    ASSERT_TRUE(qz::WriteFileAtomically(p, std::string_view("second, longer")));
    EXPECT_EQ(qz::ReadWholeFile(p), "second, longer");
    // No temporary file is left behind.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(p.parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(Persist, LeftoverTemporaryFromACrashIsIgnored) {
    qztest::TempDir dir;
    const fs::path p = dir.path() / "HKLM.txt";
    qz::TextStore store;
    store.create(u"Software\\Vendor").setValue(u"Kept", REG_DWORD, qz::DwordValueBytes(7));
    ASSERT_TRUE(store.save(p));
    // A writer died after writing half of its temporary file.
    dir.write("HKLM.txt.qztmp-0123456789ab", "; qzdriver key store\n[Software\\Vend");
    auto loaded = qz::TextStore::load(p);
    ASSERT_TRUE(loaded);
    const qz::StoreKey* key = loaded->find(u"software\\vendor");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->value(u"kept"));
    EXPECT_EQ(key->value(u"kept")->data, qz::DwordValueBytes(7));
    // The next save still works and keeps the old content intact until the rename.
    ASSERT_TRUE(loaded->save(p));
    EXPECT_EQ(qz::ReadWholeFile(p), store.serialize());
}

TEST(Persist, FailureLeavesTheOldFileIntact) {
    qztest::TempDir dir;
    const fs::path p = dir.path() / "sub" / "x.ini";
    ASSERT_TRUE(qz::WriteFileAtomically(p, std::string_view("old")));
    ::chmod(p.parent_path().c_str(), 0500);  // no new files in the folder
    std::error_code ec;
    const bool wrote = qz::WriteFileAtomically(p, std::string_view("new"), &ec);
    ::chmod(p.parent_path().c_str(), 0700);
    if (::geteuid() != 0) {  // root ignores the folder's permissions
        EXPECT_FALSE(wrote);
        EXPECT_TRUE(ec);
        EXPECT_EQ(qz::ReadWholeFile(p), "old");
    }
}

TEST(Persist, ReadWholeFileRefusesMissingOversizedAndFolders) {
    qztest::TempDir dir;
    EXPECT_FALSE(qz::ReadWholeFile(dir.path() / "missing"));
    EXPECT_FALSE(qz::ReadWholeFile(dir.path()));
    const fs::path p = dir.write("big", std::string(100, 'x'));
    EXPECT_FALSE(qz::ReadWholeFile(p, 99));
    EXPECT_EQ(qz::ReadWholeFile(p, 100)->size(), 100u);
}

// Durable writes back on at the end of a test that turns them off.
struct DurableWritesOff {
    explicit DurableWritesOff(bool off) { qz::SetDurableWrites(!off); }
    ~DurableWritesOff() { qz::SetDurableWrites(true); }
};

TEST(Persist, AReplacedFileHoldsTheNewBytesAndItsModeWithNoTemporaryLeft) {
    struct Case {
        bool durable;
        const char* before;  // nullptr: no file yet
        mode_t mode;
    };
    const Case cases[] = {
        {true, nullptr, 0},  {true, "old bytes, longer", 0640},  {true, "", 0444},
        {false, nullptr, 0}, {false, "old bytes, longer", 0640}, {false, "", 0444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.durable ? "durable " : "not durable ") +
                     (c.before ? c.before : "(none)"));
        DurableWritesOff flushes(!c.durable);
        qztest::TempDir dir;
        const fs::path p = dir.path() / "state.txt";
        if (c.before) {
            dir.write("state.txt", c.before);
            ::chmod(p.c_str(), c.mode);
        }
        ASSERT_TRUE(qz::WriteFileAtomically(p, std::string_view("new")));
        EXPECT_EQ(qz::ReadWholeFile(p), "new");
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        if (c.before) EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(qztest::TemporariesIn(dir.path()), 0);
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
        EXPECT_EQ(files, 1u);
    }
}

TEST(Persist, AKilledWriterLeavesTheLastWholeFileEitherWay) {
    // Each write replaces the file by 64 KiB of one letter; a kill at any moment leaves the
    // file of the last write that returned or of the one under way, whole.
    for (const bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "not durable");
        DurableWritesOff flushes(!durable);
        qztest::TempDir dir;
        const fs::path p = dir.path() / "state.txt";
        const auto bytesOf = [](int i) { return std::string(64 * 1024, char('a' + i % 26)); };
        std::mt19937 rng(durable ? 20261216 : 20261217);
        for (int round = 0; round < 12; ++round) {
            fs::remove(p);
            const int done = qztest::WritesBeforeKill(rng, 4, [&](int i) {
                return qz::WriteFileAtomically(p, std::string_view(bytesOf(i)));
            });
            ASSERT_GE(done, 0);
            const auto read = qz::ReadWholeFile(p);
            if (done == 0 && !read) continue;
            ASSERT_TRUE(read) << "round " << round;
            EXPECT_TRUE((done > 0 && *read == bytesOf(done - 1)) || *read == bytesOf(done))
                << "round " << round << ", " << done << " writes, " << read->size() << " bytes";
            // A later writer of the file clears what the killed one left.
            qz::RemoveLeftoverTemporaries(p);
            EXPECT_EQ(qztest::TemporariesIn(dir.path()), 0);
        }
    }
}

}  // namespace

namespace {

// A file's stamp as a reader that caches it knows it: its number, change time and size.
struct Stamp {
    ino_t inode;
    struct timespec mtime;
    off_t size;
    bool operator==(const Stamp& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && size == o.size;
    }
};

Stamp StampOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return Stamp{st.st_ino, st.st_mtim, st.st_size};
}

TEST(Persist, AFileReplacedUnderItsLockHoldsEachVersionWholeWithItsMode) {
    // Versions written one after the other, as fast as they come: each reads back as written
    // (longer, shorter, equal, empty), the first file's mode stays, and no version carries the
    // stamp of an earlier one (a reader that caches by stamp sees every change).
    struct Case {
        bool durable;
        const char* before;  // nullptr: no file (nor folder) yet
        mode_t mode;
    };
    const Case cases[] = {
        {true, nullptr, 0},  {true, "old bytes", 0640},  {true, "", 0444},
        {false, nullptr, 0}, {false, "old bytes", 0640}, {false, "", 0600},
    };
    const std::string versions[] = {
        "first version",
        "second, longer version",
        "short",
        "short",
        "",
        "xyzzy",
        "equal",
        "EQUAL",
        "equal",
        std::string(70000, 'q'),
        std::string(70000, 'r'),
        "end",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.durable ? "durable " : "not durable ") +
                     (c.before ? c.before : "(none)"));
        DurableWritesOff flushes(!c.durable);
        qztest::TempDir dir;
        const fs::path p = dir.path() / (c.before ? "" : "new") / "hive.txt";
        if (c.before) {
            dir.write("hive.txt", c.before);
            ::chmod(p.c_str(), c.mode);
        }
        const qz::FileLock lock(p.string() + ".lock");
        std::vector<Stamp> seen;
        for (const std::string& v : versions) {
            SCOPED_TRACE(v.substr(0, 24));
            std::error_code ec;
            ASSERT_TRUE(qz::ReplaceFileUnderLock(p, v, &ec)) << ec.message();
            EXPECT_EQ(qz::ReadWholeFile(p), v);
            struct stat st {};
            ASSERT_EQ(::stat(p.c_str(), &st), 0);
            if (c.before) EXPECT_EQ(st.st_mode & 07777, c.mode);
            const Stamp now = StampOf(p);
            for (const Stamp& earlier : seen) EXPECT_FALSE(now == earlier);
            seen.push_back(now);
        }
        EXPECT_EQ(qztest::TemporariesIn(p.parent_path()), 0);
    }
}

TEST(Persist, EachVersionOfAFileIsLaterThanTheVersionBeforeInThatFile) {
    // A file whose change time lies ahead of the clock (a version written within the clock's
    // tick, or a clock set back): the next version written into that same file still gets a
    // later time, so a reader that knows the file by its stamp never takes the new version for
    // the old one. Sizes stay the same from version to version.
    struct Case {
        const char* name;
        struct timespec ahead;        // how far the first version's time lies ahead of the clock
        bool lastNanosecond = false;  // and then on the last nanosecond of its second
    };
    const Case cases[] = {
        {"a nanosecond short of a second", {0, 999999999}},
        {"a second", {1, 0}},
        {"a day", {86400, 0}},
        {"the last nanosecond of a second", {2, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DurableWritesOff flushes(true);
        qztest::TempDir dir;
        const fs::path p = dir.path() / "hive.txt";
        const qz::FileLock lock(p.string() + ".lock");
        ASSERT_TRUE(qz::ReplaceFileUnderLock(p, std::string_view("version 1")));
        ASSERT_TRUE(qz::ReplaceFileUnderLock(p, std::string_view("version 2")));
        // Version 2's file: its time moved ahead of the clock.
        struct timespec now {};
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
        struct timespec ahead = {now.tv_sec + c.ahead.tv_sec, now.tv_nsec + c.ahead.tv_nsec};
        if (ahead.tv_nsec >= 1000000000) {
            ahead.tv_nsec -= 1000000000;
            ++ahead.tv_sec;
        }
        if (c.lastNanosecond) ahead.tv_nsec = 999999999;
        const struct timespec times[2] = {{0, UTIME_OMIT}, ahead};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        const Stamp second = StampOf(p);
        // Version 3 goes into the spare (version 1's file), version 4 into version 2's file.
        ASSERT_TRUE(qz::ReplaceFileUnderLock(p, std::string_view("version 3")));
        ASSERT_NE(StampOf(p).inode, second.inode);
        ASSERT_TRUE(qz::ReplaceFileUnderLock(p, std::string_view("version 4")));
        const Stamp fourth = StampOf(p);
        ASSERT_EQ(fourth.inode, second.inode);
        EXPECT_EQ(qz::ReadWholeFile(p), "version 4");
        EXPECT_TRUE(fourth.mtime.tv_sec > second.mtime.tv_sec ||
                    (fourth.mtime.tv_sec == second.mtime.tv_sec &&
                     fourth.mtime.tv_nsec > second.mtime.tv_nsec))
            << fourth.mtime.tv_sec << "." << fourth.mtime.tv_nsec << " after "
            << second.mtime.tv_sec << "." << second.mtime.tv_nsec;
    }
}

size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(Persist, AKeptSpareIsWrittenOnlyWhileTheSparesNameStillLeadsToIt) {
    // A writer keeps the file its last replacement swapped out and hands it to the next one.
    // Between the two, a writer that failed may have deleted the spare, one killed may have
    // left another file under its name: the kept file is then not the spare, and writing it
    // would swap the other file in. Each time the new version reads back whole, the file kept
    // is not touched unless it is the spare, and nothing stays open but the new version.
    enum Meanwhile { kNothing, kSpareDeleted, kOtherFileUnderItsName, kFolderUnderItsName };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool writtenIntoKept;
    };
    const Case cases[] = {
        {"the spare is still the kept file", kNothing, true},
        {"the spare was deleted", kSpareDeleted, false},
        {"another file took the spare's name", kOtherFileUnderItsName, false},
        {"a folder took the spare's name", kFolderUnderItsName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DurableWritesOff flushes(true);
        qztest::TempDir dir;
        const fs::path p = dir.path() / "hive.txt";
        const fs::path spare = p.string() + ".qzspare";
        const qz::FileLock lock(p.string() + ".lock");
        ASSERT_TRUE(qz::ReplaceFileUnderLock(p, std::string_view("version 1")));
        int held = -1;
        ASSERT_TRUE(
            qz::ReplaceFileUnderLock(p, std::string_view("version 2, longer"), nullptr, &held));
        ::close(held);
        ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
        // Version 1's file is the spare now: kept open as its writer keeps it.
        qz::ReplaceKept kept;
        kept.spare = ::open(spare.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(kept.spare, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(kept.spare, &st), 0);
        kept.device = st.st_dev;
        kept.inode = st.st_ino;
        kept.mode = 0640;
        const fs::path keptAside = dir.path() / "kept-aside";
        switch (c.meanwhile) {
            case kNothing:
                break;
            case kSpareDeleted:
                fs::rename(spare, keptAside);
                break;
            case kOtherFileUnderItsName:
                fs::rename(spare, keptAside);
                dir.write("hive.txt.qzspare", "half of a version a killed writer left");
                break;
            case kFolderUnderItsName:
                fs::rename(spare, keptAside);
                fs::create_directory(spare);
                break;
        }
        const size_t open = OpenDescriptors();
        int written = -1;
        ASSERT_TRUE(
            qz::ReplaceFileUnderLock(p, std::string_view("version 3"), nullptr, &written, &kept));
        EXPECT_EQ(kept.spare, -1);
        // With a folder under the spare's name the version goes through a new file.
        EXPECT_EQ(written >= 0, c.meanwhile != kFolderUnderItsName);
        if (written >= 0) ::close(written);
        EXPECT_EQ(OpenDescriptors(), open - 1);  // the kept descriptor was taken over
        EXPECT_EQ(qz::ReadWholeFile(p), "version 3");
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_ino == kept.inode, c.writtenIntoKept);
        if (!c.writtenIntoKept) EXPECT_EQ(qz::ReadWholeFile(keptAside), "version 1");
        if (c.meanwhile != kFolderUnderItsName)
            EXPECT_EQ(qz::ReadWholeFile(spare), "version 2, longer");
    }
}

TEST(Persist, AWriterKilledUnderTheLockLeavesTheLastWholeFileEitherWay) {
    // As AKilledWriterLeavesTheLastWholeFileEitherWay, for writes into the spare file: lengths
    // change from write to write, so a spare written in part or not cut back shows.
    for (const bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "not durable");
        DurableWritesOff flushes(!durable);
        qztest::TempDir dir;
        const fs::path p = dir.path() / "state.txt";
        const auto bytesOf = [](int i) {
            return std::string(static_cast<size_t>(64 * 1024 - (i % 3) * 5000), char('a' + i % 26));
        };
        std::mt19937 rng(durable ? 20261220 : 20261221);
        for (int round = 0; round < 12; ++round) {
            fs::remove(p);
            const int done = qztest::WritesBeforeKill(rng, 4, [&](int i) {
                const qz::FileLock lock(p.string() + ".lock");
                return qz::ReplaceFileUnderLock(p, bytesOf(i));
            });
            ASSERT_GE(done, 0);
            const qz::FileLock lock(p.string() + ".lock", qz::FileLock::kShared);
            const auto read = qz::ReadWholeFile(p);
            if (done == 0 && !read) continue;
            ASSERT_TRUE(read) << "round " << round;
            EXPECT_TRUE((done > 0 && *read == bytesOf(done - 1)) || *read == bytesOf(done))
                << "round " << round << ", " << done << " writes, " << read->size() << " bytes";
        }
    }
}

}  // namespace
