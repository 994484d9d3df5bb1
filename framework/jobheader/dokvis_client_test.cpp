// The document-monitor client against a fake monitor library installed as
// the registry names it: the records the library receives (as the job block
// with its detail block, or as the flat record when the extended entry is
// missing), job kinds, IDs, delays, and installations that are missing,
// incomplete or point elsewhere.
#include "framework/jobheader/dokvis_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/jobheader/job_info_record.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"
#include "platform/modules/module_seams.h"
#include "platform/registry/registry.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

namespace fs = std::filesystem;

// Ends in a backslash so that file names can be appended directly.
constexpr char16_t kFolder[] = u"C:\\Program Files\\Varrix\\Dokvis\\";

// Tests call Install for the monitor they need; fake_ is the test's own handle on that library,
// through which it sets answers and reads what was received.
class DokvisTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Each field gets a different text, so a value written to the wrong offset shows up.
        record_.SetString(kJiDocumentName, "Quarterly report.doc");
        record_.SetString(kJiPrinterName, "QZ Office 5500");
        record_.SetString(kJiUserName, "ann");
        record_.SetString(kJiPortName, "IP_10.0.0.7");
        record_.SetString(kJiOutputDestination, "Tray 2");
    }
    void TearDown() override {
        // The library is freed while the module seams still stand, and the base fixture comes down
        // last.
        if (fake_) FreeLibrary(fake_);
        qz::ClearModuleTestSeams();
        MachineTest::TearDown();
    }
    // Installs the monitor: its program and `fake` as its API library named
    // `libraryValue` in the registry.
    void Install(const char* fake = "qzvdmfake", const char16_t* libraryValue = u"VdmApi.dll",
                 bool program = true) {
        // Can be called again within a test to swap the fake. `libraryValue` changes only the
        // registry text, not where the file lies, so a test can name it wrongly on purpose. With
        // `program` false the program file is not written, but one from an earlier call stays.
        const std::u16string folder(kFolder);
        if (program) writeFile(folder + u"dokvis.exe", "MZ");
        const fs::path target = native(folder + u"VdmApi.so");
        fs::create_directories(target.parent_path());
        // A new file, never one rewritten in place under a loaded copy.
        if (fake_) FreeLibrary(fake_);
        fake_ = nullptr;
        fs::remove(target);
        fs::copy_file(fs::path(QZ_FAKES_DIR) / "dokvis" / (std::string(fake) + ".so"), target,
                      fs::copy_options::overwrite_existing);
        SetValue(nullptr, folder + u"dokvis.exe");
        SetValue(u"VdmApi", libraryValue);
        // This reference keeps the library loaded after the client has let go of it, so the log
        // and the received data can still be read after Release.
        fake_ = LoadLibraryW((folder + u"VdmApi.dll").c_str());
        ASSERT_TRUE(fake_) << qz::LastModuleLoadError();
        Call<void (*)()>("QzFakeVdm_Reset")();
    }
    // A null name sets the key's default value, where the loader looks for the program path.
    void SetValue(const char16_t* name, std::u16string_view value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varrix\\Corvexa\\Client\\Dokvis",
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::u16string text(value);
        // The byte count covers the terminator at two bytes per character: "dokvis.exe" gives (10
        // + 1) * 2 = 22.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * 2));
        RegCloseKey(key);
    }
    // F must match the fake's real signature, and Install must have run, since fake_ is null
    // before it.
    template <typename F>
    F Call(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(fake_, name)));
    }
    std::string Log() { return Call<const char* (*)()>("QzFakeVdm_Log")(); }
    // Copies by length, not up to a terminator, because the records are full of zero bytes.
    std::string Data() {
        const unsigned char* bytes = nullptr;
        const size_t n = Call<size_t (*)(const unsigned char**)>("QzFakeVdm_Data")(&bytes);
        return std::string(reinterpret_cast<const char*>(bytes), n);
    }
    template <typename T>
    static T At(const std::string& data, size_t offset) {
        // Copying the bytes works at offsets that are not aligned for T.
        T value{};
        std::memcpy(&value, data.data() + offset, sizeof value);
        return value;
    }
    // Cuts the field at its first zero byte; a full field without one is returned whole.
    static std::string Text(const std::string& data, size_t offset, size_t size) {
        const std::string field = data.substr(offset, size);
        return field.substr(0, field.find('\0'));
    }

    CJobInfoRecord record_;
    qztest::FakeDeviceModelMgr manager_;
    HMODULE fake_ = nullptr;
};

// Follows one job through its whole course with the extended entry present, so the two blocks must
// arrive just as the client holds them.
TEST_F(DokvisTest, AJobIsRegisteredWithItsRecords) {
    Install();
    // SYSTEMTIME has the day of the week third: 2026, May, Tuesday (2), the 12th, 09:30.
    setClock(SYSTEMTIME{2026, 5, 2, 12, 9, 30, 0, 0});
    manager_.options["StapleInMenu"] = "Off";
    CDokvisJobClient client;
    ASSERT_TRUE(client.Start(&record_, &manager_));
    EXPECT_STREQ(record_.GetString(kJiMonitorClientId), "C1.J7");
    ASSERT_TRUE(client.SendData());
    ASSERT_TRUE(client.ShowMonitor());
    // Released before the log is read, so that the closing call is in it.
    client.Release();
    EXPECT_EQ(Log(),
              "VdmInitializeDokvis(0)\nVdmCreateJobId\nVdmCreateClientId\nVdmSetVdmDataEx\n"
              "VdmExecDokvis\nVdmUnInitializeDokvis(1)\n");

    const std::string data = Data();
    // 600 bytes of job block and 812 of detail block.
    ASSERT_EQ(data.size(), 1412u);
    EXPECT_EQ(At<uint32_t>(data, 0), 600u);
    EXPECT_EQ(At<uint32_t>(data, 4), 1u);
    EXPECT_EQ(At<uint32_t>(data, 8), 3u);
    EXPECT_EQ(At<uint32_t>(data, 12), 11u);
    EXPECT_EQ(Text(data, 16, 260), "IP_10.0.0.7");
    EXPECT_EQ(Text(data, 276, 256), "QZ Office 5500");
    EXPECT_EQ(Text(data, 532, 64), "ann");
    EXPECT_NE(At<uint32_t>(data, 596), 0u);  // the detail block's token
    // The detail block starts right behind the job block; offsets below are counted from it.
    const size_t d = 600;
    EXPECT_EQ(At<uint32_t>(data, d + 0), 812u);
    EXPECT_EQ(At<uint32_t>(data, d + 4), kDokvisNormal);
    EXPECT_EQ(At<uint32_t>(data, d + 8), 1778578200u);  // 2026-05-12 09:30:00 UTC
    EXPECT_EQ(Text(data, d + 12, 260), "IP_10.0.0.7");
    EXPECT_EQ(Text(data, d + 272, 64), "J7");
    EXPECT_EQ(Text(data, d + 336, 260), "Quarterly report.doc");
    EXPECT_EQ(At<uint32_t>(data, d + 660), 0u);  // staple off
    EXPECT_EQ(Text(data, d + 732, 80), "Tray 2");
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.JobBlock().port[0], 0);  // released and reset
}

// This fake lacks VdmSetVdmDataEx, so SetDokvisData must build the flat record; a fax job is used
// because it also fills the fax flag and lines.
TEST_F(DokvisTest, WithoutTheExtendedEntryAFlatRecordIsSent) {
    Install("qzvdmfake_noex");
    record_.SetString(kJiJobType, "Fax");
    record_.SetString(kJiFaxLine1, "From: Ann");
    record_.SetString(kJiFaxLine2, "To: Bob");
    // The mark sits on the second of three lines, so finding it shows that the scan goes on past
    // the first.
    record_.SetString(kJiExtraJobControl,
                      "@PJL SET QTY=1\n@PJL SET JOBATTR=\"@DESE=0123\"\n@PJL SET X=1");
    CDokvisJobClient client;
    ASSERT_TRUE(client.Start(&record_, &manager_));
    EXPECT_EQ(client.JobDetail().staple, 1u);  // StapleInMenu cannot be read
    ASSERT_TRUE(client.SendData());
    EXPECT_NE(Log().find("VdmSetVdmData\n"), std::string::npos);
    const std::string data = Data();
    // A head of 532 bytes and one destination of 660.
    ASSERT_EQ(data.size(), 1192u);
    EXPECT_EQ(At<uint32_t>(data, 0), 1u);
    // The job block's kind 3 is sent as 2 in the flat form.
    EXPECT_EQ(At<uint32_t>(data, 4), 2u);
    EXPECT_EQ(At<uint32_t>(data, 8), 11u);
    EXPECT_EQ(Text(data, 12, 260), "IP_10.0.0.7");
    EXPECT_EQ(Text(data, 272, 256), "QZ Office 5500");
    // Checked only for being set: the number depends on how many tokens the process gave out
    // before.
    EXPECT_NE(At<uint32_t>(data, 528), 0u);
    EXPECT_EQ(At<uint32_t>(data, 532), 660u);
    EXPECT_EQ(At<uint32_t>(data, 536), 1u);  // a fax with destination lines
    EXPECT_EQ(Text(data, 532 + 272, 64), "J7");
    EXPECT_EQ(Text(data, 532 + 336, 260), "Quarterly report.doc");
    EXPECT_EQ(Text(data, 532 + 596, 32), "From: Ann");
    EXPECT_EQ(Text(data, 532 + 628, 32), "To: Bob");
}

TEST_F(DokvisTest, JobKindsFollowTheJobType) {
    Install();
    // The kind of a fax depends on the second column: the mark must open a line, so the row with a
    // leading space expects plain kDokvisFax. "Normal" is not a type Start looks for and falls to
    // the default.
    const struct {
        const char* type;
        const char* extra;
        DWORD kind;
    } cases[] = {
        {"SecurePrint", nullptr, kDokvisSecure},
        {"SamplePrint", nullptr, kDokvisSample},
        {"DelayedPrint", nullptr, kDokvisDelayed},
        {"SaveToMailBox", nullptr, kDokvisMailbox},
        {"Form", nullptr, kDokvisForm},
        {"Normal", nullptr, kDokvisNormal},
        {"Fax", "@PJL SET JOBATTR=\"@DESE=1\"", kDokvisFaxWithLines},
        {"Fax", "@PJL SET QTY=2\n", kDokvisFax},
        {"Fax", " @PJL SET JOBATTR=\"@DESE=1\"", kDokvisFax},
        {"Fax", nullptr, kDokvisFax},
    };
    // A new record for each row keeps one row's job control from reaching the next; the client's
    // destructor ends its session.
    for (const auto& c : cases) {
        CJobInfoRecord record;
        record.SetString(kJiJobType, c.type);
        if (c.extra) record.SetString(kJiExtraJobControl, c.extra);
        CDokvisJobClient client;
        ASSERT_TRUE(client.Start(&record, &manager_)) << c.type;
        EXPECT_EQ(client.JobDetail().jobKind, c.kind) << c.type << " " << (c.extra ? c.extra : "");
    }
}

TEST_F(DokvisTest, DelayedPrintCountsToTheNextSuchTimeOfDay) {
    Install();
    record_.SetString(kJiJobType, "DelayedPrint");
    // `at` is hour * 256 + minute as text: "512" is 02:00 and "5918" is 23 * 256 + 30, or 23:30.
    // At 23:00 the first row gives 7200 + 86400 - 82800 = 10800 seconds.
    const struct {
        WORD hour, minute, second;
        const char* at;
        DWORD delay;
    } cases[] = {
        {23, 0, 0, "512", 10800},    // 02:00: three hours, past midnight
        {23, 0, 0, "5918", 1800},    // 23:30
        {23, 0, 0, "5888", 0},       // 23:00 itself
        {23, 0, 30, "5888", 86370},  // 23:00 has passed: tomorrow
        {8, 15, 0, "2304", 2700},    // 09:00
    };
    for (const auto& c : cases) {
        // Must be set before SendData, which reads the clock for the delay; Start only takes over
        // the option.
        setClock(SYSTEMTIME{2026, 5, 2, 12, c.hour, c.minute, c.second, 0});
        manager_.options["DelayedPrintTime"] = c.at;
        CDokvisJobClient client;
        ASSERT_TRUE(client.Start(&record_, &manager_));
        ASSERT_TRUE(client.SendData());
        EXPECT_EQ(client.JobDetail().delaySeconds, c.delay) << c.at;
    }
}

TEST_F(DokvisTest, IdsAreStoredOnlyWhenTheyExistAndFit) {
    Install();
    // A null `stored` means the expected text is joined below. One empty ID still stores the dot,
    // while two store nothing.
    const struct {
        std::string client, job;
        const char* stored;
    } cases[] = {
        {"C1", "J7", "C1.J7"},
        {"", "", ""},
        {"", "J", ".J"},
        // The longest IDs the library may write make 128 bytes with the terminator.
        {std::string(63, 'c'), std::string(63, 'j'), nullptr},
    };
    for (const auto& c : cases) {
        // Must come before Start, which asks for the IDs while opening.
        Call<void (*)(const char*, const char*)>("QzFakeVdm_Ids")(c.client.c_str(), c.job.c_str());
        CJobInfoRecord record;
        CDokvisJobClient client;
        ASSERT_TRUE(client.Start(&record, &manager_));
        const std::string want = c.stored ? c.stored : c.client + "." + c.job;
        EXPECT_EQ(std::string(record.GetString(kJiMonitorClientId)), want) << c.client.size();
    }
    // IDs longer than the library may write are kept within 63 characters.
    Call<void (*)(const char*, const char*)>("QzFakeVdm_Ids")(std::string(80, 'c').c_str(), "J");
    // Open alone takes the IDs, so no record is needed. It forces the last byte of the 64-byte
    // field to zero, which leaves 63 characters.
    CDokvisJobClient client;
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(std::strlen(client.ClientId()), 63u);
}

TEST_F(DokvisTest, FailuresCloseTheSessionAndSendNothing) {
    Install();
    // The session opens but the ID calls fail, so Open has to close it again, which the log below
    // shows.
    Call<void (*)(const char*, int)>("QzFakeVdm_Answer")("ids", 0);
    CDokvisJobClient client;
    EXPECT_FALSE(client.Start(&record_, &manager_));
    EXPECT_FALSE(client.IsOpen());
    // Start gives up at Open, before it touches the record.
    EXPECT_EQ(record_.GetString(kJiMonitorClientId)[0], 0);
    EXPECT_NE(Log().find("VdmUnInitializeDokvis(1)"), std::string::npos);
    EXPECT_FALSE(client.SendData());
    EXPECT_FALSE(client.ShowMonitor());

    Call<void (*)(const char*, int)>("QzFakeVdm_Answer")("ids", 1);
    Call<void (*)(const char*, int)>("QzFakeVdm_Answer")("data", 0);
    // The same client can be started again after a failure.
    ASSERT_TRUE(client.Start(&record_, &manager_));
    EXPECT_FALSE(client.SendData());
    EXPECT_FALSE(client.ShowMonitor());  // not shown without data
    EXPECT_EQ(Log().find("VdmExecDokvis"), std::string::npos);

    // A library that opens no session is not kept loaded.
    client.Release();
    Call<void (*)()>("QzFakeVdm_Reset")();
    Call<void (*)(const char*, int)>("QzFakeVdm_Answer")("initialize", 0);
    EXPECT_EQ(InitializeDokvis(0), 0u);
    // The release above ended the last session, so the failed start brings the count back to 0 and
    // clears the table. With another session open this call would still reach the library.
    EXPECT_EQ(ExecDokvis(1), 0);  // no entry points bound
}

TEST_F(DokvisTest, SessionsAreCountedAcrossLoads) {
    Install();
    // Both calls load the same file, so each holds one reference and a single table serves both.
    const uintptr_t first = InitializeDokvis(1);
    const uintptr_t second = InitializeDokvis(0);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // The count goes from 2 to 1, which must leave the table alone.
    EXPECT_EQ(UnInitializeDokvis(first), 1);
    EXPECT_EQ(ExecDokvis(second), 1);  // still bound
    EXPECT_EQ(UnInitializeDokvis(second), 1);
    EXPECT_EQ(ExecDokvis(second), 0);  // the last session cleared the table
    // A surplus call finds no entry and leaves the count at 0, not below it.
    EXPECT_EQ(UnInitializeDokvis(second), 0);
    char id[64];
    EXPECT_EQ(CreateJobId(second, id), 0);
    // A null block is answered before the table is looked at, so this would hold with a session
    // open too.
    EXPECT_EQ(SetDokvisData(second, nullptr), 0);
}

TEST_F(DokvisTest, InstallationsThatAreMissingOrIncompleteGiveNoSession) {
    CDokvisJobClient client;
    EXPECT_FALSE(client.Start(&record_, &manager_));  // nothing installed

    Install("qzvdmfake_broken");  // a required entry point is missing
    EXPECT_EQ(InitializeDokvis(0), 0u);
    // Binding fails before VdmInitializeDokvis could be called, hence the empty log.
    EXPECT_EQ(Log(), "");

    Install("qzvdmfake", u"VdmApi.dll", false);  // the program file is missing
    // An earlier Install wrote this file, and skipping it in the last call did not delete it.
    fs::remove(native(std::u16string(kFolder) + u"dokvis.exe"));
    EXPECT_EQ(InitializeDokvis(0), 0u);

    // The library is loaded beside the program or by a full path, never by a
    // relative path or through the search order.
    Install("qzvdmfake", u"..\\Dokvis\\VdmApi.dll");
    // The value has a separator but is not absolute, so it is refused although the library file is
    // in place.
    EXPECT_EQ(InitializeDokvis(0), 0u);
    Install("qzvdmfake", u"C:\\Program Files\\Varrix\\Dokvis\\VdmApi.dll");
    const uintptr_t session = InitializeDokvis(0);
    // A full path is taken as given and is not joined to the program's folder.
    EXPECT_NE(session, 0u);
    UnInitializeDokvis(session);
    // VdmApi still holds the full path from above, so the refusal comes from the OpenFile check on
    // the program value.
    SetValue(nullptr, u"dokvis.exe");  // a program named without its folder
    EXPECT_EQ(InitializeDokvis(0), 0u);
}

TEST(DokvisCapabilityTest, CapabilitiesAreTrueOnlyWhenTheDescriptionSaysTrue) {
    qztest::FakeDeviceModelMgr manager;
    manager.globals["*CapSupport_DOKVIS:"] = "True";
    // The comparison is exact, so lower case must not count.
    manager.globals["*CapSupport_X:"] = "true";
    EXPECT_TRUE(HasDescriptionCapability(&manager, "CapSupport_DOKVIS"));
    EXPECT_FALSE(HasDescriptionCapability(&manager, "CapSupport_X"));
    EXPECT_FALSE(HasDescriptionCapability(&manager, "CapSupport_Y"));
    EXPECT_FALSE(HasDescriptionCapability(nullptr, "CapSupport_DOKVIS"));
}

TEST_F(DokvisTest, KeepingAModuleLoadedNeedsItsFile) {
    // The code runs in the test program, whose image file is not on the machine.
    setProcess(u"C:\\Program Files\\QZ\\gone.exe", u"gone.exe");
    // Success needs the module's own file to load once more, so a path with no file behind it must
    // give false.
    EXPECT_FALSE(KeepModuleLoaded());
}

}  // namespace
}  // namespace Qzpf
