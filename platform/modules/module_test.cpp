/*
 * Exercises the module loader through its Windows-style calls: search order, reference counts,
 * name matching, built-in exports, shared libraries, address lookup and error codes. Tests write
 * small resource scripts or a copied library under the fixture's drive C, load them by name, and
 * tell the modules apart by string 1 or by the reported path. Loaded modules, registrations and
 * seams are process-wide state, so a test gives back the references it takes and the fixture
 * clears the seams. GetLastError is read straight after the call it belongs to.
 */
#include "platform/modules/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module_seams.h"
#include "platform/modules/resource.h"
#include "platform/user/common_dialogs.h"
#include "platform/user/file_dialog.h"
#include "platform/user/item_dialog.h"
#include "testing/spooler_fixture.h"

namespace {

namespace fs = std::filesystem;

// Relative to the root of drive C, with host separators and a final slash, so a file name can be
// appended directly. They mirror the three folders that a bare module name is searched in.
constexpr char kAppFolder[] = "Program Files/QZ/";
constexpr char kSystemFolder[] = "Windows/System32/";
constexpr char kDriverFolder[] = "Windows/System32/spool/DRIVERS/x64/3/";

// Builds a script holding a single string under id 1, the id String1 reads back. The text goes in
// unescaped, so it must not contain a quote.
std::string StringTable(const std::string& text) {
    return "STRINGTABLE\nBEGIN\n  1, \"" + text + "\"\nEND\n";
}

// The result is built from the returned count, not from a NUL, so a count of 0 gives an empty
// string and the uninitialised buffer is never read. Texts must stay below 64 units to come back
// whole.
std::u16string String1(HMODULE h) {
    WCHAR buf[64];
    int n = LoadStringW(h, 1, buf, 64);
    return std::u16string(buf, static_cast<size_t>(n));
}

// A failed call returns 0 and so yields an empty string, which no expected path equals. A null
// handle asks for the process's image.
std::u16string FileNameOf(HMODULE h) {
    WCHAR buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
    return std::u16string(buf, n);
}

// Serves as the export of the built-in modules registered here. It is registered under several
// names, so one address can stand behind different exports.
int AddTwo(int a, int b) {
    return a + b;
}

// Gives each test a machine whose process image lies in the folder kAppFolder names, which makes
// that folder the first one searched.
class ModuleTest : public qztest::FreshMachineTest {
  protected:
    // The base set-up comes first, since the process is named on the machine it prepares.
    void SetUp() override {
        FreshMachineTest::SetUp();
        setProcess(u"C:\\Program Files\\QZ\\qzhost.exe", u"C:\\Program Files\\QZ\\qzhost.exe");
    }
    // Cleaning up in the destructor also covers a test that an ASSERT left early. Without it a
    // hidden name or the test module would carry over into later tests of the same process.
    ~ModuleTest() override {
        qz::ClearModuleTestSeams();
        qz::UnregisterBuiltinModule(u"qztest_builtin.dll");
    }
};

TEST_F(ModuleTest, BareNamesAreSearchedInApplicationSystemThenDriverFolder) {
    EXPECT_EQ(qz::ModuleSearchFolders(),
              (std::vector<std::u16string>{u"C:\\Program Files\\QZ\\", u"C:\\Windows\\System32\\",
                                           u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\"}));
    // The same file name goes into all three folders with different texts, so string 1 shows which
    // folder answered.
    fs::path app = WriteOnDriveC(std::string(kAppFolder) + "order.rc", StringTable("app"));
    fs::path sys = WriteOnDriveC(std::string(kSystemFolder) + "order.rc", StringTable("system"));
    WriteOnDriveC(std::string(kDriverFolder) + "order.rc", StringTable("driver"));
    struct Step {
        fs::path remove;  // before loading
        std::u16string expected;
        std::u16string path;
    };
    // Each step removes the file that won the step before: app wins first, then system once app is
    // gone, then driver. The expected path carries the requested spelling ORDER.DLL, although the
    // file on disk is order.rc.
    const Step steps[] = {
        {{}, u"app", u"C:\\Program Files\\QZ\\ORDER.DLL"},
        {app, u"system", u"C:\\Windows\\System32\\ORDER.DLL"},
        {sys, u"driver", u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\ORDER.DLL"},
    };
    for (const Step& s : steps) {
        if (!s.remove.empty()) fs::remove(s.remove);
        HMODULE h = LoadLibraryW(u"ORDER.DLL");
        ASSERT_TRUE(h) << qz::LastModuleLoadError();
        EXPECT_EQ(String1(h), s.expected);
        EXPECT_EQ(FileNameOf(h), s.path);
        // The reference must go before the next step, so that the next load searches the folders
        // again instead of finding this module still loaded.
        EXPECT_TRUE(FreeLibrary(h));
    }
}

TEST_F(ModuleTest, PathsWithAFolderAreLookedUpThereOnly) {
    WriteOnDriveC(std::string(kSystemFolder) + "res.rc", StringTable("system"));
    // The file differs from the requested name in case and extension, so finding it needs both the
    // caseless comparison and the step from ".dll" to ".rc".
    WriteOnDriveC("Drivers/Mixed_Case.RC", StringTable("drivers"));

    HMODULE h = LoadLibraryExW(u"C:\\Drivers\\mixed_case.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h);
    EXPECT_EQ(String1(h), u"drivers");
    FreeLibrary(h);

    // res.rc exists in the system folder, where a bare name would find it. A path with a folder
    // must not fall back to that search.
    EXPECT_FALSE(LoadLibraryW(u"C:\\Drivers\\res.dll"));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // A native path of the host works too.
    h = LoadLibraryExW(qz::ToUtf16(native(u"C:\\Drivers\\mixed_case.dll").string()).c_str(),
                       nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h);
    EXPECT_EQ(String1(h), u"drivers");
    FreeLibrary(h);
}

TEST_F(ModuleTest, LoadsCountAndNamesCompareWithoutCase) {
    WriteOnDriveC(std::string(kAppFolder) + "Counted.rc", StringTable("x"));
    HMODULE a = LoadLibraryW(u"counted");  // ".dll" is implied
    ASSERT_TRUE(a);
    HMODULE b = LoadLibraryW(u"COUNTED.dll");
    // The same handle comes back and the count is now 2, so two FreeLibrary calls are needed
    // before the name stops being found.
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetModuleHandleW(u"Counted.DLL"), a);
    EXPECT_EQ(GetModuleHandleW(u"c:\\program files\\qz\\counted.dll"), a);
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_EQ(GetModuleHandleW(u"counted.dll"), a);  // one load left
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_EQ(GetModuleHandleW(u"counted.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Both references are gone and the handle is stale. Freeing it again must be refused by
    // looking it up in the table, not by reading the module behind it.
    EXPECT_FALSE(FreeLibrary(a));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A module still loaded from an earlier machine (a reference never freed) is
// that machine's: the same Windows path on a new machine root loads the new
// machine's file, by name, by path and for GetModuleHandleW alike.
TEST_F(ModuleTest, AModuleOfAnEarlierMachineIsNotAnsweredForANewOne) {
    WriteOnDriveC(std::string(kSystemFolder) + "kept.rc", StringTable("first machine"));
    HMODULE first = LoadLibraryW(u"kept.dll");
    ASSERT_TRUE(first) << qz::LastModuleLoadError();
    // Saved before the root changes, because the test returns to this machine at the end.
    const fs::path earlier = root();
    qztest::TempDir other;
    qz::SetMachineRoot(other.path());
    other.write(std::string("c/") + kSystemFolder + "kept.rc", StringTable("second machine"));
    // The second machine has the file, but nothing has loaded it there yet. GetModuleHandleW only
    // answers for loaded modules, so both the bare name and the full path give null.
    EXPECT_EQ(GetModuleHandleW(u"kept.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"C:\\Windows\\System32\\kept.dll"), nullptr);
    for (const char16_t* name : {u"kept.dll", u"C:\\Windows\\System32\\kept.dll"}) {
        HMODULE second = LoadLibraryW(name);
        ASSERT_TRUE(second) << qz::LastModuleLoadError();
        // The first module still holds its reference, so both are loaded at once under the same
        // Windows path and need distinct handles.
        EXPECT_NE(second, first);
        EXPECT_EQ(String1(second), u"second machine");
        EXPECT_TRUE(FreeLibrary(second));
    }
    // Back on the first root, its module answers again with the original handle and text, so
    // switching machines did not unload it.
    qz::SetMachineRoot(earlier);
    EXPECT_EQ(GetModuleHandleW(u"kept.dll"), first);
    EXPECT_EQ(String1(first), u"first machine");
    EXPECT_TRUE(FreeLibrary(first));
}

TEST_F(ModuleTest, MissingModulesAndBadFilesFail) {
    struct Case {
        const char16_t* name;
        DWORD error;
    };
    WriteOnDriveC(std::string(kAppFolder) + "broken.rc", "STRINGTABLE { 1, \"unterminated }\n");
    WriteOnDriveC(std::string(kAppFolder) + "fake.so", "not an ELF file");
    WriteOnDriveC(std::string(kAppFolder) + "present.rc", StringTable("here"));
    // A trap for names without a file part: adding ".rc" to an empty name, or to a path ending in
    // a backslash, would hit this file. Both must still report ERROR_MOD_NOT_FOUND.
    WriteOnDriveC(std::string(kAppFolder) + ".rc", StringTable("no name"));
    const Case cases[] = {
        {u"nothere.dll", ERROR_MOD_NOT_FOUND},
        {u"nothere", ERROR_MOD_NOT_FOUND},
        {u"", ERROR_MOD_NOT_FOUND},
        {u"C:\\Program Files\\QZ\\", ERROR_MOD_NOT_FOUND},
        {u"broken.dll", ERROR_BAD_EXE_FORMAT},
        {u"fake.dll", ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        // Resets the code so that an error left by the previous row cannot satisfy this one.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr) << qz::ToUtf8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << qz::ToUtf8(c.name);
    }
    // Loaded again because the last row, fake.dll, has since replaced the recorded error text.
    EXPECT_FALSE(LoadLibraryW(u"broken.dll"));
    EXPECT_NE(qz::LastModuleLoadError().find("line 1: unterminated string"), std::string::npos)
        << qz::LastModuleLoadError();
    // A null name is a bad argument, unlike the empty string above, which counts as a module that
    // is not installed.
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The test seam hides an installed module until cleared.
    qz::SetModuleMissing(u"PRESENT.dll");
    EXPECT_EQ(LoadLibraryW(u"present.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Spelled in another case than when it was hidden, so the seam has to match names without case
    // too.
    qz::SetModuleMissing(u"present.dll", false);
    HMODULE h = LoadLibraryW(u"present.dll");
    EXPECT_TRUE(h);
    FreeLibrary(h);
}

TEST_F(ModuleTest, BuiltinModulesOfferTheirExportsByName) {
    // Registered without an extension, which gets ".dll" added, so the load below finds it under
    // its full name.
    qz::RegisterBuiltinModule(u"qztest_builtin", {{"AddTwo", &AddTwo}});
    HMODULE h = LoadLibraryW(u"QzTest_Builtin.dll");
    ASSERT_TRUE(h);
    // A built-in module reports a system folder path in its registered spelling, not in the one
    // the caller used, unlike the resource modules above.
    EXPECT_EQ(FileNameOf(h), u"C:\\Windows\\System32\\qztest_builtin.dll");
    auto add =
        reinterpret_cast<int (*)(int, int)>(reinterpret_cast<void*>(GetProcAddress(h, "AddTwo")));
    ASSERT_TRUE(add);
    EXPECT_EQ(add(2, 3), 5);
    // A second registration adds to the first.
    qz::RegisterBuiltinModule(u"qztest_builtin.dll", {{"AddMore", &AddTwo}});
    // The handle was opened before the second registration, yet it sees the new export and keeps
    // the old one.
    EXPECT_TRUE(GetProcAddress(h, "AddTwo"));
    EXPECT_TRUE(GetProcAddress(h, "AddMore"));
    EXPECT_EQ(GetProcAddress(h, "addtwo"), nullptr);  // export names keep their case
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // The pointer value 1 is an ordinal, not a string. It must be recognised by being below
    // 0x10000 before anything reads it as text.
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);

    // The handle is already open, so this seam acts when the export is looked up, not when the
    // module is loaded.
    qz::SetExportMissing(u"qztest_builtin.dll", "AddTwo");
    EXPECT_EQ(GetProcAddress(h, "AddTwo"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    qz::SetExportMissing(u"qztest_builtin.dll", "AddTwo", false);
    EXPECT_TRUE(GetProcAddress(h, "AddTwo"));
    FreeLibrary(h);

    qz::SetModuleMissing(u"qztest_builtin");
    EXPECT_EQ(LoadLibraryW(u"qztest_builtin.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    // The full system path names the built-in module as well.
    qz::ClearModuleTestSeams();
    // The path is answered by the registration; the test writes no file of that name to the system
    // folder.
    h = LoadLibraryW(u"C:\\Windows\\System32\\QZTEST_BUILTIN.DLL");
    EXPECT_TRUE(h && GetProcAddress(h, "AddTwo"));
    FreeLibrary(h);

    // kernel32 is always there.
    EXPECT_TRUE(GetModuleHandleA("KERNEL32"));

    // The socket library registers itself; callers name it without extension.
    h = LoadLibraryW(u"Ws2_32");
    ASSERT_TRUE(h);
    EXPECT_TRUE(GetProcAddress(h, "WSAStartup"));
    FreeLibrary(h);
}

// The system libraries the layer implements itself, as a caller binds them at
// run time: by any spelling of the module's name, each export at the very
// address the caller's own reference to the function gives.
TEST_F(ModuleTest, TheLayersOwnModulesAnswerTheirExports) {
    // Drops the function type so that exports of different signatures fit one void* column and can
    // be compared by address.
    const auto address = [](auto* function) { return reinterpret_cast<void*>(function); };
    const struct {
        const char16_t* module;
        const char* name;
        void* expected;  // null: the module does not offer it
    } rows[] = {
        {u"kernel32.dll", "GetProcAddress", address(&GetProcAddress)},
        {u"KERNEL32", "GetNativeSystemInfo", address(&GetNativeSystemInfo)},
        {u"kernel32.dll", "GetModuleHandleW", nullptr},
        {u"comdlg32.dll", "GetOpenFileNameW", address(&GetOpenFileNameW)},
        {u"COMDLG32.DLL", "ChooseColorW", address(&ChooseColorW)},  // from a second table
        {u"comdlg32", "ChooseFontW", address(&ChooseFontW)},
        {u"shell32.dll", "SHCreateItemFromParsingName", address(&SHCreateItemFromParsingName)},
        {u"C:\\Windows\\System32\\SHELL32.DLL", "SHCreateItemFromParsingName",
         address(&SHCreateItemFromParsingName)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(qz::ToUtf8(row.module) + " " + row.name);
        HMODULE h = LoadLibraryW(row.module);
        ASSERT_TRUE(h);
        // Comparing addresses proves more than presence: a wrapper or a second copy of the
        // function would fail. A null in the table demands that the lookup finds nothing.
        EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(h, row.name)), row.expected);
        FreeLibrary(h);
    }
    // The socket library, its older form (without the address-information calls)
    // and the adapter calls.
    const struct {
        const char16_t* module;
        const char* name;
        bool offered;
    } sockets[] = {
        {u"ws2_32.dll", "WSAStartup", true},
        {u"ws2_32.dll", "__WSAFDIsSet", true},
        {u"ws2_32.dll", "getaddrinfo", true},
        {u"ws2_32.dll", "freeaddrinfo", true},
        {u"wsock32.dll", "WSAStartup", true},
        {u"wsock32.dll", "accept", true},
        {u"wsock32.dll", "getaddrinfo", false},
        {u"wsock32.dll", "freeaddrinfo", false},
        {u"iphlpapi.dll", "GetAdaptersAddresses", true},
        {u"iphlpapi.dll", "getaddrinfo", false},
    };
    for (const auto& row : sockets) {
        SCOPED_TRACE(qz::ToUtf8(row.module) + " " + row.name);
        HMODULE h = LoadLibraryW(row.module);
        ASSERT_TRUE(h);
        // Only presence is compared here. The wsock32.dll and iphlpapi.dll rows also check that a
        // module does not offer calls that belong to ws2_32.dll alone.
        EXPECT_EQ(GetProcAddress(h, row.name) != nullptr, row.offered);
        FreeLibrary(h);
    }
    HMODULE ws2 = LoadLibraryW(u"ws2_32.dll");
    HMODULE old = LoadLibraryW(u"wsock32.dll");
    // Both names must lead to one implementation, so a program that mixes the two modules calls
    // the same function.
    EXPECT_EQ(GetProcAddress(ws2, "connect"), GetProcAddress(old, "connect"));
    FreeLibrary(old);
    FreeLibrary(ws2);
}

// A registration under the name of one of the layer's own modules adds to its
// exports.
TEST_F(ModuleTest, RegistrationsAddToTheLayersOwnModules) {
    qz::RegisterBuiltinModule(u"IPHLPAPI", {{"QzTestAddTwo", &AddTwo}});
    HMODULE h = LoadLibraryW(u"iphlpapi.dll");
    ASSERT_TRUE(h);
    // The module keeps its own lower-case name, although the registration spelled it in capitals
    // and without an extension.
    EXPECT_EQ(FileNameOf(h), u"C:\\Windows\\System32\\iphlpapi.dll");
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(h, "QzTestAddTwo")),
              reinterpret_cast<void*>(&AddTwo));
    // An export the layer supplies itself must survive the registration, which adds to the module
    // and does not replace it.
    EXPECT_TRUE(GetProcAddress(h, "GetAdaptersInfo"));
    FreeLibrary(h);
}

TEST_F(ModuleTest, SharedLibrariesAreLoadedWithTheirResources) {
    Dl_info info{};
    // Finds the file on the host that holds cos, which gives the test a real shared library
    // without building one. The cast picks the double overload, since cos is overloaded and its
    // address would otherwise be ambiguous.
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info));
    ASSERT_TRUE(info.dli_fname);
    fs::path target = native(u"C:\\Program Files\\QZ\\qzmath.so");
    fs::create_directories(target.parent_path());
    // Copied under a new name into the application folder, so the loader finds it as qzmath.so
    // when asked for qzmath.dll.
    fs::copy_file(info.dli_fname, target);
    WriteOnDriveC(std::string(kAppFolder) + "qzmath.rc", StringTable("maths"));

    HMODULE h = LoadLibraryW(u"qzmath.dll");
    ASSERT_TRUE(h) << qz::LastModuleLoadError();
    auto cosine =
        reinterpret_cast<double (*)(double)>(reinterpret_cast<void*>(GetProcAddress(h, "cos")));
    ASSERT_TRUE(cosine);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(String1(h), u"maths");
    EXPECT_EQ(GetProcAddress(h, "no_such_function_here"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    FreeLibrary(h);

    // As a data file the code is not loaded: resources only.
    h = LoadLibraryExW(u"qzmath.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h);
    // The file does export cos, as the first load showed. The lookup fails because a data-file
    // load leaves the code out, while string 1 can still be read.
    EXPECT_EQ(GetProcAddress(h, "cos"), nullptr);
    EXPECT_EQ(String1(h), u"maths");
    FreeLibrary(h);
}

TEST_F(ModuleTest, AnAddressNamesTheModuleThatHoldsIt) {
    Dl_info info{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info));
    fs::path target = native(u"C:\\Program Files\\QZ\\qzmath.so");
    fs::create_directories(target.parent_path());
    fs::copy_file(info.dli_fname, target);
    HMODULE h = LoadLibraryW(u"qzmath.dll");
    ASSERT_TRUE(h) << qz::LastModuleLoadError();
    // The address comes from the loaded copy, not from the program's own cos, which lies in a
    // library the layer did not load and would lead to the process's module. The LPCWSTR type only
    // fits the parameter; with FROM_ADDRESS the value is not read as a name.
    auto* cosine = reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(GetProcAddress(h, "cos")));
    ASSERT_TRUE(cosine);

    HMODULE found = nullptr;
    // The count goes from 1 to 2 here, back to 1 at the first FreeLibrary, stays at 1 through the
    // UNCHANGED_REFCOUNT call, and reaches 0 at the second FreeLibrary.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, cosine, &found));
    EXPECT_EQ(found, h);
    EXPECT_EQ(FileNameOf(found), u"C:\\Program Files\\QZ\\qzmath.dll");
    // That counted a load: the library stays after one FreeLibrary.
    FreeLibrary(h);
    EXPECT_EQ(FileNameOf(found), u"C:\\Program Files\\QZ\\qzmath.dll");
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        cosine, &found));
    FreeLibrary(h);
    // With the last reference gone the handle is no longer valid, and that is the error reported
    // even for a null buffer of size 0.
    EXPECT_EQ(GetModuleFileNameW(h, nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Code of the program itself belongs to the process's module.
    static const int inProgram = 0;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCWSTR>(&inProgram), &found));
    EXPECT_EQ(found, GetModuleHandleW(nullptr));

    // By name, and the argument checks.
    EXPECT_FALSE(GetModuleHandleExW(0, u"qznotloaded.dll", &found));
    // The variable held the process's module from the call before, so this shows that a failed
    // call clears the result.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Null means the process's module only when it is a name. As an address it is refused.
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, &found));
    EXPECT_FALSE(GetModuleHandleExW(0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Pinning a module and leaving its count unchanged contradict each other, so the pair is
    // refused although a null name alone would succeed.
    EXPECT_FALSE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr,
        &found));
}

TEST_F(ModuleTest, ModuleFileNames) {
    HMODULE self = GetModuleHandleW(nullptr);
    ASSERT_TRUE(self);
    EXPECT_EQ(FileNameOf(nullptr), u"C:\\Program Files\\QZ\\qzhost.exe");
    EXPECT_EQ(FileNameOf(self), u"C:\\Program Files\\QZ\\qzhost.exe");
    WCHAR small[5];
    // Five units hold four characters and the NUL, which leaves "C:\P" of the full path. The
    // return value is the buffer size 5, not the 4 characters copied, so a result equal to nSize
    // signals truncation.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(small), u"C:\\P");
    // An arbitrary value that is no module. It has to be checked against the loaded modules before
    // it is used as a pointer.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), small, 5), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
