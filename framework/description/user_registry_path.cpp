/*
 * Builds the registry path from the first "*RegSubKey:" value in the printer's description.
 */
#include "framework/description/user_registry_path.h"

#include <list>

#include "framework/description/dqd_singleton.h"
#include "platform/base/text.h"

namespace Qzpf {

std::u16string GetUserRegistryPath(HANDLE printer) {
    CDeviceDescription_PlugIn_bin* description =
        CDQDSingleton::GetInstance()->GetDescription(printer);
    std::list<std::string> values;
    // A null description, a nonzero result and an empty list all lead to the fixed path; the null
    // test must come first.
    if (description &&
        description->GetValuesByKeyword(nullptr, values, "*RegSubKey:", false) == 0 &&
        !values.empty()) {
        return u"Software\\" + qz::ToUtf16(values.front());
    }
    return u"Software\\Undefined\\Print Driver Data";
}

}  // namespace Qzpf
