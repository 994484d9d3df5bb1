// The ANSI registry calls: names and texts through the ANSI code page, sizes
// in ANSI bytes, and the buffer protocol of the wide calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "testing/machine_fixture.h"

namespace {

// SetUp writes one text value and one number through the wide calls, under names with letters
// beyond ASCII. The tests then read them through the ANSI calls only, so both directions of the
// conversion are checked against data the ANSI side did not write.
class RegistryAnsiTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Caf\u00e9", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const char16_t text[] = u"Cr\u00e8me";
        // sizeof counts the NUL: 6 units, 12 bytes. The ANSI calls must report 6 for the same
        // value.
        ASSERT_EQ(RegSetValueExW(key, u"Na\u00efve", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 sizeof text),
                  ERROR_SUCCESS);
        const DWORD number = 0x01020304;
        ASSERT_EQ(
            RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. The key stays null
    // on failure, so callers check it.
    HKEY Open() {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Caf\xe9", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        return key;
    }
};

TEST_F(RegistryAnsiTest, QueryConvertsTextsAndKeepsOtherTypes) {
    HKEY key = Open();
    ASSERT_NE(key, nullptr);
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Na\xefve", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);  // "Cr\xe8me" and its NUL, one byte each
    char small[4] = {};
    // Four bytes are fewer than the 6 needed, so the call must fail and still report the full
    // size.
    size = sizeof small;
    EXPECT_EQ(
        RegQueryValueExA(key, "Na\xefve", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    char text[16] = {};
    size = sizeof text;
    ASSERT_EQ(
        RegQueryValueExA(key, "Na\xefve", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(text, "Cr\xe8me");
    DWORD number = 0;
    // The number keeps its 4 bytes. Halving or converting it like a text would change both size
    // and value.
    size = 4;
    ASSERT_EQ(
        RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(number, 0x01020304u);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    HKEY none = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_READ, &none),
              ERROR_SUCCESS);
}

TEST_F(RegistryAnsiTest, EnumerationNamesAndData) {
    HKEY key = Open();
    ASSERT_NE(key, nullptr);
    std::string names;
    // Runs until the registry says there are no more items. Both sizes are set anew for each index
    // because the call overwrites them with the lengths it found.
    for (DWORD index = 0;; ++index) {
        char name[32];
        DWORD chars = sizeof name;
        BYTE data[32] = {};
        DWORD bytes = sizeof data;
        DWORD type = 0;
        const LSTATUS status =
            RegEnumValueA(key, index, name, &chars, nullptr, &type, data, &bytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        // The returned count leaves out the NUL, although the capacity passed in includes it.
        EXPECT_EQ(std::strlen(name), chars);
        names += std::string(name) + ";";
        if (type == REG_SZ) EXPECT_STREQ(reinterpret_cast<char*>(data), "Cr\xe8me");
    }
    EXPECT_NE(names.find("Na\xefve;"), std::string::npos) << names;
    EXPECT_NE(names.find("Number;"), std::string::npos) << names;
    // A name buffer too small, and data that does not fit.
    char tiny[3];
    // Three bytes hold neither "Na\xefve" nor "Number" with its NUL, so the check holds whichever
    // value comes first.
    DWORD chars = sizeof tiny;
    EXPECT_EQ(RegEnumValueA(key, 0, tiny, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    char name[32];
    chars = sizeof name;
    BYTE data[2];
    DWORD bytes = sizeof data;
    DWORD type = 0;
    DWORD index = 0;
    // Finds the text value without relying on the order. Two bytes are too few for either value,
    // so both answer ERROR_MORE_DATA and the type tells them apart.
    for (; index < 2; ++index) {
        chars = sizeof name;
        bytes = sizeof data;
        if (RegEnumValueA(key, index, name, &chars, nullptr, &type, data, &bytes) ==
                ERROR_MORE_DATA &&
            type == REG_SZ)
            break;
    }
    // The size is the one needed after conversion, 6 bytes, not the 12 stored.
    EXPECT_EQ(bytes, 6u);
    RegCloseKey(key);
}

}  // namespace
