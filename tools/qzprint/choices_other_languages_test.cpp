// What a user chooses on the sample printer reaches the printed job on the
// PostScript core and on a PCL model of the sample (the sample's package with
// "PDLKind" "PCL" as its page language): each choice made through qzprint
// --set and through qzdescribe --set then qzprint --document, printed as an
// application prints on a printer DC (qzprint's only way), and the job read back where
// a device reads it. The readers here are written from the job's formats
// alone: the PJL header lines ("@PJL SET", job attributes and the job
// information comments), the PostScript document structuring comments and
// the setpagedevice entries of its setup, and the PCL XL page stream (read by
// the tests' reader of the public format). A choice the job cannot carry on a
// core or language is refused with exit 5 and its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/devmode.h"
#include "testing/pclxl_reader.h"
#include "testing/temp_dir.h"
#include "tools/testing/pcl_model.h"
#include "tools/testing/tool_run.h"

namespace choices_other_languages {
namespace {

using qztest::RunTool;
using qztest::ToolRun;

// ---- the readers ------------------------------------------------------------------------------

// A page placed on a sheet: its SetPageOrigin and SetPageScale, and the
// characters of its Text operators.
struct PclCell {
    double x = 0, y = 0, scale = -1;
    std::string text;
};

// One page (sheet side) of the PCL XL stream as its BeginPage describes it.
struct PclPage {
    int orientation = -1;  // 0 portrait, 1 landscape
    int mediaSize = -1;    // the media size's enumeration, -1 when none is named
    int mediaSource = -1;  // the media source's enumeration, -1 when none is named
    int customWidth = 0, customHeight = 0, customUnits = -1;
    std::string text;            // the characters of its Text operators, in order
    std::vector<PclCell> cells;  // the pages placed on it, when it holds several
};

struct Job {
    std::string language;                      // of "@PJL ENTER LANGUAGE="
    std::map<std::string, std::string> pjl;    // "@PJL SET KEY=VALUE"
    std::map<std::string, std::string> attr;   // "@PJL SET JOBATTR="@CODE=VALUE""
    std::map<std::string, std::string> info;   // "@PJL COMMENT QZJOBINFO KEY=VALUE"
    std::string ticket;                        // what comes before the first "@PJL"
    std::string postScript;                    // from "%!PS" to the job's end
    std::map<std::string, std::string> setup;  // the setup's setpagedevice entries
    std::vector<PclPage> pages;                // of a PCL XL stream
    std::string pclError;                      // the PCL XL reader's, when it refused
    int unitsPerInch = 0;                      // the PCL XL session's
};

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of the first comment "%%Name: value".
std::string Comment(const Job& job, const std::string& name) {
    const std::string key = "%%" + name + ": ";
    const size_t at = job.postScript.find(key);
    if (at == std::string::npos) return "<none>";
    const size_t end = job.postScript.find_first_of("\r\n", at);
    return job.postScript.substr(at + key.size(), end - at - key.size());
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The text of each page's set-up, from %%BeginPageSetup to %%EndPageSetup.
std::vector<std::string> PageSetups(const Job& job) {
    std::vector<std::string> setups;
    const std::string& ps = job.postScript;
    for (size_t at = ps.find("%%BeginPageSetup"); at != std::string::npos;
         at = ps.find("%%BeginPageSetup", at + 1)) {
        const size_t end = ps.find("%%EndPageSetup", at);
        if (end == std::string::npos) break;
        setups.push_back(ps.substr(at, end - at));
    }
    return setups;
}

// The texts the pages show ("(Page 1) show"), in the order the job has
// them.
std::vector<std::string> PageTexts(const Job& job) {
    std::vector<std::string> texts;
    static const std::regex shown("\\((Page [0-9]+)\\) show");
    for (std::sregex_iterator it(job.postScript.begin(), job.postScript.end(), shown), end;
         it != end; ++it)
        texts.push_back((*it)[1].str());
    return texts;
}

// The ordinal of each "%%Page: label ordinal", in the order written.
std::vector<int> PageNumbers(const Job& job) {
    std::vector<int> numbers;
    static const std::regex page("%%Page: [^ \r\n]+ ([0-9]+)");
    for (std::sregex_iterator it(job.postScript.begin(), job.postScript.end(), page), end;
         it != end; ++it)
        numbers.push_back(std::stoi((*it)[1].str()));
    return numbers;
}

// The page texts of each sheet side (from one "%%Page:" to the next), in
// the order written.
std::vector<std::vector<std::string>> SideTexts(const Job& job) {
    std::vector<std::vector<std::string>> sides;
    const std::string& ps = job.postScript;
    static const std::regex shown("\\((Page [0-9]+)\\) show");
    for (size_t at = ps.find("%%Page: "); at != std::string::npos;) {
        const size_t next = ps.find("%%Page: ", at + 1);
        const std::string side = ps.substr(at, next == std::string::npos ? next : next - at);
        std::vector<std::string> texts;
        for (std::sregex_iterator it(side.begin(), side.end(), shown), end; it != end; ++it)
            texts.push_back((*it)[1].str());
        sides.push_back(texts);
        at = next;
    }
    return sides;
}

// The text of each sheet side, from its "%%Page:" to its "showpage".
std::vector<std::string> SideBodies(const Job& job) {
    std::vector<std::string> bodies;
    const std::string& ps = job.postScript;
    for (size_t at = ps.find("%%Page: "); at != std::string::npos; at = ps.find("%%Page: ", at + 1))
        bodies.push_back(ps.substr(at, ps.find("showpage", at) - at));
    return bodies;
}

// The sheets of a two-sided job as a device pairs the sides it is sent:
// one sheet for each two, front first; a side's page is the number of its
// page mark ("Page N"), 0 for a side without one.
std::vector<std::pair<int, int>> SheetsOf(const std::vector<std::vector<std::string>>& sides) {
    std::vector<std::pair<int, int>> sheets;
    for (size_t i = 0; i < sides.size(); i += 2) {
        auto page = [&](size_t k) {
            return k < sides.size() && sides[k].size() == 1 ? std::stoi(sides[k][0].substr(5)) : 0;
        };
        sheets.emplace_back(page(i), page(i + 1));
    }
    return sheets;
}

// The numbers of the last line "X Y translate" of a text; false when none.
bool LastTranslate(const std::string& text, double& x, double& y) {
    static const std::regex line("(^|\n)(-?[0-9.e+-]+) (-?[0-9.e+-]+) translate\r?(\n|$)");
    bool found = false;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        x = std::stod((*it)[2].str());
        y = std::stod((*it)[3].str());
        found = true;
    }
    return found;
}

// "/Key value/Key value" of each "<<...>>setpagedevice" between %%BeginSetup
// and %%EndSetup; a value runs to the next '/' outside brackets.
std::map<std::string, std::string> SetupEntries(const std::string& ps) {
    std::map<std::string, std::string> entries;
    const size_t begin = ps.find("%%BeginSetup"), end = ps.find("%%EndSetup");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return entries;
    const std::string setup = ps.substr(begin, end - begin);
    for (size_t at = setup.find("<<"); at != std::string::npos; at = setup.find("<<", at + 2)) {
        const size_t close = setup.find(">>setpagedevice", at);
        if (close == std::string::npos) break;
        const std::string dict = setup.substr(at + 2, close - at - 2);
        size_t i = 0;
        while ((i = dict.find('/', i)) != std::string::npos) {
            size_t keyEnd = dict.find_first_of(" [/(", i + 1);
            if (keyEnd == std::string::npos) keyEnd = dict.size();
            size_t valueEnd = keyEnd;
            int depth = 0;
            while (valueEnd < dict.size() && (depth > 0 || dict[valueEnd] != '/')) {
                depth += dict[valueEnd] == '[' ? 1 : dict[valueEnd] == ']' ? -1 : 0;
                ++valueEnd;
            }
            std::string value = dict.substr(keyEnd, valueEnd - keyEnd);
            value.erase(0, value.find_first_not_of(' '));
            entries[dict.substr(i + 1, keyEnd - i - 1)] = value;
            i = valueEnd;
        }
    }
    return entries;
}

// PCL XL operators and attributes, from the public format.
constexpr int kBeginSession = 0x41, kBeginPage = 0x43, kText = 0xA8, kPushGS = 0x61,
              kSetPageOrigin = 0x75, kSetPageScale = 0x77;
constexpr int kMediaSize = 37, kMediaSource = 38, kOrientation = 40, kPageOrigin = 42,
              kPageScale = 43, kCustomMediaSize = 47, kCustomMediaSizeUnits = 48,
              kUnitsPerMeasure = 137, kTextData = 171;

Job ReadJob(const std::string& spool) {
    Job job;
    const std::string enter = "@PJL ENTER LANGUAGE=";
    const size_t end = spool.find(enter);
    if (end == std::string::npos) return job;
    size_t eol = spool.find('\n', end);
    if (eol == std::string::npos) eol = spool.size();
    job.language = spool.substr(end + enter.size(), eol - end - enter.size());
    if (!job.language.empty() && job.language.back() == '\r') job.language.pop_back();
    job.ticket = spool.substr(0, spool.find("@PJL"));
    for (size_t at = 0; at < end;) {
        size_t next = spool.find('\n', at);
        if (next == std::string::npos) next = end;
        std::string line = spool.substr(at, next - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string set = "@PJL SET ", attr = "@PJL SET JOBATTR=\"@",
                          info = "@PJL COMMENT QZJOBINFO ";
        const size_t eq = line.find('=');
        if (line.rfind(attr, 0) == 0 && line.size() > attr.size() && line.back() == '"') {
            const std::string text = line.substr(attr.size(), line.size() - attr.size() - 1);
            const size_t e = text.find('=');
            if (e != std::string::npos) job.attr[text.substr(0, e)] = text.substr(e + 1);
        } else if (line.rfind(set, 0) == 0 && eq != std::string::npos) {
            job.pjl[line.substr(set.size(), eq - set.size())] = line.substr(eq + 1);
        } else if (line.rfind(info, 0) == 0 && eq != std::string::npos) {
            job.info[line.substr(info.size(), eq - info.size())] = line.substr(eq + 1);
        }
        at = next + 1;
    }
    const std::string body = spool.substr(std::min(eol + 1, spool.size()));
    if (job.language == "POSTSCRIPT") {
        job.postScript = body;
        job.setup = SetupEntries(body);
    } else if (job.language == "PCLXL") {
        const qztest::PclXlStream stream = qztest::ReadPclXl(body);
        if (!stream.ok) job.pclError = stream.error.empty() ? "not read" : stream.error;
        for (const qztest::PclXlOperator& op : stream.operators) {
            if (op.code == kBeginSession)
                job.unitsPerInch = static_cast<int>(op.Number(kUnitsPerMeasure));
            if (op.code == kBeginPage) {
                PclPage page;
                page.orientation = static_cast<int>(op.Number(kOrientation));
                page.mediaSize = static_cast<int>(op.Number(kMediaSize));
                page.mediaSource = static_cast<int>(op.Number(kMediaSource));
                if (op.Has(kCustomMediaSize)) {
                    page.customWidth = static_cast<int>(op.Number(kCustomMediaSize, 0));
                    page.customHeight = static_cast<int>(op.Number(kCustomMediaSize, 1));
                    page.customUnits = static_cast<int>(op.Number(kCustomMediaSizeUnits));
                }
                job.pages.push_back(page);
            }
            // A page placed on the sheet starts with its graphics state;
            // its origins add up.
            if (op.code == kPushGS && !job.pages.empty()) job.pages.back().cells.push_back({});
            if (op.code == kSetPageOrigin && !job.pages.empty() &&
                !job.pages.back().cells.empty()) {
                job.pages.back().cells.back().x += op.Number(kPageOrigin, 0);
                job.pages.back().cells.back().y += op.Number(kPageOrigin, 1);
            }
            if (op.code == kSetPageScale && !job.pages.empty() && !job.pages.back().cells.empty())
                job.pages.back().cells.back().scale = op.Number(kPageScale);
            if (op.code == kText && !job.pages.empty() && op.Has(kTextData)) {
                job.pages.back().text += op.attributes.at(kTextData).Text();
                if (!job.pages.back().cells.empty())
                    job.pages.back().cells.back().text += op.attributes.at(kTextData).Text();
            }
        }
    }
    return job;
}

// ---- the table --------------------------------------------------------------------------------

enum class Target { PostScript, Pcl };
enum class Way { Print, Describe };

const char* Name(Target t) {
    return t == Target::PostScript ? "PostScript core" : "PCL model";
}
const char* Name(Way w) {
    return w == Way::Print ? "qzprint --set" : "qzdescribe --set, qzprint --document";
}

using Check = std::function<void(const Job&)>;

// What one core or language does with a choice: lands where the check
// reads it, or is refused with a reason (exit 5); or the row is not one of
// that target's.
struct Outcome {
    Check check;          // null: refused
    std::string refusal;  // what the refusal says
    bool row = true;
};

Outcome Lands(Check check) {
    return {std::move(check), ""};
}
Outcome Refused(std::string why) {
    return {nullptr, std::move(why)};
}
Outcome NotARow() {
    return {nullptr, "", false};
}

struct Choice {
    const char* name;
    std::vector<std::string> settings;  // FEATURE=OPTION
    std::string print;                  // further qzprint options (the row prints alone)
    Outcome postScript, pcl;
    // Made through qzdescribe too (not: a DEVMODE-only setting).
    bool described = true;
};

// The PostScript sheet in points, as the paper's standard gives it.
Check PsSheet(int width, int height) {
    return [=](const Job& job) {
        const std::string size = std::to_string(width) + " " + std::to_string(height);
        EXPECT_EQ(Comment(job, "BoundingBox"), "0 0 " + size);
        EXPECT_EQ(job.setup.count("PageSize") ? job.setup.at("PageSize") : "<none>",
                  "[" + size + "]");
    };
}

// Each PCL XL page on the media size the format names.
Check PclMedia(int media) {
    return [=](const Job& job) {
        for (const PclPage& p : job.pages) {
            EXPECT_EQ(p.mediaSize, media);
            EXPECT_EQ(p.customUnits, -1);
        }
    };
}

// Each PCL XL page taken from the media source the format names (-1: none).
Check PclSource(int source) {
    return [=](const Job& job) {
        for (const PclPage& p : job.pages) EXPECT_EQ(p.mediaSource, source);
    };
}

// The application's page marks ("Page N") of each sheet side, in the order
// they are written.
std::vector<std::vector<std::string>> Marks(const Job& job) {
    std::vector<std::vector<std::string>> sides;
    const std::regex mark("Page [0-9]+");
    for (const PclPage& p : job.pages) {
        std::vector<std::string> found;
        for (std::sregex_iterator it(p.text.begin(), p.text.end(), mark), end; it != end; ++it)
            found.push_back(it->str());
        sides.push_back(found);
    }
    return sides;
}

// A page on a sheet side: its mark, and the column and row of its cell.
struct Placed {
    std::string mark;
    int column, row;
};

// Sheet sides of a portrait document on the printer's default paper
// (Letter or A4: 5100 x 6600 or 4961 x 7016 pixels at 600 dots per inch),
// each read in `orientation` and cut into `columns` x `rows` cells, with
// the pages placed on them in the order written: each page scaled down to
// lie whole inside its cell.
Check PclSheets(int orientation, int columns, int rows, std::vector<std::vector<Placed>> sides) {
    return [=](const Job& job) {
        ASSERT_EQ(job.pages.size(), sides.size());
        for (size_t s = 0; s < sides.size(); ++s) {
            SCOPED_TRACE("side " + std::to_string(s + 1));
            const PclPage& p = job.pages[s];
            EXPECT_EQ(p.orientation, orientation);
            ASSERT_TRUE(p.mediaSize == 0 || p.mediaSize == 2) << p.mediaSize;
            const double pageWidth = p.mediaSize == 0 ? 5100 : 4961,
                         pageHeight = p.mediaSize == 0 ? 6600 : 7016, slack = 8;
            const double width = orientation == 1 ? pageHeight : pageWidth,
                         height = orientation == 1 ? pageWidth : pageHeight;
            const double cellWidth = width / columns, cellHeight = height / rows;
            ASSERT_EQ(p.cells.size(), sides[s].size());
            for (size_t c = 0; c < p.cells.size(); ++c) {
                const PclCell& cell = p.cells[c];
                const Placed& want = sides[s][c];
                SCOPED_TRACE(want.mark);
                EXPECT_NE(cell.text.find(want.mark), std::string::npos) << cell.text;
                EXPECT_EQ(cell.text.find(want.mark + "0"), std::string::npos);
                ASSERT_GT(cell.scale, 0);
                EXPECT_GE(cell.x, want.column * cellWidth - slack);
                EXPECT_GE(cell.y, want.row * cellHeight - slack);
                EXPECT_LE(cell.x + pageWidth * cell.scale, (want.column + 1) * cellWidth + slack);
                EXPECT_LE(cell.y + pageHeight * cell.scale, (want.row + 1) * cellHeight + slack);
                // Fitted: the page fills its cell in one direction.
                EXPECT_GT(std::max(pageWidth * cell.scale / cellWidth,
                                   pageHeight * cell.scale / cellHeight),
                          0.98);
            }
        }
    };
}

// A poster of `tiles` x `tiles` sheets of each page marked `marks` (in this
// order), on the printer's default paper as PclSheets reads it: each sheet
// side in the page's portrait orientation shows one tile, the page enlarged
// `tiles` times and moved up and left by the tile's column and row times
// the page's size, the tiles row by row from the top left; `reverse`: the
// sheet sides last first.
Check PclPoster(int tiles, std::vector<std::string> marks, bool reverse = false) {
    return [=](const Job& job) {
        std::vector<std::pair<std::string, int>> want;
        for (const std::string& mark : marks)
            for (int tile = 0; tile < tiles * tiles; ++tile) want.emplace_back(mark, tile);
        if (reverse) std::reverse(want.begin(), want.end());
        ASSERT_EQ(job.pages.size(), want.size());
        for (size_t s = 0; s < want.size(); ++s) {
            SCOPED_TRACE("side " + std::to_string(s + 1));
            const PclPage& p = job.pages[s];
            EXPECT_EQ(p.orientation, 0);
            ASSERT_TRUE(p.mediaSize == 0 || p.mediaSize == 2) << p.mediaSize;
            const double pageWidth = p.mediaSize == 0 ? 5100 : 4961,
                         pageHeight = p.mediaSize == 0 ? 6600 : 7016, slack = 8;
            ASSERT_EQ(p.cells.size(), 1u);
            const PclCell& cell = p.cells[0];
            const auto& [mark, tile] = want[s];
            EXPECT_NE(cell.text.find(mark), std::string::npos) << cell.text;
            EXPECT_EQ(cell.text.find(mark + "0"), std::string::npos);
            EXPECT_EQ(cell.scale, tiles);
            EXPECT_NEAR(cell.x, -(tile % tiles) * pageWidth, slack) << tile;
            EXPECT_NEAR(cell.y, -(tile / tiles) * pageHeight, slack) << tile;
        }
    };
}

// Each sheet side holds one page, the marks in this order.
Check PclOrder(std::vector<std::string> marks) {
    return [=](const Job& job) {
        std::vector<std::vector<std::string>> want;
        for (const std::string& m : marks) want.push_back({m});
        EXPECT_EQ(Marks(job), want);
        for (const PclPage& p : job.pages) EXPECT_TRUE(p.cells.empty());
    };
}

// A poster of n x n sheets a page on a portrait sheet of the bounding box:
// the page's text on each of the n x n sheets, each sheet's set-up clipped
// to the sheet and moving the page by the tile's place (along each row
// from the page's top left), a page's tiles one after the other.
Check PsPoster(int n, int pages) {
    return [=](const Job& job) {
        std::istringstream box(Comment(job, "BoundingBox"));
        double x0 = 0, y0 = 0, width = 0, height = 0;
        box >> x0 >> y0 >> width >> height;
        ASSERT_GT(width, 0);
        const std::vector<std::string> setups = PageSetups(job);
        ASSERT_EQ(setups.size(), static_cast<size_t>(n * n * pages));
        const std::vector<std::vector<std::string>> sides = SideTexts(job);
        ASSERT_EQ(sides.size(), setups.size());
        for (size_t s = 0; s < setups.size(); ++s) {
            SCOPED_TRACE("sheet " + std::to_string(s + 1));
            const int tile = static_cast<int>(s) % (n * n);
            const std::string page = "Page " + std::to_string(static_cast<int>(s) / (n * n) + 1);
            EXPECT_EQ(sides[s], std::vector<std::string>{page});
            EXPECT_NE(setups[s].find("rectclip"), std::string::npos) << setups[s];
            double x = 1, y = 1;
            ASSERT_TRUE(LastTranslate(setups[s], x, y)) << setups[s];
            EXPECT_NEAR(x, -(tile % n) * width, 1) << setups[s];
            EXPECT_NEAR(y, -(tile / n) * height, 1) << setups[s];
        }
    };
}

Check Pjl(std::map<std::string, std::string> lines) {
    return [=](const Job& job) {
        for (const auto& [key, value] : lines) {
            ASSERT_EQ(job.pjl.count(key), 1u) << key;
            EXPECT_EQ(job.pjl.at(key), value) << key;
        }
    };
}

Check Info(std::map<std::string, std::string> items) {
    return [=](const Job& job) {
        for (const auto& [key, value] : items) {
            ASSERT_EQ(job.info.count(key), 1u) << key;
            EXPECT_EQ(job.info.at(key), value) << key;
        }
    };
}

Check Setup(std::map<std::string, std::string> entries) {
    return [=](const Job& job) {
        for (const auto& [key, value] : entries) {
            ASSERT_EQ(job.setup.count(key), 1u) << key;
            EXPECT_EQ(job.setup.at(key), value) << key;
        }
    };
}

Check Both(Check a, Check b) {
    return [=](const Job& job) {
        a(job);
        b(job);
    };
}

// The secure job's header on either language: held under the user's name,
// the passcode in its protected form, never as typed.
void HeldForAnn(const Job& job) {
    ASSERT_EQ(job.pjl.count("HOLD"), 1u);
    EXPECT_EQ(job.pjl.at("HOLD"), "STORE");
    EXPECT_EQ(job.pjl.at("HOLDTYPE"), "PRIVATE");
    EXPECT_EQ(job.pjl.at("USERNAME"), "\"Ann\"");
    ASSERT_EQ(job.pjl.count("HOLDKEY"), 1u);
    EXPECT_EQ(job.pjl.at("HOLDKEY").find("4711"), std::string::npos);
    EXPECT_GT(job.pjl.at("HOLDKEY").size(), 2u);
}

// A custom size in tenths of a millimetre (PCL XL's eTenthsOfAMillimeter).
constexpr int kPclCustomUnits = 2, kPclCustomWidth = 1500, kPclCustomHeight = 2000;

// Each PCL XL page of a user-defined 150 x 200 mm sheet from the manual
// feed (the bypass tray).
void PclCustomFromBypass(const Job& job) {
    ASSERT_FALSE(job.pages.empty());
    for (const PclPage& p : job.pages) {
        EXPECT_EQ(p.mediaSize, -1);
        EXPECT_EQ(p.customUnits, kPclCustomUnits);
        EXPECT_NEAR(p.customWidth, kPclCustomWidth, 1);
        EXPECT_NEAR(p.customHeight, kPclCustomHeight, 1);
        EXPECT_EQ(p.mediaSource, 2);  // eManualFeed
    }
}

// Each PCL XL page's text holds the document's name and its own number
// after its own mark.
void PclHeaderAndFooter(const Job& job) {
    ASSERT_EQ(job.pages.size(), 2u);
    for (size_t i = 0; i < job.pages.size(); ++i) {
        const std::string& text = job.pages[i].text;
        const std::string page = "Page " + std::to_string(i + 1);
        const size_t own = text.find(page);
        ASSERT_NE(own, std::string::npos) << text;
        EXPECT_NE(text.find("qzprint test page", own + page.size()), std::string::npos) << text;
        EXPECT_NE(text.find(page, own + page.size()), std::string::npos) << text;
    }
}

const std::vector<Choice>& Choices() {
    // PCL XL media sizes: Letter 0, Legal 1, A4 2, A3 5, JIS B5 11.
    static const std::vector<Choice> choices = {
        {"paper size A3", {"PaperSize=A3"}, "", Lands(PsSheet(842, 1191)), Lands(PclMedia(5))},
        {"paper size Legal",
         {"PaperSize=Legal"},
         "",
         Lands(PsSheet(612, 1008)),
         Lands(PclMedia(1))},
        {"paper size B5", {"PaperSize=B5"}, "", Lands(PsSheet(516, 729)), Lands(PclMedia(11))},
        {"paper size Letter",
         {"PaperSize=Letter"},
         "",
         Lands(PsSheet(612, 792)),
         Lands(PclMedia(0))},
        {"paper size A4", {"PaperSize=A4"}, "", Lands(PsSheet(595, 842)), Lands(PclMedia(2))},
        {"landscape",
         {"Orientation=Landscape"},
         "",
         Lands([](const Job& job) {
             EXPECT_EQ(Comment(job, "Orientation"), "Landscape");
             // Each page turned by a quarter on the sheet.
             for (const std::string& setup : PageSetups(job))
                 EXPECT_NE(setup.find("\n90 rotate"), std::string::npos) << setup;
         }),
         Lands([](const Job& job) {
             for (const PclPage& p : job.pages) EXPECT_EQ(p.orientation, 1);
         })},
        {"portrait",
         {"Orientation=Portrait"},
         "",
         Lands([](const Job& job) {
             EXPECT_EQ(Comment(job, "Orientation"), "Portrait");
             for (const std::string& setup : PageSetups(job))
                 EXPECT_EQ(setup.find("rotate"), std::string::npos) << setup;
         }),
         Lands([](const Job& job) {
             for (const PclPage& p : job.pages) EXPECT_EQ(p.orientation, 0);
         })},
        {"2-sided, long edge",
         {"Duplex=DuplexLongEdge"},
         "",
         Lands(Both(Setup({{"Duplex", "true"}, {"Tumble", "false"}}),
                    Info({{"DUPLEXTYPE", "DUPLEX"}}))),
         Lands(Pjl({{"DUPLEX", "ON"}, {"BINDING", "LONGEDGE"}}))},
        {"2-sided, short edge",
         {"Duplex=DuplexShortEdge"},
         "",
         Lands(Both(Setup({{"Duplex", "true"}, {"Tumble", "true"}}),
                    Info({{"DUPLEXTYPE", "TUMBLE"}}))),
         Lands(Pjl({{"DUPLEX", "ON"}, {"BINDING", "SHORTEDGE"}}))},
        {"1-sided",
         {"Duplex=None"},
         "",
         Lands(Both(Setup({{"Duplex", "false"}}), Info({{"DUPLEXTYPE", "SIMPLEX"}}))),
         Lands(Pjl({{"DUPLEX", "OFF"}}))},
        {"two collated copies",
         {"Collate=On"},
         "--copies 2",
         Lands(Setup({{"NumCopies", "2"}, {"Collate", "true"}})),
         // The device leaves collation to the driver: the core repeats the
         // document once for each copy, the header asks for one.
         Lands(Both(Pjl({{"COPIES", "1"}}), PclOrder({"Page 1", "Page 2", "Page 1", "Page 2"})))},
        // The sample collates by default, also on a machine where no
        // document is kept yet.
        {"two copies, the printer's default collation",
         {},
         "--copies 2",
         Lands(Both(Setup({{"NumCopies", "2"}, {"Collate", "true"}}),
                    Info({{"PAGECOPIES", "1"}, {"JOBCOPIES", "1"}}))),
         Lands(Both(Pjl({{"COPIES", "1"}}), PclOrder({"Page 1", "Page 2", "Page 1", "Page 2"}))),
         /*described=*/false},
        {"two copies, not collated",
         {"Collate=Off"},
         "--copies 2",
         Lands(Both(Setup({{"NumCopies", "2"}, {"Collate", "false"}}),
                    Info({{"PAGECOPIES", "2"}, {"JOBCOPIES", "1"}}))),
         Lands([](const Job& job) {
             Pjl({{"COPIES", "2"}, {"QTY", "1"}})(job);
             EXPECT_EQ(job.pages.size(), 2u);
         })},
        {"grey",
         {"OutputColor=Gray"},
         "",
         Lands(Info({{"COLORMODE", "GRAYSCALE"}})),
         Lands(Pjl({{"RENDERMODE", "GRAYSCALE"}}))},
        // Full colour is colour, as each page's detected colour is.
        {"colour",
         {"OutputColor=Color"},
         "",
         Lands(Info({{"COLORMODE", "COLOR"}})),
         Lands(Pjl({{"RENDERMODE", "COLOR"}}))},
        {"each page's colour detected",
         {"OutputColor=Auto"},
         "",
         Lands(Info({{"COLORMODE", "COLOR"}})),
         Lands(Pjl({{"RENDERMODE", "COLOR"}}))},
        {"resolution 1200",
         {"Resolution=1200"},
         "",
         Lands(Setup({{"HWResolution", "[1200 1200]"}})),
         Lands([](const Job& job) {
             Pjl({{"RESOLUTION", "1200"}})(job);
             EXPECT_EQ(job.unitsPerInch, 1200);
         })},
        {"resolution 600",
         {"Resolution=600"},
         "",
         Lands(Setup({{"HWResolution", "[600 600]"}})),
         // (A colour job's header names no resolution.)
         Lands([](const Job& job) {
             if (job.pjl.count("RESOLUTION")) EXPECT_EQ(job.pjl.at("RESOLUTION"), "600");
             EXPECT_EQ(job.unitsPerInch, 600);
         })},
        {"paper from tray 2",
         {"InputBin=Tray2"},
         "",
         Lands(
             [](const Job& job) {
                 Setup({{"MediaPosition", "2"}})(job);
                 EXPECT_NE(job.postScript.find("%%BeginFeature: *InputSlot Tray2"),
                           std::string::npos);
             }),
         Lands(PclSource(5))},  // eLowerCassette
        {"paper from tray 1",
         {"InputBin=Tray1"},
         "",
         Lands(Setup({{"MediaPosition", "1"}})),
         Lands(PclSource(4))},  // eUpperCassette
        {"paper from the bypass tray",
         {"InputBin=Bypass"},
         "",
         Lands(Setup({{"ManualFeed", "true"}, {"MediaPosition", "0"}})),
         Lands(PclSource(2))},  // eManualFeed
        {"paper source chosen by the printer",
         {"InputBin=Auto"},
         "",
         Lands(Setup({{"MediaPosition", "null"}})),
         Lands(PclSource(-1))},
        {"one staple, top right",
         {"StapleInMenu=Staple1", "1Staple=P_TR_L_BR"},
         "",
         Lands(Info({{"STAPLE", "ON"}})),
         Lands(Pjl({{"STAPLE", "TOPRIGHT"}}))},
        {"no staple",
         {"StapleInMenu=Off"},
         "",
         Lands(Info({{"STAPLE", "OFF"}})),
         Lands(Pjl({{"STAPLE", "NONE"}}))},
        {"two holes on the left edge",
         {"PunchHoleInMenu=2Hole", "2Staple=P_L_L_T"},
         "",
         Lands(Info({{"PUNCH", "ON"}})),
         Lands([](const Job& job) {
             Pjl({{"PUNCH", "LEFT"}})(job);
             EXPECT_EQ(job.attr.at("PNHN"), "TWO");
         })},
        {"every 5 pages offset in the output bin",
         {"OffsetStacking=OffsetPerPage", "PageOffset=5"},
         "",
         Lands([](const Job& job) {
             Pjl({{"JOBOFFSET", "PAGES"}})(job);
             EXPECT_EQ(job.attr.at("OCSN"), "5");
         }),
         Lands([](const Job& job) {
             Pjl({{"JOBOFFSET", "PAGES"}})(job);
             EXPECT_EQ(job.attr.at("OCSN"), "5");
         })},
        {"each job offset in the output bin",
         {"OffsetStacking=OffsetPerJob"},
         "",
         Refused("OffsetStacking=OffsetPerJob is not made on the PostScript core"),
         Lands(Pjl({{"JOBOFFSET", "ON"}}))},
        {"each set offset in the output bin",
         {"OffsetStacking=OffsetPerSet"},
         "",
         Refused("OffsetStacking=OffsetPerSet is not made on the PostScript core"),
         Lands(Pjl({{"JOBOFFSET", "SET"}}))},
        {"secure print",
         {"JobType=SecurePrint", "SecurePrintUserID=Ann", "SecurePrintPasscode=4711"},
         "",
         Lands(HeldForAnn),
         Lands(HeldForAnn)},
        {"two pages per sheet",
         {"MultipleUp=2Up"},
         "--pages 4",
         // The core places the pages two to a sheet: four pages, two sheets
         // (where on the sheet is the acceptance table's to check).
         Lands([](const Job& job) {
             EXPECT_EQ(Count(job.postScript, "%%Page: "), 2u);
             EXPECT_NE(job.postScript.find("%%Pages: 2"), std::string::npos);
             EXPECT_EQ(job.info.at("NUP"), "2");
             EXPECT_EQ(job.attr.at("NLPP"), "N2");
         }),
         // Two sheet sides read in landscape, the pages side by side.
         Lands(PclSheets(
             1, 2, 1,
             {{{"Page 1", 0, 0}, {"Page 2", 1, 0}}, {{"Page 3", 0, 0}, {"Page 4", 1, 0}}}))},
        {"two pages per sheet, right to left",
         {"MultipleUp=2Up", "ImageOrder=Converse_Horz"},
         "--pages 2",
         Lands([](const Job& job) { EXPECT_EQ(Count(job.postScript, "%%Page: "), 1u); }),
         Lands(PclSheets(1, 2, 1, {{{"Page 1", 1, 0}, {"Page 2", 0, 0}}}))},
        {"four pages per sheet, down then right, the last sheet part-filled",
         {"MultipleUp=4Up", "ImageOrder=Regular_Vert"},
         "--pages 6",
         Lands([](const Job& job) { EXPECT_EQ(Count(job.postScript, "%%Page: "), 2u); }),
         Lands(PclSheets(0, 2, 2,
                         {{{"Page 1", 0, 0}, {"Page 2", 0, 1}, {"Page 3", 1, 0}, {"Page 4", 1, 1}},
                          {{"Page 5", 0, 0}, {"Page 6", 0, 1}}}))},
        {"four pages per sheet",
         {"MultipleUp=4Up"},
         "--pages 4",
         Lands(
             [](const Job& job) {
                 EXPECT_EQ(Count(job.postScript, "%%Page: "), 1u);
                 EXPECT_EQ(job.info.at("NUP"), "4");
                 EXPECT_EQ(job.attr.at("NLPP"), "N4");
             }),
         Lands(PclSheets(
             0, 2, 2, {{{"Page 1", 0, 0}, {"Page 2", 1, 0}, {"Page 3", 0, 1}, {"Page 4", 1, 1}}}))},
        {"one page per sheet",
         {"MultipleUp=None"},
         "--pages 2",
         Lands(
             [](const Job& job) {
                 EXPECT_EQ(Count(job.postScript, "%%Page: "), 2u);
                 EXPECT_EQ(job.info.at("NUP"), "1");
                 EXPECT_EQ(job.attr.at("NLPP"), "1");
             }),
         Lands([](const Job& job) { EXPECT_EQ(job.pages.size(), 2u); })},
        {"booklet",
         {"PageLayout=Booklet"},
         "--pages 4",
         // One sheet, both sides turned on the short edge: pages 4 and 1 on
         // its front, 2 and 3 on its back.
         Lands([](const Job& job) {
             ASSERT_EQ(job.info.count("BOOKLETTYPE"), 1u);
             EXPECT_NE(job.info.at("BOOKLETTYPE"), "TYPE[NOBOOKLET]");
             Setup({{"Duplex", "true"}, {"Tumble", "true"}})(job);
             const std::vector<std::vector<std::string>> sides{{"Page 4", "Page 1"},
                                                               {"Page 2", "Page 3"}};
             EXPECT_EQ(SideTexts(job), sides);
             EXPECT_NE(job.postScript.find("%%Pages: 2"), std::string::npos);
         }),
         // One sheet: pages 4 and 1 on its front, 2 and 3 on its back.
         Lands(PclSheets(
             1, 2, 1,
             {{{"Page 4", 0, 0}, {"Page 1", 1, 0}}, {{"Page 2", 0, 0}, {"Page 3", 1, 0}}}))},
        // Five pages fill two sheets: the blank halves hold nothing.
        {"booklet of five pages",
         {"PageLayout=Booklet"},
         "--pages 5",
         Lands(
             [](const Job& job) {
                 const std::vector<std::vector<std::string>> sides{
                     {"Page 1"}, {"Page 2"}, {"Page 3"}, {"Page 4", "Page 5"}};
                 EXPECT_EQ(SideTexts(job), sides);
             }),
         Lands(PclSheets(1, 2, 1,
                         {{{"Page 1", 1, 0}},
                          {{"Page 2", 0, 0}},
                          {{"Page 3", 1, 0}},
                          {{"Page 4", 0, 0}, {"Page 5", 1, 0}}}))},
        {"poster",
         {"PageLayout=Poster", "PosterMode=2x2"},
         "--pages 1",
         Lands(PsPoster(2, 1)),
         // The sample's default grid: 2 x 2 sheets.
         Lands(PclPoster(2, {"Page 1"}))},
        {"poster 4x4",
         {"PageLayout=Poster", "PosterMode=4x4"},
         "--pages 1",
         Lands(PsPoster(4, 1)),
         Lands(PclPoster(4, {"Page 1"}))},
        {"poster of two pages, 3x3",
         {"PageLayout=Poster", "PosterMode=3x3"},
         "--pages 2",
         Lands(PsPoster(3, 2)),
         Lands(PclPoster(3, {"Page 1", "Page 2"}))},
        {"poster, 3 x 3 sheets",
         {"PageLayout=Poster", "PosterMode=3x3"},
         "--pages 1",
         Lands(PsPoster(3, 1)),
         Lands(PclPoster(3, {"Page 1"}))},
        {"poster of two pages, 2 x 2 sheets each",
         {"PageLayout=Poster", "PosterMode=2x2"},
         "--pages 2",
         Lands(PsPoster(2, 2)),
         Lands(PclPoster(2, {"Page 1", "Page 2"}))},
        // PCL only from here: the PostScript core's reversed posters are
        // rows of its own sink's tests.
        {"poster of two pages in reverse order",
         {"PageLayout=Poster", "ReverseOrder=On", "Duplex=None"},
         "--pages 2",
         NotARow(),
         Lands(PclPoster(2, {"Page 1", "Page 2"}, /*reverse=*/true))},
        {"poster, two collated copies",
         {"PageLayout=Poster", "Collate=On"},
         "--pages 1 --copies 2",
         NotARow(),
         Lands(Both(Pjl({{"COPIES", "1"}}), PclPoster(2, {"Page 1", "Page 1"})))},
        {"pages in reverse order, 1-sided",
         {"ReverseOrder=On", "Duplex=None"},
         "--pages 3",
         Lands([](const Job& job) {
             EXPECT_EQ(PageTexts(job), (std::vector<std::string>{"Page 3", "Page 2", "Page 1"}));
             EXPECT_EQ(PageNumbers(job), (std::vector<int>{1, 2, 3}));
         }),
         Lands(Both(Pjl({{"DUPLEX", "OFF"}}), PclOrder({"Page 3", "Page 2", "Page 1"})))},
        // Sheet by sheet, each front before its back: the last sheet's
        // back is blank.
        {"pages in reverse order, 2-sided",
         {"ReverseOrder=On", "Duplex=DuplexLongEdge"},
         "--pages 3",
         Lands([](const Job& job) {
             EXPECT_EQ(PageTexts(job), (std::vector<std::string>{"Page 3", "Page 1", "Page 2"}));
             EXPECT_EQ(PageNumbers(job), (std::vector<int>{1, 2, 3, 4}));
         }),
         Lands([](const Job& job) {
             Pjl({{"DUPLEX", "ON"}})(job);
             const std::vector<std::vector<std::string>> sides{
                 {"Page 3"}, {}, {"Page 1"}, {"Page 2"}};
             EXPECT_EQ(Marks(job), sides);
         })},
        {"pages in reverse order, two per sheet",
         {"ReverseOrder=On", "MultipleUp=2Up", "Duplex=None"},
         "--pages 3",
         Lands([](const Job& job) {
             // The last sheet first; on each sheet its pages as drawn.
             EXPECT_EQ(PageTexts(job), (std::vector<std::string>{"Page 3", "Page 1", "Page 2"}));
             EXPECT_EQ(PageNumbers(job), (std::vector<int>{1, 2}));
         }),
         Lands(PclSheets(1, 2, 1, {{{"Page 3", 0, 0}}, {{"Page 1", 0, 0}, {"Page 2", 1, 0}}}))},
        {"pages in order",
         {"ReverseOrder=Off"},
         "--pages 2",
         Lands(
             [](const Job& job) {
                 EXPECT_EQ(PageTexts(job), (std::vector<std::string>{"Page 1", "Page 2"}));
             }),
         Lands([](const Job& job) { EXPECT_EQ(job.pages.size(), 2u); })},
        // A size of the user's own within the sample's bounds, from the
        // tray the sample's rules choose for it (the bypass tray).
        {"a user-defined size, 150 x 200 mm",
         {"Duplex=None", "PaperSize=SpecifySize", "CustomPageWidth=1500", "CustomPageLength=2000"},
         "--pages 1",
         Lands([](const Job& job) {
             EXPECT_EQ(Comment(job, "BoundingBox"), "0 0 425 567");
             EXPECT_NE(job.postScript.find("%%BeginFeature: *InputSlot Bypass"), std::string::npos);
             Setup({{"ManualFeed", "true"}})(job);
         }),
         Lands(PclCustomFromBypass)},
        // A typed text passes the rules of every tool before anything is
        // printed.
        {"a user ID with a letter past ASCII",
         {"SecurePrintUserID=caf\xC3\xA9"},
         "",
         Refused("holds characters the description does not allow for SecurePrintUserID"),
         Refused("holds characters the description does not allow for SecurePrintUserID")},
        // The document's name at the top and the page's number at the
        // bottom of each page, after the page's own drawing.
        {"a header and footer",
         {"HFDocNameToPrint=On", "HFPageNumberToPrint=On"},
         "--pages 2",
         Lands([](const Job& job) {
             const std::vector<std::string> bodies = SideBodies(job);
             ASSERT_EQ(bodies.size(), 2u);
             for (size_t i = 0; i < bodies.size(); ++i) {
                 SCOPED_TRACE("page " + std::to_string(i + 1));
                 const std::string page = "Page " + std::to_string(i + 1);
                 const size_t own = bodies[i].find("(" + page + ") show");
                 const size_t name = bodies[i].find("(qzprint test page) dup stringwidth pop");
                 const size_t number = bodies[i].find("(" + page + ") dup stringwidth pop");
                 ASSERT_NE(own, std::string::npos) << bodies[i];
                 ASSERT_NE(name, std::string::npos) << bodies[i];
                 ASSERT_NE(number, std::string::npos) << bodies[i];
                 EXPECT_GT(name, own);
                 EXPECT_GT(number, own);
             }
         }),
         Lands(PclHeaderAndFooter)},
        // Alone: the sample's rules do not allow toner save with some of the
        // choices above.
        {"toner save",
         {"TonerSave=On"},
         "--pages 1",
         Lands(Pjl({{"ECONOMODE", "ON"}})),
         Lands(Pjl({{"ECONOMODE", "ON"}}))},
        {"no toner save",
         {"TonerSave=Off"},
         "--pages 1",
         Lands(Pjl({{"ECONOMODE", "OFF"}})),
         Lands(Pjl({{"ECONOMODE", "OFF"}}))},
        {"a watermark",
         {"wmName=Draft", "wmText=DRAFT"},
         "",
         Lands(
             [](const Job& job) {
                 // The watermark's procedure is defined in the setup and drawn on
                 // each page.
                 const size_t defined = job.postScript.find("/DrawWatermark {");
                 ASSERT_NE(defined, std::string::npos);
                 EXPECT_LT(defined, job.postScript.find("%%EndSetup"));
                 EXPECT_EQ(Count(job.postScript, "\nDrawWatermark\r\n"),
                           Count(job.postScript, "%%Page: "));
             }),
         Lands([](const Job& job) {
             for (const PclPage& p : job.pages) EXPECT_NE(p.text.find("DRAFT"), std::string::npos);
         })},
    };
    return choices;
}

class ChoicesOnOtherLanguages : public testing::Test {
  protected:
    static std::string Printer(const std::filesystem::path& machine) {
        return "--machine " + qztest::Quote(machine.string()) + " --printer 'QZ Sample 5500' ";
    }

    // A PCL model of the sample: the same package with the page language
    // "PCL".
    static void SetUpTestSuite() {
        packages_ = new qztest::TempDir;
        const std::filesystem::path pcl = packages_->path() / "pcl";
        ASSERT_TRUE(qztest::MakePclModelOfTheSample(pcl));
    }
    static void TearDownTestSuite() {
        delete packages_;
        packages_ = nullptr;
    }

    // A machine of its own for each test, with the sample (or its PCL
    // model) installed.
    void Install(Target target) {
        const std::filesystem::path package = target == Target::PostScript
                                                  ? qztest::sourceDir() / "samples" / "qzsample"
                                                  : packages_->path() / "pcl";
        const ToolRun installed =
            RunTool("qzdescribe", "--machine " + qztest::Quote(Machine()) + " --install " +
                                      qztest::Quote(package.string()));
        ASSERT_EQ(installed.status, 0) << installed.out.substr(0, 2000);
    }

    std::string Machine() const { return machine_.path().string(); }

    // The job of `settings` made `way` on `target`; the run's status and
    // output, and the job's bytes.
    ToolRun Print(Target target, Way way, const std::vector<std::string>& settings,
                  const std::string& print, std::string& spool) {
        const std::filesystem::path machine = Machine();
        const std::string core = target == Target::PostScript ? "ps" : "unidrv";
        std::string sets;
        for (const std::string& s : settings) sets += " --set " + qztest::Quote(s);
        const std::filesystem::path out = machine / "job.out";
        std::filesystem::remove(out);
        std::string args = Printer(machine) + "--core " + core + " --quiet --out " +
                           qztest::Quote(out.string()) + " " + print;
        // Each job starts from the printer's own defaults: the user's
        // DEVMODEs kept before are forgotten (the [UserDevModes] key of the
        // printer's record in the spooler's folder).
        {
            const std::filesystem::path record =
                machine / "spool" / "printers" / "qz sample 5500" / "printer.txt";
            std::string text = ReadFile(record);
            const size_t users = text.find("\n[UserDevModes]");
            if (users != std::string::npos) {
                const size_t next = text.find("\n[", users + 1);
                text.erase(users, next == std::string::npos ? std::string::npos : next - users);
                std::ofstream(record, std::ios::binary | std::ios::trunc) << text << "\n";
            }
        }
        if (way == Way::Describe) {
            const ToolRun made = RunTool("qzdescribe", Printer(machine) + "--core " + core + sets);
            if (made.status != 0) return made;
            args += " --document";
        } else {
            args += sets;
        }
        const ToolRun printed = RunTool("qzprint", args);
        spool = ReadFile(out);
        return printed;
    }

    static qztest::TempDir* packages_;
    qztest::TempDir machine_;
};

qztest::TempDir* ChoicesOnOtherLanguages::packages_ = nullptr;

std::string FeatureOf(const std::string& setting) {
    return setting.substr(0, setting.find('='));
}

// The rows that land, as few jobs as their features allow: a row joins a
// job whose rows set none of its features; a row with qzprint options of
// its own prints alone.
std::vector<std::vector<const Choice*>> Jobs(Target target, Way way) {
    std::vector<std::vector<const Choice*>> jobs;
    std::vector<std::set<std::string>> features;
    for (const Choice& c : Choices()) {
        const Outcome& o = target == Target::PostScript ? c.postScript : c.pcl;
        if (!o.row || !o.check || (way == Way::Describe && !c.described)) continue;
        std::set<std::string> own;
        for (const std::string& s : c.settings) own.insert(FeatureOf(s));
        size_t j = 0;
        if (!c.print.empty()) {
            j = jobs.size();
        } else {
            while (j < jobs.size() &&
                   (!jobs[j].front()->print.empty() ||
                    std::any_of(own.begin(), own.end(),
                                [&](const std::string& f) { return features[j].count(f); })))
                ++j;
        }
        if (j == jobs.size()) {
            jobs.emplace_back();
            features.emplace_back();
        }
        jobs[j].push_back(&c);
        features[j].insert(own.begin(), own.end());
    }
    return jobs;
}

class EachTarget : public ChoicesOnOtherLanguages,
                   public testing::WithParamInterface<std::pair<Target, Way>> {
  protected:
    void SetUp() override { Install(GetParam().first); }
};

TEST_P(EachTarget, EachChoiceLandsWhereADeviceReadsIt) {
    const auto [target, way] = GetParam();
    for (const std::vector<const Choice*>& rows : Jobs(target, way)) {
        std::vector<std::string> settings;
        std::string names;
        for (const Choice* c : rows) {
            settings.insert(settings.end(), c->settings.begin(), c->settings.end());
            names += std::string(names.empty() ? "" : ", ") + c->name;
        }
        SCOPED_TRACE(names + " (" + Name(target) + ", " + Name(way) + ")");
        std::string spool;
        const ToolRun run = Print(target, way, settings, rows.front()->print, spool);
        ASSERT_EQ(run.status, 0) << run.out.substr(0, 3000);
        const Job job = ReadJob(spool);
        if (target == Target::PostScript) {
            EXPECT_EQ(job.language, "POSTSCRIPT");
            EXPECT_EQ(job.postScript.rfind("%!PS-Adobe-3.0", 0), 0u);
            ASSERT_GT(Count(job.postScript, "%%Page: "), 0u);
        } else {
            EXPECT_EQ(job.language, "PCLXL");
            EXPECT_EQ(job.pclError, "");
            ASSERT_FALSE(job.pages.empty());
        }
        for (const Choice* c : rows) {
            SCOPED_TRACE(c->name);
            (target == Target::PostScript ? c->postScript : c->pcl).check(job);
        }
    }
}

// A choice the core or language cannot carry: refused with exit 5 and its
// reason, and no job written.
TEST_P(EachTarget, AChoiceTheJobCannotCarryIsRefused) {
    const auto [target, way] = GetParam();
    for (const Choice& c : Choices()) {
        const Outcome& o = target == Target::PostScript ? c.postScript : c.pcl;
        if (!o.row || o.check || (way == Way::Describe && !c.described)) continue;
        SCOPED_TRACE(std::string(c.name) + " (" + Name(target) + ", " + Name(way) + ")");
        std::string spool;
        const ToolRun run = Print(target, way, c.settings, c.print, spool);
        EXPECT_EQ(run.status, 5) << run.out.substr(0, 3000);
        EXPECT_TRUE(qztest::Has(run, o.refusal)) << run.out.substr(0, 3000);
        EXPECT_TRUE(spool.empty());
    }
}

// Runs of both cores and both tools on one machine root, as a user makes
// them one after the other: what a run of one core leaves for the printer
// (its default settings block) does not spoil the other core's jobs, and
// what a PostScript document keeps reaches its job.
TEST_F(ChoicesOnOtherLanguages, RunsOnOneMachineKeepEachDocumentsOwnChoices) {
    Install(Target::PostScript);
    const std::filesystem::path out = machine_.path() / "job.out";
    const std::string printer = Printer(machine_.path());
    const std::string ps =
        printer + "--events --core ps --quiet --out " + qztest::Quote(out.string()) + " ";
    struct Step {
        const char* tool;
        std::string args;
        int status;
        Check check;  // of the job written, when one is
    };
    const Step steps[] = {
        {"qzprint", ps + "--set PageLayout=Poster --pages 1", 0, PsPoster(2, 1)},
        {"qzprint", printer + "--events --quiet --set PageLayout=Poster --pages 1", 0, nullptr},
        {"qzprint", ps + "--set Duplex=DuplexLongEdge --pages 2", 0,
         choices_other_languages::Setup({{"Duplex", "true"}, {"Tumble", "false"}})},
        {"qzdescribe", printer + "--core ps --set Duplex=DuplexLongEdge --set MultipleUp=2Up", 0,
         nullptr},
        {"qzprint", ps + "--document --pages 4", 0,
         [](const Job& job) {
             choices_other_languages::Setup({{"Duplex", "true"}})(job);
             Info({{"NUP", "2"}})(job);
             EXPECT_EQ(job.attr.at("NLPP"), "N2");
             EXPECT_EQ(PageTexts(job),
                       (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4"}));
         }},
        {"qzdescribe", printer + "--core ps --set ReverseOrder=On", 0, nullptr},
        // Two-sided, the last sheet first, each sheet's front before its
        // back: the last sheet's back is blank.
        {"qzprint", ps + "--document --pages 6", 0,
         [](const Job& job) {
             Info({{"NUP", "2"}})(job);
             EXPECT_EQ(PageTexts(job), (std::vector<std::string>{"Page 5", "Page 6", "Page 1",
                                                                 "Page 2", "Page 3", "Page 4"}));
             EXPECT_EQ(PageNumbers(job), (std::vector<int>{1, 2, 3, 4}));
         }},
        {"qzprint", ps + "--set OutputColor=Color --pages 1", 0, Info({{"COLORMODE", "COLOR"}})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.tool) + " " + step.args);
        std::filesystem::remove(out);
        const ToolRun run = RunTool(step.tool, step.args);
        ASSERT_EQ(run.status, step.status) << run.out.substr(0, 3000);
        if (!step.check) continue;
        const Job job = ReadJob(ReadFile(out));
        ASSERT_EQ(job.language, "POSTSCRIPT");
        step.check(job);
    }
}

// A printer used on both cores keeps each core's layout of its settings
// block apart: a poster kept on the Unidrv core after a PostScript run never
// reaches the PostScript core's document, which prints its own choices (one
// page a sheet, landscape), and the Unidrv document keeps its poster.
TEST_F(ChoicesOnOtherLanguages, EachCoreReadsItsOwnSettingsAfterTheOther) {
    Install(Target::PostScript);
    const std::filesystem::path out = machine_.path() / "job.out";
    const std::string printer = Printer(machine_.path());
    const std::string ps =
        printer + "--events --core ps --quiet --out " + qztest::Quote(out.string()) + " ";
    const auto landscapeOnePageASheet = [](const Job& job) {
        EXPECT_EQ(Comment(job, "Orientation"), "Landscape");
        EXPECT_EQ(PageTexts(job), (std::vector<std::string>{"Page 1", "Page 2"}));
        EXPECT_EQ(PageNumbers(job), (std::vector<int>{1, 2}));
        EXPECT_EQ(job.info.count("NUP") ? job.info.at("NUP") : "1", "1");
    };
    struct Step {
        const char* tool;
        std::string args;
        int status;
        std::string says;  // the output holds it
        Check check;       // of the PostScript job written, when one is
    };
    const Step steps[] = {
        {"qzprint", ps + "--set PageLayout=Poster --pages 1", 0, "", PsPoster(2, 1)},
        {"qzdescribe", printer + "--core unidrv --set PageLayout=Poster", 0,
         "set PageLayout=Poster: kept", nullptr},
        {"qzdescribe", printer + "--core ps --set Orientation=Landscape", 0,
         "set Orientation=Landscape: kept", nullptr},
        {"qzprint", ps + "--document --pages 2", 0, "", landscapeOnePageASheet},
        {"qzdescribe", printer + "--core unidrv --settings", 0,
         "PageLayout \"Page Layout\": Poster", nullptr},
        {"qzdescribe", printer + "--core ps --settings", 0, "PageLayout \"Page Layout\": None",
         nullptr},
        {"qzprint", ps + "--document --pages 2", 0, "", landscapeOnePageASheet},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.tool) + " " + step.args);
        std::filesystem::remove(out);
        const ToolRun run = RunTool(step.tool, step.args);
        ASSERT_EQ(run.status, step.status) << run.out.substr(0, 3000);
        EXPECT_TRUE(qztest::Has(run, step.says)) << run.out.substr(0, 3000);
        if (!step.check) continue;
        const Job job = ReadJob(ReadFile(out));
        ASSERT_EQ(job.language, "POSTSCRIPT");
        step.check(job);
    }
}

// Reverse order with two-sided printing gives the sheets the host-based
// language gives, whichever way it is chosen: the last sheet first, each
// page on the side of the sheet it has in order (1 and 2 on the first
// sheet's front and back), the odd last page's sheet with a blank back;
// the device pairs the sides it is sent, front first.
TEST_F(ChoicesOnOtherLanguages, ReverseTwoSidedJobsGiveTheSameSheetsEachWay) {
    for (const Target target : {Target::PostScript, Target::Pcl}) {
        Install(target);
        for (int pages = 1; pages <= 6; ++pages) {
            std::vector<std::pair<int, int>> sheets;
            for (int sheet = (pages + 1) / 2; sheet >= 1; --sheet)
                sheets.emplace_back(2 * sheet - 1, 2 * sheet <= pages ? 2 * sheet : 0);
            const std::string count = "--pages " + std::to_string(pages);
            auto check = [&](const std::string& spool) {
                const Job job = ReadJob(spool);
                const std::vector<std::vector<std::string>> sides =
                    target == Target::PostScript ? SideTexts(job) : Marks(job);
                EXPECT_EQ(sides.size(), 2 * sheets.size());
                EXPECT_EQ(SheetsOf(sides), sheets);
            };
            for (const Way way : {Way::Print, Way::Describe}) {
                SCOPED_TRACE(std::to_string(pages) + " page(s) (" + Name(target) + ", " +
                             Name(way) + ")");
                std::string spool;
                const ToolRun run =
                    Print(target, way, {"ReverseOrder=On", "Duplex=DuplexLongEdge"}, count, spool);
                ASSERT_EQ(run.status, 0) << run.out.substr(0, 3000);
                check(spool);
            }
            // On the sheet: the sample's pages have no reverse-order
            // control, so the two sides are chosen there over a kept
            // reverse order.
            SCOPED_TRACE(std::to_string(pages) + " page(s) (" + Name(target) +
                         ", qzsheet --ok, qzprint --document)");
            std::string spool;
            const ToolRun kept =
                Print(target, Way::Describe, {"ReverseOrder=On", "Duplex=None"}, count, spool);
            ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 3000);
            const std::string core = target == Target::PostScript ? "ps" : "unidrv";
            const ToolRun made = RunTool("qzsheet", Printer(Machine()) + "--core " + core +
                                                        " --set '1160=Long Edge Binding' --ok");
            ASSERT_EQ(made.status, 0) << made.out.substr(0, 3000);
            const std::filesystem::path out = machine_.path() / "job.out";
            std::filesystem::remove(out);
            const ToolRun printed =
                RunTool("qzprint", Printer(Machine()) + "--events --core " + core + " --document " +
                                       count + " --quiet --out " + qztest::Quote(out.string()));
            ASSERT_EQ(printed.status, 0) << printed.out.substr(0, 3000);
            check(ReadFile(out));
        }
    }
}

// The owner name typed for the job reaches its header in each account mode
// of the sample ("Administrator", its default, and "User").
TEST_F(ChoicesOnOtherLanguages, TheOwnerNameReachesTheJobInEachAccountMode) {
    const struct {
        const char* settings;
        const char* owner;
    } cases[] = {
        {"--set SpecifyJobOwnerName_Admin=EnterName --set JobOwnerName_Admin=Bobby", "@Bobby"},
        {"--set AccountMode=User --set SpecifyJobOwnerName_User=EnterName "
         "--set JobOwnerName_User=Carla",
         "@Carla"},
        {"--set AccountMode=Administrator", "@Bobby"},
    };
    const std::filesystem::path out = machine_.path() / "job.out";
    for (const Target target : {Target::PostScript, Target::Pcl}) {
        Install(target);
        const std::string core = target == Target::PostScript ? "ps" : "unidrv";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.settings) + " (" + Name(target) + ")");
            const ToolRun kept = RunTool(
                "qzdescribe", Printer(machine_.path()) + "--core " + core + " " + c.settings);
            ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
            std::filesystem::remove(out);
            const ToolRun printed =
                RunTool("qzprint", Printer(machine_.path()) + "--events --core " + core +
                                       " --quiet --out " + qztest::Quote(out.string()));
            ASSERT_EQ(printed.status, 0) << printed.out.substr(0, 3000);
            const Job job = ReadJob(ReadFile(out));
            ASSERT_EQ(job.attr.count("JOAU"), 1u);
            EXPECT_EQ(job.attr.at("JOAU"), c.owner);
        }
    }
}

// A size of the user's own within the sample's bounds, kept with
// qzdescribe --set or on the settings pages: each tool says kept, the next
// run reads it back, and the kept document prints at its size from the
// tray the sample's rules choose for it (the bypass tray).
TEST_F(ChoicesOnOtherLanguages, AKeptUserDefinedSizeIsReadBackAndPrinted) {
    const std::filesystem::path out = machine_.path() / "job.out";
    for (const Target target : {Target::PostScript, Target::Pcl}) {
        Install(target);
        const std::string core = target == Target::PostScript ? "ps" : "unidrv";
        const std::string printer = Printer(Machine()) + "--core " + core;
        for (const bool sheet : {false, true}) {
            SCOPED_TRACE(std::string(Name(target)) + (sheet ? ", qzsheet --ok" : ", qzdescribe"));
            ASSERT_EQ(RunTool("qzdescribe", printer + " --set PaperSize=Letter --set InputBin=Auto "
                                                      "--set CustomPageWidth=2100 "
                                                      "--set CustomPageLength=2970")
                          .status,
                      0);
            if (sheet) {
                const ToolRun kept =
                    RunTool("qzsheet", printer +
                                           " --set 1160=Off --set '1100=User Defined Size' "
                                           "--page 1 --type 1140=1500 --type 1141=2000 --ok");
                ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 3000);
                EXPECT_TRUE(qztest::Has(kept, "set 1100 to \"User Defined Size\": done"));
                EXPECT_TRUE(qztest::Has(kept, "OK: the settings were kept"));
            } else {
                const ToolRun kept = RunTool(
                    "qzdescribe", printer +
                                      " --set Duplex=None --set PaperSize=SpecifySize "
                                      "--set CustomPageWidth=1500 --set CustomPageLength=2000");
                ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 3000);
                for (const char* change :
                     {"set PaperSize=SpecifySize: kept", "set CustomPageWidth=1500: kept",
                      "set CustomPageLength=2000: kept"})
                    EXPECT_TRUE(qztest::Has(kept, change)) << change << "\n"
                                                           << kept.out.substr(0, 3000);
            }
            const ToolRun shown = RunTool("qzdescribe", printer + " --settings");
            EXPECT_TRUE(qztest::Has(shown, "  PaperSize \"Paper Size\": SpecifySize "))
                << shown.out.substr(0, 3000);
            EXPECT_TRUE(qztest::Has(shown, "  CustomPageWidth \"Width\": 1500\n"));
            EXPECT_TRUE(qztest::Has(shown, "  CustomPageLength \"Length\": 2000\n"));
            std::filesystem::remove(out);
            const ToolRun printed =
                RunTool("qzprint", Printer(Machine()) + "--events --core " + core +
                                       " --document --pages 1 --quiet --out " +
                                       qztest::Quote(out.string()));
            ASSERT_EQ(printed.status, 0) << printed.out.substr(0, 3000);
            const Job job = ReadJob(ReadFile(out));
            if (target == Target::PostScript) {
                EXPECT_EQ(Comment(job, "BoundingBox"), "0 0 425 567");
                EXPECT_NE(job.postScript.find("%%BeginFeature: *InputSlot Bypass"),
                          std::string::npos);
            } else {
                PclCustomFromBypass(job);
            }
        }
    }
}

// An application that sets the public fields of the DEVMODE it has (A3,
// landscape, two-sided on the long edge, two copies not collated) and
// prints with it: each core prints what those fields say.
TEST_F(ChoicesOnOtherLanguages, AnApplicationsOwnDevmodeReachesTheJob) {
    const std::filesystem::path out = machine_.path() / "job.out";
    for (const Target target : {Target::PostScript, Target::Pcl}) {
        SCOPED_TRACE(Name(target));
        Install(target);
        const bool ps = target == Target::PostScript;
        const std::string core = ps ? "ps" : "unidrv";
        const ToolRun kept = RunTool("qzdescribe", Printer(machine_.path()) + "--core " + core +
                                                       " --set Duplex=None --set Collate=On");
        ASSERT_EQ(kept.status, 0) << kept.out.substr(0, 2000);
        // A DEVMODE of the application's own (its public part only).
        const std::filesystem::path file = machine_.path() / "application.devmode";
        DEVMODEW dm{};
        dm.dmSpecVersion = 0x0401;
        dm.dmSize = sizeof dm;
        std::string bytes(sizeof dm, '\0');
        dm.dmPaperSize = 8;  // DMPAPER_A3
        dm.dmOrientation = DMORIENT_LANDSCAPE;
        dm.dmDuplex = DMDUP_VERTICAL;
        dm.dmCopies = 2;
        dm.dmCollate = DMCOLLATE_FALSE;
        dm.dmFields |= DM_PAPERSIZE | DM_ORIENTATION | DM_DUPLEX | DM_COPIES | DM_COLLATE;
        std::memcpy(bytes.data(), &dm, sizeof dm);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

        std::filesystem::remove(out);
        const ToolRun printed =
            RunTool("qzprint", Printer(machine_.path()) + "--core " + core + " --devmode " +
                                   qztest::Quote(file.string()) + " --quiet --out " +
                                   qztest::Quote(out.string()));
        ASSERT_EQ(printed.status, 0) << printed.out.substr(0, 3000);
        const Job job = ReadJob(ReadFile(out));
        if (ps) {
            PsSheet(842, 1191)(job);
            EXPECT_EQ(Comment(job, "Orientation"), "Landscape");
            choices_other_languages::Setup({{"Duplex", "true"},
                                            {"Tumble", "false"},
                                            {"NumCopies", "2"},
                                            {"Collate", "false"}})(job);
            Info({{"DUPLEXTYPE", "DUPLEX"}})(job);
        } else {
            PclMedia(5)(job);  // A3
            for (const PclPage& p : job.pages) EXPECT_EQ(p.orientation, 1);
            Pjl({{"DUPLEX", "ON"}, {"BINDING", "LONGEDGE"}, {"COPIES", "2"}})(job);
            // Not collated: each page once, the device makes the copies.
            EXPECT_EQ(job.pages.size(), 2u);
        }
    }
}

// What qzdescribe shows as the printer's current settings on the core is
// what a job printed with no choice carries (paper, orientation, 2-sided
// printing, colour, resolution, one copy), each read by the table's row for
// the shown setting: on a fresh machine, then after changes made each way a
// user makes them (qzdescribe --set, the sheet's OK, qzdefaults' commit of
// the user's preferences).
class ShownOnTarget : public ChoicesOnOtherLanguages, public testing::WithParamInterface<Target> {
  protected:
    void SetUp() override { Install(GetParam()); }
};

TEST_P(ShownOnTarget, TheShownSettingsAreWhatAJobWithoutChoicesPrints) {
    const Target target = GetParam();
    const std::string core = target == Target::PostScript ? "--core ps " : "--core unidrv ";
    const std::string printer = Printer(Machine()) + core;
    const struct {
        const char* what;
        const char* tool;
        const char* args;
    } changes[] = {
        {"a fresh machine", nullptr, ""},
        {"qzdescribe --set", "qzdescribe",
         "--set PaperSize=A3 --set Orientation=Landscape --set Duplex=DuplexLongEdge "
         "--set Resolution=1200"},
        {"the sheet's OK", "qzsheet",
         "--set 1100=Legal --click 1151 --set '1160=Short Edge Binding' --page 5 "
         "--set '1500=600 dpi' --ok"},
        // A4, landscape, 1-sided, as a management program keeps the user's preferences.
        {"qzdefaults --commit", "qzdefaults", "set 1=9 set 5=2 set 6=1 --commit"},
        // (A colour job's header names no resolution: colour comes at 600 dots per inch.)
        {"qzdescribe --set colour", "qzdescribe", "--set OutputColor=Color"},
    };
    const std::filesystem::path out = machine_.path() / "job.out";
    for (const auto& change : changes) {
        SCOPED_TRACE(std::string(change.what) + " (" + Name(target) + ")");
        if (change.tool) {
            const ToolRun made = RunTool(change.tool, printer + change.args);
            ASSERT_EQ(made.status, 0) << made.out.substr(0, 3000);
        }
        const ToolRun shown = RunTool("qzdescribe", printer + "--settings --json", true);
        ASSERT_EQ(shown.status, 0) << shown.out.substr(0, 2000);
        std::map<std::string, std::string> current;
        const nlohmann::json report = nlohmann::json::parse(shown.out);
        for (const nlohmann::json& f : report["cores"][0]["settings"])
            if (f["current"].is_string()) current[f["feature"]] = f["current"];
        std::filesystem::remove(out);
        const ToolRun printed =
            RunTool("qzprint", printer + "--quiet --out " + qztest::Quote(out.string()));
        ASSERT_EQ(printed.status, 0) << printed.out.substr(0, 3000);
        const Job job = ReadJob(ReadFile(out));
        for (const char* feature :
             {"PaperSize", "Orientation", "Duplex", "OutputColor", "Resolution"}) {
            const std::string setting = std::string(feature) + "=" + current[feature];
            const auto row = std::find_if(Choices().begin(), Choices().end(), [&](const Choice& c) {
                return c.print.empty() && c.settings == std::vector<std::string>{setting};
            });
            const Outcome* outcome =
                row == Choices().end()
                    ? nullptr
                    : (target == Target::PostScript ? &row->postScript : &row->pcl);
            if (!outcome || !outcome->check) {
                ADD_FAILURE() << "no row of the table reads " << setting;
                continue;
            }
            SCOPED_TRACE(std::string("shown ") + setting + ", read as \"" + row->name + "\"");
            outcome->check(job);
        }
        // One copy of the two pages.
        if (target == Target::PostScript) {
            EXPECT_TRUE(job.setup.count("NumCopies") == 0 || job.setup.at("NumCopies") == "1");
            EXPECT_EQ(PageTexts(job), (std::vector<std::string>{"Page 1", "Page 2"}));
        } else {
            EXPECT_EQ(job.pjl.at("COPIES"), "1");
            EXPECT_EQ(job.pages.size(), 2u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ShownOnTarget, testing::Values(Target::PostScript, Target::Pcl),
                         [](const testing::TestParamInfo<Target>& info) {
                             return std::string(info.param == Target::PostScript ? "PostScript"
                                                                                 : "Pcl");
                         });

INSTANTIATE_TEST_SUITE_P(
    Targets, EachTarget,
    testing::Values(std::pair{Target::PostScript, Way::Print},
                    std::pair{Target::PostScript, Way::Describe},
                    std::pair{Target::Pcl, Way::Print}, std::pair{Target::Pcl, Way::Describe}),
    [](const testing::TestParamInfo<std::pair<Target, Way>>& info) {
        return std::string(info.param.first == Target::PostScript ? "PostScript" : "Pcl") +
               (info.param.second == Way::Print ? "PrintSet" : "DescribeSet");
    });

}  // namespace
}  // namespace choices_other_languages
