// The job header and trailer of a print job: the universal exit language,
// "@PJL SET" lines and job attributes, comments, the job mode and the
// language hand-over, from the job's settings and its job-information record.
// The builder fixes which command groups are written and in which order; each
// group is one short-lived command object.
#pragma once

#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

class IDeviceModelMgr;
class CJobInfoRecord;

class CJobHeaderWriterBase {
  public:
    virtual ~CJobHeaderWriterBase() = default;
    virtual bool WriteHeader(std::string& out);
    virtual bool WriteTrailer(std::string& out);
};

class CPjlHeaderWriter : public CJobHeaderWriterBase {
  public:
    // `pageInfo` may be null (form registration has none).
    CPjlHeaderWriter(IDeviceModelMgr* manager, CJobInfoRecord* record, const PjlPageInfo* pageInfo);

    // "PDLKind": "PS" 0, "PCL" 1, "ZLT" 2, "RXPL" 3; anything else keeps 0.
    void ReadPdlKind();
    // Append to `out`; always true.
    bool WriteHeader(std::string& out) override;
    bool WriteTrailer(std::string& out) override;

    int Dialect() const { return dialect_; }
    void SetDialect(int dialect) { dialect_ = dialect; }
    int PdlKind() const { return pdlKind_; }

  private:
    template <typename Command>
    void Append(std::string& out, bool withPageInfo = false);
    void AppendPostScriptBody(std::string& out, bool brillen);
    void AppendOtherBody(std::string& out, bool brillen, bool reduced);

    IDeviceModelMgr* manager_;
    CJobInfoRecord* record_;
    int dialect_ = 3;
    int pdlKind_ = kPdlPostScript;
    const PjlPageInfo* pageInfo_;
};

}  // namespace Qzpf
