// Where the device's configuration is read from: the outside
// device-configuration DLL the description names (network devices), or the
// printer data a language monitor left for a locally connected printer
// ("LM_" + the value's name). Every operation but the first two answers a
// status: 0 success, 8 success with a warning, anything else failure.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

inline constexpr DWORD kAdcOk = 0;
inline constexpr DWORD kAdcWarning = 8;
inline constexpr DWORD kAdcFailed = 1;
inline bool AdcSucceeded(DWORD status) {
    return status == kAdcOk || status == kAdcWarning;
}

// The record of one input tray (the extended record adds the medium size code).
inline constexpr size_t kTrayRecordSize = 552;
inline constexpr size_t kTrayRecordSizeEx = 556;
inline constexpr size_t kTrayNameField = 64;
struct InputTrayRecord {
    DWORD id = 0;
    DWORD width = 0;
    DWORD length = 0;
    std::string mediaType;
    std::string mediaColour;
    DWORD mediumSize = 0;
};
// Reads the fields of a record's bytes (names cut at their field's end).
InputTrayRecord ReadTrayRecord(std::span<const BYTE> bytes);

// The 32-bit tray record of the local source (inside "LM_InputTray").
inline constexpr size_t kLocalTrayEntrySize = 32;
// The media type name of a local media code ("Anything" for unknown codes).
const char* LocalMediaName(LONG code);

class CADCInterface {
  public:
    virtual ~CADCInterface() = default;
    virtual bool Bind(const std::u16string& dllPath) = 0;
    virtual ULONG_PTR OpenDevice(const std::string& first, const std::string& second) = 0;
    virtual DWORD CloseDevice(ULONG_PTR device) = 0;
    virtual DWORD SelectDevice(ULONG_PTR device, HWND owner, const std::string& port,
                               const std::string& driver, const std::string& objectId) = 0;
    virtual DWORD SetAttribute(ULONG_PTR device, const char* name, const void* value) = 0;
    virtual DWORD GetValueBoolean(ULONG_PTR device, const char* name, WORD& value) = 0;
    virtual DWORD GetValueInteger(ULONG_PTR device, const char* name, LONG& value) = 0;
    virtual DWORD GetValueUInteger(ULONG_PTR device, const char* name, DWORD& value) = 0;
    // The text, at most `size` - 1 characters.
    virtual DWORD GetValueString(ULONG_PTR device, const char* name, std::string& value,
                                 size_t size) = 0;
    virtual DWORD GetNumberOfInputTrayInfo(ULONG_PTR device, DWORD& count) = 0;
    virtual DWORD GetNumberOfInputTrayInfoEx(ULONG_PTR device, DWORD& count) = 0;
    virtual DWORD GetInputTrayInfo(ULONG_PTR device, DWORD index, InputTrayRecord& record) = 0;
    virtual DWORD GetInputTrayInfoEx(ULONG_PTR device, DWORD index, InputTrayRecord& record) = 0;
};

// The network source over the device-configuration DLL. The DLL is loaded
// at Bind (a bare name in the driver's folder) and stays loaded, with the
// device it opened, until the source is destroyed at the end of the retrieval.
class CADCIFNet final : public CADCInterface {
  public:
    CADCIFNet() = default;
    ~CADCIFNet() override;

    // `dllPath`: the driver folder and the bare name of "*DriverADCDLL:".
    bool Bind(const std::u16string& dllPath) override;
    ULONG_PTR OpenDevice(const std::string& first, const std::string& second) override;
    DWORD CloseDevice(ULONG_PTR device) override;
    DWORD SelectDevice(ULONG_PTR device, HWND owner, const std::string& port,
                       const std::string& driver, const std::string& objectId) override;
    DWORD SetAttribute(ULONG_PTR device, const char* name, const void* value) override;
    DWORD GetValueBoolean(ULONG_PTR device, const char* name, WORD& value) override;
    DWORD GetValueInteger(ULONG_PTR device, const char* name, LONG& value) override;
    DWORD GetValueUInteger(ULONG_PTR device, const char* name, DWORD& value) override;
    DWORD GetValueString(ULONG_PTR device, const char* name, std::string& value,
                         size_t size) override;
    DWORD GetNumberOfInputTrayInfo(ULONG_PTR device, DWORD& count) override;
    DWORD GetNumberOfInputTrayInfoEx(ULONG_PTR device, DWORD& count) override;
    DWORD GetInputTrayInfo(ULONG_PTR device, DWORD index, InputTrayRecord& record) override;
    DWORD GetInputTrayInfoEx(ULONG_PTR device, DWORD index, InputTrayRecord& record) override;

  private:
    void* Entry(const char* name) const;
    HMODULE module_ = nullptr;
};

// The local source over the language monitor's printer data.
class CADCIFLocal final : public CADCInterface {
  public:
    explicit CADCIFLocal(HANDLE printer) : printer_(printer) {}

    bool Bind(const std::u16string&) override { return true; }
    ULONG_PTR OpenDevice(const std::string&, const std::string&) override { return 1; }
    DWORD CloseDevice(ULONG_PTR) override { return kAdcOk; }
    DWORD SelectDevice(ULONG_PTR device, HWND, const std::string&, const std::string&,
                       const std::string&) override;
    DWORD SetAttribute(ULONG_PTR, const char*, const void*) override { return kAdcOk; }
    DWORD GetValueBoolean(ULONG_PTR device, const char* name, WORD& value) override;
    DWORD GetValueInteger(ULONG_PTR device, const char* name, LONG& value) override;
    DWORD GetValueUInteger(ULONG_PTR device, const char* name, DWORD& value) override;
    DWORD GetValueString(ULONG_PTR device, const char* name, std::string& value,
                         size_t size) override;
    DWORD GetNumberOfInputTrayInfo(ULONG_PTR device, DWORD& count) override;
    DWORD GetNumberOfInputTrayInfoEx(ULONG_PTR, DWORD&) override { return kAdcFailed; }
    DWORD GetInputTrayInfo(ULONG_PTR device, DWORD index, InputTrayRecord& record) override;
    DWORD GetInputTrayInfoEx(ULONG_PTR, DWORD, InputTrayRecord&) override { return kAdcFailed; }

  private:
    // The value "LM_" + name when it holds exactly `size` bytes.
    bool ReadExactly(const char* name, void* value, DWORD size);
    bool ReadTrays(std::vector<BYTE>& value, DWORD& count);

    HANDLE printer_;
};

}  // namespace Qzpf
