// The status-monitor launcher of the printer-properties pages: the program
// the description names ("*BidiEXE:", in the driver folder), started with the
// printer's name as its one argument (and " -u" to uninstall).
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// `text` as one argument of a command line: in quotation marks, with the
// quotation marks and backslashes inside it escaped by Windows' rules, so
// that a name with a quotation mark stays one argument.
std::u16string QuoteCommandLineArgument(std::u16string_view text);

// A name of a file in the driver folder itself: no folder, drive or parent
// part (the description's and the host's program and DLL names).
bool IsPlainFileName(std::string_view name);

class CBidiExe {
  public:
    virtual ~CBidiExe() = default;
    // True when the program path is known (printer name, description and
    // "*BidiEXE:" all found). The program must lie in the driver folder: a
    // name with a folder, drive or parent part is refused.
    bool Init(IDataMgr& data);
    // True on success; true without starting anything when no program is known.
    virtual bool Run(bool uninstall);

    const std::u16string& ProgramPath() const { return program_; }
    const std::u16string& PrinterName() const { return printerName_; }

  private:
    HANDLE printer_ = nullptr;
    std::u16string printerName_;
    std::u16string program_;
};

}  // namespace Qzpf
