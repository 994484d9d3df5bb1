// Who and where the driver runs: the user's and computer's names, the name to
// put into a job, and the process image (to recognise the print host).
#pragma once

#include <string>

namespace Qzpf {

// GetUserNameW; false when the name cannot be read.
bool GetCurrentUserName(std::u16string& out);
// GetComputerNameW (at most 15 characters), or "UnknownHost"; always true.
bool GetComputerNameOrUnknown(std::u16string& out);
// "DefaultUserName" under HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon\",
// a text value of 1 to 256 bytes; false otherwise.
bool GetWinlogonDefaultUserName(std::u16string& out);
// The current user, or for a process running as SYSTEM (or without a readable
// user name) the Winlogon default user name; "UnknownUser" when neither is
// available or the name is blank. Always true.
bool GetJobUserName(std::u16string& out);
// File-name part of the first command-line argument; false when unavailable.
bool GetProcessFileName(std::u16string& out);
// True in the print host process "splwow64" ("splwow64.exe"), any case.
bool IsSplwow64Host();

}  // namespace Qzpf
