// The per-job information file that carries the job-information packet from
// the configuration plug-in to the render plug-in when the two run in
// different processes: its name, computed alike on both sides from the
// spooler's record of the job, and its creation in the user's own
// temporary folder.
#pragma once

#include <array>
#include <span>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {

// Bytes of the job key the name is written from.
inline constexpr size_t kJobInfoKeySize = 83;

class CJobInfoFileName {
  public:
    CJobInfoFileName() = default;
    virtual ~CJobInfoFileName() = default;

    // The key written as 166 upper-case hexadecimal digits and ".fif" (no
    // folder); E_FAIL before a job was given.
    virtual HRESULT GetFileName(std::u16string& name);
    // Builds the key from the job's submission time, user name (its last 20
    // units) and machine name (its first 15 units); a missing name counts as
    // empty. S_OK.
    virtual HRESULT SetJobInfo(const JOB_INFO_1W& job);

    const std::array<BYTE, kJobInfoKeySize>& GetKey() const { return key_; }

  private:
    std::array<BYTE, kJobInfoKeySize> key_{};
    bool set_ = false;
};

// The folder the file lives in: the first of "%TMP%\" and "%TEMP%\" that
// expands for the user. The shared Windows folder is never used: false when
// neither variable expands.
bool GetJobInfoFolder(std::u16string& folder);
// Folder and name of the job's file; false when either is missing.
bool GetJobInfoFilePath(const JOB_INFO_1W& job, std::u16string& path);

// Creates the job's file and writes `data` into it. The file is made only
// when no file of that name exists (an existing file, or a link planted in
// its place, is neither used nor replaced: ERROR_FILE_EXISTS), and is shared
// with nobody while it is written; a file that cannot be written whole is
// removed. S_OK, or an HRESULT made from the failing call's error.
HRESULT CreateJobInfoFile(const JOB_INFO_1W& job, std::span<const BYTE> data,
                          std::u16string* path = nullptr);

}  // namespace Qzpf
