/*
 * Answers the print core's PrintTicket calls for the driver. The core first publishes its helper
 * object; which interface that object supports sets postScript_, and this flag decides how the
 * later calls behave. Converting a ticket to a DEVMODE sets the marker option through the helper
 * and remembers the conflict result, which ValidatePrintTicket reports afterwards. In the other
 * direction, and for capabilities, two features are removed from the document unless the core is
 * the PostScript one.
 */
#include "config/printtime/print_ticket_provider.h"

#include <new>

#include "config/printtime/print_schema_dom.h"
#include "platform/base/text.h"
#include "platform/com/com_memory.h"
#include "platform/com/xml_dom.h"

namespace Qzpf {
namespace {

BSTR PrivateNamespace() {
    const std::u16string uri = qz::ToUtf16(kPrivateNamespace);
    // SysAllocString copies the text, so the local string may go away. The caller owns the BSTR,
    // and null means the allocation failed.
    return SysAllocString(uri.c_str());
}

}  // namespace

CPrintTicketProvider::~CPrintTicketProvider() {
    if (helper_) helper_->Release();
}

HRESULT CPrintTicketProvider::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // Both interface ids give the same pointer, and the reference added here belongs to the
    // caller.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintOemPrintTicketProvider)) {
        *object = static_cast<IPrintOemPrintTicketProvider*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CPrintTicketProvider::AddRef() {
    return static_cast<ULONG>(++refs_);
}

ULONG CPrintTicketProvider::Release() {
    // The count starts at 1 for the creator. The new value is kept in a local because the object,
    // refs_ included, may be gone by the return.
    const LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

IPrintCoreHelper* CPrintTicketProvider::Helper() const {
    if (!helper_) return nullptr;
    // helper_ is stored as IUnknown but points at either the Uni or the PS interface. The cast has
    // to go back through the same type it was stored from, so postScript_ and helper_ must always
    // be set together.
    if (postScript_) return static_cast<IPrintCoreHelperPS*>(static_cast<IUnknown*>(helper_));
    return static_cast<IPrintCoreHelperUni*>(static_cast<IUnknown*>(helper_));
}

HRESULT CPrintTicketProvider::GetSupportedVersions(HANDLE, INT** versions, INT* count) {
    if (!versions || !count) return E_INVALIDARG;
    // The array comes from CoTaskMemAlloc because the caller frees it. Its one entry, 1, is the
    // version BindPrinter accepts.
    auto* array = static_cast<INT*>(CoTaskMemAlloc(sizeof(INT)));
    if (!array) return E_OUTOFMEMORY;
    array[0] = 1;
    *versions = array;
    *count = 1;
    return S_OK;
}

HRESULT CPrintTicketProvider::BindPrinter(HANDLE printer, INT version, DWORD* options,
                                          INT* namespaceCount, void*** namespaces) {
    if (!options || !namespaceCount || !namespaces || !printer) return E_INVALIDARG;
    *namespaces = nullptr;
    *namespaceCount = 0;
    // The outputs are already cleared here, so a refused version or a failed allocation leaves the
    // caller with a null array and a count of 0.
    if (version != 1) return kPrintTicketVersionNotSupported;
    printer_ = printer;
    *options = 0;
    auto* array = static_cast<void**>(CoTaskMemAlloc(sizeof(void*)));
    if (!array) return E_OUTOFMEMORY;
    array[0] = PrivateNamespace();
    if (!array[0]) {
        // The array is not yet handed over at this point, so it has to be freed here. On success
        // the caller owns both the array and the string in it.
        CoTaskMemFree(array);
        return E_OUTOFMEMORY;
    }
    *namespaces = array;
    *namespaceCount = 1;
    return S_OK;
}

HRESULT CPrintTicketProvider::PublishPrintTicketHelperInterface(IUnknown* helper) {
    if (!helper) return E_INVALIDARG;
    // The first helper is kept for the provider's lifetime; later calls succeed without looking at
    // theirs.
    if (helper_) return S_OK;
    void* found = nullptr;
    // The Uni interface is asked for first, so an object offering both is treated as Uni.
    // QueryInterface adds the reference that the destructor releases.
    if (SUCCEEDED(helper->QueryInterface(IID_IPrintCoreHelperUni, &found)) && found) {
        helper_ = static_cast<IUnknown*>(static_cast<IPrintCoreHelperUni*>(found));
        postScript_ = false;
        return S_OK;
    }
    if (SUCCEEDED(helper->QueryInterface(IID_IPrintCoreHelperPS, &found)) && found) {
        helper_ = static_cast<IUnknown*>(static_cast<IPrintCoreHelperPS*>(found));
        postScript_ = true;
        return S_OK;
    }
    // helper_ is still null here, so a later call with a suitable object can succeed.
    return E_FAIL;
}

HRESULT CPrintTicketProvider::QueryDeviceDefaultNamespace(void** namespaceUri) {
    if (!namespaceUri) return E_INVALIDARG;
    *namespaceUri = PrivateNamespace();
    return *namespaceUri ? S_OK : E_OUTOFMEMORY;
}

HRESULT CPrintTicketProvider::ConvertPrintTicketToDevMode(void* ticket, ULONG devmodeSize,
                                                          DEVMODEW* devmode, ULONG privateSize,
                                                          LPVOID privateDevmode) {
    if (!ticket || !devmode || !privateDevmode || devmodeSize == 0 || privateSize == 0)
        return E_INVALIDARG;
    IPrintCoreHelper* helper = Helper();
    // Without a published helper there is nothing to set the marker with; the DEVMODE and the
    // remembered conflict result stay as they are.
    if (!helper) return S_OK;
    const PRINT_FEATURE_OPTION marker{"IsSetByPrintTicket", "True"};
    DWORD written = 0, result = SETOPTIONS_RESULT_NO_CONFLICT;
    // The answer is S_OK whatever SetOptions answered: a description without
    // the marker feature leaves the DEVMODE "not marked", and the ticket's
    // conversion goes on. Conflicts count only from a call that succeeded.
    const HRESULT hr =
        helper->SetOptions(devmode, devmodeSize, TRUE, &marker, 1, &written, &result);
    // A failed call resets the result, so conflicts from an earlier ticket are not reported for
    // this one.
    lastSetOptionsResult_ = SUCCEEDED(hr) ? result : SETOPTIONS_RESULT_NO_CONFLICT;
    return S_OK;
}

HRESULT CPrintTicketProvider::ConvertDevModeToPrintTicket(ULONG devmodeSize, DEVMODEW* devmode,
                                                          ULONG privateSize, LPVOID privateDevmode,
                                                          void* ticket) {
    if (!ticket || !devmode || !privateDevmode || devmodeSize == 0 || privateSize == 0)
        return E_INVALIDARG;
    // postScript_ is false until a helper is published. In that state the removal is tried, but it
    // ends at once because Init refuses a null helper.
    if (postScript_) return S_OK;
    RemoveCoreFeatures(ticket);
    return S_OK;
}

HRESULT CPrintTicketProvider::CompletePrintCapabilities(void*, void* capabilities) {
    if (!capabilities) return E_INVALIDARG;
    if (postScript_) return S_OK;
    // Only the capabilities document is changed; the ticket passed along is ignored.
    RemoveCoreFeatures(capabilities);
    return S_OK;
}

HRESULT CPrintTicketProvider::ExpandIntentOptions(void*) {
    return S_OK;
}

HRESULT CPrintTicketProvider::ValidatePrintTicket(void* ticket) {
    if (!ticket) return E_INVALIDARG;
    if (!static_cast<IXmlDomDocument*>(ticket)->DocumentElement()) return kPrintTicketFormatError;
    // The conflict result is that of the last ConvertPrintTicketToDevMode on this provider, not of
    // the ticket passed in. Before any conversion it is "no conflict". Both answers are success
    // codes, so callers must compare values to tell them apart.
    return lastSetOptionsResult_ == SETOPTIONS_RESULT_NO_CONFLICT ? kPrintTicketNoConflict
                                                                  : kPrintTicketConflictResolved;
}

void CPrintTicketProvider::RemoveCoreFeatures(void* document) {
    CPrintTicketDocument ticket;
    // Failures stop here and the callers still answer S_OK, so a document that cannot be bound is
    // left as it is.
    if (FAILED(ticket.Init(static_cast<IXmlDomDocument*>(document), Helper()))) return;
    // The two removals are independent and their results are ignored, since either feature, or its
    // namespace, may be absent.
    ticket.RemoveFeature(kPrintSchemaKeywords, "JobNUpAllDocumentsContiguously");
    ticket.RemoveFeature(kPrivateNamespace, "JobIsSetByPrintTicket");
}

}  // namespace Qzpf
