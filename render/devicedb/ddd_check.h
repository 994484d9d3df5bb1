// Whether a device database pair reads whole, as the render plug-in reads it:
// used before a driver package is installed, so that a damaged ".ddd" or
// ".cdd" file is named then rather than when a device context is made.
#pragma once

#include <string>

// Empty when the ".ddd" file at `dddPath` (a Windows or native path) and its
// ".cdd" companion open and every record of every type reads; else why not.
std::string CheckDeviceDatabaseFiles(const std::u16string& dddPath);
