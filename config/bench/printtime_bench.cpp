// Print-time answers side by side: DeviceCapabilities(DC_PAPERS) of the
// sample printer answered from the stored copy against computed from the
// settings model (each by a fresh answer object, as a new plug-in object
// would answer), and a 200-KB PrintTicket converted by the provider (parsed
// and the core's features removed) against libxml2 parsing it alone.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/bench/sample_printer.h"
#include "config/printtime/devcaps.h"
#include "config/printtime/print_schema_dom.h"
#include "config/printtime/print_ticket_provider.h"
#include "config/printtime/print_time_services.h"
#include "config/printtime/testing/recording_core_helper.h"
#include "framework/storage/current_user_reg.h"
#include "platform/spooler/winspool.h"

namespace {

struct Printer : qzbench::SamplePrinter {
    Printer() : SamplePrinter("printtime") {
        std::u16string userPath;
        // A form of the user's own: the forms database exists and has a time.
        FORM_INFO_1W form{
            FORM_USER, const_cast<LPWSTR>(u"Card"), {100000, 150000}, {0, 0, 100000, 150000}};
        AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&form));
        if (Qzpf::GetPrinterUserRegistryPath(handle, userPath))
            Qzpf::EnsurePrinterUserKey(userPath, handle);
        session.Open(handle, description, qztest::SessionCore::Unidrv);
    }
};

Printer& Shared() {
    static Printer printer;
    return printer;
}

// range(0): 0 computed, 1 from the stored copy.
void BM_DeviceCapabilitiesPapers(benchmark::State& state) {
    Printer& p = Shared();
    const bool stored = state.range(0) == 1;
    // As the printer's initialisation and an application's first question
    // leave it: the printer's stamped answers, the user's copy of them.
    Qzpf::CDevCapsCache cache(p.handle, true);
    DWORD count = 0;
    {
        auto caps = Qzpf::CreatePaperCaps(&p.session.Manager(), &cache, p.handle, false);
        caps->ComputeAndStoreLongTerm(Qzpf::DC_PAPERS, nullptr, 0, &count, Qzpf::kStorePrinter);
    }
    // Two rounds: the first copies the answers, the second records the
    // forms database's time beside them.
    for (int round = 0; round < 2; ++round) {
        auto caps = Qzpf::CreatePaperCaps(&p.session.Manager(), &cache, p.handle, false);
        std::vector<BYTE> scratch(count * Qzpf::CapabilityRecordSize(Qzpf::DC_PAPERS));
        DWORD result = 0;
        caps->Query(Qzpf::DC_PAPERS, Qzpf::kQueryStoredOnly, scratch.data(), 0, &result);
        caps->Query(Qzpf::DC_PAPERS, Qzpf::kQueryCompute, scratch.data(), 0, &result);
    }
    if (count == 0) {
        state.SkipWithError("the papers cannot be computed");
        return;
    }
    std::vector<BYTE> papers(count * Qzpf::CapabilityRecordSize(Qzpf::DC_PAPERS));
    for (auto _ : state) {
        auto caps = Qzpf::CreatePaperCaps(&p.session.Manager(), &cache, p.handle, false);
        DWORD result = 0;
        const bool answered =
            stored ? caps->Query(Qzpf::DC_PAPERS, Qzpf::kQueryStoredOnly, papers.data(), 0, &result)
                   : caps->Compute(Qzpf::DC_PAPERS, papers.data(), 0, &result);
        if (!answered || result != count) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(papers.data());
    }
    state.SetLabel(stored ? "stored" : "computed");
}
BENCHMARK(BM_DeviceCapabilitiesPapers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A PrintTicket of about 200 KB: the core's N-up feature among many features
// with options, properties and values.
const std::string& LargeTicket() {
    static const std::string xml = [] {
        std::string x = "<?xml version=\"1.0\"?><psf:PrintTicket xmlns:psf=\"" +
                        std::string(Qzpf::kPrintSchemaFramework) + "\" xmlns:psk=\"" +
                        Qzpf::kPrintSchemaKeywords + "\" xmlns:xsi=\"" + Qzpf::kXmlSchemaInstance +
                        "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:qz=\"" +
                        Qzpf::kPrivateNamespace + "\" version=\"1\">";
        for (int i = 0; x.size() < 200 * 1024; ++i) {
            x += "<psf:Feature name=\"qz:Feature" + std::to_string(i) +
                 "\"><psf:Option name=\"qz:Option" + std::to_string(i) +
                 "\"><psf:ScoredProperty name=\"psk:Value\"><psf:Value xsi:type=\"xsd:integer\">" +
                 std::to_string(i * 7) +
                 "</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>";
            if (i == 500)
                x += "<psf:Feature name=\"psk:JobNUpAllDocumentsContiguously\"><psf:Option/>"
                     "</psf:Feature><psf:Feature name=\"qz:JobIsSetByPrintTicket\"><psf:Option "
                     "name=\"qz:True\"/></psf:Feature>";
        }
        return x + "</psf:PrintTicket>";
    }();
    return xml;
}

void BM_PrintTicketConversion(benchmark::State& state) {
    const std::string& xml = LargeTicket();
    qztest::RecordingHelper helper;
    IUnknown* made = Qzpf::CreatePrintTicketProvider();
    auto* provider =
        static_cast<Qzpf::CPrintTicketProvider*>(static_cast<IPrintOemPrintTicketProvider*>(made));
    provider->PublishPrintTicketHelperInterface(static_cast<IPrintCoreHelperUni*>(&helper));
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    BYTE privatePart[8] = {};
    for (auto _ : state) {
        IXmlDomDocument* ticket = nullptr;
        if (CreateXmlDomDocument(xml, &ticket) != S_OK ||
            provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof privatePart,
                                                  privatePart, ticket) != S_OK) {
            state.SkipWithError("the ticket cannot be converted");
            if (ticket) ticket->Release();
            break;
        }
        ticket->Release();
    }
    provider->Release();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_PrintTicketConversion)->Unit(benchmark::kMicrosecond);

void BM_PrintTicketParseOnly(benchmark::State& state) {
    const std::string& xml = LargeTicket();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        if (!doc) {
            state.SkipWithError("libxml2 refused the ticket");
            break;
        }
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_PrintTicketParseOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
