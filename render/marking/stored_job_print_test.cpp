// Jobs stored whole to the end of their document, printed through the
// Unidrv core stand-in and the render plug-in with the job's marking data
// delivered as the configuration side delivers it (the render data packet,
// QZDj, before the first page), and read back from the spooler: a job
// without marked copies handed whole to its folder destination (the job's
// own spool output), and a job with marked copies through the fake marking
// library, one output per copy. No temporary file stays behind either way.
//
// The reader: the job header is the PJL "ENTER LANGUAGE" line; the sheet
// sides are the page starts ("Ec" with the 48-byte page header, its size
// word first, then the 540-byte output record); each page of the documents
// fills one rectangle whose top edge tells the page ("Cg" and four
// big-endian floats: left, top, right, bottom).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/devmode/testing/fake_marking_library.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/render_escape_codes.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "render/testing/plugin_fixture.h"
#include "testing/spooler_fixture.h"

namespace qztest {
namespace {

using qz::unidrv::CoreDevice;
using qz::unidrv::Document;
using qz::unidrv::DocumentOp;

constexpr size_t kPageHeader = 48;
constexpr size_t kOutputRecord = 540;
constexpr char kHeaderLine[] = "@PJL ENTER LANGUAGE=";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::vector<size_t> PageStarts(const std::string& spool) {
    std::vector<size_t> at;
    const std::string head = std::string("Ec") + std::string("\x30\0\0\0", 4);
    for (size_t p = spool.find(head); p != std::string::npos; p = spool.find(head, p + 1)) {
        if (p + 2 + kPageHeader + kOutputRecord > spool.size()) break;
        if (spool.compare(p + 2 + kPageHeader, 4, std::string("\x1C\x02\0\0", 4)) == 0)
            at.push_back(p);
    }
    return at;
}

float BeFloat(const std::string& s, size_t at) {
    const uint32_t bits = static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
                          static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
                          static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint16_t Be16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 |
                                 static_cast<uint8_t>(s[at + 1]));
}

// The pages on the sheet sides in order (1-based, from the rectangles'
// tops: page k fills the rectangle whose top is 100 + 20 (k - 1)), one
// number a side, 0 for a side without exactly one known page. A rectangle
// is "Cg" with four big-endian floats as the device library writes it, or
// "CG" with four big-endian 16-bit numbers as the job's stored form holds
// it (left, top, right, bottom); only those whose left edge is 100 count.
std::vector<int> PagesOnSides(const std::string& spool) {
    std::vector<int> pages;
    std::vector<size_t> starts = PageStarts(spool);
    starts.push_back(spool.size());
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        std::vector<int> on;
        for (size_t p = starts[i] + 2; p + 10 <= starts[i + 1]; ++p) {
            float left = 0, top = 0;
            if (spool.compare(p, 2, "Cg") == 0 && p + 18 <= starts[i + 1]) {
                left = BeFloat(spool, p + 2);
                top = BeFloat(spool, p + 6);
            } else if (spool.compare(p, 2, "CG") == 0) {
                left = Be16(spool, p + 2);
                top = Be16(spool, p + 4);
            } else {
                continue;
            }
            const float k = (top - 100.0f) / 20.0f;
            if (left == 100.0f && k >= 0 && k < 100 && k == static_cast<float>(static_cast<int>(k)))
                on.push_back(static_cast<int>(k) + 1);
        }
        pages.push_back(on.size() == 1 ? on[0] : 0);
    }
    return pages;
}

// The names in the machine's temporary folder.
std::set<std::string> TempFolderNames() {
    WCHAR temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::set<std::string> names;
    const std::filesystem::path folder = qz::NativePath(std::u16string_view(temp, n));
    if (!std::filesystem::is_directory(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The render data packet with the job's marking data: the second block
// (which makes the job one stored whole) and, when `markedCopies` is not
// 0, the marking module's answer asking for that many marked copies.
std::vector<BYTE> MarkingPacket(int32_t markedCopies, const char* monitorId = nullptr) {
    Qzpf::CRenderSendData packet;
    std::vector<BYTE> info;
    if (monitorId) {
        // The job information with the job's own document-monitor registration.
        Qzpf::CJobInfoRecord record;
        record.SetString(Qzpf::kJiMonitorClientId, monitorId);
        info.resize(record.GetBlobSize());
        record.Serialize(info.data(), static_cast<DWORD>(info.size()));
        packet.AddItem(Qzpf::kItemJobInfo, static_cast<DWORD>(info.size()), info.data());
    }
    packet.AddItem(Qzpf::kItemMarkingRenderData, 4, "MK02");
    if (markedCopies) {
        const int32_t result[2] = {1, markedCopies};
        packet.AddItem(Qzpf::kItemMarkingResult, sizeof result, result);
    }
    DWORD size = 0;
    const BYTE* data = nullptr;
    packet.GetPacket(&size, &data);
    return std::vector<BYTE>(data, data + size);
}

// A feature of the test's own copy of the description: the folder-store
// item, which the job's marking data switches on for the job.
const char kFolderStoreFeature[] =
    "*Feature: FolderStore\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: Off\r\n"
    "    *DataType: WORD\r\n    *OEMDataType: OEMDM_MUST\r\n    *Featuretype: DOC_PROPERTY\r\n"
    "    *DMOrder: 9997\r\n    *DdmMap: 1339\r\n"
    "    *Option: Off\r\n    {\r\n        *DdmMap: 0\r\n    }\r\n"
    "    *Option: On\r\n    {\r\n        *DdmMap: 1\r\n    }\r\n}\r\n";

constexpr char16_t kFolderPrinter[] = u"QZ Folder Store";

// And for the marking pass: the description allows the marking module, and
// each further marked copy is registered with the document monitor (items
// 8201 and 1321).
const char kMarkingFeatures[] =
    "*Feature: MonitorCopies\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: On\r\n"
    "    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n    *Featuretype: DOC_PROPERTY\r\n"
    "    *DMOrder: 9998\r\n    *DdmMap: 8201\r\n"
    "    *Option: Off\r\n    {\r\n        *DdmMap: 0\r\n    }\r\n"
    "    *Option: On\r\n    {\r\n        *DdmMap: 1\r\n    }\r\n}\r\n"
    "*Feature: MonitorRegistration\r\n{\r\n    *InputType: PickOne\r\n"
    "    *DefaultOption: On\r\n    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n"
    "    *Featuretype: DOC_PROPERTY\r\n    *DMOrder: 9999\r\n    *DdmMap: 1321\r\n"
    "    *Option: Off\r\n    {\r\n        *DdmMap: 0\r\n    }\r\n"
    "    *Option: On\r\n    {\r\n        *DdmMap: 1\r\n    }\r\n}\r\n"
    "*CapSupport_ENABLE_VTG_INTERACTION: True\r\n";

constexpr char16_t kMarkingPrinter[] = u"QZ Marking";

class StoredJobPrintTest : public RenderPluginTest {
  protected:
    void SetUp() override {
        RenderPluginTest::SetUp();
        InstallVariant(kFolderPrinter, "qzfolder", {}, {}, {}, kFolderStoreFeature);
        InstallVariant(kMarkingPrinter, "qzmarking", {}, {}, {},
                       std::string(kFolderStoreFeature) + kMarkingFeatures);
    }
    void TearDown() override {
        qz::SetWritePrinterFault({});
        RenderPluginTest::TearDown();
    }

    // Page k (from 0) fills one rectangle whose top is 100 + 20 k.
    static Document Pages(int pages) {
        Document d;
        d.name = u"stored";
        for (int k = 0; k < pages; ++k)
            d.pages.push_back(
                {DocumentOp{DocumentOp::Fill, RECTL{100, 100 + 20 * k, 300, 600}, {}}});
        return d;
    }

    struct Printed {
        BOOL endDoc = FALSE;
        size_t bytesBeforeEnd = 0;          // offered to the spooler before EndDoc
        size_t bytesOffered = 0;            // offered to the spooler in all
        std::string spool;                  // the job's spool file
        size_t jobs = 0;                    // the printer's jobs with bytes
        std::vector<std::string> jobBytes;  // each job's bytes, by job ID
    };

    // Prints `document` on `printer` as an application does, the packet (when
    // given) sent with QZDj after StartDoc, before the first page's drawing.
    Printed Print(const Document& document, const std::u16string& printer,
                  const std::vector<BYTE>& packet) {
        Printed out;
        auto core = OpenCore(printer);
        EXPECT_EQ(core->EnableDriver(), S_OK);
        CoreDevice device;
        EXPECT_EQ(core->BuildDevmode(device.devmode), S_OK);
        EXPECT_EQ(core->EnablePDEV(device), S_OK);
        size_t offered = 0;
        qz::SetWritePrinterFault([&offered, this](DWORD, DWORD count) -> int64_t {
            offered += count;
            return failWrites_ ? -1 : static_cast<int64_t>(count);
        });
        std::u16string name = document.name, raw = u"RAW";
        DOC_INFO_1W info{name.data(), nullptr, raw.data()};
        const DWORD job = StartDocPrinterW(core->Printer(), 1, reinterpret_cast<LPBYTE>(&info));
        EXPECT_NE(job, 0u);
        StartPagePrinter(core->Printer());
        EXPECT_TRUE(core->StartDoc(device, name, job));
        if (!packet.empty()) {
            BYTE answer[8] = {};
            EXPECT_EQ(static_cast<LONG>(core->Escape(device, Qzpf::kEscapeQZDj, packet, answer)),
                      1);
        }
        for (const auto& page : document.pages) {
            EXPECT_TRUE(core->StartPage(device));
            for (const DocumentOp& op : page) EXPECT_TRUE(core->Draw(device, op));
            EXPECT_TRUE(core->SendPage(device));
        }
        out.bytesBeforeEnd = offered;
        out.endDoc = core->EndDoc(device, 0);
        out.bytesOffered = offered;
        EXPECT_EQ(core->DisablePDEV(device), S_OK);
        qz::SetWritePrinterFault({});
        EndPagePrinter(core->Printer());
        if (out.endDoc)
            EndDocPrinter(core->Printer());
        else
            AbortPrinter(core->Printer());
        const std::vector<BYTE> bytes = qz::ReadJobData(job);
        out.spool.assign(bytes.begin(), bytes.end());
        std::vector<DWORD> ids = qztest::QueuedAndPrintedJobIds(printer);
        std::sort(ids.begin(), ids.end());
        for (DWORD id : ids) {
            const std::vector<BYTE> data = qz::ReadJobData(id);
            if (!data.empty()) ++out.jobs;
            out.jobBytes.emplace_back(data.begin(), data.end());
        }
        return out;
    }

    bool failWrites_ = false;
};

// A job stored whole without marked copies is handed to its folder
// destination: nothing leaves while the pages arrive, and at the end the
// job's own spool file holds it whole in its stored form, the header once
// and each page once in order, as the same document printed without the
// packet has them. Its temporary file is gone.
TEST_F(StoredJobPrintTest, AFolderStoreJobLeavesWholeOnceAndLeavesNoFile) {
    const std::set<std::string> before = TempFolderNames();
    for (const int pages : {1, 3}) {
        SCOPED_TRACE(std::to_string(pages) + " page(s)");
        const Printed plain = Print(Pages(pages), kFolderPrinter, {});
        const Printed stored = Print(Pages(pages), kFolderPrinter, MarkingPacket(0));
        EXPECT_TRUE(plain.endDoc);
        EXPECT_GT(plain.bytesBeforeEnd, 0u);
        EXPECT_TRUE(stored.endDoc);
        EXPECT_EQ(stored.bytesBeforeEnd, 0u);
        EXPECT_EQ(Count(stored.spool, kHeaderLine), 1u);
        EXPECT_LT(stored.spool.find(kHeaderLine), PageStarts(stored.spool).front());
        std::vector<int> inOrder(static_cast<size_t>(pages));
        for (int k = 0; k < pages; ++k) inOrder[static_cast<size_t>(k)] = k + 1;
        EXPECT_EQ(PagesOnSides(plain.spool), inOrder);
        EXPECT_EQ(PagesOnSides(stored.spool), inOrder);
        // The job ends once, after the last page.
        EXPECT_EQ(Count(stored.spool, "@PJL EOJ"), 1u);
        EXPECT_GT(stored.spool.find("@PJL EOJ"), PageStarts(stored.spool).back());
        EXPECT_EQ(TempFolderNames(), before);
    }
}

// A hand-over the spooler does not take (a full disk) fails the end of the
// document and withdraws the job; the temporary file is gone all the same.
TEST_F(StoredJobPrintTest, AFolderStoreJobWhoseHandOverFailsFailsItsEndAndLeavesNoFile) {
    const std::set<std::string> before = TempFolderNames();
    failWrites_ = true;
    const Printed stored = Print(Pages(2), kFolderPrinter, MarkingPacket(0));
    EXPECT_FALSE(stored.endDoc);
    EXPECT_EQ(stored.bytesBeforeEnd, 0u);
    EXPECT_GT(stored.bytesOffered, 0u);
    EXPECT_TRUE(stored.spool.empty());
    EXPECT_EQ(stored.jobs, 0u);
    EXPECT_EQ(TempFolderNames(), before);
}

// The document monitor's API library: the recording fake installed where
// the shared job services look for it.
HMODULE InstallMonitor() {
    const std::u16string folder = u"C:\\Program Files\\Varrix\\Dokvis\\";
    const std::filesystem::path target = qz::NativePath(folder + u"VdmApi.so");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::filesystem::path(QZ_FAKES_DIR) / "dokvis" / "qzvdmfake.so",
                               target, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(qz::NativePath(folder + u"dokvis.exe")) << "MZ";
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varrix\\Corvexa\\Client\\Dokvis", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const std::u16string program = folder + u"dokvis.exe", library = u"VdmApi.dll";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                   static_cast<DWORD>((program.size() + 1) * 2));
    RegSetValueExW(key, u"VdmApi", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                   static_cast<DWORD>((library.size() + 1) * 2));
    RegCloseKey(key);
    HMODULE module = LoadLibraryW((folder + u"VdmApi.dll").c_str());
    if (module)
        reinterpret_cast<void (*)()>(
            reinterpret_cast<void*>(GetProcAddress(module, "QzFakeVdm_Reset")))();
    return module;
}

// A document printed with settings that ask for three marked copies, with
// the fake marking library and the document monitor installed: the job is
// stored whole and leaves marked three times, the first copy in the job
// itself with the job's own registration, the others as jobs of their own,
// each registered anew with the monitor (whose records name the document)
// and its monitor program started. Each copy holds the whole job: the
// header once, every page once in order. No temporary file stays behind.
TEST_F(StoredJobPrintTest, AMarkedDocumentLeavesOnceForEachMarkedCopy) {
    FakeMarkingLibrary marking(root());
    HANDLE printer = nullptr;
    std::u16string name = kMarkingPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    FakeMarkingLibrary::AddPrintersValue(u"TYPE_1",
                                         u"\"" + Qzpf::GetPrinterDriverName(printer) + u"\"");
    ClosePrinter(printer);
    marking.Script("IDs=264;NumOfOutputs=3");
    const HMODULE monitor = InstallMonitor();
    ASSERT_TRUE(monitor);
    const std::set<std::string> before = TempFolderNames();

    const Printed printed = Print(Pages(3), kMarkingPrinter, MarkingPacket(3, "CL.OWN"));
    EXPECT_TRUE(printed.endDoc);
    EXPECT_EQ(printed.bytesBeforeEnd, 0u);
    ASSERT_EQ(printed.jobBytes.size(), 3u);
    EXPECT_EQ(printed.jobBytes[0], printed.spool);
    for (size_t i = 0; i < printed.jobBytes.size(); ++i) {
        SCOPED_TRACE("copy " + std::to_string(i + 1));
        const std::string& copy = printed.jobBytes[i];
        const std::string mark = "MARK " + std::to_string(i + 1) + " ";
        ASSERT_EQ(copy.compare(0, mark.size(), mark), 0) << copy.substr(0, 40);
        const std::string text = copy.substr(mark.size(), copy.find('\n') - mark.size());
        if (i == 0)
            EXPECT_EQ(text, "CL.OWN");
        else
            EXPECT_FALSE(text.empty());
        EXPECT_EQ(Count(copy, kHeaderLine), 1u);
        EXPECT_EQ(PagesOnSides(copy), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Count(copy, "@PJL EOJ"), 1u);
    }
    // Two new registrations, each handed the job's records and started.
    const std::string calls = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(monitor, "QzFakeVdm_Log")))();
    EXPECT_EQ(Count(calls, "VdmSetVdmDataEx"), 2u) << calls;
    EXPECT_EQ(Count(calls, "VdmExecDokvis\n"), 2u) << calls;
    const unsigned char* data = nullptr;
    const size_t size = reinterpret_cast<size_t (*)(const unsigned char**)>(
        reinterpret_cast<void*>(GetProcAddress(monitor, "QzFakeVdm_Data")))(&data);
    ASSERT_EQ(size, 1412u);
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 600 + 336), "stored");
    FreeLibrary(monitor);
    EXPECT_EQ(TempFolderNames(), before);
}

}  // namespace
}  // namespace qztest
