/*
 * Exercises the printer data functions against a test printer, mostly by writing through one
 * function and reading back through its partner. Where the stored form itself matters, such as
 * type, byte count or a missing NUL, the fixture's raw helpers go straight to the spooler calls.
 * Many cases preset the output with a marker value, to show whether a failed call clears it or
 * leaves it alone.
 */
#include "framework/util/printer_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/util/testing/printer_fixture.h"

namespace Qzpf {
namespace {

// The raw helpers bypass the functions under test, so a mistake made alike in writing and reading
// cannot cancel itself out. ReadRaw takes the full key, while WriteRaw always writes below the
// root key.
class PrinterDataTest : public utiltest::PrinterTest {
  protected:
    // The raw value as the spooler keeps it.
    struct Raw {
        DWORD error = 0;
        DWORD type = 0;
        std::vector<BYTE> bytes;
    };
    // A missing value comes back with the query's error. An empty one has error 0, its type and no
    // bytes, because its size query succeeds and the second call is skipped.
    Raw ReadRaw(std::u16string_view key, std::u16string_view name) {
        const std::u16string k(key), n(name);
        Raw raw;
        DWORD needed = 0;
        raw.error =
            GetPrinterDataExW(printer_, k.c_str(), n.c_str(), &raw.type, nullptr, 0, &needed);
        if (raw.error != ERROR_MORE_DATA) return raw;
        raw.bytes.resize(needed);
        raw.error = GetPrinterDataExW(printer_, k.c_str(), n.c_str(), &raw.type, raw.bytes.data(),
                                      needed, &needed);
        return raw;
    }
    void WriteRaw(std::u16string_view name, DWORD type, const void* data, DWORD size) {
        const std::u16string n(name);
        ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", n.c_str(), type,
                                    static_cast<LPBYTE>(const_cast<void*>(data)), size),
                  ERROR_SUCCESS);
    }
};

TEST_F(PrinterDataTest, StringsOfEveryLength) {
    // 1022 is the longest text read into the local buffer and 1023 the first that needs the heap:
    // with its NUL it takes 2048 bytes, and the spare unit makes 1025 units.
    for (const size_t length : {0u, 1u, 1022u, 1023u, 1024u, 5000u}) {
        std::u16string text(length, u'\u00E9');
        // The running alphabet replaces the fill character, so a shifted or repeated stretch would
        // show in the comparison.
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
        ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"Text", text));
        std::u16string read = u"stale";
        ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"Text", read)) << length;
        EXPECT_EQ(read, text) << length;
    }
    // A sub-key is a key below "PrinterDriverData".
    ASSERT_TRUE(SetPrinterDataString(printer_, u"DriverSettings\\DeviceOptions", u"Tray", u"T2"));
    EXPECT_EQ(ReadRaw(u"PrinterDriverData\\DriverSettings\\DeviceOptions", u"Tray").bytes.size(),
              6u);
    std::u16string read;
    ASSERT_TRUE(GetPrinterDataString(printer_, u"DriverSettings\\DeviceOptions", u"Tray", read));
    EXPECT_EQ(read, u"T2");
    // The value lies in the sub-key only, so the root key does not have it, and the failed read
    // clears the "T2" left from before.
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Tray", read));
    EXPECT_EQ(read, u"");
}

TEST_F(PrinterDataTest, StringReadRefusesOtherTypesAndStopsAtTheEnd) {
    std::u16string read = u"stale";
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Missing", read));
    EXPECT_EQ(read, u"");

    ASSERT_TRUE(SetPrinterDataDword(printer_, u"", u"Number", 7));
    read = u"stale";
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Number", read));
    EXPECT_EQ(read, u"");

    // A char array without a terminator: 6 bytes are stored, and the reader's spare unit supplies
    // the end.
    const char16_t noNul[] = {u'a', u'b', u'c'};
    WriteRaw(u"NoNul", REG_SZ, noNul, sizeof noNul);
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"NoNul", read));
    EXPECT_EQ(read, u"abc");

    // Three bytes are one whole character and half of another; the half is dropped.
    const BYTE odd[] = {'x', 0, 'y'};
    WriteRaw(u"Odd", REG_SZ, odd, sizeof odd);
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"Odd", read));
    EXPECT_EQ(read, u"x");

    // The same lack of a NUL on the heap path: 6000 bytes need 3001 units.
    const std::u16string longNoNul(3000, u'q');
    WriteRaw(u"LongNoNul", REG_SZ, longNoNul.data(), static_cast<DWORD>(longNoNul.size() * 2));
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"LongNoNul", read));
    EXPECT_EQ(read, longNoNul);

    // Zero bytes differ from a stored empty string, which holds a NUL of 2 bytes. Both read as an
    // empty text.
    WriteRaw(u"Empty", REG_SZ, u"", 0);
    read = u"stale";
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"Empty", read));
    EXPECT_EQ(read, u"");

    // All 6 units are stored, the inner and the final NUL included, but the text ends at the first
    // NUL.
    const char16_t inner[] = u"ab\0cd";
    WriteRaw(u"Inner", REG_SZ, inner, sizeof inner);
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"Inner", read));
    EXPECT_EQ(read, u"ab");
}

TEST_F(PrinterDataTest, Dwords) {
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"NonDev", u"Count", 0xA1B2C3D4));
    const Raw raw = ReadRaw(u"PrinterDriverData\\NonDev", u"Count");
    EXPECT_EQ(raw.type, REG_DWORD);
    // The bytes are stored with the lowest first.
    EXPECT_EQ(raw.bytes, (std::vector<BYTE>{0xD4, 0xC3, 0xB2, 0xA1}));
    DWORD value = 0;
    ASSERT_TRUE(GetPrinterDataDword(printer_, u"NonDev", u"Count", value));
    EXPECT_EQ(value, 0xA1B2C3D4u);

    // The stored type is not examined; a shorter value reads zero-extended.
    const BYTE two[] = {0x34, 0x12};
    WriteRaw(u"Short", REG_BINARY, two, sizeof two);
    ASSERT_TRUE(GetPrinterDataDword(printer_, u"", u"Short", value));
    EXPECT_EQ(value, 0x1234u);

    // "abcdef" takes 14 bytes with its NUL and cannot fit into 4; the marker 99 must outlast both
    // failed reads.
    value = 99;
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"Long", u"abcdef"));
    EXPECT_FALSE(GetPrinterDataDword(printer_, u"", u"Long", value));
    EXPECT_FALSE(GetPrinterDataDword(printer_, u"", u"Missing", value));
    EXPECT_EQ(value, 99u);
}

TEST_F(PrinterDataTest, BinaryValues) {
    const std::vector<BYTE> bytes = {1, 2, 3, 4, 5};
    ASSERT_TRUE(SetPrinterDataBinary(printer_, u"", u"Blob", bytes));

    BYTE buffer[16];
    // The filler shows whether a refused read touched the buffer.
    std::memset(buffer, 0xEE, sizeof buffer);
    DWORD size = 4;  // too small: the need is reported, nothing is read
    EXPECT_FALSE(GetPrinterDataBinary(printer_, u"", u"Blob", &size, buffer));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[0], 0xEE);

    size = sizeof buffer;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"Blob", &size, buffer));
    EXPECT_EQ(size, 5u);  // the bytes actually read
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 5), bytes);

    size = sizeof buffer;
    EXPECT_FALSE(GetPrinterDataBinary(printer_, u"", u"Missing", &size, buffer));
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"Text", u"ab"));
    // The 6 stored bytes would fit into 16, so it is the type that causes the refusal.
    EXPECT_FALSE(GetPrinterDataBinary(printer_, u"", u"Text", &size, buffer));
    ASSERT_TRUE(SetPrinterDataBinary(printer_, u"", u"Empty", {}));
    const Raw empty = ReadRaw(u"PrinterDriverData", u"Empty");
    EXPECT_EQ(empty.type, REG_BINARY);
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_FALSE(GetPrinterDataBinary(printer_, u"", u"Empty", &size, buffer));
    // None of the refusals for a missing, wrongly typed or empty value changes the size; only a
    // buffer that is too small does.
    EXPECT_EQ(size, sizeof buffer);
    EXPECT_FALSE(GetPrinterDataBinary(printer_, u"", u"Blob", nullptr, buffer));
}

TEST_F(PrinterDataTest, BytesRefusesEmptyArgumentsWithoutWriting) {
    const BYTE data[] = {9, 8};
    EXPECT_FALSE(SetPrinterDataBytes(printer_, u"", u"", data, 2));
    EXPECT_FALSE(SetPrinterDataBytes(printer_, u"", u"B", nullptr, 2));
    EXPECT_FALSE(SetPrinterDataBytes(printer_, u"", u"B", data, 0));
    // Neither of the refused calls that named "B" left a value behind.
    EXPECT_EQ(ReadRaw(u"PrinterDriverData", u"B").error, ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(SetPrinterDataBytes(printer_, u"UserInfo", u"B", data, 2));
    const Raw raw = ReadRaw(u"PrinterDriverData\\UserInfo", u"B");
    EXPECT_EQ(raw.type, REG_BINARY);
    EXPECT_EQ(raw.bytes, (std::vector<BYTE>{9, 8}));
}

TEST_F(PrinterDataTest, MultiStringByteCount) {
    ASSERT_TRUE(SetPrinterDataMultiString(printer_, u"", u"Keywords", {u"a", u"bc"}));
    const Raw raw = ReadRaw(u"PrinterDriverData", u"Keywords");
    EXPECT_EQ(raw.type, REG_MULTI_SZ);
    // In units: 'a', NUL, 'b', 'c', NUL, and the NUL that closes the list.
    EXPECT_EQ(raw.bytes, (std::vector<BYTE>{'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}));

    ASSERT_TRUE(SetPrinterDataMultiString(printer_, u"", u"None", {}));
    EXPECT_EQ(ReadRaw(u"PrinterDriverData", u"None").bytes, (std::vector<BYTE>{0, 0}));
}

TEST_F(PrinterDataTest, DeleteValues) {
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"NonDev", u"Gone", 1));
    EXPECT_FALSE(DeletePrinterDataValue(printer_, u"NonDev", u""));
    EXPECT_TRUE(DeletePrinterDataValue(printer_, u"NonDev", u"Gone"));
    // The second delete fails because the value is already gone, which shows that the first one
    // removed it.
    EXPECT_FALSE(DeletePrinterDataValue(printer_, u"NonDev", u"Gone"));
    DWORD value = 0;
    EXPECT_FALSE(GetPrinterDataDword(printer_, u"NonDev", u"Gone", value));
}

TEST_F(PrinterDataTest, DriverDataBuffers) {
    const BYTE table[] = {1, 2, 3, 4, 5, 6, 7};
    // Each of these three calls has just one unusable argument, so each checks its own guard.
    EXPECT_FALSE(SetDriverDataBinary(printer_, nullptr, table, sizeof table));
    EXPECT_FALSE(SetDriverDataBinary(printer_, u"DeviceFontTable", nullptr, 7));
    EXPECT_FALSE(SetDriverDataBinary(printer_, u"DeviceFontTable", table, 0));
    ASSERT_TRUE(SetDriverDataBinary(printer_, u"DeviceFontTable", table, sizeof table));

    DWORD size = 0;
    // The array form of unique_ptr releases the buffer with delete[], as the function requires.
    std::unique_ptr<BYTE[]> read(GetDriverDataAlloc(printer_, u"DeviceFontTable", &size));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, sizeof table);
    EXPECT_EQ(std::memcmp(read.get(), table, sizeof table), 0);

    size = 123;
    EXPECT_EQ(GetDriverDataAlloc(printer_, u"Missing", &size), nullptr);
    ASSERT_TRUE(SetPrinterDataBinary(printer_, u"", u"Empty", {}));
    // The value exists, but its size query reports success and not ERROR_MORE_DATA, so it is
    // answered like a missing one.
    EXPECT_EQ(GetDriverDataAlloc(printer_, u"Empty", &size), nullptr);
    EXPECT_EQ(GetDriverDataAlloc(printer_, nullptr, &size), nullptr);
    EXPECT_EQ(GetDriverDataAlloc(printer_, u"DeviceFontTable", nullptr), nullptr);
}

TEST_F(PrinterDataTest, WritesFailWithoutRights) {
    ASSERT_TRUE(qz::SetPrinterRights(utiltest::kTestPrinter, qz::PrinterRights::UseOnly));
    // Opened with use access only, after the printer's rights have been cut to the same level.
    HANDLE user = Open(utiltest::kTestPrinter, PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(SetPrinterDataString(user, u"", u"Text", u"x"));
    EXPECT_FALSE(SetPrinterDataDword(user, u"", u"Number", 1));
    EXPECT_FALSE(SetDriverDataBinary(user, u"Blob", reinterpret_cast<const BYTE*>("ab"), 2));
    std::u16string read;
    // The refused write above stored nothing, so there is no "Text" to read.
    EXPECT_FALSE(GetPrinterDataString(user, u"", u"Text", read));
}

}  // namespace
}  // namespace Qzpf
