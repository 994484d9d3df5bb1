// The document-properties files of a printer: when an application opens a
// document's properties, the driver gives the document a temporary file whose
// name the setting "DocPropFileName" keeps, and records each such file under
// the user's registry branch of the driver ("...\TempFile"), so that files of
// windows long gone can be tidied away. Writing a file with its record and the
// tidying are the print-time services'; until they are built no file is made
// (an empty name) and nothing is tidied.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CDocPropFile {
  public:
    // The record key of `printer`: the driver's per-user registry path
    // followed by "\TempFile"; empty when the printer's description cannot
    // be read.
    explicit CDocPropFile(HANDLE printer);
    CDocPropFile(const CDocPropFile&) = delete;
    CDocPropFile& operator=(const CDocPropFile&) = delete;
    virtual ~CDocPropFile();

    // A new document-properties file of `printer` recorded for `owner`; its
    // full name, or empty when none could be made and recorded.
    virtual std::u16string CreateTempFile(HANDLE printer, HWND owner);
    // Deletes the recorded files (and their records) that are stale.
    virtual void RemoveStaleFiles();

    const std::u16string& RecordKeyPath() const { return recordKey_; }

  private:
    std::u16string recordKey_;
};

}  // namespace Qzpf
