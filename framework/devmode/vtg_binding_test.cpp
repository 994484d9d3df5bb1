// The marking plug-in binding against the recording fake library installed on
// a test machine: finding the library and the drivers it supports, handles
// and their hold on the library, and the answers of missing entry points.
#include "framework/devmode/vtg_binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/devmode/testing/fake_marking_library.h"
#include "platform/modules/module.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/window.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

using qztest::FakeMarkingLibrary;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Empties the message-box log around each test, inside the machine set up by the base class, so
// boxes counted in one test cannot come from another.
class VtgBindingTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        qz::ResetMessageBoxes();
    }
    void TearDown() override {
        qz::ResetMessageBoxes();
        MachineTest::TearDown();
    }
    // GetModuleHandleA adds no reference, so the check itself cannot keep the library loaded.
    static bool LibraryLoaded() { return GetModuleHandleA("qzvtgif.dll") != nullptr; }
};

TEST_F(VtgBindingTest, InstalledOnlyWithPathAndFile) {
    EXPECT_EQ(VtgIsInstalled(), 0);  // no key
    FakeMarkingLibrary fake(root());
    EXPECT_EQ(VtgIsInstalled(), 1);
    // The key is valid but the file is absent, so opening the file is the step that fails here.
    FakeMarkingLibrary::RegisterPath(u"C:\\Program Files\\Velmora\\missing.dll");
    EXPECT_EQ(VtgIsInstalled(), 0);
    FakeMarkingLibrary::RegisterPath(u"");
    EXPECT_EQ(VtgIsInstalled(), 0);
    // A path that does not fit the 256-byte buffer is not cut to another file.
    FakeMarkingLibrary::RegisterPath(u"C:\\" + std::u16string(300, u'a') + u".dll");
    // The path has 3 + 300 + 4 = 307 characters, above the 255 that fit with the terminating null.
    EXPECT_EQ(VtgIsInstalled(), 0);
    EXPECT_EQ(VtgCreateHandle("P", "D", "PCLXL", 1), 0u);
    FakeMarkingLibrary::Unregister();
    EXPECT_EQ(VtgIsInstalled(), 0);
}

// Each row goes alone into the "PRINTERS" key and tests one part of the rule: the form of the
// name, the place of the digit or the quoted driver name.
TEST_F(VtgBindingTest, PrinterRegistration) {
    struct Case {
        const char16_t* name;
        const char16_t* data;
        int registered;
    };
    const Case cases[] = {
        {u"TYPE_1", u"\"QZ Sample 5500\",\"Other\"", 1},
        {u"TYPE_9x", u"x \"QZ Sample 5500\"", 1},
        {u"TYPE_A", u"\"QZ Sample 5500\"", 0},     // a letter after "TYPE_"
        {u"ATYPE_1", u"\"QZ Sample 5500\"", 0},    // sixth character '_'
        {u"TYPE_1", u"QZ Sample 5500", 0},         // not quoted
        {u"TYPE_1", u"\"QZ Sample 5500 PS\"", 0},  // part of a longer name
        {u"MODEL_1", u"\"QZ Sample 5500\"", 0},
    };
    FakeMarkingLibrary fake(root());
    for (const Case& c : cases) {
        // Clears the previous row's value; a match left by an earlier row would make later rows
        // answer 1.
        FakeMarkingLibrary::Unregister();
        FakeMarkingLibrary::RegisterPath(FakeMarkingLibrary::kPath);
        FakeMarkingLibrary::AddPrintersValue(c.name, c.data);
        EXPECT_EQ(VtgIsPrinterRegistered("QZ Sample 5500"), c.registered)
            << qz::ToUtf8(c.name) << " " << qz::ToUtf8(c.data);
    }
    // A later value still counts.
    FakeMarkingLibrary::AddPrintersValue(u"TYPE_2", u"\"QZ Sample 5500\"");
    // The last row's "MODEL_1" value is still there, so a value that does not match must not
    // settle the answer.
    EXPECT_EQ(VtgIsPrinterRegistered("QZ Sample 5500"), 1);
    EXPECT_EQ(VtgIsPrinterRegistered(nullptr), 0);
    FakeMarkingLibrary::Unregister();
    EXPECT_EQ(VtgIsPrinterRegistered("QZ Sample 5500"), 0);
}

// Two handles mean two load references: the first release leaves one and the library stays, the
// second leaves none and it is unloaded.
TEST_F(VtgBindingTest, EachHandleHoldsTheLibrary) {
    FakeMarkingLibrary fake(root());
    const VTGHANDLE first = VtgCreateHandle("Printer", "Driver", "PCLXL", 3);
    ASSERT_NE(first, 0u);
    const VTGHANDLE second = VtgCreateHandle("Printer", "Driver", "ORVEX", 3);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(VtgOpenHandleCount(), 2u);
    VtgReleaseHandle(first);
    // The second handle still reaches a loaded library.
    ASSERT_TRUE(LibraryLoaded());
    EXPECT_EQ(VtgGetNumOfOutputs(second), 2);
    EXPECT_EQ(VtgGetNumOfOutputs(first), -1);  // a released handle reaches nothing
    VtgReleaseHandle(second);
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_EQ(VtgOpenHandleCount(), 0u);
    VtgReleaseHandle(0);
    // The list is exact: the query on the released first handle is absent from it, so that -1 came
    // from the binding and not from the library.
    EXPECT_THAT(fake.TakeCalls(),
                ElementsAre("CreateHandle(Printer,Driver,PCLXL,3) -> handle",
                            "CreateHandle(Printer,Driver,ORVEX,3) -> handle", "ReleaseHandle()",
                            "GetNumOfOutputs() -> 2", "ReleaseHandle()"));

    // No handle from the library: nothing stays loaded.
    fake.Script("CreateHandle=0");
    // The library is loaded to be asked, answers 0, and its reference is dropped before the call
    // returns.
    EXPECT_EQ(VtgCreateHandle("Printer", "Driver", "PCLXL", 3), 0u);
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_EQ(VtgOpenHandleCount(), 0u);
}

// The minimal fake makes handles but lacks the other exports, so each wrapper must supply its own
// answer: -1 for counts, sizes, the dialog and the conflict check, 0 for the rest.
TEST_F(VtgBindingTest, MissingEntryPointsAnswerTheirFailureValues) {
    FakeMarkingLibrary fake(root(), /*minimal=*/true);
    const VTGHANDLE handle = VtgCreateHandle("Printer", "Driver", "RXPL", 0);
    ASSERT_NE(handle, 0u);
    VtgIdRecord records[2] = {};
    BYTE buffer[4] = {};
    // A start value other than 0 shows that the wrapper writes the flag even when no dialog
    // exists.
    LONG enabled = 7;
    EXPECT_EQ(VtgGetNumOfIDs(handle), -1);
    EXPECT_EQ(VtgGetIDList(handle, records), 0);
    EXPECT_EQ(VtgSetDriverSettings(handle, records), 0);
    EXPECT_EQ(VtgSetVTGSettings(handle, buffer, 4, nullptr, 0), 0);
    EXPECT_EQ(VtgGetSizeOfSettings(handle), -1);
    EXPECT_EQ(VtgGetNumOfOutputs(handle), -1);
    EXPECT_EQ(VtgDisplayUI(handle, nullptr, buffer, 4, &enabled), -1);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(VtgCheckConflict(handle, records, buffer, 4, nullptr), -1);
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());  // no window: no box

    HWND window =
        CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(VtgDisplayUI(handle, window, buffer, 4, &enabled), -1);
    EXPECT_EQ(VtgCheckConflict(handle, records, buffer, 4, window), -1);
    const auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.owner, window);
        EXPECT_EQ(box.caption, u"Warning");
        EXPECT_EQ(box.text,
                  u"An unexpected error occured.\nChanges on Deterrent Effect settings will be "
                  u"discarded.");
        // Only the icon bits are compared, so other style flags may differ.
        EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONWARNING);
    }
    DestroyWindow(window);
    VtgReleaseHandle(handle);
    EXPECT_FALSE(LibraryLoaded());
    // A zero or unknown handle reaches no library at all.
    EXPECT_EQ(VtgGetNumOfIDs(0), -1);
    // The handle was valid until its release above; its record is gone, so the lookup fails before
    // any library call.
    EXPECT_EQ(VtgGetSizeOfSettings(handle), -1);
}

// Here the export exists and reports the failure itself, unlike the missing export in the test
// above; -1 warns, a cancel with 0 does not.
TEST_F(VtgBindingTest, AFailingDialogWarnsOnItsWindow) {
    FakeMarkingLibrary fake(root());
    const VTGHANDLE handle = VtgCreateHandle("Printer", "Driver", "PCLXL", 0);
    HWND window =
        CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    BYTE buffer[4] = {};
    LONG enabled = 0;
    fake.Script("DisplayUI=0;Enabled=0");
    EXPECT_EQ(VtgDisplayUI(handle, window, buffer, 4, &enabled), 0);  // cancelled: no warning
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    fake.Script("DisplayUI=-1");
    EXPECT_EQ(VtgDisplayUI(handle, window, buffer, 4, &enabled), -1);
    EXPECT_EQ(qz::TakeMessageBoxLog().size(), 1u);
    DestroyWindow(window);
    VtgReleaseHandle(handle);
    const auto calls = fake.TakeCalls();
    ASSERT_GE(calls.size(), 2u);
    // calls[0] is the CreateHandle call, so the first dialog is calls[1]; the 4 in it is the
    // buffer size passed in.
    EXPECT_THAT(calls[1], HasSubstr("DisplayUI(window,4,zeroed) -> 0"));
}

}  // namespace
}  // namespace Qzpf
