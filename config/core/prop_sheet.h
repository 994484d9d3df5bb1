// A sheet run: what IOemUI's DocumentPropertySheets and DevicePropertySheets
// create on their first call. It answers the core's property-sheet protocol
// (the PROPSHEETUI_INFO reasons), adds one page per tab of the layout
// hierarchy "DOCPROP" or "DEVPROP", and at SET_RESULT writes the settings
// back into the stores the caller kind selects. Every display of the run
// reaches the core's callback, the printer and the permission through its UI
// context, CSystemUIInfo; CPrintingUIInfo is the context of dialogs shown at
// print time without a core sheet.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/display/dsp_base.h"
#include "platform/base/wintypes.h"
#include "platform/com/print_oem_ui.h"

namespace Qzpf {

class CDataMgr;
class IOemUI;

// Caller kinds of a sheet run.
inline constexpr int kCallerPrinterProperties = 0;
inline constexpr int kCallerPrintingPreferences = 1;
inline constexpr int kCallerUserDefaults = 2;
inline constexpr int kCallerDocument = 3;
inline constexpr int kCallerNoCoreSheet = 4;
inline constexpr int kCallerUnknown = 10;

// UI kinds.
inline constexpr int kUIKindDocument = 1;
inline constexpr int kUIKindPrinter = 2;

class CSystemUIInfo {
  public:
    // A context over the core's sheet (`core` may be null: no core context).
    CSystemUIInfo(int uiKind, HANDLE comPropSheet, OEMUIPSPARAM* core, PFNCOMPROPSHEET callback);
    virtual ~CSystemUIInfo() = default;

    // The printer driver's first dependent file ending ".chm"; false when none.
    virtual bool GetHelpFile(std::u16string& name);

    // The core callback's functions; 0 (SetPageResult: -1) without a core context or callback.
    LONG_PTR AddPropSheetPage(const void* page);
    LONG_PTR AddComPropSheetPage(const void* page, LONG_PTR* result);
    LONG_PTR SetPageResult(HANDLE page);

    // Computed once with the first window asked with, then kept.
    int GetCallerKind(HWND window, int* detail = nullptr);

    HANDLE Printer() const { return printer_; }
    HWND OwnerWindow() const { return owner_; }
    void SetOwnerWindow(HWND window) { owner_ = window; }
    const std::u16string& PrinterName() const { return printerName_; }
    BYTE Permission() const { return permission_; }
    void SetPermission(BYTE permission) { permission_ = permission; }
    int CallerKind() const { return callerKind_; }
    int UIKind() const { return uiKind_; }
    OEMUIPSPARAM* CoreParameters() const { return core_; }

  protected:
    HANDLE printer_ = nullptr;
    HWND owner_ = nullptr;
    std::u16string printerName_;
    BYTE permission_ = 0;
    int callerKind_ = kCallerUnknown;
    int callerDetail_ = 0;
    int uiKind_ = kUIKindDocument;
    HANDLE comPropSheet_ = nullptr;
    OEMUIPSPARAM* core_ = nullptr;
    PFNCOMPROPSHEET callback_ = nullptr;
};

// The context of print-time dialogs: no core sheet, the user may change settings.
class CPrintingUIInfo : public CSystemUIInfo {
  public:
    explicit CPrintingUIInfo(HANDLE printer);
};

// The per-user "Printer Bidi" values of one printer. "ReferenceCounter" is
// changed under a named mutex shared by the user's processes.
class CPrinterBidiKey {
  public:
    explicit CPrinterBidiKey(HANDLE printer) : printer_(printer) {}
    bool AddReference();
    bool ReleaseReference();
    // Writes "DeviceAddress", "SNMPCNString", "DataFileName", "PravekFileName",
    // "HelpFileID" and "PollingInterval" in this order; false at the first
    // setting that cannot be read or value that cannot be written.
    bool WriteBidiSettings(CDataMgr& data, DWORD pollingInterval);
    DWORD ReadBidiLink();

  private:
    HANDLE printer_;
};

class CPropSheet {
  public:
    static std::unique_ptr<CPropSheet> Create(bool document, IOemUI& owner, HANDLE comPropSheet,
                                              OEMUIPSPARAM* core, PFNCOMPROPSHEET callback);
    virtual ~CPropSheet();

    // The answer to one core call; also stored in the info's Result.
    LONG_PTR HandleUIRequest(PROPSHEETUI_INFO* info, LPARAM lParam);

    virtual LONG_PTR Show();
    virtual LONG_PTR OnSetResult(PROPSHEETUI_INFO* info, SETRESULT_INFO* result);
    virtual LONG_PTR Close();
    virtual LONG_PTR AddTabs();

    CSystemUIInfo& Info() { return info_; }
    size_t TabCount() const { return tabs_.size(); }

  protected:
    // SET_RESULT of one document: a document without a file of its own (or
    // whose file is gone, or named outside the driver's per-user folder) gets
    // a new one, named in "DocPropFileName".
    void KeepDocumentFile(HANDLE printer);
    // SET_RESULT: the capabilities the caller kind's change may affect.
    void RefreshCapabilities(HANDLE printer, int caller);

    CPropSheet(int uiKind, IOemUI& owner, HANDLE comPropSheet, OEMUIPSPARAM* core,
               PFNCOMPROPSHEET callback);

    CSystemUIInfo info_;
    IOemUI& owner_;
    CDataMgr& data_;
    std::vector<std::unique_ptr<CDspBase>> tabs_;
};

class CDocumentPropSheet : public CPropSheet {
  public:
    CDocumentPropSheet(IOemUI& owner, HANDLE comPropSheet, OEMUIPSPARAM* core,
                       PFNCOMPROPSHEET callback);
    LONG_PTR Show() override;
    LONG_PTR Close() override;

  private:
    std::unique_ptr<CPrinterBidiKey> bidiKey_;
};

class CDevicePropSheet : public CPropSheet {
  public:
    CDevicePropSheet(IOemUI& owner, HANDLE comPropSheet, OEMUIPSPARAM* core,
                     PFNCOMPROPSHEET callback);
};

}  // namespace Qzpf
