#include "tools/common/package_install.h"

#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/modules/module.h"
#include "platform/modules/resource_script.h"
#include "platform/pscript/ps_helper.h"
#include "platform/unidrv/unidrv_helper.h"
#include "render/devicedb/ddd_check.h"
#include "tools/common/package_check.h"
#include "tools/common/plugin_module.h"

namespace qztools {

namespace fs = std::filesystem;

namespace {

// A package file is far smaller; a larger one is refused here (the readers have their limits).
constexpr size_t kMaxStagedFileBytes = 64u << 20;

std::string Extension(const std::u16string& path) {
    const size_t dot = path.find_last_of(u'.');
    const size_t slash = path.find_last_of(u"\\/");
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
    std::string ext = qz::ToUtf8(path.substr(dot));
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext;
}

// The description files among the dependent files, in the order the plug-ins
// load them: ".dqd" (or a ".dqdb" image) first, then ".dqdt", then ".dqds".
std::vector<std::u16string> DescriptionSet(const std::vector<std::u16string>& dependent) {
    std::vector<std::u16string> chosen;
    const std::vector<std::vector<std::string>> groups = {{".dqd", ".dqdb"}, {".dqdt"}, {".dqds"}};
    for (const auto& group : groups)
        for (const std::u16string& file : dependent)
            for (const std::string& ext : group)
                if (Extension(file) == ext) chosen.push_back(file);
    return chosen;
}

// The resource script and every file its resources name, as the module
// loader reads them: each below the script's folder, a regular file, a
// bitmap beginning as one.
std::string CheckResourceScript(const fs::path& script, const std::string& text) {
    qz::ResourceScript parsed;
    try {
        parsed = qz::ResourceScript::Parse(text);
    } catch (const qz::ResourceScriptError& e) {
        return script.string() + ", " + e.what();
    }
    for (const auto& [key, resource] : parsed.resources()) {
        if (resource.file.empty()) continue;
        const std::string where = script.string() + ", line " + std::to_string(resource.line) +
                                  ": the file \"" + resource.file + "\"";
        std::string relative = resource.file;
        for (char& c : relative)
            if (c == '\\') c = '/';
        const fs::path p(relative);
        bool leaves = p.is_absolute() || relative.find(':') != std::string::npos;
        for (const auto& part : p) leaves = leaves || part == "..";
        if (leaves) return where + " is outside the script's folder";
        const std::optional<std::string> bytes =
            qz::ReadWholeFile(script.parent_path() / p, kMaxStagedFileBytes);
        if (!bytes) return where + " is missing or not a readable file";
        if (key.first == qz::ResourceId::Number(qz::kRtBitmap) &&
            (bytes->size() < 2 || bytes->compare(0, 2, "BM") != 0))
            return where + " is not a bitmap";
    }
    return {};
}

// The features of a core driver's file, read as that core reads it; false
// with `why` set when it cannot be.
bool CoreFile(const fs::path& file, bool postScript, std::set<std::string>& features,
              std::string& why) {
    const std::u16string path = qz::ToUtf16(file.string());
    std::string error;
    IPrintCoreHelper* helper = nullptr;
    HRESULT hr = E_FAIL;
    if (postScript) {
        IPrintCoreHelperPS* ps = nullptr;
        hr = qz::pscript::CreatePostScriptCoreHelperFromFile(path, &ps, &error);
        helper = ps;
    } else {
        IPrintCoreHelperUni* uni = nullptr;
        hr = qz::unidrv::CreateUnidrvCoreHelperFromFile(path, &uni, &error);
        helper = uni;
    }
    if (hr != S_OK || !helper) {
        // "<file>, line N: why" as the other readers name a line; line 0 is the whole file.
        if (error.rfind("line 0: ", 0) == 0) error.erase(0, 8);
        why = error.rfind("line ", 0) == 0
                  ? file.string() + ", " + error
                  : file.string() + ": not a " + (postScript ? "PPD" : "GPD") +
                        " file the core driver reads" + (error.empty() ? "" : ": " + error);
        if (helper) helper->Release();
        return false;
    }
    const PCSTR* names = nullptr;
    DWORD count = 0;
    if (helper->EnumFeatures(&names, &count) == S_OK)
        for (DWORD i = 0; i < count; ++i) features.insert(names[i]);
    helper->Release();
    return true;
}

// The description as the plug-ins build it from its files, with the layout's
// features checked against the description and the core drivers' files.
std::string CheckDescription(const qz::StagedPackage& staged,
                             const std::set<std::string>& coreFeatures) {
    std::vector<std::u16string> files;
    for (const std::u16string& installed : DescriptionSet(staged.dependentFiles))
        files.push_back(qz::ToUtf16(staged.Staged(installed).string()));
    if (files.empty()) return {};
    Qzpf::RegisterBinaryDescriptionLoader();
    try {
        Qzpf::CDqdTree tree(files[0]);
        for (size_t i = 1; i < files.size(); ++i) tree.Load(files[i]);
        Qzpf::BinaryDescription image;
        if (!image.BuildFromTree(tree)) return "the description image: " + image.LastError();
        if (std::string why = MissingLayoutFeature(image, coreFeatures); !why.empty())
            return "the description: " + why;
    } catch (const std::exception& e) {
        std::string why = e.what();
        try {
            std::rethrow_if_nested(e);
        } catch (const std::exception& inner) {
            why += std::string(": ") + inner.what();
        }
        return why;
    }
    return {};
}

// The extra files that put `module` into the driver folder: none when the
// module there serves (the build's, no newer than the one there).
void AddModule(const PlugInChoice& module, qz::PackageInstallOptions& options) {
    std::error_code ec;
    const fs::path target = qz::NativePath(qz::kDriverFolder) / module.installedName;
    if (!module.named && !fs::exists(module.source, ec)) return;  // reported where it is used
    if (!module.named && fs::exists(target, ec)) {
        const auto built = fs::last_write_time(module.source, ec);
        const auto there = fs::last_write_time(target, ec);
        if (!ec && built <= there) return;
    }
    if (const std::string why = WhyNotAPlugInModule(module.source); !why.empty())
        throw qz::SpoolerError(why);
    const std::u16string name = qz::ToUtf16(module.installedName);
    options.extraFiles.emplace_back(name, module.source);
    fs::path script = module.source;
    script.replace_extension(".rc");
    if (fs::is_regular_file(script, ec)) {
        std::u16string scriptName = name;
        scriptName.replace(scriptName.find_last_of(u'.'), std::u16string::npos, u".rc");
        options.extraFiles.emplace_back(scriptName, script);
    }
}

}  // namespace

PlugInChoice ConfigPlugIn(const std::string& named) {
    return {"qzconfig.so", named.empty() ? BuiltModule("config/qzconfig.so") : fs::path(named),
            !named.empty()};
}

PlugInChoice RenderPlugIn(const std::string& named) {
    return {"qzrender.so", named.empty() ? BuiltModule("render/qzrender.so") : fs::path(named),
            !named.empty()};
}

std::string CheckStagedPackage(const qz::StagedPackage& staged) {
    std::error_code ec;
    std::set<std::string> coreFeatures;
    for (fs::recursive_directory_iterator it(staged.folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path& file = it->path();
        const std::string ext = Extension(qz::ToUtf16(file.string()));
        if (ext != ".cfg" && ext != ".ini" && ext != ".rc" && ext != ".gpd" && ext != ".ppd" &&
            ext != ".ddd")
            continue;
        // The plug-in modules' own scripts came with them, not with the package.
        if (ext == ".rc" && fs::exists(fs::path(file).replace_extension(".so"), ec)) continue;
        const std::optional<std::string> text = qz::ReadWholeFile(file, kMaxStagedFileBytes);
        if (!text) return file.string() + ": cannot be read (or is larger than 64 MiB)";
        std::string why;
        if (ext == ".cfg" || ext == ".ini") why = CheckIniText(file.string(), *text);
        if (ext == ".rc") why = CheckResourceScript(file, *text);
        if (ext == ".gpd") CoreFile(file, false, coreFeatures, why);
        if (ext == ".ppd") CoreFile(file, true, coreFeatures, why);
        if (ext == ".ddd") why = CheckDeviceDatabaseFiles(qz::ToUtf16(file.string()));
        if (!why.empty()) return why;
    }
    return CheckDescription(staged, coreFeatures);
}

qz::InstalledPrinter InstallPackage(const fs::path& folder, const std::u16string& printer,
                                    const std::vector<PlugInChoice>& modules) {
    qz::PackageInstallOptions options;
    options.printerName = printer;
    for (const PlugInChoice& module : modules) AddModule(module, options);
    options.check = [&](const qz::StagedPackage& staged) {
        std::string why = CheckStagedPackage(staged);
        // Named as the package's own file, not its staged copy.
        const std::string prefix = staged.folder.string() + "/";
        for (size_t at = why.find(prefix); at != std::string::npos; at = why.find(prefix, at)) {
            const std::string own = (folder / "").string();
            why.replace(at, prefix.size(), own);
            at += own.size();
        }
        return why;
    };
    return qz::InstallDriverPackage(folder, options);
}

}  // namespace qztools
