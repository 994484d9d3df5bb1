/*
 * Checks the scripted message boxes from call to record: which button answers, what lands in the
 * log, and when a ticked check box keeps a later box from being shown. A test queues answers,
 * calls MessageBoxW or SHMessageBoxCheckW, then compares the result with the log and the answers
 * still pending. Script, fallback answer and log are shared by the whole process, so the fixture
 * resets them around each test. Ticks are kept in the current user's registry, where the fixture's
 * helpers look them up directly.
 */
#include "platform/user/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/registry/registry.h"
#include "platform/user/message_box_seams.h"
#include "testing/machine_fixture.h"

namespace {

constexpr char16_t kShellKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

class MessageBoxTest : public qztest::MachineTest {
  protected:
    // The base fixture is set up first and torn down last, so the message box state is reset while
    // the base fixture is in place.
    void SetUp() override {
        MachineTest::SetUp();
        qz::ResetMessageBoxes();
    }
    void TearDown() override {
        qz::ResetMessageBoxes();
        MachineTest::TearDown();
    }

    // Type and bytes of a value under the shell's key; false when missing.
    static bool ReadTick(const char16_t* name, DWORD& type, std::vector<BYTE>& data) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        // The first query passes no buffer and only learns the type and byte count; the second
        // fills a buffer of just that size.
        DWORD size = 0;
        bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
        data.assign(size, 0);
        if (ok && size)
            ok = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    static bool TickExists(const char16_t* name) {
        DWORD type = 0;
        std::vector<BYTE> data;
        return ReadTick(name, type, data);
    }
    // The ASSERT leaves only this helper, not the calling test, so a missing key shows up as a
    // recorded failure while the caller goes on.
    static void DeleteTick(const char16_t* name) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kShellKey, 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueW(key, name), ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(MessageBoxTest, WithoutScriptTheDefaultButtonAnswers) {
    struct Case {
        UINT style;
        int answer;
    } cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, IDOK},
        {MB_OKCANCEL | MB_ICONINFORMATION, IDOK},
        {MB_YESNO | MB_ICONINFORMATION, IDYES},
        {MB_YESNOCANCEL, IDYES},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_CANCELTRYCONTINUE, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        // A default button past the last one is the first.
        {MB_OK | MB_DEFBUTTON3, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.style), c.answer);
    }
}

TEST_F(MessageBoxTest, ScriptedAnswersAreTakenInOrderAndEveryBoxIsLogged) {
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    qz::PushMessageBoxAnswer({IDNO});
    qz::PushMessageBoxAnswer({IDCANCEL});
    EXPECT_EQ(qz::PendingMessageBoxAnswers(), 2u);
    EXPECT_EQ(MessageBoxW(owner, u"Change it?", u"Settings", MB_YESNO | MB_ICONINFORMATION), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Settings", MB_OKCANCEL), IDCANCEL);
    // The script is used up: the default button again.
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);

    // Taking the log also empties it, which the last check of this test relies on.
    const auto log = qz::TakeMessageBoxLog();
    // A fatal check, because the entries are indexed right below.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].owner, owner);
    EXPECT_EQ(log[0].caption, u"Settings");
    EXPECT_EQ(log[0].text, u"Change it?");
    EXPECT_EQ(log[0].style, MB_YESNO | MB_ICONINFORMATION);
    EXPECT_FALSE(log[0].withCheckBox);
    EXPECT_EQ(log[0].result, IDNO);
    EXPECT_EQ(log[1].result, IDCANCEL);
    // Windows' captions and texts for null pointers.
    EXPECT_EQ(log[2].caption, u"Error");
    EXPECT_EQ(log[2].text, u"");
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
}

TEST_F(MessageBoxTest, HostFallbackAnswersWhenTheScriptIsEmpty) {
    // The fallback is used only once the queue is empty: the first box takes the queued IDYES, the
    // second gets the fallback IDNO, and after nullopt the default button answers again.
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDNO});
    qz::PushMessageBoxAnswer({IDYES});
    EXPECT_EQ(MessageBoxW(nullptr, u"a", u"c", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"b", u"c", MB_YESNO), IDNO);
    qz::SetMessageBoxDefaultAnswer(std::nullopt);
    EXPECT_EQ(MessageBoxW(nullptr, u"c", u"c", MB_YESNO), IDYES);
}

TEST_F(MessageBoxTest, UnknownButtonSetsAreRefused) {
    // The last error is cleared before a call so that the code read afterwards can only come from
    // that call.
    SetLastError(0);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 7), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    // The two functions report refusal differently: MessageBoxW returns 0, SHMessageBoxCheckW
    // returns -1.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", 0xF, IDOK, u"v"), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The check box needs somewhere to keep its tick.
    SetLastError(0);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", MB_OK, IDOK, nullptr), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", MB_OK, IDOK, u""), -1);
    // Refused boxes take no answer and are not logged.
    qz::PushMessageBoxAnswer({IDOK});
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 9), 0);
    EXPECT_EQ(qz::PendingMessageBoxAnswers(), 1u);
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
}

TEST_F(MessageBoxTest, TickedCheckBoxIsKeptAndSuppressesTheBoxAfterwards) {
    // Not ticked: shown every time, nothing kept.
    qz::PushMessageBoxAnswer({IDNO});
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Change?", u"Confirm", MB_YESNO, IDOK, u"QZ:1"), IDNO);
    EXPECT_FALSE(TickExists(u"QZ:1"));

    // The second member ticks the check box, so this one answer both presses Yes and stores the
    // tick.
    qz::PushMessageBoxAnswer({IDYES, true});
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Change?", u"Confirm", MB_YESNO, IDOK, u"QZ:1"), IDYES);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(ReadTick(u"QZ:1", type, data));
    EXPECT_EQ(type, REG_SZ);
    // Written with its terminating NUL.
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(data.size() % 2, 0u);
    EXPECT_EQ(data[data.size() - 1], 0);
    EXPECT_EQ(data[data.size() - 2], 0);

    // From now on the default result, without a box and without an answer taken.
    qz::PushMessageBoxAnswer({IDNO});
    // IDOK is not a button of a Yes/No box, so getting it back proves that the caller's default
    // was returned and neither the queued IDNO nor the default button IDYES.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Change?", u"Confirm", MB_YESNO, IDOK, u"QZ:1"), IDOK);
    EXPECT_EQ(qz::PendingMessageBoxAnswers(), 1u);
    // Another value name is another box.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Change?", u"Confirm", MB_YESNO, IDOK, u"QZ:2"), IDNO);

    const auto log = qz::TakeMessageBoxLog();
    // Four entries for four calls: shown without a tick, shown and ticked, suppressed, and shown
    // under the other value name. A suppressed box is logged too.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].withCheckBox);
    EXPECT_FALSE(log[0].ticked);
    EXPECT_TRUE(log[1].ticked);
    EXPECT_EQ(log[1].valueName, u"QZ:1");
    EXPECT_TRUE(log[2].suppressed);
    EXPECT_EQ(log[2].result, IDOK);
    EXPECT_EQ(log[2].text, u"Change?");
    EXPECT_FALSE(log[3].suppressed);

    // Once the value is gone the box is shown again.
    DeleteTick(u"QZ:1");
    qz::PushMessageBoxAnswer({IDNO});
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Change?", u"Confirm", MB_YESNO, IDOK, u"QZ:1"), IDNO);
}

TEST_F(MessageBoxTest, TickWithCancelIsNotKept) {
    // The answer ticks the box and cancels it; the result is passed on but no registry value may
    // appear.
    qz::PushMessageBoxAnswer({IDCANCEL, true});
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", MB_OKCANCEL, IDOK, u"v"), IDCANCEL);
    EXPECT_FALSE(TickExists(u"v"));
    EXPECT_FALSE(qz::TakeMessageBoxLog().at(0).suppressed);
}

TEST_F(MessageBoxTest, PlainBoxesIgnoreTheTickAndTheShellsValues) {
    qz::PushMessageBoxAnswer({IDOK, true});
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OK), IDOK);
    EXPECT_FALSE(qz::TakeMessageBoxLog().at(0).ticked);
}

TEST_F(MessageBoxTest, BoxesFromManyThreadsEachTakeOneAnswer) {
    constexpr int kThreads = 4, kEach = 50;
    // 4 threads times 50 boxes need 200 answers, and alternating them makes exactly 100 of them
    // IDYES, however the threads interleave.
    for (int i = 0; i < kThreads * kEach; ++i) qz::PushMessageBoxAnswer({i % 2 ? IDNO : IDYES});
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counters need no lock; they are read only
    // after the joins.
    std::vector<int> yes(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &yes] {
            for (int i = 0; i < kEach; ++i)
                if (MessageBoxW(nullptr, u"t", u"c", MB_YESNO) == IDYES) ++yes[t];
        });
    for (auto& th : threads) th.join();
    int total = 0;
    for (int y : yes) total += y;
    EXPECT_EQ(total, kThreads * kEach / 2);
    EXPECT_EQ(qz::PendingMessageBoxAnswers(), 0u);
    EXPECT_EQ(qz::GetMessageBoxLog().size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
