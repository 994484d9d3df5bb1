/*
 * Builds the ordered list of function-ID adapters for one owner. The language and model group are
 * read once at the start, and those two values and the list kind then decide which adapters are
 * made and where they stand. Each adapter goes straight to the caller's `add`, which takes
 * ownership, so nothing is kept here. Order matters: where several adapters serve one ID, the
 * earlier one is meant to answer, so moving a line can change which adapter handles an ID.
 */
#include "framework/adapters/adapter_lists.h"

#include "framework/adapters/ddm_simple_map.h"
#include "framework/adapters/devmode_field_adapters.h"
#include "framework/adapters/finishing_edge_adapters.h"
#include "framework/adapters/multi_id_adapters.h"
#include "framework/adapters/number_text_adapters.h"
#include "framework/adapters/option_code_adapters.h"
#include "framework/adapters/paper_size_adapters.h"
#include "framework/adapters/requisite_features.h"
#include "framework/adapters/text_option_adapters.h"
#include "framework/adapters/tray_adapters.h"
#include "framework/util/model_id.h"
#include "framework/util/number_parse.h"

namespace Qzpf {

namespace {

using AddFn = std::function<void(std::unique_ptr<CDdmAdapter>)>;

// The comma fold runs left to right, so the order of the template arguments is the order in the
// list.
template <class... Adapters>
void Register(CDeviceModelMgr* owner, const AddFn& add) {
    (add(std::make_unique<Adapters>(owner)), ...);
}

}  // namespace

AdapterListConditions ReadAdapterListConditions(CDeviceModelMgr* owner) {
    AdapterListConditions conditions;
    // Without an owner the defaults stand: an empty language, which later counts as not
    // PostScript, and group 0.
    if (owner == nullptr) return conditions;
    // Clearing drops whatever a failed read may have left, so the comparisons below see an empty
    // string.
    if (owner->GetOption("PDLKind", conditions.pdlKind) != S_OK) conditions.pdlKind.clear();
    std::string model;
    // The mask drops the lowest four bits and everything above bit 15, so models of one group
    // compare equal: "0x07B3" and "1968" (0x07B0) both give 0x07B0.
    if (owner->GetGlobalAttributeString("*ModelID:", model) == S_OK)
        conditions.modelGroup =
            static_cast<WORD>(static_cast<uint32_t>(ParseIntAutoBase(model.c_str())) & 0xFFF0);
    return conditions;
}

void BuildDdmAdapterList(CDeviceModelMgr* owner, CDdmFeature* ddmFeature, AdapterListKind kind,
                         const AddFn& add) {
    const AdapterListConditions conditions = ReadAdapterListConditions(owner);
    const std::string& pdl = conditions.pdlKind;
    const bool ps = pdl == "PS";
    const bool marking = kind == AdapterListKind::kMarking;

    // These stand ahead of the description's mappings, so that they answer 8 and 262 even when the
    // description maps those IDs itself.
    if (marking) Register<CDdmAdpt_PaperSizeForVTG, CDdmAdpt_OutputPaperSizeForVTG>(owner, add);

    add(std::make_unique<CDdmAdapter_SimpleMap>(owner, ddmFeature));

    Register<CDdmAdpt_OffsetCatch, CDdmAdpt_WatermarkOptions, CDdmAdpt_EnableRBQ, CDdmAdpt_NupType>(
        owner, add);
    // The two kinds hold the same adapters here but in swapped order; the same goes for the four
    // version and size adapters below.
    if (marking)
        Register<CDdmAdpt_FormName, CDdmAdpt_DMFields>(owner, add);
    else
        Register<CDdmAdpt_DMFields, CDdmAdpt_FormName>(owner, add);
    Register<CDdmAdpt_PunchHoleSetting, CDdmAdpt_FoldingType, CDdmAdpt_ResolutionPQYR>(owner, add);
    if (marking)
        Register<CDdmAdpt_PaperWidthLength, CDdmAdpt_PrintQuality, CDdmAdpt_DMDriverVersion,
                 CDdmAdpt_DriverVersion>(owner, add);
    else
        Register<CDdmAdpt_PrintQuality, CDdmAdpt_PaperWidthLength, CDdmAdpt_DriverVersion,
                 CDdmAdpt_DMDriverVersion>(owner, add);
    Register<CDdmAdpt_DMStructVersion, CDdmAdpt_ModelName, CDdmAdpt_StampNameList,
             CDdmAdpt_StampColor, CDdmAdpt_MixStaple, CDdmAdpt_MixPunch, CDdmAdpt_Password,
             CDdmAdpt_NetworkAddress, CDdmAdpt_ModelID, CDdmAdpt_DelayedPrintTime,
             CDdmAdpt_UseTabCoatPaper, CDdmAdpt_DeviceName, CDdmAdpt_SpecVersion,
             CDdmAdpt_PunchEdge, CDdmAdpt_StapleEdge, CDdmAdpt_MarginEdge, CDdmAdpt_KnowledgeBoxNo,
             CDdmAdpt_PasswordWithEncrypting, CDdmAdpt_ConfigEnableBidi, CDdmAdpt_TonerSave,
             CDdmAdpt_ColorTemperature, CDdmAdpt_GammaCorrection>(owner, add);

    // Exactly one tray adapter is registered, in the same place for either group.
    if (IsModelIdGroupA(conditions.modelGroup))
        Register<CDdmAdpt_TrayModuleSelect_Zezed>(owner, add);
    else
        Register<CDdmAdpt_TrayModuleSelect>(owner, add);

    Register<CDdmAdpt_PaperInDevice, CDdmAdpt_FixedQuality, CDdmAdpt_CustomPaperSize,
             CDdmAdpt_CustomPaperName, CDdmAdpt_StampScale, CDdmAdpt_PageComposeType,
             CDdmAdpt_MixPageOrientation, CDdmAdpt_PaperSize_PerfectBinding>(owner, add);

    // An empty or unknown language takes this branch too.
    if (!ps) {
        // The marking list already has its own output size adapter at the head.
        if (!marking) Register<CDdmAdpt_OutputPaperSize>(owner, add);
        Register<CDdmAdpt_ProfileInputImage, CDdmAdpt_FewColorPrint, CDdmAdpt_PrintType,
                 CDdmAdpt_AdjustObject, CDdmAdpt_DefaultFontSize, CDdmAdpt_HeaderLFHeight,
                 CDdmAdpt_MemorySelect, CDdmAdpt_GradationEnhance>(owner, add);
        if (!marking) Register<CDdmAdpt_TovrelPaperSize>(owner, add);
    }
    if (ps || pdl == "PCL" || pdl == "RXPL")
        Register<CDdmAdpt_SeparatorOptions, CDdmAdpt_CenterMargin>(owner, add);
    if (ps) Register<CDdmAdpt_OutputPaperSize_PS, CDdmAdpt_NegativeImage>(owner, add);
    if (pdl == "ZLT") Register<CDdmAdpt_ICMMode>(owner, add);
    if (!ps) {
        // It has to be made before it can be asked; one without IDs is destroyed here and never
        // reaches the list.
        auto requisite = std::make_unique<CDdmAdpt_RequisiteFeatures>(owner);
        if (requisite->HasFunctionIds()) add(std::move(requisite));
    }
}

}  // namespace Qzpf
