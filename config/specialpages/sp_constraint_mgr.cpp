/*
 * Gathers the options that the rules hide or dim into five sets, then tests a special page's own
 * options against those sets. Refresh empties the sets and fills them again through the Collect
 * methods, which only add and never clear. The element test looks at the sets alone, so its answer
 * is as old as the last Refresh.
 */
#include "config/specialpages/sp_constraint_mgr.h"

#include "config/specialpages/sp_element.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr const char* kOpenDialogSettings[] = {"IsOpenAddCoversDialog", "IsOpenAddInsertsDialog",
                                               "IsOpenAddExceptionsDialog"};

bool In(const std::set<std::string>& set, const std::string& value) {
    return set.count(value) != 0;
}

}  // namespace

void CSPConstraintMgr::CollectUnavailableOptions(IDataMgr* data, const char* feature,
                                                 std::set<std::string>& set) {
    CCstOptionsInfo options;
    // A failed query adds nothing, so after a Refresh that feature constrains no element.
    if (FAILED(data->GetConstrainedOptions(0, 0, feature, options))) return;
    for (const CstOptionState& entry : options.GetList())
        if (entry.state == kCstHide || entry.state == kCstDimOut) set.insert(entry.option);
}

void CSPConstraintMgr::CollectCoverOptions(IDataMgr* data) {
    CollectUnavailableOptions(data, "CoverOptions", coverOptions_);
    CollectUnavailableOptions(data, "CoverPrintingOptions", printingOptions_);
}

// Inserts need no set of their own, as they are tested by paper size and type, which
// CollectPaperOptions gathers.
void CSPConstraintMgr::CollectInsertOptions(IDataMgr*) {}

void CSPConstraintMgr::CollectExceptionOptions(IDataMgr* data) {
    CollectUnavailableOptions(data, "ExceptionDuplex", duplexOptions_);
}

void CSPConstraintMgr::CollectPaperOptions(IDataMgr* data) {
    CollectUnavailableOptions(data, "SPPaperSize", paperSizes_);
    CollectUnavailableOptions(data, "SPPaperType", paperTypes_);
}

void CSPConstraintMgr::Refresh(IDataMgr* data) {
    coverOptions_.clear();
    printingOptions_.clear();
    duplexOptions_.clear();
    paperSizes_.clear();
    paperTypes_.clear();
    // Without a data manager the sets stay empty and the refresh is not counted.
    if (data == nullptr) return;
    std::string kept[3];
    for (size_t i = 0; i < 3; ++i) {
        if (FAILED(data->GetOption(kOpenDialogSettings[i], kept[i]))) kept[i].clear();
        data->SetOption(kOpenDialogSettings[i], "True");
    }
    CollectCoverOptions(data);
    CollectInsertOptions(data);
    CollectExceptionOptions(data);
    CollectPaperOptions(data);
    // Written back only after the last Collect call, since the rules must see the three settings
    // as "True" during the queries.
    for (size_t i = 0; i < 3; ++i) data->SetOption(kOpenDialogSettings[i], kept[i]);
    ++refreshes_;
}

// One match is enough. A value is looked up only in the sets for its kind: an insert on "A3"
// passes when "A3" is in coverOptions_ alone.
bool CSPConstraintMgr::IsElementConstrained(IDataMgr*, const CSPElement* element) const {
    if (element == nullptr) return false;
    switch (element->GetKind()) {
        case kSPFrontCover:
        case kSPBackCover:
            return In(coverOptions_, element->GetCoverOption()) ||
                   In(printingOptions_, element->GetPrintingOption()) ||
                   In(paperSizes_, element->GetPaperSize()) ||
                   In(paperTypes_, element->GetPaperType());
        case kSPInsert:
            return In(paperSizes_, element->GetPaperSize()) ||
                   In(paperTypes_, element->GetPaperType());
        case kSPException:
            return In(duplexOptions_, element->GetDuplexOption()) ||
                   In(paperSizes_, element->GetPaperSize()) ||
                   In(paperTypes_, element->GetPaperType());
        default:
            return false;
    }
}

}  // namespace Qzpf
