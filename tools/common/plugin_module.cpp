#include "tools/common/plugin_module.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/common/conventions.h"

namespace qztools {

namespace fs = std::filesystem;

std::string WhyNotAPlugInModule(const fs::path& module) {
    std::error_code ec;
    if (std::string why = WhyNotAFile(module.string()); !why.empty()) return why;
    if (!fs::is_regular_file(module, ec)) return module.string() + " is not a file";
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "the module cannot be tried (no pipe)";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return "the module cannot be tried (no process)";
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string why;
        // By its whole path: a name without a folder would be looked for on
        // the library search path, not where the user named it.
        std::error_code ec;
        const fs::path whole = fs::absolute(module, ec);
        void* handle = ::dlopen((ec ? module : whole).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = ::dlerror();
            why = text ? text : "it does not load";
        } else if (!::dlsym(handle, "DllGetClassObject")) {
            why = "it exports no DllGetClassObject";
        }
        if (!why.empty() && ::write(pipeEnds[1], why.data(), why.size()) < 0) why.clear();
        ::_exit(why.empty() ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string why;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 && why.size() < 4096)
        why.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (why.empty()) why = "trying to load it ended the process";
    return module.string() + " is not a plug-in module: " + why;
}

namespace {

// The resource script that travels with a module: "x.rc" beside "x.so".
fs::path ResourceScriptOf(const fs::path& module) {
    fs::path script = module;
    return script.replace_extension(".rc");
}

// The whole of a small file ("" when it cannot be read).
std::string ReadSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies `from` over `to` through a temporary file beside it, so that `to`
// is never half written; false (and `to` as it was) when that fails.
bool ReplaceFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const fs::path temporary = to.string() + ".new";
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temporary, to, ec);
    if (!ec) return true;
    fs::remove(temporary, ec);
    return false;
}

// Puts the module's resource script beside the installed module (its version
// information): copied when the one there differs, removed when the module
// has none, so that the installed module never answers with another
// module's resources.
bool InstallResourceScript(const fs::path& source, const fs::path& target, std::string& error) {
    std::error_code ec;
    const fs::path from = ResourceScriptOf(source), to = ResourceScriptOf(target);
    if (!fs::is_regular_file(from, ec)) {
        fs::remove(to, ec);
        return true;
    }
    if (fs::is_regular_file(to, ec) && ReadSmallFile(from) == ReadSmallFile(to)) return true;
    if (ReplaceFile(from, to)) return true;
    error = "the plug-in module's resources cannot be put into " + to.parent_path().string();
    return false;
}

}  // namespace

bool InstallPlugInModule(const fs::path& source, bool named, const fs::path& target,
                         std::string& error) {
    std::error_code ec;
    const bool present = fs::exists(target, ec);
    if (!named && !fs::exists(source, ec)) {
        if (present) return true;  // the one installed serves
        error = "there is no plug-in module at " + source.string() + " to install";
        return false;
    }
    if (!named && present) {
        const auto built = fs::last_write_time(source, ec);
        if (ec) return true;
        const auto there = fs::last_write_time(target, ec);
        if (!ec && built <= there) return InstallResourceScript(source, target, error);
    }
    if (const std::string why = WhyNotAPlugInModule(source); !why.empty()) {
        error = why;
        return false;
    }
    fs::create_directories(target.parent_path(), ec);
    if (!ReplaceFile(source, target)) {
        error = "the plug-in module cannot be put into " + target.parent_path().string();
        return false;
    }
    return InstallResourceScript(source, target, error);
}

int NamedModuleStatus(const fs::path& module, std::string& error) {
    std::error_code ec;
    const fs::file_status status = fs::status(module, ec);
    const bool missing =
        ec ? ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory
           : status.type() == fs::file_type::not_found;
    if (!missing) return kExitDone;
    error = "there is no plug-in module at " + module.string() + ": no such file";
    return kExitNotFound;
}

fs::path BuiltModule(const fs::path& relative) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / ".." / ".." / relative).lexically_normal();
}

}  // namespace qztools
