// The PCL XL listing of qzprint --list: a small stream written by hand here
// from the format (both byte orders), read whole, cut at every byte and
// with bad tags planted; and the job of a PCL model of the sample printed
// through qzprint, listed by `qzprint --list` whole and cut short.
#include "tools/qzprint/pclxl_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tools/testing/pcl_model.h"
#include "tools/testing/tool_run.h"

namespace {

using qztest::Quote;
using qztest::RunTool;
using qztest::ToolRun;

const std::string kXlHeader = "\x1B%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";
const std::string kXlTrailer = "\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X";

std::string XlBytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// A two-byte number in the stream's byte order.
std::string XlU16(int v, bool little) {
    return little ? XlBytes({v & 0xFF, v >> 8}) : XlBytes({v >> 8, v & 0xFF});
}

// The stream body: a session with a page (orientation, media size, media
// source; a cursor move, a text of two characters, an image row with its
// data) and a page on a custom size (a rectangle), and the end.
struct XlStream {
    std::string body;       // from the stream header to the end of the session
    size_t endSession = 0;  // offset of EndSession in the body
};

XlStream MakeXlStream(bool little) {
    XlStream s;
    std::string& b = s.body;
    b = std::string(little ? ")" : "(") + " HP-PCL XL;2;0;Test\r\n";
    // BeginSession: Measure inch, UnitsPerMeasure 600 x 600.
    b += XlBytes({0xC0, 0x00, 0xF8, 134, 0xD1}) + XlU16(600, little) + XlU16(600, little) +
         XlBytes({0xF8, 137, 0x41});
    b += XlBytes({0xC0, 0x00, 0xF8, 136, 0xC0, 0x01, 0xF8, 130, 0x48});  // OpenDataSource
    b += XlBytes({0xC0, 0x00, 0xF8, 40, 0xC0, 0x02, 0xF8, 37, 0xC0, 0x01, 0xF8, 38, 0x43});
    b += XlBytes({0xD3}) + XlU16(100, little) + XlU16(200, little) + XlBytes({0xF8, 76, 0x6B});
    b += XlBytes({0xC8, 0xC0, 0x02, 'H', 'i', 0xF8, 171, 0xA8});  // Text "Hi"
    b += XlBytes({0xC1}) + XlU16(0, little) + XlBytes({0xF8, 109, 0xC1}) + XlU16(1, little) +
         XlBytes({0xF8, 99, 0xB1, 0xFB, 0x03, 0xAA, 0xBB, 0xCC});         // ReadImage, 3 bytes
    b += XlBytes({0xC1}) + XlU16(1, little) + XlBytes({0xF8, 49, 0x44});  // EndPage
    // Page 2: landscape on a custom size (tenths of a millimetre), a rectangle.
    b += XlBytes({0xC0, 0x01, 0xF8, 40, 0xD1}) + XlU16(2100, little) + XlU16(2970, little) +
         XlBytes({0xF8, 47, 0xC0, 0x02, 0xF8, 48, 0x43});
    b += XlBytes({0xE1}) + XlU16(10, little) + XlU16(20, little) + XlU16(300, little) +
         XlU16(400, little) + XlBytes({0xF8, 66, 0x9E, 0x44});
    b += XlBytes({0x49, 0x0D, 0x0A});  // CloseDataSource
    s.endSession = b.size();
    b += XlBytes({0x42});
    return s;
}

std::vector<uint8_t> XlJob(const std::string& stream, const std::string& trailer = kXlTrailer) {
    const std::string all = kXlHeader + stream + trailer;
    return std::vector<uint8_t>(all.begin(), all.end());
}

std::string XlListing(const std::vector<uint8_t>& job, std::string& error) {
    // An exactly sized copy: a read past its end is a fault the sanitizer sees.
    const std::vector<uint8_t> exact(job.begin(), job.end());
    return qzprint::ListPclXlJob(exact, &error);
}

std::string XlExpected(bool little) {
    return std::string("Job header\n  <ESC>%-12345X@PJL JOB\n  @PJL ENTER LANGUAGE=PCLXL\n") +
           "Job (PCL XL)\n" + "  Stream " + (little ? ")" : "(") + " HP-PCL XL;2;0;Test (" +
           (little ? "low" : "high") +
           " byte first)\n"
           "  BeginSession [2 attributes]\n"
           "  OpenDataSource [2 attributes]\n"
           "Page 1\n"
           "  BeginPage Orientation=0 (portrait) MediaSize=2 (A4) MediaSource=1 (auto)\n"
           "  SetCursor [1 attribute]\n"
           "  Text [1 attribute]\n"
           "  ReadImage [2 attributes]\n"
           "    data 3 byte(s)\n"
           "  EndPage [1 attribute]\n"
           "Page 2\n"
           "  BeginPage Orientation=1 (landscape) CustomMediaSize=(2100 2970) "
           "CustomMediaSizeUnits=2\n"
           "  Rectangle [1 attribute]\n"
           "  EndPage [0 attributes]\n"
           "  CloseDataSource [0 attributes]\n"
           "  EndSession [0 attributes]\n"
           "Job trailer\n"
           "  <ESC>%-12345X@PJL EOJ\n"
           "  <ESC>%-12345X\n";
}

TEST(PclXlListing, ReadsAStreamInEitherByteOrder) {
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "low byte first" : "high byte first");
        const std::vector<uint8_t> job = XlJob(MakeXlStream(little).body);
        EXPECT_EQ(qzprint::PclXlStreamStart(job), kXlHeader.size());
        std::string error = "unset";
        EXPECT_EQ(XlListing(job, error), XlExpected(little));
        EXPECT_EQ(error, "");
    }
}

// Jobs that enter no PCL XL are left to the other listing.
TEST(PclXlListing, FindsTheStreamOnlyAfterTheLineThatEntersIt) {
    const struct {
        const char* name;
        std::string job;
        size_t start;
    } cases[] = {
        {"entered", "@PJL ENTER LANGUAGE=PCLXL\n) HP", 26},
        {"after the exit", "\x1B%-12345X@PJL ENTER LANGUAGE=PCLXL\r\n)", 36},
        {"another language", "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS", std::string::npos},
        {"not a line of its own", "@PJL COMMENT @PJL ENTER LANGUAGE=PCLXL\n", std::string::npos},
        {"more on the line", "@PJL ENTER LANGUAGE=PCLXLX\n", std::string::npos},
        {"no line end", "@PJL ENTER LANGUAGE=PCLXL", std::string::npos},
        {"empty", "", std::string::npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qzprint::PclXlStreamStart(std::vector<uint8_t>(c.job.begin(), c.job.end())),
                  c.start);
    }
}

// Cut short anywhere from its header to its last byte (EndSession), the
// stream is reported damaged, at a byte within what there is.
TEST(PclXlListing, AStreamCutAnywhereIsDamaged) {
    for (bool little : {false, true}) {
        const std::string body = MakeXlStream(little).body;
        for (size_t cut = 0; cut < body.size(); ++cut) {
            SCOPED_TRACE((little ? "low byte first, cut at " : "high byte first, cut at ") +
                         std::to_string(cut));
            const std::vector<uint8_t> job = XlJob(body.substr(0, cut), "");
            std::string error;
            const std::string listing = XlListing(job, error);
            ASSERT_NE(error, "");
            const std::smatch m = [&] {
                std::smatch found;
                std::regex_search(error, found, std::regex("at byte ([0-9]+)$"));
                return found;
            }();
            ASSERT_FALSE(m.empty()) << error;
            EXPECT_LE(std::stoul(m[1]), job.size()) << error;
            EXPECT_EQ(listing.find("EndSession"), std::string::npos);
        }
    }
}

// Bad bytes planted in the stream (high byte first): what the listing says
// and where (the byte offset in the file).
TEST(PclXlListing, BadTagsStopTheListingWithWhatAndWhere) {
    const XlStream good = MakeXlStream(false);
    const size_t body = kXlHeader.size();
    const size_t first = good.body.find('\n') + 1;  // the first tag after the stream header
    const auto at = [&](size_t offset) { return " at byte " + std::to_string(body + offset); };
    const auto insert = [&](size_t offset, const std::string& bytes) {
        std::string s = good.body;
        s.insert(offset, bytes);
        return s;
    };
    const struct {
        const char* name;
        std::string stream;
        std::string trailer;
        std::string error;
    } cases[] = {
        {"an unknown tag", insert(first, XlBytes({0x35})), kXlTrailer,
         "an unknown tag 0x35" + at(first)},
        {"an unknown operator", insert(first, XlBytes({0x45})), kXlTrailer,
         "an unknown tag 0x45" + at(first)},
        {"an unknown data type", insert(first, XlBytes({0xC6, 0x00})), kXlTrailer,
         "an unknown data type 0xC6" + at(first)},
        {"a value of an unknown kind", insert(first, XlBytes({0xF0})), kXlTrailer,
         "an unknown tag 0xF0" + at(first)},
        {"an array length of another type", insert(first, XlBytes({0xC8, 0xC2, 0, 0, 0, 1, 7})),
         kXlTrailer, "an array length of type 0xC2" + at(first + 1)},
        {"a value without its attribute", insert(first, XlBytes({0xC0, 0x01})), kXlTrailer,
         "a value without its attribute" + at(first)},
        {"an attribute without a value", insert(first, XlBytes({0xF8, 40})), kXlTrailer,
         "an attribute without a value" + at(first)},
        {"data after no operator", insert(first, XlBytes({0xC0, 0x01, 0xFB, 0x00})), kXlTrailer,
         "data that follows no operator" + at(first + 2)},
        {"data longer than the file",
         insert(good.endSession, XlBytes({0xFA, 0xFF, 0xFF, 0xFF, 0xFF})), kXlTrailer,
         "cut-off data of 4294967295 byte(s)" + at(good.endSession)},
        {"an array longer than the file",
         insert(first, XlBytes({0xCA, 0xC1, 0xFF, 0xFF, 0, 0, 0, 1})), kXlTrailer,
         "a cut-off value of 65535 element(s)" + at(first)},
        {"an operator before the session", insert(first, XlBytes({0x43})), kXlTrailer,
         "BeginPage outside a session" + at(first)},
        {"a page inside a page", insert(good.endSession - 4, XlBytes({0x43})), kXlTrailer,
         "BeginPage inside page 2" + at(good.endSession - 4)},
        {"a page end outside a page", insert(good.endSession, XlBytes({0x44})), kXlTrailer,
         "EndPage outside a page" + at(good.endSession)},
        {"an escape that is no exit",
         insert(good.endSession,
                "\x1B"
                "E"),
         kXlTrailer, "an escape that is no universal exit" + at(good.endSession)},
        {"the exit inside the session", good.body.substr(0, good.endSession), kXlTrailer,
         "the stream's universal exit before EndSession" + at(good.endSession)},
        {"an array cut short at the end of the file",
         good.body.substr(0, first) + XlBytes({0xC9, 0xC0, 0x03, 0x00, 0x01, 0x00}), "",
         "a cut-off value of 3 element(s)" + at(first)},
        {"no exit after the session", good.body, "",
         "the stream ends without its universal exit" + at(good.body.size())},
        {"a text stream", "'" + good.body.substr(1), kXlTrailer, "a stream bound as text"},
        {"no stream header", good.body.substr(first), kXlTrailer,
         "no PCL XL stream header" + at(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::string listing = XlListing(XlJob(c.stream, c.trailer), error);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        EXPECT_NE(error, "");
    }
}

// The job of a PCL model of the sample (the sample's package with the page
// language "PCL"), printed through qzprint, listed by `qzprint --list`.
class PclXlJobListing : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new qztest::TempDir;
        const std::filesystem::path pcl = dir_->path() / "pcl";
        ASSERT_TRUE(qztest::MakePclModelOfTheSample(pcl));
        const std::string machine = Quote((dir_->path() / "machine").string());
        const ToolRun installed =
            RunTool("qzdescribe", "--machine " + machine + " --install " + Quote(pcl.string()));
        ASSERT_EQ(installed.status, 0) << installed.out.substr(0, 2000);
        const ToolRun printed =
            RunTool("qzprint", "--machine " + machine +
                                   " --printer 'QZ Sample 5500' --events --quiet --pages 2 --out " +
                                   Quote(JobPath().string()));
        ASSERT_EQ(printed.status, 0) << printed.out.substr(0, 2000);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::filesystem::path JobPath() { return dir_->path() / "job.out"; }
    static ToolRun List(const std::filesystem::path& job) {
        return RunTool("qzprint", "--list " + Quote(job.string()));
    }

    static qztest::TempDir* dir_;
};

qztest::TempDir* PclXlJobListing::dir_ = nullptr;

TEST_F(PclXlJobListing, ListsEachPageWithItsMediaAndOperators) {
    ASSERT_NE(dir_, nullptr);
    const ToolRun listed = List(JobPath());
    ASSERT_EQ(listed.status, 0) << listed.out;
    const std::string& out = listed.out;
    EXPECT_NE(out.find("  @PJL ENTER LANGUAGE=PCLXL\nJob (PCL XL)\n  Stream "), std::string::npos)
        << out;
    // Each page: its BeginPage with the document's orientation and paper,
    // operators, its EndPage; the session's end before the trailer.
    const std::regex page(
        "Page ([0-9]+)\n  BeginPage [^\n]*Orientation=0 \\(portrait\\)[^\n]*MediaSize=[^\n]*\n"
        "(  [A-Z][A-Za-z0-9]* \\[[0-9]+ attributes?\\]\n|    data [0-9]+ byte\\(s\\)\n)*"
        "  EndPage \\[[0-9]+ attributes?\\]\n");
    std::vector<int> pages;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), page); it != std::sregex_iterator();
         ++it)
        pages.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(pages, (std::vector<int>{1, 2})) << out;
    EXPECT_NE(out.find("  EndSession [0 attributes]\nJob trailer\n  <ESC>%-12345X"),
              std::string::npos)
        << out;
}

TEST_F(PclXlJobListing, AJobCutShortStopsWithAnError) {
    ASSERT_NE(dir_, nullptr);
    const std::string job = Read(JobPath());
    const size_t start = qzprint::PclXlStreamStart(std::vector<uint8_t>(job.begin(), job.end()));
    ASSERT_NE(start, std::string::npos);
    const size_t exit = job.find("\x1B%-12345X", start);
    ASSERT_NE(exit, std::string::npos);
    for (const size_t cut : {start + 5, start + (exit - start) / 4, start + (exit - start) / 2,
                             start + 3 * (exit - start) / 4, exit - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::filesystem::path path = dir_->path() / "cut.out";
        std::ofstream(path, std::ios::binary) << job.substr(0, cut);
        const ToolRun listed = List(path);
        EXPECT_EQ(listed.status, 1) << listed.out;
        EXPECT_NE(listed.out.find("qzprint: the listing stops at "), std::string::npos)
            << listed.out;
    }
}

}  // namespace
