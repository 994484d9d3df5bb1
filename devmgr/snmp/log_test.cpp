// The logging framework: defaults that write nothing, settings passed from the root, the line
// prefix, file rotation and the null objects.
#include "devmgr/snmp/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devmgr/snmp/log_seams.h"
#include "testing/temp_dir.h"

namespace {

// Records the lines given to it.
class RecordingStream final : public IPmcLogStream {
  public:
    // Keeps the pointer, not a copy, so the name must outlive the stream; the tests pass string
    // literals.
    explicit RecordingStream(const char* name) : name_(name) {}
    // Clears the result and refuses every id, so no caller can obtain a file interface from this
    // stream. `out` must not be null.
    int query_interface(const char*, void** out) override {
        *out = nullptr;
        return PMC_LOG_E_NOINTERFACE;
    }
    // Does nothing because the tests create these streams as local variables, which must not be
    // freed through the interface.
    void destroy() override {}
    const char* kind_name() const override { return "recording"; }
    const char* name() const override { return name_; }
    // Copies the text, so the tests can read it after the caller's buffer is gone. The zero result
    // adds no error to the session's log result.
    int write(const char* line) override {
        lines.emplace_back(line);
        return 0;
    }
    std::vector<std::string> lines;

  private:
    const char* name_;
};

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The manager is shared by the whole process, so each test is bracketed by resets: no session,
// stream or root setting passes from one test to the next.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = pmc_get_log_manager(nullptr);
        manager->reset();
        // A fixed stamp makes whole lines comparable. The values show padding and radix:
        // millisecond 7 prints as 007, and process id 4660 is 1234 in hexadecimal.
        pmc_log_set_stamp_source(
            [] { return PmcLogStamp{2016, 12, 31, 23, 59, 58, 7, 4660, 255}; });
    }
    void TearDown() override {
        manager->reset();
        pmc_log_set_stamp_source({});
    }
    // The root is already registered under "All", so this finds it and creates nothing.
    IPmcLogSession* root() { return manager->create_session("All", nullptr); }
    IPmcLogManager* manager = nullptr;
};

}  // namespace

TEST_F(LogTest, NothingIsWrittenWithTheDefaults) {
    RecordingStream out("out");
    IPmcLogSession* s = manager->create_session("snmp", &out, nullptr);
    EXPECT_EQ(s->get_level_mask(), 0u);
    // With mask 0 no level shares a bit, and a line that is filtered out still gives 0, not an
    // error.
    for (uint32_t level : {1u, 2u, 4u, 8u, 16u, 31u}) EXPECT_EQ(s->log(level, "x %d", 1), 0);
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(pmc_log("DMQ", PMC_LOG_ERROR, "fail %s", "step"), 0);
}

TEST_F(LogTest, RootSettingsReachExistingAndNewSessions) {
    RecordingStream out("out");
    // Must be created before the root is configured: it shows that changes reach sessions already
    // attached, while `after` shows that a new session takes over the current settings.
    IPmcLogSession* before = manager->create_session("socket", nullptr);
    ASSERT_EQ(root()->set_level_mask(PMC_LOG_ERROR | PMC_LOG_WARN), 0);
    ASSERT_EQ(root()->add_stream(&out), 0);
    IPmcLogSession* after = manager->create_session("snmp", nullptr);
    for (IPmcLogSession* s : {before, after}) {
        s->log(PMC_LOG_ERROR, "e");
        s->log(PMC_LOG_WARN, "w");
        s->log(PMC_LOG_INFO, "i");
    }
    // The mask is 1 | 2 = 3, so info (4) is dropped. Two sessions with two lines each give four,
    // ordered socket error, socket warning, snmp error, snmp warning.
    ASSERT_EQ(out.lines.size(), 4u);
    EXPECT_NE(out.lines[0].find("socket          , Error, e"), std::string::npos);
    EXPECT_NE(out.lines[3].find("snmp            , Warn , w"), std::string::npos);
}

TEST_F(LogTest, LinePrefixFollowsFlagsRadixAndLevel) {
    RecordingStream out("out");
    IPmcLogSession* s = manager->create_session("snmp", &out, nullptr);
    s->set_level_mask(31);
    struct Case {
        uint32_t flags;
        int radix;
        int indent;
        uint32_t level;
        const char* format;
        std::string expected;
    };
    // A field whose flag is off is filled with blanks, so the columns stay aligned. Ids take eight
    // characters, space-padded in decimal and zero-padded in hexadecimal. Indent 2 puts eight
    // spaces before the message.
    const std::vector<Case> cases = {
        {7, 10, 0, PMC_LOG_ERROR, "fail %d",
         "2016/12/31 23:59:58:007,     4660,      255, snmp            , Error, fail 3"},
        {7, 16, 0, PMC_LOG_TRACE, "t",
         "2016/12/31 23:59:58:007, 00001234, 000000FF, snmp            , Trace, t"},
        {0, 10, 2, PMC_LOG_ALL, "a",
         "                       ,         ,         , snmp            , All  ,         a"},
        // Two level bits: written, with no level word.
        {6, 10, 0, PMC_LOG_INFO | PMC_LOG_DEBUG, "both",
         "                       ,     4660,      255, snmp            , both"},
        {1, 10, 0, PMC_LOG_WARN, nullptr,
         "2016/12/31 23:59:58:007,         ,         , snmp            , Warn , (client was about "
         "to output null message...)"},
    };
    for (const auto& c : cases) {
        // One stream serves all cases, so old lines must go before the count of one is checked.
        out.lines.clear();
        s->set_flags(c.flags);
        s->set_radix(c.radix);
        s->set_indent(c.indent);
        // The argument 3 is used by "fail %d" alone; printf formatting ignores surplus arguments.
        // A null format yields a fixed text instead of being read.
        s->log(c.level, c.format, 3);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0], c.expected);
    }
}

TEST_F(LogTest, LongLinesAreCutAndNamesAreCutToSixteen) {
    RecordingStream out("out");
    IPmcLogSession* s = manager->create_session("a-very-long-session-name", &out, nullptr);
    s->set_level_mask(1);
    s->log(PMC_LOG_ERROR, "%s", std::string(5000, 'x').c_str());
    ASSERT_EQ(out.lines.size(), 1u);
    // The limit covers prefix and message together, so fewer than 1023 of the 5000 characters
    // survive.
    EXPECT_EQ(out.lines[0].size(), 1023u);
    EXPECT_NE(out.lines[0].find("a-very-long-sess, "), std::string::npos);
}

TEST_F(LogTest, SessionsAndStreamsAreFoundByName) {
    int err = 0;
    IPmcLogSession* a = manager->create_session("snmp", &err);
    EXPECT_EQ(manager->create_session("snmp", &err), a);
    // Names are compared with case, so this makes a second session.
    EXPECT_NE(manager->create_session("SNMP", &err), a);
    EXPECT_EQ(root()->log(PMC_LOG_ERROR, "x"), PMC_LOG_E_NOTFOUND);
    // A rejected radix leaves the previous one, 10, in force.
    EXPECT_EQ(a->set_radix(8), PMC_LOG_E_NULL);
    EXPECT_EQ(a->get_radix(), 10);
    IPmcLogSession* null_session = manager->create_session(nullptr, &err);
    EXPECT_EQ(err, PMC_LOG_E_NULL);
    // Failure gives a usable object rather than a null pointer, so callers can go on without a
    // check; the error code tells the difference.
    EXPECT_STREQ(null_session->name(), "null_session");

    EXPECT_NE(manager->find_group("All", &err), nullptr);
    EXPECT_EQ(manager->find_group("snmp", &err), nullptr);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(manager->find_group("nobody", &err), nullptr);
    EXPECT_EQ(err, PMC_LOG_E_NOTFOUND);

    IPmcLogStream* unknown = manager->find_stream("nope", &err);
    // An unknown stream name is not reported as an error; only the kind name reveals the
    // substitute.
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(unknown->kind_name(), "null_standard");
    EXPECT_EQ(unknown->write("ignored"), 0);
    IPmcLogStream* out = manager->create_stream("stdout", "console");
    EXPECT_EQ(manager->create_stream("stdout", "console"), out);
    // The name "console" already belongs to a stdout stream, so asking for it as a file yields the
    // null file stream. An unknown kind, in contrast, gives a null pointer.
    EXPECT_STREQ(manager->create_stream("file", "console")->kind_name(), "null_file");
    EXPECT_EQ(manager->create_stream("pipe", "x"), nullptr);
    // A file stream needs a path when parameters are given.
    const PmcLogParams no_path = {{"Other", "x"}};
    EXPECT_STREQ(manager->create_stream("file", "f", &no_path)->kind_name(), "null_file");
}

TEST_F(LogTest, FileStreamRotatesToBakAndRefusesLinesOverTheLimit) {
    qztest::TempDir dir;
    const auto path = dir.path() / "dm.log";
    const PmcLogParams params = {{"ExtentionName", path.string()}};
    IPmcLogStream* stream = manager->create_stream("file", "dm", &params);
    void* file = nullptr;
    // Asking by id confirms that the stream has the file interface before the void pointer is cast
    // to that type.
    ASSERT_EQ(stream->query_interface(PMC_IID_FILE_LOG_STREAM, &file), 0);
    static_cast<IPmcFileLogStream*>(file)->set_size_limit(100);
    const std::string a(58, 'a'), b(58, 'b');
    ASSERT_EQ(stream->write(a.c_str()), 0);
    // Each line takes 59 bytes with its newline. 59 + 59 = 118 exceeds 100, so the first line
    // moves to the .bak file and the second starts a new file.
    ASSERT_EQ(stream->write(b.c_str()), 0);
    EXPECT_EQ(read_file(path.string() + ".bak"), a + "\n");
    EXPECT_EQ(read_file(path), b + "\n");
    // 99 characters plus the newline reach the limit of 100 and are refused. The refusal must
    // neither rotate nor alter the current file.
    EXPECT_EQ(stream->write(std::string(99, 'c').c_str()), PMC_LOG_E_TOOLONG);
    EXPECT_EQ(read_file(path), b + "\n");
}

TEST_F(LogTest, UnwritableFileGivesAnErrorToTheCallerOnly) {
    const PmcLogParams params = {{"ExtentionName", "/nonexistent-dir/x/dm.log"}};
    IPmcLogStream* stream = manager->create_stream("file", "bad", &params);
    IPmcLogSession* s = manager->create_session("DMQ", stream, nullptr);
    s->set_level_mask(1);
    // Creating the stream and attaching it raise no error here; the failed open surfaces as the
    // result of the log call.
    EXPECT_EQ(s->log(PMC_LOG_ERROR, "x"), PMC_LOG_E_OPEN);
}

TEST_F(LogTest, HandlesFollowAReset) {
    RecordingStream out("out");
    pmc_snmp_log().log(PMC_LOG_ERROR, "before");
    // The first call made the handle keep a session that this reset strips of its streams. The
    // handle must notice the changed reset count and look the name up again, or "after 2" would
    // never reach `out`.
    manager->reset();
    root()->set_level_mask(1);
    root()->add_stream(&out);
    pmc_snmp_log().log(PMC_LOG_ERROR, "after %d", 2);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_NE(out.lines[0].find("snmp            , Error, after 2"), std::string::npos);
}

TEST(LogReset, ResetWhileOtherThreadsWriteLines) {
    // Lines are written through every way the library has (the front, a handle, a session and
    // a stream pointer taken before a reset) while the main thread resets the framework and
    // sets it up again: nothing a writer holds may be freed under it.
    qztest::TempDir dir;
    IPmcLogManager* manager = pmc_get_log_manager(nullptr);
    const PmcLogParams params = {{"ExtentionName", (dir.path() / "race.log").string()}};
    // Repeated after each reset, since a reset takes away the root's mask and streams and the
    // registered file stream.
    auto set_up = [&] {
        IPmcLogSession* root = manager->create_session("All", nullptr);
        root->set_level_mask(PMC_LOG_ALL);
        IPmcLogStream* file = manager->create_stream("file", "race-file", &params);
        static_cast<IPmcFileLogStream*>(file)->set_size_limit(4096);  // rotation under load
        root->add_stream(file);
    };
    manager->reset();
    set_up();
    std::atomic<bool> stop{false};
    std::atomic<int> lines{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it; the rest is shared by reference,
        // so the threads must be joined before those locals go.
        writers.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                pmc_log("DMQ", PMC_LOG_ERROR, "front %d.%d", t, i);
                pmc_snmp_log().log(PMC_LOG_INFO, "handle %d.%d", t, i);
                IPmcLogSession* session = manager->create_session("worker", nullptr);
                IPmcLogStream* stream = manager->find_stream("race-file", nullptr);
                // Yielding between fetching the pointers and using them makes it likelier that a
                // reset falls in between. If the lookup itself lands between reset and setup, it
                // returns the null stream, which can still be written to.
                std::this_thread::yield();
                session->log(PMC_LOG_DEBUG, "session %d.%d", t, i);
                stream->write("direct");
                ++lines;
            }
        });
    }
    // At least 300 resets, and on until the writers have got through some lines (a loaded
    // machine may not schedule them during the first 300); bounded either way.
    for (int round = 0; round < 300 || (lines.load() < 20 && round < 200000); ++round) {
        manager->reset();
        set_up();
        if (round % 10 == 0) std::this_thread::yield();
    }
    stop = true;
    // Joining comes before the final reset and before the temporary directory is removed, while
    // the writers' captured variables still exist.
    for (auto& w : writers) w.join();
    manager->reset();
    // Guards against a run that passes only because no writer finished a round.
    EXPECT_GT(lines.load(), 0);
}

TEST(LogReset, AStreamHeldAcrossAResetWritesNothingMore) {
    qztest::TempDir dir;
    IPmcLogManager* manager = pmc_get_log_manager(nullptr);
    manager->reset();
    const auto path = dir.path() / "held.log";
    const PmcLogParams params = {{"ExtentionName", path.string()}};
    IPmcLogStream* held = manager->create_stream("file", "held", &params);
    ASSERT_EQ(held->write("before"), 0);
    manager->reset();
    // The pointer stays valid, but the stream is closed for good: no line reaches the file.
    EXPECT_EQ(held->write("after"), 0);
    EXPECT_EQ(read_file(path), "before\n");
    // A new stream of the same name after the reset writes again.
    IPmcLogStream* fresh = manager->create_stream("file", "held", &params);
    ASSERT_EQ(fresh->write("again"), 0);
    // The new stream appends to the existing file, so "before" is kept.
    EXPECT_EQ(read_file(path), "before\nagain\n");
    // Closes the file before `dir` goes out of scope.
    manager->reset();
}
