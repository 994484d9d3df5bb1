#include "config/printtime/print_time_services.h"

#include <atomic>
#include <new>

#include "platform/com/print_oem_ui.h"

namespace Qzpf {

bool IsSupportedDeviceCapability(WORD index, bool postScript) {
    switch (index) {
        case DC_PAPERS:
        case DC_PAPERSIZE:
        case DC_DUPLEX:
        case DC_PAPERNAMES:
        case DC_COLLATE:
        case DC_STAPLE:
            return true;
        case DC_MINEXTENT:
        case DC_MAXEXTENT:
        case DC_BINS:
        case DC_BINNAMES:
        case DC_ENUMRESOLUTIONS:
        case DC_TRUETYPE:
        case DC_ORIENTATION:
        case DC_COLORDEVICE:
        case DC_NUP:
            return !postScript;
        default:
            return false;
    }
}

namespace {

// The PrintTicket provider: its identity, and E_NOTIMPL for every request
// until the print-time services answer them.
class CPrintTicketProvider final : public IPrintOemPrintTicketProvider {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintOemPrintTicketProvider)) {
            *object = static_cast<IPrintOemPrintTicketProvider*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        const LONG left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT GetSupportedVersions(HANDLE, INT**, INT*) override { return E_NOTIMPL; }
    HRESULT BindPrinter(HANDLE, INT, DWORD*, INT*, void***) override { return E_NOTIMPL; }
    HRESULT PublishPrintTicketHelperInterface(IUnknown*) override { return E_NOTIMPL; }
    HRESULT QueryDeviceDefaultNamespace(void**) override { return E_NOTIMPL; }
    HRESULT ConvertPrintTicketToDevMode(void*, ULONG, DEVMODEW*, ULONG, LPVOID) override {
        return E_NOTIMPL;
    }
    HRESULT ConvertDevModeToPrintTicket(ULONG, DEVMODEW*, ULONG, LPVOID, void*) override {
        return E_NOTIMPL;
    }
    HRESULT CompletePrintCapabilities(void*, void*) override { return E_NOTIMPL; }
    HRESULT ExpandIntentOptions(void*) override { return E_NOTIMPL; }
    HRESULT ValidatePrintTicket(void*) override { return E_NOTIMPL; }

  private:
    ~CPrintTicketProvider() = default;
    std::atomic<LONG> refs_{1};
};

}  // namespace

IUnknown* CreatePrintTicketProvider() {
    return static_cast<IPrintOemPrintTicketProvider*>(new (std::nothrow) CPrintTicketProvider());
}

}  // namespace Qzpf
