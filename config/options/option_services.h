// What the display framework asks of the option controls and dialogs: the
// minimum passcode length of secure jobs, whether the driver may talk to the
// device, and the initialiser that reads the installed options from the
// device.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// Tells whether a feature is at an option: true only when its current option
// reads and equals the name exactly (a feature the model does not have, or
// one that cannot be read, is at no option, not even the empty one).
class IsDataMgrValue {
  public:
    explicit IsDataMgrValue(IDataMgr* data) : data_(data) {}
    bool operator()(const std::string& feature, const std::string& option) const;

  private:
    IDataMgr* data_;
};

// The minimum number of passcode digits: "MinDigitPasscode" when it is
// exactly one of "0" to "12", else 0 (no minimum).
inline constexpr int kMaxPasscodeDigits = 12;
int GetMinDigitPasscode(IDataMgr* data);

// True when "IsIEProtectedProcess" is not "True" and the device-communication
// switch of the feature set ("GetTrayInfomation" or
// "BiDirectionalCommunication") is "On".
bool IsDeviceCommunicationEnabled(IDataMgr* data);

// Sets every feature of the layout element `layoutName`'s controls that has
// exactly one "DefaultOption" to that option (the user details dialog's reset).
void ResetLayoutFeaturesToDefaults(IDataMgr* data, const char* layoutName);

// Reads the installed options of the device into the settings (mode 3: at
// the first opening of a sheet, with the page's window as owner of any
// message). Run answers whether the device configuration was read (the
// retrieval object of config/printtime, one per run).
class CBidiADCInitializer {
  public:
    static constexpr int kModeFirstOpen = 3;

    explicit CBidiADCInitializer(IDataMgr* data) : data_(data) {}
    virtual ~CBidiADCInitializer() = default;

    virtual bool Run(int mode, HWND window);
    // Writes the device settings under the user's "Printer Bidi" key of the
    // printer (polling every 10 seconds) and starts the status monitor; true
    // when the monitor started or none is installed.
    virtual bool StartStatusMonitor();
    IDataMgr* GetDataMgr() const { return data_; }

  private:
    IDataMgr* data_;
    std::u16string queryName_;
};

}  // namespace Qzpf
