#include "config/printtime/doc_prop_file.h"

#include <stdexcept>

#include "framework/description/user_registry_path.h"

namespace Qzpf {

CDocPropFile::CDocPropFile(HANDLE printer) {
    try {
        recordKey_ = GetUserRegistryPath(printer) + u"\\TempFile";
    } catch (const std::invalid_argument&) {
        recordKey_.clear();  // no description: nothing can be recorded
    }
}

CDocPropFile::~CDocPropFile() = default;

std::u16string CDocPropFile::CreateTempFile(HANDLE, HWND) {
    return {};
}

void CDocPropFile::RemoveStaleFiles() {}

}  // namespace Qzpf
