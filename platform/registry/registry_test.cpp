/*
 * Tests the wide registry calls from both sides: what a caller gets back through the API, and what
 * the hive files below registry/ hold as text. One group checks the API's rules on names, sizes,
 * order, access rights and deletion. Another reads HKLM.txt or a user's file after a change, apart
 * from the registry, to see that it was written whole and at once. The rest put processes against
 * each other: writers at the same time, writers killed midway, a reader during a change, and
 * transactions that must land whole or not at all. Tests share their state through the machine
 * root that the fixture supplies.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/persist.h"
#include "platform/kernel/testing/writer_processes.h"
#include "testing/machine_fixture.h"

namespace {

class RegistryTest : public qztest::MachineTest {
  protected:
    // Opens the key when it exists and makes it, with the keys on the way, when it does not. It
    // returns null after a failed expectation, since an ASSERT cannot be used in a function that
    // returns a value. The caller closes the handle.
    HKEY create(HKEY root, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
        HKEY k = nullptr;
        DWORD disp = 0;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &k,
                                  &disp),
                  ERROR_SUCCESS);
        return k;
    }
    // Takes the bytes as a vector so that tests can write them as a list. A DWORD is given lowest
    // byte first: {5, 0, 0, 0} is 5. An empty list sets a value of size 0.
    LSTATUS setBytes(HKEY k, const char16_t* name, DWORD type, std::vector<BYTE> data) {
        return RegSetValueExW(k, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
    }
};

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactSize) {
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Velmora\\Print Driver Data");
    const WCHAR text[] = u"abc";
    // Stored without the NUL, exactly as given.
    ASSERT_EQ(RegSetValueExW(k, u"PRNID", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 6),
              ERROR_SUCCESS);
    DWORD v = 42;
    ASSERT_EQ(RegSetValueExW(k, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(setBytes(k, nullptr, REG_BINARY, {1, 2, 3, 4}), ERROR_SUCCESS);  // default value

    DWORD type = 0, size = 0;
    // The name is looked up without regard to case, and a null buffer asks for type and size only.
    ASSERT_EQ(RegQueryValueExW(k, u"prnid", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);
    BYTE small[4];
    // Four bytes are fewer than the 6 stored, so the call fails and puts the needed size in place
    // of the capacity.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(k, u"PRNID", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    BYTE big[16] = {};
    size = sizeof big;
    ASSERT_EQ(RegQueryValueExW(k, u"PRNID", nullptr, &type, big, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(0, std::memcmp(big, text, 6));
    size = sizeof big;
    // The empty name and the null name used for setting above are the same default value.
    ASSERT_EQ(RegQueryValueExW(k, u"", nullptr, &type, big, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // A buffer without a size pointer is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueExW(k, u"Count", nullptr, nullptr, big, nullptr),
              ERROR_INVALID_PARAMETER);

    ASSERT_EQ(RegDeleteValueW(k, u"COUNT"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(k, u"Count"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // A closed handle must be recognised as such, both by a second close and by a query through
    // it.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(k, u"PRNID", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, OpenCreateAndAccessRights) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nothing", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    // Makes the whole branch in one call. The keys on the way, such as "Microsoft", are then there
    // for the checks below.
    HKEY a =
        create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
    DWORD disp = 0;
    HKEY again = nullptr;
    // The path differs from the one above in case only, so it must find the existing key and say
    // so in the disposition.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\MICROSOFT", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &again, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(again);

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                            KEY_READ, &k),
              ERROR_SUCCESS);
    const BYTE data[] = {'x', 0};
    // The key exists and the data is fine, but the handle was opened with KEY_READ only. The
    // rights given at the open decide.
    EXPECT_EQ(RegSetValueExW(k, u"DefaultUserName", 0, REG_SZ, data, 2), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    // A path may not begin with a backslash. This is a malformed path, which gets another error
    // than a key that is missing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Software", 0, KEY_READ, &k),
              ERROR_BAD_PATHNAME);
    std::u16string deep;
    // Each name is one unit long, so it is the depth of 600 keys that is refused and not the
    // length of a name.
    for (size_t i = 0; i < 600; ++i) deep += u"k\\";
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, &disp),
              ERROR_INVALID_PARAMETER);
    // A relative open below an open key.
    HKEY sub = nullptr;
    // Neither "Sub" nor "Deeper" exists yet. The disposition speaks of the last key on the path.
    ASSERT_EQ(
        RegCreateKeyExW(a, u"Sub\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disp),
        ERROR_SUCCESS);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(sub);
    // "Sub" was made only on the way to "Deeper", yet it opens as a key of its own.
    ASSERT_EQ(RegOpenKeyExW(a, u"sub", 0, KEY_READ, &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
    RegCloseKey(a);
}

TEST_F(RegistryTest, DeleteRulesAndEnumeration) {
    HKEY root = create(HKEY_CURRENT_USER, u"Software\\Q");
    // Four paths give three direct sub-keys, because both "Favorite" paths share their parent. The
    // case of the first letters is mixed to test the sorting.
    for (const char16_t* name : {u"Favorite\\0001", u"Favorite\\0002", u"CustomForms\\00a0", u"bb"})
        RegCloseKey(create(root, name));
    setBytes(root, u"one", REG_DWORD, {1, 0, 0, 0});
    setBytes(root, u"two", REG_BINARY, std::vector<BYTE>(300, 9));

    std::vector<std::u16string> keys;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD cch = 256;
        LSTATUS s = RegEnumKeyExW(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(s, ERROR_SUCCESS);
        // The call returns the length without the NUL in the same variable that held the capacity.
        EXPECT_EQ(cch, qz::WStrLen(name));
        keys.emplace_back(name);
    }
    // Sorted without case, b comes before C and F. By plain code units the capitals would come
    // first.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"bb", u"CustomForms", u"Favorite"}));
    WCHAR tiny[3];
    DWORD cch = 3;
    // Index 1 is "CustomForms", whose 11 units and NUL do not fit into 3.
    EXPECT_EQ(RegEnumKeyExW(root, 1, tiny, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    WCHAR name[16];
    DWORD nameLen = 16, type = 0, size = 10;
    BYTE buf[10];
    // Index 1 is "two" with 300 bytes. The name fits but the data does not, and the size must
    // still come back as 300.
    EXPECT_EQ(RegEnumValueW(root, 1, name, &nameLen, nullptr, &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 300u);
    nameLen = 16;
    EXPECT_EQ(RegEnumValueW(root, 0, name, &nameLen, nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"one");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    nameLen = 16;
    EXPECT_EQ(RegEnumValueW(root, 2, name, &nameLen, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    DWORD subKeys = 0, values = 0, maxValue = 0, maxSubKey = 0;
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                               &values, nullptr, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    // The longest sub-key name is "CustomForms" with 11 units, counted without a NUL. The longest
    // value data is counted in bytes, 300 for "two".
    EXPECT_EQ(maxSubKey, 11u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxValue, 300u);

    EXPECT_EQ(RegDeleteKeyW(root, u"Favorite"), ERROR_ACCESS_DENIED);  // has sub-keys
    EXPECT_EQ(RegDeleteKeyW(root, u"Favorite\\0001"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, u"Favorite\\0001"), ERROR_FILE_NOT_FOUND);
    HKEY open = nullptr;
    // Kept open across the deletion of its tree, to see what a handle answers once its key is
    // gone.
    ASSERT_EQ(RegOpenKeyExW(root, u"CustomForms\\00A0", 0, KEY_READ, &open), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteKeyW(root, u"CustomForms"), ERROR_SUCCESS);
    DWORD t;
    // The handle itself is still valid, so the error names the deleted key. It is neither an
    // invalid handle nor a missing value.
    EXPECT_EQ(RegQueryValueExW(open, u"x", nullptr, &t, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(open);
    EXPECT_EQ(SHDeleteKeyW(root, u"Favorite"), ERROR_SUCCESS);
    // An empty path would mean the predefined key itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    RegCloseKey(root);
}

TEST_F(RegistryTest, TheOldShortFormsCreateSetAndEnumerate) {
    HKEY base = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\Q\\TempFile", &base), ERROR_SUCCESS);
    // The default value of a sub-key that does not exist yet: the key is made.
    const char16_t stamp[] = u"[2024,03/05,14:07:09]";
    // The slashes are part of the name, since only a backslash separates keys: this makes one
    // sub-key. The size of 0 does not count, because the length is taken from the text itself.
    ASSERT_EQ(RegSetValueW(base, u"C:/Temp/QZP1.tmp", REG_SZ, stamp, 0), ERROR_SUCCESS);
    // This old form sets texts only. The refused call must not leave a key "x" behind, which the
    // enumeration below would find at index 1.
    EXPECT_EQ(RegSetValueW(base, u"x", REG_DWORD, stamp, 4), ERROR_INVALID_PARAMETER);
    HKEY file = nullptr;
    ASSERT_EQ(RegOpenKeyExW(base, u"C:/Temp/QZP1.tmp", 0, KEY_READ, &file), ERROR_SUCCESS);
    WCHAR text[64] = {};
    DWORD type = 0, size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(file, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::u16string(text), stamp);
    // The stored text includes its NUL: 21 characters and the NUL make 22 units, 44 bytes.
    EXPECT_EQ(size, sizeof stamp);
    RegCloseKey(file);

    WCHAR name[260];
    ASSERT_EQ(RegEnumKeyW(base, 0, name, 260), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"C:/Temp/QZP1.tmp");
    // The name has 16 units and cannot fit into 4.
    EXPECT_EQ(RegEnumKeyW(base, 0, name, 4), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyW(base, 1, name, 260), ERROR_NO_MORE_ITEMS);
    RegCloseKey(base);
}

// What a caller that lists keys and values relies on: names of up to 255
// units, keys in name order without case, values in the order first set
// (a value set again keeps its place, the ones after a deleted value move
// up), the longest names from RegQueryInfoKeyW, and keys deleted with their
// values.
TEST_F(RegistryTest, NamesOrderAndSizesAsWindowsKeepsThem) {
    HKEY root = create(HKEY_CURRENT_USER, u"Software\\Names");
    // 255 units is the longest key name allowed, and the 256 tried below is one too many.
    const std::u16string longest(255, u'f');
    RegCloseKey(create(root, longest.c_str()));
    for (const char16_t* name : {u"b", u"A", u"a1"}) RegCloseKey(create(root, name));
    HKEY tooLong = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, std::u16string(256, u'f').c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &tooLong, nullptr),
              ERROR_INVALID_PARAMETER);

    DWORD subKeys = 0, longestKey = 0, values = 0, longestValue = 0;
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr,
                               &values, &longestValue, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(longestKey, 255u);
    std::vector<std::u16string> keys;
    // RegQueryInfoKeyW gives the longest name without its NUL, so a caller that sizes its buffer
    // from it must add one.
    std::vector<WCHAR> name(longestKey + 1);
    for (DWORD i = 0;; ++i) {
        // The capacity is set anew each time, since the call leaves the last name's length there.
        DWORD cch = static_cast<DWORD>(name.size());
        const LSTATUS s =
            RegEnumKeyExW(root, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(s, ERROR_SUCCESS);
        keys.emplace_back(name.data(), cch);
    }
    // The keys were made in another order. "A" comes before "a1" because it is its beginning, and
    // both come before "b" when case is ignored.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"A", u"a1", u"b", longest}));
    DWORD cch = 255;  // no room for the NUL
    // Index 3 is the longest key. Its 255 units would fill the buffer exactly, so the call must
    // refuse rather than leave the name without an end.
    EXPECT_EQ(RegEnumKeyExW(root, 3, name.data(), &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    for (const char16_t* value : {u"Order", u"Comment", u"PaperSize", u"Duplex"})
        ASSERT_EQ(setBytes(root, value, REG_SZ, {'x', 0}), ERROR_SUCCESS);
    // Another spelling of "Order" changes the existing value. The list below still shows the first
    // spelling at the first place.
    ASSERT_EQ(setBytes(root, u"ORDER", REG_SZ, {'y', 0}), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(root, u"Comment"), ERROR_SUCCESS);
    // Value names may be longer than the 255 units a key name may have. This one also has empty
    // data.
    const std::u16string longValue(300, u'v');
    ASSERT_EQ(setBytes(root, longValue.c_str(), REG_SZ, {}), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               &longestValue, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Four values were set, "Comment" went and the long one came, while "ORDER" added none.
    EXPECT_EQ(values, 4u);
    EXPECT_EQ(longestValue, 300u);
    std::vector<std::u16string> names;
    std::vector<WCHAR> valueName(longestValue + 1);
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(valueName.size());
        if (RegEnumValueW(root, i, valueName.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(valueName.data(), length);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Order", u"PaperSize", u"Duplex", longValue}));

    // A key with values (and without keys below it) goes with its values.
    HKEY full = create(root, u"b");
    ASSERT_EQ(setBytes(full, u"Order", REG_SZ, {'0', 0}), ERROR_SUCCESS);
    RegCloseKey(full);
    EXPECT_EQ(RegDeleteKeyW(root, u"b"), ERROR_SUCCESS);
    // The key made again under the old name must be empty. Finding "Order" would mean that the
    // deletion left the values behind.
    full = create(root, u"b");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(full, u"Order", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(full);

    // Asking about a key is reading it.
    HKEY listOnly = nullptr;
    // An empty path opens the same key a second time, here with the right to list sub-keys and
    // nothing else.
    ASSERT_EQ(RegOpenKeyExW(root, u"", 0, KEY_ENUMERATE_SUB_KEYS, &listOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryInfoKeyW(listOnly, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(listOnly);
    RegCloseKey(root);
}

TEST_F(RegistryTest, HivesPersistAsTextAndSurviveReopeningTheMachine) {
    HKEY k = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmora\\Vavivozeze Ziviz");
    const WCHAR path[] = u"C:\\Program Files\\Velmora";
    RegSetValueExW(k, u"DRVIFInstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   sizeof path);
    RegCloseKey(k);
    k = create(HKEY_CURRENT_USER, u"Software\\Mine");
    setBytes(k, u"v", REG_DWORD, {5, 0, 0, 0});
    RegCloseKey(k);

    // The file is read without closing the machine first, so it must already hold what was set.
    const auto text = qz::ReadWholeFile(root() / "registry" / "HKLM.txt");
    ASSERT_TRUE(text);
    // In the file the key's path has single backslashes, while those inside the quoted text are
    // doubled. The C++ literal doubles each of them once more.
    EXPECT_NE(text->find("[SOFTWARE\\Velmora\\Vavivozeze Ziviz]\n"
                         "\"DRVIFInstallPath\"=sz:\"C:\\\\Program Files\\\\Velmora\""),
              std::string::npos);

    // Sets the same root again, as a process starting on this machine would, so that the values
    // must come back from the hive file. The path in lower case must still find the key.
    qz::SetMachineRoot(root());
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\velmora\\vavivozeze ziviz", 0, KEY_READ, &k),
        ERROR_SUCCESS);
    WCHAR back[64];
    DWORD size = sizeof back, type = 0;
    ASSERT_EQ(RegQueryValueExW(k, u"DRVIFInstallPath", nullptr, &type,
                               reinterpret_cast<BYTE*>(back), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(back), path);
    RegCloseKey(k);

    // HKEY_CURRENT_USER is the current user's own hive.
    setUserName(u"Other");
    // The key belongs to another user's hive and must not show here. Switching back below shows
    // that it was hidden and not lost.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mine", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    setUserName(u"User");
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mine", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ChangesReachTheFileWhenTheyAreMade) {
    const auto file = root() / "registry" / "HKCU" / "User.txt";
    // Reads the file afresh at each call. A file that is missing counts as not holding the text.
    auto onDisk = [&](const char* text) {
        return qz::ReadWholeFile(file).value_or("").find(text) != std::string::npos;
    };
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Batch");
    setBytes(k, u"first", REG_DWORD, {1, 0, 0, 0});
    // Checked while the key is still open and not flushed: the change must not wait for
    // RegFlushKey or RegCloseKey.
    EXPECT_TRUE(onDisk("\"first\"=dword:00000001"));
    ASSERT_EQ(RegDeleteValueW(k, u"first"), ERROR_SUCCESS);
    EXPECT_FALSE(onDisk("\"first\""));
    EXPECT_EQ(RegFlushKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // Through a predefined key (never closed) the change is written at once.
    setBytes(HKEY_CURRENT_USER, u"top", REG_DWORD, {4, 0, 0, 0});
    EXPECT_TRUE(onDisk("\"top\"=dword:00000004"));
}

// Every change of a hive whose file cannot be written (the process may write
// no file of more than a byte) answers the error: the file keeps the hive as
// it was, and so do this process's later reads.
TEST_F(RegistryTest, EachChangeOfAHiveThatCannotBeWrittenAnswersTheError) {
    const auto file = root() / "registry" / "HKCU" / "User.txt";
    // Stays open through all cases, so the reads after each failed change go through a handle that
    // was there before it.
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Fault");
    ASSERT_EQ(setBytes(k, u"Kept", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    RegCloseKey(create(HKEY_CURRENT_USER, u"Software\\Fault\\Leaf"));
    RegCloseKey(create(HKEY_CURRENT_USER, u"Software\\Fault\\Tree\\Branch"));
    // Taken once before the loop. No case may get through, so each one starts from this state and
    // must leave it.
    const std::string before = qz::ReadWholeFile(file).value_or("");
    ASSERT_NE(before.find("\"Kept\"=dword:00000001"), std::string::npos);
    // One case for each way to change a hive. Each returns the status its caller would see, so a
    // failure that is swallowed shows up by name.
    const struct {
        const char* what;
        std::function<LSTATUS()> change;
    } cases[] = {
        {"a new value",
         [&] {
             return setBytes(k, u"New", REG_DWORD, {2, 0, 0, 0});
         }},
        {"a changed value",
         [&] {
             return setBytes(k, u"Kept", REG_DWORD, {3, 0, 0, 0});
         }},
        {"a deleted value", [&] { return RegDeleteValueW(k, u"Kept"); }},
        {"a new key",
         [&] {
             HKEY made = nullptr;
             const LSTATUS s = RegCreateKeyExW(k, u"Made", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_ALL_ACCESS, nullptr, &made, nullptr);
             // Closes the handle if one was handed out despite the error, so that it does not stay
             // open into the next case.
             if (made) RegCloseKey(made);
             return s;
         }},
        {"a new key, the old way",
         [&] {
             HKEY made = nullptr;
             const LSTATUS s = RegCreateKeyW(k, u"Old", &made);
             if (made) RegCloseKey(made);
             return s;
         }},
        {"a default value, the old way", [&] { return RegSetValueW(k, u"Leaf", REG_SZ, u"x", 1); }},
        {"a deleted key", [&] { return RegDeleteKeyW(k, u"Leaf"); }},
        {"a deleted tree", [&] { return SHDeleteKeyW(k, u"Tree"); }},
        {"a committed transaction",
         [&] {
             HANDLE txn = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
             HKEY t = nullptr;
             LSTATUS s = RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\Fault", 0,
                                               KEY_ALL_ACCESS, &t, txn, nullptr);
             // Changes inside the transaction do not touch the file and are expected to succeed.
             // The write happens in CommitTransaction, which answers true or false, so the reason
             // comes from GetLastError.
             if (s == ERROR_SUCCESS) s = RegDeleteValueW(t, u"Kept");
             if (s == ERROR_SUCCESS && !CommitTransaction(txn))
                 s = static_cast<LSTATUS>(GetLastError());
             if (t) RegCloseKey(t);
             CloseHandle(txn);
             return s;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Going over the file size limit raises SIGXFSZ, which would end the process. With the
        // signal ignored the write fails with an error instead, and that is what the registry has
        // to pass on.
        const sighandler_t was = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = limit;
        // Only the soft limit is lowered. A process may raise that again up to the hard limit, so
        // the old value can be put back after the change.
        small.rlim_cur = 1;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Nothing is checked while the limit holds. Limit and signal are put back first, so the
        // checks and their output run under normal conditions.
        const LSTATUS status = c.change();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, was);
        EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_CANTWRITE));
        EXPECT_EQ(qz::ReadWholeFile(file).value_or(""), before);
        // What this process reads is what the file holds.
        DWORD type = 0, value = 0, size = sizeof value;
        // The value must still be 1. A 3 would mean that the memory took a change the file
        // refused, and ERROR_FILE_NOT_FOUND that it took the deletion.
        EXPECT_EQ(
            RegQueryValueExW(k, u"Kept", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
        EXPECT_EQ(value, 1u);
        EXPECT_EQ(RegQueryValueExW(k, u"New", nullptr, nullptr, nullptr, nullptr),
                  ERROR_FILE_NOT_FOUND);
        HKEY sub = nullptr;
        // Keys whose deletion failed must still open, and below, keys whose creation failed must
        // not.
        for (const char16_t* there : {u"Leaf", u"Tree\\Branch"}) {
            EXPECT_EQ(RegOpenKeyExW(k, there, 0, KEY_READ, &sub), ERROR_SUCCESS);
            if (sub) RegCloseKey(sub);
        }
        for (const char16_t* absent : {u"Made", u"Old"}) {
            EXPECT_EQ(RegOpenKeyExW(k, absent, 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
            if (sub) RegCloseKey(sub);
        }
    }
    // Once the file can be written again, changes go through.
    EXPECT_EQ(RegDeleteValueW(k, u"Kept"), ERROR_SUCCESS);
    EXPECT_EQ(qz::ReadWholeFile(file).value_or("").find("\"Kept\""), std::string::npos);
    RegCloseKey(k);
}

TEST_F(RegistryTest, AChangeIsWrittenWholeWhateverHappenedToTheSpareOrTheHivesMode) {
    // A change writes into the file the change before swapped out, which this process keeps
    // open. Between two changes a writer that failed may have deleted that spare, one killed
    // may have left another file under its name, a person may have changed the hive's mode:
    // the next change still reaches the file whole, with the hive's mode.
    enum Meanwhile { kNothing, kSpareDeleted, kOtherFileUnderItsName, kModeChanged };
    const struct {
        const char16_t* key;
        Meanwhile meanwhile;
    } cases[] = {
        {u"Nothing", kNothing},
        {u"ModeChanged", kModeChanged},
        {u"SpareDeleted", kSpareDeleted},
        {u"OtherFile", kOtherFileUnderItsName},
    };
    // All cases work on this one file, each with a key of its own, so a mode changed in one case
    // stays for the next ones.
    const auto file = root() / "registry" / "HKLM.txt";
    const std::string spare = file.string() + ".qzspare";
    mode_t mode = 0644;
    for (const auto& c : cases) {
        const std::string name = qz::ToUtf8(c.key);
        SCOPED_TRACE(name);
        HKEY k = create(HKEY_LOCAL_MACHINE, c.key);
        ASSERT_EQ(setBytes(k, u"first", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
        // After these changes there is a spare file beside the hive. The unlink calls below rely
        // on it and check that it was there.
        ASSERT_EQ(setBytes(k, u"second", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
        switch (c.meanwhile) {
            case kNothing:
                break;
            case kSpareDeleted:
                ASSERT_EQ(::unlink(spare.c_str()), 0);
                break;
            case kOtherFileUnderItsName:
                ASSERT_EQ(::unlink(spare.c_str()), 0);
                // Leaves a broken half of a hive under the spare's name. None of it may show up in
                // the hive after the next change.
                ASSERT_TRUE(qz::WriteFileAtomically(spare, std::string_view("[Half\n\"x\"=dw")));
                break;
            case kModeChanged:
                // From here on 0600 is the mode expected. The two cases after this one therefore
                // also check that it survives the loss of the spare.
                mode = 0600;
                ASSERT_EQ(::chmod(file.c_str(), mode), 0);
                break;
        }
        ASSERT_EQ(setBytes(k, u"third", REG_DWORD, {3, 0, 0, 0}), ERROR_SUCCESS);
        RegCloseKey(k);
        const std::string text = qz::ReadWholeFile(file).value_or("");
        // The header and the three values must stand one after the other in the order they were
        // set, which a file written in part or mixed with older text would not show.
        EXPECT_NE(text.find("[" + name +
                            "]\n\"first\"=dword:00000001\n\"second\"=dword:00000002\n"
                            "\"third\"=dword:00000003\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Half"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also carries.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST_F(RegistryTest, ChangesByAnotherProcessAreSeenAndDamagedHivesSetAside) {
    HKEY k = create(HKEY_LOCAL_MACHINE, u"A");
    RegCloseKey(k);
    const auto file = root() / "registry" / "HKLM.txt";
    // Another process rewrites the hive.
    ASSERT_TRUE(qz::WriteFileAtomically(file, std::string_view("[B]\n\"x\"=dword:00000003\n\n")));
    // No key is open and nothing tells this process of the new file, so the open itself has to
    // notice it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"B", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD v = 0, size = 4;
    ASSERT_EQ(RegQueryValueExW(k, u"x", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 3u);
    RegCloseKey(k);
    // The other process's file replaces the hive whole. "A" is not in it, so it must not live on
    // from what this process had read before.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);

    // The header has no closing bracket, so the file cannot be read as a hive.
    ASSERT_TRUE(qz::WriteFileAtomically(file, std::string_view("[B\n garbage")));
    // The damaged file does not give back the last good state: the hive starts empty, so even "B"
    // is gone. What could not be read is kept under the name with ".damaged".
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"B", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".damaged"));
}

TEST_F(RegistryTest, GenericRightsAreMappedToKeyRightsBeforeTheyAreChecked) {
    RegCloseKey(create(HKEY_CURRENT_USER, u"Software\\Rights"));
    // The rights asked for, and what the handle must then allow when setting and querying a value.
    struct Case {
        REGSAM sam;
        bool canRead, canWrite;
    };
    // The generic bits are not key rights themselves. Checked unmapped, GENERIC_READ would allow
    // no query at all. The last two rows use key rights directly, for comparison.
    const Case cases[] = {
        {GENERIC_READ, true, false},
        {GENERIC_WRITE, false, true},
        {GENERIC_EXECUTE, true, false},
        {GENERIC_ALL, true, true},
        {0x02000000u /*MAXIMUM_ALLOWED*/, true, true},
        {KEY_READ, true, false},
        {KEY_SET_VALUE, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sam);
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Rights", 0, c.sam, &k),
                  ERROR_SUCCESS);
        DWORD v = 1, size = sizeof v;
        EXPECT_EQ(RegSetValueExW(k, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
                  c.canWrite ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        const LSTATUS read =
            RegQueryValueExW(k, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
        // The check is for anything but a refusal, because the value may be missing: in the first
        // case nobody has set "V" yet, so a permitted read answers ERROR_FILE_NOT_FOUND.
        if (c.canRead)
            EXPECT_NE(read, static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
        else
            EXPECT_EQ(read, static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
        RegCloseKey(k);
    }
}

// Numbered("v", 3) is u"v3".
std::u16string Numbered(const char* prefix, int n) {
    return qz::ToUtf16(prefix + std::to_string(n));
}

TEST_F(RegistryTest, TwoProcessesWritingOneHiveLoseNoUpdate) {
    constexpr int kValues = 60;
    ASSERT_TRUE(qztest::RunWritersAtOnce(2, kValues, [](int p, int i) {
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Both", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr) != ERROR_SUCCESS)
            return false;
        const DWORD v = static_cast<DWORD>(i);
        // The two writers use different prefixes and so never set the same value. A value missing
        // at the end can only be a lost update.
        const std::u16string name = Numbered(p ? "b" : "a", i);
        const bool ok = RegSetValueExW(k, name.c_str(), 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS;
        // The close stands first so that it runs even when setting the value failed.
        return RegCloseKey(k) == ERROR_SUCCESS && ok;
    }));
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Both");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Two writers with 60 values each must leave 120. Fewer would mean that one writer saved a
    // hive it had read before the other's change.
    EXPECT_EQ(values, 2u * kValues);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ChangesAnotherProcessMadeBetweenTwoOfOursAreKept) {
    // A process reads the hive again for a change only when the file holds another version
    // than the one it has: another process's changes between two of ours, made at once (within
    // one tick of the file clock), reach the file with ours, whichever of the hive's two files
    // they left in use, and a hive another process wrote anew is not overwritten with ours.
    const auto file = root() / "registry" / "HKLM.txt";
    // What the other process does between "ours1" and "ours2". The names and values expected in
    // the file are worked out from these numbers.
    struct Case {
        const char* name;
        int theirChanges;  // values the other process sets through the registry
        bool wholeFile;    // the other process first writes a new hive of its own
        int rewrites;      // times it then sets "ours1" anew (the hive keeps its length)
    };
    // The hive moves between two files, so after two changes the first one is in use again. With
    // the length kept as well, neither the file nor its size shows that there is another version.
    const Case cases[] = {
        {"one change", 1, false, 0},
        {"two changes: the first file in use again", 2, false, 0},
        {"three changes", 3, false, 0},
        {"a value set anew, the hive's length kept", 0, false, 1},
        {"the same twice: the first file in use again, its length kept", 0, false, 2},
        {"the hive written anew", 0, true, 0},
        {"the hive written anew, then a change", 1, true, 0},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own key, so its values cannot be mistaken for those of an earlier
        // case.
        const std::u16string key = Numbered("Software\\Mixed", ++round);
        HKEY k = create(HKEY_LOCAL_MACHINE, key.c_str());
        ASSERT_EQ(setBytes(k, u"ours1", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
        RegCloseKey(k);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The whole file is written before the other changes, so a change after it has to
            // build on the new hive rather than on the one inherited at the fork.
            bool ok =
                !c.wholeFile || qz::WriteFileAtomically(file, std::string_view("[Theirs]\n"
                                                                               "\"x\"=dword:"
                                                                               "00000003\n\n"));
            for (int i = 0; i < c.theirChanges; ++i) {
                HKEY t = nullptr;
                const std::u16string name = Numbered("theirs", i);
                ok = RegCreateKeyW(HKEY_LOCAL_MACHINE, key.c_str(), &t) == ERROR_SUCCESS &&
                     setBytes(t, name.c_str(), REG_DWORD, {static_cast<BYTE>(i + 1), 0, 0, 0}) ==
                         ERROR_SUCCESS &&
                     ok;
                RegCloseKey(t);
            }
            for (int i = 0; i < c.rewrites; ++i) {
                HKEY t = nullptr;
                ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &t) ==
                         ERROR_SUCCESS &&
                     setBytes(t, u"ours1", REG_DWORD, {static_cast<BYTE>(5 + i), 0, 0, 0}) ==
                         ERROR_SUCCESS &&
                     ok;
                RegCloseKey(t);
            }
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // In most cases this opens the key that is there. Where the other process wrote the hive
        // anew, the key is gone and is made again.
        k = create(HKEY_LOCAL_MACHINE, key.c_str());
        ASSERT_EQ(setBytes(k, u"ours2", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
        RegCloseKey(k);
        // The file as text, read apart from the registry.
        const std::string text = qz::ReadWholeFile(file).value_or("");
        const auto holds = [&](const std::string& line) {
            return text.find(line) != std::string::npos;
        };
        EXPECT_TRUE(holds("\"ours2\"=dword:00000002")) << text;
        // Without rewrites "ours1" still holds 1; after one it holds 5 and after two 6, that is 4
        // + rewrites. In a hive written anew it must be missing, since finding it would mean that
        // our old copy overwrote theirs.
        EXPECT_EQ(
            holds("\"ours1\"=dword:0000000" + std::to_string(c.rewrites ? 4 + c.rewrites : 1)),
            !c.wholeFile)
            << text;
        EXPECT_EQ(holds("\"x\"=dword:00000003"), c.wholeFile) << text;
        for (int i = 0; i < c.theirChanges; ++i)
            EXPECT_TRUE(
                holds("\"theirs" + std::to_string(i) + "\"=dword:0000000" + std::to_string(i + 1)))
                << text;
    }
}

TEST_F(RegistryTest, KeysMadeAndDeletedOverAndOverSurviveAKilledWriterWholeEitherWay) {
    // A temporary file's record: a key made with a stamp and deleted again, over and over, as
    // a page store does for each job; the writer is killed at random moments, with and
    // without the flushes to the disk. The hive always reads back whole: the key as the last
    // change that returned left it or as the one under way left it, and every other value
    // kept.
    struct Restore {
        ~Restore() { qz::SetDurableWrites(true); }
    } restore;
    for (const bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "not durable");
        qz::SetDurableWrites(durable);
        // A bystander: no writer touches this value, so any harm to it comes from saving the hive
        // as a whole.
        HKEY kept = create(HKEY_LOCAL_MACHINE, u"Software\\Kept");
        ASSERT_EQ(setBytes(kept, u"v", REG_BINARY, {1, 2, 3}), ERROR_SUCCESS);
        RegCloseKey(kept);
        const char16_t* record = u"Software\\Driver\\TempFile\\C:/Temp/QZP1.tmp";
        // A fixed seed for each mode makes a run draw the same numbers again. The moment at which
        // a writer is hit still depends on the machine.
        std::mt19937 rng(durable ? 20261218 : 20261219);
        for (int round = 0; round < 30; ++round) {
            const int done = qztest::WritesBeforeKill(rng, 6, [&](int i) {
                // Even writes make the record and odd ones delete it. That works because each
                // round starts without a record, so write 0 is a make and write 1 has something to
                // delete.
                if (i % 2 == 1) return RegDeleteKeyW(HKEY_LOCAL_MACHINE, record) == ERROR_SUCCESS;
                HKEY k = nullptr;
                if (RegCreateKeyW(HKEY_LOCAL_MACHINE, record, &k) != ERROR_SUCCESS) return false;
                const LSTATUS set = RegSetValueW(k, nullptr, REG_SZ, u"[2026,12/16,05:00:00]", 0);
                RegCloseKey(k);
                return set == ERROR_SUCCESS;
            });
            ASSERT_GE(done, 0);
            // A file set aside would mean that a killed writer left a hive that could not be read,
            // even if the registry then went on with a new one.
            EXPECT_FALSE(std::filesystem::exists(root() / "registry" / "HKLM.txt.damaged"));
            HKEY k = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, KEY_READ, &k),
                      ERROR_SUCCESS)
                << "round " << round;
            BYTE bytes[8] = {};
            DWORD size = sizeof bytes;
            EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, nullptr, bytes, &size), ERROR_SUCCESS);
            EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), (std::vector<BYTE>{1, 2, 3}));
            RegCloseKey(k);
            // Both outcomes are allowed at this point. What was seen is kept in two flags, and the
            // number of writes that returned decides below what is right.
            const bool present =
                RegOpenKeyExW(HKEY_LOCAL_MACHINE, record, 0, KEY_READ, &k) == ERROR_SUCCESS;
            WCHAR stamp[32] = {};
            size = sizeof stamp;
            const bool stamped =
                present && RegQueryValueExW(k, nullptr, nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(stamp), &size) == ERROR_SUCCESS;
            if (present) RegCloseKey(k);
            if (stamped) EXPECT_EQ(std::u16string(stamp), u"[2026,12/16,05:00:00]");
            // After a make that returned: the key with its stamp, or none when the delete
            // under way went through; never a key without its stamp. (After a delete that
            // returned, the make under way may have got its key in, with or without the stamp.)
            if (done % 2 == 1) EXPECT_TRUE(stamped || !present) << "round " << round;
            // Start the next round from no record.
            if (present) RegDeleteKeyW(HKEY_LOCAL_MACHINE, record);
        }
    }
}

TEST_F(RegistryTest, AValueSetThroughAnOpenKeyOutlivesAKilledWriter) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 30; ++round) {
        const std::u16string path = Numbered("Software\\Crash\\R", round);
        HKEY open = nullptr;  // each writer keeps its key open, as long-lived code does
        const int done = qztest::WritesBeforeKill(rng, 6, [&](int i) {
            // The first write makes the key and the later ones reuse the handle. No write closes
            // it, so a value must be in the file when RegSetValueExW returns.
            if (!open && RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &open, nullptr) != ERROR_SUCCESS)
                return false;
            const DWORD v = static_cast<DWORD>(i);
            return RegSetValueExW(open, Numbered("v", i).c_str(), 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS;
        });
        ASSERT_GE(done, 0);
        // Without a finished write the key itself may not exist, and there is nothing to check.
        if (done == 0) continue;
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS)
            << "round " << round;
        // With 4 finished writes, v0 to v3 must be there with their numbers. A further v4 from the
        // write under way is allowed and not looked at.
        for (int i = 0; i < done; ++i) {
            DWORD v = 0, size = 4;
            ASSERT_EQ(RegQueryValueExW(k, Numbered("v", i).c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&v), &size),
                      ERROR_SUCCESS)
                << "round " << round << ", value " << i << " of " << done;
            EXPECT_EQ(v, static_cast<DWORD>(i));
        }
        RegCloseKey(k);
    }
    // The next save, under the hive's lock, removes what killed writers left; beside the hive
    // stay its lock file and the spare file its saves are written into.
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\After");
    // This change makes the registry save the hive once more, and that save does the clearing up
    // which the checks below look for.
    ASSERT_EQ(setBytes(k, u"x", REG_BINARY, {1}), ERROR_SUCCESS);
    RegCloseKey(k);
    const std::filesystem::path hives = root() / "registry" / "HKCU";
    EXPECT_EQ(qztest::TemporariesIn(hives), 0);
    for (const auto& entry : std::filesystem::directory_iterator(hives)) {
        const auto kind = entry.path().extension();
        EXPECT_TRUE(kind == ".txt" || kind == ".lock" || kind == ".qzspare") << entry.path();
    }
}

}  // namespace

namespace {

// The key's last-write time as one number, or 0 when the key cannot be opened. Opening and asking
// count as reading, so calling this does not move the time it reports.
uint64_t LastWrite(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    FILETIME written{};
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, &written),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return uint64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime;
}

// Each user's hive is a file named after the user: letters, digits, "-", "_", "." and bytes
// beyond ASCII stand as they are, every other byte as "%" and its two hex digits, so that a
// user's values are found again under the same file and no two users share one.
TEST_F(RegistryTest, AUsersHiveFileIsNamedAfterTheUser) {
    const struct {
        const char16_t* user;
        const char* file;
    } users[] = {
        {u"azAZ09-_.", "azAZ09-_..txt"},
        {u"`{@[/: %", "%60%7B%40%5B%2F%3A%20%25.txt"},
        {u"Zo\u00EB", "Zo\xC3\xAB.txt"},
    };
    const std::filesystem::path hives = root() / "registry" / "HKCU";
    for (const auto& u : users) {
        SCOPED_TRACE(u.file);
        qz::UpdateMachineSettings([&](qz::MachineSettings& s) { s.userName = u.user; }, false);
        HKEY k = create(HKEY_CURRENT_USER, u"Software\\Named");
        // Each user's value holds the first character of the name, so a read from the wrong file
        // gives the wrong letter.
        ASSERT_EQ(setBytes(k, u"who", REG_BINARY, {static_cast<BYTE>(u.user[0])}), ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_TRUE(std::filesystem::exists(hives / u.file));
    }
    // Back to the first user: that user's own value, read from that user's file.
    qz::UpdateMachineSettings([&](qz::MachineSettings& s) { s.userName = users[0].user; }, false);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Named", 0, KEY_READ, &k), ERROR_SUCCESS);
    BYTE who = 0;
    DWORD size = 1;
    EXPECT_EQ(RegQueryValueExW(k, u"who", nullptr, nullptr, &who, &size), ERROR_SUCCESS);
    // The first user's name begins with "a". The users after it wrote "`" and "Z" under the same
    // key and value name.
    EXPECT_EQ(who, 'a');
    RegCloseKey(k);
    qz::UpdateMachineSettings([](qz::MachineSettings& s) { s.userName = u"User"; }, false);
}

TEST_F(RegistryTest, AKeysLastWriteTimeFollowsItsValuesAndSubKeysAndIsKept) {
    // The test sets the time itself and moves it on a minute before each step. A time that changes
    // is then clearly later, and one that stays is clearly unchanged.
    SYSTEMTIME clock{2026, 3, 0, 2, 12, 0, 0, 0};
    setClock(clock);
    HKEY k = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stamps");
    const uint64_t made = LastWrite(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stamps");
    EXPECT_NE(made, 0u);
    // A change and the key whose time it must move. For a sub-key made or deleted, that is the key
    // above it.
    struct Step {
        std::function<void()> change;
        const char16_t* touched;
    };
    // The order matters: the value deleted is the one set just before, and the sub-key deleted the
    // one just made.
    const Step steps[] = {
        {[&] {
             setBytes(k, u"v", REG_DWORD, {1, 0, 0, 0});
         },
         u"SOFTWARE\\Stamps"},
        {[&] { RegDeleteValueW(k, u"v"); }, u"SOFTWARE\\Stamps"},
        {[&] { RegCloseKey(create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stamps\\Sub")); },
         u"SOFTWARE\\Stamps"},
        {[&] { RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stamps\\Sub"); }, u"SOFTWARE\\Stamps"},
    };
    uint64_t before = made;
    for (const Step& step : steps) {
        ++clock.wMinute;
        setClock(clock);
        step.change();
        // Read after every step and compared with the step before, so a step that moves nothing
        // fails on its own.
        const uint64_t now = LastWrite(HKEY_LOCAL_MACHINE, step.touched);
        EXPECT_GT(now, before);
        before = now;
    }
    // Reading a value changes nothing; a new machine process reads the time back.
    ++clock.wMinute;
    setClock(clock);
    BYTE data[4];
    DWORD size = sizeof data;
    RegQueryValueExW(k, u"none", nullptr, nullptr, data, &size);
    RegCloseKey(k);
    // The clock has moved on but nothing was changed, so the time must still be that of the last
    // step.
    EXPECT_EQ(LastWrite(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stamps"), before);
    // Setting the root again makes the time come from the hive file, which shows that it is stored
    // there.
    qz::SetMachineRoot(root());
    EXPECT_EQ(LastWrite(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stamps"), before);
}

// The hive file's keys as the text shows them, read line by line apart from the registry: each
// "[path]" with its value lines, in the order of the file, and its time line.
struct KeyLines {
    std::vector<std::string> values;
    std::string written;
    bool operator==(const KeyLines&) const = default;
};
// Lines before the first header belong to no key and are skipped, as are empty lines and other
// lines starting with ";". A key without values still gets its entry, so a test can see that it is
// there.
std::map<std::string, KeyLines> KeysInFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::map<std::string, KeyLines> keys;
    // Points into the map. That stays valid while keys are added, since a std::map does not move
    // its elements.
    KeyLines* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            current = &keys[line.substr(1, line.size() - 2)];
        else if (current && line.rfind(";@written=", 0) == 0)
            current->written = line.substr(10);
        else if (current && !line.empty() && line[0] != ';')
            current->values.push_back(line);
    }
    return keys;
}

// The key's last-write time as the file writes it: 16 hexadecimal digits, nothing when it is
// not known (a key made on the way to another).
std::string WrittenText(HKEY root, const char16_t* path) {
    const uint64_t written = LastWrite(root, path);
    // Room for 16 digits and the NUL.
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(written));
    // An unknown time gives an empty text, which is also what KeysInFile leaves for a key without
    // a time line, so the two can be compared directly.
    return written ? text : "";
}

TEST_F(RegistryTest, EachChangeLeavesTheHiveFileAsTheKeysAreAndNothingOfTheirPast) {
    // The hive is written anew after each change; each key's lines in the file, read back by a
    // reader of its own, are those of the key as it is then: none left from before a value
    // changed, went or a key was deleted, and the time of each key the change touched.
    const auto file = root() / "registry" / "HKLM.txt";
    SYSTEMTIME clock{2026, 12, 0, 17, 5, 0, 0, 0};
    // Shared by the steps: one makes the key and leaves it open, others set values through it, and
    // a later one closes it before deleting. The steps work only in the order given.
    HKEY k = nullptr;
    struct Step {
        const char* name;
        std::function<void()> change;
        std::map<std::string, std::vector<std::string>> values;  // the keys below "Sw", all
    };
    // Each step lists the whole branch as it must be afterwards, not just what changed. Lines left
    // over from an earlier step therefore fail as surely as missing ones.
    const Step steps[] = {
        {"keys made",
         [&] { k = create(HKEY_LOCAL_MACHINE, u"Sw\\Rec\\C:/T/QZP1.tmp"); },
         {{"Sw", {}}, {"Sw\\Rec", {}}, {"Sw\\Rec\\C:/T/QZP1.tmp", {}}}},
        {"a value set",
         [&] { RegSetValueW(k, nullptr, REG_SZ, u"[a]", 0); },
         {{"Sw", {}}, {"Sw\\Rec", {}}, {"Sw\\Rec\\C:/T/QZP1.tmp", {"@=sz:\"[a]\""}}}},
        {"the value set anew",
         [&] { RegSetValueW(k, nullptr, REG_SZ, u"[b]", 0); },
         {{"Sw", {}}, {"Sw\\Rec", {}}, {"Sw\\Rec\\C:/T/QZP1.tmp", {"@=sz:\"[b]\""}}}},
        {"a second key beside it",
         [&] { RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Sw\\Rec\\C:/T/QZP0.tmp")); },
         {{"Sw", {}},
          {"Sw\\Rec", {}},
          {"Sw\\Rec\\C:/T/QZP0.tmp", {}},
          {"Sw\\Rec\\C:/T/QZP1.tmp", {"@=sz:\"[b]\""}}}},
        {"a value on the key above",
         [&] {
             // Writes to the root of the hive. The branch below "Sw" must come out of this save
             // unchanged.
             setBytes(HKEY_LOCAL_MACHINE, u"top", REG_DWORD, {1, 0, 0, 0});
         },
         {{"Sw", {}},
          {"Sw\\Rec", {}},
          {"Sw\\Rec\\C:/T/QZP0.tmp", {}},
          {"Sw\\Rec\\C:/T/QZP1.tmp", {"@=sz:\"[b]\""}}}},
        {"the first key deleted",
         [&] {
             RegCloseKey(k);
             // Deleted by a path in other case than the one it was made with, yet the lines under
             // the first spelling must go.
             RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"sw\\rec\\c:/t/qzp1.tmp");
         },
         {{"Sw", {}}, {"Sw\\Rec", {}}, {"Sw\\Rec\\C:/T/QZP0.tmp", {}}}},
        {"made again with another value",
         [&] {
             k = create(HKEY_LOCAL_MACHINE, u"Sw\\Rec\\C:/T/QZP1.tmp");
             // The new key gets a value of another name. Its old default value "[b]" must not come
             // back with it.
             setBytes(k, u"n", REG_DWORD, {2, 0, 0, 0});
             RegCloseKey(k);
         },
         {{"Sw", {}},
          {"Sw\\Rec", {}},
          {"Sw\\Rec\\C:/T/QZP0.tmp", {}},
          {"Sw\\Rec\\C:/T/QZP1.tmp", {"\"n\"=dword:00000002"}}}},
        {"deleted through the key above's handle",
         [&] {
             // The key exists, so this opens it. The deletion then goes by a name relative to the
             // handle and not by the full path.
             HKEY rec = create(HKEY_LOCAL_MACHINE, u"Sw\\Rec");
             RegDeleteKeyW(rec, u"C:/T/QZP0.tmp");
             RegCloseKey(rec);
         },
         {{"Sw", {}}, {"Sw\\Rec", {}}, {"Sw\\Rec\\C:/T/QZP1.tmp", {"\"n\"=dword:00000002"}}}},
        {"the branch deleted whole",
         [&] { SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"Sw\\Rec"); },
         {{"Sw", {}}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A minute per step makes the times of touched and untouched keys differ, so an old time
        // left in the file is noticed.
        ++clock.wMinute;
        setClock(clock);
        step.change();
        std::map<std::string, std::vector<std::string>> values;
        for (const auto& [path, lines] : KeysInFile(file)) {
            // The comparison of values is limited to the branch under test, while the times are
            // checked for every key found in the file.
            if (path == "Sw" || path.rfind("Sw\\", 0) == 0) values[path] = lines.values;
            // Every key's time in the file is the one the registry gives for it.
            EXPECT_EQ(lines.written, WrittenText(HKEY_LOCAL_MACHINE, qz::ToUtf16(path).c_str()))
                << path;
        }
        EXPECT_EQ(values, step.values);
    }
}

}  // namespace

namespace {

// The values of a key as "name=dword;" text; "-" when the key is missing.
std::string DwordsOf(const char16_t* path) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return "-";
    std::string out;
    for (DWORD i = 0;; ++i) {
        char16_t name[64];
        // The sizes are declared inside the loop and so start fresh for each value. Data of more
        // than 4 bytes would end the listing, so this serves only keys that hold DWORDs.
        DWORD length = 64, type = 0, size = 4, v = 0;
        if (RegEnumValueW(k, i, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&v),
                          &size) != ERROR_SUCCESS)
            break;
        out += qz::ToUtf8(std::u16string_view(name, length)) + "=" + std::to_string(v) + ";";
    }
    RegCloseKey(k);
    return out;
}

LSTATUS SetDword(HKEY k, const char16_t* name, DWORD v) {
    return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

TEST_F(RegistryTest, ATransactionReachesTheHiveWholeAtItsCommitOrNotAtAll) {
    HKEY old = create(HKEY_CURRENT_USER, u"Software\\T\\Old");
    ASSERT_EQ(SetDword(old, u"a", 1), ERROR_SUCCESS);
    RegCloseKey(old);

    struct Case {
        const char* what;
        bool commit;
        const char* old;
        const char* made;
    };
    // The rollback comes first, since it leaves "Old" in place for the case that commits its
    // deletion.
    const Case cases[] = {
        {"rolled back", false, "a=1;", "-"},
        {"committed", true, "-", "x=7;y=8;"},
    };
    for (const Case& c : cases) {
        HANDLE txn = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
        ASSERT_NE(txn, nullptr);
        HKEY parent = nullptr, made = nullptr;
        ASSERT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\T", 0, KEY_ALL_ACCESS,
                                        &parent, txn, nullptr),
                  ERROR_SUCCESS);
        // Deletes one key and, below, makes another with two values. The commit has to bring out
        // both parts or neither.
        ASSERT_EQ(RegDeleteKeyTransactedW(parent, u"Old", 0, 0, txn, nullptr), ERROR_SUCCESS);
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyTransactedW(parent, u"Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                          &made, &disposition, txn, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
        ASSERT_EQ(SetDword(made, u"x", 7), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(made, u"y", 8), ERROR_SUCCESS);
        // Nothing is seen before the commit.
        EXPECT_EQ(DwordsOf(u"Software\\T\\Old"), "a=1;") << c.what;
        // DwordsOf opens its key without the transaction and so sees what any other caller would
        // see.
        EXPECT_EQ(DwordsOf(u"Software\\T\\Made"), "-") << c.what;
        if (c.commit)
            EXPECT_TRUE(CommitTransaction(txn));
        else
            EXPECT_TRUE(RollbackTransaction(txn));
        // A finished transaction takes no more changes.
        EXPECT_NE(SetDword(made, u"z", 9), ERROR_SUCCESS) << c.what;
        // Fails after a commit as well as after a rollback: a transaction ends only once.
        EXPECT_FALSE(CommitTransaction(txn));
        RegCloseKey(made);
        RegCloseKey(parent);
        CloseHandle(txn);
        EXPECT_EQ(DwordsOf(u"Software\\T\\Old"), c.old) << c.what;
        EXPECT_EQ(DwordsOf(u"Software\\T\\Made"), c.made) << c.what;
    }

    // A key deleted and written anew in one transaction holds only the new values; a key with
    // sub-keys is not deleted, and a commit whose key went meanwhile changes nothing.
    HANDLE txn = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    HKEY parent = nullptr, again = nullptr, gone = nullptr;
    ASSERT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\T", 0, KEY_ALL_ACCESS, &parent,
                                    txn, nullptr),
              ERROR_SUCCESS);
    // "Software" still has "T" below it. The rule of RegDeleteKeyW holds inside a transaction too.
    EXPECT_EQ(RegDeleteKeyTransactedW(HKEY_CURRENT_USER, u"Software", 0, 0, txn, nullptr),
              static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    // At this point "Made" holds x and y from the case committed above. Deleted and made again, it
    // must come out with n alone.
    ASSERT_EQ(RegDeleteKeyTransactedW(parent, u"Made", 0, 0, txn, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyTransactedW(parent, u"Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &again, nullptr, txn, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(again, u"n", 3), ERROR_SUCCESS);
    // Exists when the transaction asks to create it, and is deleted from outside before the
    // commit.
    HKEY plain = create(HKEY_CURRENT_USER, u"Software\\T\\Gone");
    RegCloseKey(plain);
    ASSERT_EQ(RegCreateKeyTransactedW(parent, u"Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &gone, nullptr, txn, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(gone, u"g", 1), ERROR_SUCCESS);
    // A key the transaction creates is made at the commit, though another process deleted it.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\T\\Gone"), ERROR_SUCCESS);
    HKEY late = nullptr;
    // Checks that the key above is still there, so that only "Gone" itself is missing at the
    // commit.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\T", 0, KEY_ALL_ACCESS, &late),
              ERROR_SUCCESS);
    RegCloseKey(late);
    EXPECT_TRUE(CommitTransaction(txn));
    EXPECT_EQ(DwordsOf(u"Software\\T\\Made"), "n=3;");
    EXPECT_EQ(DwordsOf(u"Software\\T\\Gone"), "g=1;");
    for (HKEY k : {parent, again, gone}) RegCloseKey(k);
    CloseHandle(txn);

    txn = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    // Opened and not created within the transaction, unlike "Gone" above. The commit then has no
    // key to put the value in and must fail without making one.
    ASSERT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\T\\Made", 0, KEY_ALL_ACCESS,
                                    &again, txn, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(again, u"m", 4), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\T\\Made"), ERROR_SUCCESS);
    EXPECT_FALSE(CommitTransaction(txn));
    EXPECT_EQ(DwordsOf(u"Software\\T\\Made"), "-");
    RegCloseKey(again);
    CloseHandle(txn);
}

TEST_F(RegistryTest, AKilledCommitLeavesTheOldValuesOrTheNewOnesNeverPart) {
    std::mt19937 rng(20261215);
    constexpr int kValues = 12;
    for (int round = 0; round < 40; ++round) {
        // Each write is one transaction that replaces all values by round "i".
        const int done = qztest::WritesBeforeKill(rng, 3, [&](int i) {
            HANDLE txn = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
            HKEY k = nullptr;
            if (RegCreateKeyTransactedW(HKEY_CURRENT_USER, u"Software\\Whole", 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &k, nullptr, txn,
                                        nullptr) != ERROR_SUCCESS)
                return false;
            bool ok = true;
            for (int v = 0; v < kValues; ++v)
                ok = SetDword(k, Numbered("v", v).c_str(), static_cast<DWORD>(round * 100 + i)) ==
                         ERROR_SUCCESS &&
                     ok;
            // Returns true only once the commit has returned, so an unfinished transaction does
            // not count as a write done.
            ok = ok && CommitTransaction(txn);
            RegCloseKey(k);
            CloseHandle(txn);
            return ok;
        });
        ASSERT_GE(done, 0);
        const std::string values = DwordsOf(u"Software\\Whole");
        // No commit has got through yet, so there is nothing to compare. Once one has, the key
        // stays for the rounds after it.
        if (values == "-") continue;
        // Every value from one and the same write.
        const std::string first =
            values.substr(values.find('=') + 1, values.find(';') - values.find('=') - 1);
        size_t count = 0;
        for (size_t at = values.find('='); at != std::string::npos; at = values.find('=', at + 1)) {
            ++count;
            // The ";" is compared as well, so 201 does not pass for the beginning of a longer
            // number.
            EXPECT_EQ(values.substr(at + 1, first.size() + 1), first + ";") << values;
        }
        // Equal values are not enough: a commit that lost some would still agree with itself, so
        // the number of values is checked too.
        EXPECT_EQ(count, static_cast<size_t>(kValues)) << values;
    }
}

// Whether a process waits on the lock file `lockFile` (a blocked request listed by the kernel).
bool SomeoneWaitsOn(const std::filesystem::path& lockFile) {
    struct stat st {};
    if (::stat(lockFile.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    // The kernel writes a lock's file as device numbers and inode joined by colons, followed by a
    // blank. With the colon before and the blank after, inode 12 is not found inside 112.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

TEST_F(RegistryTest, AReaderWaitsWhileAWriterHoldsTheHiveInTheMiddleOfAChange) {
    // A writer holds the hive's lock while the file is in the middle of a change (here cut
    // short where the change stands). A reader in another process waits for the lock and then
    // reads the whole new file, never the part written so far, and sets nothing aside as
    // damaged.
    const auto file = root() / "registry" / "HKLM.txt";
    const auto lockFile = std::filesystem::path(file.string() + ".lock");
    // The two contents differ in length and in every byte, so the reader's result tells clearly
    // which version it read.
    const std::vector<BYTE> before(3000, 0x11), after(5000, 0x22);
    HKEY k = create(HKEY_LOCAL_MACHINE, u"Software\\Read");
    // The new content is written through the registry once, to get the exact file the interrupted
    // change will lead to. Each case then goes back to the old content.
    ASSERT_EQ(setBytes(k, u"v", REG_BINARY, after), ERROR_SUCCESS);
    RegCloseKey(k);
    const std::optional<std::string> changed = qz::ReadWholeFile(file);
    ASSERT_TRUE(changed);
    struct Case {
        const char* name;
        size_t cut;  // bytes of the new file in place while the lock is held
    };
    const Case cases[] = {
        {"nothing yet", 0},
        {"a third", changed->size() / 3},
        {"all but its last byte", changed->size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k = create(HKEY_LOCAL_MACHINE, u"Software\\Read");
        ASSERT_EQ(setBytes(k, u"v", REG_BINARY, before), ERROR_SUCCESS);
        RegCloseKey(k);
        // The reader is made before the lock is taken (a lock taken before the fork would be
        // its own too) and reads once the lock is held and the change under way.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t reader = ::fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            ::close(go[1]);
            char byte = 0;
            // Blocks until the parent has taken the lock. If the parent ends without writing, the
            // read gives 0 bytes and the child reports failure instead of hanging, which is why it
            // closes its own write end first.
            const bool started = ::read(go[0], &byte, 1) == 1;
            HKEY r = nullptr;
            std::vector<BYTE> got(8000);
            DWORD size = static_cast<DWORD>(got.size());
            const bool read =
                started &&
                RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Read", 0, KEY_READ, &r) ==
                    ERROR_SUCCESS &&
                RegQueryValueExW(r, u"v", nullptr, nullptr, got.data(), &size) == ERROR_SUCCESS;
            // Cuts the buffer down to the bytes received, so that the comparison with the 5000
            // expected covers the length too.
            got.resize(size);
            ::_exit(read && got == after ? 0 : 1);
        }
        ::close(go[0]);
        bool readerWaited = false;
        {
            // Held to the end of this block. The reader gets the lock only after the whole file
            // has been put in place.
            const qz::FileLock writing(lockFile);
            // Writes straight into the hive file, past the registry, so that a broken file really
            // stands there while the lock is held.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << changed->substr(0, c.cut);
            const char byte = 1;
            EXPECT_EQ(::write(go[1], &byte, 1), 1);
            // Until the reader waits on the lock, or has ended without it.
            for (;;) {
                // Asks the kernel instead of sleeping for a set time. The change goes on only when
                // the reader is known to be waiting.
                if (SomeoneWaitsOn(lockFile)) {
                    readerWaited = true;
                    break;
                }
                int status = 0;
                // Looks without blocking whether the reader has ended. One that did not wait for
                // the lock would otherwise keep this loop running for ever.
                if (::waitpid(reader, &status, WNOHANG) == reader) {
                    // The child has been collected here, so the second waitpid below must not be
                    // tried. The test then fails through readerWaited.
                    reader = -1;
                    break;
                }
                ::usleep(1000);
            }
            std::ofstream(file, std::ios::binary | std::ios::trunc) << *changed;
        }
        ::close(go[1]);
        EXPECT_TRUE(readerWaited);
        if (reader > 0) {
            int status = 0;
            ASSERT_EQ(::waitpid(reader, &status, 0), reader);
            // Exit code 0 means the child read the new content in full. The old content or a
            // failed call gives 1.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // A reader that took the half-written file for a damaged one would have moved it away
        // under this name.
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".damaged"));
    }
}

// The process that finds a damaged hive is told once, with the file, where it
// went and whose hive it was; the next reads find the fresh hive and say nothing.
TEST_F(RegistryTest, ADamagedHiveIsReportedOnceToWhoeverFindsIt) {
    std::vector<qz::DamagedHive> told;
    // The reporter refers to the local vector, so it has to be taken out again before the test
    // ends.
    qz::SetDamagedHiveReporter([&](const qz::DamagedHive& hive) { told.push_back(hive); });
    RegCloseKey(create(HKEY_CURRENT_USER, u"Software\\Kept"));
    const auto file = root() / "registry" / "HKCU" / "User.txt";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The header lacks its closing bracket and the value has no known type, so the hive cannot be
    // read.
    ASSERT_TRUE(qz::WriteFileAtomically(file, std::string_view("[Software\n\"x\"=nothing")));
    HKEY k = nullptr;
    // Only the first open meets the damaged file. The key stays missing in all three, since the
    // fresh hive starts empty.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept", 0, KEY_READ, &k),
                  ERROR_FILE_NOT_FOUND);
    qz::SetDamagedHiveReporter({});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].file, file);
    EXPECT_EQ(told[0].setAside, std::filesystem::path(file.string() + ".damaged"));
    // The hive lies below HKCU and belongs to a user, which the report has to say.
    EXPECT_TRUE(told[0].perUser);
    EXPECT_FALSE(told[0].why.empty());
    EXPECT_TRUE(std::filesystem::exists(told[0].setAside));
}

}  // namespace
