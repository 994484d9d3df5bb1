// Settings adapters over fields of the public DEVMODE (device and form
// names, versions, flags, paper length and width, print quality and
// resolution), and the identity adapters (driver and structure versions,
// model ID and driver name) with the two aliases of other IDs.
#pragma once

#include "framework/adapters/ddm_fixed_ids.h"

namespace Qzpf {

// Reads and writes fields of the caller's DEVMODE, or of the owner's public
// DEVMODE when the call carries none. A field outside the caller's size or
// the DEVMODE's own dmSize is not touched (E_FAIL).
class CDdmAdpt_DevmodeField : public CDdmAdpt_FixedIds {
  public:
    using CDdmAdpt_FixedIds::CDdmAdpt_FixedIds;

  protected:
    // The field's bytes, or null.
    BYTE* Field(DEVMODEW* devmode, DWORD size, size_t offset, size_t length);
};

class CDdmAdpt_DeviceName : public CDdmAdpt_DevmodeField {
  public:
    explicit CDdmAdpt_DeviceName(CDeviceModelMgr* owner);
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;
};

class CDdmAdpt_SpecVersion : public CDdmAdpt_DevmodeField {
  public:
    explicit CDdmAdpt_SpecVersion(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

class CDdmAdpt_DMDriverVersion : public CDdmAdpt_DevmodeField {
  public:
    explicit CDdmAdpt_DMDriverVersion(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

class CDdmAdpt_DMFields : public CDdmAdpt_DevmodeField {
  public:
    explicit CDdmAdpt_DMFields(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

// ID 10 the paper width, ID 9 the paper length.
class CDdmAdpt_PaperWidthLength : public CDdmAdpt_DevmodeField {
  public:
    explicit CDdmAdpt_PaperWidthLength(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

class CDdmAdpt_FormName : public CDdmAdpt_DevmodeField {
  public:
    explicit CDdmAdpt_FormName(CDeviceModelMgr* owner);
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    // A name that does not fit the field with its zero leaves the field empty.
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;
};

// ID 20 the print quality, ID 21 the vertical resolution.
class CDdmAdpt_ResolutionPQYR : public CDdmAdpt_DevmodeField {
  public:
    explicit CDdmAdpt_ResolutionPQYR(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

// Print quality in the high 16 bits, vertical resolution in the low 16 bits.
class CDdmAdpt_PrintQuality : public CDdmAdpt_DevmodeField {
  public:
    explicit CDdmAdpt_PrintQuality(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

// The driver version a.b.c packed into 16 bits (a << 12 | b << 6 | c).
class CDdmAdpt_DriverVersion : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_DriverVersion(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};
// The packing of a dotted version text's first three numbers.
WORD PackDdmDriverVersion(std::string_view dotted);

class CDdmAdpt_DMStructVersion : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_DMStructVersion(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

class CDdmAdpt_ModelID : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_ModelID(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

// The driver name of the owner's printer.
class CDdmAdpt_ModelName : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_ModelName(CDeviceModelMgr* owner);
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;
};

// ID 298 is the text of ID 297.
class CDdmAdpt_StampNameList : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_StampNameList(CDeviceModelMgr* owner);
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;
};

// ID 301 is the value of ID 1855.
class CDdmAdpt_StampColor : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_StampColor(CDeviceModelMgr* owner);
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
};

}  // namespace Qzpf
