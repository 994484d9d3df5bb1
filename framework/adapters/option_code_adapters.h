// Settings adapters that translate the options of one feature (or a pair of
// features) into fixed codes: job type, punching, N-up order, colour
// temperature and gamma, negative image, colour adjustment mode,
// bidirectional communication, toner saving, mixed-size finishing, page
// composition, gradation, mixed-page orientation and few-colour printing.
#pragma once

#include "framework/adapters/ddm_fixed_ids.h"

namespace Qzpf {

#define QZ_DDM_INTEGER_ADAPTER(Name)                                                    \
    class Name : public CDdmAdpt_FixedIds {                                             \
      public:                                                                           \
        explicit Name(CDeviceModelMgr* owner);                                          \
        HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override; \
        HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;  \
        bool EnumValues(WORD id, std::vector<LONG>& values) override;                   \
    }

// ID 334 the job type, ID 336 whether it is a form job.
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_PrintType);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_PunchHoleSetting);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_UseTabCoatPaper);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_NupType);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_ColorTemperature);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_GammaCorrection);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_ICMMode);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_ConfigEnableBidi);
// ID 1320 toner saving on, ID 29199 its level.
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_TonerSave);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_MixStaple);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_MixPunch);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_PageComposeType);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_GradationEnhance);
QZ_DDM_INTEGER_ADAPTER(CDdmAdpt_MixPageOrientation);

// Listed only while the imager is monochrome.
class CDdmAdpt_NegativeImage : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_NegativeImage(CDeviceModelMgr* owner);
    void GetFunctionIds(std::vector<WORD>& ids) override;
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;
};

// Fixed answers that follow the page-description language.
class CDdmAdpt_FewColorPrint : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_FewColorPrint(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

#undef QZ_DDM_INTEGER_ADAPTER

}  // namespace Qzpf
