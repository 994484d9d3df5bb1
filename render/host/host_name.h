// The host process's executable file name as the command line gives it: the
// first argument, after its last backslash.
#pragma once

#include <string>

bool ReadHostExecutableName(std::u16string& name);
