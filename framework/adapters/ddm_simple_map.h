// The adapter for every function ID the description maps with "*DdmMap:":
// option codes, integer options, text options and LOGFONT records.
#pragma once

#include "framework/adapters/ddm_adapter.h"
#include "framework/adapters/ddm_feature.h"

namespace Qzpf {

// Bytes of a stored LOGFONT value that the wide record covers.
inline constexpr DWORD kLogFontWBytes = sizeof(LOGFONTW);

class CDdmAdapter_SimpleMap : public CDdmAdapter {
  public:
    // `mappings` is owned by the caller and outlives the adapter.
    CDdmAdapter_SimpleMap(CDeviceModelMgr* owner, CDdmFeature* mappings);

    void GetFunctionIds(std::vector<WORD>& ids) override;
    bool GetDataType(WORD id, std::string& feature, DWORD* valueType, DWORD* byteSize) override;
    DWORD GetSize(WORD id, DWORD* valueKind) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;
    // Font values work on the current settings.
    HRESULT SetLogFontW(WORD id, LOGFONTW font) override;
    HRESULT GetLogFontW(WORD id, LOGFONTW* font) override;
    HRESULT SetLogFontA(WORD id, LOGFONTA font) override;
    HRESULT GetLogFontA(WORD id, LOGFONTA* font) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;

  private:
    CDdmFeature* mappings_;
};

// The narrow and wide LOGFONT records into each other: the numeric fields as
// they are, the face name converted through the ANSI code page; a name that
// does not fit the target's 31 characters and the zero is left empty.
LOGFONTW LogFontAToW(const LOGFONTA& font);
LOGFONTA LogFontWToA(const LOGFONTW& font);

}  // namespace Qzpf
