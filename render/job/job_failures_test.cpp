// Failures on a job's way through the render plug-in reach the application
// that prints it. The document hooks are called one at a time, as GDI calls
// them, so that the test can break something between the last page and the
// end of the document: the page store's file cut short or overwritten before
// the stored pages are sent, or the device's page-description library
// refusing a page or the job's end. The application sees the failure as the
// answer of the page call it happened in or of EndDoc.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "render/testing/fake_render_core.h"
#include "render/testing/plugin_fixture.h"

namespace qztest {
namespace {

using qz::unidrv::CoreDevice;
using qz::unidrv::DocumentOp;

// What the application was answered.
struct Answers {
    BOOL startDoc = FALSE;
    std::vector<BOOL> pages;  // StartPage, the page's drawing and SendPage together
    BOOL endDoc = FALSE;
    size_t storeFilesAtEnd = 0;  // the page store's files right after EndDoc
    bool AllPages() const {
        for (BOOL page : pages)
            if (!page) return false;
        return !pages.empty();
    }
};

// The page store's files: "QZP*.tmp" in the temporary folder.
std::vector<std::filesystem::path> StoreFiles() {
    WCHAR temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    const std::filesystem::path folder = qz::NativePath(std::u16string_view(temp, n));
    std::vector<std::filesystem::path> paths;
    if (!std::filesystem::is_directory(folder)) return paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("QZP", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
            paths.push_back(entry.path());
    }
    return paths;
}

void Collate(CoreDevice& d) {
    d.Devmode()->dmCopies = 2;
    d.Devmode()->dmCollate = DMCOLLATE_TRUE;
    d.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
}

class JobFailuresTest : public RenderPluginTest {
  protected:
    // Prints `pages` pages, a filled rectangle each, on `printer`; `beforeEnd`
    // runs after the last page, before EndDoc.
    Answers Print(const std::u16string& printer, int pages,
                  const std::function<void(CoreDevice&)>& tweak,
                  const std::function<void()>& beforeEnd = {}) {
        Answers a;
        auto core = OpenCore(printer);
        EXPECT_EQ(core->EnableDriver(), S_OK);
        CoreDevice device;
        EXPECT_EQ(core->BuildDevmode(device.devmode), S_OK);
        if (tweak) tweak(device);
        EXPECT_EQ(core->EnablePDEV(device), S_OK);
        std::u16string name = u"failing", raw = u"RAW";
        DOC_INFO_1W info{name.data(), nullptr, raw.data()};
        const DWORD job = StartDocPrinterW(core->Printer(), 1, reinterpret_cast<LPBYTE>(&info));
        EXPECT_NE(job, 0u);
        StartPagePrinter(core->Printer());
        a.startDoc = core->StartDoc(device, name, job);
        for (int k = 0; k < pages; ++k) {
            BOOL ok = core->StartPage(device);
            ok = core->Draw(device,
                            DocumentOp{DocumentOp::Fill, RECTL{100, 100 + 20 * k, 300, 600}, {}}) &&
                 ok;
            if (withText_)
                ok = core->Draw(device,
                                DocumentOp{DocumentOp::Text, RECTL{100, 700, 900, 760}, u"Page"}) &&
                     ok;
            ok = core->SendPage(device) && ok;
            a.pages.push_back(ok);
        }
        if (beforeEnd) beforeEnd();
        a.endDoc = core->EndDoc(device, abort_ ? ED_ABORTDOC : 0);
        a.storeFilesAtEnd = StoreFiles().size();
        EXPECT_EQ(core->DisablePDEV(device), S_OK);
        EndPagePrinter(core->Printer());
        if (a.endDoc)
            EndDocPrinter(core->Printer());
        else
            AbortPrinter(core->Printer());
        return a;
    }

    void InstallOrders() {
        InstallVariant(u"QZ Reverse", "qzreverse", {{"ReverseOrder", "On"}});
        InstallVariant(u"QZ Booklet", "qzbooklet", {{"PageLayout", "Booklet"}});
    }

    struct Job {
        const char* what;
        std::u16string printer;
        std::function<void(CoreDevice&)> tweak;
        bool stored;
        bool text = false;  // each page writes a line of text after its rectangle
    };
    std::vector<Job> Jobs() const {
        return {{"in page order", kPrinter, {}, false},
                {"in page order, with text", kPrinter, {}, false, true},
                {"reverse order", u"QZ Reverse", {}, true},
                {"collated copies", kPrinter, Collate, true},
                {"a booklet", u"QZ Booklet", {}, true}};
    }
    bool withText_ = false;
    bool abort_ = false;  // the document is ended as aborted
};

// The stored pages are sent from the store's file at the end of the
// document: a file cut short or overwritten there fails EndDoc, whichever
// order stored the pages; the pages themselves were answered TRUE.
TEST_F(JobFailuresTest, AStoreCutShortOrDamagedBeforeTheEndFailsTheEnd) {
    InstallOrders();
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;  // null: left alone
    } damages[] = {
        {"left alone", {}},
        {"cut to nothing", [](const auto& f) { std::filesystem::resize_file(f, 0); }},
        {"cut to half",
         [](const auto& f) { std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2); }},
        {"overwritten",
         [](const auto& f) {
             const auto size = std::filesystem::file_size(f);
             std::ofstream(f, std::ios::binary | std::ios::in | std::ios::out)
                 << std::string(static_cast<size_t>(size), '\xFF');
         }},
    };
    for (const Job& job : Jobs()) {
        if (!job.stored) continue;
        for (const auto& d : damages) {
            SCOPED_TRACE(std::string(job.what) + ", the store " + d.what);
            size_t files = 0;
            const Answers a = Print(job.printer, 3, job.tweak, [&] {
                const std::vector<std::filesystem::path> store = StoreFiles();
                files = store.size();
                if (d.damage && files == 1) d.damage(store[0]);
            });
            ASSERT_EQ(files, 1u);
            EXPECT_TRUE(a.startDoc);
            EXPECT_TRUE(a.AllPages());
            EXPECT_EQ(a.endDoc, d.damage ? FALSE : TRUE);
            // The store's file goes with its document, whether the end failed or not.
            EXPECT_EQ(a.storeFilesAtEnd, 0u);
        }
    }
}

// A document ended as aborted after its pages were stored takes its store's
// file along at once, as a finished one does.
TEST_F(JobFailuresTest, AnAbortedDocumentLeavesNoStoreFile) {
    InstallOrders();
    abort_ = true;
    for (const Job& job : Jobs()) {
        if (!job.stored) continue;
        SCOPED_TRACE(job.what);
        size_t files = 0;
        const Answers a = Print(job.printer, 3, job.tweak, [&] { files = StoreFiles().size(); });
        EXPECT_EQ(files, 1u);
        EXPECT_TRUE(a.AllPages());
        EXPECT_EQ(a.storeFilesAtEnd, 0u);
    }
}

// The device's library refusing a page start, a page or the job's end: the
// call it happened in answers FALSE, and EndDoc too, in page order (also where
// a page's start waits for its colours until its text is drawn) and when the
// pages are sent from the store at the end.
TEST_F(JobFailuresTest, ALibraryRefusalReachesTheApplication) {
    InstallOrders();
    // The recording library in place of the sample's (a link: removed, not written through).
    const std::filesystem::path library = qz::NativePath(qz::kDriverFolder) / "qzrxzd.so";
    std::filesystem::remove(library);
    FakeHostLibrary::Install("qzrxzd.so");
    FakeHostLibrary fake(u"qzrxzd.dll");
    ASSERT_TRUE(fake.Loaded());
    const struct {
        const char* call;  // null: none refused
        int nth;
    } refusals[] = {
        {nullptr, 0},       {"RX_StartPage", 1},     {"RX_StartPage", 2},      {"RX_EndPage", 2},
        {"RX_ShowPage", 2}, {"RX_SendJobHeader", 1}, {"RX_SendJobTrailer", 1}, {"RX_EndJob", 1},
        {"RX_StartJob", 1},
    };
    for (const Job& job : Jobs()) {
        for (const auto& r : refusals) {
            SCOPED_TRACE(std::string(job.what) + ", " + (r.call ? r.call : "nothing") +
                         " refused (call " + std::to_string(r.nth) + ")");
            fake.Reset();
            if (r.call) fake.FailCall(r.call, r.nth);
            withText_ = job.text;
            const Answers a = Print(job.printer, 3, job.tweak);
            if (!r.call) {
                EXPECT_TRUE(a.startDoc);
                EXPECT_TRUE(a.AllPages());
                EXPECT_TRUE(a.endDoc);
                continue;
            }
            // The refused call was made.
            const std::string log = fake.Log(), call = std::string(r.call) + "(";
            int made = 0;
            for (size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1))
                ++made;
            EXPECT_GE(made, r.nth) << log;
            EXPECT_FALSE(a.startDoc && a.AllPages() && a.endDoc) << fake.Log();
            if (a.startDoc) EXPECT_FALSE(a.endDoc) << fake.Log();
        }
    }
}

}  // namespace
}  // namespace qztest
