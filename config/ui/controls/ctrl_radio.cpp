/*
 * Binds a group of radio buttons in a dialog to one feature, button i standing for option i by
 * position. The buttons are the layout children of the group's name. Initialize only hides them or
 * gives them tooltips; RefreshText builds buttons_, which the state, click, tooltip and help
 * methods then read, so it has to run before they can find a button. A click is read back from the
 * checked button, turned into an option index and handed to the feature's display info, after
 * which the settings change is posted. The unit variant also moves its feature to the default
 * option while it has no display info yet.
 */
#include "config/ui/controls/ctrl_radio.h"

#include <algorithm>
#include <list>

#include "config/core/prop_sheet.h"
#include "config/ui/controls/tool_tip.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The request's own text buffer: 80 units with the terminator.
constexpr size_t kToolTipTextUnits = 80;

}  // namespace

CRadioButtons::CRadioButtons(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                             int textId)
    : CCtrlBase(owner, data, dialog, std::move(name), textId) {}

// Returns the base's result whatever happens to the buttons, so a group whose feature is
// unavailable still runs the loop and has its buttons hidden.
bool CRadioButtons::Initialize(CToolTip* toolTip) {
    const bool result = CCtrlBase::Initialize(toolTip);
    // The list is only emptied here. Until RefreshText fills it, OnCommand finds no checked button
    // and the ownership tests can match only what the base knows.
    buttons_.clear();
    std::list<std::string> children;
    if (!data_->EnumLayout(name_.c_str(), children, false)) return result;
    const bool available = IsAvailable();
    for (const std::string& child : children) {
        std::u16string dlls;
        UINT id = 0;
        if (!data_->GetLayoutResource(child.c_str(), "Resource", dlls, id)) continue;
        HWND window = GetDlgItem(dialog_, static_cast<int>(id));
        // The windows are taken from the layout because buttons_ is still empty at this point. A
        // null toolTip is allowed and just leaves the buttons without tips.
        if (!available)
            SetState(kStateHidden, window);
        else if (toolTip && window)
            toolTip->AddTool(window);
    }
    return result;
}

// Rebuilds buttons_ from the layout on each call, then writes the option texts. Pointers into the
// list, such as the one FindTargetButton returns, do not survive this call.
void CRadioButtons::RefreshText() {
    DisplayText();
    buttons_.clear();
    std::list<std::string> children;
    if (data_->EnumLayout(name_.c_str(), children, false)) {
        std::string groupTopic;
        data_->GetLayoutAttrID(groupTopic, "*HelpTopic:", name_.c_str());
        for (const std::string& child : children) {
            std::u16string dlls;
            UINT id = 0;
            // A child without a resource takes no place in the list, so the ones after it move up:
            // if the second of three had none, the third would become button 1 and stand for
            // option 1.
            if (!data_->GetLayoutResource(child.c_str(), "Resource", dlls, id)) continue;
            Button button;
            button.id = static_cast<int>(id);
            button.window = GetDlgItem(dialog_, button.id);
            data_->GetLayoutAttrID(button.helpTopic, "*HelpTopic:", child.c_str());
            // The group's topic is copied into the button, so GetHelpTopic needs no second lookup.
            // It stays empty when neither has one.
            if (button.helpTopic.empty()) button.helpTopic = groupTopic;
            buttons_.push_back(std::move(button));
        }
    }
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    // Buttons beyond the feature's options keep their texts.
    const size_t shown = std::min(buttons_.size(), static_cast<size_t>(info->GetOptionCount()));
    for (size_t i = 0; i < shown; ++i)
        SetDlgItemTextW(dialog_, buttons_[i].id,
                        SelectVariant(info->GetOptionText(static_cast<int>(i))).c_str());
}

// Moves the check mark first and then lets UpdateState decide which buttons are shown and usable.
void CRadioButtons::RefreshState() {
    if (!buttons_.empty()) {
        const int current = GetDspInfo() ? GetDspInfo()->GetCurrentIndex() : -1;
        // A current option without a button of its own checks none of them.
        const int checked = current >= 0 && current < static_cast<int>(buttons_.size())
                                ? buttons_[static_cast<size_t>(current)].id
                                : 0;
        // The ids from the first to the last button are treated as one range, so no radio button
        // of another group may have an id in between. With ids 11 to 13 and current option 1,
        // button 12 is checked and the other two are cleared.
        CheckRadioButton(dialog_, buttons_.front().id, buttons_.back().id, checked);
    }
    UpdateState();
}

// Merges the state of the feature with that of each option and applies the result to the button's
// window.
void CRadioButtons::UpdateState() {
    CCtrlBase::UpdateState();
    CDspInfo* info = GetDspInfo();
    const int featureState = info ? info->GetState() : kStateNormal;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const int optionState = info ? info->GetOptionState(static_cast<int>(i)) : kStateNormal;
        // A button past the feature's options stands for nothing: it keeps
        // its text but cannot be picked.
        const bool noOption = info && static_cast<int>(i) >= info->GetOptionCount();
        int state = kStateNormal;
        // Hidden wins over greyed, and greyed over normal. With two options and three buttons,
        // button 2 is greyed because 2 >= 2, unless the feature itself is hidden.
        if (featureState == kStateHidden || optionState == kStateHidden)
            state = kStateHidden;
        else if (featureState == kStateGreyed || optionState == kStateGreyed || noOption)
            state = kStateGreyed;
        if (owner_ && !owner_->Permission()) state = AdjustStateForDevice(state);
        SetState(state, buttons_[i].window);
    }
    // This must come last: without display info the loop has just given the buttons a normal
    // state, which would leave them on the screen.
    if (!IsAvailable()) HideChildWindows();
}

// Goes through the layout instead of buttons_, so it also reaches the windows while the list is
// empty.
void CRadioButtons::HideChildWindows() {
    std::list<std::string> children;
    if (!data_->EnumLayout(name_.c_str(), children, false)) return;
    for (const std::string& child : children) {
        std::u16string dlls;
        UINT id = 0;
        if (data_->GetLayoutResource(child.c_str(), "Resource", dlls, id))
            SetState(kStateHidden, GetDlgItem(dialog_, static_cast<int>(id)));
    }
}

bool CRadioButtons::HasControlID(int id) const {
    if (CCtrlBase::HasControlID(id)) return true;
    return id != 0 && std::any_of(buttons_.begin(), buttons_.end(),
                                  [id](const Button& button) { return button.id == id; });
}

bool CRadioButtons::HasWindow(HWND window) const {
    if (CCtrlBase::HasWindow(window)) return true;
    // A button whose control was not found in the dialog holds a null window, so a null argument
    // must be refused or it would match that button.
    return window && std::any_of(buttons_.begin(), buttons_.end(), [window](const Button& button) {
               return button.window == window;
           });
}

void CRadioButtons::OnShowDisplay(int) {
    UpdateDisplay();
}

// Finds the choice from the check marks, not from the message, so the clicked button must already
// be checked when this runs. Returns 0 only without display info; a click that picks nothing still
// returns 1.
INT_PTR CRadioButtons::OnCommand(CMsgInfo& message) {
    CDspInfo* info = GetDspInfo();
    if (!info) return 0;
    size_t index = buttons_.size();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (IsDlgButtonChecked(dialog_, buttons_[i].id) == BST_CHECKED) {
            index = i;
            break;
        }
    }
    // With no button checked there is no choice to make (the position past
    // the last button would read as the first shown option).
    if (index == buttons_.size()) return 1;
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    CCstMessageCreator creator(data_, dlls, dialog_);
    // The index counts all options, hidden ones included, and is converted to a position among the
    // shown ones first.
    info->ChangeSelection(&creator, info->IndexToShown(static_cast<int>(index)));
    message.PostSettingsChanged();
    return 1;
}

const CRadioButtons::Button* CRadioButtons::FindTargetButton(const CMsgInfo* message) const {
    if (!message) return nullptr;
    HWND target = message->GetTargetWindow();
    if (!target) return nullptr;
    for (const Button& button : buttons_)
        if (button.window == target) return &button;
    return nullptr;
}

// Answers for the buttons only; a message for another window, such as the group box, goes to the
// base.
INT_PTR CRadioButtons::OnGetToolTipText(CMsgInfo& message) {
    const Button* button = FindTargetButton(&message);
    auto* request = reinterpret_cast<NMTTDISPINFOW*>(message.LParam());
    if (!button || !request) return CCtrlBase::OnGetToolTipText(message);
    // The pointer refers to an element of buttons_, so the subtraction gives the button's
    // position, which is also its option index.
    const size_t index = static_cast<size_t>(button - buttons_.data());
    CDspInfo* info = GetDspInfo();
    std::u16string text;
    if (info && index < static_cast<size_t>(info->GetOptionCount()))
        text = RemoveMnemonics(SelectVariant(info->GetOptionText(static_cast<int>(index))));
    // Only the part from the first blank on (the blank kept).
    if (const size_t blank = text.find(u' '); blank != std::u16string::npos) text.erase(0, blank);
    // The request's own buffer: cut to fit with its terminator.
    const size_t units = std::min(text.size(), kToolTipTextUnits - 1);
    // At most 79 units are copied, which leaves index 79 for the terminator. A button without an
    // option gets an empty string.
    std::copy_n(text.begin(), units, request->szText);
    request->szText[units] = 0;
    request->lpszText = request->szText;
    return 0;
}

// A button that is hit decides alone: if its topic is empty the answer is false and the base is
// not asked.
bool CRadioButtons::GetHelpTopic(std::string& topic, CMsgInfo* message) {
    if (const Button* button = FindTargetButton(message)) {
        topic = button->helpTopic;
        return !topic.empty();
    }
    return CCtrlBase::GetHelpTopic(topic, message);
}

// ---- CRadioButtons_withGroupBox ---------------------------------------------------------------

CRadioButtons_withGroupBox::CRadioButtons_withGroupBox(CSystemUIInfo* owner, IDataMgr* data,
                                                       HWND dialog, std::string name)
    : CRadioButtons(owner, data, dialog, std::move(name), 0) {}

// ---- CRadioButtons_Units ----------------------------------------------------------------------

CRadioButtons_Units::CRadioButtons_Units(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                         std::string name)
    : CRadioButtons(owner, data, dialog, std::move(name)) {}

// The early return makes the default apply once: after display info exists, a repeated call leaves
// the user's unit as it is.
bool CRadioButtons_Units::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CRadioButtons::Initialize(toolTip)) return false;
    std::string feature;
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) return true;
    std::vector<std::string> defaults;
    std::string current;
    // The option is written only if it differs from the first default value, so a group already on
    // its default causes no set call. A failed lookup skips the write and still counts as success.
    if (data_->GetFeatureAttributeValues(feature, "DefaultOption", defaults) == S_OK &&
        !defaults.empty() && SUCCEEDED(data_->GetOption(feature, current)) &&
        current != defaults.front())
        data_->SetOption(feature, defaults.front());
    return true;
}

// Bit 0 of the flags asks for new texts. It also rebuilds buttons_, so the first update needs it
// for RefreshState to have buttons to work on.
void CRadioButtons_Units::ApplyUpdate(int flags, bool) {
    if (flags & 1) RefreshText();
    RefreshState();
}

}  // namespace Qzpf
