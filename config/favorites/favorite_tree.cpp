/*
 * Fills a tree control with the settings of the current favourite, each shown as text and starred
 * where it differs from the default. CTreeView_Favorite::Rebuild copies the favourite's values
 * into the data manager, walks the layout from its top levels and restores the user's settings at
 * the end. For an element found, CFavNodeCreator picks a node class, and the node's Initialize
 * composes the text and builds the subtree below it. Nodes take their own value from the shared
 * cache but units, names and related settings from the data manager, so building has to happen
 * while the favourite is loaded there.
 */
#include "config/favorites/favorite_tree.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <set>
#include <span>

#include "config/favorites/favorite_cache.h"
#include "config/finishing/finishing_dialogs.h"
#include "config/finishing/mixed_size_paper.h"
#include "config/specialpages/sp_shared.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/creation/ctrl_creator.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/description/preconfig.h"
#include "framework/drawing/unit_value.h"
#include "framework/jobheader/dokvis_client.h"
#include "framework/model/data_mgr.h"
#include "framework/model/os_helpers.h"
#include "framework/util/display_text.h"
#include "framework/util/text_convert.h"
#include "platform/user/commctrl.h"
#include "platform/user/messages.h"

namespace Qzpf {
namespace favorite_tree {

// The first three IDs title the parts of a font node and the next four name its style.
// ResourceString looks them up in the data manager's default "String" DLLs.
constexpr UINT kFaceNameString = 20629;
constexpr UINT kHeightString = 20630;
constexpr UINT kStyleString = 20631;
constexpr UINT kRegularString = 20632;
constexpr UINT kItalicString = 20633;
constexpr UINT kBoldString = 20634;
constexpr UINT kBoldItalicString = 20635;
constexpr UINT kDefaultHFFontString = 20540;
constexpr UINT kRegularHorzString = 13423;
constexpr UINT kConverseHorzString = 13424;

// Reads the data manager, not the favourite cache. A failed read gives an empty string, so a test
// such as != "Off" is true for a setting that cannot be read.
std::string Setting(IDataMgr* data, const char* feature) {
    std::string option;
    if (FAILED(data->GetOption(feature, option))) option.clear();
    return option;
}

// A string that cannot be loaded becomes empty text, so a node loses a word of its caption rather
// than failing.
std::u16string ResourceString(IDataMgr* data, UINT id) {
    std::u16string dlls, text;
    data->GetDefaultDll("String", dlls);
    if (!data->LoadResourceString(dlls, id, text)) text.clear();
    return text;
}

// A failed enumeration counts as "not listed", which makes CNodeItem_Favorite::Initialize reject
// the node.
bool IsListedFeature(IDataMgr* data, const std::string& feature) {
    std::list<std::string> features;
    if (FAILED(data->GetFeatureNameList(features))) return false;
    return std::find(features.begin(), features.end(), feature) != features.end();
}

// The length features shown in the user's unit: {decimals, micrometres per stored unit}.
struct LengthFormat {
    // Digits after the point in millimetres; FormatNumber adds one more for inches.
    int decimals;
    int factor;
};

// On false the format is left untouched, and FormatNumber then prints the plain integer instead of
// a length.
bool FindLengthFormat(const std::string& feature, LengthFormat& format) {
    static const std::set<std::string> kTenths = [] {
        std::set<std::string> names = {"LeftRightShift",
                                       "UpDownShift",
                                       "Margins_Left",
                                       "Margins_Right",
                                       "Margins_Top",
                                       "Margins_Bottom",
                                       "TrimWidth",
                                       "TabMarginShiftValue",
                                       "FinishingSizeLength",
                                       "FinishingSizeWidth",
                                       "FinishingSizeShift_HeadTail",
                                       "FinishingSizeShift_Fore",
                                       "ImagePositionShift_Height",
                                       "ImagePositionShift_Width",
                                       "CoverPositionShift_Vertical",
                                       "CoverPositionShift_Horizontal",
                                       "TrimPositionShift_HeadTail",
                                       "TrimAngleShift_Head",
                                       "TrimAngleShift_Tail",
                                       "TrimAngleShift_Fore"};
        // Adds 24 names, from MarginsEntry1_Left to MarginsEntry6_Bottom, one for each side of six
        // entries.
        for (int entry = 1; entry <= 6; ++entry)
            for (const char* side : {"Left", "Right", "Top", "Bottom"})
                names.insert("MarginsEntry" + std::to_string(entry) + "_" + side);
        return names;
    }();
    // These are stored in the same unit as the tenths above, but are shown in millimetres without
    // decimals.
    static const std::set<std::string> kWhole = {"MarginShiftSide1",  "MarginShiftSide2",
                                                 "wmHorizontal",      "wmVertical",
                                                 "CenterMarginWidth", "CreepMarginSize"};
    static const std::set<std::string> kHundredths = {"NormalPaperCreepSize", "ThickPaperCreepSize",
                                                      "CreepSize"};
    if (kTenths.count(feature)) {
        // The stored unit is a tenth of a millimetre: 125 * 100 = 12500 micrometres, shown as
        // 12.5.
        format = {1, 100};
    } else if (kWhole.count(feature)) {
        format = {0, 100};
    } else if (kHundredths.count(feature)) {
        // The stored unit is a hundredth of a millimetre: 25 * 10 = 250 micrometres, shown as
        // 0.25.
        format = {2, 10};
    } else {
        return false;
    }
    return true;
}

// Decodes a favourite's hexadecimal LOGFONTW; false for a value that is none.
bool ReadFont(const std::u16string& text, LOGFONTW& font) {
    // Cleared first because the font node ignores the result. A decode that writes nothing then
    // leaves an empty face, height 0 and weight 0, which StyleString reads as regular.
    font = LOGFONTW{};
    return DecodeHexLogFont(WideToUtf8(text), font);
}

std::u16string FaceName(const LOGFONTW& font) {
    // The bound matters as well as the terminator: a face name that fills all LF_FACESIZE
    // characters has no zero at its end.
    size_t length = 0;
    while (length < LF_FACESIZE && font.lfFaceName[length] != 0) ++length;
    return std::u16string(reinterpret_cast<const char16_t*>(font.lfFaceName), length);
}

// Weight 0 means "don't care" and is treated like 400. A weight other than 0, 400 and 700, for
// example 600, gives 0, which the font node shows as an empty style.
UINT StyleString(const LOGFONTW& font) {
    const bool italic = font.lfItalic != 0;
    if (font.lfWeight == 400 || font.lfWeight == 0) return italic ? kItalicString : kRegularString;
    if (font.lfWeight == 700) return italic ? kBoldItalicString : kBoldString;
    return 0;
}

}  // namespace favorite_tree

using namespace favorite_tree;

// Decides whether a feature that opens no dialog or menu gets a node. Four names pass outright;
// the others need a GPD or PPD keyword map, or an OEM data type that denotes stored data.
bool IsFavoriteTreeFeature(IDataMgr* data, const std::string& feature) {
    if (feature == "SeparatorLocations" || feature == "MixPageSize" || feature == "Booklet" ||
        feature == "WarningDisplaying")
        return true;
    std::vector<std::string> values;
    if (SUCCEEDED(data->GetFeatureAttributeValues(feature, "*GPDKeywordMap:", values)) ||
        SUCCEEDED(data->GetFeatureAttributeValues(feature, "*PPDKeywordMap:", values)))
        return true;
    // A feature with neither keyword map nor data type is refused, as are the types NODATA and
    // TEMPORARY.
    const std::string type = FirstFeatureAttribute(data, feature, "*OEMDataType:");
    return !type.empty() && type != "NODATA" && type != "TEMPORARY";
}

// ---- the base node -----------------------------------------------------------------------------

CNodeItem_Favorite::CNodeItem_Favorite(CSystemUIInfo* owner, IDataMgr* data, HWND tree,
                                       std::string name, CFavoriteDataCache* cache,
                                       FavoriteLayoutItem item)
    // No dialog: the element's resource ID would name a control of the dialog.
    : CNodeItem(owner, data, nullptr, std::move(name), tree),
      cache_(cache),
      layout_(std::move(item)) {}

// Returns false when the node has nothing to show, and the builders then discard it together with
// its subtree. The text comes first because composing it also sets marked_.
bool CNodeItem_Favorite::Initialize(CToolTip*) {
    nodeText_ = BuildNodeText();
    // An element may refer to a feature the data manager does not list; it is dropped before any
    // work goes into its children.
    if (!layout_.feature.empty() && !IsListedFeature(data_, layout_.feature)) return false;
    BuildChildren();
    // A node with a feature stands on its own. A pure group needs at least one surviving child,
    // unless its class asks to be kept without any.
    return !layout_.feature.empty() || !children_.empty() || KeptWithoutChildren();
}

// A marked child opens this branch, and marking this node lets the same test succeed in its
// parent, so a changed value is not left hidden in a closed branch. The base call has to come
// first because item_ is tested afterwards.
void CNodeItem_Favorite::InsertInto(HTREEITEM parent) {
    CNodeItem::InsertInto(parent);
    const bool markedChild = std::any_of(children_.begin(), children_.end(), [](const auto& c) {
        auto* node = dynamic_cast<CNodeItem_Favorite*>(c.get());
        return node && node->IsMarked();
    });
    if (!markedChild || !item_) return;
    SendMessageW(treeWindow_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item_));
    SetMarked(true);
}

// Prefers the layout's own FavoriteName text and falls back to the feature's display name.
// Mnemonic markers are removed because they have no use in a tree caption.
std::u16string CNodeItem_Favorite::Label() {
    std::u16string label;
    std::u16string dlls;
    UINT id = 0;
    try {
        // A lookup that succeeds with ID 0 counts as no resource, which leaves the label empty for
        // the fallback below.
        if (data_->GetLayoutResource(name_.c_str(), "FavoriteName", dlls, id) && id != 0 &&
            !data_->LoadResourceString(dlls, id, label))
            label.clear();
    } catch (const std::exception&) {
        label.clear();
    }
    if (label.empty() && !layout_.feature.empty() &&
        !data_->GetFeatureDisplayName(layout_.feature, label))
        label.clear();
    return RemoveMnemonics(label);
}

// Besides returning the text, this sets marked_ for a value that is not the default. Callers that
// show the star must therefore call it before they read marked_.
std::u16string CNodeItem_Favorite::Value() {
    std::u16string text;
    bool isDefault = true;
    if (!cache_ || !cache_->GetValueText(layout_.feature, text, isDefault)) return {};
    // Only ever raised here, never cleared. Node classes with a stricter idea of "changed" assign
    // marked_ themselves after this call.
    if (!isDefault) marked_ = true;
    return text;
}

// Label "Copies" with value "3" gives "*Copies : 3" when marked. A Value() call inside the
// argument is safe in order, since arguments are evaluated before this body reads marked_.
std::u16string CNodeItem_Favorite::LeafText(const std::u16string& value) {
    return (marked_ ? u"*" : u"") + Label() + u" : " + value;
}

std::u16string CNodeItem_Favorite::OptionText(const std::string& feature,
                                              const std::string& option) {
    std::u16string text;
    if (!data_->GetOptionDisplayName(feature, option, text)) text.clear();
    static const std::set<std::string> kPaperFeatures = {
        "PaperSize",          "OutputPaperSize", "BookletOutputPaperSize",
        "wmPreviewPaperSize", "SPPaperSize",     "SPPaperSize2nd",
        "BodyPaperSize",      "FinishingSize",   "CoverPaperSize"};
    // For paper features the display text "unknown" is blanked; other features keep it as it is.
    if (text == u"unknown" && kPaperFeatures.count(feature)) text.clear();
    return text;
}

std::u16string CNodeItem_Favorite::BuildNodeText() {
    return Label();
}

// Turns the layout elements below this node into items, dropping those that deserve no node. A
// failed or throwing enumeration leaves the list empty, so the node simply has no children.
void CNodeItem_Favorite::CollectChildItems(std::vector<FavoriteLayoutItem>& items) {
    const int type = data_->GetLayoutTypeID(name_.c_str());
    std::list<std::string> elements;
    try {
        // A property sheet is read through its descendants, other kinds through their own layout.
        // The last argument differs between the two calls as well.
        if (type == kLayoutPropSheet ? !data_->EnumDescendants(name_.c_str(), elements, false)
                                     : !data_->EnumLayout(name_.c_str(), elements, true))
            return;
    } catch (const std::exception&) {
        return;
    }
    // Both sets live for one call, so a duplicate is suppressed only among the children of one
    // parent; the same feature may appear again in another branch.
    std::set<std::string> seenFeatures, seenGroups;
    bool independentScaling = false;
    for (const std::string& element : elements) {
        FavoriteLayoutItem item;
        item.control = element;
        item.kind = data_->GetLayoutTypeID(element.c_str());
        if (!data_->GetLayoutFeature(element.c_str(), item.feature)) item.feature.clear();
        if (type == kLayoutPropSheet) {
            // The elements of a sheet become groups themselves, so that CreateGenericNode makes a
            // branch and enumerates its contents in turn.
            item.group = element;
        } else if (!item.feature.empty()) {
            std::vector<std::string> action;
            // The second word of the action names the target: {"OpenMenu", "MN_SelectWatermark"}
            // gives the group MN_SelectWatermark, and the button's node becomes the branch for
            // that menu.
            if (SUCCEEDED(data_->GetFeatureAttributeValues(item.feature, "*Action:", action)) &&
                action.size() > 1 && (action[0] == "OpenDialog" || action[0] == "OpenMenu"))
                item.group = action[1];
        }
        // This range test, like the one for containers below, depends on the numeric order of the
        // layout kinds. A kind inserted between the two ends would be skipped too.
        if (item.kind >= kLayoutBitmap && item.kind <= kLayoutClickIcon) continue;
        // A feature with a group bypasses the filter, because its node stands for the dialog or
        // menu it opens and not only for a value.
        if (!item.feature.empty() && item.group.empty() &&
            !IsFavoriteTreeFeature(data_, item.feature))
            continue;
        const bool container = (item.kind >= kLayoutTab && item.kind <= kLayoutPropPage) ||
                               item.kind == kLayoutMenu || item.kind == kLayoutTree ||
                               item.kind == kLayoutNode;
        // Radio buttons, edit fields and the like can share one feature, and only the first gets a
        // node. Containers are neither tested nor recorded, so they do not block a later control.
        if (!container) {
            if ((!item.feature.empty() && seenFeatures.count(item.feature)) ||
                (!item.group.empty() && seenGroups.count(item.group)))
                continue;
            if (!item.feature.empty()) seenFeatures.insert(item.feature);
            if (!item.group.empty()) seenGroups.insert(item.group);
        }
        if (item.feature == "IndependentScaling" && !independentScaling) {
            independentScaling = true;
            CPreConfigInfo preconfig(data_->GetPrinterHandle(), nullptr);
            const auto& display = preconfig.Maps().display;
            const auto listed = display.find("IndependentScaling");
            if (listed == display.end() || listed->second == "SHOW") continue;
        }
        items.push_back(std::move(item));
    }
}

// Recursive through Initialize: a child has its whole subtree before it is added here. Null nodes
// and nodes whose Initialize fails are left out, and the survivors keep the layout's order.
void CNodeItem_Favorite::BuildChildren() {
    std::vector<FavoriteLayoutItem> items;
    CollectChildItems(items);
    CFavNodeCreator creator(owner_, data_, cache_, treeWindow_);
    for (const FavoriteLayoutItem& item : items)
        if (auto node = creator.CreateNode(item); node && node->Initialize(nullptr))
            children_.push_back(std::move(node));
}

// ---- leaf kinds --------------------------------------------------------------------------------

std::u16string CNodeItem_Favorite_Text::BuildNodeText() {
    std::u16string value = Value();
    // The text is replaced by as many asterisks as it has characters, so "abc" is shown as "***".
    // This has to precede LeafText, which copies the value into the caption.
    if (FirstFeatureAttribute(data_, layout_.feature, "*Security:") == "Encrypt")
        value.assign(value.size(), u'*');
    return LeafText(value);
}

// Removes the placeholders and unit hints a dialog label carries for its edit field. "Left [%s]"
// first becomes "Left []" and then "Left ".
std::u16string CNodeItem_Favorite_Number::CleanLabel(std::u16string label) {
    for (size_t at; (at = label.find(u"%s")) != std::u16string::npos;) label.erase(at, 2);
    for (size_t open; (open = label.find(u'[')) != std::u16string::npos;) {
        const size_t close = label.find(u']', open);
        // In "Width [mm]" the brackets are at 6 and 9, so 9 - 6 + 1 = 4 characters go. Without a
        // closing bracket the rest of the label is cut, which also guarantees that the loop ends.
        label.erase(open, close == std::u16string::npos ? std::u16string::npos : close - open + 1);
    }
    return label;
}

std::u16string CNodeItem_Favorite_Number::FormatNumber(IDataMgr* data, const std::string& feature,
                                                       LONG value) {
    char buffer[64] = {};
    // Scales are stored in hundredths: 12550 gives "125.50". The two-digit padding keeps 10005 at
    // "100.05" instead of "100.5".
    if (feature == "ScaleHorizontal" || feature == "ScaleVertical") {
        std::snprintf(buffer, sizeof buffer, "%d%c%02d", static_cast<int>(value / 100), '.',
                      static_cast<int>(value % 100));
        return Utf8ToWide(buffer);
    }
    LengthFormat format{};
    if (!FindLengthFormat(feature, format)) return Utf8ToWide(std::to_string(value));
    // Widened to 64 bits so that neither negating the smallest LONG nor multiplying by the factor
    // can overflow.
    int64_t shown = value;
    // With booklet trimming on, the display is half the paper's long edge minus the stored value.
    // For a long edge of 4200 and a stored 1500 that is 2100 - 1500 = 600, shown as 60.0 mm. If no
    // long edge is available, the stored value is shown.
    if (feature == "TrimWidth" && Setting(data, "BookletTrim") != "Off") {
        LONG longEdge = 0;
        if (StandardPaperLongEdge(data, longEdge)) shown = longEdge / 2 - shown;
    }
    CUnitValue length('.');
    // Only the magnitude is converted and the sign is put in front at the end: -25 for
    // LeftRightShift becomes 2500 micrometres, "2.5", and then "-2.5".
    length.SetValue((shown < 0 ? -shown : shown) * format.factor, CUnitValue::kMicrometre);
    // TabMarginShiftValue stays in millimetres even when the user's unit is inches.
    const bool inches = Setting(data, "Units") == "Inches" && feature != "TabMarginShiftValue";
    // An inch is 25.4 mm, so one extra decimal is needed to keep a comparable resolution.
    length.Format(buffer, sizeof buffer, inches ? format.decimals + 1 : format.decimals,
                  inches ? CUnitValue::kInch : CUnitValue::kMillimetre);
    return (shown < 0 ? u"-" : u"") + Utf8ToWide(buffer);
}

// Calls Value() first for its effect on marked_ and keeps its text as a fallback for a value that
// is not an integer. The caption is assembled here rather than in LeafText because the label must
// be cleaned first.
std::u16string CNodeItem_Favorite_Number::BuildNodeText() {
    const std::u16string text = Value();
    LONG value = 0;
    bool isDefault = true;
    const bool number = cache_ && cache_->GetValueInt(layout_.feature, value, isDefault);
    const std::u16string shown = number ? FormatNumber(data_, layout_.feature, value) : text;
    return (marked_ ? u"*" : u"") + CleanLabel(Label()) + u" : " + shown;
}

std::u16string CNodeItem_Favorite_PickOne::BuildNodeText() {
    // The cached value is an option name, which OptionText translates into the words the user
    // sees.
    return LeafText(OptionText(layout_.feature, WideToUtf8(Value())));
}

// ---- colour and font ---------------------------------------------------------------------------

std::u16string CNodeItem_Favorite_Color::BuildNodeText() {
    // Part 0 is the parent that carries the feature's label; parts 1 to 3 are its children, one
    // for each colour component.
    if (part_ == 0) return Label();
    LONG value = 0, fallback = 0;
    bool isDefault = true;
    if (!cache_) return Label();
    if (!cache_->GetValueInt(layout_.feature, value, isDefault)) value = 0;
    std::u16string defaultText;
    cache_->Store().GetDefaultValue(defaultText, layout_.feature);
    // Base 0 lets the default be written in decimal or with a 0x prefix. Empty text gives 0.
    fallback = std::strtol(WideToUtf8(defaultText).c_str(), nullptr, 0);
    // Red is in the lowest byte, as in a COLORREF. For 0x00FF8040 the shifts 0, 8 and 16 give R
    // 64, G 128 and B 255.
    const int shift = 8 * (part_ - 1);
    const DWORD component = (static_cast<DWORD>(value) >> shift) & 0xFF;
    // The star goes to the changed components only: with default 0 and value 0x0000FF, R is marked
    // while G and B are not.
    marked_ = !isDefault && component != ((static_cast<DWORD>(fallback) >> shift) & 0xFF);
    static constexpr const char16_t* kNames[] = {u"R", u"G", u"B"};
    return (marked_ ? u"*" : u"") + std::u16string(kNames[part_ - 1]) + u" : " +
           Utf8ToWide(std::to_string(component));
}

// Gives one item for the node's own control and feature, which BuildChildren uses for all three
// parts. A part returns nothing; without that test its Initialize would create parts again without
// end.
void CNodeItem_Favorite_Color::CollectChildItems(std::vector<FavoriteLayoutItem>& items) {
    if (part_ != 0) return;
    items.push_back({data_->GetLayoutTypeID(name_.c_str()), name_, layout_.feature, {}});
}

void CNodeItem_Favorite_Color::BuildChildren() {
    std::vector<FavoriteLayoutItem> items;
    CollectChildItems(items);
    if (items.empty()) return;
    CFavNodeCreator creator(owner_, data_, cache_, treeWindow_);
    for (LONG part : {1, 2, 3})
        if (auto node = creator.CreateNode(items.front(), part); node && node->Initialize(nullptr))
            children_.push_back(std::move(node));
}

// Part 0 is the parent with the label; part 1 shows the face name, part 2 the height and part 3
// the style. The parts decode the same stored font and compare only their own piece with the
// default.
std::u16string CNodeItem_Favorite_Font::BuildNodeText() {
    if (part_ == 0) return Label();
    bool isDefault = true;
    std::u16string text;
    if (cache_) cache_->GetValueText(layout_.feature, text, isDefault);
    std::u16string defaultText;
    if (cache_) cache_->Store().GetDefaultValue(defaultText, layout_.feature);
    // The description's own default when the store gives none.
    if (defaultText.empty())
        defaultText = Utf8ToWide(FirstFeatureAttribute(data_, layout_.feature, "*DefaultOption:"));
    LOGFONTW font{}, fallback{};
    // The results are not tested: both fonts start zeroed, so text that decodes to nothing is
    // compared as an empty font.
    ReadFont(text, font);
    ReadFont(defaultText, fallback);
    std::u16string value;
    bool differs = false;
    UINT title = 0;
    switch (part_) {
        case 1:
            title = kFaceNameString;
            value = FaceName(font);
            differs = value != FaceName(fallback);
            break;
        case 2:
            title = kHeightString;
            // The height is printed as stored in the LOGFONTW, including a minus sign if there is
            // one.
            value = Utf8ToWide(std::to_string(font.lfHeight));
            differs = font.lfHeight != fallback.lfHeight;
            break;
        default:
            title = kStyleString;
            if (const UINT style = StyleString(font)) value = ResourceString(data_, style);
            // Compares the style strings, not the weights, so weights 0 and 400 count as the same
            // style.
            differs = StyleString(font) != StyleString(fallback);
            break;
    }
    // Both conditions are needed: the font as a whole may differ from the default while this part
    // of it does not.
    marked_ = !isDefault && differs;
    return (marked_ ? u"*" : u"") + ResourceString(data_, title) + u" : " + value;
}

void CNodeItem_Favorite_Font::BuildChildren() {
    std::vector<FavoriteLayoutItem> items;
    CollectChildItems(items);
    if (items.empty()) return;
    CFavNodeCreator creator(owner_, data_, cache_, treeWindow_);
    // Sets the display order: face name, style, then height.
    for (LONG part : {1, 3, 2})
        if (auto node = creator.CreateNode(items.front(), part); node && node->Initialize(nullptr))
            children_.push_back(std::move(node));
}

// ---- the other kinds ---------------------------------------------------------------------------

std::u16string CNodeItem_Favorite_HFFont::BuildNodeText() {
    std::u16string value = Value();
    const std::u16string fallback = ResourceString(data_, kDefaultHFFontString);
    if (value.empty()) value = fallback;
    // Value() may have marked the node already; the mark survives only if the name shown also
    // differs from the default font's name. An empty value, replaced by that name, is therefore
    // unmarked.
    marked_ = marked_ && value != fallback;
    return LeafText(value);
}

std::u16string CNodeItem_Favorite_DelayedPrintTime::BuildNodeText() {
    // Called only for its effect on marked_; the text shown comes from the integer below.
    Value();
    LONG value = 0;
    bool isDefault = true;
    if (!cache_ || !cache_->GetValueInt(layout_.feature, value, isDefault)) value = 0;
    // Eight bytes hold the longest result, "255:255" with its terminator, because both numbers are
    // masked to one byte.
    char buffer[8] = {};
    // The second-lowest byte goes before the colon and the lowest after it: 3358 is 0x0D1E and
    // gives "13:30".
    std::snprintf(buffer, sizeof buffer, "%d:%d", static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>(value & 0xFF));
    return LeafText(Utf8ToWide(buffer));
}

// Joins the numbered features SeparatorLocation01 to SeparatorLocation20 in one caption, since the
// locations are stored one by one.
std::u16string CNodeItem_Favorite_SeparatorLocations::BuildNodeText() {
    std::u16string joined;
    bool any = false;
    for (int i = 1; i <= 20; ++i) {
        char feature[32];
        std::snprintf(feature, sizeof feature, "SeparatorLocation%02d", i);
        LONG value = 0;
        bool isDefault = true;
        // Zero is an unused slot and is skipped, so 5, 0 and 12 give "5,12".
        if (!cache_ || !cache_->GetValueInt(feature, value, isDefault) || value == 0) continue;
        any = true;
        if (!joined.empty()) joined += u",";
        joined += Utf8ToWide(std::to_string(value));
    }
    // One location that is set is enough for the star; the cache's default flag is not consulted
    // here.
    marked_ = any;
    return LeafText(joined);
}

std::u16string CNodeItem_Favorite_MixPageSize::BuildNodeText() {
    std::string paper, partner;
    bool isDefault = true;
    // The value is derived from PaperSize rather than from the node's own feature, and the star
    // follows PaperSize as well.
    if (cache_) cache_->GetValueUtf8("PaperSize", paper, isDefault);
    marked_ = !isDefault;
    std::u16string value;
    // A paper without a mixed-size partner leaves the value empty, but the node is still shown.
    if (GetMixedSizePartnerPaper(paper, partner)) value = OptionText("PaperSize", partner);
    return LeafText(value);
}

std::u16string CNodeItem_Favorite_MarginsEntryOtherSize::BuildNodeText() {
    std::string perSize;
    bool isDefault = true;
    if (cache_) cache_->GetValueUtf8("SpecifyMarginsPaperSize", perSize, isDefault);
    // Only when margins are given per paper size does the node take the "other size" name;
    // otherwise it keeps its ordinary label.
    if (perSize != "On") return Label();
    std::u16string text;
    if (!data_->GetFeatureDisplayName("MarginsEntry_OtherSize", text)) text.clear();
    return text;
}

std::u16string CNodeItem_Favorite_ProfileName::BuildNodeText() {
    const std::string option = WideToUtf8(Value());
    // The option "FileName" only says that a profile file is used, so the file's name is fetched
    // from a second setting. CreateSpecialNode makes this class for two features only, which is
    // why a two-way choice is enough.
    if (Setting(data_, layout_.feature.c_str()) == "FileName") {
        const char* setting =
            layout_.feature == "ProfileInputImage" ? "InputImageICCSetting" : "MonitorICCSetting";
        std::u16string file;
        if (FAILED(data_->GetOptionW(setting, file))) file.clear();
        return LeafText(file);
    }
    return LeafText(OptionText(layout_.feature, option));
}

std::u16string CNodeItem_Favorite_ImageOrder::BuildNodeText() {
    const std::string option = WideToUtf8(Value());
    // With two pages on a sheet these two orders have captions of their own; other combinations
    // use the option's normal display name.
    if (Setting(data_, "MultipleUp") == "2Up") {
        if (option == "Regular_Horz") return LeafText(ResourceString(data_, kRegularHorzString));
        if (option == "Converse_Horz") return LeafText(ResourceString(data_, kConverseHorzString));
    }
    return LeafText(OptionText(layout_.feature, option));
}

std::u16string CNodeItem_Favorite_SpecialPages::BuildNodeText() {
    if (isList_ || !element_) return Label();
    // Entries are starred without any comparison to a default, so InsertInto opens the list that
    // contains them.
    marked_ = true;
    return element_->GetPositionText(data_) + u" : " + element_->GetKindText(data_) + u" : " +
           element_->GetPaperDescription(data_);
}

// Only the list node has children. It decodes the SpecialPagesSummary block held by the data
// manager and makes one node for each decoded element.
void CNodeItem_Favorite_SpecialPages::BuildChildren() {
    if (!isList_) return;
    CSP_ListViewDisplayInfo* list = FindOrCreateSPListViewDisplayInfo(data_, kSPFavoriteList);
    if (!list) return;
    std::vector<BYTE> summary(kSPSummaryBufferSize);
    DWORD size = static_cast<DWORD>(summary.size());
    // size goes in as the capacity and comes back as the length. A failed read or a length beyond
    // the buffer is treated as an empty summary, so the span below stays within the vector.
    if (FAILED(data_->GetFeatureValue("SpecialPagesSummary", summary.data(), &size)) ||
        size > summary.size())
        size = 0;
    // The list is looked up before it is created, so it may still hold an earlier favourite's
    // elements. Without the reset, an empty summary would show those.
    if (size == 0)
        list->Reset();
    else
        list->SetSummary(data_, std::span<const BYTE>(summary.data(), size));
    // The node's own name is passed as the group because that is what CreateSpecialNode tests to
    // choose this class again for the entries.
    FavoriteLayoutItem child{layout_.kind, {}, {}, name_};
    CFavNodeCreator creator(owner_, data_, cache_, treeWindow_);
    for (const auto& element : list->Elements())
        if (auto node = creator.CreateNode(child, 0, element.get());
            node && node->Initialize(nullptr))
            children_.push_back(std::move(node));
}

// ---- the factory -------------------------------------------------------------------------------

template <typename Node>
std::unique_ptr<CNodeItem_Favorite> CFavNodeCreator::Make(std::string name,
                                                          const FavoriteLayoutItem& item) {
    return std::make_unique<Node>(owner_, data_, tree_, std::move(name), cache_, item);
}

// Null means "no node here", and the builders skip it. Only choosing and constructing the node is
// guarded; Initialize runs outside this handler.
std::unique_ptr<CNodeItem_Favorite> CFavNodeCreator::CreateNode(const FavoriteLayoutItem& item,
                                                                LONG part,
                                                                const CSPElement* element) {
    // A name the layout does not know (a stray action target) makes no node.
    try {
        return CreateKnownNode(item, part, element);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Filters out elements that do not belong in the tree, then tries the special classes before the
// generic ones. The order matters, because the generic step accepts whatever reaches it.
std::unique_ptr<CNodeItem_Favorite> CFavNodeCreator::CreateKnownNode(const FavoriteLayoutItem& item,
                                                                     LONG part,
                                                                     const CSPElement* element) {
    static const std::set<std::string> kOwnDialogs = {
        "DLG_D018_SaveSetting", "DLG_D019_LoadSetting", "DLG_D048_EditSetting",
        "DLG_D058_SaveSetting"};
    if (kOwnDialogs.count(item.group) || item.control == "CMB_T003_SelectFavoriteName" ||
        item.control == "TXT_T016_OutputBin")
        return nullptr;
    if (item.group == "MN_SelectWatermark" || item.control == "ND_T014_OpenEditWatermark") {
        std::u16string watermark;
        // The watermark branch appears only if a watermark is named. The name is read from the
        // data manager, which during a rebuild holds the favourite's value.
        if (FAILED(data_->GetOptionW("wmName", watermark)) || watermark.empty()) return nullptr;
    }
    if (item.control == "ND_T007_UseDocumentMonitor_Favorite" &&
        item.feature == "UseDocumentMonitor") {
        // The session is opened only to find out whether the document monitor can be used, and it
        // is closed again at once.
        const uintptr_t session = InitializeDokvis(0);
        if (!session) return nullptr;
        UnInitializeDokvis(session);
    }
    // This node is offered only on Windows versions before Vista.
    if (item.control == "ND_T007_CheckBufferSize_Favorite" && item.feature == "CheckBufferSize" &&
        IsWindowsVistaOrLater())
        return nullptr;
    if (item.control == "LST_T017_DualColorHue" || item.control == "RBN_T017_DualColorMode" ||
        item.control == "CMB_T011_DualColorHue" || item.control == "RBN_T011_DualColorMode")
        return nullptr;
    if (auto node = CreateSpecialNode(item, part, element)) return node;
    return CreateGenericNode(item);
}

std::unique_ptr<CNodeItem_Favorite> CFavNodeCreator::CreateSpecialNode(
    const FavoriteLayoutItem& item, LONG part, const CSPElement* element) {
    const std::string& f = item.feature;
    // Top-level items and special-page entries carry a group but no control, so the group then
    // serves as the node's name.
    const std::string& name = item.control.empty() ? item.group : item.control;
    if (f == "wmColor")
        return std::make_unique<CNodeItem_Favorite_Color>(owner_, data_, tree_, name, cache_, item,
                                                          part);
    if (f == "wmLogfont")
        return std::make_unique<CNodeItem_Favorite_Font>(owner_, data_, tree_, name, cache_, item,
                                                         part);
    if (f == "DelayedPrintTime") return Make<CNodeItem_Favorite_DelayedPrintTime>(name, item);
    if (f == "SeparatorLocations") return Make<CNodeItem_Favorite_SeparatorLocations>(name, item);
    // Shown as a pick-one list whatever input type its description declares, as are the three
    // paper sizes near the end.
    if (f == "OutputPaperSize") return Make<CNodeItem_Favorite_PickOne>(name, item);
    if (item.group == "TAB_T010_SpecialPages" || item.group == "DLG_D045_SpecialPages")
        return std::make_unique<CNodeItem_Favorite_SpecialPages>(owner_, data_, tree_, item.group,
                                                                 cache_, item, element);
    if (f == "MixPageSize") return Make<CNodeItem_Favorite_MixPageSize>(name, item);
    // Matches MarginsEntry1_PaperSize to MarginsEntry6_PaperSize: 12 letters, the digit at index
    // 12 and the suffix from 13. The length test comes first because compare would throw on a
    // start beyond the end and f[12] must exist.
    if (f.size() == std::strlen("MarginsEntry1_PaperSize") && f.rfind("MarginsEntry", 0) == 0 &&
        f.compare(13, std::string::npos, "_PaperSize") == 0 && f[12] >= '1' && f[12] <= '6') {
        std::string specify, perSize, own;
        bool isDefault = true;
        cache_->GetValueUtf8("SpecifyMargins", specify, isDefault);
        cache_->GetValueUtf8("SpecifyMarginsPaperSize", perSize, isDefault);
        cache_->GetValueUtf8(f, own, isDefault);
        if (specify == "Off" || perSize == "Off" || own == "NotDefined") return nullptr;
        return Make<CNodeItem_Favorite_MarginsEntry>(name, item);
    }
    if (item.control == "ND_D071_Margins_PaperSize") {
        std::string specify;
        bool isDefault = true;
        cache_->GetValueUtf8("SpecifyMargins", specify, isDefault);
        if (specify == "Off") return nullptr;
        return Make<CNodeItem_Favorite_MarginsEntryOtherSize>(name, item);
    }
    if (f == "ProfileInputImage" || f == "ProfileMonitor")
        return Make<CNodeItem_Favorite_ProfileName>(name, item);
    if (f == "ImageOrder") return Make<CNodeItem_Favorite_ImageOrder>(name, item);
    if (f == "HFFont") return Make<CNodeItem_Favorite_HFFont>(name, item);
    if (f == "BodyPaperSize" || f == "FinishingSize" || f == "CoverPaperSize")
        return Make<CNodeItem_Favorite_PickOne>(name, item);
    return nullptr;
}

// A group wins over a feature: an element that opens a dialog becomes a branch even if it also has
// a value.
std::unique_ptr<CNodeItem_Favorite> CFavNodeCreator::CreateGenericNode(
    const FavoriteLayoutItem& item) {
    if (!item.group.empty()) {
        std::string favoriteId;
        if (!data_->GetLayoutAttrID(favoriteId, "*FavoriteID:", item.group.c_str()))
            favoriteId.clear();
        // The name decides both the label and the layout element whose contents become children,
        // so a *FavoriteID can redirect the branch to a layout made for this tree.
        return Make<CNodeItem_Favorite>(favoriteId.empty() ? item.group : favoriteId, item);
    }
    if (item.feature.empty()) return Make<CNodeItem_Favorite>(item.control, item);
    const std::string input = FirstFeatureAttribute(data_, item.feature, "*InputType:");
    if (input == "Integer") return Make<CNodeItem_Favorite_Number>(item.control, item);
    if (input == "PickOne") return Make<CNodeItem_Favorite_PickOne>(item.control, item);
    // Input types other than Integer and PickOne end here and show the cached text unchanged,
    // apart from the masking of encrypted values.
    return Make<CNodeItem_Favorite_Text>(item.control, item);
}

// ---- the tree ----------------------------------------------------------------------------------

bool CTreeView_Favorite::Initialize(CToolTip*) {
    // The control's own window is the tree. Nothing is filled in yet; that waits until the display
    // is first updated.
    SetTreeWindow(window_);
    return true;
}

void CTreeView_Favorite::OnShowDisplay(int) {
    UpdateDisplay();
}

int CTreeView_Favorite::UpdateDisplay() {
    if (NeedsRebuild()) Rebuild();
    return 0;
}

// Not a pure query: on true it records the new state, so a second call returns false. The caller
// has to rebuild right after it. shown_ makes the first call return true even without a current
// favourite.
bool CTreeView_Favorite::NeedsRebuild() {
    CFavoriteEntry* entry = cache_ ? cache_->GetCurrent() : nullptr;
    const std::u16string stored = entry ? entry->storedName : std::u16string();
    // A second favourite of the same stored name (an imported copy) is
    // another favourite: the entry tells them apart.
    if (shown_ && stored == selected_ && entry == shownEntry_) return false;
    shown_ = true;
    selected_ = stored;
    shownEntry_ = entry;
    return true;
}

// The order is fixed: back up the user's settings, load the favourite, build the nodes, then fill
// the control. Without a cache or a tree window nothing is touched.
void CTreeView_Favorite::Rebuild() {
    if (!cache_ || !treeWindow_) return;
    CUICmd_SettingsBackup backup(data_);
    backup.Execute();
    // The user's settings come back however the building ends, an exception too.
    struct RestoreAtEnd {
        // A reference, so the backup has to be declared before this guard: locals are destroyed in
        // reverse order, and the restore then runs while the backup still exists.
        CUICmd_SettingsBackup& backup;
        ~RestoreAtEnd() { backup.Restore(); }
    } restore{backup};
    for (const std::string& feature : cache_->Store().GetStorableFeatures()) {
        std::u16string value;
        bool isDefault = true;
        // A feature without a value in the favourite keeps the user's current setting during the
        // build.
        if (!cache_->GetValueText(feature, value, isDefault)) continue;
        if (value.empty())
            data_->SetOption(feature, std::string());
        else
            data_->SetOptionW(feature, value);
    }
    DeleteChildren();
    // Deleting TVI_ROOT removes all items of the control at once.
    SendMessageW(treeWindow_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    BuildChildren();
    if (children_.empty()) SetState(kStateHidden, nullptr);
    // Insertion waits until the nodes are complete, because InsertInto examines the children and
    // their marks to decide what to expand.
    for (const auto& child : children_) child->InsertInto(TVI_ROOT);
    if (HTREEITEM root =
            reinterpret_cast<HTREEITEM>(SendMessageW(treeWindow_, TVM_GETNEXTITEM, TVGN_ROOT, 0)))
        SendMessageW(treeWindow_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE,
                     reinterpret_cast<LPARAM>(root));
    InvalidateRect(treeWindow_, nullptr, TRUE);
}

// The tree starts from the top levels of DOCPROP. A failed or throwing enumeration leaves it
// empty, and Rebuild then hides the control.
void CTreeView_Favorite::BuildChildren() {
    std::list<std::string> tops;
    try {
        if (!data_->EnumTopLevels("DOCPROP", tops)) return;
    } catch (const std::exception&) {
        return;
    }
    CFavNodeCreator creator(owner_, data_, cache_, treeWindow_);
    for (const std::string& top : tops) {
        // Control and feature stay empty and the element is passed as a group, so
        // CreateGenericNode makes a branch and applies a *FavoriteID if there is one.
        FavoriteLayoutItem item{kLayoutTab, {}, {}, top};
        if (auto node = creator.CreateNode(item); node && node->Initialize(nullptr))
            children_.push_back(std::move(node));
    }
}

}  // namespace Qzpf
