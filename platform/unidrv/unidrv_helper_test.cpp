/*
 * Checks the GPD-backed core helper against the sample driver files and small GPD texts written
 * inline. The fixture makes one helper from the sample GPD for each test, and the tests read it
 * back through the interface: the feature list, the defaults, the geometry and the bytes it keeps
 * in a DEVMODE. Others cover foreign or truncated DEVMODEs, injected faults, opening from a file
 * and the public fields that follow the chosen options.
 */
#include "platform/unidrv/unidrv_helper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/com/core_helper_base.h"
#include "platform/com/core_helper_seams.h"
#include "platform/com/testing/core_helper_answers.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace qz::unidrv {
namespace {

// Binary mode keeps the DEVMODE samples byte for byte. A file that cannot be opened gives an empty
// string, not an error, so callers notice it only through their own checks.
std::string ReadSample(const std::string& name) {
    std::ifstream in(qztest::sourceDir() / "samples" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UnidrvHelperTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::string error;
        ASSERT_EQ(CreateUnidrvCoreHelper(ReadSample("qzsample/qzsample.gpd"), &helper_, &error),
                  S_OK)
            << error;
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, and helper_ may then still be
        // null.
        if (helper_ != nullptr) helper_->Release();
        MachineTest::TearDown();
    }
    std::vector<std::string> Options(PCSTR feature) { return qztest::OptionsOf(helper_, feature); }
    // Gives the option's name, or "hr " and the HRESULT as a decimal number when the call fails,
    // which lets the tests compare failures as strings too.
    std::string Option(const DEVMODEW* dm, DWORD size, PCSTR feature) {
        return qztest::OptionOf(helper_, dm, size, feature);
    }

    IPrintCoreHelperUni* helper_ = nullptr;
};

TEST_F(UnidrvHelperTest, ListsTheGpdFeaturesThenTheCoresOwn) {
    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(helper_->EnumFeatures(&names, &count), S_OK);
    // The order matters as well as the names, because a feature's position decides its slot in the
    // DEVMODE's core part.
    EXPECT_EQ(std::vector<std::string>(names, names + count),
              (std::vector<std::string>{"RESDLL", "Orientation", "InputBin", "Resolution",
                                        "PaperSize", "Duplex", "Collate", "Halftone",
                                        "IsSetByPrintTicket", "%MetafileSpooling"}));
    EXPECT_EQ(Options("Duplex"), (std::vector<std::string>{"NONE", "VERTICAL", "HORIZONTAL"}));
    EXPECT_EQ(Options("IsSetByPrintTicket"), (std::vector<std::string>{"False", "True"}));
    EXPECT_EQ(Options("%MetafileSpooling"), (std::vector<std::string>{"True", "False"}));
    // These are read with a null DEVMODE of size 0, for which the helper answers with its
    // defaults.
    struct Default {
        PCSTR feature;
        const char* option;
    };
    for (const Default& d :
         {Default{"PaperSize", "A4"}, Default{"Duplex", "NONE"}, Default{"InputBin", "AUTO"},
          Default{"Orientation", "PORTRAIT"}, Default{"Resolution", "DPI600"},
          Default{"Halftone", "HT_AUTO"}, Default{"IsSetByPrintTicket", "False"},
          Default{"%MetafileSpooling", "True"}})
        EXPECT_EQ(Option(nullptr, 0, d.feature), d.option);
}

// Every option the plug-in description ties to a GPD option names one that exists.
TEST_F(UnidrvHelperTest, CarriesEveryOptionThePluginDescriptionMapsTo) {
    // A feature's map names a GPD feature, an option's map one of its options.
    std::vector<std::string> known;
    const PCSTR* features = nullptr;
    DWORD count = 0;
    ASSERT_EQ(helper_->EnumFeatures(&features, &count), S_OK);
    for (DWORD i = 0; i < count; ++i) {
        known.push_back(features[i]);
        for (const std::string& o : Options(features[i])) known.push_back(o);
    }
    // Captures the first run of non-space characters after the keyword's colon. Feature and option
    // names share one list, so a match may be either.
    const std::regex map(R"(\*GPDKeywordMap:\s*(\S+))");
    size_t seen = 0;
    for (const char* file :
         {"qzsample/qzsample.dqd", "qzsample/qzsample.dqdt", "qzsample/qzsample.dqds"}) {
        std::string text = ReadSample(file);
        for (std::sregex_iterator it(text.begin(), text.end(), map), end; it != end; ++it, ++seen)
            EXPECT_NE(std::find(known.begin(), known.end(), (*it)[1].str()), known.end())
                << (*it)[1].str() << " in " << file;
    }
    // Without a minimum count the test would pass if the files were empty or the pattern matched
    // nothing.
    EXPECT_GE(seen, 8u);
}

TEST_F(UnidrvHelperTest, GpdGeometryIsReachableThroughTheHelper) {
    const GpdFile* gpd = GetGpdFile(helper_);
    ASSERT_NE(gpd, nullptr);
    // Master units are counted per inch, so the LETTER size below is 10200 / 1200 = 8.5 by 13200 /
    // 1200 = 11 inches.
    EXPECT_EQ(gpd->masterUnits, (GpdPair{1200, 1200}));
    const GpdFeature* paper = gpd->FindFeature("PaperSize");
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->options[5].name, "LETTER");
    EXPECT_EQ(paper->options[5].pageDimensions, (GpdPair{10200, 13200}));
    EXPECT_EQ(GetGpdFile(nullptr), nullptr);
}

TEST_F(UnidrvHelperTest, DevmodeCorePartHasItsSizeWordWhereThePluginsReadIt) {
    std::vector<BYTE> dm = BuildDefaultDevMode(helper_, u"QZ Sample 5500");
    auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
    ASSERT_EQ(dm.size(), size_t{devmode->dmSize} + devmode->dmDriverExtra);
    const size_t extra = devmode->dmSize;
    // The size word is 16 bits, low byte first, at offset 8 of the core part, which starts right
    // after the public fields.
    EXPECT_EQ(dm[extra + 8] | dm[extra + 9] << 8, devmode->dmDriverExtra);
    // 12-byte header, one slot per feature (nine), padded to a multiple of four
    // so the plug-ins' block after it starts aligned.
    EXPECT_EQ(devmode->dmDriverExtra, 32u);
    const DWORD size = static_cast<DWORD>(dm.size());
    EXPECT_EQ(Option(devmode, size, "PaperSize"), "A4");

    PRINT_FEATURE_OPTION pairs[] = {{"PaperSize", "LETTER"}, {"Duplex", "HORIZONTAL"}};
    // The result starts at 9 so that a call which never writes it cannot pass the check.
    DWORD written = 0, result = 9;
    ASSERT_EQ(helper_->SetOptions(devmode, size, TRUE, pairs, 2, &written, &result), S_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(result, SETOPTIONS_RESULT_NO_CONFLICT);
    // Slots are two bytes wide and follow the 12-byte header, so feature 4 is at 12 + 8 = 20 and
    // Duplex, feature 5, at 22, where HORIZONTAL is option 2.
    EXPECT_EQ(dm[extra + 12 + 2 * 4], 5);  // PaperSize is feature 4; LETTER its option 5
    EXPECT_EQ(dm[extra + 12 + 2 * 5], 2);
    EXPECT_EQ(Option(devmode, size, "Duplex"), "HORIZONTAL");
    // SetOptions changed only the buffer; the helper's own defaults stay as they were.
    EXPECT_EQ(Option(nullptr, 0, "Duplex"), "NONE");

    // The plug-ins' private block follows the core part; the helper reads its own part only.
    dm.resize(dm.size() + 56, 0xAB);
    // The resize may have moved the bytes, so the pointer is taken again before use. dmDriverExtra
    // then grows by the same 56 bytes to keep the DEVMODE's sizes consistent.
    devmode = reinterpret_cast<DEVMODEW*>(dm.data());
    devmode->dmDriverExtra += 56;
    EXPECT_EQ(Option(devmode, static_cast<DWORD>(dm.size()), "PaperSize"), "LETTER");
    EXPECT_TRUE(BuildDefaultDevMode(nullptr, u"x").empty());
}

// The fixtures' core parts are filler of another core: the helper does not read them.
TEST_F(UnidrvHelperTest, FixtureDevmodesOfAnotherCorePartAreForeign) {
    std::string bytes = ReadSample("devmodes/unidrv.bin");
    // The size is checked before the bytes are treated as a DEVMODEW. A complete DEVMODE with a
    // foreign core part gives E_FAIL, a truncated one E_INVALIDARG.
    ASSERT_GT(bytes.size(), sizeof(DEVMODEW));
    std::vector<BYTE> dm(bytes.begin(), bytes.end());
    EXPECT_EQ(
        Option(reinterpret_cast<DEVMODEW*>(dm.data()), static_cast<DWORD>(dm.size()), "PaperSize"),
        "hr " + std::to_string(E_FAIL));
    std::string truncated = ReadSample("devmodes/unidrv_truncated.bin");
    dm.assign(truncated.begin(), truncated.end());
    EXPECT_EQ(
        Option(reinterpret_cast<DEVMODEW*>(dm.data()), static_cast<DWORD>(dm.size()), "PaperSize"),
        "hr " + std::to_string(E_INVALIDARG));
}

TEST_F(UnidrvHelperTest, FailuresCanBeInjected) {
    ASSERT_TRUE(core::seams::ThrowFromMethod(helper_, "GetOption"));
    PCSTR option = nullptr;
    EXPECT_THROW(helper_->GetOption(nullptr, 0, "Duplex", &option), core::seams::HelperFault);
    // The second injection on the same method replaces the first, so GetOption now returns the
    // error where it threw before.
    ASSERT_TRUE(core::seams::FailMethod(helper_, "GetOption", E_FAIL));
    EXPECT_EQ(helper_->GetOption(nullptr, 0, "Duplex", &option), E_FAIL);
}

TEST_F(UnidrvHelperTest, OpensGpdFilesOnTheMachine) {
    writeFile(u"C:\\Drivers\\qzsample.gpd", ReadSample("qzsample/qzsample.gpd"));
    IPrintCoreHelperUni* fromFile = nullptr;
    ASSERT_EQ(CreateUnidrvCoreHelperFromFile(u"C:\\Drivers\\qzsample.gpd", &fromFile), S_OK);
    void* unknown = nullptr;
    ASSERT_EQ(fromFile->QueryInterface(IID_IPrintCoreHelperUni, &unknown), S_OK);
    EXPECT_EQ(unknown, fromFile);
    // QueryInterface added a second reference, so two releases are needed and the last one reports
    // 0.
    EXPECT_EQ(fromFile->Release(), 1u);
    EXPECT_EQ(fromFile->Release(), 0u);

    std::string error;
    EXPECT_EQ(CreateUnidrvCoreHelperFromFile(u"C:\\Drivers\\missing.gpd", &fromFile, &error),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The pointer still held the released helper's address, so this shows that the output is
    // cleared before the file is read.
    EXPECT_EQ(fromFile, nullptr);
    EXPECT_FALSE(error.empty());

    writeFile(u"C:\\Drivers\\broken.gpd", "*Feature: F\n{\n*Option: A\n");
    EXPECT_EQ(CreateUnidrvCoreHelperFromFile(u"C:\\Drivers\\broken.gpd", &fromFile, &error),
              E_INVALIDARG);
    EXPECT_EQ(error, "line 3: *Option: A has no '{' block");
    // A null output pointer is refused before the text or the path is looked at, so the empty GPD
    // and the absent file play no part.
    EXPECT_EQ(CreateUnidrvCoreHelper("", nullptr), E_POINTER);
    EXPECT_EQ(CreateUnidrvCoreHelperFromFile(u"C:\\x.gpd", nullptr), E_POINTER);
}

// At a sheet's OK the public print quality, y resolution and default source
// follow the chosen resolution's "*DPI:" and paper source's "*OptionID:",
// as far as a 16-bit field holds them; a value past it leaves the field.
TEST_F(UnidrvHelperTest, ThePublicResolutionAndSourceFollowTheChosenOptions) {
    struct Case {
        const char* dpi;
        const char* id;
        SHORT quality, y;  // 0: left as it was
        SHORT source;
    };
    // 32767 is the largest value a SHORT holds. The two resolutions are written together or not at
    // all, so 600 with 32768 leaves both at 0, while the source is judged separately and still
    // becomes 7.
    for (const Case& c : {Case{"1200, 600", "258", 1200, 600, 258},
                          Case{"32767, 32767", "32767", 32767, 32767, 32767},
                          Case{"32768, 600", "32768", 0, 0, 0}, Case{"600, 32768", "7", 0, 0, 7}}) {
        SCOPED_TRACE(std::string(c.dpi) + " / " + c.id);
        // Each feature has a single option, which is therefore the default and the chosen one.
        const std::string gpd =
            std::string("*Feature: Resolution\n{\n*Option: R\n{\n*DPI: PAIR(") + c.dpi +
            ")\n}\n}\n*Feature: InputBin\n{\n*Option: B\n{\n*OptionID: " + c.id + "\n}\n}\n";
        IPrintCoreHelperUni* helper = nullptr;
        std::string error;
        ASSERT_EQ(CreateUnidrvCoreHelper(gpd, &helper, &error), S_OK) << error;
        std::vector<BYTE> devmode = BuildDefaultDevMode(helper, u"P");
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        // BuildDefaultDevMode has already filled these fields, so they are cleared to show what
        // the sync call alone writes.
        dm->dmPrintQuality = 0;
        dm->dmYResolution = 0;
        dm->dmDefaultSource = 0;
        dm->dmFields = 0;
        qz::core::SyncPublicFieldsFromCorePart(helper, dm, static_cast<DWORD>(devmode.size()));
        EXPECT_EQ(dm->dmPrintQuality, c.quality);
        EXPECT_EQ(dm->dmDefaultSource, c.source);
        EXPECT_EQ((dm->dmFields & DM_PRINTQUALITY) != 0, c.quality != 0);
        EXPECT_EQ((dm->dmFields & DM_DEFAULTSOURCE) != 0, c.source != 0);
        EXPECT_EQ(dm->dmYResolution, c.y);
        helper->Release();
    }
}

}  // namespace
}  // namespace qz::unidrv
