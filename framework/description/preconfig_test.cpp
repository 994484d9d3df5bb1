// Pre-configuration: the ".cfg" section of the driver, its lines, and the
// description text made from them.
#include "framework/description/preconfig.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace {

using Qzpf::CPreConfigInfo;
using Qzpf::PreConfigMaps;

// Builds a section in the form the parser reads: every line gets its own NUL, then one more NUL
// stands as the empty text that ends the list. {"A=1", "B=2"} becomes "A=1", NUL, "B=2", NUL, NUL.
std::string Section(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (auto l : lines) {
        s += l;
        // Added as a char: appending the literal "\0" would add nothing, since a C string stops at
        // its first NUL.
        s += '\0';
    }
    s += '\0';
    return s;
}

using Map = std::map<std::string, std::string>;

TEST(PreConfigLines, Table) {
    struct Case {
        const char* what;
        std::string section;
        Map display, defaults, enforced;
    };
    // Maps left as {} are checked too, so a skipped line must store nothing anywhere. Aliases and
    // codes meet in one name: "duplex_short" and "2" both give DuplexShortEdge, while 3 gives no
    // entry. In the macro case DuplexLongEdge is expected although the explicit line with code 2
    // comes first. The last case passes a length of 16, exactly the characters of
    // "Duplex.default=1", so the bytes hold no NUL and the value must end where they end.
    const Case cases[] = {
        {"alias for an enforced value",
         Section({"ColorMode.enforced=gray"}),
         {},
         {},
         {{"OutputColor", "Gray"}}},
        {"alias and code agree",
         Section({"Duplex.enforced=duplex_short"}),
         {},
         {},
         {{"Duplex", "DuplexShortEdge"}}},
        {"plain code", Section({"Duplex.enforced=2"}), {}, {}, {{"Duplex", "DuplexShortEdge"}}},
        {"code outside the table", Section({"Duplex.enforced=3"}), {}, {}, {}},
        {"keys without case",
         Section({"duplex.DEFAULT=DUPLEX_LONG"}),
         {},
         {{"Duplex", "DuplexLongEdge"}},
         {}},
        {"two-digit code",
         Section({"Option_Finisher.default=FinisherA"}),
         {},
         {{"Finisher", "AFinisher"}},
         {}},
        {"display values",
         Section({"ColorMode.display=hide", "Duplex.display=2", "JobType.display=1"}),
         {{"OutputColor", "HIDE"}, {"Duplex", "SHOW"}, {"JobType", "DIMOUT"}},
         {},
         {}},
        {"display outside 0-2", Section({"Duplex.display=3"}), {}, {}, {}},
        {"unknown name or kind", Section({"Nothing.default=1", "Duplex.sometimes=1"}), {}, {}, {}},
        {"'=' before '.'", Section({"Duplex=x.1"}), {}, {}, {}},
        {"no '.' or no '='", Section({"Duplex", "Duplex.default"}), {}, {}, {}},
        {"first line wins",
         Section({"Duplex.default=1", "Duplex.default=2"}),
         {},
         {{"Duplex", "DuplexLongEdge"}},
         {}},
        {"memory size",
         Section({"Option_MemorySelect.default=512"}),
         {},
         {{"InstalledMemory", "512MB"}},
         {}},
        {"memory size from an alias",
         Section({"Option_MemorySelect.enforced=on"}),
         {},
         {},
         {{"InstalledMemory", "1MB"}}},
        {"memory text that would inject",
         Section({"Option_MemorySelect.default=512 } *Feature: X {"}),
         {},
         {},
         {}},
        {"memory text with a quote or comment",
         Section({"Option_MemorySelect.default=5\"12", "Option_MemorySelect.enforced=512//x",
                  "Option_MemorySelect.default=-1", "Option_MemorySelect.default="}),
         {},
         {},
         {}},
        {"memory text too long", Section({"Option_MemorySelect.default=1234567890"}), {}, {}, {}},
        {"macro off adds nothing", Section({"SECURE_PRINT=off"}), {}, {}, {}},
        {"macro on adds its lines",
         Section({"SECURE_PRINT=ON"}),
         {{"JobType", "DIMOUT"}, {"HardDisk", "DIMOUT"}},
         {},
         {{"JobType", "SecurePrint"}, {"HardDisk", "True"}}},
        {"macro wins over an explicit line",
         Section({"Duplex.enforced=2", "DUPLEX_PRINT_LONG=1"}),
         {{"Duplex", "DIMOUT"}, {"DuplexOption", "DIMOUT"}},
         {},
         {{"Duplex", "DuplexLongEdge"}, {"DuplexOption", "True"}}},
        {"list without its final NUL",
         std::string("Duplex.default=1", 16),
         {},
         {{"Duplex", "DuplexLongEdge"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case: the parser keeps the first line it sees for a feature, so
        // entries left from an earlier case would win over the ones under test.
        PreConfigMaps maps;
        Qzpf::ParsePreConfigSection(c.section, maps);
        // Comparing whole maps catches a value stored under the wrong kind as well as a missing
        // one.
        EXPECT_EQ(maps.display, c.display);
        EXPECT_EQ(maps.defaults, c.defaults);
        EXPECT_EQ(maps.enforced, c.enforced);
    }
}

// The lines are given as enforced, default, display, but the text comes out as display, default,
// enforced: the order follows the parts, not the section.
TEST(PreConfigText, PartsInOrder) {
    PreConfigMaps maps;
    Qzpf::ParsePreConfigSection(
        Section({"ColorMode.enforced=gray", "Duplex.default=1", "JobType.display=show"}), maps);
    // One enforced value makes three blocks: a feature block with Gray as its default option, a
    // forced array of three constraints that silently change the setting back to Gray, and an
    // array that dims every option other than Gray.
    EXPECT_EQ(Qzpf::BuildPreConfigText(maps),
              "*ForcedConstraintsArray: PreConfig_JobType_display_SHOW\n{\n"
              "*Constraint: LIST(JobType, SHOW, NONE)\n}\n"
              "*Feature: Duplex\n{\n*DefaultOption: DuplexLongEdge\n}\n"
              "*Feature: OutputColor\n{\n*DefaultOption: Gray\n}\n"
              "*ForcedConstraintsArray: PreConfig_OutputColor_enforced_Gray\n{\n"
              "*Constraint: LIST(OutputColor.!Gray, SILENTCHANGE, OutputColor.Gray)\n"
              "*Constraint: LIST(AllProp:OPEN, SILENTCHANGE, OutputColor.Gray)\n"
              "*Constraint: LIST(Printing:START, SILENTCHANGE, OutputColor.Gray)\n}\n"
              "*ConstraintsArray: PreConfig_OutputColor_dimout_Gray\n{\n"
              "*Constraint: LIST(OutputColor.!Gray, DIMOUT, NONE)\n}\n");
    // Empty maps must give no text at all, not empty blocks; WriteText has nothing to write in
    // that case.
    EXPECT_EQ(Qzpf::BuildPreConfigText(PreConfigMaps{}), "");
}

// Stands in for the data manager with a fixed map of current options. A feature that is not in the
// map answers a failure and leaves `option` untouched.
class FakeSettings : public Qzpf::IPreConfigOptionSource {
  public:
    explicit FakeSettings(Map current) : current_(std::move(current)) {}
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        auto it = current_.find(feature);
        // This is E_FAIL. The literal is unsigned, so it is cast to the signed HRESULT, where it
        // is negative and counts as a failure.
        if (it == current_.end()) return static_cast<HRESULT>(0x80004005u);
        option = it->second;
        return 0;
    }

  private:
    Map current_;
};

// Installs driver packages that carry a ".cfg" file and keeps the printer handles open until the
// test ends, since the objects under test are given those handles.
class PreConfigFile : public qztest::MachineTest {
  protected:
    // Puts the driver name into driver.ini and lists m.cfg as a dependent file, which is where a
    // null `cfgPath` makes CPreConfigInfo look. The printer is called "P" whatever the driver is,
    // so a second call in one test installs under the same printer name.
    HANDLE InstallWithCfg(const std::u16string& driver, const std::string& cfg) {
        qztest::TempDir package;
        package.write("driver.ini",
                      "[Driver]\nName=" + qz::ToUtf8(driver) + "\nDependentFiles=m.dqd,m.cfg\n");
        package.write("m.dqd", "*Product: \"P\"\n");
        package.write("m.cfg", cfg);
        qz::InstallDriverPackage(package.path(), u"P");
        // OpenPrinterW takes a writable string, so the name needs a buffer of its own; a literal
        // would not convert.
        std::u16string name = u"P";
        HANDLE h = nullptr;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a handle.
        EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
        handles_.push_back(h);
        return h;
    }
    void TearDown() override {
        // Handles are closed before the base fixture is torn down, the reverse of the order in
        // which they were made.
        for (HANDLE h : handles_) ClosePrinter(h);
        qztest::MachineTest::TearDown();
    }
    // Every handle from InstallWithCfg lands here and is closed by TearDown; a test that closed
    // one itself would close it twice.
    std::vector<HANDLE> handles_;
};

// "Model X-1/B" becomes "Model_X_1_B": the blank, '-' and '/' each turn into '_', which picks the
// second section of the file.
TEST_F(PreConfigFile, SectionChosenByDriverNameElseDefault) {
    HANDLE h =
        InstallWithCfg(u"Model X-1/B",
                       "[DEFAULT]\nDuplex.default=2\n[Model_X_1_B]\nColorMode.enforced=gray\n"
                       "ColorMode.display=show\n");
    CPreConfigInfo info(h, nullptr);
    std::string option;
    EXPECT_TRUE(info.GetEnforcedValue("OutputColor", option));
    EXPECT_EQ(option, "Gray");
    // The driver's own section replaces [DEFAULT] and is not merged with it, so the Duplex line
    // there has no effect.
    EXPECT_FALSE(info.GetDefaultValue("Duplex", option));
    EXPECT_TRUE(info.IsDisplayShown("OutputColor"));
    EXPECT_FALSE(info.IsDisplayShown("Duplex"));

    // Three current states: the enforced option is set, another option is set, and the source
    // cannot answer.
    FakeSettings gray(Map{{"OutputColor", "Gray"}}), color(Map{{"OutputColor", "Color"}}),
        none(Map{});
    EXPECT_TRUE(info.IsEnforcedInEffect("OutputColor", "Gray", gray));
    EXPECT_FALSE(info.IsEnforcedInEffect("OutputColor", "Gray", color));
    // The current option matches the one asked about, but the enforced option is Gray, so
    // agreement with the settings alone is not enough.
    EXPECT_FALSE(info.IsEnforcedInEffect("OutputColor", "Color", color));
    // GetOption fails for the empty source, which counts as not in effect.
    EXPECT_FALSE(info.IsEnforcedInEffect("OutputColor", "Gray", none));
    // Gray is stored as an enforced value only; the default check must not look in that map.
    EXPECT_FALSE(info.IsDefaultInEffect("OutputColor", "Gray", gray));

    // This file has no section for "Other_Model", so [DEFAULT] is read and code 2 gives
    // DuplexShortEdge.
    HANDLE other = InstallWithCfg(u"Other Model", "[DEFAULT]\nDuplex.default=2\n");
    CPreConfigInfo fallback(other, nullptr);
    EXPECT_TRUE(fallback.GetDefaultValue("Duplex", option));
    EXPECT_EQ(option, "DuplexShortEdge");
    FakeSettings shortEdge(Map{{"Duplex", "DuplexShortEdge"}});
    EXPECT_TRUE(fallback.IsDefaultInEffect("Duplex", "DuplexShortEdge", shortEdge));
}

TEST_F(PreConfigFile, WriteTextMakesATemporaryDescriptionFile) {
    HANDLE h = InstallWithCfg(u"Temp Model", "[Temp_Model]\nMONOCOLOR_PRINT=1\n");
    CPreConfigInfo info(h, nullptr);
    std::u16string path;
    ASSERT_TRUE(info.WriteText(path));
    const size_t slash = path.find_last_of(u'\\');
    // Must stop here on failure: npos + 1 wraps to 0, and the next check would then read the start
    // of the whole path.
    ASSERT_NE(slash, std::u16string::npos);
    EXPECT_EQ(path.substr(slash + 1, 3), u"DQD");
    EXPECT_EQ(readFile(path), info.Text());
    // The text parses as description text.
    Qzpf::CDqdTree tree(path);
    // WriteText leaves the file to its caller, so the test removes it; success also shows that the
    // file was there.
    EXPECT_TRUE(DeleteFileW(path.c_str()));

    // "nothing=1" has no kind and stores nothing, so the maps stay empty and WriteText must answer
    // false even though the file and its section exist.
    HANDLE empty = InstallWithCfg(u"Empty Model", "[Empty_Model]\nnothing=1\n");
    CPreConfigInfo nothing(empty, nullptr);
    EXPECT_FALSE(nothing.WriteText(path));
    // The printer behind `h` has a ".cfg" file with usable content, yet an explicit path that does
    // not exist leaves the enforced map empty: there is no fallback to the driver's own file.
    CPreConfigInfo missing(h, u"C:\\no\\such.cfg");
    EXPECT_TRUE(missing.Maps().enforced.empty());
}

}  // namespace
