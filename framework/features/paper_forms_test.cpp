/*
 * Checks the forms store against the fixture's spooler and registry, going in through
 * CForm::GetInstance as a caller would and then comparing the lists with what was really stored.
 * The maxima and the first reading are fixed at the first bind, so tests add forms and set
 * attributes before they fetch the store. The probe tests change the user's rights and reset the
 * store, because the access level is remembered inside it. The last group saves from several
 * processes and kills writers midway, then looks for lost, partial or left-over data.
 */
#include "framework/features/paper_forms.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/features/paper_forms_seams.h"
#include "framework/features/testing/forms_printer.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing/writer_processes.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

using formstest::kBuiltinForms;

// Keeps the order of the list, so comparing the result also checks the order of the entries.
std::vector<std::string> Options(const std::vector<FormEntry>& list) {
    std::vector<std::string> out;
    for (const FormEntry& e : list) out.push_back(e.optionName);
    return out;
}

std::vector<std::string> Names(const std::vector<FormEntry>& list) {
    std::vector<std::string> out;
    for (const FormEntry& e : list) out.push_back(qz::ToUtf8(e.formName));
    return out;
}

class FormsStoreTest : public formstest::FormsPrinterTest {
  protected:
    // Reads the database through its own access object, past the store's cache, so it also shows
    // forms the store does not offer.
    std::vector<std::u16string> SpoolerFormNames() {
        std::vector<SpoolerForm> forms;
        CFormDBAccess access(printer_);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_TRUE(access.ReadAll(forms));
        std::vector<std::u16string> names;
        for (const SpoolerForm& f : forms) names.push_back(f.name);
        return names;
    }

    // Builds an entry whose right and bottom edges equal its width and length. The flags keep
    // their default unless the test sets them.
    static FormEntry Entry(std::u16string name, DWORD kind, DWORD width, DWORD length) {
        FormEntry e;
        e.formName = std::move(name);
        e.kind = kind;
        e.width = width;
        e.length = length;
        e.bottom = static_cast<LONG>(length);
        e.right = static_cast<LONG>(width);
        return e;
    }

    std::vector<FormEntry> Enum(CForm* store, DWORD selection, bool others = false) {
        std::vector<FormEntry> list;
        EXPECT_TRUE(store->EnumForms(list, selection, others));
        return list;
    }
};

// Six forms compete for three places. They are records 119 to 124 of the database: the backslash
// name and the unknown tray form are refused, and "User 2" qualifies but comes after the list is
// full.
TEST_F(FormsStoreTest, CommonFormsAreOfferedUpToTheMaximumWhenTheyQualify) {
    AddSpoolerForm(u"User 1", 100000, 150000);
    AddSpoolerForm(u"\\Hidden", 100000, 150000);
    AddSpoolerForm(u"Tray Form A", 120000, 180000, FORM_PRINTER);
    AddSpoolerForm(u"Tray Form X", 120000, 180000, FORM_PRINTER);
    AddSpoolerForm(u"Odd Flags", 120000, 180000, 4);
    AddSpoolerForm(u"User 2", 100000, 150000);
    CForm* store = CForm::GetInstance(&manager_);

    const std::vector<FormEntry> offered = Enum(store, 2);
    EXPECT_EQ(Names(offered), (std::vector<std::string>{"User 1", "Tray Form A", "Odd Flags"}));
    // Option names and ids count every form of the database, from 1.
    EXPECT_EQ(Options(offered), (std::vector<std::string>{"QZC_119", "QZC_121", "QZC_123"}));
    ASSERT_EQ(offered.size(), 3u);
    const FormEntry& first = offered[0];
    EXPECT_EQ(first.id, 119u);
    EXPECT_EQ(first.kind, kFormCommon);
    EXPECT_EQ(first.flags, FORM_USER);
    // The vector lists left, bottom, right, top. The common store passes on the area the database
    // holds: for a form of 100000 by 150000, right is 97000 and bottom 146000, not the sheet's
    // edges.
    EXPECT_EQ(std::vector<LONG>({first.left, first.bottom, first.right, first.top}),
              std::vector<LONG>({1000, 146000, 97000, 2000}));
    // Sizes are in thousandths of a millimetre, so 100000 by 150000 is shown as 100 x 150 mm.
    EXPECT_EQ(qz::ToUtf8(first.displayName), "User 1 (100 x 150 mm)");

    // The rest are the other forms: built-ins, the '\' name, an unknown
    // printer form and what did not fit.
    const std::vector<FormEntry> others = Enum(store, 2, true);
    // The built-in forms plus the three added forms that were not offered. Together with the three
    // offered ones this accounts for every record.
    ASSERT_EQ(others.size(), kBuiltinForms + 3);
    EXPECT_EQ(qz::ToUtf8(others[0].formName), "Letter");
    EXPECT_EQ(Names({others.end() - 3, others.end()}),
              (std::vector<std::string>{"\\Hidden", "Tray Form X", "User 2"}));
    EXPECT_EQ(store->CountCommonForms(), 3u);
}

TEST_F(FormsStoreTest, WithoutMaximumNoCommonFormIsOffered) {
    // A missing attribute makes the maximum 0, so even a qualifying user form moves to the other
    // forms.
    manager_.globals.erase("*MaxCommonForm:");
    AddSpoolerForm(u"User 1", 100000, 150000);
    CForm* store = CForm::GetInstance(&manager_);
    EXPECT_TRUE(Enum(store, 2).empty());
    EXPECT_EQ(Enum(store, 2, true).size(), kBuiltinForms + 1);
}

TEST_F(FormsStoreTest, LocalFormsLiveUnderHexKeyNames) {
    CForm* store = CForm::GetInstance(&manager_);
    ASSERT_TRUE(store->AddForm(Entry(u"AB", kFormLocal, 100000, 200000)));
    // Each UTF-16 unit of the name becomes four hexadecimal digits: 'A' is 0041 and 'B' is 0042.
    const std::u16string key = u"Software\\QZ Forms\\Model\\CustomForms\\00410042";
    DWORD value = 0;
    ASSERT_TRUE(ReadUserRegistryDword(key, u"FormLength", value));
    EXPECT_EQ(value, 200000u);
    ASSERT_TRUE(ReadUserRegistryDword(key, u"FormWidth", value));
    EXPECT_EQ(value, 100000u);

    std::vector<FormEntry> local = Enum(store, 1);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].id, kUserPaperId);
    EXPECT_EQ(local[0].optionName, "QZL_1");
    EXPECT_EQ(qz::ToUtf8(local[0].formName), "AB");
    EXPECT_EQ(std::vector<LONG>({local[0].left, local[0].bottom, local[0].right, local[0].top}),
              std::vector<LONG>({0, 200000, 100000, 0}));
    EXPECT_EQ(qz::ToUtf8(local[0].displayName), "AB (100 x 200 mm)");

    // Changing rewrites the sizes; the maximum limits what is listed.
    ASSERT_TRUE(store->SetForm(Entry(u"AB", kFormLocal, 110000, 210000)));
    ASSERT_TRUE(store->AddForm(Entry(u"CD", kFormLocal, 1, 2)));
    ASSERT_TRUE(store->AddForm(Entry(u"EF", kFormLocal, 3, 4)));
    local = Enum(store, 1);
    // Three keys exist in the registry but two entries are listed: "EF" was saved without being
    // offered, since the local maximum is reached.
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(local[0].width, 110000u);
    EXPECT_EQ(store->CountLocalForms(), 2u);

    FormEntry found;
    ASSERT_TRUE(store->FindFormByOptionName("QZL_2", found));
    EXPECT_EQ(qz::ToUtf8(found.formName), "CD");
    // Starts at a value the store does not report, so the check for 0 proves that the flags were
    // written.
    DWORD flags = 7;
    EXPECT_TRUE(store->FormNameExists(u"CD", kFormLocal, &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(store->FormNameExists(u"cd", kFormLocal, &flags));  // exact for local forms

    // Deleting goes by the name alone, so the sizes of 0 do not matter.
    ASSERT_TRUE(store->DeleteForm(Entry(u"AB", kFormLocal, 0, 0)));
    EXPECT_FALSE(ReadUserRegistryDword(key, u"FormLength", value));
    // With "AB" gone there is room under the maximum, and "EF", saved earlier, now appears.
    EXPECT_EQ(Names(Enum(store, 1)), (std::vector<std::string>{"CD", "EF"}));
}

TEST_F(FormsStoreTest, BadLocalFormKeysAreSkippedOrEndTheReload) {
    const std::u16string base = u"Software\\QZ Forms\\Model\\CustomForms\\";
    // Key names that are not hexadecimal form names: skipped, yet counted.
    for (std::u16string_view key : {u"004", u"zz41", u"00410042"}) {
        // All three keys get valid sizes, so a key can drop out for its name alone. "004" is not a
        // whole number of four-digit groups, "zz41" has letters that are not hexadecimal, and
        // "00410042" is "AB".
        CCurrentUserRegAccess form(base + std::u16string(key));
        ASSERT_TRUE(form.WriteDword(u"FormLength", 200000));
        ASSERT_TRUE(form.WriteDword(u"FormWidth", 100000));
    }
    // Raised so that the limit does not end the reading before all the keys have been looked at.
    // It has to be set before the store is first bound.
    manager_.globals["*MaxLocalForm:"] = "10";
    CForm* store = CForm::GetInstance(&manager_);
    std::vector<FormEntry> local = Enum(store, 1);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(qz::ToUtf8(local[0].formName), "AB");
    EXPECT_EQ(local[0].optionName, "QZL_2");  // "004" comes first

    // A size that is not a number ends the reload; what was read stays.
    CCurrentUserRegAccess bad(base + u"00430044");
    // The key decodes to "CD" and comes after "AB" in the listing, so "AB" has already been read
    // when the string value makes the size unreadable.
    ASSERT_TRUE(bad.WriteString(u"FormLength", u"a long text, not a number"));
    ASSERT_TRUE(bad.WriteDword(u"FormWidth", 1));
    EXPECT_FALSE(store->ReloadAll());
    EXPECT_EQ(Names(Enum(store, 1)), (std::vector<std::string>{"AB"}));
}

TEST_F(FormsStoreTest, EnumFormsSelectsKindsCommonFirst) {
    AddSpoolerForm(u"User 1", 100000, 150000);
    CForm* store = CForm::GetInstance(&manager_);
    ASSERT_TRUE(store->AddForm(Entry(u"Mine", kFormLocal, 100000, 200000)));
    // A selection of 3 asks for both kinds; the common form comes first although the local one was
    // added later.
    EXPECT_EQ(Names(Enum(store, 3)), (std::vector<std::string>{"User 1", "Mine"}));
    EXPECT_EQ(Names(Enum(store, 1)), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(Names(Enum(store, 2)), (std::vector<std::string>{"User 1"}));
    // Selecting nothing still succeeds; the helper checks the return value and the list stays
    // empty.
    EXPECT_TRUE(Enum(store, 0).empty());

    FormEntry found;
    ASSERT_TRUE(store->FindFormByName(u"User 1", kFormCommon, found));
    EXPECT_EQ(found.optionName, "QZC_119");
    EXPECT_FALSE(store->FindFormByName(u"User 1", kFormLocal, found));
    // Finding by name is exact in case, whereas FormNameExists ignores ASCII case for common
    // forms.
    EXPECT_FALSE(store->FindFormByName(u"user 1", kFormCommon, found));
    EXPECT_FALSE(store->FindFormByOptionName("QZC_1", found));  // a built-in, not offered
}

TEST_F(FormsStoreTest, CommonFormChangesGoToTheSpooler) {
    CForm* store = CForm::GetInstance(&manager_);
    FormEntry e = Entry(u"Mine", kFormCommon, 100000, 150000);
    ASSERT_TRUE(store->AddForm(e));
    EXPECT_EQ(Names(Enum(store, 2)), (std::vector<std::string>{"Mine"}));
    DWORD flags = 9;
    EXPECT_TRUE(store->FormNameExists(u"MINE", kFormCommon, &flags));  // ASCII case ignored
    EXPECT_EQ(flags, FORM_USER);
    // The built-in form is found although it is not offered, because the check reads the database
    // and not the cached list.
    EXPECT_TRUE(store->FormNameExists(u"a4", kFormCommon, &flags));
    EXPECT_EQ(flags, FORM_BUILTIN);
    EXPECT_FALSE(store->FormNameExists(u"Mine", kFormLocal, &flags));

    e.width = 120000;
    e.right = 120000;
    ASSERT_TRUE(store->SetForm(e));
    // The new width shows without an explicit reload, since a successful change reads the database
    // again.
    EXPECT_EQ(Enum(store, 2).at(0).width, 120000u);
    EXPECT_FALSE(store->AddForm(e));  // exists
    ASSERT_TRUE(store->DeleteForm(e));
    EXPECT_TRUE(Enum(store, 2).empty());
    // The form is already gone, so the spooler refuses and the store passes the failure on.
    EXPECT_FALSE(store->DeleteForm(e));
    EXPECT_FALSE(store->AddForm(Entry(u"Fixed", kFormFixed, 1, 1)));  // no store of that kind
}

TEST_F(FormsStoreTest, AcceptsFormRules) {
    CForm* store = CForm::GetInstance(&manager_);
    struct Case {
        DWORD kind;
        DWORD flags;
        std::u16string name;
        int mode;
        bool accepted;
    };
    // A common form needs the change mode and must not be built in, and a printer form also needs
    // a name from the description, which "Tray Form Z" is and "Tray Form Q" is not. A local form
    // passes whatever its flags and mode. The last row has a kind without a store.
    const Case cases[] = {
        {kFormCommon, FORM_USER, u"Any", kAcceptForChange, true},
        {kFormCommon, FORM_USER, u"Any", 2, false},
        {kFormCommon, FORM_BUILTIN, u"A4", kAcceptForChange, false},
        {kFormCommon, FORM_PRINTER, u"Tray Form Z", kAcceptForChange, true},
        {kFormCommon, FORM_PRINTER, u"Tray Form Q", kAcceptForChange, false},
        {kFormLocal, FORM_BUILTIN, u"Any", 0, true},
        {kFormCustom, 0, u"Any", kAcceptForChange, false},
    };
    for (const Case& c : cases) {
        FormEntry e = Entry(c.name, c.kind, 1, 1);
        e.flags = c.flags;
        EXPECT_EQ(store->AcceptsForm(e, c.mode), c.accepted) << qz::ToUtf8(c.name) << c.mode;
    }
}

TEST_F(FormsStoreTest, LaterBindsChangeOnlyPrinterAndDecimalText) {
    setLocale(u"1", u"1", u"1");
    AddSpoolerForm(u"Half", 215900, 139700);
    CForm* store = CForm::GetInstance(&manager_);
    // One inch is 25400 units, so 215900 by 139700 is 8.5 by 5.5 inches, written with the decimal
    // comma in force at the first bind.
    EXPECT_EQ(qz::ToUtf8(Enum(store, 2).at(0).displayName), "Half (8,5 x 5,5 in)");
    manager_.options["DecimalComma"] = ".";
    // The new maximum of 0 must have no effect, since later binds keep the limits. The form is
    // still offered at the end, even after a reload.
    manager_.globals["*MaxCommonForm:"] = "0";
    // The same pointer comes back, so the second call bound the existing store and did not build
    // another.
    EXPECT_EQ(CForm::GetInstance(&manager_), store);
    // Not reloaded by the bind; the next reload uses the new text.
    EXPECT_EQ(qz::ToUtf8(Enum(store, 2).at(0).displayName), "Half (8,5 x 5,5 in)");
    // False: the user has no local forms key yet; the common forms reload.
    EXPECT_FALSE(store->ReloadAll());
    EXPECT_EQ(qz::ToUtf8(Enum(store, 2).at(0).displayName), "Half (8.5 x 5.5 in)");
}

TEST_F(FormsStoreTest, MaximaFromTheDataManager) {
    CForm* store = CForm::GetInstance(&manager_);
    qztest::FakeDataMgr data;
    // The maxima are asked of the manager passed in, not taken from the store, which has limits of
    // its own. The plain fake yields no count, hence 0.
    EXPECT_EQ(store->GetMaxCommonForms(&data), 0u);
    struct GlobalsDataMgr : qztest::FakeDataMgr {
        // Answers one keyword with a number and the other with text that is not one, so both
        // outcomes of the parsing are covered.
        HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
            if (keyword == "*MaxLocalForm:")
                text = "12";
            else if (keyword == "*MaxCommonForm:")
                text = "x";
            else
                return E_FAIL;
            return S_OK;
        }
    } globals;
    EXPECT_EQ(store->GetMaxLocalForms(&globals), 12u);
    EXPECT_EQ(store->GetMaxCommonForms(&globals), 0u);
    // A null manager is allowed and reads as no maximum given.
    EXPECT_EQ(store->GetMaxCommonForms(nullptr), 0u);
}

// ---- the write-access probe ----

class FormsProbeTest : public FormsStoreTest {};

TEST_F(FormsProbeTest, LevelsFollowTheUsersRights) {
    const struct {
        qz::FormsAccess access;
        DWORD level;
    } cases[] = {
        {qz::FormsAccess::Full, kFormsAddAndChange},
        {qz::FormsAccess::AddOnly, kFormsAddOnly},
        {qz::FormsAccess::ReadOnly, kFormsCannotAdd},
    };
    for (const auto& c : cases) {
        // The level is kept in the store, so without a new store for each case the first result
        // would answer all three.
        seams::ResetFormsStore();
        ASSERT_TRUE(qz::SetFormsAccess(c.access));
        // With add-only rights the probe form is added but the change of its size is refused,
        // which gives the middle level.
        EXPECT_EQ(CForm::GetInstance(&manager_)->GetDBAccessLevel(), c.level);
    }
}

TEST_F(FormsProbeTest, LeavesNoFormBehindWhenItMayDelete) {
    // Taken before the probe and compared afterwards, names and order alike, so a left-over probe
    // form or a lost one would show.
    const auto before = SpoolerFormNames();
    CForm* store = CForm::GetInstance(&manager_);
    EXPECT_EQ(store->GetDBAccessLevel(), kFormsAddAndChange);
    EXPECT_EQ(SpoolerFormNames(), before);
    // Probing reloads the store after its add and again after its delete, so the cached list must
    // not offer the probe form either.
    EXPECT_TRUE(Enum(store, 2).empty());
}

TEST_F(FormsProbeTest, RunsOncePerProcess) {
    CForm* store = CForm::GetInstance(&manager_);
    ASSERT_EQ(store->GetDBAccessLevel(), kFormsAddAndChange);
    // Rights taken away after the probe do not change the remembered level. It takes a new store
    // to see them, as the last lines show.
    ASSERT_TRUE(qz::SetFormsAccess(qz::FormsAccess::ReadOnly));
    EXPECT_EQ(CForm::GetInstance(&manager_)->GetDBAccessLevel(), kFormsAddAndChange);
    seams::ResetFormsStore();
    EXPECT_EQ(CForm::GetInstance(&manager_)->GetDBAccessLevel(), kFormsCannotAdd);
}

TEST_F(FormsProbeTest, TriesTheNextFreeName) {
    AddSpoolerForm(u"FormForTryDBAccess", 100000, 100000);
    // The base name is taken, and so is the base with "0" in another case. The next name appends
    // "1" to the previous one, giving "01" at the end.
    AddSpoolerForm(u"formfortrydbaccess0", 100000, 100000);  // names compare without case
    // With add-only rights the probe's form cannot be removed: it shows the name tried.
    ASSERT_TRUE(qz::SetFormsAccess(qz::FormsAccess::AddOnly));
    EXPECT_EQ(CForm::GetInstance(&manager_)->GetDBAccessLevel(), kFormsAddOnly);
    const auto names = SpoolerFormNames();
    // The two forms added here and the one the probe could not remove; the probe's is the newest
    // and so the last.
    ASSERT_EQ(names.size(), kBuiltinForms + 3);
    EXPECT_EQ(qz::ToUtf8(names.back()), "FormForTryDBAccess01");
}

// ---- saves from several processes ----------------------------------------------------------

class FormsWritersTest : public FormsStoreTest {
  protected:
    std::filesystem::path Spool() const { return qz::MachineRoot() / "spool"; }
    // The names in the forms file, read from its text: the lines "Name"=sz:"..." hold them
    // (the test's names need no escapes).
    std::set<std::string> FileNames() {
        std::set<std::string> names;
        std::ifstream in(Spool() / "forms.txt");
        const std::string head = "\"Name\"=sz:\"";
        // A line must be longer than the head, or the head's own closing quote would count as the
        // end quote and the length below would wrap around. For "P0-1" the line has 16 characters
        // and the head 11, so 16 - 11 - 1 leaves the 4 of the name.
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(head) && line.size() > head.size() && line.back() == '"')
                names.insert(line.substr(head.size(), line.size() - head.size() - 1));
        return names;
    }
    // The forms added to the spooler's (the built-in ones come first).
    std::set<std::string> StoreNames() {
        std::set<std::string> names;
        const auto all = SpoolerFormNames();
        // If fewer names than the built-in ones were read, the loop does not run and the set is
        // empty.
        for (size_t i = kBuiltinForms; i < all.size(); ++i) names.insert(qz::ToUtf8(all[i]));
        return names;
    }
};

// Both processes probe before each save, so they also compete for the probe's form names. A name
// that the other process takes must be passed over and must not be reported as a missing right.
TEST_F(FormsWritersTest, TwoProcessesSavingFormsAtOnceLoseNone) {
    constexpr int kEach = 10;
    const auto before = StoreNames();
    // Each save finds out first what the user may do, as the custom form dialog does.
    ASSERT_TRUE(qztest::RunWritersAtOnce(2, kEach, [&](int p, int i) {
        seams::ResetFormsStore();  // each save from a sheet of its own
        CForm* store = CForm::GetInstance(&manager_);
        if (store->GetDBAccessLevel() != kFormsAddAndChange) return false;
        // Process and save number together make each name unique, "P0-0" to "P1-9", so no add can
        // fail because the form exists.
        const std::u16string name = qz::ToUtf16("P" + std::to_string(p) + "-" + std::to_string(i));
        return store->AddForm(Entry(name, kFormCommon, 100000 + 1000 * i, 150000));
    }));
    std::set<std::string> added;
    for (const std::string& n : StoreNames())
        if (!before.contains(n)) added.insert(n);
    std::set<std::string> wanted;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kEach; ++i)
            wanted.insert("P" + std::to_string(p) + "-" + std::to_string(i));
    // Comparing whole sets catches both faults at once: a lost save is missing from `added`, and a
    // probe form left behind is one too many.
    EXPECT_EQ(added, wanted);  // no probe form left, none lost
    EXPECT_EQ(FileNames(), wanted);
    EXPECT_EQ(qztest::TemporariesIn(Spool()), 0);
}

TEST_F(FormsWritersTest, AKilledSaveLeavesTheFormsWholeAndTheNextSaveNoTemporary) {
    CForm* store = CForm::GetInstance(&manager_);
    ASSERT_EQ(store->GetDBAccessLevel(), kFormsAddAndChange);
    ASSERT_TRUE(store->AddForm(Entry(u"Kept", kFormCommon, 100000, 150000)));
    // A temporary a writer killed earlier left beside the file.
    std::ofstream(Spool() / "forms.txt.qztmp-4242-0123456789ab") << "[Forms\\0001]\n";
    // Confirms that the helper counts the planted file, so the zero expected after later saves
    // means something.
    ASSERT_EQ(qztest::TemporariesIn(Spool()), 1);
    // The fixed seed makes the generator give the same numbers on every run.
    std::mt19937 rng(20261215);
    std::set<std::string> saved{"Kept"};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string prefix = "R" + std::to_string(round) + "-";
        // The result is used as the number of saves that finished: names with numbers below it
        // must be there, and the one with that number was being saved. A negative result stops the
        // test.
        const int done = qztest::WritesBeforeKill(rng, 3, [&](int i) {
            const std::u16string name = qz::ToUtf16(prefix + std::to_string(i));
            return store->AddForm(Entry(name, kFormCommon, 100000 + 1000 * (i % 50), 150000));
        });
        ASSERT_GE(done, 0);
        const std::set<std::string> names = FileNames();
        EXPECT_EQ(StoreNames(), names);  // the file reads whole
        for (int i = 0; i < done; ++i) saved.insert(prefix + std::to_string(i));
        // The form whose save was cut is there whole or not at all.
        const std::string cut = prefix + std::to_string(done);
        if (names.contains(cut)) saved.insert(cut);
        // `saved` grows over all rounds, so a kill that damaged forms from an earlier round is
        // noticed as well.
        EXPECT_EQ(names, saved);
        // The next save removes what the killed writer left.
        ASSERT_TRUE(store->SetForm(Entry(u"Kept", kFormCommon, 100000 + round, 150000)));
        EXPECT_EQ(qztest::TemporariesIn(Spool()), 0);
    }
}

TEST_F(FormsWritersTest, AKilledLocalSaveLeavesNoFormWithOneSize) {
    // High enough for the forms of all twelve rounds. A lower limit would end the reload early and
    // hide both forms and bad keys.
    manager_.globals["*MaxLocalForm:"] = "100";
    CForm* store = CForm::GetInstance(&manager_);
    const std::u16string base = u"Software\\QZ Forms\\Model\\CustomForms";
    std::mt19937 rng(20261216);
    int saved = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string prefix = "L" + std::to_string(round) + "-";
        const int done = qztest::WritesBeforeKill(rng, 3, [&](int i) {
            const std::u16string name = qz::ToUtf16(prefix + std::to_string(i));
            return store->AddForm(Entry(name, kFormLocal, 100000, 150000 + i));
        });
        ASSERT_GE(done, 0);
        // Added before the keys are counted, so it is a lower bound: every save that finished must
        // be found.
        saved += done;
        // Every key holds both sizes, so the whole list reads.
        std::list<std::u16string> keys;
        CCurrentUserRegAccess(base).EnumSubKeys(keys);  // none before the first form
        for (const std::u16string& key : keys) {
            DWORD length = 0, width = 0;
            EXPECT_TRUE(ReadUserRegistryDword(base + u"\\" + key, u"FormLength", length) &&
                        ReadUserRegistryDword(base + u"\\" + key, u"FormWidth", width))
                << qz::ToUtf8(key);
        }
        // The writers changed the registry outside this process, so the cached list has to be read
        // again before it is counted. One key without both sizes would make this reload fail.
        if (!keys.empty()) EXPECT_TRUE(store->ReloadAll());  // no key yet reads as nothing
        // The form being saved at the kill may or may not have been committed. With 3 forms from
        // before and 2 finished saves, 5 or 6 are both right.
        EXPECT_GE(Enum(store, 1).size(), static_cast<size_t>(saved));
        EXPECT_EQ(Enum(store, 1).size(), keys.size());
        // Takes over the real count, including a cut save that was committed after all, as the
        // starting point of the next round.
        saved = static_cast<int>(keys.size());
    }
}

}  // namespace
}  // namespace Qzpf
