// The seed corpora of the DEVMODE fuzz targets (the handler's, the merged
// settings', the configuration plug-in's DevMode and job attributes, the
// render plug-in's set-up) hold real DEVMODEs of both cores: made here through the core stand-ins
// and both plug-ins' DevMode entries on the fuzz targets' own printer (devmode_fuzz_printer.h),
// each behind the head its target reads. The test checks that the committed seeds are still what
// the cores and plug-ins make; to rewrite them after a deliberate change, run
//   QZ_WRITE_FUZZ_SEEDS=1 framework_tests --gtest_filter='DevmodeFuzzSeeds.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/devmode/private_devmode.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/devmode/testing/devmode_harness.h"
#include "framework/model/core_kind.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace qztest {
namespace {

using Bytes = std::vector<BYTE>;
using Plugin = DevmodeHarness::Plugin;
namespace fs = std::filesystem;

// The DEVMODEs of one core: the configuration plug-in's default (first use
// still to come), the render plug-in's default, and the default after the
// configuration plug-in's merge (first-use defaults applied).
struct CoreDevmodes {
    Bytes config, render, merged;
};

template <typename T>
void Put(Bytes& head, size_t at, T value) {
    std::memcpy(head.data() + at, &value, sizeof value);
}

Bytes Join(Bytes head, const Bytes& devmode) {
    head.insert(head.end(), devmode.begin(), devmode.end());
    return head;
}

// The heads each target reads before the DEVMODE (see the targets).
Bytes HandlerHead(bool postscript, bool config, bool merge) {
    Bytes head(13, 0);
    head[0] = static_cast<BYTE>((config ? 1 : 0) | (merge ? 2 : 0) | (postscript ? 8 : 0));
    Put<DWORD>(head, 3, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    Put<SHORT>(head, 7, DMPAPER_A4);
    Put<SHORT>(head, 9, 2100);
    Put<SHORT>(head, 11, 2970);
    return head;
}
Bytes MergedHead(bool postscript, bool render) {
    return {static_cast<BYTE>((postscript ? 1 : 0) | (render ? 2 : 0))};
}
Bytes OemUiHead(bool postscript, bool merge, WORD capability) {
    return {static_cast<BYTE>((postscript ? 1 : 0) | (merge ? 2 : 0) | (capability << 3)), 0, 0};
}
Bytes PdevHead(bool surfaceSize) {
    return {static_cast<BYTE>(surfaceSize ? 1 : 0), 0, 0};
}
Bytes JobAttributesHead(DWORD copies) {
    Bytes head(5, 0);
    Put<DWORD>(head, 1, copies);
    return head;
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// One core per test: a printer has one core, and its stored default and
// feature-data caches are that core's.
class DevmodeFuzzSeeds : public MachineTest {
  protected:
    CoreDevmodes Make(SessionCore core) {
        CoreDevmodes made;
        EXPECT_TRUE(InstallDevmodeFuzzPackage(dir_.path() / "package"));
        HANDLE printer = OpenDevmodeFuzzPrinter();
        EXPECT_NE(printer, nullptr);
        {
            Qzpf::CDQDSingleton cache;
            DevmodeHarness harness;
            std::string error;
            EXPECT_TRUE(harness.Open(printer, &cache, core, &error)) << error;
            EXPECT_EQ(harness.MakeDefault(Plugin::Config, made.config), S_OK);
            EXPECT_EQ(harness.MakeDefault(Plugin::Render, made.render), S_OK);
            made.merged = made.config;
            Bytes in = made.config;
            EXPECT_EQ(harness.Merge(Plugin::Config, in, made.merged), S_OK);
        }
        ClosePrinter(printer);
        Qzpf::SetProcessCoreKind(Qzpf::kCoreKindNone);
        return made;
    }

    void CheckSeeds(SessionCore core) {
        setLocale(u"DE", u"0", u"9");
        const bool ps = core == SessionCore::PostScript;
        const std::string name = ps ? "real_postscript_" : "real_unidrv_";
        const CoreDevmodes dm = Make(core);
        const int kind = ps ? Qzpf::kCorePostScript : Qzpf::kCoreUnidrv;
        for (const Bytes* devmode : {&dm.config, &dm.render, &dm.merged}) {
            Bytes copy = *devmode;
            ASSERT_FALSE(Qzpf::FindPrivateDevmodeBytes(std::span<BYTE>(copy), kind).empty())
                << "every seed carries the plug-ins' block where its core puts it";
        }
        const fs::path framework = sourceDir() / "framework" / "devmode" / "fuzz" / "corpus";
        const fs::path config = sourceDir() / "config" / "core" / "fuzz" / "corpus";
        std::map<fs::path, Bytes> seeds;
        const fs::path handler = framework / "devmode_handler";
        seeds[handler / (name + "default_merge_config")] =
            Join(HandlerHead(ps, true, true), dm.config);
        seeds[handler / (name + "render_default_merge_render")] =
            Join(HandlerHead(ps, false, true), dm.render);
        seeds[handler / (name + "merged_convert_config")] =
            Join(HandlerHead(ps, true, false), dm.merged);
        const fs::path merged = framework / "devmode_merged_settings";
        seeds[merged / (name + "default_config")] = Join(MergedHead(ps, false), dm.config);
        seeds[merged / (name + "merged_render")] = Join(MergedHead(ps, true), dm.merged);
        const fs::path oemUi = config / "oem_ui";
        seeds[oemUi / (name + "default_merge")] = Join(OemUiHead(ps, true, 2), dm.config);
        seeds[oemUi / (name + "merged_convert")] = Join(OemUiHead(ps, false, 6), dm.merged);
        if (!ps) {
            const fs::path pdev =
                sourceDir() / "render" / "settings" / "fuzz" / "corpus" / "pdev_devmode";
            seeds[pdev / (name + "default")] = Join(PdevHead(true), dm.config);
            seeds[pdev / (name + "render_default")] = Join(PdevHead(false), dm.render);
            seeds[pdev / (name + "merged")] = Join(PdevHead(true), dm.merged);
        } else {
            const fs::path job = config / "job_attributes";
            seeds[job / (name + "default")] = Join(JobAttributesHead(3), dm.config);
            seeds[job / (name + "merged")] = Join(JobAttributesHead(1), dm.merged);
        }
        if (std::getenv("QZ_WRITE_FUZZ_SEEDS") != nullptr) {
            for (const auto& [path, bytes] : seeds) {
                fs::create_directories(path.parent_path());
                WriteFile(path, bytes);
            }
        }
        for (const auto& [path, bytes] : seeds)
            EXPECT_TRUE(ReadFile(path) == bytes)
                << path.lexically_relative(sourceDir()) << " differs from what the cores make";
    }

    TempDir dir_;
};

TEST_F(DevmodeFuzzSeeds, UnidrvSeedsAreTheDevmodesTheCoreMakes) {
    CheckSeeds(SessionCore::Unidrv);
}

TEST_F(DevmodeFuzzSeeds, PostScriptSeedsAreTheDevmodesTheCoreMakes) {
    CheckSeeds(SessionCore::PostScript);
}

}  // namespace
}  // namespace qztest
