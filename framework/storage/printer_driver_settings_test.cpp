// The settings container: where each store saves and loads for every storage
// kind, checked by reading the DEVMODE bytes, printer data, the per-user
// registry key and the per-document file afterwards; value routing and
// DEVMODE bounds.
#include "framework/storage/printer_driver_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "framework/storage/document_settings_file.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/hex_text.h"
#include "framework/util/printer_id.h"
#include "platform/kernel/fileapi.h"

namespace Qzpf::storetest {
namespace {

// One text feature of each store, by store index.
constexpr std::array<const char*, kStoreCount> kRep = {
    "SecurePrintUserID", "JobOwnerName_Admin", "JobOwnerName", "DeviceLocation", "PopupNote",
    "DocumentNote",      "SettingName",        "DeviceSerial", "SnmpCommunity"};

// The modes as the product's documentation gives them (rows: storage kind).
constexpr int kSaveTable[11][kStoreCount] = {
    {7, 0, 7, 1, 7, 7, 7, 6, 6}, {7, 7, 0, 7, 7, 0, 7, 6, 6}, {7, 7, 1, 7, 7, 1, 7, 6, 6},
    {7, 7, 1, 7, 7, 4, 7, 6, 6}, {7, 7, 7, 7, 1, 7, 7, 6, 6}, {2, 7, 7, 7, 7, 2, 7, 7, 7},
    {7, 7, 7, 7, 7, 4, 7, 7, 7}, {7, 0, 0, 0, 0, 0, 7, 0, 0}, {7, 0, 0, 0, 0, 0, 7, 0, 0},
    {7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 7, 7, 7, 7},
};
constexpr int kLoadTable[10][kStoreCount] = {
    {7, 0, 1, 1, 1, 7, 7, 6, 6}, {7, 0, 0, 1, 1, 0, 7, 6, 6}, {7, 0, 1, 1, 1, 1, 7, 6, 6},
    {7, 0, 1, 1, 1, 4, 7, 6, 6}, {7, 0, 1, 1, 1, 4, 7, 6, 6}, {2, 7, 7, 7, 7, 2, 7, 7, 7},
    {9, 9, 9, 9, 9, 4, 9, 9, 9}, {7, 8, 8, 8, 8, 8, 7, 8, 8}, {7, 0, 0, 0, 0, 0, 7, 0, 0},
    {7, 7, 7, 7, 7, 7, 7, 7, 7},
};

class Settings : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        docPath_ = GetDocumentSettingsFolder() + u"doc1.ini";
        writeFile(docPath_, "");
    }

    // A container over a fresh DEVMODE whose private block holds store 0.
    std::unique_ptr<CPrinterDriverSettings> Make(std::vector<BYTE>& dm) {
        auto probe =
            std::make_unique<CPrinterDriverSettings>(description_, printer_, std::span<BYTE>());
        dm = MakeDevmode(probe->Store(kStoreDevmode).GetDataSize());
        probe.reset();
        auto s = std::make_unique<CPrinterDriverSettings>(description_, printer_, PrivateBlock(dm));
        EXPECT_TRUE(s->Initialized());
        return s;
    }

    void ResetPlaces() {
        for (const char16_t* key : {u"PrinterDriverData\\UserInfo", u"PrinterDriverData\\NonDev",
                                    u"PrinterDriverData\\DriverSettings"})
            DeletePrinterKeyW(printer_, key);
        SHDeleteKeyW(HKEY_CURRENT_USER, UserKey().c_str());
        DeleteFileW(docPath_.c_str());
        writeFile(docPath_, "");
    }

    std::u16string PackageSubKey(int store) {
        if (store == kStorePrinterData) return u"DriverSettings";
        return store == kStoreDeviceOptions ? u"DriverSettings\\DeviceOptions"
                                            : u"DriverSettings\\DeviceCommunication";
    }
    std::u16string PackageName(int store) {
        if (store == kStorePrinterData) return u"PackageData_DriverSettings";
        return store == kStoreDeviceOptions ? u"PackageData_DeviceOptions"
                                            : u"PackageData_DeviceCommunication";
    }
    // The representative's text inside a stored package, "<none>" without one.
    std::string PackageText(CPrinterDriverSettings& s, int store, bool user) {
        std::vector<BYTE> bytes;
        if (user) {
            CCurrentUserRegAccess a(UserKey() + u"\\" + PackageSubKey(store));
            DWORD size = 0;
            if (!a.ReadBinary(PackageName(store), nullptr, size) || size == 0) return "<none>";
            bytes.resize(size);
            if (!a.ReadBinary(PackageName(store), bytes.data(), size)) return "<none>";
        } else if (!PrinterBytes(u"PrinterDriverData\\" + PackageSubKey(store), PackageName(store),
                                 bytes)) {
            return "<none>";
        }
        bytes = Unscramble(bytes);
        const DWORD offset = s.Store(store).FindEntry(kRep[store])->GetOffset();
        return WideToUtf8(Units({bytes.begin() + offset, bytes.end()}));
    }

    // Which places hold `value` for the store's representative: P printer
    // data, U per-user key, F the saved set "Set1", D the document file.
    std::string SavedPlaces(CPrinterDriverSettings& s, int store, const std::string& value) {
        const std::u16string name = Utf8ToWide(kRep[store]);
        std::string places;
        const bool packaged = store == kStorePrinterData || store >= kStoreDeviceOptions;
        const std::u16string sub = store == kStoreNonDev ? u"NonDev" : u"UserInfo";
        if (packaged ? PackageText(s, store, false) == value : PrinterString(sub, name) == value)
            places += "P";
        if (packaged ? PackageText(s, store, true) == value : UserString(sub, name) == value)
            places += "U";
        if (UserString(MakeFavoriteSubKeyName(u"Set1"), name) == value) places += "F";
        WCHAR buffer[256] = {};
        GetPrivateProfileStringW(u"NonDev", WideToHexString(name).c_str(), u"", buffer, 256,
                                 docPath_.c_str());
        if (std::u16string(buffer) == WideToHexString(Utf8ToWide(value))) places += "D";
        return places;
    }

    static std::string PlacesOfSaveMode(int kind, int mode) {
        switch (mode) {
            case 0:
                return "P";
            case 1:
                return "U";
            case 2:
                return "F";
            case 4:
                return "D";
            case 6:
                return (kind == 0 || kind >= 7) ? "PU" : "U";
            default:
                return "";
        }
    }

    std::u16string docPath_;
};

TEST_F(Settings, SaveWritesEachStoreWhereItsModeSays) {
    for (int kind = 0; kind <= 10; ++kind) {
        SCOPED_TRACE("storage kind " + std::to_string(kind));
        ResetPlaces();
        std::vector<BYTE> dm;
        auto s = Make(dm);
        ASSERT_EQ(s->SetValue({}, "SettingName", "Set1"), S_OK);
        ASSERT_EQ(s->SetValue({}, "DocPropFileName", WideToUtf8(docPath_)), S_OK);
        for (int i = 0; i < kStoreCount; ++i)
            if (i != kStoreTemp) ASSERT_EQ(s->SetValue({}, kRep[i], "S"), S_OK) << kRep[i];
        ASSERT_TRUE(s->SaveSettings(printer_, kind));
        for (int i = 0; i < kStoreCount; ++i) {
            if (i == kStoreTemp) continue;
            EXPECT_EQ(SaveModeFor(kind, i), kSaveTable[kind][i]) << "store " << i;
            EXPECT_EQ(SavedPlaces(*s, i, "S"), PlacesOfSaveMode(kind, kSaveTable[kind][i]))
                << "store " << i;
        }
        // Store 0 lives in the DEVMODE whatever the kind.
        const DWORD at = s->Store(kStoreDevmode).FindEntry(kRep[0])->GetOffset();
        EXPECT_EQ(DevmodeText(dm, at), u"S");
        // A saved set never takes the document file name or the preference.
        EXPECT_EQ(UserString(MakeFavoriteSubKeyName(u"Set1"), u"DocPropFileName"), "<none>");
        EXPECT_EQ(UserString(MakeFavoriteSubKeyName(u"Set1"), u"PrinterPreference"), "<none>");
    }
}

TEST_F(Settings, LoadReadsEachStoreFromWhereItsModeSays) {
    SYSTEMTIME older{2020, 1, 3, 1, 0, 0, 0, 0}, newer{2026, 1, 4, 1, 0, 0, 0, 0};
    for (int kind = 0; kind <= 9; ++kind) {
        SCOPED_TRACE("storage kind " + std::to_string(kind));
        ResetPlaces();
        // Every place holds a value of its own letter.
        for (int i = 1; i < kStoreCount; ++i) {
            const std::u16string name = Utf8ToWide(kRep[i]);
            if (i == kStorePrinterData) {
                SetPrinterString(u"DriverSettings", name, u"P");
            } else if (i >= kStoreDeviceOptions) {
                SetPrinterString(PackageSubKey(i), name, u"P");
                ASSERT_TRUE(WritePrinterUserRegString(printer_, PackageSubKey(i), name, u"U"));
                SetPrinterBytes(
                    u"PrinterDriverData\\" + PackageSubKey(i), u"UpdateTime", REG_BINARY,
                    {reinterpret_cast<BYTE*>(&older), reinterpret_cast<BYTE*>(&older) + 16});
                ASSERT_TRUE(WritePrinterUserRegBinary(printer_, PackageSubKey(i), u"UpdateTime",
                                                      reinterpret_cast<BYTE*>(&newer), 16));
            } else if (i != kStoreTemp) {
                const std::u16string sub = i == kStoreNonDev ? u"NonDev" : u"UserInfo";
                SetPrinterString(sub, name, u"P");
                ASSERT_TRUE(WritePrinterUserRegString(printer_, sub, name, u"U"));
            }
        }
        for (int i : {kStoreDevmode, kStoreNonDev})
            ASSERT_TRUE(WritePrinterUserRegString(printer_, MakeFavoriteSubKeyName(u"Set1"),
                                                  Utf8ToWide(kRep[i]), u"F"));
        ASSERT_TRUE(WritePrivateProfileStringW(u"NonDev", WideToHexString(u"DocumentNote").c_str(),
                                               WideToHexString(u"D").c_str(), docPath_.c_str()));

        std::vector<BYTE> dm;
        auto s = Make(dm);
        ASSERT_EQ(s->SetValue({}, "SettingName", "Set1"), S_OK);
        ASSERT_EQ(s->SetValue({}, "DocPropFileName", WideToUtf8(docPath_)), S_OK);
        for (int i = 0; i < kStoreCount; ++i)
            if (i != kStoreTemp) ASSERT_EQ(s->SetValue({}, kRep[i], "B"), S_OK);
        ASSERT_TRUE(s->LoadSettings(printer_, kind));

        for (int i = 0; i < kStoreCount; ++i) {
            SCOPED_TRACE(std::string("store ") + std::to_string(i) + " " + kRep[i]);
            const int mode = kLoadTable[kind][i];
            EXPECT_EQ(LoadModeFor(kind, i), mode);
            std::string expected;
            switch (mode) {
                case 0:
                    expected = (i == 3 || i == 4) ? "B" : "P";
                    break;  // never read there
                case 1:
                    expected = i == kStoreNonDev ? "P" : "U";
                    break;  // not a preference
                case 2:
                    expected = "F";
                    break;
                case 4:
                    expected = "D";
                    break;
                case 6:
                    expected = "U";
                    break;  // the per-user copy is newer
                case 8:
                    expected = "default";
                    break;
                default:
                    // Kind 8 marks every value unread: the temporary store
                    // then reads its default in mode 7.
                    expected = i != kStoreTemp ? "B" : kind == 8 ? "default" : "Set1";
                    break;
            }
            if (expected == "default")
                ASSERT_TRUE(s->Store(i).FindEntry(kRep[i])->GetDefaultText(expected));
            std::string text;
            ASSERT_EQ(s->GetValue({}, kRep[i], text), S_OK);
            EXPECT_EQ(text, expected);
        }
        // Store 0's answer is the DEVMODE's bytes.
        std::string text;
        ASSERT_EQ(s->GetValue(dm, kRep[0], text), S_OK);
        const DWORD at = s->Store(kStoreDevmode).FindEntry(kRep[0])->GetOffset();
        EXPECT_EQ(Utf8ToWide(text), DevmodeText(dm, at));
    }
}

TEST_F(Settings, KindSevenLoadsDefaultsAndMarksTheLoadState) {
    std::vector<BYTE> dm;
    auto s = Make(dm);
    ASSERT_TRUE(s->LoadSettings(printer_, 7));
    std::string text;
    ASSERT_EQ(s->GetValue({}, "InstalledMemory", text), S_OK);
    EXPECT_EQ(text, "512MB");
    EXPECT_EQ(s->Store(kStoreDeviceOptions).GetLoadState(), kLoadDefaultsUsed);
    EXPECT_EQ(s->GetEntryState(kStoreDeviceOptions, "InstalledMemory"), kEntryDefault);
}

TEST_F(Settings, RoutingBytesAndEntryStates) {
    std::vector<BYTE> dm;
    auto s = Make(dm);
    // A feature no store holds.
    std::string text;
    EXPECT_EQ(s->GetValue({}, "NoSuchFeature", text), E_FAIL);
    EXPECT_EQ(s->SetValue({}, "NoSuchFeature", "1"), E_FAIL);
    // Byte values travel as lower-case hexadecimal text.
    const BYTE two[] = {1, 171};
    ASSERT_EQ(s->SetValueBytes("wmLogfont", two, 2), S_OK);
    ASSERT_EQ(s->GetValue({}, "wmLogfont", text), S_OK);
    EXPECT_EQ(text.substr(0, 4), "01ab");
    BYTE out[92] = {};
    DWORD size = 1;
    EXPECT_EQ(s->GetValueBytes("wmLogfont", out, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 92u);
    // Entry states outside the nine stores.
    EXPECT_EQ(s->GetEntryState(9, "DocumentNote"), kEntryUnread);
    EXPECT_EQ(s->GetEntryState(-1, "DocumentNote"), kEntryUnread);
    ASSERT_EQ(s->SetValue({}, "DocumentNote", "x"), S_OK);
    EXPECT_EQ(s->GetEntryState(kStoreNonDev, "DocumentNote"), kEntryChanged);
}

TEST_F(Settings, AGivenDevmodeIsUsedOnlyWhenItHoldsTheWholeLayout) {
    std::vector<BYTE> own;
    auto s = Make(own);
    const DWORD need = s->Store(kStoreDevmode).GetDataSize();
    std::vector<BYTE> dm = MakeDevmode(need);
    ASSERT_EQ(s->SetValue(dm, "SecurePrintUserID", "Given"), S_OK);
    std::string text;
    ASSERT_EQ(s->GetValue(dm, "SecurePrintUserID", text), S_OK);
    EXPECT_EQ(text, "Given");
    // The container's own block is untouched.
    ASSERT_EQ(s->GetValue({}, "SecurePrintUserID", text), S_OK);
    EXPECT_EQ(text, "");

    // A block one byte short of the layout (its size word says so, and the
    // DEVMODE ends there): store 0 is passed over, never read past.
    std::vector<BYTE> shortDm = MakeDevmode(need - 1);
    std::span<BYTE> block;
    EXPECT_FALSE(s->LocateBuffer(shortDm, kStoreDevmode, block));
    EXPECT_EQ(s->SetValue(shortDm, "SecurePrintUserID", "x"), E_FAIL);
    // A DEVMODE claiming more driver-extra bytes than it has.
    std::vector<BYTE> lying = MakeDevmode(need);
    lying.resize(lying.size() - 40);
    EXPECT_FALSE(s->LocateBuffer(lying, kStoreDevmode, block));
    // Other stores use their own blocks whatever the DEVMODE.
    EXPECT_TRUE(s->LocateBuffer(shortDm, kStoreNonDev, block));
    EXPECT_TRUE(block.empty());
    ASSERT_EQ(s->GetValue(shortDm, "DocumentNote", text), S_OK);
}

TEST_F(Settings, APrivateBlockTooShortForTheLayoutIsNotAttached) {
    std::vector<BYTE> own;
    auto s = Make(own);
    std::vector<BYTE> dm = MakeDevmode(s->Store(kStoreDevmode).GetDataSize() - 2);
    CPrinterDriverSettings other(description_, printer_, PrivateBlock(dm));
    std::string text;
    EXPECT_EQ(other.GetValue({}, "SecurePrintUserID", text), E_FAIL);
    EXPECT_EQ(other.SetValue({}, "SecurePrintUserID", "x"), E_FAIL);
}

TEST_F(Settings, NoBlockOrAShortOneDetachesTheBlockAttachedBefore) {
    std::vector<BYTE> own;
    auto s = Make(own);
    const DWORD need = s->Store(kStoreDevmode).GetDataSize();
    for (const DWORD replacement : {DWORD(0), need - 1}) {
        SCOPED_TRACE(replacement ? "a short block" : "no block");
        // The first block goes away after the second attach (an application's
        // DEVMODE freed after the call): nothing may read it any more.
        auto first = std::make_unique<std::vector<BYTE>>(MakeDevmode(need));
        s->AttachPrivateDevmode(PrivateBlock(*first));
        ASSERT_EQ(s->SetValue({}, "SecurePrintUserID", "First"), S_OK);
        std::vector<BYTE> second = MakeDevmode(replacement);
        s->AttachPrivateDevmode(replacement ? PrivateBlock(second) : std::span<BYTE>());
        first.reset();
        std::string text;
        EXPECT_EQ(s->GetValue({}, "SecurePrintUserID", text), E_FAIL);
        EXPECT_EQ(s->SetValue({}, "SecurePrintUserID", "x"), E_FAIL);
        // A whole block is taken again.
        std::vector<BYTE> third = MakeDevmode(need);
        s->AttachPrivateDevmode(PrivateBlock(third));
        ASSERT_EQ(s->SetValue({}, "SecurePrintUserID", "Third"), S_OK);
        EXPECT_EQ(
            DevmodeText(third, s->Store(kStoreDevmode).FindEntry("SecurePrintUserID")->GetOffset()),
            u"Third");
    }
}

TEST_F(Settings, ASaveThatCannotWriteSaysSoAndKeepsNothing) {
    // A user without the right to change the printer: printer data refuses
    // every write, the per-user key takes them.
    HANDLE user = Open(kPrinter, PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    struct Case {
        int kind;
        bool saved;
        const char* written;  // the store whose value a new session reads back
    };
    const Case cases[] = {
        {0, false, nullptr},        // store 1's package goes to printer data only
        {1, false, nullptr},        // "UserInfo" and "NonDev" of printer data
        {2, true, "JobOwnerName"},  // the per-user key
        {4, true, "DeviceSerial"},  // the per-user copy of a package stands in
        {7, false, nullptr},       {10, true, nullptr},  // nothing to write anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("storage kind " + std::to_string(c.kind));
        ResetPlaces();
        std::vector<BYTE> dm;
        auto s = Make(dm);
        for (int i : {kStorePrinterData, kStoreUserInfoDocProp, kStoreUserInfoPopUp, kStoreNonDev,
                      kStoreDeviceOptions})
            ASSERT_EQ(s->SetValue({}, kRep[i], "Saved"), S_OK);
        EXPECT_EQ(s->SaveSettings(user, c.kind), c.saved);
        if (c.written) {
            std::vector<BYTE> other;
            auto fresh = Make(other);
            ASSERT_TRUE(fresh->LoadSettings(user, c.kind));
            std::string text;
            ASSERT_EQ(fresh->GetValue({}, c.written, text), S_OK);
            EXPECT_EQ(text, "Saved");
        }
        // The same save with the right to write.
        EXPECT_TRUE(s->SaveSettings(printer_, c.kind));
    }
    // Without a printer identifier nothing can go to the per-user key either.
    ResetPlaces();
    std::vector<BYTE> dm;
    auto s = Make(dm);
    ASSERT_EQ(DeletePrinterDataExW(printer_, u"PrinterDriverData", u"PRNID"), ERROR_SUCCESS);
    ASSERT_EQ(s->SetValue({}, "JobOwnerName", "Saved"), S_OK);
    EXPECT_FALSE(s->SaveSettings(user, 2));
    // The per-user copy of a package stands in for printer data only when it is written.
    EXPECT_FALSE(s->Store(kStoreDeviceOptions).SaveAll(user, kModeNewerCopy));
    std::u16string id;
    ASSERT_TRUE(GetOrCreatePrinterId(printer_, id));
    EXPECT_TRUE(s->Store(kStoreDeviceOptions).SaveAll(user, kModeNewerCopy));
}

// The document-file save of a session without a document file keeps nothing
// and is no failure; a named file that is refused is one.
TEST_F(Settings, DocumentFileSaveFailsOnlyForAFileThatIsNamed) {
    std::vector<BYTE> dm;
    auto s = Make(dm);
    ASSERT_EQ(s->SetValue({}, "DocumentNote", "Written"), S_OK);
    EXPECT_TRUE(s->SaveSettings(printer_, 6));
    ASSERT_EQ(s->SetValue({}, "DocPropFileName", "C:\\Windows\\evil.ini"), S_OK);
    EXPECT_FALSE(s->SaveSettings(printer_, 6));
}

TEST_F(Settings, DocumentFileOutsideTheUsersFolderIsNeitherReadNorWritten) {
    const std::u16string outside = u"C:\\Windows\\System32\\spool\\drivers\\evil.ini";
    writeFile(outside, "[NonDev]\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"NonDev", WideToHexString(u"DocumentNote").c_str(),
                                           WideToHexString(u"Evil").c_str(), outside.c_str()));
    const std::string before = readFile(outside);
    SetPrinterString(u"NonDev", u"DocumentNote", u"P");
    // Links in the driver's folder that lead out: to the file, to its folder.
    const std::u16string folder = GetDocumentSettingsFolder();
    std::filesystem::create_directories(native(folder));
    std::filesystem::create_symlink(native(outside), native(folder + u"link.ini"));
    std::filesystem::create_directory_symlink(native(outside).parent_path(),
                                              native(folder + u"out"));
    for (const std::u16string& path : {
             outside,
             folder + u"..\\..\\x.ini",
             std::u16string(u"doc.ini"),
             std::u16string(u"D:\\evil.ini"),
             std::u16string(u"\\\\server\\share\\evil.ini"),
             folder + u"a/../../evil.ini",
             folder + u"link.ini",
             folder + u"out\\evil.ini",
         }) {
        SCOPED_TRACE(WideToUtf8(path));
        std::vector<BYTE> dm;
        auto s = Make(dm);
        ASSERT_EQ(s->SetValue({}, "DocPropFileName", WideToUtf8(path)), S_OK);
        ASSERT_EQ(s->SetValue({}, "DocumentNote", "Written"), S_OK);
        s->SaveSettings(printer_, 6);
        s->LoadSettings(printer_, 6);
        std::string text;
        ASSERT_EQ(s->GetValue({}, "DocumentNote", text), S_OK);
        EXPECT_EQ(text, "P");  // the printer-data chain, not the named file
    }
    EXPECT_EQ(readFile(outside), before);
}

}  // namespace
}  // namespace Qzpf::storetest
