// Documents printed through the Unidrv core stand-in and the render plug-in
// into the spooler: what the spool file finally holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "render/core/testing/plugin_fixture.h"

namespace qztest {
namespace {

using qz::unidrv::CoreDevice;
using qz::unidrv::Document;
using qz::unidrv::DocumentOp;
using qz::unidrv::PrintRun;

class DocumentPipelineTest : public RenderPluginTest {
  protected:
    // A document of `pages` pages, each a filled rectangle and a line of text.
    static Document Pages(int pages) {
        Document d;
        d.name = u"pipeline";
        for (int i = 0; i < pages; ++i)
            d.pages.push_back({DocumentOp{DocumentOp::Fill, RECTL{100, 100, 900, 400}, {}},
                               DocumentOp{DocumentOp::Text, RECTL{100, 500, 900, 560}, u"Page"}});
        return d;
    }
    std::string Print(const Document& document, PrintRun* run = nullptr) {
        auto core = OpenCore();
        EXPECT_EQ(core->EnableDriver(), S_OK);
        CoreDevice device;
        EXPECT_EQ(core->EnablePDEV(device), S_OK);
        PrintRun local;
        PrintRun& r = run ? *run : local;
        core->PrintDocument(device, document, &r);
        EXPECT_EQ(core->DisablePDEV(device), S_OK);
        const std::vector<BYTE> bytes = qz::ReadJobData(r.jobId);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(DocumentPipelineTest, ATwoPageDocumentBecomesOneJob) {
    PrintRun run;
    const std::string spool = Print(Pages(2), &run);
    EXPECT_TRUE(run.startDoc);
    EXPECT_TRUE(run.endDoc);
    ASSERT_FALSE(spool.empty());
    std::fprintf(stderr, "%zu bytes\n", spool.size());
    for (char c : spool.substr(0, 400)) std::fputc(c >= 32 && c < 127 ? c : '.', stderr);
    std::fputc('\n', stderr);
}

}  // namespace
}  // namespace qztest
