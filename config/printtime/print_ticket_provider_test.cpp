#include "config/printtime/print_ticket_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <type_traits>

#include "config/printtime/print_schema_dom.h"
#include "config/printtime/print_time_services.h"
#include "config/printtime/testing/recording_core_helper.h"
#include "config/testing/display_fixture.h"
#include "platform/base/text.h"
#include "platform/com/com_memory.h"
#include "platform/com/xml_dom.h"
#include "platform/gdi/print_front.h"

namespace qztest {
namespace {

template <typename Helper>
Qzpf::CPrintTicketProvider* NewProvider(Helper& helper) {
    IUnknown* made = Qzpf::CreatePrintTicketProvider();
    auto* provider =
        static_cast<Qzpf::CPrintTicketProvider*>(static_cast<IPrintOemPrintTicketProvider*>(made));
    EXPECT_EQ(provider->PublishPrintTicketHelperInterface(&helper), S_OK);
    return provider;
}

std::string Ticket(const std::string& keywordsPrefix, const std::string& body,
                   bool declarePrivate = true) {
    std::string xml =
        "<?xml version=\"1.0\"?><psf:PrintTicket "
        "xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
        "xmlns:" +
        keywordsPrefix +
        "=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\"";
    if (declarePrivate) xml += std::string(" xmlns:qz=\"") + Qzpf::kPrivateNamespace + "\"";
    return xml + " version=\"1\">" + body + "</psf:PrintTicket>";
}

std::string Feature(const std::string& name) {
    return "<psf:Feature name=\"" + name + "\"><psf:Option name=\"x\"/></psf:Feature>";
}

// The features left in a document after ConvertDevModeToPrintTicket.
std::string AfterConversion(Qzpf::CPrintTicketProvider& provider, const std::string& xml) {
    IXmlDomDocument* doc = nullptr;
    CreateXmlDomDocument(xml, &doc);
    DEVMODEW devmode{};
    BYTE privatePart[8] = {};
    EXPECT_EQ(provider.ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof privatePart,
                                                   privatePart, doc),
              S_OK);
    std::string names;
    for (XmlElement* f : doc->ElementsByName(nullptr, Qzpf::kPrintSchemaFramework, "Feature")) {
        std::string name;
        doc->GetAttribute(f, "name", name);
        names += name + ";";
    }
    doc->Release();
    return names;
}

TEST(PrintTicketProvider, TheCoresNupAndThePrivateMarkerLeaveTheTicket) {
    RecordingHelper helper;
    Qzpf::CPrintTicketProvider* provider = NewProvider(helper);
    struct Case {
        std::string xml;
        std::string left;
    };
    const Case cases[] = {
        {Ticket("psk", Feature("psk:JobNUpAllDocumentsContiguously") +
                           Feature("psk:JobCopiesAllDocuments") +
                           Feature("qz:JobIsSetByPrintTicket")),
         "psk:JobCopiesAllDocuments;"},
        // The keywords bound to an unusual prefix: looked up, not assumed.
        {Ticket("ns0000", Feature("ns0000:JobNUpAllDocumentsContiguously") +
                              Feature("psk:JobNUpAllDocumentsContiguously")),
         "psk:JobNUpAllDocumentsContiguously;"},
        // Without the private namespace declared the marker stays.
        {Ticket("psk",
                Feature("psk:JobNUpAllDocumentsContiguously") + Feature("qz:JobIsSetByPrintTicket"),
                false),
         "qz:JobIsSetByPrintTicket;"},
        // Only a feature directly below the root is removed.
        {Ticket("psk", "<psf:ParameterInit name=\"x\">" +
                           Feature("psk:JobNUpAllDocumentsContiguously") + "</psf:ParameterInit>"),
         "psk:JobNUpAllDocumentsContiguously;"},
        // The first of two goes.
        {Ticket("psk", Feature("psk:JobNUpAllDocumentsContiguously") +
                           Feature("psk:JobNUpAllDocumentsContiguously")),
         "psk:JobNUpAllDocumentsContiguously;"},
        {"not a document", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AfterConversion(*provider, c.xml), c.left) << c.xml;

    // Without its namespace manager nothing changes and the call still succeeds.
    helper.managerAvailable = false;
    EXPECT_EQ(AfterConversion(*provider, cases[0].xml),
              "psk:JobNUpAllDocumentsContiguously;psk:JobCopiesAllDocuments;"
              "qz:JobIsSetByPrintTicket;");
    provider->Release();
}

TEST(PrintTicketProvider, ATicketMarksTheDevmodeAndReportsWhatTheCoreDid) {
    RecordingHelper helper;
    Qzpf::CPrintTicketProvider* provider = NewProvider(helper);
    IXmlDomDocument* ticket = nullptr;
    ASSERT_EQ(CreateXmlDomDocument(Ticket("psk", ""), &ticket), S_OK);
    DEVMODEW devmode{};
    BYTE privatePart[8] = {};
    auto convert = [&] {
        return provider->ConvertPrintTicketToDevMode(ticket, 300, &devmode, sizeof privatePart,
                                                     privatePart);
    };
    EXPECT_EQ(convert(), S_OK);
    EXPECT_EQ(helper.calls, std::vector<std::string>{"IsSetByPrintTicket=True 300 resolve"});
    EXPECT_EQ(provider->ValidatePrintTicket(ticket), Qzpf::kPrintTicketNoConflict);
    helper.answerResult = SETOPTIONS_RESULT_CONFLICT_RESOLVED;
    EXPECT_EQ(convert(), S_OK);
    EXPECT_EQ(provider->ValidatePrintTicket(ticket), Qzpf::kPrintTicketConflictResolved);
    // A core that cannot mark the DEVMODE (a description without the marker
    // feature) does not fail the conversion: the DEVMODE is "not marked", and
    // a refused call resolved no conflicts.
    helper.answer = E_INVALIDARG;
    EXPECT_EQ(convert(), S_OK);
    EXPECT_EQ(provider->ValidatePrintTicket(ticket), Qzpf::kPrintTicketNoConflict);
    IXmlDomDocument* broken = nullptr;
    CreateXmlDomDocument("<unclosed", &broken);
    EXPECT_EQ(provider->ValidatePrintTicket(broken), Qzpf::kPrintTicketFormatError);
    EXPECT_EQ(provider->ValidatePrintTicket(nullptr), E_INVALIDARG);
    EXPECT_EQ(provider->ConvertPrintTicketToDevMode(ticket, 0, &devmode, 8, privatePart),
              E_INVALIDARG);
    broken->Release();
    ticket->Release();
    provider->Release();
}

// A ticket converted on a DEVMODE of the sample printer: the core stores the
// marker, and the settings read it back from the DEVMODE. A core whose description lacks the
// feature (the sample's PostScript description) leaves the DEVMODE "not marked" and the conversion
// succeeds all the same.
class PrintTicketOnTheSample : public DisplayTest {
  protected:
    // The marker as the settings read it from the DEVMODE, before and after.
    void ConvertAndRead(Core core, const char* marked) {
        Qzpf::CDataMgr& data = Bind(core);
        auto* dm = reinterpret_cast<DEVMODEW*>(document_.data());
        const auto size = static_cast<DWORD>(document_.size());
        const size_t privateAt = qz::OemUIPlugIn(Layout(core)).PrivateOffset(document_);
        PCSTR option = nullptr;
        ASSERT_EQ(data.GetOptionFromDevmode(dm, size, "IsSetByPrintTicket", &option), S_OK);
        EXPECT_STREQ(option, "False");

        IUnknown* made = Qzpf::CreatePrintTicketProvider();
        auto* provider = static_cast<Qzpf::CPrintTicketProvider*>(
            static_cast<IPrintOemPrintTicketProvider*>(made));
        ASSERT_EQ(provider->PublishPrintTicketHelperInterface(Helper(core)), S_OK);
        IXmlDomDocument* ticket = nullptr;
        ASSERT_EQ(CreateXmlDomDocument(Ticket("psk", ""), &ticket), S_OK);
        EXPECT_EQ(provider->ConvertPrintTicketToDevMode(
                      ticket, size, dm, static_cast<ULONG>(document_.size() - privateAt),
                      document_.data() + privateAt),
                  S_OK);
        ticket->Release();
        provider->Release();

        option = nullptr;
        ASSERT_EQ(data.GetOptionFromDevmode(dm, size, "IsSetByPrintTicket", &option), S_OK);
        EXPECT_STREQ(option, marked);

        // The core's own reading of the DEVMODE, which shares no code with the settings.
        if (core == Core::Unidrv) {
            option = nullptr;
            ASSERT_EQ(uni_->GetOption(dm, size, "IsSetByPrintTicket", &option), S_OK);
            EXPECT_STREQ(option, marked);
        }
    }
};

TEST_F(PrintTicketOnTheSample, ATicketMarksTheDevmodeOnTheUnidrvCore) {
    ConvertAndRead(Core::Unidrv, "True");
}

TEST_F(PrintTicketOnTheSample, WithoutTheFeatureTheDevmodeStaysUnmarked) {
    // A printer on the PostScript core from its addition: its stored default
    // DEVMODE, private block included, is that core's.
    const std::u16string name = u"PostScript Ticket Printer";
    qz::SetPrinterCore(name, qz::PrinterCore::PostScript);
    UseVariant(name);
    ConvertAndRead(Core::PostScript, "False");
}

TEST(PrintTicketProvider, VersionsNamespacesAndThePostScriptCore) {
    RecordingHelperPS helper;
    Qzpf::CPrintTicketProvider* provider = NewProvider(helper);
    EXPECT_TRUE(provider->IsPostScript());
    INT* versions = nullptr;
    INT count = 0;
    ASSERT_EQ(provider->GetSupportedVersions(nullptr, &versions, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(versions[0], 1);
    CoTaskMemFree(versions);

    HANDLE printer = reinterpret_cast<HANDLE>(7);
    DWORD options = 9;
    void** namespaces = reinterpret_cast<void**>(1);
    count = 5;
    EXPECT_EQ(provider->BindPrinter(printer, 2, &options, &count, &namespaces),
              Qzpf::kPrintTicketVersionNotSupported);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(namespaces, nullptr);
    ASSERT_EQ(provider->BindPrinter(printer, 1, &options, &count, &namespaces), S_OK);
    ASSERT_EQ(count, 1);
    auto* uri = static_cast<BSTR>(namespaces[0]);
    EXPECT_EQ(qz::ToUtf8(std::u16string(uri)), Qzpf::kPrivateNamespace);
    EXPECT_TRUE(qz::ToUtf8(std::u16string(uri)).starts_with("http://"));
    EXPECT_TRUE(qz::ToUtf8(std::u16string(uri)).ends_with("/qv/2021/04/printing/printticket"));
    SysFreeString(uri);
    CoTaskMemFree(namespaces);
    EXPECT_EQ(provider->BindPrinter(nullptr, 1, &options, &count, &namespaces), E_INVALIDARG);
    void* defaultNamespace = nullptr;
    ASSERT_EQ(provider->QueryDeviceDefaultNamespace(&defaultNamespace), S_OK);
    SysFreeString(static_cast<BSTR>(defaultNamespace));

    // The PostScript core's documents are left alone; its DEVMODEs still marked.
    const std::string xml = Ticket("psk", Feature("psk:JobNUpAllDocumentsContiguously"));
    EXPECT_EQ(AfterConversion(*provider, xml), "psk:JobNUpAllDocumentsContiguously;");
    IXmlDomDocument* ticket = nullptr;
    CreateXmlDomDocument(xml, &ticket);
    DEVMODEW devmode{};
    BYTE privatePart[8] = {};
    EXPECT_EQ(
        provider->ConvertPrintTicketToDevMode(ticket, sizeof devmode, &devmode, 8, privatePart),
        S_OK);
    EXPECT_EQ(helper.calls.size(), 1u);
    EXPECT_EQ(provider->CompletePrintCapabilities(nullptr, ticket), S_OK);
    EXPECT_EQ(provider->ExpandIntentOptions(nullptr), S_OK);
    ticket->Release();
    // A helper is kept once: a second one changes nothing.
    RecordingHelper other;
    EXPECT_EQ(provider->PublishPrintTicketHelperInterface(&other), S_OK);
    EXPECT_EQ(provider->PublishPrintTicketHelperInterface(nullptr), E_INVALIDARG);
    provider->Release();
}

}  // namespace
}  // namespace qztest
