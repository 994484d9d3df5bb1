/*
 * Runs modal dialogs and sheets with undo on Cancel, and puts features back to their defaults. The
 * dialog commands take a snapshot before opening and restore it on IDCANCEL; the derived dialog
 * commands then make their own corrections on the restored settings. The defaults commands first
 * build a feature list, filter it by attributes read from the data manager, and then reset what is
 * left. Resetting one target goes through the constraint engine in up to two passes, whereas
 * resetting everything writes most options directly and lets the document sheet's opening rules
 * settle them afterwards. Tab names are cached per printer model and shared by the whole process.
 */
#include "config/ui/commands/ui_cmd.h"

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>

#include "config/specialpages/sp_shared.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/constraints/cst_info.h"
#include "framework/description/user_registry_path.h"
#include "framework/devmode/sp_summary_reader.h"
#include "platform/base/text.h"
#include "platform/user/message_box.h"

namespace Qzpf {
namespace {

// Layout element types the defaults descend into.
constexpr int kLayoutMenu = 26;
constexpr int kLayoutTree = 29;
constexpr int kLayoutNode = 30;

// Keeps the order of first appearance, so a feature that several controls show is reset once, at
// its first place.
void AppendAbsent(FeatureList& list, const std::string& feature) {
    if (std::find(list.begin(), list.end(), feature) == list.end()) list.push_back(feature);
}

// The erase-remove idiom keeps the remaining entries in order, which matters because features are
// reset in list order and one reset can influence the next through the constraints.
template <typename Keep>
void KeepIf(FeatureList& list, Keep keep) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& feature) { return !keep(feature); }),
               list.end());
}

// The words of a data type: "STR(32)" is STR and 32.
std::vector<std::string> DataTypeWords(const std::string& type) {
    // Separators end a word, and empty words are dropped. In "STR(32)" the "(" closes "STR" and
    // the ")" closes "32", while a bare "STR" has no separator and is stored by the check after
    // the loop.
    std::vector<std::string> words;
    std::string word;
    for (char c : type) {
        if (c == '(' || c == ')' || c == ',' || c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Left out of a defaults run while "IsEnableChangeHF" is "True", so their current options survive
// it.
constexpr const char* kHeaderFooterFeatures[] = {"HFUserNameToPrint",
                                                 "HFUserIDToPrint",
                                                 "HFDocNameToPrint",
                                                 "HFPageNumberToPrint",
                                                 "HFDateToPrint",
                                                 "HFTimeToPrint",
                                                 "HFUserNamePosition",
                                                 "HFUserIDPosition",
                                                 "HFDocNamePosition",
                                                 "HFPageNumberPosition",
                                                 "HFDatePosition",
                                                 "HFTimePosition",
                                                 "HFFont",
                                                 "HFFontSize",
                                                 "HFFontBold",
                                                 "HFFontItalic",
                                                 "HFFontColor"};

// Left out when all defaults are restored. The names are compared exactly, so their spelling has
// to match the feature names of the description.
constexpr const char* kInternalStateFeatures[] = {
    "DecimalComma",         "IsEnableChangeHF",  "IsIEProtectedProcess", "CapsPapersChanged",
    "CapsInputBinsChanged", "CapsExtentChanged", "CapsOtherChanged",     "CapsbilitiesNotDefault"};

}  // namespace

INT_PTR CUICmd_SettingsBackup::Execute() {
    snapshot_ = data_->GetCurrentSettings();
    return 1;
}

// Without a snapshot this changes nothing and still returns 1, so the result does not tell whether
// anything was put back.
INT_PTR CUICmd_SettingsBackup::Restore() {
    if (snapshot_) data_->ApplySettings(*snapshot_);
    return 1;
}

// The snapshot has to be taken before Open(), since the dialog edits the live settings. Only
// IDCANCEL rolls back; any other result keeps what the dialog changed.
INT_PTR CUICmd_OpenDlg::Execute() {
    if (!dialog_) return 0;
    backup_.Execute();
    const INT_PTR result = dialog_->Open();
    if (result == IDCANCEL) {
        // Restoring comes before the hook: OnCancelled() must judge the settings from before the
        // dialog, and whatever it sets must not be overwritten by the snapshot.
        backup_.Restore();
        OnCancelled();
    }
    backup_.Clear();
    return result;
}

// Decides on the restored settings. Cancelling "DLG_D002_SecurePrint" with a "SecurePrintUserID"
// already stored leaves the job type alone, while an empty one sets "NormalPrint". A dialog name
// not listed here has no identity feature, so its text stays empty and it always falls back to
// "NormalPrint".
void CUICmd_OpenDlg_JobType::OnCancelled() {
    const char* identity = nullptr;
    if (dialogName_ == "DLG_D047_CreateBackgroundForm") identity = "FormName";
    if (dialogName_ == "DLG_D002_SecurePrint" || dialogName_ == "DLG_D003_SamplePrint")
        identity = "SecurePrintUserID";
    std::u16string text;
    if (identity && FAILED(data_->GetOptionW(identity, text))) text.clear();
    if (text.empty()) data_->SetOption("JobType", "NormalPrint");
}

// Setting the paper size to the option it already has looks redundant, but it sends the restored
// value through the constraint handler, which a plain restore of the snapshot does not do here. A
// size that cannot be read is skipped.
void CUICmd_OpenDlg_CustomPaperSize::OnCancelled() {
    ICstHandler* handler = data_->GetCstHandler();
    std::string option;
    if (SUCCEEDED(data_->GetOption("PaperSize", option)))
        data_->ChangeOptionWithCaption("PaperSize", option, handler, owner_);
    // The flag is raised through the constraints so that rules depending on it can run, then
    // lowered with a plain SetOption that passes no handler. It thus ends as "False" before the
    // output paper size is handled.
    data_->ChangeOptionWithCaption("IsCustomDlgReadyToClose", "True", handler, owner_);
    data_->SetOption("IsCustomDlgReadyToClose", "False");
    option.clear();
    if (SUCCEEDED(data_->GetOption("OutputPaperSize", option)))
        data_->ChangeOptionWithCaption("OutputPaperSize", option, handler, owner_);
}

// An address that cannot be read counts as empty. With an address present the restored settings
// stand; without one, the options from the solver's list are set, and if the solver reports
// failure nothing is changed.
void CUICmd_OpenDlg_EmailJobConfirmation::OnCancelled() {
    std::u16string address;
    if (FAILED(data_->GetOptionW("EMailAddress", address))) address.clear();
    if (!address.empty()) return;
    CFinalSolutionsInfo solutions;
    if (!data_->SolveConstraintFor(0, 0, "MailNotify", "Off", solutions)) return;
    for (const CstSolution& pair : solutions.GetSolutionList())
        data_->SetOption(pair.feature, pair.option);
}

INT_PTR CUICmd_OpenPropSheet::Execute() {
    if (!sheet_) return 0;
    backup_.Execute();
    std::vector<std::string> action;
    // Only an exact S_OK with three values selects a page, the third value being its name. In any
    // other case the sheet opens without a start page being requested.
    if (data_->GetFeatureAttributeValues(feature_, "*Action:", action) == S_OK &&
        action.size() == 3)
        sheet_->FindStartPage(action[2]);
    const INT_PTR result = sheet_->Open();
    if (result == IDCANCEL) backup_.Restore();
    backup_.Clear();
    return result;
}

// ---- Defaults ---------------------------------------------------------------------------------

bool CUICmd_DefaultBase::Attribute(const std::string& feature, const char* keyword,
                                   std::vector<std::string>& values) {
    // Clearing first means a failed lookup cannot leave values of an earlier keyword behind, which
    // matters to callers that reuse one vector for several lookups.
    values.clear();
    return SUCCEEDED(data_->GetFeatureAttributeValues(feature, keyword, values));
}

void CUICmd_DefaultBase::RemoveInvocationFeatures(FeatureList& list) {
    KeepIf(list, [&](const std::string& f) { return !IsInvocationFeature(f); });
}

void CUICmd_DefaultBase::KeepStoredFeatures(FeatureList& list) {
    KeepIf(list, [&](const std::string& f) { return HasStoredData(f); });
}

void CUICmd_DefaultBase::KeepResettableFeatures(FeatureList& list) {
    KeepIf(list, [&](const std::string& f) { return IsResettableFeature(f); });
}

// A GPD or PPD keyword mapping is enough on its own. Otherwise the feature needs an
// "*OEMDataType:" other than "NODATA"; the attribute without a value also counts as stored, and a
// feature with none of the three attributes does not.
bool CUICmd_DefaultBase::HasStoredData(const std::string& feature) {
    std::vector<std::string> values;
    if (Attribute(feature, "*GPDKeywordMap:", values) ||
        Attribute(feature, "*PPDKeywordMap:", values))
        return true;
    return Attribute(feature, "*OEMDataType:", values) &&
           (values.empty() || values.front() != "NODATA");
}

// Differs from HasStoredData() only in the excluded type: "TEMPORARY" fails here but passes there,
// and "NODATA" the other way round.
bool CUICmd_DefaultBase::IsResettableFeature(const std::string& feature) {
    std::vector<std::string> values;
    if (Attribute(feature, "*GPDKeywordMap:", values) ||
        Attribute(feature, "*PPDKeywordMap:", values))
        return true;
    return Attribute(feature, "*OEMDataType:", values) &&
           (values.empty() || values.front() != "TEMPORARY");
}

bool CUICmd_DefaultBase::IsInvocationFeature(const std::string& feature) {
    std::vector<std::string> values;
    return Attribute(feature, "*InvocationFeature:", values) && !values.empty() &&
           values.front() == "True";
}

// Needs a second word after the kind: "STR(32)" gives "STR" and "32" and matches "STR", but a
// plain "STR" does not. The second word is not checked to be a number.
bool CUICmd_DefaultBase::HasDataTypeWithLength(const std::string& feature, const char* kind) {
    std::vector<std::string> values;
    if (!Attribute(feature, "*DataType:", values) || values.empty()) return false;
    const std::vector<std::string> words = DataTypeWords(values.front());
    return words.size() >= 2 && words.front() == kind;
}

bool CUICmd_DefaultBase::IsStringFeature(const std::string& feature) {
    return HasDataTypeWithLength(feature, "STR");
}

bool CUICmd_DefaultBase::IsByteArrayFeature(const std::string& feature) {
    return HasDataTypeWithLength(feature, "BYTE");
}

void CUICmd_DefaultBase::FilterByUIKind(FeatureList& list) {
    KeepIf(list, [&](const std::string& f) {
        std::vector<std::string> type;
        // A feature without "*Featuretype:" is not a printer property, so it belongs to the
        // document sheet.
        const bool printer = Attribute(f, "*Featuretype:", type) && !type.empty() &&
                             type.front() == "PRINTER_PROPERTY";
        return uiKind_ == 1 ? !printer : printer;
    });
}

void CUICmd_DefaultBase::RemoveExternalFeatures(FeatureList& list) {
    KeepIf(list, [&](const std::string& f) {
        std::vector<std::string> kind;
        return !(Attribute(f, "*OEMDataType:", kind) && !kind.empty() &&
                 kind.front() == "EXTERNAL");
    });
}

// Does nothing unless the switch reads exactly "True"; a failed read counts as off, and the header
// and footer features then stay in the list and are reset with the others.
void CUICmd_DefaultBase::RemoveHeaderFooterFeatures(FeatureList& list) {
    std::string enabled;
    if (FAILED(data_->GetOption("IsEnableChangeHF", enabled)) || enabled != "True") return;
    KeepIf(list, [](const std::string& f) {
        return std::find_if(std::begin(kHeaderFooterFeatures), std::end(kHeaderFooterFeatures),
                            [&](const char* hf) { return f == hf; }) ==
               std::end(kHeaderFooterFeatures);
    });
}

// Without a special-pages list the feature is left as it is. The order matters: the list is
// emptied and its last operation recorded before the summary is built from it, and a null block is
// not written.
void CUICmd_DefaultBase::ResetSpecialPagesSummary() {
    CSP_ListViewDisplayInfo* list = GetSheetSPList(data_);
    if (list == nullptr) return;
    // The list is emptied as "delete all" empties it, so that undo brings it back.
    list->ClearAndSync(data_);
    list->SetLastOperation(kSPOpDeleteAll);
    DWORD length = 0;
    if (const BYTE* block = list->BuildSummary(length))
        data_->SetFeatureValue("SpecialPagesSummary", block, length);
}

// Special pages and strings are picked out first because a plain option reset does not suit them.
// Neither of those two paths uses `tryChange`, so they bypass the constraint handler in both
// modes.
void CUICmd_DefaultBase::ResetFeatures(const FeatureList& list, bool tryChange) {
    for (const std::string& feature : list) {
        if (feature == "SpecialPagesSummary")
            ResetSpecialPagesSummary();
        else if (IsStringFeature(feature))
            ResetStringFeature(feature);
        else
            ResetFeature(feature, tryChange);
    }
}

void CUICmd_DefaultBase::ResetStringFeature(const std::string& feature) {
    std::string option;
    // Unlike ResetFeature(), a string feature without a default is emptied, not skipped.
    // CUICmd_Default never gets that far with one, since CollectChangedFeatures() drops features
    // that have no default.
    if (!DefaultOf(feature, option)) option.clear();
    // An empty text is no failed conversion: it is set as it is.
    if (option.empty())
        data_->SetOption(feature, option);
    else
        data_->SetOptionW(feature, qz::ToUtf16(option));
}

// Separates no default at all (false) from an empty default (true with an empty option); callers
// rely on that difference.
bool CUICmd_DefaultBase::DefaultOf(const std::string& feature, std::string& option) {
    std::vector<std::string> values;
    if (!Attribute(feature, "DefaultOption", values)) return false;
    // An empty default ("") has no value of its own.
    option = values.empty() ? std::string() : values.front();
    return true;
}

void CUICmd_DefaultBase::ResetFeature(const std::string& feature, bool tryChange) {
    std::string option;
    if (!DefaultOf(feature, option)) return;
    std::string current;
    // An unreadable option counts as empty, so it is still reset unless the default is empty too.
    if (FAILED(data_->GetOption(feature, current))) current.clear();
    // "SpecifyZoomValue" is written even when it already equals its default, matching the same
    // exception in CollectChangedFeatures().
    if (current == option && feature != "SpecifyZoomValue") return;
    if (tryChange)
        data_->TryChangeOption(feature, option, data_->GetCstHandler());
    else
        data_->SetOption(feature, option);
}

// The list is built once, but the differences are collected anew for each pass. If resetting A
// makes a constraint move B off its default, the second pass resets B. The limit of two ends the
// loop even when constraints keep pulling features away from their defaults. A readable
// "SpecifyZoomValue" with a default always counts as changed, so it causes both passes to run.
INT_PTR CUICmd_Default::Execute() {
    const FeatureList list = BuildFeatureList();
    for (int pass = 0; pass < 2; ++pass) {
        FeatureList changed;
        if (CollectChangedFeatures(list, changed) == 0) break;
        ResetFeatures(changed, true);
    }
    return 1;
}

FeatureList CUICmd_Default::BuildFeatureList() {
    std::vector<std::string> targets;
    CollectTargets(target_, targets);
    FeatureList list;
    for (const std::string& name : targets) CollectFeatures(name, list);
    FilterByUIKind(list);
    KeepStoredFeatures(list);
    RemoveHeaderFooterFeatures(list);
    return list;
}

const std::vector<std::string>& SheetTabNames(IDataMgr* data) {
    static std::mutex lock;
    static std::map<std::u16string, std::vector<std::string>> tabsByModel;
    // Held while the layout is read too, so a second caller waits for the finished list. The mutex
    // is not recursive: nothing called below may come back into this function.
    std::lock_guard guard(lock);
    // A manager without a printer of its own shares the key of no model.
    std::u16string model;
    try {
        if (data && data->GetPrinterHandle()) model = GetUserRegistryPath(data->GetPrinterHandle());
    } catch (const std::exception&) {
        model.clear();
    }
    auto [slot, made] = tabsByModel.try_emplace(model);
    if (made && data) {
        for (const char* hierarchy : {"DOCPROP", "DEVPROP"}) {
            std::list<std::string> tabs;
            if (ReadLayout([&] { return data->EnumTabs(hierarchy, tabs); }))
                slot->second.insert(slot->second.end(), tabs.begin(), tabs.end());
        }
    }
    // The reference stays valid after the lock is released: map nodes do not move, entries are not
    // erased, and a list is filled only when it is made.
    return slot->second;
}

void CUICmd_Default::CollectTargets(const std::string& name, std::vector<std::string>& targets) {
    targets.push_back(name);
    std::string pdl;
    // For this PDL kind the target stands alone: neither the elements below a tab nor the extra
    // dialog are added.
    if (SUCCEEDED(data_->GetOption("PDLKind", pdl)) && pdl == "ZLT") return;
    const std::vector<std::string>& tabs = SheetTabNames(data_);
    if (std::find(tabs.begin(), tabs.end(), name) != tabs.end()) {
        std::list<std::string> below;
        if (ReadLayout([&] { return data_->EnumDescendants(name.c_str(), below, false); }))
            targets.insert(targets.end(), below.begin(), below.end());
    }
    // These two dialogs also reset the features of the paper-selection dialog, which is added by
    // name here.
    if (name == "DLG_D036_AddInserts" || name == "DLG_D037_AddExceptions")
        targets.push_back("DLG_D039_SPAdvancedPaperSelection");
}

void CUICmd_Default::CollectFeatures(const std::string& name, FeatureList& list) {
    std::list<std::string> children;
    ReadLayout([&] { return data_->EnumLayout(name.c_str(), children, true); });
    for (const std::string& child : children) {
        // Matches no layout type, so a child whose type could not be read is not descended into,
        // though its own features are still collected.
        int type = -1;
        ReadLayout([&] {
            type = data_->GetLayoutTypeID(child.c_str());
            return true;
        });
        // Descending comes first, so features of nested elements precede those of the menu or tree
        // itself.
        if (type == kLayoutMenu || type == kLayoutTree || type == kLayoutNode)
            CollectFeatures(child, list);
        std::vector<std::string> features;
        if (ReadLayout([&] { return data_->EnumLayoutFeatures(child.c_str(), features); }))
            for (const std::string& feature : features) AppendAbsent(list, feature);
    }
    // Features added by name for elements that need more than their layout children supply. The
    // loop gives "SeparatorLocation01" to "SeparatorLocation20", zero-padded to two digits; names
    // the layout already gave are not added twice.
    if (name == "DLG_D008_SeparatorsCovers") {
        for (int i = 1; i <= 20; ++i) {
            char location[32];
            std::snprintf(location, sizeof location, "SeparatorLocation%02d", i);
            AppendAbsent(list, location);
        }
    } else if (name == "DLG_D026_EditWatermark") {
        AppendAbsent(list, "wmLogfont");
        AppendAbsent(list, "wmColor");
    } else if (name == "TAB_T014_WatermarkForm") {
        AppendAbsent(list, "wmName");
    }
}

// Features without a default or with an unreadable option are passed over, so they neither get
// reset nor keep the passes going. `changed` is appended to, so the caller hands in an empty list.
int CUICmd_Default::CollectChangedFeatures(const FeatureList& list, FeatureList& changed) {
    int count = 0;
    for (const std::string& feature : list) {
        std::string option, current;
        if (!DefaultOf(feature, option) || FAILED(data_->GetOption(feature, current))) continue;
        if (current != option || feature == "SpecifyZoomValue") {
            changed.push_back(feature);
            ++count;
        }
    }
    return count;
}

FeatureList CUICmd_Default_PrintPosition::BuildFeatureList() {
    FeatureList list = CUICmd_Default::BuildFeatureList();
    KeepIf(list, [](const std::string& f) { return f != "PrintPositionBitmap"; });
    return list;
}

FeatureList CUICmd_Default_FuncID1646::BuildFeatureList() {
    FeatureList list = CUICmd_Default::BuildFeatureList();
    RemoveExternalFeatures(list);
    return list;
}

// These go through the constraint engine and skip the filters of BuildFeatureList(), so they are
// reset on either sheet.
void CUICmd_DefaultAll::ResetSpecialFeatures() {
    ResetFeatures({"PaperTraySelectionMethod", "MetafileSpool", "DisplayOversizedPaper"}, true);
}

// The order is part of the result: the bulk reset writes options without the constraint handler,
// so the opening rules have to come last to adjust the finished set of defaults.
INT_PTR CUICmd_DefaultAll::Execute() {
    ResetSpecialFeatures();
    ResetFeatures(BuildFeatureList(), false);
    ApplyOpenConstraints();
    return 1;
}

// Starts from every feature name the data manager gives, not from the layout, so features without
// a control are reset as well if they pass the filters.
FeatureList CUICmd_DefaultAll::BuildFeatureList() {
    FeatureList list;
    data_->GetFeatureNames(list);
    RemoveInvocationFeatures(list);
    KeepStoredFeatures(list);
    FilterByUIKind(list);
    RemoveExternalFeatures(list);
    KeepIf(list, [](const std::string& f) {
        return std::find_if(std::begin(kInternalStateFeatures), std::end(kInternalStateFeatures),
                            [&](const char* internal) { return f == internal; }) ==
               std::end(kInternalStateFeatures);
    });
    RemoveHeaderFooterFeatures(list);
    return list;
}

// Applies to the document sheet only. The options the solver lists for "DocProp" = "OPEN" are set
// directly, on top of the defaults just written.
void CUICmd_DefaultAll::ApplyOpenConstraints() {
    if (uiKind_ != 1) return;
    CFinalSolutionsInfo solutions;
    data_->SolveConstraintFor(0, 0, "DocProp", "OPEN", solutions);
    for (const CstSolution& pair : solutions.GetSolutionList())
        data_->SetOption(pair.feature, pair.option);
}

}  // namespace Qzpf
