// Damaged or hostile stored data given to the store readers: record caches
// with impossible layouts, values of the wrong type, bad hexadecimal texts,
// huge counts and numbers. Each is refused or read as missing, never used.
#include <gtest/gtest.h>

#include "framework/description/feature_data_cache.h"
#include "framework/storage/document_settings_file.h"
#include "framework/storage/printer_driver_settings.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/hex_text.h"

namespace Qzpf::storetest {
namespace {

// Thin helpers over the fixture for tests that damage stored data and then build a settings object
// on it. Make() gives a new object on the same printer and description with an empty DEVMODE
// block, so what it knows comes from printer data, the user key or a document file. Get() and
// Cache() use EXPECT because they return values: a failure is reported and the test goes on with
// what was read.
class BadInput : public StoreTest {
  protected:
    std::unique_ptr<CPrinterDriverSettings> Make() {
        return std::make_unique<CPrinterDriverSettings>(description_, printer_, std::span<BYTE>());
    }
    std::string Get(CPrinterDriverSettings& s, const char* name) {
        std::string text;
        EXPECT_EQ(s.GetValue({}, name, text), S_OK) << name;
        return text;
    }
    std::vector<BYTE> Cache(const char16_t* name) {
        std::vector<BYTE> bytes;
        EXPECT_TRUE(PrinterBytes(u"PrinterDriverData", name, bytes));
        return bytes;
    }
};

// Works in rounds: take the cache a healthy run leaves, damage one record, store it, then build a
// new settings object and compare block size, a value and the rewritten cache with the healthy
// run.
TEST_F(BadInput, CachedRecordsWithImpossibleLayoutsAreRebuilt) {
    std::vector<StoredFeatureRecord> good;
    DWORD goodSize = 0;
    {
        auto s = Make();
        // Copied out, because the object goes at the end of this scope and the rounds below need
        // the records afterwards.
        good = s->Store(kStoreNonDev).Records();
        goodSize = s->Store(kStoreNonDev).GetDataSize();
    }
    // The rounds damage bad.back(), which is undefined on an empty vector, so the test stops here
    // when there are no records.
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*damage)(StoredFeatureRecord&);
    };
    const Case cases[] = {
        {"huge count", [](StoredFeatureRecord& r) { r.elementCount = 0x40000000; }},
        {"offset past the block", [](StoredFeatureRecord& r) { r.offset = 0xFFFFFF00; }},
        {"unknown type", [](StoredFeatureRecord& r) { r.dataType = 99; }},
        {"size not of its type", [](StoredFeatureRecord& r) { r.elementSize = 7; }},
        {"feature index out of range", [](StoredFeatureRecord& r) { r.feature = 0x7FFFFFFF; }},
        {"index of an option", [](StoredFeatureRecord& r) { r.feature = r.defaultNode; }},
        {"default out of range", [](StoredFeatureRecord& r) { r.defaultNode = 0x7FFFFFFF; }},
        {"flag not a flag", [](StoredFeatureRecord& r) { r.pickOne = 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so every round stores exactly one kind of damage.
        std::vector<StoredFeatureRecord> bad = good;
        // The last record is the one damaged, so a reader that checks only the first records would
        // not notice.
        c.damage(bad.back());
        SetPrinterBytes(u"PrinterDriverData", u"FeatureDataCache_NonDev", REG_BINARY,
                        {reinterpret_cast<BYTE*>(bad.data()),
                         reinterpret_cast<BYTE*>(bad.data() + bad.size())});
        // The damaged cache must still count as current. Otherwise it would be rebuilt for being
        // out of date, and the round would say nothing about the checks on the records themselves.
        ASSERT_TRUE(IsFeatureDataCacheCurrent(printer_, description_->GetSignature()));
        auto s = Make();
        EXPECT_EQ(s->Store(kStoreNonDev).GetDataSize(), goodSize);
        ASSERT_TRUE(s->LoadSettings(printer_, 7));
        EXPECT_EQ(Get(*s, "DocumentNote"), "Dflt");
        // ... and the cache value is written afresh.
        std::vector<BYTE> again = Cache(u"FeatureDataCache_NonDev");
        // The size is asserted first because memcmp takes its length from `again` and must not run
        // past the end of `good`.
        ASSERT_EQ(again.size(), good.size() * sizeof(StoredFeatureRecord));
        EXPECT_EQ(std::memcmp(again.data(), good.data(), again.size()), 0);
    }
    // A cache whose byte size is not a whole number of records.
    SetPrinterBytes(u"PrinterDriverData", u"FeatureDataCache_NonDev", REG_BINARY,
                    std::vector<BYTE>(33, 0));
    auto s = Make();
    EXPECT_EQ(s->Store(kStoreNonDev).GetDataSize(), goodSize);
}

TEST_F(BadInput, ValuesOfTheWrongTypeReadAsMissing) {
    // A REG_BINARY where a REG_SZ belongs, in printer data and the user's key.
    SetPrinterBytes(u"PrinterDriverData\\NonDev", u"DocumentNote", REG_BINARY, {'X', 0, 'Y', 0});
    // The three values are damaged in three places under different names, so each read below tests
    // one source by itself.
    SetPrinterBytes(u"PrinterDriverData\\UserInfo", u"JobOwnerName", REG_DWORD, {1, 0, 0, 0});
    // Two bytes are the single UTF-16 unit of "Z" without its terminator. A reader that ignored
    // the type could return "Z" instead of the default.
    ASSERT_TRUE(WritePrinterUserRegBinary(printer_, u"UserInfo", u"DeviceLocation",
                                          reinterpret_cast<const BYTE*>(u"Z"), 2));
    auto s = Make();
    ASSERT_TRUE(s->LoadSettings(printer_, 1));
    // The stored bytes X, 0, Y, 0 would read as "XY" in UTF-16, so a default here shows that the
    // type was looked at, not just the bytes.
    EXPECT_EQ(Get(*s, "DocumentNote"), "Dflt");
    EXPECT_EQ(Get(*s, "JobOwnerName"), "Owner");
    EXPECT_EQ(Get(*s, "DeviceLocation"), "Dflt");
    // A stored text that does not fit the feature's type is not taken.
    SetPrinterString(u"NonDev", u"ImageScale", u"not a number");
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    std::string text;
    ASSERT_EQ(s->GetValue({}, "ImageScale", text), S_OK);
    EXPECT_EQ(text, "0.000000");  // the untouched block
    // A refused text must not mark the entry as read; the state stays as if nothing had been
    // stored.
    EXPECT_EQ(s->GetEntryState(kStoreNonDev, "ImageScale"), kEntryUnread);
}

TEST_F(BadInput, BadHexadecimalInTheDocumentFile) {
    const std::u16string doc = GetDocumentSettingsFolder() + u"bad.ini";
    writeFile(doc, "");
    // Keys in the document file are the hexadecimal form of the feature name, so the test has to
    // write under the same encoded key.
    const std::u16string key = WideToHexString(u"DocumentNote");
    auto s = Make();
    // The private block is made as large as the DEVMODE store says it needs, and PrivateBlock
    // hands out a view into `dm`, so `dm` must not be resized after this.
    std::vector<BYTE> dm = MakeDevmode(s->Store(kStoreDevmode).GetDataSize());
    s->AttachPrivateDevmode(PrivateBlock(dm));
    // The document file is named through a feature value, so this has to come before the loads
    // that are meant to read the file.
    ASSERT_EQ(s->SetValue({}, "DocPropFileName", WideToUtf8(doc)), S_OK);
    // Characters are stored as groups of four digits. "zz" has no digit, "004" is one digit short,
    // and "00410g42" has a whole group 0041 followed by the broken 0g42, which is why at most one
    // character may come out.
    for (const char16_t* value : {u"zz", u"004", u"00410g42"}) {
        SCOPED_TRACE(WideToUtf8(value));
        ASSERT_TRUE(WritePrivateProfileStringW(u"NonDev", key.c_str(), value, doc.c_str()));
        ASSERT_TRUE(s->LoadSettings(printer_, 6));
        std::string text;
        ASSERT_EQ(s->GetValue({}, "DocumentNote", text), S_OK);
        EXPECT_LE(text.size(), 1u);  // what decodes before the bad group, nothing more
    }
    // A byte array keeps its hexadecimal text unchanged, and a bad one is refused.
    const std::u16string logfont = WideToHexString(u"ImageScale");
    // As a number 1e999 is beyond the largest double, about 1.8e308. Only the return codes are
    // checked afterwards; the text that is read is left open.
    ASSERT_TRUE(WritePrivateProfileStringW(u"NonDev", logfont.c_str(), u"1e999", doc.c_str()));
    ASSERT_TRUE(s->LoadSettings(printer_, 6));
    std::string text;
    ASSERT_EQ(s->GetValue({}, "ImageScale", text), S_OK);
}

TEST_F(BadInput, HugeNumbersAndCountsInAccountValuesAndKeywordCaches) {
    // The number is about 1e20, more than 64 bits hold (about 1.8e19). The NULs are appended one
    // by one because appending a literal stops at its terminator, and the last one closes the
    // REG_MULTI_SZ list.
    std::u16string lines = u"Flags=99999999999999999999";
    lines += u'\0';
    lines += u"UserId=";
    lines += u'\0';
    lines += u"=nokey";
    lines += u'\0';
    lines += u'\0';
    SetPrinterBytes(u"PrinterDriverData", u"OEMJobAccountInfo", REG_MULTI_SZ,
                    {reinterpret_cast<const BYTE*>(lines.data()),
                     reinterpret_cast<const BYTE*>(lines.data() + lines.size())});
    // Five bytes under a type of four. The first four are 7 in little-endian order, and the fifth
    // must not disturb the read.
    SetPrinterBytes(u"PrinterDriverData", u"OEMJobAccountMode", REG_DWORD, {7, 0, 0, 0, 9});
    auto s = Make();
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "AccountPopup_Admin"), "On");  // the clamped flags have every bit
    EXPECT_EQ(Get(*s, "AccountMode"), "Administrator");
    EXPECT_EQ(Get(*s, "JobOwnerName_Admin"), "");

    // A keyword cache whose names do not pair with the records is not migrated.
    ASSERT_TRUE(s->SaveSettings(printer_, 7));
    // The object is destroyed before the caches are overwritten, so the next Make() starts from
    // the stored bytes alone.
    s.reset();
    SetPrinterBytes(u"PrinterDriverData", u"FeatureDataCache_ID", REG_BINARY, {1, 1, 1, 1});
    SetPrinterBytes(u"PrinterDriverData", u"FeatureDataCache_ID_Check", REG_BINARY, {1, 1, 1, 1});
    // The list holds a single name, closed by the second NUL, to stand against a block of 64 bytes
    // that are all 0xFF.
    std::u16string names = u"bm90QmFzZTY0";
    names += u'\0';
    names += u'\0';
    SetPrinterBytes(u"PrinterDriverData", u"DeviceOptionsFeatureKeywordCache", REG_MULTI_SZ,
                    {reinterpret_cast<const BYTE*>(names.data()),
                     reinterpret_cast<const BYTE*>(names.data() + names.size())});
    SetPrinterBytes(u"PrinterDriverData", u"FeatureDataCache_UserDeviceOptions", REG_BINARY,
                    std::vector<BYTE>(64, 0xFF));
    s = Make();
    ASSERT_TRUE(s->LoadSettings(printer_, 8));
    EXPECT_EQ(Get(*s, "InstalledMemory"), "512MB");
}

TEST_F(BadInput, UpdateTimesThatAreNotTimes) {
    SetPrinterBytes(u"PrinterDriverData\\DriverSettings\\DeviceOptions", u"UpdateTime", REG_BINARY,
                    std::vector<BYTE>(16, 0xFF));
    // The temporary vector lives until the end of the full expression, so its pointer is valid for
    // the whole call.
    ASSERT_TRUE(WritePrinterUserRegBinary(printer_, u"DriverSettings\\DeviceOptions", u"UpdateTime",
                                          std::vector<BYTE>(9, 1).data(), 9));
    // The two places hold different serials, so the text read at the end tells which of them won.
    SetPrinterString(u"DriverSettings\\DeviceOptions", u"DeviceSerial", u"P");
    ASSERT_TRUE(WritePrinterUserRegString(printer_, u"DriverSettings\\DeviceOptions",
                                          u"DeviceSerial", u"U"));
    auto s = Make();
    ASSERT_TRUE(s->LoadSettings(printer_, 0));
    EXPECT_EQ(Get(*s, "DeviceSerial"), "P");  // neither time counts: printer data first
}

}  // namespace
}  // namespace Qzpf::storetest
