// Test helpers: a core helper's option lists and chosen options as plain
// strings, so that tests compare them whole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/print_core_helpers.h"

namespace qztest {

inline std::vector<std::string> OptionsOf(IPrintCoreHelper* helper, PCSTR feature) {
    const PCSTR* names = nullptr;
    DWORD count = 0;
    EXPECT_EQ(helper->EnumOptions(feature, &names, &count), S_OK) << feature;
    return {names, names + count};
}

// The option, or "hr <code>" when the helper refuses.
inline std::string OptionOf(IPrintCoreHelper* helper, const DEVMODEW* dm, DWORD size,
                            PCSTR feature) {
    PCSTR option = nullptr;
    const HRESULT hr = helper->GetOption(dm, size, feature, &option);
    return SUCCEEDED(hr) ? std::string(option) : "hr " + std::to_string(hr);
}

}  // namespace qztest
