/*
 * Shows a layout tree as a page of the Windows common property sheet UI and keeps it in step with
 * the settings. InitTab finds the tree root, loads the settings and turns layout elements into
 * OPTITEM entries; AddTreePage then hands that array to the sheet. Later events arrive through
 * Trampoline and OnCallback, and the handlers write to CDataMgr and use RefreshItems to pull
 * values and constraint states back into the items. The items point into strings, parameters and
 * type records held by the tab, so these must keep their addresses while the page exists. A
 * changed item carries OPTIF_CHANGED, and the handler's return code tells the sheet to look for
 * it.
 */
#include "config/ui/display/dsp_tree_tab.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <stdexcept>

#include "config/core/prop_sheet.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/context_menu.h"
#include "config/ui/display/dsp_advanced.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/constraints/cst_handler.h"
#include "framework/constraints/cst_info.h"
#include "framework/features/font_substitute.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/os_helpers.h"
#include "framework/util/customize_info.h"
#include "framework/util/display_text.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"
#include "platform/modules/resource.h"
#include "platform/user/activation.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Layout types of the tree's elements.
constexpr int kLayoutTree = 29;
constexpr int kLayoutNode = 30;
// A first child of this type becomes the check box or button beside its parent's item; it gets an
// item of its own when AddOptItem is forced.
constexpr int kLayoutSubNode = 31;
// Constraint actions the items follow.
constexpr LONG kActChange = 2;
constexpr LONG kActSelectionChange = 3;
constexpr LONG kActSelection = 4;
constexpr LONG kActMarked = 5;
constexpr LONG kActNotAllow = 6;
constexpr LONG kActDimOut = 9;
// An action of 0 has no constant here. It means that no constraint applies, and it clears the
// disabled and hidden flags.
constexpr LONG kActHide = 10;
// Icons of the common UI: a heading, a plain option, a refused option.
constexpr ULONG_PTR kHeadingIcon = 64077;
constexpr ULONG_PTR kOptionIcon = 64072;
constexpr ULONG_PTR kRefusedIcon = 64002;
constexpr ULONG_PTR kCheckBoxIcon = 64710;
constexpr ULONG_PTR kTreePageIcon = 64062;

}  // namespace

// The constraint handler is fetched once and kept. UpdateItemState and UpdateCheckBoxState leave
// the flags alone when it is null.
CDspTreeTab::CDspTreeTab(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspTab(owner, data, std::move(name), permission), cstHandler_(data->GetCstHandler()) {}

CDspTreeTab::~CDspTreeTab() = default;

LONG_PTR CDspTreeTab::CreatePage() {
    return AddTreePage();
}

// The sheet needs a plain function, so this static one finds the tab through UserData, where
// AddTreePage stored its address. The tab must therefore outlive the page.
LONG CALLBACK CDspTreeTab::Trampoline(PCPSUICBPARAM param) {
    auto* tab = param ? reinterpret_cast<CDspTreeTab*>(param->UserData) : nullptr;
    return tab ? tab->OnCallback(param) : CPSUICB_ACTION_NONE;
}

// Fills the page and sheet structures and adds them to the owner's sheet; without an owner it
// returns 0. InitTab must have run before, since the names and items used here come from it. Both
// structures are members because the sheet goes on working with the pointers inside them after
// this method returns.
LONG_PTR CDspTreeTab::AddTreePage() {
    if (!owner_) return 0;
    page_ = DLGPAGE{};
    page_.cbSize = sizeof page_;
    page_.pTabName = tabName_.data();
    page_.DlgTemplateID = DP_STD_TREEVIEWPAGE;
    sheet_ = COMPROPSHEETUI{};
    sheet_.cbSize = sizeof sheet_;
    // Update permission is given to the sheet as a whole, even for a user who lacks it.
    // UpdateItemState then locks the items one by one, which lets Help and dialog buttons stay
    // usable.
    sheet_.Flags = CPSUIF_UPDATE_PERMISSION | CPSUIF_ABOUT_CALLBACK;
    sheet_.hInstCaller = GetModuleHandleW(nullptr);
    sheet_.pCallerName = callerName_.data();
    sheet_.UserData = reinterpret_cast<ULONG_PTR>(this);
    sheet_.pfnCallBack = &Trampoline;
    // From here on items_ must not grow or shrink: the sheet keeps this address and count, and
    // later changes are made to the entries in place.
    sheet_.pOptItem = items_.data();
    sheet_.cOptItem = static_cast<WORD>(items_.size());
    sheet_.pDlgPage = &page_;
    sheet_.cDlgPage = 1;
    sheet_.IconID = kTreePageIcon;
    sheet_.pOptItemName = itemListName_.data();
    sheet_.CallerVersion = 0x100;
    sheet_.OptItemVersion = 0x100;
    LONG_PTR result = 0;
    const LONG_PTR handle = owner_->AddComPropSheetPage(&sheet_, &result);
    // OnApplyNow needs this handle again to report the page's result.
    SetPageHandle(handle);
    return handle;
}

LONG CDspTreeTab::OnCallback(PCPSUICBPARAM param) {
    if (!param) return CPSUICB_ACTION_NONE;
    switch (param->Reason) {
        case CPSUICB_REASON_SEL_CHANGED:
            return OnItemValueChanged(param);
        case CPSUICB_REASON_PUSHBUTTON:
            return OnPushButton(param);
        case CPSUICB_REASON_ECB_CHANGED:
            return OnCheckBoxChanged(param);
        case CPSUICB_REASON_EXTPUSH:
            return OnExtPush(param);
        case CPSUICB_REASON_APPLYNOW:
            return OnApplyNow(param);
        case CPSUICB_REASON_OPTITEM_SETFOCUS:
            return UpdateActionButtonText(param);
        case CPSUICB_REASON_SETACTIVE:
            LoadDisplaySettings(true,
                                FindWindowExW(param->hDlg, nullptr, u"SysTreeView32", nullptr));
            return OnActivate(param);
        default:
            return CPSUICB_ACTION_NONE;
    }
}

// Looks up the element's "Name" resource and loads the string. The result is empty when the layout
// has no such resource.
std::u16string CDspTreeTab::ElementName(const std::string& element) {
    std::u16string dlls, text;
    UINT id = 0;
    if (ReadLayout([&] { return data_->GetLayoutResource(element.c_str(), "Name", dlls, id); }))
        data_->LoadResourceString(dlls, id, text);
    return text;
}

// Takes the first direct child that is a tree. When there is none, the root name is left as it
// was, and InitTab and BuildItems then test it for being empty.
bool CDspTreeTab::FindTreeRoot() {
    std::list<std::string> children;
    if (!ReadLayout([&] { return data_->EnumLayout(name_.c_str(), children, true); })) return false;
    for (const std::string& child : children)
        if (data_->GetLayoutTypeID(child.c_str()) == kLayoutTree) {
            SetTreeRootName(child);
            return true;
        }
    return false;
}

// The order matters: the root must be known before its name is read, and the settings must be
// loaded before BuildItems, whose refresh copies the current values into the items. A layout
// without a tree still gives a valid tab, with an empty item list.
bool CDspTreeTab::InitTab() {
    FindTreeRoot();
    tabName_ = ElementName(name_);
    callerName_.clear();
    itemListName_ = treeRootName_.empty() ? std::u16string() : ElementName(treeRootName_);
    data_->LoadSettings(owner_ ? owner_->Printer() : nullptr, 0, false, true);
    BuildItems();
    return true;
}

void CDspTreeTab::BuildItems() {
    std::list<std::string> children;
    if (!treeRootName_.empty() &&
        ReadLayout([&] { return data_->EnumLayout(treeRootName_.c_str(), children, true); }))
        for (const std::string& child : children) AddOptItem(child, false);
    // Sets the selections and states before the page exists, so that it opens with the current
    // values.
    RefreshItems();
}

// Collects what an item needs about one element. The display text is the feature's name, or the
// element's own name when it has no feature. The returned pointer goes into the item's UserData,
// so infos_ has to keep its entries in place as more are added.
CTreeItemInfo* CDspTreeTab::CreateItemInfo(const std::string& element) {
    CTreeItemInfo& info = infos_.emplace_back();
    info.element = element;
    std::u16string text;
    if (data_->GetLayoutFeature(element.c_str(), info.feature))
        data_->GetFeatureDisplayName(info.feature, text);
    else
        text = ElementName(element);
    info.displayName = SelectTextVariant(RemoveMnemonics(text), name_);
    if (!info.feature.empty()) data_->GetOptionNames(info.feature, info.optionNames, 0);
    std::list<std::string> children;
    // The first child alone decides about the extension, and it must be a sub-node with a feature.
    // Otherwise subFeature stays empty and the item gets neither check box nor button.
    if (ReadLayout([&] { return data_->EnumLayout(element.c_str(), children, true); }) &&
        !children.empty() && data_->GetLayoutTypeID(children.front().c_str()) == kLayoutSubNode &&
        data_->GetLayoutFeature(children.front().c_str(), info.subFeature)) {
        std::u16string sub;
        data_->GetFeatureDisplayName(info.subFeature, sub);
        info.subDisplayName = RemoveMnemonics(sub);
    }
    return &info;
}

PEXTCHKBOX CDspTreeTab::CreateExtCheckBox(CTreeItemInfo& info) {
    EXTCHKBOX& box = checkBoxes_.emplace_back();
    box.cbSize = sizeof box;
    // Points into the info's own string, so subDisplayName must not be changed once the box
    // exists.
    box.pTitle = info.subDisplayName.data();
    box.IconID = kCheckBoxIcon;
    return &box;
}

PEXTPUSH CDspTreeTab::CreateExtPush(CTreeItemInfo& info) {
    EXTPUSH& push = pushes_.emplace_back();
    push.cbSize = sizeof push;
    push.pTitle = info.subDisplayName.data();
    return &push;
}

// Adds one element and then its descendants, parents first, which is the order a tree view built
// from levels needs. An element that is not a node is skipped with its whole branch unless force
// is set. False means that nothing was added.
bool CDspTreeTab::AddOptItem(const std::string& element, bool force) {
    if (!force && data_->GetLayoutTypeID(element.c_str()) != kLayoutNode) return false;
    CTreeItemInfo* info = CreateItemInfo(element);
    OPTITEM item{};
    item.cbSize = sizeof item;
    // Layout levels count from the sheet, item levels from the tree. A layout level of 3 becomes
    // 1, while 2 and below become 0.
    item.Level = static_cast<BYTE>(std::max(0, data_->GetLayoutLevel(element.c_str()) - 2));
    item.Flags = OPTIF_CALLBACK;
    item.UserData = reinterpret_cast<ULONG_PTR>(info);
    item.pName = info->displayName.data();
    if (!info->feature.empty()) {
        std::vector<std::string> features;
        data_->GetFeatureNames(features);
        // The layout may name a feature that the current model does not have. The info added a
        // moment ago is still the last one, so pop_back removes the right entry, and the element's
        // children are skipped too.
        if (std::find(features.begin(), features.end(), info->feature) == features.end()) {
            infos_.pop_back();
            return false;
        }
        item.pOptType = CreateOptType(info->feature);
        if (!info->subFeature.empty()) {
            std::vector<std::string> action;
            // Without an "*Action:" attribute the sub-feature is a plain on/off value and gets a
            // check box; with one it gets a button.
            if (FAILED(data_->GetFeatureAttributeValues(info->subFeature, "*Action:", action))) {
                item.pExtChkBox = CreateExtCheckBox(*info);
            } else {
                DataMgrCustomizeSource source(data_);
                CCustomizeInfo customize(&source, nullptr);
                if (customize.IsLocked(info->subFeature.c_str())) {
                    // A locked sub-feature gets no button beside the item. Forcing the children
                    // instead lets its sub-node, which would fail the type test above, appear as
                    // an item of its own.
                    force = true;
                } else {
                    // The flag tells the sheet which member of the union is in use, since pExtPush
                    // and pExtChkBox share storage. The refresh and reset code tests the same flag
                    // before it treats the extension as a check box.
                    item.Flags = OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK;
                    item.pExtPush = CreateExtPush(*info);
                }
            }
        }
    } else {
        // For an item without an option type the sheet reads Sel as an icon ID.
        // UpdateItemSelection skips such headings, so the icon is not overwritten.
        item.Sel = static_cast<LONG_PTR>(kHeadingIcon);
    }
    AppendItem(item);
    std::list<std::string> children;
    if (ReadLayout([&] { return data_->EnumLayout(element.c_str(), children, true); }))
        for (const std::string& child : children) AddOptItem(child, force);
    return true;
}

// Walks the layout below the element with a stack instead of recursion and adds the features of
// every descendant it can read. The starting element's own features are not read. A branch that
// cannot be listed is passed over and the rest still counts.
void CDspTreeTab::CollectLayoutFeatures(const std::string& element,
                                        std::set<std::string>& features) {
    // Each element is visited once, which bounds the walk by the layout's size.
    std::set<std::string> seen{element};
    std::vector<std::string> pending{element};
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        std::list<std::string> children;
        if (!ReadLayout([&] { return data_->EnumLayout(name.c_str(), children, false); })) continue;
        for (std::string& child : children) {
            if (!seen.insert(child).second) continue;
            // Every feature the element may show, whichever branch of a
            // "*Switch:" the current settings choose.
            std::vector<std::string> used;
            if (ReadLayout([&] { return data_->EnumLayoutFeatures(child.c_str(), used); }))
                for (std::string& feature : used)
                    if (!feature.empty()) features.insert(std::move(feature));
            pending.push_back(std::move(child));
        }
    }
}

// Finds the features that no layout of this sheet places but that belong to its kind, so that they
// can be offered as detail items. The UI kind is compared directly with the feature type, and a
// tab without an owner counts as a document sheet. On failure the list stays empty.
void CDspTreeTab::CollectTreeFeatures(std::vector<std::string>& features) {
    features.clear();
    const int kind = owner_ ? owner_->UIKind() : kUIKindDocument;
    std::list<std::string> tops;
    if (!ReadLayout([&] {
            return data_->EnumTopLevels(kind == kUIKindDocument ? "DOCPROP" : "DEVPROP", tops);
        }))
        return;
    std::set<std::string> placed;
    for (const std::string& top : tops) CollectLayoutFeatures(top, placed);
    std::vector<std::string> all;
    if (FAILED(data_->GetFeatureNames(all))) return;
    for (std::string& feature : all)
        if (!placed.count(feature) && data_->GetFeatureType(feature) == static_cast<DWORD>(kind))
            features.push_back(std::move(feature));
}

void CDspTreeTab::AddDetailItems(const std::vector<std::string>& features) {
    // One less than the layout level, where AddOptItem takes two less, so these items sit one step
    // below the detail node. With a layout level of 3 the node is at 1 and its details at 2.
    const int level = data_->GetLayoutLevel(kDetailNode) - 1;
    for (const std::string& feature : features) {
        CTreeItemInfo& info = infos_.emplace_back();
        info.feature = feature;
        std::u16string text;
        data_->GetFeatureDisplayName(feature, text);
        info.displayName = SelectTextVariant(RemoveMnemonics(text), name_);
        data_->GetOptionNames(feature, info.optionNames, 0);
        OPTITEM item{};
        item.cbSize = sizeof item;
        item.Level = static_cast<BYTE>(std::clamp(level, 0, 255));
        item.Flags = OPTIF_CALLBACK;
        item.UserData = reinterpret_cast<ULONG_PTR>(&info);
        item.pName = info.displayName.data();
        item.pOptType = CreateOptType(feature);
        AppendItem(item);
    }
}

// The input type picks the control. Any other type gives null, and the item then has no value to
// change.
POPTTYPE CDspTreeTab::CreateOptType(const std::string& feature) {
    switch (data_->GetInputType(feature)) {
        case TVOT_UDARROW:
            return CreateRangeOptType(feature);
        case TVOT_COMBOBOX:
            return CreateListOptType(feature);
        case TVOT_PUSHBUTTON:
            return CreatePushButtonOptType(feature);
        default:
            return nullptr;
    }
}

// Builds one parameter per option. The position matters: Sel is an index that is looked up in the
// info's optionNames, so both lists must come from the same GetOptionNames call with the same
// arguments. The texts are kept in texts_ because the parameters hold bare pointers to them.
POPTTYPE CDspTreeTab::CreateListOptType(const std::string& feature) {
    std::vector<std::string> options;
    data_->GetOptionNames(feature, options, 0);
    std::vector<OPTPARAM>& params = params_.emplace_back(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        std::u16string& text = texts_.emplace_back();
        data_->GetOptionDisplayName(feature, options[i], text);
        params[i].cbSize = sizeof(OPTPARAM);
        params[i].pData = text.data();
        params[i].IconID = kOptionIcon;
    }
    return MakeComboOptType(params);
}

POPTTYPE CDspTreeTab::MakeComboOptType(std::vector<OPTPARAM>& params) {
    OPTTYPE& type = types_.emplace_back();
    type.cbSize = sizeof type;
    type.Type = TVOT_COMBOBOX;
    type.Count = static_cast<WORD>(params.size());
    // Points into the vector's storage, so the vector must not be resized afterwards.
    type.pOptParam = params.data();
    return &type;
}

// The up/down control takes two parameters and reads its limits from the second: the minimum from
// IconID and the maximum from lParam. With "*MinValue:" 1 and "*MaxValue:" 99 these become 1 and
// 99. A missing attribute leaves its limit at 0.
POPTTYPE CDspTreeTab::CreateRangeOptType(const std::string& feature) {
    std::vector<OPTPARAM>& params = params_.emplace_back(2);
    for (OPTPARAM& param : params) param.cbSize = sizeof(OPTPARAM);
    std::vector<std::string> values;
    if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "*MinValue:", values)) &&
        !values.empty())
        params[1].IconID = static_cast<ULONG_PTR>(std::strtol(values[0].c_str(), nullptr, 10));
    values.clear();
    if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "*MaxValue:", values)) &&
        !values.empty())
        params[1].lParam = std::strtol(values[0].c_str(), nullptr, 10);
    OPTTYPE& type = types_.emplace_back();
    type.cbSize = sizeof type;
    type.Type = TVOT_UDARROW;
    type.Count = 2;
    type.pOptParam = params.data();
    return &type;
}

POPTTYPE CDspTreeTab::CreatePushButtonOptType(const std::string&) {
    std::vector<OPTPARAM>& params = params_.emplace_back(1);
    params[0].cbSize = sizeof(OPTPARAM);
    params[0].Style = PUSHBUTTON_TYPE_CALLBACK;
    // For this button style pData carries the callback's address and not a text. A press then
    // reaches OnPushButton through Trampoline.
    params[0].pData = reinterpret_cast<LPWSTR>(&Trampoline);
    OPTTYPE& type = types_.emplace_back();
    type.cbSize = sizeof type;
    type.Type = TVOT_PUSHBUTTON;
    type.Count = 1;
    type.pOptParam = params.data();
    return &type;
}

// ---- Refresh ------------------------------------------------------------------------------------

bool CDspTreeTab::IsCheckBoxOn(const std::string& feature) {
    // A failed read counts as off. Both pairs of option names are in use, "On"/"Off" and
    // "True"/"False".
    std::string value;
    return SUCCEEDED(data_->GetOption(feature, value)) && (value == "On" || value == "True");
}

// Copies the feature's current value into Sel: the number itself for an up/down control, the
// option's index for a list. With the options "Off" and "On", the value "On" gives 1. A value that
// cannot be read or is not in the list leaves the selection as it is, and push buttons have none.
bool CDspTreeTab::UpdateItemSelection(OPTITEM& item) {
    CTreeItemInfo* info = InfoOf(item);
    if (!info || info->feature.empty() || !item.pOptType) return false;
    LONG_PTR sel = item.Sel;
    if (item.pOptType->Type == TVOT_UDARROW) {
        LONG value = 0;
        if (SUCCEEDED(data_->GetOptionInt(info->feature, &value))) sel = value;
    } else if (item.pOptType->Type == TVOT_COMBOBOX) {
        std::string current;
        if (SUCCEEDED(data_->GetOption(info->feature, current))) {
            auto it = std::find(info->optionNames.begin(), info->optionNames.end(), current);
            if (it != info->optionNames.end()) sel = it - info->optionNames.begin();
        }
    }
    if (sel == item.Sel) return false;
    item.Sel = sel;
    item.Flags |= OPTIF_CHANGED;
    return true;
}

// Brings every item up to date and tells whether anything changed, which the handlers turn into
// their return code. The results are joined with |=, which does not short-circuit, so each update
// runs even after an earlier one reported a change.
bool CDspTreeTab::RefreshItems() {
    bool changed = false;
    for (OPTITEM& item : items_) {
        changed |= UpdateItemState(item);
        changed |= UpdateItemSelection(item);
        CTreeItemInfo* info = InfoOf(item);
        if (info && item.pExtChkBox && !(item.Flags & OPTIF_EXT_IS_EXTPUSH)) {
            const bool on = IsCheckBoxOn(info->subFeature);
            if (on != ((item.Flags & OPTIF_ECB_CHECKED) != 0)) {
                // The flip is right because the line above has found the flag and the setting to
                // differ.
                item.Flags ^= OPTIF_ECB_CHECKED;
                item.Flags |= OPTIF_CHANGED;
                changed = true;
            }
            changed |= UpdateCheckBoxState(item);
        }
    }
    return changed;
}

// Applies the constraint state of the item's feature to its flags, then the states of its options,
// then the lock for users without permission. Headings have no feature and count as unconstrained.
bool CDspTreeTab::UpdateItemState(OPTITEM& item) {
    CTreeItemInfo* info = InfoOf(item);
    if (!info || !cstHandler_) return false;
    const DWORD before = item.Flags;
    const LONG action =
        info->feature.empty() ? 0 : cstHandler_->GetFeatureConstraintState(info->feature.c_str());
    if (action == kActDimOut) item.Flags |= OPTIF_DISABLED;
    if (action == kActHide) item.Flags |= OPTIF_HIDE;
    // An action from 1 to 8 does not lift the flags; it concerns the single options, which
    // UpdateOptionStates marks.
    if (action == 0) item.Flags &= ~(OPTIF_DISABLED | OPTIF_HIDE);
    if (item.pOptType && item.pOptType->Type == TVOT_COMBOBOX && UpdateOptionStates(item))
        item.Flags |= OPTIF_CHANGED;
    // Has to follow the clearing above: done earlier, an action of 0 would unlock the item again.
    if (owner_ && !owner_->Permission() && item.pOptType)
        item.Flags |= GetLockedItemFlags(info->feature, action, item.pOptType->Type);
    if (item.Flags == before) return false;
    item.Flags |= OPTIF_CHANGED;
    return true;
}

// Decides what a user without permission may still operate. Values are disabled, but "Help" and
// buttons that open a dialog stay usable, so the settings can still be looked at.
DWORD CDspTreeTab::GetLockedItemFlags(const std::string& feature, LONG action, BYTE type) {
    // Actions 9 and 10 have already disabled or hidden the item in UpdateItemState, so there is
    // nothing to add.
    if (action > 8) return 0;
    if (feature.empty() || type != TVOT_PUSHBUTTON) return OPTIF_DISABLED;
    if (feature == "Help") return 0;
    std::vector<std::string> values;
    if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "*Action:", values)) &&
        !values.empty() && values[0].rfind("OpenDialog", 0) == 0)
        return 0;
    return OPTIF_DISABLED;
}

// Does for the check box what UpdateItemState does for the item, using the sub-feature's state and
// the separate extension flags. The item can thus be enabled while its box is disabled, and the
// other way round.
bool CDspTreeTab::UpdateCheckBoxState(OPTITEM& item) {
    CTreeItemInfo* info = InfoOf(item);
    if (!info || !cstHandler_) return false;
    const DWORD before = item.Flags;
    switch (cstHandler_->GetFeatureConstraintState(info->subFeature.c_str())) {
        case kActDimOut:
            item.Flags |= OPTIF_EXT_DISABLED;
            break;
        case kActHide:
            item.Flags |= OPTIF_EXT_HIDE;
            break;
        case 0:
            item.Flags &= ~(OPTIF_EXT_DISABLED | OPTIF_EXT_HIDE);
            break;
        default:
            return false;
    }
    if (item.Flags == before) return false;
    item.Flags |= OPTIF_CHANGED;
    return true;
}

void CDspTreeTab::SetWarningIcon(OPTPARAM& param) {
    // Makes the sheet read IconID as an icon handle instead of a resource ID.
    param.Flags |= OPTPF_ICONID_AS_HICON;
    const bool vista = IsWindowsVistaOrLater();
    const UINT group = vista ? 7018 : 7019, icon = vista ? 3509 : 3510;
    std::u16string dlls;
    data_->GetDefaultDll("Layout", dlls);
    HMODULE module = data_->GetResourceModule(dlls, group, RT_GROUP_ICON, 0);
    // LR_SHARED leaves the icon with the system, so it must not be destroyed here. Repeated loads
    // of the same icon also give the same handle, which keeps UpdateOptionStates from seeing a
    // change on each refresh.
    param.IconID = reinterpret_cast<ULONG_PTR>(
        LoadImageW(module, MAKEINTRESOURCEW(icon), IMAGE_ICON, 0, 0, LR_SHARED));
}

// Marks each option of a list according to its constraint state and tells whether a flag or icon
// differs from before. Options are matched by name through optionNames, whose order is that of the
// parameters; the loop stops at the shorter of the two.
bool CDspTreeTab::UpdateOptionStates(OPTITEM& item) {
    CTreeItemInfo* info = InfoOf(item);
    if (!info || !item.pOptType || !item.pOptType->pOptParam) return false;
    CCstOptionsInfo states;
    data_->GetConstrainedOptions(0, 0, info->feature.c_str(), states);
    const bool warnings = IsWarningDisplayOn(data_->GetDeviceModelMgr());
    bool changed = false;
    for (size_t i = 0; i < info->optionNames.size() && i < item.pOptType->Count; ++i) {
        OPTPARAM& param = item.pOptType->pOptParam[i];
        const OPTPARAM before = param;
        // Each pass starts from the plain icon and cleared flags, so an option whose constraint
        // has gone returns to normal without a case of its own.
        param.IconID = kOptionIcon;
        auto entry =
            std::find_if(states.GetList().begin(), states.GetList().end(),
                         [&](const CstOptionState& s) { return s.option == info->optionNames[i]; });
        // The cleared bits include hide, disabled and the handle flag from SetWarningIcon. If the
        // handle flag stayed, the plain icon's ID would be taken for a handle.
        param.Flags &= ~0x0F;
        if (entry != states.GetList().end()) {
            switch (entry->state) {
                case kActHide:
                    param.Flags |= OPTPF_HIDE;
                    break;
                case kActDimOut:
                    param.Flags |= OPTPF_DISABLED;
                    break;
                case kActNotAllow:
                    param.IconID = kRefusedIcon;
                    break;
                case kActSelection:
                    SetWarningIcon(param);
                    break;
                case kActChange:
                case kActSelectionChange:
                    // With warnings switched off these options look like unconstrained ones,
                    // whereas a marked option below falls back to the refused icon and stays
                    // recognisable.
                    if (warnings) SetWarningIcon(param);
                    break;
                case kActMarked:
                    if (warnings)
                        SetWarningIcon(param);
                    else
                        param.IconID = kRefusedIcon;
                    break;
                default:
                    break;
            }
        }
        changed |= param.Flags != before.Flags || param.IconID != before.IconID;
    }
    return changed;
}

// ---- User actions -------------------------------------------------------------------------------

LONG CDspTreeTab::OnItemValueChanged(PCPSUICBPARAM param) {
    // Turns the new selection into the option value to store: an up/down position of 12 becomes
    // "12", a list index of 1 the second option name. An index outside the list is ignored. The
    // change goes through the constraint handler, and a false result ends the handling here.
    OPTITEM* item = param->pCurItem;
    CTreeItemInfo* info = item ? InfoOf(*item) : nullptr;
    if (!info || info->feature.empty() || !item->pOptType) return CPSUICB_ACTION_NONE;
    std::string value;
    if (item->pOptType->Type == TVOT_UDARROW)
        value = std::to_string(item->Sel);
    else if (item->Sel >= 0 && static_cast<size_t>(item->Sel) < info->optionNames.size())
        value = info->optionNames[static_cast<size_t>(item->Sel)];
    else
        return CPSUICB_ACTION_NONE;
    if (!data_->ChangeOptionWithCaption(info->feature, value, cstHandler_, param->hDlg))
        return CPSUICB_ACTION_NONE;
    std::vector<std::string> action;
    // The chosen option itself may ask for a dialog: the first action value is the command and the
    // second the dialog's name, hence the size test.
    if (SUCCEEDED(data_->GetOptionAttributeValues(info->feature, value, "*Action:", action)) &&
        action.size() > 1 && action[0] == "OpenDialog")
        OpenDialogByName(action[1], param->hDlg);
    // One change can alter the constraints on other features, so all items are refreshed and not
    // just this one.
    RefreshItems();
    return CPSUICB_ACTION_OPTIF_CHANGED;
}

LONG CDspTreeTab::OnCheckBoxChanged(PCPSUICBPARAM param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemInfo* info = item ? InfoOf(*item) : nullptr;
    if (!info || info->subFeature.empty()) return CPSUICB_ACTION_NONE;
    const bool checked = (item->Flags & OPTIF_ECB_CHECKED) != 0;
    std::vector<std::string> options;
    data_->GetOptionNames(info->subFeature, options, 0);
    std::string value;
    // The feature's own option names decide whether "On" or "True" is stored. If no name fits the
    // box's state, value stays empty and nothing is written.
    for (const std::string& option : options)
        if (checked ? (option == "On" || option == "True") : (option == "Off" || option == "False"))
            value = option;
    if (value.empty() || FAILED(data_->SetOption(info->subFeature, value)))
        return CPSUICB_ACTION_NONE;
    RefreshItems();
    return CPSUICB_ACTION_OPTIF_CHANGED;
}

// Creates the dialog by name, runs its command and returns the result, which the button handlers
// compare with IDOK. The result is 0 without an owner or when the name does not give a CDspDlg.
// The dialog lives until this method returns.
INT_PTR CDspTreeTab::OpenDialogByName(const std::string& dialogName, HWND parent) {
    if (!owner_) return 0;
    std::unique_ptr<CDspBase> display =
        CDspCreator::CreateDlgByName(*owner_, *data_, owner_->Permission(), dialogName);
    auto* dialog = dynamic_cast<CDspDlg*>(display.get());
    if (!dialog) return 0;
    dialog->SetParentWindow(parent);
    if (dialogName == "DLG_D027_EMailJobConfirmation")
        return CUICmd_OpenDlg_EmailJobConfirmation(dialog, data_).Execute();
    return CUICmd_OpenDlg(dialog, data_).Execute();
}

LONG CDspTreeTab::OnExtPush(PCPSUICBPARAM param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemInfo* info = item ? InfoOf(*item) : nullptr;
    if (!info || info->subFeature.empty()) return CPSUICB_ACTION_NONE;
    std::vector<std::string> action;
    if (SUCCEEDED(data_->GetFeatureAttributeValues(info->subFeature, "*Action:", action)) &&
        action.size() > 1 && action[0] == "OpenDialog" &&
        OpenDialogByName(action[1], param->hDlg) == IDOK)
        SendMessageW(GetParent(param->hDlg), PSM_CHANGED, reinterpret_cast<WPARAM>(param->hDlg), 0);
    return CPSUICB_ACTION_NONE;
}

// Three kinds of button end here: "Help" opens the tab's help topic, "Defaults" resets the items,
// and the rest follow their "*Action:" attribute. An action other than "OpenDialog" has no effect.
LONG CDspTreeTab::OnPushButton(PCPSUICBPARAM param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemInfo* info = item ? InfoOf(*item) : nullptr;
    if (!info) return CPSUICB_ACTION_NONE;
    if (info->feature == "Help") {
        std::u16string file;
        std::string topic;
        if (owner_ && owner_->GetHelpFile(file) && ReadLayout([&] {
                return data_->GetLayoutAttrID(topic, "*HelpTopic:", name_.c_str());
            }) &&
            !topic.empty())
            HtmlHelpW(GetDesktopWindow(), (file + u"::" + qz::ToUtf16(topic)).c_str(),
                      HH_DISPLAY_TOPIC, 0);
        return CPSUICB_ACTION_NONE;
    }
    if (info->feature == "Defaults") return ResetToDefaults();
    std::vector<std::string> action;
    if (SUCCEEDED(data_->GetFeatureAttributeValues(info->feature, "*Action:", action)) &&
        action.size() > 1 && action[0] == "OpenDialog" &&
        OpenDialogByName(action[1], param->hDlg) == IDOK) {
        SendMessageW(GetParent(param->hDlg), PSM_CHANGED, reinterpret_cast<WPARAM>(param->hDlg), 0);
        // The dialog may have changed settings that this tree shows, so the items are read again
        // after OK.
        return RefreshItems() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
    }
    return CPSUICB_ACTION_NONE;
}

LONG CDspTreeTab::ResetToDefaults() {
    // A feature back to its "DefaultOption" (one without it stays).
    auto reset = [&](const std::string& feature) {
        std::vector<std::string> values;
        if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "DefaultOption", values)) &&
            !values.empty())
            data_->SetOption(feature, values.front());
    };
    // Covers the features this tree shows, not all settings. A sub-feature is reset when it is a
    // check box; one behind a button belongs to that button's dialog and is left alone.
    for (const OPTITEM& item : items_) {
        CTreeItemInfo* info = InfoOf(item);
        if (!info || info->feature.empty()) continue;
        reset(info->feature);
        if (item.pExtChkBox && !(item.Flags & OPTIF_EXT_IS_EXTPUSH)) reset(info->subFeature);
    }
    return RefreshItems() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

LONG CDspTreeTab::OnApplyNow(PCPSUICBPARAM) {
    // Without permission nothing is applied, and the sheet is told of no action.
    if (!owner_ || !owner_->Permission()) return CPSUICB_ACTION_NONE;
    // A result of -1 means that the page was refused, and the returned code keeps the sheet open
    // so that the user can correct it.
    if (owner_->SetPageResult(reinterpret_cast<HANDLE>(GetPageHandle())) == -1)
        return CPSUICB_ACTION_NO_APPLY_EXIT;
    RefreshItems();
    return CPSUICB_ACTION_ITEMS_APPLIED;
}

// Runs each time the page is shown. The page's subclass is created and attached just once, while
// the tree is set up and resized on every activation.
LONG CDspTreeTab::OnActivate(PCPSUICBPARAM param) {
    if (!tabSubClass_) {
        SetTabSubClass(CreateTabSubClass());
        if (tabSubClass_) tabSubClass_->Attach(param->hDlg);
    }
    HWND tree = FindWindowExW(param->hDlg, nullptr, u"SysTreeView32", nullptr);
    if (tree) {
        SetupTreeView(tree);
        RECT page{}, rect{};
        GetClientRect(param->hDlg, &page);
        GetWindowRect(tree, &rect);
        // The tree's rectangle is in screen coordinates, but MoveWindow needs those of the page;
        // the 2 converts both corners of the rectangle.
        MapWindowPoints(nullptr, param->hDlg, reinterpret_cast<POINT*>(&rect), 2);
        // Uses the tree's left and top offsets as margins on the opposite sides too. On a page 300
        // wide with the tree at 7, the new width is 286.
        MoveWindow(tree, rect.left, rect.top, page.right - 2 * rect.left,
                   page.bottom - 2 * rect.top, TRUE);
    }
    return RefreshItems() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

// Gives the tree its help path and a new context menu. The path is the help file, followed by "::"
// and the topic when the layout names one for this tab.
void CDspTreeTab::SetupTreeView(HWND tree) {
    std::u16string help;
    if (owner_) owner_->GetHelpFile(help);
    std::string topic;
    if (ReadLayout([&] { return data_->GetLayoutAttrID(topic, "*HelpTopic:", name_.c_str()); }) &&
        !topic.empty())
        help += u"::" + qz::ToUtf16(topic);
    auto menu =
        std::make_unique<CContextMenu>(owner_, data_, tree, "MN_AdvancedContextMenu", 1, topic);
    // Prepare has to come before the move below, after which menu is empty and the subclass owns
    // the object.
    menu->Prepare();
    treeViewSubClass_.SetHelpPath(help);
    treeViewSubClass_.SetContextMenu(std::move(menu));
    treeViewSubClass_.Attach(tree);
}

LONG CDspTreeTab::UpdateActionButtonText(PCPSUICBPARAM param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemInfo* info = item ? InfoOf(*item) : nullptr;
    // Only push buttons are relabelled, and "OpenVersions" and "Defaults" keep their own text.
    if (!info || !item->pOptType || item->pOptType->Type != TVOT_PUSHBUTTON ||
        info->feature == "OpenVersions" || info->feature == "Defaults")
        return CPSUICB_ACTION_NONE;
    // Always the item's name with the "..." string once: rebuilt, never grown,
    // and the name alone when the string cannot be loaded.
    std::u16string dots;
    if (!data_->LoadDefaultString(4, dots)) dots.clear();
    buttonSubClass_.SetCaption(info->displayName + dots);
    HWND button = FindWindowExW(param->hDlg, nullptr, u"Button", nullptr);
    if (button) {
        // The subclass is attached the first time a button is found. Later calls change the
        // caption it holds and the window text.
        if (!buttonSubClass_.GetWindow()) buttonSubClass_.Attach(button);
        SetWindowTextW(button, buttonSubClass_.GetCaption().c_str());
    }
    return CPSUICB_ACTION_NONE;
}

// ---- The tree tabs of the factory ---------------------------------------------------------------

CDspAdvanced::CDspAdvanced(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspTreeTab(owner, data, std::move(name), permission) {
    // Virtual calls in a constructor do not reach a further derived class, and the qualified name
    // makes that plain. It runs in the body because the base class must be complete before the
    // items are built.
    CDspAdvanced::InitTab();
}

CDspAdvanced::~CDspAdvanced() = default;

CDspAdvancedConfiguration::CDspAdvancedConfiguration(CSystemUIInfo* owner, CDataMgr* data,
                                                     std::string name, BYTE permission)
    : CDspTreeTab(owner, data, std::move(name), permission) {
    // As in CDspAdvanced, the items are ready once the constructor returns, so CreatePage can be
    // called straight away.
    CDspAdvancedConfiguration::InitTab();
}

CDspAdvancedConfiguration::~CDspAdvancedConfiguration() = default;

}  // namespace Qzpf
