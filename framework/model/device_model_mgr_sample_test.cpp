// The device model manager set up as a session owner does it, over the sample
// driver package installed as a printer, its cached description and the core
// stand-ins reading the package's GPD or PPD; and over small descriptions for
// the entries the sample does not have.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/description/resource_access.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/testing/fake_core_helper.h"
#include "framework/model/testing/small_description.h"
#include "framework/storage/printer_driver_settings.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/devmode_emulation.h"
#include "platform/pscript/ps_helper.h"
#include "platform/unidrv/unidrv_helper.h"

namespace Qzpf {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Each char is widened by itself with no decoding, so the result is right only for a source path
// in plain ASCII.
std::u16string SampleFile(const char* name) {
    const std::string path = (qztest::sourceDir() / "samples" / "qzsample" / name).string();
    return std::u16string(path.begin(), path.end());
}

// Gives up one reference when it goes out of scope. The create functions write into helper through
// its address, so it stays null, and nothing is released, if creation never ran. A copy would
// release the same object a second time.
template <class Helper>
struct Released {
    Helper* helper = nullptr;
    ~Released() {
        if (helper) helper->Release();
    }
};

// Keeps everything the manager points to alive for one test: the DEVMODE buffer and the core
// helper here, the printer and the description in the base fixture. A test picks its core with
// SetUpSession and then works only through manager_.
class SampleManager : public storetest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The instance is shared by the whole process, so it is reset before and after each test;
        // otherwise resources loaded by one test could answer in the next.
        CResourceAccess::Instance().Reset();
        // This settings object is made only to ask how many data bytes the DEVMODE store needs.
        // MakeDevmode then sizes the private part of dm_ by that number, before a manager exists.
        CPrinterDriverSettings probe(description_, printer_, {});
        dm_ = MakeDevmode(probe.Store(kStoreDevmode).GetDataSize());
    }
    void TearDown() override {
        // The manager was handed the printer and description of the base fixture, so it has to go
        // before StoreTest::TearDown runs.
        manager_.reset();
        CResourceAccess::Instance().Reset();
        StoreTest::TearDown();
    }

    // The owner's set-up order: DEVMODE and printer, private block,
    // description, then Initialize with mode 1.
    void SetUpSession(bool postScript) {
        // Only the helper of the chosen core is created, and the other stays null. A failed
        // ASSERT_ returns from this function alone, so the test body still runs on and its later
        // failures may follow from the first one reported here.
        manager_ = std::make_unique<CDeviceModelMgr>();
        if (postScript) {
            ASSERT_EQ(qz::pscript::CreatePostScriptCoreHelperFromFile(SampleFile("qzsample.ppd"),
                                                                      &ps_.helper),
                      S_OK);
            manager_->SetCoreHelperPS(ps_.helper);
        } else {
            ASSERT_EQ(qz::unidrv::CreateUnidrvCoreHelperFromFile(SampleFile("qzsample.gpd"),
                                                                 &uni_.helper),
                      S_OK);
            manager_->SetCoreHelperUni(uni_.helper);
        }
        // The manager gets a raw pointer into dm_, so the vector must not be resized or reassigned
        // while the session is in use.
        manager_->SetPublicDevmode(reinterpret_cast<DEVMODEW*>(dm_.data()));
        manager_->SetPrinterHandle(printer_);
        manager_->SetPrivateDevmode(PrivateBlock(dm_));
        manager_->SetPlugInDescription(description_);
        ASSERT_EQ(manager_->Initialize(1), S_OK);
    }

    // EXPECT_ is used because ASSERT_ cannot stand in a function that returns a value; a failed
    // call is reported and the list is returned as it is.
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        EXPECT_EQ(manager_->GetFeatureNames(names), S_OK);
        return names;
    }
    // Turns every answer other than S_OK into a marker text, so that a failed read cannot be taken
    // for an empty option in a comparison.
    std::string Current(const char* feature) {
        std::string option;
        return manager_->GetOption(feature, option) == S_OK ? option : "<E_FAIL>";
    }

    // Members are destroyed in reverse order, so manager_ stays last: it goes before the helpers
    // are released and before the buffer is freed.
    std::vector<BYTE> dm_;
    Released<IPrintCoreHelperUni> uni_;
    Released<IPrintCoreHelperPS> ps_;
    std::unique_ptr<CDeviceModelMgr> manager_;
};

TEST_F(SampleManager, UnidrvSessionListsPlugInThenCoreOnlyFeatures) {
    SetUpSession(false);
    EXPECT_EQ(GetProcessCoreKind(), kCoreKindUnidrv);
    const auto names = Listed();
    ASSERT_FALSE(names.empty());
    // The description's features in their order (its resource sets first),
    // then the GPD's own feature that no plug-in feature takes over.
    EXPECT_EQ(names.front(), "RESDLL");
    EXPECT_EQ(names[2], "PaperSize");
    EXPECT_EQ(names.back(), "Halftone");
    // A count of 1 catches a name entered twice, as would happen if the pass over the core's
    // features added one that the description had already supplied.
    EXPECT_EQ(std::count(names.begin(), names.end(), "RESDLL"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "PaperSize"), 1);
    // Being left out of the list does not make a feature unknown: "PluginType" is missing from
    // names, yet the read by name just below answers "UniDrv".
    for (const char* system : {"OSType", "CPUType", "PluginType"})
        EXPECT_THAT(names, Not(Contains(system)));
    EXPECT_EQ(Current("PluginType"), "UniDrv");
    EXPECT_EQ(Current("Halftone"), "HT_AUTO");

    auto settings = manager_->GetCurrentSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->count("PluginType"), 0u);
    EXPECT_EQ(settings->count("OSType"), 0u);
    EXPECT_EQ(settings->at("TonerSave"), "Off");
    EXPECT_EQ(settings->at("Halftone"), "HT_AUTO");
    // Exactly the listed features whose option can be read.
    for (const std::string& name : names) {
        // This loop goes over listed names only. A system feature that slipped into the map would
        // be noticed by the two zero counts above, not here.
        PCSTR option = nullptr;
        const bool readable = manager_->GetOptionSz(name.c_str(), &option) == S_OK;
        EXPECT_EQ(settings->count(name), readable ? 1u : 0u) << name;
    }
    EXPECT_FALSE(manager_->IsCustomizedDriver());
    EXPECT_EQ(manager_->GetPlugInDescription(), description_);
}

TEST_F(SampleManager, PostScriptSessionFallsBackToThePpdForCoreNames) {
    SetUpSession(true);
    EXPECT_EQ(GetProcessCoreKind(), kCoreKindPostScript);
    EXPECT_EQ(Current("PluginType"), "PScript");
    // The name is no listed feature, so the read and the write both pass to the PostScript core.
    // Reading "2" after the write shows that both reach the same data.
    EXPECT_EQ(Current("%PagePerSheet"), "1");
    EXPECT_EQ(manager_->SetOption("%PagePerSheet", "2"), S_OK);
    EXPECT_EQ(Current("%PagePerSheet"), "2");
    EXPECT_THAT(Listed(), Not(Contains("%PagePerSheet")));
}

TEST_F(SampleManager, OptionsRoundTripThroughTheFeatures) {
    SetUpSession(false);
    std::vector<std::string> options;
    ASSERT_EQ(manager_->GetOptionNames("TonerSave", options, 0), S_OK);
    EXPECT_THAT(options, ElementsAre("Off", "On"));
    // Options are numbered from 0 in their listed order, so "On" is 1. An unknown option gives the
    // number of options, here 2, which is one past the last valid index.
    EXPECT_EQ(manager_->GetOptionIndex("TonerSave", "On"), 1u);
    EXPECT_EQ(manager_->GetOptionIndex("TonerSave", "Half"), 2u);
    EXPECT_EQ(manager_->SetOption("TonerSave", "On"), S_OK);
    EXPECT_EQ(Current("TonerSave"), "On");
    // A refused option must leave the earlier choice in place, hence the second read of "On".
    EXPECT_EQ(manager_->SetOption("TonerSave", "Half"), E_FAIL);
    EXPECT_EQ(Current("TonerSave"), "On");

    // Bitmaps come split; the resource reference is the DLL part.
    std::vector<std::string> values;
    ASSERT_EQ(manager_->GetFeatureAttributeValues("Orientation", "*Bitmap:", values), S_OK);
    ASSERT_EQ(values.size(), 2u);

    // Code ranges: the values inside the feature's "*CodeRange:" entry.
    values.clear();
    ASSERT_EQ(manager_->GetFeatureAttributeValues("SecurePrintUserID", "*MinMaxSb:", values), S_OK);
    EXPECT_THAT(values, ElementsAre("20,7E"));
}

TEST_F(SampleManager, SavedSettingsSetsKeepTheCoreOptions) {
    SetUpSession(false);
    // For kind 5 the current "SettingName" option selects the saved set, so it has to be chosen
    // before both SaveSettings and LoadSettings.
    ASSERT_EQ(manager_->SetOption("SettingName", "Mine"), S_OK);
    ASSERT_EQ(manager_->SetOption("Halftone", "HT_FINE"), S_OK);
    EXPECT_TRUE(manager_->SaveSettings(printer_, 5));

    // Moves the live option away from the saved one; without this the load could do nothing and
    // the check for "HT_FINE" would still pass.
    ASSERT_EQ(manager_->SetOption("Halftone", "HT_AUTO"), S_OK);
    manager_->LoadSettings(printer_, 5, false, false);
    EXPECT_EQ(Current("Halftone"), "HT_FINE");
    EXPECT_EQ(manager_->GetLastLoadedStorageKind(), 5);

    // Another set name has nothing saved under it.
    ASSERT_EQ(manager_->SetOption("SettingName", "Other"), S_OK);
    // The load before this left "HT_FINE" in place. Going back to "HT_AUTO" makes it visible if
    // the load under "Other" wrongly finds the set saved as "Mine".
    ASSERT_EQ(manager_->SetOption("Halftone", "HT_AUTO"), S_OK);
    manager_->LoadSettings(printer_, 5, false, false);
    EXPECT_EQ(Current("Halftone"), "HT_AUTO");
}

TEST_F(SampleManager, EmulationAndDeviceFonts) {
    SetUpSession(false);
    // The package's ".cfg" file has an emulation definition in form-database mode.
    ASSERT_NE(manager_->GetDevmodeEmulation(), nullptr);
    EXPECT_TRUE(manager_->GetDevmodeEmulation()->IsFormDbMode());
    // The sample has no "DevmodeEmulation" feature: an unreadable option counts as on.
    EXPECT_TRUE(manager_->IsDevmodeEmulationActive());

    std::vector<std::string> fonts;
    ASSERT_EQ(manager_->GetDeviceFontNames(fonts), S_OK);
    EXPECT_THAT(fonts, ElementsAre("QZCourier", "QZGothic"));
    std::vector<std::string> values;
    EXPECT_EQ(manager_->GetDeviceFontAttributeValues("QZCourier", "*Pitch:", values), S_OK);
    EXPECT_THAT(values, ElementsAre("FIXED"));
    values.clear();
    // The font itself is known, as the read above shows; E_FAIL here means that it has no
    // substitute entry.
    EXPECT_EQ(manager_->GetSubstituteFontNames("QZCourier", values), E_FAIL);
}

TEST_F(SampleManager, SecondInitializeRepointsWithoutRebuilding) {
    SetUpSession(false);
    // Callers may hold on to the name array and to feature pointers, so the test compares
    // addresses, not contents: a rebuilt but equal list would fail.
    const PCSTR* before = nullptr;
    DWORD count = 0;
    ASSERT_EQ(manager_->EnumFeatures(&before, &count), S_OK);
    CFeature* paper = manager_->FindFeature("PaperSize");
    // MakeDevmode takes the data size without the private header, while PrivateBlock spans both.
    // Subtracting the header gives a second buffer with a private block of the same size.
    std::vector<BYTE> other =
        MakeDevmode(static_cast<DWORD>(PrivateBlock(dm_).size()) - kPrivateDevmodeHeaderSize);
    manager_->SetPublicDevmode(reinterpret_cast<DEVMODEW*>(other.data()));
    manager_->SetPrivateDevmode(PrivateBlock(other));
    // Both DEVMODE pointers are replaced first, because this call is what passes them on to the
    // models that already exist.
    ASSERT_EQ(manager_->Initialize(2), S_OK);
    EXPECT_EQ(manager_->GetMode(), 2);
    EXPECT_EQ(manager_->FindFeature("PaperSize"), paper);
    const PCSTR* after = nullptr;
    ASSERT_EQ(manager_->EnumFeatures(&after, &count), S_OK);
    EXPECT_EQ(after, before);
}

// ---- entries the sample does not have ------------------------------------

class SmallManager : public modeltest::SmallDescriptionTest {
  protected:
    void SetUpOver(std::string_view text) {
        CDeviceDescription_PlugIn* description = Describe(text);
        ASSERT_NE(description, nullptr);
        // "Halftone" is present in the core alone and has to be added before Initialize, which
        // builds the feature set.
        core_.AddFeature("Halftone", {"Fine", "Coarse"});
        manager_.SetCoreHelperUni(&core_);
        manager_.SetPlugInDescription(description);
        ASSERT_EQ(manager_.Initialize(1), S_OK);
    }
    // The manager holds this object's address and takes no ownership, so core_ is declared first
    // and is destroyed after manager_.
    modeltest::FakeCoreHelperUni core_;
    CDeviceModelMgr manager_;
};

TEST_F(SmallManager, ActionsAndSubstituteFonts) {
    SetUpOver(R"dqd(
*Feature: Watermark
{
    *Action: OpenDialog
    {
        *Target: DLG_Watermark
        *ActivePage: PAGE_Text
    }
    *Option: Edit
    {
        *Action: OpenMenu
        {
            *Target: MNU_Edit
        }
    }
    *Option: Plain
    {
        *Action: Apply
    }
}
*Feature: Comment
{
    *InputType: Text
    *CodeRange: ASCII
    {
        *MinMaxSb: (0x20,0x7E)
    }
    *Option: Short
    {
        *CodeRange: ASCII
        {
            *InhibitCharsSb: "<>"
        }
    }
}
*Feature: Notes
{
    *Action: OpenMenu
    {
        *Target: MNU_Notes
    }
}
*DeviceFont: QZMincho
{
    *SubstFont:
    {
        *rcNameID: "MS Mincho"
    }
}
)dqd");
    std::vector<std::string> values;
    ASSERT_EQ(manager_.GetFeatureAttributeValues("Watermark", "*Action:", values), S_OK);
    // An action comes back flat: its name, then its target, then its active page. Parts that the
    // entry lacks are dropped and not left as empty strings, so "Notes" gives two values and the
    // option "Plain" one.
    EXPECT_THAT(values, ElementsAre("OpenDialog", "DLG_Watermark", "PAGE_Text"));
    values.clear();
    ASSERT_EQ(manager_.GetFeatureAttributeValues("Notes", "*Action:", values), S_OK);
    EXPECT_THAT(values, ElementsAre("OpenMenu", "MNU_Notes"));
    values.clear();
    ASSERT_EQ(manager_.GetOptionAttributeValues("Watermark", "Edit", "*Action:", values), S_OK);
    EXPECT_THAT(values, ElementsAre("OpenMenu", "MNU_Edit"));
    values.clear();
    ASSERT_EQ(manager_.GetOptionAttributeValues("Watermark", "Plain", "*Action:", values), S_OK);
    EXPECT_THAT(values, ElementsAre("Apply"));

    values.clear();
    // The keyword sits one level down, inside the option's "*CodeRange:" entry, and the search has
    // to go through it. The quotes of the description text are not part of the value.
    ASSERT_EQ(manager_.GetOptionAttributeValues("Comment", "Short", "*InhibitCharsSb:", values),
              S_OK);
    EXPECT_THAT(values, ElementsAre("<>"));
    values.clear();
    ASSERT_EQ(manager_.GetFeatureAttributeValues("Comment", "*MinMaxSb:", values), S_OK);
    // The range stays one string, written as in the description; it is neither split at the comma
    // nor converted to numbers.
    EXPECT_THAT(values, ElementsAre("(0x20,0x7E)"));
    values.clear();
    ASSERT_EQ(manager_.GetSubstituteFontNames("QZMincho", values), S_OK);
    EXPECT_THAT(values, ElementsAre("MS Mincho"));
}

}  // namespace
}  // namespace Qzpf
