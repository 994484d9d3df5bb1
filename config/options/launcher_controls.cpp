/*
 * Starts the printer's status monitor, its web page or a configured web site from buttons and
 * pictures of the property sheet. Printer addresses and the site's URL pass strict syntax checks
 * before a URL reaches the shell. The link picture polls the printer connection on a timer, keeps
 * the answer in state_ and notifies its dialog; its display code shows the picture or hides it by
 * that state. Another picture takes the size of its bitmap and opens the web site when clicked.
 */
#include "config/options/launcher_controls.h"

#include <cstdlib>
#include <vector>

#include "config/core/bidi_exe.h"
#include "config/core/prop_sheet.h"
#include "config/printtime/adc_control.h"
#include "framework/model/data_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/modules/resource.h"
#include "platform/user/messages.h"
#include "platform/user/shell_execute.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr INT kShowWindow = 5;  // SW_SHOW

// Plain range tests, since the C library's isdigit is undefined for negative char values, which
// bytes above 0x7f can be.
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Four decimal parts of 0-255 without leading zeros.
bool IsDottedIPv4(std::string_view text) {
    int parts = 0;
    size_t i = 0;
    // Runs once more when i equals the size, so a trailing dot yields an empty part: "1.2.3." is
    // refused there.
    while (i <= text.size()) {
        size_t end = text.find('.', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(i, end - i);
        // At most three digits keep the value below 1000, so the sum cannot overflow. "0" passes,
        // "01" does not.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        int value = 0;
        for (char c : part) {
            if (!IsAsciiDigit(c)) return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || ++parts > 4) return false;
        i = end + 1;
    }
    return parts == 4;
}

// Eight groups of one to four hexadecimal digits, "::" standing once for
// groups of zeros, the last two groups optionally a dotted IPv4 address.
bool IsIPv6(std::string_view text) {
    // 45 is the longest form: six groups of four digits with their colons make 30 characters, a
    // dotted address up to 15.
    if (text.size() < 2 || text.size() > 45) return false;
    const size_t gap = text.find("::");
    // Searching from gap + 1 also finds an overlapping pair, so ":::" is refused.
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos)
        return false;
    int groups = 0;
    // Checks one side of the "::" and adds its groups to the shared count. An empty side is fine,
    // as in "::1"; a dotted ending counts as two groups and is accepted just at the end of the
    // whole address.
    auto countSide = [&groups](std::string_view side, bool mayEndInIPv4) {
        if (side.empty()) return true;
        size_t i = 0;
        while (i <= side.size()) {
            size_t end = side.find(':', i);
            if (end == std::string_view::npos) end = side.size();
            const std::string_view group = side.substr(i, end - i);
            if (end == side.size() && mayEndInIPv4 && group.find('.') != std::string_view::npos) {
                if (!IsDottedIPv4(group)) return false;
                groups += 2;
                return true;
            }
            if (group.empty() || group.size() > 4) return false;
            for (char c : group)
                if (!IsAsciiHexDigit(c)) return false;
            ++groups;
            i = end + 1;
        }
        return true;
    };
    if (gap == std::string_view::npos) return countSide(text, true) && groups == 8;
    if (!countSide(text.substr(0, gap), false) || !countSide(text.substr(gap + 2), true))
        return false;
    return groups < 8;
}

// Labels of letters, digits and hyphens (not at either end) of at most 63
// characters, at most 253 in all, a trailing dot allowed; the last label
// not all digits (that would be a malformed IPv4 address).
bool IsDnsHostName(std::string_view text) {
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    if (text.empty() || text.size() > 253) return false;
    size_t i = 0;
    std::string_view last;
    while (i <= text.size()) {
        size_t end = text.find('.', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view label = text.substr(i, end - i);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '-') return false;
        last = label;
        i = end + 1;
    }
    for (char c : last)
        if (!IsAsciiDigit(c)) return true;
    return false;
}

// Folds the text but not the prefix, so callers must pass the prefix in lower case.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool OpenUrl(const std::u16string& url) {
    HINSTANCE opened = ShellExecuteW(nullptr, u"open", url.c_str(), u"", u"", kShowWindow);
    // ShellExecuteW reports success by a value above 32; lower values are error codes.
    return reinterpret_cast<INT_PTR>(opened) > 32;
}

bool RunStatusMonitor(IDataMgr* data) {
    CBidiExe monitor;
    if (!data || !monitor.Init(*data)) return true;  // no monitor: nothing to start
    return monitor.Run(true);
}

}  // namespace

bool BuildDeviceWebPageUrl(std::string_view address, std::u16string& url) {
    // Cleared first, so a refused address leaves no earlier URL behind.
    url.clear();
    std::string host;
    if (IsDottedIPv4(address) || IsDnsHostName(address)) {
        host = address;
    } else if (IsIPv6(address)) {
        // Brackets keep the colons of the address from being read as the start of a port number.
        host = "[" + std::string(address) + "]";
    } else {
        return false;
    }
    url = u"http://" + Utf8ToWide(host) + u"/";
    return true;
}

bool IsWebUrl(std::u16string_view url) {
    size_t rest = 0;
    if (StartsWithNoCase(url, u"http://"))
        rest = 7;
    else if (StartsWithNoCase(url, u"https://"))
        rest = 8;
    else
        return false;
    if (rest >= url.size() || url[rest] == u'/' || url[rest] == u'\\') return false;
    for (char16_t c : url)
        if (c <= u' ' || c == 0x7f) return false;
    return true;
}

// ---- the link picture ----------------------------------------------------------------------

CActionBitmap_BidiLink::~CActionBitmap_BidiLink() {
    // link_ also records that the timer is running, as Initialize creates the two together.
    if (link_) {
        link_.reset();
        KillTimer(window_, kBidiLinkTimer);
    }
}

bool CActionBitmap_BidiLink::Initialize(CToolTip* toolTip) {
    std::string bidi;
    // The test of link_ keeps a repeated call from opening a second connection.
    if (SUCCEEDED(data_->GetOption("BiDirectionalCommunication", bidi)) && bidi == "On" && !link_ &&
        window_) {
        link_ = std::make_unique<CPrinterBidiKey>(data_->GetPrinterHandle());
        SetTimer(window_, kBidiLinkTimer, kBidiLinkInterval, nullptr);
    }
    return CActionBitmap::Initialize(toolTip);
}

LRESULT CActionBitmap_BidiLink::OnMessage(CMsgInfo& message) {
    if (message.Message() == WM_TIMER && link_) {
        state_ = link_->ReadBidiLink();
        // Posted rather than sent, so the dialog handles it after this message is done.
        PostMessageW(dialog_, WM_APP + 1, static_cast<WPARAM>(controlId_), 0);
    }
    return CActionBitmap::OnMessage(message);
}

int CActionBitmap_BidiLink::UpdateDisplay() {
    CActionBitmap::UpdateDisplay();
    const bool linked = state_ == 1;
    ShowWindow(window_, linked ? SW_SHOW : SW_HIDE);
    EnableWindow(window_, linked ? TRUE : FALSE);
    return 1;
}

INT_PTR CActionBitmap_BidiLink::OnPictureClick(CMsgInfo&) {
    RunStatusMonitor(data_);
    return 1;
}

// ---- the status button ---------------------------------------------------------------------

INT_PTR CButton_PrinterStatus::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != BN_CLICKED) return 0;
    if (GetFeatureName() == "InvokeBidi")
        StartStatusMonitor();
    else
        OpenDeviceWebPage();
    if (window_) SetFocus(window_);
    return CButton::OnCommand(message);
}

bool CButton_PrinterStatus::StartStatusMonitor() {
    return RunStatusMonitor(data_);
}

bool CButton_PrinterStatus::OpenDeviceWebPage() {
    CADCInfomationControl control(dialog_, data_);
    // A local printer gets the status monitor; for others the address is retrieved, where a result
    // other than 0 ends the attempt.
    if (control.IsLocalConnection()) return control.LaunchStatusMonitor();
    std::string address;
    if (control.Retrieve(kAdcModeAddress, address) != 0) return false;
    std::u16string url;
    if (!BuildDeviceWebPageUrl(address, url)) return false;
    return OpenUrl(url);
}

// ---- the web site --------------------------------------------------------------------------

bool CButton_ExecuteWebSite::OpenWebSite(IDataMgr* data) {
    std::u16string url;
    if (data && data->LoadDefaultString(kWebSiteString, url) && IsWebUrl(url)) OpenUrl(url);
    // True even when no site was opened, so a click counts as handled either way.
    return true;
}

INT_PTR CButton_ExecuteWebSite::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != BN_CLICKED) return 0;
    return OpenWebSite(data_) ? 1 : 0;
}

void CActionBitmap_Corporation::OnShowDisplay(int argument) {
    CActionBitmap::OnShowDisplay(argument);
    std::vector<std::string> values;
    if (FAILED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Bitmap:", values)) ||
        values.size() < 2)
        return;
    // atoi gives 0 for text that is not a number, which the next line rejects together with
    // negative values.
    const int id = std::atoi(values[1].c_str());
    if (id <= 0) return;
    HMODULE module =
        data_->GetResourceModule(Utf8ToWide(values[0]), static_cast<UINT>(id), RT_BITMAP, 0);
    if (!module) return;
    HBITMAP bitmap = LoadBitmapImage(module, id);
    if (!bitmap) return;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    // The bitmap was loaded just to be measured; its size is already in info, so it is released
    // here.
    DeleteObject(bitmap);
    SetWindowPos(window_, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
}

INT_PTR CActionBitmap_Corporation::OnPictureClick(CMsgInfo&) {
    CButton_ExecuteWebSite::OpenWebSite(data_);
    return 1;
}

}  // namespace Qzpf
