// The PrintTicket provider of the Unidrv core: it publishes the driver's own
// namespace, marks every DEVMODE made from a PrintTicket ("IsSetByPrintTicket"
// through the core helper), and removes the core's N-up feature and the
// private marker feature from the PrintTickets and PrintCapabilities the
// core writes. It translates no setting itself.
#pragma once

#include <atomic>

#include "platform/com/print_core_helpers.h"
#include "platform/com/print_oem_ui.h"

namespace Qzpf {

// Results of the PrintTicket calls.
inline constexpr HRESULT kPrintTicketVersionNotSupported = static_cast<HRESULT>(0x80040001);
inline constexpr HRESULT kPrintTicketNoConflict = 0x00040001;
inline constexpr HRESULT kPrintTicketConflictResolved = 0x00040002;
inline constexpr HRESULT kPrintTicketFormatError = static_cast<HRESULT>(0x80040003);

class CPrintTicketProvider final : public IPrintOemPrintTicketProvider {
  public:
    CPrintTicketProvider() = default;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetSupportedVersions(HANDLE printer, INT** versions, INT* count) override;
    HRESULT BindPrinter(HANDLE printer, INT version, DWORD* options, INT* namespaceCount,
                        void*** namespaces) override;
    HRESULT PublishPrintTicketHelperInterface(IUnknown* helper) override;
    HRESULT QueryDeviceDefaultNamespace(void** namespaceUri) override;
    // The core's SetOptions with ("IsSetByPrintTicket", "True") and conflicts
    // resolved; S_OK whatever it answered (a description without the marker
    // feature leaves the DEVMODE unmarked).
    HRESULT ConvertPrintTicketToDevMode(void* ticket, ULONG devmodeSize, DEVMODEW* devmode,
                                        ULONG privateSize, LPVOID privateDevmode) override;
    HRESULT ConvertDevModeToPrintTicket(ULONG devmodeSize, DEVMODEW* devmode, ULONG privateSize,
                                        LPVOID privateDevmode, void* ticket) override;
    HRESULT CompletePrintCapabilities(void* ticket, void* capabilities) override;
    HRESULT ExpandIntentOptions(void* ticket) override;
    // A document without a root: the format error; conflicts the core resolved
    // when the last ticket was applied: "resolved"; else "no conflicts".
    HRESULT ValidatePrintTicket(void* ticket) override;

    bool IsPostScript() const { return postScript_; }

  private:
    ~CPrintTicketProvider();
    IPrintCoreHelper* Helper() const;
    void RemoveCoreFeatures(void* document);

    std::atomic<LONG> refs_{1};
    HANDLE printer_ = nullptr;
    IUnknown* helper_ = nullptr;
    bool postScript_ = false;
    DWORD lastSetOptionsResult_ = SETOPTIONS_RESULT_NO_CONFLICT;
};

}  // namespace Qzpf
