// The paper menus' particular entries: the paper sizes, the trays with what
// each holds, and the three action items checked from settings.
#include <cstring>

#include "config/options/paper_texts.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/edit_text.h"
#include "config/ui/controls/menu_specific.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/base/text.h"
#include "platform/user/menu.h"

namespace Qzpf {
namespace {

// A setting that cannot be read counts as not holding the value, because the text is compared only
// after a successful read. The comparison is exact, so "true" does not match "True".
bool Holds(IDataMgr* data, const char* feature, const char* value) {
    std::string option;
    return SUCCEEDED(data->GetOption(feature, option)) && option == value;
}

}  // namespace

// ---- paper sizes ------------------------------------------------------------------------------

std::u16string CMenuItems_PaperSize::GetOptionItemText(int option) {
    CDspInfo* info = GetDspInfo();
    if (!info) return {};
    const std::u16string& text = info->GetOptionText(option);
    if (info->GetOptionName(option) != "SpecifySize") return text;
    // Both settings are read separately, so one that fails shows as 0 beside a valid other one.
    // The integer division below drops the last digit: 2100 is shown as 210, and so is 2105.
    LONG width = 0, length = 0;
    if (FAILED(data_->GetOptionInt("CustomPageWidth", &width))) width = 0;
    if (FAILED(data_->GetOptionInt("CustomPageLength", &length))) length = 0;
    // The description's text carries two "%s": width, then length.
    return FormatWide(
        text, {qz::ToUtf16(std::to_string(width / 10)), qz::ToUtf16(std::to_string(length / 10))},
        256);
}

// Returns -1 when the attribute cannot be read, has no data or is shorter than a LONG. That value
// is neither 0 nor within 1 to 3, so HasSeparatorAfter never places a separator on either side of
// such a size.
LONG CMenuItems_PaperSize::FormType(const std::string& option) {
    DWORD type = 0, size = 0;
    const BYTE* bytes = nullptr;
    LONG kind = 0;
    if (FAILED(data_->GetOptionAttribute("PaperSize", option.c_str(), "FormType", &type, &bytes,
                                         &size)) ||
        !bytes || size < sizeof kind)
        return -1;
    // Copied rather than read through a cast pointer, since a byte pointer promises no alignment
    // for a LONG.
    std::memcpy(&kind, bytes, sizeof kind);
    return kind;
}

// Answers and also records: the first call that finds the place stores the separator's command ID
// in separator_, and from then on the answer is false, which keeps the menu to one separator. With
// types A4 0, A3 0, Form1 2, the call for A4 sees A3 and says no, and the call for A3 sees Form1
// and says yes.
bool CMenuItems_PaperSize::HasSeparatorAfter(int option) {
    CDspInfo* info = GetDspInfo();
    if (separator_ || !info || FormType(info->GetOptionName(option)) != 0) return false;
    for (int next = option + 1; next < info->GetOptionCount(); ++next) {
        // Hidden sizes are passed over, so the first size that is not hidden decides alone.
        if (info->GetOptionState(next) == kStateHidden) continue;
        const LONG kind = FormType(info->GetOptionName(next));
        if (kind < 1 || kind > 3) return false;
        // The separator takes the next command ID.
        separator_ = GetNextCommandID();
        return true;
    }
    return false;
}

// Entries after the separator have IDs one higher than their place. With first ID 100 and the
// separator at 102, ID 101 gives 1, while 103 gives 3 and is reduced to 2.
int CMenuItems_PaperSize::IndexFromCommandID(WORD commandId) const {
    const int index = CMenuItems::IndexFromCommandID(commandId);
    return separator_ && commandId >= separator_ ? index - 1 : index;
}

// True means that the ID belongs to this entry, even when there is no info to act on. Only a
// foreign ID gives false.
bool CMenuItems_PaperSize::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    CDspInfo* info = GetDspInfo();
    if (!info) return true;
    const int shown = IndexFromCommandID(commandId);
    // Two counts are in use: shown leaves out hidden sizes and is what ChangeSelection takes,
    // while option counts them too and is what GetOptionName takes.
    const int option = info->ShownToIndex(shown);
    if (info->GetOptionName(option) == "SpecifySize") {
        // The custom size's dialog, without choosing it here.
        OnSelectAction(option);
        return true;
    }
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    CCstMessageCreator creator(data_, dlls, dialog_);
    info->ChangeSelection(&creator, shown);
    return true;
}

// ---- trays ------------------------------------------------------------------------------------

CMenuItems_InputBin::CMenuItems_InputBin(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                         std::string name, WORD firstCommandId)
    : CMenuItems(owner, data, dialog, std::move(name), firstCommandId) {
    // Filled once here and used again for each tray's text, so GetOptionItemText does not have to
    // gather the list per tray.
    ListPaperSizesOnSeveralTrays(severalTrays_, data_);
}

std::u16string CMenuItems_InputBin::GetOptionItemText(int option) {
    CDspInfo* info = GetDspInfo();
    if (!info) return {};
    const std::string& tray = info->GetOptionName(option);
    const std::u16string& name = info->GetOptionText(option);
    // These three show their name alone and leave before a tray number is looked up.
    if (tray == "Auto" || tray == "Auto_Type_Color" || tray == "Bypass") return name;
    // The name may carry variants for particular controls: "Tray 1\rMI_InputBin\rTray 1 (upper)"
    // becomes "Tray 1 (upper)" in the menu of that name.
    std::u16string text = SelectTextVariant(name, GetName());
    // The tray's place among the shown trays, as the device numbers them.
    const std::string n = std::to_string(GetTrayNumberOfBin(tray, data_));
    // One buffer serves all four calls below. Each fills part before add runs, and add copies it
    // out before the next call overwrites it, so the order of the calls is the order in the menu.
    std::u16string contents, part;
    auto add = [&](bool built) {
        if (!built) return;
        if (!contents.empty()) contents += u", ";
        contents += part;
    };
    add(GetPaperSizeMenuText("PaperSize_Tray" + n, part, data_, severalTrays_));
    add(GetTrayFeedDirectionText("PaperDirection_Tray" + n, part, data_));
    add(GetPaperTypeSummaryText(data_, "PaperType_Tray" + n, part));
    add(GetPaperColorSummaryText("PaperColor_Tray" + n, part, data_));
    if (!contents.empty()) text += u" - " + contents;
    return text;
}

// ---- action items -----------------------------------------------------------------------------

UINT CMenuAction_TransparencySeparators::GetMenuFlags() {
    std::string option;
    const bool on = SUCCEEDED(data_->GetOption("SeparatorOptions", option)) &&
                    (option == "Blank" || option == "Printed");
    // The check mark is added to the base flags, which stay as they are.
    return CMenuAction::GetMenuFlags() | (on ? MF_CHECKED : 0);
}

UINT CMenuAction_MixedSizeSettings::GetMenuFlags() {
    return CMenuAction::GetMenuFlags() |
           (Holds(data_, "EnableMixSizePrint", "True") ? MF_CHECKED : 0);
}

UINT CMenuAction_SeparatorsCovers::GetMenuFlags() {
    // One setting that is on is enough; the others may be off or unreadable.
    const bool on = Holds(data_, "AddFrontCover", "On") || Holds(data_, "AddBackCover", "On") ||
                    Holds(data_, "InsertSeparators", "On");
    return CMenuAction::GetMenuFlags() | (on ? MF_CHECKED : 0);
}

}  // namespace Qzpf
