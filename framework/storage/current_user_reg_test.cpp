// The current user's registry: exact value sizes and types, enumeration
// limits, the per-user printer key with its clean-up, saved sets, and what
// is kept or removed around printer deletion and protected-mode sheets.
#include "framework/storage/current_user_reg.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>

#include "framework/storage/testing/store_fixture.h"
#include "framework/util/hex_text.h"
#include "framework/util/printer_id.h"

namespace Qzpf::storetest {
namespace {

constexpr char16_t kKey[] = u"Software\\QZ Test\\Access";

class UserRegistry : public StoreTest {
  protected:
    // Raw bytes and type of a value below HKEY_CURRENT_USER.
    static bool Raw(std::u16string_view path, std::u16string_view name, DWORD& type,
                    std::vector<BYTE>& data) {
        HKEY key = nullptr;
        const std::u16string p(path), n(name);
        if (RegOpenKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        bool ok = RegQueryValueExW(key, n.empty() ? nullptr : n.c_str(), nullptr, &type, nullptr,
                                   &size) == ERROR_SUCCESS;
        data.assign(size, 0);
        if (ok && size)
            ok = RegQueryValueExW(key, n.empty() ? nullptr : n.c_str(), nullptr, &type, data.data(),
                                  &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    static void SetRaw(std::u16string_view path, std::u16string_view name, DWORD type,
                       std::vector<BYTE> data) {
        HKEY key = nullptr;
        const std::u16string p(path), n(name);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, n.empty() ? nullptr : n.c_str(), 0, type, data.data(),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static bool Exists(std::u16string_view path) {
        return CCurrentUserRegAccess(std::u16string(path)).KeyExists();
    }
    std::u16string DriverKey() { return u"Software\\QZ Sample\\QZ Sample 5500"; }
};

TEST_F(UserRegistry, ValueSizesAndTypesAsStored) {
    CCurrentUserRegAccess a(kKey);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(a.WriteString(u"S", u"abc"));
    ASSERT_TRUE(Raw(kKey, u"S", type, data));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data.size(), 6u);  // no terminator stored
    std::u16string text;
    ASSERT_TRUE(a.ReadString(u"S", text));
    EXPECT_EQ(text, u"abc");

    ASSERT_TRUE(a.WriteMultiString(u"M", {u"a", u"bc"}));
    ASSERT_TRUE(Raw(kKey, u"M", type, data));
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(data.size(), 2u * (2 + 3 + 1));
    std::list<std::u16string> list;
    ASSERT_TRUE(a.ReadMultiString(u"M", list));
    EXPECT_EQ(list, (std::list<std::u16string>{u"a", u"bc"}));
    // Without the final empty text the read stops at the end of the data.
    SetRaw(kKey, u"M2", REG_MULTI_SZ, {'x', 0, 0, 0, 'y', 0});
    ASSERT_TRUE(a.ReadMultiString(u"M2", list));
    EXPECT_EQ(list, (std::list<std::u16string>{u"x", u"y"}));
    SetRaw(kKey, u"Empty", REG_MULTI_SZ, {});
    EXPECT_FALSE(a.ReadMultiString(u"Empty", list));

    ASSERT_TRUE(a.WriteDword(u"D", 0x01020304));
    DWORD d = 0;
    ASSERT_TRUE(a.ReadDword(u"D", d));
    EXPECT_EQ(d, 0x01020304u);
    SetRaw(kKey, u"D2", REG_BINARY, {7, 1});  // any type of at most 4 bytes
    ASSERT_TRUE(a.ReadDword(u"D2", d));
    EXPECT_EQ(d, 0x107u);
    SetRaw(kKey, u"D8", REG_BINARY, std::vector<BYTE>(8, 1));
    EXPECT_FALSE(a.ReadDword(u"D8", d));
    SetRaw(kKey, u"D0", REG_BINARY, {});  // an empty value reads as 0
    d = 5;
    ASSERT_TRUE(a.ReadDword(u"D0", d));
    EXPECT_EQ(d, 0u);

    const BYTE twenty[20] = {1, 2, 3};
    ASSERT_TRUE(a.WriteBinary(u"B", twenty, 20));
    DWORD count = 0;
    ASSERT_TRUE(a.ReadBinary(u"B", nullptr, count));
    EXPECT_EQ(count, 20u);
    BYTE sixteen[16];
    std::memset(sixteen, 0xAA, 16);
    count = 16;
    EXPECT_FALSE(a.ReadBinary(u"B", sixteen, count));
    EXPECT_EQ(sixteen[0], 0xAA);  // nothing written
    // Wrong types read as missing.
    EXPECT_FALSE(a.ReadString(u"B", text));
    EXPECT_FALSE(a.ReadMultiString(u"S", list));
    count = 20;
    EXPECT_FALSE(a.ReadBinary(u"S", sixteen, count));
    // A REG_SZ with an odd byte and no terminator is read up to its whole units.
    SetRaw(kKey, u"Odd", REG_SZ, {'h', 0, 'i', 0, 'x'});
    ASSERT_TRUE(a.ReadString(u"Odd", text));
    EXPECT_EQ(text, u"hi");
}

TEST_F(UserRegistry, WritersReportWhatTheRegistryRefused) {
    // Each writer once, on a key path and a value name.
    using Write = std::function<bool(CCurrentUserRegAccess&, std::u16string_view)>;
    const BYTE four[4] = {1, 2, 3, 4};
    const std::pair<const char*, Write> writers[] = {
        {"string", [](auto& a, auto n) { return a.WriteString(n, u"x"); }},
        {"dword", [](auto& a, auto n) { return a.WriteDword(n, 7); }},
        {"binary", [&](auto& a, auto n) { return a.WriteBinary(n, four, 4); }},
        {"multi-string", [](auto& a, auto n) { return a.WriteMultiString(n, {u"x"}); }},
    };
    // A key name longer than 255 units (a saved set named with 64 characters),
    // and a value name longer than 16383 units.
    const std::u16string longKey =
        std::u16string(kKey) + u"\\" + MakeFavoriteSubKeyName(std::u16string(64, u'a'));
    const std::u16string longName(16384, u'v');
    for (const auto& [what, write] : writers) {
        SCOPED_TRACE(what);
        CCurrentUserRegAccess refused(longKey);
        EXPECT_FALSE(write(refused, u"v"));
        EXPECT_FALSE(refused.KeyExists());
        CCurrentUserRegAccess a(kKey);
        EXPECT_FALSE(write(a, longName));
        std::list<std::u16string> names;
        a.EnumValueNames(names);
        EXPECT_TRUE(names.empty());
        // What a writer reports as written is there for the next reader.
        ASSERT_TRUE(write(a, u"v"));
        ASSERT_TRUE(a.EnumValueNames(names));
        EXPECT_EQ(names, std::list<std::u16string>{u"v"});
        ASSERT_TRUE(a.DeleteValue(u"v"));
    }

    // The per-user printer key's writers: a name the registry refuses, and a
    // printer without an identifier that this handle may not give it one.
    using PrinterWrite = std::function<bool(HANDLE, std::u16string_view)>;
    const std::pair<const char*, PrinterWrite> printerWriters[] = {
        {"string", [](HANDLE p, auto s) { return WritePrinterUserRegString(p, s, u"v", u"x"); }},
        {"dword", [](HANDLE p, auto s) { return WritePrinterUserRegDword(p, s, u"v", 7); }},
        {"binary",
         [&](HANDLE p, auto s) { return WritePrinterUserRegBinary(p, s, u"v", four, 4); }},
        {"bytes",
         [](HANDLE p, auto s) {
             return WritePrinterUserRegBinaryBytes(p, s, u"v", {1, 2});
         }},
        {"multi-string",
         [](HANDLE p, auto s) { return WritePrinterUserRegMultiString(p, s, u"v", {u"x"}); }},
    };
    HANDLE user = Open(kPrinter, PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    const std::u16string longSet = MakeFavoriteSubKeyName(std::u16string(64, u'a'));
    for (const auto& [what, write] : printerWriters) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(write(printer_, longSet));
        EXPECT_FALSE(Exists(UserKey() + u"\\" + longSet));
        ASSERT_TRUE(write(printer_, u"NonDev"));
        std::list<std::u16string> names;
        ASSERT_TRUE(CCurrentUserRegAccess(UserKey() + u"\\NonDev").EnumValueNames(names));
        EXPECT_EQ(names, std::list<std::u16string>{u"v"});
        ASSERT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, UserKey().c_str()), ERROR_SUCCESS);
        ASSERT_EQ(DeletePrinterDataExW(printer_, u"PrinterDriverData", u"PRNID"), ERROR_SUCCESS);
        EXPECT_FALSE(write(user, u"NonDev"));
        std::list<std::u16string> keys;
        CCurrentUserRegAccess(DriverKey()).EnumSubKeys(keys);
        EXPECT_TRUE(keys.empty());
    }
}

TEST_F(UserRegistry, ReadersNeverCreateKeysAndDeleteKeyNeedsALeaf) {
    CCurrentUserRegAccess missing(u"Software\\QZ Test\\Nowhere");
    std::u16string text;
    EXPECT_FALSE(missing.ReadString(u"x", text));
    EXPECT_FALSE(missing.KeyExists());
    std::list<std::u16string> names;
    EXPECT_FALSE(missing.EnumSubKeys(names));

    CCurrentUserRegAccess parent(u"Software\\QZ Test");
    ASSERT_TRUE(CCurrentUserRegAccess(u"Software\\QZ Test\\Tree\\Leaf").WriteDword(u"v", 1));
    EXPECT_FALSE(parent.DeleteSubKey(u"Tree"));  // it has a sub-key
    EXPECT_TRUE(Exists(u"Software\\QZ Test\\Tree\\Leaf"));
    EXPECT_TRUE(CCurrentUserRegAccess(u"Software\\QZ Test\\Tree").DeleteSubKey(u"Leaf"));
    EXPECT_TRUE(parent.DeleteSubKey(u"Tree"));
}

TEST_F(UserRegistry, EnumerationStopsAtANameThatDoesNotFit) {
    CCurrentUserRegAccess a(kKey);
    ASSERT_TRUE(a.WriteString(u"first", u"1"));
    ASSERT_TRUE(a.WriteString(std::u16string(300, u'n'), u"2"));  // longer than 260
    ASSERT_TRUE(a.WriteString(u"last", u"3"));
    SetRaw(kKey, u"", REG_SZ, {'d', 0});  // the unnamed value is not listed by EnumValues
    std::list<std::u16string> names;
    ASSERT_TRUE(a.EnumValueNames(names));
    ASSERT_FALSE(names.empty());
    EXPECT_LT(names.size(), 4u);
    for (const auto& n : names) EXPECT_LT(n.size(), 260u);
    std::map<std::u16string, std::u16string> values;
    ASSERT_TRUE(a.EnumValues(values));
    EXPECT_EQ(values.count(u""), 0u);
    EXPECT_EQ(values.count(std::u16string(300, u'n')), 0u);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kKey) + u"\\k" + char16_t(u'0' + i))
                        .WriteDword(u"v", 1));
    ASSERT_TRUE(a.EnumSubKeys(names));
    EXPECT_EQ(names, (std::list<std::u16string>{u"k0", u"k1", u"k2"}));
}

TEST_F(UserRegistry, FirstWriteMakesThePerUserKeyWithTheAttributes) {
    std::u16string id;
    ASSERT_TRUE(GetOrCreatePrinterId(printer_, id));
    ASSERT_TRUE(WritePrinterUserRegString(printer_, u"NonDev", u"A", u"1"));
    const std::u16string path = DriverKey() + u"\\" + id;
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Raw(path, u"", type, data));
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(data.size(), 4u);
    DWORD attributes = 0;
    std::memcpy(&attributes, data.data(), 4);
    EXPECT_TRUE(attributes & PRINTER_ATTRIBUTE_LOCAL);
    std::u16string text;
    ASSERT_TRUE(ReadPrinterUserRegString(printer_, u"NonDev", u"A", text));
    EXPECT_EQ(text, u"1");
    // Reads of a printer never create its key.
    DeletePrinterDataExW(printer_, u"PrinterDriverData", u"PRNID");
    SHDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    EXPECT_FALSE(ReadPrinterUserRegString(printer_, u"NonDev", u"A", text));
    std::u16string newId;
    ASSERT_TRUE(GetPrinterId(printer_, newId));
    EXPECT_FALSE(Exists(DriverKey() + u"\\" + newId));
}

TEST_F(UserRegistry, CleanUpRemovesOnlyKeysOfLocalPrintersThatAreGone) {
    const std::u16string root = DriverKey();
    // A deleted local printer, a printer connection, and the driver's own keys.
    SetRaw(root + u"\\gone-local", u"", REG_BINARY, {0x40, 0, 0, 0});
    SetRaw(root + u"\\gone-local\\Favorite\\0041", u"x", REG_SZ, {'1', 0});
    SetRaw(root + u"\\connection", u"", REG_BINARY, {0x10, 0, 0, 0});
    SetRaw(root + u"\\WaterMark\\W1", u"Text", REG_SZ, {'w', 0});
    // A second local printer that exists.
    qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", u"Second");
    HANDLE second = Open(u"Second", PRINTER_ALL_ACCESS);
    std::u16string secondId;
    ASSERT_TRUE(GetOrCreatePrinterId(second, secondId));
    SetRaw(root + u"\\" + secondId, u"", REG_BINARY, {0x40, 0, 0, 0});

    ASSERT_TRUE(WritePrinterUserRegString(printer_, u"", u"v", u"1"));  // makes this printer's key
    EXPECT_FALSE(Exists(root + u"\\gone-local"));
    EXPECT_TRUE(Exists(root + u"\\connection"));
    EXPECT_TRUE(Exists(root + u"\\WaterMark\\W1"));
    EXPECT_TRUE(Exists(root + u"\\" + secondId));
}

TEST_F(UserRegistry, CleanUpKeepsEverythingWhileAPrinterCannotBeAsked) {
    const std::u16string root = DriverKey();
    qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", u"Locked");
    HANDLE locked = Open(u"Locked", PRINTER_ALL_ACCESS);
    std::u16string lockedId;
    ASSERT_TRUE(GetOrCreatePrinterId(locked, lockedId));
    SetRaw(root + u"\\" + lockedId + u"\\Favorite\\0041", u"x", REG_SZ, {'1', 0});
    SetRaw(root + u"\\" + lockedId, u"", REG_BINARY, {0x40, 0, 0, 0});
    // The printer exists but cannot be opened by this user just now.
    ASSERT_TRUE(qz::SetPrinterRights(u"Locked", qz::PrinterRights::None));
    SetRaw(root + u"\\gone-local", u"", REG_BINARY, {0x40, 0, 0, 0});
    // Its key (with a saved set) must survive; so does every other key, since
    // any of them might be the locked printer's.
    CleanUpOrphanedPrinterKeys(printer_);
    EXPECT_TRUE(Exists(root + u"\\" + lockedId + u"\\Favorite\\0041"));
    EXPECT_TRUE(Exists(root + u"\\gone-local"));
    // Once it can be asked again, only the key of the printer that is gone goes.
    ASSERT_TRUE(qz::SetPrinterRights(u"Locked", qz::PrinterRights::Full));
    CleanUpOrphanedPrinterKeys(printer_);
    EXPECT_TRUE(Exists(root + u"\\" + lockedId + u"\\Favorite\\0041"));
    EXPECT_FALSE(Exists(root + u"\\gone-local"));
}

TEST_F(UserRegistry, SavedSetNamesAreHexadecimalKeys) {
    ASSERT_TRUE(WritePrinterUserRegString(printer_, MakeFavoriteSubKeyName(u"AB"), u"x", u"1"));
    EXPECT_EQ(MakeFavoriteSubKeyName(u"AB"), u"Favorite\\00410042");
    std::u16string path;
    ASSERT_TRUE(GetPrinterUserRegistryPath(printer_, path));
    SetRaw(path + u"\\Favorite\\004", u"x", REG_SZ, {'1', 0});       // not a multiple of four
    SetRaw(path + u"\\Favorite\\0041zzzz", u"x", REG_SZ, {'1', 0});  // "A" and no more
    CFavoriteRegInfo favorites(printer_);
    ASSERT_TRUE(favorites.ReadNames());
    // Keys that name no favourite are left out (never an empty or a half name).
    EXPECT_EQ(favorites.Names(), (std::vector<std::u16string>{u"AB"}));
    size_t index = 1;
    ASSERT_TRUE(favorites.FindIndex(u"AB", index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(favorites.FindIndex(u"A", index));
    ASSERT_TRUE(favorites.DeleteFavorite(u"AB"));
    EXPECT_FALSE(favorites.FindIndex(u"AB", index));
}

TEST_F(UserRegistry, PrinterDeletionResetsItsKeyAndAnswers) {
    std::u16string id;
    ASSERT_TRUE(GetOrCreatePrinterId(printer_, id));
    ASSERT_TRUE(WritePrinterUserRegString(printer_, u"NonDev", u"A", u"1"));
    constexpr char16_t kShell[] =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";
    CCurrentUserRegAccess shell(kShell);
    ASSERT_TRUE(shell.WriteString(id, u"YES"));
    ASSERT_TRUE(shell.WriteString(id + u"IsInitialized", u"1"));
    ASSERT_TRUE(shell.WriteString(u"other", u"YES"));
    EXPECT_TRUE(ResetDontShowAgainChoices(printer_));
    EXPECT_FALSE(Exists(DriverKey() + u"\\" + id));
    std::u16string text;
    EXPECT_FALSE(shell.ReadString(id, text));
    EXPECT_FALSE(shell.ReadString(id + u"IsInitialized", text));
    EXPECT_TRUE(shell.ReadString(u"other", text));

    // Without an identifier nothing is touched.
    ASSERT_TRUE(shell.WriteString(id, u"YES"));
    DeletePrinterDataExW(printer_, u"PrinterDriverData", u"PRNID");
    EXPECT_FALSE(ResetDontShowAgainChoices(printer_));
    EXPECT_TRUE(shell.ReadString(id, text));
}

TEST_F(UserRegistry, ProtectedModeSheetsKeepTheUsersData) {
    const std::u16string root = DriverKey();
    SetRaw(root + u"\\WaterMark\\W1", u"Text", REG_SZ, {'w', 0});
    SetRaw(root + u"\\CustomForms\\0041", u"FormWidth", REG_DWORD, {1, 0, 0, 0});
    ASSERT_TRUE(WritePrinterUserRegString(printer_, MakeFavoriteSubKeyName(u"S"), u"x", u"1"));
    EXPECT_TRUE(PrepareProtectedModeDocumentProperties(printer_));
    EXPECT_TRUE(Exists(root + u"\\WaterMark\\W1"));
    EXPECT_TRUE(Exists(root + u"\\CustomForms\\0041"));
    EXPECT_TRUE(Exists(UserKey() + u"\\" + MakeFavoriteSubKeyName(u"S")));
    // The explicit deletions remove their whole trees.
    EXPECT_TRUE(DeleteUserWaterMarkKey(printer_));
    EXPECT_TRUE(DeleteUserCustomFormsKey(printer_));
    EXPECT_FALSE(Exists(root + u"\\WaterMark"));
    EXPECT_FALSE(Exists(root + u"\\CustomForms"));
    EXPECT_FALSE(DeleteUserWaterMarkKey(printer_));
}

}  // namespace
}  // namespace Qzpf::storetest
