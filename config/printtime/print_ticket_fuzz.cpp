// Fuzz target: the PrintTicket and PrintCapabilities documents the core hands
// the PrintTicket provider (any prefixes, undeclared namespaces, nesting,
// text that is not XML). Input: one byte (bit 0: the PostScript core), then
// the document, given to every call of the provider in turn. The provider
// only ever removes features, and every call answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/printtime/print_schema_dom.h"
#include "config/printtime/print_ticket_provider.h"
#include "config/printtime/print_time_services.h"
#include "config/printtime/testing/recording_core_helper.h"
#include "platform/com/xml_dom.h"

namespace {

qztest::RecordingHelper* uni = nullptr;
qztest::RecordingHelperPS* ps = nullptr;

size_t Features(IXmlDomDocument* document) {
    return document->ElementsByName(nullptr, Qzpf::kPrintSchemaFramework, "Feature").size();
}

Qzpf::CPrintTicketProvider* NewProvider(IUnknown* helper) {
    IUnknown* made = Qzpf::CreatePrintTicketProvider();
    auto* provider =
        static_cast<Qzpf::CPrintTicketProvider*>(static_cast<IPrintOemPrintTicketProvider*>(made));
    if (provider->PublishPrintTicketHelperInterface(helper) != S_OK) std::abort();
    return provider;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    uni = new qztest::RecordingHelper;
    ps = new qztest::RecordingHelperPS;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool postScript = data[0] & 1;
    const std::string_view xml(reinterpret_cast<const char*>(data + 1), size - 1);
    Qzpf::CPrintTicketProvider* provider =
        NewProvider(postScript ? static_cast<IUnknown*>(static_cast<IPrintCoreHelperPS*>(ps))
                               : static_cast<IUnknown*>(static_cast<IPrintCoreHelperUni*>(uni)));
    IXmlDomDocument* ticket = nullptr;
    IXmlDomDocument* capabilities = nullptr;
    CreateXmlDomDocument(xml, &ticket);
    CreateXmlDomDocument(xml, &capabilities);
    if (!ticket || !capabilities) std::abort();
    const size_t before = Features(ticket);
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    BYTE privatePart[8] = {};
    provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof privatePart, privatePart,
                                          ticket);
    if (Features(ticket) > before) std::abort();
    provider->CompletePrintCapabilities(ticket, capabilities);
    if (Features(capabilities) > before) std::abort();
    provider->ExpandIntentOptions(ticket);
    provider->ValidatePrintTicket(ticket);
    provider->ConvertPrintTicketToDevMode(ticket, sizeof devmode, &devmode, sizeof privatePart,
                                          privatePart);
    std::string saved;
    ticket->Save(saved);
    ticket->Release();
    capabilities->Release();
    provider->Release();
    uni->calls.clear();
    ps->calls.clear();
    return 0;
}
