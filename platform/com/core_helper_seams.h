// Test switches of the core helper stand-ins: make one method of a helper answer
// a chosen HRESULT, or throw a C++ exception (standing for the access violation
// that a Windows core can raise inside the call), until cleared.
#pragma once

#include <stdexcept>
#include <string_view>

#include "platform/com/unknwn.h"

namespace qz::core::seams {

// What an injected throw raises.
struct HelperFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `method` is the interface method's name ("GetOption", "SetOptions", ...).
// False when `helper` is not one of our core helpers.
bool FailMethod(IUnknown* helper, std::string_view method, HRESULT hr);
bool ThrowFromMethod(IUnknown* helper, std::string_view method);
bool ClearFailures(IUnknown* helper);

}  // namespace qz::core::seams
