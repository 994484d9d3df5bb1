#include "config/favorites/favorite_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "config/favorites/favorite_edit.h"
#include "config/testing/display_fixture.h"
#include "config/ui/favorites/testing/favorite_registry.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/hex_text.h"
#include "platform/user/message_box_seams.h"

namespace qztest {
namespace {

using Names = std::vector<std::u16string>;

class FavoriteCacheTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Qzpf::ReleaseFavoriteFeatureLists();
        UseVariant(u"Favorite Printer",
                   SitePickOne("IsFavoriteChanged", "True", {"True", "False"}) +
                       SiteText("FavoriteCurrentSelName", "", 64));
        Bind();
    }
    void TearDown() override {
        Qzpf::ReleaseFavoriteFeatureLists();
        DisplayTest::TearDown();
    }
    Qzpf::CDataMgr& Data() { return ui_->Data(); }
    // A user favourite in the store, with one value.
    void Stored(const std::u16string& name, const std::string& feature, const std::u16string& value,
                const std::u16string& comment = {}) {
        Qzpf::CUICmd_Favorite store(&Data());
        ASSERT_TRUE(store.CreateFavorite(name));
        ASSERT_TRUE(store.WriteFavoriteValue(name, feature, value));
        if (!comment.empty()) ASSERT_TRUE(store.WriteFavoriteComment(name, comment));
    }
    static std::unique_ptr<Qzpf::CFavoriteEntry> Imported(const std::u16string& name,
                                                          Qzpf::CFavoriteEntry values = {}) {
        auto entry = std::make_unique<Qzpf::CFavoriteEntry>(std::move(values));
        entry->storedName = entry->name = name;
        entry->fromFile = true;
        return entry;
    }
    Names Listed(Qzpf::CFavoriteDataCache& cache) {
        Names names;
        cache.GetNames(names);
        return names;
    }
};

TEST_F(FavoriteCacheTest, TheInitialSelectionFollowsTheLastAppliedFavorite) {
    Stored(u"Mine", "Duplex", u"DuplexLongEdge", u"a\r\nb");
    const struct {
        const char* changed;
        const char* selected;
        DWORD index;
    } cases[] = {
        {"False", "Mine", 3},
        {"False", "Gone", 0},  // a name no longer in the list
        {"True", "Mine", 0},   // changed since: the first row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.changed) + " " + c.selected);
        Set("IsFavoriteChanged", c.changed);
        ASSERT_EQ(Data().SetOptionW("FavoriteCurrentSelName", qz::ToUtf16(c.selected)), S_OK);
        Qzpf::CFavoriteDataCache cache(&Data());
        EXPECT_EQ(cache.GetCurrentIndex(), c.index);
        EXPECT_EQ(Listed(cache),
                  (Names{u"Standard", u"Previous Settings", u"Eco 2-Sided", u"Mine"}));
        EXPECT_EQ(cache.GetAt(3)->comment, u"a\r\nb");
        EXPECT_EQ(cache.GetAt(4), nullptr);
    }
}

TEST_F(FavoriteCacheTest, MovingAddingAndDeletingKeepTheSelectionWhereTheDialogShowsIt) {
    Stored(u"Mine", "Duplex", u"DuplexLongEdge");
    Set("IsFavoriteChanged", "False");
    ASSERT_EQ(Data().SetOptionW("FavoriteCurrentSelName", u"Mine"), S_OK);
    Qzpf::CFavoriteDataCache cache(&Data());
    ASSERT_EQ(cache.GetCurrentName(), u"Mine");
    EXPECT_FALSE(cache.CanMoveDown());
    cache.MoveDown();  // the last row: nothing
    EXPECT_EQ(cache.GetCurrentIndex(), 3u);
    cache.MoveUp();
    EXPECT_EQ(Listed(cache), (Names{u"Standard", u"Previous Settings", u"Mine", u"Eco 2-Sided"}));
    EXPECT_EQ(cache.GetCurrentIndex(), 2u);
    cache.SetCurrentIndex(0);
    EXPECT_FALSE(cache.CanMoveUp());
    cache.MoveUp();  // the first row: nothing
    EXPECT_EQ(cache.GetCurrentName(), u"Standard");

    cache.Add(Imported(u"New"));  // a new name: the selection stays
    EXPECT_EQ(cache.GetCurrentIndex(), 0u);
    cache.Add(Imported(u"Mine"));  // a name in the list: the new row is selected
    EXPECT_EQ(cache.GetCurrentIndex(), 5u);
    EXPECT_TRUE(cache.GetCurrent()->fromFile);

    // A built-in favourite is never deleted.
    cache.SetCurrentIndex(0);
    EXPECT_TRUE(cache.DeleteCurrent());
    EXPECT_EQ(cache.GetCount(), 6u);
    // The favourite the settings name goes from list and store; the settings
    // then name the built-in default and the selection moves to it.
    cache.SetCurrentIndex(2);
    ASSERT_EQ(cache.GetCurrentName(), u"Mine");
    EXPECT_TRUE(cache.DeleteCurrent());
    EXPECT_FALSE(Qzpf::CUICmd_Favorite(&Data()).IsFavoriteRegistered(u"Mine"));
    std::u16string selected;
    ASSERT_EQ(Data().GetOptionW("FavoriteCurrentSelName", selected), S_OK);
    EXPECT_EQ(selected, u"Standard");
    EXPECT_EQ(cache.GetCurrentIndex(), 0u);
    EXPECT_EQ(Listed(cache),
              (Names{u"Standard", u"Previous Settings", u"Eco 2-Sided", u"New", u"Mine"}));
}

// An imported favourite that bears a stored favourite's name leaves the list alone when it is
// deleted: the stored one stays in the list and in the store. A stored favourite renamed in
// the dialog goes under the name it is stored by.
TEST_F(FavoriteCacheTest, DeletingAnImportedNamesakeKeepsTheStoredFavorite) {
    Stored(u"Mine", "Duplex", u"DuplexLongEdge");
    Qzpf::CFavoriteDataCache cache(&Data());
    cache.Add(Imported(u"Mine"));
    ASSERT_EQ(cache.GetCurrentIndex(), 4u);
    EXPECT_TRUE(cache.DeleteCurrent());
    EXPECT_TRUE(Qzpf::CUICmd_Favorite(&Data()).IsFavoriteRegistered(u"Mine"));
    EXPECT_EQ(Listed(cache), (Names{u"Standard", u"Previous Settings", u"Eco 2-Sided", u"Mine"}));

    cache.SetCurrentIndex(3);
    cache.SetCurrentName(u"Renamed");
    EXPECT_TRUE(cache.DeleteCurrent());
    EXPECT_FALSE(Qzpf::CUICmd_Favorite(&Data()).IsFavoriteRegistered(u"Mine"));
    EXPECT_FALSE(Qzpf::CUICmd_Favorite(&Data()).IsFavoriteRegistered(u"Renamed"));
    EXPECT_EQ(Listed(cache), (Names{u"Standard", u"Previous Settings", u"Eco 2-Sided"}));
}

TEST_F(FavoriteCacheTest, ValuesOfStoredRenamedAndImportedFavorites) {
    Stored(u"Mine", "Duplex", u"DuplexLongEdge");
    Qzpf::CFavoriteDataCache cache(&Data());
    cache.SetCurrentIndex(3);
    std::u16string text;
    bool isDefault = false;
    ASSERT_TRUE(cache.GetValueText("Duplex", text, isDefault));
    EXPECT_EQ(text, u"DuplexLongEdge");
    EXPECT_FALSE(isDefault);
    ASSERT_TRUE(cache.GetValueText("TonerSave", text, isDefault));
    EXPECT_TRUE(isDefault);

    // Renamed in the dialog, not yet written back: still its stored values,
    // and an export still carries them.
    cache.SetCurrentName(u"Renamed");
    ASSERT_TRUE(cache.GetValueText("Duplex", text, isDefault));
    EXPECT_EQ(text, u"DuplexLongEdge");
    std::map<std::string, std::u16string> values;
    ASSERT_TRUE(cache.CollectValues(values));
    EXPECT_EQ(values, (std::map<std::string, std::u16string>{{"Duplex", u"DuplexLongEdge"}}));

    // An imported favourite of a stored favourite's name reads its own values.
    Qzpf::CFavoriteEntry own;
    own.values = {{"TonerSave", u"On"}, {"MultipleUp", u"0x10"}, {"wmLogfont", u"0a0B"}};
    cache.Add(Imported(u"Renamed", own));
    ASSERT_EQ(cache.GetCurrentIndex(), 4u);
    ASSERT_TRUE(cache.GetValueText("Duplex", text, isDefault));
    EXPECT_TRUE(isDefault);
    std::u16string defaultDuplex;
    Qzpf::CUICmd_Favorite(&Data()).GetDefaultValue(defaultDuplex, "Duplex");
    EXPECT_EQ(text, defaultDuplex);
    LONG number = 0;
    ASSERT_TRUE(cache.GetValueInt("MultipleUp", number, isDefault));
    EXPECT_EQ(number, 16);
    BYTE bytes[2] = {};
    size_t count = 0;
    ASSERT_TRUE(cache.GetValueBytes("wmLogfont", bytes, 2, count, isDefault));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(bytes[0], 0x0a);
    EXPECT_EQ(bytes[1], 0x0b);
    // Bounded: never more bytes than the buffer holds, no odd or foreign digits.
    EXPECT_FALSE(cache.GetValueBytes("wmLogfont", bytes, 1, count, isDefault));
    cache.GetCurrent()->values["wmLogfont"] = u"0a0";
    EXPECT_FALSE(cache.GetValueBytes("wmLogfont", bytes, 2, count, isDefault));
    cache.GetCurrent()->values["wmLogfont"] = u"0x0b";
    EXPECT_FALSE(cache.GetValueBytes("wmLogfont", bytes, 2, count, isDefault));
    cache.GetCurrent()->values["MultipleUp"] = u"12abc";
    EXPECT_FALSE(cache.GetValueInt("MultipleUp", number, isDefault));
    values.clear();
    ASSERT_TRUE(cache.CollectValues(values));
    EXPECT_EQ(values.size(), 3u);
}

TEST_F(FavoriteCacheTest, AFavoriteFromAFileReadsAndDropsItsOwnValues) {
    Qzpf::CFavoriteEntry entry;
    entry.values = {{"HFFont", u"Arial"}};
    Qzpf::CFavoriteFromFile reader(entry);
    std::u16string value = u"old";
    EXPECT_TRUE(reader.ReadValue("HFFont", value));
    EXPECT_EQ(value, u"Arial");
    EXPECT_FALSE(reader.ReadValue("HFFontSize", value));
    EXPECT_EQ(value, u"");
    reader.RemoveValue("HFFontSize");  // absent: nothing
    reader.RemoveValue("HFFont");
    EXPECT_TRUE(entry.values.empty());
}

// An imported favourite whose values break a rule (the bypass tray takes no
// two-sided printing) is fitted with the rule's solution after message 61;
// the document's own settings stay as they were.
TEST_F(FavoriteCacheTest, AnImportedFavoriteIsFittedToTheConstraints) {
    Qzpf::CUICmd_Favorite store(&Data());
    const std::vector<std::string>& storable = store.GetStorableFeatures();
    for (const char* feature : {"InputBin", "Duplex"})
        if (std::find(storable.begin(), storable.end(), feature) == storable.end())
            GTEST_SKIP() << feature << " is no favourite value of the sample";
    const std::string duplexBefore = Option("Duplex"), binBefore = Option("InputBin");
    Qzpf::CFavoriteEntry entry;
    entry.name = u"Bypass";
    entry.values = {{"InputBin", u"Bypass"}, {"Duplex", u"DuplexLongEdge"}};
    qz::ResetMessageBoxes();
    const Qzpf::ImportCheckResult result =
        Qzpf::CheckImportedFavorite(&Data(), store, entry, nullptr);
    EXPECT_FALSE(result.lockedOut);
    EXPECT_TRUE(result.changed);
    const auto log = qz::TakeMessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find(u"Bypass"), std::u16string::npos) << qz::ToUtf8(log[0].text);
    // The rule's solution: the default is not held, another value is.
    if (store.IsDefaultValue("Duplex", u"None"))
        EXPECT_EQ(entry.values.count("Duplex"), 0u);
    else
        EXPECT_EQ(entry.values.at("Duplex"), u"None");
    ASSERT_EQ(result.conflicts.size(), 1u);
    EXPECT_EQ(result.conflicts[0].feature, "Duplex");
    EXPECT_EQ(result.conflicts[0].option, "None");
    EXPECT_EQ(entry.values.at("InputBin"), u"Bypass");
    EXPECT_EQ(Option("Duplex"), duplexBefore);
    EXPECT_EQ(Option("InputBin"), binBefore);

    // A value the customised driver locks: message 112, and the favourite
    // joins unchanged, its conflict left as it is.
    Qzpf::CFavoriteEntry locked;
    locked.name = u"Locked";
    locked.values = {{"InputBin", u"Bypass"}, {"Duplex", u"DuplexLongEdge"}};
    const Qzpf::ImportCheckResult lockedOut = Qzpf::CheckImportedFavorite(
        &Data(), store, locked, nullptr,
        [](const std::string& feature, const std::string&) { return feature != "Duplex"; });
    EXPECT_TRUE(lockedOut.lockedOut);
    const auto shown = qz::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].caption, log[0].caption);  // 112, not 61
    EXPECT_EQ(locked.values.at("Duplex"), u"DuplexLongEdge");
    EXPECT_EQ(Option("Duplex"), duplexBefore);
    EXPECT_EQ(Option("InputBin"), binBefore);

    // Values that keep every rule pass without a message.
    Qzpf::CFavoriteEntry fine;
    fine.name = u"Fine";
    fine.values = {{"Duplex", u"DuplexLongEdge"}};
    const Qzpf::ImportCheckResult quiet =
        Qzpf::CheckImportedFavorite(&Data(), store, fine, nullptr);
    EXPECT_FALSE(quiet.changed);
    EXPECT_TRUE(qz::TakeMessageBoxLog().empty());
    EXPECT_EQ(fine.values.at("Duplex"), u"DuplexLongEdge");
}

// ---- writing back -------------------------------------------------------------------------------

// The store as the registry holds it, read key by key without the driver: each favourite
// ("name#order" then its values) in the order of its "Order", and the keys no favourite owns.
std::string StoredFavorites(HANDLE printer) {
    std::u16string path;
    if (!Qzpf::GetPrinterUserRegistryPath(printer, path)) return "(no path)";
    path += u"\\Favorite";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)";
    std::map<long, std::string> byOrder;
    std::string stray;
    for (DWORD i = 0;; ++i) {
        WCHAR sub[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, sub, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const std::u16string hex(sub, length);
        std::u16string name;
        for (size_t at = 0; at + 4 <= hex.size(); at += 4)
            name.push_back(static_cast<char16_t>(
                std::strtoul(qz::ToUtf8(hex.substr(at, 4)).c_str(), nullptr, 16)));
        std::string values = DumpUserKey(path + u"\\" + hex);
        std::u16string order;
        if (hex.size() % 4 != 0 || !ReadUserText(path + u"\\" + hex, u"Order", order)) {
            stray += "[" + qz::ToUtf8(hex) + "]";
            continue;
        }
        // Without the "Order" line: the position is the map's key.
        const size_t at = values.find("\"Order\"=");
        values.erase(at, values.find('\n', at) + 1 - at);
        byOrder[std::strtol(qz::ToUtf8(order).c_str(), nullptr, 10)] +=
            qz::ToUtf8(name) + "#" + qz::ToUtf8(order) + "\n" + values;
    }
    RegCloseKey(key);
    std::string out;
    for (const auto& [order, text] : byOrder) out += text;
    return out + stray;
}

TEST_F(FavoriteCacheTest, RenamesOfTheWriteBackHappenTogetherInAnyOrder) {
    struct Rename {
        size_t row;
        const char16_t* name;
    };
    const struct {
        const char* what;
        std::vector<Rename> renames;
        const char* comment;  // the new comment of row 3, or null
        std::string stored;
    } cases[] = {
        {"swap through a third name",
         {{3, u"Tmp"}, {4, u"Alpha"}, {3, u"Beta"}},
         "now\r\nBeta",
         "Standard#0\nPrevious Settings#1\nEco 2-Sided#2\n"
         "Beta#3\n\"Duplex\"=sz:\"DuplexLongEdge\"\n\"Comment\"=sz:\"now\r\nBeta\"\n"
         "Alpha#4\n\"TonerSave\"=sz:\"On\"\n\"Comment\"=sz:\"second\"\n"},
        {"chain",
         {{3, u"Gamma"}, {4, u"Alpha"}},
         nullptr,
         "Standard#0\nPrevious Settings#1\nEco 2-Sided#2\n"
         "Gamma#3\n\"Duplex\"=sz:\"DuplexLongEdge\"\n\"Comment\"=sz:\"first\"\n"
         "Alpha#4\n\"TonerSave\"=sz:\"On\"\n\"Comment\"=sz:\"second\"\n"},
        {"chain the other way round",
         {{4, u"Gamma"}, {3, u"Beta"}},
         "",
         "Standard#0\nPrevious Settings#1\nEco 2-Sided#2\n"
         "Beta#3\n\"Duplex\"=sz:\"DuplexLongEdge\"\n\"Comment\"=sz:\"\"\n"
         "Gamma#4\n\"TonerSave\"=sz:\"On\"\n\"Comment\"=sz:\"second\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Qzpf::CUICmd_Favorite store(&Data());
            for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"})
                if (store.IsFavoriteRegistered(name)) ASSERT_TRUE(store.DeleteFavorite(name));
        }
        Stored(u"Alpha", "Duplex", u"DuplexLongEdge", u"first");
        Stored(u"Beta", "TonerSave", u"On", u"second");
        Qzpf::CFavoriteDataCache cache(&Data());
        ASSERT_EQ(Listed(cache).size(), 5u);
        for (const Rename& r : c.renames) {
            cache.SetCurrentIndex(static_cast<DWORD>(r.row));
            cache.SetCurrentName(r.name);
        }
        if (c.comment) {
            cache.SetCurrentIndex(3);
            cache.SetCurrentComment(qz::ToUtf16(c.comment));
        }
        EXPECT_TRUE(Qzpf::WriteBackFavorites(cache));
        EXPECT_EQ(StoredFavorites(printer_), c.stored);
    }
}

// A favourite another writer stored after the dialog read the list keeps its values and
// follows the list; a write-back that would give its name to another favourite, or two
// favourites one name, or rename a built-in favourite, writes nothing and says so.
TEST_F(FavoriteCacheTest, AWriteBackKeepsAFavoriteAnotherWriterStoredMeanwhile) {
    const std::string builtIns = "Standard#0\nPrevious Settings#1\nEco 2-Sided#2\n";
    const std::string theirs = "Theirs#4\n\"TonerSave\"=sz:\"On\"\n\"Comment\"=sz:\"other\"\n";
    const struct {
        const char* what;
        std::function<void(Qzpf::CFavoriteDataCache&)> edit;
        bool written;
        std::string stored;  // empty: as it was before the write-back
    } cases[] = {
        {"a rename of one's own",
         [](Qzpf::CFavoriteDataCache& cache) {
             cache.SetCurrentIndex(3);
             cache.SetCurrentName(u"Renamed");
         },
         true,
         builtIns + "Renamed#3\n\"Duplex\"=sz:\"DuplexLongEdge\"\n\"Comment\"=sz:\"first\"\n" +
             theirs},
        {"their name given to one's own",
         [](Qzpf::CFavoriteDataCache& cache) {
             cache.SetCurrentIndex(3);
             cache.SetCurrentName(u"Theirs");
         },
         false, ""},
        {"two rows of one name",
         [](Qzpf::CFavoriteDataCache& cache) { cache.Add(Imported(u"Alpha")); }, false, ""},
        {"a built-in favourite renamed",
         [](Qzpf::CFavoriteDataCache& cache) {
             cache.SetCurrentIndex(0);
             cache.SetCurrentName(u"Mine");
         },
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Qzpf::CUICmd_Favorite store(&Data());
            for (const char16_t* name : {u"Alpha", u"Renamed", u"Theirs"})
                if (store.IsFavoriteRegistered(name)) ASSERT_TRUE(store.DeleteFavorite(name));
        }
        Stored(u"Alpha", "Duplex", u"DuplexLongEdge", u"first");
        Qzpf::CFavoriteDataCache cache(&Data());
        Stored(u"Theirs", "TonerSave", u"On", u"other");
        const std::string before = StoredFavorites(printer_);
        c.edit(cache);
        EXPECT_EQ(Qzpf::WriteBackFavorites(cache), c.written);
        EXPECT_EQ(StoredFavorites(printer_), c.stored.empty() ? before : c.stored);
    }
}

// A value the registry refuses fails the whole write-back, which says so, and
// leaves the store as it was: no rename, no new favourite, no comment.
TEST_F(FavoriteCacheTest, AWriteBackThatCannotWriteAValueReportsItAndChangesNothing) {
    Stored(u"Alpha", "Duplex", u"DuplexLongEdge", u"first");
    const std::string before = StoredFavorites(printer_);
    Qzpf::CFavoriteDataCache cache(&Data());
    cache.SetCurrentIndex(3);
    cache.SetCurrentName(u"Renamed");
    cache.SetCurrentComment(u"changed");
    Qzpf::CFavoriteEntry values;
    values.values["Duplex"] = u"DuplexLongEdge";
    // A value name longer than the registry takes.
    values.values[std::string(16400, 'x')] = u"1";
    cache.Add(Imported(u"Imp", std::move(values)));
    EXPECT_FALSE(Qzpf::WriteBackFavorites(cache));
    EXPECT_EQ(StoredFavorites(printer_), before);
}

}  // namespace
}  // namespace qztest
