/*
 * Exercises the open and save dialogs against a simulated Windows that shows nothing to a user. A
 * test queues the path to be chosen, calls Show, then checks the returned folder and name, and
 * reads from a log what the dialog was given: title, filter, flags, starting folder. Show with no
 * queued answer counts as Cancel. The log and the answers are shared state, so each shown dialog
 * has to be taken from the log before the next one is checked. The system version decides between
 * the item dialogs and the classic ones, and the parameterized tests run under both.
 */
#include "config/ui/controls/file_dialog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/model/testing/fake_data_mgr.h"
#include "platform/base/text.h"
#include "platform/com/combase.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/user/item_dialog.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace {

using Qzpf::CCommOpenFileDlg;
using Qzpf::CCommOpenFileDlg_SubmitForm;
using Qzpf::CCommSaveFileDlg;

// The driver's strings that the dialogs ask for.
class StringsDataMgr : public qztest::FakeDataMgr {
  public:
    // A test may change this map between two Show calls to change the label that the next dialog
    // gets.
    std::map<UINT, std::u16string> strings;
    // An id missing from the map gives false and leaves the text as it was.
    bool LoadDefaultString(UINT id, std::u16string& text) override {
        auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }
};

constexpr DWORD kShellSystem = 10;   // Windows 10: the item dialogs
constexpr DWORD kClassicSystem = 5;  // Windows XP: the classic dialogs

// Gives each test a current folder of C:\Work, an owner window and an OK label, so a dialog that
// falls back to the current folder or changes it can be told from one that does not.
class FileDialogTest : public qztest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        CoInitialize(nullptr);
        qz::ResetFileDialogs();
        // Other tests of this binary take "Shell32.dll" away when they finish.
        qz::RegisterBuiltinModule(u"SHELL32.dll",
                                  {{"SHCreateItemFromParsingName", &SHCreateItemFromParsingName}});
        // Made and entered before any dialog runs, because the fallback cases expect exactly this
        // path.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
        ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work"));
        owner = CreateWindowExW(0, u"#32770", u"Page", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
        data.strings[CCommOpenFileDlg_SubmitForm::kOkLabelStringId] = u"Submit";
    }
    // Undoes SetUp in reverse: the window goes first and the base fixture last.
    void TearDown() override {
        DestroyWindow(owner);
        CoUninitialize();
        UiTest::TearDown();
    }

    static std::u16string CurrentFolder() {
        // The call is an argument of the string's constructor, so the buffer is filled before it
        // is copied, and the returned length leaves out the closing NUL.
        WCHAR folder[MAX_PATH] = {};
        return std::u16string(folder, GetCurrentDirectoryW(MAX_PATH, folder));
    }
    static bool IsFolder(const char16_t* path) {
        const DWORD attributes = GetFileAttributesW(path);
        // The failure value has every bit set, so the directory bit alone would report a missing
        // path as a folder; it has to be ruled out first.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    // The one dialog shown since the last call.
    static qz::FileDialogRecord Shown() {
        // Taking the log also empties it. A Show whose record is not taken makes the next count 2
        // and fails the check here.
        auto log = qz::TakeFileDialogLog();
        EXPECT_EQ(log.size(), 1u);
        // EXPECT_EQ does not stop the test, so an empty log must yield a blank record instead of
        // reaching back().
        return log.empty() ? qz::FileDialogRecord{} : log.back();
    }

    HWND owner = nullptr;
    StringsDataMgr data;
};

class FileDialogBySystemTest : public FileDialogTest, public ::testing::WithParamInterface<DWORD> {
  protected:
    void SetUp() override {
        FileDialogTest::SetUp();
        // Set after the base SetUp and before a test body creates its dialogs, so Show sees the
        // version under test.
        setOsVersion(GetParam(), 1);
    }
    bool Shell() const { return GetParam() == kShellSystem; }
};

TEST_P(FileDialogBySystemTest, OpenGivesFolderAndNameAndLeavesTheCurrentFolder) {
    // This also makes C:\Forms exist. The dialog below does not create folders, so a missing one
    // would be replaced by C:\Work and the initialDir check would fail.
    writeFile(u"C:\\Forms\\order.pdf", "%PDF");
    CCommOpenFileDlg_SubmitForm dialog(owner, &data, false);
    dialog.SetTitle(u"Submit a form");
    dialog.SetInitialFolder(u"C:\\Forms");
    dialog.AddFilter(u"Forms (*.pdf)", u"*.pdf");
    dialog.AddFilter(u"All files", u"*.*");

    // Queued ahead because Show returns only once the dialog is closed.
    qz::PushFileDialogAnswer({u"C:\\Forms\\order.pdf", 0});
    std::u16string folder, name;
    ASSERT_TRUE(dialog.Show(folder, name));
    EXPECT_EQ(folder, u"C:\\Forms\\");
    EXPECT_EQ(name, u"order.pdf");
    EXPECT_EQ(CurrentFolder(), u"C:\\Work");
    qz::FileDialogRecord shown = Shown();
    EXPECT_EQ(shown.shell, Shell());
    EXPECT_FALSE(shown.save);
    EXPECT_EQ(shown.owner, owner);
    EXPECT_EQ(shown.title, u"Submit a form");
    EXPECT_EQ(shown.initialDir, u"C:\\Forms");
    EXPECT_EQ(shown.filter,
              (std::vector<std::u16string>{u"Forms (*.pdf)", u"*.pdf", u"All files", u"*.*"}));
    EXPECT_EQ(shown.okLabel, u"Submit");
    // The classic dialog also gets the hook that renames the button.
    EXPECT_EQ(shown.flags, Shell()
                               ? CCommOpenFileDlg::kDefaultFlags
                               : CCommOpenFileDlg::kDefaultFlags | OFN_EXPLORER | OFN_ENABLEHOOK);

    // Cancelled: false, and what the caller holds stays.
    EXPECT_FALSE(dialog.Show(folder, name));
    EXPECT_EQ(name, u"order.pdf");
    // Called only to empty the log, so that the next Shown() again finds a single record.
    Shown();

    // Without the string the button keeps the dialog's own text.
    data.strings.clear();
    // The same dialog object is shown again, so the label has to be looked up on every Show and
    // not kept from the first one.
    EXPECT_FALSE(dialog.Show(folder, name));
    EXPECT_EQ(Shown().okLabel, Shell() ? u"" : u"&Open");

    // The plain open dialog has neither hook nor label.
    CCommOpenFileDlg plain(owner, &data, false);
    qz::PushFileDialogAnswer({u"C:\\Forms\\order.pdf", 0});
    EXPECT_TRUE(plain.Show(folder, name));
    shown = Shown();
    // Without the hook the classic flags are the plain defaults, so the expected value is the same
    // on both systems.
    EXPECT_EQ(shown.flags, CCommOpenFileDlg::kDefaultFlags);
    EXPECT_TRUE(shown.filter.empty());
}

TEST_P(FileDialogBySystemTest, SaveOffersTheNameAndAddsTheExtension) {
    CCommSaveFileDlg dialog(owner, &data);
    dialog.SetTitle(u"Export favorites");
    dialog.SetFileName(u"Favorites");
    dialog.SetInitialFolder(u"C:\\Exports\\Office");
    dialog.SetDefaultExtension(u"qzf");
    dialog.AddFilter(u"Favorites (*.qzf)", u"*.qzf");

    // The chosen name has no extension, so the default one is appended: "Team" comes back as
    // "Team.qzf".
    qz::PushFileDialogAnswer({u"C:\\Exports\\Office\\Team", 0});
    std::u16string folder, name;
    ASSERT_TRUE(dialog.Show(folder, name));
    EXPECT_EQ(folder, u"C:\\Exports\\Office\\");
    EXPECT_EQ(name, u"Team.qzf");
    const qz::FileDialogRecord shown = Shown();
    EXPECT_EQ(shown.shell, Shell());
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(shown.fileName, u"Favorites");
    EXPECT_EQ(shown.defaultExt, u"qzf");
    // The save dialog creates its folder; the item dialog keeps its own options.
    EXPECT_EQ(shown.initialDir, u"C:\\Exports\\Office");
    EXPECT_TRUE(IsFolder(u"C:\\Exports\\Office"));
    EXPECT_EQ(shown.flags, Shell() ? 0u : CCommSaveFileDlg::kDefaultFlags);

    EXPECT_FALSE(dialog.Show(folder, name));
    EXPECT_EQ(CurrentFolder(), u"C:\\Work");
}

TEST_P(FileDialogBySystemTest, TheInitialFolderIsPreparedAsAsked) {
    // A file holding this name makes it impossible to create C:\Blocked\Inner, which forces the
    // fallback to the documents folder.
    writeFile(u"C:\\Blocked", "a file, not a folder");
    // CreateDirectoryW also fails when the folder is already there, so an existing folder is
    // accepted as well.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Users\\User\\Documents", nullptr) ||
                IsFolder(u"C:\\Users\\User\\Documents"));
    struct Case {
        bool create;
        const char16_t* initial;
        const char16_t* shown;    // the folder the dialog starts in
        const char16_t* created;  // a folder made on the way, or null
    };
    // The order matters: the case that creates C:\Forms\2024\May comes after the one that needs it
    // missing. Swapped, the folder would exist and the dialog would start in it instead of
    // C:\Work.
    const Case cases[] = {
        {false, u"C:\\Work", u"C:\\Work", nullptr},
        // Two missing levels: the current folder, or both levels made.
        {false, u"C:\\Forms\\2024\\May", u"C:\\Work", nullptr},
        {true, u"C:\\Forms\\2024\\May", u"C:\\Forms\\2024\\May", u"C:\\Forms\\2024\\May"},
        // A level that cannot be made: the user's documents.
        {true, u"C:\\Blocked\\Inner", u"C:\\Users\\User\\Documents", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.initial));
        CCommOpenFileDlg dialog(owner, &data, c.create);
        dialog.SetInitialFolder(c.initial);
        std::u16string folder, name;
        EXPECT_FALSE(dialog.Show(folder, name));
        EXPECT_EQ(Shown().initialDir, c.shown);
        if (c.created) EXPECT_TRUE(IsFolder(c.created));
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, FileDialogBySystemTest,
                         ::testing::Values(kShellSystem, kClassicSystem), [](const auto& info) {
                             // Replaces the numeric index at the end of each test's name; the
                             // names must be unique within the suite.
                             return info.param == kShellSystem ? "Shell" : "Classic";
                         });

TEST_F(FileDialogTest, TheItemDialogStartsInARelativeFolderMadeAbsolute) {
    // CreateDirectoryW makes only the last level of a path, so each parent comes first.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Work\\sub", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Work\\sub\\inner", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Top", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Top\\Deep", nullptr));
    const struct {
        const char16_t* initial;
        const char16_t* shown;
    } cases[] = {
        {u"sub//inner", u"C:\\Work\\sub\\inner"},
        {u"sub\\/\\inner", u"C:\\Work\\sub\\inner"},
        {u"\\Top//Deep", u"C:\\Top\\Deep"},  // from the drive's root
        {u"missing//x", u"C:\\Work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.initial));
        CCommOpenFileDlg dialog(owner, &data, false);
        dialog.SetInitialFolder(c.initial);
        std::u16string folder, name;
        EXPECT_FALSE(dialog.Show(folder, name));
        EXPECT_EQ(Shown().initialDir, c.shown);
    }
    // A leading "/" counts as "\\" (the machine takes such paths as its host's own).
    EXPECT_EQ(Qzpf::MakeFolderAbsolute(u"/Top//Deep"), u"C:\\Top\\Deep");
    // A network folder keeps its leading pair.
    writeFile(u"\\\\server\\share\\f.txt", "x");
    // Only the leading pair survives as two separators. The file written above makes the share an
    // existing folder; without it the result would be the current folder, as for the missing share
    // below.
    EXPECT_EQ(Qzpf::MakeFolderAbsolute(u"\\\\server\\share"), u"\\\\server\\share");
    EXPECT_EQ(Qzpf::MakeFolderAbsolute(u"\\\\server\\missing"), u"C:\\Work");
}

TEST_F(FileDialogTest, AFilterTooLongForTheClassicDialogIsRefused) {
    setOsVersion(kClassicSystem, 1);
    // A pair of one description and a one-unit pattern takes n + 1 + 2 units, the text one more.
    const auto pairOfUnits = [](size_t units) { return std::u16string(units - 4, u'd'); };
    // For 520 units the description has 516: 516 + 1 for its NUL + 1 for "*" + 1 for its NUL + 1
    // closing NUL = 520, which just fits. At 521 the text is one unit too long. The save dialog's
    // limit works the same way at 260 and 261.
    const struct {
        bool save;
        size_t units;  // the whole filter text with its NULs
        bool shown;
    } cases[] = {
        {false, Qzpf::kOpenFilterUnits, true},
        {false, Qzpf::kOpenFilterUnits + 1, false},
        {true, Qzpf::kSaveFilterUnits, true},
        {true, Qzpf::kSaveFilterUnits + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        std::u16string folder, name;
        qz::PushFileDialogAnswer({u"C:\\Work\\a.txt", 0});
        bool chosen = false;
        if (c.save) {
            CCommSaveFileDlg dialog(owner, &data);
            dialog.SetInitialFolder(u"C:\\Work");
            dialog.AddFilter(pairOfUnits(c.units), u"*");
            chosen = dialog.Show(folder, name);
        } else {
            CCommOpenFileDlg dialog(owner, &data, false);
            dialog.SetFlags(0);
            dialog.AddFilter(pairOfUnits(c.units), u"*");
            chosen = dialog.Show(folder, name);
        }
        EXPECT_EQ(chosen, c.shown);
        // An empty log shows that the dialog was refused before it opened, which the false result
        // alone would not tell from Cancel.
        EXPECT_EQ(qz::TakeFileDialogLog().size(), c.shown ? 1u : 0u);
        // A refused dialog never uses its queued answer, so it is dropped here before the next
        // case can receive it.
        qz::ResetFileDialogs();
    }
    // The item dialog has no such limit.
    setOsVersion(kShellSystem, 0);
    CCommOpenFileDlg dialog(owner, &data, false);
    dialog.AddFilter(pairOfUnits(2000), u"*");
    std::u16string folder, name;
    EXPECT_FALSE(dialog.Show(folder, name));
    // One pair is recorded as two entries, the description of 1996 units and the pattern.
    EXPECT_EQ(Shown().filter.size(), 2u);
}

// An item dialog that says the user chose, but then has no file to give:
// its result is missing, or names no file-system path.
enum class BrokenResult { Fails, Null, NoPath };
// A global because the maker is a plain function pointer and cannot be handed the case to play.
BrokenResult brokenResult = BrokenResult::Fails;

// A result item that exists but has no path. It starts with one reference, owned by whoever
// receives it, and the private destructor leaves Release as the way to destroy it.
class PathlessItem : public IShellItem {
  public:
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Copied to a local because refs_ is gone once the object has deleted itself.
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT GetDisplayName(SIGDN, LPWSTR* name) override {
        *name = nullptr;
        return E_FAIL;
    }

  private:
    virtual ~PathlessItem() = default;
    ULONG refs_ = 1;
};

// Stands in for the system's open dialog. Its setters accept everything, so the code under test
// gets as far as GetResult, where the failure is played.
class ChoiceWithoutFile : public IFileOpenDialog {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IModalWindow || iid == IID_IFileDialog ||
              iid == IID_IFileOpenDialog))
            return E_NOINTERFACE;
        *object = static_cast<IFileOpenDialog*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    // S_OK means the user confirmed a choice; a cancelled dialog would return a failure code and
    // GetResult would not be tested.
    HRESULT Show(HWND) override { return S_OK; }
    HRESULT SetFileTypes(UINT, const COMDLG_FILTERSPEC*) override { return S_OK; }
    HRESULT SetFileTypeIndex(UINT) override { return S_OK; }
    HRESULT GetFileTypeIndex(UINT* index) override {
        *index = 1;
        return S_OK;
    }
    HRESULT SetOptions(FILEOPENDIALOGOPTIONS) override { return S_OK; }
    HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override {
        *options = 0;
        return S_OK;
    }
    HRESULT SetFolder(IShellItem*) override { return S_OK; }
    HRESULT SetFileName(LPCWSTR) override { return S_OK; }
    HRESULT SetTitle(LPCWSTR) override { return S_OK; }
    HRESULT SetOkButtonLabel(LPCWSTR) override { return S_OK; }
    // Fails returns an error, Null returns success with no item, and NoPath returns an item whose
    // GetDisplayName fails. The caller takes over the item's single reference.
    HRESULT GetResult(IShellItem** item) override {
        *item = nullptr;
        if (brokenResult == BrokenResult::Fails) return E_UNEXPECTED;
        if (brokenResult == BrokenResult::NoPath) *item = new PathlessItem;
        return S_OK;
    }
    HRESULT SetDefaultExtension(LPCWSTR) override { return S_OK; }

    // The new object holds one reference, QueryInterface adds a second, and Release drops the
    // first, leaving one for the caller. If the interface is refused, that Release destroys the
    // object.
    static HRESULT Make(REFIID iid, void** object) {
        auto* dialog = new ChoiceWithoutFile;
        const HRESULT hr = dialog->QueryInterface(iid, object);
        dialog->Release();
        return hr;
    }

  private:
    virtual ~ChoiceWithoutFile() = default;
    ULONG refs_ = 1;
};

TEST_F(FileDialogTest, AChoiceWithoutAFileIsNoChoice) {
    // Registering returns the maker it replaces, which is put back at the end so that later tests
    // get the real dialog.
    const qz::SystemClassMaker real =
        qz::RegisterSystemClass(CLSID_FileOpenDialog, &ChoiceWithoutFile::Make);
    ASSERT_NE(real, nullptr);
    for (BrokenResult broken : {BrokenResult::Fails, BrokenResult::Null, BrokenResult::NoPath}) {
        SCOPED_TRACE(static_cast<int>(broken));
        brokenResult = broken;
        CCommOpenFileDlg dialog(owner, &data, false);
        // Filled beforehand to show that a failed Show leaves the caller's strings untouched.
        std::u16string folder = u"kept", name = u"kept";
        EXPECT_FALSE(dialog.Show(folder, name));
        EXPECT_EQ(folder, u"kept");
        EXPECT_EQ(name, u"kept");
    }
    qz::RegisterSystemClass(CLSID_FileOpenDialog, real);
}

TEST(FileDialogText, ChosenPathsSplitIntoFolderAndName) {
    // The cut falls after the last "\", "/" or drive colon. In "C:\a/b.txt" that is the "/",
    // giving "C:\a/" and "b.txt"; with no separator the folder is empty, and with a trailing one
    // the name is.
    const struct {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* name;
    } cases[] = {
        {u"C:\\Forms\\order.pdf", u"C:\\Forms\\", u"order.pdf"},
        {u"C:order.pdf", u"C:", u"order.pdf"},
        {u"C:\\a/b.txt", u"C:\\a/", u"b.txt"},
        {u"\\\\server\\share\\f", u"\\\\server\\share\\", u"f"},
        {u"name.txt", u"", u"name.txt"},
        {u"C:\\Forms\\", u"C:\\Forms\\", u""},
    };
    for (const auto& c : cases) {
        std::u16string folder, name;
        Qzpf::SplitChosenPath(c.path, folder, name);
        EXPECT_EQ(folder, c.folder) << qz::ToUtf8(c.path);
        EXPECT_EQ(name, c.name) << qz::ToUtf8(c.path);
    }
}

}  // namespace
