// The description file set and the process-wide description cache, on a
// fresh machine with driver packages installed through the spooler.
#include "framework/description/dqd_singleton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_file_info.h"
#include "framework/description/dqd_tree.h"
#include "framework/description/preconfig.h"
#include "framework/description/user_registry_path.h"
#include "framework/util/entry_guard.h"
#include "platform/base/filetime.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace {

using Qzpf::CDeviceDescription_PlugIn_bin;
using Qzpf::CDqdFileInfo;
using Qzpf::CDQDSingleton;

// Ends with a backslash, so file names are appended directly; the tests also compare it with the
// folder that the code under test reports.
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";

std::u16string InDriverFolder(std::u16string_view relative) {
    return std::u16string(kDriverFolder) + std::u16string(relative);
}

// An open printer handle for the test's lifetime.
class Printer {
  public:
    // The name is taken by value because OpenPrinterW wants a pointer to writable characters. A
    // failed open leaves a null handle, which the destructor skips.
    explicit Printer(std::u16string name) {
        if (!OpenPrinterW(name.data(), &handle_, nullptr)) handle_ = nullptr;
    }
    ~Printer() {
        if (handle_) ClosePrinter(handle_);
    }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

// The first value of a top-level keyword, or of a keyword inside a feature.
std::string TopValue(CDeviceDescription_PlugIn_bin* d, const char* keyword) {
    std::list<std::string> values;
    d->GetValuesByKeyword(nullptr, values, keyword, false);
    return values.empty() ? "<none>" : values.front();
}

std::string FeatureValue(CDeviceDescription_PlugIn_bin* d, const char* feature,
                         const char* keyword) {
    Qzpf::DqdNodeRef node;
    // FindChild returns 0 when it finds the entry. The two fallback texts tell a missing feature
    // from a feature that lacks the keyword.
    if (d->FindChild(nullptr, &node, "*Feature:", feature) != 0) return "<no feature>";
    std::list<std::string> values;
    d->GetValuesByKeyword(&node, values, keyword, false);
    return values.empty() ? "<none>" : values.front();
}

bool HasTopEntry(CDeviceDescription_PlugIn_bin* d, const char* keyword, const char* value) {
    Qzpf::DqdNodeRef node;
    return d->FindChild(nullptr, &node, keyword, value) == 0;
}

class DescriptionCache : public qztest::MachineTest {
  protected:
    // Installs a package made of `files` (relative name -> bytes) whose
    // dependent files are `dependent`, for driver `driver` and printer `printer`.
    void Install(const std::u16string& driver, const std::u16string& printer,
                 const std::vector<std::pair<std::string, std::string>>& files,
                 const std::string& dependent) {
        // The package folder is local to this call, so whatever a test changes later is the
        // installed file in the driver folder, not the package.
        qztest::TempDir package;
        // The dependent list goes into the manifest as given: comma-separated, with backslashes
        // for subfolders. The names in `files` use forward slashes instead, so "a/m.dqd" is listed
        // as "a\m.dqd".
        std::string manifest =
            "[Driver]\nName=" + qz::ToUtf8(driver) + "\nDependentFiles=" + dependent + "\n";
        package.write("driver.ini", manifest);
        for (const auto& [name, bytes] : files) package.write(name, bytes);
        qz::InstallDriverPackage(package.path(), printer);
    }

    void InstallSample() {
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", u"Sample");
    }

    // Sets the write time of a file on the machine.
    static void SetWriteTime(const std::u16string& path, uint64_t value) {
        // The share mode is 0, so no other handle to the file may be open at this point. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const FILETIME t = qz::MakeFileTime(value);
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
        CloseHandle(h);
    }

    static std::u16string TempFolder() {
        WCHAR buffer[MAX_PATH] = {};
        // The return value is the length without the terminating null, and the path ends with a
        // backslash, so a file name can follow it directly.
        const DWORD n = GetTempPathW(MAX_PATH, buffer);
        return std::u16string(buffer, n);
    }
};

// Many tests compare against the defaults set here, Color and 256MB. Gray and 512MB are the
// alternatives a pre-configuration can select, and the upgrade test switches to Auto, so changing
// an option or a default here affects them too.
const std::string kSmallDqd =
    "*RegSubKey: \"QZ Test\\Small\"\n"
    "*Feature: OutputColor\n{\n*DefaultOption: Color\n*Option: Auto\n{\n}\n"
    "*Option: Gray\n{\n}\n*Option: Color\n{\n}\n}\n"
    "*Feature: InstalledMemory\n{\n*DefaultOption: 256MB\n*Option: 256MB\n{\n}\n"
    "*Option: 512MB\n{\n}\n}\n";

TEST_F(DescriptionCache, FileSetOrderAndFolder) {
    // The dependent files are listed in a different order from the one expected below: .dqd,
    // .dqdb, .dqdt, then .dqds. The upper-case .DQDB shows that extensions match without regard to
    // case, and the .cfg file is not counted, which leaves four.
    Install(u"Order Driver", u"Order",
            {{"a.dqds", ""}, {"b.dqd", ""}, {"c.dqdt", ""}, {"d.DQDB", ""}, {"e.cfg", ""}},
            "a.dqds,b.dqd,c.dqdt,d.DQDB,e.cfg");
    Printer printer(u"Order");
    CDqdFileInfo info(printer.get());
    ASSERT_EQ(info.GetFileCount(), 4u);
    EXPECT_EQ(info.GetFileName(0), InDriverFolder(u"b.dqd"));
    EXPECT_EQ(info.GetFileName(1), InDriverFolder(u"d.DQDB"));
    EXPECT_EQ(info.GetFileName(2), InDriverFolder(u"c.dqdt"));
    EXPECT_EQ(info.GetFileName(3), InDriverFolder(u"a.dqds"));
    // An index one past the last file gives an empty name instead of failing.
    EXPECT_EQ(info.GetFileName(4), u"");
    EXPECT_EQ(info.Folder(), kDriverFolder);
    EXPECT_EQ(info.GetCacheLocationCount(), 2u);
}

TEST_F(DescriptionCache, FileInfoOfBadHandleFails) {
    try {
        CDqdFileInfo info(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "CDqdFileInfo");
        // The cause travels nested in it.
        EXPECT_EQ(Qzpf::DescribeException(e), "CDqdFileInfo: no driver information");
    }
}

// A driver whose stored name is empty (a damaged or hand-made spooler entry):
// its cache is the bare ".dqdc" and its description loads.
TEST_F(DescriptionCache, DriverWithoutNameCachesAsBareExtension) {
    Install(u"Named Driver", u"Nameless", {{"m.dqd", kSmallDqd}}, "m.dqd");
    std::optional<qz::spool::DriverRecord> driver = qz::spool::LoadDriver(u"Named Driver");
    std::optional<qz::spool::PrinterRecord> record = qz::spool::LoadPrinter(u"Nameless");
    ASSERT_TRUE(driver && record);
    // Both records are changed together: the printer refers to its driver by name, so clearing
    // only the driver's name would leave the printer pointing at "Named Driver".
    driver->name.clear();
    record->driver.clear();
    ASSERT_TRUE(qz::spool::SaveDriver(*driver));
    ASSERT_TRUE(qz::spool::SavePrinter(*record));

    Printer printer(u"Nameless");
    CDqdFileInfo info(printer.get());
    EXPECT_EQ(info.getCacheFileName(), u".dqdc");
    CDQDSingleton cache;
    CDeviceDescription_PlugIn_bin* description = nullptr;
    ASSERT_NO_THROW(description = cache.GetDescription(printer.get()));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(FeatureValue(description, "OutputColor", "*DefaultOption:"), "Color");
    CDQDSingleton::LoadReport report;
    ASSERT_TRUE(cache.GetLoadReport(printer.get(), report));
    EXPECT_EQ(report.cachePath, InDriverFolder(u".dqdc"));
}

// A ".cfg" file near or over 4 GiB (sparse) is refused with its reason; the
// description is built without it and nothing wraps or throws.
TEST_F(DescriptionCache, HugeConfigFileIsRefusedWithItsReason) {
    // The sizes surround the 32-bit boundary. 0x100000000 + 5 is 4294967301 bytes, whose low 32
    // bits are just 5, so a size cut to a DWORD would pass for a tiny file. The last value is one
    // byte over the limit.
    const uint64_t sizes[] = {0xFFFFFFFDull, 0xFFFFFFFEull, 0xFFFFFFFFull, 0x100000000ull + 5,
                              Qzpf::CPreConfigInfo::kMaxConfigFileBytes + 1};
    for (uint64_t size : sizes) {
        SCOPED_TRACE(size);
        Install(u"Big Cfg Driver", u"BigCfg", {{"m.dqd", kSmallDqd}, {"m.cfg", ""}}, "m.dqd,m.cfg");
        const std::filesystem::path cfg = native(InDriverFolder(u"m.cfg"));
        // Growing the installed file avoids building gigabytes of text in memory. It must happen
        // before the printer's files are examined below.
        std::filesystem::resize_file(cfg, size);
        Printer printer(u"BigCfg");
        Qzpf::CPreConfigInfo preconfig(printer.get(), nullptr);
        EXPECT_TRUE(preconfig.Maps().defaults.empty());
        // The message must carry the full 64-bit size, for instance 4294967301 and not 5.
        EXPECT_NE(preconfig.LastError().find("m.cfg: pre-configuration file of " +
                                             std::to_string(size) + " bytes refused"),
                  std::string::npos)
            << preconfig.LastError();

        CDQDSingleton cache;
        CDeviceDescription_PlugIn_bin* description = nullptr;
        ASSERT_NO_THROW(description = cache.GetDescription(printer.get()));
        EXPECT_EQ(FeatureValue(description, "OutputColor", "*DefaultOption:"), "Color");
        CDQDSingleton::LoadReport report;
        ASSERT_TRUE(cache.GetLoadReport(printer.get(), report));
        // The report holds this error only when the description was built from the text. The
        // changed size and write time of the .cfg file give each round another signature, so the
        // image cached by the round before does not match and the build runs again.
        EXPECT_EQ(report.preconfigError, preconfig.LastError());
        std::filesystem::remove(cfg);
    }
}

// A ".cfg" file at the limit is still read.
TEST_F(DescriptionCache, ConfigFileAtTheLimitIsRead) {
    std::string cfg = "[Big_Cfg_Driver]\r\nColorMode.default=gray\r\n";
    // Padding with semicolons brings the file to exactly the limit, where the test above goes one
    // byte over it. The two real lines stay at the front.
    cfg.resize(Qzpf::CPreConfigInfo::kMaxConfigFileBytes, ';');
    Install(u"Big Cfg Driver", u"BigCfg", {{"m.dqd", kSmallDqd}, {"m.cfg", cfg}}, "m.dqd,m.cfg");
    Printer printer(u"BigCfg");
    Qzpf::CPreConfigInfo preconfig(printer.get(), nullptr);
    EXPECT_EQ(preconfig.LastError(), "");
    // The section [Big_Cfg_Driver] belongs to the driver "Big Cfg Driver", with underscores in
    // place of the spaces. The setting ColorMode=gray arrives under the description's own names,
    // as option Gray of the feature OutputColor.
    EXPECT_EQ(preconfig.Maps().defaults.at("OutputColor"), "Gray");
}

TEST_F(DescriptionCache, CacheFileNameRules) {
    struct Case {
        const char* what;
        std::u16string driver;
        std::vector<std::pair<std::string, std::string>> files;
        std::string dependent;
        std::u16string expected;
    };
    // In the second case only the slash becomes an underscore; spaces and the hyphen stay. In the
    // third, the first listed .dqdc file gives the name, with its letter case kept and its
    // subfolder dropped, and other.dqdc is ignored.
    const Case cases[] = {
        {"named by the driver", u"Plain Driver", {{"m.dqd", ""}}, "m.dqd", u"Plain Driver.dqdc"},
        {"file-name characters of the driver name replaced",
         u"QZ 5500 PCL/PS-Series",
         {{"m.dqd", ""}},
         "m.dqd",
         u"QZ 5500 PCL_PS-Series.dqdc"},
        {"a listed cache file names it",
         u"Listed Driver",
         {{"m.dqd", ""}, {"sub/Mine.DQDC", ""}, {"other.dqdc", ""}},
         "m.dqd,sub\\Mine.DQDC,other.dqdc",
         u"Mine.DQDC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(c.driver, u"P", c.files, c.dependent);
        Printer printer(u"P");
        CDqdFileInfo info(printer.get());
        EXPECT_EQ(info.getCacheFileName(), c.expected);
        // Location 0 is the driver folder and location 1 the temp folder, the order in which Load
        // reads and writes them. The listed file in "sub" is therefore looked for directly in the
        // driver folder.
        EXPECT_EQ(info.GetCacheFilePath(0), InDriverFolder(c.expected));
        EXPECT_EQ(info.GetCacheFilePath(1), TempFolder() + c.expected);
    }
}

TEST_F(DescriptionCache, NoDescriptionFileFailsAndNoFolderMeansNoCacheLocation) {
    Install(u"Empty Driver", u"Empty", {{"e.cfg", ""}}, "e.cfg");
    Printer printer(u"Empty");
    CDqdFileInfo info(printer.get());
    EXPECT_EQ(info.GetFileCount(), 0u);
    // A .cfg file alone gives no description folder, so location 0 is empty, and Load passes over
    // empty locations.
    EXPECT_EQ(info.GetCacheFilePath(0), u"");
    CDQDSingleton cache;
    EXPECT_THROW(cache.GetDescription(printer.get()), std::invalid_argument);
    // The exception left GetDescription before the insertion, so no entry for the empty set
    // remains.
    EXPECT_EQ(cache.DescriptionCount(), 0u);
}

TEST_F(DescriptionCache, SampleBuildsOnceThenLoadsFromCache) {
    InstallSample();
    // A pre-configuration that fixes secure print, as a customer's may.
    const std::u16string cfg = std::u16string(kDriverFolder) + u"qzsample.cfg";
    std::string text = readFile(cfg);
    // Finds the end of the section's header line, so that the new setting becomes the first line
    // of that section. If the header is missing, the inner search gives npos and the outer search
    // from there gives npos too, so the one ASSERT covers both.
    const size_t section = text.find('\n', text.find("[QZ_Sample_5500_PCL_PS_Series]"));
    ASSERT_NE(section, std::string::npos);
    text.insert(section + 1, "SECURE_PRINT=on\n");
    // The edit must come before the first GetDescription, because it changes the .cfg file's size
    // and with it the signature.
    writeFile(cfg, text);
    Printer printer(u"Sample");
    ASSERT_NE(printer.get(), nullptr);
    CDQDSingleton first;
    CDeviceDescription_PlugIn_bin* built = first.GetDescription(printer.get());
    ASSERT_NE(built, nullptr);
    CDQDSingleton::LoadReport report;
    ASSERT_TRUE(first.GetLoadReport(printer.get(), report));
    EXPECT_FALSE(report.fromCache);
    const std::u16string cachePath = CDqdFileInfo(printer.get()).GetCacheFilePath(0);
    EXPECT_EQ(report.cachePath, cachePath);
    EXPECT_EQ(first.TextBuildCount(), 1u);
    // Later requests return the same object without loading again.
    EXPECT_EQ(first.GetDescription(printer.get()), built);
    EXPECT_EQ(first.TextBuildCount(), 1u);
    // The signature stamped on the description, the one in the report and the one read from disk
    // below must all agree, as the next process decides by it whether to use the cache file.
    EXPECT_EQ(built->GetSignature(), report.signature);
    EXPECT_EQ(built->GetDirectory(), kDriverFolder);

    // The cache file is a validated cache image with the sources' signature.
    Qzpf::BinaryDescription onDisk;
    ASSERT_TRUE(onDisk.LoadFromFile(cachePath.c_str()));
    EXPECT_EQ(onDisk.Signature(), report.signature);

    // A new cache (a new process) reads the cache file instead of the text.
    CDQDSingleton second;
    CDeviceDescription_PlugIn_bin* cached = second.GetDescription(printer.get());
    ASSERT_TRUE(second.GetLoadReport(printer.get(), report));
    EXPECT_TRUE(report.fromCache);
    EXPECT_EQ(report.cachePath, cachePath);
    EXPECT_EQ(second.TextBuildCount(), 0u);
    EXPECT_EQ(TopValue(cached, "*RegSubKey:"), TopValue(built, "*RegSubKey:"));
    // Equal record counts show that the image read back from the file is as large as the one built
    // in memory.
    EXPECT_EQ(cached->Image().RecordCount(), built->Image().RecordCount());

    // The package's pre-configuration is merged: its default and the
    // secure-print macro's enforced job type.
    EXPECT_EQ(FeatureValue(cached, "OutputColor", "*DefaultOption:"), "Gray");
    EXPECT_EQ(FeatureValue(cached, "InstalledMemory", "*DefaultOption:"), "512MB");
    // This entry comes from the SECURE_PRINT line inserted above. It is checked on the description
    // read from the cache, which shows that pre-configuration results are saved in the image and
    // not applied again on loading.
    EXPECT_TRUE(
        HasTopEntry(cached, "*ForcedConstraintsArray:", "PreConfig_JobType_enforced_SecurePrint"));
    EXPECT_EQ(FeatureValue(cached, "Duplex", "*DefaultOption:"), "DuplexShortEdge");
    // The feature of the package's compiled image, with its pre-configured default.
    EXPECT_EQ(FeatureValue(cached, "OffsetCatchTray", "*DefaultOption:"), "True");
    // Ignored lines changed nothing.
    EXPECT_FALSE(HasTopEntry(cached, "*Feature:", "X"));
    EXPECT_FALSE(HasTopEntry(
        cached, "*ForcedConstraintsArray:", "PreConfig_Duplex_enforced_DuplexShortEdge"));
}

// Uses plain TEST because it needs no machine, only the files in the source tree.
TEST(SampleImage, CommittedImageMatchesItsSource) {
    const std::filesystem::path package = qztest::sourceDir() / "samples" / "qzsample";
    Qzpf::CDqdTree tree((package / "src" / "qzsample_extra.dqd").u16string());
    Qzpf::BinaryDescription image;
    ASSERT_TRUE(image.BuildFromTree(tree)) << image.LastError();
    std::ifstream in(package / "qzsample_extra.dqdb", std::ios::binary);
    const std::string committed((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    const auto bytes = image.Bytes();
    // The comparison is byte for byte, so it relies on BuildFromTree giving the same bytes for the
    // same source. Any change to the image format also makes this fail until the committed file is
    // rebuilt.
    EXPECT_EQ(committed, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        << "rebuild samples/qzsample/qzsample_extra.dqdb with qzdescribe --write-image";

    // Its strings are in the package's string table.
    std::ifstream rc(package / "qzsample_res.rc", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(rc)), std::istreambuf_iterator<char>());
    size_t strings = 0;
    tree.Walk([&](const Qzpf::CParseNode& node, int) {
        const std::string_view prefix = "RESDLL.StringRes.";
        const std::string_view value = node.GetValue();
        if (value.substr(0, prefix.size()) != prefix) return;
        ++strings;
        const std::string id(value.substr(prefix.size()));
        // The line break and indent before the id and the comma after it make the match exact: id
        // 12 is not found inside 112 or 120. The table's layout must keep this form.
        EXPECT_NE(table.find("\n    " + id + ", \""), std::string::npos) << id;
    });
    // Guards against a walk that matches no values and so checks nothing. The number has to be
    // raised when the source gains a string.
    EXPECT_EQ(strings, 3u);
}

TEST_F(DescriptionCache, ChangedSourcesAreRebuilt) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"m.dqd", kSmallDqd},
        {"m.dqdt", "*Product: \"T\"\n"},
        {"m.cfg", "[Change_Driver]\nColorMode.default=gray\n"}};
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The first two cases change only a write time, and the contents stay the same, yet a rebuild
    // is expected because the signature is made from file metadata. In the last case the sources
    // and their signature stay as they were, and the missing cache file alone forces the build.
    const Case cases[] = {
        {"text file touched",
         [] { SetWriteTime(InDriverFolder(u"m.dqdt"), 0x01D0000000000000ull); }},
        {"cfg touched", [] { SetWriteTime(InDriverFolder(u"m.cfg"), 0x01D0000000000000ull); }},
        {"cfg removed", [] { ASSERT_TRUE(DeleteFileW(InDriverFolder(u"m.cfg").c_str())); }},
        {"text file grows",
         [this] { writeFile(InDriverFolder(u"m.dqdt"), "*Product: \"Longer\"\n"); }},
        {"cache file removed",
         [] { ASSERT_TRUE(DeleteFileW(InDriverFolder(u"Change Driver.dqdc").c_str())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Installing again in each round restores what the case before changed, such as the
        // deleted .cfg file.
        Install(u"Change Driver", u"Change", files, "m.dqd,m.dqdt,m.cfg");
        Printer printer(u"Change");
        CDQDSingleton::LoadReport before, after;
        {
            CDQDSingleton cache;
            cache.GetDescription(printer.get());
            ASSERT_TRUE(cache.GetLoadReport(printer.get(), before));
            CDQDSingleton again;
            again.GetDescription(printer.get());
            // Proves that a usable cache file exists before the change. Without this, a build
            // afterwards could simply mean that nothing had been cached.
            ASSERT_EQ(again.TextBuildCount(), 0u);
        }
        c.change();
        {
            CDQDSingleton cache;
            cache.GetDescription(printer.get());
            // A separate cache object has an empty map, so this counts what the files on disk lead
            // to and not what an earlier object remembered.
            EXPECT_EQ(cache.TextBuildCount(), 1u);
            ASSERT_TRUE(cache.GetLoadReport(printer.get(), after));
            EXPECT_FALSE(after.fromCache);
        }
        // The stale cache was replaced: the next process reads it.
        CDQDSingleton next;
        next.GetDescription(printer.get());
        EXPECT_EQ(next.TextBuildCount(), 0u);
    }
}

// One cache (a process that keeps the module) across a driver upgrade that
// replaces the files under the same paths: the changed set is read again,
// the description handed out before stays usable, and an unchanged set is
// not read again.
TEST_F(DescriptionCache, AKeptCacheReadsFilesReplacedUnderTheSamePaths) {
    const std::string kUpgraded =
        "*RegSubKey: \"QZ Test\\Small\"\n"
        "*Feature: OutputColor\n{\n*DefaultOption: Gray\n"
        "*Option: Gray\n{\n}\n*Option: Color\n{\n}\n}\n";
    struct Case {
        const char* what;
        std::function<void()> upgrade;
        const char* defaultColor;  // after the upgrade
        bool readAgain;            // by the kept cache
    };
    const Case cases[] = {
        {"reinstalled with a changed description",
         [&] {
             // Installs over the same driver and printer names, so the paths in the key stay equal
             // and only the signature can tell the two sets apart.
             Install(u"Up Driver", u"Up", {{"m.dqd", kUpgraded}}, "m.dqd");
         },
         "Gray", true},
        {"same size, later write time",
         [&] {
             std::string same = kSmallDqd;
             // Both texts are 21 characters long, the second thanks to its trailing space, so the
             // file size does not change and the write time is left as the only difference in the
             // signature.
             same.replace(same.find("*DefaultOption: Color"), 21, "*DefaultOption: Auto ");
             writeFile(InDriverFolder(u"m.dqd"), same);
             // Differs from the starting time 0x01D5000000000000 only in the low 32 bits, 0x1000
             // against 0, and that low half is the part the signature hashes.
             SetWriteTime(InDriverFolder(u"m.dqd"), 0x01D5000000001000ull);
         },
         "Auto", true},
        {"unchanged", [] {}, "Color", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(u"Up Driver", u"Up", {{"m.dqd", kSmallDqd}}, "m.dqd");
        // Fixes the starting time, so that the later time in the second case is certain to differ
        // from it.
        SetWriteTime(InDriverFolder(u"m.dqd"), 0x01D5000000000000ull);
        Printer printer(u"Up");
        CDQDSingleton cache;
        CDeviceDescription_PlugIn_bin* before = cache.GetDescription(printer.get());
        ASSERT_NE(before, nullptr);
        // Taken as a base, so the check below counts only what the upgrade caused, whether the
        // first load came from the text or from a cache file.
        const size_t builds = cache.TextBuildCount();
        c.upgrade();
        Printer reopened(u"Up");
        CDeviceDescription_PlugIn_bin* after = cache.GetDescription(reopened.get());
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(FeatureValue(after, "OutputColor", "*DefaultOption:"), c.defaultColor);
        EXPECT_EQ(cache.TextBuildCount(), builds + (c.readAgain ? 1 : 0));
        // The kept cache holds the old entry beside the new one, so a second read must give
        // another object. The same pointer comes back only when paths and signature both match.
        EXPECT_EQ(after == before, !c.readAgain);
        CDQDSingleton::LoadReport report;
        ASSERT_TRUE(cache.GetLoadReport(reopened.get(), report));
        EXPECT_EQ(report.signature, after->GetSignature());
        // The earlier description is still whole for whoever holds it.
        EXPECT_EQ(FeatureValue(before, "OutputColor", "*DefaultOption:"), "Color");
    }
}

TEST_F(DescriptionCache, SignatureCoversNamesNotOnlyContents) {
    const uint64_t kTime = 0x01D5000000000000ull;
    auto signatureOf = [&](const std::string& name) {
        Install(u"Sig Driver", u"Sig", {{name, kSmallDqd}}, name);
        const std::u16string path = InDriverFolder(qz::ToUtf16(name));
        // With the same contents, size and write time in each run, the file name is what remains
        // to change the signature.
        SetWriteTime(path, kTime);
        Printer printer(u"Sig");
        CDQDSingleton cache;
        // Calls the signature function directly, with an empty .cfg path, so no description is
        // loaded and no cache file is written.
        return cache.ComputeSourceSignature(CDqdFileInfo(printer.get()), u"");
    };
    const DWORD m = signatureOf("m.dqd");
    // The same name installed a second time must give the same value; otherwise the inequality
    // below would prove nothing about names.
    EXPECT_EQ(signatureOf("m.dqd"), m);
    EXPECT_NE(signatureOf("n.dqd"), m);
}

TEST_F(DescriptionCache, BrokenCacheFilesAreRebuilt) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
    };
    const Case cases[] = {
        {"truncated", [](std::string& b) { b.resize(50); }},
        {"record table past the end",
         [](std::string& b) {
             // The image stores its numbers low byte first, so 0x7F in the third byte alone adds
             // 0x7F0000, about 8.3 million, to the table's offset, far past the end of this small
             // file.
             b[Qzpf::BinaryDescription::kRecordTableOffset] = '\x7f';
             b[Qzpf::BinaryDescription::kRecordTableOffset + 2] = '\x7f';
         }},
        {"child index out of range",
         [](std::string& b) {
             // Takes the start of the record table from two header bytes, low byte first, which is
             // enough for a table that starts below 65536. The casts matter because char may be
             // signed, and a byte such as 0x90 would then turn negative and spoil the sum.
             const size_t table =
                 static_cast<unsigned char>(b[32]) | (static_cast<unsigned char>(b[33]) << 8);
             // The first record's first-child field.
             for (int i = 0; i < 4; ++i) b[table + 12 + 8 + i] = '\x70';
         }},
        {"built image instead of a cache image",
         [](std::string& b) { b.replace(Qzpf::BinaryDescription::kMagicOffset, 4, "BDQD"); }},
        {"other sources' signature", [](std::string& b) { b[8] = static_cast<char>(b[8] ^ 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(u"Broken Driver", u"Broken", {{"m.dqd", kSmallDqd}}, "m.dqd");
        Printer printer(u"Broken");
        const std::u16string cachePath = InDriverFolder(u"Broken Driver.dqdc");
        // The temporary cache is destroyed at the end of this statement; only the cache file it
        // wrote is needed.
        CDQDSingleton().GetDescription(printer.get());
        std::string bytes = readFile(cachePath);
        // Makes sure that the fixed positions used by the cases lie inside the file before they
        // are overwritten.
        ASSERT_GT(bytes.size(), 60u);
        c.spoil(bytes);
        writeFile(cachePath, bytes);

        CDQDSingleton cache;
        CDeviceDescription_PlugIn_bin* d = cache.GetDescription(printer.get());
        EXPECT_EQ(cache.TextBuildCount(), 1u);
        EXPECT_EQ(FeatureValue(d, "OutputColor", "*DefaultOption:"), "Color");
        Qzpf::BinaryDescription rewritten;
        // The rebuild must also have replaced the spoiled file, or every later process would parse
        // the text again.
        EXPECT_TRUE(rewritten.LoadFromFile(cachePath.c_str()));
    }
}

TEST_F(DescriptionCache, FailedLoadStoresNothingAndIsTriedAgain) {
    // A damaged compiled image among the description files fails the load.
    Qzpf::CDqdTree tree;
    // Declared outside the block because its bytes are used after the source text's folder has
    // gone out of scope.
    Qzpf::BinaryDescription image;
    {
        qztest::TempDir dir;
        const auto src = dir.write("x.dqd", "*Feature: FromImage\n{\n}\n");
        Qzpf::CDqdTree source(src.u16string());
        ASSERT_TRUE(image.BuildFromTree(source));
    }
    const auto bytes = image.Bytes();
    std::string good(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string bad = good;
    // Changing one byte of the record count makes the count disagree with the file's real size,
    // while the length stays the same as that of the good image.
    bad[Qzpf::BinaryDescription::kRecordCountOffset] = '\x7f';
    Install(u"Img Driver", u"Img", {{"m.dqd", kSmallDqd}, {"x.dqdb", bad}}, "m.dqd,x.dqdb");
    Printer printer(u"Img");
    CDQDSingleton cache;
    EXPECT_THROW(cache.GetDescription(printer.get()), std::invalid_argument);
    EXPECT_EQ(cache.DescriptionCount(), 0u);
    // The good image has the same size as the bad one, so the signature may differ little or not
    // at all. The next call still reads the files, because the failed load left no entry to find.
    writeFile(InDriverFolder(u"x.dqdb"), good);
    CDeviceDescription_PlugIn_bin* d = cache.GetDescription(printer.get());
    // Features of the compiled image and of the text file both appear, since all files of the set
    // are loaded into one tree.
    EXPECT_TRUE(HasTopEntry(d, "*Feature:", "FromImage"));
    EXPECT_TRUE(HasTopEntry(d, "*Feature:", "OutputColor"));
}

TEST_F(DescriptionCache, ReadOnlyDescriptionFolderUsesTheTempFolder) {
    Install(u"RO Driver", u"RO", {{"m.dqd", kSmallDqd}}, "m.dqd");
    Printer printer(u"RO");
    // A file at location 0 that cannot be replaced stands for a folder this
    // user cannot write (the machine's folders are always writable for root).
    const std::u16string location0 = InDriverFolder(u"RO Driver.dqdc");
    // The content matters as well: Load first tries to read location 0, must refuse it as an
    // image, and only then builds and looks for a place to save.
    writeFile(location0, "not an image");
    ASSERT_TRUE(SetFileAttributesW(location0.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::u16string location1 = TempFolder() + u"RO Driver.dqdc";

    CDQDSingleton::LoadReport report;
    CDQDSingleton first;
    first.GetDescription(printer.get());
    ASSERT_TRUE(first.GetLoadReport(printer.get(), report));
    EXPECT_FALSE(report.fromCache);
    EXPECT_EQ(report.cachePath, location1);
    // The failed save must leave the existing file as it was.
    EXPECT_EQ(readFile(location0), "not an image");

    // A new cache meets the unusable file at location 0 again and must go on to location 1 instead
    // of building from the text.
    CDQDSingleton second;
    second.GetDescription(printer.get());
    ASSERT_TRUE(second.GetLoadReport(printer.get(), report));
    EXPECT_TRUE(report.fromCache);
    EXPECT_EQ(report.cachePath, location1);
    EXPECT_EQ(second.TextBuildCount(), 0u);
}

TEST_F(DescriptionCache, UnwritableCacheIsUsedFromMemory) {
    Install(u"NoCache Driver", u"NoCache", {{"m.dqd", kSmallDqd}}, "m.dqd");
    Printer printer(u"NoCache");
    // The temporary folder is a file: nothing can be written below it.
    writeFile(u"C:\\blocked", "file");
    // Both variables are set because GetTempPathW looks at TMP first and then at TEMP. They must
    // be in place before the cache asks for its locations.
    setEnvironment(u"TMP", u"C:\\blocked\\");
    setEnvironment(u"TEMP", u"C:\\blocked\\");
    const std::u16string location0 = InDriverFolder(u"NoCache Driver.dqdc");
    writeFile(location0, "x");
    // Blocks location 0 as well, so that neither place can take the image.
    ASSERT_TRUE(SetFileAttributesW(location0.c_str(), FILE_ATTRIBUTE_READONLY));
    CDQDSingleton cache;
    CDeviceDescription_PlugIn_bin* d = cache.GetDescription(printer.get());
    CDQDSingleton::LoadReport report;
    ASSERT_TRUE(cache.GetLoadReport(printer.get(), report));
    // An empty path reports that no location accepted the image; the load itself still succeeds.
    EXPECT_EQ(report.cachePath, u"");
    EXPECT_EQ(FeatureValue(d, "InstalledMemory", "*DefaultOption:"), "256MB");
}

TEST_F(DescriptionCache, PrintersOfDifferentDriversGetTheirOwnDescription) {
    // The subfolders a and b keep the two files named m.dqd apart in the shared driver folder.
    Install(u"Driver A", u"A1", {{"a/m.dqd", "*RegSubKey: \"QZ\\A\"\n*Feature: OnlyA\n{\n}\n"}},
            "a\\m.dqd");
    Install(u"Driver B", u"B1", {{"b/m.dqd", "*RegSubKey: \"QZ\\B\"\n*Feature: OnlyB\n{\n}\n"}},
            "b\\m.dqd");
    // Installs Driver A's files a second time for another printer. This is done before the first
    // GetDescription, so a new write time cannot split A1 and A2 into two sets.
    Install(u"Driver A", u"A2", {{"a/m.dqd", "*RegSubKey: \"QZ\\A\"\n*Feature: OnlyA\n{\n}\n"}},
            "a\\m.dqd");
    Printer a1(u"A1"), b1(u"B1"), a2(u"A2");
    CDQDSingleton cache;
    CDeviceDescription_PlugIn_bin* da = cache.GetDescription(a1.get());
    CDeviceDescription_PlugIn_bin* db = cache.GetDescription(b1.get());
    ASSERT_NE(da, db);
    EXPECT_TRUE(HasTopEntry(da, "*Feature:", "OnlyA"));
    EXPECT_FALSE(HasTopEntry(da, "*Feature:", "OnlyB"));
    EXPECT_TRUE(HasTopEntry(db, "*Feature:", "OnlyB"));
    // A second printer of the same driver shares the first one's description.
    EXPECT_EQ(cache.GetDescription(a2.get()), da);
    EXPECT_EQ(cache.GetDescription(a1.get()), da);
    // Three printers but two drivers, so there are two file sets and one build for each.
    EXPECT_EQ(cache.DescriptionCount(), 2u);
    EXPECT_EQ(cache.TextBuildCount(), 2u);
}

TEST_F(DescriptionCache, ConcurrentRequestsLoadEachSetOnce) {
    Install(u"Driver A", u"A1", {{"a/m.dqd", kSmallDqd}}, "a\\m.dqd");
    Install(u"Driver B", u"B1", {{"b/m.dqd", kSmallDqd}}, "b\\m.dqd");
    Printer a(u"A1"), b(u"B1");
    CDQDSingleton cache;
    std::vector<std::thread> threads;
    // Has its full size before the threads start, so each thread writes to its own element and the
    // vector never reallocates under them.
    std::vector<CDeviceDescription_PlugIn_bin*> got(8);
    for (size_t i = 0; i < got.size(); ++i) {
        // The index is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            got[i] = cache.GetDescription(i % 2 ? b.get() : a.get());
            // Queries on the loaded description run beside other loads.
            FeatureValue(got[i], "OutputColor", "*DefaultOption:");
        });
    }
    for (std::thread& t : threads) t.join();
    // Eight requests lead to two builds: the lock is held during a load, so threads that ask for
    // the same set wait and then find its entry.
    EXPECT_EQ(cache.TextBuildCount(), 2u);
    // Even indexes asked for the first printer and odd ones for the second, so got[6] must equal
    // got[0] and got[7] must equal got[1].
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], got[i % 2]);
    EXPECT_NE(got[0], got[1]);
}

TEST_F(DescriptionCache, UserRegistryPathComesFromThePrintersDescription) {
    // Folder names unique to this test: the process-wide cache outlives the
    // test's machine.
    Install(u"RegA Driver", u"RegA", {{"rega/m.dqd", "*RegSubKey: \"QZ Sample\\Model A\"\n"}},
            "rega\\m.dqd");
    Install(u"RegNone Driver", u"RegNone", {{"regnone/m.dqd", "*Product: \"N\"\n"}},
            "regnone\\m.dqd");
    Printer a(u"RegA"), none(u"RegNone");
    EXPECT_EQ(Qzpf::GetUserRegistryPath(a.get()), u"Software\\QZ Sample\\Model A");
    // A description without *RegSubKey: gets a fixed fallback path under Software instead of an
    // error.
    EXPECT_EQ(Qzpf::GetUserRegistryPath(none.get()), u"Software\\Undefined\\Print Driver Data");
    EXPECT_EQ(CDQDSingleton::GetInstance(), CDQDSingleton::GetInstance());
}

TEST_F(DescriptionCache, HostileMemoryValueCannotChangeTheDescription) {
    // If these values were copied unchanged into the generated text, the brace would close the
    // open block, a new feature X would begin, and the lone quote would open a string.
    const std::string cfg =
        "[Hostile_Driver]\nOption_MemorySelect.default=512 } *Feature: X {\n"
        "Option_MemorySelect.enforced=1\"\n";
    Install(u"Hostile Driver", u"Hostile", {{"m.dqd", kSmallDqd}, {"m.cfg", cfg}}, "m.dqd,m.cfg");
    Printer printer(u"Hostile");
    CDQDSingleton cache;
    CDeviceDescription_PlugIn_bin* d = cache.GetDescription(printer.get());
    EXPECT_FALSE(HasTopEntry(d, "*Feature:", "X"));
    // The refused value starts with 512, and 512MB is a real option, yet the default stays 256MB:
    // the value is dropped whole and not cut at the first unsuitable character.
    EXPECT_EQ(FeatureValue(d, "InstalledMemory", "*DefaultOption:"), "256MB");
}

}  // namespace
