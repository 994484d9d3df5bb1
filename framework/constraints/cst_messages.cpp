/*
 * Puts up the constraint message boxes, filling resource strings with inserts such as display
 * names, length limits and lists of affected settings. Boxes of a single paragraph go through
 * ShowText; longer ones are assembled from NewMessage, LoadCaption and one AddParagraph call per
 * paragraph, then shown. Names are fetched through the virtual GetDisplayText, so a subclass can
 * change a name without rebuilding the box. Methods returning int generally hand back the box's
 * result, while those returning bool either pass it through IsConsent or answer true after merely
 * informing. Some give up before any box appears and answer false or 0 when a text or option they
 * need is unavailable.
 */
#include "framework/constraints/cst_messages.h"

#include <algorithm>

#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/util/customize_info.h"
#include "framework/util/display_text.h"
#include "framework/util/number_parse.h"
#include "framework/util/printer_id.h"
#include "framework/util/text_convert.h"
#include "platform/user/message_box.h"

namespace Qzpf {
namespace {

// The watermark's name is a text setting; the user knows it by the
// watermark feature's name.
const std::string& NamedFeature(const std::string& feature) {
    // Static because the function returns a reference: the substitute name has to outlive the
    // call. Any other feature comes back as the caller's own string, so the result must not be
    // kept longer than the argument.
    static const std::string watermark = "Watermark";
    return feature == "wmName" ? watermark : feature;
}

std::u16string Decimal(LONG value) {
    return Utf8ToWide(IntToString(value));
}

// Half of a length limit: the number of double-byte characters that fit.
std::u16string HalfOf(const std::u16string& maximum) {
    // The limit arrives as text, so it is parsed, halved and formatted again. Integer division
    // rounds down: "255" gives "127", since a last odd byte cannot hold a double-byte character.
    return Decimal(ParseIntAutoBase(WideToUtf8(maximum).c_str()) / 2);
}

// Reads a numeric global attribute and formats it as an insert. A missing data manager or a failed
// read is not reported to the caller; the empty text is parsed instead and the box still appears.
std::u16string GlobalNumber(IDataMgr* dataMgr, const char* keyword) {
    std::string text;
    if (dataMgr == nullptr || FAILED(dataMgr->GetGlobalAttributeString(keyword, text)))
        text.clear();
    return Decimal(ParseIntAutoBase(text.c_str()));
}

// The display name of a feature in the variant of `key`.
std::u16string VariantDisplayText(IDataMgr* dataMgr, const std::string& feature,
                                  std::string_view key) {
    std::u16string name;
    // The null test comes first so that the call is never made without a data manager. On failure
    // the name is cleared, so nothing half-filled reaches the variant selection.
    if (dataMgr == nullptr || !dataMgr->GetFeatureDisplayName(feature, name)) name.clear();
    // The variant is picked first and the mnemonic markers are removed from that one only.
    return RemoveMnemonics(SelectTextVariant(name, key));
}

}  // namespace

// GetDisplayText is virtual, so a subclass that overrides it also changes the name in every box
// built with this helper. CCstMessage_24_forRetrieveDocName relies on this and inherits Show
// unchanged.
std::u16string CCstFeatureMessage::FeatureText() {
    std::u16string text;
    GetDisplayText(feature_, text);
    return text;
}

// Shared body of CCstMessage_59, _60 and _61, which differ in style, string ids and what they do
// with the returned result. Records are listed as given, without removing duplicates.
int CCstFeatureMessage::ShowWithRecords(UINT style, UINT captionId, UINT textId,
                                        const std::vector<CstRecord>& records, UINT closingId) {
    CMessage message = NewMessage(style);
    message.LoadCaption(captionId);
    message.AddParagraphFromId(textId, {FeatureText(), Text()});
    for (const CstRecord& record : records) AddRecordParagraph(message, record);
    if (closingId != 0) message.AddParagraphFromId(closingId, {Text()});
    return message.Show();
}

int CCstFixedMessage::Show() {
    return ShowText(captionId_, textId_, {}, style_);
}

// Splits the bare name off the combined text, since the name and the two ends are separate
// inserts.
int CCstMessage_01::ShowMessage(const std::u16string& text, const std::u16string& from,
                                const std::u16string& to) {
    std::u16string name = text;
    const std::u16string range = u"[" + from + u"\uFF5E" + to + u"]";
    // The range is removed only if it matches exactly, including the full-width tilde. With from
    // "1" and to "99", "Copies [1～99]" becomes "Copies " with its trailing space; a text that
    // spells the range differently keeps it.
    if (const size_t at = name.find(range); at != std::u16string::npos) name.erase(at);
    // Only the first line feed becomes a space; later ones stay in the name.
    if (const size_t lf = name.find(u'\n'); lf != std::u16string::npos) name[lf] = u' ';
    return ShowText(4030, 4031, {name, from, to}, kCstStyleWarning);
}

int CCstMessage_05::ShowMessage(const std::u16string& text) {
    std::u16string minimum, maximum;
    GetLengthLimits(Feature(), minimum, maximum);
    return ShowText(4125, 4126, {text, minimum, maximum}, kCstStyleWarning);
}

bool CCstMessage_07::ConfirmChange(const std::string& feature, const std::string& option,
                                   const std::vector<CstRecord>& records) {
    std::vector<std::u16string> inserts;
    // Without a conflict text there is nothing to show, and the caller gets the same false as for
    // a refusal.
    if (!BuildConflictText(feature, option, inserts)) return false;
    CMessage message = NewMessage(kCstStyleWarning);
    message.LoadCaption(4011);
    message.AddParagraphFromId(4012, std::move(inserts));
    std::vector<std::string> listed;
    for (const CstRecord& record : records) {
        // Several records may name the same feature. The first one wins, whatever the later
        // options are: A=1, B=2, A=3 lists A=1 and B=2.
        if (std::find(listed.begin(), listed.end(), record.feature) != listed.end()) continue;
        listed.push_back(record.feature);
        AddRecordParagraph(message, record);
    }
    return IsConsent(message.Show());
}

// Same strings as CCstMessage_07, but in place of the records a second paragraph names the user ID
// setting that has to be filled in.
bool CCstMessage_07_forNullUserID::ShowMessage(const std::string& feature,
                                               const std::string& option) {
    std::vector<std::u16string> inserts;
    if (!BuildConflictText(feature, option, inserts)) return false;
    CMessage message = NewMessage(kCstStyleWarning);
    message.LoadCaption(4011);
    message.AddParagraphFromId(4012, std::move(inserts));
    std::u16string userId;
    GetDisplayText("SecurePrintUserID", userId);
    message.AddParagraphFromId(kCstFurtherSettingId, {userId, LoadText(4040)});
    return IsConsent(message.Show());
}

void CCstMessage_08_WithCheck::GetDisplayText(const std::string& feature, std::u16string& text) {
    // The qualified call goes straight to the base version; an unqualified one would call this
    // override again without end.
    CCstMessage_08::GetDisplayText(NamedFeature(feature), text);
}

// Replaces only the last step of the base class, the showing of the finished message. The check
// box is offered only if the printer can be identified, because the user's choice is kept per
// printer; otherwise the plain box is shown.
int CCstMessage_08_WithCheck::ShowBox(CMessage& message) {
    IDataMgr* dataMgr = GetDataMgr();
    std::u16string printerId;
    if (dataMgr == nullptr || !GetPrinterId(dataMgr->GetPrinterHandle(), printerId))
        return message.Show();
    // A driver customized to always warn keeps the question.
    DataMgrCustomizeSource source(dataMgr);
    // The customize object is given a pointer to the source, so the source is declared first and
    // is destroyed last.
    CCustomizeInfo customize(&source, nullptr);
    if (customize.IsLockedTo("WarningDisplaying", "Show")) return message.Show();
    return message.ShowWithCheck(IDOK, printerId);
}

int CCstMessage_10::ShowMessage(UINT captionId, UINT textId) {
    return ShowText(captionId, textId, {text_}, style_);
}

// Lists every stored record, whereas ConfirmChange ignores the stored ones and uses those passed
// to it.
int CCstMessage_16::Show() {
    return ShowMessage(4127, 4128, records_);
}

bool CCstMessage_16::ConfirmChange(const std::string& feature, const std::string& option,
                                   const std::vector<CstRecord>& records) {
    CMessage message = NewMessage(kCstStyleWarning);
    message.LoadCaption(4127);
    message.AddParagraphFromId(4128, {});
    // The user's own change is not news, so it is left out, but only if both feature and option
    // match. For a change to A=1, the record A=1 is skipped while A=2 and B=1 are listed. The box
    // appears even if no record remains.
    for (const CstRecord& record : records)
        if (record.feature != feature || record.option != option)
            AddRecordParagraph(message, record);
    message.Show();
    return true;
}

void CCstMessage_16::GetDisplayText(const std::string& feature, std::u16string& text) {
    CCstMessage::GetDisplayText(NamedFeature(feature), text);
}

// Public and with free string ids so that CCstMessage_34 and CCstMessage_35 can show the same kind
// of list under their own texts.
int CCstMessage_16::ShowMessage(UINT captionId, UINT textId,
                                const std::vector<CstRecord>& records) {
    CMessage message = NewMessage(kCstStyleWarning);
    message.LoadCaption(captionId);
    message.AddParagraphFromId(textId, {});
    for (const CstRecord& record : records) AddRecordParagraph(message, record);
    return message.Show();
}

int CCstMessage_24::Show() {
    std::u16string minimum, maximum;
    GetLengthLimits(Feature(), minimum, maximum);
    // The fourth insert gives the limit in double-byte characters, so a maximum of 32 is shown
    // together with 16.
    return ShowText(4016, 4017, {FeatureText(), minimum, maximum, HalfOf(maximum)},
                    kCstStyleWarning);
}

// Does not call the base version: the name comes from the variant chosen by the stored key, and it
// is empty text that goes into the selection if the lookup fails.
void CCstMessage_24_forRetrieveDocName::GetDisplayText(const std::string& feature,
                                                       std::u16string& text) {
    text = VariantDisplayText(GetDataMgr(), feature, variantKey_);
}

int CCstMessage_25::ShowMessage(UINT captionId, UINT textId, const std::string& feature,
                                const std::string& option, const std::vector<CstRecord>& records) {
    std::vector<std::u16string> inserts;
    // 0 tells the caller that no box was shown. Unlike CCstMessage_07, the list below keeps
    // repeated features.
    if (!BuildConflictText(feature, option, inserts)) return 0;
    CMessage message = NewMessage(kCstStyleWarning);
    message.LoadCaption(captionId);
    message.AddParagraphFromId(textId, std::move(inserts));
    for (const CstRecord& record : records) AddRecordParagraph(message, record);
    return message.Show();
}

int CCstMessage_25::ShowWithDefaultTexts(const std::string& feature, const std::string& option,
                                         const std::vector<CstRecord>& records) {
    return ShowMessage(4129, 4132, feature, option, records);
}

int CCstMessage_26::ShowMessage(const std::string& feature, const std::string& option,
                                const std::vector<CstRecord>& records) {
    // Borrows the box of CCstMessage_25 through a temporary object with the same data manager,
    // resource key and owner window. That object's own virtual methods apply, so an override in a
    // subclass of this class does not affect the names.
    CCstMessage_25 message(GetDataMgr(), GetResourceKey(), GetOwnerWindow());
    return message.ShowMessage(4133, 4134, feature, option, records);
}

int CCstMessage_29::Show() {
    return ShowText(4018, 4019, {FeatureText(), Decimal(value_)}, kCstStyleWarning);
}

int CCstMessage_30::Show() {
    return ShowText(4020, 4021, {FeatureText(), Text()}, kCstStyleOkCancel);
}

int CCstMessage_32::ShowMessage(UINT captionId, UINT textId) {
    return ShowText(captionId, textId, {}, kCstStyleWarning);
}

int CCstMessage_34::ShowMessage(const std::vector<CstRecord>& records) {
    CCstMessage_16 message(GetDataMgr(), GetResourceKey(), GetOwnerWindow());
    return message.ShowMessage(4135, 4136, records);
}

int CCstMessage_35::ShowMessage(const std::vector<CstRecord>& records) {
    CCstMessage_16 message(GetDataMgr(), GetResourceKey(), GetOwnerWindow());
    return message.ShowMessage(4137, 4138, records);
}

int CCstMessage_36::Show() {
    std::u16string value;
    IDataMgr* dataMgr = GetDataMgr();
    // If the current value cannot be read, the question is still asked, with an empty insert.
    if (dataMgr == nullptr || FAILED(dataMgr->GetOptionW(Feature(), value))) value.clear();
    return ShowMessage(value);
}

int CCstMessage_36::ShowMessage(const std::u16string& text) {
    return ShowText(4022, 4023, {text}, kCstStyleOkCancel);
}

int CCstMessage_41::Show() {
    std::u16string minimum, maximum;
    GetLengthLimits(Feature(), minimum, maximum);
    return ShowText(4067, 4068, {FeatureText(), minimum, maximum}, kCstStyleWarning);
}

// Built like CCstMessage_07_forNullUserID: first the conflict, then the setting still to be filled
// in. False means either no consent or no conflict text, in which case no box appeared.
bool CCstMessage_42_forNullMailboxNumber::ShowMessage(const std::string& feature,
                                                      const std::string& option) {
    std::vector<std::u16string> inserts;
    if (!BuildConflictText(feature, option, inserts)) return false;
    CMessage message = NewMessage(kCstStyleWarning);
    message.LoadCaption(4038);
    message.AddParagraphFromId(4039, std::move(inserts));
    std::u16string mailbox;
    GetDisplayText("MailboxNumber", mailbox);
    message.AddParagraphFromId(kCstFurtherSettingId, {mailbox, LoadText(4041)});
    return IsConsent(message.Show());
}

// Takes its first insert from a string id instead of a conflict text, so there is no early exit
// and the box is shown on each call. The variant keys select the wording for the retrieval type
// and the document name.
bool CCstMessage_42_forNullDocName::ShowMessage(UINT stringId, const std::string& feature) {
    CMessage message = NewMessage(kCstStyleWarning);
    message.LoadCaption(4038);
    message.AddParagraphFromId(
        4039, {LoadText(stringId),
               VariantDisplayText(GetDataMgr(), feature, "CMB_D005_RetrieveDocType")});
    message.AddParagraphFromId(
        kCstFurtherSettingId,
        {VariantDisplayText(GetDataMgr(), "RetrieveDocName", "EDT_D005_RetrieveDocName"),
         LoadText(4042)});
    return IsConsent(message.Show());
}

// Combines two sources: the folder's limits come from GetLengthLimits, the form name's maximum
// from a feature attribute. The halved number belongs to the folder's maximum.
int CCstMessage_48::Show() {
    std::u16string minimum, maximum;
    GetLengthLimits("FormFolder", minimum, maximum);
    std::vector<std::string> values;
    IDataMgr* dataMgr = GetDataMgr();
    if (dataMgr == nullptr ||
        FAILED(dataMgr->GetFeatureAttributeValues("FormName", "*MaxLength:", values)))
        values.clear();
    // Only the first attribute value counts. The empty test is needed because front() on an empty
    // vector is undefined; the insert is then left empty.
    const std::u16string nameMaximum = values.empty() ? u"" : Utf8ToWide(values.front());
    return ShowText(4069, 4070, {minimum, maximum, HalfOf(maximum), nameMaximum}, kCstStyleWarning);
}

int CCstMessage_54::Show() {
    std::u16string minimum, maximum;
    GetLengthLimits(Feature(), minimum, maximum);
    return ShowText(4024, 4025, {FeatureText(), minimum, maximum}, kCstStyleWarning);
}

int CCstMessage_55::ShowMessage(const std::string& feature, LONG value) {
    std::u16string display, minimum, maximum;
    GetDisplayText(feature, display);
    // Both ends are fetched together, but only the maximum goes into the box, next to the rejected
    // value.
    GetLengthLimits(feature, minimum, maximum);
    return ShowText(4026, 4027, {display, Decimal(value), maximum}, kCstStyleWarning);
}

int CCstMessage_57::Show() {
    return ShowText(4099, 4105, {FeatureText(), Text()}, kCstStyleWarning);
}

bool CCstMessage_59::ConfirmFeature(const std::vector<CstRecord>& records) {
    // The only one of the three ConfirmFeature boxes with a closing paragraph, and the only one
    // whose button decides the answer.
    return IsConsent(ShowWithRecords(kCstStyleOkCancel, 4139, 4140, records, 4141));
}

bool CCstMessage_60::ConfirmFeature(const std::vector<CstRecord>& records) {
    // The result is dropped on purpose, since the box only informs; the 0 leaves out the closing
    // paragraph.
    ShowWithRecords(kCstStyleWarning, 4142, 4143, records, 0);
    return true;
}

bool CCstMessage_61::ConfirmFeature(const std::vector<CstRecord>& records) {
    ShowWithRecords(kCstStyleWarning, 4146, 4147, records, 0);
    return true;
}

int CCstMessage_86::ShowMessage(const std::string& feature, const std::u16string& text1,
                                const std::u16string& text2) {
    std::u16string display;
    GetDisplayText(feature, display);
    CMessage message = NewMessage(kCstStyleWarning);
    message.LoadCaption(4097);
    message.AddParagraphFromId(4098, {display});
    // The caller's two texts are inserted as they are, so they must already be display texts.
    message.AddParagraphFromId(kCstFurtherSettingId, {text1, text2});
    return message.Show();
}

int CCstMessage_90::ShowMessage(UINT captionId, UINT textId) {
    return ShowText(captionId, textId, {FeatureText()}, kCstStyleWarning);
}

int CCstMessage_94::ShowMessage(UINT captionId, UINT textId) {
    // The box's result is returned unconverted, so the caller has to compare it with the Yes and
    // No button values itself.
    return ShowText(captionId, textId, {}, kCstStyleYesNo);
}

int CCstMessage_96::ShowMessage(const std::string& feature) {
    std::u16string display, minimum, maximum;
    GetDisplayText(feature, display);
    GetLengthLimits(feature, minimum, maximum);
    return ShowText(4095, 4096, {display, maximum}, kCstStyleWarning);
}

int CCstMessage_97::ShowMessage(UINT captionId, UINT textId, const std::u16string& text) {
    return ShowText(captionId, textId, {text}, kCstStyleYesNo);
}

int CCstMessage_98::ShowMessage(const std::u16string& text) {
    return ShowText(4077, 4078, {text}, kCstStyleWarning);
}

// The parameters are unnamed because the question depends only on the limit for shared forms, not
// on the change or its records.
bool CCstMessage_99::ConfirmChange(const std::string&, const std::string&,
                                   const std::vector<CstRecord>&) {
    return IsConsent(
        ShowText(4079, 4080, {GlobalNumber(GetDataMgr(), "*MaxCommonForm:")}, kCstStyleOkCancel));
}

bool CCstMessage_100::ConfirmChange(const std::string&, const std::string&,
                                    const std::vector<CstRecord>&) {
    IDataMgr* dataMgr = GetDataMgr();
    std::string shared;
    // Without the option it is unknown which limit applies, so nothing is shown and the change is
    // not confirmed.
    if (dataMgr == nullptr || FAILED(dataMgr->GetOption("ShareCustomForm", shared))) return false;
    // Every value except "Off" counts as shared: "On" reads "*MaxCommonForm:", "Off" reads
    // "*MaxLocalForm:".
    const char* keyword = shared != "Off" ? "*MaxCommonForm:" : "*MaxLocalForm:";
    ShowText(4081, 4082, {GlobalNumber(dataMgr, keyword)}, kCstStyleWarning);
    return true;
}

int CCstMessage_102::ShowMessage(UINT captionId, UINT textId) {
    return ShowText(captionId, textId, {}, kCstStyleOkCancel);
}

// Virtual, so that a dialog's subclass can supply its own box; the 0 here does not stand for any
// button.
int CCstMessage_Completed::ShowMessage() {
    return 0;
}

}  // namespace Qzpf
