// The comment block that describes a PostScript job in a fixed vocabulary
// (language, job kind, copies, duplex, colour, N-up, booklet, staple, punch)
// for devices and tools that read the header without its attributes.
#pragma once

#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

class CPjlCommand_JobInfoComment : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;

    void AppendItem(std::string& out, std::string_view name, std::string_view value) const;
    void AppendVersion(std::string& out) const;
    void AppendPdlType(std::string& out) const;
    // True when the job is a fax or form job.
    bool AppendJobType(std::string& out) const;
    void AppendCopies(std::string& out) const;
    void AppendDuplex(std::string& out) const;
    void AppendColorMode(std::string& out) const;
    void AppendNup(std::string& out) const;
    void AppendBookletType(std::string& out) const;
    void AppendStaple(std::string& out) const;
    void AppendPunch(std::string& out) const;

  private:
    bool Read(const std::string& feature, std::string& value) const;
};

}  // namespace Qzpf
