/*
 * Checks that the guards pass a body's answer through, and turn each kind of exception into the
 * right failure answer, last-error value and debug report. The fixture sends debug output to a
 * file and clears the last error, so each test can read back both effects. The nested-cause text
 * is tested once through a guard and once directly.
 */
#include "framework/util/entry_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

class EntryGuardTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // debugLog reads this same path, so the two must change together.
        updateSettings([](qz::MachineSettings& s) { s.debugOutput = u"C:\\debug.log"; });
        // A known start value: a zero after a successful call then shows that the guard left the
        // last error alone.
        SetLastError(0);
    }
    std::string debugLog() const { return readFile(u"C:\\debug.log"); }
};

// Throws an invalid_argument that carries a runtime_error as its cause; throw_with_nested picks up
// the exception being handled, so it must be called inside the handler.
[[noreturn]] void ThrowNested() {
    try {
        throw std::runtime_error("no driver information");
    } catch (...) {
        std::throw_with_nested(std::invalid_argument("CDqdFileInfo"));
    }
}

TEST_F(EntryGuardTest, HResultEntriesAnswerByKindOfException) {
    // S_FALSE is a success code other than S_OK, so the first case shows that the body's own value
    // comes back. The thrown int is no std::exception and reaches the catch-all handler.
    struct Case {
        const char* name;
        std::function<HRESULT()> body;
        HRESULT expected;
    } cases[] = {
        {"answer", [] { return static_cast<HRESULT>(S_FALSE); }, S_FALSE},
        {"bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {"invalid_argument",
         []() -> HRESULT { throw std::invalid_argument("lack of close brace"); }, E_FAIL},
        {"not an exception", []() -> HRESULT { throw 7; }, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GuardHResult("DrvDocumentEvent", c.body), c.expected);
    }
    const std::string log = debugLog();
    EXPECT_NE(log.find("DrvDocumentEvent: stopped an exception: lack of close brace"),
              std::string::npos)
        << log;
    // The report for the thrown int, which has no text of its own.
    EXPECT_NE(log.find("(unknown exception)"), std::string::npos) << log;
}

TEST_F(EntryGuardTest, FailureValueEntriesSetTheLastError) {
    EXPECT_EQ(GuardEntry("DrvEnablePDEV", FALSE, [] { return TRUE; }), TRUE);
    EXPECT_EQ(GetLastError(), 0u);

    EXPECT_EQ(GuardEntry("DrvEnablePDEV", FALSE, []() -> BOOL { throw std::bad_alloc(); }), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

    int* none = nullptr;
    int value = 3;
    // `none` gives the template its Result type, int*; a bare nullptr would make it nullptr_t, to
    // which the body's pointer does not convert.
    EXPECT_EQ(GuardEntry("Lookup", none, [&]() -> int* { ThrowNested(); }), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(GuardEntry("Lookup", none, [&] { return &value; }), &value);
    // The cause travels with the report, not only the outer text.
    EXPECT_NE(debugLog().find("Lookup: stopped an exception: CDqdFileInfo: no driver information"),
              std::string::npos)
        << debugLog();
}

TEST_F(EntryGuardTest, VoidEntriesRunTheirBodyAndSwallowFailures) {
    int runs = 0;
    // Without a failure value the two-argument overload for void entries is chosen.
    GuardEntry("DrvDisablePDEV", [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(GetLastError(), 0u);
    GuardEntry("DrvDisablePDEV", [&] {
        ++runs;
        throw std::out_of_range("index");
    });
    // The count rises before the throw, so 2 shows that the body ran once and was not retried.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    // The last error still holds ERROR_GEN_FAILURE here, so the next check passes only if this
    // call sets it anew.
    GuardEntry("DrvDisablePDEV", [] { throw std::bad_alloc(); });
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// Wraps the already nested exception once more, giving three levels that must appear from the
// outermost to the first cause.
TEST(DescribeExceptionTest, JoinsEveryNestedCause) {
    try {
        try {
            ThrowNested();
        } catch (...) {
            std::throw_with_nested(std::runtime_error("GetDescription"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(DescribeException(e), "GetDescription: CDqdFileInfo: no driver information");
    }
    // An exception with no nested cause gives its own text with no separator added.
    EXPECT_EQ(DescribeException(std::invalid_argument("plain")), "plain");
}

}  // namespace
}  // namespace Qzpf
