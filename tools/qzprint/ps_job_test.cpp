// The PostScript core's job as a user makes it: the choices kept with
// qzdescribe --core ps --set, then qzprint --events --core ps --document
// --out. The job is read back by readers of this test alone: a PJL reader, a
// reader of the PostScript comments and setpagedevice entries, and
// Ghostscript, which draws the pages.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "testing/ps_injection.h"
#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace ps_job_test {

using qztest::ToolRun;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The job cut into its parts: the PJL lines before the PostScript (each
// without its line end, the universal exit language kept apart), the
// PostScript, and what follows %%EOF.
struct PjlJob {
    bool uel = false;  // the job begins with <ESC>%-12345X
    std::vector<std::string> header;
    std::string postScript;
    std::string trailer;
};

PjlJob ReadPjl(const std::string& job) {
    static const std::string kUel = "\x1B%-12345X";
    PjlJob out;
    size_t at = 0;
    if (job.compare(0, kUel.size(), kUel) == 0) {
        out.uel = true;
        at = kUel.size();
    }
    while (at < job.size() && job.compare(at, 4, "@PJL") == 0) {
        size_t end = job.find('\n', at);
        if (end == std::string::npos) end = job.size();
        std::string line = job.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.header.push_back(line);
        at = end + 1;
    }
    const size_t eof = job.find("%%EOF", at);
    const size_t tail = eof == std::string::npos ? job.size() : job.find('\n', eof) + 1;
    out.postScript = job.substr(std::min(at, job.size()), tail - std::min(at, job.size()));
    out.trailer = tail < job.size() ? job.substr(tail) : std::string();
    return out;
}

// The value of the first comment "%%Name: value" of the PostScript.
std::string Comment(const std::string& ps, const std::string& name) {
    const std::string key = "%%" + name + ": ";
    const size_t at = ps.find(key);
    if (at == std::string::npos) return "<none>";
    const size_t end = ps.find_first_of("\r\n", at);
    return ps.substr(at + key.size(), end - at - key.size());
}

// Each key of the setpagedevice dictionaries between %%BeginSetup and
// %%EndSetup with its value text, the last one written winning.
std::map<std::string, std::string> SetupEntries(const std::string& ps) {
    std::map<std::string, std::string> entries;
    const size_t begin = ps.find("%%BeginSetup"), end = ps.find("%%EndSetup");
    if (begin == std::string::npos || end == std::string::npos) return entries;
    const std::string setup = ps.substr(begin, end - begin);
    for (size_t at = setup.find("<<"); at != std::string::npos; at = setup.find("<<", at + 2)) {
        const size_t close = setup.find(">>setpagedevice", at);
        if (close == std::string::npos) break;
        const std::string dict = setup.substr(at + 2, close - at - 2);
        // "/Key value/Key value": a value runs to the next '/' outside brackets.
        size_t i = 0;
        while ((i = dict.find('/', i)) != std::string::npos) {
            size_t keyEnd = dict.find_first_of(" [/(", i + 1);
            if (keyEnd == std::string::npos) keyEnd = dict.size();
            const std::string key = dict.substr(i + 1, keyEnd - i - 1);
            size_t valueEnd = keyEnd;
            int depth = 0;
            while (valueEnd < dict.size() && (depth > 0 || dict[valueEnd] != '/')) {
                depth += dict[valueEnd] == '[' ? 1 : dict[valueEnd] == ']' ? -1 : 0;
                ++valueEnd;
            }
            std::string value = dict.substr(keyEnd, valueEnd - keyEnd);
            value.erase(0, value.find_first_not_of(' '));
            entries[key] = value;
            i = valueEnd;
        }
    }
    return entries;
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Picture ReadPng(const std::filesystem::path& file) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

// The box around the watermark's red pixels (the page's own drawing is grey).
struct Box {
    long left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};

Box RedBox(const Picture& p) {
    Box box;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* c = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            if (c[0] > 200 && c[1] < 200 && c[2] < 200 && c[0] - c[1] > 40) {
                box.left = std::min<long>(box.left, x);
                box.top = std::min<long>(box.top, y);
                box.right = std::max<long>(box.right, x);
                box.bottom = std::max<long>(box.bottom, y);
            }
        }
    return box;
}

class PostScriptJobTest : public testing::Test {
  protected:
    void SetUp() override {
        const ToolRun installed = qztest::RunTool(
            "qzdescribe", "--machine " + dir_.path().string() + " --install " +
                              (qztest::sourceDir() / "samples" / "qzsample").string() +
                              " --core ps --set wmName=Draft --set wmText=DRAFT");
        ASSERT_EQ(installed.status, 0) << installed.out;
    }
    ToolRun Describe(const std::string& arguments) {
        return qztest::RunTool("qzdescribe", "--machine " + dir_.path().string() +
                                                 " --printer 'QZ Sample 5500' --core ps " +
                                                 arguments);
    }
    // The kept document printed through the PostScript core; the job's bytes.
    std::string PrintJob(const std::string& arguments = "") {
        const std::filesystem::path out = dir_.path() / "job.ps";
        std::filesystem::remove(out);
        const ToolRun run = qztest::RunTool(
            "qzprint", "--machine " + dir_.path().string() +
                           " --printer 'QZ Sample 5500' --events --core ps --document --quiet "
                           "--pages 1 --out " +
                           out.string() + " " + arguments);
        EXPECT_EQ(run.status, 0) << run.out;
        return ReadAll(out);
    }
    qztest::TempDir dir_;
};

// For each paper and orientation, the job's comments name the sheet,
// Ghostscript draws a sheet of that size, and the watermark lies in the
// middle of it, turned with the page in landscape.
TEST_F(PostScriptJobTest, PaperAndOrientationMakeTheSheetGhostscriptDraws) {
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    struct Case {
        const char* paper;
        const char* orientation;
        long width, height;  // points, as the paper's standard gives them
    } cases[] = {
        {"A4", "Portrait", 595, 842},     {"A4", "Landscape", 595, 842},
        {"A3", "Portrait", 842, 1191},    {"A3", "Landscape", 842, 1191},
        {"Letter", "Portrait", 612, 792}, {"Letter", "Landscape", 612, 792},
    };
    constexpr int kDpi = 24;
    for (const Case& c : cases) {
        const std::string what = std::string(c.paper) + " " + c.orientation;
        const ToolRun kept = Describe(std::string("--set PaperSize=") + c.paper +
                                      " --set Orientation=" + c.orientation);
        ASSERT_EQ(kept.status, 0) << what << kept.out;
        const std::string job = PrintJob();
        const PjlJob read = ReadPjl(job);
        EXPECT_EQ(Comment(read.postScript, "BoundingBox"),
                  "0 0 " + std::to_string(c.width) + " " + std::to_string(c.height))
            << what;
        EXPECT_EQ(Comment(read.postScript, "Orientation"), c.orientation) << what;
        EXPECT_EQ(SetupEntries(read.postScript)["PageSize"],
                  "[" + std::to_string(c.width) + " " + std::to_string(c.height) + "]")
            << what;

        const qztest::GhostscriptRun gs =
            qztest::RunGhostscript(job, dir_.path(), std::string("page-") + c.paper, kDpi);
        ASSERT_TRUE(gs.Ok()) << what << gs.output;
        ASSERT_EQ(gs.pngs.size(), 1u) << what;
        const Picture page = ReadPng(gs.pngs[0]);
        EXPECT_NEAR(page.width, c.width * kDpi / 72.0, 1.0) << what;
        EXPECT_NEAR(page.height, c.height * kDpi / 72.0, 1.0) << what;
        const Box mark = RedBox(page);
        ASSERT_FALSE(mark.Empty()) << what;
        EXPECT_NEAR((mark.left + mark.right) / 2.0, page.width / 2.0, page.width * 0.03) << what;
        EXPECT_NEAR((mark.top + mark.bottom) / 2.0, page.height / 2.0, page.height * 0.03) << what;
        // The text runs across the page: along the sheet in portrait, up it
        // in landscape.
        const long across = mark.right - mark.left, up = mark.bottom - mark.top;
        if (std::string(c.orientation) == "Portrait")
            EXPECT_GT(across, 2 * up) << what;
        else
            EXPECT_GT(up, 2 * across) << what;
    }
}

// Duplex from the PPD's code, copies and collation from the DEVMODE, each in
// the document setup; the PJL header says the duplex too and hands over to
// PostScript; the trailer ends the job.
TEST_F(PostScriptJobTest, DuplexCopiesAndCollationReachTheSetupAndTheHeader) {
    struct Case {
        const char* duplex;
        const char* copies;  // qzprint --copies, or ""
        std::map<std::string, std::string> entries;
        const char* pjlDuplex;
    } cases[] = {
        {"None", "", {{"Duplex", "false"}, {"NumCopies", "1"}}, "SIMPLEX"},
        {"DuplexLongEdge",
         "3",
         {{"Duplex", "true"}, {"Tumble", "false"}, {"NumCopies", "3"}, {"Collate", "true"}},
         "DUPLEX"},
        {"DuplexShortEdge",
         "2",
         {{"Duplex", "true"}, {"Tumble", "true"}, {"NumCopies", "2"}, {"Collate", "true"}},
         "TUMBLE"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Describe(std::string("--set Duplex=") + c.duplex).status, 0) << c.duplex;
        const std::string job =
            PrintJob(std::string(c.copies).empty() ? "" : std::string("--copies ") + c.copies);
        const PjlJob read = ReadPjl(job);
        std::map<std::string, std::string> entries = SetupEntries(read.postScript);
        for (const auto& [key, value] : c.entries)
            EXPECT_EQ(entries[key], value) << c.duplex << " " << key;
        EXPECT_TRUE(read.uel) << c.duplex;
        ASSERT_FALSE(read.header.empty()) << c.duplex;
        EXPECT_EQ(read.header.back(), "@PJL ENTER LANGUAGE=POSTSCRIPT") << c.duplex;
        EXPECT_NE(std::find(read.header.begin(), read.header.end(),
                            std::string("@PJL COMMENT QZJOBINFO DUPLEXTYPE=") + c.pjlDuplex),
                  read.header.end())
            << c.duplex;
        EXPECT_EQ(read.postScript.rfind("%!PS-Adobe-3.0", 0), 0u) << c.duplex;
        EXPECT_EQ(read.trailer.rfind("\x1B%-12345X", 0), 0u) << c.duplex;
    }
}

// Copies go out collated or not as the document's "Collate" says, kept with
// qzdescribe or set for the one job, whatever copy count --copies asks for.
TEST_F(PostScriptJobTest, CopiesGoOutCollatedOrNotAsTheDocumentChooses) {
    struct Case {
        const char* collate;
        bool kept;           // kept with qzdescribe (else qzprint --set)
        const char* copies;  // qzprint --copies, or ""
        const char* numCopies;
        const char* collated;
    } cases[] = {
        {"Off", true, "2", "2", "false"},  {"Off", true, "", "1", "false"},
        {"On", true, "3", "3", "true"},    {"On", true, "", "1", "true"},
        {"Off", false, "3", "3", "false"}, {"On", false, "2", "2", "true"},
    };
    for (const Case& c : cases) {
        const std::string collate = std::string("--set Collate=") + c.collate;
        SCOPED_TRACE(collate + (c.kept ? " kept" : " for the job") + ", copies " + c.copies);
        ASSERT_EQ(Describe(std::string("--set Collate=") + (c.kept ? c.collate : "On")).status, 0);
        std::string arguments =
            std::string(c.copies).empty() ? "" : "--copies " + std::string(c.copies);
        if (!c.kept) arguments += " " + collate;
        const std::map<std::string, std::string> entries =
            SetupEntries(ReadPjl(PrintJob(arguments)).postScript);
        ASSERT_EQ(entries.count("Collate"), 1u);
        EXPECT_EQ(entries.at("Collate"), c.collated);
        EXPECT_EQ(entries.at("NumCopies"), c.numCopies);
    }
}

// The paper source and resolution chosen land as the PPD's code; the job
// Ghostscript takes as a whole. Without kept settings --document is refused
// and no empty job is left.
TEST_F(PostScriptJobTest, TheSourceAndResolutionLandAsThePpdsCode) {
    ASSERT_EQ(Describe("--set InputBin=Tray1 --set Resolution=1200").status, 0);
    const PjlJob read = ReadPjl(PrintJob());
    std::map<std::string, std::string> entries = SetupEntries(read.postScript);
    EXPECT_EQ(entries["MediaPosition"], "1");
    EXPECT_EQ(entries["HWResolution"], "[1200 1200]");
    EXPECT_NE(read.postScript.find("%%BeginFeature: *InputSlot Tray1"), std::string::npos);
    EXPECT_EQ(Comment(read.postScript, "Pages"), "(atend)");
    EXPECT_NE(read.postScript.find("%%Trailer\r\n%%Pages: 1\r\n%%EOF"), std::string::npos);

    // A fresh printer's job carries its defaults: the automatic source, 600
    // dots per inch.
    qztest::TempDir other;
    const std::filesystem::path out = other.path() / "fresh.ps";
    const ToolRun fresh =
        qztest::RunTool("qzprint", "--machine " + other.path().string() + " --install " +
                                       (qztest::sourceDir() / "samples" / "qzsample").string() +
                                       " --core ps --document --quiet --out " + out.string());
    ASSERT_EQ(fresh.status, 0) << fresh.out;
    std::ifstream in(out, std::ios::binary);
    const PjlJob defaults = ReadPjl(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    EXPECT_EQ(SetupEntries(defaults.postScript)["HWResolution"], "[600 600]");
    EXPECT_EQ(defaults.postScript.find("%%BeginFeature: *InputSlot Tray1"), std::string::npos);
}

// The grey pixels of the page's own drawing (not the red watermark) in each
// quarter of a sheet: top left, top right, bottom left, bottom right.
std::vector<long> GreyPerQuarter(const Picture& p) {
    std::vector<long> quarters(4, 0);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* c = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            if (c[0] < 230 && std::abs(c[0] - c[1]) < 16 && std::abs(c[1] - c[2]) < 16)
                ++quarters[(y * 2 / p.height) * 2 + x * 2 / p.width];
        }
    return quarters;
}

// Pages per sheet and their order, kept with qzdescribe: Ghostscript draws
// one sheet for each N pages, and the pages' drawing lands in the cells of
// the chosen order (the test document's pages are alike, so the cells
// used tell the order). Two pages of a portrait document lie side by side
// on the sheet read in landscape: turned on the portrait sheet, the first
// at its foot.
TEST_F(PostScriptJobTest, PagesPerSheetAndTheirOrderShowOnTheSheets) {
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    struct Case {
        const char* perSheet;
        const char* order;
        int pages;
        size_t sheets;
        const char* orientation;     // of the sheet as it is read
        std::vector<bool> quarters;  // of the first sheet that hold drawing
    } cases[] = {
        {"4Up", "Regular_Horz", 2, 1, "Portrait", {true, true, false, false}},
        {"4Up", "Regular_Vert", 2, 1, "Portrait", {true, false, true, false}},
        {"4Up", "Converse_Horz", 1, 1, "Portrait", {false, true, false, false}},
        {"4Up", "Regular_Horz", 5, 2, "Portrait", {true, true, true, true}},
        {"2Up", "Regular_Horz", 1, 1, "Landscape", {false, false, true, true}},
        {"2Up", "Converse_Horz", 1, 1, "Landscape", {true, true, false, false}},
        {"2Up", "Regular_Horz", 3, 2, "Landscape", {true, true, true, true}},
        {"9Up", "Regular_Horz", 10, 2, "Portrait", {true, true, true, true}},
        // The page's box runs across its top, its line down to the right.
        {"None", "Regular_Horz", 2, 2, "Portrait", {true, true, false, true}},
    };
    constexpr int kDpi = 24;
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.perSheet) + " " + c.order + ", " + std::to_string(c.pages) + " page(s)";
        ASSERT_EQ(
            Describe(std::string("--set MultipleUp=") + c.perSheet + " --set ImageOrder=" + c.order)
                .status,
            0)
            << what;
        const std::string job = PrintJob("--pages " + std::to_string(c.pages));
        const PjlJob read = ReadPjl(job);
        EXPECT_EQ(Comment(read.postScript, "Orientation"), c.orientation) << what;
        EXPECT_NE(read.postScript.find("%%Trailer\r\n%%Pages: " + std::to_string(c.sheets)),
                  std::string::npos)
            << what;
        const qztest::GhostscriptRun gs = qztest::RunGhostscript(job, dir_.path(), "nup", kDpi);
        ASSERT_TRUE(gs.Ok()) << what << gs.output;
        ASSERT_EQ(gs.pngs.size(), c.sheets) << what;
        const std::vector<long> grey = GreyPerQuarter(ReadPng(gs.pngs[0]));
        for (size_t q = 0; q < 4; ++q)
            EXPECT_EQ(grey[q] > 0, c.quarters[q]) << what << ", quarter " << q;
    }
}

}  // namespace ps_job_test
