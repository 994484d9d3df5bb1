// The feature-data cache marks in printer data and the two printer-data readers.
#include "framework/description/feature_data_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"

namespace {

constexpr char16_t kKey[] = u"PrinterDriverData";

// Gives each test an installed printer named "Marks" and a handle that may write its data. The
// base fixture is set up before the printer exists and torn down after the handle is closed.
class FeatureDataCache : public qztest::MachineTest {
  protected:
    void SetUp() override {
        qztest::MachineTest::SetUp();
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", u"Marks");
        std::u16string name = u"Marks";
        // The test writes the printer's data, which needs a handle opened for administration.
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    }
    void TearDown() override {
        // The handle is still null when SetUp failed before or at OpenPrinterW.
        if (printer_) ClosePrinter(printer_);
        qztest::MachineTest::TearDown();
    }
    // `bytes` is taken by value because the call wants a non-const pointer. A failed ASSERT here
    // leaves only this helper, while the test itself runs on.
    void Set(const char16_t* name, DWORD type, std::string bytes, const char16_t* key = kKey) {
        ASSERT_EQ(
            SetPrinterDataExW(printer_, key, name, type, reinterpret_cast<LPBYTE>(bytes.data()),
                              static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
    }
    // Gives the four bytes in the machine's own order, the same order in which the cache code
    // copies them back into a DWORD.
    static std::string U32(DWORD v) { return std::string(reinterpret_cast<char*>(&v), 4); }
    HANDLE printer_ = nullptr;
};

TEST_F(FeatureDataCache, MarkStates) {
    // An empty optional means the value is not written at all, which differs from a value that is
    // too short. `current7` and `current0` are the expected answers for ids 7 and 0.
    struct Case {
        const char* what;
        std::optional<std::string> id, check;
        bool current7, current0, consistent;
    };
    // Currency depends on the mark alone, so "interrupted update" is current for 7 yet not
    // consistent, as 7 differs from 9. In "only the check" the missing mark counts as 0 and agrees
    // with the stored 0.
    const Case cases[] = {
        {"no marks", std::nullopt, std::nullopt, false, true, true},
        {"both 7", U32(7), U32(7), true, false, true},
        {"check missing", U32(7), std::nullopt, true, false, false},
        {"interrupted update", U32(7), U32(9), true, false, false},
        {"only the check", std::nullopt, U32(0), false, true, true},
        {"short mark", std::string("\x07", 1), U32(7), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one printer, so both values are removed first. The results are not
        // tested, since a row may have left either value unwritten.
        DeletePrinterDataExW(printer_, kKey, u"FeatureDataCache_ID");
        DeletePrinterDataExW(printer_, kKey, u"FeatureDataCache_ID_Check");
        if (c.id) Set(u"FeatureDataCache_ID", REG_BINARY, *c.id);
        if (c.check) Set(u"FeatureDataCache_ID_Check", REG_BINARY, *c.check);
        EXPECT_EQ(Qzpf::IsFeatureDataCacheCurrent(printer_, 7), c.current7);
        EXPECT_EQ(Qzpf::IsFeatureDataCacheCurrent(printer_, 0), c.current0);
        EXPECT_EQ(Qzpf::IsFeatureDataCacheConsistent(printer_), c.consistent);
    }
}

TEST_F(FeatureDataCache, SetIdAndReadValues) {
    // No mark has been written yet, so the record can be read with id 0 and with no other.
    Set(u"FeatureDataCache_Store1", REG_BINARY, "abc");
    // Starts at a value the calls must overwrite, with 3 on success and with 0 on refusal.
    DWORD size = 99;
    EXPECT_TRUE(Qzpf::GetFeatureDataCacheValue(printer_, u"FeatureDataCache_Store1", &size, 0));
    EXPECT_EQ(size, 3u);
    EXPECT_FALSE(Qzpf::GetFeatureDataCacheValue(printer_, u"FeatureDataCache_Store1", &size, 5));
    EXPECT_EQ(size, 0u);

    ASSERT_TRUE(Qzpf::SetFeatureDataCacheId(printer_, 5));
    EXPECT_TRUE(Qzpf::IsFeatureDataCacheConsistent(printer_));
    auto value = Qzpf::GetFeatureDataCacheValue(printer_, u"FeatureDataCache_Store1", &size, 5);
    ASSERT_TRUE(value);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(value.get()), size), "abc");
    EXPECT_TRUE(Qzpf::SetFeatureDataCacheId(printer_, 5));

    // With use-only rights the move to id 6 needs a write and fails. Asking for 5 still succeeds,
    // because the mark already holds 5 and the function returns before writing.
    qz::SetPrinterRights(u"Marks", qz::PrinterRights::UseOnly);
    EXPECT_FALSE(Qzpf::SetFeatureDataCacheId(printer_, 6));
    EXPECT_TRUE(Qzpf::SetFeatureDataCacheId(printer_, 5));
}

TEST_F(FeatureDataCache, Readers) {
    // Starts non-empty so that leftover content would show up in the comparison.
    std::vector<BYTE> bytes{1};
    Set(u"Bin", REG_BINARY, "xyz", u"PrinterDriverData\\Sub");
    EXPECT_TRUE(Qzpf::GetPrinterDataByteVector(printer_, u"Sub", u"Bin", bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{'x', 'y', 'z'}));
    // "Bin" exists only under the sub-key, so the lookup one level up fails and must also empty
    // the vector filled just before.
    EXPECT_FALSE(Qzpf::GetPrinterDataByteVector(printer_, u"", u"Bin", bytes));
    EXPECT_TRUE(bytes.empty());
    Set(u"Empty", REG_BINARY, "");
    EXPECT_FALSE(Qzpf::GetPrinterDataByteVector(printer_, u"", u"Empty", bytes));
    // The value exists and has four bytes, so only its type can make the read fail.
    Set(u"Text", 1 /*REG_SZ*/, std::string("a\0\0\0", 4));
    EXPECT_FALSE(Qzpf::GetPrinterDataByteVector(printer_, u"", u"Text", bytes));

    std::list<std::u16string> strings{u"old"};
    const char16_t multi[] = u"one\0two\0\0";
    // 18 bytes are 9 units: "one", NUL, "two", NUL and the empty entry's NUL. The NUL the compiler
    // adds to the literal is left out.
    Set(u"Multi", REG_MULTI_SZ, std::string(reinterpret_cast<const char*>(multi), 18));
    EXPECT_TRUE(Qzpf::GetPrinterDataMultiString(printer_, u"", u"Multi", strings));
    EXPECT_EQ(strings, (std::list<std::u16string>{u"one", u"two"}));
    // A last entry without its NUL, and an odd byte, are never read past.
    Set(u"Cut", REG_MULTI_SZ, std::string(reinterpret_cast<const char*>(multi), 13));
    EXPECT_TRUE(Qzpf::GetPrinterDataMultiString(printer_, u"", u"Cut", strings));
    // 13 bytes hold six whole units, "one", NUL and "tw", plus half of the "o", which is dropped.
    EXPECT_EQ(strings, (std::list<std::u16string>{u"one", u"tw"}));
    EXPECT_FALSE(Qzpf::GetPrinterDataMultiString(printer_, u"", u"Bin", strings));
    EXPECT_TRUE(strings.empty());
}

}  // namespace
