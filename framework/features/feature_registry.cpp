/*
 * Works out which features a device offers and creates the objects that answer for them.
 * BuildFeatureSet first settles the names: plug-in features, less those tied to something the core
 * lacks, then the core features that nothing replaced. It then makes the objects in the order
 * plug-in, core-only, public, system; the first object under a name stays, so this order decides
 * who wins. Everything is gathered in a local set and moved to the caller at the end, so a failed
 * build leaves the caller's set as it was.
 */
#include "framework/features/feature_registry.h"

#include <cstring>
#include <set>
#include <string_view>

#include "framework/features/attribute_text.h"
#include "framework/features/feature_kinds.h"
#include "framework/features/paper_related.h"
#include "framework/features/paper_size.h"
#include "framework/features/paper_size_ps.h"
#include "framework/features/paper_size_uni.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {
namespace {

// The name is a view of a string literal, which lets the table be constexpr. Comparing views
// checks length and bytes, so a trailing space is enough to miss.
struct KindByName {
    std::string_view name;
    FeatureKind kind;
};

// First match wins. "TrueTypeFont" is matched apart: it is a kind of its own
// on the Unidrv core only.
constexpr KindByName kKindsByName[] = {
    {"PaperSize", FeatureKind::PaperSize},
    {"OutputPaperSize", FeatureKind::OutputPaperSize},
    {"CustomPageWidth", FeatureKind::CustomSize},
    {"CustomPageLength", FeatureKind::CustomSize},
    {"BookletOutputPaperSize", FeatureKind::PaperSizeCommon},
    {"SPPaperSize", FeatureKind::PaperSizeCommon},
    {"SPPaperSize2nd", FeatureKind::PaperSizeCommon},
    {"AccountingSystem", FeatureKind::AccountingSystem},
    {"wmPreviewPaperSize", FeatureKind::wmPreviewPaperSize},
    {"wmLogfont", FeatureKind::LogFont},
    {"FormFolder", FeatureKind::FormFolder},
    {"SpecialPagesSummary", FeatureKind::SpecialPageSummary},
    {"InputBin", FeatureKind::InputBin},
    {"WarningDisplaying", FeatureKind::WarningDisplaying},
    {"MarginsEntry1_PaperSize", FeatureKind::MarginsPaperSize},
    {"MarginsEntry2_PaperSize", FeatureKind::MarginsPaperSize},
    {"MarginsEntry3_PaperSize", FeatureKind::MarginsPaperSize},
    {"MarginsEntry4_PaperSize", FeatureKind::MarginsPaperSize},
    {"MarginsEntry5_PaperSize", FeatureKind::MarginsPaperSize},
    {"MarginsEntry6_PaperSize", FeatureKind::MarginsPaperSize},
    {"DefaultSource", FeatureKind::DefaultSource},
    {"FunctionSettings", FeatureKind::FunctionSettings},
    {"TTOption", FeatureKind::TrueTypeFont},
    {"SpecifyZoomValue", FeatureKind::SpecifyZoomValue},
    {"IndependentScaling", FeatureKind::IndependentScaling},
    {"wmPreviewInColor", FeatureKind::PreviewInColor},
    {"Units", FeatureKind::Units},
    {"PerfectBindingUnits", FeatureKind::Units},
    {"RegionalPaperSetting", FeatureKind::RegionalPaperSetting},
    {"SwitchPaperSize", FeatureKind::SwitchPaperSize},
    {"MarginShiftPosition", FeatureKind::MarginShiftPosition},
    {"FinishingSize", FeatureKind::PerfectBindingFinishingSize},
    {"BodyPaperSize", FeatureKind::PerfectBindingBodyPaperSize},
    {"CoverPaperSize", FeatureKind::PerfectBindingCoverPaperSize},
    {"TovrelPaperSize", FeatureKind::TovrelPaperSize},
};

// These have to agree with the keywords CFeature_PlugIn reads for its own tie. If they differed, a
// feature could be kept as untied here and still tie itself when constructed.
constexpr char kGpdKeywordMap[] = "*GPDKeywordMap:";
constexpr char kPpdKeywordMap[] = "*PPDKeywordMap:";

// Puts `feature` under its name unless the name already has an object.
void Keep(FeatureSet& set, std::unique_ptr<CFeature> feature) {
    // A null feature, or one without a name, is dropped without notice.
    if (feature == nullptr || feature->GetName() == nullptr) return;
    std::string name = feature->GetName();
    // When the name is taken, try_emplace moves nothing out of its arguments, and the newcomer is
    // destroyed along with the parameter.
    set.features.try_emplace(std::move(name), std::move(feature));
}

}  // namespace

// Here the core matters for TrueTypeFont only. PaperSize gives one kind for both cores, and
// MakePlugInFeature picks the class for the core later.
FeatureKind FeatureKindForName(const char* name, bool unidrvCore) {
    // Must come before the string_view is made, since building one from a null pointer is
    // undefined.
    if (name == nullptr) return FeatureKind::PlugIn;
    const std::string_view text(name);
    if (text == "TrueTypeFont") return unidrvCore ? FeatureKind::TrueTypeFont : FeatureKind::PlugIn;
    for (const KindByName& row : kKindsByName)
        if (row.name == text) return row.kind;
    return FeatureKind::PlugIn;
}

// The kind selects the class and the name is passed along separately, so names can share a class:
// CustomPageWidth and CustomPageLength both become CFeature_CustomSize. The core flag is read for
// PaperSize only.
std::unique_ptr<CFeature> MakePlugInFeature(FeatureKind kind, IDeviceModelMgr* manager,
                                            CDeviceModelContainer* container, PCSTR name,
                                            const DqdNodeRef& node, bool unidrvCore) {
    switch (kind) {
        case FeatureKind::PaperSize:
            if (unidrvCore)
                return std::make_unique<CFeature_PaperSize_Uni>(manager, container, name, node);
            return std::make_unique<CFeature_PaperSize_PS>(manager, container, name, node);
        case FeatureKind::PaperSizeCommon:
            return std::make_unique<CFeature_PaperSize_Common>(manager, container, name, node);
        case FeatureKind::OutputPaperSize:
            return std::make_unique<CFeature_OutputPaperSize>(manager, container, name, node);
        case FeatureKind::wmPreviewPaperSize:
            return std::make_unique<CFeature_wmPreviewPaperSize>(manager, container, name, node);
        case FeatureKind::TovrelPaperSize:
            return std::make_unique<CFeature_TovrelPaperSize>(manager, container, name, node);
        case FeatureKind::MarginsPaperSize:
            return std::make_unique<CFeature_MarginsPaperSize>(manager, container, name, node);
        case FeatureKind::PerfectBindingBodyPaperSize:
            return std::make_unique<CFeature_PaperSize_PerfectBinding>(manager, container, name,
                                                                       node);
        case FeatureKind::PerfectBindingCoverPaperSize:
            return std::make_unique<CFeature_PaperSize_PerfectBinding_CoverPaperSize>(
                manager, container, name, node);
        case FeatureKind::PerfectBindingFinishingSize:
            return std::make_unique<CFeature_PaperSize_PerfectBinding_FinishingSize>(
                manager, container, name, node);
        case FeatureKind::CustomSize:
            return std::make_unique<CFeature_CustomSize>(manager, container, name, node);

        case FeatureKind::AccountingSystem:
            return std::make_unique<CFeature_AccountingSystem>(manager, container, name, node);
        case FeatureKind::LogFont:
            return std::make_unique<CFeature_LogFont>(manager, container, name, node);
        case FeatureKind::FormFolder:
            return std::make_unique<CFeature_FormFolder>(manager, container, name, node);
        case FeatureKind::SpecialPageSummary:
            return std::make_unique<CFeature_SpecialPageSummary>(manager, container, name, node);
        case FeatureKind::InputBin:
            return std::make_unique<CFeature_InputBin>(manager, container, name, node);
        case FeatureKind::WarningDisplaying:
            return std::make_unique<CFeature_WarningDisplaying>(manager, container, name, node);
        case FeatureKind::DefaultSource:
            return std::make_unique<CFeature_DefaultSource>(manager, container, name, node);
        case FeatureKind::FunctionSettings:
            return std::make_unique<CFeature_FunctionSettings>(manager, container, name, node);
        case FeatureKind::TrueTypeFont:
            return std::make_unique<CFeature_TrueTypeFont>(manager, container, name, node);
        case FeatureKind::SpecifyZoomValue:
            return std::make_unique<CFeature_SpecifyZoomValue>(manager, container, name, node);
        case FeatureKind::IndependentScaling:
            return std::make_unique<CFeature_IndependentScaling>(manager, container, name, node);
        case FeatureKind::PreviewInColor:
            return std::make_unique<CFeature_PreviewInColor>(manager, container, name, node);
        case FeatureKind::Units:
            return std::make_unique<CFeature_Units>(manager, container, name, node);
        case FeatureKind::RegionalPaperSetting:
            return std::make_unique<CFeature_RegionalPaperSetting>(manager, container, name, node);
        case FeatureKind::SwitchPaperSize:
            return std::make_unique<CFeature_SwitchPaperSize>(manager, container, name, node);
        case FeatureKind::MarginShiftPosition:
            return std::make_unique<CFeature_MarginShiftPosition>(manager, container, name, node);

        // There is no default label, so a compiler that checks enum switches can point out a new
        // kind without a case. A value that matches no case ends up as a plain plug-in feature.
        case FeatureKind::PlugIn:
            break;
    }
    // The last argument is needOptionUpdate: a plain plug-in feature does not ask for option
    // updates.
    return std::make_unique<CFeature_PlugIn>(manager, container, name, node, false);
}

// The set borrows the plug-in names from the model, so those strings must stay valid as long as
// the set is used; core-only names are copied into the set.
HRESULT BuildFeatureSet(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                        FeatureSet& set) {
    if (container == nullptr) return E_FAIL;
    CDeviceModel* plugIn = container->GetModel(kModelKeyPlugIn);
    CDeviceModel* core = container->GetModel(kModelKeyCore);
    if (plugIn == nullptr || core == nullptr) return E_FAIL;

    std::vector<DqdNodeRef> nodes;
    if (plugIn->EnumFeatureNodes(nodes) != S_OK) return E_FAIL;
    // The names of the same "*Feature:" entries, in the same order.
    const PCSTR* plugInNames = nullptr;
    DWORD plugInNameCount = 0;
    // nodes[i] and plugInNames[i] are read as a pair below, so the counts have to be equal. With
    // no nodes the name query is skipped, and the null plugInNames is never indexed.
    if (!nodes.empty() && (plugIn->EnumFeatures(&plugInNames, &plugInNameCount) != S_OK ||
                           plugInNames == nullptr || plugInNameCount != nodes.size()))
        return E_FAIL;
    const PCSTR* coreNames = nullptr;
    DWORD coreCount = 0;
    // A null array is accepted only together with a count of zero, which means a core without
    // features.
    if (core->EnumFeatures(&coreNames, &coreCount) != S_OK ||
        (coreNames == nullptr && coreCount != 0))
        return E_FAIL;

    const bool unidrvCore = container->IsGpd();
    const char* keywordMap = unidrvCore ? kGpdKeywordMap : kPpdKeywordMap;

    FeatureSet built;
    // Indexes of the surviving entries, used to find each node and name again when the objects are
    // made.
    std::vector<size_t> kept;
    // The transparent comparator lets a string_view be looked up without building a std::string.
    std::set<std::string, std::less<>> takenOver;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (plugInNames[i] == nullptr) continue;
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        // Success without data counts as untied, and the feature is kept, just as BuildOptionMap
        // makes no entry for an option without a value.
        if (plugIn->GetFeatureNodeAttribute(&nodes[i], keywordMap, &type, &data, &size) == S_OK &&
            data != nullptr) {
            const std::string target = AttributeText(type, data, size);
            bool found = false;
            for (DWORD c = 0; c < coreCount && !found; ++c)
                found = coreNames[c] != nullptr && target == coreNames[c];
            // Tied to a feature this core does not have: the feature does
            // not exist on this core.
            if (!found) continue;
            // Two plug-in features may name the same core feature. It is recorded once, and both
            // of them stay.
            takenOver.insert(target);
        }
        kept.push_back(i);
        built.names.push_back(plugInNames[i]);
    }
    // Marks the border in `names`: entries below plugInCount come from the plug-in, the rest from
    // the core.
    built.plugInCount = static_cast<DWORD>(built.names.size());

    std::set<std::string_view> listed(built.names.begin(), built.names.end());
    for (DWORD c = 0; c < coreCount; ++c) {
        const PCSTR name = coreNames[c];
        // These names get neither a place in the list nor an object; the set has no answer for
        // them.
        if (name == nullptr || name[0] == '%' || std::strcmp(name, "RESDLL") == 0) continue;
        // For example, a plug-in DuplexMode tied to Duplex keeps the core's Duplex off the list.
        if (takenOver.contains(std::string_view(name))) continue;
        // A plug-in feature of the same name already answers for it.
        if (listed.contains(name)) continue;
        // The name is copied first, and `names` then points to the copy instead of the core
        // model's string.
        built.coreOnlyNames.emplace_back(name);
        built.names.push_back(built.coreOnlyNames.back().c_str());
        // The view refers to the string in its list node, which does not move as the list grows.
        // Recording it also means that a name the core repeats is listed once.
        listed.insert(built.coreOnlyNames.back());
    }

    // Runs after the names are settled and goes first among the objects, so a plug-in feature wins
    // over a public or system feature of the same name.
    for (size_t i : kept)
        Keep(built, MakePlugInFeature(FeatureKindForName(plugInNames[i], unidrvCore), manager,
                                      container, plugInNames[i], nodes[i], unidrvCore));
    // The pointer passed is to the set's own string, so it stays good for the object after `built`
    // is moved to the caller.
    for (const std::string& name : built.coreOnlyNames)
        Keep(built, std::make_unique<CFeature_GpdPpd>(manager, container, name.c_str()));
    AddPublicFeatures(manager, container, built);
    // The system features come last: a plug-in feature called OSType keeps its place and this
    // object is discarded.
    Keep(built, std::make_unique<CFeature_OSType>(manager, container));
    Keep(built, std::make_unique<CFeature_CPUType>(manager, container));
    Keep(built, std::make_unique<CFeature_PluginType>(manager, container));

    // Replaces the caller's whole set, so feature objects from an earlier build are destroyed
    // here.
    set = std::move(built);
    return S_OK;
}

// Adds to the map only, never to `names`. A missing public model or a failed listing leaves the
// set unchanged and is not reported. It can be called again on a finished set, since names that
// already have an object are passed over.
void AddPublicFeatures(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                       FeatureSet& set) {
    CDeviceModel* model = container != nullptr ? container->GetModel(kModelKeyPublic) : nullptr;
    if (model == nullptr) return;
    const PCSTR* names = nullptr;
    DWORD count = 0;
    if (model->EnumFeatures(&names, &count) != S_OK || names == nullptr) return;
    for (DWORD i = 0; i < count; ++i) {
        // Saves making an object that Keep would throw away; a name repeated in the public list is
        // caught here as well.
        if (names[i] == nullptr || set.features.contains(names[i])) continue;
        Keep(set, std::make_unique<CFeature>(manager, container, names[i], kModelKeyPublic));
    }
}

}  // namespace Qzpf
