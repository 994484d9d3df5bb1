// The colour-profile page: the header check over crafted headers and real
// files (the sample's profile among them), the path limit in UTF-8 bytes
// before any file is opened, the message of each refusal, the page's check
// of stored profiles, the browse loop and the default buttons.
#include "config/options/profile_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/testing/control_data.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/kernel/fileapi.h"
#include "platform/user/controls.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"

namespace qztest {
namespace {

// A header of the given device class, colour space, connection space and
// signature, `size` bytes long.
std::string IccHeader(const char* deviceClass, const char* space, const char* connection,
                      const char* signature, size_t size = Qzpf::kIccHeaderSize) {
    // The buffer starts with at least 40 bytes because replace() throws when its position lies
    // past the end, as 36 would in a shorter string. The last resize then cuts or extends it: with
    // `size` 131 a single byte goes and all four fields stay intact.
    std::string bytes(std::max<size_t>(size, 40), '\0');
    bytes.replace(12, 4, deviceClass, 4);
    bytes.replace(16, 4, space, 4);
    bytes.replace(20, 4, connection, 4);
    bytes.replace(36, 4, signature, 4);
    bytes.resize(size);
    return bytes;
}

// Most rows spoil one field; two rows spoil several to pin the order of the checks. "prtr" with
// "CMYK", "xyz " and "abcd" gives -5, so the signature comes first, and "prtr" with "Luv " gives
// -7, so the connection space comes before the class. A wrong class shares the code -6 with a
// wrong data colour space.
TEST(ColourProfileHeader, StatusOfEachHeader) {
    struct IccCase {
        const char* name;
        std::string header;
        LONG status;
    };
    const IccCase cases[] = {
        {"monitor RGB XYZ acsp", IccHeader("mntr", "RGB ", "XYZ ", "acsp"), 1},
        {"scanner RGB Lab acsp", IccHeader("scnr", "RGB ", "Lab ", "acsp"), 1},
        {"monitor nicc", IccHeader("mntr", "RGB ", "XYZ ", "nicc"), 2},
        {"131 bytes", IccHeader("mntr", "RGB ", "XYZ ", "acsp", 131), -3},
        {"empty", std::string(), -3},
        {"longer than the header", IccHeader("mntr", "RGB ", "XYZ ", "acsp", 500), 1},
        {"bad signature", IccHeader("mntr", "RGB ", "XYZ ", "ACSP"), -5},
        {"signature checked first", IccHeader("prtr", "CMYK", "xyz ", "abcd"), -5},
        {"CMYK data", IccHeader("mntr", "CMYK", "XYZ ", "acsp"), -6},
        {"grey data", IccHeader("mntr", "GRAY", "Lab ", "acsp"), -6},
        {"connection space before class", IccHeader("prtr", "RGB ", "Luv ", "acsp"), -7},
        {"printer class", IccHeader("prtr", "RGB ", "XYZ ", "acsp"), -6},
        {"link class", IccHeader("link", "RGB ", "Lab ", "nicc"), -6},
        {"lower-case space", IccHeader("mntr", "rgb ", "XYZ ", "acsp"), -6},
    };
    for (const IccCase& c : cases)
        EXPECT_EQ(Qzpf::CheckIccProfileHeader(reinterpret_cast<const BYTE*>(c.header.data()),
                                              c.header.size()),
                  c.status)
            << c.name;
    // A null pointer counts as a header that is too short, even with a size of 200, so the pointer
    // must be tested before a byte is read.
    EXPECT_EQ(Qzpf::CheckIccProfileHeader(nullptr, 200), -3);
}

// Resource strings show their ID and the first insert; default strings come
// from the map.
class ProfileData : public LayoutDataMgr {
  public:
    // The DLL name is ignored and the ID becomes the text, so a test can read from a box which
    // string was used. Text 4088 with the insert "lost.icc" reads "4088|lost.icc", while a
    // caption, which gets no insert, keeps its "%1".
    bool LoadResourceString(std::u16string_view, UINT id, std::u16string& text) override {
        text = qz::ToUtf16(std::to_string(id)) + u"|%1";
        return true;
    }
    bool GetDefaultDll(const char*, std::u16string& dlls) override {
        dlls = u"qzstr.dll";
        return true;
    }
};

class ColourProfileTest : public OptionDialogTest {
  protected:
    // The message box and file dialog records live outside the fixture, so they are emptied here
    // and again in TearDown; otherwise answers or boxes left by one test would be counted in the
    // next.
    void SetUp() override {
        OptionDialogTest::SetUp();
        qz::ResetMessageBoxes();
        qz::ResetFileDialogs();
        // A limit of 64 bytes lets the tests reach the boundary with short paths.
        model_.featureAttributes[{"MonitorICCSetting", "*MaxLength:"}] = {"64"};
        model_.featureAttributes[{"InputImageICCSetting", "*MaxLength:"}] = {"64"};
        data_.manager = &model_;
        data_.options = {{"ProFileSettings", "ICCFile"},
                         {"ProfileMonitor", "None"},
                         {"ProfileInputImage", "Monitor"},
                         {"MonitorICCSetting", ""},
                         {"InputImageICCSetting", ""}};
        // Two usable files, one that is a byte short (-3) and one that fails on its "CMYK" data
        // space (-6) before its class is looked at.
        writeFile(u"C:\\Profiles\\good.icc", IccHeader("mntr", "RGB ", "XYZ ", "acsp"));
        writeFile(u"C:\\Profiles\\scan.icm", IccHeader("scnr", "RGB ", "Lab ", "acsp"));
        writeFile(u"C:\\Profiles\\short.icc", IccHeader("mntr", "RGB ", "XYZ ", "acsp", 131));
        writeFile(u"C:\\Profiles\\printer.icc", IccHeader("prtr", "CMYK", "Lab ", "acsp"));
    }
    void TearDown() override {
        qz::ResetMessageBoxes();
        qz::ResetFileDialogs();
        OptionDialogTest::TearDown();
    }
    // Each call uses a fresh checker and also asserts that the bool and the status agree: usable
    // exactly when the status is above zero.
    LONG Check(const std::u16string& path, const std::string& feature = "MonitorICCSetting") {
        Qzpf::CCommCheckICCProFile check(feature, path, &model_);
        const bool usable = check.CheckProfile();
        EXPECT_EQ(usable, check.GetStatus() > 0);
        return check.GetStatus();
    }

    FakeDeviceModelMgr model_;
    ProfileData data_;
};

TEST_F(ColourProfileTest, FilesOnDiskAndTheSampleProfile) {
    EXPECT_EQ(Check(u"C:\\Profiles\\good.icc"), 1);
    EXPECT_EQ(Check(u"C:\\Profiles\\scan.icm"), 1);
    EXPECT_EQ(Check(u"C:\\Profiles\\short.icc"), -3);
    EXPECT_EQ(Check(u"C:\\Profiles\\printer.icc"), -6);
    EXPECT_EQ(Check(u"C:\\Profiles\\missing.icc"), -2);
    // An empty path is a bad path (-10), not a file that cannot be opened (-2), since the path is
    // judged before any opening.
    EXPECT_EQ(Check(u""), -10);
    // A folder is no profile.
    EXPECT_EQ(Check(u"C:\\Profiles"), -2);
    // The sample is read from the source tree in binary mode, so no byte is translated, and is
    // written again under a path that the check can open.
    std::ifstream sample(std::string(QZ_SOURCE_DIR) + "/samples/qzsample/qzsample.icc",
                         std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(sample), {}};
    // A sample that could not be opened gives an empty string, and the test stops here instead of
    // blaming the header check.
    ASSERT_GE(bytes.size(), 132u);
    writeFile(u"C:\\Profiles\\qzsample.icc", bytes);
    EXPECT_EQ(Check(u"C:\\Profiles\\qzsample.icc"), 1);
}

TEST_F(ColourProfileTest, PathLimitCountsUtf8BytesBeforeOpening) {
    // 64 bytes: "C:\P\" (5) and a name of 59 bytes; é takes two.
    const std::u16string folder = u"C:\\P\\";
    // The whole path is 64 UTF-16 units but 65 UTF-8 bytes, so a check that counted units would
    // let it through.
    std::u16string name(55, u'a');
    name += u"é.ic";  // 55 + 2 + 3 = 60 bytes, 59 units
    ASSERT_EQ(qz::ToUtf8(folder + name).size(), 65u);
    // Even an existing file is refused when its path is a byte too long.
    writeFile(folder + name, IccHeader("mntr", "RGB ", "XYZ ", "acsp"));
    EXPECT_EQ(Check(folder + name), -10);
    // One "a" less makes 5 + 54 + 5 = 64 bytes, exactly the limit, which is still accepted.
    std::u16string fits = folder + std::u16string(54, u'a') + u"é.ic";
    ASSERT_EQ(qz::ToUtf8(fits).size(), 64u);
    writeFile(fits, IccHeader("mntr", "RGB ", "XYZ ", "acsp"));
    EXPECT_EQ(Check(fits), 1);
    // The limit of the feature the check was made for; an unreadable limit
    // is the system's path limit.
    model_.featureAttributes[{"InputImageICCSetting", "*MaxLength:"}] = {"200"};
    // The same 65-byte path that failed for the monitor feature passes here, because the limit is
    // read for the feature given to the checker.
    EXPECT_EQ(Check(folder + name, "InputImageICCSetting"), 1);
    // A negative number is no usable limit, so the default of 260 bytes applies.
    model_.featureAttributes[{"InputImageICCSetting", "*MaxLength:"}] = {"-5"};
    EXPECT_EQ(Check(folder + name, "InputImageICCSetting"), 1);
    // The status shows how far each check came: 3 + 258 = 261 bytes is over 260 and stops at the
    // path (-10), while 3 + 256 = 259 bytes passes and fails only on opening the absent file (-2).
    EXPECT_EQ(Check(u"C:\\" + std::u16string(258, u'b'), "InputImageICCSetting"), -10);
    EXPECT_EQ(Check(u"C:\\" + std::u16string(256, u'b'), "InputImageICCSetting"), -2);
}

// Status -2 and -10 have string pairs of their own; -3 and -6 stand for the rest and share
// 4093/4094. An empty path still shows its box, with an empty insert.
TEST_F(ColourProfileTest, ErrorMessagesByStatus) {
    struct ErrorCase {
        LONG status;
        std::u16string path;
        const char16_t* caption;
        const char16_t* text;
    };
    const ErrorCase cases[] = {
        {-2, u"C:\\Gone\\lost.icc", u"4087|%1", u"4088|lost.icc"},
        {-10, u"C:\\Long\\x.icc", u"4091|%1", u"4092|x.icc"},
        {-3, u"C:\\P\\short.icc", u"4093|%1", u"4094|short.icc"},
        {-6, u"C:\\P\\cmyk.icc", u"4093|%1", u"4094|cmyk.icc"},
        {-10, u"", u"4091|%1", u"4092|"},
    };
    for (const ErrorCase& c : cases) {
        Qzpf::ShowProfileError(&data_, dialog_, c.path, c.status);
        auto log = qz::TakeMessageBoxLog();
        // Taking the log also empties it, so each turn must find exactly one box. The assertion
        // stops the test before log[0] is read from an empty log.
        ASSERT_EQ(log.size(), 1u) << c.status;
        EXPECT_EQ(log[0].caption, c.caption);
        EXPECT_EQ(log[0].text, c.text);
        // 48 is MB_ICONWARNING (0x30) joined with MB_OK, which is 0.
        EXPECT_EQ(log[0].style, 48u);
    }
    // A path without '\' shows nothing.
    Qzpf::ShowProfileError(&data_, dialog_, u"lost.icc", -2);
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    data_.options["MonitorICCSetting"] = "C:\\P\\mine.icc";
    EXPECT_EQ(Qzpf::GetProfileFileName(&data_, "ProfileMonitor"), u"mine.icc");
    EXPECT_EQ(Qzpf::GetProfileFileName(&data_, "ProfileInputImage"), u"");
    // A stored path without '\' has no file name part, so the name is empty although the option is
    // not.
    data_.options["InputImageICCSetting"] = "noslash.icc";
    EXPECT_EQ(Qzpf::GetProfileFileName(&data_, "ProfileInputImage"), u"");
    // "ProFileSettings" is no choice feature and has no path feature, so there is no name to
    // return.
    EXPECT_EQ(Qzpf::GetProfileFileName(&data_, "ProFileSettings"), u"");
}

TEST_F(ColourProfileTest, StoredProfilesAreCheckedWhenThePageOpens) {
    // A deleted monitor profile: back to "None" with strings 4087/4088; a
    // good input profile stays.
    data_.options["ProfileMonitor"] = "FileName";
    // SetUp writes no file of this name, so opening it fails and the report uses the strings for
    // status -2.
    data_.options["MonitorICCSetting"] = "C:\\Profiles\\deleted.icc";
    data_.options["ProfileInputImage"] = "FileName";
    data_.options["InputImageICCSetting"] = "C:\\Profiles\\good.icc";
    // The fallback comes from the caller: "None" for the monitor, "Monitor" for the input image.
    // Each call touches just its own choice and path, which the assertions on the other pair
    // confirm.
    EXPECT_TRUE(Qzpf::RefuseStoredProfile(&data_, dialog_, "ProfileMonitor", "None"));
    EXPECT_FALSE(Qzpf::RefuseStoredProfile(&data_, dialog_, "ProfileInputImage", "Monitor"));
    EXPECT_EQ(data_.options["ProfileMonitor"], "None");
    EXPECT_EQ(data_.options["MonitorICCSetting"], "");
    EXPECT_EQ(data_.options["ProfileInputImage"], "FileName");
    auto log = qz::TakeMessageBoxLog();
    // Two profiles were tested but one box is expected, so accepting a file must stay silent.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, u"4087|%1");
    EXPECT_EQ(log[0].text, u"4088|deleted.icc");
    // A refused input profile falls back to the monitor's.
    data_.options["InputImageICCSetting"] = "C:\\Profiles\\printer.icc";
    EXPECT_TRUE(Qzpf::RefuseStoredProfile(&data_, dialog_, "ProfileInputImage", "Monitor"));
    EXPECT_EQ(data_.options["ProfileInputImage"], "Monitor");
    EXPECT_EQ(qz::TakeMessageBoxLog().at(0).text, u"4094|printer.icc");
    // Not chosen by file, or no path: nothing is checked.
    data_.options["ProfileMonitor"] = "None";
    data_.options["MonitorICCSetting"] = "C:\\Profiles\\deleted.icc";
    // The path still names an absent file, so False here proves that the choice is looked at
    // before the file.
    EXPECT_FALSE(Qzpf::RefuseStoredProfile(&data_, dialog_, "ProfileMonitor", "None"));
    data_.options["ProfileMonitor"] = "FileName";
    data_.options["MonitorICCSetting"] = "";
    EXPECT_FALSE(Qzpf::RefuseStoredProfile(&data_, dialog_, "ProfileMonitor", "None"));
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
}

// The handlers put the stored file to the test when a change would start
// using it: silently changed, and resolved by emptying the path, reporting
// the file and taking the choice's default.
class SolvingProfileData : public ProfileData {
  public:
    // The solving step is reduced to a switch, which lets the test choose between a resolution
    // that succeeds and one that fails. It adds nothing to the solutions itself.
    bool SolveConstraintFor(DWORD, DWORD, const char*, const char*,
                            Qzpf::CFinalSolutionsInfo&) override {
        return solves;
    }
    bool solves = true;
};

// Follows one refused file through both halves of a handler: the check turns the change into a
// silent one, and the resolution then cleans up. The radio and combo handlers share the data and
// the inner handler and differ in which choices they put to the test.
TEST_F(ColourProfileTest, HandlersCheckTheFileAChangeWouldUse) {
    SolvingProfileData data;
    data.manager = &model_;
    ControlCstHandler inner(data);
    // The monitor choice is already "FileName" while the page's mode is "Off", so its file comes
    // into use only with the change to "ICCFile".
    data.options = {{"ProFileSettings", "Off"},
                    {"ProfileMonitor", "FileName"},
                    {"ProfileInputImage", "Monitor"},
                    {"MonitorICCSetting", "C:\\Profiles\\printer.icc"},
                    {"InputImageICCSetting", ""}};
    // The choice goes back to the option named by this attribute; no fallback is passed in, unlike
    // with RefuseStoredProfile.
    data.featureAttributes[{"ProfileMonitor", "DefaultOption"}] = {"None"};
    Qzpf::CCstHandler_ProFile_RadioButtons radio(&inner, &data, dialog_);
    Qzpf::CCstHandler_ProFile_ComboBox combo(&inner, &data, dialog_);
    using Checks = std::vector<std::string>;
    // Only the monitor is listed, because the input image choice is "Monitor" and would not use a
    // file.
    EXPECT_EQ(radio.ChecksFor("ProFileSettings", "ICCFile"), Checks{"ProfileMonitor"});
    EXPECT_EQ(radio.ChecksFor("ProFileSettings", "Off"), Checks{});
    EXPECT_EQ(radio.ChecksFor("ProfileMonitor", "FileName"), Checks{});
    EXPECT_EQ(combo.ChecksFor("ProfileMonitor", "FileName"), Checks{"ProfileMonitor"});
    // The combo handler goes by the proposed option: the stored input choice is still "Monitor",
    // yet its file is listed because the change would select "FileName".
    EXPECT_EQ(combo.ChecksFor("ProfileInputImage", "FileName"), Checks{"ProfileInputImage"});
    EXPECT_EQ(combo.ChecksFor("ProfileMonitor", "None"), Checks{});
    EXPECT_EQ(combo.ChecksFor("ProFileSettings", "FileName"), Checks{});

    // A refused file: the change goes through silently...
    Qzpf::CWhyCstInfo why;
    // With no file to refuse the same call gives 0 further down, so the 1 comes from the profile
    // check and not from the inner handler.
    EXPECT_EQ(radio.CheckConstraintDefault(0, 0, "ProFileSettings", "ICCFile", why), 1);
    EXPECT_EQ(why.GetResult(), 1);
    // ...and its resolution empties the path, reports it and takes the default.
    Qzpf::CFinalSolutionsInfo solutions;
    EXPECT_TRUE(radio.ResolveConstraints(0, 0, "ProFileSettings", "ICCFile", solutions));
    EXPECT_EQ(data.options["MonitorICCSetting"], "");
    // The default for the choice is handed back in the solutions, whereas the path is emptied in
    // the data directly.
    EXPECT_TRUE(solutions.Contains("ProfileMonitor", "None"));
    auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"4094|printer.icc");
    // Nothing to check now: the inner verdict stands.
    Qzpf::CWhyCstInfo again;
    // The resolution emptied the path, and an empty path never counts as refused; without that the
    // same change would be caught again.
    EXPECT_EQ(radio.CheckConstraintDefault(0, 0, "ProFileSettings", "ICCFile", again), 0);
    // A good file passes; a failed solution is not touched.
    data.options["InputImageICCSetting"] = "C:\\Profiles\\good.icc";
    Qzpf::CWhyCstInfo good;
    EXPECT_EQ(combo.CheckConstraintDefault(0, 0, "ProfileInputImage", "FileName", good), 0);
    data.options["InputImageICCSetting"] = "C:\\Profiles\\short.icc";
    // The file now stored would be refused with -3, but a failed inner resolution has to end the
    // work first: the path stays and no box appears.
    data.solves = false;
    Qzpf::CFinalSolutionsInfo none;
    EXPECT_FALSE(combo.ResolveConstraints(0, 0, "ProfileInputImage", "FileName", none));
    EXPECT_EQ(data.options["InputImageICCSetting"], "C:\\Profiles\\short.icc");
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
}

// The IDs 31 and 32 are the ones the browse test ties to the layout names of its two buttons.
constexpr char kProfileButtonsScript[] = R"rc(
100 DIALOGEX 0, 0, 200, 60
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    PUSHBUTTON      "Browse", 31, 5, 5, 50, 14
    PUSHBUTTON      "Browse", 32, 60, 5, 50, 14
    PUSHBUTTON      "Defaults", 33, 115, 5, 50, 14
END
)rc";

// Hands the notification straight to the button, without the window's message dispatch, in the
// form Windows uses: the ID and code in wParam, the control's window in lParam.
INT_PTR ClickButton(Qzpf::CCtrlBase& button, int id, HWND dialog) {
    Qzpf::CMsgInfo message(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)), dialog);
    return button.OnCommand(message);
}

// Scripted answers stand for the user and are used up in the order they are pushed. Nothing is
// stored until a file passes, so both a refused file and a cancel must leave the options alone.
TEST_F(ColourProfileTest, BrowseAsksAgainUntilAProfilePassesOrTheUserCancels) {
    ShowDialog(kProfileButtonsScript, "profile.dll");
    // The classic dialog; the system's colour folder exists.
    setOsVersion(5, 1);
    writeFile(u"C:\\Windows\\System32\\Spool\\Drivers\\Color\\sRGB.icm",
              IccHeader("mntr", "RGB ", "XYZ ", "acsp"));
    data_.layoutResources[{"BTN_C002_Pro_BrowseMonitor", "Resource"}] = 31;
    data_.layoutResources[{"BTN_C002_InputImage", "Resource"}] = 32;
    // The first two strings are labels whose "%s" takes the pattern from the last two, which gives
    // "ICC profiles (*.icc;*.icm)" in the filter.
    data_.defaultStrings = {{20375, u"ICC profiles (%s)"},
                            {20376, u"All files (%s)"},
                            {20377, u"*.icc;*.icm"},
                            {20378, u"*.*"}};
    data_.featureNames["ProFileBrowseTitle"] = u"Choose a profile";
    // This button and the one for input images below are built alike except for the name, so the
    // name decides which path and choice are written.
    Qzpf::CButton_BrowseProFile monitor(&owner_, &data_, dialog_, "BTN_C002_Pro_BrowseMonitor",
                                        "CTAB_C002_ProFileSettings");
    // A short file, then a printer profile, then a good one.
    qz::PushFileDialogAnswer({u"C:\\Profiles\\short.icc"});
    qz::PushFileDialogAnswer({u"C:\\Profiles\\printer.icc"});
    qz::PushFileDialogAnswer({u"C:\\Profiles\\good.icc"});
    // The result 1 says that the click was handled, not that a file was taken; the cancelled run
    // below returns 1 as well.
    EXPECT_EQ(ClickButton(monitor, 31, dialog_), 1);
    EXPECT_EQ(data_.options["MonitorICCSetting"], "C:\\Profiles\\good.icc");
    EXPECT_EQ(data_.options["ProfileMonitor"], "FileName");
    auto dialogs = qz::TakeFileDialogLog();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].title, u"Choose a profile");
    // The filter holds pairs of label and pattern, in the order in which the dialog offers them.
    EXPECT_EQ(dialogs[0].filter,
              (std::vector<std::u16string>{u"ICC profiles (*.icc;*.icm)", u"*.icc;*.icm",
                                           u"All files (*.*)", u"*.*"}));
    // The expected folder is built from the system directory reported by the platform, not from a
    // fixed path.
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(dialogs[0].initialDir, std::u16string(system) + u"\\Spool\\Drivers\\Color");
    auto boxes = qz::TakeMessageBoxLog();
    // Three dialogs but two boxes: each refused file is reported before the next question, and the
    // accepted one is not.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"4094|short.icc");
    EXPECT_EQ(boxes[1].text, u"4094|printer.icc");

    // Cancelling after a refused file leaves the previous path in place.
    Qzpf::CButton_BrowseProFile input(&owner_, &data_, dialog_, "BTN_C002_InputImage",
                                      "CTAB_C002_ProFileSettings");
    data_.options["InputImageICCSetting"] = "C:\\Profiles\\scan.icm";
    qz::PushFileDialogAnswer({u"C:\\Profiles\\printer.icc"});
    // An answer without a path is a cancel, which ends the loop.
    qz::PushFileDialogAnswer({std::nullopt});
    EXPECT_EQ(ClickButton(input, 32, dialog_), 1);
    EXPECT_EQ(data_.options["InputImageICCSetting"], "C:\\Profiles\\scan.icm");
    // The choice was "Monitor" before the click and still is, so "FileName" is set only together
    // with an accepted path.
    EXPECT_EQ(data_.options["ProfileInputImage"], "Monitor");
    EXPECT_EQ(qz::TakeFileDialogLog().size(), 2u);
    EXPECT_EQ(qz::TakeMessageBoxLog().at(0).caption, u"4093|%1");
    // Not a click: nothing opens.
    Qzpf::CMsgInfo focus(WM_COMMAND, MAKEWPARAM(32, BN_SETFOCUS), 0, dialog_);
    EXPECT_EQ(input.OnCommand(focus), 0);
    EXPECT_TRUE(qz::TakeFileDialogLog().empty());
}

TEST_F(ColourProfileTest, DefaultsEmptyBothPathsFirst) {
    ShowDialog(kProfileButtonsScript, "profile.dll");
    data_.options["MonitorICCSetting"] = "C:\\Profiles\\good.icc";
    data_.options["InputImageICCSetting"] = "C:\\Profiles\\scan.icm";
    // The colour tab's button inherits ExecuteDefault unchanged, so this run covers the settings
    // page's button too.
    Qzpf::CButton_DefaultColor defaults(&owner_, &data_, dialog_, "BTN_T011_Defaults",
                                        "TAB_T011_Color");
    // Calls recorded so far would shift the indexes checked below.
    data_.setCalls.clear();
    defaults.ExecuteDefault();
    // At least two, since the page's own defaults follow and may set further options; only the
    // first two calls are fixed.
    ASSERT_GE(data_.setCalls.size(), 2u);
    EXPECT_EQ(data_.setCalls[0], (std::pair<std::string, std::string>{"MonitorICCSetting", ""}));
    EXPECT_EQ(data_.setCalls[1], (std::pair<std::string, std::string>{"InputImageICCSetting", ""}));
}

// The profile choices: the description's named options, then the stored
// file's name standing for "FileName". "NeedOptionUpdate" 0 keeps the list
// from being rebuilt on each refresh, as the description asks for lists
// that do not change.
class ProfileComboData : public ProfileData {
  public:
    // Answers one keyword and fails for the others, so nothing but the update rule is described by
    // attributes here.
    HRESULT GetFeatureAttribute(PCSTR, PCSTR keyword, DWORD* type, const BYTE** value,
                                DWORD* size) override {
        // The caller receives a pointer to this byte and reads it after the return, so it must not
        // be a local on the stack.
        static constexpr BYTE kNoUpdate[] = {0};
        if (std::string(keyword) != "NeedOptionUpdate") return E_FAIL;
        *type = 0;
        *value = kNoUpdate;
        *size = 1;
        return S_OK;
    }
};

constexpr char kProfileComboScript[] = R"rc(
100 DIALOGEX 0, 0, 200, 60
STYLE DS_CONTROL | WS_CHILD | WS_VISIBLE
BEGIN
    COMBOBOX        40, 5, 5, 120, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
END
)rc";

// Takes one combo box through the life of a stored file: none, taken, replaced, deselected and
// picked again, then removed. Since the description asks for no rebuilding, each change in the
// list has to come from the profile code noticing it.
TEST_F(ColourProfileTest, TheComboListsTheNamedChoicesAndTheStoredFileLast) {
    ShowDialog(kProfileComboScript, "profile_combo.dll");
    ProfileComboData data;
    data.manager = &model_;
    ControlCstHandler inner(data);
    // The handler and the data are declared before the combo box and so are destroyed after it,
    // which keeps the pointers it was given valid.
    data.cstHandler = &inner;
    data.layoutResources[{"CMB_C002_PRO_MONITOR", "Resource"}] = 40;
    data.layoutFeature["CMB_C002_PRO_MONITOR"] = "ProfileMonitor";
    // "FileName" and "Unnamed" get no display name and are left out, so list positions differ from
    // option positions: "sRGB" is option 3 here but item 1 in the box.
    data.optionLists["ProfileMonitor"] = {"FileName", "None", "Unnamed", "sRGB"};
    data.optionNames[{"ProfileMonitor", "None"}] = u"None";
    data.optionNames[{"ProfileMonitor", "sRGB"}] = u"sRGB IEC61966-2.1";
    data.options = {
        {"ProFileSettings", "ICCFile"}, {"ProfileMonitor", "sRGB"}, {"MonitorICCSetting", ""}};
    Qzpf::CComboBox_ProFile combo(&owner_, &data, dialog_, "CMB_C002_PRO_MONITOR");
    ASSERT_TRUE(combo.Initialize());
    combo.OnShowDisplay(0);
    using Items = std::vector<std::u16string>;
    // Without a stored file: the options with a name, in their order.
    EXPECT_EQ(qz::ui::Items(Item(40)), (Items{u"None", u"sRGB IEC61966-2.1"}));
    EXPECT_EQ(qz::ui::Selection(Item(40)), 1);
    EXPECT_EQ(combo.GetCurrentOptionDisplayName(), u"sRGB IEC61966-2.1");

    // A file taken by the browse button: its name last, and chosen.
    data.options["MonitorICCSetting"] = "C:\\Profiles\\good.icc";
    data.options["ProfileMonitor"] = "FileName";
    combo.UpdateDisplay();
    // "FileName" is the first option of the description, yet the file's name standing for it is
    // added after the named ones, as item 2.
    EXPECT_EQ(qz::ui::Items(Item(40)), (Items{u"None", u"sRGB IEC61966-2.1", u"good.icc"}));
    EXPECT_EQ(qz::ui::Selection(Item(40)), 2);
    EXPECT_EQ(combo.SelectedText(), u"good.icc");
    EXPECT_EQ(combo.GetCurrentOptionDisplayName(), u"good.icc");

    // Another file while the choice stays "FileName": the list follows.
    data.options["MonitorICCSetting"] = "C:\\Profiles\\scan.icm";
    // The option's value is the same as before, so a comparison of values would see no change; the
    // shown name "good.icc" against the stored "scan.icm" is what triggers the refill.
    combo.UpdateDisplay();
    EXPECT_EQ(qz::ui::Items(Item(40)), (Items{u"None", u"sRGB IEC61966-2.1", u"scan.icm"}));
    EXPECT_EQ(combo.SelectedText(), u"scan.icm");

    // Picking a named choice through the list takes that option.
    SendMessageW(Item(40), CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL sends no notification, so the one a user's pick would cause is built by hand.
    // It carries no item index; the handler reads the selection itself, which is why the same
    // message serves for the second pick.
    Qzpf::CMsgInfo pick(WM_COMMAND, MAKEWPARAM(40, CBN_SELENDOK),
                        reinterpret_cast<LPARAM>(Item(40)), dialog_);
    combo.OnSelEndOK(pick);
    EXPECT_EQ(data.options["ProfileMonitor"], "None");
    // ...and the file's name again takes "FileName".
    combo.UpdateDisplay();
    SendMessageW(Item(40), CB_SETCURSEL, 2, 0);
    combo.OnSelEndOK(pick);
    EXPECT_EQ(data.options["ProfileMonitor"], "FileName");

    // The path emptied (the Defaults button): the name leaves the list.
    data.options["MonitorICCSetting"] = "";
    data.options["ProfileMonitor"] = "None";
    combo.UpdateDisplay();
    EXPECT_EQ(qz::ui::Items(Item(40)), (Items{u"None", u"sRGB IEC61966-2.1"}));
    EXPECT_EQ(qz::ui::Selection(Item(40)), 0);

    // With the wider drop-down of the description, a long file name widens it.
    data.options["pfsst_UseComboBoxExtension"] = "On";
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless the structure's size is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(Item(40), &info));
    const int itemWidth = info.rcItem.right - info.rcItem.left;
    combo.UpdateDisplay();
    EXPECT_FALSE(combo.IsTextTruncated());
    // The name has 64 characters, while 120 dialog units hold about 30 of average width, so the
    // text cannot fit the closed box and the drop-down must grow past the item's width.
    data.options["MonitorICCSetting"] = "C:\\Profiles\\" + std::string(60, 'w') + ".icc";
    data.options["ProfileMonitor"] = "FileName";
    combo.UpdateDisplay();
    EXPECT_EQ(combo.SelectedText(), qz::ToUtf16(std::string(60, 'w') + ".icc"));
    EXPECT_TRUE(combo.IsTextTruncated());
    EXPECT_GT(combo.GetDroppedWidth(), itemWidth);
}

}  // namespace
}  // namespace qztest
