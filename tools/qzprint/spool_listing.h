// A readable listing of a spool file of the host-based page-description
// devices: the XML job ticket's lines when the job starts with one, the job
// header's lines, then every command of the job as the
// library call the driver's stored-page player decodes it into (one line
// each, with its operands; a "Page N" line before each page start; the
// device-font text blocks of a fax cover sheet decoded by the listing
// itself), then the job trailer's lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RX_ENTRY_TABLE;

namespace qzprint {

// Plays the job's commands (between the job header and the trailer) through
// the entries, as the stored-page player hands them to the host-based
// library; false (with `error`) when they cannot all be read. The blocks
// the render plug-in writes into a page for the device alone (the fax cover
// sheet's texts in the device's fonts and the device-name block, which the
// stored-page player does not read) are handed to `direct` as their lines
// instead, in their place among the commands.
bool PlayJobCommands(const std::vector<uint8_t>& spool, RX_ENTRY_TABLE* entries, std::string* error,
                     const std::function<void(const std::string& lines)>& direct = {});

// Whether `spool` begins as the driver's jobs do: with the XML job ticket,
// the universal exit of the PJL job header, a PJL line, PostScript or a PCL XL
// stream header. An empty file, or zeros, is no spool file.
bool LooksLikeSpool(const std::vector<uint8_t>& spool);

// Whether a job that begins with a PJL job header is whole: something after
// the header, and the job's end ("@PJL EOJ") after that. Empty when it is
// (or has no PJL header to tell by); else why not.
std::string JobNotWhole(const std::vector<uint8_t>& spool);

// The listing; `error` says where the commands could not be read (the
// listing then ends there).
std::string ListSpool(const std::vector<uint8_t>& spool, std::string* error);

}  // namespace qzprint
