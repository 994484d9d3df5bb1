/*
 * Shows read-only labels on a page and keeps them in step with the data model. In the common path
 * UpdateDisplay asks GetUpdateFlags for changes, calls DisplayText when the result is nonzero, and
 * runs UpdateState either way. The description label hooks in at GetUpdateFlags: it stores a new
 * text and raises a flag, so the inherited UpdateDisplay shows it. The units label replaces
 * UpdateDisplay and writes to its window itself, while the plain static control refreshes state
 * and writes no text.
 */
#include "config/ui/controls/ctrl_static.h"

#include <vector>

#include "framework/model/data_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace Qzpf {

// ---- CStaticText ------------------------------------------------------------------------------

CStaticText::CStaticText(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                         std::string textKey, int textId)
    : CCtrlBase(owner, data, dialog, std::move(name), textId), textKey_(std::move(textKey)) {
    // The label is its own title: the title text goes into its own window.
    titleId_ = controlId_;
    titleWindow_ = window_;
}

void CStaticText::OnShowDisplay(int) {
    UpdateDisplay();
}

int CStaticText::UpdateDisplay() {
    if (GetUpdateFlags() != 0) DisplayText();
    UpdateState();
    return 0;
}

CStaticTextWithGroup::CStaticTextWithGroup(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                           std::string name, std::string textKey, int textId)
    : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), textId) {}

CStaticTextTitle::CStaticTextTitle(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                   std::string name, std::string textKey, int textId)
    : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), textId) {}

// ---- CStaticTextDescription -------------------------------------------------------------------

CStaticTextDescription::CStaticTextDescription(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                               std::string name, std::string textKey)
    : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}

// Compares the current option's description with the text on display and sets bit 1 only when they
// differ, so an unchanged description adds no redraw. Flags from the base class are kept either
// way.
int CStaticTextDescription::GetUpdateFlags() {
    int flags = CStaticText::GetUpdateFlags();
    const std::string feature = GetFeatureName();
    std::string option;
    // Without a feature or a readable option the old text stays. A readable option that has no
    // description is different: `description` stays empty, and the label is cleared below.
    if (feature.empty() || FAILED(data_->GetOption(feature, option))) return flags;
    std::vector<std::string> values;
    std::u16string description;
    if (data_->GetOptionAttributeValues(feature, option, "*Description:", values) == S_OK &&
        !values.empty())
        description = Utf8ToWide(values.front());
    if (description != GetDisplayText()) {
        SetDisplayText(description);
        flags |= 1;
    }
    return flags;
}

// ---- CStaticText_Units ------------------------------------------------------------------------

CStaticText_Units::CStaticText_Units(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                     std::string name, std::string textKey, int textId)
    : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), textId) {}

int CStaticText_Units::UpdateDisplay() {
    // The returned flags are not used, because the text is written on every call.
    GetUpdateFlags();
    std::string units;
    if (FAILED(data_->GetOption("Units", units))) units.clear();
    UINT id = 0;
    if (units == "Millimeter")
        id = 13093;
    else if (units == "Inches")
        id = 13094;
    else if (units == "Point")
        id = 35235;
    std::u16string text;
    // An unlisted unit leaves `id` at 0, which stops the test before the string is loaded. A
    // failed load ends the same way, with a blank label.
    if (id == 0 || !data_->LoadDefaultString(id, text)) text.clear();
    if (window_) SetWindowTextW(window_, text.c_str());
    UpdateState();
    return 0;
}

// ---- CStaticControl ---------------------------------------------------------------------------

CStaticControl::CStaticControl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

int CStaticControl::UpdateDisplay() {
    GetUpdateFlags();
    // A control without display info skips this step and still updates its own state.
    if (CDspInfo* info = GetDspInfo()) info->UpdateFeatureState();
    UpdateState();
    return 0;
}

}  // namespace Qzpf
