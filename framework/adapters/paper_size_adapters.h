// Function-ID adapters that express paper sizes as paper-size codes: the
// perfect-binding sizes, the paper size and output size handed to the marking
// plug-in, the output size of both cores, the Tovrel size, and the sizes and
// names of the user's own forms.
#pragma once

#include <string>

#include "framework/adapters/ddm_fixed_ids.h"

namespace Qzpf {

// Codes with a fixed meaning.
inline constexpr LONG kPaperCodeNone = 256;
inline constexpr LONG kPaperCodeSameAsPaper = 267;
inline constexpr LONG kPaperCodeUnavailable = 273;
inline constexpr LONG kPaperCodeCustom = 275;

// The paper-size code of a "PaperSize" option (0 when it has none).
LONG PaperSizeCode(CDeviceModelMgr* owner, const std::string& option);
// The first "*DdmMap:" value of `option` of `feature`; false when it has none.
bool OptionDdmMap(CDeviceModelMgr* owner, const char* feature, const std::string& option,
                  LONG* code);

class CDdmAdpt_PaperSize_PerfectBinding : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_PaperSize_PerfectBinding(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;
};

// ID 8 for the marking plug-in: the code of "PaperSize", 256 for none.
class CDdmAdpt_PaperSizeForVTG : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_PaperSizeForVTG(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

// ID 262 of the Unidrv variant: the output size, 267 when the output follows
// the paper size.
class CDdmAdpt_OutputPaperSize : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_OutputPaperSize(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;
};

// ID 262 for the marking plug-in: read-only, and a form code (10000 and
// above) is answered as 262.
class CDdmAdpt_OutputPaperSizeForVTG : public CDdmAdpt_OutputPaperSize {
  public:
    explicit CDdmAdpt_OutputPaperSizeForVTG(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;
};

// ID 262 of the PostScript variant, booklet output size first.
class CDdmAdpt_OutputPaperSize_PS : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_OutputPaperSize_PS(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;
};

class CDdmAdpt_TovrelPaperSize : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_TovrelPaperSize(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;
};

// Width and length of user forms 1 to 20 (read-only; writes are ignored).
class CDdmAdpt_CustomPaperSize : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_CustomPaperSize(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

// Display names of user forms 1 to 20 (read-only; writes are ignored).
class CDdmAdpt_CustomPaperName : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_CustomPaperName(CDeviceModelMgr* owner);
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;
};

}  // namespace Qzpf
