// The feature set of a device model manager: which features exist, in which
// order they are listed, which object kind each name gets, and how a plug-in
// feature takes over a core-driver feature.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/features/feature.h"

namespace Qzpf {

// Object kinds chosen by feature name for the kept plug-in features.
enum class FeatureKind {
    PlugIn,
    PaperSize,  // _Uni on the Unidrv core, _PS otherwise
    OutputPaperSize,
    CustomSize,
    PaperSizeCommon,
    AccountingSystem,
    wmPreviewPaperSize,
    LogFont,
    FormFolder,
    SpecialPageSummary,
    InputBin,
    WarningDisplaying,
    MarginsPaperSize,
    DefaultSource,
    FunctionSettings,
    TrueTypeFont,
    SpecifyZoomValue,
    IndependentScaling,
    PreviewInColor,
    Units,
    RegionalPaperSetting,
    SwitchPaperSize,
    MarginShiftPosition,
    PerfectBindingFinishingSize,
    PerfectBindingBodyPaperSize,
    PerfectBindingCoverPaperSize,
    TovrelPaperSize,
};

// The kind for a kept plug-in feature of that name (exact, case-sensitive).
FeatureKind FeatureKindForName(const char* name, bool unidrvCore);

// Makes the object of `kind`.
std::unique_ptr<CFeature> MakePlugInFeature(FeatureKind kind, IDeviceModelMgr* manager,
                                            CDeviceModelContainer* container, PCSTR name,
                                            const DqdNodeRef& node, bool unidrvCore);

struct FeatureSet {
    std::unordered_map<std::string, std::unique_ptr<CFeature>> features;
    // Kept plug-in names, then the core-only names; system and public
    // features are in the map but not listed.
    std::vector<PCSTR> names;
    // Storage of the core-only names (`names` points into them; list nodes
    // stay put when the set moves).
    std::list<std::string> coreOnlyNames;
    DWORD plugInCount = 0;
};

// Builds the feature set over the manager's models; E_FAIL (nothing built)
// when the plug-in or core-driver model is missing or cannot list its features.
HRESULT BuildFeatureSet(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                        FeatureSet& set);

// Adds a plain public feature (model key 2) for every public-DEVMODE setting
// without a feature object yet.
void AddPublicFeatures(IDeviceModelMgr* manager, CDeviceModelContainer* container, FeatureSet& set);

}  // namespace Qzpf
