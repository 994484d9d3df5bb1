/*
 * Asks a printer for its network address and configuration through a DLL in the driver's folder,
 * and stores the answers as options. Retrieve is the core: Prepare collects names and paths,
 * Connect opens and selects the device, StoreAddress reads the address, and the configuration is
 * applied before the device is closed. RunAndReport and RetrieveForRequest wrap it and record the
 * outcome in the options. The steps share the open device, the mode and the address as members, so
 * one object does one run at a time. LaunchStatusMonitor stands apart and starts a program found
 * through the registry.
 */
#include "config/printtime/adc_control.h"

#include <cstring>

#include "config/core/bidi_exe.h"
#include "framework/model/data_mgr.h"
#include "framework/util/number_parse.h"
#include "framework/util/settings_queries.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/base/text.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "platform/user/messages.h"

namespace Qzpf {
namespace {

constexpr DWORD kAttributeEnableBidi = 0x800;
// The text of this string is a decimal language number, which Prepare parses.
constexpr UINT kLanguageIdString = 8308;
constexpr size_t kAddressChars = 256;
constexpr size_t kCommunityChars = 32;

std::string Ansi(const WCHAR* text) {
    return text ? WideToAnsi(std::u16string(qz::WView(text))) : std::string();
}

}  // namespace

CADCInfomationControl::CADCInfomationControl(HWND owner, IDataMgr* data)
    : data_(data), owner_(owner) {}

CADCInfomationControl::~CADCInfomationControl() {
    CloseDevice();
}

bool CADCInfomationControl::Read(const char* feature, std::string& option) {
    return data_ && SUCCEEDED(data_->GetOption(feature, option));
}

// The kind of connection is chosen at the first call and kept for the object's life. Without a
// data manager the answer is the network one, since IsLocalConnection then returns before it uses
// the pointer.
CADCInterface& CADCInfomationControl::Source() {
    if (!source_) {
        if (IsLocalConnection())
            source_ = std::make_unique<CADCIFLocal>(data_->GetPrinterHandle());
        else
            source_ = std::make_unique<CADCIFNet>();
    }
    return *source_;
}

bool CADCInfomationControl::IsLocalConnection() {
    if (local_) return *local_;
    // Set before the checks, so each early return leaves "not local" as the remembered answer,
    // even when the printer's data merely could not be read that time.
    local_ = false;
    std::string family;
    const bool brillen = Read("pfsst_DevicePF", family) && family == "Brillen";
    const bool pellor = !brillen && Read("pfsst_OEM", family) && family == "Pellor";
    std::string capable;
    if (!(brillen || pellor) ||
        FAILED(data_->GetGlobalAttributeString("*CapSupport_LOCAL_ADC:", capable)) ||
        capable != "True")
        return false;
    CPrinterInfoBuffer info(data_->GetPrinterHandle(), 2);
    if (!info.Refresh() || !info.GetInfo2()) return false;
    const PRINTER_INFO_2W* printer = info.GetInfo2();
    if (!(printer->Attributes & kAttributeEnableBidi)) return false;
    const std::u16string port = printer->pPortName ? printer->pPortName : u"";
    // The LPT names must match exactly, while USB is a prefix: "USB001" is local, "LPT4:" is not.
    local_ = port == u"LPT1:" || port == u"LPT2:" || port == u"LPT3:" || port.starts_with(u"USB");
    return *local_;
}

bool CADCInfomationControl::Prepare() {
    std::u16string stringDll;
    if (!data_ || !data_->GetDefaultDll("String", stringDll) || stringDll.empty()) return false;
    Read("NetworkAddress", networkAddress_);
    // If the string is absent or no number, languageId_ keeps its value; Connect sends no language
    // when that is 0.
    std::u16string language;
    DWORD id = 0;
    if (data_->LoadResourceString(stringDll, kLanguageIdString, language) &&
        ParseUnsignedDecimal(WideToUtf8(language).c_str(), &id))
        languageId_ = static_cast<WORD>(id);
    HANDLE printer = data_->GetPrinterHandle();
    CPrinterInfoBuffer info(printer, 2);
    if (!info.Refresh() || !info.GetInfo2()) return false;
    driverName_ = Ansi(info.GetInfo2()->pDriverName);
    portName_ = Ansi(info.GetInfo2()->pPortName);
    Qzpf::CDriverInfo3 driver(printer);
    const DRIVER_INFO_3W* files = driver.GetInfo();
    if (!files || !files->pDependentFiles) return false;
    std::u16string folder(qz::WView(files->pDependentFiles));
    // The folder keeps its last separator, so the DLL's name can be appended directly:
    // "C:\drv\a.dll" gives "C:\drv\". A path without a separator gives an empty folder, and
    // Prepare fails below.
    const size_t cut = folder.find_last_of(u"\\/");
    folder = cut == std::u16string::npos ? std::u16string() : folder.substr(0, cut + 1);
    std::string dll;
    // Emptied first, so a path from an earlier run cannot hide that this one found no DLL.
    dllPath_.clear();
    // The DLL the description names, as a bare name in the driver's folder only.
    if (SUCCEEDED(data_->GetGlobalAttributeString("*DriverADCDLL:", dll)) && IsPlainFileName(dll) &&
        !folder.empty())
        dllPath_ = folder + Utf8ToWide(dll);
    if (dllPath_.empty()) return false;
    // These values are optional: their results are not checked, and Prepare succeeds without them.
    data_->GetGlobalAttributeString("*AddResoDLL:", resourceDll_);
    data_->GetGlobalAttributeString("*DeviceDLL:", deviceDll_);
    data_->GetGlobalAttributeString("*SysObjectID:", objectId_);
    Read("CommunityName", communityName_);
    return true;
}

// The attributes must be set between OpenDevice and SelectDevice. A failure after opening closes
// the device again, so device_ is nonzero only after a successful Connect.
DWORD CADCInfomationControl::Connect() {
    CADCInterface& source = Source();
    if (!source.Bind(dllPath_)) return kAdcFailed;
    device_ = source.OpenDevice(resourceDll_, deviceDll_);
    if (device_ == 0) return kAdcFailed;
    DWORD status = kAdcOk;
    if (languageId_ != 0) status = source.SetAttribute(device_, "_QZZADC_LangId", &languageId_);
    if (AdcSucceeded(status)) {
        status = source.SetAttribute(device_, "_QZZADC_Mode", &mode_);
        if (AdcSucceeded(status) && (mode_ == kAdcModeAddress || mode_ == kAdcModeRequest) &&
            !networkAddress_.empty())
            status = source.SetAttribute(device_, "_QZZADC_EWSTryAddress", networkAddress_.c_str());
    }
    if (!AdcSucceeded(status)) {
        CloseDevice();
        return status;
    }
    // The result is dropped on purpose of the flow: a refused community name does not stop the
    // selection of the device.
    source.SetAttribute(device_, "_QZZADC_CommunityName", communityName_.c_str());
    status = source.SelectDevice(device_, owner_, portName_, driverName_, objectId_);
    if (!AdcSucceeded(status)) CloseDevice();
    return status;
}

// Clearing device_ makes a second call harmless, so StoreAddress, Retrieve and the destructor can
// each close without asking who did it before.
void CADCInfomationControl::CloseDevice() {
    if (device_ != 0 && source_) source_->CloseDevice(device_);
    device_ = 0;
}

DWORD CADCInfomationControl::Retrieve(WORD mode, std::string& address) {
    Source();
    mode_ = mode;
    DWORD status = Prepare() ? Connect() : kAdcFailed;
    // The device's address is skipped only in request mode without requestFlag_; the address read
    // from the options by Prepare is then returned.
    if (!(mode == kAdcModeRequest && !requestFlag_)) {
        if (!StoreAddress(status)) {
            CloseDevice();
            // Nothing was applied: a run whose device answered no address failed.
            return AdcSucceeded(status) ? kAdcFailed : status;
        }
    }
    address = networkAddress_;
    // Needs exactly kAdcOk and a device that is still open, so it comes before CloseDevice. If it
    // fails, the caller still gets the address along with the failure.
    if (status == kAdcOk && mode != kAdcModeAddress && !ApplyConfiguration()) status = kAdcFailed;
    CloseDevice();
    return status;
}

// A false result makes Retrieve stop. Address mode demands kAdcOk; in the other modes a failed
// connection empties the address and still returns true, so the full mode stores the empty address
// as well.
bool CADCInfomationControl::StoreAddress(DWORD status) {
    if (mode_ == kAdcModeAddress && status != kAdcOk) return false;
    if (!AdcSucceeded(status)) {
        networkAddress_.clear();
    } else {
        std::string address;
        if (!AdcSucceeded(Source().GetValueString(device_, "_QZZADC_NetworkAddress", address,
                                                  kAddressChars))) {
            CloseDevice();
            return false;
        }
        if (mode_ != kAdcModeFull) {
            networkAddress_ = address;
            return true;
        }
        // Both values are read before either is stored, so a failed read of the community name
        // leaves the options as they were.
        std::string community;
        if (!AdcSucceeded(Source().GetValueString(device_, "_QZZADC_CommunityName", community,
                                                  kCommunityChars))) {
            CloseDevice();
            return false;
        }
        if (community != communityName_) {
            communityName_ = community;
            data_->SetOption("CommunityName", community);
        }
        networkAddress_ = address;
    }
    if (mode_ == kAdcModeFull) data_->SetOption("NetworkAddress", networkAddress_);
    return true;
}

void CADCInfomationControl::RunAndReport() {
    std::string address;
    const DWORD status = Retrieve(kAdcModeFull, address);
    // The starting values are those of a failure. A warning turns the option "On" but keeps the
    // not-done message.
    UINT message = kAdcReportNotDone;
    const char* value = "Off";
    if (status == kAdcOk) {
        for (const char* flag :
             {"CapsOtherChanged", "CapsPapersChanged", "CapsInputBinsChanged", "CapsExtentChanged"})
            data_->SetOption(flag, "On");
        message = kAdcReportDone;
        value = "On";
    } else if (status == kAdcWarning) {
        value = "On";
    }
    std::u16string query;
    if (SUCCEEDED(GetBidiQueryName(data_, query))) data_->SetOption(WideToUtf8(query), value);
    std::u16string text;
    if (data_->LoadDefaultString(message, text)) data_->SetOptionW("ADCResult", text);
}

DWORD CADCInfomationControl::RetrieveForRequest(const std::string& address,
                                                const std::string& community) {
    requestFlag_ = true;
    std::string keptAddress, keptCommunity;
    Read("NetworkAddress", keptAddress);
    Read("CommunityName", keptCommunity);
    // Prepare takes address and community name from the options, so the requested ones are placed
    // there for the run. The address is put back only on failure, the community name in both
    // cases.
    data_->SetOption("NetworkAddress", address);
    data_->SetOption("CommunityName", AnsiToUtf8(community));
    std::string retrieved;
    const DWORD status = Retrieve(kAdcModeRequest, retrieved);
    if (status != kAdcOk) {
        data_->SetOption("NetworkAddress", keptAddress);
    } else {
        data_->SetOption("NetworkAddress", retrieved);
        for (const char* flag :
             {"CapsOtherChanged", "CapsPapersChanged", "CapsInputBinsChanged", "CapsExtentChanged"})
            data_->SetOption(flag, "On");
    }
    data_->SetOption("CommunityName", keptCommunity);
    requestFlag_ = false;
    return status;
}

bool CADCInfomationControl::LaunchStatusMonitor() {
    std::string key, printerKey, valueName;
    if (FAILED(data_->GetGlobalAttributeString("*MOKSMonitorRegKey:", key)) ||
        FAILED(data_->GetGlobalAttributeString("*MOKSMonitorRegPrn:", printerKey)) ||
        FAILED(data_->GetGlobalAttributeString("*MOKSMonitorRegVal:", valueName)))
        return false;
    CPrinterInfoBuffer info(data_->GetPrinterHandle(), 2);
    if (!info.Refresh() || !info.GetInfo2() || !info.GetInfo2()->pDriverName ||
        !info.GetInfo2()->pPrinterName)
        return false;
    const std::u16string driver(info.GetInfo2()->pDriverName);
    const std::u16string printerName(info.GetInfo2()->pPrinterName);
    HKEY check = nullptr;
    // The parts are joined without separators, so the two attributes have to bring their own
    // backslashes. The key is only opened to see that it exists for this driver.
    const std::u16string monitorKey = Utf8ToWide(key + printerKey) + driver;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, monitorKey.c_str(), 0, KEY_READ, &check) != ERROR_SUCCESS)
        return false;
    RegCloseKey(check);
    HKEY monitor = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(key).c_str(), 0, KEY_READ, &monitor) !=
        ERROR_SUCCESS)
        return false;
    const std::u16string value = Utf8ToWide(valueName);
    DWORD type = 0, size = 0;
    std::u16string path;
    if (RegQueryValueExW(monitor, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size >= 2 && size < 65536) {
        // A registry string may lack its terminator; the two extra zero bytes supply one. If the
        // value grew since its size was asked, the second query fails and the path stays empty.
        std::vector<BYTE> bytes(size + 2, 0);
        if (RegQueryValueExW(monitor, value.c_str(), nullptr, &type, bytes.data(), &size) ==
            ERROR_SUCCESS)
            path = reinterpret_cast<const char16_t*>(bytes.data());
    }
    RegCloseKey(monitor);
    if (path.empty()) return false;
    // The path and the printer's name each as one argument, whatever they hold.
    std::u16string commandLine =
        QuoteCommandLineArgument(path) + u" /L:" + QuoteCommandLineArgument(printerName);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the modifiable buffer. With no program
    // name given, it takes the first argument as the program.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Closing the handles does not end the program; it runs on, and nothing here waits for it.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

}  // namespace Qzpf
