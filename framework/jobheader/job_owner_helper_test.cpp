/*
 * Checks the job-owner helper against a fake helper library copied into an emulated program
 * folder. The tests set options or attributes on a fake model manager, build a helper around it
 * and check the result, the text and, in some, the fake's log of calls. Install has to run before
 * a helper can load anything, and before Log or Answer, which look up their exports through the
 * handle it keeps.
 */
#include "framework/jobheader/job_owner_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/modules/module.h"
#include "platform/modules/module_seams.h"
#include "testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// The plug-in's folder: the helper is looked for beside the module this
// code runs in, which in the tests is the program.
constexpr char16_t kImage[] = u"C:\\Program Files\\QZ\\qzhost.exe";

class JobOwnerHelperTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        setProcess(kImage, kImage);
        // The attribute says QZDH.DLL while Install copies QZDH.so; the tests rely on the module
        // loader taking the first name for the second.
        manager_.globals["*DHDLL:"] = "QZDH.DLL";
    }
    ~JobOwnerHelperTest() override {
        // The handle is given back while the module seams are still in place, and only then are
        // they cleared.
        if (fake_) FreeLibrary(fake_);
        qz::ClearModuleTestSeams();
    }

    // Installs the fake helper as `name` beside the program and keeps a handle,
    // so its log lives across the helper objects of a test.
    void Install(const char16_t* name = u"QZDH.so") {
        const fs::path target = native(std::u16string(u"C:\\Program Files\\QZ\\") + name);
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(QZ_FAKES_DIR) / "jobowner" / "qzdhfake.so", target,
                      fs::copy_options::overwrite_existing);
        fake_ = LoadLibraryW((std::u16string(u"C:\\Program Files\\QZ\\") + name).c_str());
        // ASSERT_TRUE returns from the function on failure, so Install has to stay a void
        // function.
        ASSERT_TRUE(fake_) << qz::LastModuleLoadError();
        Call<void (*)()>("QzFakeDH_Reset")();
    }
    template <typename F>
    F Call(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(fake_, name)));
    }
    std::string Log() { return Call<const char* (*)()>("QzFakeDH_Log")(); }
    void Answer(const char* entry, int answer) {
        Call<void (*)(const char*, int)>("QzFakeDH_Answer")(entry, answer);
    }

    qztest::FakeDeviceModelMgr manager_;
    HMODULE fake_ = nullptr;
};

TEST_F(JobOwnerHelperTest, LoginNameAsksForTheUserAndHostText) {
    Install();
    manager_.options["SpecifyJobOwnerName_Admin"] = "LoginName";
    Qzpf::CJobOwnerHelper helper(&manager_);
    char out[64] = "x";
    EXPECT_TRUE(helper.GetJobOwnerString(out, sizeof out));
    EXPECT_STREQ(out, "OWNER LOGIN");
    // The log shows the mode 5, the fixed arguments 1 and 0 and the full 64-byte buffer size
    // reaching the entry.
    EXPECT_EQ(Log(), "DHGetQJCLStringOfJobOwnerStringFromUserHostName(5,1,0,size=64)\n");
}

TEST_F(JobOwnerHelperTest, EnterNameSendsTheUsersTypedName) {
    Install();
    // No administrator choice: the user's choice is read.
    manager_.options["SpecifyJobOwnerName_User"] = "EnterName";
    manager_.options["JobOwnerName_User"] = "Ann Lee";
    Qzpf::CJobOwnerHelper helper(&manager_);
    char out[64];
    EXPECT_TRUE(helper.GetJobOwnerString(out, sizeof out));
    EXPECT_STREQ(out, "OWNER INPUT Ann Lee");
    EXPECT_EQ(Log(), "DHGetQJCLStringOfJobOwnerFromInputW(5,1,0,size=64,name=Ann Lee)\n");

    // The typed name is read even when the administrator made the choice.
    manager_.options["SpecifyJobOwnerName_Admin"] = "EnterName";
    // The two choices now differ: had the user's won, the login entry would have answered with
    // OWNER LOGIN.
    manager_.options["SpecifyJobOwnerName_User"] = "LoginName";
    Qzpf::CJobOwnerHelper again(&manager_);
    EXPECT_TRUE(again.GetJobOwnerString(out, sizeof out));
    EXPECT_STREQ(out, "OWNER INPUT Ann Lee");
}

TEST_F(JobOwnerHelperTest, OtherChoicesGiveAnEmptyText) {
    Install();
    // Neither value matches a known choice, so the first byte of "abc" must be cleared and the
    // result must be false.
    for (const char* choice : {"Off", ""}) {
        SCOPED_TRACE(choice);
        manager_.options["SpecifyJobOwnerName_User"] = choice;
        Qzpf::CJobOwnerHelper helper(&manager_);
        char out[8] = "abc";
        EXPECT_FALSE(helper.GetJobOwnerString(out, sizeof out));
        EXPECT_EQ(out[0], '\0');
    }
    manager_.options.clear();
    // With no options at all both reads fail, which has to end like an unknown choice.
    Qzpf::CJobOwnerHelper none(&manager_);
    char out[8] = "abc";
    EXPECT_FALSE(none.GetJobOwnerString(out, sizeof out));
    EXPECT_EQ(out[0], '\0');
    // EnterName without a typed name asks nothing.
    manager_.options["SpecifyJobOwnerName_User"] = "EnterName";
    // The settings are read afresh on every call, so the same helper object sees the new choice.
    EXPECT_FALSE(none.GetJobOwnerString(out, sizeof out));
    // One empty log covers all four calls above, none of which gets as far as Bind.
    EXPECT_EQ(Log(), "");
}

TEST_F(JobOwnerHelperTest, HostAddressAndFailingAnswers) {
    Install();
    Qzpf::CJobOwnerHelper helper(&manager_);
    char out[32];
    EXPECT_TRUE(helper.GetHostAddress(out, sizeof out));
    EXPECT_STREQ(out, "HOST 192.0.2.7");
    // An answer of 0 counts as failure even though the DLL and its entry are both there.
    Answer("DHGetQJCLStringOfHostAddress", 0);
    EXPECT_FALSE(helper.GetHostAddress(out, sizeof out));
    manager_.options["SpecifyJobOwnerName_User"] = "LoginName";
    Answer("DHGetQJCLStringOfJobOwnerStringFromUserHostName", 0);
    EXPECT_FALSE(helper.GetJobOwnerString(out, sizeof out));
}

TEST_F(JobOwnerHelperTest, AMissingEntryFailsOnlyItsOwnCall) {
    Install();
    // The export must be hidden before the helper binds, because the entry pointers are looked up
    // once, right after the DLL is loaded.
    qz::SetExportMissing(u"QZDH.DLL", "DHGetQJCLStringOfHostAddress");
    Qzpf::CJobOwnerHelper helper(&manager_);
    EXPECT_TRUE(helper.Bind());
    char out[32];
    EXPECT_FALSE(helper.GetHostAddress(out, sizeof out));
    manager_.options["SpecifyJobOwnerName_User"] = "LoginName";
    EXPECT_TRUE(helper.GetJobOwnerString(out, sizeof out));
}

// A failed Bind leaves module_ null, so the next call repeats the whole search. The same helper
// object has to be used before and after Install to show this.
TEST_F(JobOwnerHelperTest, AMissingHelperFailsEveryCallAndIsLookedForAgain) {
    Qzpf::CJobOwnerHelper helper(&manager_);
    char out[32];
    EXPECT_FALSE(helper.Bind());
    EXPECT_FALSE(helper.GetHostAddress(out, sizeof out));
    manager_.options["SpecifyJobOwnerName_User"] = "LoginName";
    EXPECT_FALSE(helper.GetJobOwnerString(out, sizeof out));
    // Installed later: the next call loads it.
    Install();
    EXPECT_TRUE(helper.GetHostAddress(out, sizeof out));
    EXPECT_TRUE(helper.Bind());
}

TEST_F(JobOwnerHelperTest, TheDescriptionNamesAFileBesideThePlugInOnly) {
    Install(u"QZDH.so");
    Install(u"..\\QZDH.so");  // C:\Program Files\QZDH.so exists too
    FreeLibrary(fake_);
    // Without this the fixture's destructor would free the same handle a second time.
    fake_ = nullptr;
    // The first name would reach the copy one folder up if separators were let through, so its
    // failure shows the check at work. The next two are turned away for the colon, backslash or
    // slash they hold, and the last for being empty.
    for (const char* name :
         {"..\\QZDH.DLL", "C:\\Program Files\\QZ\\QZDH.DLL", "sub/QZDH.DLL", ""}) {
        SCOPED_TRACE(name);
        manager_.globals["*DHDLL:"] = name;
        Qzpf::CJobOwnerHelper helper(&manager_);
        EXPECT_FALSE(helper.Bind());
    }
    manager_.globals.erase("*DHDLL:");
    Qzpf::CJobOwnerHelper helper(&manager_);
    EXPECT_FALSE(helper.Bind());
}

}  // namespace
