/*
 * Runs the printer-spooler calls end to end against a sample driver package installed on a fresh
 * machine root, checking names, sizes, rights, stored bytes and error codes. SpoolerTest installs
 * the package before a test body runs, while the tests of refused packages use a fixture without
 * that step. Printer holds a handle for its scope, and queries commonly take two calls: one
 * without a buffer to learn the size, then one with it. Strings and DEVMODEs come back as pointers
 * into the caller's buffer, so that buffer must outlive them. Several tests also edit the text
 * files, change rights, or fork and kill writers, to see that later calls follow what is stored.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing/writer_processes.h"
#include "platform/kernel/textstore.h"
#include "platform/spooler/default_devmode.h"
#include "platform/spooler/store.h"
#include "platform/spooler/store_seams.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace {

using qztest::FreshMachineTest;

// SetUp installs the sample package without passing a printer name, so this and the driver name
// must agree with what that package declares.
constexpr char16_t kPrinter[] = u"QZ Sample 5500";
constexpr char16_t kDriver[] = u"QZ Sample 5500 PCL/PS-Series";
// Ends in a backslash so that a listed name is appended as it stands; "inc\\qzsample.dqds" then
// lands in a subfolder.
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";

// Splits a list of NUL-terminated strings that ends with an empty string: "a", NUL, "bc", NUL, NUL
// gives {"a", "bc"}. A null pointer and an empty list both give no entries. Without the closing
// empty string the loop would read past the list.
std::vector<std::u16string> SplitMultiSz(const WCHAR* p) {
    std::vector<std::u16string> out;
    while (p && *p) {
        std::u16string s(p);
        // Stepping over the text and its NUL has to come before the move below, after which the
        // size of s is unspecified.
        p += s.size() + 1;
        out.push_back(std::move(s));
    }
    return out;
}

// Closes the printer at the end of a test.
struct Printer {
    // Stays null when the open failed, which is what tests check before they use the handle.
    HANDLE h = nullptr;
    // The name is taken by value because OpenPrinterW wants a writable pointer, which a literal
    // cannot give.
    explicit Printer(std::u16string name, DWORD access = PRINTER_ALL_ACCESS) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        if (!OpenPrinterW(name.data(), &h, &defaults)) h = nullptr;
    }
    ~Printer() {
        // A test that closes the handle itself must set h to null first, or it would be closed a
        // second time here.
        if (h) ClosePrinter(h);
    }
};

class SpoolerTest : public FreshMachineTest {
  protected:
    void SetUp() override {
        // The base set-up comes first, so that the package is installed on the machine it
        // prepares.
        FreshMachineTest::SetUp();
        installed_ = qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
    }

    // Asks for the size with no buffer, then fetches the structure at that size. The structure's
    // pointers refer to the returned vector's storage, which stays in place when the vector is
    // returned, so callers keep the vector as long as they read the strings. EXPECT is used
    // because the ASSERT macros cannot return from a function that has a result.
    std::vector<BYTE> DriverInfo(HANDLE h, DWORD level) {
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterDriverW(h, nullptr, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buf(needed);
        EXPECT_TRUE(GetPrinterDriverW(h, nullptr, level, buf.data(), needed, &needed));
        return buf;
    }

    // What the installation reported, kept so that the names can be compared with the constants
    // above.
    qz::InstalledPrinter installed_;
};

TEST_F(SpoolerTest, InstallCopiesPackageAndListsDependentFilesInOrder) {
    EXPECT_EQ(installed_.printerName, kPrinter);
    EXPECT_EQ(installed_.driverName, kDriver);
    Printer p(kPrinter);
    ASSERT_TRUE(p.h);

    std::vector<BYTE> buf = DriverInfo(p.h, 3);
    DRIVER_INFO_3W info;
    // Copying the structure out avoids treating raw bytes as an object of that type; its pointers
    // still refer to buf.
    std::memcpy(&info, buf.data(), sizeof info);
    EXPECT_EQ(qz::WView(info.pName), kDriver);
    EXPECT_EQ(qz::WView(info.pEnvironment), u"Windows x64");
    EXPECT_EQ(qz::WView(info.pConfigFile), std::u16string(kDriverFolder) + u"qzsample.cfg");
    const std::u16string folder = kDriverFolder;
    // The order matters, since the whole list is compared at once. The configuration file appears
    // here as well as in its own field.
    std::vector<std::u16string> expected = {folder + u"qzsample.dqd", folder + u"qzsample.dqdt",
                                            folder + u"inc\\qzsample.dqds",
                                            folder + u"qzsample.cfg", folder + u"qzsample_res.rc"};
    EXPECT_EQ(SplitMultiSz(info.pDependentFiles), expected);
    // The listed paths are Windows paths, so NativePath maps each to the host's file system before
    // the file is looked for.
    for (const std::u16string& f : expected)
        EXPECT_TRUE(std::filesystem::is_regular_file(qz::NativePath(f))) << qz::ToUtf8(f);

    // The strings lie inside the caller's buffer, after the structure.
    auto* begin = reinterpret_cast<const BYTE*>(buf.data());
    // Only the start of each string is checked: it must lie past the fixed structure and before
    // the end of the buffer.
    for (const WCHAR* s : {info.pName, info.pDependentFiles, info.pDefaultDataType}) {
        auto* at = reinterpret_cast<const BYTE*>(s);
        EXPECT_GE(at, begin + sizeof(DRIVER_INFO_3W));
        EXPECT_LT(at, begin + buf.size());
    }

    DRIVER_INFO_1W one;
    std::vector<BYTE> buf1 = DriverInfo(p.h, 1);
    std::memcpy(&one, buf1.data(), sizeof one);
    EXPECT_EQ(qz::WView(one.pName), kDriver);
}

// A driver record whose dependent-file list is missing or of another type (a
// hand-edited record) lists no dependent files.
TEST_F(SpoolerTest, DamagedDependentFileListListsNoFiles) {
    // Opened before the record is edited and used throughout, so each query has to notice the
    // changed file through an existing handle.
    Printer p(kPrinter);
    ASSERT_TRUE(p.h);
    const std::filesystem::path folder = qz::MachineRoot() / "spool" / "drivers";
    std::filesystem::path file;
    // The loop keeps the last entry it meets, which serves here because SetUp installs a single
    // driver.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) file = entry.path();
    ASSERT_FALSE(file.empty());
    // The first round removes the value altogether; the second puts a REG_SZ where the list type
    // belongs.
    for (bool asText : {false, true}) {
        std::optional<qz::TextStore> store = qz::TextStore::load(file);
        ASSERT_TRUE(store);
        qz::StoreKey& key = store->create(u"Driver");
        key.removeValue(u"DependentFiles");
        if (asText) {
            const std::u16string text = u"qzsample.dqd";
            // The size is in bytes and includes the NUL: 12 characters plus one, times 2, is 26.
            key.setValue(u"DependentFiles", REG_SZ,
                         std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.c_str()),
                                               (text.size() + 1) * 2));
        }
        ASSERT_TRUE(store->save(file));
        std::vector<BYTE> buf = DriverInfo(p.h, 3);
        DRIVER_INFO_3W info;
        std::memcpy(&info, buf.data(), sizeof info);
        // The rest of the record must still be readable, so the damage costs the file list and not
        // the driver's name.
        EXPECT_EQ(qz::WView(info.pName), kDriver);
        // SplitMultiSz accepts a null pointer as well as an empty list, so either answer passes.
        EXPECT_TRUE(SplitMultiSz(info.pDependentFiles).empty()) << asText;
    }
}

// Checks the size rules for each listed level of both calls: the size query, a buffer one byte
// short, an exact one and a larger one.
TEST_F(SpoolerTest, SizeProtocolOfDriverAndPrinterInformation) {
    Printer p(kPrinter);
    ASSERT_TRUE(p.h);
    struct Case {
        bool driver;
        DWORD level;
    };
    for (Case c : {Case{true, 1}, Case{true, 2}, Case{true, 3}, Case{false, 1}, Case{false, 2},
                   Case{false, 4}, Case{false, 5}}) {
        SCOPED_TRACE((c.driver ? "driver level " : "printer level ") + std::to_string(c.level));
        // Gives both functions one signature, so the checks below are written once for drivers and
        // printers.
        auto call = [&](BYTE* buf, DWORD cb, DWORD* needed) {
            return c.driver ? GetPrinterDriverW(p.h, nullptr, c.level, buf, cb, needed)
                            : GetPrinterW(p.h, c.level, buf, cb, needed);
        };
        DWORD needed = 0;
        ASSERT_FALSE(call(nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // Must hold before going on, because needed - 1 would wrap to a huge size if needed were
        // zero.
        ASSERT_GT(needed, 0u);

        // One byte short fails and leaves the buffer alone.
        std::vector<BYTE> small(needed - 1, 0xAB);
        // A separate variable, so the size reported for a short buffer can be compared with the
        // first answer.
        DWORD needed2 = 0;
        EXPECT_FALSE(call(small.data(), needed - 1, &needed2));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(needed2, needed);
        // The 0xAB filling would show a partial write, even one made before the call noticed that
        // the space was short.
        EXPECT_EQ(small, std::vector<BYTE>(needed - 1, 0xAB));

        // Exact size and a larger, odd size both work.
        for (DWORD size : {needed, needed + 7}) {
            std::vector<BYTE> buf(size, 0xCD);
            ASSERT_TRUE(call(buf.data(), size, &needed2));
            LPWSTR name;  // the first name field of each structure
            // Finds the byte offset of the name. Driver level 3 shares the offset of level 2,
            // since both begin with the version followed by pName. Printer levels 4 and 5 begin
            // with the printer name, hence 0.
            size_t at =
                c.driver
                    ? (c.level == 1 ? 0 : offsetof(DRIVER_INFO_2W, pName))
                    : (c.level == 1 ? offsetof(PRINTER_INFO_1W, pName)
                                    : (c.level == 2 ? offsetof(PRINTER_INFO_2W, pPrinterName) : 0));
            std::memcpy(&name, buf.data() + at, sizeof name);
            EXPECT_EQ(qz::WView(name), c.driver ? kDriver : kPrinter);
            EXPECT_LT(reinterpret_cast<BYTE*>(name), buf.data() + size);
        }
    }
}

TEST_F(SpoolerTest, InformationCallErrors) {
    Printer p(kPrinter);
    DWORD needed;
    EXPECT_FALSE(GetPrinterW(p.h, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_FALSE(GetPrinterDriverW(p.h, nullptr, 4, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    // Without a place for the needed size the call cannot answer at all, so this is a parameter
    // error and not a short buffer.
    EXPECT_FALSE(GetPrinterDriverW(p.h, nullptr, 3, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    std::u16string otherEnv = u"Windows NT x86";
    EXPECT_FALSE(GetPrinterDriverW(p.h, otherEnv.data(), 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);

    // The value is kept after closing, so that later calls can be given a handle that was once
    // valid.
    HANDLE closed = p.h;
    ASSERT_TRUE(ClosePrinter(closed));
    // Stops the destructor from closing the handle again.
    p.h = nullptr;
    EXPECT_FALSE(ClosePrinter(closed));
    EXPECT_FALSE(GetPrinterW(closed, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD type;
    // The printer-data calls return their error code directly, whereas GetPrinterW returns FALSE
    // and leaves the code in GetLastError.
    EXPECT_EQ(GetPrinterDataExW(closed, u"PrinterDriverData", u"x", &type, nullptr, 0, &needed),
              ERROR_INVALID_HANDLE);
}

TEST_F(SpoolerTest, PrinterInformationLevels) {
    Printer p(kPrinter);
    DWORD needed = 0;
    // The result is ignored because this call serves only to fill needed.
    GetPrinterW(p.h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(p.h, 2, buf.data(), needed, &needed));
    PRINTER_INFO_2W info;
    std::memcpy(&info, buf.data(), sizeof info);
    EXPECT_EQ(qz::WView(info.pDriverName), kDriver);
    // Masked, so other attribute bits may be present at level 2; the level 5 check below demands
    // exactly the local bit.
    EXPECT_EQ(info.Attributes & PRINTER_ATTRIBUTE_LOCAL, PRINTER_ATTRIBUTE_LOCAL);
    EXPECT_EQ(info.pServerName, nullptr);

    GetPrinterW(p.h, 5, nullptr, 0, &needed);
    // Refilling the buffer ends the life of the level 2 strings, so info must not be read from
    // here on.
    buf.assign(needed, 0);
    ASSERT_TRUE(GetPrinterW(p.h, 5, buf.data(), needed, &needed));
    PRINTER_INFO_5W five;
    std::memcpy(&five, buf.data(), sizeof five);
    EXPECT_EQ(qz::WView(five.pPrinterName), kPrinter);
    EXPECT_EQ(five.Attributes, PRINTER_ATTRIBUTE_LOCAL);
}

TEST_F(SpoolerTest, ARecordReadBeforeIsReadAgainOnceItsFileChanged) {
    Printer p(kPrinter);
    // Makes a full query through the same open handle every time, so an answer kept from an
    // earlier read would show up in the result.
    auto attributes = [&] {
        DWORD needed = 0;
        GetPrinterW(p.h, 5, nullptr, 0, &needed);
        std::vector<BYTE> buf(needed);
        EXPECT_TRUE(GetPrinterW(p.h, 5, buf.data(), needed, &needed));
        PRINTER_INFO_5W five;
        std::memcpy(&five, buf.data(), sizeof five);
        return five.Attributes;
    };
    EXPECT_EQ(attributes(), PRINTER_ATTRIBUTE_LOCAL);
    // A connection's attributes, written by another call: every later read has them.
    ASSERT_TRUE(qz::SetPrinterAttributes(kPrinter, PRINTER_ATTRIBUTE_NETWORK));
    EXPECT_EQ(attributes(), PRINTER_ATTRIBUTE_NETWORK);
    // The second read after the change checks that the new value stays, not just that the first
    // read picked it up.
    EXPECT_EQ(attributes(), PRINTER_ATTRIBUTE_NETWORK);
    ASSERT_TRUE(qz::SetPrinterAttributes(kPrinter, PRINTER_ATTRIBUTE_LOCAL));
    EXPECT_EQ(attributes(), PRINTER_ATTRIBUTE_LOCAL);
}

TEST_F(SpoolerTest, OpenFindsPrintersWithoutCase) {
    // Letter case is ignored, and a prefix naming this machine is accepted. PrinterNameOf must
    // still give the spelling used at installation, not the one passed in.
    for (std::u16string name :
         {std::u16string(u"qz sample 5500"), std::u16string(u"QZ SAMPLE 5500"),
          std::u16string(u"\\\\QZHOST\\QZ Sample 5500")}) {
        Printer p(name);
        ASSERT_TRUE(p.h) << qz::ToUtf8(name);
        EXPECT_EQ(qz::PrinterNameOf(p.h), kPrinter);
    }
    // These must match nothing: part of a name, an empty name, another host's prefix, and a
    // path-like prefix. An empty name is not the same as a null one, which opens the print server.
    for (std::u16string name :
         {std::u16string(u"QZ Sample"), std::u16string(u""),
          std::u16string(u"\\\\OTHER\\QZ Sample 5500"), std::u16string(u"..\\QZ Sample 5500")}) {
        // Starts as a non-null value, so the check below proves that a failed open writes null to
        // the handle.
        HANDLE h = reinterpret_cast<HANDLE>(1);
        EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr)) << qz::ToUtf8(name);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
        EXPECT_EQ(h, nullptr);
    }
}

// A printer's folder name keeps lower-case letters, digits, blanks, '-' and
// '_' (upper case folded) and writes every other unit as %XXXX, so no name can
// reach outside the spooler's folder.
TEST(SpoolerNames, FolderNamesKeepOnlyPlainCharacters) {
    // An escape is the UTF-16 unit as four upper-case hexadecimal digits. '.' is 0x2E and '\\' is
    // 0x5C, so "..\\x" becomes "%002E%002E%005Cx". Only ASCII letters pass unescaped: U+00E9 is a
    // lower-case letter too, yet becomes "%00E9".
    const struct {
        std::u16string name, folder;
    } cases[] = {
        {u"az AZ 09-_", u"az az 09-_"},
        {u"`{/:", u"%0060%007B%002F%003A"},  // the neighbours of a-z and 0-9
        {u"..\\x", u"%002E%002E%005Cx"},
        {u"\u00E9\uFF41", u"%00E9%FF41"},  // accented and full-width letters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qz::spool::EncodeName(c.name), c.folder) << qz::ToUtf8(c.name);
    }
}

// Stores each value, drops the cached copies, and reads everything back, so the bytes must survive
// the trip through the file whatever their declared type.
TEST_F(SpoolerTest, PrinterDataKeepsExactBytesAndTypes) {
    Printer p(kPrinter, PRINTER_ALL_ACCESS);
    ASSERT_TRUE(p.h);
    struct Case {
        const char16_t* key;
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    // The awkward rows matter most: text without a NUL and of odd length, a value with no bytes,
    // and an unnamed value whose type is 0x1234. None may be padded, terminated or turned into
    // another type.
    const Case cases[] = {
        {u"PrinterDriverData", u"PRNID", REG_SZ, {'Q', 0, 'Z', 0, 0, 0}},
        {u"PrinterDriverData", u"CustomizedDriver", REG_DWORD, {1, 0, 0, 0}},
        {u"PrinterDriverData", u"FeatureDataCache_ID", REG_BINARY, {0xDE, 0xAD, 0xBE, 0xEF}},
        {u"PrinterDriverData\\DriverSettings",
         u"Keywords",
         REG_MULTI_SZ,
         {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
        {u"PrinterDriverData", u"OddText", REG_SZ, {'x', 0, 'y'}},  // no NUL, odd length
        {u"PrinterDriverData", u"Empty", REG_BINARY, {}},
        {u"PrinterDriverData\\DriverSettings\\DeviceOptions", u"", 0x1234, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // A copy is needed because the call takes a writable pointer and the table is const.
        std::vector<BYTE> bytes = c.bytes;
        EXPECT_EQ(SetPrinterDataExW(p.h, c.key, c.name, c.type, bytes.data(),
                                    static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
    // Read back after a fresh start, so the text file is what answers.
    qz::spool::ForgetCachedPrinterData();
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.name));
        DWORD type = 0, needed = 0;
        // With no buffer a value that has bytes reports ERROR_MORE_DATA. An empty value fits into
        // zero bytes, so it succeeds at once.
        EXPECT_EQ(GetPrinterDataExW(p.h, c.key, c.name, &type, nullptr, 0, &needed),
                  c.bytes.empty() ? ERROR_SUCCESS : ERROR_MORE_DATA);
        EXPECT_EQ(needed, c.bytes.size());
        EXPECT_EQ(type, c.type);
        // Four spare bytes give a guard after the data, and keep out[needed] in range even for the
        // empty value.
        std::vector<BYTE> out(needed + 4, 0xEE);
        EXPECT_EQ(GetPrinterDataExW(p.h, c.key, c.name, &type, out.data(),
                                    static_cast<DWORD>(out.size()), &needed),
                  ERROR_SUCCESS);
        // needed must now be the size of the data, not that of the larger buffer passed in.
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + needed), c.bytes);
        // The byte just past the data keeps its filling, so nothing was written beyond the value's
        // own length.
        EXPECT_EQ(out[needed], 0xEE);
    }
}

TEST_F(SpoolerTest, PrinterDataTooSmallMissingAndDeleted) {
    Printer p(kPrinter);
    DWORD one = 1;
    EXPECT_EQ(SetPrinterDataExW(p.h, u"", u"V", REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4),
              ERROR_INVALID_PARAMETER);  // a key name is needed
    // A null pointer is refused here because the length is 4; with length 0 it is accepted, as the
    // enumeration test relies on.
    EXPECT_EQ(SetPrinterDataExW(p.h, u"K", u"V", REG_DWORD, nullptr, 4), ERROR_INVALID_PARAMETER);
    std::u16string text = u"a text longer than the buffer";
    ASSERT_EQ(SetPrinterDataExW(p.h, u"PrinterDriverData\\NonDev", u"Note", REG_SZ,
                                reinterpret_cast<LPBYTE>(text.data()),
                                static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    DWORD type = 0, needed = 0;
    BYTE small[8] = {};
    EXPECT_EQ(GetPrinterDataExW(p.h, u"PrinterDriverData\\NonDev", u"Note", &type, small,
                                sizeof small, &needed),
              ERROR_MORE_DATA);
    // The text has 29 characters, so the full size is (29 + 1) * 2 = 60 bytes against a buffer of
    // 8.
    EXPECT_EQ(needed, (text.size() + 1) * 2);
    // Works as a check because the buffer began as zeros and the first byte of the text, 'a', is
    // not zero.
    EXPECT_EQ(small[0], 0);  // untouched

    // Key and value names compare without case, at every level of the path.
    std::vector<BYTE> out(needed);
    EXPECT_EQ(GetPrinterDataExW(p.h, u"printerdriverdata\\NONDEV", u"NOTE", &type, out.data(),
                                needed, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);

    // The value sits in the subkey "NonDev"; looking in the parent key does not descend into it.
    EXPECT_EQ(GetPrinterDataExW(p.h, u"PrinterDriverData", u"Note", &type, nullptr, 0, &needed),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetPrinterDataExW(p.h, u"NoSuchKey", u"Note", &type, nullptr, 0, &needed),
              ERROR_FILE_NOT_FOUND);
    // An empty key name is a parameter error, unlike the well-formed name of a missing key just
    // above.
    EXPECT_EQ(GetPrinterDataExW(p.h, u"", u"Note", &type, nullptr, 0, &needed),
              ERROR_INVALID_PARAMETER);

    EXPECT_EQ(DeletePrinterDataExW(p.h, u"PRINTERDRIVERDATA\\nondev", u"note"), ERROR_SUCCESS);
    EXPECT_EQ(
        GetPrinterDataExW(p.h, u"PrinterDriverData\\NonDev", u"Note", &type, nullptr, 0, &needed),
        ERROR_FILE_NOT_FOUND);
    // Deleting the same value twice reports that it is missing, rather than succeeding quietly.
    EXPECT_EQ(DeletePrinterDataExW(p.h, u"PrinterDriverData\\NonDev", u"Note"),
              ERROR_FILE_NOT_FOUND);

    // The plain calls use the key "PrinterDriverData".
    DWORD value = 7;
    // The temporary string lasts until the end of the whole call, long enough to lend its writable
    // pointer.
    EXPECT_EQ(SetPrinterDataW(p.h, std::u16string(u"Plain").data(), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&value), 4),
              ERROR_SUCCESS);
    DWORD read = 0;
    EXPECT_EQ(GetPrinterDataExW(p.h, u"PrinterDriverData", u"Plain", &type,
                                reinterpret_cast<LPBYTE>(&read), 4, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 7u);
}

TEST_F(SpoolerTest, PrinterDataLivesInReadableTextAndFollowsOtherWriters) {
    Printer p(kPrinter);
    DWORD one = 1;
    ASSERT_EQ(SetPrinterDataExW(p.h, u"PrinterDriverData", u"OEMJobAccountMode", REG_DWORD,
                                reinterpret_cast<LPBYTE>(&one), 4),
              ERROR_SUCCESS);
    std::filesystem::path file = qz::spool::PrinterFolder(kPrinter) / "data.txt";
    // This is a separate copy in memory. Edits to it have no effect on the printer until the save
    // below writes the file.
    std::optional<qz::TextStore> store = qz::TextStore::load(file);
    ASSERT_TRUE(store);
    const qz::StoreKey* key = store->find(u"PrinterDriverData");
    ASSERT_TRUE(key && key->value(u"OEMJobAccountMode"));

    // Another process changes the file: the next read sees it.
    DWORD two = 2;
    // The handle p has already written this value, so the read after the save shows whether the
    // file or a remembered copy answers.
    store->create(u"PrinterDriverData")
        .setValue(u"OEMJobAccountMode", REG_DWORD,
                  std::span<const BYTE>(reinterpret_cast<BYTE*>(&two), 4));
    store->create(u"PrinterDriverData").setValue(u"Extra", REG_BINARY, std::span<const BYTE>());
    ASSERT_TRUE(store->save(file));
    DWORD type, needed, read = 0;
    EXPECT_EQ(GetPrinterDataExW(p.h, u"PrinterDriverData", u"OEMJobAccountMode", &type,
                                reinterpret_cast<LPBYTE>(&read), 4, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 2u);

    // A damaged file is reported, not guessed at or overwritten.
    std::ofstream(file, std::ios::trunc) << "[PrinterDriverData\n\"x\"=dword:zz\n";
    EXPECT_EQ(GetPrinterDataExW(p.h, u"PrinterDriverData", u"OEMJobAccountMode", &type, nullptr, 0,
                                &needed),
              ERROR_REGISTRY_CORRUPT);
    // A write must fail as well, since saving a fresh set of values would wipe out whatever the
    // damaged file still holds.
    EXPECT_EQ(SetPrinterDataExW(p.h, u"PrinterDriverData", u"X", REG_DWORD,
                                reinterpret_cast<LPBYTE>(&one), 4),
              ERROR_REGISTRY_CORRUPT);
}

// Several processes add their own values to one printer at the same time. If one saved a stale
// copy of the file over another's work, the final count would fall short.
TEST_F(SpoolerTest, ProcessesChangingOnePrinterKeepEachOthersValues) {
    constexpr int kProcesses = 4;
    constexpr int kValues = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Opened after the fork, so each child works through a handle of its own.
            Printer printer(kPrinter);
            int failures = printer.h ? 0 : 1;
            for (int i = 0; i < kValues; ++i) {
                // The ranges do not overlap while kValues stays below 1000: process 2 writes
                // "v2000" to "v2019".
                DWORD v = static_cast<DWORD>(p * 1000 + i);
                std::u16string name = qz::ToUtf16("v" + std::to_string(v));
                if (SetPrinterDataExW(printer.h, u"PrinterDriverData", name.c_str(), REG_DWORD,
                                      reinterpret_cast<LPBYTE>(&v), 4) != ERROR_SUCCESS)
                    ++failures;
            }
            // Leaves at once, so the child neither runs the remaining tests nor the parent's exit
            // handlers. The status keeps only 8 bits, which is enough for at most 21 failures.
            _exit(failures);
        }
        children.push_back(pid);
    }
    // All children must have finished before the values are counted.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Printer printer(kPrinter);
    DWORD needed = 0, count = 0;
    EnumPrinterDataExW(printer.h, u"PrinterDriverData", nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed);
    ASSERT_EQ(
        EnumPrinterDataExW(printer.h, u"PrinterDriverData", buf.data(), needed, &needed, &count),
        ERROR_SUCCESS);
    // Expects 4 * 20 = 80 exactly, which also requires that a newly installed printer has no
    // values under this key.
    EXPECT_EQ(count, static_cast<DWORD>(kProcesses * kValues));
}

TEST_F(SpoolerTest, EnumeratedValueNamesAndDataAreAlignedAfterOddSizedValues) {
    Printer printer(kPrinter, PRINTER_ALL_ACCESS);
    const BYTE odd[3] = {1, 2, 3};
    // The names take 4, 6 and 8 bytes with their NUL and the data 3, so anything packed without
    // padding would soon fall on an odd address.
    for (const char16_t* name : {u"A", u"Bb", u"Ccc"})
        ASSERT_EQ(SetPrinterDataExW(printer.h, u"PrinterDriverData", name, REG_BINARY,
                                    const_cast<BYTE*>(odd), 3),
                  ERROR_SUCCESS);
    DWORD needed = 0, count = 0;
    EnumPrinterDataExW(printer.h, u"PrinterDriverData", nullptr, 0, &needed, &count);
    // Eight spare bytes leave room to move the start forward by up to 7 and still have needed
    // bytes behind it.
    std::vector<BYTE> buf(needed + 8);
    // An 8-aligned buffer, as the allocator gives one.
    BYTE* base = buf.data() + ((8 - reinterpret_cast<uintptr_t>(buf.data()) % 8) % 8);
    ASSERT_EQ(EnumPrinterDataExW(printer.h, u"PrinterDriverData", base, needed, &needed, &count),
              ERROR_SUCCESS);
    const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(base);
    ASSERT_GE(count, 3u);
    for (DWORD i = 0; i < count; ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(values[i].pValueName) % alignof(WCHAR), 0u) << i;
        // The check is on absolute addresses, so it holds only because base itself is aligned to
        // 8.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(values[i].pData) % 8, 0u) << i;
    }
}

TEST_F(SpoolerTest, PrinterWithoutRightsRefusesAdministrationAndChanges) {
    {
        // The block closes this handle before the rights change, so what follows depends on newly
        // opened handles.
        Printer admin(kPrinter, PRINTER_ALL_ACCESS);
        DWORD v = 5;
        ASSERT_EQ(SetPrinterDataExW(admin.h, u"PrinterDriverData", u"Kept", REG_DWORD,
                                    reinterpret_cast<LPBYTE>(&v), 4),
                  ERROR_SUCCESS);
    }
    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::UseOnly));

    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = kPrinter;
    // Asking for more access than the printer's rights allow fails the open itself, instead of
    // giving a weaker handle.
    EXPECT_FALSE(OpenPrinterW(name.data(), &h, &all));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    Printer user(kPrinter, PRINTER_ACCESS_USE);
    ASSERT_TRUE(user.h);
    DWORD type, needed, v = 0;
    // Reading stays possible with use-only rights, and the stored value must be the one written
    // before the change.
    EXPECT_EQ(GetPrinterDataExW(user.h, u"PrinterDriverData", u"Kept", &type,
                                reinterpret_cast<LPBYTE>(&v), 4, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(SetPrinterDataExW(user.h, u"PrinterDriverData", u"Kept", REG_DWORD,
                                reinterpret_cast<LPBYTE>(&v), 4),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeletePrinterDataExW(user.h, u"PrinterDriverData", u"Kept"), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeletePrinter(user.h));

    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::Full));
    // The rights of the handle count as well as the user's.
    EXPECT_EQ(DeletePrinterDataExW(user.h, u"PrinterDriverData", u"Kept"), ERROR_ACCESS_DENIED);
    // A change needs both the printer's rights and a handle opened with enough access, so a new
    // handle succeeds where the older one was refused.
    Printer admin(kPrinter, PRINTER_ALL_ACCESS);
    EXPECT_EQ(DeletePrinterDataExW(admin.h, u"PrinterDriverData", u"Kept"), ERROR_SUCCESS);
}

TEST_F(SpoolerTest, PrinterWithoutAnyRightsCannotBeOpenedButIsListed) {
    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::None));
    std::u16string name = kPrinter;
    // Even a request for no particular access is refused here, though with full rights such a
    // handle does open.
    for (DWORD access : {DWORD(0), PRINTER_ACCESS_USE, PRINTER_ALL_ACCESS}) {
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW d{nullptr, nullptr, access};
        EXPECT_FALSE(OpenPrinterW(name.data(), &h, &d));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    DWORD needed = 0, returned = 0;
    // Listing goes by the machine and not by a printer handle, so it needs none of the rights that
    // opening does.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &returned));
    EXPECT_EQ(returned, 1u);
    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::Full));
    Printer p(kPrinter);
    EXPECT_TRUE(p.h);
}

TEST_F(SpoolerTest, EnumeratesValuesKeysAndPrinters) {
    Printer p(kPrinter);
    DWORD d = 0x01020304;
    std::u16string s = u"text";
    // "B" is set before "A", so the enumeration below can tell the order of setting from
    // alphabetical order.
    SetPrinterDataExW(p.h, u"PrinterDriverData", u"B", REG_DWORD, reinterpret_cast<LPBYTE>(&d), 4);
    // The length 10 is four characters plus the NUL, at 2 bytes each.
    SetPrinterDataExW(p.h, u"PrinterDriverData", u"A", REG_SZ, reinterpret_cast<LPBYTE>(s.data()),
                      10);
    // Setting a value creates its subkey, which is all these two calls are for; the values
    // themselves are empty.
    SetPrinterDataExW(p.h, u"PrinterDriverData\\NonDev", u"x", REG_BINARY, nullptr, 0);
    SetPrinterDataExW(p.h, u"PrinterDriverData\\UserInfo", u"x", REG_BINARY, nullptr, 0);

    DWORD needed = 0, count = 0;
    EXPECT_EQ(EnumPrinterDataExW(p.h, u"PrinterDriverData", nullptr, 0, &needed, &count),
              ERROR_MORE_DATA);
    std::vector<BYTE> buf(needed);
    ASSERT_EQ(EnumPrinterDataExW(p.h, u"PrinterDriverData", buf.data(), needed, &needed, &count),
              ERROR_SUCCESS);
    ASSERT_EQ(count, 2u);
    PRINTER_ENUM_VALUESW first, second;
    std::memcpy(&first, buf.data(), sizeof first);
    // The structures stand next to each other at the front of the buffer, with the names and data
    // they point to after them.
    std::memcpy(&second, buf.data() + sizeof first, sizeof second);
    EXPECT_EQ(qz::WView(first.pValueName), u"B");  // in the order first set
    EXPECT_EQ(first.dwType, REG_DWORD);
    EXPECT_EQ(*reinterpret_cast<DWORD*>(first.pData), 0x01020304u);
    EXPECT_EQ(qz::WView(second.pValueName), u"A");
    EXPECT_EQ(second.cbData, 10u);

    ASSERT_EQ(EnumPrinterKeyW(p.h, u"PrinterDriverData", nullptr, 0, &needed), ERROR_MORE_DATA);
    // needed counts bytes, and a WCHAR takes 2.
    std::vector<WCHAR> keys(needed / 2);
    ASSERT_EQ(EnumPrinterKeyW(p.h, u"PrinterDriverData", keys.data(), needed, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(SplitMultiSz(keys.data()), (std::vector<std::u16string>{u"NonDev", u"UserInfo"}));

    // Uses a package folder of its own, and passes a printer name in place of the package's.
    qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_, "pkg2"), u"Another Printer");
    DWORD returned = 0;
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    buf.assign(needed, 0);
    ASSERT_TRUE(
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 2u);
    // The buffer's size is kept apart because every call below overwrites needed, and the call for
    // another host has less to report.
    const DWORD size = needed;
    // The local host matches whatever its case and lists both printers. Another host is no error:
    // the call succeeds and returns none.
    std::u16string self = u"\\\\qzhost", other = u"\\\\elsewhere";
    EXPECT_TRUE(
        EnumPrintersW(PRINTER_ENUM_NAME, self.data(), 4, buf.data(), size, &needed, &returned));
    EXPECT_EQ(returned, 2u);
    EXPECT_TRUE(
        EnumPrintersW(PRINTER_ENUM_NAME, other.data(), 4, buf.data(), size, &needed, &returned));
    EXPECT_EQ(returned, 0u);
    // Filled again, since the two calls by server name used the same buffer.
    ASSERT_TRUE(
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), size, &needed, &returned));
    PRINTER_INFO_4W infos[2];
    std::memcpy(infos, buf.data(), sizeof infos);
    // Comes first although it was installed last, so the list does not follow the order of
    // installation.
    EXPECT_EQ(qz::WView(infos[0].pPrinterName), u"Another Printer");
    EXPECT_EQ(qz::WView(infos[1].pPrinterName), kPrinter);
}

TEST_F(SpoolerTest, ReinstallReplacesPrinterWithFreshDataAndRemoveDeletesIt) {
    {
        Printer p(kPrinter);
        DWORD v = 1;
        SetPrinterDataExW(p.h, u"PrinterDriverData", u"Old", REG_DWORD,
                          reinterpret_cast<LPBYTE>(&v), 4);
    }
    // Installs the same printer name again; the value set above must be gone afterwards.
    qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
    Printer p(kPrinter);
    DWORD type, needed;
    EXPECT_EQ(GetPrinterDataExW(p.h, u"PrinterDriverData", u"Old", &type, nullptr, 0, &needed),
              ERROR_FILE_NOT_FOUND);

    // Removal finds the printer without regard to case, as opening does.
    EXPECT_TRUE(qz::RemovePrinter(u"qz sample 5500"));
    EXPECT_FALSE(qz::PrinterExists(kPrinter));
    EXPECT_FALSE(qz::RemovePrinter(kPrinter));
    // The handle is still open but its printer is gone, so the error names the printer; a closed
    // handle gives ERROR_INVALID_HANDLE instead.
    EXPECT_FALSE(GetPrinterW(p.h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(SpoolerTest, DefaultAndPerUserDevModes) {
    Printer p(kPrinter);
    // Returns the DEVMODE found at a level as bytes, public part and driver data together, or
    // nothing when the pointer is null. On the way it checks that the DEVMODE is aligned to 8 and
    // lies wholly inside the buffer.
    auto devModeAt = [&](DWORD level) -> std::vector<BYTE> {
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterW(p.h, level, nullptr, 0, &needed));
        std::vector<BYTE> buf(needed + 3);  // a larger buffer than needed is fine
        EXPECT_TRUE(GetPrinterW(p.h, level, buf.data(), static_cast<DWORD>(buf.size()), &needed));
        DEVMODEW* dm;
        // Levels 8 and 9 consist of this one pointer, so it stands at offset 0; at level 2 it is
        // one field among many.
        std::memcpy(&dm, buf.data() + (level == 2 ? offsetof(PRINTER_INFO_2W, pDevMode) : 0),
                    sizeof dm);
        if (!dm) return {};
        EXPECT_EQ(reinterpret_cast<uintptr_t>(dm) % 8, 0u);
        EXPECT_GE(reinterpret_cast<BYTE*>(dm), buf.data());
        const BYTE* at = reinterpret_cast<const BYTE*>(dm);
        EXPECT_LE(at + dm->dmSize + dm->dmDriverExtra, buf.data() + buf.size());
        return std::vector<BYTE>(at, at + dm->dmSize + dm->dmDriverExtra);
    };
    // A new printer has the driver's defaults; nobody has a DEVMODE of their own.
    EXPECT_EQ(devModeAt(8), qz::spool::DefaultDevMode(kPrinter));
    EXPECT_TRUE(devModeAt(9).empty());

    // A DEVMODE with 16 bytes of driver data after its public part.
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + 16);
    // A counting pattern makes a lost or shifted byte visible in the comparisons below.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i);
    DEVMODEW head{};
    head.dmSize = sizeof(DEVMODEW);
    head.dmDriverExtra = 16;
    // Only the fields before dmFields are replaced: the name, versions and the two sizes.
    // Everything after them keeps the pattern, driver data included.
    std::memcpy(bytes.data(), &head, offsetof(DEVMODEW, dmFields));
    // Holds a pointer to bytes, so later edits to that vector are sent by the next call without
    // rebuilding this. It also serves for level 9, whose structure has the same single pointer.
    PRINTER_INFO_8W eight{reinterpret_cast<DEVMODEW*>(bytes.data())};
    ASSERT_TRUE(SetPrinterW(p.h, 8, reinterpret_cast<LPBYTE>(&eight), 0));
    EXPECT_EQ(devModeAt(8), bytes);
    EXPECT_EQ(devModeAt(2), bytes);
    // The printer-wide setting must not appear as the user's own.
    EXPECT_TRUE(devModeAt(9).empty());

    // Enumeration at level 2 carries it too, after all the structures.
    qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_, "pkg2"), u"A Second Printer");
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> all(needed);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, all.data(), needed, &needed, &count));
    ASSERT_EQ(count, 2u);
    PRINTER_INFO_2W infos[2];
    std::memcpy(infos, all.data(), sizeof infos);
    ASSERT_NE(infos[0].pDevMode, nullptr);
    EXPECT_EQ(qz::WView(infos[0].pDevMode->dmDeviceName), u"A Second Printer");
    ASSERT_NE(infos[1].pDevMode, nullptr);
    const BYTE* dmAt = reinterpret_cast<const BYTE*>(infos[1].pDevMode);
    // Past both structures, so the DEVMODE of one printer does not overlap the entry of the other.
    EXPECT_GE(dmAt, all.data() + sizeof infos);
    EXPECT_EQ(std::vector<BYTE>(dmAt, dmAt + bytes.size()), bytes);
    EXPECT_EQ(qz::WView(infos[1].pPrinterName), kPrinter);

    // Changing the last driver byte makes the user's copy differ from the printer-wide one, so a
    // mix-up of the two levels would show.
    bytes.back() = 0x99;
    ASSERT_TRUE(SetPrinterW(p.h, 9, reinterpret_cast<LPBYTE>(&eight), 0));
    EXPECT_EQ(devModeAt(9), bytes);
    qz::UpdateMachineSettings([](qz::MachineSettings& s) { s.userName = u"Other"; }, false);
    EXPECT_TRUE(devModeAt(9).empty());  // per user
    // Goes back to the first user, whose DEVMODE is then removed.
    qz::UpdateMachineSettings([](qz::MachineSettings& s) { s.userName = u"User"; }, false);
    // A null pointer at level 9 takes away the user's DEVMODE.
    PRINTER_INFO_9W none{nullptr};
    ASSERT_TRUE(SetPrinterW(p.h, 9, reinterpret_cast<LPBYTE>(&none), 0));
    EXPECT_TRUE(devModeAt(9).empty());

    head.dmSize = 20;  // too short to hold its own size fields
    std::memcpy(bytes.data(), &head, offsetof(DEVMODEW, dmFields));
    EXPECT_FALSE(SetPrinterW(p.h, 8, reinterpret_cast<LPBYTE>(&eight), 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::UseOnly));
    // Restores a valid size, so that the refusal below can come only from the rights.
    head.dmSize = sizeof(DEVMODEW);
    std::memcpy(bytes.data(), &head, offsetof(DEVMODEW, dmFields));
    // The handle was opened with full access before the rights changed, so the rights are looked
    // up at the time of the call.
    EXPECT_FALSE(SetPrinterW(p.h, 8, reinterpret_cast<LPBYTE>(&eight), 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Use-only rights are enough here, since a user's own DEVMODE leaves the printer's setting
    // alone.
    EXPECT_TRUE(SetPrinterW(p.h, 9, reinterpret_cast<LPBYTE>(&eight), 0));
}

TEST_F(SpoolerTest, OddSizedDevModeSurvivesAnExactBuffer) {
    Printer p(kPrinter);
    // Fifteen bytes of driver data make the total odd, so the strings that share the buffer cannot
    // simply follow it without care for alignment.
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + 15);
    // The values wrap round within a byte: at i = 96, 0xA0 + 96 is 0x100 and becomes 0.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(0xA0 + i);
    DEVMODEW head{};
    head.dmSize = sizeof(DEVMODEW);
    head.dmDriverExtra = 15;
    std::memcpy(bytes.data(), &head, offsetof(DEVMODEW, dmFields));
    PRINTER_INFO_8W eight{reinterpret_cast<DEVMODEW*>(bytes.data())};
    ASSERT_TRUE(SetPrinterW(p.h, 8, reinterpret_cast<LPBYTE>(&eight), 0));

    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(p.h, 2, nullptr, 0, &needed));
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(p.h, 2, buf.data(), needed, &needed));
    PRINTER_INFO_2W info;
    std::memcpy(&info, buf.data(), sizeof info);
    ASSERT_NE(info.pDevMode, nullptr);
    const BYTE* at = reinterpret_cast<const BYTE*>(info.pDevMode);
    EXPECT_EQ(std::vector<BYTE>(at, at + bytes.size()), bytes);
    // The name must be intact as well, which shows that the DEVMODE and the strings do not overlap
    // in a buffer without a spare byte.
    EXPECT_EQ(qz::WView(info.pPrinterName), kPrinter);
}

// Has no installed printer, which the check for a missing kPrinter after the refused packages
// depends on.
class InstallErrorTest : public FreshMachineTest {};

TEST_F(InstallErrorTest, BadPackagesAreRefusedWithAClearMessage) {
    struct Case {
        const char* what;
        std::string manifest;  // empty: no manifest at all
        const char* remove;    // a listed file to delete from the package
        const char* message;
    };
    const std::string good = qztest::kSampleManifest;
    // Each message is matched as part of the error text, so a row gives just the words that tell
    // its failure from the others.
    const Case cases[] = {
        {"no manifest", "", nullptr, "no readable manifest 'driver.ini'"},
        {"missing file", good, "qzsample.dqdt",
         "listed file 'qzsample.dqdt' is not in the package"},
        {"missing subfolder file", good, "inc/qzsample.dqds",
         "'inc\\qzsample.dqds' is not in the package"},
        {"empty name", "[Driver]\nName=\nDependentFiles=qzsample.dqd\n", nullptr,
         "[Driver] Name is missing or empty"},
        {"no driver section", "[Printer]\nName=x\n", nullptr, "no [Driver] section"},
        {"no files", "[Driver]\nName=D\n", nullptr, "DependentFiles is missing or empty"},
        {"file outside", "[Driver]\nName=D\nDependentFiles=..\\secret\n", nullptr,
         "is not a file inside the package"},
        {"absolute file", "[Driver]\nName=D\nDependentFiles=C:\\x.dll\n", nullptr,
         "is not a file inside the package"},
        {"comma in printer name",
         "[Driver]\nName=D\nDependentFiles=qzsample.dqd\n[Printer]\nName=a,b\n", nullptr,
         "printer name must be"},
        {"not ini", "Name=D\n", nullptr, "line 1: key outside a section"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each row keeps files left by an earlier package from filling a gap that
        // the row is meant to have.
        std::string name = "bad" + std::to_string(n++);
        // For the row without a manifest the good one is written first, and its file is then
        // deleted.
        std::filesystem::path pkg =
            qztest::WriteSamplePackage(dir_, name, c.manifest.empty() ? good : c.manifest);
        if (c.manifest.empty()) std::filesystem::remove(pkg / "driver.ini");
        if (c.remove) std::filesystem::remove(pkg / c.remove);
        try {
            qz::InstallDriverPackage(pkg);
            // Reached only when the installation threw nothing, so a silent success is counted as
            // a failure.
            ADD_FAILURE() << "installed";
        } catch (const qz::SpoolerError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The rows that use the good manifest fail over a listed file, and must not leave its printer
    // behind.
    EXPECT_FALSE(qz::PrinterExists(kPrinter));
    EXPECT_THROW(qz::InstallDriverPackage(dir_.path() / "none"), qz::SpoolerError);
    EXPECT_THROW(qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_, "ok"), u"bad\\name"),
                 qz::SpoolerError);
}

// Runs the same set of changes through handles opened with different access, while the printer
// itself keeps full rights; the access asked for at opening is therefore what decides.
TEST_F(SpoolerTest, ChangesNeedAHandleOpenedForAdministration) {
    std::u16string name = u"PrinterDriverData";
    DWORD v = 1;
    auto bytes = reinterpret_cast<LPBYTE>(&v);
    // Everything but the comment is zero or null, and a level 2 change made with administration
    // access must be accepted like that.
    PRINTER_INFO_2W two{};
    two.pComment = const_cast<LPWSTR>(u"changed");
    struct Case {
        const char* call;
        std::function<DWORD(HANDLE)> run;  // a Win32 error, ERROR_SUCCESS when it worked
    };
    // Brings a BOOL result into the same form as the calls that return an error code. The error is
    // read right after the call, before anything can overwrite it.
    auto lastError = [](BOOL ok) { return ok ? DWORD{ERROR_SUCCESS} : GetLastError(); };
    // The order matters for the handles that may make changes: the delete succeeds only because
    // the first row has just set the value "V" under the same key.
    const Case cases[] = {
        {"SetPrinterDataExW",
         [&](HANDLE h) { return SetPrinterDataExW(h, name.c_str(), u"V", REG_DWORD, bytes, 4); }},
        {"SetPrinterDataW",
         [&](HANDLE h) { return SetPrinterDataW(h, name.data(), REG_DWORD, bytes, 4); }},
        {"DeletePrinterDataExW",
         [&](HANDLE h) { return DeletePrinterDataExW(h, name.c_str(), u"V"); }},
        {"SetPrinterW level 2",
         [&](HANDLE h) { return lastError(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&two), 0)); }},
    };
    // Each of these opens successfully and fails only at the change. GENERIC_WRITE is among them,
    // so it does not stand for administration.
    for (DWORD access : {DWORD{PRINTER_ACCESS_USE}, DWORD{0}, GENERIC_READ, GENERIC_WRITE}) {
        Printer user(kPrinter, access);
        ASSERT_TRUE(user.h);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.call) + " with access " + std::to_string(access));
            EXPECT_EQ(c.run(user.h), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
    }
    // The administration bit alone is enough; the full access mask is not required.
    for (DWORD access :
         {DWORD{PRINTER_ALL_ACCESS}, DWORD{PRINTER_ACCESS_ADMINISTER}, GENERIC_ALL}) {
        Printer admin(kPrinter, access);
        ASSERT_TRUE(admin.h);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.call) + " with access " + std::to_string(access));
            EXPECT_EQ(c.run(admin.h), static_cast<DWORD>(ERROR_SUCCESS));
        }
    }
    // Without a name, the local print server opens; the forms are reached through it.
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    DWORD needed = 0, count = 0;
    // Asking for the size is sufficient here: a short-buffer error, not an invalid handle, shows
    // that the server handle is accepted for forms.
    EXPECT_FALSE(EnumFormsW(server, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(ClosePrinter(server));
}

TEST_F(SpoolerTest, ANewPrinterCarriesTheDefaultDevMode) {
    for (const char16_t* paper : {u"1", u"9"}) {
        // Done before the printer is installed and read, since the paper value decides which size
        // its DEVMODE carries.
        setLocale(u"1", u"1", paper);
        // A separate name for each round, "Fresh 1" and "Fresh 9", so the second round does not
        // reuse the first one's printer or package folder.
        const std::u16string printer = std::u16string(u"Fresh ") + paper;
        qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_, qz::ToUtf8(printer)), printer);
        Printer p(printer, PRINTER_ACCESS_USE);
        ASSERT_TRUE(p.h);
        DWORD needed = 0;
        GetPrinterW(p.h, 2, nullptr, 0, &needed);
        std::vector<BYTE> buf(needed);
        ASSERT_TRUE(GetPrinterW(p.h, 2, buf.data(), needed, &needed));
        PRINTER_INFO_2W two;
        std::memcpy(&two, buf.data(), sizeof two);
        ASSERT_NE(two.pDevMode, nullptr);
        // Refers into buf, which must stay unchanged while the checks run.
        const DEVMODEW& dm = *two.pDevMode;
        EXPECT_EQ(qz::WView(dm.dmDeviceName), printer);
        EXPECT_EQ(dm.dmSize, sizeof(DEVMODEW));
        EXPECT_EQ(dm.dmSpecVersion, DM_SPECVERSION);
        EXPECT_EQ(dm.dmDriverExtra, 0);
        // Converting one side to a string compares the text; two literals on their own would
        // compare addresses. "9" expects A4, and "1" expects Letter.
        EXPECT_EQ(dm.dmPaperSize, paper == std::u16string(u"9") ? DMPAPER_A4 : DMPAPER_LETTER);
        EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
        EXPECT_EQ(dm.dmCopies, 1);
        // The mask looks only at the three flags that cover the fields checked above, so others
        // may be set as well.
        EXPECT_EQ(dm.dmFields & (DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES),
                  DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES);
    }
}

TEST_F(SpoolerTest, PrinterDataWrittenBeforeAWriterIsKilledIsKept) {
    // The fixed seed gives the same sequence of random numbers on each run.
    std::mt19937 rng(5500);
    for (int round = 0; round < 30; ++round) {
        // A key for each round keeps the values of earlier rounds from passing as those of this
        // one.
        const std::u16string key = qz::ToUtf16("Round" + std::to_string(round));
        HANDLE h = nullptr;
        const int done = qztest::WritesBeforeKill(rng, 6, [&](int i) {
            PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
            std::u16string name = kPrinter;
            // Opened by the first write and kept for the later ones; a failed open makes the write
            // count as failed.
            if (!h && !OpenPrinterW(name.data(), &h, &all)) return false;
            DWORD v = static_cast<DWORD>(i);
            const std::u16string value = qz::ToUtf16("v" + std::to_string(i));
            return SetPrinterDataExW(h, key.c_str(), value.c_str(), REG_DWORD,
                                     reinterpret_cast<LPBYTE>(&v), 4) == ERROR_SUCCESS;
        });
        ASSERT_GE(done, 0);
        Printer reader(kPrinter, PRINTER_ACCESS_USE);
        // Checks exactly the writes reported as done, numbered from 0. For done = 3 these are
        // "v0", "v1" and "v2"; a write cut short by the kill is not asked for.
        for (int i = 0; i < done; ++i) {
            DWORD type = 0, needed = 0, v = 0;
            const std::u16string value = qz::ToUtf16("v" + std::to_string(i));
            ASSERT_EQ(GetPrinterDataExW(reader.h, key.c_str(), value.c_str(), &type,
                                        reinterpret_cast<LPBYTE>(&v), 4, &needed),
                      ERROR_SUCCESS)
                << "round " << round << ", value " << i << " of " << done;
        }
    }
    // After all the kills an ordinary write must still go through, so no killed writer may leave
    // the printer blocked or its file unreadable.
    Printer admin(kPrinter);
    DWORD v = 1;
    ASSERT_EQ(
        SetPrinterDataExW(admin.h, u"After", u"v", REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4),
        ERROR_SUCCESS);
    // Counted after that last write has succeeded, when no temporary file may remain in the
    // printer's folder.
    EXPECT_EQ(qztest::TemporariesIn(qz::spool::PrinterFolder(kPrinter)), 0);
}

}  // namespace
