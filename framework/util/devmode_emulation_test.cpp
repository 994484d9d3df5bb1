/*
 * Tests the DEVMODE emulation at two levels. The EmulationLines tests hand section text straight
 * to ApplyEmulationSection and check the resulting settings and value maps. The EmulationFile
 * tests write ".cfg" files on the fixture's machine, load them through CDevmodeEmulation and check
 * its queries, including what they answer when nothing is loaded. Most tests are tables of cases
 * run in a loop, with the input printed on failure so that the broken row can be told.
 */
#include "framework/util/devmode_emulation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/util/spooler_info.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

// The section's lines as the profile call hands them over: each ended by a NUL.
std::u16string Section(const std::vector<std::string>& lines) {
    // The NUL is added as a single character, because appending a literal "\0" would add nothing.
    std::u16string out;
    for (const std::string& l : lines) out += qz::ToUtf16(l) + u'\0';
    return out;
}

// Starts from a fresh definition each time, so the cases cannot influence one another.
DmeDefinition Parse(const std::vector<std::string>& lines) {
    DmeDefinition d = MakeStartDefinition();
    ApplyEmulationSection(d, Section(lines));
    return d;
}

// Applies one line per case and reads back one setting. A refused line must leave the start value,
// which is 1 for collate.merge and -1 for settings the item does not allow.
TEST(EmulationLines, SettingsFromCfgLines) {
    // Names the member to read, since a case can only hold plain data for it.
    enum Field { kMergeF, kModeF, kDefaultF, kWindowsF };
    struct Case {
        const char* line;
        int item;
        Field field;
        SHORT expected;
    };
    // The refused values differ from 1 wherever they would read as a number, so a line taken by
    // mistake shows up. 0x7FFF and 32768 test both sides of the largest setting.
    const Case cases[] = {
        // Good lines.
        {"collate.merge=2", kDmeCollate, kMergeF, 2},
        {"collate.merge=0x2", kDmeCollate, kMergeF, 2},
        {"collate.merge=0X1f", kDmeCollate, kMergeF, 31},
        {"COLLATE.MERGE=3", kDmeCollate, kMergeF, 3},
        {"collate.merge=0", kDmeCollate, kMergeF, 0},
        {"collate.merge=0x7FFF", kDmeCollate, kMergeF, 32767},
        {"collate.default=1", kDmeCollate, kDefaultF, 1},
        {"resolution.mode=1", kDmeResolution, kModeF, 1},
        {"resolution.default=600", kDmeResolution, kDefaultF, 600},
        {"bin.WindowsValue=1", kDmeBin, kWindowsF, 1},
        {"media.windowsvalue=1", kDmeMedia, kWindowsF, 1},
        {"color.mode=2", kDmeColor, kModeF, 2},
        // Malformed values: the line counts as absent, the start value stays.
        {"collate.merge=-1", kDmeCollate, kMergeF, 1},
        {"collate.merge=+2", kDmeCollate, kMergeF, 1},
        {"collate.merge= 2", kDmeCollate, kMergeF, 1},
        {"collate.merge=2 ", kDmeCollate, kMergeF, 1},
        {"collate.merge=", kDmeCollate, kMergeF, 1},
        {"collate.merge=0x", kDmeCollate, kMergeF, 1},
        {"collate.merge=2x", kDmeCollate, kMergeF, 1},
        {"collate.merge=0x2g", kDmeCollate, kMergeF, 1},
        {"collate.merge=1.5", kDmeCollate, kMergeF, 1},
        {"collate.merge=\xEF\xBC\x92", kDmeCollate, kMergeF, 1},  // a full-width digit
        {"collate.merge=2=3", kDmeCollate, kMergeF, 1},
        {"collate.merge=32768", kDmeCollate, kMergeF, 1},       // beyond a 16-bit setting
        {"collate.merge=4294967296", kDmeCollate, kMergeF, 1},  // beyond 32 bits
        {"collate.merge=0x100000000", kDmeCollate, kMergeF, 1},
        {"collate.merge=99999999999999999999", kDmeCollate, kMergeF, 1},
        // Keys that are not the setting's.
        {"collate.merge2=5", kDmeCollate, kMergeF, 1},
        {"xcollate.merge=5", kDmeCollate, kMergeF, 1},
        {"collate merge=5", kDmeCollate, kMergeF, 1},
        {"collate.merge 5", kDmeCollate, kMergeF, 1},
        {"=5", kDmeCollate, kMergeF, 1},
        // Settings the item does not allow.
        {"collate.mode=5", kDmeCollate, kModeF, -1},
        {"collate.WindowsValue=1", kDmeCollate, kWindowsF, -1},
        {"color.merge=1", kDmeColor, kMergeF, -1},
        {"color.default=1", kDmeColor, kDefaultF, -1},
        {"fields.merge=1", kDmeFields, kMergeF, -1},
        {"resolution.WindowsValue=1", kDmeResolution, kWindowsF, -1},
    };
    for (const Case& c : cases) {
        const DmeDefinition d = Parse({c.line});
        const DmeItem& item = d.items[c.item];
        const SHORT got = c.field == kMergeF     ? item.merge
                          : c.field == kModeF    ? item.mode
                          : c.field == kDefaultF ? item.defaultValue
                                                 : item.windowsValue;
        EXPECT_EQ(got, c.expected) << c.line;
    }
}

// The two lines after "bin.merge=2" hold no number, one being negative and one empty, so the
// search backwards has to pass both and settle on 2.
TEST(EmulationLines, LastParsableLineWinsForSettings) {
    const DmeDefinition d =
        Parse({"bin.merge=0", "bin.merge=2", "bin.merge=-3", "BIN.Merge=", "other=1"});
    EXPECT_EQ(d.items[kDmeBin].merge, 2);
    EXPECT_EQ(d.items[kDmeBin].modified, 1u);
    // Ignored lines change nothing and mark nothing.
    const DmeDefinition untouched = Parse({"bin.merge=x", "media.PAPER_OHP=", "color.merge=1"});
    // Covers three reasons to ignore a line: an unparsable setting, an empty mapping and a setting
    // that color does not allow.
    for (const DmeItem& item : untouched.items) EXPECT_EQ(item.modified, 0u) << item.code;
}

// Pins the values the other tests take for granted, such as the merge settings of 1 for collate,
// resolution and bin and 0 for media.
TEST(EmulationLines, StartDefinition) {
    const DmeDefinition d = MakeStartDefinition();
    EXPECT_EQ(d.sectionFound, 0u);
    EXPECT_EQ(d.itemCount, kDmeItemCount);
    const struct {
        DWORD code;
        SHORT merge, defaultValue, mode, windowsValue;
        size_t mapSize;
    } expected[] = {{6, -1, -1, -1, -1, 18}, {18, 1, 0, -1, -1, 2}, {14, 1, 0, 0, -1, 0},
                    {13, 1, 0, -1, 0, 20},   {24, 0, 0, -1, 0, 9},  {15, -1, -1, 0, -1, 0}};
    // The expected rows stand in item index order; the map sizes equal the number of tokens of
    // each item, and are 0 for resolution and color.
    for (int i = 0; i < kDmeItemCount; ++i) {
        const DmeItem& item = d.items[i];
        EXPECT_EQ(item.code, expected[i].code);
        EXPECT_EQ(item.merge, expected[i].merge) << i;
        EXPECT_EQ(item.defaultValue, expected[i].defaultValue) << i;
        EXPECT_EQ(item.mode, expected[i].mode) << i;
        EXPECT_EQ(item.windowsValue, expected[i].windowsValue) << i;
        EXPECT_EQ(item.valueMap.size(), expected[i].mapSize) << i;
        EXPECT_EQ(item.modified, 0u);
        for (const DmeValueRecord& r : item.valueMap) {
            // A "fields" record holds an action in place of an incoming value, and it starts at 0.
            // Its differs flag is therefore set from the start, as the field bits are not 0.
            if (i == kDmeFields)
                EXPECT_EQ(r.incomingValue, 0u);
            else
                EXPECT_EQ(r.incomingValue, r.driverValue);
            EXPECT_EQ(r.differs, r.incomingValue != r.driverValue);
        }
    }
}

// Runs lines through ApplyEmulationSection and one incoming value through MapValue, so each row
// checks the built map and the lookup order together.
TEST(EmulationLines, ValueMappingFromCfgLines) {
    struct Case {
        std::vector<std::string> lines;
        int item;
        DWORD incoming;
        DWORD expected;
    };
    // A few rows need tracing. With WindowsValue=1, "bin.LARGECAPACITY=11" replaces the first
    // record for 11, {4, 11}, by {11, 11}, so 11 stays 11. After COLLATE_TRUE=2 no record takes 1
    // any more, yet 1 still comes out, unchanged, because the default is 0. COLLATE_FALSE=5 gives
    // 0 although the default is 1, since a mapping to 0 is still a mapping.
    const Case cases[] = {
        {{}, kDmeBin, 14, 14},  // no mapping, default 0: unchanged
        {{}, kDmeBin, 3, 3},
        {{"bin.TRAY1=14"}, kDmeBin, 14, 1},
        {{"bin.TRAY1=14", "bin.TRAY1=15"}, kDmeBin, 14, 1},
        {{"bin.TRAY1=14", "bin.TRAY1=15"}, kDmeBin, 15, 1},
        {{"bin.tray2-1=0x1E"}, kDmeBin, 30, 265},
        {{"bin.TRAY2=20", "bin.TRAY3=20"}, kDmeBin, 20, 2},  // the later token takes it over
        {{"bin.TRAY1=-14", "bin.TRAY1= 14"}, kDmeBin, 14, 14},
        {{"bin.TRAY9=14"}, kDmeBin, 14, 14},
        {{"bin.default=7"}, kDmeBin, 99, 7},
        {{"bin.default=7"}, kDmeBin, 1, 1},  // a mapping comes before the default
        {{"bin.WindowsValue=1"}, kDmeBin, 14, 1},
        {{"bin.WindowsValue=1"}, kDmeBin, 8, 1},
        {{"bin.WindowsValue=1"}, kDmeBin, 6, 4},
        {{"bin.WindowsValue=1"}, kDmeBin, 11, 4},  // the differing mapping wins
        {{"bin.WindowsValue=1"}, kDmeBin, 268, 268},
        {{"bin.WindowsValue=1", "bin.TRAY1=20"}, kDmeBin, 20, 1},
        {{"bin.WindowsValue=1", "bin.LARGECAPACITY=11"}, kDmeBin, 11, 11},
        {{"bin.WindowsValue=2"}, kDmeBin, 14, 14},
        {{"media.WindowsValue=1"}, kDmeMedia, 2, 515},
        {{"media.WindowsValue=1"}, kDmeMedia, 17, 530},
        {{"media.WindowsValue=1"}, kDmeMedia, 513, 513},  // table replaced: no identity left
        {{"media.PAPER_THICK=0x10"}, kDmeMedia, 16, 514},
        {{"media.PAPER_DEFINE5=1"}, kDmeMedia, 1, 530},
        {{"media.PAPER_DEFINE6=1"}, kDmeMedia, 1, 1},
        {{"collate.COLLATE_TRUE=2"}, kDmeCollate, 2, 1},
        {{"collate.COLLATE_TRUE=2"}, kDmeCollate, 1, 1},
        {{"collate.COLLATE_TRUE=2", "collate.COLLATE_TRUE=3"}, kDmeCollate, 3, 1},
        {{"collate.COLLATE_TRUE=2", "collate.COLLATE_TRUE=3"}, kDmeCollate, 2, 2},
        {{"collate.COLLATE_FALSE=5", "collate.default=1"}, kDmeCollate, 5, 0},
        {{"collate.default=1"}, kDmeCollate, 9, 1},
    };
    for (const Case& c : cases) {
        const DmeDefinition d = Parse(c.lines);
        EXPECT_EQ(CDevmodeEmulation::MapValue(d.items[c.item], c.incoming), c.expected)
            << ::testing::PrintToString(c.lines) << " " << c.incoming;
    }
}

// The mode follows the same rule as the item settings, with the last parsable line winning, but it
// is cut to its low byte instead of being refused: 0x101 is taken as 1.
TEST(EmulationLines, FormDatabaseMode) {
    struct Case {
        std::vector<std::string> lines;
        BYTE mode;
    };
    const Case cases[] = {
        {{}, 0},
        {{"formdb.mode=1"}, 1},
        {{"FORMDB.MODE=0x1"}, 1},
        {{"formdb.mode=0x101"}, 1},  // the low byte
        {{"formdb.mode=2"}, 2},
        {{"formdb.mode=1", "formdb.mode=-1"}, 1},
        {{"formdb.mode=1", "formdb.mode=0"}, 0},
        {{"formdb.merge=1"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.lines).formDbMode, c.mode) << ::testing::PrintToString(c.lines);
}

TEST(EmulationLines, OddSectionTexts) {
    // No final NUL, empty lines, lines without '=', a NUL in the middle.
    using namespace std::string_literals;
    // The `s` suffix is needed: it keeps the NULs inside the literal, where a plain pointer would
    // end the text at the first one. The last line has no NUL behind it and must still be read.
    const std::u16string text =
        u"garbage\0\0=\0bin.TRAY1\0bin.TRAY1=14\0bin.TRAY2=15\0bin.TRAY3=16"s;
    DmeDefinition d = MakeStartDefinition();
    ApplyEmulationSection(d, text);
    EXPECT_EQ(CDevmodeEmulation::MapValue(d.items[kDmeBin], 14), 1u);
    EXPECT_EQ(CDevmodeEmulation::MapValue(d.items[kDmeBin], 15), 3u);
    EXPECT_EQ(CDevmodeEmulation::MapValue(d.items[kDmeBin], 16), 2u);
    // Applying an empty text to the same definition must not undo the earlier mappings.
    ApplyEmulationSection(d, std::u16string_view());
    EXPECT_EQ(CDevmodeEmulation::MapValue(d.items[kDmeBin], 14), 1u);
}

// Checks that the cap limits the map of one item without stopping the rest of the section from
// being read.
TEST(EmulationLines, ManyMappingsAreCapped) {
    std::vector<std::string> lines;
    // The numbers start at 1000, clear of the bin start values, which end at 272, so each line
    // needs a new record.
    for (int i = 0; i < 5000; ++i) lines.push_back("bin.TRAY4=" + std::to_string(1000 + i));
    lines.push_back("media.PAPER_OHP=70000");
    const DmeDefinition d = Parse(lines);
    // The 20 start records leave room for 1004 of the 5000 lines, that is for the numbers 1000 to
    // 2003.
    EXPECT_EQ(d.items[kDmeBin].valueMap.size(), kDmeMaxValueMapRecords);
    // The first lines were taken, the ones beyond the cap skipped.
    EXPECT_EQ(CDevmodeEmulation::MapValue(d.items[kDmeBin], 1000), 257u);
    // 5999 belongs to a skipped line and the default is 0, so it comes back unchanged.
    EXPECT_EQ(CDevmodeEmulation::MapValue(d.items[kDmeBin], 5999), 5999u);
    // Other items still read their lines.
    EXPECT_EQ(CDevmodeEmulation::MapValue(d.items[kDmeMedia], 70000), 516u);
}

// Definitions loaded from ".cfg" files on a machine.
class EmulationFile : public qztest::MachineTest {
  protected:
    // Returns the path so that it can go straight to the constructor. Cases that leave the name
    // out share one path, so each must load its file before the next one is written.
    std::u16string WriteCfg(const std::string& text, const char16_t* name = u"C:\\cfg\\model.cfg") {
        writeFile(name, text);
        return name;
    }
};

// Goes the whole way with the sample driver package: finds its ".cfg" through the printer, loads
// section 1 and checks settings, translated values and fields against each other.
TEST_F(EmulationFile, SampleDefinition) {
    qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", u"Sample");
    std::u16string name = u"Sample";
    HANDLE printer = nullptr;
    // OpenPrinterW takes a non-const name, which is why the name is held in a std::u16string.
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    const std::u16string cfg = FindDependentFileByExtension(printer, u".cfg");
    // Closed before the path is checked, so a failed assertion does not leave the printer open.
    ClosePrinter(printer);
    ASSERT_FALSE(cfg.empty());

    CDevmodeEmulation emulation(cfg.c_str(), 1);
    EXPECT_EQ(emulation.GetHeaderWord(), 1u);
    EXPECT_TRUE(emulation.IsFormDbMode());
    SHORT value = 0;
    EXPECT_EQ(emulation.LookupValue(kDmeCollate, &value), kDmeSuccess);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(emulation.GetModeValue(kDmeColor, &value), kDmeSuccess);
    EXPECT_EQ(value, 2);

    // The first three members go into the DEVMODE; the last three are what must be there after
    // translation.
    struct Case {
        SHORT collate, source;
        DWORD media;
        SHORT newCollate, newSource;
        DWORD newMedia;
    };
    // The last row has values that come through unchanged: source 261 and media 600.
    const Case cases[] = {
        {2, DMBIN_CASSETTE, DMMEDIA_GLOSSY, 1, DMBIN_UPPER, 514},
        {0, 15, DMMEDIA_USER, 0, DMBIN_MIDDLE, 526},
        {1, 20, DMMEDIA_TRANSPARENCY, 1, 257, 515},
        {1, DMBIN_ENVMANUAL, DMMEDIA_STANDARD, 1, DMBIN_MANUAL, 513},
        {1, 261, 600, 1, 261, 600},
    };
    for (const Case& c : cases) {
        // The structure is zeroed and dmSize covers all of it, so all three fields are translated.
        DEVMODEW dm{};
        dm.dmSize = sizeof dm;
        dm.dmCollate = c.collate;
        dm.dmDefaultSource = c.source;
        dm.dmMediaType = c.media;
        EXPECT_EQ(emulation.TranslateDevmode(&dm), kDmeSuccess);
        EXPECT_EQ(dm.dmCollate, c.newCollate) << c.source;
        EXPECT_EQ(dm.dmDefaultSource, c.newSource) << c.source;
        EXPECT_EQ(dm.dmMediaType, c.newMedia) << c.source;
    }
    DWORD fields = 0;
    EXPECT_EQ(
        emulation.EvaluateItems(
            DM_ORIENTATION | DM_COLLATE | DM_MEDIATYPE | DM_COPIES | DM_DITHERTYPE, 1, &fields),
        kDmeSuccess);
    // DM_COPIES passes through, while orientation and dither type are cleared and DM_ICMMETHOD is
    // added. Collate has merge 2 here and its value 1 maps to 1, so DM_COLLATE is cleared as well.
    EXPECT_EQ(fields, DM_COPIES | DM_ICMMETHOD | DM_MEDIATYPE | DM_PRINTQUALITY | DM_YRESOLUTION |
                          DM_DEFAULTSOURCE);
}

// Each case writes a section, loads it and compares the whole field mask, so a bit changed by
// accident fails as well as a missing one.
TEST_F(EmulationFile, FieldsToKeepFromCfgFiles) {
    // The bits that the start definition sets whatever comes in, because collate, resolution and
    // bin start with merge 1. Media starts with 0, which is why DM_MEDIATYPE disappears in the
    // first row.
    constexpr DWORD kAlwaysSet = DM_COLLATE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_DEFAULTSOURCE;
    struct Case {
        const char* lines;
        DWORD fields;
        SHORT collate;
        DWORD expected;
    };
    // The rows with collate.merge=2 show both directions: incoming 2 maps to 1 and clears
    // DM_COLLATE, incoming 0 maps to 0 and sets it. Merge 5 leaves the bit as it came, so it is
    // tried with the bit clear and with it set.
    const Case cases[] = {
        {"", DM_ORIENTATION | DM_MEDIATYPE, 1, DM_ORIENTATION | kAlwaysSet},
        {"fields.ORIENTATION=1", DM_ORIENTATION | DM_COPIES, 1, DM_COPIES | kAlwaysSet},
        {"fields.ORIENTATION=2", 0, 1, DM_ORIENTATION | kAlwaysSet},
        {"fields.ORIENTATION=3", DM_ORIENTATION, 1, DM_ORIENTATION | kAlwaysSet},
        {"fields.DITHERTYPE=2\nfields.dithertype=1", DM_DITHERTYPE, 1, kAlwaysSet},
        {"fields.ICMMETHOD=2\nfields.FORMNAME=1", DM_FORMNAME, 1, DM_ICMMETHOD | kAlwaysSet},
        {"collate.merge=0x2\ncollate.COLLATE_TRUE=2", DM_COLLATE, 2, kAlwaysSet & ~DM_COLLATE},
        {"collate.merge=2", 0, 0, kAlwaysSet},
        {"collate.merge=0", DM_COLLATE, 1, kAlwaysSet & ~DM_COLLATE},
        {"collate.merge=5", 0, 1, kAlwaysSet & ~DM_COLLATE},
        {"collate.merge=5", DM_COLLATE, 1, kAlwaysSet},
        {"media.merge=1", DM_MEDIATYPE, 1, DM_MEDIATYPE | kAlwaysSet},
        {"bin.merge=0", DM_DEFAULTSOURCE, 1, kAlwaysSet & ~DM_DEFAULTSOURCE},
        {"resolution.merge=2", DM_PRINTQUALITY | DM_YRESOLUTION, 1,
         kAlwaysSet & ~(DM_PRINTQUALITY | DM_YRESOLUTION)},
    };
    for (const Case& c : cases) {
        const std::u16string path = WriteCfg(std::string("[DME,1]\n") + c.lines + "\n");
        CDevmodeEmulation emulation(path.c_str(), 1);
        // Starts with a value no case expects, so an output that was not written cannot pass.
        DWORD fields = 0xDEAD;
        EXPECT_EQ(emulation.EvaluateItems(c.fields, c.collate, &fields), kDmeSuccess);
        EXPECT_EQ(fields, c.expected) << c.lines;
    }
}

// Uses bin.merge as the witness: its start value is 1, so 0 shows that the lines of the right
// section were applied.
TEST_F(EmulationFile, SectionLookup) {
    struct Case {
        const char* text;
        int number;
        DWORD header;
        SHORT binMerge;
    };
    // "[DME,10]" must not match number 1, and the empty section "[DME,1]" must count as found
    // although it changes nothing. Where two sections exist, only the one asked for may be read,
    // hence 0 and not 2.
    const Case cases[] = {
        {"[DME,1]\nbin.merge=0\n", 1, 1, 0},
        {"[dme,1]\nbin.merge=0\n", 1, 1, 0},  // found whatever the case
        {"[DME,2]\nbin.merge=0\n[DME,1]\nbin.merge=2\n", 2, 1, 0},
        {"[DME,2]\nbin.merge=0\n", 1, 0, 1},  // no section: start values
        {"[DME,10]\nbin.merge=0\n", 1, 0, 1},
        {"[DME]\nbin.merge=0\n", 1, 0, 1},
        {"bin.merge=0\n", 1, 0, 1},
        {"", 1, 0, 1},
        {"[DME,1]\n", 1, 1, 1},
        {"[DME,-1]\nbin.merge=0\n", -1, 1, 0},
        {"\xEF\xBB\xBF[DME,1]\r\nbin.merge = 0\r\n", 1, 1, 0},  // BOM, CR LF, blanks around '='
    };
    for (const Case& c : cases) {
        const std::u16string path = WriteCfg(c.text);
        CDevmodeEmulation emulation(path.c_str(), c.number);
        // A readable file always gives a definition here, even without the section; only the
        // header word tells the two apart.
        ASSERT_NE(emulation.GetDefinition(), nullptr) << c.text;
        EXPECT_EQ(emulation.GetHeaderWord(), c.header) << c.text;
        // -7 is not an expected result, so a query that writes nothing is noticed.
        SHORT merge = -7;
        EXPECT_EQ(emulation.LookupValue(kDmeBin, &merge), kDmeSuccess);
        EXPECT_EQ(merge, c.binMerge) << c.text;
    }
}

// Checks that a UTF-16 file reaches the parser as the same text as a single-byte one.
TEST_F(EmulationFile, Utf16File) {
    // The byte order mark of little-endian UTF-16; the low byte of each character therefore comes
    // first below.
    std::string bytes = "\xFF\xFE";
    for (char c : std::string("[DME,1]\r\nmedia.merge=1\r\nformdb.mode=1\r\n")) {
        bytes += c;
        // The high byte, which is 0 because the text is plain ASCII.
        bytes += '\0';
    }
    const std::u16string path = WriteCfg(bytes);
    CDevmodeEmulation emulation(path.c_str(), 1);
    SHORT merge = 0;
    EXPECT_EQ(emulation.LookupValue(kDmeMedia, &merge), kDmeSuccess);
    EXPECT_EQ(merge, 1);
    EXPECT_TRUE(emulation.IsFormDbMode());
}

// Covers four ways to end up without a definition, namely a missing file, a folder, an oversized
// file and a null path, and checks that each query then refuses to answer.
TEST_F(EmulationFile, NothingLoaded) {
    // Puts a file below the path so that "folder.cfg" is itself a folder, which must be turned
    // down despite its extension.
    writeFile(u"C:\\cfg\\folder.cfg\\inside.txt", "x");
    // The filler alone is as long as the limit, so the lines around it push the file over. It sits
    // in a comment line behind valid settings, so only the size can be the reason for refusing it.
    const std::u16string big =
        WriteCfg("[DME,1]\nformdb.mode=1\n;" + std::string(kDmeMaxFileBytes, 'x') + "\n",
                 u"C:\\cfg\\big.cfg");
    for (const char16_t* path : {u"C:\\cfg\\missing.cfg", u"C:\\cfg\\folder.cfg", big.c_str(),
                                 static_cast<const char16_t*>(nullptr)}) {
        CDevmodeEmulation emulation(path, 1);
        // The null path needs its own text, as it cannot be converted.
        const std::string what = path ? qz::ToUtf8(path) : "null";
        EXPECT_EQ(emulation.GetDefinition(), nullptr) << what;
        EXPECT_EQ(emulation.GetHeaderWord(), 0u);
        EXPECT_FALSE(emulation.IsFormDbMode());
        SHORT value = 5;
        EXPECT_EQ(emulation.LookupValue(kDmeBin, &value), kDmeNoDefinition);
        EXPECT_EQ(emulation.GetModeValue(kDmeColor, &value), kDmeNoDefinition);
        // Neither of the two refused queries may have touched the output.
        EXPECT_EQ(value, 5);
        DWORD fields = 0;
        EXPECT_EQ(emulation.EvaluateItems(0, 0, &fields), kDmeNoDefinition);
        DEVMODEW dm{};
        dm.dmSize = sizeof dm;
        EXPECT_EQ(emulation.TranslateDevmode(&dm), kDmeNoDefinition);
        DWORD count = 0;
        DmeValuePair* pairs = nullptr;
        EXPECT_EQ(emulation.GetChangedValueMap(kDmeBin, &count, &pairs), kDmeNoDefinition);
    }
    // Just under the limit still loads.
    const std::u16string fits =
        WriteCfg("[DME,1]\nformdb.mode=1\n;" + std::string(kDmeMaxFileBytes - 40, 'x') + "\n",
                 u"C:\\cfg\\fits.cfg");
    // The text around the filler takes 24 bytes, so this file ends 16 bytes below the limit and
    // its setting must be seen.
    EXPECT_TRUE(CDevmodeEmulation(fits.c_str(), 1).IsFormDbMode());
}

// Checks which items each query accepts, by running both over all items and over an index on
// either side of the valid range.
TEST_F(EmulationFile, QuestionsAndTheirItems) {
    const std::u16string path =
        WriteCfg("[DME,1]\nresolution.merge=0\nresolution.mode=3\nmedia.merge=1\ncolor.mode=2\n");
    CDevmodeEmulation emulation(path.c_str(), 1);
    struct Case {
        int item;
        LONG lookup;
        SHORT merge;
        LONG mode;
        SHORT modeValue;
    };
    // Resolution is the only item that answers both queries. The refused ones expect 0, the value
    // set before the call, since a refusal writes nothing.
    const Case cases[] = {
        {-1, kDmeItemNotAllowed, 0, kDmeItemNotAllowed, 0},
        {kDmeFields, kDmeItemNotAllowed, 0, kDmeItemNotAllowed, 0},
        {kDmeCollate, kDmeSuccess, 1, kDmeItemNotAllowed, 0},
        {kDmeResolution, kDmeSuccess, 0, kDmeSuccess, 3},
        {kDmeBin, kDmeSuccess, 1, kDmeItemNotAllowed, 0},
        {kDmeMedia, kDmeSuccess, 1, kDmeItemNotAllowed, 0},
        {kDmeColor, kDmeItemNotAllowed, 0, kDmeSuccess, 2},
        {6, kDmeItemNotAllowed, 0, kDmeItemNotAllowed, 0},
    };
    for (const Case& c : cases) {
        SHORT value = 0;
        EXPECT_EQ(emulation.LookupValue(c.item, &value), c.lookup) << c.item;
        EXPECT_EQ(value, c.merge) << c.item;
        // Cleared again so that the merge value read before cannot pass for the mode.
        value = 0;
        EXPECT_EQ(emulation.GetModeValue(c.item, &value), c.mode) << c.item;
        EXPECT_EQ(value, c.modeValue) << c.item;
    }
    // A null output gives the same code as a missing definition, even though one is loaded here.
    EXPECT_EQ(emulation.LookupValue(kDmeBin, nullptr), kDmeNoDefinition);
    EXPECT_EQ(emulation.GetModeValue(kDmeColor, nullptr), kDmeNoDefinition);
    EXPECT_EQ(emulation.EvaluateItems(0, 0, nullptr), kDmeNoDefinition);
    EXPECT_EQ(emulation.TranslateDevmode(nullptr), kDmeNoDefinition);
    EXPECT_FALSE(emulation.IsFormDbMode());

    // After the definition is freed, the object must answer like one that never loaded a file.
    emulation.FreeDefinition();
    SHORT value = 0;
    EXPECT_EQ(emulation.GetHeaderWord(), 0u);
    EXPECT_EQ(emulation.LookupValue(kDmeBin, &value), kDmeNoDefinition);
}

// Checks the content, the order and the ownership of the block that GetChangedValueMap hands out.
TEST_F(EmulationFile, ChangedValueMaps) {
    const std::u16string path = WriteCfg(
        "[DME,1]\nbin.TRAY1=14\nbin.TRAY1=15\nmedia.PAPER_OHP=2\ncollate.COLLATE_TRUE=2\n");
    CDevmodeEmulation emulation(path.c_str(), 1);
    struct Case {
        int item;
        LONG result;
        std::vector<std::pair<DWORD, DWORD>> pairs;
    };
    // Pairs are {driver value, incoming value} in map order. The two TRAY1 lines each add a record
    // behind the identity ones, which are left out because their values do not differ.
    const Case cases[] = {
        {kDmeCollate, kDmeSuccess, {{1, 2}}},
        {kDmeBin, kDmeSuccess, {{1, 14}, {1, 15}}},
        {kDmeMedia, kDmeSuccess, {{516, 2}}},
        {kDmeFields, kDmeItemNotAllowed, {}},
        {kDmeResolution, kDmeItemNotAllowed, {}},
        {kDmeColor, kDmeItemNotAllowed, {}},
        {-3, kDmeItemNotAllowed, {}},
    };
    for (const Case& c : cases) {
        DWORD count = 77;
        DmeValuePair* pairs = nullptr;
        ASSERT_EQ(emulation.GetChangedValueMap(c.item, &count, &pairs), c.result) << c.item;
        // A refused item hands out no block, so there is nothing to compare or free.
        if (c.result != kDmeSuccess) continue;
        std::vector<std::pair<DWORD, DWORD>> got;
        for (DWORD i = 0; i < count; ++i)
            got.emplace_back(pairs[i].driverValue, pairs[i].incomingValue);
        EXPECT_EQ(got, c.pairs) << c.item;
        // The block must hold the pairs and nothing more. GlobalFree, which returns null on
        // success, shows that the caller can release it this way.
        EXPECT_EQ(GlobalSize(pairs), count * sizeof(DmeValuePair));
        EXPECT_EQ(GlobalFree(pairs), nullptr);
    }
    DWORD count = 0;
    DmeValuePair* pairs = nullptr;
    EXPECT_EQ(emulation.GetChangedValueMap(kDmeBin, nullptr, &pairs), kDmeNoDefinition);
    EXPECT_EQ(emulation.GetChangedValueMap(kDmeBin, &count, nullptr), kDmeNoDefinition);

    // Nothing changed: no block and a count of 0.
    const std::u16string plain = WriteCfg("[DME,1]\nbin.merge=1\n", u"C:\\cfg\\plain.cfg");
    CDevmodeEmulation unchanged(plain.c_str(), 1);
    count = 9;
    // Points somewhere other than null, so the check below proves that the call itself cleared the
    // pointer.
    pairs = reinterpret_cast<DmeValuePair*>(&count);
    EXPECT_EQ(unchanged.GetChangedValueMap(kDmeMedia, &count, &pairs), kDmeSuccess);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pairs, nullptr);
}

// Translates the same input under different dmSize values; a field that the size does not fully
// cover must keep its incoming value.
TEST_F(EmulationFile, TranslateHonoursTheDevmodeSize) {
    const std::u16string path = WriteCfg(
        "[DME,1]\ncollate.COLLATE_TRUE=2\nbin.TRAY2=14\nmedia.PAPER_THICK=3\nmedia.default=513\n");
    CDevmodeEmulation emulation(path.c_str(), 1);
    struct Case {
        WORD size;
        SHORT collate, source;
        DWORD media;
    };
    // The sizes lie on both sides of the ends of the fields: dmDefaultSource ends at byte 90,
    // dmCollate at 102 and dmMediaType at 200. At 101, for example, the source is already
    // translated while collate stays 2.
    const Case cases[] = {
        {sizeof(DEVMODEW), 1, 3, 514},
        {200, 1, 3, 514},
        {199, 1, 3, 3},  // dmMediaType not present
        {102, 1, 3, 3},
        {101, 2, 3, 3},  // dmCollate not present
        {90, 2, 3, 3},
        {89, 2, 14, 3},
        {0, 2, 14, 3},
    };
    for (const Case& c : cases) {
        DEVMODEW dm{};
        // Only the stated size shrinks, not the structure, so the fields beyond it can still be
        // read back and compared.
        dm.dmSize = c.size;
        dm.dmCollate = 2;
        dm.dmDefaultSource = 14;
        dm.dmMediaType = 3;
        EXPECT_EQ(emulation.TranslateDevmode(&dm), kDmeSuccess);
        EXPECT_EQ(dm.dmCollate, c.collate) << c.size;
        EXPECT_EQ(dm.dmDefaultSource, c.source) << c.size;
        EXPECT_EQ(dm.dmMediaType, c.media) << c.size;
    }
    // Unknown incoming values: the item's default when set, else unchanged.
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    // -1 is looked up as 0xFFFF, finds no mapping and no default, and becomes -1 again when stored
    // as a SHORT.
    dm.dmCollate = -1;
    dm.dmDefaultSource = 999;
    dm.dmMediaType = 0xFFFFFFFF;
    EXPECT_EQ(emulation.TranslateDevmode(&dm), kDmeSuccess);
    EXPECT_EQ(dm.dmCollate, -1);
    EXPECT_EQ(dm.dmDefaultSource, 999);
    // Media alone has a default in this file, so its unknown value becomes 513 while the other two
    // stay as they were.
    EXPECT_EQ(dm.dmMediaType, 513u);
}

}  // namespace
}  // namespace Qzpf
