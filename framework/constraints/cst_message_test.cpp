/*
 * Shows constraint messages against a fake data manager and checks the message box each one would
 * have put up: caption, text, style, owner and answer. The data manager's maps supply the names,
 * settings and strings; a message composes its text from them; the box layer logs the box and
 * gives back a queued or default answer. An answer is therefore queued before a call, and the log
 * is taken after it. One fixture uses strings that spell their own ids, the other loads the sample
 * printer's real strings and keeps "don't show again" choices. Both reset the box layer and the
 * kept version answers around each test.
 */
#include "framework/constraints/cst_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/constraints/cst_message_creator.h"
#include "framework/constraints/cst_messages.h"
#include "framework/description/resource_handler.h"
#include "framework/model/os_helpers_seams.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/printer_id.h"
#include "platform/base/text.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

// The fake data manager with display names, macro answers and resource
// strings of its own.
class TextDataMgr : public qztest::FakeDataMgr {
  public:
    // Filled by FillSettings. A name without an entry makes the lookup fail, which is how the
    // tests get a setting without a text, such as "Nameless".
    std::map<std::string, std::u16string> featureNames;
    // Keyed by feature and option together, so an option is found only under the feature it was
    // entered for.
    std::map<std::pair<std::string, std::string>, std::u16string> optionNames;
    // Keyed by the exact expression text, such as "@CM_NoConstraintMessageFeatures"; nothing is
    // evaluated. An absent key plays a macro the description lacks.
    std::map<std::string, CstOptionSet> macros;
    // When empty, strings come from the resource handler.
    std::map<UINT, std::u16string> strings;

    // On a failed lookup the caller's name is left as it was, so only the return value tells
    // whether there is a text.
    bool GetFeatureDisplayName(const std::string& feature, std::u16string& name) override {
        auto it = featureNames.find(feature);
        if (it == featureNames.end()) return false;
        name = it->second;
        return true;
    }
    bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                              std::u16string& name) override {
        auto it = optionNames.find({feature, option});
        if (it == optionNames.end()) return false;
        name = it->second;
        return true;
    }
    // Appends to the caller's set instead of replacing it, and leaves it alone when the expression
    // is unknown. The second argument plays no part.
    bool EvaluateMacro(const char* expression, const char*, CstOptionSet& options) override {
        auto it = macros.find(expression);
        if (it == macros.end()) return false;
        options.insert(options.end(), it->second.begin(), it->second.end());
        return true;
    }
    // One entry in strings is enough to cut off the resource handler: from then on an id without
    // an entry fails, whatever DLL is named. The tests of absent strings rely on this with ids
    // 9998 and 9999.
    bool LoadResourceString(std::u16string_view dlls, UINT id, std::u16string& text) override {
        if (strings.empty()) return FakeDataMgr::LoadResourceString(dlls, id, text);
        auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }

    // Display names and values of a small printer.
    void FillSettings() {
        // The texts carry marks the messages have to strip. "2-Sided Printing(&D)" is shown as
        // "2-Sided Printing". Where carriage returns split a text, the first part is the default,
        // so Staple shows "Staple", and the part after a control key is the text for that control:
        // "EDT_D005_RetrieveDocName" leads to "Document Name".
        featureNames = {
            {"PaperSize", u"&Paper Size"},
            {"Duplex", u"2-Sided Printing(&D)"},
            {"Staple", u"Staple\rzz_KEY\rStapling"},
            {"Watermark", u"&Watermark"},
            {"HFUserIDPosition", u"User ID Position"},
            {"HFFont", u"Header Font"},
            {"UserID", u"User ID"},
            {"SecurePrintUserID", u"Secure User ID"},
            {"MailboxNumber", u"Mailbox Number"},
            {"RetrieveDocType", u"Retrieve\rCMB_D005_RetrieveDocType\rRetrieve &Type"},
            {"RetrieveDocName", u"Name\rEDT_D005_RetrieveDocName\rDocument Name"},
            {"PopupNote", u"Note"},
            {"Copies", u"Print %s copies\rzz_KEY\rCopies"},
        };
        // The text "Not Printed" is entered under HFUserIDToPrint, not HFUserIDPosition, because
        // an empty position is shown with the text of that other feature's "Off" option.
        optionNames = {
            {{"PaperSize", "A4"}, u"A4"},
            {{"PaperSize", "A5"}, u"A5"},
            {{"Duplex", "Long"}, u"&Long Edge"},
            {{"Staple", "Corner"}, u"Corner\rzz_KEY\rTop Left"},
            {{"Watermark", "None"}, u"(none)"},
            {{"HFUserIDToPrint", "Off"}, u"Not Printed"},
            {{"HFUserIDPosition", "Top"}, u"Top"},
            {{"RetrieveDocType", "ByName"}, u"By Name"},
        };
        // The current settings. wmName gives the watermark text shown for a non-empty name,
        // PopupNote the value message 36 shows, and ShareCustomForm which form limit message 100
        // reports.
        options = {
            {"wmName", "Confidential"}, {"PopupNote", "Back at five"}, {"ShareCustomForm", "On"}};
        // The gaps matter as much as the entries: PopupNote has no minimum, so its lower limit
        // reads "0", and PaperSize has no maximum, so it has no limits. Messages 24 and 48 also
        // show half the maximum, rounded down: 63 gives 31, 80 gives 40 and 64 gives 32. Of the
        // two FormName values the first, 31, is the one shown.
        featureAttributes = {
            {{"UserID", "*MinLength:"}, {"1"}},
            {{"UserID", "*MaxLength:"}, {"32"}},
            {{"PopupNote", "*MaxLength:"}, {"63"}},
            {{"RetrieveDocName", "*MaxLength:"}, {"80"}},
            {{"FormFolder", "*MinLength:"}, {"2"}},
            {{"FormFolder", "*MaxLength:"}, {"64"}},
            {{"FormName", "*MaxLength:"}, {"31", "99"}},
        };
        // One limit is written in hexadecimal and one in decimal, so both forms are exercised:
        // "0x32" must appear in a message as 50, "20" as 20.
        globals = {{"*MaxCommonForm:", "0x32"}, {"*MaxLocalForm:", "20"}};
    }
};

// Each text id with the number of inserts it takes; captions and texts
// without inserts take none.
const std::map<UINT, int>& InsertCounts() {
    // Used twice: Template builds the synthetic strings from these counts, and the sample
    // printer's test holds the real strings to them. A count changed here must therefore match
    // both the message code and the string module.
    static const std::map<UINT, int> counts = {
        {4012, 2}, {4014, 2}, {4017, 4}, {4019, 2}, {4021, 2}, {4023, 1}, {4025, 3},
        {4027, 3}, {4031, 3}, {4039, 2}, {4068, 3}, {4070, 4}, {4078, 1}, {4080, 1},
        {4082, 1}, {4096, 2}, {4098, 1}, {4105, 2}, {4106, 2}, {4126, 3}, {4132, 2},
        {4134, 2}, {4140, 2}, {4141, 1}, {4143, 2}, {4147, 2}, {5002, 1}};
    return counts;
}

// Every string the messages use.
std::vector<UINT> UsedIds() {
    // A message's new string ids belong here. Without an entry the synthetic strings lack the id,
    // its caption or paragraph comes out empty, and the real string is not checked.
    std::vector<UINT> ids;
    for (UINT id = 4011; id <= 4048; ++id) ids.push_back(id);
    for (UINT id : {4061, 4062, 4067, 4068, 4069, 4070, 4071, 4072, 4073, 4074, 4077,
                    4078, 4079, 4080, 4081, 4082, 4095, 4096, 4097, 4098, 4099, 4105,
                    4106, 4107, 4108, 4109, 4110, 4113, 4114, 4119, 4120})
        ids.push_back(id);
    // 4130 and 4131 are left out, so they get no synthetic string and are not looked for in the
    // sample module.
    for (UINT id = 4125; id <= 4171; ++id)
        if (id != 4130 && id != 4131) ids.push_back(id);
    return ids;
}

// The one box shown since the last call.
qz::MessageBoxRecord OnlyBox() {
    // Taking the log also empties it, so a later check that the log is empty covers only what
    // happened since this call.
    auto log = qz::TakeMessageBoxLog();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
    // returning void. The next line therefore has to cope with an empty log and returns a blank
    // record instead of reading a first element that does not exist.
    EXPECT_EQ(log.size(), 1u);
    return log.empty() ? qz::MessageBoxRecord{} : log.front();
}

// Fixture whose strings are their own ids. An expected text such as "4012 Paper Size A5" then
// shows both which string was loaded and which inserts filled it, independent of any real wording.
class CstMessageTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        qz::ResetMessageBoxes();
        // Version answers are kept between calls, so one read under another test's simulated
        // system would otherwise decide the button spacing in message 08.
        ForgetKeptVersionAnswers();
        data_.FillSettings();
        // "<id>" and one " %n" per insert, so each box shows what filled it;
        // 4106 starts a line as the real one does.
        for (UINT id : UsedIds()) data_.strings[id] = Template(id);
        // Ids that no message has as its own; tests pass them to messages whose caption and text
        // ids are arguments. 5002 takes one insert, 5001 and 5003 none.
        for (UINT id : {5001u, 5002u, 5003u}) data_.strings[id] = Template(id);
        // Has to follow the loop over UsedIds, whose plain entry for 4106 it replaces. The string
        // becomes a line feed and "4106 %1 %2", so each listed setting starts a line of its own.
        data_.strings[4106] = u"\n" + Template(4106);
    }
    void TearDown() override {
        // Repeated here so that neither queued answers nor a simulated system version outlive the
        // test, even one that stopped halfway.
        qz::ResetMessageBoxes();
        ForgetKeptVersionAnswers();
        MachineTest::TearDown();
    }

    // Id 4012, with two inserts, gives "4012 %1 %2"; id 4011, which has no count, gives just
    // "4011".
    static std::u16string Template(UINT id) {
        std::u16string text = qz::ToUtf16(std::to_string(id));
        auto it = InsertCounts().find(id);
        // The test against end() comes first, so the count is not read for an id without an entry.
        for (int i = 1; it != InsertCounts().end() && i <= it->second; ++i)
            text += u" %" + qz::ToUtf16(std::to_string(i));
        return text;
    }

    TextDataMgr data_;
    // An arbitrary value, not a real window. It only has to come back unchanged as the owner in
    // the box record.
    HWND owner_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x42));
    // The string map answers in this fixture, so the name given here does not affect which text is
    // found.
    std::u16string key_ = u"qzsample_res.dll";
};

// One call and the box it must produce. Owner and check box are not columns because they are the
// same for each row.
struct Row {
    const char* name;
    // Shows the message; answers the box's result, or 1/0 for a consent.
    std::function<int(IDataMgr*, const std::u16string&, HWND)> show;
    std::u16string caption;
    std::u16string text;
    UINT style;
};

using RecordList = std::vector<CstRecord>;

// M is named by the caller and Args are deduced and captured by value, so the returned function
// can run after this call has ended. Callers pass std::string and std::u16string objects, so the
// captured copies own their characters. The message lives just long enough for its Show.
template <typename M, typename... Args>
std::function<int(IDataMgr*, const std::u16string&, HWND)> ShowOf(Args... args) {
    return [=](IDataMgr* d, const std::u16string& k, HWND o) {
        M m(d, k, o, args...);
        return m.Show();
    };
}

TEST_F(CstMessageTest, EveryMessageShowsItsStringsInsertsAndStyle) {
    // Each record becomes one 4106 line, so the pair adds "\n4106 2-Sided Printing Long Edge\n4106
    // Staple Corner". The rows capture it by reference, which holds because they run inside this
    // test.
    const RecordList two = {{"Duplex", "Long", 0}, {"Staple", "Corner", 0}};
    const std::vector<Row> rows = {
        {"01",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             // The line feed becomes a space and the text is cut at the bracketed range, which is
             // recognised by the two limits with a fullwidth tilde between them. "Copies set "
             // keeps its trailing space, hence the two spaces before the 1 in the expected text.
             return CCstMessage_01(d, k, o).ShowMessage(u"Copies\nset [1\uFF5E999] here", u"1",
                                                        u"999");
         },
         u"4030", u"4031 Copies set  1 999", 48},
        {"05",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_05(d, k, o, "UserID").ShowMessage(u"abc");
         },
         u"4125", u"4126 abc 1 32", 48},
        {"07",
         [&](IDataMgr* d, const std::u16string& k, HWND o) {
             // ConfirmChange answers a bool. As an int, true is 1, the value of IDOK, so consents
             // and box results can share one comparison.
             return int(CCstMessage_07(d, k, o).ConfirmChange("PaperSize", "A5", two));
         },
         u"4011", u"4012 Paper Size A5\n4106 2-Sided Printing Long Edge\n4106 Staple Corner", 48},
        {"07_forNullUserID",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             // The second line is not taken from a record: it pairs the display name of
             // SecurePrintUserID with string 4040, loaded as an insert.
             return int(CCstMessage_07_forNullUserID(d, k, o).ShowMessage("PaperSize", "A4"));
         },
         u"4011", u"4012 Paper Size A4\n4106 Secure User ID 4040", 48},
        {"10",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             // Here the insert and the style are fixed at construction, while the caption and text
             // ids come with the call.
             return CCstMessage_10(d, k, o, u"stored", 65).ShowMessage(5001, 5002);
         },
         u"5001", u"5002 stored", 65},
        {"16.Show", ShowOf<CCstMessage_16>(two), u"4127",
         u"4128\n4106 2-Sided Printing Long Edge\n4106 Staple Corner", 48},
        {"24", ShowOf<CCstMessage_24>(std::string("PopupNote")), u"4016", u"4017 Note 0 63 31", 48},
        {"24_forRetrieveDocName",
         ShowOf<CCstMessage_24_forRetrieveDocName>(std::string("RetrieveDocName"),
                                                   std::string("EDT_D005_RetrieveDocName")),
         u"4016", u"4017 Document Name 0 80 40", 48},
        {"25",
         [&](IDataMgr* d, const std::u16string& k, HWND o) {
             // This entry point brings its own ids, 4129 and 4132; ShowMessage of the same class
             // takes them from the caller.
             return CCstMessage_25(d, k, o).ShowWithDefaultTexts("PaperSize", "A5", {two.front()});
         },
         u"4129", u"4132 Paper Size A5\n4106 2-Sided Printing Long Edge", 48},
        {"26",
         [&](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_26(d, k, o).ShowMessage("PaperSize", "A5", {two.back()});
         },
         u"4133", u"4134 Paper Size A5\n4106 Staple Corner", 48},
        {"29", ShowOf<CCstMessage_29>(std::string("UserID"), LONG(-7)), u"4018", u"4019 User ID -7",
         48},
        {"30", ShowOf<CCstMessage_30>(std::string("UserID"), std::u16string(u"a%1b")), u"4020",
         u"4021 User ID a%1b", 65},
        {"32",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_32(d, k, o).ShowMessage(5001, 5003);
         },
         u"5001", u"5003", 48},
        {"34",
         [&](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_34(d, k, o).ShowMessage(two);
         },
         u"4135", u"4136\n4106 2-Sided Printing Long Edge\n4106 Staple Corner", 48},
        {"35",
         [&](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_35(d, k, o).ShowMessage({two.front()});
         },
         u"4137", u"4138\n4106 2-Sided Printing Long Edge", 48},
        {"36.Show", ShowOf<CCstMessage_36>(std::string("PopupNote")), u"4022", u"4023 Back at five",
         65},
        {"41", ShowOf<CCstMessage_41>(std::string("UserID")), u"4067", u"4068 User ID 1 32", 48},
        {"42_forNullMailboxNumber",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return int(
                 CCstMessage_42_forNullMailboxNumber(d, k, o).ShowMessage("PaperSize", "A4"));
         },
         u"4038", u"4039 Paper Size A4\n4106 Mailbox Number 4041", 48},
        {"42_forNullDocName",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             // The first insert is itself a string, loaded by id 5001. The second is the control's
             // text of RetrieveDocType, "Retrieve &Type" without its mark, and not the default
             // "Retrieve".
             return int(
                 CCstMessage_42_forNullDocName(d, k, o).ShowMessage(5001, "RetrieveDocType"));
         },
         u"4038", u"4039 5001 Retrieve Type\n4106 Document Name 4042", 48},
        {"48", ShowOf<CCstMessage_48>(), u"4069", u"4070 2 64 32 31", 48},
        {"54", ShowOf<CCstMessage_54>(std::string("UserID")), u"4024", u"4025 User ID 1 32", 48},
        {"55",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             // The length 70 comes from the caller, the limit 63 from the feature's *MaxLength:
             // attribute.
             return CCstMessage_55(d, k, o).ShowMessage("PopupNote", 70);
         },
         u"4026", u"4027 Note 70 63", 48},
        {"57", ShowOf<CCstMessage_57>(std::string("UserID"), std::u16string(u"x y")), u"4099",
         u"4105 User ID x y", 48},
        {"59",
         [&](IDataMgr* d, const std::u16string& k, HWND o) {
             // The closing question, 4141, repeats the value and follows the list directly,
             // because paragraphs are joined without a separator.
             return int(CCstMessage_59(d, k, o, "UserID", u"Guest").ConfirmFeature(two));
         },
         u"4139",
         u"4140 User ID Guest\n4106 2-Sided Printing Long Edge\n4106 Staple Corner4141 Guest", 65},
        {"60",
         [&](IDataMgr* d, const std::u16string& k, HWND o) {
             return int(CCstMessage_60(d, k, o, "UserID", u"Guest").ConfirmFeature({two.front()}));
         },
         u"4142", u"4143 User ID Guest\n4106 2-Sided Printing Long Edge", 48},
        {"61",
         [&](IDataMgr* d, const std::u16string& k, HWND o) {
             // With no records the list adds nothing, not even an empty line.
             return int(CCstMessage_61(d, k, o, "UserID", u"Guest").ConfirmFeature({}));
         },
         u"4146", u"4147 User ID Guest", 48},
        {"86",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             // The setting's name and value are passed as ready texts, so "Tray" and "Auto" reach
             // the 4106 line without a display name lookup.
             return CCstMessage_86(d, k, o).ShowMessage("Duplex", u"Tray", u"Auto");
         },
         u"4097", u"4098 2-Sided Printing\n4106 Tray Auto", 48},
        {"90",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_90(d, k, o, "UserID").ShowMessage(5001, 5002);
         },
         u"5001", u"5002 User ID", 48},
        {"94",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_94(d, k, o).ShowMessage(5001, 5003);
         },
         u"5001", u"5003", 68},
        {"96",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_96(d, k, o).ShowMessage("UserID");
         },
         u"4095", u"4096 User ID 32", 48},
        {"97",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_97(d, k, o).ShowMessage(5001, 5002, u"given");
         },
         u"5001", u"5002 given", 68},
        {"98",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_98(d, k, o).ShowMessage(u"it failed");
         },
         u"4077", u"4078 it failed", 48},
        {"99",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             // The change is left empty because the text does not use it. The 50 is the "0x32" of
             // *MaxCommonForm:.
             return int(CCstMessage_99(d, k, o).ConfirmChange("", "", {}));
         },
         u"4079", u"4080 50", 65},
        {"100",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             // Shows 50 because ShareCustomForm is "On" in FillSettings; with "Off" the same call
             // shows the local limit, 20.
             return int(CCstMessage_100(d, k, o).ConfirmChange("", "", {}));
         },
         u"4081", u"4082 50", 48},
        {"102",
         [](IDataMgr* d, const std::u16string& k, HWND o) {
             return CCstMessage_102(d, k, o).ShowMessage(5001, 5003);
         },
         u"5001", u"5003", 65},
    };
    // No answer is queued for the rows, so each box gives its default. MB_YESNO + 64 is 68, the
    // style of rows 94 and 97, whose default is IDYES; the other styles, 48 and 65, give IDOK.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The default button answers (a consent counts as 1).
        EXPECT_EQ(row.show(&data_, key_, owner_), row.style == MB_YESNO + 64 ? IDYES : IDOK);
        const qz::MessageBoxRecord box = OnlyBox();
        EXPECT_EQ(box.caption, row.caption);
        EXPECT_EQ(box.text, row.text);
        EXPECT_EQ(box.style, row.style);
        EXPECT_EQ(box.owner, owner_);
        EXPECT_FALSE(box.withCheckBox);
    }
}

TEST_F(CstMessageTest, FixedMessagesShowTheirTwoStrings) {
    struct Fixed {
        // Held through the base class, so the loop below also checks that Show is reached by
        // virtual dispatch.
        std::unique_ptr<CCstMessage> message;
        const char16_t* caption;
        const char16_t* text;
        UINT style;
    };
    // The pointer argument only carries the type M into the template and is never dereferenced,
    // which is why the table can pass null.
    auto make = [&]<typename M>(M*, const char16_t* c, const char16_t* t, UINT s) {
        return Fixed{std::make_unique<M>(&data_, key_, owner_), c, t, s};
    };
    Fixed all[] = {
        make((CCstMessage_31*)nullptr, u"4061", u"4062", 65),
        make((CCstMessage_44*)nullptr, u"4113", u"4114", 65),
        make((CCstMessage_50*)nullptr, u"4107", u"4108", 48),
        make((CCstMessage_51*)nullptr, u"4109", u"4110", 48),
        make((CCstMessage_68*)nullptr, u"4043", u"4044", 48),
        make((CCstMessage_70*)nullptr, u"4045", u"4046", 48),
        make((CCstMessage_75*)nullptr, u"4036", u"4037", 48),
        make((CCstMessage_76*)nullptr, u"4028", u"4029", 48),
        make((CCstMessage_78*)nullptr, u"4032", u"4033", 65),
        make((CCstMessage_79*)nullptr, u"4034", u"4035", 48),
        make((CCstMessage_80*)nullptr, u"4073", u"4074", 48),
        make((CCstMessage_81*)nullptr, u"4071", u"4072", 48),
        make((CCstMessage_87*)nullptr, u"4047", u"4048", 48),
        make((CCstMessage_104*)nullptr, u"4119", u"4120", 48),
        make((CCstMessage_106*)nullptr, u"4144", u"4145", 48),
        make((CCstMessage_107*)nullptr, u"4150", u"4151", 48),
        make((CCstMessage_108*)nullptr, u"4152", u"4153", 48),
        make((CCstMessage_109*)nullptr, u"4154", u"4155", 48),
        make((CCstMessage_110*)nullptr, u"4156", u"4157", 48),
        make((CCstMessage_111*)nullptr, u"4148", u"4149", 48),
        make((CCstMessage_112*)nullptr, u"4166", u"4167", 48),
        make((CCstMessage_113*)nullptr, u"4158", u"4159", 48),
        make((CCstMessage_114*)nullptr, u"4164", u"4165", 48),
        make((CCstMessage_115*)nullptr, u"4160", u"4161", 48),
        make((CCstMessage_116*)nullptr, u"4162", u"4163", 48),
        make((CCstMessage_117*)nullptr, u"4168", u"4169", 48),
        make((CCstMessage_K001*)nullptr, u"4170", u"4171", 48),
    };
    for (Fixed& f : all) {
        SCOPED_TRACE(qz::ToUtf8(f.caption));
        // IDCANCEL differs from the default answer, so getting it back proves that Show returns
        // the box's own result and not a constant. It is queued for the boxes of style 48 too.
        qz::PushMessageBoxAnswer({IDCANCEL});
        EXPECT_EQ(f.message->Show(), IDCANCEL);
        const qz::MessageBoxRecord box = OnlyBox();
        EXPECT_EQ(box.caption, f.caption);
        EXPECT_EQ(box.text, f.text);
        EXPECT_EQ(box.style, f.style);
    }
}

TEST_F(CstMessageTest, ConsentIsOkOrYes) {
    struct Case {
        int answer;
        bool consent;
    } cases[] = {{IDOK, true}, {IDYES, true}, {IDCANCEL, false}, {IDNO, false}, {IDABORT, false}};
    // One queued answer serves one box, so it is queued again before each of the seven calls. A
    // call that showed no box would leave its answer to the next one and upset the count at the
    // end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        qz::PushMessageBoxAnswer({c.answer});
        EXPECT_EQ(CCstMessage_07(&data_, key_, owner_).ConfirmChange("PaperSize", "A5", {}),
                  c.consent);
        qz::PushMessageBoxAnswer({c.answer});
        EXPECT_EQ(CCstMessage_08(&data_, key_, owner_, 68).ShowMessage("PaperSize", "A5", {}, {}),
                  c.consent);
        qz::PushMessageBoxAnswer({c.answer});
        EXPECT_EQ(CCstMessage_59(&data_, key_, owner_, "UserID", u"x").ConfirmFeature({}),
                  c.consent);
        qz::PushMessageBoxAnswer({c.answer});
        EXPECT_EQ(CCstMessage_99(&data_, key_, owner_).ConfirmChange("", "", {}), c.consent);
        // Messages that only inform agree whatever the answer.
        qz::PushMessageBoxAnswer({c.answer});
        EXPECT_TRUE(CCstMessage_16(&data_, key_, owner_).ConfirmChange("PaperSize", "A5", {}));
        qz::PushMessageBoxAnswer({c.answer});
        EXPECT_TRUE(CCstMessage_60(&data_, key_, owner_, "UserID", u"x").ConfirmFeature({}));
        qz::PushMessageBoxAnswer({c.answer});
        EXPECT_TRUE(CCstMessage_100(&data_, key_, owner_).ConfirmChange("", "", {}));
        // Also empties the log for the next round. Seven is one box for each call above, which
        // proves that the informing messages really were shown and did not agree silently.
        EXPECT_EQ(qz::TakeMessageBoxLog().size(), 7u);
    }
}

TEST_F(CstMessageTest, SelectionConfirmationListsConflictsThenChanges) {
    CCstMessage_08 message(&data_, key_, owner_, 68);
    // Only Duplex should survive: PaperSize is the changed feature, even though its option
    // differs, and "Nameless" has no display name.
    const RecordList conflicts = {
        {"PaperSize", "A4", 0}, {"Duplex", "Long", 0}, {"Nameless", "x", 0}};
    const RecordList solutions = {{"Staple", "Corner", 0}, {"PaperSize", "A4", 0}};
    EXPECT_TRUE(message.ShowMessage("PaperSize", "A5", conflicts, solutions));
    const qz::MessageBoxRecord box = OnlyBox();
    EXPECT_EQ(box.caption, u"4013");
    EXPECT_EQ(box.style, 68u);
    // The changed feature is left out of both lists, and so is a setting without a text.
    EXPECT_EQ(box.text,
              u"4014 Paper Size A5\n4106 2-Sided Printing Long Edge4015\n4106 Staple Corner");

    // Before Vista the buttons get two more lines of room.
    setOsVersion(5, 1);
    // Without this the answer kept from the first box would still be used and the simulated
    // version would have no effect.
    ForgetKeptVersionAnswers();
    EXPECT_TRUE(message.ShowMessage("PaperSize", "A5", {}, {}));
    // Both lists are empty, so 4015 follows the first paragraph directly; the two line feeds at
    // the end are the added room.
    EXPECT_EQ(OnlyBox().text, u"4014 Paper Size A54015\n\n");

    // A change without a text asks nothing and is refused.
    EXPECT_FALSE(message.ShowMessage("Nameless", "x", conflicts, solutions));
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
}

TEST_F(CstMessageTest, NotAllowListsEachConflictingFeatureOnce) {
    // The second Duplex record is dropped because its feature is already listed; the first one,
    // "Long", is the one shown.
    const RecordList conflicts = {{"Duplex", "Long", 0},
                                  {"Staple", "Corner", 0},
                                  {"Duplex", "Short", 0},
                                  {"Nameless", "x", 0}};
    EXPECT_TRUE(CCstMessage_07(&data_, key_, owner_).ConfirmChange("PaperSize", "A5", conflicts));
    EXPECT_EQ(OnlyBox().text,
              u"4012 Paper Size A5\n4106 2-Sided Printing Long Edge\n4106 Staple Corner");
    // No text for the change: no box, no consent.
    EXPECT_FALSE(CCstMessage_07(&data_, key_, owner_).ConfirmChange("Nameless", "x", conflicts));
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
}

TEST_F(CstMessageTest, FeaturesListedByTheMacroGetNoMessage) {
    // The two names test two effects: PaperSize is the changed feature, which stops the whole
    // message, and Staple is a conflict, which only drops out of the list.
    data_.macros["@CM_NoConstraintMessageFeatures"] = {"PaperSize", "Staple"};
    const RecordList conflicts = {{"Staple", "Corner", 0}, {"Duplex", "Long", 0}};
    // Silenced means refused here: no box appears, yet the result is no consent, the same as for a
    // change without a text.
    EXPECT_FALSE(CCstMessage_07(&data_, key_, owner_).ConfirmChange("PaperSize", "A5", conflicts));
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
    // Listed features are left out of other messages' lists too.
    EXPECT_TRUE(CCstMessage_07(&data_, key_, owner_).ConfirmChange("Duplex", "Long", conflicts));
    // Duplex appears twice because message 07, unlike message 08, does not leave the changed
    // feature out of its list.
    EXPECT_EQ(OnlyBox().text, u"4012 2-Sided Printing Long Edge\n4106 2-Sided Printing Long Edge");
    // A macro the description lacks silences nothing.
    data_.macros.clear();
    EXPECT_TRUE(CCstMessage_07(&data_, key_, owner_).ConfirmChange("PaperSize", "A5", {}));
    EXPECT_EQ(OnlyBox().text, u"4012 Paper Size A5");
}

TEST_F(CstMessageTest, ConflictTextsOfSpecialFeatures) {
    struct Case {
        const char* feature;
        const char* option;
        std::u16string feature16;
        std::u16string option16;
    } cases[] = {
        // The watermark's name: "None" when empty, else the current text.
        {"wmName", "", u"Watermark", u"(none)"},
        {"wmName", "Other", u"Watermark", u"Confidential"},
        // Header and footer positions: empty means not printed.
        {"HFUserIDPosition", "", u"User ID Position", u"Not Printed"},
        {"HFUserIDPosition", "Top", u"User ID Position", u"Top"},
        // A font name is its own text.
        {"HFFont", "Arial \xc3\xa9", u"Header Font", u"Arial \u00e9"},
        // Default variants, accelerator marks removed.
        {"Staple", "Corner", u"Staple", u"Corner"},
        {"Duplex", "Long", u"2-Sided Printing", u"Long Edge"},
        // A display text made as a template gives its leading words.
        {"Copies", "", u"Print ", u""},
        // An option without a display name still names the feature.
        {"PaperSize", "Huge", u"Paper Size", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "/" + c.option);
        // Message 16 is used because its texts put the watermark in place of wmName; the base
        // class, checked after the loop, looks wmName up as it stands and finds nothing.
        CCstMessage_16 message(&data_, key_, owner_);
        std::vector<std::u16string> inserts;
        // The option "Other" never shows up in the result: for a non-empty name the current
        // setting, "Confidential", is used. The call succeeds even when the option's text is
        // empty, so success only means that the feature could be named.
        ASSERT_TRUE(message.BuildConflictText(c.feature, c.option, inserts));
        EXPECT_EQ(inserts, (std::vector<std::u16string>{c.feature16, c.option16}));
    }
    // The base message names the watermark's name by its own display name,
    // which it does not have: no text.
    CCstMessage plain(&data_, key_, owner_);
    std::vector<std::u16string> inserts;
    EXPECT_FALSE(plain.BuildConflictText("wmName", "", inserts));
    // A failed call must leave the inserts empty, so a caller cannot show a half-filled line.
    EXPECT_TRUE(inserts.empty());
}

TEST_F(CstMessageTest, ChangeListsEverySolutionButTheChangeItself) {
    const RecordList solutions = {
        {"PaperSize", "A5", 0}, {"PaperSize", "A4", 0}, {"wmName", "", 0}, {"Nameless", "x", 0}};
    EXPECT_TRUE(CCstMessage_16(&data_, key_, owner_).ConfirmChange("PaperSize", "A5", solutions));
    // Only the exact pair PaperSize and A5 is skipped; PaperSize with A4 stays. Message 08
    // differs, leaving out records of the changed feature whatever their option.
    const qz::MessageBoxRecord box = OnlyBox();
    EXPECT_EQ(box.caption, u"4127");
    EXPECT_EQ(box.text, u"4128\n4106 Paper Size A4\n4106 Watermark (none)");
}

TEST_F(CstMessageTest, ParagraphTemplatesAreFilledSafely) {
    CMessage message(&data_, key_, owner_, MB_OK);
    message.SetCaption(u"c");
    // With inserts but naming none: unchanged.
    message.AddParagraph(u"No inserts here.", {u"x"});
    // Without inserts: percent sequences stay as they are.
    message.AddParagraph(u" %1 at 100%", {});
    // Names %3 with two inserts: refused, so the text stays as it is (the
    // inserts are not read past their end).
    message.AddParagraph(u" %1/%2/%3", {u"a", u"b"});
    // A template ending in '%' is refused the same way.
    message.AddParagraph(u" %1 50%", {u"a"});
    // Inserts are picked by number, not by position, so "b" comes before "a", and %n becomes a
    // carriage return and line feed.
    message.AddParagraph(u" %2-%1%n", {u"a", u"b"});
    // Paragraphs are joined with nothing between them, which is why the templates bring their own
    // leading spaces. Composing changes nothing: the same call after Show gives the same text
    // again.
    EXPECT_EQ(message.ComposeText(), u"No inserts here. %1 at 100% %1/%2/%3 %1 50% b-a\r\n");
    EXPECT_EQ(message.Show(), IDOK);
    EXPECT_EQ(OnlyBox().text, message.ComposeText());

    // A missing string: an empty caption or paragraph, never a failure.
    CMessage missing(&data_, key_, owner_, MB_OK);
    // Neither 9999 nor 9998 is in the string map, so both loads fail; the later paragraph must
    // still be shown.
    missing.LoadCaption(9999);
    missing.AddParagraphFromId(9998, {u"x"});
    missing.AddParagraph(u"tail", {});
    EXPECT_EQ(missing.Show(), IDOK);
    const qz::MessageBoxRecord box = OnlyBox();
    EXPECT_EQ(box.caption, u"");
    EXPECT_EQ(box.text, u"tail");
}

TEST_F(CstMessageTest, ResourceTemplateNamingTooManyInsertsIsShownLiterally) {
    // Message 07 supplies two inserts, the feature and the option. Since %3 has none, the whole
    // template is left unfilled, not just that one place.
    data_.strings[4012] = u"%1 cannot be %2 (%3)";
    EXPECT_TRUE(CCstMessage_07(&data_, key_, owner_).ConfirmChange("PaperSize", "A5", {}));
    EXPECT_EQ(OnlyBox().text, u"%1 cannot be %2 (%3)");
}

TEST_F(CstMessageTest, SmallCasesOfSomeMessages) {
    // 01: without the range the text is kept; only the first line feed goes.
    CCstMessage_01(&data_, key_, owner_).ShowMessage(u"a\nb\nc [1~9]", u"1", u"9");
    // The plain "~" is not the fullwidth tilde of a range, so the bracket stays in the text. The
    // second line feed stays as well, and 1 and 9 are still appended as inserts.
    EXPECT_EQ(OnlyBox().text, u"4031 a b\nc [1~9] 1 9");
    // 25: nothing shown without a text of the change.
    EXPECT_EQ(CCstMessage_25(&data_, key_, owner_).ShowMessage(5001, 5002, "Nameless", "x", {}), 0);
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
    // 100: the local limit when forms are not shared; no box when that cannot be read.
    data_.options["ShareCustomForm"] = "Off";
    EXPECT_TRUE(CCstMessage_100(&data_, key_, owner_).ConfirmChange("", "", {}));
    // The 20 is *MaxLocalForm:, where the table above got 50 for the same message with sharing on.
    EXPECT_EQ(OnlyBox().text, u"4082 20");
    // Erasing differs from "Off": with no setting there is no telling which limit applies, so the
    // message shows nothing and refuses.
    data_.options.erase("ShareCustomForm");
    EXPECT_FALSE(CCstMessage_100(&data_, key_, owner_).ConfirmChange("", "", {}));
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
    // 36 with the value given.
    CCstMessage_36(&data_, key_, owner_, "PopupNote").ShowMessage(u"given");
    EXPECT_EQ(OnlyBox().text, u"4023 given");
    // Length limits: "0" without a minimum, false without a maximum.
    CCstMessage plain(&data_, key_, owner_);
    std::u16string minimum, maximum;
    EXPECT_TRUE(plain.GetLengthLimits("PopupNote", minimum, maximum));
    EXPECT_EQ(minimum, u"0");
    EXPECT_EQ(maximum, u"63");
    EXPECT_FALSE(plain.GetLengthLimits("PaperSize", minimum, maximum));
    // Completed shows nothing here.
    EXPECT_EQ(CCstMessage_Completed(&data_, key_, owner_).ShowMessage(), 0);
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
}

TEST_F(CstMessageTest, CreatorPicksTheMessageOfEachAction) {
    CCstMessageCreator creator(&data_, key_, owner_);
    // The creator hands over ownership, so each message goes straight into the unique_ptr, and
    // each reset deletes the one before.
    std::unique_ptr<CCstMessage> m(creator.CreateForAction(kCstNotAllow, "MSG_1"));
    ASSERT_TRUE(dynamic_cast<CCstMessage_07*>(m.get()));
    EXPECT_TRUE(m->ConfirmChange("PaperSize", "A5", {}));
    EXPECT_EQ(OnlyBox().caption, u"4011");

    m.reset(creator.CreateForAction(kCstSelection, nullptr));
    // Borrowed from m and valid only until the next reset.
    auto* selection = dynamic_cast<CCstMessage_08*>(m.get());
    ASSERT_TRUE(selection);
    // The variant with the check box is a kind of CCstMessage_08 too, so the cast above would
    // accept it; this line tells the two apart.
    EXPECT_FALSE(dynamic_cast<CCstMessage_08_WithCheck*>(m.get()));
    qz::PushMessageBoxAnswer({IDNO});
    EXPECT_FALSE(selection->ShowMessage("PaperSize", "A5", {}, {}));
    qz::MessageBoxRecord box = OnlyBox();
    EXPECT_EQ(box.style, 68u);
    EXPECT_FALSE(box.withCheckBox);

    m.reset(creator.CreateForAction(kCstSelectionChange, "x"));
    auto* withCheck = dynamic_cast<CCstMessage_08_WithCheck*>(m.get());
    ASSERT_TRUE(withCheck);
    EXPECT_TRUE(withCheck->ShowMessage("PaperSize", "A5", {}, {}));
    EXPECT_EQ(OnlyBox().style, 68u);

    m.reset(creator.CreateForAction(kCstChange, "x"));
    ASSERT_TRUE(dynamic_cast<CCstMessage_16*>(m.get()));
    EXPECT_TRUE(m->ConfirmChange("PaperSize", "A5", {{"Duplex", "Long", 0}}));
    EXPECT_EQ(OnlyBox().caption, u"4127");

    // Any other kind: a message that shows nothing and agrees.
    for (LONG kind : {kCstNormal, kCstSilentChange, kCstMarked, kCstShow, kCstHide, LONG(99)}) {
        m.reset(creator.CreateForAction(kind, "x"));
        ASSERT_TRUE(m);
        // typeid on a reference to a polymorphic object gives the actual class, so the check
        // demands CCstMessage itself, where a dynamic_cast would also accept a derived message.
        const CCstMessage& made = *m;
        EXPECT_EQ(typeid(made), typeid(CCstMessage));
        EXPECT_TRUE(m->ConfirmChange("PaperSize", "A5", {}));
        EXPECT_TRUE(m->ConfirmFeature({}));
        // 0 is the result of a message that shows no box.
        EXPECT_EQ(m->Show(), 0);
    }
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
}

TEST_F(CstMessageTest, CreatorWarnings) {
    CCstMessageCreator creator(&data_, key_, owner_);
    std::unique_ptr<CCstMessage> m(creator.CreateWarning("WARNING_113"));
    qz::PushMessageBoxAnswer({IDOK});
    EXPECT_EQ(m->Show(), IDOK);
    EXPECT_EQ(OnlyBox().caption, u"4158");
    m.reset(creator.CreateWarning("WARNING_115"));
    EXPECT_EQ(m->Show(), IDOK);
    EXPECT_EQ(OnlyBox().text, u"4161");
    // Names are compared whole and with their case, so a prefix, a longer name and lower case all
    // miss, and null is accepted as just another unknown name. The cast gives the list one element
    // type, which the loop needs to deduce it.
    for (const char* name :
         {"WARNING_114", "warning_113", "WARNING_1130", "", (const char*)nullptr}) {
        m.reset(creator.CreateWarning(name));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Show(), 0);
    }
    EXPECT_TRUE(qz::GetMessageBoxLog().empty());
}

// The sample printer with its own string module.
class SampleMessages : public storetest::StoreTest {
  protected:
    // The base comes first because it provides the description and the printer used below.
    void SetUp() override {
        StoreTest::SetUp();
        qz::ResetMessageBoxes();
        ForgetKeptVersionAnswers();
        handler_ = std::make_unique<CResourceHandler>(description_->GetDirectory());
        // Fills names and settings but leaves strings empty, and that is what sends
        // LoadResourceString to the handler and so to the sample module.
        data_.FillSettings();
        // The data manager only borrows the handler; handler_ owns it.
        data_.resourceHandler = handler_.get();
        data_.printer = printer_;
    }
    void TearDown() override {
        qz::ResetMessageBoxes();
        ForgetKeptVersionAnswers();
        // Undoes SetUp in reverse: the handler, made from the description's directory, goes before
        // the base fixture is torn down.
        handler_.reset();
        StoreTest::TearDown();
    }

    TextDataMgr data_;
    std::unique_ptr<CResourceHandler> handler_;
    std::u16string key_ = u"qzsample_res.dll";
};

TEST_F(SampleMessages, EveryStringTakesTheInsertsItIsGiven) {
    for (UINT id : UsedIds()) {
        SCOPED_TRACE(id);
        std::u16string text;
        // ASSERT, because an unloaded string would make the checks below meaningless.
        ASSERT_TRUE(data_.LoadResourceString(key_, id, text));
        EXPECT_FALSE(text.empty());
        // A set, so a string that names the same insert twice counts it once.
        std::set<char16_t> named;
        // Written as i + 1 < size, so an empty string ends the loop at once and the look at the
        // next character stays inside the text.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9')
                named.insert(text[i + 1]);
        auto it = InsertCounts().find(id);
        const int expected = it == InsertCounts().end() ? 0 : it->second;
        // Each of %1 .. %n and nothing beyond.
        EXPECT_EQ(named.size(), static_cast<size_t>(expected));
        // The size alone would pass a gap: %1, %2, %3 and %5 are four inserts too. With the
        // highest digit also equal to the count, the set can only be %1 up to %n.
        if (!named.empty()) EXPECT_EQ(*named.rbegin(), u'0' + expected);
    }
}

TEST_F(SampleMessages, NotAllowInTheSystemsWords) {
    CCstMessageCreator creator(&data_, key_, nullptr);
    std::unique_ptr<CCstMessage> m(creator.CreateForAction(kCstNotAllow, "MSG_4003"));
    EXPECT_TRUE(m->ConfirmChange("PaperSize", "A5", {{"Duplex", "Long", 0}}));
    const qz::MessageBoxRecord box = OnlyBox();
    EXPECT_EQ(box.caption, u"Settings Conflict");
    // The same layout as the synthetic "4012 ... 4106 ..." texts: the line break and the indent
    // before the setting belong to string 4106.
    EXPECT_EQ(box.text,
              u"Paper Size cannot be set to A5 with the current settings.\n"
              u"    2-Sided Printing: Long Edge");
    EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(SampleMessages, TickedSelectionChangeIsNotAskedAgainForThatPrinter) {
    std::u16string id;
    // Makes sure the printer has an identifier and keeps it, as the box is expected to store its
    // tick under exactly that value name.
    ASSERT_TRUE(GetOrCreatePrinterId(printer_, id));
    CCstMessageCreator creator(&data_, key_, nullptr);
    // Makes a new message for each question, so a remembered choice can only come from what was
    // stored, not from an object kept between calls.
    auto confirm = [&] {
        std::unique_ptr<CCstMessage> m(creator.CreateForAction(kCstSelectionChange, "MSG"));
        // The cast holds because the creator makes a CCstMessage_08_WithCheck for this kind, which
        // derives from CCstMessage_08.
        return static_cast<CCstMessage_08*>(m.get())->ShowMessage(
            "PaperSize", "A5", {{"Duplex", "Long", 0}}, {{"wmName", "", 0}});
    };
    // Answered No without the tick: asked again.
    qz::PushMessageBoxAnswer({IDNO});
    EXPECT_FALSE(confirm());
    qz::MessageBoxRecord box = OnlyBox();
    EXPECT_TRUE(box.withCheckBox);
    EXPECT_EQ(box.valueName, id);
    EXPECT_EQ(box.caption, u"Confirm Settings Change");
    // The records name the watermark by its feature; the shell's box gets one more line.
    EXPECT_EQ(box.text,
              u"Paper Size cannot be set to A5 with the following settings:\n"
              u"    2-Sided Printing: Long Edge\n\n"
              u"To use this setting, the following settings will be changed. Do you want to "
              u"continue?\n    Watermark: (none)\n");

    // The second member of the answer is the tick in the check box; the unticked No above left
    // nothing stored.
    qz::PushMessageBoxAnswer({IDYES, true});
    EXPECT_TRUE(confirm());
    EXPECT_TRUE(OnlyBox().ticked);
    // From now on: OK without a box.
    qz::PushMessageBoxAnswer({IDNO});
    // A suppressed box is still logged but does not use up the queued IDNO. That answer stays
    // waiting and is the one the box gets after the reset below, which is why the next confirm
    // fails without a new answer being queued.
    EXPECT_TRUE(confirm());
    EXPECT_TRUE(OnlyBox().suppressed);

    // Resetting the printer's choices brings the question back.
    ASSERT_TRUE(ResetDontShowAgainChoices(printer_));
    EXPECT_FALSE(confirm());
    EXPECT_FALSE(OnlyBox().suppressed);
}

TEST_F(SampleMessages, SelectionChangeKeepsAPlainBoxWhenItCannotBeSilenced) {
    std::u16string id;
    ASSERT_TRUE(GetOrCreatePrinterId(printer_, id));
    // Ticked before, yet the customized driver locks the warnings on.
    {
        // A separate message stores the tick first, so that the later boxes show whether a stored
        // tick is honoured or passed over.
        CCstMessage_08_WithCheck m(&data_, key_, nullptr, 68);
        qz::PushMessageBoxAnswer({IDYES, true});
        EXPECT_TRUE(m.ShowMessage("PaperSize", "A5", {}, {}));
        ASSERT_TRUE(OnlyBox().ticked);
    }
    // The two attributes work together: the customize flag locks the choice, and the default
    // option says what it is locked to. Only "NotChange" with "Show" takes the check box away.
    data_.featureAttributes[{"WarningDisplaying", "*CustomizeFlag:"}] = {"NotChange"};
    data_.featureAttributes[{"WarningDisplaying", "DefaultOption"}] = {"Show"};
    // This one message serves the three cases below, so the attributes and the printer must be
    // read at each ShowMessage, not when it is made.
    CCstMessage_08_WithCheck locked(&data_, key_, nullptr, 68);
    qz::PushMessageBoxAnswer({IDNO});
    // The stored tick would have meant consent; the refusal shows that a plain box was really
    // asked and its No was used.
    EXPECT_FALSE(locked.ShowMessage("PaperSize", "A5", {}, {}));
    EXPECT_FALSE(OnlyBox().withCheckBox);
    // Locked to another value: the check box again (and the earlier tick holds).
    data_.featureAttributes[{"WarningDisplaying", "DefaultOption"}] = {"Hide"};
    EXPECT_TRUE(locked.ShowMessage("PaperSize", "A5", {}, {}));
    EXPECT_TRUE(OnlyBox().suppressed);

    // Without a printer identifier there is nothing to keep the tick under.
    data_.printer = nullptr;
    // The answer carries a tick, yet the box must be a plain one. IDNO also shows that the earlier
    // tick no longer decides, since a suppressed box would have consented.
    qz::PushMessageBoxAnswer({IDNO, true});
    EXPECT_FALSE(locked.ShowMessage("PaperSize", "A5", {}, {}));
    EXPECT_FALSE(OnlyBox().withCheckBox);
}

}  // namespace
}  // namespace Qzpf
