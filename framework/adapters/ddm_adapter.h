// The function-ID adapter base: one adapter serves one or more numeric
// function IDs and converts between a caller's value (an integer, a wide text
// or a LOGFONT record) and the options of the features behind them, reading
// and writing through its owner, a device model manager.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "framework/model/device_model_mgr.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/logfont.h"

namespace Qzpf {

// Value types of a function ID.
inline constexpr DWORD kDdmTypeChoice = 0;
inline constexpr DWORD kDdmTypeNumber = 1;
inline constexpr DWORD kDdmTypeText = 2;
inline constexpr DWORD kDdmTypeFont = 3;
// The adapter answers the type of each ID itself.
inline constexpr DWORD kDdmTypePerId = 4;

// Value kinds reported by GetSize.
inline constexpr DWORD kDdmKindInteger = 0;
inline constexpr DWORD kDdmKindText = 1;
inline constexpr DWORD kDdmKindFont = 2;

// Element count and byte size of the integer and font types.
inline constexpr DWORD kDdmIntegerElements = 4;
inline constexpr DWORD kDdmFontElements = 60;

class CDdmAdapter {
  public:
    // `byteWidth`: the declared byte width of a text ID; ignored for the other types.
    CDdmAdapter(CDeviceModelMgr* owner, DWORD valueType, DWORD byteWidth = 0);
    CDdmAdapter(const CDdmAdapter&) = delete;
    CDdmAdapter& operator=(const CDdmAdapter&) = delete;
    virtual ~CDdmAdapter();

    virtual bool ServesFunctionID(WORD id);
    virtual HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value);
    virtual HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value);
    // Text IDs through narrow callers.
    virtual HRESULT SetStringA(DEVMODEW* devmode, DWORD size, WORD id, PCSTR text, DWORD length);
    // `*text` stays valid until the adapter is destroyed.
    virtual HRESULT GetStringPtr(DEVMODEW* devmode, DWORD size, WORD id, PCWSTR* text);
    // `*length`: in, the buffer's size; when too small, set to the size needed.
    virtual HRESULT GetBytes(DEVMODEW* devmode, DWORD size, WORD id, BYTE* buffer, DWORD* length);
    virtual HRESULT SetLogFontW(WORD id, LOGFONTW font);
    virtual HRESULT SetLogFontA(WORD id, LOGFONTA font);
    virtual HRESULT GetLogFontW(WORD id, LOGFONTW* font);
    virtual HRESULT GetLogFontA(WORD id, LOGFONTA* font);
    // Appends the IDs served, in the adapter's order.
    virtual void GetFunctionIds(std::vector<WORD>& ids) = 0;
    // The element count; the value kind through `valueKind` (may be null).
    virtual DWORD GetSize(WORD id, DWORD* valueKind);
    // Appends the values the ID takes.
    virtual bool EnumValues(WORD id, std::vector<LONG>& values);
    virtual HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text);
    virtual HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text);
    virtual bool GetDataType(WORD id, std::string& feature, DWORD* valueType, DWORD* byteSize);
    // The feature offers the option (option list without filter).
    virtual bool IsOptionAllowed(const std::string& feature, const std::string& option);

  protected:
    CDeviceModelMgr* Owner() const { return owner_; }
    DWORD ValueType() const { return valueType_; }

    // The option of `feature` in the DEVMODE (or the current settings);
    // E_FAIL also when the read hands back no text.
    HRESULT ReadOption(DEVMODEW* devmode, DWORD size, const char* feature, std::string& option);
    HRESULT WriteOption(DEVMODEW* devmode, DWORD size, const char* feature, const char* option);
    // The current option, whatever DEVMODE the call carries.
    bool CurrentOption(const char* feature, std::string& option);
    // The value of another function ID as the adapter registered for it sees it.
    HRESULT ReadId(DEVMODEW* devmode, DWORD size, WORD id, LONG* value);
    HRESULT WriteId(DEVMODEW* devmode, DWORD size, WORD id, LONG value);

  private:
    CDeviceModelMgr* owner_;
    // Every text handed out by GetStringPtr, alive as long as the adapter.
    std::set<std::u16string> stringPool_;
    DWORD valueType_;
    DWORD elementCount_;
    DWORD valueKind_;
};

// Answers a set from several writes: the first failure, else S_OK.
inline HRESULT FirstFailure(std::initializer_list<HRESULT> results) {
    for (HRESULT hr : results)
        if (FAILED(hr)) return hr;
    return S_OK;
}

}  // namespace Qzpf
