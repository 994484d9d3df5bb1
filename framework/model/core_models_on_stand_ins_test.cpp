// The core-driver models over the two core stand-ins and the sample package's
// GPD and PPD: what the framework sees of a real core, options kept in a real
// DEVMODE's core part.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/model/device_model_gpdppd.h"
#include "platform/com/core_helper_seams.h"
#include "platform/pscript/ps_helper.h"
#include "platform/unidrv/unidrv_helper.h"
#include "testing/temp_dir.h"

namespace {

using namespace Qzpf;

// Each byte of the path becomes one UTF-16 unit, which is right only for ASCII, so the source
// folder's path must be plain ASCII.
std::u16string SampleFile(const char* name) {
    const std::string path = (qztest::sourceDir() / "samples" / "qzsample" / name).string();
    return std::u16string(path.begin(), path.end());
}

// Gives the helper's reference back at the end of the scope, also when a failed ASSERT leaves the
// test early. The tests declare it before the model, so the model is destroyed first and never
// outlives its helper.
template <class Helper>
struct Released {
    Helper* helper = nullptr;
    ~Released() {
        if (helper) helper->Release();
    }
};

// Copies the texts, so the checks compare strings by content and not by pointer.
std::vector<std::string> Names(const PCSTR* names, DWORD count) {
    return std::vector<std::string>(names, names + count);
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Follows one option through a DEVMODE: the default is read, a new value written and read back,
// and the helper's own setting is compared afterwards to show that the two are separate stores.
TEST(CoreModelsOnStandIns, GpdOptionsLiveInTheDevmodesCorePart) {
    Released<IPrintCoreHelperUni> uni;
    ASSERT_EQ(qz::unidrv::CreateUnidrvCoreHelperFromFile(SampleFile("qzsample.gpd"), &uni.helper),
              S_OK);
    CDeviceModel_Gpd model(uni.helper);

    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model.EnumFeatures(&names, &count), S_OK);
    const auto features = Names(names, count);
    for (const char* name : {"PaperSize", "Duplex", "InputBin", "Orientation", "RESDLL"})
        EXPECT_TRUE(Has(features, name)) << name;

    std::vector<BYTE> devmode = qz::unidrv::BuildDefaultDevMode(uni.helper, u"QZ Sample");
    ASSERT_FALSE(devmode.empty());
    // A view into the vector's memory, so the vector must not grow or shrink while dm is in use.
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    const auto size = static_cast<DWORD>(devmode.size());

    PCSTR option = nullptr;
    ASSERT_EQ(model.GetOptionFromDevmode(dm, size, "Duplex", &option), S_OK);
    EXPECT_STREQ(option, "NONE");

    const PRINT_FEATURE_OPTION pair{"Duplex", "VERTICAL"};
    DWORD written = 0, result = 0;
    // One pair is passed, so written must come back as 1.
    ASSERT_EQ(model.SetOptions(dm, size, TRUE, &pair, 1, &written, &result), S_OK);
    EXPECT_EQ(written, 1u);
    ASSERT_EQ(model.GetOptionFromDevmode(dm, size, "Duplex", &option), S_OK);
    EXPECT_STREQ(option, "VERTICAL");
    // The helper's own settings are untouched by a DEVMODE change.
    ASSERT_EQ(model.GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "NONE");

    // A DEVMODE cut before its core part is refused, not read past its end.
    EXPECT_NE(model.GetOptionFromDevmode(dm, dm->dmSize + 4, "Duplex", &option), S_OK);

    // Attributes are not the Unidrv core's to answer.
    DWORD type = 0, bytes = 0;
    const BYTE* data = nullptr;
    // The same attribute is answered by the PPD model further down, so this result belongs to the
    // GPD side alone.
    EXPECT_EQ(model.GetFeatureAttribute("PaperSize", "DisplayName", &type, &data, &bytes), E_FAIL);
}

// Makes a helper method throw and checks that the model turns the exception into a failure code,
// so that it does not reach the caller. Reading and writing are tried separately, since each
// passes through a model method of its own.
TEST(CoreModelsOnStandIns, AFaultInsideTheCoreBecomesEFail) {
    Released<IPrintCoreHelperUni> uni;
    ASSERT_EQ(qz::unidrv::CreateUnidrvCoreHelperFromFile(SampleFile("qzsample.gpd"), &uni.helper),
              S_OK);
    CDeviceModel_Gpd model(uni.helper);
    ASSERT_TRUE(qz::core::seams::ThrowFromMethod(uni.helper, "GetOption"));
    PCSTR option = nullptr;
    EXPECT_EQ(model.GetOption("Duplex", &option), E_FAIL);
    // Set on SetOptions although the test calls SetOption: the single-pair call has to reach the
    // helper through its list form for this fault to show.
    ASSERT_TRUE(qz::core::seams::ThrowFromMethod(uni.helper, "SetOptions"));
    const PRINT_FEATURE_OPTION pair{"Duplex", "VERTICAL"};
    DWORD result = 0;
    EXPECT_EQ(model.SetOption(&pair, &result), E_FAIL);
}

// Runs the PPD model through its own settings, typed attributes and the list of features that a
// saved set keeps. No DEVMODE is passed here, so reads and writes go to the settings the helper
// holds itself.
TEST(CoreModelsOnStandIns, PpdFeaturesAttributesAndFavorites) {
    Released<IPrintCoreHelperPS> ps;
    ASSERT_EQ(
        qz::pscript::CreatePostScriptCoreHelperFromFile(SampleFile("qzsample.ppd"), &ps.helper),
        S_OK);
    CDeviceModel_Ppd model(ps.helper);

    PCSTR option = nullptr;
    ASSERT_EQ(model.GetOption("Resolution", &option), S_OK);
    EXPECT_STREQ(option, "DPI600");
    const PRINT_FEATURE_OPTION pair{"Resolution", "DPI1200"};
    DWORD result = 0;
    ASSERT_EQ(model.SetOption(&pair, &result), S_OK);
    ASSERT_EQ(model.GetOption("Resolution", &option), S_OK);
    EXPECT_STREQ(option, "DPI1200");

    // A4 is 210 x 297 mm, answered in micrometres.
    DWORD type = 0, bytes = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(model.GetOptionAttribute("PageSize", "A4", "PaperDimension", &type, &data, &bytes),
              S_OK);
    // Type and size are asserted before the cast below: two 32-bit numbers, width then height,
    // make the 8 bytes.
    ASSERT_EQ(type, static_cast<DWORD>(kADT_SIZE));
    ASSERT_EQ(bytes, 8u);
    const auto* dims = reinterpret_cast<const int32_t*>(data);
    // The tolerance is a little more than one point of 1/72 inch, about 353 micrometres. A width
    // rounded to 595 points would be about 209,903, which passes.
    EXPECT_NEAR(dims[0], 210000, 400);
    EXPECT_NEAR(dims[1], 297000, 400);

    // The core's own '%' features name themselves.
    ASSERT_EQ(model.GetFeatureAttribute("%PagePerSheet", "DisplayName", &type, &data, &bytes),
              S_OK);
    // The string is built up to its terminator and not from the byte count, so the block must end
    // with a zero character.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"%PagePerSheet");

    // Saved sets leave out what the public DEVMODE holds and installable options.
    std::vector<std::string> favorites;
    ASSERT_TRUE(model.EnumFavoriteFeatures(favorites));
    EXPECT_TRUE(Has(favorites, "PageSize"));
    EXPECT_TRUE(Has(favorites, "InputSlot"));
    // Duplex is the one with a field in the public DEVMODE, dmDuplex; the other two are the
    // installable ones.
    for (const char* left : {"Duplex", "OptionalTray", "InstalledMemory"})
        EXPECT_FALSE(Has(favorites, left)) << left;
}

}  // namespace
