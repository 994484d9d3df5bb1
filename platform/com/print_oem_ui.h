// The core drivers' user-interface plug-in interface (IPrintOemUI2 with
// IPrintOemUI and IPrintOemCommon, in their slot order), the parameter blocks
// the cores hand it (OEMUIPSPARAM, OEMCUIPPARAM), the property-sheet protocol
// the cores run the plug-in's pages through (PROPSHEETUI_INFO and the
// callback functions), the printer events and the job-attribute record. The
// core stand-ins call these; the configuration plug-in implements them.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/com/oem_devmode.h"
#include "platform/com/oem_info.h"
#include "platform/com/print_core_ui.h"
#include "platform/com/unknwn.h"
#include "platform/gdi/devmode.h"

// ---- the property-sheet protocol of the cores' common sheet ----------------

// Functions of the core's property-sheet callback.
constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_ADD_PCOMPROPSHEETUIA = 2;
constexpr UINT CPSFUNC_ADD_PCOMPROPSHEETUIW = 3;
constexpr UINT CPSFUNC_ADD_PFNPROPSHEETUIA = 4;
constexpr UINT CPSFUNC_ADD_PFNPROPSHEETUIW = 5;
constexpr UINT CPSFUNC_DELETE_HCOMPROPSHEET = 6;
constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
constexpr UINT CPSFUNC_GET_PAGECOUNT = 8;
constexpr UINT CPSFUNC_SET_RESULT = 9;
// Results passed with CPSFUNC_SET_RESULT.
constexpr LPARAM CPSUI_CANCEL = 0;
constexpr LPARAM CPSUI_OK = 1;

// Reasons of a property-sheet call.
constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
constexpr WORD PROPSHEETUI_INFO_VERSION = 0x100;

using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1,
                                     LPARAM lParam2);

struct PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
using PPROPSHEETUI_INFO = PROPSHEETUI_INFO*;

struct PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    LPCWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    ULONG_PTR IconID;
};
using PPROPSHEETUI_INFO_HEADER = PROPSHEETUI_INFO_HEADER*;

// The lParam of a SET_RESULT call.
struct SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
};
using PSETRESULT_INFO = SETRESULT_INFO*;

// ---- what the cores hand the UI plug-in ------------------------------------

// The core driver's plug-in UI object; opaque to plug-ins (print_core_ui.h).
// OEMUIPSPARAM flags.
constexpr DWORD OEMPRINTERPROP_NOPERMISSION = 0x1;   // printer properties: read only
constexpr DWORD OEMDOCPROP_NOPERMISSION = 0x20;      // document properties: read only
constexpr DWORD OEMDOCUMENTPROP_USERDEFAULT = 0x40;  // the user's printing preferences

struct OEMUIPSPARAM {
    DWORD cbSize;
    POEMUIOBJ poemuiobj;
    HANDLE hPrinter;
    LPWSTR pPrinterName;
    HANDLE hModule;
    HANDLE hOEMHeap;
    DEVMODEW* pPublicDM;
    LPVOID pOEMDM;
    LPVOID pOEMUserData;
    DWORD dwFlags;
    LPVOID pOemEntry;
};
using POEMUIPSPARAM = OEMUIPSPARAM*;

// CommonUIProp modes.
constexpr DWORD OEMCUIP_DOCPROP = 1;
constexpr DWORD OEMCUIP_PRNPROP = 2;

struct OEMCUIPPARAM {
    DWORD cbSize;
    POEMUIOBJ poemuiobj;
    HANDLE hPrinter;
    LPWSTR pPrinterName;
    HANDLE hModule;
    HANDLE hOEMHeap;
    DEVMODEW* pPublicDM;
    LPVOID pOEMDM;
    DWORD dwFlags;
    LPVOID pDrvOptItems;
    DWORD cDrvOptItems;
    LPVOID pOEMOptItems;  // null: the core asks for the item count
    DWORD cOEMOptItems;
    LPVOID pOEMUserData;
    LPVOID OEMCUIPCallback;
};
using POEMCUIPPARAM = OEMCUIPPARAM*;

// Printer events.
constexpr INT PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr INT PRINTER_EVENT_DELETE_CONNECTION = 2;
constexpr INT PRINTER_EVENT_INITIALIZE = 3;
constexpr INT PRINTER_EVENT_DELETE = 4;
constexpr INT PRINTER_EVENT_CACHE_REFRESH = 5;
constexpr INT PRINTER_EVENT_CACHE_DELETE = 6;
constexpr DWORD PRINTER_EVENT_FLAG_NO_UI = 0x1;

// The lParam of UpgradePrinter at level 1.
struct DRIVER_UPGRADE_INFO_1 {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
};

// What the spooler asks of a job at QueryJobAttributes (levels 1 to 4 share
// this head): who makes the copies and the pages per side.
struct ATTRIBUTE_INFO_3 {
    DWORD dwJobNumberOfPagesPerSide;
    DWORD dwDrvNumberOfPagesPerSide;
    DWORD dwNupBorderFlags;
    DWORD dwJobPageOrderFlags;
    DWORD dwDrvPageOrderFlags;
    DWORD dwJobNumberOfCopies;
    DWORD dwDrvNumberOfCopies;  // 1: the spooler makes the copies
    DWORD dwColorOptimization;
    short dmPrintQuality;
    short dmYResolution;
};

// Escape results of DocumentEvent.
constexpr INT DOCUMENTEVENT_SUCCESS = 1;
constexpr INT DOCUMENTEVENT_UNSUPPORTED = 0;
constexpr INT DOCUMENTEVENT_FAILURE = -1;

// ---- the interfaces --------------------------------------------------------

struct IPrintOemCommon : IUnknown {
    virtual HRESULT GetInfo(DWORD mode, LPVOID buffer, DWORD size, PDWORD needed) = 0;
    virtual HRESULT DevMode(DWORD mode, OEMDMPARAM* param) = 0;

  protected:
    ~IPrintOemCommon() = default;
};

struct IPrintOemUI : IPrintOemCommon {
    virtual HRESULT PublishDriverInterface(IUnknown* core) = 0;
    virtual HRESULT CommonUIProp(DWORD mode, OEMCUIPPARAM* param) = 0;
    virtual HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) = 0;
    virtual HRESULT DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) = 0;
    virtual HRESULT DevQueryPrintEx(POEMUIOBJ uiObject, LPVOID queryInfo, DEVMODEW* publicDevmode,
                                    LPVOID privateDevmode) = 0;
    virtual HRESULT DeviceCapabilities(POEMUIOBJ uiObject, HANDLE printer, LPWSTR deviceName,
                                       WORD capability, LPVOID output, DEVMODEW* publicDevmode,
                                       LPVOID privateDevmode, DWORD oldValue, DWORD* result) = 0;
    virtual HRESULT UpgradePrinter(DWORD level, LPBYTE upgradeInfo) = 0;
    virtual HRESULT PrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM lParam) = 0;
    virtual HRESULT DriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM lParam) = 0;
    virtual HRESULT QueryColorProfile(HANDLE printer, POEMUIOBJ uiObject, DEVMODEW* publicDevmode,
                                      LPVOID privateDevmode, ULONG queryMode, LPVOID profileData,
                                      ULONG* profileSize, ULONG* profileFlags) = 0;
    virtual HRESULT FontInstallerDlgProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) = 0;
    virtual HRESULT UpdateExternalFonts(HANDLE printer, HANDLE heap, LPWSTR cartridges) = 0;

  protected:
    ~IPrintOemUI() = default;
};

struct IPrintOemUI2 : IPrintOemUI {
    // `attributeInfo`: an ATTRIBUTE_INFO_3 head at every level.
    virtual HRESULT QueryJobAttributes(HANDLE printer, DEVMODEW* devmode, DWORD level,
                                       LPBYTE attributeInfo) = 0;
    virtual HRESULT HideStandardUI(DWORD mode) = 0;
    virtual HRESULT DocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inputSize, LPVOID input,
                                  ULONG outputSize, LPVOID output, INT* result) = 0;

  protected:
    ~IPrintOemUI2() = default;
};

// The PrintTicket provider a Unidrv UI plug-in may also offer. The XML
// documents and texts of the print schema are opaque here.
struct IPrintOemPrintTicketProvider : IUnknown {
    virtual HRESULT GetSupportedVersions(HANDLE printer, INT** versions, INT* count) = 0;
    virtual HRESULT BindPrinter(HANDLE printer, INT version, DWORD* options, INT* namespaceCount,
                                void*** namespaces) = 0;
    virtual HRESULT PublishPrintTicketHelperInterface(IUnknown* helper) = 0;
    virtual HRESULT QueryDeviceDefaultNamespace(void** namespaceUri) = 0;
    virtual HRESULT ConvertPrintTicketToDevMode(void* ticket, ULONG devmodeSize, DEVMODEW* devmode,
                                                ULONG privateSize, LPVOID privateDevmode) = 0;
    virtual HRESULT ConvertDevModeToPrintTicket(ULONG devmodeSize, DEVMODEW* devmode,
                                                ULONG privateSize, LPVOID privateDevmode,
                                                void* ticket) = 0;
    virtual HRESULT CompletePrintCapabilities(void* ticket, void* capabilities) = 0;
    virtual HRESULT ExpandIntentOptions(void* ticket) = 0;
    virtual HRESULT ValidatePrintTicket(void* ticket) = 0;

  protected:
    ~IPrintOemPrintTicketProvider() = default;
};

// The class the cores ask a UI plug-in's DllGetClassObject for, and that of
// its PrintTicket provider.
inline constexpr CLSID CLSID_OEMUI = {
    0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
inline constexpr CLSID CLSID_OEMPTPROVIDER = {
    0x91723892, 0x45D2, 0x48E2, {0x9E, 0xC9, 0x56, 0x23, 0x79, 0xDA, 0xF9, 0x92}};

inline constexpr IID IID_IPrintOemUI = {
    0xC6A7A9D0, 0x774C, 0x11D1, {0x94, 0x7F, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
inline constexpr IID IID_IPrintOemUI2 = {
    0x292515F9, 0xB54B, 0x489B, {0x92, 0x75, 0xBA, 0xB5, 0x68, 0x21, 0x39, 0x5E}};
inline constexpr IID IID_IPrintOemPrintTicketProvider = {
    0xBCF5E011, 0xF60A, 0x49FF, {0xAB, 0x2F, 0xE0, 0x6F, 0x4A, 0xBD, 0xF2, 0x81}};
