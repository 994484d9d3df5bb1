// The script that answers message boxes and the log of the boxes shown: the
// host (a tool answering for the user) and tests set the answers and read back
// what would have been asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qz {

// One answer of the script: the button, and for a box with a check box
// whether the user ticks it.
struct MessageBoxAnswer {
    int result = 0;
    bool tickCheckBox = false;
};

// One box as it was asked and answered.
struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string caption;
    std::u16string text;
    UINT style = 0;
    bool withCheckBox = false;
    std::u16string valueName;  // the check box's registry value
    int result = 0;
    bool ticked = false;
    // Not shown because the check box was ticked before; result is the default.
    bool suppressed = false;
};

// Answers are taken in order, one per box shown (suppressed boxes take none).
void PushMessageBoxAnswer(MessageBoxAnswer answer);
void ClearMessageBoxAnswers();
size_t PendingMessageBoxAnswers();
// The answer of every box when the script is empty; nullopt (the start) gives
// the box's default button.
void SetMessageBoxDefaultAnswer(std::optional<MessageBoxAnswer> answer);

std::vector<MessageBoxRecord> GetMessageBoxLog();
// Answers the log and empties it.
std::vector<MessageBoxRecord> TakeMessageBoxLog();

// Empties the script and the log and restores the default-button answer.
void ResetMessageBoxes();

}  // namespace qz
