// The manifest of a driver package ("driver.ini"): the driver's name and
// dependent files, and the printer to create. Format:
//   [Driver]
//   Name=QZ Sample 5500 PCL/PS-Series
//   DependentFiles=a.dqd,a.dqdt,inc\b.dqds,a.cfg,a_res.rc
//   ConfigFile=, DriverPath=, DataFile=, HelpFile=   (optional, files of the package)
//   MonitorName=, DefaultDataType=                   (optional, texts)
//   [Printer]
//   Name=QZ Sample 5500                              (optional)
//   Port=, Comment=, Location=                       (optional)
// Section and key names compare without case; a line starting with ';' or
// '#' is a comment, and so is the rest of a line from a ';' that follows a
// blank. UTF-8, optional BOM.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct DriverManifest {
    std::u16string driverName;
    std::vector<std::u16string> dependentFiles;  // relative to the package, '\'-separated
    std::u16string configFile, driverPath, dataFile, helpFile;
    std::u16string monitorName, defaultDataType;
    std::u16string printerName, port, comment, location;
};

// Parses and checks a manifest; throws SpoolerError naming the line or the
// missing item: no [Driver] Name, a name with '\' or ',' or control
// characters, no dependent files, a file name that leaves the package
// (absolute, drive letter, "..").
DriverManifest ParseDriverManifest(std::string_view text);

// True for a printer or driver name the spooler accepts: 1 to 220
// characters, none of them '\', ',' or a control character.
bool IsValidPrintName(std::u16string_view name);

}  // namespace qz
