// The read-only system features: version class and processor class of the
// machine the tests choose, what "OSType", "CPUType" and "PluginType" answer,
// and that nothing can change them.
#include <gtest/gtest.h>

#include "framework/features/feature_seams.h"
#include "framework/features/testing/feature_fixture.h"
#include "platform/base/sysinfo.h"
#include "platform/modules/module_seams.h"

namespace Qzpf::featuretest {
namespace {

// Resets the kept version class on both sides of a test: before it, so that an earlier computation
// does not decide the result, and after it, so that a chosen version does not reach later tests.
class SystemFeatures : public FeatureFixture {
  protected:
    void SetUp() override {
        FeatureFixture::SetUp();
        seams::ResetSystemVersionClass();
    }
    void TearDown() override {
        qz::ClearModuleTestSeams();
        seams::ResetSystemVersionClass();
        FeatureFixture::TearDown();
    }
};

TEST_F(SystemFeatures, VersionClassAndOSType) {
    struct Case {
        DWORD major, minor;
        int versionClass;
        const char* option;
    };
    // The minor version matters only under major 5, where 0, 1 and 2 give classes 1 to 3 and 3
    // gives none. Every listed 6.x is class 4, and 10 and 11 share class 5. Class 0 has no option
    // name, so the feature answers E_FAIL.
    const Case cases[] = {
        {4, 0, 0, "E_FAIL"},
        {4, 10, 0, "E_FAIL"},
        {5, 0, 1, "Windows2000"},
        {5, 1, 2, "WindowsXP"},
        {5, 2, 3, "Windows2003"},
        {5, 3, 0, "E_FAIL"},
        {6, 0, 4, "WindowsVista"},
        {6, 2, 4, "WindowsVista"},
        {6, 3, 4, "WindowsVista"},
        {7, 0, 0, "E_FAIL"},
        {9, 9, 0, "E_FAIL"},
        {10, 0, 5, "Windows10OrLater"},
        {11, 0, 5, "Windows10OrLater"},
    };
    Build("", Core::Missing);
    CFeature_OSType osType(&manager_, container_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        setOsVersion(c.major, c.minor);
        // Without this reset the class of the first case, 0, would be returned for all the others.
        seams::ResetSystemVersionClass();
        EXPECT_EQ(GetSystemVersionClass(), c.versionClass);
        EXPECT_EQ(Current(osType), c.option);
        PCSTR option = nullptr;
        // The devmode read gets no devmode at all and still has to give the same answer as the
        // current option.
        const HRESULT hr = osType.GetOptionFromDevmode(nullptr, 0, &option);
        EXPECT_EQ(hr == S_OK ? std::string(option) : modeltest::HrText(hr), c.option);
    }
}

TEST_F(SystemFeatures, VersionClassIsKeptForTheProcess) {
    setOsVersion(6, 2);
    EXPECT_EQ(GetSystemVersionClass(), 4);
    // The system now reports 10.0, yet class 4 from 6.2 stays until the reset; only then does 5
    // appear.
    setOsVersion(10, 0);
    EXPECT_EQ(GetSystemVersionClass(), 4);
    seams::ResetSystemVersionClass();
    EXPECT_EQ(GetSystemVersionClass(), 5);
}

TEST_F(SystemFeatures, ProcessorClassAndCPUType) {
    struct Case {
        WORD architecture;
        int processorClass;
        const char* option;
    };
    // Only the two Intel and AMD architectures have a class; ARM64 and IA64 give 0, which the
    // feature turns into E_FAIL.
    const Case cases[] = {
        {PROCESSOR_ARCHITECTURE_INTEL, 1, "Intelx86"},
        {PROCESSOR_ARCHITECTURE_AMD64, 2, "AMD64"},
        {PROCESSOR_ARCHITECTURE_ARM64, 0, "E_FAIL"},
        {PROCESSOR_ARCHITECTURE_IA64, 0, "E_FAIL"},
    };
    Build("", Core::Missing);
    CFeature_CPUType cpuType(&manager_, container_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.architecture);
        setProcessorArchitecture(c.architecture);
        EXPECT_EQ(GetProcessorClass(), c.processorClass);
        EXPECT_EQ(Current(cpuType), c.option);
    }
    // Asked at every call, through GetSystemInfo where the native call is missing.
    setProcessorArchitecture(PROCESSOR_ARCHITECTURE_INTEL);
    qz::SetExportMissing(u"kernel32.dll", "GetNativeSystemInfo");
    EXPECT_EQ(GetProcessorClass(), 1);
    // With the whole module gone neither system call can be reached, so the class drops to 0 and
    // the feature fails instead of naming a default processor.
    qz::SetModuleMissing(u"kernel32.dll");
    EXPECT_EQ(GetProcessorClass(), 0);
    EXPECT_EQ(Current(cpuType), "E_FAIL");
}

TEST_F(SystemFeatures, OptionListsAndPluginType) {
    Build("*Feature: Any\n{\n *Option: X\n}\n", Core::Unidrv);
    // "PluginType" gets a macro answer as well, so that its full list below shows the macro is
    // passed by. "CPUType" has no answer and keeps both options.
    MacroAnswers answers(
        {{"@CM_OSType", {"WindowsXP", "Windows10OrLater"}}, {"@CM_PluginType", {"UniDrv"}}});
    CFeature_OSType osType(&manager_, container_.get());
    CFeature_CPUType cpuType(&manager_, container_.get());
    CFeature_PluginType pluginType(&manager_, container_.get());
    EXPECT_EQ(Options(osType), (std::vector<std::string>{"WindowsXP", "Windows10OrLater"}));
    EXPECT_EQ(Options(cpuType), (std::vector<std::string>{"Intelx86", "AMD64"}));
    // Never filtered.
    EXPECT_EQ(Options(pluginType), (std::vector<std::string>{"PScript", "UniDrv"}));
    EXPECT_EQ(Current(pluginType), "UniDrv");
    const PCSTR* options = nullptr;
    DWORD count = 0;
    EXPECT_EQ(pluginType.EnumOptions(nullptr, &count), E_INVALIDARG);
    EXPECT_EQ(pluginType.EnumOptions(&options, nullptr), E_INVALIDARG);
    EXPECT_EQ(osType.BuildOptionList(nullptr, &count), E_INVALIDARG);

    // Only a GPD core gives "UniDrv". A PostScript core and a missing core both end in "PScript",
    // so that answer alone does not prove that a core is present.
    Build("*Feature: Any\n{\n *Option: X\n}\n", Core::PostScript);
    CFeature_PluginType onPostScript(&manager_, container_.get());
    EXPECT_EQ(Current(onPostScript), "PScript");
    Build("*Feature: Any\n{\n *Option: X\n}\n", Core::Missing);
    CFeature_PluginType withoutCore(&manager_, container_.get());
    EXPECT_EQ(Current(withoutCore), "PScript");
}

TEST_F(SystemFeatures, ReadOnly) {
    setOsVersion(10, 0);
    // The description has its own "OSType" with default "Windows2000" while the system is 10.0.
    // The two sources therefore give different names, and a read shows which one answered.
    Build(
        "*Feature: OSType\n{\n *OEMDataType: TEMPORARY\n *DataType: STR(32)\n *Option: "
        "Windows2000\n *DefaultOption: "
        "Windows2000\n}\n",
        Core::Unidrv);
    CFeature_OSType osType(&manager_, container_.get());
    EXPECT_STREQ(osType.GetName(), "OSType");
    EXPECT_EQ(osType.GetModelKey(), kModelKeyPlugIn);
    EXPECT_EQ(osType.GetInputType(), kInputTypeNone);
    EXPECT_EQ(Set(osType, "Windows2000"), E_FAIL);
    const PRINT_FEATURE_OPTION pair{"OSType", "Windows2000"};
    DWORD written = 0, result = 0;
    EXPECT_EQ(osType.SetOptions(nullptr, 0, FALSE, &pair, 1, &written, &result), E_FAIL);
    // The description's feature of the same name is not consulted.
    EXPECT_EQ(Current(osType), "Windows10OrLater");
    EXPECT_EQ(Attribute(osType, "DefaultOption"), "E_FAIL");
    EXPECT_EQ(Attribute(osType, "NeedOptionUpdate"), "E_FAIL");
    // This keyword succeeds although GetAttributeImpl fails for every keyword, so the answer is
    // given before that hook is reached.
    EXPECT_EQ(Attribute(osType, "*CustomizeFlag:"), "ascii:None");
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(osType.GetOptionAttribute("WindowsXP", "DisplayName", &type, &data, &size), E_FAIL);
    // The plug-in store does hold a value under this name, so the feature passed by a real setting
    // and not an empty place.
    EXPECT_EQ(Stored(kModelKeyPlugIn, "OSType"), "Windows2000");
}

}  // namespace
}  // namespace Qzpf::featuretest
