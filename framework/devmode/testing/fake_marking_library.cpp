/*
 * Puts a fake marking library in place for tests: the constructor copies the built library to
 * where kPath maps, registers that path and passes the log and machine root through environment
 * variables. Script sets a further variable, and TakeCalls collects the logged lines. The
 * variables belong to the whole process, so objects with overlapping lifetimes disturb each other.
 */
#include "framework/devmode/testing/fake_marking_library.h"

#include <cstdlib>
#include <fstream>

#include "framework/devmode/vtg_binding.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"

namespace qztest {

namespace {

std::u16string KeyPath() {
    return qz::ToUtf16(Qzpf::kVtgRegistryKey);
}

void SetString(std::u16string_view subKey, std::u16string_view name, std::u16string_view data) {
    HKEY key = nullptr;
    const std::u16string path(subKey);
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    const std::u16string value(data);
    const std::u16string valueName(name);
    // The size is in bytes and includes the terminating zero: three characters give (3 + 1) * 2 =
    // 8.
    RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(key);
}

}  // namespace

FakeMarkingLibrary::FakeMarkingLibrary(const std::filesystem::path& logFolder, bool minimal)
    : log_(logFolder / "marking-calls.log") {
    const std::filesystem::path target = qz::NativePath(kPath);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::filesystem::path(QZ_FAKES_DIR) / "vtg" /
                                   (minimal ? "qzvtgfake_min.so" : "qzvtgfake.so"),
                               target, std::filesystem::copy_options::overwrite_existing);
    RegisterPath(kPath);
    setenv("QZ_FAKE_VTG_LOG", log_.c_str(), 1);
    setenv("QZ_FAKE_VTG_ROOT", qz::MachineRoot().c_str(), 1);
    // Drops a script left over from earlier, so each object starts unscripted.
    unsetenv("QZ_FAKE_VTG");
}

// The copied library and the registry entries stay; Unregister removes the latter.
FakeMarkingLibrary::~FakeMarkingLibrary() {
    unsetenv("QZ_FAKE_VTG_LOG");
    unsetenv("QZ_FAKE_VTG_ROOT");
    unsetenv("QZ_FAKE_VTG");
}

void FakeMarkingLibrary::RegisterPath(std::u16string_view path) {
    SetString(KeyPath(), u"DRVIFInstallPath", path);
}

void FakeMarkingLibrary::AddPrintersValue(std::u16string_view name, std::u16string_view data) {
    SetString(KeyPath() + u"\\PRINTERS", name, data);
}

void FakeMarkingLibrary::Unregister() {
    // Deletes subkeys too, so the PRINTERS values go with the path.
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, KeyPath().c_str());
}

void FakeMarkingLibrary::Script(const std::string& script) {
    setenv("QZ_FAKE_VTG", script.c_str(), 1);
}

std::vector<std::string> FakeMarkingLibrary::TakeCalls() {
    std::vector<std::string> calls;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    in.close();
    // Removing the log makes the next call return only newer lines. A missing log gives an empty
    // list, and removing it is no error.
    std::filesystem::remove(log_);
    return calls;
}

}  // namespace qztest
