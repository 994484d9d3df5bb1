/*
 * Builds the texts of a conflict from display names and resource strings and shows them in a
 * message box. BuildConflictText makes the feature and option pair that fills both the main
 * paragraph and those for further settings; when it answers false, the main box is not shown,
 * while a further setting is merely left out. The base confirmations agree without asking, so a
 * derived class has to override them to hold a change back.
 */
#include "framework/constraints/cst_message.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/model/data_mgr.h"
#include "framework/model/os_helpers.h"
#include "framework/util/display_text.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

constexpr UINT kConflictCaptionId = 4013;
constexpr UINT kConflictTextId = 4014;
constexpr UINT kChangesTextId = 4015;
constexpr char kNoMessageMacro[] = "@CM_NoConstraintMessageFeatures";

// Header and footer positions: an empty option means "not printed".
constexpr std::array<std::string_view, 6> kPositionFeatures = {
    "HFUserNamePosition",   "HFUserIDPosition", "HFDocNamePosition",
    "HFPageNumberPosition", "HFDatePosition",   "HFTimePosition"};

bool IsPositionFeature(std::string_view feature) {
    return std::find(kPositionFeatures.begin(), kPositionFeatures.end(), feature) !=
           kPositionFeatures.end();
}

std::u16string OptionDisplayName(IDataMgr* dataMgr, const std::string& feature,
                                 const std::string& option) {
    std::u16string name;
    if (!dataMgr->GetOptionDisplayName(feature, option, name)) name.clear();
    return name;
}

}  // namespace

int CCstMessage::Show() {
    return 0;
}

bool CCstMessage::ConfirmFeature(const std::vector<CstRecord>&) {
    return true;
}

bool CCstMessage::ConfirmChange(const std::string&, const std::string&,
                                const std::vector<CstRecord>&) {
    return true;
}

// Without a data manager or a name the text comes out empty and no failure is reported;
// BuildConflictText gives up on an empty text.
void CCstMessage::GetDisplayText(const std::string& feature, std::u16string& text) {
    std::u16string name;
    IDataMgr* dataMgr = GetDataMgr();
    if (dataMgr == nullptr || !dataMgr->GetFeatureDisplayName(feature, name)) name.clear();
    text = RemoveMnemonics(SelectTextVariant(name, ""));
}

// A missing minimum counts as 0, but a missing maximum makes the whole answer false. The minimum
// is already written by then, so callers use the two only after true.
bool CCstMessage::GetLengthLimits(const std::string& feature, std::u16string& minimum,
                                  std::u16string& maximum) {
    IDataMgr* dataMgr = GetDataMgr();
    if (dataMgr == nullptr) return false;
    std::vector<std::string> values;
    minimum =
        FAILED(dataMgr->GetFeatureAttributeValues(feature, "*MinLength:", values)) || values.empty()
            ? u"0"
            : Utf8ToWide(values.front());
    // Emptied so that a minimum left here cannot pass for the maximum.
    values.clear();
    if (FAILED(dataMgr->GetFeatureAttributeValues(feature, "*MaxLength:", values)) ||
        values.empty())
        return false;
    maximum = Utf8ToWide(values.front());
    return true;
}

// Appends exactly two inserts, feature then option, or none at all: each false return comes before
// the first push. An option without a display text still counts as success and gives an empty
// second insert.
bool CCstMessage::BuildConflictText(const std::string& feature, const std::string& option,
                                    std::vector<std::u16string>& inserts) {
    IDataMgr* dataMgr = GetDataMgr();
    if (dataMgr == nullptr) return false;
    std::u16string display;
    GetDisplayText(feature, display);
    // A display text made as a template ("Set %s to On") gives its leading
    // words; a plain name is kept whole (cutting it after its last blank
    // would leave "Paper " of "Paper Size").
    std::u16string featureText =
        display.find(u"%s") != std::u16string::npos ? CutTextAtPlaceholder(display) : display;
    if (featureText.empty()) return false;

    // Features listed by this macro stay out of conflict messages; if it cannot be evaluated,
    // nothing is silenced.
    CstOptionSet silenced;
    if (dataMgr->EvaluateMacro(kNoMessageMacro, "", silenced) &&
        std::find(silenced.begin(), silenced.end(), feature) != silenced.end())
        return false;

    std::u16string optionText;
    // An empty watermark name borrows the text of Watermark's None. For any other, the text comes
    // from the data manager's own wmName value, not from the option passed in.
    if (feature == "wmName") {
        if (option.empty())
            optionText = OptionDisplayName(dataMgr, "Watermark", "None");
        else if (FAILED(dataMgr->GetOptionW("wmName", optionText)))
            optionText.clear();
    } else if (IsPositionFeature(feature)) {
        optionText = option.empty() ? OptionDisplayName(dataMgr, "HFUserIDToPrint", "Off")
                                    : OptionDisplayName(dataMgr, feature, option);
    } else if (feature == "HFFont") {
        optionText = Utf8ToWide(option);
    } else {
        optionText = OptionDisplayName(dataMgr, feature, option);
    }
    optionText = SelectTextVariant(optionText, "");
    inserts.push_back(RemoveMnemonics(featureText));
    inserts.push_back(RemoveMnemonics(optionText));
    return true;
}

std::u16string CCstMessage::LoadText(UINT id) {
    std::u16string text;
    IDataMgr* dataMgr = GetDataMgr();
    if (dataMgr == nullptr || !dataMgr->LoadResourceString(GetResourceKey(), id, text))
        text.clear();
    return text;
}

void CCstMessage::AddRecordParagraph(CMessage& message, const CstRecord& record) {
    std::vector<std::u16string> inserts;
    if (BuildConflictText(record.feature, record.option, inserts))
        message.AddParagraphFromId(kCstFurtherSettingId, std::move(inserts));
}

int CCstMessage::ShowText(UINT captionId, UINT textId, std::vector<std::u16string> inserts,
                          UINT style) {
    CMessage message = NewMessage(style);
    message.LoadCaption(captionId);
    message.AddParagraphFromId(textId, std::move(inserts));
    return message.Show();
}

// Answers false without a box when no text can be built for the changed feature. Its own records
// are skipped, as the first paragraph already names it: for Duplex with conflicts Duplex and
// PaperSize, the box holds 4014, one 4106 for PaperSize if that has a text, then 4015 and the
// solutions.
bool CCstMessage_08::ShowMessage(const std::string& feature, const std::string& option,
                                 const std::vector<CstRecord>& conflicts,
                                 const std::vector<CstRecord>& solutions) {
    std::vector<std::u16string> inserts;
    if (!BuildConflictText(feature, option, inserts)) return false;
    CMessage message = NewMessage(Style());
    message.LoadCaption(kConflictCaptionId);
    message.AddParagraphFromId(kConflictTextId, std::move(inserts));
    for (const CstRecord& record : conflicts)
        if (record.feature != feature) AddRecordParagraph(message, record);
    message.AddParagraphFromId(kChangesTextId, {});
    for (const CstRecord& record : solutions)
        if (record.feature != feature) AddRecordParagraph(message, record);
    // Older systems put the buttons right under the last line.
    if (!IsWindowsVistaOrLater()) message.AddParagraph(u"\n\n", {});
    return IsConsent(ShowBox(message));
}

// Virtual so that a derived class can show the box differently and keep the text built above.
int CCstMessage_08::ShowBox(CMessage& message) {
    return message.Show();
}

}  // namespace Qzpf
