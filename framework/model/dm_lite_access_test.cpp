/*
 * Tests the light option access class against the places an option value can live: the public
 * DEVMODE, the private block behind it, printer data and a core driver's helper. The first fixture
 * builds a description from inline text, creates an accessor over its own DEVMODE and byte block,
 * loads the feature lists, then changes those bytes and compares answers. Feature-data caches on
 * the printer may replace the described lists, but only when their mark and entries fit. A second
 * fixture checks that the accessor and the DEVMODE store compute the same offsets. The core kind
 * is process-wide state, so it must be set before lists are loaded.
 */
#include "framework/model/dm_lite_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <vector>

#include "framework/description/feature_data_cache.h"
#include "framework/model/core_kind.h"
#include "framework/model/testing/fake_core_helper.h"
#include "framework/model/testing/small_description.h"
#include "framework/storage/printer_driver_settings.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/printer_data.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"

namespace Qzpf {
namespace {

// Load stamps this on the description. The cache tests then mark the printer with the same number
// to make its caches current, or with the number plus one to make them stale.
constexpr DWORD kSignature = 0x5A5A1234;

// DEVMODE-kept features with "*DMOrder:" texts 10, 9 and 99; a printer-data
// feature; a public one; core-mapped ones; and the tray lock of customized drivers.
constexpr char kDescription[] = R"(
*Product: "Lite"
*Feature: Quality
{
    *OEMDataType: OEMDM_MUST
    *DataType: DWORD
    *DMOrder: 10
    *DefaultOption: Normal
    *Option: Normal { *Value: 0 }
    *Option: Fine { *Value: 1 }
}
*Feature: Density
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD
    *DMOrder: 9
    *Option: Light { *Value: 0 }
    *Option: Dark { *Value: 7 }
}
*Feature: Triple
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD(3)
    *DMOrder: 99
    *Option: Zero { *Value: 0 }
    *Option: Two { *Value: 2 }
}
*Feature: Owner
{
    *OEMDataType: PRINTERDATA
    *DefaultOption: Guest
    *Option: Guest
    *Option: Admin
}
*Feature: Account
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *Option: Off
}
*Feature: Sheets
{
    *OEMDataType: PUBDM
    *Option: One
    *Option: Two
}
*Feature: Stapling
{
    *GPDKeywordMap: Staple
    *PPDKeywordMap: QZStaple
    *Option: None
    {
        *GPDKeywordMap: NONE
        *PPDKeywordMap: False
    }
    *Option: Corner
    {
        *GPDKeywordMap: TOPLEFT
        *PPDKeywordMap: True
    }
}
*Feature: Media
{
    *GPDKeywordMap: PaperSize
    *Option: A4
    *Option: Letter
}
*Feature: InputBin
{
    *CustomizeFlag: NotChange
    *DefaultOption: Tray2
    *Option: Tray1 { *DdmMap: 259 }
    *Option: Tray2 { *DdmMap: 0x105 }
}
*Feature: Color
{
    *CustomizeFlag: NotChange
    *DefaultOption: Mono
    *CustomizedDefault: Color
    *Option: Mono
    *Option: Color
}
)";

// Holds the DEVMODE and the private block that the accessors work on directly: bytes changed after
// Make are seen by the next read, and values set through the accessor show up in devmode_ and
// block_.
class LiteAccessTest : public modeltest::SmallDescriptionTest {
  protected:
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        // The package has to be installed before OpenPrinterW can find the printer by this name.
        // Full access is requested because later tests write printer data through the handle.
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", u"Lite");
        std::u16string name = u"Lite";
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
        // The core kind belongs to the process, not to the fixture, so the old value is kept here
        // and put back in TearDown; otherwise it would leak into tests that run later.
        previousCore_ = GetProcessCoreKind();
        SetProcessCoreKind(kCoreKindUnidrv);
        std::memset(&devmode_, 0, sizeof devmode_);
        devmode_.dmSize = sizeof(DEVMODEW);
        devmode_.dmDriverExtra = 0;
        devmode_.dmCopies = 3;
        devmode_.dmDefaultSource = 7;
        // Room for exactly the three DEVMODE-kept features of kDescription: Quality takes 4 bytes,
        // Density 2 and Triple 3 * 2 = 6, which makes 12.
        block_.assign(kPrivateDataOffset + 12, 0);
    }
    void TearDown() override {
        SetProcessCoreKind(previousCore_);
        // The handle is still null when SetUp stopped at its assertion, because TearDown runs even
        // then.
        if (printer_) ClosePrinter(printer_);
        SmallDescriptionTest::TearDown();
    }

    // The extra text goes behind the features, so a test can add a global line or another feature.
    // The tests use the returned pointer without deleting it.
    CDeviceDescription_PlugIn* Load(const std::string& extra = "") {
        auto* d = Describe(std::string(kDescription) + extra);
        d->SetSignature(kSignature);
        return d;
    }
    // Loads the lists before handing the accessor out, since the kept features and their offsets
    // come from them. userLists also brings in EXTERNAL_PRINTERDATA features such as Account.
    // Without a core, core-mapped features cannot be read or set.
    std::unique_ptr<CDMLiteAccess> Make(CDeviceDescription_PlugIn* d, bool userLists = false,
                                        IPrintCoreHelper* core = nullptr) {
        auto lite = std::make_unique<CDMLiteAccess>(printer_, d, &devmode_, block_, core);
        EXPECT_TRUE(lite->LoadFeatureLists(userLists));
        return lite;
    }
    // Offsets count from the start of the data area, not of the block. Copying bytes instead of
    // casting the pointer also works for offsets that are not aligned for the type.
    void PutWord(DWORD offset, WORD value) {
        std::memcpy(block_.data() + kPrivateDataOffset + offset, &value, sizeof value);
    }
    void PutDword(DWORD offset, DWORD value) {
        std::memcpy(block_.data() + kPrivateDataOffset + offset, &value, sizeof value);
    }
    // One 32-byte cache entry as the settings stores write it.
    static void AddEntry(std::vector<BYTE>& bytes, DWORD feature, DWORD elementSize, DWORD count,
                         DWORD offset, DWORD dataType = 4, DWORD defaultNode = 0) {
        // The order of these eight words is the entry's format. A value's byte size is not stored;
        // it is elementSize times count, so Owner's 2 and 32 stand for 64 bytes.
        const DWORD words[8] = {feature, defaultNode, 0, dataType, elementSize, count, offset, 0};
        const auto* p = reinterpret_cast<const BYTE*>(words);
        bytes.insert(bytes.end(), p, p + sizeof words);
    }
    DWORD FeatureIndex(CDeviceDescription_PlugIn* d, const char* name) {
        DqdNodeRef node;
        EXPECT_EQ(d->FindChild(nullptr, &node, "*Feature:", name), S_OK);
        return node.index;
    }
    // Index 0 asks for the first child with the keyword, so for Density and "*Option:" this gives
    // the record of Light.
    DWORD FirstChild(CDeviceDescription_PlugIn* d, const char* feature, const char* keyword) {
        DqdNodeRef node{0, FeatureIndex(d, feature)};
        DqdNodeRef child;
        EXPECT_EQ(d->FindNthChild(&node, &child, keyword, 0), S_OK);
        return child.index;
    }
    // Keeps the order of the list, so comparing the names checks the sequence as well as the
    // membership.
    static std::vector<std::string> Names(const std::vector<LiteFeatureRecord>& list) {
        std::vector<std::string> names;
        for (const auto& r : list) names.push_back(r.name);
        return names;
    }

    HANDLE printer_ = nullptr;
    int previousCore_ = kCoreKindNone;
    DEVMODEW devmode_{};
    std::vector<BYTE> block_;
};

// The order values compare as text: "10" comes before "9", and "9" before "99", where numbers
// would give 9, 10, 99. Offsets are running sums of the sizes in that order: 0, then 0 + 4 = 4,
// then 4 + 2 = 6. A change to this order moves every value in the block.
TEST_F(LiteAccessTest, DevmodeKeptFeaturesAreOrderedByTheirOrderText) {
    auto lite = Make(Load());
    const auto& kept = lite->DevmodeKept();
    ASSERT_EQ(Names(kept), (std::vector<std::string>{"Quality", "Density", "Triple"}));
    EXPECT_EQ(kept[0].size, 4u);
    EXPECT_EQ(kept[0].offset, 0u);
    EXPECT_EQ(kept[1].size, 2u);
    EXPECT_EQ(kept[1].offset, 4u);
    EXPECT_EQ(kept[2].size, 6u);
    EXPECT_EQ(kept[2].offset, 6u);
    EXPECT_EQ(Names(lite->PrinterDataKept()), (std::vector<std::string>{"Owner"}));
    EXPECT_EQ(Names(lite->PublicKept()), (std::vector<std::string>{"Sheets"}));

    // Account is kept as EXTERNAL_PRINTERDATA, which is listed only when the user lists are asked
    // for.
    auto withUsers = Make(Load(), true);
    EXPECT_EQ(Names(withUsers->PrinterDataKept()), (std::vector<std::string>{"Owner", "Account"}));
}

TEST_F(LiteAccessTest, PrivateBlockValuesBecomeOptions) {
    auto lite = Make(Load());
    // The accessor already exists, so these writes also show that it reads the block at the time
    // of the call. Offsets 0, 4 and 6 belong to Quality, Density and Triple.
    PutDword(0, 1);
    PutWord(4, 7);
    PutWord(6, 2);  // part of a 6-byte value: not read as a number
    std::string option;
    EXPECT_EQ(lite->GetOption("Quality", option), S_OK);
    EXPECT_EQ(option, "Fine");
    EXPECT_EQ(lite->GetOption("Density", option), S_OK);
    EXPECT_EQ(option, "Dark");
    // The first word holds 2, which is the value of Two, yet the answer is Zero, the first option:
    // a value of several words is not matched against the options' numbers.
    EXPECT_EQ(lite->GetOption("Triple", option), S_OK);
    EXPECT_EQ(option, "Zero");
    PutDword(0, 5);  // no option has the value
    // 5 matches neither 0 nor 1. A number without an option is a failure and does not fall back to
    // the default option Normal.
    EXPECT_EQ(lite->GetOption("Quality", option), E_FAIL);

    // Numbers are written in the value's own width when no other place takes them.
    EXPECT_EQ(lite->SetOptionInt("Density", 0x10001), S_OK);
    // 0x10001 is cut to the 16 bits of Density, leaving 0x0001, stored low byte first as 1 and 0.
    // The lost upper half must not reach offset 6, where Triple starts.
    EXPECT_EQ(block_[kPrivateDataOffset + 4], 1);
    EXPECT_EQ(block_[kPrivateDataOffset + 5], 0);
    EXPECT_EQ(block_[kPrivateDataOffset + 6], 2);  // the next value is untouched
    // Setting a number on the 6-byte value reports success but writes nothing: the byte is still
    // 2, not 9.
    EXPECT_EQ(lite->SetOptionInt("Triple", 9), S_OK);
    EXPECT_EQ(block_[kPrivateDataOffset + 6], 2);
}

TEST_F(LiteAccessTest, ABlockTooShortForAValueIsNeverReadPastItsEnd) {
    auto lite = Make(Load());
    // Exactly as many bytes as the data area needs for Quality and Density only.
    std::vector<BYTE> shortBlock(kPrivateDataOffset + 6, 0);
    // Sets the low byte of Quality's DWORD, so the value reads as 1 and gives Fine.
    shortBlock[kPrivateDataOffset] = 1;
    lite->SetPrivateDevmode(shortBlock);
    std::string option;
    EXPECT_EQ(lite->GetOption("Quality", option), S_OK);
    EXPECT_EQ(option, "Fine");
    // Triple needs data bytes 6 to 11, but the data area ends after byte 5. Both reading and
    // writing have to refuse, while Quality, which lies wholly inside, still works.
    EXPECT_EQ(lite->GetOption("Triple", option), E_FAIL);
    EXPECT_EQ(lite->SetOptionInt("Triple", 2), E_FAIL);
    std::vector<BYTE> headerOnly(20, 0);
    lite->SetPrivateDevmode(headerOnly);
    EXPECT_EQ(lite->GetOption("Quality", option), E_FAIL);
    // An empty block is allowed as an argument; each private value then fails on reading and on
    // writing.
    lite->SetPrivateDevmode({});
    EXPECT_EQ(lite->GetOption("Density", option), E_FAIL);
    EXPECT_EQ(lite->SetOptionInt("Density", 1), E_FAIL);
}

// Two neighbouring BYTE values sit at offsets 0 and 1. Reading Toner any wider would mix in
// Saver's byte, and reading Saver any wider would run off the block.
TEST_F(LiteAccessTest, OneByteValuesReadOneByte) {
    const char* bytes = R"(
*Feature: Toner
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DMOrder: 1
    *Option: Off { *Value: 0 }
    *Option: On { *Value: 1 }
}
*Feature: Saver
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DMOrder: 2
    *Option: Off { *Value: 0 }
    *Option: On { *Value: 1 }
}
)";
    // Exactly the header and the two bytes: a wider read would leave the block.
    block_.assign(kPrivateDataOffset + 2, 1);
    CDMLiteAccess lite(printer_, Describe(bytes), &devmode_, block_, nullptr);
    lite.LoadFeatureLists(false);
    std::string option;
    EXPECT_EQ(lite.GetOption("Toner", option), S_OK);
    EXPECT_EQ(option, "On");
    EXPECT_EQ(lite.GetOption("Saver", option), S_OK);
    EXPECT_EQ(option, "On");
    // 0x100 cut to one byte is 0, so Toner becomes 0 while Saver's byte stays 1. Success is
    // returned although the upper bits are dropped.
    EXPECT_EQ(lite.SetOptionInt("Toner", 0x100), S_OK);
    EXPECT_EQ(block_[kPrivateDataOffset], 0);
    EXPECT_EQ(block_[kPrivateDataOffset + 1], 1);
}

TEST_F(LiteAccessTest, PrinterDataValuesElseTheDefault) {
    auto lite = Make(Load());
    std::string option;
    // Nothing is stored for Owner yet, so the answer is its "*DefaultOption:".
    EXPECT_EQ(lite->GetOption("Owner", option), S_OK);
    EXPECT_EQ(option, "Guest");
    ASSERT_TRUE(SetPrinterDataString(printer_, u"DriverSettings", u"Owner", u"Admin"));
    // The same accessor sees the new string, so printer data is read on each call and not kept
    // from the time the lists were loaded.
    EXPECT_EQ(lite->GetOption("Owner", option), S_OK);
    EXPECT_EQ(option, "Admin");

    auto withUsers = Make(Load(), true);
    EXPECT_EQ(withUsers->GetOption("Account", option), E_FAIL);  // no value, no default
}

TEST_F(LiteAccessTest, PublicFieldsAndTheCoreDriver) {
    modeltest::FakeCoreHelperUni core;
    core.AddFeature("Staple", {"NONE", "TOPLEFT"});
    auto lite = Make(Load(), false, &core);
    // Set after the accessor was made. The size handed to the core below includes these 20 bytes,
    // so it is worked out at the call and not at construction.
    devmode_.dmDriverExtra = 20;

    LONG copies = 0;
    // The description has no Copies feature; the number comes straight from dmCopies, which SetUp
    // set to 3.
    EXPECT_EQ(lite->GetOptionInt("Copies", &copies), S_OK);
    EXPECT_EQ(copies, 3);
    // A core feature answers with an option name, not a number, so the integer form fails even
    // though the core knows the feature.
    EXPECT_EQ(lite->GetOptionInt("Stapling", &copies), E_FAIL);
    EXPECT_EQ(lite->SetOption("Copies", "5"), S_OK);
    EXPECT_EQ(devmode_.dmCopies, 5);
    EXPECT_EQ(lite->SetOptionInt("Copies", 6), S_OK);
    EXPECT_EQ(devmode_.dmCopies, 6);

    // Core features go through the keyword map with the whole DEVMODE.
    std::string option;
    // Names are translated both ways under the Unidrv core: Stapling is asked for as Staple, and
    // the core's NONE comes back as None.
    EXPECT_EQ(lite->GetOption("Stapling", option), S_OK);
    EXPECT_EQ(option, "None");
    EXPECT_EQ(core.lastGet.devmode, &devmode_);
    EXPECT_EQ(core.lastGet.size, sizeof(DEVMODEW) + 20);
    EXPECT_EQ(core.lastGet.feature, "Staple");
    EXPECT_EQ(lite->SetOption("Stapling", "Corner"), S_OK);
    EXPECT_EQ(core.lastSet.devmode, &devmode_);
    EXPECT_EQ(core.lastSet.size, sizeof(DEVMODEW) + 20);
    EXPECT_EQ(core.lastSet.resolve, FALSE);
    // Only the mapped names reach the core: Stapling and Corner become Staple and TOPLEFT.
    EXPECT_EQ(core.lastSet.pairs,
              (std::vector<std::pair<std::string, std::string>>{{"Staple", "TOPLEFT"}}));
    // An option that the description does not have cannot be mapped, and neither can a feature it
    // does not have; both fail.
    EXPECT_EQ(lite->SetOption("Stapling", "Unknown"), E_FAIL);
    EXPECT_EQ(lite->SetOption("Unmapped", "x"), E_FAIL);

    // The PostScript core's map names other options.
    SetProcessCoreKind(kCoreKindPostScript);
    EXPECT_EQ(lite->SetOption("Stapling", "Corner"), E_INVALIDARG);  // "True" is no option here
    // The request did reach the core, with the names of the PPD map, and the core's own error code
    // was passed back to the caller.
    EXPECT_EQ(core.lastSet.pairs,
              (std::vector<std::pair<std::string, std::string>>{{"QZStaple", "True"}}));

    // A fault inside the core is an answer, never an escape.
    core.ThrowIn("GetOption");
    // The kind is set back so that Stapling maps to Staple again, a feature this fake core has.
    SetProcessCoreKind(kCoreKindUnidrv);
    EXPECT_EQ(lite->GetOption("Stapling", option), E_FAIL);

    CDMLiteAccess noCore(printer_, Load(), &devmode_, block_, nullptr);
    noCore.LoadFeatureLists(false);
    // Core features need a helper. Without one, reading and setting fail, while the public DEVMODE
    // stays reachable.
    EXPECT_EQ(noCore.GetOption("Stapling", option), E_FAIL);
    EXPECT_EQ(noCore.SetOption("Stapling", "Corner"), E_FAIL);
    EXPECT_EQ(noCore.GetPublicDevmode(), &devmode_);
}

// The core drivers' own stand-ins over the sample package's GPD and PPD: the
// option lives in the core part of the DEVMODE.
void ReadAndChangeResolution(CDMLiteAccess& lite, std::vector<BYTE>& dm) {
    // The option is changed in place inside this buffer, which holds the DEVMODE together with the
    // bytes behind it. The buffer must therefore outlive the calls below.
    auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
    // The accessors in CoreStandIns are built with a null DEVMODE, so this has to come before the
    // first option is read.
    lite.SetPublicDevmode(devmode);
    std::string option;
    EXPECT_EQ(lite.GetOption("PrintResolution", option), S_OK);
    EXPECT_EQ(option, "Standard");
    EXPECT_EQ(lite.SetOption("PrintResolution", "Fine"), S_OK);
    EXPECT_EQ(lite.GetOption("PrintResolution", option), S_OK);
    EXPECT_EQ(option, "Fine");
}

// Both keyword maps name the same core options, so one read-and-change routine serves the Unidrv
// and the PostScript core.
constexpr char kResolution[] = R"(
*Feature: PrintResolution
{
    *GPDKeywordMap: Resolution
    *PPDKeywordMap: Resolution
    *Option: Standard
    {
        *GPDKeywordMap: DPI600
        *PPDKeywordMap: DPI600
    }
    *Option: Fine
    {
        *GPDKeywordMap: DPI1200
        *PPDKeywordMap: DPI1200
    }
}
)";

// Widens the path one char at a time, which gives the right UTF-16 text only for ASCII paths.
std::u16string SampleFile(const char* name) {
    const std::string path = (qztest::sourceDir() / "samples" / "qzsample" / name).string();
    return std::u16string(path.begin(), path.end());
}

TEST_F(LiteAccessTest, CoreStandIns) {
    IPrintCoreHelperUni* uni = nullptr;
    ASSERT_EQ(qz::unidrv::CreateUnidrvCoreHelperFromFile(SampleFile("qzsample.gpd"), &uni), S_OK);
    std::vector<BYTE> uniDevmode = qz::unidrv::BuildDefaultDevMode(uni, u"Lite");
    ASSERT_FALSE(uniDevmode.empty());
    {
        // The inner scope ends the accessor before the helper is released below, so it never holds
        // a pointer to a released core.
        CDMLiteAccess lite(printer_, Load(kResolution), nullptr, block_, uni);
        lite.LoadFeatureLists(false);
        ReadAndChangeResolution(lite, uniDevmode);
    }
    uni->Release();

    // Switches the mapping to the PPD keywords before the PostScript accessor is built. TearDown
    // puts the old kind back.
    SetProcessCoreKind(kCoreKindPostScript);
    IPrintCoreHelperPS* ps = nullptr;
    ASSERT_EQ(qz::pscript::CreatePostScriptCoreHelperFromFile(SampleFile("qzsample.ppd"), &ps),
              S_OK);
    std::vector<BYTE> psDevmode = qz::pscript::BuildDefaultDevMode(ps, u"Lite");
    ASSERT_FALSE(psDevmode.empty());
    {
        CDMLiteAccess lite(printer_, Load(kResolution), nullptr, block_, ps);
        lite.LoadFeatureLists(false);
        ReadAndChangeResolution(lite, psDevmode);
    }
    ps->Release();
}

// A core that fills in an option even when it reports a failure.
class FailingCore : public modeltest::FakeCoreHelperUni {
  public:
    // TOPLEFT is a valid option that would map to Corner, so an accessor that ignored the return
    // code would give a believable but wrong answer.
    HRESULT GetOption(const DEVMODEW*, DWORD, PCSTR, PCSTR* option) override {
        *option = "TOPLEFT";
        return E_FAIL;
    }
};

TEST_F(LiteAccessTest, AFailedCoreAnswerIsNotUsed) {
    FailingCore core;
    auto lite = Make(Load(), false, &core);
    // A marker text: on failure the caller's string has to come back unchanged, not cleared or
    // half filled.
    std::string option = "kept";
    EXPECT_EQ(lite->GetOption("Stapling", option), E_FAIL);
    EXPECT_EQ(option, "kept");
}

TEST_F(LiteAccessTest, OptionNames) {
    auto lite = Make(Load());
    std::list<std::string> names;
    // No feature is called PaperSize here. Media is found through its GPD keyword map, and its own
    // option names are returned.
    EXPECT_EQ(lite->GetOptionNames("PaperSize", names), S_OK);
    EXPECT_EQ(names, (std::list<std::string>{"A4", "Letter"}));
    names.clear();
    EXPECT_EQ(lite->GetOptionNames("Density", names), S_OK);
    EXPECT_EQ(names, (std::list<std::string>{"Light", "Dark"}));
    names.clear();
    EXPECT_EQ(lite->GetOptionNames("Sheets", names), S_OK);
    EXPECT_EQ(names, (std::list<std::string>{"One", "Two"}));
    names.clear();
    // Orientation is not in the description, so its two names do not depend on the loaded text.
    EXPECT_EQ(lite->GetOptionNames("Orientation", names), S_OK);
    EXPECT_EQ(names, (std::list<std::string>{"Portrait", "Landscape"}));
    names.clear();
    // Copies is a plain number and has no list of options to give.
    EXPECT_NE(lite->GetOptionNames("Copies", names), S_OK);

    // Having an A4 option is not enough: Paper2 is neither named PaperSize nor mapped to it.
    const std::string noPaper = R"(*Feature: Paper2 { *Option: A4 })";
    CDMLiteAccess other(printer_, Describe(noPaper), &devmode_, block_, nullptr);
    other.LoadFeatureLists(false);
    EXPECT_EQ(other.GetOptionNames("PaperSize", names), E_FAIL);
}

TEST_F(LiteAccessTest, AttributeValuesOfANotCustomizedDriver) {
    auto lite = Make(Load());
    EXPECT_FALSE(lite->IsCustomizedDriver());
    std::list<std::string> values;
    // Color does carry the flag NotChange, but customizing flags count only on a customized
    // driver, so the answer is None.
    EXPECT_EQ(lite->GetFeatureAttributeValues("Color", "*CustomizeFlag:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"None"}));
    values.clear();
    EXPECT_EQ(lite->GetFeatureAttributeValues("Density", "*DefaultOption:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"Light"}));  // the first option
    values.clear();
    EXPECT_EQ(lite->GetFeatureAttributeValues("Stapling", "*GPDKeywordMap:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"Staple"}));
    values.clear();
    // This call refuses "*DataType:" although Quality has one; GetFeatureAttributeValue, tested
    // further down, returns it. The two similarly named methods accept different keywords and
    // cannot be swapped.
    EXPECT_EQ(lite->GetFeatureAttributeValues("Quality", "*DataType:", values), E_FAIL);
    EXPECT_EQ(lite->GetFeatureAttributeValues("Quality", "*CustomizedDefault:", values), E_FAIL);
    EXPECT_EQ(lite->GetFeatureAttributeValues("Quality", "", values), E_INVALIDARG);
    // None of the three refused calls above may leave anything in the list.
    EXPECT_TRUE(values.empty());

    EXPECT_EQ(lite->GetFeatureAttributeValue("Quality", "*DataType:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"DWORD"}));
    values.clear();
    // Color also has a customized default, but without a customized driver the ordinary default
    // Mono wins.
    EXPECT_EQ(lite->GetFeatureAttributeValue("Color", "*DefaultOption:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"Mono"}));
    values.clear();
    EXPECT_EQ(lite->GetFeatureAttributeValue("Missing", "*DataType:", values), E_FAIL);
    EXPECT_EQ(lite->GetFeatureAttributeValue("Quality", "", values), E_INVALIDARG);

    // The value comes back as the text written in the description, not as a converted number.
    EXPECT_EQ(lite->GetOptionAttributeValues("InputBin", "Tray1", "*DdmMap:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"259"}));
    values.clear();
    EXPECT_EQ(lite->GetOptionAttributeValues("Stapling", "Corner", "*PPDKeywordMap:", values),
              S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"True"}));
    values.clear();
    // Fine does have a "*Value:", but this call does not hand that keyword out. An unknown option
    // fails the same way, while an empty keyword is reported as an invalid argument.
    EXPECT_EQ(lite->GetOptionAttributeValues("Quality", "Fine", "*Value:", values), E_FAIL);
    EXPECT_EQ(lite->GetOptionAttributeValues("InputBin", "Tray9", "*DdmMap:", values), E_FAIL);
    EXPECT_EQ(lite->GetOptionAttributeValues("InputBin", "Tray1", "", values), E_INVALIDARG);

    std::string text;
    EXPECT_EQ(lite->GetGlobalAttributeString("*Product:", text), S_OK);
    EXPECT_EQ(text, "Lite");
    EXPECT_EQ(lite->GetGlobalAttributeString("*Missing:", text), E_FAIL);
    EXPECT_EQ(lite->GetGlobalAttributeString("", text), E_INVALIDARG);

    // Nothing is locked on a driver that is not customized.
    EXPECT_EQ(lite->SetOption("InputBin", "259"), S_OK);
    // Replaces the 7 from SetUp. Tray1 is accepted although Tray2 is the default; the same call is
    // refused once the driver is customized.
    EXPECT_EQ(devmode_.dmDefaultSource, 259);
}

TEST_F(LiteAccessTest, CustomizedDriverLocks) {
    // This one global line turns the driver into a customized one; the features are the same as in
    // the tests above.
    auto lite = Make(Load("*CustomizedDriver: True\n"));
    EXPECT_TRUE(lite->IsCustomizedDriver());

    // A feature without a flag reads "None".
    std::list<std::string> values;
    EXPECT_EQ(lite->GetFeatureAttributeValues("Quality", "*CustomizeFlag:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"None"}));
    values.clear();
    EXPECT_EQ(lite->GetFeatureAttributeValues("Color", "*CustomizeFlag:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"NotChange"}));
    values.clear();
    EXPECT_EQ(lite->GetFeatureAttributeValue("Color", "*DefaultOption:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"Color"}));  // the customized default first
    values.clear();
    // InputBin has no customized default, so its ordinary default is used. That also decides which
    // tray the lock lets through.
    EXPECT_EQ(lite->GetFeatureAttributeValue("InputBin", "*DefaultOption:", values), S_OK);
    EXPECT_EQ(values, (std::list<std::string>{"Tray2"}));

    // The locked tray takes only the data-map number of its customized default.
    EXPECT_EQ(lite->SetOption("InputBin", "261"), S_OK);
    // Tray2's map is written as 0x105, which is 256 + 5 = 261, so hexadecimal map texts are
    // converted before they are compared.
    EXPECT_EQ(devmode_.dmDefaultSource, 261);
    // A refused change returns 1, which is S_FALSE and passes a SUCCEEDED check. Callers must
    // compare with S_OK to learn whether the value was taken.
    EXPECT_EQ(lite->SetOption("InputBin", "259"), 1);
    EXPECT_EQ(lite->SetOptionInt("InputBin", 259), 1);
    EXPECT_EQ(devmode_.dmDefaultSource, 261);
    EXPECT_EQ(lite->SetOptionInt("InputBin", 261), S_OK);

    // A locked feature reads its customized default.
    std::string option;
    // No core helper is given, so a locked feature is answered from the description alone.
    EXPECT_EQ(lite->GetOption("Color", option), S_OK);
    EXPECT_EQ(option, "Color");
    EXPECT_EQ(lite->SetOption("Color", "Mono"), 1);
    LONG number = 0;
    EXPECT_EQ(lite->GetOptionInt("Color", &number), E_FAIL);  // not a number
    EXPECT_EQ(lite->GetOptionInt("Copies", &number), S_OK);
}

TEST_F(LiteAccessTest, FeatureDataCachesReplaceTheDescriptionsLists) {
    auto* d = Load();
    // A DEVMODE layout the settings stores accept (WORD and DWORD records),
    // in an order of its own.
    std::vector<BYTE> devmodeCache;
    // Density takes bytes 0 and 1, and Quality follows at offset 2, the reverse of the
    // description's order. That makes it visible which of the two layouts is in use.
    AddEntry(devmodeCache, FeatureIndex(d, "Density"), 2, 1, 0, 8,
             FirstChild(d, "Density", "*Option:"));
    AddEntry(devmodeCache, FeatureIndex(d, "Quality"), 4, 1, 2, 9,
             FirstChild(d, "Quality", "*DefaultOption:"));
    std::vector<BYTE> printerCache;
    AddEntry(printerCache, FeatureIndex(d, "Owner"), 2, 32, 0);
    ASSERT_TRUE(WriteDriverDataBinary(printer_, u"FeatureDataCache_Devmode", devmodeCache.data(),
                                      static_cast<DWORD>(devmodeCache.size())));
    ASSERT_TRUE(WriteDriverDataBinary(printer_, u"FeatureDataCache_PrinterData",
                                      printerCache.data(),
                                      static_cast<DWORD>(printerCache.size())));

    // Written for another description: not used.
    ASSERT_TRUE(SetFeatureDataCacheId(printer_, kSignature + 1));
    // The mark does not match the signature, so the caches are passed over and the text order of
    // the description applies.
    EXPECT_EQ(Names(Make(d)->DevmodeKept()),
              (std::vector<std::string>{"Quality", "Density", "Triple"}));

    ASSERT_TRUE(SetFeatureDataCacheId(printer_, kSignature));
    // A new accessor is needed because the lists are filled when they are loaded. The cache
    // replaces the whole list, so Triple, which has no entry in it, is gone.
    auto lite = Make(d);
    // The private block is read in the cached layout, as the DEVMODE store reads it.
    ASSERT_EQ(Names(lite->DevmodeKept()), (std::vector<std::string>{"Density", "Quality"}));
    EXPECT_EQ(lite->DevmodeKept()[0].size, 2u);
    EXPECT_EQ(lite->DevmodeKept()[0].offset, 0u);
    EXPECT_EQ(lite->DevmodeKept()[1].size, 4u);
    EXPECT_EQ(lite->DevmodeKept()[1].offset, 2u);
    ASSERT_EQ(Names(lite->PrinterDataKept()), (std::vector<std::string>{"Owner"}));
    // 2 bytes times 32 elements.
    EXPECT_EQ(lite->PrinterDataKept()[0].size, 64u);
    // No cache was written for public features, so this list still comes from the description
    // while the other two are cached.
    EXPECT_EQ(Names(lite->PublicKept()), (std::vector<std::string>{"Sheets"}));

    // With the user lists all four caches must be there.
    EXPECT_EQ(Names(Make(d, true)->PrinterDataKept()),
              (std::vector<std::string>{"Owner", "Account"}));

    // One bad entry and the description decides.
    AddEntry(devmodeCache, FirstChild(d, "Density", "*Option:"), 4, 1, 6, 9,
             FirstChild(d, "Density", "*Option:"));  // a record that is no "*Feature:"
    // The two good entries are still at the front of the buffer, yet the whole cache is dropped,
    // not just the third entry. A partly used cache would give wrong offsets.
    ASSERT_TRUE(WriteDriverDataBinary(printer_, u"FeatureDataCache_Devmode", devmodeCache.data(),
                                      static_cast<DWORD>(devmodeCache.size())));
    EXPECT_EQ(Names(Make(d)->DevmodeKept()),
              (std::vector<std::string>{"Quality", "Density", "Triple"}));
}

TEST_F(LiteAccessTest, CacheEntriesAreCheckedBeforeUse) {
    auto* d = Load();
    const DWORD quality = FeatureIndex(d, "Quality");
    // A record of the description that is not a "*Feature:" entry.
    DqdNodeRef qualityNode{0, quality};
    DqdNodeRef child;
    ASSERT_EQ(d->FindNthChild(&qualityNode, &child, "*OEMDataType:", 0), S_OK);
    const DWORD notAFeature = child.index;
    // A value may be at most 65536 bytes and must end within the first 65536: offset 65532 plus 4
    // just fits, 65533 plus 4 does not. Two cases would pass if computed in 32 bits: 0x10000 *
    // 0x10000 wraps to 0, and 0xFFFFFFFF + 4 wraps to 3. The feature must also be the index of a
    // real "*Feature:" entry, which rules out 0 and 0xFFFFFF.
    const struct {
        DWORD feature, elementSize, count, offset;
        bool ok;
    } cases[] = {
        {quality, 4, 1, 0, true},
        {quality, 1, 65536, 0, true},
        {quality, 1, 65537, 0, false},
        {quality, 0x10000, 0x10000, 0, false},  // the product overflows 32 bits
        {quality, 4, 1, 65532, true},
        {quality, 4, 1, 65533, false},
        {quality, 4, 1, 0xFFFFFFFF, false},
        {0, 4, 1, 0, false},
        {0xFFFFFF, 4, 1, 0, false},
        {notAFeature, 4, 1, 0, false},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bytes;
        AddEntry(bytes, c.feature, c.elementSize, c.count, c.offset);
        std::vector<LiteFeatureRecord> records;
        EXPECT_EQ(ParseFeatureDataCacheRecords(d, bytes, records), c.ok)
            << c.feature << " " << c.elementSize << " " << c.count << " " << c.offset;
        EXPECT_EQ(records.size(), c.ok ? 1u : 0u);
    }
    std::vector<BYTE> bytes;
    AddEntry(bytes, quality, 4, 1, 0);
    std::vector<LiteFeatureRecord> records;
    // 31 bytes are not a whole number of 32-byte entries, so nothing is parsed. An empty cache and
    // a null description are refused as well.
    bytes.pop_back();
    EXPECT_FALSE(ParseFeatureDataCacheRecords(d, bytes, records));
    EXPECT_FALSE(ParseFeatureDataCacheRecords(d, {}, records));
    EXPECT_FALSE(ParseFeatureDataCacheRecords(nullptr, bytes, records));
    // The removed byte was part of the last word, which is 0, so this restores the entry exactly.
    bytes.push_back(0);
    ASSERT_TRUE(ParseFeatureDataCacheRecords(d, bytes, records));
    EXPECT_EQ(records[0].name, "Quality");
    EXPECT_EQ(records[0].dmOrder, "10");
}

// ---- one layout of the private block ----------------------------------------------------

class PrivateBlockLayout : public storetest::StoreTest {
  protected:
    // The DEVMODE store's offset of every feature it keeps, by name.
    std::map<std::string, std::pair<DWORD, DWORD>> StoreLayout() {
        // Creating the settings also writes the caches and marks to the printer, so a LiteLayout
        // call before this one and a call after it take their layout from different sources. Store
        // records carry only a node index, which is turned into the name to make the two maps
        // comparable.
        CPrinterDriverSettings settings(description_, printer_, {});
        std::map<std::string, std::pair<DWORD, DWORD>> layout;
        for (const StoredFeatureRecord& r : settings.Store(kStoreDevmode).Records())
            layout[description_->GetValueByIndex(r.feature)] = {r.offset, r.ByteSize()};
        return layout;
    }
    // Only the lists matter here, so a null DEVMODE and an empty block are enough. Each call makes
    // a new accessor and so picks up the core kind, mark and caches of that moment.
    std::map<std::string, std::pair<DWORD, DWORD>> LiteLayout() {
        CDMLiteAccess lite(printer_, description_, nullptr, {}, nullptr);
        EXPECT_TRUE(lite.LoadFeatureLists(false));
        std::map<std::string, std::pair<DWORD, DWORD>> layout;
        for (const LiteFeatureRecord& r : lite.DevmodeKept()) layout[r.name] = {r.offset, r.size};
        return layout;
    }
};

TEST_F(PrivateBlockLayout, TheLightAccessReadsThePrivateBlockAsTheDevmodeStoreWritesIt) {
    std::vector<std::string> features;
    std::list<std::string> names;
    ASSERT_EQ(description_->GetValuesByKeyword(nullptr, names, "*Feature:", false), S_OK);
    for (int core : {kCoreKindUnidrv, kCoreKindPostScript}) {
        SCOPED_TRACE(core == kCoreKindUnidrv ? "Unidrv" : "PostScript");
        SetProcessCoreKind(core);
        // Each change of the core kind in these tests is followed by this call before a layout is
        // built.
        ClearAttributeCache();
        // No current caches: both build the layout from the description.
        ASSERT_TRUE(SetFeatureDataCacheId(printer_, description_->GetSignature() + 1));
        // Has to run before StoreLayout, which writes current caches; afterwards the description
        // would no longer be the source.
        const auto built = LiteLayout();
        const auto stored = StoreLayout();  // writes the caches and their marks
        ASSERT_FALSE(stored.empty());
        // With the caches the store wrote.
        const auto cached = LiteLayout();
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const auto s = stored.find(name);
            for (const auto* lite : {&built, &cached}) {
                const auto l = lite->find(name);
                // A feature must be kept by both sides or by neither. The check stops the test on
                // a difference, because the lines below use l whenever the store has the feature.
                ASSERT_EQ(l != lite->end(), s != stored.end());
                if (s != stored.end()) {
                    EXPECT_EQ(l->second.first, s->second.first) << "offset";
                    EXPECT_EQ(l->second.second, s->second.second) << "size";
                }
            }
        }
    }
}

// A printer used on both cores: each core leaves out of the private block
// the features it keeps itself, so the two cores lay the block out apart
// (the sample's "Collate" is the PostScript core's, its "MultipleUp" the
// Unidrv core's). The layout one core cached is never taken by the other,
// neither by the light access nor by the DEVMODE store; each gets its own,
// as it builds it from the description, whichever core ran before.
TEST_F(PrivateBlockLayout, ACoreNeverTakesTheLayoutTheOtherCoreCached) {
    const int previous = GetProcessCoreKind();
    // Gives the reference layout of one core, built from the description and not from any cache.
    const auto own = [&](int core) {
        SetProcessCoreKind(core);
        ClearAttributeCache();
        // A mark of no core: the layout comes from the description.
        EXPECT_TRUE(SetFeatureDataCacheId(printer_, description_->GetSignature() + 1));
        return LiteLayout();
    };
    const auto unidrv = own(kCoreKindUnidrv);
    const auto postScript = own(kCoreKindPostScript);
    ASSERT_FALSE(unidrv.empty());
    // If both cores had the same layout, taking the wrong core's cache would go unnoticed and the
    // cases below would prove nothing.
    ASSERT_NE(unidrv, postScript);
    const struct {
        const char* name;
        std::vector<int> cores;  // in the order they run on the printer
    } cases[] = {
        {"Unidrv, then PostScript", {kCoreKindUnidrv, kCoreKindPostScript}},
        {"PostScript, then Unidrv", {kCoreKindPostScript, kCoreKindUnidrv}},
        {"back and forth",
         {kCoreKindUnidrv, kCoreKindPostScript, kCoreKindUnidrv, kCoreKindPostScript}},
        {"a core not known yet lays out as the PostScript core",
         {kCoreKindUnidrv, kCoreKindNone, kCoreKindUnidrv}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the caches of the previous case stale, so the first run of each case starts from
        // the description.
        ASSERT_TRUE(SetFeatureDataCacheId(printer_, description_->GetSignature() + 1));
        for (size_t i = 0; i < c.cores.size(); ++i) {
            SCOPED_TRACE("run " + std::to_string(i + 1));
            SetProcessCoreKind(c.cores[i]);
            ClearAttributeCache();
            const auto& expected = c.cores[i] == kCoreKindUnidrv ? unidrv : postScript;
            // From the second run on, the printer holds caches written under the other core kind,
            // and this run must not use them.
            EXPECT_EQ(LiteLayout(), expected) << "before the run saves";
            auto stored = StoreLayout();  // writes the caches and their marks
            // Equal sizes, together with each expected name being found below, mean that the store
            // keeps exactly the same features.
            EXPECT_EQ(stored.size(), expected.size());
            for (const auto& [name, place] : expected) {
                ASSERT_EQ(stored.count(name), 1u) << name;
                EXPECT_EQ(stored.at(name), place) << name;
            }
            EXPECT_EQ(LiteLayout(), expected) << "from the run's own caches";
        }
    }
    // This fixture's test changed the process-wide kind itself, so it puts the old one back here.
    SetProcessCoreKind(previous);
}

}  // namespace
}  // namespace Qzpf
