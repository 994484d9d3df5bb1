// The controls that start programs outside the driver: the status monitor
// (the program "*BidiEXE:" names, with the printer's name as its argument),
// the device's own web page at the address the device reports, and the
// maker's web site; and the picture that shows whether the status monitor
// has a link to the device, re-read every five seconds.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_picture.h"

namespace Qzpf {

class CPrinterBidiKey;
class IDataMgr;

// The default string that holds the maker's web-site address.
inline constexpr UINT kWebSiteString = 8311;
// The link picture's timer: its ID and interval.
inline constexpr UINT_PTR kBidiLinkTimer = 1;
inline constexpr UINT kBidiLinkInterval = 5000;

// The URL of the device's web page ("http://" + host + "/") when `address`
// (UTF-8, as the device reported it) is a host a URL can name: a dotted
// IPv4 address, an IPv6 address (put in brackets), or a DNS host name.
// Anything else (blanks, a path, a user part, a port, an empty text) gives
// false, and nothing is opened.
bool BuildDeviceWebPageUrl(std::string_view address, std::u16string& url);
// True for an absolute "http:" or "https:" URL with a host and no blanks or
// control characters: the only addresses the driver hands to the shell.
bool IsWebUrl(std::u16string_view url);

// The status-monitor picture: shown while "BidiLink" of the user's
// "Printer Bidi" key reads 1; a click starts the monitor.
class CActionBitmap_BidiLink : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    ~CActionBitmap_BidiLink() override;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    LRESULT OnMessage(CMsgInfo& message) override;
    int UpdateDisplay() override;
    INT_PTR OnPictureClick(CMsgInfo& message) override;
    DWORD GetLinkState() const { return state_; }
    bool IsPolling() const { return link_ != nullptr; }

  protected:
    std::unique_ptr<CPrinterBidiKey> link_;
    DWORD state_ = 0;
};

// The status button of the paper/output, basic and general tabs: the status
// monitor for "InvokeBidi", else the device's web page (or the monitor of a
// locally connected device).
class CButton_PrinterStatus : public CButton {
  public:
    CButton_PrinterStatus(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                          std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
    virtual bool StartStatusMonitor();
    virtual bool OpenDeviceWebPage();
};

// The web-site button of the about dialog.
class CButton_ExecuteWebSite : public CButton {
  public:
    CButton_ExecuteWebSite(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
    // Opens the address of string 8311 when it is a web URL; true.
    static bool OpenWebSite(IDataMgr* data);
};

// The maker's logo: sized to its bitmap; a click opens the web site.
class CActionBitmap_Corporation : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    void OnShowDisplay(int argument) override;
    INT_PTR OnPictureClick(CMsgInfo& message) override;
};

}  // namespace Qzpf
