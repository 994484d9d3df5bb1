/*
 * Checks the ticket text, then takes it through one provider in a fixed order: core helper handed
 * over, printer bound, ticket to DEVMODE, ticket validated, DEVMODE back to ticket. The
 * configuration session supplies the core, the plug-in and the document buffers that both
 * conversions share. An HRESULT from one of these provider calls is written to the listing and
 * does not stop the run. False comes back only for unusable XML, a session that does not open or a
 * provider that cannot be created.
 */
#include "tools/qzprint/ticket.h"

#include <cstdio>
#include <vector>

#include "platform/base/text.h"
#include "platform/com/com_memory.h"
#include "platform/com/print_oem_ui.h"
#include "platform/com/xml_dom.h"
#include "tools/common/text_out.h"
#include "tools/qzprint/config_session.h"

namespace qzprint {
namespace {

// The text is the meaning followed by the hexadecimal value, as in "failed (0x80004005)".
// 0x00040001 and 0x00040002 have the top bit clear, so they count as success although they are not
// S_OK.
std::string Code(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    switch (hr) {
        case S_OK:
            return std::string("S_OK (") + text + ")";
        case 0x00040001:
            return std::string("no conflicts (") + text + ")";
        case 0x00040002:
            return std::string("conflicts resolved (") + text + ")";
        case static_cast<HRESULT>(0x80040003):
            return std::string("not a PrintTicket (") + text + ")";
        default:
            return std::string(FAILED(hr) ? "failed (" : "(") + text + ")";
    }
}

// Releases a COM object when it goes.
template <typename T>
struct Held {
    // Filled through &p by the calls that create objects, so it must still be null then: a
    // reference already held would be lost without its Release.
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
};

}  // namespace

bool ConvertTicket(HANDLE printer, const std::u16string& printerName, bool postScript,
                   const std::string& ticketFile, const std::string& xml, std::string& listing,
                   std::string& error) {
    if (xml.find_first_not_of(" \t\r\n") == std::string::npos) {
        error = ticketFile + " holds no PrintTicket: it is empty";
        return false;
    }
    // Read as the provider reads it: a file that is not XML is no ticket to convert.
    {
        // Parsed only as a test and released at the end of this block. Doing it before the session
        // opens means that a malformed file never reaches the plug-in.
        Held<IXmlDomDocument> probe;
        if (FAILED(CreateXmlDomDocument(xml, &probe.p))) {
            error = ticketFile + " holds no PrintTicket: it is not well-formed XML";
            return false;
        }
    }
    // Declared before the provider and the ticket, so that it is destroyed after both have been
    // released.
    ConfigSession session;
    if (!session.Open(printer, printerName, postScript, error)) return false;

    Held<IPrintOemPrintTicketProvider> provider;
    if (FAILED(session.plugin->Server().CreateInstance(CLSID_OEMPTPROVIDER,
                                                       IID_IPrintOemPrintTicketProvider,
                                                       reinterpret_cast<void**>(&provider.p))) ||
        !provider.p) {
        error = "the configuration plug-in offers no PrintTicket provider";
        return false;
    }
    listing = "PrintTicket " + ticketFile + " on " + qz::ToUtf8(printerName) + " (" +
              (postScript ? "PostScript" : "Unidrv") + " core)\n";
    listing += "  PublishPrintTicketHelperInterface: " +
               Code(provider.p->PublishPrintTicketHelperInterface(session.core.Unknown())) + "\n";
    DWORD options = 0;
    INT count = 0;
    void** namespaces = nullptr;
    listing += "  BindPrinter: " +
               Code(provider.p->BindPrinter(printer, 1, &options, &count, &namespaces)) + "\n";
    // The count and the array are set by BindPrinter above. The strings and then the array are the
    // caller's to free, hence the two different calls.
    for (INT i = 0; namespaces && i < count; ++i) {
        auto* uri = static_cast<BSTR>(namespaces[i]);
        listing += "    namespace " + qztools::Printable(qz::ToUtf8(std::u16string(uri))) + "\n";
        SysFreeString(uri);
    }
    CoTaskMemFree(namespaces);

    Held<IXmlDomDocument> ticket;
    const HRESULT parsed = CreateXmlDomDocument(xml, &ticket.p);
    if (!ticket.p || FAILED(parsed)) {
        error = "no XML document can be made of " + ticketFile;
        return false;
    }
    // Both conversions get these same buffers, so the way back starts from what the ticket's
    // conversion wrote.
    DEVMODEW* devmode = session.Devmode();
    BYTE* privatePart = session.PrivatePart();
    const ULONG privateSize = session.PrivateSize();
    const ULONG size = static_cast<ULONG>(session.document.size());
    listing += "  ConvertPrintTicketToDevMode: " +
               Code(provider.p->ConvertPrintTicketToDevMode(ticket.p, size, devmode, privateSize,
                                                            privatePart)) +
               "\n";
    PCSTR marker = nullptr;
    // Asked only after the conversion, which is what sets the marker; no line is listed when the
    // option is not there.
    if (SUCCEEDED(session.core.Helper()->GetOption(devmode, size, "IsSetByPrintTicket", &marker)) &&
        marker)
        listing += std::string("    IsSetByPrintTicket=") + qztools::Printable(marker) + "\n";
    listing += "  ValidatePrintTicket: " + Code(provider.p->ValidatePrintTicket(ticket.p)) + "\n";
    // Written into the same ticket object that was read above, not into a new document.
    listing += "  ConvertDevModeToPrintTicket: " +
               Code(provider.p->ConvertDevModeToPrintTicket(size, devmode, privateSize, privatePart,
                                                            ticket.p)) +
               "\n";
    std::string saved;
    // The empty test comes first because back() needs at least one character; the listing then
    // ends in a newline either way.
    if (parsed == S_OK && SUCCEEDED(ticket.p->Save(saved)))
        listing += "The PrintTicket after the conversion back\n" + saved +
                   (saved.empty() || saved.back() != '\n' ? "\n" : "");
    return true;
}

}  // namespace qzprint
