/*
 * Exercises the store of a user's print favourites against the registry: listing, repair, changes,
 * failing deletions, header and footer settings, and writes cut short or made at once. The fixture
 * works out the favourites' key of the bound printer; tests then write the registry raw and read
 * it through the store, or the other way round. Store objects are short-lived, so what passes from
 * one to the next is in the registry. Listing the names also repairs the numbering, so a dump of
 * the registry means something different before and after it.
 */
#include "config/ui/favorites/ui_cmd_favorite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/favorites/favorite_cache.h"
#include "config/favorites/favorite_edit.h"
#include "config/testing/display_fixture.h"
#include "config/testing/layout_data_mgr.h"
#include "config/ui/favorites/testing/favorite_registry.h"
#include "framework/constraints/cst_info.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/hex_text.h"
#include "platform/kernel/testing/writer_processes.h"

namespace {

using Names = std::vector<std::u16string>;

// The built-in favourites of the sample printer: the display names of the
// options of "FavoriteDefaultList".
const std::u16string kStandard = u"Standard";
// The one built-in favourite that takes values of its own in the registry. Its comment still comes
// from the printer description and cannot be written.
const std::u16string kPrevious = u"Previous Settings";
const std::u16string kEco = u"Eco 2-Sided";

// Binds the sample printer and gives two views of the same favourites: through Store, and through
// raw registry text with Sub, Raw and Favorite. Checking one against the other shows what was
// really stored, which a store reading back its own writes could not.
class FavoriteStoreTest : public qztest::DisplayTest {
  protected:
    // The feature lists are released before Bind and again in TearDown, so a list built for one
    // test's printer is not met by the next test. The key path is only known once the printer is
    // bound.
    void SetUp() override {
        DisplayTest::SetUp();
        Qzpf::ReleaseFavoriteFeatureLists();
        Bind();
        std::u16string user;
        ASSERT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, user));
        key_ = user + u"\\Favorite";
    }
    void TearDown() override {
        Qzpf::ReleaseFavoriteFeatureLists();
        DisplayTest::TearDown();
    }

    // A new session: the plug-in object and its data manager made again.
    void Reopen() {
        // The objects made from the old session go before Bind makes new ones, and ui_ is cleared
        // so that nothing reaches the released object in between. Only what is in the registry
        // carries over.
        info_.reset();
        ui_->Release();
        ui_ = nullptr;
        Bind();
    }
    // Makes a new store on each call, so two calls in a row share the registry and the data
    // manager but no store object. The store is given a pointer to the data manager of ui_; do not
    // keep one across Reopen.
    Qzpf::CUICmd_Favorite Store() { return Qzpf::CUICmd_Favorite(&ui_->Data()); }

    // The key of a favourite is its name in hexadecimal, four digits for each UTF-16 unit: "J" is
    // 004A, and "Alpha" takes twenty digits. That lets a name hold characters a key name could
    // not, such as a backslash.
    std::u16string Sub(const std::u16string& name) const {
        return key_ + u"\\" + Qzpf::WideToHexString(name);
    }
    std::u16string Raw(const std::u16string& name, const std::u16string& value) {
        std::u16string text;
        return qztest::ReadUserText(Sub(name), value, text) ? text : u"<none>";
    }
    // Writes a favourite as another program would, without the store's checks, so any text can
    // stand as its order. A failed ASSERT leaves only this helper; the calling test goes on.
    void Favorite(const std::u16string& name, const std::u16string& order,
                  const std::u16string& comment = {}) {
        ASSERT_TRUE(qztest::SetUserText(Sub(name), u"Order", order));
        if (!comment.empty()) ASSERT_TRUE(qztest::SetUserText(Sub(name), u"Comment", comment));
    }
    // A store that needs no repair: the version is the one the driver itself writes, and the
    // built-in favourites hold 0, 1 and 2. States that build on it add their favourites from 3 on,
    // or break the numbering on purpose.
    void StoreOfThisVersion() {
        ASSERT_TRUE(qztest::SetUserText(key_, u"DriverVersion", u"6.7.3.1"));
        Favorite(kStandard, u"0");
        Favorite(kPrevious, u"1");
        Favorite(kEco, u"2");
    }
    // Not a plain read: the store repairs orders and the driver version while it lists. Call it
    // before dumping the registry to see the repaired state.
    Names Listed() {
        Names names;
        EXPECT_TRUE(Store().GetFavoriteNamesInOrder(names));
        return names;
    }

    std::u16string key_;
};

// ---- registry states --------------------------------------------------------------------------

// What a store looks like after it was opened and its names listed: each
// state of the registry left by this driver, another version or another
// program, against the names listed and the registry after the repair.
TEST_F(FavoriteStoreTest, RegistryStatesListTheirFavoritesAndAreRepairedInPlace) {
    // One row of the table. The golden name serves both as the trace of a failure and, with ".reg"
    // added, as the file holding the expected dump.
    struct State {
        const char* golden;
        std::function<void()> write;
        Names listed;
    };
    // The writers run later, one by one in the loop, each on an emptied key; building the table
    // touches no registry.
    const State states[] = {
        {"new", [] {}, {kStandard, kPrevious, kEco}},
        {"good",
         [this] {
             StoreOfThisVersion();
             Favorite(u"Alpha", u"3", u"mine");
             ASSERT_TRUE(qztest::SetUserText(Sub(u"Alpha"), u"PaperSize", u"A3"));
             Favorite(u"Beta", u"4");
         },
         {kStandard, kPrevious, kEco, u"Alpha", u"Beta"}},
        {"order_out_of_range",
         [this] {
             // Five favourites have the places 0 to 4, so 5 lies past the end while 3 is empty.
             // Beta, with the lower number, is listed at 3 and Alpha after it at 4.
             StoreOfThisVersion();
             Favorite(u"Alpha", u"5", u"mine");
             Favorite(u"Beta", u"4");
         },
         {kStandard, kPrevious, kEco, u"Beta", u"Alpha"}},
        {"repeated_orders",
         [this] {
             // Three favourites claim place 1. Alpha, first by name, gets it, Eco stays at 2, and
             // Beta and "Previous Settings" follow at 3 and 4.
             StoreOfThisVersion();
             Favorite(u"Beta", u"1");
             Favorite(u"Alpha", u"1");
         },
         {kStandard, u"Alpha", kEco, u"Beta", kPrevious}},
        {"malformed_names",
         [this] {
             // The malformed keys all carry the order 3, the same as J. If one of them were
             // counted, it would contest that place and show up in the list or in the numbering.
             StoreOfThisVersion();
             // Not four hexadecimal digits per unit: left alone, not counted.
             for (const char16_t* key : {u"zz41", u"004", u"00410g42", u"Favorite"})
                 ASSERT_TRUE(qztest::SetUserText(key_ + u"\\" + key, u"Order", u"3"));
             // Capital digits are a name.
             ASSERT_TRUE(qztest::SetUserText(key_ + u"\\004A", u"Order", u"3"));
         },
         {kStandard, kPrevious, kEco, u"J"}},
        {"old_driver_version",
         [this] {
             // "Standard" and "Eco 2-Sided" are missing here. Opening a store of another version
             // adds them behind what is there, at 3 and 4, while "Previous Settings" keeps its
             // place 1 between the user's own favourites.
             ASSERT_TRUE(qztest::SetUserText(key_, u"DriverVersion", u"6.5.0.0"));
             Favorite(u"Alpha", u"0", u"mine");
             Favorite(u"Beta", u"2");
             Favorite(kPrevious, u"1");
         },
         {u"Alpha", kPrevious, u"Beta", kStandard, kEco}},
        {"missing_order",
         [this] {
             // An order in the hexadecimal form, "0x3", counts, so Beta holds place 3. Alpha and
             // Gamma have no usable order and follow by name at 4 and 5; were the number in
             // Gamma's REG_DWORD read, Gamma would claim 4 and come before Alpha.
             StoreOfThisVersion();
             ASSERT_TRUE(qztest::SetUserText(Sub(u"Alpha"), u"Comment", u"no order"));
             Favorite(u"Beta", u"0x3");
             // A number that is not text is no "Order".
             ASSERT_TRUE(qztest::SetUserValue(Sub(u"Gamma"), u"Order", REG_DWORD, {4, 0, 0, 0}));
         },
         {kStandard, kPrevious, kEco, u"Beta", u"Alpha", u"Gamma"}},
    };
    const std::filesystem::path folder =
        std::filesystem::path(QZ_SOURCE_DIR) / "config/ui/favorites/testdata";
    for (const State& state : states) {
        SCOPED_TRACE(state.golden);
        // SHDeleteKeyW removes the key with everything below it, so no state sees what the one
        // before it left.
        qztest::MakeUserKey(key_);
        SHDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
        state.write();
        // This first listing does the repair. The dump has to be taken after it, since the golden
        // file describes the repaired registry.
        EXPECT_EQ(Listed(), state.listed);
        // A second look finds the store as the first left it.
        const std::string dump = qztest::DumpUserKey(key_);
        EXPECT_EQ(Listed(), state.listed);
        EXPECT_EQ(qztest::DumpUserKey(key_), dump);

        const std::filesystem::path golden = folder / (std::string(state.golden) + ".reg");
        // Lines of the golden file that begin with ';' explain it to a reader.
        std::string expected, line;
        std::istringstream lines(ReadText(golden));
        // getline drops the line end and each kept line gets one again, so it does not matter
        // whether the file ends with one. Testing for an empty line first keeps line[0] from being
        // read on it; empty lines are part of the dump and stay.
        while (std::getline(lines, line))
            if (line.empty() || line[0] != ';') expected += line + "\n";
        EXPECT_EQ(dump, expected) << "golden file " << golden;
    }
}

TEST_F(FavoriteStoreTest, AKeyNameThatIsNoFavoriteNameIsLoggedAndKept) {
    const std::filesystem::path log = CaptureDebugOutput();
    StoreOfThisVersion();
    // Written by its raw key name instead of through Sub, since Sub would turn the text into a
    // proper hexadecimal name. Its order 0 is the same as that of "Standard", which must not be
    // pushed aside.
    ASSERT_TRUE(qztest::SetUserText(key_ + u"\\not a name", u"Order", u"0"));
    EXPECT_EQ(Listed(), (Names{kStandard, kPrevious, kEco}));
    EXPECT_EQ(Store().GetFavoriteCount(), 3u);
    EXPECT_TRUE(qztest::UserKeyExists(key_ + u"\\not a name"));
    // The output is captured from the start of the test, because the message comes when a store
    // meets the key. The name is quoted in it so that a user can find the key.
    EXPECT_NE(ReadText(log).find("\"not a name\" names no favourite"), std::string::npos);
}

// ---- what a user does -------------------------------------------------------------------------

TEST_F(FavoriteStoreTest, CreateRenameRenumberAndDeleteKeepTheListWithoutGaps) {
    {
        // One object makes all the changes and is gone before the list is read, so the list below
        // comes from a store that did not make them.
        Qzpf::CUICmd_Favorite store = Store();
        for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"})
            ASSERT_TRUE(store.CreateFavorite(name));
        // Refused are a name already taken by the user, the name of a built-in favourite and an
        // empty name. The list after the block shows that none of them left an entry.
        EXPECT_FALSE(store.CreateFavorite(u"Beta"));
        EXPECT_FALSE(store.CreateFavorite(kStandard));
        EXPECT_FALSE(store.CreateFavorite(u""));
        ASSERT_TRUE(store.WriteFavoriteComment(u"Alpha", u"for the report"));
        ASSERT_TRUE(store.WriteFavoriteValue(u"Alpha", "PaperSize", u"A3"));
    }
    EXPECT_EQ(Listed(), (Names{kStandard, kPrevious, kEco, u"Alpha", u"Beta", u"Gamma"}));

    // Onto an existing name, or a built-in favourite: nothing changes.
    const std::string before = qztest::DumpUserKey(key_);
    EXPECT_FALSE(Store().RenameFavorite(u"Alpha", u"Beta"));
    EXPECT_FALSE(Store().RenameFavorite(u"Alpha", kEco));
    EXPECT_FALSE(Store().RenameFavorite(kStandard, u"Mine"));
    EXPECT_FALSE(Store().RenameFavorite(u"Nobody", u"Mine"));
    // The whole dump is compared, not just the names, so a half-made copy under the new name or a
    // changed order would show as well.
    EXPECT_EQ(qztest::DumpUserKey(key_), before);

    // A new name keeps the place, the comment and the values.
    const std::u16string report = u"R\u00e9sum\u00e9 \u2603 \u5831\u544a";
    // The key is named after the favourite, so a new name means a new key and everything has to
    // move with it. The accented, symbol and Chinese characters pass through the hexadecimal form
    // on the way.
    ASSERT_TRUE(Store().RenameFavorite(u"Alpha", report));
    EXPECT_FALSE(Store().IsFavoriteRegistered(u"Alpha"));
    EXPECT_EQ(Listed(), (Names{kStandard, kPrevious, kEco, report, u"Beta", u"Gamma"}));
    {
        Qzpf::CUICmd_Favorite store = Store();
        std::u16string value, comment;
        bool usedDefault = true;
        EXPECT_TRUE(store.ReadFavoriteValue(report, "PaperSize", value, usedDefault));
        EXPECT_EQ(value, u"A3");
        EXPECT_TRUE(store.ReadFavoriteComment(report, comment));
        EXPECT_EQ(comment, u"for the report");
    }

    // A new order must name every favourite once.
    const Names order{u"Gamma", kStandard, report, kPrevious, u"Beta", kEco};
    EXPECT_FALSE(Store().RenumberFavorites({u"Gamma", kStandard}));
    // The count of six is right here, but "Nobody" stands in the place of "Eco 2-Sided". The names
    // must match the registered ones, not just their number.
    EXPECT_FALSE(
        Store().RenumberFavorites({u"Gamma", kStandard, report, kPrevious, u"Beta", u"Nobody"}));
    ASSERT_TRUE(Store().RenumberFavorites(order));
    EXPECT_EQ(Listed(), order);

    // Deleting the third of six closes the gap; built-in favourites stay.
    ASSERT_TRUE(Store().DeleteFavorite(report));
    EXPECT_FALSE(Store().DeleteFavorite(report));
    EXPECT_FALSE(Store().DeleteFavorite(kStandard));
    // The deleted favourite stood at place 2, so "Previous Settings" moves from 3 to 2, Beta from
    // 4 to 3 and Eco from 5 to 4.
    EXPECT_EQ(Listed(), (Names{u"Gamma", kStandard, kPrevious, u"Beta", kEco}));
    // The right sequence alone would not prove this, as it could also come from numbers with gaps.
    // The stored text has to be exactly "0" to "4".
    for (size_t i = 0; i < Listed().size(); ++i)
        EXPECT_EQ(Raw(Listed()[i], u"Order"), qz::ToUtf16(std::to_string(i)));
}

// One store object is used throughout, so each change must also be visible to the object that made
// it. Mine is the user's favourite, Eco stands for those of the description, and "Previous
// Settings" lies between the two.
TEST_F(FavoriteStoreTest, ValuesComeFromTheFavoriteTheDescriptionOrTheDefault) {
    Qzpf::CUICmd_Favorite store = Store();
    ASSERT_TRUE(store.CreateFavorite(u"Mine"));
    std::u16string value;
    bool usedDefault = false;

    // A value equal to the default is not kept: reading gives the default.
    ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "TonerSave", u"On"));
    EXPECT_EQ(Raw(u"Mine", u"TonerSave"), u"On");
    // "Off" is the default of TonerSave, so the write succeeds by removing the "On" kept before.
    ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "TonerSave", u"Off"));
    EXPECT_EQ(Raw(u"Mine", u"TonerSave"), u"<none>");
    // The same write again finds nothing to remove and still counts as a success.
    ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "TonerSave", u"Off"));
    // False does not mean that nothing was read: it says the favourite holds no value of its own.
    // The value is filled with the default and usedDefault tells the caller so.
    EXPECT_FALSE(store.ReadFavoriteValue(u"Mine", "TonerSave", value, usedDefault));
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(value, u"Off");

    // Built-in favourites other than "Previous" are the description's.
    EXPECT_TRUE(store.ReadFavoriteValue(kEco, "MultipleUp", value, usedDefault));
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(value, u"2Up");
    // Eco says nothing about the paper size, so this falls back to the printer's default A4, just
    // as for a user's favourite that lacks a value.
    EXPECT_FALSE(store.ReadFavoriteValue(kEco, "PaperSize", value, usedDefault));
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(value, u"A4");
    EXPECT_TRUE(store.ReadFavoriteComment(kEco, value));
    EXPECT_EQ(value, u"Two pages per sheet on both sides, toner save on");
    std::vector<std::string> features;
    ASSERT_TRUE(store.GetFavoriteFeatureNames(kEco, features));
    EXPECT_EQ(features, (std::vector<std::string>{"Duplex", "TonerSave", "MultipleUp"}));
    EXPECT_FALSE(store.WriteFavoriteValue(kEco, "Duplex", u"DuplexShortEdge"));
    EXPECT_FALSE(store.WriteFavoriteComment(kEco, u"changed"));
    EXPECT_FALSE(store.DeleteFavoriteValues(kEco));
    EXPECT_FALSE(store.ReadFavoriteValue(u"Nobody", "Duplex", value, usedDefault));

    // "Previous" is kept like a user's favourite, without a comment of its own.
    ASSERT_TRUE(store.WriteFavoriteValue(kPrevious, "TonerSave", u"On"));
    EXPECT_TRUE(store.ReadFavoriteValue(kPrevious, "TonerSave", value, usedDefault));
    EXPECT_EQ(value, u"On");
    EXPECT_FALSE(store.WriteFavoriteComment(kPrevious, u"mine"));
    EXPECT_TRUE(store.ReadFavoriteComment(kPrevious, value));
    EXPECT_EQ(value, u"The settings of the last print");

    // The paper size brings the form with it; clearing keeps place and comment.
    Set("SelectedFormType", "Common");
    // One call writes three values: the paper size, the form name, which is the same A4, and the
    // form type, taken from the current setting. That is why SelectedFormType is set to "Common"
    // beforehand.
    ASSERT_TRUE(store.WriteFavoritePaperSize(u"Mine", "PaperSize", u"A4"));
    EXPECT_EQ(Raw(u"Mine", u"PaperSize"), u"A4");
    EXPECT_EQ(Raw(u"Mine", u"SelectedFormName"), u"A4");
    EXPECT_EQ(Raw(u"Mine", u"SelectedFormType"), u"Common");
    ASSERT_TRUE(store.WriteFavoriteComment(u"Mine", u"kept"));
    ASSERT_TRUE(store.WriteFavoriteValue(u"Mine", "TonerSave", u"On"));
    ASSERT_TRUE(store.GetFavoriteFeatureNames(u"Mine", features));
    EXPECT_EQ(features, (std::vector<std::string>{"PaperSize", "SelectedFormName",
                                                  "SelectedFormType", "TonerSave"}));
    ASSERT_TRUE(store.DeleteFavoriteValues(u"Mine"));
    // Only what belongs to the favourite itself is left. The order is 3 because the three built-in
    // favourites hold 0 to 2.
    EXPECT_EQ(qztest::DumpUserKey(Sub(u"Mine")), "\"Order\"=sz:\"3\"\n\"Comment\"=sz:\"kept\"\n");
    std::vector<std::u16string> commented;
    // Eco and "Previous Settings" have comments too, but those come from the description. Only a
    // favourite with a comment written by the user is listed.
    ASSERT_TRUE(store.GetCommentedFavoriteNames(commented));
    EXPECT_EQ(commented, (Names{u"Mine"}));
}

// ---- across sessions and driver versions ------------------------------------------------------

TEST_F(FavoriteStoreTest, AFavoriteOutlivesTheSessionAndAnotherDriverVersion) {
    ASSERT_TRUE(Store().CreateFavorite(u"Draft"));
    ASSERT_TRUE(Store().WriteFavoriteValue(u"Draft", "TonerSave", u"On"));

    // Without this the value could come from memory; a new data manager has only the registry to
    // read it from.
    Reopen();
    std::u16string value;
    bool usedDefault = true;
    EXPECT_TRUE(Store().ReadFavoriteValue(u"Draft", "TonerSave", value, usedDefault));
    EXPECT_EQ(value, u"On");

    // Another version of the driver wrote the store last, and left a gap.
    ASSERT_TRUE(qztest::SetUserText(key_, u"DriverVersion", u"6.5.0.0"));
    // With four favourites the last place is 3, so 9 leaves a gap from 3 to 8. The listing below
    // has to move Draft down without touching its values.
    ASSERT_TRUE(qztest::SetUserText(Sub(u"Draft"), u"Order", u"9"));
    Reopen();
    EXPECT_EQ(Listed(), (Names{kStandard, kPrevious, kEco, u"Draft"}));
    EXPECT_EQ(Raw(u"Draft", u"Order"), u"3");
    EXPECT_TRUE(Store().ReadFavoriteValue(u"Draft", "TonerSave", value, usedDefault));
    EXPECT_EQ(value, u"On");
    std::u16string version;
    // The repair also stamps the store with the running version, so the next opening does not take
    // it for another version's store again.
    ASSERT_TRUE(qztest::ReadUserText(key_, u"DriverVersion", version));
    EXPECT_EQ(version, u"6.7.3.1");
}

// ---- failures are reported ----------------------------------------------------------------------

// An accessor whose deletions fail, as a key denied to the user.
class RefusingDeletes : public Qzpf::CCurrentUserRegAccess {
  public:
    using CCurrentUserRegAccess::CCurrentUserRegAccess;
    // Both refuse without touching the registry, while writes still go through the base class. A
    // change that writes first and then fails to delete would therefore leave a trace in the dump.
    bool DeleteSubKey(std::u16string_view) override { return false; }
    bool DeleteValue(std::u16string_view) override { return false; }
};
// Replaces the accessor the store asks for, whatever the path, so that each deletion made through
// Access fails. The rest of the store runs as it is.
class StoreRefusingDeletes : public Qzpf::CUICmd_Favorite {
  public:
    using CUICmd_Favorite::CUICmd_Favorite;

  protected:
    std::unique_ptr<Qzpf::CCurrentUserRegAccess> Access(std::u16string path) override {
        return std::make_unique<RefusingDeletes>(std::move(path));
    }
};

// The first half makes deletions fail through the accessor, the second through a real key with a
// key below it. Both compare dumps, since a false result is not enough if part of the change
// stayed.
TEST_F(FavoriteStoreTest, DeletionsThatFailAreReportedAndChangeNothing) {
    ASSERT_TRUE(Store().CreateFavorite(u"Alpha"));
    ASSERT_TRUE(Store().CreateFavorite(u"Beta"));
    ASSERT_TRUE(Store().WriteFavoriteValue(u"Alpha", "TonerSave", u"On"));
    const std::string before = qztest::DumpUserKey(key_);

    StoreRefusingDeletes store(&ui_->Data());
    // "On" is kept, so writing the default has to delete it, and the refused deletion must reach
    // the caller. Beta below never held the value and succeeds through the same store.
    EXPECT_FALSE(store.WriteFavoriteValue(u"Alpha", "TonerSave", u"Off"));
    // A default value that was never kept needs no deletion.
    EXPECT_TRUE(store.WriteFavoriteValue(u"Beta", "TonerSave", u"Off"));
    EXPECT_FALSE(store.DeleteFavorite(u"Alpha"));
    EXPECT_FALSE(store.DeleteFavoriteValues(u"Alpha"));
    EXPECT_EQ(qztest::DumpUserKey(key_), before);

    // The registry itself refuses to delete a key that has keys below it: a
    // renamed copy that cannot replace its original is taken away again.
    ASSERT_TRUE(qztest::MakeUserKey(Sub(u"Alpha") + u"\\inner"));
    // The new inner key is part of the dump, so the earlier one can no longer serve for
    // comparison.
    const std::string withInner = qztest::DumpUserKey(key_);
    EXPECT_FALSE(Store().DeleteFavorite(u"Alpha"));
    EXPECT_FALSE(Store().RenameFavorite(u"Alpha", u"Gamma"));
    EXPECT_EQ(qztest::DumpUserKey(key_), withInner);
    // Gamma is gone again and Alpha keeps its place before Beta, as if the renaming had not been
    // tried.
    EXPECT_EQ(Listed(), (Names{kStandard, kPrevious, kEco, u"Alpha", u"Beta"}));
}

// A name holding a lone surrogate (a file's or another program's) is a name like any other: it
// is made, listed and deleted, whichever half stands alone and wherever.
TEST_F(FavoriteStoreTest, ANameWithALoneSurrogateIsListedAndDeleted) {
    // A high half in the middle, a low half alone, a high half at the end and a low half in front.
    // The first literal is split because B is a hexadecimal digit and would otherwise be read as
    // part of the escape.
    const std::u16string names[] = {
        u"A\xD800"
        u"B",
        std::u16string(1, u'\xDC00'), u"x\xDBFF", u"\xDFFFy"};
    const std::u16string comment = u"c";
    std::vector<std::pair<std::string, std::u16string>> values;
    for (const std::u16string& name : names) {
        // A lone surrogate has no UTF-8 form to print, so the trace shows the length of the
        // hexadecimal name instead: 12, 4, 8 and 8 for the four names.
        SCOPED_TRACE(Qzpf::WideToHexString(name).size());
        ASSERT_TRUE(Store().SaveFavorite(name, &comment, values, true));
        EXPECT_TRUE(qztest::UserKeyExists(Sub(name)));
        Names listed = Listed();
        // The three built-in favourites and the new one. This stops the test on a wrong size, so
        // back() is not called on an empty list.
        ASSERT_EQ(listed.size(), 4u);
        EXPECT_EQ(listed.back(), name);
        EXPECT_TRUE(Store().DeleteFavorite(name));
        EXPECT_FALSE(qztest::UserKeyExists(Sub(name)));
        EXPECT_EQ(Listed(), (Names{kStandard, kPrevious, kEco}));
    }
}

// A registry key name holds at most 255 characters: 63 units make 252 digits, 64 make 256. The
// limit applies to renaming as well, and a refused new name must leave the favourite under its old
// one.
TEST_F(FavoriteStoreTest, NamesTooLongForAKeyAreRefused) {
    // Four digits a unit within 255: 63 units fit, 64 do not.
    const std::u16string fits(63, u'x'), tooLong(64, u'x');
    Qzpf::CUICmd_Favorite store = Store();
    EXPECT_TRUE(store.CreateFavorite(fits));
    EXPECT_FALSE(store.CreateFavorite(tooLong));
    EXPECT_FALSE(store.RenameFavorite(fits, tooLong));
    EXPECT_EQ(Listed(), (Names{kStandard, kPrevious, kEco, fits}));
}

// ---- no favourite is lost -----------------------------------------------------------------------

// Random registry states, then random operations of a user, each in a new
// session: a favourite once registered is listed, once, in a numbering
// without gaps, until it is deleted; keys that name no favourite stay.
TEST_F(FavoriteStoreTest, NoRegisteredFavoriteIsLostExceptByDeletingIt) {
    // Seven units and names of one to four of them are few enough that names repeat now and then,
    // so creating and renaming also meet names already taken.
    const std::u16string alphabet = u"AbZ \u00e4\u2603-";
    const Names builtIns{kStandard, kPrevious, kEco};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // A plain remainder, not a library distribution: the numbers of mt19937 are fixed by the
        // standard, while distributions may differ between libraries. The slight bias does not
        // matter here. n must not be 0.
        auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
        auto randomName = [&] {
            std::u16string name;
            for (size_t i = 0, n = 1 + pick(4); i < n; ++i) name += alphabet[pick(alphabet.size())];
            return name;
        };
        qztest::MakeUserKey(key_);
        SHDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
        // The running version, an older one and none at all. The empty text means that no
        // "DriverVersion" is written.
        const std::u16string versions[] = {u"6.7.3.1", u"6.5.0.0", u""};
        if (const std::u16string& v = versions[pick(3)]; !v.empty())
            ASSERT_TRUE(qztest::SetUserText(key_, u"DriverVersion", v));
        std::set<std::u16string> model;
        // Up to six favourites. A name drawn twice writes to the same key again and enters the set
        // once, so the model still matches the registry.
        for (size_t i = 0, n = pick(7); i < n; ++i) {
            const std::u16string name = pick(4) == 0 ? builtIns[pick(3)] : randomName();
            model.insert(name);
            // Usable and unusable orders: none, 0 to 11 with possible repeats and gaps, the
            // hexadecimal form, a negative number, a word, and 4294967296, which is 2 to the power
            // of 32 and would become 0 if cut to 32 bits.
            switch (pick(7)) {
                case 0:
                    break;  // no "Order"
                case 1:
                    Favorite(name, qz::ToUtf16(std::to_string(pick(12))));
                    break;
                case 2:
                    Favorite(name, u"0x" + qz::ToUtf16(std::to_string(pick(9))));
                    break;
                case 3:
                    Favorite(name, u"-1");
                    break;
                case 4:
                    Favorite(name, u"seven");
                    break;
                case 5:
                    Favorite(name, u"4294967296");
                    break;
                default:
                    Favorite(name, qz::ToUtf16(std::to_string(i)), u"c");
                    break;
            }
            // Makes the key even when no "Order" was written above, so the favourite in the model
            // exists in the registry in that case too.
            qztest::SetUserText(Sub(name), u"TonerSave", u"On");
        }
        const std::u16string stray = key_ + u"\\stray key";
        ASSERT_TRUE(qztest::SetUserText(stray, u"Order", u"0"));

        // The first opening keeps everything and adds the built-in favourites
        // when another version wrote the store.
        Names listed = Listed();
        std::set<std::u16string> found(listed.begin(), listed.end());
        // A set drops repeats, so equal sizes mean that no name is listed twice.
        ASSERT_EQ(found.size(), listed.size());
        for (const std::u16string& name : model) EXPECT_TRUE(found.count(name));
        // From here the list itself is the model: it may hold built-in favourites that the opening
        // has just added and the random names did not include.
        model = found;

        for (int step = 0; step < 10; ++step) {
            Qzpf::CUICmd_Favorite store = Store();
            const Names current(model.begin(), model.end());
            // The list can be empty, and pick(0) would take a remainder by zero; a random name
            // then stands for one that is not registered.
            const std::u16string some =
                current.empty() ? randomName() : current[pick(current.size())];
            // The model follows only what the store reports as done. A refused operation, such as
            // deleting a built-in favourite or using a taken name, must therefore leave the list
            // as it was.
            switch (pick(5)) {
                case 0: {
                    const std::u16string name = randomName();
                    if (store.CreateFavorite(name)) model.insert(name);
                    break;
                }
                case 1:
                    if (store.DeleteFavorite(some)) model.erase(some);
                    break;
                case 2: {
                    const std::u16string name = randomName();
                    if (store.RenameFavorite(some, name)) {
                        model.erase(some);
                        model.insert(name);
                    }
                    break;
                }
                case 3: {
                    Names order = current;
                    // Shuffling changes the order but not the names, so the model needs no update;
                    // the numbering is checked after each step anyway.
                    std::shuffle(order.begin(), order.end(), random);
                    store.RenumberFavorites(order);
                    break;
                }
                default:
                    // The results are not looked at, because a built-in favourite may be drawn and
                    // refuses the change. Either way no name may come or go.
                    store.WriteFavoriteValue(some, "TonerSave", pick(2) ? u"On" : u"Off");
                    store.WriteFavoriteComment(some, u"note");
                    break;
            }
            listed = Listed();
            EXPECT_EQ(std::set<std::u16string>(listed.begin(), listed.end()), model)
                << "after step " << step;
            ASSERT_EQ(listed.size(), model.size());
            for (size_t i = 0; i < listed.size(); ++i) {
                // The hexadecimal form an earlier store held stays where it is right.
                const std::u16string order = Raw(listed[i], u"Order");
                // The hexadecimal orders written above go from 0x0 to 0x8, where both forms have
                // the same digit, so putting "0x" before the decimal text is enough.
                const std::u16string n = qz::ToUtf16(std::to_string(i));
                EXPECT_TRUE(order == n || order == u"0x" + n) << qz::ToUtf8(order);
            }
            EXPECT_TRUE(qztest::UserKeyExists(stray));
        }
    }
}

// ---- the features a favourite holds -------------------------------------------------------------

bool Holds(const std::vector<std::string>& features, const char* feature) {
    return std::find(features.begin(), features.end(), feature) != features.end();
}

TEST_F(FavoriteStoreTest, StorableFeaturesAreTheDocumentsResettableOnesWithoutSecrets) {
    // Kept as a copy of the first model's list, so the last check can still look at it after the
    // test has switched to another model.
    const std::vector<std::string> features = Store().GetStorableFeatures();
    auto has = [&](const char* f) { return Holds(features, f); };
    EXPECT_TRUE(has("PaperSize"));
    EXPECT_TRUE(has("Duplex"));
    // The user ID of a secure print may be kept, while the password and passcode that go with it
    // may not.
    EXPECT_TRUE(has("SecurePrintUserID"));
    // "*Security: Encrypt", a kept nowhere, a printer feature, the marking switch.
    EXPECT_FALSE(has("SecurePrintPassword"));
    EXPECT_FALSE(has("SecurePrintPasscode"));
    EXPECT_FALSE(has("HardDisk"));
    EXPECT_FALSE(has("Veritaging"));
    EXPECT_FALSE(has("FavoriteDefaultList"));

    // Another model of the same process gets its own list: without a password
    // known by its name alone, and with the warning switch, kept nowhere on
    // this model, for the host-based language.
    const std::string site =
        "\r\n*RegSubKey: \"QZ Sample\\QZ Sample 7700\"\r\n"
        "*Feature: BillingIDPassword\r\n{\r\n    *InputType: Text\r\n    *DefaultOption: \"\"\r\n"
        "    *DataType: STR(16)\r\n    *OEMDataType: OEMDM_MUST\r\n"
        "    *Featuretype: DOC_PROPERTY\r\n}\r\n"
        "*Feature: BillingID\r\n{\r\n    *InputType: Text\r\n    *DefaultOption: \"\"\r\n"
        "    *DataType: STR(16)\r\n    *OEMDataType: OEMDM_MUST\r\n"
        "    *Featuretype: DOC_PROPERTY\r\n}\r\n" +
        qztest::SitePickOne("WarningDisplaying", "Show", {"NotShow", "Show"});
    // The new description is only read by a new plug-in object, hence the Reopen. The test does
    // not release the feature lists itself here: a list kept from the first model must not answer
    // for the second.
    UseVariant(u"QZ Sample 7700", site);
    Reopen();
    Set("PDLKind", "ZLT");
    const std::vector<std::string> other = Store().GetStorableFeatures();
    EXPECT_TRUE(Holds(other, "BillingID"));
    EXPECT_FALSE(Holds(other, "BillingIDPassword"));
    EXPECT_TRUE(Holds(other, "WarningDisplaying"));
    EXPECT_FALSE(Holds(other, "SecurePrintPasscode"));
    // The first model has no BillingID, so finding it in the second list shows that the list was
    // built from the other description.
    EXPECT_FALSE(Holds(features, "BillingID"));
}

// An option attribute the description answers without a value holds no
// value: the built-in favourite does not list the feature, and reading it
// gives the default.
TEST_F(FavoriteStoreTest, ABuiltInAttributeWithoutAValueHoldsNothing) {
    // A data manager filled by hand, because it can answer an attribute with an empty list.
    // TonerSave and Duplex are set up alike, so the two attributes of Eco are the only difference
    // between them.
    qztest::LayoutDataMgr data;
    data.printer = printer_;
    data.options = {{"FavoriteDefaultList", "Standard"}, {"TonerSave", "Off"}, {"Duplex", "None"}};
    data.optionLists["FavoriteDefaultList"] = {"Standard", "Previous", "Eco"};
    for (const char* option : {"Standard", "Previous", "Eco"})
        data.optionNames[{"FavoriteDefaultList", option}] = qz::ToUtf16(option);
    data.featureAttributes[{"TonerSave", "DefaultOption"}] = {"Off"};
    data.featureAttributes[{"Duplex", "DefaultOption"}] = {"None"};
    for (const char* feature : {"TonerSave", "Duplex"})
        data.featureAttributes[{feature, "*OEMDataType:"}] = {"OEMDM_MUST"};
    // The entry is there but holds no value, unlike an attribute the description does not answer
    // at all. The store must treat it as not held instead of reading a first element.
    data.optionAttributes[{"FavoriteDefaultList", "Eco", "*TonerSave:"}] = {};
    data.optionAttributes[{"FavoriteDefaultList", "Eco", "*Duplex:"}] = {"DuplexLongEdge"};
    // This data manager names the same printer as the fixture, so a list kept for that printer
    // could otherwise be used in place of the one described here.
    Qzpf::ReleaseFavoriteFeatureLists();
    Qzpf::CUICmd_Favorite store(&data);
    std::vector<std::string> features;
    ASSERT_TRUE(store.GetFavoriteFeatureNames(u"Eco", features));
    EXPECT_EQ(features, (std::vector<std::string>{"Duplex"}));
    std::u16string value;
    bool usedDefault = false;
    EXPECT_FALSE(store.ReadFavoriteValue(u"Eco", "TonerSave", value, usedDefault));
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(value, u"Off");
    EXPECT_TRUE(store.ReadFavoriteValue(u"Eco", "Duplex", value, usedDefault));
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(value, u"DuplexLongEdge");
}

// ---- header and footer --------------------------------------------------------------------------

class MapReader : public Qzpf::IFavoriteValueReader {
  public:
    explicit MapReader(std::map<std::string, std::u16string> values) : values_(std::move(values)) {}
    // Stands for a favourite: a feature missing from the map is one the favourite does not hold.
    // It returns false then and leaves value untouched.
    bool ReadValue(const std::string& feature, std::u16string& value) override {
        auto it = values_.find(feature);
        if (it == values_.end()) return false;
        value = it->second;
        return true;
    }

  private:
    std::map<std::string, std::u16string> values_;
};

TEST_F(FavoriteStoreTest, AppliedFavoritesKeepTheHeaderAndFooterTheUserHas) {
    // The site's header and footer settings take the place of the sample's own.
    const std::string site =
        qztest::SitePickOne("IsEnableChangeHF", "True", {"False", "True"}) +
        qztest::SitePickOne("HFUserNameToPrint", "Off", {"Off", "On"}) +
        qztest::SitePickOne("HFUserNamePosition", "TopLeft",
                            {"TopLeft", "TopRight", "BottomLeft"}) +
        qztest::SitePickOne("HFDateToPrint", "Off", {"Off", "On"}) +
        qztest::SitePickOne("HFDatePosition", "TopLeft", {"TopLeft", "TopRight"}) +
        qztest::SitePickOne("HFFontSize", "10", {"8", "10", "12"});
    UseVariant(u"QZ Sample HF", site,
               [&](const std::filesystem::path& package) { DropRedefinedFeatures(package, site); });
    Reopen();
    // What the user has in each of the cases: the name printed at the bottom left, the date left
    // at its default Off but with its position moved, and font size 12. The favourites below are
    // compared with these.
    Set("HFUserNameToPrint", "On");
    Set("HFUserNamePosition", "BottomLeft");
    Set("HFDatePosition", "TopRight");
    Set("HFFontSize", "12");
    // The solutions are the options the reconciling hands back, in order; an empty option goes
    // with the favourite's own position being used. The changed list names only features the
    // favourite itself holds.
    struct Case {
        const char* what;
        std::map<std::string, std::u16string> favorite;
        std::vector<std::pair<std::string, std::string>> solutions;
        std::vector<std::string> changed;
    };
    // In the fourth case the favourite has both switches as the user has them but no positions.
    // BottomLeft and TopRight both differ from the default TopLeft, so both are handed back, yet
    // the changed list has only the two switches.
    const Case cases[] = {
        {"nothing held", {}, {}, {}},
        {"another switch: the position is the favourite's",
         {{"HFUserNameToPrint", u"Off"}, {"HFUserNamePosition", u"TopRight"}},
         {{"HFUserNamePosition", ""}},
         {"HFUserNameToPrint", "HFUserNamePosition"}},
        {"the same switch: the user's position stays",
         {{"HFUserNameToPrint", u"On"}, {"HFUserNamePosition", u"TopRight"}},
         {{"HFUserNamePosition", "BottomLeft"}},
         {"HFUserNameToPrint", "HFUserNamePosition"}},
        {"the same switch without a position: the user's position unless default",
         {{"HFUserNameToPrint", u"On"}, {"HFDateToPrint", u"Off"}},
         {{"HFUserNamePosition", "BottomLeft"}, {"HFDatePosition", "TopRight"}},
         {"HFUserNameToPrint", "HFDateToPrint"}},
        {"fonts: the user's", {{"HFFontSize", u"8"}}, {{"HFFontSize", "12"}}, {"HFFontSize"}},
        {"fonts alike", {{"HFFontSize", u"12"}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapReader reader(c.favorite);
        Qzpf::CFinalSolutionsInfo solutions;
        std::vector<std::string> changed;
        bool anything = false;
        Store().ReconcileHeaderFooter(reader, solutions, changed, anything);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& s : solutions.GetSolutionList()) got.emplace_back(s.feature, s.option);
        EXPECT_EQ(got, c.solutions);
        EXPECT_EQ(changed, c.changed);
        // The flag must agree with the list: a favourite that holds nothing, or the same font size
        // as the user, leaves both empty.
        EXPECT_EQ(anything, !c.changed.empty());
    }
    // Switched off, nothing is reconciled.
    Set("IsEnableChangeHF", "False");
    // The font size 8 against the user's 12 gave a solution in the table above, so the switch
    // alone accounts for nothing happening here.
    MapReader reader({{"HFFontSize", u"8"}});
    Qzpf::CFinalSolutionsInfo solutions;
    std::vector<std::string> changed;
    bool anything = false;
    Store().ReconcileHeaderFooter(reader, solutions, changed, anything);
    EXPECT_FALSE(anything);
}

// ---- whole writes ------------------------------------------------------------------------------

class FavoriteWholeWriteTest : public FavoriteStoreTest {
  protected:
    // Twelve features the favourite keeps, each to hold `tag`.
    std::vector<std::pair<std::string, std::u16string>> Values(const std::u16string& tag) {
        std::vector<std::pair<std::string, std::u16string>> values;
        for (const std::string& feature : Store().GetStorableFeatures()) {
            // A model with fewer storable features gives a shorter list. Tag walks the same list,
            // so writer and check cover the same values.
            if (values.size() == 12) break;
            values.emplace_back(feature, tag);
        }
        return values;
    }
    // The tag every value and the comment of the favourite hold, read from the registry;
    // "<mixed>" when they differ, "<none>" without the favourite.
    std::string Tag(const std::u16string& name) {
        if (!qztest::UserKeyExists(Sub(name))) return "<none>";
        std::u16string tag = Raw(name, u"Comment");
        // Only the feature names are needed here, so the tag passed is empty.
        for (const auto& [feature, unused] : Values(u""))
            if (Raw(name, qz::ToUtf16(feature)) != tag) return "<mixed>";
        return qz::ToUtf8(tag);
    }
};

// Each round lets a writer run until it is killed and then looks at what is left. Every value and
// the comment of one save carry the same tag, so a favourite made of two saves cannot go
// unnoticed. The 24 rounds give each of the three kinds of write eight turns.
TEST_F(FavoriteWholeWriteTest, KilledWritersLeaveEachFavoriteOldOrNewNeverPart) {
    std::mt19937 rng(20261215);
    const std::u16string g0 = u"g0";
    ASSERT_TRUE(Store().SaveFavorite(u"Mine", &g0, Values(g0)));
    const std::u16string a = u"a", b = u"b";
    ASSERT_TRUE(Store().SaveFavorite(u"Alpha", &a, Values(a)));
    ASSERT_TRUE(Store().SaveFavorite(u"Beta", &b, Values(b)));
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The dash ends the number, so the prefix of round 1, "r1-", does not match a tag of round
        // 10, "r10-0".
        const std::string prefix = "r" + std::to_string(round) + "-";
        switch (round % 3) {
            case 0: {  // saving over a favourite
                const int done = qztest::WritesBeforeKill(rng, 3, [&](int i) {
                    const std::u16string tag = qz::ToUtf16(prefix + std::to_string(i));
                    return Store().SaveFavorite(u"Mine", &tag, Values(tag));
                });
                ASSERT_GE(done, 0);
                const std::string tag = Tag(u"Mine");
                // rfind from position 0 asks whether the tag starts with this round's prefix.
                // Without a finished write the tag of an earlier round may stand, but it must be
                // whole; after a finished one, the old tag would mean a lost save.
                EXPECT_TRUE(tag.rfind(prefix, 0) == 0 ||
                            (done == 0 && tag != "<mixed>" && tag != "<none>"))
                    << tag << " after " << done;
                break;
            }
            case 1: {  // importing new favourites
                const int done = qztest::WritesBeforeKill(rng, 3, [&](int i) {
                    const std::u16string tag = qz::ToUtf16(prefix + std::to_string(i));
                    return Store().SaveFavorite(tag, &tag, Values(tag), true);
                });
                ASSERT_GE(done, 0);
                // Favourites numbered below done were reported as finished and must be there
                // whole. The writer may have been killed within the next one, or after it but
                // before reporting it, so from done on a favourite may be whole or absent, but not
                // mixed.
                for (int i = 0; i <= done + 1; ++i) {
                    const std::u16string name = qz::ToUtf16(prefix + std::to_string(i));
                    const std::string tag = Tag(name);
                    if (i < done)
                        EXPECT_EQ(tag, qz::ToUtf8(name));
                    else
                        EXPECT_TRUE(tag == qz::ToUtf8(name) || tag == "<none>") << tag;
                }
                break;
            }
            default: {  // the edit dialog's write-back swapping two names
                // The names are swapped in the cache by way of "Tmp", so no two entries share a
                // name on the way. Renaming does not move an entry, so the two indexes found at
                // the start stay valid for all three steps. Nothing is written until
                // WriteBackFavorites.
                const int done = qztest::WritesBeforeKill(rng, 3, [&](int) {
                    Qzpf::CFavoriteDataCache cache(&ui_->Data());
                    Names names;
                    cache.GetNames(names);
                    const auto alpha = std::find(names.begin(), names.end(), u"Alpha");
                    const auto beta = std::find(names.begin(), names.end(), u"Beta");
                    // Both names have to be there before an index is made from them; a missing one
                    // ends the write as failed.
                    if (alpha == names.end() || beta == names.end()) return false;
                    cache.SetCurrentIndex(static_cast<DWORD>(alpha - names.begin()));
                    cache.SetCurrentName(u"Tmp");
                    cache.SetCurrentIndex(static_cast<DWORD>(beta - names.begin()));
                    cache.SetCurrentName(u"Alpha");
                    cache.SetCurrentIndex(static_cast<DWORD>(alpha - names.begin()));
                    cache.SetCurrentName(u"Beta");
                    return Qzpf::WriteBackFavorites(cache);
                });
                ASSERT_GE(done, 0);
                const std::string alpha = Tag(u"Alpha"), beta = Tag(u"Beta");
                // Each finished write swaps again, so either arrangement is right, depending on
                // how many were done. Both favourites with the same tag, or one missing, would
                // mean that a swap stopped halfway.
                EXPECT_TRUE((alpha == "a" && beta == "b") || (alpha == "b" && beta == "a"))
                    << alpha << " " << beta;
                EXPECT_EQ(Tag(u"Tmp"), "<none>");
                break;
            }
        }
        // Every favourite in the list once, numbered without gaps; no key left over.
        Names listed = Listed();
        // The store is listed after each kill, so whatever the writer left must be something the
        // next opening can put in order.
        EXPECT_EQ(std::set<std::u16string>(listed.begin(), listed.end()).size(), listed.size());
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(Raw(listed[i], u"Order"), qz::ToUtf16(std::to_string(i)));
    }
    const std::u16string last = u"last";
    // A plain save has to work after all the kills, so nothing a dead writer left may block it.
    // After it no temporary file may remain in the registry folder.
    ASSERT_TRUE(Store().SaveFavorite(u"Mine", &last, Values(last)));
    EXPECT_EQ(qztest::TemporariesIn(root() / "registry" / "HKCU"), 0);
}

// Two writers save to one key at the same time, once over a common favourite and once as a new
// one, so both the content and the numbering are contested.
TEST_F(FavoriteWholeWriteTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kEach = 8;
    ASSERT_TRUE(qztest::RunWritersAtOnce(2, kEach, [&](int p, int i) {
        // A tag such as "p0-3" names the writer and its turn, so a lost or mixed save can be
        // traced to its source. The second save is only tried when the first succeeded.
        const std::u16string tag = qz::ToUtf16("p" + std::to_string(p) + "-" + std::to_string(i));
        // Saving over one favourite, and a new favourite each time.
        return Store().SaveFavorite(u"Shared", &tag, Values(tag)) &&
               Store().SaveFavorite(tag, &tag, Values(tag), true);
    }));
    const Names listed = Listed();
    // All sixteen favourites the two writers made must be whole and listed: a writer that put back
    // an older list would drop the other's entry.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kEach; ++i) {
            const std::string tag = "p" + std::to_string(p) + "-" + std::to_string(i);
            EXPECT_EQ(Tag(qz::ToUtf16(tag)), tag);
            EXPECT_NE(std::find(listed.begin(), listed.end(), qz::ToUtf16(tag)), listed.end());
        }
    // Each writer saves in turn, so whichever saved last did so with its eighth tag. Only "p0-7"
    // or "p1-7" can remain, and not a mixture of both.
    const std::string shared = Tag(u"Shared");
    EXPECT_TRUE(shared == "p0-" + std::to_string(kEach - 1) ||
                shared == "p1-" + std::to_string(kEach - 1))
        << shared;
    // Each new favourite takes the next free place, which two writers could work out alike.
    // Repeated numbers or gaps would show here.
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(Raw(listed[i], u"Order"), qz::ToUtf16(std::to_string(i)));
}

}  // namespace
