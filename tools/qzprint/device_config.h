// --adc: the printer's device configuration read as the device button of the
// printer's properties reads it. The configuration plug-in's retrieval asks
// the device-configuration DLL the description names (installed from the
// build's fake device when the driver folder has none), maps the answers
// onto the installed options, the trays and the device's address, and the
// printer's settings keep them. The listing shows each setting before the
// reading, as the reading worked it out, and as a new session over the
// printer reads it back from the printer's stored settings.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/unidrv/pclxl_layout.h"

namespace qztest {
class SettingsSession;
}

namespace qzprint {

using Choices = std::vector<std::pair<std::string, std::string>>;  // feature, option

// A settings session over the printer's description on the Unidrv core (or
// the PostScript core); false with `error` set when the description or the
// session cannot be had.
bool OpenSession(HANDLE printer, qztest::SettingsSession& session, std::string& error,
                 bool postScript = false);

// Makes each choice in the session, so that the printer's rules must allow
// it; false with `error` naming the first the printer does not take. With
// `status`: the tools' exit code of the failure (3 for a feature the
// printer does not have or an option its feature does not offer, 5 for a
// choice its rules refuse or change).
bool MakeChoices(qztest::SettingsSession& session, const Choices& choices, std::string& error,
                 int* status = nullptr);

// Writes into the PostScript DEVMODE `devmode` of `printer` the collation its
// settings choose ("Collate"), as an application's print dialog shows and
// hands it to the core (dmCollate); the PostScript core collates by that
// field alone. False with `error` set when the settings cannot be read.
bool CarryCollation(HANDLE printer, std::vector<BYTE>& devmode, std::string& error);

// The option of `feature` a settings session over `document` (the printer's
// Unidrv DEVMODE, or with `postScript` its PostScript DEVMODE) reads; empty
// when it cannot be read.
std::string DocumentOption(HANDLE printer, const std::vector<BYTE>& document, bool postScript,
                           const char* feature);

// The document an application prints with after its user made `choices` in
// the printer's document properties: a settings session over `document`
// (the DEVMODE the application has: the printer's current settings, or its
// own merged over them; the PostScript one with `postScript`),
// each choice made through the printer's rules, the public fields brought
// in line with the settings; `document` becomes the result. A choice the
// description keeps with the document in its settings file ("OEMDM") is
// written into a new file of the document's own for this run, named in its
// "DocPropFileName" and in `runFile` (the caller deletes it once the job is
// printed; the kept document's file stays as it was). False with `error`
// and `status` (as MakeChoices, 1 when the DEVMODE cannot be used).
bool MakeDocument(HANDLE printer, const Choices& choices, std::vector<BYTE>& document,
                  std::string& error, int& status, std::u16string& runFile,
                  bool postScript = false);

// Whether a job of `printer` printed with `document` (its Unidrv DEVMODE,
// or with `postScript` its PostScript DEVMODE) carries every choice the
// document holds: false with `error` naming the first choice the job's core
// or page language would drop (`status` 5), or why the settings cannot be
// read (`status` 1).
bool JobCarriesChoices(HANDLE printer, const std::vector<BYTE>& document, bool postScript,
                       std::string& error, int& status);

// How the Unidrv core lays the PCL XL pages of a job printed with `document`
// (the Unidrv DEVMODE) on sheets: pages per sheet ("MultipleUp") in the
// order of "ImageOrder", a booklet or a poster ("PageLayout", the poster's
// sheets across and down from "PosterMode"), "ReverseOrder", and
// whether the core repeats the document for collated copies ("Collate" On
// on a device whose "DeviceCollate" is not True). One page a sheet, as
// drawn, when the settings cannot be read.
qz::unidrv::PclXlLayout PclXlLayoutOf(HANDLE printer, const std::vector<BYTE>& document);

struct DeviceReading {
    std::string listing;
    std::string error;  // why the reading stopped, when it did
    int exitCode = 0;   // one of the tools' exit codes
};

// Reads the device of `printer` with `choices` made first (such as the
// device-communication switch). `fakeDevice`: the fake device-configuration
// DLL put into the driver folder under the description's name when the
// folder has no DLL of that name (empty: none).
DeviceReading ReadDeviceConfiguration(HANDLE printer, const std::u16string& printerName,
                                      const Choices& choices,
                                      const std::filesystem::path& fakeDevice);

}  // namespace qzprint
