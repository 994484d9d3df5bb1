// One run of the device configuration retrieval: it reads the device's
// configuration (ROM version, trays, finishers, memory, the media in each
// tray) through a source (the device-configuration DLL, or a local printer's
// language-monitor data), maps the answers onto the installable options and
// the trays' paper settings, and keeps the device's network address and SNMP
// community name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/printtime/adc_interface.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// Retrieval modes.
inline constexpr WORD kAdcModeFull = 1;
inline constexpr WORD kAdcModeAddress = 2;
inline constexpr WORD kAdcModeRequest = 3;

// The strings of the reports (string DLL of the description).
inline constexpr UINT kAdcReportDone = 30107;
inline constexpr UINT kAdcReportNotDone = 30108;

class CADCInfomationControl {
  public:
    CADCInfomationControl(HWND owner, IDataMgr* data);
    CADCInfomationControl(const CADCInfomationControl&) = delete;
    CADCInfomationControl& operator=(const CADCInfomationControl&) = delete;
    virtual ~CADCInfomationControl();

    // 0 success, 8 success with a warning, else failure (1 when the DLL
    // cannot be bound or the device cannot be opened).
    virtual DWORD Retrieve(WORD mode, std::string& address);
    // A full retrieval that reports its outcome in the settings.
    virtual void RunAndReport();
    virtual bool StoreAddress(DWORD status);
    // The answers onto the settings (false: nothing applied).
    virtual bool ApplyConfiguration();

    DWORD RetrieveForRequest(const std::string& address, const std::string& community);
    bool IsLocalConnection();
    bool LaunchStatusMonitor();

    // The settings the last application worked out (feature to option).
    const std::map<std::string, std::string>& Results() const { return results_; }

  private:
    bool Prepare();
    DWORD Connect();
    void CloseDevice();
    bool Read(const char* feature, std::string& option);
    CADCInterface& Source();

    // The mapping (adc_mapping.cpp).
    void ApplyRule(const std::string& option);
    bool ApplyRomVersion();
    void ApplyTrayComposition();
    void ApplyFinisher();
    void ApplyHolePunch();
    void ApplyCreep(const std::string& feature, const char* value);
    void ApplyDualColour();
    void ApplyDiffusion();
    bool CheckCustomizationLock();
    bool ApplyTrayInformation();
    std::string PaperSizeFor(const InputTrayRecord& tray, DWORD width, DWORD length);
    std::string PaperTypeFor(const std::string& name, bool brillen,
                             std::map<std::string, std::u16string>& customNames);
    std::string PaperColourFor(const std::string& name,
                               std::map<std::string, std::u16string>& customNames);
    bool Boolean(const char* name, bool& value);
    bool Integer(const char* name, LONG& value);
    std::string FirstDefault(const std::string& feature);

    IDataMgr* data_;
    HWND owner_;
    ULONG_PTR device_ = 0;
    WORD languageId_ = 0;
    WORD mode_ = 0;
    bool requestFlag_ = false;
    std::string deviceDll_;
    std::string objectId_;
    std::u16string dllPath_;
    std::string resourceDll_;
    std::string driverName_;
    std::string portName_;
    std::string networkAddress_;
    std::string communityName_;
    std::map<std::string, std::string> results_;
    std::unique_ptr<CADCInterface> source_;
    std::optional<bool> local_;
};

}  // namespace Qzpf
