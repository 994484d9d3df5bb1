// IOemUI: the configuration plug-in's object, the one the Unidrv and
// PostScript cores talk to (IPrintOemUI2). It owns one printer's settings
// machinery for its lifetime (the device model manager, the data manager and
// the handlers behind it, each made on first need) and hands the cores' calls
// on: property sheets to its sheet run, DevMode to the DEVMODE handler under
// the process-wide DevMode lock, capabilities and document events to the
// print-time services. Printer events, upgrades and job attributes are
// answered here.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "config/printtime/print_time_services.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "platform/com/print_core_helpers.h"
#include "platform/com/print_oem_ui.h"

namespace Qzpf {

class CCstHandler;
class CDevmodeHandler;
class CDeviceDescription_PlugIn;
class CLayoutHandler;
class CPropSheet;
class CResourceHandler;

// The caller kind the DEVMODE handler of this plug-in works for.
inline constexpr int kConfigDevmodeCaller = 2;
// The printer's signature, also that of the private DEVMODE block ("QZPF").
inline constexpr DWORD kConfigSignature = 0x515A5046;

// Situations of LoadSettings and SaveSettings used here.
inline constexpr int kSituationModelRefresh = 0;
inline constexpr int kSituationJobAttributes = 4;
inline constexpr int kSituationPrinterInitialize = 7;
inline constexpr int kSituationPrinterUpgrade = 8;

// One "DeviceFontTable" record: three zero-terminated UTF-16 texts of 32 units.
inline constexpr size_t kDeviceFontRecordBytes = 192;
inline constexpr size_t kDeviceFontFieldUnits = 32;

class IOemUI final : public IPrintOemUI2 {
  public:
    IOemUI();
    IOemUI(const IOemUI&) = delete;
    IOemUI& operator=(const IOemUI&) = delete;

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IPrintOemCommon
    HRESULT GetInfo(DWORD mode, LPVOID buffer, DWORD size, PDWORD needed) override;
    HRESULT DevMode(DWORD mode, OEMDMPARAM* param) override;
    // IPrintOemUI
    HRESULT PublishDriverInterface(IUnknown* core) override;
    HRESULT CommonUIProp(DWORD mode, OEMCUIPPARAM* param) override;
    HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) override;
    HRESULT DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) override;
    HRESULT DevQueryPrintEx(POEMUIOBJ, LPVOID, DEVMODEW*, LPVOID) override;
    HRESULT DeviceCapabilities(POEMUIOBJ uiObject, HANDLE printer, LPWSTR deviceName,
                               WORD capability, LPVOID output, DEVMODEW* publicDevmode,
                               LPVOID privateDevmode, DWORD oldValue, DWORD* result) override;
    HRESULT UpgradePrinter(DWORD level, LPBYTE upgradeInfo) override;
    HRESULT PrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM lParam) override;
    HRESULT DriverEvent(DWORD, DWORD, LPBYTE, LPARAM) override;
    HRESULT QueryColorProfile(HANDLE, POEMUIOBJ, DEVMODEW*, LPVOID, ULONG, LPVOID, ULONG*,
                              ULONG*) override;
    HRESULT FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) override;
    HRESULT UpdateExternalFonts(HANDLE, HANDLE, LPWSTR) override;
    // IPrintOemUI2
    HRESULT QueryJobAttributes(HANDLE printer, DEVMODEW* devmode, DWORD level,
                               LPBYTE attributeInfo) override;
    HRESULT HideStandardUI(DWORD mode) override;
    HRESULT DocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inputSize, LPVOID input,
                          ULONG outputSize, LPVOID output, INT* result) override;

    // Binding (members of the object, used by its entries and its sheets).
    void BindDescription(HANDLE printer);
    HRESULT LoadModelFromDevmode(std::span<BYTE> privateBlock);
    HRESULT AttachPrinter(HANDLE printer, DEVMODEW* publicDevmode, std::span<BYTE> privateBlock);
    void BuildDataManager();
    bool WriteDeviceFontTable(HANDLE printer);
    // Printer data "ResourseStringdll": the default string DLL named last.
    void WriteResourceStringDll(HANDLE printer);
    void RefreshDeviceCaps(HANDLE printer);
    HRESULT AdjustJobAttributes(ATTRIBUTE_INFO_3* info);

    CDeviceModelMgr& Manager() { return manager_; }
    CDataMgr& Data() { return data_; }
    CDevmodeHandler* DevmodeHandler() { return devmodeHandler_.get(); }
    CPropSheet* Sheet() { return sheet_.get(); }
    CDeviceDescription_PlugIn* Description() { return description_; }
    IUnknown* CoreHelper() const { return coreHelper_; }
    IPrintCoreUI2* CoreUIHelper() const { return coreUI_; }
    // 1 for the PostScript core, 0 for the Unidrv core (0 until published).
    BYTE CoreKind() const { return coreKind_; }

  private:
    ~IOemUI();
    HRESULT DevModeCall(DWORD mode, OEMDMPARAM& param);
    HRESULT PropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam, bool document);
    HRESULT AnswerDeviceCapability(HANDLE printer, WORD capability, LPVOID output,
                                   DEVMODEW* publicDevmode, LPVOID privateDevmode, DWORD* result);
    HRESULT InitializePrinter(HANDLE printer);
    // The trace dump of a caller's document (DevMode's convert and merge).
    void DumpDocument(std::string_view heading, HANDLE printer, DEVMODEW* publicDevmode,
                      LPVOID privateBlock);
    IPrintCoreHelper* Helper() const;

    std::atomic<LONG> refs_{1};
    IUnknown* coreHelper_ = nullptr;
    IPrintCoreUI2* coreUI_ = nullptr;
    std::unique_ptr<CPropSheet> sheet_;
    CDeviceModelMgr manager_;
    std::unique_ptr<CDevmodeHandler> devmodeHandler_;
    CDeviceDescription_PlugIn* description_ = nullptr;
    std::unique_ptr<CLayoutHandler> layout_;
    std::unique_ptr<CCstHandler> constraints_;
    std::unique_ptr<CResourceHandler> resources_;
    CDataMgr data_;
    BYTE coreKind_ = 0;
    // Whether the manager has been initialised (its mode is no longer the initial one).
    bool modelInitialized_ = false;
    std::unique_ptr<CDevCapsHandlerBase> devCaps_;
    // The stored default block the manager works on after a printer initialisation.
    std::vector<BYTE> initBlock_;
};

}  // namespace Qzpf
