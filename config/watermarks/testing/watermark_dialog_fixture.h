// The watermark dialog's test fixture: the sample printer bound as a sheet
// would bind it (COM ready, as the sheet has it for the shell's file dialog),
// the dialog's template and items, opening it with a script, and the
// settings read back; the common dialogs' and the dialog scripts are reset
// after each test.
#pragma once

#include <functional>
#include <string>

#include "config/testing/display_fixture.h"
#include "config/watermarks/watermark_edit_dialog.h"
#include "platform/com/combase.h"
#include "platform/user/common_dialogs.h"
#include "platform/user/file_dialog.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {

class WatermarkDialogFixture : public DisplayTest {
  protected:
    static constexpr int kTemplate = 4800;
    static constexpr int kNameBox = 41002;
    static constexpr int kTextBox = 4861;
    static constexpr int kPreview = 4885;

    void SetUp() override {
        DisplayTest::SetUp();
        CoInitialize(nullptr);
    }
    void TearDown() override {
        CoUninitialize();
        qz::ResetColorFontDialogs();
        qz::ResetFileDialogs();
        qz::ClearDialogScripts();
        DisplayTest::TearDown();
    }
    // Opens the dialog, runs `script` in it (then Cancel if it is still
    // open); the entry's answer.
    bool Open(bool isNew, const std::function<void(HWND)>& script) {
        qz::SetDialogScript(kTemplate, [&](HWND dialog) {
            script(dialog);
            qz::PumpMessages();
            if (IsWindow(dialog)) qz::ui::PressDialogCancel(dialog);
        });
        return Qzpf::OpenWatermarkEditDialog(*info_, ui_->Data(), nullptr, isNew);
    }
    std::u16string Wide(const char* feature) {
        std::u16string text;
        if (FAILED(ui_->Data().GetOptionW(feature, text))) text.clear();
        return text;
    }
    LONG Int(const char* feature) {
        LONG value = -1;
        if (FAILED(ui_->Data().GetOptionInt(feature, &value))) value = -1;
        return value;
    }
};

}  // namespace qztest
