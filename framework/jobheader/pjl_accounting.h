// The commands that charge a job to an account and hold or delay it: job
// owner and its password, account and billing IDs with the billing
// password, and the lines of secure, sample, delayed and mailbox jobs.
// Typed secrets reach the header only in their protected form.
#pragma once

#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

class CPjlAccountCommand : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;

  protected:
    // The account record's set (popup when its flag is on, else main): the
    // UTF-16 text of one of its fields, by the main set's field offset.
    std::u16string RecordSetField(DWORD mainOffset) const;
};

class CPjlCommand_Accounting : public CPjlAccountCommand {
  public:
    using CPjlAccountCommand::CPjlAccountCommand;
    void AppendTo(std::string& out) override;

  private:
    void AppendOwnerFromRecord(std::string& out, std::u16string text, bool fromLogin);
};

class CPjlCommand_JOAP : public CPjlAccountCommand {
  public:
    using CPjlAccountCommand::CPjlAccountCommand;
    void AppendTo(std::string& out) override;
};

class CPjlCommand_BillingId : public CPjlAccountCommand {
  public:
    using CPjlAccountCommand::CPjlAccountCommand;
    void AppendTo(std::string& out) override;
};

class CPjlCommand_ACEP : public CPjlAccountCommand {
  public:
    using CPjlAccountCommand::CPjlAccountCommand;
    void AppendTo(std::string& out) override;
};

class CPjlCommand_JobType : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;

  private:
    void AppendKeyLine(std::string& out, const std::string& protectedPasscode);
};

}  // namespace Qzpf
