// Packaged stores: carrying values over a description change, the account
// values shared with other software, and the per-user copy chosen by its
// update time.
#include "framework/storage/packaged_stores.h"

#include <gtest/gtest.h>

#include "framework/storage/printer_driver_settings.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/spooler_info.h"

namespace Qzpf::storetest {
namespace {

// Each test checks the stores from two sides: through a settings object, which shows what a load
// makes of the stored data, and through the raw printer data, which shows what a save really
// wrote.
class Packaged : public StoreTest {
  protected:
    // Without a handle the fixture's own printer_ is used. Each call builds a new object over the
    // same description, so a second one can know a value only from what was stored, not from what
    // the first held in memory.
    std::unique_ptr<CPrinterDriverSettings> Make(HANDLE printer = nullptr) {
        return std::make_unique<CPrinterDriverSettings>(description_, printer ? printer : printer_,
                                                        std::span<BYTE>());
    }
    // A failed read is reported with the feature's name but does not stop the test; the caller
    // then compares whatever text was left.
    std::string Get(CPrinterDriverSettings& s, const char* name) {
        std::string text;
        EXPECT_EQ(s.GetValue({}, name, text), S_OK) << name;
        return text;
    }
    // The text of `feature` inside the package at printer data `key`.
    std::string PackageText(CPrinterDriverSettings& s, int store, std::u16string_view key,
                            std::u16string_view value, const char* feature) {
        std::vector<BYTE> bytes;
        if (!PrinterBytes(key, value, bytes)) return "<none>";
        bytes = Unscramble(bytes);
        const CFeatureOnDevmode* e = s.Store(store).FindEntry(feature);
        if (!e || e->GetOffset() >= bytes.size()) return "<none>";
        return WideToUtf8(Units({bytes.begin() + e->GetOffset(), bytes.end()}));
    }
    // Each line gets its own null and one more null ends the list: "Flags=3" and "UserId=other"
    // take 8 + 13 + 1 = 22 units, or 44 bytes. An empty line must not be passed, as AccountLines
    // would take it for the end of the list.
    void SetMultiString(std::u16string_view name, std::vector<std::u16string> lines) {
        std::u16string all;
        for (auto& l : lines) all += l + u'\0';
        all += u'\0';
        SetPrinterBytes(u"PrinterDriverData", name, REG_MULTI_SZ,
                        {reinterpret_cast<const BYTE*>(all.data()),
                         reinterpret_cast<const BYTE*>(all.data() + all.size())});
    }
    // Splits the stored list back into lines in their stored order; a missing value gives an empty
    // list.
    std::list<std::u16string> AccountLines() {
        std::vector<BYTE> bytes;
        std::list<std::u16string> lines;
        if (!PrinterBytes(u"PrinterDriverData", u"OEMJobAccountInfo", bytes)) return lines;
        std::u16string all = Units(bytes);
        size_t i = 0;
        // The index counts bytes, and the condition makes sure a whole two-byte unit is left.
        // "Flags=5" moves it on by (7 + 1) * 2 = 16 bytes; an empty line is the closing null and
        // ends the loop.
        while (i + 1 < bytes.size()) {
            std::u16string line = Units({bytes.begin() + i, bytes.end()});
            if (line.empty()) break;
            i += (line.size() + 1) * 2;
            lines.push_back(line);
        }
        return lines;
    }
};

// Saves values under the fixture's description, edits the description file and loads through the
// new description. Values must follow their feature names, although their offsets have changed.
TEST_F(Packaged, ValuesSurviveADescriptionChange) {
    {
        auto s = Make();
        ASSERT_EQ(s->SetValue({}, "DeviceSerial", "SN1"), S_OK);
        ASSERT_EQ(s->SetValue({}, "InstalledMemory", "1024MB"), S_OK);
        ASSERT_EQ(s->SetValue({}, "SnmpCommunity", "private"), S_OK);
        ASSERT_EQ(s->SetValue({}, "JobOwnerNamePassword_Admin", "pw"), S_OK);
        ASSERT_EQ(s->SetValue({}, "HardDisk", "False"), S_OK);
        ASSERT_TRUE(s->SaveSettings(printer_, 7));
    }
    // The next version of the description: a new device option ahead of the
    // others moves them, one setting is renamed (the old name is gone), and
    // a new printer setting comes first.
    const std::u16string main = FindDependentFileByExtension(printer_, u".dqd");
    ASSERT_FALSE(main.empty());
    std::string text = readFile(main);
    // The assertion leaves only the lambda, not the test: if the marker is missing, the failure is
    // recorded and the test goes on with the text unchanged.
    auto insertBefore = [&](const std::string& at, const std::string& what) {
        const size_t i = text.find(at);
        ASSERT_NE(i, std::string::npos) << at;
        text.insert(i, what);
    };
    insertBefore("*Feature: InstalledMemory",
                 "*Feature: DeviceAssetTag\r\n{\r\n    *DefaultOption: \"none\"\r\n"
                 "    *DataType: STR(40)\r\n    *OEMDataType: EXTERNAL_PRINTERDATA\r\n"
                 "    *FeatureProperty: DEVICE_OPTIONS\r\n}\r\n\r\n");
    insertBefore("*Feature: AccountingSystem",
                 "*Feature: BillingCode\r\n{\r\n    *DefaultOption: \"B0\"\r\n"
                 "    *DataType: STR(20)\r\n    *OEMDataType: PRINTERDATA\r\n}\r\n\r\n");
    const size_t snmp = text.find("*Feature: SnmpCommunity");
    ASSERT_NE(snmp, std::string::npos);
    // 23 is the length of "*Feature: SnmpCommunity" (10 + 13), so only the name is replaced and
    // the body of the feature stays as it was.
    text.replace(snmp, 23, "*Feature: SnmpCommunityV2");
    writeFile(main, text);

    // The description must be fetched after the file is written. The signature check below proves
    // that the edited one was picked up; with equal signatures no values would have to be carried
    // over and the test would show nothing.
    CDQDSingleton nextProcess;
    CDeviceDescription_PlugIn_bin* next = nextProcess.GetDescription(printer_);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next->GetSignature(), description_->GetSignature());
    // Built directly because Make would use the old description_.
    CPrinterDriverSettings s(next, printer_, {});
    ASSERT_TRUE(s.LoadSettings(printer_, 8));
    EXPECT_EQ(Get(s, "DeviceSerial"), "SN1");
    EXPECT_EQ(Get(s, "InstalledMemory"), "1024MB");
    // A feature without a stored value under its name gets its default. That holds for the two new
    // features and also for the renamed one, which shows "public" and not the stored "private",
    // since nothing links the old name to the new.
    EXPECT_EQ(Get(s, "DeviceAssetTag"), "none");
    EXPECT_EQ(Get(s, "SnmpCommunityV2"), "public");
    EXPECT_EQ(Get(s, "HardDisk"), "False");
    EXPECT_EQ(Get(s, "JobOwnerNamePassword_Admin"), "pw");
    EXPECT_EQ(Get(s, "BillingCode"), "B0");
    std::string old;
    // The old name is gone from the description, so asking for it fails even though a value was
    // once saved under it.
    EXPECT_EQ(s.GetValue({}, "SnmpCommunity", old), E_FAIL);
    // The packages were rewritten in the new layout.
    EXPECT_EQ(
        PackageText(s, kStoreDeviceOptions, u"PrinterDriverData\\DriverSettings\\DeviceOptions",
                    u"PackageData_DeviceOptions", "DeviceSerial"),
        "SN1");
    // The new feature is STR(40), and 40 units of two bytes are 80 bytes. PackageText above used
    // this new offset, so finding "SN1" there shows that the package itself was rewritten and not
    // just converted in memory.
    const CFeatureOnDevmode* moved = s.Store(kStoreDeviceOptions).FindEntry("DeviceSerial");
    ASSERT_NE(moved, nullptr);
    EXPECT_GE(moved->GetOffset(), 80u);  // behind the new 40-unit text
}

TEST_F(Packaged, InterruptedCacheUpdateDropsOldValues) {
    {
        auto s = Make();
        ASSERT_EQ(s->SetValue({}, "DeviceSerial", "SN1"), S_OK);
        ASSERT_TRUE(s->SaveSettings(printer_, 7));
    }
    // The two marks disagree: an update was interrupted.
    SetPrinterBytes(u"PrinterDriverData", u"FeatureDataCache_ID_Check", REG_BINARY, {1, 2, 3, 4});
    SetPrinterBytes(u"PrinterDriverData", u"FeatureDataCache_ID", REG_BINARY, {5, 6, 7, 8});
    // The keyword cache is spoilt as well: while the description is unchanged, reading the package
    // must not depend on it.
    SetPrinterString(u"", u"DeviceOptionsFeatureKeywordCache", u"junk");
    auto s = Make();
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "DeviceSerial"), "SN1");  // same layout: the package still reads
}

TEST_F(Packaged, AccountValuesRoundTripWithProtectedPasswords) {
    // The bytes are a little-endian DWORD of 1, which is read below as the account mode "User".
    SetPrinterBytes(u"PrinterDriverData", u"OEMJobAccountMode", REG_DWORD, {1, 0, 0, 0});
    // The line without an equals sign stands before the password on purpose: it must be skipped
    // without ending the read. The password is in clear text, as older software left it.
    SetMultiString(u"OEMJobAccountInfo",
                   {u"Flags=5", u"UserId=abc", u"no equals sign", u"Password=secret"});
    {
        auto s = Make();
        ASSERT_TRUE(s->LoadSettings(printer_, 8));
        EXPECT_EQ(Get(*s, "AccountMode"), "User");
        EXPECT_EQ(Get(*s, "SpecifyJobOwnerName_Admin"), "EnterName");
        EXPECT_EQ(Get(*s, "AccountPopup_Admin"), "Off");
        EXPECT_EQ(Get(*s, "DisplayPreviousAccountSettings_Admin"), "True");
        EXPECT_EQ(Get(*s, "JobOwnerName_Admin"), "abc");
        EXPECT_EQ(Get(*s, "JobOwnerNamePassword_Admin"), "secret");
        ASSERT_TRUE(s->SaveSettings(printer_, 7));
    }
    const auto lines = AccountLines();
    // Flags, UserId and Password must be there; further lines are allowed. Flags has to come first
    // and keep its value of 5.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), u"Flags=5");
    std::u16string password;
    // "Password=" is 9 characters long, so the rest of the line is the encoded value.
    for (const auto& l : lines)
        if (l.rfind(u"Password=", 0) == 0) password = l.substr(9);
    EXPECT_NE(password, u"secret");  // no longer in the clear
    EXPECT_EQ(DecodeProtectedValue(WideToUtf8(password)), "secret");
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"UserId=abc"), lines.end());

    // Read back from the rewritten values alone (no package).
    DeletePrinterKeyW(printer_, u"PrinterDriverData\\DriverSettings");
    // With the packages deleted, the values can come only from the account data, so this also
    // proves that the encoded password is decoded on load.
    auto s = Make();
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "JobOwnerNamePassword_Admin"), "secret");
    EXPECT_EQ(Get(*s, "AccountMode"), "User");
}

TEST_F(Packaged, APackageInModeZeroWinsOverAccountValues) {
    {
        auto s = Make();
        ASSERT_EQ(s->SetValue({}, "JobOwnerName_Admin", "fromPackage"), S_OK);
        ASSERT_TRUE(s->SaveSettings(printer_, 7));
    }
    // Written after the save, so the package and the account data now disagree about the same
    // feature.
    SetMultiString(u"OEMJobAccountInfo", {u"Flags=0", u"UserId=fromInfo"});
    auto s = Make();
    // The package wins here although the account data is newer; the load with 7 below gives the
    // opposite result on the same stored data.
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "JobOwnerName_Admin"), "fromPackage");
    ASSERT_TRUE(s->LoadSettings(printer_, 7));  // defaults, with the account values over them
    EXPECT_EQ(Get(*s, "JobOwnerName_Admin"), "fromInfo");
}

TEST_F(Packaged, ASaveWithoutLoadedAccountValuesLeavesThemAlone) {
    SetPrinterBytes(u"PrinterDriverData", u"OEMJobAccountMode", REG_DWORD, {1, 0, 0, 0});
    SetMultiString(u"OEMJobAccountInfo", {u"Flags=3", u"UserId=other"});
    auto s = Make();
    // The save succeeds, but the account values were not loaded, so the portal must skip them.
    // Otherwise its empty values would replace what other software stored.
    ASSERT_TRUE(s->SaveSettings(printer_, 7));  // no load before
    EXPECT_EQ(AccountLines(), (std::list<std::u16string>{u"Flags=3", u"UserId=other"}));
    DWORD type = 0;
    std::vector<BYTE> mode;
    ASSERT_TRUE(PrinterBytes(u"PrinterDriverData", u"OEMJobAccountMode", mode, &type));
    EXPECT_EQ(mode[0], 1);
    // After a load with nothing stored, a save writes the empty values.
    DeletePrinterDataExW(printer_, u"PrinterDriverData", u"OEMJobAccountInfo");
    DeletePrinterDataExW(printer_, u"PrinterDriverData", u"OEMJobAccountMode");
    // Finding nothing still counts as loaded, so the next save may write. The list was deleted
    // just above, so a "Flags=0" line can come only from that save.
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    ASSERT_TRUE(s->SaveSettings(printer_, 7));
    EXPECT_EQ(AccountLines().front(), u"Flags=0");
}

TEST_F(Packaged, TheNewerCopyWinsByUpdateTime) {
    // The fields follow SYSTEMTIME, with the day of the week third: month 1, Thursday (4), day 1,
    // hour 10. The later setClock moves on to month 2, which makes the user copy the newer one.
    setClock({2026, 1, 4, 1, 10, 0, 0, 0});
    {
        auto s = Make();
        ASSERT_EQ(s->SetValue({}, "DeviceSerial", "PD"), S_OK);
        ASSERT_TRUE(s->SaveSettings(printer_, 7));
    }
    // A user without the right to change the printer.
    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::UseOnly));
    HANDLE use = Open(kPrinter, PRINTER_ACCESS_USE);
    ASSERT_NE(use, nullptr);
    setClock({2026, 2, 0, 1, 10, 0, 0, 0});
    {
        auto s = Make(use);
        ASSERT_TRUE(s->LoadSettings(use, 0));
        EXPECT_EQ(Get(*s, "DeviceSerial"), "PD");
        ASSERT_EQ(s->SetValue({}, "DeviceSerial", "USER"), S_OK);
        // Printer data refused: the user copy of the device options is kept,
        // the "PRINTERDATA" store's package, kept in printer data only, is not.
        EXPECT_FALSE(s->SaveSettings(use, 0));
    }
    auto s = Make(use);
    EXPECT_EQ(
        PackageText(*s, kStoreDeviceOptions, u"PrinterDriverData\\DriverSettings\\DeviceOptions",
                    u"PackageData_DeviceOptions", "DeviceSerial"),
        "PD");
    ASSERT_TRUE(s->LoadSettings(use, 0));
    EXPECT_EQ(Get(*s, "DeviceSerial"), "USER");
    // The reference belongs to s, so it also shows the outcome of the later loads made through s.
    auto& store = static_cast<CPreservation_UserDriverSettings&>(s->Store(kStoreDeviceOptions));
    EXPECT_TRUE(store.IsUserCopyNewer());
    EXPECT_EQ(store.UpdateTime().wMonth, 2);

    // Equal times: the printer-data copy.
    std::vector<BYTE> printerTime;
    // Copying the printer's time over the user's makes the two equal while the packages still
    // differ, "PD" against "USER", so the value read shows which copy wins a tie.
    ASSERT_TRUE(PrinterBytes(u"PrinterDriverData\\DriverSettings\\DeviceOptions", u"UpdateTime",
                             printerTime));
    ASSERT_TRUE(WritePrinterUserRegBinaryBytes(use, u"DriverSettings\\DeviceOptions", u"UpdateTime",
                                               printerTime));
    ASSERT_TRUE(s->LoadSettings(use, 8));  // marks every value unread
    ASSERT_TRUE(s->LoadSettings(use, 0));
    EXPECT_EQ(Get(*s, "DeviceSerial"), "PD");
    EXPECT_FALSE(store.IsUserCopyNewer());

    // No printer-data time: the user copy, whatever its time.
    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::Full));
    // Only the time is deleted; the printer's package with "PD" stays. The user copy still has the
    // time copied above, so it wins because the other time is missing, not because its own is
    // later.
    DeletePrinterDataExW(printer_, u"PrinterDriverData\\DriverSettings\\DeviceOptions",
                         u"UpdateTime");
    ASSERT_TRUE(s->LoadSettings(use, 8));  // marks every value unread
    ASSERT_TRUE(s->LoadSettings(use, 0));
    EXPECT_EQ(Get(*s, "DeviceSerial"), "USER");
}

// The printer handle is not restricted here, so the missing printer data is the effect of kind 4
// itself and not of a refused write.
TEST_F(Packaged, KindFourSavesOnlyTheUserCopy) {
    setClock({2026, 3, 0, 1, 10, 0, 0, 0});
    auto s = Make();
    ASSERT_EQ(s->SetValue({}, "SnmpCommunity", "k4"), S_OK);
    ASSERT_TRUE(s->SaveSettings(printer_, 4));
    std::vector<BYTE> bytes;
    EXPECT_FALSE(PrinterBytes(u"PrinterDriverData\\DriverSettings\\DeviceCommunication",
                              u"PackageData_DeviceCommunication", bytes));
    EXPECT_FALSE(PrinterBytes(u"PrinterDriverData\\DriverSettings\\DeviceCommunication",
                              u"UpdateTime", bytes));
    EXPECT_TRUE(ReadPrinterUserRegBinary(printer_, u"DriverSettings\\DeviceCommunication",
                                         u"PackageData_DeviceCommunication", bytes));
    EXPECT_TRUE(ReadPrinterUserRegBinary(printer_, u"DriverSettings\\DeviceCommunication",
                                         u"UpdateTime", bytes));
    // A SYSTEMTIME is eight 16-bit fields, 16 bytes. The buffer is shared by all the reads, so
    // this check must directly follow the read of the time.
    EXPECT_EQ(bytes.size(), 16u);
    // The per-user copy of the caches came along.
    EXPECT_TRUE(ReadPrinterUserRegBinary(printer_, u"DriverSettings\\DeviceCommunication",
                                         u"FeatureDataCache_ID", bytes));
}

TEST_F(Packaged, LegacyTrayValuesAreRenamedForTheComposition) {
    // The sample is a model of group B; its legacy values sit under
    // "DriverSettings" with the tray number of the old numbering.
    SetPrinterString(u"DriverSettings", u"PaperSize_Tray5", u"A3");
    // The two old tray numbers get different sizes, so the result tells which was used: with
    // "4TrayHC" today's Tray3 takes the old Tray5 (A3), with "Standard" it takes the old Tray3
    // (A5).
    SetPrinterString(u"DriverSettings", u"PaperSize_Tray3", u"A5");
    SetPrinterString(u"DriverSettings\\DeviceCommunication", u"TrayComposition", u"4TrayHC");
    auto s = Make();
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "PaperSize_Tray3"), "A3");
    SetPrinterString(u"DriverSettings\\DeviceCommunication", u"TrayComposition", u"Standard");
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "PaperSize_Tray3"), "A5");
    // A value under the store's own sub-key wins.
    SetPrinterString(u"DriverSettings\\DeviceCommunication", u"PaperSize_Tray3", u"B5");
    // The composition is still "Standard", which would give A5 from the legacy value, so B5 can
    // come only from the sub-key.
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "PaperSize_Tray3"), "B5");
}

TEST_F(Packaged, PackagesOfAnotherSizeAreNotRead) {
    {
        auto s = Make();
        ASSERT_EQ(s->SetValue({}, "DeviceSerial", "SN1"), S_OK);
        ASSERT_TRUE(s->SaveSettings(printer_, 7));
    }
    std::vector<BYTE> bytes;
    ASSERT_TRUE(PrinterBytes(u"PrinterDriverData\\DriverSettings\\DeviceOptions",
                             u"PackageData_DeviceOptions", bytes));
    // One byte less is enough for the whole package to be rejected; nothing is taken from the part
    // that remains.
    bytes.pop_back();
    SetPrinterBytes(u"PrinterDriverData\\DriverSettings\\DeviceOptions",
                    u"PackageData_DeviceOptions", REG_BINARY, bytes);
    // With the package rejected, the separately stored value is used. Its text differs from "SN1",
    // so the two sources cannot be confused.
    SetPrinterString(u"DriverSettings\\DeviceOptions", u"DeviceSerial", u"single");
    auto s = Make();
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "DeviceSerial"), "single");
}

}  // namespace
}  // namespace Qzpf::storetest
