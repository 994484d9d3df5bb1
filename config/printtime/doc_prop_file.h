// The document-properties files of a printer: when an application opens a
// document's properties, the driver gives the document a temporary file in
// the user's temporary folder (prefix "qz") whose name the setting
// "DocPropFileName" keeps, and records each such file with the top-level
// window that owns it and that window's module instance under the user's
// registry branch of the driver ("...\TempFile"), so that files of windows
// long gone can be tidied away.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CDocPropFile {
  public:
    // The record key of `printer`: the driver's per-user registry path
    // followed by "\TempFile"; empty (nothing is made or tidied) when the
    // printer's description cannot be read.
    explicit CDocPropFile(HANDLE printer);
    CDocPropFile(const CDocPropFile&) = delete;
    CDocPropFile& operator=(const CDocPropFile&) = delete;
    virtual ~CDocPropFile();

    // A new document-properties file of `printer` recorded for `owner`; its
    // full name, or empty (and no file left) when none could be made and
    // recorded.
    virtual std::u16string CreateTempFile(HANDLE printer, HWND owner);
    // Deletes the records of files that are gone, and the files (with their
    // records) whose owner window no longer exists, or now belongs to another
    // module, and that were last written about five days ago or earlier.
    // Only files of this class's naming (directly in the temporary folder,
    // prefix "qz") are deleted; a stale record naming any other file just goes.
    virtual void RemoveStaleFiles();

    const std::u16string& RecordKeyPath() const { return recordKey_; }

  private:
    bool RecordOwner(const std::u16string& file, HWND owner);
    std::u16string recordKey_;
};

}  // namespace Qzpf
