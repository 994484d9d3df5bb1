#include "render/testing/plugin_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "render/host/render_trace_seams.h"

namespace qztest {

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The plug-in stays loaded for the whole test process (below), and with it
// its process-wide description cache, which keeps each description file set
// by its paths for the life of the process, as a spooler's process keeps
// them between jobs. A variant installed again in a later test of the same
// process with other contents under the same description file name would
// be printed with the earlier test's description. The description file
// name a variant's contents were first installed under, by the name asked
// for and the contents of the variant's files; the same contents keep
// their name (and the cached description), other contents get a name no
// earlier test used.
std::string ProcessUniqueDescriptionName(const std::string& asked,
                                         const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string contents;
    for (const auto& file : files) {
        const std::string text = ReadText(file);
        contents += file.filename().string() + '\0' + std::to_string(text.size()) + '\0' + text;
    }
    static std::map<std::string, std::map<std::string, std::string>> installed;
    std::map<std::string, std::string>& names = installed[asked];
    const auto it = names.find(contents);
    if (it != names.end()) return it->second;
    const std::string name = names.empty() ? asked : asked + "_" + std::to_string(names.size() + 1);
    names.emplace(std::move(contents), name);
    return name;
}

}  // namespace

namespace {

// The plug-in is loaded once, before any test loads and unloads other
// modules: the driver folders of the tests link to this one file, so every
// LoadLibraryW of it finds the module already mapped (the sanitizer's view of
// thread-local storage stays sound when modules with such storage are not
// mapped between other modules' loads and unloads).
void* const gPluginModule = ::dlopen(QZ_RENDER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
// The sample devices' page-description library, for the same reason.
void* const gLibraryModule = ::dlopen(QZ_SAMPLE_RX_LIBRARY, RTLD_NOW | RTLD_LOCAL);

}  // namespace

void RenderPluginTest::InstallPluginModule() {
    ASSERT_NE(gPluginModule, nullptr) << ::dlerror();
    const std::filesystem::path target = qz::NativePath(qz::kDriverFolder) / "qzrender.so";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::remove(target);
    std::filesystem::create_symlink(QZ_RENDER_LIBRARY, target);
    ASSERT_NE(gLibraryModule, nullptr) << ::dlerror();
    const std::filesystem::path library = target.parent_path() / "qzrxzd.so";
    std::filesystem::remove(library);
    std::filesystem::create_symlink(QZ_SAMPLE_RX_LIBRARY, library);
}

void RenderPluginTest::SetUp() {
    FreshMachineTest::SetUp();
    ResetTraceStateForTest();
    qz::InstallDriverPackage(sourceDir() / "samples" / "qzsample");
    InstallPluginModule();
}

void RenderPluginTest::TearDown() {
    ResetTraceStateForTest();
    FreshMachineTest::TearDown();
}

void RenderPluginTest::InstallVariant(const std::u16string& printer, const std::string& dqdName,
                                      const std::map<std::string, std::string>& defaults,
                                      const std::map<std::string, std::string>& renames,
                                      const std::vector<std::string>& dropConfigLines,
                                      const std::string& extraFeatures) {
    const std::filesystem::path from = sourceDir() / "samples" / "qzsample";
    const std::filesystem::path to = dir_.path() / dqdName;
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), to / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    std::string dqd = ReadText(to / "qzsample.dqd") + extraFeatures;
    for (const auto& [feature, option] : defaults) {
        const std::regex pattern(
            "(\\*Feature: " + feature +
            "\\r?\\n\\{\\r?\\n(?:[^\\n]*\\n)*?    \\*DefaultOption: )[^\\r\\n]*");
        // Spliced by hand: "$1" followed by a numeric option would read as
        // another group.
        std::smatch m;
        if (std::regex_search(dqd, m, pattern))
            dqd = m.prefix().str() + m[1].str() + option + m.suffix().str();
    }
    WriteText(to / "qzsample.dqd", dqd);
    if (!dropConfigLines.empty()) {
        std::istringstream in(ReadText(to / "qzsample.cfg"));
        std::string kept, line;
        while (std::getline(in, line)) {
            std::string bare = line;
            if (!bare.empty() && bare.back() == '\r') bare.pop_back();
            if (std::find(dropConfigLines.begin(), dropConfigLines.end(), bare) ==
                dropConfigLines.end())
                kept += line + "\n";
        }
        WriteText(to / "qzsample.cfg", kept);
    }
    std::string manifest = ReadText(to / "driver.ini");
    for (const auto& [from, name] : renames) {
        std::filesystem::rename(to / from, to / name);
        const size_t at = manifest.find(from);
        if (at != std::string::npos) manifest.replace(at, from.size(), name);
    }
    const std::string description = ProcessUniqueDescriptionName(dqdName, to);
    std::filesystem::rename(to / "qzsample.dqd", to / (description + ".dqd"));
    manifest = std::regex_replace(manifest, std::regex("qzsample\\.dqd,"), description + ".dqd,");
    manifest = std::regex_replace(manifest, std::regex("Name=QZ Sample 5500 PCL/PS-Series"),
                                  "Name=QZ " + dqdName + " Series");
    manifest = std::regex_replace(manifest, std::regex("Name=QZ Sample 5500\\r"),
                                  "Name=" + std::string(printer.begin(), printer.end()) + "\r");
    WriteText(to / "driver.ini", manifest);
    qz::InstallDriverPackage(to, printer);
}

std::unique_ptr<qz::unidrv::UnidrvCore> RenderPluginTest::OpenCore(const std::u16string& printer) {
    auto core = std::make_unique<qz::unidrv::UnidrvCore>();
    std::string error;
    EXPECT_EQ(core->Open(printer, &error), S_OK) << error;
    EXPECT_EQ(core->LoadPlugin(&error), S_OK) << error;
    return core;
}

}  // namespace qztest
