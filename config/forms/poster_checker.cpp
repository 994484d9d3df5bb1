/*
 * Judges whether a zoomed page suits the sheets of a poster and warns when it does not.
 * CollectValues has to run first: it takes a snapshot of the settings, with the changed feature's
 * new value put in. Evaluate turns that snapshot into a verdict, and ShowConflictMessage picks the
 * message for it. On a change, the handler supplies an action whose Execute makes the change and
 * then calls back the handler's AfterChange, which runs a new checker.
 */
#include "config/forms/poster_checker.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>

#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/features/paper_geometry.h"
#include "framework/model/data_mgr.h"
#include "framework/util/number_parse.h"

namespace Qzpf {
namespace {

// The message lists its settings in this order. PDLKind is read separately, as it decides whether
// there is anything to check.
constexpr const char* kCollected[] = {"PaperSize",        "OutputPaperSize", "ApplicationZoom",
                                      "SpecifyZoomValue", "PageLayout",      "PosterMode"};

bool IsZlt(IDataMgr* data) {
    std::string pdl;
    return SUCCEEDED(data->GetOption("PDLKind", pdl)) && pdl == "ZLT";
}

}  // namespace

// The whole text must be consumed: "150" gives 150, while "1e3" stops at the "e" and is refused. A
// number too large for LONG is refused too, and zoom is then left as it was.
bool CCstPosterChecker::ParseZoom(const std::string& text, int64_t& zoom) {
    LONG value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return false;
    zoom = value;
    return true;
}

// Here a and b are the room left on the poster along the page's width and length, times 100. Below
// zero the page sticks out; exactly zero still fits.
int CCstPosterChecker::Verdict(LONG mode, LONG w, LONG h, LONG ow, LONG oh, int64_t zoom) {
    // A zoom is a 32-bit percentage: so bounded, no product below leaves 63 bits.
    zoom = std::clamp<int64_t>(zoom, 0, INT32_MAX);
    // The tile counts in hundredths, as the zoom is a percentage. Sizes of a
    // few metres times tile counts times a zoom of four digits overflow 32 bits.
    const int64_t across = int64_t{mode & 0xFF} * 100;
    const int64_t down = int64_t{(mode >> 8) & 0xFF} * 100;
    int64_t a = 0, b = 0;
    // Two sheets take the page turned: its width lies along one output height, its length along
    // two output widths. With all sizes 1000 and a zoom of 99, a is 1000 and b is 101000, more
    // than one output width (100000), so the verdict is kTooSmall.
    if (mode == kTwoSheets) {
        a = int64_t{oh} * down - int64_t{w} * zoom;
        b = int64_t{ow} * across - int64_t{h} * zoom;
    } else {
        // For 2x2 with all sizes 1000, a zoom of 150 leaves 200000 - 150000 = 50000 both ways and
        // fits. At 100 a whole sheet is spare both ways, which is kTooSmall; at 201 both are
        // -1000, which is kTooLarge.
        a = int64_t{ow} * down - int64_t{w} * zoom;
        b = int64_t{oh} * across - int64_t{h} * zoom;
    }
    int result = (a < 0 || b < 0) ? kTooLarge : kFits;
    if (mode == kTwoSheets) {
        // Strictly greater, unlike the tiled case: two sheets at 100 % leave exactly one output
        // width and still fit.
        if (b > int64_t{ow} * 100) result = kTooSmall;
    } else if (a >= int64_t{ow} * 100 && b >= int64_t{oh} * 100) {
        result = kTooSmall;
    }
    return result;
}

bool CCstPosterChecker::CollectValues(const std::string& feature, const std::string& option) {
    entries_.clear();
    // Having nothing to check counts as success; Evaluate repeats this test and answers kFits.
    if (!data_ || !IsZlt(data_)) return true;
    opening_ = feature == "DocProp" && option == "OPEN";
    for (const char* name : kCollected) {
        std::string value;
        // The new value comes from the caller, so the verdict does not depend on whether it has
        // been stored yet. "DocProp" matches none of the names, so an opening reads all six
        // settings.
        if (feature == name)
            value = option;
        else if (FAILED(data_->GetOption(name, value)))
            return false;
        entries_.emplace_back(name, value);
    }
    return true;
}

std::string CCstPosterChecker::ValueOf(const std::string& feature) const {
    for (const auto& [name, value] : entries_)
        if (name == feature) return value;
    return {};
}

bool CCstPosterChecker::GetImageableSize(const std::string& paperSize, LONG& width, LONG& length) {
    IDeviceModelMgr* manager = data_ ? data_->GetDeviceModelMgr() : nullptr;
    if (!manager) return false;
    const std::unique_ptr<CPaperInfo> paper = CreatePaperInfo(manager, paperSize);
    if (!paper || !paper->Valid()) return false;
    width = paper->printableWidth_;
    length = paper->printableHeight_;
    return true;
}

int CCstPosterChecker::Evaluate() {
    if (!data_ || !IsZlt(data_)) return kFits;
    std::vector<std::string> map;
    if (FAILED(data_->GetOptionAttributeValues("PosterMode", ValueOf("PosterMode"),
                                               "*DdmMap:", map)) ||
        map.empty())
        return kUnknown;
    // The mode number may be written in decimal or hex: 514 and 0x202 are the same 2x2 mode.
    const LONG mode = ParseIntAutoBase(map.front().c_str());
    if (ValueOf("PageLayout") != "Poster" || ValueOf("ApplicationZoom") != "On") return kFits;
    const std::string paper = ValueOf("PaperSize");
    std::string output = ValueOf("OutputPaperSize");
    // Resolved before the sizes are looked up, since the placeholder is not itself a paper size.
    if (output == "SameAsPaperSize") output = paper;
    int64_t zoom = 0;
    if (!ParseZoom(ValueOf("SpecifyZoomValue"), zoom)) return kUnknown;
    LONG w = 0, h = 0;
    // A page without width or length would seem to leave room at any zoom, so it gets no verdict.
    if (!GetImageableSize(paper, w, h) || w < 1 || h < 1) return kUnknown;
    LONG ow = w, oh = h;
    if (output != paper && !GetImageableSize(output, ow, oh)) return kUnknown;
    return Verdict(mode, w, h, ow, oh, zoom);
}

void CCstPosterChecker::ShowConflictMessage(const std::string& feature, const std::string& option) {
    const int result = Evaluate();
    // Evaluate answers kFits for a null data_, so the code below can rely on having one.
    if (result != kTooLarge && result != kTooSmall) return;
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    std::vector<CstRecord> records;
    // A changed PosterMode leaves four of the six values to list; an opening leaves five.
    for (const auto& [name, value] : entries_)
        if (name != "PageLayout" && name != feature) records.push_back({name, value, 0});
    if (result == kTooLarge) {
        if (opening_)
            CCstMessage_34(data_, dlls, owner_).ShowMessage(records);
        else
            CCstMessage_25(data_, dlls, owner_).ShowWithDefaultTexts(feature, option, records);
    } else {
        if (opening_)
            CCstMessage_35(data_, dlls, owner_).ShowMessage(records);
        else
            CCstMessage_26(data_, dlls, owner_).ShowMessage(feature, option, records);
    }
}

// ---- the poster constraint handler -------------------------------------------------------------

CCstHandler_Poster::CCstHandler_Poster(ICstHandler* inner, IDataMgr* data, HWND owner)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr),
      data_(data),
      owner_(owner) {}

CConstraintAction* CCstHandler_Poster::CreateConstraintActionFor(const char* feature,
                                                                 const char* option,
                                                                 CWhyCstInfo& why) {
    // The action carries this verdict, so that Execute can later build the standard action of the
    // same kind.
    const LONG kind = CheckConstraintDefault(0, 0, feature, option, why);
    return new CConstraintAction_Poster(kind);
}

bool CCstHandler_Poster::AfterChange(const std::string& feature, const std::string& option) {
    CCstPosterChecker checker(data_, owner_);
    const bool collected = checker.CollectValues(feature, option);
    // After a failed collection the snapshot may be partial, so it is not judged.
    if (collected) checker.ShowConflictMessage(feature, option);
    return collected;
}

bool CConstraintAction_Poster::Execute(const char* feature, const char* option,
                                       IDeviceModelMgr* target, CWhyCstInfo& why,
                                       ICstHandler* handler, CCstMessageCreator* creator) {
    // Null for any other kind of handler; the change is then made without a poster check.
    auto* poster = dynamic_cast<CCstHandler_Poster*>(handler);
    // The check only warns: a change that was made is reported as made even
    // when the poster values could not be read.
    auto after = [&] {
        if (poster) poster->AfterChange(feature, option);
        return true;
    };
    // With no conflicts and no features to switch, the option is written directly. A failed write
    // returns before the check, as there is no change to judge.
    if (why.GetConflictList().empty() && why.GetSwitchFeatures().empty()) {
        if (!target || FAILED(target->SetOption(feature, option))) return false;
        return after();
    }
    std::unique_ptr<CConstraintAction> standard = CreateConstraintAction(GetKind());
    if (!standard || !standard->Execute(feature, option, target, why, handler, creator))
        return false;
    // The check comes last because it reads the other settings as they stand at that moment.
    return after();
}

}  // namespace Qzpf
