// A readable listing of a PCL XL job: the job header's lines up to
// "@PJL ENTER LANGUAGE=PCLXL", the PCL XL stream read from its own binary
// format (its stream header, then every operator by name with the count of
// its attributes; "Page N" before each BeginPage, whose orientation, media
// size and media source are listed with their values), then the job
// trailer's lines after the stream's universal exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qzprint {

// Where the PCL XL stream of `spool` begins: just after a job-header line
// "@PJL ENTER LANGUAGE=PCLXL"; std::string::npos when the job enters no PCL
// XL.
size_t PclXlStreamStart(const std::vector<uint8_t>& spool);

// The listing of a job PclXlStreamStart() finds a stream in. A damaged
// stream (a cut-off value, data or operator, an unknown tag, a value
// without its attribute, pages out of order, no end) ends the listing
// where it was found and sets `error` to what and where (a byte offset in
// the file); the reading never goes past the end of `spool`.
std::string ListPclXlJob(const std::vector<uint8_t>& spool, std::string* error);

}  // namespace qzprint
