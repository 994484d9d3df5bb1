/*
 * Drives the dialogs and shell items through their COM interfaces as a program would, with answers
 * queued beforehand in place of a user. The tests queue an answer, call Show, and then compare
 * both the returned item and the logged request. COM must be initialized on the thread for the
 * dialogs to be created, which the fixture sees to around each test.
 */
#include "platform/user/item_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/modules/module.h"
#include "testing/ui_fixture.h"

namespace {

class ItemDialogTest : public qztest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        CoInitialize(nullptr);
        // The tests count log entries exactly, so they need to start without answers or requests
        // from elsewhere.
        qz::ResetFileDialogs();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, while the fixture's base is still in place.
        CoUninitialize();
        UiTest::TearDown();
    }

    // `iid` must be the IID of `Interface`, because the untyped pointer is cast without a check.
    // The caller releases the result; it is null if creation failed, hence the ASSERT_NE after
    // each call.
    template <typename Interface>
    Interface* Make(const CLSID& clsid, const IID& iid) {
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object), S_OK);
        return static_cast<Interface*>(object);
    }

    static std::u16string PathOf(IShellItem* item) {
        LPWSTR text = nullptr;
        EXPECT_EQ(item->GetDisplayName(SIGDN_FILESYSPATH, &text), S_OK);
        std::u16string path = text ? text : u"";
        CoTaskMemFree(text);
        return path;
    }
};

TEST_F(ItemDialogTest, OpenTakesTheScriptedFileAndLogsTheRequest) {
    writeFile(u"C:\\Forms\\order.pdf", "x");
    IFileDialog* dialog = Make<IFileDialog>(CLSID_FileOpenDialog, IID_IFileDialog);
    ASSERT_NE(dialog, nullptr);
    const COMDLG_FILTERSPEC specs[] = {{u"Forms", u"*.pdf"}, {u"All files", u"*.*"}};
    EXPECT_EQ(dialog->SetFileTypes(2, specs), S_OK);
    IShellItem* folder = nullptr;
    ASSERT_EQ(SHCreateItemFromParsingName(u"C:\\Forms", nullptr, IID_IShellItem,
                                          reinterpret_cast<void**>(&folder)),
              S_OK);
    EXPECT_EQ(dialog->SetFolder(folder), S_OK);
    // The dialog keeps the folder's path and not the item, so the item can go before Show.
    folder->Release();
    dialog->SetTitle(u"Submit a form");
    dialog->SetOkButtonLabel(u"Submit");
    dialog->SetOptions(FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);

    IShellItem* result = nullptr;
    EXPECT_EQ(dialog->GetResult(&result), E_UNEXPECTED);       // not shown yet
    // The path is refused because FOS_FILEMUSTEXIST is set and the file was never written; Show
    // then reports it just like Cancel.
    qz::PushFileDialogAnswer({u"C:\\Forms\\missing.pdf", 0});  // must exist: cancelled
    EXPECT_EQ(dialog->Show(nullptr), HRESULT_FROM_WIN32(ERROR_CANCELLED));
    qz::PushFileDialogAnswer({u"C:\\Forms\\order.pdf", 2});
    ASSERT_EQ(dialog->Show(nullptr), S_OK);
    ASSERT_EQ(dialog->GetResult(&result), S_OK);
    EXPECT_EQ(PathOf(result), u"C:\\Forms\\order.pdf");
    result->Release();
    UINT index = 0;
    dialog->GetFileTypeIndex(&index);
    // Taken from the second answer; the first carried 0, which changes nothing.
    EXPECT_EQ(index, 2u);
    dialog->Release();

    const auto log = qz::TakeFileDialogLog();
    // The refused attempt is logged too, so the successful one is entry 1.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].shell);
    EXPECT_FALSE(log[1].save);
    EXPECT_EQ(log[1].filter,
              (std::vector<std::u16string>{u"Forms", u"*.pdf", u"All files", u"*.*"}));
    EXPECT_EQ(log[1].initialDir, u"C:\\Forms");
    EXPECT_EQ(log[1].title, u"Submit a form");
    EXPECT_EQ(log[1].okLabel, u"Submit");
    EXPECT_EQ(log[1].flags, FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
    EXPECT_EQ(log[1].result, u"C:\\Forms\\order.pdf");
    EXPECT_EQ(log[0].result, std::nullopt);
}

TEST_F(ItemDialogTest, SaveAddsTheDefaultExtensionAndAnswersOnlyItsInterfaces) {
    IFileSaveDialog* dialog = Make<IFileSaveDialog>(CLSID_FileSaveDialog, IID_IFileSaveDialog);
    ASSERT_NE(dialog, nullptr);
    void* other = nullptr;
    // The save dialog answers its own interface and the common ones, but not its sibling's.
    EXPECT_EQ(dialog->QueryInterface(IID_IFileOpenDialog, &other), E_NOINTERFACE);
    dialog->SetDefaultExtension(u"qzf");
    dialog->SetFileName(u"Favorites");
    // The name has no extension, so ".qzf" is added. The file needn't exist for saving.
    qz::PushFileDialogAnswer({u"C:\\Users\\User\\Documents\\office", 0});
    ASSERT_EQ(dialog->Show(nullptr), S_OK);
    IShellItem* result = nullptr;
    ASSERT_EQ(dialog->GetResult(&result), S_OK);
    EXPECT_EQ(PathOf(result), u"C:\\Users\\User\\Documents\\office.qzf");
    result->Release();
    dialog->Release();
    const auto log = qz::TakeFileDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].save);
    // The proposed name is only logged; the result comes from the answer.
    EXPECT_EQ(log[0].fileName, u"Favorites");
}

TEST_F(ItemDialogTest, ItemsNameOnlyExistingAbsolutePathsAndShell32ExportsTheCall) {
    HMODULE shell = LoadLibraryW(u"Shell32.dll");
    ASSERT_NE(shell, nullptr);
    auto create = reinterpret_cast<decltype(&SHCreateItemFromParsingName)>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHCreateItemFromParsingName")));
    ASSERT_NE(create, nullptr);
    void* item = nullptr;
    EXPECT_EQ(create(u"C:\\Windows", nullptr, IID_IShellItem, &item), S_OK);
    static_cast<IShellItem*>(item)->Release();
    EXPECT_EQ(create(u"C:\\Nowhere", nullptr, IID_IShellItem, &item),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Refused for being relative, although C:\Windows exists.
    EXPECT_EQ(create(u"Windows", nullptr, IID_IShellItem, &item),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The first call left a pointer here to an item since released; null shows that failed calls
    // clear it.
    EXPECT_EQ(item, nullptr);
    // The path is good, so only the interface is at fault.
    EXPECT_EQ(create(u"C:\\Windows", nullptr, IID_IFileDialog, &item), E_NOINTERFACE);
    FreeLibrary(shell);

    // The dialogs need the thread's COM.
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                               &item),
              CO_E_NOTINITIALIZED);
    // Balances the call above, so that TearDown has an initialization to undo.
    CoInitialize(nullptr);
}

}  // namespace
