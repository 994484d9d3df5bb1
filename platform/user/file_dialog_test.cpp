/*
 * Runs the dialog calls against queued answers and checks what comes back: the caller's buffer and
 * offsets, the error code, the log and the messages the hook receives. Each test builds its
 * structure with Make, queues an answer where it wants something other than Cancel, and then makes
 * the call. The hook functions are plain callbacks, so Hook shares its results with the tests
 * through two globals.
 */
#include "platform/user/file_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/modules/module.h"
#include "platform/user/dialog.h"
#include "testing/ui_fixture.h"

namespace {

class FileDialogTest : public qztest::UiTest {
  protected:
    // The structure keeps the buffer's address, so the buffer must outlive it. The literal's own
    // closing NUL follows the written one and so ends the filter list.
    OPENFILENAMEW Make(WCHAR* buffer, DWORD size) {
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = u"Settings (*.qzs)\0*.qzs\0All files\0*.*\0";
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = size;
        ofn.lpstrDefExt = u"qzs";
        ofn.lpstrTitle = u"Export";
        ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
        return ofn;
    }
};

// Hook uses this without a null check, so a test has to point it at a vector before it runs a
// dialog with Hook.
std::vector<UINT>* hookSeen = nullptr;
bool refuseFileOk = false;

UINT_PTR CALLBACK Hook(HWND h, UINT msg, WPARAM, LPARAM l) {
    if (msg == WM_INITDIALOG) hookSeen->push_back(msg);
    if (msg == WM_NOTIFY) {
        const UINT code = reinterpret_cast<NMHDR*>(l)->code;
        hookSeen->push_back(code);
        if (code == CDN_FILEOK && refuseFileOk) {
            // A refusal needs both parts, the message result and a nonzero return, because the
            // result is ignored when the hook returns 0.
            SetWindowLongPtrW(h, DWLP_MSGRESULT, 1);
            return TRUE;
        }
    }
    return FALSE;
}

TEST_F(FileDialogTest, TheAnswerIsWrittenWithTheDefaultExtensionAndLogged) {
    WCHAR buffer[MAX_PATH] = {};
    OPENFILENAMEW ofn = Make(buffer, MAX_PATH);
    qz::PushFileDialogAnswer({u"C:\\Users\\me\\Documents\\office", 2});
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(buffer), u"C:\\Users\\me\\Documents\\office.qzs");
    EXPECT_EQ(ofn.nFileOffset, 22);
    EXPECT_EQ(ofn.nFileExtension, 29);
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    auto log = qz::TakeFileDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].save);
    EXPECT_EQ(log[0].filter,
              (std::vector<std::u16string>{u"Settings (*.qzs)", u"*.qzs", u"All files", u"*.*"}));
    // No answer: Cancel, not an error.
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogTest, ErrorsAndRefusals) {
    WCHAR small[8] = {};
    OPENFILENAMEW ofn = Make(small, 8);
    // The path has 18 units and needs 19 with its NUL, against a buffer of 8.
    qz::PushFileDialogAnswer({u"C:\\a\\long\\name.qzs", 0});
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(small[0], 19);  // the size needed

    // Neither accepted structure size, so the call fails before it looks at the queue.
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);

    // A file that must exist and does not.
    WCHAR buffer[MAX_PATH] = {};
    // Built anew, which also restores the valid structure size.
    ofn = Make(buffer, MAX_PATH);
    ofn.Flags |= OFN_FILEMUSTEXIST;
    qz::PushFileDialogAnswer({u"C:\\missing.qzs", 0});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    writeFile(u"C:\\here.qzs", "x");
    qz::PushFileDialogAnswer({u"C:\\here.qzs", 0});
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
}

TEST_F(FileDialogTest, TheHookSeesInitAndCanRefuseTheFile) {
    std::vector<UINT> seen;
    hookSeen = &seen;
    WCHAR buffer[MAX_PATH] = {};
    OPENFILENAMEW ofn = Make(buffer, MAX_PATH);
    ofn.Flags |= OFN_ENABLEHOOK;
    ofn.lpfnHook = &Hook;
    refuseFileOk = true;
    qz::PushFileDialogAnswer({u"C:\\x.qzs", 0});
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    // CDN_FILEOK comes last, once the path has passed the dialog's own checks.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_INITDIALOG, CDN_INITDONE, CDN_FILEOK}));
    refuseFileOk = false;
    qz::PushFileDialogAnswer({u"C:\\x.qzs", 0});
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    // The vector is local to this test, so the global must not keep its address.
    hookSeen = nullptr;
    // The frame, its buttons and the hook dialog are gone after the refused and the accepted run
    // alike.
    EXPECT_EQ(qz::WindowCount(), 0u);
}

// Renames the button once the dialog is set up. The button belongs to the frame, so it is
// addressed through the hook dialog's parent.
UINT_PTR CALLBACK RenameOk(HWND h, UINT msg, WPARAM, LPARAM l) {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == CDN_INITDONE)
        SetDlgItemTextW(GetParent(h), IDOK, u"Submit");
    return FALSE;
}

TEST_F(FileDialogTest, TheHookRenamesTheOkButtonAndCallersFindTheCallsByName) {
    HMODULE comdlg = LoadLibraryW(u"comdlg32.dll");
    ASSERT_NE(comdlg, nullptr);
    auto open = reinterpret_cast<decltype(&GetOpenFileNameW)>(
        reinterpret_cast<void*>(GetProcAddress(comdlg, "GetOpenFileNameW")));
    ASSERT_NE(open, nullptr);
    EXPECT_NE(GetProcAddress(comdlg, "CommDlgExtendedError"), nullptr);

    WCHAR buffer[MAX_PATH] = {};
    OPENFILENAMEW ofn = Make(buffer, MAX_PATH);
    ofn.Flags |= OFN_ENABLEHOOK;
    ofn.lpfnHook = &RenameOk;
    EXPECT_FALSE(open(&ofn));  // nothing queued: Cancel
    // The hook pointer stays set; without the flag it is not called, so the second record shows
    // the default label.
    ofn.Flags &= ~OFN_ENABLEHOOK;
    EXPECT_FALSE(open(&ofn));
    const auto log = qz::TakeFileDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].okLabel, u"Submit");
    EXPECT_EQ(log[1].okLabel, u"&Open");
    EXPECT_FALSE(log[0].shell);
    FreeLibrary(comdlg);
}

}  // namespace
