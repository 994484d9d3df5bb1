// Test support for the option controls: a dialog of the test's own template
// (dialog 100 of a resource script) on a host window, with a sheet context
// that grants permission, as a property page holds its controls.
#pragma once

#include <string>
#include <string_view>

#include "config/core/prop_sheet.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "testing/ui_fixture.h"

namespace qztest {

class OptionDialogTest : public UiTest {
  protected:
    // Loads `script` as the resource module `name` and shows its dialog 100.
    void ShowDialog(std::string_view script, std::string_view name) {
        HINSTANCE module = LoadResources(script, name);
        ASSERT_NE(module, nullptr);
        host_ = CreateWindowExW(0, u"Static", u"Sheet", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
        dialog_ = CreateDialogParamW(module, MAKEINTRESOURCEW(100), host_, &PlainDialog, 0);
        ASSERT_NE(dialog_, nullptr);
        owner_.SetPermission(1);
    }
    void TearDown() override {
        if (host_) DestroyWindow(host_);
        UiTest::TearDown();
    }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    bool Shown(int id) const { return IsWindowVisible(Item(id)) != FALSE; }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    std::u16string ItemText(int id) const {
        WCHAR text[1024] = {};
        GetDlgItemTextW(dialog_, id, text, 1024);
        return text;
    }

    Qzpf::CSystemUIInfo owner_{Qzpf::kUIKindDocument, nullptr, nullptr, nullptr};
    HWND host_ = nullptr;
    HWND dialog_ = nullptr;

  private:
    static INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) {
        return message == WM_INITDIALOG;
    }
};

}  // namespace qztest
