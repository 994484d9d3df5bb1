/*
 * Checks what ReadGpd takes from the sample GPD and from a small text written for the purpose,
 * which line and message broken texts give, and where the size, count and depth limits lie. Read
 * turns an error into a test failure where the content is compared, while the error tests look at
 * the variant themselves. The first test's numbers are tied to the sample file and have to change
 * with it.
 */
#include "platform/unidrv/gpd_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"

namespace qz::unidrv {
namespace {

std::string SampleGpd() {
    // Binary mode hands the reader the file's own line ends. If the file cannot be opened the text
    // is empty, which reads as a GPD without features, and the list of names then fails to match.
    std::ifstream in(qztest::sourceDir() / "samples" / "qzsample" / "qzsample.gpd",
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

GpdFile Read(std::string_view text) {
    auto r = ReadGpd(text);
    if (auto* e = std::get_if<GpdError>(&r)) {
        // The fatal ASSERT macros cannot be used in a function that returns a value, so the
        // failure is only recorded. The caller then gets an empty GpdFile and should check sizes
        // before indexing.
        ADD_FAILURE() << "line " << e->line << ": " << e->message;
        return {};
    }
    return std::get<GpdFile>(r);
}

TEST(GpdReader, ReadsTheSampleGpd) {
    GpdFile gpd = Read(SampleGpd());
    std::vector<std::string> names;
    for (const GpdFeature& f : gpd.features) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"RESDLL", "Orientation", "InputBin", "Resolution",
                                               "PaperSize", "Duplex", "Collate", "Halftone",
                                               "IsSetByPrintTicket"}));
    ASSERT_TRUE(gpd.masterUnits);
    EXPECT_EQ(*gpd.masterUnits, (GpdPair{1200, 1200}));

    const GpdFeature* paper = gpd.FindFeature("PaperSize");
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->defaultOption, "A4");
    EXPECT_EQ(paper->displayName, "Paper Size");
    ASSERT_EQ(paper->options.size(), 9u);
    const GpdOption& a4 = paper->options[0];
    EXPECT_EQ(a4.name, "A4");
    // The three pairs fit together in master units: 198 + 9525 + 198 = 9921 across and 198 + 13635
    // + 198 = 14031 down. At 1200 units to the inch the page is about 210 by 297 mm.
    EXPECT_EQ(a4.pageDimensions, (GpdPair{9921, 14031}));
    EXPECT_EQ(a4.printableOrigin, (GpdPair{198, 198}));
    EXPECT_EQ(a4.printableArea, (GpdPair{9525, 13635}));
    EXPECT_EQ(a4.rcNameId, std::nullopt);  // "=NAME" ids are not numbers
    const GpdOption& custom = paper->options.back();
    EXPECT_EQ(custom.name, "CUSTOMSIZE");
    EXPECT_FALSE(custom.pageDimensions);

    const GpdFeature* duplex = gpd.FindFeature("Duplex");
    ASSERT_NE(duplex, nullptr);
    ASSERT_EQ(duplex->options.size(), 3u);
    EXPECT_EQ(duplex->options[1].name, "VERTICAL");
    // Options inside *Command blocks and *switch blocks are not options of the feature.
    EXPECT_EQ(gpd.FindFeature("Resolution")->options.size(), 2u);
    EXPECT_EQ(gpd.FindFeature("Staple"), nullptr);
    // The resolution's dots per inch and the paper sources' IDs.
    EXPECT_EQ(gpd.FindFeature("Resolution")->options[1].dpi, (GpdPair{1200, 1200}));
    const GpdFeature* bin = gpd.FindFeature("InputBin");
    ASSERT_NE(bin, nullptr);
    std::vector<int32_t> ids;
    // The reader accepts no negative number, so -1 can only mean an option without an ID.
    for (const GpdOption& o : bin->options) ids.push_back(o.optionId.value_or(-1));
    EXPECT_EQ(ids, (std::vector<int32_t>{7, 257, 258, 4}));
    EXPECT_FALSE(paper->options[0].dpi);
}

TEST(GpdReader, ReadsTheSubset) {
    // Mixes CRLF and LF line ends and both places for a '{'. The braces after *Unknown open
    // nothing, because that value does not end in '{'. Option Y has no block, which is accepted
    // only because *Macros is skipped.
    GpdFile gpd = Read(
        "*% comment\r\n"
        "*Feature: Tray *% trailing comment\r\n"
        "{\r\n"
        "  *Name: \"Paper Tray\"\r\n"
        "  *rcNameID: 1200\r\n"
        "  *Option: Upper {\r\n"
        "    *Name: Upper\r\n"
        "    *Unknown: { not } read\r\n"
        "  }\r\n"
        "  *Option: Lower\r\n"
        "  {\r\n"
        "    *rcNameID: 1202\r\n"
        "    *PageDimensions: PAIR( 10 ,20 )\r\n"
        "  }\r\n"
        "  *DefaultOption: Lower\r\n"
        "}\r\n"
        "*Macros: Names\n"
        "{\n"
        "    *Feature: Hidden\n"
        "    {\n"
        "        *Option: X\n"
        "        {\n"
        "        }\n"
        "        *Option: Y\n"
        "    }\n"
        "}\n");
    ASSERT_EQ(gpd.features.size(), 1u);
    const GpdFeature& tray = gpd.features[0];
    EXPECT_EQ(tray.displayName, "Paper Tray");
    EXPECT_EQ(tray.rcNameId, 1200);
    // Lower is the second option, so falling back to the first could not pass this check.
    EXPECT_EQ(tray.defaultOption, "Lower");
    ASSERT_EQ(tray.options.size(), 2u);
    EXPECT_EQ(tray.options[0].displayName, "Upper");
    EXPECT_EQ(tray.options[1].rcNameId, 1202);
    EXPECT_EQ(tray.options[1].pageDimensions, (GpdPair{10, 20}));
    EXPECT_FALSE(gpd.masterUnits);
    // Without *DefaultOption: the first option.
    EXPECT_EQ(
        Read("*Feature: F\n{\n*Option: A\n{\n}\n*Option: B\n{\n}\n}\n").features[0].defaultOption,
        "A");
}

TEST(GpdReader, ReportsBrokenFiles) {
    // The message is a part of the expected text, and the line is where the reader notices the
    // error, which can be after the entry at fault.
    struct Case {
        const char* text;
        size_t line;
        const char* message;
    };
    // Many texts leave blocks open after the bad line, which does not matter since the first error
    // ends the read. PAIR(0, 600) parses and fails as not positive, while -1 is refused as a
    // number. So is 1234567890, which would fit in int32_t but has ten digits.
    const Case cases[] = {
        {"Feature: F\n", 1, "not an entry"},
        {"*Feature F\n", 1, "without ':'"},
        {"*Fea-ture: F\n", 1, "bad keyword"},
        {"*Feature: F\n*Option: A\n", 2, "has no '{' block"},
        {"*Feature: F\n", 1, "has no '{' block"},
        {"*Feature: F\n{\n*Option: A\n}\n", 4, "has no '{' block"},
        {"*Feature: F\n{\n}\n", 3, "has no options"},
        {"*Feature: F\n{\n*Option: A\n{\n}\n", 5, "not closed"},
        {"}\n", 1, "without '{'"},
        {"{\n", 1, "without an entry"},
        {"*A: b\n{ x\n", 2, "after a brace"},
        {"*Option: A\n", 1, "outside a feature"},
        {"*Feature: F\n{\n*Feature: G\n{\n", 3, "inside a feature"},
        {"*Feature: F\n{\n*Option: A\n{\n*Option: B\n", 5, "inside an option"},
        {"*Feature: F\n{\n*Option: A\n{\n}\n*DefaultOption: B\n}\n", 7, "not one of its options"},
        {"*Feature: F\n{\n*Option: A\n{\n}\n}\n*Feature: F\n{\n", 7, "defined twice"},
        {"*Feature: F\n{\n*Option: A\n{\n}\n*Option: A\n{\n", 6, "defined twice"},
        {"*Feature: %Spool\n{\n", 1, "belong to the core"},
        {"*Feature: Bad.Name\n{\n", 1, "letters, digits"},
        {"*Feature:\n{\n", 1, "missing or too long"},
        {"*MasterUnits: PAIR(600)\n", 1, "PAIR(x, y)"},
        {"*MasterUnits: (600, 600)\n", 1, "PAIR(x, y)"},
        {"*MasterUnits: PAIR(0, 600)\n", 1, "positive"},
        {"*MasterUnits: PAIR(600, -1)\n", 1, "PAIR(x, y)"},
        {"*MasterUnits: PAIR(1234567890, 1)\n", 1, "PAIR(x, y)"},
        {"*Feature: F\n{\n*rcNameID: x\n", 3, "number or =NAME"},
        {"*Feature: F\n{\n*rcNameID: =\n", 3, "number or =NAME"},
        {"*Feature: F\n{\n*Name: \"open\n", 3, "not closed"},
        {"*Feature: F\n{\n*Option: A\n{\n*PrintableArea: PAIR(1, x)\n", 5, "PAIR(x, y)"},
        {"*Feature: F\n{\n*Option: A\n{\n*DPI: 600\n", 5, "PAIR(x, y)"},
        {"*Feature: F\n{\n*Option: A\n{\n*OptionID: -4\n", 5, "*OptionID: needs a number"},
        {"*Feature: F\n{\n*Option: A\n{\n*OptionID: 1234567890\n", 5, "needs a number"},
    };
    for (const Case& c : cases) {
        auto r = ReadGpd(c.text);
        const GpdError* e = std::get_if<GpdError>(&r);
        // Ends the test at a text that reads without error, since e is dereferenced next.
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(e->line, c.line) << c.text;
        EXPECT_NE(e->message.find(c.message), std::string::npos) << c.text << ": " << e->message;
    }
}

TEST(GpdReader, KeepsWithinItsBounds) {
    // The file, a feature and an option, then skipped blocks up to the depth limit.
    auto nested = [](size_t blocks) {
        std::string text = "*Feature: F\n{\n*Option: A\n{\n";
        for (size_t i = 0; i < blocks; ++i) text += "*Block: x\n{\n";
        for (size_t i = 0; i < blocks + 2; ++i) text += "}\n";
        return text;
    };
    // The feature, the option and 30 skipped blocks make 32 open blocks, exactly the limit. The
    // next call opens a 33rd.
    EXPECT_TRUE(std::holds_alternative<GpdFile>(ReadGpd(nested(kMaxGpdDepth - 2))));
    auto r = ReadGpd(nested(kMaxGpdDepth - 1));
    ASSERT_TRUE(std::holds_alternative<GpdError>(r));
    EXPECT_NE(std::get<GpdError>(r).message.find("too deeply"), std::string::npos);

    std::string name(kMaxGpdNameLength, 'N');
    GpdFile longest = Read("*Feature: " + name +
                           "\n{\n*Option: A\n{\n*PageDimensions: PAIR(999999999, 0)\n}\n}\n");
    ASSERT_EQ(longest.features.size(), 1u);
    EXPECT_EQ(longest.features[0].name, name);
    // Nine digits are the most a number may have. Zero is accepted here, unlike in master units.
    EXPECT_EQ(longest.features[0].options[0].pageDimensions, (GpdPair{999999999, 0}));

    std::string many;
    // Runs to 513 features, one over the limit. The names differ and each feature has an option,
    // so that no other error comes first.
    for (size_t i = 0; i <= kMaxGpdFeatures; ++i)
        many += "*Feature: F" + std::to_string(i) + "\n{\n*Option: A\n{\n}\n}\n";
    r = ReadGpd(many);
    ASSERT_TRUE(std::holds_alternative<GpdError>(r));
    EXPECT_EQ(std::get<GpdError>(r).message, "too many features");

    std::string options = "*Feature: F\n{\n";
    // The feature is left open on purpose of brevity: the 513th option is refused before the end
    // of the text is reached.
    for (size_t i = 0; i <= kMaxGpdOptions; ++i)
        options += "*Option: O" + std::to_string(i) + "\n{\n}\n";
    r = ReadGpd(options);
    ASSERT_TRUE(std::holds_alternative<GpdError>(r));
    EXPECT_EQ(std::get<GpdError>(r).message, "too many options");

    // The '{' matters: names are checked when the block opens, and without it the error would be
    // the missing block instead of the 65 characters.
    std::string longName = "*Feature: " + std::string(kMaxGpdNameLength + 1, 'N') + "\n{\n";
    r = ReadGpd(longName);
    ASSERT_TRUE(std::holds_alternative<GpdError>(r));

    r = ReadGpd(std::string(kMaxGpdBytes + 1, '\n'));
    ASSERT_TRUE(std::holds_alternative<GpdError>(r));
    EXPECT_EQ(std::get<GpdError>(r).line, 0u);
    EXPECT_TRUE(std::holds_alternative<GpdFile>(ReadGpd(std::string(kMaxGpdBytes, '\n'))));
}

}  // namespace
}  // namespace qz::unidrv
