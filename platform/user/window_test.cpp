/*
 * Checks the headless window system by building small window trees, then reading relations, text,
 * rectangles and error codes back through the same window calls. Most tests follow a create,
 * query, destroy, query again course, since handles that outlive their windows are part of what is
 * checked. The live windows are shared state, so the fixture empties them after each test; the
 * exact WindowCount values rely on that. The last two tests leave window trees for modules: the
 * name reported for a window's module, and entry points looked up by name.
 */
#include "platform/user/window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/sysinfo.h"
#include "platform/modules/module.h"
#include "testing/machine_fixture.h"
#include "testing/windows.h"

namespace {

using qztest::MakeWindow;

// Windows outlive the local handles that name them, so without this teardown they would be counted
// in later tests.
class WindowTest : public qztest::MachineTest {
  protected:
    void TearDown() override {
        // Runs before the base teardown, so the windows go while the base fixture is still set up.
        qz::DestroyAllWindows();
        MachineTest::TearDown();
    }

    // Holds at most 63 units plus the NUL, so longer text would come back cut. The string is built
    // from the returned count, which makes a result of 0 an empty string.
    static std::u16string Text(HWND w) {
        WCHAR buffer[64] = {};
        int n = GetWindowTextW(w, buffer, 64);
        return std::u16string(buffer, static_cast<size_t>(n));
    }
};

TEST_F(WindowTest, CreateWindowExWKeepsWhatItWasGiven) {
    HWND frame = CreateWindowExW(0, u"#32770", u"Printing Preferences", WS_POPUP | WS_CAPTION, 10,
                                 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(frame);
    // For a WS_CHILD window the menu argument carries the control id, so the integer 1 is widened
    // to pointer size and cast. GetDlgCtrlID and GetDlgItem find it again below.
    HWND button =
        CreateWindowExW(0, u"Button", u"OK", WS_CHILD | WS_TABSTOP, 5, 6, 50, 14, frame,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr);
    ASSERT_TRUE(button);

    WCHAR cls[16] = {};
    // The count leaves out the terminating NUL: "Button" is 6 units.
    EXPECT_EQ(GetClassNameW(button, cls, 16), 6);
    EXPECT_EQ(std::u16string(cls), u"Button");
    EXPECT_EQ(GetDlgCtrlID(button), 1);
    EXPECT_EQ(GetDlgItem(frame, 1), button);
    EXPECT_EQ(GetDlgItem(frame, 2), nullptr);
    // Read straight after the failed lookup, before another call can replace the last error.
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
    EXPECT_EQ(GetWindowLongW(button, GWL_STYLE), static_cast<LONG>(WS_CHILD | WS_TABSTOP));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(button, &r));
    // Screen coordinates: the child's offset plus its parent's position.
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 26);
    // Right and bottom are the screen origin plus the size: 15 + 50 = 65 and 26 + 14 = 40.
    EXPECT_EQ(r.right, 65);
    EXPECT_EQ(r.bottom, 40);
    EXPECT_EQ(Text(frame), u"Printing Preferences");

    ASSERT_TRUE(SetWindowTextW(frame, u"Other"));
    EXPECT_EQ(Text(frame), u"Other");
    EXPECT_EQ(GetWindowTextLengthW(frame), 5);
    // A short buffer gets the start of the text and its NUL.
    WCHAR small[3] = {u'x', u'x', u'x'};
    // The limit of 3 leaves room for two units of "Other". Because the buffer was filled with x,
    // reading it as a NUL-terminated string also proves that the terminator was written.
    EXPECT_EQ(GetWindowTextW(frame, small, 3), 2);
    EXPECT_EQ(std::u16string(small), u"Ot");
}

TEST_F(WindowTest, ParentAndOwnerAnswersFollowTheStyle) {
    // The four windows form one chain: shell owns sheet, sheet is the parent of page, and
    // ownedTool is created with page in the parent argument.
    HWND shell = CreateWindowExW(0, u"CabinetWClass", u"Printers", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND sheet = CreateWindowExW(0, u"#32770", u"Sheet", WS_POPUP, 0, 0, 0, 0, shell, nullptr,
                                 nullptr, nullptr);
    HWND page =
        CreateWindowExW(0, u"#32770", u"", WS_CHILD, 0, 0, 0, 0, sheet, nullptr, nullptr, nullptr);
    // Without WS_CHILD the parent argument names an owner. Page is itself a child, so the
    // ownership moves up to its root window, sheet.
    HWND ownedTool = CreateWindowExW(0, u"Tool", u"", WS_OVERLAPPED, 0, 0, 0, 0, page, nullptr,
                                     nullptr, nullptr);
    ASSERT_TRUE(shell && sheet && page && ownedTool);

    struct Case {
        const char* name;
        HWND window;
        HWND parent;
        HWND owner;
    };
    const Case cases[] = {
        {"top-level window", shell, nullptr, nullptr},
        {"popup: GetParent gives its owner", sheet, shell, shell},
        {"child: its parent, no owner", page, sheet, nullptr},
        // Owned by a child means owned by the child's top-level window.
        {"overlapped owned window: no parent", ownedTool, nullptr, sheet},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since all rows share the same two
        // expectations.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetParent(c.window), c.parent);
        EXPECT_EQ(GetWindow(c.window, GW_OWNER), c.owner);
    }
    // GA_ROOT climbs parent links only and stops at sheet; GA_ROOTOWNER goes on through sheet's
    // owner and reaches shell.
    EXPECT_EQ(GetAncestor(page, GA_ROOT), sheet);
    EXPECT_EQ(GetAncestor(page, GA_ROOTOWNER), shell);
    EXPECT_TRUE(IsChild(sheet, page));
    // Sheet is owned by shell, not its child, so the parent chain from page never arrives at
    // shell.
    EXPECT_FALSE(IsChild(shell, page));
}

TEST_F(WindowTest, ChildrenAreListedInCreationOrder) {
    HWND dlg = MakeWindow(u"#32770", u"Dialog");
    HWND a = MakeWindow(u"Edit", u"", dlg, 10);
    HWND b = MakeWindow(u"Edit", u"", dlg, 11);
    HWND c = MakeWindow(u"Edit", u"", dlg, 12);
    ASSERT_TRUE(dlg && a && b && c);
    // No style was passed for the edits; giving a parent is enough to make them child windows.
    EXPECT_EQ(GetWindowLongW(a, GWL_STYLE) & WS_CHILD, static_cast<LONG>(WS_CHILD));
    EXPECT_EQ(GetWindow(dlg, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), nullptr);
    // First and last are taken among the siblings of the window passed in, not among its children.
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
    EXPECT_EQ(GetWindow(c, GW_CHILD), nullptr);

    ASSERT_TRUE(DestroyWindow(b));
    // With the middle window gone, its neighbours become adjacent: a, b, c turns into a, c.
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
}

TEST_F(WindowTest, DestroyingAWindowTakesItsChildrenAndOwnedWindows) {
    HWND top = MakeWindow(u"Top");
    HWND child = MakeWindow(u"Child", u"", top);
    HWND grandChild = MakeWindow(u"Child", u"", child);
    // Has top as its owner and no parent, so it can only be destroyed through the owner link, not
    // by walking children.
    HWND owned = MakeWindow(u"Popup", u"", nullptr, 0, WS_POPUP, top);
    HWND other = MakeWindow(u"Other");
    ASSERT_EQ(qz::WindowCount(), 5u);

    ASSERT_TRUE(DestroyWindow(top));
    for (HWND gone : {top, child, grandChild, owned}) EXPECT_FALSE(IsWindow(gone));
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(qz::WindowCount(), 1u);

    // A stale handle is refused everywhere and never names a newer window.
    HWND newer = MakeWindow(u"New");
    // Holds because handles are serial numbers that are not reused, even though top's entry is
    // gone by now.
    EXPECT_NE(newer, top);
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SetWindowTextW(child, u"x"));
    EXPECT_EQ(GetParent(grandChild), nullptr);
    EXPECT_EQ(GetWindowTextLengthW(owned), 0);
}

TEST_F(WindowTest, CreationErrors) {
    // A destroyed window supplies a handle that is not null yet names no live window, for the
    // second creation below.
    HWND top = MakeWindow(u"Top");
    ASSERT_TRUE(DestroyWindow(top));
    // Clears any earlier code, so the error checked next must come from the failed creation.
    SetLastError(0);
    EXPECT_EQ(
        CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 0, 0, top, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(CreateWindowExW(0, nullptr, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // Top was destroyed and each creation failed, so a count above 0 would mean a refused call had
    // left a window behind.
    EXPECT_EQ(qz::WindowCount(), 0u);
}

TEST_F(WindowTest, ModuleFileNameOfTheModuleThatMadeTheWindow) {
    // Registers the module under this name so that LoadLibraryW can return a handle for it.
    qz::RegisterBuiltinModule(u"SHELL32.dll", {});
    HMODULE shell = LoadLibraryW(u"SHELL32.dll");
    ASSERT_TRUE(shell);
    HWND w = MakeWindow(u"Shell", u"", nullptr, 0, 0, nullptr, shell);
    WCHAR path[MAX_PATH] = {};
    UINT n = GetWindowModuleFileNameW(w, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path, n), u"C:\\Windows\\System32\\SHELL32.dll");

    // Without a module the window belongs to the process's image.
    HWND plain = MakeWindow(u"Plain");
    // The buffer still holds the previous path; taking exactly n units keeps its remains out of
    // the comparison.
    n = GetWindowModuleFileNameW(plain, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path, n), u"C:\\Windows\\System32\\spoolsv.exe");

    // Once the module is gone, no name.
    ASSERT_TRUE(FreeLibrary(shell));
    // The window itself is still alive here; only the module behind its stored instance handle has
    // been unloaded.
    EXPECT_EQ(GetWindowModuleFileNameW(w, path, MAX_PATH), 0u);
    qz::UnregisterBuiltinModule(u"SHELL32.dll");
    // Unregistered, the layer's own shell module is not found again either.
    EXPECT_EQ(LoadLibraryW(u"shell32.dll"), nullptr);
}

// Entry points that callers bind by name at run time.
TEST_F(WindowTest, Kernel32ExportsAreFoundByName) {
    // Set before the query, so that the native call has a known architecture to report.
    setProcessorArchitecture(PROCESSOR_ARCHITECTURE_INTEL);
    HMODULE kernel = LoadLibraryW(u"Kernel32.dll");
    ASSERT_TRUE(kernel);
    using SysInfo = void (*)(LPSYSTEM_INFO);
    auto native = reinterpret_cast<SysInfo>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")));
    ASSERT_TRUE(native);
    SYSTEM_INFO info{};
    // The Intel constant is 0, the same as a zeroed structure, so a different value is put in
    // first to show that the call really writes the field.
    info.wProcessorArchitecture = 0xFFFF;
    native(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    // These names are only resolved, not called; the name is printed when a lookup gives null.
    for (const char* name : {"GetSystemInfo", "GetUserPreferredUILanguages", "VerifyVersionInfoW",
                             "VerSetConditionMask", "GetVersionExW"})
        EXPECT_TRUE(GetProcAddress(kernel, name)) << name;
    EXPECT_FALSE(GetProcAddress(kernel, "NoSuchExport"));
    FreeLibrary(kernel);
}

}  // namespace
