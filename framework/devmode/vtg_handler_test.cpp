// The marking plug-in handler end to end: a copy of the sample package that
// allows the interaction, a settings session over its printer, and the
// recording fake of the marking library installed and registered on the
// test machine. Each case checks what the driver answered and the calls the
// library received.
#include "framework/devmode/vtg_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/resource_access.h"
#include "framework/devmode/testing/fake_marking_library.h"
#include "framework/devmode/vtg_info.h"
#include "framework/model/testing/settings_session.h"
#include "framework/util/spooler_info.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/window.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

using qztest::FakeMarkingLibrary;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char16_t kPrinterName[] = u"QZ Marking Printer";

// What the sample lacks for the marking plug-in, in its own settings file.
constexpr char kMarkingFeatures[] = R"(
*CapSupport_ENABLE_VTG_INTERACTION: True

*Feature: PDLKind
{
    *InputType: PickOne
    *DefaultOption: PCL
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: PCL
    {
    }
    *Option: ZLT
    {
    }
    *Option: RXPL
    {
    }
    *Option: PS
    {
    }
}

*Feature: Veritaging
{
    *InputType: PickOne
    *DefaultOption: Off
    *DataType: BYTE
    *OEMDataType: TEMPORARY
    *Featuretype: DOC_PROPERTY
    *Option: Off
    {
    }
    *Option: On
    {
    }
}
)";

// Gives each case a freshly installed printer, an open settings session, a fake marking library
// that lists the driver, and a handler over that session's manager. A case scripts the fake, calls
// the handler, then compares the recorded calls and the manager's state.
class VtgHandlerTest : public qztest::MachineTest {
  protected:
    // The order matters: the features are appended before the package is installed, the
    // description is fetched from the open printer, and the session is opened on that description.
    // The driver name read from the printer is what gets registered with the fake library. The
    // handler comes last because it takes the session's manager.
    void SetUp() override {
        MachineTest::SetUp();
        qz::ResetMessageBoxes();
        CResourceAccess::Instance().Reset();
        const std::filesystem::path package = root() / "package";
        std::filesystem::copy(qztest::sourceDir() / "samples" / "qzsample", package,
                              std::filesystem::copy_options::recursive);
        std::ofstream(package / "qzsample.dqds", std::ios::app) << kMarkingFeatures;
        qz::InstallDriverPackage(package, kPrinterName);
        // OpenPrinterW takes a non-const name, so it gets a writable copy of the constant.
        std::u16string name = kPrinterName;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
        cache_ = std::make_unique<CDQDSingleton>();
        CDeviceDescription_PlugIn* description = cache_->GetDescription(printer_);
        ASSERT_NE(description, nullptr);
        session_ = std::make_unique<qztest::SettingsSession>(
            [] { return std::make_unique<CDeviceModelMgrDdm>(); });
        std::string error;
        ASSERT_TRUE(session_->Open(printer_, description, qztest::SessionCore::Unidrv, &error))
            << error;
        fake_ = std::make_unique<FakeMarkingLibrary>(root());
        driver_ = qz::ToUtf8(GetPrinterDriverName(printer_));
        FakeMarkingLibrary::AddPrintersValue(u"TYPE_1", u"\"" + qz::ToUtf16(driver_) + u"\"");
        window_ =
            CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // A4 is paper number 9 in Windows, which is the value the cases expect for ID 8.
        ASSERT_EQ(session_->Manager().SetOption("PaperSize", "A4"), S_OK);
        handler_ = std::make_unique<CVtgHandler>(printer_, &session_->Manager());
        debugLog_ = root() / "debug.log";
        updateSettings(
            [&](qz::MachineSettings& s) { s.debugOutput = qz::ToUtf16(debugLog_.string()); });
    }
    // Goes backwards through SetUp, since the handler points into the session's manager and the
    // session was opened on the cache's description. GoogleTest runs this even after a failed
    // assertion in SetUp, hence the checks on the window and the printer; resetting an empty
    // pointer does nothing.
    void TearDown() override {
        handler_.reset();
        if (window_) DestroyWindow(window_);
        fake_.reset();
        session_.reset();
        cache_.reset();
        if (printer_) ClosePrinter(printer_);
        CResourceAccess::Instance().Reset();
        qz::ResetMessageBoxes();
        MachineTest::TearDown();
    }
    // A failed read gives a text that no option uses, so it cannot pass for an empty or an
    // expected option.
    std::string Option(const char* feature) {
        std::string option;
        return session_->Manager().GetOption(feature, option) == S_OK ? option : "<E_FAIL>";
    }
    CVtgInfo& Info() { return *session_->Manager().GetVtgInfo(); }
    std::string DebugOutput() {
        std::ifstream in(debugLog_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The recorded line of a successful handle creation. The default language matches the PDLKind
    // default, PCL, which is passed on as PCLXL.
    std::string Opening(const char* language = "PCLXL") {
        return "CreateHandle(" + qz::ToUtf8(kPrinterName) + "," + driver_ + "," + language +
               ",1033) -> handle";
    }
    // GetModuleHandleA finds a module only while it is loaded and does not load it, so false after
    // a call shows that the handler let go of the library.
    static bool LibraryLoaded() { return GetModuleHandleA("qzvtgif.dll") != nullptr; }

    HANDLE printer_ = nullptr;
    std::unique_ptr<CDQDSingleton> cache_;
    std::unique_ptr<qztest::SettingsSession> session_;
    std::unique_ptr<FakeMarkingLibrary> fake_;
    std::unique_ptr<CVtgHandler> handler_;
    std::string driver_;
    HWND window_ = nullptr;
    std::filesystem::path debugLog_;
};

// Takes away one condition at a time, restoring the previous one first, so that each refusal has a
// single cause.
TEST_F(VtgHandlerTest, InteractionNeedsDescriptionInstallAndRegistration) {
    EXPECT_TRUE(handler_->IsInteractionEnabled());
    // After these two lines the library's path is registered but the driver's entry is not.
    FakeMarkingLibrary::Unregister();
    FakeMarkingLibrary::RegisterPath(FakeMarkingLibrary::kPath);
    EXPECT_FALSE(handler_->IsInteractionEnabled());  // the driver is not listed
    FakeMarkingLibrary::AddPrintersValue(u"TYPE_1", u"\"" + qz::ToUtf16(driver_) + u"\"");
    std::filesystem::remove(native(FakeMarkingLibrary::kPath));
    EXPECT_FALSE(handler_->IsInteractionEnabled());  // the file is gone
    EXPECT_THAT(fake_->TakeCalls(), IsEmpty());      // nothing was loaded to ask
}

TEST_F(VtgHandlerTest, SettingsDialogAcceptedWithTheDriversValues) {
    // 26 names no setting; 1331 (the first user form's name) is no number:
    // its failure ends the pass and 1311 keeps the library's own value.
    fake_->Script("IDs=8,258,26,1331,1311;SizeOfSettings=8;DisplayUI=1;Enabled=1");
    EXPECT_EQ(handler_->ShowSettings(window_), 1);
    // ElementsAre fixes the whole sequence, not just its members. An ID without an adapter (26)
    // keeps -7 and the pass goes on, while the unreadable 1331 is answered with 0 and stops it.
    // The empty block goes out as null with size 0, and the dialog gets a zeroed buffer of the 8
    // bytes the library asked for.
    EXPECT_THAT(fake_->TakeCalls(),
                ElementsAre(Opening(), "GetNumOfIDs() -> 5", "GetIDList(sizes 12,12,12,12,12) -> 1",
                            "SetDriverSettings(8=9,258=25027,26=-7,1331=0,1311=-7) -> 1",
                            "SetVTGSettings(null,0,null,0) -> 1", "GetSizeOfSettings() -> 8",
                            "DisplayUI(window,8,zeroed) -> 1", "ReleaseHandle()"));
    EXPECT_THAT(DebugOutput(),
                HasSubstr("Fail to access iKVF Devmode from VTG. a_wFuncID = 1729\n"));
    EXPECT_EQ(Option("Veritaging"), "On");
    EXPECT_THAT(Info().GetBlock(), ElementsAre('V', 'T', 'G', 1, 2, 3, 4, 5));
    EXPECT_FALSE(LibraryLoaded());

    // The block is handed back next time; the flag turns marking off.
    fake_->Script("IDs=8;SizeOfSettings=2;Enabled=0");
    // A null window is accepted too.
    EXPECT_EQ(handler_->ShowSettings(nullptr), 1);
    const auto calls = fake_->TakeCalls();
    // The block from the first dialog in hexadecimal: V, T and G are 56, 54 and 47, followed by 01
    // to 05.
    EXPECT_THAT(calls, ::testing::Contains("SetVTGSettings(5654470102030405,8,null,0) -> 1"));
    // The dialog was accepted again, so Off comes from the library's Enabled flag and not from the
    // dialog's answer.
    EXPECT_EQ(Option("Veritaging"), "Off");
    // The new block has the size reported this time, 2, and keeps nothing of the earlier 8 bytes.
    EXPECT_THAT(Info().GetBlock(), ElementsAre('V', 'T'));

    // Saved with the printer's settings and read back.
    ASSERT_TRUE(session_->Manager().SaveSettings(printer_, 1));
    // A separate object has to read the store, so the check cannot be met by the block the session
    // still holds in memory.
    CVtgInfo stored(&session_->Manager());
    ASSERT_TRUE(stored.Load(printer_, 1));
    EXPECT_THAT(stored.GetBlock(), ElementsAre('V', 'T'));
}

// Each script breaks one step. The failing call must be the last one before the release, which
// proves both that no later step ran and that the handle is released on every one of these paths.
TEST_F(VtgHandlerTest, DialogNotShownWhenAStepFails) {
    struct Case {
        const char* script;
        const char* lastCallBeforeRelease;
    };
    const Case cases[] = {
        {"IDs=8;NumOfIDs=-1", "GetNumOfIDs() -> -1"},
        {"IDs=8;NumOfIDs=100000", "GetNumOfIDs() -> 100000"},  // never sizes a list
        {"IDs=8;SetDriverSettings=0", "SetDriverSettings(8=9) -> 0"},
        {"IDs=8;SetVTGSettings=0", "SetVTGSettings(null,0,null,0) -> 0"},
        {"IDs=8;SizeOfSettings=-1", "GetSizeOfSettings() -> -1"},
        {"IDs=8;SizeOfSettings=-2", "GetSizeOfSettings() -> -2"},
        {"IDs=8;SizeOfSettings=2000000000", "GetSizeOfSettings() -> 2000000000"},
    };
    for (const Case& c : cases) {
        fake_->Script(c.script);
        EXPECT_EQ(handler_->ShowSettings(window_), kVtgDialogNotShown) << c.script;
        const auto calls = fake_->TakeCalls();
        // Must stop the case here: with fewer than two calls, the unsigned size() - 2 below would
        // wrap around.
        ASSERT_GE(calls.size(), 2u) << c.script;
        EXPECT_EQ(calls[calls.size() - 2], c.lastCallBeforeRelease) << c.script;
        EXPECT_EQ(calls.back(), "ReleaseHandle()");
        EXPECT_FALSE(LibraryLoaded());
    }
    // Checked once after all the failures: none of them may have touched the option or the block.
    EXPECT_EQ(Option("Veritaging"), "Off");
    EXPECT_FALSE(Info().IsChanged());

    // A list the library does not fill: the records go out as they are.
    fake_->Script("IDs=8;GetIDList=0;DisplayUI=0");
    // An unfilled list is no failure, unlike the steps above. The dialog still runs and its own
    // answer 0 is returned, distinct from the 2 of a dialog that was not shown.
    EXPECT_EQ(handler_->ShowSettings(window_), 0);  // cancelled
    // ID 8 would answer 9, so -7 shows that no driver value was filled in.
    EXPECT_THAT(fake_->TakeCalls(), ::testing::Contains("SetDriverSettings(8=-7) -> 1"));
    EXPECT_FALSE(Info().IsChanged());
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
}

TEST_F(VtgHandlerTest, LanguagesAndNoHandle) {
    struct Case {
        const char* pdl;
        const char* language;  // null: no handle is made
    };
    // PS has no language name for the plug-in, so all three operations must give up before the
    // library receives a call.
    const Case cases[] = {{"PCL", "PCLXL"}, {"ZLT", "ORVEX"}, {"RXPL", "RXPL"}, {"PS", nullptr}};
    for (const Case& c : cases) {
        ASSERT_EQ(session_->Manager().SetOption("PDLKind", c.pdl), S_OK);
        fake_->Script("IDs=");
        LONG count = 0;
        if (c.language == nullptr) {
            EXPECT_EQ(handler_->ShowSettings(window_), kVtgDialogNotShown);
            EXPECT_EQ(handler_->CheckConflict(window_), -1);
            EXPECT_FALSE(handler_->CountOutputs({}, {}, &count));
            EXPECT_THAT(fake_->TakeCalls(), IsEmpty());
            continue;
        }
        EXPECT_EQ(handler_->CheckConflict(nullptr), 1);  // an empty block: no conflict
        const auto calls = fake_->TakeCalls();
        ASSERT_FALSE(calls.empty());
        // The handle is made even though the block is empty, so the language can be checked
        // through this call.
        EXPECT_EQ(calls.front(), Opening(c.language));
    }
    fake_->Script("CreateHandle=0");
    // The loop ends on PS, which is refused before any handle is asked for. Back on PCL, the
    // scripted CreateHandle result is what makes the calls fail.
    ASSERT_EQ(session_->Manager().SetOption("PDLKind", "PCL"), S_OK);
    EXPECT_EQ(handler_->ShowSettings(window_), kVtgDialogNotShown);
    EXPECT_EQ(handler_->CheckConflict(window_), -1);
    EXPECT_FALSE(LibraryLoaded());
}

TEST_F(VtgHandlerTest, ConflictCheckAndOutputCount) {
    // An empty block would be answered with 1, whatever the script says.
    Info().SetBlock({0xAB, 0xCD});
    fake_->Script("IDs=258;CheckConflict=0");
    // The plug-in's 0 is passed through unchanged; -1 is kept for a check that could not be made.
    EXPECT_EQ(handler_->CheckConflict(window_), 0);
    EXPECT_THAT(fake_->TakeCalls(),
                ::testing::Contains("CheckConflict(258=25027,abcd,window) -> 0"));
    fake_->Script("IDs=258;NumOfIDs=-1");
    EXPECT_EQ(handler_->CheckConflict(window_), -1);  // no usable ID list
    // Drops the calls of the failed check, so that the exact sequence expected below starts with
    // CountOutputs.
    fake_->TakeCalls();

    const BYTE settings[] = {1, 2, 3};
    const BYTE extra[] = {9};
    LONG count = 0;
    fake_->Script("NumOfOutputs=3");
    EXPECT_TRUE(handler_->CountOutputs(settings, extra, &count));
    EXPECT_EQ(count, 3);
    // Counting skips the ID exchange and sends the caller's two blocks: 010203 goes out, not the
    // abcd held by the manager.
    EXPECT_THAT(fake_->TakeCalls(), ElementsAre(Opening(), "SetVTGSettings(010203,3,09,1) -> 1",
                                                "GetNumOfOutputs() -> 3", "ReleaseHandle()"));
    // A marker value: both failures below must leave the caller's count as it was.
    count = 77;
    fake_->Script("NumOfOutputs=-1");
    EXPECT_FALSE(handler_->CountOutputs(settings, extra, &count));
    fake_->Script("SetVTGSettings=0");
    EXPECT_FALSE(handler_->CountOutputs(settings, extra, &count));
    EXPECT_EQ(count, 77);
    EXPECT_FALSE(LibraryLoaded());
}

TEST_F(VtgHandlerTest, MarkingListAnswersItsOwnPaperSizes) {
    // FindAdapter is const and cannot build the list itself, so a direct lookup needs this call
    // first.
    handler_->BuildAdapterList();
    LONG value = 0;
    ASSERT_NE(handler_->FindAdapter(8), nullptr);
    EXPECT_EQ(handler_->FindAdapter(8)->GetValue(nullptr, 0, 8, &value), S_OK);
    EXPECT_EQ(value, 9);
    ASSERT_NE(handler_->FindAdapter(262), nullptr);
    EXPECT_EQ(handler_->FindAdapter(262)->GetValue(nullptr, 0, 262, &value), S_OK);
    EXPECT_EQ(value, 267);
    // This adapter can be read but refuses to be set.
    EXPECT_EQ(handler_->FindAdapter(262)->SetValue(nullptr, 0, 262, 9), E_FAIL);
    EXPECT_EQ(handler_->FindAdapter(1883), nullptr);
    LONG reported = 5;
    // Reporting counts as success as long as there is somewhere to put the 0.
    EXPECT_TRUE(handler_->ReportUnreadableId(0x1234, &reported));
    EXPECT_EQ(reported, 0);
    EXPECT_FALSE(handler_->ReportUnreadableId(0x1234, nullptr));
    // The trace shows the ID in hexadecimal without a prefix; in decimal, 0x1234 would read 4660.
    EXPECT_THAT(DebugOutput(), HasSubstr("a_wFuncID = 1234\n"));
}

}  // namespace
}  // namespace Qzpf
