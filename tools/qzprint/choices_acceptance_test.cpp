// What a user chooses on the sample printer reaches the printed job: each
// choice made each way a user makes it (qzdescribe --set then qzprint
// --document, qzsheet then OK then qzprint --document, qzprint --set), and
// the spool file read back where a device reads it. The readers here are
// written from the job's format (the PJL header lines; the page start "Ec"
// with its 48-byte page header, the 540-byte output record and the 20-byte
// extension, all little-endian; the page axis "Aa" with six big-endian
// floats), not from the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/gdi/devmode.h"
#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace choices_acceptance {
namespace {

using qztest::RunTool;
using qztest::ToolRun;

// ---- the readers ------------------------------------------------------------------------------

// One sheet side as its page start describes it.
struct Side {
    int rotation = 0, paperCode = 0, customWidth = 0, customHeight = 0, tray = 0, duplexSide = 0;
    bool blank = false;  // the page header's blank-sheet flag
    int colour = 0, widthPixels = 0, heightPixels = 0;
    float axis[6] = {};   // the first page axis after the page start
    std::string drawing;  // the bytes after the page start up to the next one
};

struct Job {
    std::map<std::string, std::string> pjl;   // "@PJL SET KEY=VALUE" of the header
    std::map<std::string, std::string> attr;  // "@PJL SET JOBATTR="@CODE=VALUE"" of the header
    std::string ticket;                       // what comes before the header's first "@PJL"
    std::string language;                     // of "@PJL ENTER LANGUAGE="
    std::vector<Side> sides;
};

uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

float BeFloat(const std::string& s, size_t at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | static_cast<uint8_t>(s[at + i]);
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
}

constexpr size_t kBlockA = 48, kOutput = 540, kBlockB = 20;

Job ReadJob(const std::string& spool) {
    Job job;
    const std::string enter = "@PJL ENTER LANGUAGE=";
    const size_t end = spool.find(enter);
    if (end == std::string::npos) return job;
    const size_t eol = spool.find('\n', end);
    job.language = spool.substr(end + enter.size(), eol - end - enter.size());
    job.ticket = spool.substr(0, spool.find("@PJL"));
    size_t at = 0;
    while (at < end) {
        const size_t next = spool.find('\n', at);
        const std::string line = spool.substr(at, next - at);
        const std::string set = "@PJL SET ", attr = "@PJL SET JOBATTR=\"@";
        if (line.rfind(attr, 0) == 0 && line.size() > attr.size() && line.back() == '"') {
            const std::string text = line.substr(attr.size(), line.size() - attr.size() - 1);
            const size_t eq = text.find('=');
            if (eq != std::string::npos) job.attr[text.substr(0, eq)] = text.substr(eq + 1);
        } else if (line.rfind(set, 0) == 0) {
            const size_t eq = line.find('=');
            job.pjl[line.substr(set.size(), eq - set.size())] = line.substr(eq + 1);
        }
        at = next + 1;
    }
    // Page starts: "Ec", a block that says it is 48 bytes, the output
    // record, a block that says it is 20 bytes.
    std::vector<size_t> starts;
    for (size_t p = spool.find("Ec", eol); p != std::string::npos; p = spool.find("Ec", p + 1)) {
        const size_t b = p + 2 + kBlockA + kOutput;
        if (b + kBlockB > spool.size()) break;
        if (Le(spool, p + 2, 4) == kBlockA && Le(spool, b, 4) == kBlockB) {
            starts.push_back(p);
            p = b + kBlockB - 1;
        }
    }
    // The job ends with the job end "EB" before the trailer's "@PJL EOJ".
    size_t jobEnd = spool.rfind("EB\x1B%-12345X@PJL EOJ");
    if (jobEnd == std::string::npos) jobEnd = spool.size();
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t a = starts[i] + 2, b = a + kBlockA + kOutput;
        Side side;
        side.rotation = static_cast<int>(Le(spool, a + 4, 2));
        side.paperCode = static_cast<int>(Le(spool, a + 6, 2));
        side.customWidth = static_cast<int>(Le(spool, a + 16, 4));
        side.customHeight = static_cast<int>(Le(spool, a + 20, 4));
        side.tray = static_cast<int>(Le(spool, a + 26, 2));
        side.duplexSide = static_cast<int>(Le(spool, a + 34, 2));
        side.blank = Le(spool, a + 30, 2) != 0;
        side.colour = static_cast<int>(Le(spool, b + 4, 2));
        side.widthPixels = static_cast<int>(Le(spool, b + 6, 2));
        side.heightPixels = static_cast<int>(Le(spool, b + 8, 2));
        const size_t from = b + kBlockB;
        const size_t to = i + 1 < starts.size() ? starts[i + 1] : std::max(jobEnd, from);
        side.drawing = spool.substr(from, to - from);
        if (const size_t axis = side.drawing.find("Aa");
            axis != std::string::npos && axis + 26 <= side.drawing.size())
            for (int k = 0; k < 6; ++k) side.axis[k] = BeFloat(side.drawing, axis + 2 + 4 * k);
        job.sides.push_back(side);
    }
    return job;
}

// The order of the sides' pages: each side numbered by the first side with
// the same drawing (1, 2, 1, 2 for two collated copies of two pages).
std::vector<int> PageOrder(const Job& job) {
    std::vector<int> order;
    std::vector<std::string> seen;
    for (const Side& side : job.sides) {
        size_t n = 0;
        while (n < seen.size() && seen[n] != side.drawing) ++n;
        if (n == seen.size()) seen.push_back(side.drawing);
        order.push_back(static_cast<int>(n) + 1);
    }
    return order;
}

// What the device prints from the job: each side the header's page copy
// count ("COPIES") times in a row, and the whole job its job copy count
// ("QTY") times; numbered as PageOrder numbers them.
std::vector<int> PrintedOrder(const Job& job) {
    auto count = [&](const char* key) {
        const auto it = job.pjl.find(key);
        return it == job.pjl.end() ? 1 : std::stoi(it->second);
    };
    const std::vector<int> sent = PageOrder(job);
    std::vector<int> printed;
    for (int set = 0; set < count("QTY"); ++set)
        for (const int page : sent) printed.insert(printed.end(), count("COPIES"), page);
    return printed;
}

// A fixed paper goes out as its paper code with no custom size; a paper the
// device does not know as the custom code 255 with its size in tenths of a
// millimetre.
bool SheetIs(const Side& side, int code, int width, int height) {
    if (code == 255)
        return side.paperCode == 255 && side.customWidth == width && side.customHeight == height;
    return side.paperCode == code && side.customWidth == 0 && side.customHeight == 0;
}

// The sheet's width in tenths of a millimetre: a custom size's own, or that
// of the paper code (Letter, Legal, A3, A4); 0 for another code.
int PaperWidth(const Side& side) {
    if (side.paperCode == 255) return side.customWidth;
    const std::map<int, int> widths = {{1, 2159}, {5, 2159}, {8, 2970}, {9, 2100}};
    const auto it = widths.find(side.paperCode);
    return it == widths.end() ? 0 : it->second;
}

// The sheets of a two-sided job as a device pairs its sides: each side goes
// on the side of the sheet its page header names (1 front, 2 back); a side
// whose place on the sheet is taken already starts the next sheet. Each
// sheet as {front, back}, a page as `pageOf` numbers its drawing, 0 for a
// blank side or none.
std::vector<std::pair<int, int>> Sheets(const Job& job, const std::map<std::string, int>& pageOf) {
    std::vector<std::pair<int, int>> sheets;
    bool front = false, back = false;
    for (const Side& side : job.sides) {
        const bool isFront = side.duplexSide == 1;
        if (sheets.empty() || (isFront ? front : back)) {
            sheets.emplace_back(0, 0);
            front = back = false;
        }
        const auto it = pageOf.find(side.drawing);
        const int page = side.blank ? 0 : it == pageOf.end() ? -1 : it->second;
        (isFront ? sheets.back().first : sheets.back().second) = page;
        (isFront ? front : back) = true;
    }
    return sheets;
}

// ---- the ways a choice is made ----------------------------------------------------------------

enum class Way { Describe, Sheet, Print };

const char* Name(Way way) {
    switch (way) {
        case Way::Describe:
            return "qzdescribe --set, qzprint --document";
        case Way::Sheet:
            return "qzsheet --ok, qzprint --document";
        default:
            return "qzprint --set";
    }
}

struct Choice {
    const char* name;
    std::vector<std::string> settings;  // FEATURE=OPTION
    std::vector<std::string> sheet;     // qzsheet actions (empty: not made on the pages)
    std::string print;                  // further qzprint options
    std::function<void(const Job&)> check;
    // Made through qzdescribe too (not: a DEVMODE-only setting, or a number
    // qzdescribe --set does not take).
    bool described = true;
};

class ChoicesReachTheJob : public testing::Test {
  protected:
    std::string Machine() const { return "--machine " + dir_.path().string(); }
    std::string Printer() const { return Machine() + " --printer 'QZ Sample 5500' "; }
    // qzprint's printer on the path an application's job takes: through
    // both plug-ins on a printer DC, the document events talking to the
    // render side.
    std::string OnDc() const { return Printer() + "--events "; }

    void SetUp() override {
        const ToolRun install =
            RunTool("qzdescribe",
                    Machine() + " --install " +
                        qztest::Quote((qztest::sourceDir() / "samples" / "qzsample").string()));
        ASSERT_EQ(install.status, 0) << install.out;
    }

    // The spool file of the choice made `way`; empty (with a failure) when
    // a step fails.
    std::string Print(const Choice& c, Way way) {
        std::string sets, printSets;
        for (const std::string& s : c.settings) sets += " --set " + qztest::Quote(s);
        const std::string spool = (dir_.path() / "job.spool").string();
        std::filesystem::remove(spool);
        std::string args = Printer() + c.print + " --quiet --out " + spool;
        if (way == Way::Describe) {
            // The document keeps what earlier rows chose: the features of
            // the other rows go back to the sample's defaults in the same run.
            // (The printer's rules keep "ImageQuality" and "Resolution"
            // together: a row that chooses one leaves both.)
            auto tied = [](const std::string& feature) {
                return feature == "Resolution" ? std::string("ImageQuality") : feature;
            };
            std::string back;
            for (const auto& [feature, option] : Defaults()) {
                bool own = false;
                for (const std::string& setting : c.settings)
                    own = own || tied(setting.substr(0, setting.find('='))) == tied(feature);
                if (!own) back += " --set " + qztest::Quote(feature + "=" + option);
            }
            const ToolRun made = RunTool("qzdescribe", Printer() + "--core unidrv" + back + sets);
            EXPECT_EQ(made.status, 0) << c.name << "\n" << made.out.substr(0, 2000);
            args += " --document";
        } else if (way == Way::Sheet) {
            std::string actions;
            for (const std::string& s : c.sheet) actions += " " + s;
            const ToolRun made = RunTool("qzsheet", Printer() + actions + " --ok");
            EXPECT_EQ(made.status, 0) << c.name << "\n" << made.out.substr(0, 2000);
            args += " --document";
        } else {
            args += sets;
        }
        const ToolRun printed = RunTool("qzprint", args);
        EXPECT_EQ(printed.status, 0) << c.name << " (" << Name(way) << ")\n" << printed.out;
        std::ifstream in(spool, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The sample's defaults of the features the rows below choose.
    static const std::map<std::string, std::string>& Defaults() {
        static const std::map<std::string, std::string> defaults = {
            {"PaperSize", "Letter"},
            {"Orientation", "Portrait"},
            {"Duplex", "DuplexShortEdge"},
            {"Collate", "On"},
            {"OutputColor", "Gray"},
            {"MultipleUp", "None"},
            {"InputBin", "Auto"},
            {"JobType", "NormalPrint"},
            {"TonerSave", "Off"},
            {"StapleInMenu", "Off"},
            {"1Staple", "P_TL_L_TL"},
            {"2Staple", "P_L_L_T"},
            {"PunchHoleInMenu", "None"},
            {"OffsetStacking", "Off"},
            {"ImageQuality", "HighQuality"},
            {"Resolution", "600"},
            {"PageLayout", "None"},
            {"PosterMode", "2x2"},
        };
        return defaults;
    }

    qztest::TempDir dir_;
};

// The document's special pages as the DEVMODE keeps them (8283 bytes, as
// hexadecimal text): one front cover, printed on its outside, on A4.
std::string FrontCover() {
    std::string summary = "01000000010e0009000000010000000000000000";
    summary.resize(2 * 8283, '0');
    return summary;
}

const std::vector<Choice>& Choices() {
    static const std::vector<Choice> choices = {
        {"paper size A3",
         {"PaperSize=A3"},
         {"--set 1100=A3"},
         "",
         [](const Job& job) {
             for (const Side& s : job.sides) EXPECT_TRUE(SheetIs(s, 8, 2970, 4200)) << s.paperCode;
         }},
        {"paper size Legal",
         {"PaperSize=Legal"},
         {"--set 1100=Legal"},
         "",
         [](const Job& job) {
             for (const Side& s : job.sides) EXPECT_TRUE(SheetIs(s, 5, 2159, 3556)) << s.paperCode;
         }},
        {"paper size Letter",
         {"PaperSize=Letter"},
         {"--set 1100=Letter"},
         "",
         [](const Job& job) {
             for (const Side& s : job.sides) EXPECT_TRUE(SheetIs(s, 1, 2159, 2794)) << s.paperCode;
         }},
        {"paper size A4",
         {"PaperSize=A4"},
         {"--set 1100=A4"},
         "",
         [](const Job& job) {
             for (const Side& s : job.sides) EXPECT_TRUE(SheetIs(s, 9, 2100, 2970)) << s.paperCode;
         }},
        {"paper size B5, which the device knows by its size only",
         {"PaperSize=B5"},
         {},
         "",
         [](const Job& job) {
             for (const Side& s : job.sides)
                 EXPECT_TRUE(SheetIs(s, 255, 1820, 2570)) << s.paperCode << " " << s.customWidth;
         }},
        {"landscape",
         {"Orientation=Landscape"},
         {},
         "",
         [](const Job& job) {
             // The page is turned by a quarter on the sheet: the axis's first
             // row (a, b) is (0, -1) instead of (1, 0).
             for (const Side& s : job.sides) {
                 EXPECT_EQ(s.axis[0], 0.0f);
                 EXPECT_EQ(s.axis[1], -1.0f);
             }
         }},
        {"portrait",
         {"Orientation=Portrait"},
         {"--click 1151"},
         "",
         [](const Job& job) {
             for (const Side& s : job.sides) {
                 EXPECT_EQ(s.axis[0], 1.0f);
                 EXPECT_EQ(s.axis[1], 0.0f);
             }
         }},
        {"2-sided, long edge",
         {"Duplex=DuplexLongEdge"},
         {"--set '1160=Long Edge Binding'"},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("DUPLEX"), "ON");
             EXPECT_EQ(job.pjl.at("BINDING"), "LONGEDGE");
             ASSERT_EQ(job.sides.size(), 2u);
             EXPECT_EQ(job.sides[0].duplexSide, 1);
             EXPECT_EQ(job.sides[1].duplexSide, 2);
         }},
        {"2-sided, short edge",
         {"Duplex=DuplexShortEdge"},
         {"--set '1160=Short Edge Binding'"},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("DUPLEX"), "ON");
             EXPECT_EQ(job.pjl.at("BINDING"), "SHORTEDGE");
         }},
        {"1-sided",
         {"Duplex=None"},
         {},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("DUPLEX"), "OFF");
             for (const Side& s : job.sides) EXPECT_EQ(s.duplexSide, 0);
         }},
        {"two collated copies",
         {"Collate=On"},
         {},
         "--copies 2",
         [](const Job& job) {
             EXPECT_EQ(PageOrder(job), (std::vector<int>{1, 2, 1, 2}));
         }},
        {"colour",
         {"OutputColor=Color"},
         {},
         "",
         [](const Job& job) {
             for (const Side& s : job.sides) EXPECT_EQ(s.colour, 2);
         }},
        {"grey",
         {"OutputColor=Gray"},
         {},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("RENDERMODE"), "GRAYSCALE");
             for (const Side& s : job.sides) EXPECT_EQ(s.colour, 1);
         }},
        {"two pages per sheet",
         {"MultipleUp=2Up"},
         {},
         "",
         [](const Job& job) { EXPECT_EQ(job.sides.size(), 1u); }},
        {"paper from tray 2",
         {"InputBin=Tray2"},
         {},
         "",
         [](const Job& job) {
             for (const Side& s : job.sides) EXPECT_EQ(s.tray, 2);
         }},
        {"four pages per sheet",
         {"MultipleUp=4Up"},
         {},
         "--pages 4",
         [](const Job& job) { EXPECT_EQ(job.sides.size(), 1u); }},
        {"one staple, top right",
         {"StapleInMenu=Staple1", "1Staple=P_TR_L_BR"},
         {},
         "",
         [](const Job& job) { EXPECT_EQ(job.pjl.at("STAPLE"), "TOPRIGHT"); }},
        {"two staples along the top",
         {"StapleInMenu=Staple2", "2Staple=P_T_L_R"},
         {},
         "",
         [](const Job& job) { EXPECT_EQ(job.pjl.at("STAPLE"), "TOPDUAL"); }},
        {"no staple",
         {"StapleInMenu=Off"},
         {},
         "",
         [](const Job& job) { EXPECT_EQ(job.pjl.at("STAPLE"), "NONE"); }},
        {"two holes on the left edge",
         {"PunchHoleInMenu=2Hole", "2Staple=P_L_L_T"},
         {},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("PUNCH"), "LEFT");
             EXPECT_EQ(job.attr.at("PNHN"), "TWO");
         }},
        {"four holes on the bottom edge",
         {"PunchHoleInMenu=4Hole", "2Staple=P_B_L_L"},
         {},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("PUNCH"), "BOTTOM");
             EXPECT_EQ(job.attr.at("PNHN"), "FOUR");
         }},
        {"each job offset in the output bin",
         {"OffsetStacking=OffsetPerJob"},
         {},
         "",
         [](const Job& job) { EXPECT_EQ(job.pjl.at("JOBOFFSET"), "ON"); }},
        {"every 5 pages offset in the output bin",
         {"OffsetStacking=OffsetPerPage", "PageOffset=5"},
         {},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("JOBOFFSET"), "PAGES");
             EXPECT_EQ(job.attr.at("OCSN"), "5");
         }},
        {"every 2 collated copies offset in the output bin",
         {"OffsetStacking=OffsetPerCollate", "CollateOffset=2"},
         {},
         "--copies 2",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("JOBOFFSET"), "COPIES");
             EXPECT_EQ(job.attr.at("OCSN"), "2");
         }},
        {"each set offset in the output bin",
         {"OffsetStacking=OffsetPerSet"},
         {},
         "",
         [](const Job& job) { EXPECT_EQ(job.pjl.at("JOBOFFSET"), "SET"); }},
        // Kept with the document in its own settings file ("DocPropFileName").
        {"toner save",
         {"TonerSave=On"},
         {"--page 6", "--click 1600"},
         "",
         [](const Job& job) { EXPECT_EQ(job.pjl.at("ECONOMODE"), "ON"); }},
        {"no toner save",
         {"TonerSave=Off"},
         {},
         "",
         [](const Job& job) { EXPECT_EQ(job.pjl.at("ECONOMODE"), "OFF"); }},
        {"resolution 1200",
         {"Resolution=1200"},
         {"--page 5 --set '1500=1200 dpi'"},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("RESOLUTION"), "1200");
             for (const Side& s : job.sides)
                 EXPECT_NEAR(s.widthPixels, PaperWidth(s) * 1200 / 254, 1) << s.paperCode;
         }},
        {"resolution 600",
         {"Resolution=600"},
         {"--page 5 --set '1500=600 dpi'"},
         "",
         // (A colour job's header names no resolution.)
         [](const Job& job) {
             if (job.pjl.count("RESOLUTION")) EXPECT_EQ(job.pjl.at("RESOLUTION"), "600");
             for (const Side& s : job.sides)
                 EXPECT_NEAR(s.widthPixels, PaperWidth(s) * 600 / 254, 1) << s.paperCode;
         }},
        {"high resolution",
         {"ImageQuality=HighResolution"},
         {},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("RESOLUTION"), "1200");
             EXPECT_EQ(job.pjl.at("BITSPERPIXEL"), "1");
             // The pages are of the resolution the header names.
             for (const Side& s : job.sides)
                 EXPECT_NEAR(s.widthPixels, PaperWidth(s) * 1200 / 254, 1) << s.paperCode;
         }},
        {"high quality",
         {"ImageQuality=HighQuality"},
         {},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("RESOLUTION"), "600");
             EXPECT_EQ(job.pjl.at("BITSPERPIXEL"), "8");
             // The pages are of the resolution the header names.
             for (const Side& s : job.sides)
                 EXPECT_NEAR(s.widthPixels, PaperWidth(s) * 600 / 254, 1) << s.paperCode;
         }},
        {"booklet",
         {"PageLayout=Booklet"},
         {},
         "--pages 4",
         [](const Job& job) {
             // Four pages on the two sides of one folded sheet.
             EXPECT_EQ(job.pjl.at("DUPLEX"), "ON");
             ASSERT_EQ(job.sides.size(), 2u);
             EXPECT_EQ(job.sides[0].duplexSide, 1);
             EXPECT_EQ(job.sides[1].duplexSide, 2);
         }},
        // Each page cut into the chosen grid's tiles, one sheet each.
        {"poster on 2 x 2 sheets",
         {"PageLayout=Poster", "PosterMode=2x2"},
         {},
         "--pages 1",
         [](const Job& job) { EXPECT_EQ(job.sides.size(), 4u); }},
        {"poster on 3 x 3 sheets",
         {"PageLayout=Poster", "PosterMode=3x3"},
         {},
         "--pages 2",
         [](const Job& job) { EXPECT_EQ(job.sides.size(), 18u); }},
        {"poster on 4 x 4 sheets",
         {"PageLayout=Poster", "PosterMode=4x4"},
         {},
         "--pages 1",
         [](const Job& job) { EXPECT_EQ(job.sides.size(), 16u); }},
        {"poster on the sample's grid, 2 x 2",
         {"PageLayout=Poster"},
         {},
         "--pages 1",
         [](const Job& job) { EXPECT_EQ(job.sides.size(), 4u); }},
        {"secure print",
         {"JobType=SecurePrint", "SecurePrintUserID=Ann", "SecurePrintPasscode=4711"},
         {},
         "",
         [](const Job& job) {
             EXPECT_EQ(job.pjl.at("HOLD"), "STORE");
             EXPECT_EQ(job.pjl.at("USERNAME"), "\"Ann\"");
             // The passcode goes out in its protected form, never as typed.
             ASSERT_EQ(job.pjl.count("HOLDKEY"), 1u);
             EXPECT_EQ(job.pjl.at("HOLDKEY").find("4711"), std::string::npos);
             EXPECT_GT(job.pjl.at("HOLDKEY").size(), 2u);
         }},
        // The special pages are a block of the DEVMODE, set through
        // qzprint (qzdescribe sets options, not data blocks).
        {"a front cover printed outside",
         {"SpecialPagesSummary=" + FrontCover()},
         {},
         "--pages 1",
         [](const Job& job) {
             // They go to the device in the job ticket ahead of the header.
             EXPECT_NE(job.ticket.find("<cover-front syntax=\"collection\">"), std::string::npos)
                 << job.ticket.substr(0, 400);
             EXPECT_NE(job.ticket.find("<cover-type syntax=\"keyword\">print-front</cover-type>"),
                       std::string::npos);
         },
         /*described=*/false},
    };
    return choices;
}

// One run per way (ctest runs them side by side).
class EachWay : public ChoicesReachTheJob, public testing::WithParamInterface<Way> {};

TEST_P(EachWay, EachChoiceLandsWhereADeviceReadsIt) {
    const Way way = GetParam();
    for (const Choice& c : Choices()) {
        if (way == Way::Sheet && c.sheet.empty()) continue;
        if (way == Way::Describe && !c.described) continue;
        SCOPED_TRACE(std::string(c.name) + " (" + Name(way) + ")");
        const Job job = ReadJob(Print(c, way));
        EXPECT_EQ(job.language, "RXPL");
        ASSERT_FALSE(job.sides.empty());
        c.check(job);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, EachWay, testing::Values(Way::Print, Way::Describe, Way::Sheet),
                         [](const testing::TestParamInfo<Way>& info) {
                             return info.param == Way::Print      ? std::string("PrintSet")
                                    : info.param == Way::Describe ? std::string("DescribeSet")
                                                                  : std::string("SheetOk");
                         });

// What the tools show as the printer's current settings is what a job
// printed with no choice carries (paper, orientation, 2-sided printing,
// colour, resolution, and one copy: the sample keeps no copy count of its
// own), each read by the table's row for the shown setting: on a fresh
// machine, then after changes made each way a user makes them.
TEST_F(ChoicesReachTheJob, TheShownSettingsAreWhatAJobWithoutChoicesPrints) {
    const struct {
        const char* what;
        const char* tool;
        const char* args;
    } changes[] = {
        {"a fresh machine", nullptr, ""},
        {"qzdescribe --set", "qzdescribe",
         "--core unidrv --set PaperSize=A3 --set Orientation=Landscape --set Duplex=DuplexLongEdge "
         "--set Resolution=1200"},
        {"the sheet's OK", "qzsheet",
         "--set 1100=Legal --click 1151 --set '1160=Short Edge Binding' --page 5 "
         "--set '1500=600 dpi' --ok"},
        // The user's preferences as a management program keeps them: A4,
        // landscape, 1-sided.
        {"qzdefaults --commit", "qzdefaults", "set 1=9 set 5=2 set 6=1 --commit"},
        // (A colour job's header names no resolution: colour comes at 600 dots per inch.)
        {"qzdescribe --set colour", "qzdescribe", "--core unidrv --set OutputColor=Color"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        if (change.tool) {
            const ToolRun made = RunTool(change.tool, Printer() + change.args);
            ASSERT_EQ(made.status, 0) << made.out.substr(0, 3000);
        }
        const ToolRun shown =
            RunTool("qzdescribe", Printer() + "--core unidrv --settings --json", true);
        ASSERT_EQ(shown.status, 0) << shown.out.substr(0, 2000);
        std::map<std::string, std::string> current;
        const nlohmann::json report = nlohmann::json::parse(shown.out);
        for (const nlohmann::json& f : report["cores"][0]["settings"])
            if (f["current"].is_string()) current[f["feature"]] = f["current"];
        const std::string spool = (dir_.path() / "job.spool").string();
        std::filesystem::remove(spool);
        const ToolRun printed = RunTool("qzprint", Printer() + "--quiet --out " + spool);
        ASSERT_EQ(printed.status, 0) << printed.out;
        std::ifstream in(spool, std::ios::binary);
        const Job job = ReadJob(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_EQ(job.sides.size(), 2u);
        for (const char* feature :
             {"PaperSize", "Orientation", "Duplex", "OutputColor", "Resolution"}) {
            const std::string setting = std::string(feature) + "=" + current[feature];
            const auto row = std::find_if(Choices().begin(), Choices().end(), [&](const Choice& c) {
                return c.print.empty() && c.settings == std::vector<std::string>{setting};
            });
            if (row == Choices().end()) {
                ADD_FAILURE() << "no row of the table reads " << setting;
                continue;
            }
            SCOPED_TRACE(std::string("shown ") + setting + ", read as \"" + row->name + "\"");
            row->check(job);
        }
        EXPECT_EQ(job.pjl.at("COPIES"), "1");
        EXPECT_EQ(job.pjl.at("QTY"), "1");
        EXPECT_EQ(PageOrder(job), (std::vector<int>{1, 2}));
    }
}

// The README's examples in order: the sheet's OK, then changes through
// qzdescribe, which are kept and printed.
TEST_F(ChoicesReachTheJob, ChangesAfterTheSheetsOkAreStillKept) {
    const ToolRun ok = RunTool("qzsheet", Printer() + "--set '1160=Long Edge Binding' --ok");
    ASSERT_EQ(ok.status, 0) << ok.out.substr(0, 2000);
    for (const char* change : {"--set PaperSize=Legal", "--set Duplex=None"}) {
        const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv " + change);
        EXPECT_EQ(kept.status, 0) << change << "\n" << kept.out.substr(0, 2000);
        EXPECT_FALSE(qztest::Has(kept, "cannot be saved")) << change;
    }
    const std::string spool = (dir_.path() / "job.spool").string();
    ASSERT_EQ(RunTool("qzprint", Printer() + "--document --quiet --out " + spool).status, 0);
    std::ifstream in(spool, std::ios::binary);
    const Job job = ReadJob(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    EXPECT_EQ(job.pjl.at("DUPLEX"), "OFF");
    ASSERT_FALSE(job.sides.empty());
    EXPECT_TRUE(SheetIs(job.sides[0], 5, 2159, 3556)) << job.sides[0].paperCode;
}

// Copies and collation, chosen through qzprint --set or kept through
// qzdescribe --set, on a device that leaves collation to the driver (each
// collated copy sent) and on one that collates itself (the copy count in
// the header, each page sent once). Uncollated copies always go to the
// device as its page copy count.
TEST_F(ChoicesReachTheJob, CopiesGoOutCollatedOrNotAsChosen) {
    struct Case {
        int copies;
        const char* collate;
        bool deviceCollates;
        std::vector<int> sent;  // the sides' pages in the job
        const char* pageCopies;
        const char* jobCopies;
        std::vector<int> printed;
    };
    const Case cases[] = {
        {1, "On", false, {1, 2}, "1", "1", {1, 2}},
        {2, "On", false, {1, 2, 1, 2}, "1", "1", {1, 2, 1, 2}},
        {3, "On", false, {1, 2, 1, 2, 1, 2}, "1", "1", {1, 2, 1, 2, 1, 2}},
        {1, "Off", false, {1, 2}, "1", "1", {1, 2}},
        {2, "Off", false, {1, 2}, "2", "1", {1, 1, 2, 2}},
        {3, "Off", false, {1, 2}, "3", "1", {1, 1, 1, 2, 2, 2}},
        {1, "On", true, {1, 2}, "1", "1", {1, 2}},
        {2, "On", true, {1, 2}, "1", "2", {1, 2, 1, 2}},
        {3, "On", true, {1, 2}, "1", "3", {1, 2, 1, 2, 1, 2}},
        {2, "Off", true, {1, 2}, "2", "1", {1, 1, 2, 2}},
        {3, "Off", true, {1, 2}, "3", "1", {1, 1, 1, 2, 2, 2}},
    };
    const std::string spool = (dir_.path() / "job.spool").string();
    for (const Case& c : cases) {
        const std::string device =
            std::string("--set DeviceCollate=") + (c.deviceCollates ? "True" : "False");
        ASSERT_EQ(RunTool("qzdescribe", Printer() + "--core unidrv " + device).status, 0);
        const std::string collate = std::string("--set Collate=") + c.collate;
        const std::string copies = " --copies " + std::to_string(c.copies);
        for (const Way way : {Way::Print, Way::Describe}) {
            SCOPED_TRACE(std::string(c.collate) + ", " + std::to_string(c.copies) + " copies, " +
                         device + " (" + Name(way) + ")");
            std::string args = Printer() + "--quiet --out " + spool + copies;
            if (way == Way::Describe) {
                const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv " + collate);
                ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
                args += " --document";
            } else {
                args += " " + collate;
            }
            std::filesystem::remove(spool);
            const ToolRun printed = RunTool("qzprint", args);
            ASSERT_EQ(printed.status, 0) << printed.out;
            std::ifstream in(spool, std::ios::binary);
            const Job job = ReadJob(std::string((std::istreambuf_iterator<char>(in)),
                                                std::istreambuf_iterator<char>()));
            EXPECT_EQ(PageOrder(job), c.sent);
            ASSERT_EQ(job.pjl.count("COPIES"), 1u);
            ASSERT_EQ(job.pjl.count("QTY"), 1u);
            EXPECT_EQ(job.pjl.at("COPIES"), c.pageCopies);
            EXPECT_EQ(job.pjl.at("QTY"), c.jobCopies);
            EXPECT_EQ(PrintedOrder(job), c.printed);
        }
    }
}

// The resolution the job header names is the one the pages are drawn at,
// whichever of image quality and resolution the user chooses: the printer's
// rules keep the two together.
TEST_F(ChoicesReachTheJob, TheHeaderNamesTheResolutionThePagesAreDrawnAt) {
    struct Case {
        const char* set;
        int dpi;  // of the header and of the pages
    } cases[] = {
        {"ImageQuality=HighResolution", 1200},
        {"ImageQuality=HighQuality", 600},
        {"Resolution=1200", 1200},
        {"Resolution=600", 600},
        {"ImageQuality=Standard", 600},
    };
    const std::string spool = (dir_.path() / "job.spool").string();
    for (const Case& c : cases) {
        for (const Way way : {Way::Describe, Way::Print}) {
            SCOPED_TRACE(std::string(c.set) + " (" + Name(way) + ")");
            std::string args = Printer() + "--quiet --out " + spool;
            // Each row starts from 1200 dots per inch or from 600, so that
            // every row changes something.
            const std::string from = c.dpi == 1200 ? "Resolution=600" : "Resolution=1200";
            if (way == Way::Describe) {
                const ToolRun kept = RunTool(
                    "qzdescribe", Printer() + "--core unidrv --set " + from + " --set " + c.set);
                // The rules undo the first change with the second.
                ASSERT_TRUE(qztest::Has(kept, std::string("set ") + c.set + ": kept"))
                    << kept.out.substr(0, 2000);
                args += " --document";
            } else {
                args += std::string(" --set ") + c.set;
            }
            std::filesystem::remove(spool);
            const ToolRun printed = RunTool("qzprint", args);
            ASSERT_EQ(printed.status, 0) << printed.out;
            std::ifstream in(spool, std::ios::binary);
            const Job job = ReadJob(std::string((std::istreambuf_iterator<char>(in)),
                                                std::istreambuf_iterator<char>()));
            ASSERT_EQ(job.pjl.count("RESOLUTION"), 1u);
            EXPECT_EQ(job.pjl.at("RESOLUTION"), std::to_string(c.dpi));
            ASSERT_FALSE(job.sides.empty());
            for (const Side& side : job.sides) {
                ASSERT_GT(PaperWidth(side), 0) << side.paperCode;
                EXPECT_NEAR(side.widthPixels, PaperWidth(side) * c.dpi / 254, 1) << side.paperCode;
            }
        }
    }
}

TEST_F(ChoicesReachTheJob, ChoicesThatCannotBeMadeAreRefusedWithTheirReason) {
    struct Case {
        std::string args;
        int status;
        std::string says;
        bool describedSaysIt = true;  // qzdescribe gives the same reason
    };
    const Case cases[] = {
        {"--set BookletFinishing=FoldAndStaple", 5,
         "BookletFinishing=FoldAndStaple is not kept in the document: the printer keeps "
         "BookletFinishing only while its settings are open",
         false},
        // A number is a whole number within the setting's bounds.
        {"--set PageOffset=100", 5,
         "PageOffset=100 is out of range: it takes a whole number from 1 to 99"},
        {"--set PageOffset=0", 5,
         "PageOffset=0 is out of range: it takes a whole number from 1 to 99"},
        {"--set CollateOffset=two", 5,
         "CollateOffset takes a whole number from 1 to 99, not \"two\""},
        {"--set PageOffset=2.5", 5, "PageOffset takes a whole number from 1 to 99, not \"2.5\""},
        {"--set Nope=1", 3, "unknown feature \"Nope\""},
        // A secure job's passcode is "SecurePrintPasscode"; no other name
        // takes it and drops it.
        {"--set SecurePrintPassword=4711", 3, "unknown feature \"SecurePrintPassword\""},
        {"--set Duplex=Sideways", 3, "unknown option \"Sideways\""},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool("qzprint", Printer() + c.args + " --quiet");
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
        EXPECT_TRUE(qztest::Has(run, c.says)) << c.args << "\n" << run.out;
        // qzdescribe answers the same names the same way.
        const ToolRun described = RunTool("qzdescribe", Printer() + "--core unidrv " + c.args);
        EXPECT_EQ(described.status, c.status) << c.args << "\n" << described.out.substr(0, 800);
        if (c.describedSaysIt)
            EXPECT_TRUE(qztest::Has(described, c.says)) << c.args << "\n"
                                                        << described.out.substr(0, 800);
    }
}

// A typed text goes through the same rules in every tool (length, allowed
// characters, control characters): a text the rules refuse is refused with
// exit 5 and the same reason by qzprint --set and qzdescribe --set, before
// anything is printed or kept; the kept text and the job stay as they were.
TEST_F(ChoicesReachTheJob, ATypedTextIsCheckedAlikeByEveryTool) {
    const ToolRun kept = RunTool("qzdescribe", Printer() +
                                                   "--core unidrv --set JobType=SecurePrint "
                                                   "--set SecurePrintUserID=Ann "
                                                   "--set SecurePrintPasscode=4711");
    ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"a letter past ASCII", "caf\xC3\xA9",
         "holds characters the description does not allow for SecurePrintUserID"},
        {"a control character",
         "a\x1B"
         "b",
         "a typed text holds no control characters"},
        {"a forged PJL line", "a\n@PJL SET COPIES=99", "a typed text holds no control characters"},
        {"the universal exit", "%-12345X",
         "holds characters the description does not allow for SecurePrintUserID"},
        {"bytes of no UTF-8", "a\xFF", "only valid UTF-8"},
        {"a text past its length", std::string(64, 'a'), "longer than 63 characters"},
    };
    const std::string spool = (dir_.path() / "job.spool").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string set = "--set " + qztest::Quote("SecurePrintUserID=" + c.text) + " ";
        std::filesystem::remove(spool);
        const ToolRun printed =
            RunTool("qzprint", OnDc() + "--document " + set + "--quiet --out " + spool);
        EXPECT_EQ(printed.status, 5) << printed.out;
        EXPECT_TRUE(qztest::Has(printed, c.says)) << printed.out;
        EXPECT_FALSE(std::filesystem::exists(spool));
        const ToolRun described = RunTool("qzdescribe", Printer() + "--core unidrv " + set);
        EXPECT_EQ(described.status, 5) << described.out.substr(0, 2000);
        EXPECT_TRUE(qztest::Has(described, c.says)) << described.out.substr(0, 2000);
        // Nothing was kept: the document prints its own user ID.
        ASSERT_EQ(RunTool("qzprint", OnDc() + "--document --quiet --out " + spool).status, 0);
        std::ifstream in(spool, std::ios::binary);
        const Job job = ReadJob(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_EQ(job.pjl.count("USERNAME"), 1u);
        EXPECT_EQ(job.pjl.at("USERNAME"), "\"Ann\"");
    }
}

// A choice for one job (qzprint --set) that the document keeps in its
// settings file goes into a file of that job's own: the job carries it, the
// kept document and its file stay as they were, and no file stays behind.
TEST_F(ChoicesReachTheJob, AChoiceForOneJobLeavesTheKeptDocumentAsItWas) {
    const std::filesystem::path folder =
        dir_.path() / "c" / "Users" / "User" / "AppData" / "Local" / "QZ Print Driver" / "DocProp";
    auto files = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            found.push_back(entry.path());
        return found;
    };
    const std::string spool = (dir_.path() / "job.spool").string();
    auto economode = [&](const std::string& args) {
        std::filesystem::remove(spool);
        const ToolRun printed = RunTool("qzprint", Printer() + args + " --quiet --out " + spool);
        EXPECT_EQ(printed.status, 0) << args << "\n" << printed.out;
        std::ifstream in(spool, std::ios::binary);
        const Job job = ReadJob(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        const auto it = job.pjl.find("ECONOMODE");
        return it == job.pjl.end() ? std::string("(none)") : it->second;
    };
    EXPECT_EQ(economode("--set TonerSave=On"), "ON");
    EXPECT_TRUE(files().empty());
    const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv --set TonerSave=On");
    ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
    ASSERT_EQ(files().size(), 1u);
    const std::filesystem::path file = files()[0];
    std::string before;
    {
        std::ifstream in(file, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(economode("--document --set TonerSave=Off"), "OFF");
    EXPECT_EQ(files(), std::vector<std::filesystem::path>{file});
    std::string after;
    {
        std::ifstream in(file, std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(economode("--document"), "ON");
    // A choice of another store leaves the document's own file to the job.
    EXPECT_EQ(economode("--document --set PaperSize=A3"), "ON");
}

// The document's settings file is the user's file, which anything may have
// changed: one that is gone, empty, cut short or not of the stores' making
// gives the printer's own setting (the sample's default, no toner save) for
// what it no longer holds, and the next change of the document writes it
// again.
TEST_F(ChoicesReachTheJob, ADamagedDocumentFileFallsBackToThePrintersSetting) {
    const std::filesystem::path folder =
        dir_.path() / "c" / "Users" / "User" / "AppData" / "Local" / "QZ Print Driver" / "DocProp";
    // The hexadecimal UTF-16 of the name "TonerSave" and of the option "On".
    const std::string key = "0054006f006e006500720053006100760065", on = "004f006e";
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> damage;  // of the file's text; "-": gone
        const char* economode;
    };
    const Case cases[] = {
        {"as written", [](const std::string& text) { return text; }, "ON"},
        {"gone", [](const std::string&) { return std::string("-"); }, "OFF"},
        {"empty", [](const std::string&) { return std::string(); }, "OFF"},
        {"cut inside the value",
         [&](const std::string& text) { return text.substr(0, text.find(key + "=" + on) + 40); },
         "OFF"},
        {"cut right after the value",
         [&](const std::string& text) {
             return text.substr(0, text.find(key + "=" + on) + key.size() + 1 + on.size());
         },
         "ON"},
        {"cut inside the section's name", [](const std::string& text) { return text.substr(0, 4); },
         "OFF"},
        {"not hexadecimal", [&](const std::string&) { return "[NonDev]\r\n" + key + "=zz\r\n"; },
         "OFF"},
        {"an option the setting does not have",
         [&](const std::string&) { return "[NonDev]\r\n" + key + "=004f\r\n"; }, "OFF"},
        {"in another section",
         [&](const std::string&) { return "[UserInfo]\r\n" + key + "=" + on + "\r\n"; }, "OFF"},
        {"bytes of no text",
         [](const std::string&) {
             std::string bytes;
             for (int i = 0; i < 2048; ++i) bytes += static_cast<char>(i * 37 % 256);
             return bytes;
         },
         "OFF"},
    };
    const std::string spool = (dir_.path() / "job.spool").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a document that keeps toner save in its file
        // (after the damage of the row before).
        const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv --set TonerSave=On");
        ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
        ASSERT_TRUE(qztest::Has(kept, "set TonerSave=On: kept")) << kept.out.substr(0, 2000);
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);
        std::string text;
        {
            std::ifstream in(files[0], std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_NE(text.find(key + "=" + on), std::string::npos) << text;
        const std::string damaged = c.damage(text);
        if (damaged == "-")
            std::filesystem::remove(files[0]);
        else
            std::ofstream(files[0], std::ios::binary | std::ios::trunc) << damaged;

        std::filesystem::remove(spool);
        const ToolRun printed = RunTool("qzprint", Printer() + "--document --quiet --out " + spool);
        ASSERT_EQ(printed.status, 0) << printed.out;
        std::ifstream in(spool, std::ios::binary);
        const Job job = ReadJob(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_EQ(job.pjl.count("ECONOMODE"), 1u);
        EXPECT_EQ(job.pjl.at("ECONOMODE"), c.economode);
    }
}

// The DEVMODE an application has from the printer: the user's current one,
// as the spooler keeps it in the printer's record (the value "User" of
// [UserDevModes], its bytes as hexadecimal pairs).
std::string UsersDevmode(const std::filesystem::path& machine) {
    std::ifstream in(machine / "spool" / "printers" / "qz sample 5500" / "printer.txt",
                     std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string value = "\n\"User\"=hex:";
    const size_t at = text.find(value);
    std::string bytes;
    if (at == std::string::npos) return bytes;
    for (size_t p = at + value.size(); p + 1 < text.size() && text[p] != '\n'; p += 3)
        bytes.push_back(static_cast<char>(std::stoi(text.substr(p, 2), nullptr, 16)));
    return bytes;
}

// A DEVMODE of the public part alone, as an application fills one itself.
std::string PublicDevmode() {
    DEVMODEW dm{};
    dm.dmSpecVersion = 0x0401;
    dm.dmSize = sizeof dm;
    return std::string(reinterpret_cast<const char*>(&dm), sizeof dm);
}

// An application that sets the public fields of the DEVMODE it has (paper
// size, duplex, orientation, copies and collation) and prints with it
// (qzprint --devmode): the printer's own DEVMODE it got, or one of its own.
TEST_F(ChoicesReachTheJob, AnApplicationsOwnDevmodeReachesTheJob) {
    const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv --set Duplex=None");
    ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
    const std::string users = UsersDevmode(dir_.path());
    ASSERT_GE(users.size(), sizeof(DEVMODEW));
    // Collated: each copy sent whole; not collated: each page once, with the
    // copy count for the device to repeat it.
    struct Case {
        SHORT collate;
        std::vector<int> sent;
        const char* pageCopies;
    } cases[] = {{DMCOLLATE_TRUE, {1, 2, 1, 2}, "1"}, {DMCOLLATE_FALSE, {1, 2}, "2"}};
    const std::string file = (dir_.path() / "application.devmode").string();
    for (const std::string& original : {users, PublicDevmode()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("dmCollate " + std::to_string(c.collate) + ", a DEVMODE of " +
                         std::to_string(original.size()) + " bytes");
            std::string bytes = original;
            DEVMODEW dm;
            std::memcpy(&dm, bytes.data(), sizeof dm);
            dm.dmPaperSize = 8;  // DMPAPER_A3
            dm.dmDuplex = DMDUP_VERTICAL;
            dm.dmOrientation = DMORIENT_LANDSCAPE;
            dm.dmCopies = 2;
            dm.dmCollate = c.collate;
            dm.dmFields |= DM_PAPERSIZE | DM_DUPLEX | DM_ORIENTATION | DM_COPIES | DM_COLLATE;
            std::memcpy(bytes.data(), &dm, sizeof dm);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

            const std::string spool = (dir_.path() / "job.spool").string();
            const ToolRun printed =
                RunTool("qzprint", Printer() + "--devmode " + file + " --quiet --out " + spool);
            ASSERT_EQ(printed.status, 0) << printed.out;
            std::ifstream in(spool, std::ios::binary);
            const Job job = ReadJob(std::string((std::istreambuf_iterator<char>(in)),
                                                std::istreambuf_iterator<char>()));
            EXPECT_EQ(job.pjl.at("DUPLEX"), "ON");
            EXPECT_EQ(job.pjl.at("BINDING"), "LONGEDGE");
            ASSERT_EQ(job.sides.size(), c.sent.size());
            EXPECT_EQ(PageOrder(job), c.sent);
            EXPECT_EQ(job.pjl.at("COPIES"), c.pageCopies);
            for (const Side& s : job.sides) {
                EXPECT_TRUE(SheetIs(s, 8, 2970, 4200)) << s.paperCode;
                EXPECT_EQ(s.axis[1], -1.0f);
            }
            EXPECT_EQ(job.sides[0].duplexSide, 1);
            EXPECT_EQ(job.sides[1].duplexSide, 2);
        }
    }
    // The application's DEVMODE is the document's, not the printer's: the
    // next job without it prints the printer's settings.
    const std::string spool = (dir_.path() / "plain.spool").string();
    ASSERT_EQ(RunTool("qzprint", Printer() + "--quiet --out " + spool).status, 0);
    std::ifstream in(spool, std::ios::binary);
    const Job plain = ReadJob(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    EXPECT_EQ(plain.pjl.at("DUPLEX"), "OFF");
    for (const Side& s : plain.sides) EXPECT_TRUE(SheetIs(s, 1, 2159, 2794)) << s.paperCode;
}

// An application that asks for a resolution in the DEVMODE it has
// (dmPrintQuality and dmYResolution): the job header names the resolution
// the pages are drawn at, whatever the application asked and whichever
// resolution the printer's settings keep.
TEST_F(ChoicesReachTheJob, AnApplicationsResolutionLeavesHeaderAndPagesAlike) {
    const std::string file = (dir_.path() / "application.devmode").string();
    const struct {
        const char* kept;  // the kept setting
        SHORT asked;       // the application's dmPrintQuality and dmYResolution
    } cases[] = {{"Resolution=600", 1200},
                 {"Resolution=1200", 600},
                 {"Resolution=600", 300},
                 {"Resolution=1200", 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kept) + ", the application asks " + std::to_string(c.asked));
        const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv --set " + c.kept);
        ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
        std::string bytes = UsersDevmode(dir_.path());
        ASSERT_GE(bytes.size(), sizeof(DEVMODEW));
        DEVMODEW dm;
        std::memcpy(&dm, bytes.data(), sizeof dm);
        dm.dmPrintQuality = c.asked;
        dm.dmYResolution = c.asked;
        dm.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
        std::memcpy(bytes.data(), &dm, sizeof dm);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

        const std::string spool = (dir_.path() / "job.spool").string();
        std::filesystem::remove(spool);
        const ToolRun printed =
            RunTool("qzprint", Printer() + "--devmode " + file + " --quiet --out " + spool);
        ASSERT_EQ(printed.status, 0) << printed.out;
        std::ifstream in(spool, std::ios::binary);
        const Job job = ReadJob(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_EQ(job.pjl.count("RESOLUTION"), 1u);
        const int dpi = std::atoi(job.pjl.at("RESOLUTION").c_str());
        ASSERT_FALSE(job.sides.empty());
        for (const Side& side : job.sides) {
            ASSERT_GT(PaperWidth(side), 0) << side.paperCode;
            EXPECT_NEAR(side.widthPixels, PaperWidth(side) * dpi / 254, 1) << side.paperCode;
        }
    }
}

TEST_F(ChoicesReachTheJob, TheJobHeaderShownIsTheHeaderTheJobCarries) {
    const ToolRun kept = RunTool("qzdescribe", Printer() +
                                                   "--core unidrv --set Duplex=DuplexLongEdge "
                                                   "--set PaperSize=A3");
    ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
    const ToolRun shown =
        RunTool("qzdescribe", Printer() + "--core unidrv --job-header", /*outputOnly=*/true);
    ASSERT_EQ(shown.status, 0) << shown.out;
    const std::string spool = (dir_.path() / "job.spool").string();
    const ToolRun printed = RunTool("qzprint", Printer() + "--document --quiet --out " + spool);
    ASSERT_EQ(printed.status, 0) << printed.out;
    std::ifstream in(spool, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header's lines, but the date, the time and the document's name
    // (the preview prints no document).
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            const size_t stop = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, stop - at);
            if (line.find("@PJL COMMENT DATE=") == std::string::npos &&
                line.find("@PJL COMMENT TIME=") == std::string::npos &&
                line.find("@PJL COMMENT DNAME=") == std::string::npos)
                out.push_back(line);
            at = stop + 1;
        }
        return out;
    };
    const size_t from = shown.out.find('\n', shown.out.find("Job header (")) + 1;
    std::string preview = shown.out.substr(from, shown.out.find("Job trailer") - from);
    for (size_t esc = preview.find("<ESC>"); esc != std::string::npos; esc = preview.find("<ESC>"))
        preview.replace(esc, 5, "\x1B");
    const size_t enter = bytes.find("@PJL ENTER LANGUAGE=");
    ASSERT_NE(enter, std::string::npos);
    const std::string header = bytes.substr(0, bytes.find('\n', enter) + 1);
    EXPECT_EQ(lines(preview), lines(header));
    EXPECT_NE(header.find("@PJL SET DUPLEX=ON\n"), std::string::npos);
}

// Pages per sheet on the PostScript core, chosen with qzprint --set or
// kept with qzdescribe --core ps --set: the job's pages are its sheets
// (%%Page: comments, and the count in the trailer's %%Pages:), N pages to a
// sheet, its comments say how the sheet is read, and the PJL header's job
// information names N.
TEST_F(ChoicesReachTheJob, PagesPerSheetReachThePostScriptJob) {
    // A printer on the PostScript core from its addition (its stored default
    // is that core's).
    qztest::TempDir machine;
    const std::string printer =
        "--machine " + machine.path().string() + " --printer 'QZ Sample 5500' ";
    const ToolRun install = RunTool(
        "qzdescribe", "--machine " + machine.path().string() + " --install " +
                          qztest::Quote((qztest::sourceDir() / "samples" / "qzsample").string()) +
                          " --core ps");
    ASSERT_EQ(install.status, 0) << install.out;
    struct Case {
        std::vector<std::string> settings;
        int pages;
        int sheets;
        const char* orientation;  // of the sheet as it is read
        const char* nup;          // the job information's pages a sheet
    } cases[] = {
        {{"MultipleUp=None"}, 3, 3, "Portrait", "1"},
        {{"MultipleUp=2Up"}, 3, 2, "Landscape", "2"},
        {{"MultipleUp=2Up", "Orientation=Landscape"}, 4, 2, "Portrait", "2"},
        {{"MultipleUp=4Up", "ImageOrder=Regular_Vert"}, 5, 2, "Portrait", "4"},
        {{"MultipleUp=4Up", "Orientation=Landscape"}, 4, 1, "Landscape", "4"},
        {{"MultipleUp=9Up", "ImageOrder=Converse_Horz"}, 9, 1, "Portrait", "9"},
    };
    const std::string spool = (machine.path() / "job.ps").string();
    for (const Case& c : cases) {
        for (const Way way : {Way::Print, Way::Describe}) {
            std::string sets;
            for (const std::string& s : c.settings) sets += " --set " + s;
            SCOPED_TRACE(sets + ", " + std::to_string(c.pages) + " pages (" + Name(way) + ")");
            std::string args = printer + "--events --core ps --quiet --pages " +
                               std::to_string(c.pages) + " --out " + spool;
            // Each row from the sample's own order and orientation, which
            // the document a row starts from may not have.
            std::string back;
            for (const char* setting : {"ImageOrder=Regular_Horz", "Orientation=Portrait"})
                if (sets.find(std::string(setting).substr(
                        0, std::strchr(setting, '=') - setting + 1)) == std::string::npos)
                    back += std::string(" --set ") + setting;
            if (way == Way::Describe) {
                const ToolRun kept = RunTool("qzdescribe", printer + "--core ps" + back + sets);
                ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
                args += " --document";
            } else {
                args += back + sets;
            }
            std::filesystem::remove(spool);
            const ToolRun printed = RunTool("qzprint", args);
            ASSERT_EQ(printed.status, 0) << printed.out;
            std::ifstream in(spool, std::ios::binary);
            const std::string job((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
            int sheets = 0;
            for (size_t at = job.find("\n%%Page: "); at != std::string::npos;
                 at = job.find("\n%%Page: ", at + 1))
                ++sheets;
            EXPECT_EQ(sheets, c.sheets);
            const size_t trailer = job.rfind("%%Trailer");
            ASSERT_NE(trailer, std::string::npos);
            const std::string count = "%%Trailer\r\n%%Pages: " + std::to_string(c.sheets) + "\r\n";
            EXPECT_EQ(job.compare(trailer, count.size(), count), 0) << job.substr(trailer, 40);
            EXPECT_NE(job.find(std::string("\n%%Orientation: ") + c.orientation + "\r\n"),
                      std::string::npos);
            // The header's job information, ahead of the PostScript.
            const std::string header = job.substr(0, job.find("%!PS"));
            const auto value = [&](const std::string& head) {
                const size_t at = header.find(head);
                if (at == std::string::npos) return std::string("(none)");
                const size_t from = at + head.size();
                return header.substr(from, header.find_first_of("\"\r\n", from) - from);
            };
            EXPECT_EQ(value("@PJL COMMENT QZJOBINFO NUP="), c.nup) << header;
        }
    }
}

// Reverse order with two-sided printing gives the same sheets whichever
// way it is chosen: the sheets last first, each page on the side of the
// sheet it has in order (1 and 2 on the first sheet's front and back), the
// odd last page's sheet with a blank back; read from the page headers'
// sides, each page known by its drawing in the same job printed in order.
// The sides go out as the job in order stores them, last to first, the odd
// page's blank back side first. The sample's pages have no reverse-order
// control: on the sheet the two sides are chosen over a kept reverse order.
TEST_F(ChoicesReachTheJob, ReverseTwoSidedJobsGiveTheSameSheetsEachWay) {
    const std::string spool = (dir_.path() / "job.spool").string();
    auto print = [&](const std::string& args) {
        std::filesystem::remove(spool);
        const ToolRun printed = RunTool("qzprint", OnDc() + args + " --quiet --out " + spool);
        EXPECT_EQ(printed.status, 0) << args << "\n" << printed.out;
        std::ifstream in(spool, std::ios::binary);
        return ReadJob(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    };
    const std::string twoSided = " --set Duplex=DuplexLongEdge --set PaperSize=Letter";
    for (int pages = 1; pages <= 6; ++pages) {
        const std::string count = " --pages " + std::to_string(pages);
        // Each page's drawing, from the job in order.
        const Job inOrder = print(count + twoSided + " --set ReverseOrder=Off");
        ASSERT_EQ(inOrder.sides.size(), static_cast<size_t>(pages));
        std::map<std::string, int> pageOf;
        for (size_t i = 0; i < inOrder.sides.size(); ++i) pageOf[inOrder.sides[i].drawing] = i + 1;
        ASSERT_EQ(pageOf.size(), static_cast<size_t>(pages));
        std::vector<std::pair<int, int>> sheets;
        for (int sheet = (pages + 1) / 2; sheet >= 1; --sheet)
            sheets.emplace_back(2 * sheet - 1, 2 * sheet <= pages ? 2 * sheet : 0);
        // The sides as sent, each as {page (0 blank), side of the sheet}.
        std::vector<std::pair<int, int>> sent;
        for (int side = 2 * static_cast<int>(sheets.size()); side >= 1; --side)
            sent.emplace_back(side <= pages ? side : 0, side % 2 ? 1 : 2);
        for (const Way way : {Way::Print, Way::Describe, Way::Sheet}) {
            SCOPED_TRACE(std::to_string(pages) + " page(s) (" + Name(way) + ")");
            std::string args = count;
            if (way == Way::Describe) {
                const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv" + twoSided +
                                                               " --set ReverseOrder=On");
                ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
                args += " --document";
            } else if (way == Way::Sheet) {
                const ToolRun kept =
                    RunTool("qzdescribe", Printer() +
                                              "--core unidrv --set Duplex=None "
                                              "--set PaperSize=Letter --set ReverseOrder=On");
                ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
                const ToolRun made =
                    RunTool("qzsheet", Printer() + "--set '1160=Long Edge Binding' --ok");
                ASSERT_EQ(made.status, 0) << made.out.substr(0, 2000);
                args += " --document";
            } else {
                args += twoSided + " --set ReverseOrder=On";
            }
            const Job job = print(args);
            EXPECT_EQ(job.pjl.at("DUPLEX"), "ON");
            EXPECT_EQ(Sheets(job, pageOf), sheets);
            std::vector<std::pair<int, int>> sides;
            for (const Side& side : job.sides) {
                const auto it = pageOf.find(side.drawing);
                sides.emplace_back(side.blank           ? 0
                                   : it == pageOf.end() ? -1
                                                        : it->second,
                                   side.duplexSide);
            }
            EXPECT_EQ(sides, sent);
        }
    }
}

// A size of the user's own within the sample's bounds prints at its size
// from the tray the sample's rules choose for it (the bypass tray), made on
// the settings pages, with qzprint --set or kept with qzdescribe --set; the
// tools call it kept exactly when the next run reads it back. A size out of
// the bounds is refused before anything is kept.
TEST_F(ChoicesReachTheJob, AUserDefinedSizePrintsAtItsSizeEachWay) {
    const std::string spool = (dir_.path() / "job.spool").string();
    const std::string custom =
        " --set Duplex=None --set PaperSize=SpecifySize --set CustomPageWidth=1500 "
        "--set CustomPageLength=2000";
    for (const Way way : {Way::Print, Way::Describe, Way::Sheet}) {
        SCOPED_TRACE(Name(way));
        // Each way from the sample's own paper.
        ASSERT_EQ(
            RunTool("qzdescribe", Printer() + "--core unidrv --set PaperSize=Letter "
                                              "--set InputBin=Auto --set CustomPageWidth=2100 "
                                              "--set CustomPageLength=2970")
                .status,
            0);
        std::string args = OnDc() + "--pages 2 --quiet --out " + spool;
        if (way == Way::Describe) {
            const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv" + custom);
            ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 3000);
            for (const char* change :
                 {"set PaperSize=SpecifySize: kept", "set CustomPageWidth=1500: kept",
                  "set CustomPageLength=2000: kept"})
                EXPECT_TRUE(qztest::Has(kept, change)) << change << "\n"
                                                       << kept.out.substr(0, 3000);
            args += " --document";
        } else if (way == Way::Sheet) {
            const ToolRun kept = RunTool("qzsheet", Printer() +
                                                        "--set 1160=Off --set '1100=User Defined "
                                                        "Size' --page 1 --type 1140=1500 --type "
                                                        "1141=2000 --ok");
            ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 3000);
            EXPECT_TRUE(qztest::Has(kept, "set 1100 to \"User Defined Size\": done"));
            EXPECT_TRUE(qztest::Has(kept, "OK: the settings were kept"));
            args += " --document";
        } else {
            args += custom;
        }
        if (way != Way::Print) {
            // The next run reads back what was kept.
            const ToolRun shown = RunTool("qzdescribe", Printer() + "--core unidrv --settings");
            EXPECT_TRUE(qztest::Has(shown, "  PaperSize \"Paper Size\": SpecifySize "))
                << shown.out.substr(0, 3000);
            EXPECT_TRUE(qztest::Has(shown, "  CustomPageWidth \"Width\": 1500\n"));
            EXPECT_TRUE(qztest::Has(shown, "  CustomPageLength \"Length\": 2000\n"));
        }
        std::filesystem::remove(spool);
        const ToolRun printed = RunTool("qzprint", args);
        ASSERT_EQ(printed.status, 0) << printed.out;
        std::ifstream in(spool, std::ios::binary);
        const Job job = ReadJob(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_EQ(job.sides.size(), 2u);
        for (const Side& side : job.sides) {
            EXPECT_TRUE(SheetIs(side, 255, 1500, 2000))
                << side.paperCode << " " << side.customWidth << " x " << side.customHeight;
            EXPECT_EQ(side.tray, 4);  // the bypass tray
            EXPECT_EQ(side.duplexSide, 0);
        }
    }
    // Out of the bounds (90 to 297 mm wide): refused by both tools, exit 5;
    // the kept size and tray stay as they were.
    for (const char* tool : {"qzdescribe", "qzprint"}) {
        SCOPED_TRACE(tool);
        const ToolRun refused =
            RunTool(tool, Printer() + (std::string(tool) == "qzdescribe" ? "--core unidrv" : "") +
                              " --set CustomPageWidth=800" +
                              (std::string(tool) == "qzprint" ? " --quiet" : ""));
        EXPECT_EQ(refused.status, 5) << refused.out.substr(0, 3000);
        EXPECT_TRUE(qztest::Has(refused, "CustomPageWidth=800 is out of range"))
            << refused.out.substr(0, 3000);
        const ToolRun shown = RunTool("qzdescribe", Printer() + "--core unidrv --settings");
        EXPECT_TRUE(qztest::Has(shown, "  PaperSize \"Paper Size\": SpecifySize "));
        EXPECT_TRUE(qztest::Has(shown, "  InputBin \"Paper Source\": Bypass "));
    }
}

// The owner name typed for the job reaches its header in each account mode
// of the sample ("Administrator", its default, and "User"); kept with
// qzdescribe as the printer's settings, printed with and without the kept
// document.
TEST_F(ChoicesReachTheJob, TheOwnerNameReachesTheJobInEachAccountMode) {
    const struct {
        const char* settings;
        const char* owner;
    } cases[] = {
        // The login name and the computer's, in the default mode.
        {"--set AccountMode=Administrator --set SpecifyJobOwnerName_Admin=LoginName",
         "@User\\QZHOST"},
        {"--set SpecifyJobOwnerName_Admin=EnterName --set JobOwnerName_Admin=Bobby", "@Bobby"},
        {"--set AccountMode=User --set SpecifyJobOwnerName_User=EnterName "
         "--set JobOwnerName_User=Carla",
         "@Carla"},
        {"--set AccountMode=Administrator", "@Bobby"},
    };
    const std::string spool = (dir_.path() / "job.spool").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const ToolRun kept = RunTool("qzdescribe", Printer() + "--core unidrv " + c.settings);
        ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
        for (const char* document : {"", " --document"}) {
            std::filesystem::remove(spool);
            const ToolRun printed =
                RunTool("qzprint", OnDc() + "--quiet --out " + spool + document);
            ASSERT_EQ(printed.status, 0) << printed.out;
            std::ifstream in(spool, std::ios::binary);
            const Job job = ReadJob(std::string((std::istreambuf_iterator<char>(in)),
                                                std::istreambuf_iterator<char>()));
            ASSERT_EQ(job.attr.count("JOAU"), 1u) << document;
            EXPECT_EQ(job.attr.at("JOAU"), c.owner) << document;
        }
    }
}

}  // namespace
}  // namespace choices_acceptance
