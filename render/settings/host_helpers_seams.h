// Test seams of the render host helpers: forget the values kept for the
// process (plug-in folder, regional default, country values, resource DLL).
#pragma once

#include <string_view>

void ResetHostHelperState();
// The 24-character value the host-application check compares with, for a host name.
std::string_view KnownHostApplicationName();
